// Settlements after the fact: one worker's registrations of a period, the
// factory's settlements page by page, the content of one settlement and its
// cancelling. Everything is scoped to the session's factory; a settlement id
// of another factory reads as unknown.
//
// Cancelling releases exactly what the settlement booked: the registrations
// and bonuses that carry its id become unsettled again and the record goes,
// all in the handler's one transaction.

#include "input.h"
#include "modules.h"
#include "money.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "registrationstore.h"
#include "settlementstore.h"
#include "wagestore.h"

#include <QJsonDocument>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <cmath>
#include <limits>

namespace standin {

namespace {

// A request for more records than this is cut down to it, not refused; workerRegistrations also
// takes this figure when the body names no limit.
constexpr qint64 kMaxWorkerRecords = 50000;
// The bounded page size also sets the offset in settlementList: a request for 500 a page gets
// pages of 100, and page 2 then starts at record 101.
constexpr qint64 kMaxSettlementPage = 100;

// Midnight in the server's own time zone, since a QDateTime made of a date and a time is local.
// Another time zone of the process moves every period's edges.
qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// Only the checks and the total are done here; the records themselves are handed over as
// call.nextItems, which is why this route is registered with postList.
QJsonObject workerRegistrations(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString workId = boundedId(call.body, QStringLiteral("workid")).trimmed();
    if (workId.isEmpty())
        return refuse(QStringLiteral("缺少员工"));
    const QString format = QStringLiteral("yyyy-MM-dd");
    // A text that is no date in this form, such as 2024-02-30, gives an invalid QDate and is
    // refused below. An end before the start is not refused: the range is then empty and the count
    // 0.
    const QDate start = QDate::fromString(boundedText(call.body, QStringLiteral("startDate"), 10), format);
    const QDate end = QDate::fromString(boundedText(call.body, QStringLiteral("endDate"), 10), format);
    if (!start.isValid() || !end.isValid())
        return refuse(QStringLiteral("请选择正确的起止日期"));
    // Zero or a negative limit becomes 1, so a reply with no error always asks for at least one
    // record.
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 50000), kMaxWorkerRecords);
    const qint64 offset
        = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());

    const QString scope = QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0"
                                         " AND r.userid = ? AND r.created_at >= ? AND r.created_at < ?");
    // The period is half open, up to the midnight after the end day, so the whole end day counts:
    // from 2024-03-05 to 2024-03-05 is one full day. addDays rather than 86400 seconds keeps this
    // right on days of 23 or 25 hours. The order of the values is that of the marks in scope.
    const QVariantList values { call.session.belongId, workId, startOf(start), startOf(end.addDays(1)) };
    // Counts the whole period, whatever limit and offset are. Its conditions must stay the same as
    // those given to registrationPieces below, or the total and the records sent would disagree;
    // the join leaves out registrations whose order is marked deleted.
    const qint64 allCount = call.db
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM registrations r"
                                                       " JOIN orders o ON o._id = r.mainid")
                                        + scope,
                                    values)
                                .toLongLong();
    // Newest first, read and sent a piece at a time.
    call.nextItems = registrationPieces(QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0"
                                                       " AND r.userid = ?"),
        { call.session.belongId, workId }, startOf(start), startOf(end.addDays(1)), true, limit, offset,
        servedAt(call.header));
    // The array is empty because the records come from call.nextItems. The limit and offset
    // returned are the bounded ones, so the caller sees what was really applied.
    return ok(QJsonArray(),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("SUCCESS") }, { QStringLiteral("allCount"), allCount },
            { QStringLiteral("limit"), limit }, { QStringLiteral("offset"), offset } });
}

