#include "fixtures.h"

#include "common/userstore.h"

#include <QBuffer>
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

void fillFromLoginReply(UserStore &store, const QJsonObject &reply)
{
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    store.reset();
    store.isLoggedIn = true;
    store._id = data.value(QStringLiteral("_id")).toString();
    store.password = data.value(QStringLiteral("password")).toString();
    store.belong_id = data.value(QStringLiteral("belong_id")).toString();
    store.belong_name = data.value(QStringLiteral("belong_name")).toString();
    store.name = data.value(QStringLiteral("name")).toString();
    store.permissionTexts = data.value(QStringLiteral("permissions")).toArray();
    for (const QJsonValue &v : data.value(QStringLiteral("favoriteOrders")).toArray())
        store.favoriteOrders << v.toString();
    store.allowViewAllOrder = data.value(QStringLiteral("allowViewAllOrder")).toBool();
    store.allowEditAddOrder = data.value(QStringLiteral("allowEditAddOrder")).toBool();
    store.allowEditModifyCut = data.value(QStringLiteral("allowEditModifyCut")).toBool();
    store.allowEditModifyRegister = data.value(QStringLiteral("allowEditModifyRegister")).toBool();
    store.allowViewWageManagement = data.value(QStringLiteral("allowViewWageManagement")).toBool();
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
