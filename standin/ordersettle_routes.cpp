// Settlement by order: the factory's orders created in a date range, for the
// window that ticks them and settles their registrations. Settling itself is
// "/admin/settlerecords" with "orderIds" (wages_routes.cpp); the keyword
// search and the removal are the order list's own routes.

#include "input.h"
#include "modules.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "wagestore.h"

#include <QDate>
#include <QDateTime>

namespace standin {

namespace {

// More orders than a window can usefully tick at once.
constexpr qint64 kMaxOrders = 5000;

qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// A day given exactly as "yyyy-MM-dd", as a text; anything else is refused.
QDate strictDay(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    const QString text = value.isString() ? boundedText(body, key, 10) : QString();
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid() || day.toString(QStringLiteral("yyyy-MM-dd")) != text)
        throw Refusal(QStringLiteral("请选择正确的起止日期（格式为 yyyy-MM-dd）"));
    return day;
}

QJsonObject ordersForSettlement(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有结算工资的权限，请联系管理员"));
    const QDate start = strictDay(call.body, QStringLiteral("startDate"));
    const QDate end = strictDay(call.body, QStringLiteral("endDate"));
    if (start > end)
        return refuse(QStringLiteral("开始日期不能晚于结束日期"));
    // Both days whole: from the start of the first to the start of the day
    // after the last.
    const QString where
        = QStringLiteral("o.belong_id = ? AND o.deleted = 0 AND o.created_at >= ? AND o.created_at < ?");
    const QVariantList values { call.session.belongId, startOf(start), startOf(end.addDays(1)) };
    const qint64 allCount
        = call.db.scalar(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ") + where, values).toLongLong();
    return ok(orderPage(call.db, servedAt(call.header), where, values, kMaxOrders),
        { { QStringLiteral("allCount"), allCount } });
}

} // namespace

Module orderSettleModule()
{
    Module m;
    m.name = QStringLiteral("ordersettle");
    // The range is read from the order list's index (factory, deleted flag,
    // creation time): no table or index of its own.
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getorderforsettle"), ordersForSettlement, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