QJsonObject settlementList(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 10), kMaxSettlementPage);
    // Pages count from 1. With both bounds at their highest the offset is 999999 * 100 = 99999900,
    // so the product below cannot overflow.
    const qint64 page = qBound<qint64>(1, intArg(call.body, QStringLiteral("page"), 1), 1000000);
    const qint64 total
        = call.db
              .scalar(QStringLiteral("SELECT COUNT(*) FROM settlements WHERE belong_id = ?"), { call.session.belongId })
              .toLongLong();
    // Several settlements may share one second; rowid breaks the tie, so that the order is fixed
    // and a record does not show on two pages or on none. Page 3 of 10 skips 20 rows.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT _id, work, remark, cents, created_at FROM settlements"
                                       " WHERE belong_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ? OFFSET ?"),
            { call.session.belongId, limit, (page - 1) * limit });
    QJsonArray settlements;
    for (const QVariantMap &row : rows) {
        // The time goes out as the stored seconds here, whereas salaryConfirmStatus sends the same
        // column as an ISO text.
        settlements.append(QJsonObject { { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("settledAt"), row.value(QStringLiteral("created_at")).toLongLong() },
            { QStringLiteral("work"), row.value(QStringLiteral("work")).toString() },
            { QStringLiteral("totalAmount"), centsNumber(row.value(QStringLiteral("cents")).toLongLong()) },
            { QStringLiteral("desc"), row.value(QStringLiteral("remark")).toString() } });
    }
    return ok(QJsonValue(),
        QJsonObject { { QStringLiteral("settlements"), settlements }, { QStringLiteral("total"), total } });
}

// The settlement of the body within the caller's factory; empty when there
// is none.
QString ownSettlement(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("settlementId")).trimmed();
    if (id.isEmpty())
        return QString();
    // Callers go on with the id as the table holds it. They must test for an empty one before they
    // read or change anything by it.
    return call.db
        .scalar(QStringLiteral("SELECT _id FROM settlements WHERE _id = ? AND belong_id = ?"),
            { id, call.session.belongId })
        .toString();
}

// Declared ahead because settlementDetails calls it and stands above its definition.
QJsonArray settledOrders(Call &call, const QString &settlementId);

