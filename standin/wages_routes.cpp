// Wages: the per-worker totals of a date range and the settlement of
// registrations with the bonuses and deductions of the settled workers.
// Everything is scoped to the session's factory; the body never names it.
//
// A settlement settles only what the user was shown: registrations and
// bonuses entered up to the moment of the query the page shows ("queryTime",
// handed out by the totals reply). A registration already settled is never
// settled again, and one request books at most one settlement record.

#include "clock.h"
#include "modules.h"
#include "money.h"
#include "registrationstore.h"
#include "rights.h"
#include "security.h"
#include "wagestore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

// The limit handed to boundedTextList for the record, order and worker lists of a settlement. The
// ids become one placeholder and one bound value apiece in the statements, so raising it also
// lengthens the SQL and its parameter list.
constexpr int kMaxIds = 5000;

// A bonus is stored in whole cents.
const QString kBonusCents = QStringLiteral("cents");

// Local midnight at the start of the day, in epoch seconds. Ranges end before the midnight of the
// following day instead of adding 86400 seconds, so a day of 23 or 25 hours at a clock change is
// still covered exactly.
qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// The totals reply is read by "msg"; every refusal of this module carries
// the text under both keys.
QJsonObject refuseWage(const QString &message)
{
    QJsonObject reply = refuse(message);
    reply.insert(QStringLiteral("msg"), message);
    return reply;
}

// The range of the body, first and last day included; false when a date is
// missing or malformed.
bool rangeOf(const QJsonObject &body, qint64 *from, qint64 *to)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate start = QDate::fromString(boundedText(body, QStringLiteral("startDate"), 10), format);
    const QDate end = QDate::fromString(boundedText(body, QStringLiteral("endDate"), 10), format);
    // The outputs are written only after both dates have parsed, so on false the caller's values
    // are untouched. The end is exclusive: 2024-05-01 to 2024-05-31 gives midnight of 2024-06-01
    // as "to", and a registration made at 23:59:59 on the 31st still counts.
    if (!start.isValid() || !end.isValid())
        return false;
    *from = startOf(start);
    *to = startOf(end.addDays(1));
    return true;
}

// The inside of an IN (...) list: 3 gives "?,?,?". Zero would give an empty list, which the
// callers rule out by refusing empty selections first. The caller must append exactly n values at
// the matching place of its value list.
QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// Its first placeholder is the factory, so a value list used with it starts with belongId. It ends
// inside the WHERE clause, so further conditions are appended as " AND ..." and use the aliases r
// and o. The inner join leaves out registrations whose order is deleted.
const QString kRegScope = QStringLiteral(" FROM registrations r JOIN orders o ON o._id = r.mainid"
                                         " WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0");

