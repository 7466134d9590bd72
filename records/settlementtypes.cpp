/*
 * Reads settlement replies from JSON into plain structs and works out page counts. Nested lists go
 * through one template that calls the element type's own fromJson, so details lead to workers, and
 * these to their work groups and records. Reading reports no errors, because a list of the wrong
 * type simply comes out empty. A caller that must tell a bad details reply from an empty
 * settlement has to run isReadableSettlementDetails on the raw object.
 */
#include "settlementtypes.h"

#include "jsonvalue.h"
#include "moneyrule.h"

#include <QJsonArray>

#include <limits>

namespace {

// A count of a settlement: a whole JSON number only (the settlement
// workbook reads the same).
qint64 integer(const QJsonObject &o, const char *key)
{
    return JsonValue::strictWhole(o.value(QLatin1String(key)));
}

// An amount the service sends as a number, in cents by the money rule; 0
// for anything else.
qint64 amountCents(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A number sent as text is turned away before the money rule sees it: 12.5 is converted,
    // "12.5" gives 0.
    return v.isDouble() ? Money::cents(v) : 0;
}

// Works for a T with a static fromJson taking a QJsonObject. A value that is no array gives an
// empty list; an element that is no object is read as an empty one, so the list keeps the length
// and order of the array.
template <typename T> QList<T> listOf(const QJsonObject &o, const char *key)
{
    QList<T> out;
    for (const QJsonValue &v : o.value(QLatin1String(key)).toArray())
        out << T::fromJson(v.toObject());
    return out;
}

} // namespace

SettlementSummary SettlementSummary::fromJson(const QJsonObject &obj)
{
    SettlementSummary s;
    s._id = JsonValue::string(obj.value(QLatin1String("_id")));
    // Kept as the raw value because it may be a number or a text; a missing key leaves it
    // undefined.
    s.settledAt = obj.value(QStringLiteral("settledAt"));
    s.work = JsonValue::string(obj.value(QLatin1String("work")));
    s.totalAmount = amountCents(obj, "totalAmount");
    s.desc = JsonValue::string(obj.value(QLatin1String("desc")));
    return s;
}

SettlementWorkGroup SettlementWorkGroup::fromJson(const QJsonObject &obj)
{
    SettlementWorkGroup g;
    g.orderid = JsonValue::string(obj.value(QLatin1String("orderid")));
    g.batch = JsonValue::string(obj.value(QLatin1String("batch")));
    g.style = JsonValue::string(obj.value(QLatin1String("style")));
    g.zgyname = JsonValue::string(obj.value(QLatin1String("zgyname")));
    g.price = JsonValue::string(obj.value(QLatin1String("price")));
    g.totalNum = integer(obj, "totalNum");
    g.totalIncome = amountCents(obj, "totalIncome");
    return g;
}

SettledZgyRecord SettledZgyRecord::fromJson(const QJsonObject &obj)
{
    SettledZgyRecord r;
    r._id = JsonValue::string(obj.value(QLatin1String("_id")));
    r.orderid = JsonValue::string(obj.value(QLatin1String("orderid")));
    r.batch = JsonValue::string(obj.value(QLatin1String("batch")));
    r.style = JsonValue::string(obj.value(QLatin1String("style")));
    r.zgyname = JsonValue::string(obj.value(QLatin1String("zgyname")));
    r.colour = JsonValue::string(obj.value(QLatin1String("colour")));
    r.size = JsonValue::string(obj.value(QLatin1String("size")));
    r.bundle = JsonValue::string(obj.value(QLatin1String("bundle")));
    r.num = JsonValue::string(obj.value(QLatin1String("num")));
    r.price = JsonValue::string(obj.value(QLatin1String("price")));
    r.income = amountCents(obj, "income");
    r.date = JsonValue::string(obj.value(QLatin1String("date")));
    return r;
}

SettlementWorker SettlementWorker::fromJson(const QJsonObject &obj)
{
    SettlementWorker w;
    w.workname = JsonValue::string(obj.value(QLatin1String("workname")));
    // Both totals are taken from the reply, not summed from the work groups or records below, and
    // nothing here checks that they agree.
    w.totalNum = integer(obj, "totalNum");
    w.totalIncome = amountCents(obj, "totalIncome");
    w.workGroups = listOf<SettlementWorkGroup>(obj, "workGroups");
    w.records = listOf<SettledZgyRecord>(obj, "records");
    return w;
}

SettledOrder SettledOrder::fromJson(const QJsonObject &obj)
{
    SettledOrder o;
    o.id = JsonValue::string(obj.value(QLatin1String("id")));
    o.batch = JsonValue::string(obj.value(QLatin1String("batch")));
    o.style = JsonValue::string(obj.value(QLatin1String("style")));
    o.actualnum = integer(obj, "actualnum");
    o.progress = integer(obj, "progress");
    o.work = JsonValue::string(obj.value(QLatin1String("work")));
    o.time = JsonValue::string(obj.value(QLatin1String("time")));
    o.desc = JsonValue::string(obj.value(QLatin1String("desc")));
    return o;
}

SettlementDetails SettlementDetails::fromJson(const QJsonObject &obj)
{
    SettlementDetails d;
    d.status = static_cast<int>(integer(obj, "status"));
    d.message = JsonValue::string(obj.value(QLatin1String("message")));
    d.worklist = listOf<SettlementWorker>(obj, "worklist");
    d.orderIds = listOf<SettledOrder>(obj, "orderIds");
    return d;
}

int settlementPageCount(qint64 total, int limit)
{
    if (total <= 0 || limit <= 0)
        return 0;
    // Rounds up: 41 entries at 20 a page give (41 + 19) / 20 = 3, and 40 entries give 59 / 20 = 2.
    // The guard above keeps a limit of 0 out of the division.
    const qint64 pages = (total + limit - 1) / limit;
    // Capped before the cast, since a larger 64-bit count would not survive it.
    return static_cast<int>(qMin<qint64>(pages, std::numeric_limits<int>::max()));
}

bool isReadableSettlementDetails(const QJsonObject &reply)
{
    const QJsonValue workers = reply.value(QStringLiteral("worklist"));
    const QJsonValue orders = reply.value(QStringLiteral("orderIds"));
    // JSON null is neither an array nor undefined, so {"worklist": null} is refused, as is {},
    // while {"worklist": []} passes. The elements of the lists are not looked at.
    return (workers.isArray() || workers.isUndefined()) && (orders.isArray() || orders.isUndefined())
        && !(workers.isUndefined() && orders.isUndefined());
}