// One pass over the rows adds up each worker and each of the worker's groups; a second one turns
// these into JSON in the order in which they first appeared.
QJsonObject settlementDetails(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString id = ownSettlement(call);
    if (id.isEmpty())
        return refuse(QStringLiteral("结算记录不存在或已取消"));
    // Unlike workerRegistrations, this condition does not test r.deleted. Bonuses are not read: a
    // worker with 1000 cents of registrations and a bonus of 500 has 1000 here, while
    // salaryConfirmStatus counts 1500.
    const QList<QVariantMap> rows = call.db.query(registrationSelect()
            + QStringLiteral(" WHERE r.belong_id = ? AND r.settlement_id = ? ORDER BY r.userid, r.created_at"),
        { call.session.belongId, id });

    struct Worker
    {
        QString name;
        qint64 num = 0;
        qint64 cents = 0;
        // The keys of groups and sums in order of first appearance, since a QHash keeps no order
        // of its own.
        QStringList groupOrder;
        // The describing fields only; the figures are in sums under the same key until the reply
        // is built.
        QHash<QString, QJsonObject> groups;
        struct Sum
        {
            qint64 num = 0;
            qint64 cents = 0;
        };
        QHash<QString, Sum> sums;
        QJsonArray records;
    };
    // Workers in the order of the query, by userid; walking the hash itself would give an
    // arbitrary order.
    QStringList order;
    QHash<QString, Worker> workers;
    for (const QVariantMap &row : rows) {
        const QJsonObject r = registrationRecord(row, servedAt(call.header));
        const QString uid = r.value(QStringLiteral("workid")).toString();
        // Must come before workers[uid], which inserts a missing entry: after it the test would
        // never find a new worker, and the reply would list none.
        if (!workers.contains(uid))
            order << uid;
        Worker &w = workers[uid];
        // Set again by each row, so the name in the worker's last row is the one shown.
        w.name = r.value(QStringLiteral("work")).toString();
        // The record carries the number as a text. Were it a JSON number, toString() would give an
        // empty text and the pieces would add up to 0.
        const qint64 num = r.value(QStringLiteral("num")).toString().toLongLong();
        // Taken from the row, not from the record's income, so that the sums stay in whole cents
        // and no rounding builds up.
        const qint64 cents = row.value(QStringLiteral("cents")).toLongLong();
        w.num += num;
        w.cents += cents;
        // One group per order, batch, style, process and price.
        QString key;
        // The line break keeps neighbouring values apart: batch 1 with style 23 and batch 12 with
        // style 3 would otherwise both read 123. mainid is in the key though not in the reply, so
        // two orders showing the same orderid stay two groups.
        for (const char *k : { "mainid", "batch", "style", "zgyname", "price" })
            key += r.value(QLatin1String(k)).toString() + QLatin1Char('\n');
        if (!w.groups.contains(key)) {
            w.groupOrder << key;
            w.groups.insert(key,
                QJsonObject { { QStringLiteral("orderid"), r.value(QStringLiteral("orderid")) },
                    { QStringLiteral("batch"), r.value(QStringLiteral("batch")) },
                    { QStringLiteral("style"), r.value(QStringLiteral("style")) },
                    { QStringLiteral("zgyname"), r.value(QStringLiteral("zgyname")) },
                    { QStringLiteral("price"), r.value(QStringLiteral("price")) } });
        }
        // A group's figures are summed apart, in whole pieces and cents.
        Worker::Sum &sum = w.sums[key];
        // Two rows of one group with 10 pieces for 250 cents and 5 for 125 give 15 pieces and 375
        // cents.
        sum.num += num;
        sum.cents += cents;
        QJsonObject settled;
        // Only these fields leave the service; one added to registrationRecord does not show here
        // until it is named. A field the record lacks stays absent, as inserting an undefined
        // value adds no key.
        for (const char *k : { "_id", "orderid", "batch", "style", "zgyname", "colour", "size", "bundle", "num",
                 "price", "income", "date" })
            settled.insert(QLatin1String(k), r.value(QLatin1String(k)));
        w.records.append(settled);
    }
    QJsonArray worklist;
    for (const QString &uid : order) {
        const Worker &w = workers.value(uid);
        QJsonArray groups;
        for (const QString &key : w.groupOrder) {
            // A copy of the stored group, completed with its sums; cents become an amount only
            // here, after all adding is done.
            QJsonObject g = w.groups.value(key);
            g.insert(QStringLiteral("totalNum"), w.sums.value(key).num);
            g.insert(QStringLiteral("totalIncome"), centsNumber(w.sums.value(key).cents));
            groups.append(g);
        }
        worklist.append(QJsonObject { { QStringLiteral("workname"), w.name }, { QStringLiteral("totalNum"), w.num },
            { QStringLiteral("totalIncome"), centsNumber(w.cents) }, { QStringLiteral("workGroups"), groups },
            { QStringLiteral("records"), w.records } });
    }
    return ok(QJsonValue(),
        QJsonObject {
            { QStringLiteral("worklist"), worklist }, { QStringLiteral("orderIds"), settledOrders(call, id) } });
}

