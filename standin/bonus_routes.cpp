// Bonuses and deductions of one worker: the list of a period with its
// totals, adding one and removing one that is not settled. They live in the
// wages module's table (a deduction is a negative amount) and are counted
// and settled with the wages there. Only those who may see wages touch them;
// the worker must be of the caller's factory and the operator is the caller.

#include "clock.h"
#include "modules.h"
#include "money.h"
#include "security.h"
#include "wagestore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// Refuses by throwing, so a handler needs no result check. The three handlers call it before they
// read the request's ids, so a caller without the right gets this refusal whether or not the
// worker or record exists.
void requireWageRights(Call &call)
{
    if (!mayManageWages(call.db, call.session.userId))
        throw Refusal(QStringLiteral("你没有工资管理的权限，请联系管理员"));
}

// A worker of the caller's factory, not removed; refused otherwise.
QVariantMap worker(Call &call)
{
    // An id that is blank once trimmed skips the query and ends in the same refusal as an unknown
    // one. So does a worker of another factory, which keeps the answer from telling the two apart.
    const QString id = boundedId(call.body, QStringLiteral("workid")).trimmed();
    const QVariantMap row = id.isEmpty()
        ? QVariantMap()
        : call.db.one(QStringLiteral("SELECT _id, name FROM users WHERE _id = ? AND belong_id = ? AND deleted = 0"),
            { id, call.session.belongId });
    if (row.isEmpty())
        throw Refusal(QStringLiteral("员工不存在或已被移除"));
    return row;
}

QJsonObject bonusList(Call &call)
{
    requireWageRights(call);
    const QVariantMap w = worker(call);
    const QString day = QStringLiteral("yyyy-MM-dd");
    // Text that does not match the pattern gives an invalid QDate, which the check below refuses
    // together with a reversed period. Equal dates pass and mean a single day.
    const QDate start = QDate::fromString(boundedText(call.body, QStringLiteral("startDate"), 10), day);
    const QDate end = QDate::fromString(boundedText(call.body, QStringLiteral("endDate"), 10), day);
    if (!start.isValid() || !end.isValid() || end < start)
        return refuse(QStringLiteral("统计日期不正确，请重新选择"));
    // The period is half open in local time: an end of 2024-03-31 becomes day < 2024-04-01 00:00,
    // so an entry at 23:59 on the 31st still counts. The totals are summed from these rows, hence
    // over at most the latest 10000.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT _id, cents, reason, day, settled FROM bonuses"
                                       " WHERE belong_id = ? AND userid = ? AND deleted = 0 AND day >= ? AND day < ?"
                                       " ORDER BY day DESC, created_at DESC LIMIT 10000"),
            { call.session.belongId, w.value(QStringLiteral("_id")), QDateTime(start, QTime(0, 0)).toSecsSinceEpoch(),
                QDateTime(end.addDays(1), QTime(0, 0)).toSecsSinceEpoch() });
    QJsonArray data;
    qint64 bonusTotal = 0; // cents
    qint64 deductTotal = 0;
    int bonusCount = 0;
    int deductCount = 0;
    for (const QVariantMap &r : rows) {
        const qint64 cents = r.value(QStringLiteral("cents")).toLongLong();
        // The sign alone decides the kind; an amount of 0 counts as a bonus.
        const bool bonus = cents >= 0;
        if (bonus) {
            bonusTotal += cents;
            ++bonusCount;
        } else {
            // Subtracting the negative amount keeps this total positive. Entries of 5000 and -2000
            // cents give a bonusTotal of 5000, a deductTotal of 2000 and a net of 3000.
            deductTotal -= cents;
            ++deductCount;
        }
        // "income" keeps its sign, so a deduction shows as negative here while "deductTotal" is
        // positive.
        data.append(QJsonObject {
            { QStringLiteral("_id"), r.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("date"),
                QDateTime::fromSecsSinceEpoch(r.value(QStringLiteral("day")).toLongLong()).toString(kFormat) },
            { QStringLiteral("style"), bonus ? QStringLiteral("增项") : QStringLiteral("减项") },
            { QStringLiteral("income"), centsNumber(cents) },
            { QStringLiteral("zgyname"), r.value(QStringLiteral("reason")).toString() },
            { QStringLiteral("settled"), r.value(QStringLiteral("settled")).toLongLong() != 0 },
        });
    }
    const QJsonObject stats { { QStringLiteral("bonusTotal"), centsNumber(bonusTotal) },
        { QStringLiteral("deductTotal"), centsNumber(deductTotal) }, { QStringLiteral("bonusCount"), bonusCount },
        { QStringLiteral("deductCount"), deductCount },
        { QStringLiteral("netAmount"), centsNumber(bonusTotal - deductTotal) } };
    return ok(data, { { QStringLiteral("stats"), stats }, { QStringLiteral("total"), data.size() } });
}

QJsonObject addBonus(Call &call)
{
    requireWageRights(call);
    const QVariantMap w = worker(call);
    BonusEntry entry = bonusEntryOf(call);
    // The id comes from the row that passed the factory check, and is set after bonusEntryOf so
    // that it replaces whatever the entry held.
    entry.userId = w.value(QStringLiteral("_id")).toString();
    return ok(QJsonObject { { QStringLiteral("_id"), insertBonus(call.db, entry) } });
}

QJsonObject removeBonus(Call &call)
{
    requireWageRights(call);
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    const QVariantMap row = id.isEmpty()
        ? QVariantMap()
        : call.db.one(
            QStringLiteral("SELECT _id, settled FROM bonuses WHERE _id = ? AND belong_id = ? AND deleted = 0"),
            { id, call.session.belongId });
    if (row.isEmpty())
        return refuse(QStringLiteral("记录不存在或已被删除"));
    // Checked apart from the update so that the caller learns why the record stays.
    if (row.value(QStringLiteral("settled")).toLongLong() != 0)
        return refuse(QStringLiteral("已结算的记录不能删除"));
    // The row is only marked, and the reads here skip marked rows, so removing it again is refused
    // as not found. Repeating settled = 0 makes the statement itself leave a settled row alone.
    call.db.exec(QStringLiteral("UPDATE bonuses SET deleted = 1 WHERE _id = ? AND belong_id = ? AND settled = 0"),
        { id, call.session.belongId });
    return ok();
}

} // namespace

Module bonusModule()
{
    Module m;
    m.name = QStringLiteral("bonuses");
    // The columns compared for equality in bonusList come first and the day range last, so one
    // stretch of the index covers a worker's period.
    m.migrations = QStringList {
        // One worker's entries of a period.
        QStringLiteral("CREATE INDEX bonuses_worker_day ON bonuses(belong_id, userid, deleted, day)"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getbonuslist"), bonusList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/addbonusrecord"), addBonus);
        r.post(QStringLiteral("/admin/removebonusrecord"), removeBonus);
    };
    return m;
}

} // namespace standin