// Totals per worker, merged in memory from two grouped statements: registrations first, then
// bonuses added onto the same rows. Its conditions on factory, range and entry time mirror the
// date-range branch of settleRecords, so a change to one usually needs the same change in the
// other.
QJsonObject monthSalaryTotal(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuseWage(QStringLiteral("没有查看工资的权限，请联系管理员"));
    qint64 from = 0;
    qint64 to = 0;
    if (!rangeOf(call.body, &from, &to))
        return refuseWage(QStringLiteral("请选择正确的起止日期"));
    // Read once, so that registrations and bonuses are cut off at the same second, and the
    // "queryTime" of the reply is the very limit both statements used.
    const qint64 now = standin::nowSecs();
    const QString amount = registrationCentsSql();
    // Shared by both statements below, which therefore must keep their placeholders in this order:
    // factory, range start, range end, entry limit.
    const QVariantList values { call.session.belongId, from, to, now };

    // One worker's line. The Num fields count pieces and come from registrations alone, the
    // amounts also hold bonuses and deductions, and unsettledCount counts entries of both kinds.
    // Settled and unsettled add up to the total, and any amount may be negative where deductions
    // outweigh the rest.
    struct Row
    {
        QString name, zgyname;
        qint64 totalNum = 0, settledNum = 0, unsettledNum = 0, unsettledCount = 0;
        qint64 total = 0, settled = 0, unsettled = 0; // cents
    };
    // The hash finds a worker's row but has no stable order, so "order" keeps the ids as they were
    // first met. An id must enter it once, or the worker would be listed and summed twice.
    QHash<QString, Row> byWorker;
    QStringList order;
    // Grouping gives one row per worker. MAX and MIN merely pick one text where a worker's
    // registrations carry different ones. The statement sums the total and the settled part; the
    // unsettled part is derived from them below.
    const QList<QVariantMap> regs
        = call.db.query(QStringLiteral("SELECT r.userid AS uid, MAX(r.work) AS work, MIN(r.zgyname) AS zgyname,"
                                       " SUM(r.num) AS n, SUM(")
                + amount
                + QStringLiteral(") AS total, SUM(CASE WHEN r.settled <> 0 THEN r.num ELSE 0 END) AS sn, SUM(CASE WHEN "
                                 "r.settled <> 0 THEN ")
                + amount + QStringLiteral(" ELSE 0 END) AS sa, SUM(CASE WHEN r.settled = 0 THEN 1 ELSE 0 END) AS uc")
                + kRegScope
                + QStringLiteral(" AND r.created_at >= ? AND r.created_at < ? AND r.created_at <= ? GROUP BY r.userid"),
            values);
    for (const QVariantMap &g : regs) {
        const QString uid = g.value(QStringLiteral("uid")).toString();
        // The lookup creates a zeroed row for a new worker. The reference may be used through the
        // rest of the pass because nothing else is inserted into the hash meanwhile.
        Row &row = byWorker[uid];
        order << uid;
        row.name = g.value(QStringLiteral("work")).toString();
        row.zgyname = g.value(QStringLiteral("zgyname")).toString();
        row.totalNum = g.value(QStringLiteral("n")).toLongLong();
        row.total = g.value(QStringLiteral("total")).toLongLong();
        row.settledNum = g.value(QStringLiteral("sn")).toLongLong();
        row.settled = g.value(QStringLiteral("sa")).toLongLong();
        // Taken by subtraction so the two parts cannot drift from the total: 120 pieces with 50
        // settled leave 70.
        row.unsettledNum = row.totalNum - row.settledNum;
        row.unsettled = row.total - row.settled;
        row.unsettledCount = g.value(QStringLiteral("uc")).toLongLong();
    }
    // A bonus belongs to the range by the day it is for, while created_at only applies the entry
    // limit. One for 5 May that was entered on 3 June counts in May, whereas a registration goes
    // by its time of entry.
    const QList<QVariantMap> bonuses = call.db.query(QStringLiteral("SELECT userid AS uid, SUM(") + kBonusCents
            + QStringLiteral(") AS total,"
                             " SUM(CASE WHEN settled <> 0 THEN ")
            + kBonusCents
            + QStringLiteral(" ELSE 0 END) AS sa,"
                             " SUM(CASE WHEN settled = 0 THEN 1 ELSE 0 END) AS uc FROM bonuses"
                             " WHERE belong_id = ? AND deleted = 0 AND day >= ? AND day < ? AND created_at <= ?"
                             " GROUP BY userid"),
        values);
    for (const QVariantMap &b : bonuses) {
        const QString uid = b.value(QStringLiteral("uid")).toString();
        // This must be asked before the lookup below, which inserts the id. A worker with bonuses
        // but no registrations joins the end of the list here, with zero pieces and no zgyname.
        if (!byWorker.contains(uid))
            order << uid;
        Row &row = byWorker[uid];
        // Deductions are stored negative, so plain sums suffice. With 10000 cents of unsettled
        // registrations, a settled bonus of 2000 and an unsettled deduction of 500, total is 1500
        // and settled 2000; the row ends at 11500 in total, 2000 settled and 9500 unsettled.
        const qint64 total = b.value(QStringLiteral("total")).toLongLong();
        const qint64 settled = b.value(QStringLiteral("sa")).toLongLong();
        row.total += total;
        row.settled += settled;
        row.unsettled += total - settled;
        row.unsettledCount += b.value(QStringLiteral("uc")).toLongLong();
    }
    // Names from the staff list where the worker still has an account.
    const QList<QVariantMap> users
        = call.db.query(QStringLiteral("SELECT _id, name FROM users WHERE belong_id = ?"), { call.session.belongId });
    for (const QVariantMap &u : users) {
        // A find rather than the subscript, so that staff without registrations or bonuses in the
        // range do not gain an empty line. Where the staff name is empty, the name taken from the
        // registrations stays.
        auto it = byWorker.find(u.value(QStringLiteral("_id")).toString());
        if (it != byWorker.end() && !u.value(QStringLiteral("name")).toString().isEmpty())
            it->name = u.value(QStringLiteral("name")).toString();
    }

    QJsonArray data;
    // The overall figures are added up in cents and converted once at the end, so they agree with
    // the lines to the cent.
    qint64 settledAmount = 0, unsettledAmount = 0; // cents
    qint64 settledNum = 0, unsettledNum = 0;
    for (const QString &uid : order) {
        const Row &row = byWorker.value(uid);
        data.append(QJsonObject { { QStringLiteral("_id"), uid }, { QStringLiteral("name"), row.name },
            { QStringLiteral("zgyname"), row.zgyname }, { QStringLiteral("totalNum"), row.totalNum },
            { QStringLiteral("totalSumup"), centsNumber(row.total) }, { QStringLiteral("settledNum"), row.settledNum },
            { QStringLiteral("settledAmount"), centsNumber(row.settled) },
            { QStringLiteral("unsettledNum"), row.unsettledNum },
            { QStringLiteral("unsettledAmount"), centsNumber(row.unsettled) },
            { QStringLiteral("unsettledCount"), row.unsettledCount } });
        settledAmount += row.settled;
        unsettledAmount += row.unsettled;
        settledNum += row.settledNum;
        unsettledNum += row.unsettledNum;
    }
    return ok(data,
        QJsonObject { { QStringLiteral("msg"), QString() }, { QStringLiteral("queryTime"), now },
            { QStringLiteral("stats"),
                QJsonObject { { QStringLiteral("settledAmount"), centsNumber(settledAmount) },
                    { QStringLiteral("settledNum"), settledNum },
                    { QStringLiteral("unsettledAmount"), centsNumber(unsettledAmount) },
                    { QStringLiteral("unsettledNum"), unsettledNum } } } });
}

