#include "settlementtypes.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

double number(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
}

qint64 integer(const QJsonObject &o, const char *key)
{
    const double v = number(o, key);
    // Far outside any real count: read as 0 rather than overflow.
    if (std::fabs(v) > 9.0e15)
        return 0;
    return static_cast<qint64>(v);
}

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
    s._id = text(obj, "_id");
    s.settledAt = obj.value(QStringLiteral("settledAt"));
    s.work = text(obj, "work");
    s.totalAmount = number(obj, "totalAmount");
    s.desc = text(obj, "desc");
    return s;
}

SettlementWorkGroup SettlementWorkGroup::fromJson(const QJsonObject &obj)
{
    SettlementWorkGroup g;
    g.orderid = text(obj, "orderid");
    g.batch = text(obj, "batch");
    g.style = text(obj, "style");
    g.zgyname = text(obj, "zgyname");
    g.price = text(obj, "price");
    g.totalNum = integer(obj, "totalNum");
    g.totalIncome = number(obj, "totalIncome");
    return g;
}

SettledZgyRecord SettledZgyRecord::fromJson(const QJsonObject &obj)
{
    SettledZgyRecord r;
    r._id = text(obj, "_id");
    r.orderid = text(obj, "orderid");
    r.batch = text(obj, "batch");
    r.style = text(obj, "style");
    r.zgyname = text(obj, "zgyname");
    r.colour = text(obj, "colour");
    r.size = text(obj, "size");
    r.bundle = text(obj, "bundle");
    r.num = text(obj, "num");
    r.price = text(obj, "price");
    r.income = number(obj, "income");
    r.date = text(obj, "date");
    return r;
}

SettlementWorker SettlementWorker::fromJson(const QJsonObject &obj)
{
    SettlementWorker w;
    w.workname = text(obj, "workname");
    w.totalNum = integer(obj, "totalNum");
    w.totalIncome = number(obj, "totalIncome");
    w.workGroups = listOf<SettlementWorkGroup>(obj, "workGroups");
    w.records = listOf<SettledZgyRecord>(obj, "records");
    return w;
}

SettledOrder SettledOrder::fromJson(const QJsonObject &obj)
{
    SettledOrder o;
    o.id = text(obj, "id");
    o.batch = text(obj, "batch");
    o.style = text(obj, "style");
    o.actualnum = integer(obj, "actualnum");
    o.progress = integer(obj, "progress");
    o.work = text(obj, "work");
    o.time = text(obj, "time");
    o.desc = text(obj, "desc");
    return o;
}

SettlementDetails SettlementDetails::fromJson(const QJsonObject &obj)
{
    SettlementDetails d;
    d.status = static_cast<int>(integer(obj, "status"));
    d.message = text(obj, "message");
    d.worklist = listOf<SettlementWorker>(obj, "worklist");
    d.orderIds = listOf<SettledOrder>(obj, "orderIds");
    return d;
}

int settlementPageCount(qint64 total, int limit)
{
    if (total <= 0 || limit <= 0)
        return 0;
    const qint64 pages = (total + limit - 1) / limit;
    return static_cast<int>(qMin<qint64>(pages, std::numeric_limits<int>::max()));
}

bool isReadableSettlementDetails(const QJsonObject &reply)
{
    const QJsonValue workers = reply.value(QStringLiteral("worklist"));
    const QJsonValue orders = reply.value(QStringLiteral("orderIds"));
    return (workers.isArray() || workers.isUndefined()) && (orders.isArray() || orders.isUndefined())
        && !(workers.isUndefined() && orders.isUndefined());
}
