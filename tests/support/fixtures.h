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

// Logging in, as the login window does: the store emptied, then filled by
// UserStore::readLoginReply from `reply`, then logged in. Every test that
// needs a logged-in user goes through here, so each change of the reading
// runs under every window test. A reply the reading refuses stops the test
// executable with the reason (such a fixture would test nothing).
void logIn(const QJsonObject &reply);
// A login reply of status 1: "data" is `user`, "company" is `company`. The
// phone number and the session token every accepted login has are added
// when `user` names none ("wxphone" 13800000000, "password" session-token).
QJsonObject loginReply(const QJsonObject &user, const QJsonObject &company = QJsonObject());
// logIn(loginReply(user, company)).
void logInAs(const QJsonObject &user, const QJsonObject &company = QJsonObject());
// `user` with the role texts ("permissions") and the five extra rights
// given as digits, as fillRights reads them.
QJsonObject withRights(QJsonObject user, const QJsonArray &roles, const QString &allow);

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

// A reply of a worker's registrations of a period ("/admin/getuserzgybydate")
// with `count` registrations in the service's own shape (every key it sends),
// each with a worker's name and a process name of `nameChars` characters.
// Every registration is 1 piece at 0.35 by the piece, not settled; ids are
// "r" and the number from 1, 24 characters. Built as text: tens of megabytes
// in well under a second.
QByteArray periodReply(int count, int nameChars);

} // namespace Fixtures