// Settles one selection: listed records, listed orders, or a date range with optional workers. The
// presence of the key decides, in that order, so "recordIds" wins over the others. The branches
// build condition text and a matching value list, which then serve unchanged for the totals and
// for the marking, so the amount booked is that of the rows marked.
QJsonObject settleRecords(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuseWage(QStringLiteral("没有结算工资的权限，请联系管理员"));
    const QJsonObject &body = call.body;
    const qint64 now = standin::nowSecs();
    // Nothing entered after the query the user saw; never later than now.
    qint64 asOf = now;
    // A "queryTime" ahead of the clock is cut back: with now at 1000, 900 stays 900 and 5000
    // becomes 1000. The result limits the rows of the date-range branch and is stored as
    // query_time.
    if (body.contains(QStringLiteral("queryTime")))
        asOf = qMin(now, intArg(body, QStringLiteral("queryTime"), now));

    // Text and values must grow together, in placeholder order. Both value lists begin with the
    // factory because the scopes they are used with ask for it first.
    QString regWhere;
    QVariantList regValues { call.session.belongId };
    QString bonusWhere; // empty: no bonuses settled with this request
    QVariantList bonusValues { call.session.belongId };
    QString startText, endText;
    QString settledOrderIds; // a settlement by order keeps its orders

    if (body.contains(QStringLiteral("recordIds"))) {
        const QStringList ids = boundedTextList(body, QStringLiteral("recordIds"), kMaxIds, bounds::kId);
        if (ids.isEmpty())
            return refuseWage(QStringLiteral("请至少选择一条记录进行结算"));
        // The ids only narrow the factory scope added further down, so an id of another factory,
        // or of a registration already settled, matches nothing. A repeated id still selects its
        // row once.
        regWhere = QStringLiteral(" AND r._id IN (%1)").arg(placeholders(ids.size()));
        for (const QString &id : ids)
            regValues << id;
    } else if (body.contains(QStringLiteral("orderIds"))) {
        const QStringList ids = boundedTextList(body, QStringLiteral("orderIds"), kMaxIds, bounds::kId);
        if (ids.isEmpty())
            return refuseWage(QStringLiteral("请至少选择一个订单进行结算"));
        // Every id one of the caller's own live orders: an empty id or
        // another factory's order refuses the whole settlement.
        if (ids.contains(QString()))
            return refuseWage(QStringLiteral("订单编号不能为空"));
        // As a JSON array the whole list travels as one bound value, which both counts below
        // unpack with json_each.
        const QString idList
            = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
        // Distinct, because the count of orders sees each row once: for the ids a, a, b both sides
        // come to 2. Counting the raw list would give 3 and refuse a valid selection.
        const qint64 wanted
            = call.db.scalar(QStringLiteral("SELECT COUNT(DISTINCT value) FROM json_each(?)"), { idList }).toLongLong();
        const qint64 own = call.db
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND deleted = 0"
                                                      " AND _id IN (SELECT value FROM json_each(?))"),
                                   { call.session.belongId, idList })
                               .toLongLong();
        // The counts differ as soon as one id is unknown, deleted or of another factory. The
        // request is then refused whole, before anything is written.
        if (own != wanted)
            return refuseWage(QStringLiteral("所选订单不存在或已删除，请刷新订单列表后再结算"));
        settledOrderIds = idList;
        regWhere = QStringLiteral(" AND r.mainid IN (%1)").arg(placeholders(ids.size()));
        for (const QString &id : ids)
            regValues << id;
    } else {
        qint64 from = 0;
        qint64 to = 0;
        if (!rangeOf(body, &from, &to))
            return refuseWage(QStringLiteral("请选择正确的起止日期"));
        // The dates are kept as text for the settlement record. The other two branches leave them
        // empty, since they have no range.
        startText = boundedText(body, QStringLiteral("startDate"), 10);
        endText = boundedText(body, QStringLiteral("endDate"), 10);
        regWhere = QStringLiteral(" AND r.created_at >= ? AND r.created_at < ? AND r.created_at <= ?");
        regValues << from << to << asOf;
        bonusWhere = QStringLiteral(" AND day >= ? AND day < ? AND created_at <= ?");
        bonusValues << from << to << asOf;
        // Without the key the whole factory is settled for the range. A key with an empty list is
        // refused instead, so that an empty selection is never taken for everybody.
        if (body.contains(QStringLiteral("workerIds"))) {
            const QStringList workers = boundedTextList(body, QStringLiteral("workerIds"), kMaxIds, bounds::kId);
            if (workers.isEmpty())
                return refuseWage(QStringLiteral("请选择要结算的员工"));
            regWhere += QStringLiteral(" AND r.userid IN (%1)").arg(placeholders(workers.size()));
            bonusWhere += QStringLiteral(" AND userid IN (%1)").arg(placeholders(workers.size()));
            // The worker ids follow the range values in both lists, just as their IN conditions
            // follow the range conditions in both texts.
            for (const QString &w : workers) {
                regValues << w;
                bonusValues << w;
            }
        }
    }
    // The condition settled = 0 is what keeps a second request from settling a registration again.
    // It has no placeholder, so the value order is unaffected. The text starts at FROM so that it
    // can follow both the totals' columns and the id column of the update.
    regWhere = kRegScope + QStringLiteral(" AND r.settled = 0") + regWhere;
    const QString bonusScope
        = QStringLiteral(" FROM bonuses WHERE belong_id = ? AND deleted = 0 AND settled = 0") + bonusWhere;

    // The totals must be read before the marking: once settled is 1, the same condition would find
    // none of these rows. COALESCE turns the NULL that SUM gives for no rows into 0.
    const QVariantMap regTotals = call.db.one(QStringLiteral("SELECT COUNT(*) AS c, COALESCE(SUM(r.num), 0) AS n,"
                                                             " COALESCE(SUM(")
            + registrationCentsSql() + QStringLiteral("), 0) AS a") + regWhere,
        regValues);
    // Left empty when no bonuses take part; its missing values then read as 0 below.
    QVariantMap bonusTotals;
    if (!bonusWhere.isEmpty())
        bonusTotals = call.db.one(QStringLiteral("SELECT COUNT(*) AS c, COALESCE(SUM(") + kBonusCents
                + QStringLiteral("), 0) AS a") + bonusScope,
            bonusValues);
    const qint64 regCount = regTotals.value(QStringLiteral("c")).toLongLong();
    const qint64 bonusCount = bonusTotals.value(QStringLiteral("c")).toLongLong();
    // Decided by the number of entries, not the amount: a registration of 500 cents and a
    // deduction of 500 come to 0 but are still two entries to settle.
    if (regCount + bonusCount == 0)
        return refuseWage(QStringLiteral("没有需要结算的登记，可能已经结算过了"));

    const QString settlementId = newId();
    // This can be negative: 3000 cents of work with 5000 of deductions books -2000. The pieces
    // below come from registrations alone.
    const qint64 cents
        = regTotals.value(QStringLiteral("a")).toLongLong() + bonusTotals.value(QStringLiteral("a")).toLongLong();
    const qint64 pieces = regTotals.value(QStringLiteral("n")).toLongLong();
    // The name is copied into the record, so a later change of the user's name does not alter past
    // settlements.
    const QString operatorName
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
    // The handler runs in one transaction: the record and the marks land
    // together or not at all.
    call.db.exec(QStringLiteral("INSERT INTO settlements (_id, belong_id, work, workid, remark, startDate, endDate,"
                                " query_time, num, cents, records, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        { settlementId, call.session.belongId, operatorName, call.session.userId,
            boundedText(body, QStringLiteral("desc")), startText, endText, asOf, pieces, cents, regCount, now });
    // Only a settlement by order fills order_ids; for the others the column keeps its default.
    if (!settledOrderIds.isEmpty())
        call.db.exec(
            QStringLiteral("UPDATE settlements SET order_ids = ? WHERE _id = ?"), { settledOrderIds, settlementId });
    // The new id is bound first because its placeholder stands in SET, ahead of those in the
    // subselect.
    call.db.exec(QStringLiteral("UPDATE registrations SET settled = 1, settlement_id = ? WHERE _id IN"
                                " (SELECT r._id")
            + regWhere + QStringLiteral(")"),
        QVariantList { settlementId } + regValues);
    // More than a shortcut: the count can be above 0 only if bonusWhere was set. With it empty,
    // bonusScope would match all unsettled bonuses of the factory, including those outside a
    // settlement by record or order.
    if (bonusCount > 0)
        call.db.exec(QStringLiteral("UPDATE bonuses SET settled = 1, settlement_id = ? WHERE _id IN (SELECT _id")
                + bonusScope + QStringLiteral(")"),
            QVariantList { settlementId } + bonusValues);
    return ok(QJsonObject { { QStringLiteral("settlementId"), settlementId }, { QStringLiteral("records"), regCount },
        { QStringLiteral("bonuses"), bonusCount }, { QStringLiteral("num"), pieces },
        { QStringLiteral("amount"), centsNumber(cents) } });
}

} // namespace

