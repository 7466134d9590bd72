/*
 * Makes the data that tests feed to the program and puts the shared user store into a known state.
 * A login runs from a user object, which withRights can extend, through loginReply, which wraps it
 * as a server reply, to logIn, which has the store read it. fillRights skips that path and writes
 * the fields of the store it is given, leaving the logged-in flag to whatever reset() makes it.
 * The remaining functions build values without touching the store.
 */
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
    // The buffer writes straight into `bytes`. An empty size makes a null image, which cannot be
    // saved, so the result is then an empty array.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void fillRights(UserStore &store, const QJsonArray &roles, const QString &allow)
{
    store.reset();
    store.permissionTexts = roles;
    // `allow` needs at least five characters, since at() does not extend a short string. Any
    // character but '1' reads as no: "01000" grants allowEditAddOrder alone.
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
    // qFatal ends the program, so the flag below is set only on a store that took the whole reply.
    if (reading != UserStore::LoginReading::Read)
        qFatal("Fixtures::logIn: the login reading refused the reply (reading %d): %s", int(reading),
            QJsonDocument(reply).toJson(QJsonDocument::Compact).constData());
    store.isLoggedIn = true;
}

QJsonObject loginReply(const QJsonObject &user, const QJsonObject &company)
{
    QJsonObject data = user;
    // Only the key's presence counts: a user that brings an empty "wxphone" keeps it, so a test
    // can send such a reply on purpose.
    if (!data.contains(QStringLiteral("wxphone")))
        data.insert(QStringLiteral("wxphone"), QStringLiteral("13800000000"));
    if (!data.contains(QStringLiteral("password")))
        data.insert(QStringLiteral("password"), QStringLiteral("session-token"));
    QJsonObject reply { { QStringLiteral("status"), 1 }, { QStringLiteral("message"), QString() },
        { QStringLiteral("data"), data } };
    // Without a company the key is left out altogether, not sent as an empty object.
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
    // The keys stand in the digit order fillRights uses; both lists must change together. The
    // rights go in as JSON booleans, replacing any the user already had.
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
    // Removing also drops a value `o` already held, so the case really tests a missing key.
    if (c.value.isUndefined())
        o.remove(key);
    else
        o.insert(key, c.value);
    return o;
}

QByteArray periodReply(int count, int nameChars)
{
    // Both characters take three bytes in UTF-8, so a nameChars of 4 gives names of 12 bytes.
    const QByteArray worker = QString(nameChars, QChar(0x7EA2)).toUtf8(); // 红
    const QByteArray process = QString(nameChars, QChar(0x9886)).toUtf8(); // 领
    const QByteArray order = "0123456789abcdef01234567";
    QByteArray body;
    // Counted in 64 bits because a count of 3000000 times 900 already exceeds an int; the cap
    // keeps the cast in range. This sets capacity, not a limit on the text.
    body.reserve(int(qMin<qint64>(qint64(count) * (900 + worker.size() + process.size()) + 256, 0x7fff0000)));
    body += "{\"status\":1,\"message\":\"\",\"data\":[";
    for (int i = 1; i <= count; ++i) {
        // Padding to 23 digits keeps ids equally long: 1 becomes "r", 22 zeros and "1".
        const QByteArray id = "r" + QByteArray::number(i).rightJustified(23, '0');
        if (i > 1)
            body += ',';
        // Bundle numbers run from 1 to 500 and repeat: i = 499 gives 500, i = 500 gives 1.
        body += "{\"_id\":\"" + id + "\",\"mainid\":\"" + order
            + "\",\"orderid\":\"2026120100\",\"style\":\"风衣\",\"batch\":\"12\",\"maincutid\":\"" + order
            + "\",\"bundle\":\"" + QByteArray::number(i % 500 + 1)
            + "\",\"size\":\"XL\",\"colour\":\"藏青\",\"zgyname\":\"" + process
            + "\",\"gyname\":\"车缝\",\"measure\":\"计件方式\",\"bundletype\":\"\",\"price\":\"0.35\",\"num\":\"1\","
              "\"loss\":\"0\",\"duration\":\"\",\"wage\":\"\",\"sumup\":\"0.35\",\"income\":0.35,\"work\":\""
            + worker + "\",\"workid\":\"" + order
            + "\",\"date\":\"2026-12-01 08:00:00\",\"desc\":\"\",\"settled\":false,\"status\":\"0\","
              "\"logo\":\"http://127.0.0.1:8260/pictures/0123456789abcdef0123456789abcdef.jpg\","
              "\"pushname\":\"陈厂长\",\"pushid\":\""
            + order
            + "\",\"oldprice\":\"0.35\",\"oldnum\":\"1\",\"oldwage\":\"\",\"oldduration\":\"\",\"updatename\":\"\","
              "\"updatedate\":\"\",\"updatereason\":\"\"}";
    }
    // allCount and limit both equal `count` with offset 0, so the reply presents itself as the
    // complete list.
    body += "],\"type\":\"SUCCESS\",\"allCount\":" + QByteArray::number(count)
        + ",\"limit\":" + QByteArray::number(count) + ",\"offset\":0}";
    return body;
}

} // namespace Fixtures
