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
#include "registrationstore.h"
#include "wagestore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <cmath>
#include <limits>

namespace standin {

namespace {

constexpr qint64 kMaxWorkerRecords = 50000;
constexpr qint64 kMaxSettlementPage = 100;

double money(double v)
{
    return std::round(v * 100) / 100;
}

qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

QJsonObject workerRegistrations(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString workId = boundedId(call.body, QStringLiteral("workid")).trimmed();
    if (workId.isEmpty())
        return refuse(QStringLiteral("缺少员工"));
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate start = QDate::fromString(boundedText(call.body, QStringLiteral("startDate"), 10), format);
    const QDate end = QDate::fromString(boundedText(call.body, QStringLiteral("endDate"), 10), format);
    if (!start.isValid() || !end.isValid())
        return refuse(QStringLiteral("请选择正确的起止日期"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 50000), kMaxWorkerRecords);
    const qint64 offset
        = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());

    const QString scope = QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0"
                                         " AND r.userid = ? AND r.created_at >= ? AND r.created_at < ?");
    const QVariantList values { call.session.belongId, workId, startOf(start), startOf(end.addDays(1)) };
    const qint64 allCount = call.db
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM registrations r"
                                                       " JOIN orders o ON o._id = r.mainid")
                                        + scope,
                                    values)
                                .toLongLong();
    const QList<QVariantMap> rows = call.db.query(
        registrationSelect() + scope + QStringLiteral(" ORDER BY r.created_at DESC, r.rowid DESC LIMIT ? OFFSET ?"),
        values + QVariantList { limit, offset });
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(registrationRecord(row));
    return ok(data, QJsonObject { { QStringLiteral("allCount"), allCount } });
}

QJsonObject settlementList(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 10), kMaxSettlementPage);
    const qint64 page = qBound<qint64>(1, intArg(call.body, QStringLiteral("page"), 1), 1000000);
    const qint64 total
        = call.db
              .scalar(QStringLiteral("SELECT COUNT(*) FROM settlements WHERE belong_id = ?"), { call.session.belongId })
              .toLongLong();
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT _id, work, remark, amount, created_at FROM settlements"
                                       " WHERE belong_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ? OFFSET ?"),
            { call.session.belongId, limit, (page - 1) * limit });
    QJsonArray settlements;
    for (const QVariantMap &row : rows) {
        settlements.append(QJsonObject { { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("settledAt"), row.value(QStringLiteral("created_at")).toLongLong() },
            { QStringLiteral("work"), row.value(QStringLiteral("work")).toString() },
            { QStringLiteral("totalAmount"), money(row.value(QStringLiteral("amount")).toDouble()) },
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
    return call.db
        .scalar(QStringLiteral("SELECT _id FROM settlements WHERE _id = ? AND belong_id = ?"),
            { id, call.session.belongId })
        .toString();
}

QJsonObject settlementDetails(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        return refuse(QStringLiteral("没有查看工资的权限，请联系管理员"));
    const QString id = ownSettlement(call);
    if (id.isEmpty())
        return refuse(QStringLiteral("结算记录不存在或已取消"));
    const QList<QVariantMap> rows = call.db.query(registrationSelect()
            + QStringLiteral(" WHERE r.belong_id = ? AND r.settlement_id = ? ORDER BY r.userid, r.created_at"),
        { call.session.belongId, id });

    struct Worker
    {
        QString name;
        qint64 num = 0;
        double income = 0;
        QStringList groupOrder;
        QHash<QString, QJsonObject> groups;
        QJsonArray records;
    };
    QStringList order;
    QHash<QString, Worker> workers;
    for (const QVariantMap &row : rows) {
        const QJsonObject r = registrationRecord(row);
        const QString uid = r.value(QStringLiteral("workid")).toString();
        if (!workers.contains(uid))
            order << uid;
        Worker &w = workers[uid];
        w.name = r.value(QStringLiteral("work")).toString();
        const qint64 num = r.value(QStringLiteral("num")).toString().toLongLong();
        const double income = r.value(QStringLiteral("income")).toDouble();
        w.num += num;
        w.income += income;
        const QString key = r.value(QStringLiteral("mainid")).toString() + QLatin1Char('\n')
            + r.value(QStringLiteral("zgyname")).toString() + QLatin1Char('\n')
            + r.value(QStringLiteral("price")).toString();
        if (!w.groups.contains(key)) {
            w.groupOrder << key;
            w.groups.insert(key,
                QJsonObject { { QStringLiteral("orderid"), r.value(QStringLiteral("orderid")) },
                    { QStringLiteral("batch"), r.value(QStringLiteral("batch")) },
                    { QStringLiteral("style"), r.value(QStringLiteral("style")) },
                    { QStringLiteral("zgyname"), r.value(QStringLiteral("zgyname")) },
                    { QStringLiteral("price"), r.value(QStringLiteral("price")) }, { QStringLiteral("totalNum"), 0 },
                    { QStringLiteral("totalIncome"), 0.0 } });
        }
        QJsonObject &g = w.groups[key];
        g.insert(QStringLiteral("totalNum"), qint64(g.value(QStringLiteral("totalNum")).toDouble()) + num);
        g.insert(QStringLiteral("totalIncome"), money(g.value(QStringLiteral("totalIncome")).toDouble() + income));
        QJsonObject settled;
        for (const char *k : { "_id", "orderid", "batch", "style", "zgyname", "colour", "size", "bundle", "num",
                 "price", "income", "date" })
            settled.insert(QLatin1String(k), r.value(QLatin1String(k)));
        w.records.append(settled);
    }
    QJsonArray worklist;
    for (const QString &uid : order) {
        const Worker &w = workers.value(uid);
        QJsonArray groups;
        for (const QString &key : w.groupOrder)
            groups.append(w.groups.value(key));
        worklist.append(QJsonObject { { QStringLiteral("workname"), w.name }, { QStringLiteral("totalNum"), w.num },
            { QStringLiteral("totalIncome"), money(w.income) }, { QStringLiteral("workGroups"), groups },
            { QStringLiteral("records"), w.records } });
    }
    return ok(QJsonValue(),
        QJsonObject { { QStringLiteral("worklist"), worklist }, { QStringLiteral("orderIds"), QJsonArray() } });
}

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
    call.db.exec(
        QStringLiteral("DELETE FROM settlements WHERE _id = ? AND belong_id = ?"), { id, call.session.belongId });
    return ok();
}

} // namespace

Module settlementsModule()
{
    Module m;
    m.name = QStringLiteral("settlements");
    m.migrations = QStringList {
        // What one settlement booked, for its details and its cancelling.
        QStringLiteral("CREATE INDEX registrations_settlement ON registrations(belong_id, settlement_id)"),
        QStringLiteral("CREATE INDEX bonuses_settlement ON bonuses(belong_id, settlement_id)"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getuserzgybydate"), workerRegistrations, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getsettlements"), settlementList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getsettlementdetails"), settlementDetails, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/unsettlerecords"), unsettleRecords);
    };
    return m;
}

} // namespace standin