// The orders of a settlement made by order (empty for any other), as the
// details show them: every value a text but the two figures.
QJsonArray settledOrders(Call &call, const QString &settlementId)
{
    // A settlement not made by order has the column's default, an empty text. That is no JSON, so
    // the document is null and its array empty.
    const QJsonArray ids = QJsonDocument::fromJson(call.db
                                                       .scalar(QStringLiteral("SELECT order_ids FROM settlements"
                                                                              " WHERE _id = ? AND belong_id = ?"),
                                                           { settlementId, call.session.belongId })
                                                       .toString()
                                                       .toUtf8())
                               .array();
    QJsonArray out;
    if (ids.isEmpty())
        return out;
    QStringList marks;
    // The factory comes first because its mark does. Three ids give IN (?,?,?) and four values;
    // the ids are bound, never written into the statement.
    QVariantList values { call.session.belongId };
    for (const QJsonValue &v : ids) {
        marks << QStringLiteral("?");
        values << v.toString();
    }
    const QJsonArray orders = orderPage(call.db, servedAt(call.header),
        QStringLiteral("o.belong_id = ? AND o._id IN (%1)").arg(marks.join(QLatin1Char(','))), values, ids.size());
    for (const QJsonValue &v : orders) {
        const QJsonObject o = v.toObject();
        // toString() of a JSON number is empty, so anything but a text goes through QVariant: 12
        // becomes the text 12, and null an empty one.
        const auto asText = [&](const char *key) {
            const QJsonValue value = o.value(QLatin1String(key));
            return value.isString() ? value.toString() : value.toVariant().toString();
        };
        // The two figures are cut to whole numbers, so 66.7 is sent as 66.
        out.append(QJsonObject { { QStringLiteral("id"), asText("id") }, { QStringLiteral("batch"), asText("batch") },
            { QStringLiteral("style"), asText("style") },
            { QStringLiteral("actualnum"), qint64(o.value(QStringLiteral("actualnum")).toDouble()) },
            { QStringLiteral("progress"), qint64(o.value(QStringLiteral("progress")).toDouble()) },
            { QStringLiteral("work"), asText("work") }, { QStringLiteral("time"), asText("time") },
            { QStringLiteral("desc"), asText("desc") } });
    }
    return out;
}

// Who of the settlement's workers confirmed their wage, and when.
QJsonObject salaryConfirmStatus(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString id = ownSettlement(call);
    if (id.isEmpty())
        return refuse(QStringLiteral("结算记录不存在或已取消"));
    const QVariantMap s = call.db.one(
        QStringLiteral("SELECT remark, cents, created_at FROM settlements WHERE _id = ? AND belong_id = ?"),
        { id, call.session.belongId });
    // UNION ALL keeps equal rows, which must all count. The confirmations' primary key allows one
    // row per worker and settlement, so that join does not multiply the sum; being a left join, it
    // keeps workers who have not confirmed. Bonuses carry a negated rowid, so MIN puts their
    // workers first: registration 9 and bonus 2 give -2, ahead of a worker whose first
    // registration is 5. The values are three pairs: registrations, bonuses, confirmations.
    const QList<QVariantMap> rows = call.db.query(
        QStringLiteral("SELECT w.userid AS userid, COALESCE(MAX(u.name), '') AS name, SUM(w.cents) AS cents,"
                       " MAX(c.confirmed_at) AS confirmed_at FROM ("
                       "   SELECT r.userid AS userid, ")
            + registrationCentsSql()
            + QStringLiteral(" AS cents, r.rowid AS rowid FROM registrations r"
                             "   WHERE r.belong_id = ? AND r.settlement_id = ?"
                             "  UNION ALL SELECT userid, cents, -rowid FROM bonuses"
                             "   WHERE belong_id = ? AND settlement_id = ?) w"
                             " LEFT JOIN users u ON u._id = w.userid"
                             " LEFT JOIN salary_confirmations c ON c.belong_id = ? AND c.settlement_id = ?"
                             "   AND c.userid = w.userid"
                             " GROUP BY w.userid ORDER BY MIN(w.rowid)"),
        { call.session.belongId, id, call.session.belongId, id, call.session.belongId, id });
    // In UTC, so the text ends in Z and does not depend on the server's time zone.
    const auto iso = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate); };
    QJsonArray workers;
    for (const QVariantMap &row : rows) {
        // Null when the left join found no confirmation; confirmTime is then left out of the reply
        // altogether.
        const QVariant confirmedAt = row.value(QStringLiteral("confirmed_at"));
        QJsonObject w { { QStringLiteral("_id"), row.value(QStringLiteral("userid")).toString() },
            { QStringLiteral("workname"), row.value(QStringLiteral("name")).toString() },
            { QStringLiteral("totalIncome"), centsNumber(row.value(QStringLiteral("cents")).toLongLong()) },
            { QStringLiteral("hasConfirmed"), !confirmedAt.isNull() } };
        if (!confirmedAt.isNull())
            w.insert(QStringLiteral("confirmTime"), iso(confirmedAt.toLongLong()));
        workers.append(w);
    }
    return ok(QJsonValue(),
        QJsonObject {
            { QStringLiteral("settlement"),
                QJsonObject { { QStringLiteral("desc"), s.value(QStringLiteral("remark")).toString() },
                    { QStringLiteral("settledAt"), iso(s.value(QStringLiteral("created_at")).toLongLong()) },
                    { QStringLiteral("totalAmount"), centsNumber(s.value(QStringLiteral("cents")).toLongLong()) } } },
            { QStringLiteral("workers"), workers } });
}

