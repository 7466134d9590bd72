// Process statistics: the registrations of one order counted per process
// against the order's process list, and one worker's registrations of a
// period per process (and price or style), split into settled and not.
// Each reply comes from one aggregate statement over the stored
// registrations, scoped to the session's factory.

#include "modules.h"
#include "money.h"
#include "registrationstore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace standin {

namespace {

// Local midnight at the start of the day, in Unix seconds, to be compared with created_at. The
// machine's time zone therefore decides which day a registration falls in.
qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// A day exactly as "yyyy-MM-dd"; invalid otherwise.
QDate strictDay(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    // A missing key gives an undefined value, which is not a string, so it ends as an invalid date
    // just like malformed text. The callers test isValid() instead of catching an error.
    if (!v.isString() || v.toString().size() != 10)
        return QDate();
    return QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
}

// The order's processes in list order: the three process lists as stored.
QJsonArray orderProcesses(const QVariantMap &order)
{
    QJsonArray out;
    // The sequence of these three names is the sequence in the reply. A list whose text is empty
    // or not a JSON array adds nothing, and a process named in two lists is put out twice.
    for (const char *list : { "bcpgy", "cpgf", "cpgy" }) {
        const QJsonArray entries
            = QJsonDocument::fromJson(order.value(QLatin1String(list)).toString().toUtf8()).array();
        for (const QJsonValue &e : entries) {
            const QJsonObject p = e.toObject();
            // Going through QVariant turns a price stored as a number and one stored as a string
            // into text alike: 0.5 and "0.5" both give "0.5".
            out.append(QJsonObject { { QStringLiteral("zgyname"), p.value(QStringLiteral("zgyname")).toString() },
                { QStringLiteral("price"), p.value(QStringLiteral("price")).toVariant().toString() } });
        }
    }
    return out;
}

// Reads the order first, then the cut quantity from the bundles, then the registrations, and joins
// them in memory by process name.
QJsonObject orderProcessStats(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单"));
    // The factory is part of the condition, so an order of another factory gets the same refusal
    // as a deleted or unknown one.
    const QVariantMap order = call.db.one(QStringLiteral("SELECT bcpgy, cpgf, cpgy FROM orders"
                                                         " WHERE _id = ? AND belong_id = ? AND deleted = 0"),
        { mainid, call.session.belongId });
    if (order.isEmpty())
        return refuse(QStringLiteral("订单不存在或已删除"));
    const QJsonArray processes = orderProcesses(order);
    // The names as a set, for the lookup that decides below which registered processes are
    // abnormal.
    QSet<QString> listed;
    for (const QJsonValue &p : processes)
        listed.insert(p.toObject().value(QStringLiteral("zgyname")).toString());

    // SUM over no rows is NULL; COALESCE turns it into 0 for an order without bundles.
    const qint64 cut = call.db
                           .scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM bundles"
                                                  " WHERE mainid = ? AND belong_id = ? AND deleted = 0"),
                               { mainid, call.session.belongId })
                           .toLongLong();
    // One row per process and price: the totals per process and the prices
    // registered for it come from the same statement.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT zgyname, price, SUM(num) AS n FROM registrations"
                                       " WHERE mainid = ? AND belong_id = ? AND deleted = 0"
                                       " GROUP BY zgyname, price ORDER BY MIN(created_at), zgyname, price"),
            { mainid, call.session.belongId });
    // A QHash has no order of its own, so names keeps the sequence in which the processes first
    // appear, that is, by their earliest registration. Rows (A, 0.5, 10), (B, 0.3, 4), (A, 0.6, 5)
    // give names A, B, a total of 15 for A and the prices 0.5 and 0.6 for it.
    QStringList names;
    QHash<QString, qint64> totals;
    QHash<QString, QJsonArray> prices;
    for (const QVariantMap &r : rows) {
        const QString name = r.value(QStringLiteral("zgyname")).toString();
        // Must come before the += below, which creates the entry and would make every name look
        // already seen.
        if (!totals.contains(name))
            names << name;
        totals[name] += r.value(QStringLiteral("n")).toLongLong();
        prices[name].append(r.value(QStringLiteral("price")).toString());
    }
    QJsonArray stats, abnormal;
    // Only processes with registrations get here; a listed process nobody has registered appears
    // in zgyArray alone.
    for (const QString &name : qAsConst(names)) {
        stats.append(QJsonObject { { QStringLiteral("_id"), name }, { QStringLiteral("totalNum"), totals.value(name) },
            { QStringLiteral("prices"), prices.value(name) } });
        // Names are compared exactly as stored, so a difference in case or blanks makes a process
        // abnormal. It stays in stats as well.
        if (!listed.contains(name))
            abnormal.append(
                QJsonObject { { QStringLiteral("_id"), name }, { QStringLiteral("totalNum"), totals.value(name) } });
    }
    QJsonObject reply = ok();
    // The quantity cut according to the bundles, not the sum of the registrations, so a process
    // total can be set against it.
    reply.insert(QStringLiteral("actualnum"), cut);
    reply.insert(QStringLiteral("zgyArray"), processes);
    reply.insert(QStringLiteral("processStats"), stats);
    reply.insert(QStringLiteral("abnormalProcesses"), abnormal);
    return reply;
}

