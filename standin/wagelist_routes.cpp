// The staff list of the older wage page: every member of the caller's
// factory with the amounts of one day and of one period, worked out from the
// stored registrations by the same amount rule the registration lists use.
// One grouped statement; the factory comes from the session only.

#include "clock.h"
#include "modules.h"
#include "money.h"
#include "registrationstore.h"
#include "security.h"
#include "wagestore.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

namespace standin {

namespace {

qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

QJsonObject userWageList(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate start = QDate::fromString(boundedText(call.body, QStringLiteral("startDate"), 10), format);
    const QDate end = QDate::fromString(boundedText(call.body, QStringLiteral("endDate"), 10), format);
    const QDate today = QDate::fromString(boundedText(call.body, QStringLiteral("today"), 10), format);
    if (!start.isValid() || !end.isValid() || !today.isValid())
        return refuse(QStringLiteral("请选择正确的日期"));
    if (start > end)
        return refuse(QStringLiteral("开始日期不能晚于结束日期"));
    // What the page shows is the service's state at this moment; a period
    // settlement of it carries the moment back.
    const qint64 now = standin::nowSecs();
    // Summed in whole cents, exactly.
    const QString amount = registrationCentsSql();
    const qint64 dayFrom = startOf(today);
    const qint64 dayTo = startOf(today.addDays(1));
    const qint64 from = startOf(start);
    const qint64 to = startOf(end.addDays(1));
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT u._id AS uid, u.name AS name, COALESCE(w.today, 0) AS today,"
                                       " COALESCE(w.period, 0) AS period, COALESCE(w.unsettled, 0) AS unsettled"
                                       " FROM users u LEFT JOIN (SELECT r.userid AS userid,"
                                       " SUM(CASE WHEN r.created_at >= ? AND r.created_at < ? THEN ")
                + amount
                + QStringLiteral(" ELSE 0 END) AS today,"
                                 " SUM(CASE WHEN r.created_at >= ? AND r.created_at < ? THEN ")
                + amount
                + QStringLiteral(" ELSE 0 END) AS period,"
                                 " SUM(CASE WHEN r.created_at >= ? AND r.created_at < ? AND r.settled = 0 THEN ")
                + amount
                + QStringLiteral(
                    " ELSE 0 END) AS unsettled"
                    " FROM registrations r JOIN orders o ON o._id = r.mainid"
                    " WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0"
                    " AND ((r.created_at >= ? AND r.created_at < ?) OR (r.created_at >= ? AND r.created_at < ?))"
                    " AND r.created_at <= ? GROUP BY r.userid) w ON w.userid = u._id"
                    " WHERE u.belong_id = ? AND u.deleted = 0 ORDER BY u.created_at, u.rowid"),
            { dayFrom, dayTo, from, to, from, to, call.session.belongId, dayFrom, dayTo, from, to, now,
                call.session.belongId });
    QJsonArray data;
    for (const QVariantMap &row : rows) {
        data.append(QJsonObject { { QStringLiteral("_id"), row.value(QStringLiteral("uid")).toString() },
            { QStringLiteral("name"), row.value(QStringLiteral("name")).toString() },
            { QStringLiteral("totalTodaySalary"), centsNumber(row.value(QStringLiteral("today")).toLongLong()) },
            { QStringLiteral("totalMonthlySalary"), centsNumber(row.value(QStringLiteral("period")).toLongLong()) },
            { QStringLiteral("totalUnsettled"), centsNumber(row.value(QStringLiteral("unsettled")).toLongLong()) } });
    }
    return ok(data, QJsonObject { { QStringLiteral("queryTime"), now } });
}

} // namespace

Module wageListModule()
{
    Module m;
    m.name = QStringLiteral("wagelist");
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getuserwagelist"), userWageList, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
