// The home list: recent orders by their ids, one order by its number, the
// unread-message count, and the order update that the order windows send.

#include "modules.h"
#include "orderstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

constexpr int kMaxIds = 100;

bool canEditOrders(Call &call)
{
    const QJsonArray roles = QJsonDocument::fromJson(
        call.db.scalar(QStringLiteral("SELECT permissions FROM users WHERE _id = ?"), { call.session.userId })
            .toString()
            .toUtf8())
                                 .array();
    for (const QJsonValue &role : roles) {
        const QString text = role.toString();
        if (text == QStringLiteral("超级管理员") || text == QStringLiteral("业务跟单"))
            return true;
    }
    return false;
}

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
        data.append(orderRecord(call.db, row));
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
    return ok(orderRecord(call.db, rows.first()));
}

// GET /messages/<userId>: the caller's own messages only. There is no
// message store yet, so every count is 0.
QJsonObject messages(Call &call)
{
    if (call.pathTail != call.session.userId)
        return refuse(QStringLiteral("只能查看自己的消息"));
    if (call.body.value(QStringLiteral("countOnly")).toString() == QLatin1String("true"))
        return QJsonObject { { QStringLiteral("status"), 1 }, { QStringLiteral("total"), 0 } };
    return QJsonObject { { QStringLiteral("status"), 1 }, { QStringLiteral("total"), 0 },
        { QStringLiteral("data"), QJsonArray() } };
}

struct Column
{
    const char *key;
    const char *column;
};
const Column kTextColumns[] = {
    { "id", "id" },
    { "customerstyle", "customerstyle" },
    { "customer", "customer" },
    { "style", "style" },
    { "num", "num" },
    { "content", "content" },
    { "desc", "remark" },
    { "classid", "classid" },
    { "deadline", "deadline" },
    { "logo", "logo" },
};
const char *const kArrayColumns[] = { "ordertabledata", "bcpgy", "cpgf", "cpgy" };
const char *const kIntColumns[] = { "allzgynum", "otherzgynum" };

// The keys of an order that its windows write; others are ignored. Only
// those who may edit orders, and only orders of their own factory.
QJsonObject updateOrder(Call &call)
{
    if (!canEditOrders(call))
        return refuse(QStringLiteral("你没有修改订单的权限，请联系管理员"));
    const QString orderId = textArg(call.body, QStringLiteral("_id"));
    if (orderId.isEmpty() || findOrder(call.db, call.session.belongId, orderId).isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));

    QStringList sets;
    QVariantList values;
    for (const Column &c : kTextColumns) {
        const QJsonValue v = call.body.value(QLatin1String(c.key));
        if (v.isUndefined())
            continue;
        if (!v.isString() && !v.isDouble())
            return refuse(QStringLiteral("%1 的格式不正确").arg(QLatin1String(c.key)));
        sets << QLatin1String(c.column) + QStringLiteral(" = ?");
        values << textArg(call.body, QLatin1String(c.key));
    }
    for (const char *key : kArrayColumns) {
        const QJsonValue v = call.body.value(QLatin1String(key));
        if (v.isUndefined())
            continue;
        if (!v.isArray())
            return refuse(QStringLiteral("%1 的格式不正确").arg(QLatin1String(key)));
        sets << QLatin1String(key) + QStringLiteral(" = ?");
        values << QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    }
    for (const char *key : kIntColumns) {
        if (!call.body.contains(QLatin1String(key)))
            continue;
        const qint64 n = intArg(call.body, QLatin1String(key), -1);
        if (n < 0)
            return refuse(QStringLiteral("%1 的格式不正确").arg(QLatin1String(key)));
        sets << QLatin1String(key) + QStringLiteral(" = ?");
        values << n;
    }
    if (sets.isEmpty())
        return refuse(QStringLiteral("没有需要修改的内容"));
    // Column names come from the fixed lists above, never from the body.
    call.db.exec(QStringLiteral("UPDATE orders SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE _id = ? AND belong_id = ?"),
        values + QVariantList { orderId, call.session.belongId });
    return ok();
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
        r.post(QStringLiteral("/admin/getorderlistbyids"), ordersByIds);
        r.post(QStringLiteral("/admin/getorderinfobyorderid"), orderByNumber);
        r.post(QStringLiteral("/admin/updateorder"), updateOrder);
        r.get(QStringLiteral("/messages/"), messages);
    };
    return m;
}

} // namespace standin