// Cancelling twice does no harm: the second call finds no settlement and is refused before any
// statement that writes.
QJsonObject unsettleRecords(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有结算工资的权限，请联系管理员"));
    const QString id = ownSettlement(call);
    if (id.isEmpty())
        return refuse(QStringLiteral("结算记录不存在或已取消"));
    // One transaction (the handler's): the marks and the record go together.
    call.db.exec(QStringLiteral("UPDATE registrations SET settled = 0, settlement_id = ''"
                                " WHERE belong_id = ? AND settlement_id = ?"),
        { call.session.belongId, id });
    call.db.exec(QStringLiteral("UPDATE bonuses SET settled = 0, settlement_id = ''"
                                " WHERE belong_id = ? AND settlement_id = ?"),
        { call.session.belongId, id });
    // Confirmations belong to this one settlement. Left behind, they would be rows for an id that
    // no longer exists.
    call.db.exec(QStringLiteral("DELETE FROM salary_confirmations WHERE belong_id = ? AND settlement_id = ?"),
        { call.session.belongId, id });
    call.db.exec(
        QStringLiteral("DELETE FROM settlements WHERE _id = ? AND belong_id = ?"), { id, call.session.belongId });
    return ok();
}

} // namespace

// The first confirmation stands: one at 1000 followed by another at 2000 leaves 1000, since the
// primary key makes the second insert a duplicate that is ignored without an error. Whether the
// settlement exists is not looked up here, so the caller has to know that.
void confirmSalary(
    Db &db, const QString &belongId, const QString &settlementId, const QString &userId, qint64 confirmedAtSecs)
{
    db.exec(QStringLiteral("INSERT OR IGNORE INTO salary_confirmations (belong_id, settlement_id, userid, confirmed_at)"
                           " VALUES (?,?,?,?)"),
        { belongId, settlementId, userId, confirmedAtSecs });
}

Module settlementsModule()
{
    Module m;
    m.name = QStringLiteral("settlements");
    // The first three statements work on tables this module does not make, so registrations,
    // bonuses and settlements must exist before they run. None has IF NOT EXISTS: run again on the
    // same database, they would fail.
    m.migrations = QStringList {
        // What one settlement booked, for its details and its cancelling.
        QStringLiteral("CREATE INDEX registrations_settlement ON registrations(belong_id, settlement_id)"),
        QStringLiteral("CREATE INDEX bonuses_settlement ON bonuses(belong_id, settlement_id)"),
        // The orders of a settlement made by order, a JSON array of their ids.
        QStringLiteral("ALTER TABLE settlements ADD COLUMN order_ids TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("CREATE TABLE salary_confirmations ("
                       " belong_id TEXT NOT NULL,"
                       " settlement_id TEXT NOT NULL,"
                       " userid TEXT NOT NULL,"
                       " confirmed_at INTEGER NOT NULL,"
                       " PRIMARY KEY (settlement_id, userid))"),
    };
    m.routes = [](Router &r) {
        r.postList(QStringLiteral("/admin/getuserzgybydate"), workerRegistrations);
        r.post(QStringLiteral("/admin/getsettlements"), settlementList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getsettlementdetails"), settlementDetails, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getsalaryconfirmstatus"), salaryConfirmStatus, Access::Session, Effect::ReadOnly);
        // Registered without Effect::ReadOnly, unlike the three routes above it, because its
        // handler writes.
        r.post(QStringLiteral("/admin/unsettlerecords"), unsettleRecords);
    };
    return m;
}

} // namespace standin
