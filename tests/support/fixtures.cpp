#include "fixtures.h"

#include "common/userstore.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QImage>

namespace Fixtures {

QByteArray pngBytes(const QColor &colour, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void fillRights(UserStore &store, const QJsonArray &roles, const QString &allow)
{
    store.reset();
    store.permissionTexts = roles;
    store.allowViewAllOrder = allow.at(0) == QLatin1Char('1');
    store.allowEditAddOrder = allow.at(1) == QLatin1Char('1');
    store.allowEditModifyCut = allow.at(2) == QLatin1Char('1');
    store.allowEditModifyRegister = allow.at(3) == QLatin1Char('1');
    store.allowViewWageManagement = allow.at(4) == QLatin1Char('1');
}

void logIn(const QJsonObject &reply)
{
    UserStore &store = UserStore::current();
    store.reset();
    const UserStore::LoginReading reading = store.readLoginReply(reply);
    if (reading != UserStore::LoginReading::Read)
        qFatal("Fixtures::logIn: the login reading refused the reply (reading %d): %s", int(reading),
            QJsonDocument(reply).toJson(QJsonDocument::Compact).constData());
    store.isLoggedIn = true;
}

QJsonObject loginReply(const QJsonObject &user, const QJsonObject &company)
{
    QJsonObject data = user;
    if (!data.contains(QStringLiteral("wxphone")))
        data.insert(QStringLiteral("wxphone"), QStringLiteral("13800000000"));
    if (!data.contains(QStringLiteral("password")))
        data.insert(QStringLiteral("password"), QStringLiteral("session-token"));
    QJsonObject reply { { QStringLiteral("status"), 1 }, { QStringLiteral("message"), QString() },
        { QStringLiteral("data"), data } };
    if (!company.isEmpty())
        reply.insert(QStringLiteral("company"), company);
    return reply;
}

void logInAs(const QJsonObject &user, const QJsonObject &company)
{
    logIn(loginReply(user, company));
}

QJsonObject withRights(QJsonObject user, const QJsonArray &roles, const QString &allow)
{
    user.insert(QStringLiteral("permissions"), roles);
    const char *const keys[] = { "allowViewAllOrder", "allowEditAddOrder", "allowEditModifyCut",
        "allowEditModifyRegister", "allowViewWageManagement" };
    for (int i = 0; i < 5; ++i)
        user.insert(QLatin1String(keys[i]), allow.at(i) == QLatin1Char('1'));
    return user;
}

QList<YesNoCase> yesNoCases()
{
    return {
        { QStringLiteral("true"), QJsonValue(true), true },
        { QStringLiteral("false"), QJsonValue(false), false },
        { QStringLiteral("1"), QJsonValue(1), true },
        { QStringLiteral("0"), QJsonValue(0), false },
        { QStringLiteral("\"1\""), QJsonValue(QStringLiteral("1")), true },
        { QStringLiteral("\"true\""), QJsonValue(QStringLiteral("true")), true },
        { QStringLiteral("\"\""), QJsonValue(QStringLiteral("")), false },
        { QStringLiteral("missing"), QJsonValue(QJsonValue::Undefined), false },
    };
}

QJsonObject withYesNo(QJsonObject o, const QString &key, const YesNoCase &c)
{
    if (c.value.isUndefined())
        o.remove(key);
    else
        o.insert(key, c.value);
    return o;
}

} // namespace Fixtures
