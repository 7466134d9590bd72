// The home list: recent orders by their ids, one order by its number, and
// the order update that the order windows send (the unread count is in
// messages_routes.cpp).

#include "modules.h"
#include "orderstore.h"
#include "pictureaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

constexpr int kMaxIds = 100;


// "ids": the recent list as the client keeps it, comma-separated. Orders of
// other factories and deleted ones are left out; the rest come in the order
// of the list.
QJsonObject ordersByIds(Call &call)
{
    const QJsonValue value = call.body.value(QStringLiteral("ids"));
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        return refuse(QStringLiteral("订单编号列表格式不正确"));
    QStringList ids;
    for (const QString &part : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    if (ids.size() > kMaxIds)
        return refuse(QStringLiteral("一次最多查询%1个订单").arg(kMaxIds));
    if (ids.isEmpty())
        return ok(QJsonArray());
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT o.* FROM json_each(?) j JOIN orders o ON o._id = j.value"
                                       " WHERE o.belong_id = ? AND o.deleted = 0 ORDER BY j.key"),
            { QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)),
                call.session.belongId });
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(orderRecord(call.db, servedAt(call.header), row));
    return ok(data);
}

// "id": an order number of the caller's factory.
QJsonObject orderByNumber(Call &call)
{
    const QString number = textArg(call.body, QStringLiteral("id")).trimmed();
    if (number.isEmpty())
        return refuse(QStringLiteral("请输入订单编号"));
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT * FROM orders WHERE belong_id = ? AND id = ? AND deleted = 0"
                                       " ORDER BY created_at DESC LIMIT 1"),
            { call.session.belongId, number });
    if (rows.isEmpty())
        return refuse(QStringLiteral("没有找到编号为%1的订单，请检查编号是否正确").arg(number));
    return ok(orderRecord(call.db, servedAt(call.header), rows.first()));
}

} // namespace

Module homeModule()
{
    Module m;
    m.name = QStringLiteral("home");
    m.migrations = QStringList {
        QStringLiteral("CREATE INDEX orders_number ON orders(belong_id, id)"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getorderlistbyids"), ordersByIds, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getorderinfobyorderid"), orderByNumber, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
