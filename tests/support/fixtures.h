#pragma once

// Small fixtures several test areas share.

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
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

// The store as the login window leaves it after a login whose reply is
// `reply` (its "data": _id, password, belong_id, belong_name, name,
// permissions, favoriteOrders).
void fillFromLoginReply(UserStore &store, const QJsonObject &reply);

} // namespace Fixtures