// Checks the grouping, the dates and the worker in turn, and runs the aggregate only when all
// three hold.
QJsonObject workerProcessStats(Call &call)
{
    const QString mode = boundedText(call.body, QStringLiteral("groupMode"), 20);
    // This text is joined into the SQL, where a placeholder can't stand for a column. It must only
    // ever be one of these fixed lists, never the text of the request.
    QString groupBy;
    if (mode == QLatin1String("process"))
        groupBy = QStringLiteral("r.zgyname");
    else if (mode == QLatin1String("processPrice"))
        groupBy = QStringLiteral("r.zgyname, r.price");
    else if (mode == QLatin1String("processStyle"))
        groupBy = QStringLiteral("r.zgyname, o.style");
    else
        return refuse(QStringLiteral("分组方式不正确"));
    const QDate start = strictDay(call.body, QStringLiteral("startDate"));
    const QDate end = strictDay(call.body, QStringLiteral("endDate"));
    // Equal dates are allowed and mean a single day.
    if (!start.isValid() || !end.isValid() || end < start)
        return refuse(QStringLiteral("请选择正确的起止日期"));
    const QString workid = boundedId(call.body, QStringLiteral("workid")).trimmed();
    // An empty id is settled without a query. The account's deleted flag is not looked at, so the
    // work of a removed worker can still be read.
    const bool known = !workid.isEmpty()
        && call.db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE _id = ? AND belong_id = ?"),
                    { workid, call.session.belongId })
                .toLongLong()
            > 0;
    if (!known)
        return refuse(QStringLiteral("员工不存在或不属于本厂"));

    // Summed in whole cents, exactly.
    const QString amount = registrationCentsSql();
    // MIN lets one column list serve all three groupings: for a grouped column it is the group's
    // own value, for another merely one of several. The period is half open: 1 to 3 March runs
    // from midnight on the 1st up to, but not including, midnight on the 4th, so the whole last
    // day counts. The join drops registrations of deleted orders.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT r.zgyname AS zgyname, MIN(r.price) AS price, MIN(o.style) AS style,"
                                       " SUM(r.num) AS n,"
                                       " SUM(CASE WHEN r.settled <> 0 THEN r.num ELSE 0 END) AS sn,"
                                       " SUM(CASE WHEN r.settled <> 0 THEN ")
                + amount + QStringLiteral(" ELSE 0 END) AS sa, SUM(CASE WHEN r.settled = 0 THEN ") + amount
                + QStringLiteral(" ELSE 0 END) AS ua"
                                 " FROM registrations r JOIN orders o ON o._id = r.mainid"
                                 " WHERE r.belong_id = ? AND r.userid = ? AND r.deleted = 0 AND o.deleted = 0"
                                 " AND r.created_at >= ? AND r.created_at < ? GROUP BY ")
                + groupBy + QStringLiteral(" ORDER BY ") + groupBy,
            { call.session.belongId, workid, startOf(start), startOf(end.addDays(1)) });
    QJsonArray data;
    for (const QVariantMap &r : rows) {
        const qint64 total = r.value(QStringLiteral("n")).toLongLong();
        const qint64 settled = r.value(QStringLiteral("sn")).toLongLong();
        // Price and style are filled only when they were grouped by; otherwise the MIN from the
        // statement would pass for the value of the whole group. The unsettled quantity is the
        // remainder: 100 in total with 60 settled leaves 40.
        QJsonObject g { { QStringLiteral("zgyname"), r.value(QStringLiteral("zgyname")).toString() },
            { QStringLiteral("price"),
                mode == QLatin1String("processPrice") ? r.value(QStringLiteral("price")).toString() : QString() },
            { QStringLiteral("style"),
                mode == QLatin1String("processStyle") ? r.value(QStringLiteral("style")).toString() : QString() },
            { QStringLiteral("totalQuantity"), total }, { QStringLiteral("settledQuantity"), settled },
            { QStringLiteral("settledAmount"), centsNumber(r.value(QStringLiteral("sa")).toLongLong()) },
            { QStringLiteral("unsettledQuantity"), total - settled },
            { QStringLiteral("unsettledAmount"), centsNumber(r.value(QStringLiteral("ua")).toLongLong()) } };
        data.append(g);
    }
    return ok(data);
}

} // namespace

Module statsModule()
{
    Module m;
    m.name = QStringLiteral("stats");
    // A worker's period is read through the wages module's index on
    // (belong_id, userid, created_at); an order's through the progress
    // module's registrations_order_sums, in its order.
    m.migrations = QStringList {};
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getorderprocessstats"), orderProcessStats, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getprocessstats"), workerProcessStats, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
