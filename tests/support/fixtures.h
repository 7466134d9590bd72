#pragma once

// Small fixtures several test areas share.

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QSize>
#include <QString>

class UserStore;

namespace Fixtures {

// A one-colour PNG, as a picture server would send it.
QByteArray pngBytes(const QColor &colour, const QSize &size = QSize(16, 16));

// Empties the store, then sets the role texts and the five extra rights given
// as digits: allowViewAllOrder, allowEditAddOrder, allowEditModifyCut,
// allowEditModifyRegister, allowViewWageManagement ("10000" = view all only).
void fillRights(UserStore &store, const QJsonArray &roles, const QString &allow);

} // namespace Fixtures
