#pragma once

// Small fixtures several test areas share.

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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

// The values a yes/no field of a reply may bring (true, false, 1, 0, "1",
// "true", "" and a missing key), each with whether the field then reads yes
// by the common rule (JsonValue::flag).
struct YesNoCase
{
    QString name;
    QJsonValue value; // undefined for the missing key
    bool yes;
};
QList<YesNoCase> yesNoCases();
// `o` with `key` set to the case's value, or without `key` when it is missing.
QJsonObject withYesNo(QJsonObject o, const QString &key, const YesNoCase &c);

} // namespace Fixtures