// The one right viewWage governs both seeing the totals and settling them.
bool mayManageWages(Db &db, const QString &userId)
{
    return rightsOf(db, userId).viewWage;
}

// The size of a bonus or deduction in cents, without its sign, which bonusEntryOf applies from the
// type. A bad amount leaves by throwing Refusal, so there is no error value to check for.
qint64 bonusCents(const QJsonObject &body)
{
    const qint64 micros = parseMoney(body.value(QStringLiteral("amount")), money::kBonus);
    // A negative result stands for input that is not an acceptable amount. Zero parses, but gets a
    // message of its own below.
    if (micros < 0)
        throw Refusal(QStringLiteral("金额应为0到999999之间的数字（最多%1位小数）").arg(money::kBonus.decimals));
    if (micros == 0)
        throw Refusal(QStringLiteral("金额必须大于0"));
    return centsOfMicros(micros);
}

// Builds an entry from the request and the session, except for userId: the caller must set the
// worker before passing the entry to insertBonus. Invalid input throws Refusal.
BonusEntry bonusEntryOf(Call &call)
{
    const QString type = boundedText(call.body, QStringLiteral("type"), 10);
    if (type != QLatin1String("bonus") && type != QLatin1String("deduct"))
        throw Refusal(QStringLiteral("请选择增项或减项类型"));
    const qint64 cents = bonusCents(call.body);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    const QString dateText = boundedText(call.body, QStringLiteral("date"), 20);
    const QDateTime when = QDateTime::fromString(dateText, format);
    // The parsed time must print back as the very text received, so input that was read as some
    // other moment or spelling is refused rather than stored differently.
    if (!when.isValid() || when.toString(format) != dateText)
        throw Refusal(QStringLiteral("日期格式不正确"));
    checkBusinessDay(when.date());
    BonusEntry entry;
    entry.belongId = call.session.belongId;
    // The type survives only as this sign: a "deduct" of 1250 cents is stored as -1250, and later
    // sums need no case for it.
    entry.cents = type == QLatin1String("bonus") ? cents : -cents;
    entry.reason = boundedText(call.body, QStringLiteral("reason")).trimmed();
    // The time of day is kept. An entry for 14:30 on 3 May still falls in a range ending that day,
    // because the limit is midnight of 4 May.
    entry.daySecs = when.toSecsSinceEpoch();
    entry.operatorId = call.session.userId;
    entry.operatorName
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
    // The moment of entry, which is compared with "queryTime": a bonus added after the totals were
    // shown stays out of a settlement for that range.
    entry.createdAtSecs = standin::nowSecs();
    return entry;
}

