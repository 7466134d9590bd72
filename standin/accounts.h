#pragma once

// Factories, people and their accounts. A person logs in with a mobile
// number and has one account per factory; the session belongs to one
// account, and so to one factory.

#include "db.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace standin {

struct NewAccount
{
    QString belongId;
    QString openid; // the person; empty for staff without a phone account
    QString name;
    QStringList permissions;
    bool allowViewAllOrder = false;
    bool allowEditAddOrder = false;
    bool allowEditModifyCut = false;
    bool allowEditModifyRegister = false;
    bool allowViewWageManagement = false;
};

QString createFactory(Db &db, const QString &name, bool showPrintName = false, const QString &printName = QString());
// The person's password is the MD5 text the client sends at login.
QString createPerson(Db &db, const QString &wxphone, const QString &clientMd5, const QString &activeBelongId);
QString createAccount(Db &db, const NewAccount &account);

} // namespace standin