// The columns settled, settlement_id and deleted are left to their defaults, so a new bonus starts
// out unsettled. The insert can fail on the factory's bound, which the triggers of
// factoryAmountsModule enforce. The sign of cents must already be right.
QString insertBonus(Db &db, const BonusEntry &entry)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO bonuses (_id, belong_id, userid, cents, reason, day, operator_id,"
                           " operator_name, created_at) VALUES (?,?,?,?,?,?,?,?,?)"),
        { id, entry.belongId, entry.userId, entry.cents, entry.reason, entry.daySecs, entry.operatorId,
            entry.operatorName, entry.createdAtSecs });
    return id;
}

// For callers with a plain day and no operator: the day becomes its local midnight and the
// operator fields keep the defaults of BonusEntry.
QString insertBonus(Db &db, const QString &belongId, const QString &userId, qint64 cents, const QString &reason,
    const QDate &day, qint64 createdAtSecs)
{
    BonusEntry entry;
    entry.belongId = belongId;
    entry.userId = userId;
    entry.cents = cents;
    entry.reason = reason;
    entry.daySecs = startOf(day);
    entry.createdAtSecs = createdAtSecs;
    return insertBonus(db, entry);
}

Module wagesModule()
{
    Module m;
    m.name = QStringLiteral("wages");
    // The order matters: later statements alter tables created by earlier ones, and the cents
    // columns must be filled before the amount columns are dropped. The handlers above work with
    // cents only. An empty settlement_id means that no settlement is linked.
    m.migrations = QStringList {
        QStringLiteral("CREATE TABLE settlements ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL REFERENCES factories(_id),"
                       " work TEXT NOT NULL DEFAULT '',"
                       " workid TEXT NOT NULL DEFAULT '',"
                       " remark TEXT NOT NULL DEFAULT '',"
                       " startDate TEXT NOT NULL DEFAULT '',"
                       " endDate TEXT NOT NULL DEFAULT '',"
                       " query_time INTEGER NOT NULL,"
                       " num INTEGER NOT NULL DEFAULT 0,"
                       " amount REAL NOT NULL DEFAULT 0,"
                       " records INTEGER NOT NULL DEFAULT 0,"
                       " created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX settlements_factory ON settlements(belong_id, created_at)"),
        QStringLiteral("ALTER TABLE registrations ADD COLUMN settlement_id TEXT NOT NULL DEFAULT ''"),
        // A worker's registrations of a range, for the totals and the settling.
        QStringLiteral("CREATE INDEX registrations_worker_day ON registrations(belong_id, userid, created_at)"),
        // Bonuses (positive) and deductions (negative) of a worker on a day.
        QStringLiteral("CREATE TABLE bonuses ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL REFERENCES factories(_id),"
                       " userid TEXT NOT NULL,"
                       " amount REAL NOT NULL,"
                       " reason TEXT NOT NULL DEFAULT '',"
                       " day INTEGER NOT NULL,"
                       " operator_id TEXT NOT NULL DEFAULT '',"
                       " operator_name TEXT NOT NULL DEFAULT '',"
                       " settled INTEGER NOT NULL DEFAULT 0,"
                       " settlement_id TEXT NOT NULL DEFAULT '',"
                       " deleted INTEGER NOT NULL DEFAULT 0,"
                       " created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX bonuses_factory_day ON bonuses(belong_id, day)"),
        // Amounts in whole cents: the floating-point amounts of older files
        // move over through the money rule (the decimal each stands for, to
        // the cent, half up), once, and are dropped; one that is no figure
        // counts 0.
        QStringLiteral("ALTER TABLE bonuses ADD COLUMN cents INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("UPDATE bonuses SET cents = COALESCE(money_cents(amount), 0)"),
        QStringLiteral("ALTER TABLE bonuses DROP COLUMN amount"),
        QStringLiteral("ALTER TABLE settlements ADD COLUMN cents INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("UPDATE settlements SET cents = COALESCE(money_cents(amount), 0)"),
        QStringLiteral("ALTER TABLE settlements DROP COLUMN amount"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getmonthsalarytotal"), monthSalaryTotal, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/settlerecords"), settleRecords);
    };
    return m;
}

// Keeps one running sum per factory: seeded once from the existing rows, then adjusted by insert,
// update and delete triggers on both tables. The cents columns of registrations and bonuses must
// exist before these migrations run.
Module factoryAmountsModule()
{
    Module m;
    m.name = QStringLiteral("amounts");
    // What a factory has on its books (kMaxFactoryCents): every amount of its
    // registrations (the bin's too, they may come back) and bonuses, counted
    // as positive. Kept by triggers of plain SQL, so every write path, a
    // plain sqlite3 shell's included, is held to the bound. An older file's
    // sums are added in floating point, exact below 2^53 and never failing
    // above it.
    m.migrations << QStringLiteral("CREATE TABLE factory_amounts ("
                                   " belong_id TEXT PRIMARY KEY, cents INTEGER NOT NULL DEFAULT 0)");
    // Absolute values, so that deductions use up the bound instead of freeing it: a bonus of 2000
    // and a deduction of 500 count as 2500. A factory without entries gets no row here; its first
    // insert creates one.
    m.migrations << QStringLiteral("INSERT INTO factory_amounts (belong_id, cents)"
                                   " SELECT belong_id, CAST(TOTAL(a) AS INTEGER) FROM"
                                   " (SELECT belong_id, ABS(cents) AS a FROM registrations"
                                   "  UNION ALL SELECT belong_id, ABS(cents) FROM bonuses)"
                                   " GROUP BY belong_id");
    // Creates the factory's row or adds to it, where excluded.cents is the amount just offered:
    // 700 and then 300 leave 1000.
    const QString add = QStringLiteral(" INSERT INTO factory_amounts (belong_id, cents)"
                                       " VALUES (NEW.belong_id, ABS(NEW.cents))"
                                       " ON CONFLICT (belong_id) DO UPDATE SET cents = cents + excluded.cents;");
    // Runs after the addition, so it sees the new sum; a sum equal to the bound is still allowed.
    // ABORT undoes the whole statement, the addition included. The closing semicolon is left off
    // so that the update trigger can append a further condition.
    const QString check = QStringLiteral(" SELECT RAISE(ABORT, '%1') FROM factory_amounts"
                                         " WHERE belong_id = NEW.belong_id AND cents > %2")
                              .arg(QLatin1String(kFactoryBoundAbort), QString::number(kMaxFactoryCents));
    // Uses the old factory and the old amount, so a row that moves to another factory is taken off
    // the one it leaves.
    const QString take = QStringLiteral(" UPDATE factory_amounts SET cents = cents - ABS(OLD.cents)"
                                        " WHERE belong_id = OLD.belong_id;");
    // Only a write that adds is refused: one that lowers an older file's
    // amounts past the bound still may.
    const QString increased = QStringLiteral(" AND (ABS(NEW.cents) > ABS(OLD.cents)"
                                             " OR NEW.belong_id IS NOT OLD.belong_id);");
    for (const char *table : { "registrations", "bonuses" }) {
        const QString name = QString::fromLatin1(table);
        // Entries of 0 would not change the sum, so they skip the trigger.
        m.migrations << QStringLiteral("CREATE TRIGGER %1_amounts_insert AFTER INSERT ON %1 WHEN NEW.cents <> 0"
                                       " BEGIN %2 %3; END")
                            .arg(name, add, check);
        // Takes the old amount off, adds the new one, then checks. A factory already over the
        // bound may go from 900 to 400, but not from 400 to 900. Turning 500 into -500 changes
        // nothing, and marking rows as settled does not fire it, because neither cents nor
        // belong_id is set.
        m.migrations << QStringLiteral("CREATE TRIGGER %1_amounts_update AFTER UPDATE OF cents, belong_id ON %1"
                                       " WHEN ABS(NEW.cents) <> ABS(OLD.cents) OR NEW.belong_id IS NOT OLD.belong_id"
                                       " BEGIN %2 %3 %4%5 END")
                            .arg(name, take, add, check, increased);
        // A deletion can only lower the sum, so there is no check.
        m.migrations << QStringLiteral("CREATE TRIGGER %1_amounts_delete AFTER DELETE ON %1 WHEN OLD.cents <> 0"
                                       " BEGIN %2 END")
                            .arg(name, take);
    }
    return m;
}

} // namespace standin
