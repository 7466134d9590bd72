#include "cuttingbundle.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return QString();
    }
}

// Beyond the 64-bit range a count saturates instead of wrapping.
qint64 wholeFromDouble(double d)
{
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

qint64 wholeValue(const QJsonValue &value)
{
    if (value.isDouble())
        return wholeFromDouble(value.toDouble());
    if (!value.isString())
        return 0;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.toDouble(&ok);
    return ok ? wholeFromDouble(d) : 0;
}

bool flagValue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    return false;
}

} // namespace

qint64 cuttingBundle::quantity() const
{
    return wholeValue(QJsonValue(num));
}

cuttingBundle cuttingBundle::fromJson(const QJsonObject &obj)
{
    cuttingBundle b;
    b.bundle = valueText(obj.value(QStringLiteral("bundle")));
    b.sequence = valueText(obj.value(QStringLiteral("sequence")));
    b.size = valueText(obj.value(QStringLiteral("size")));
    b.colour = valueText(obj.value(QStringLiteral("colour")));
    b.batch = valueText(obj.value(QStringLiteral("batch")));
    b.num = valueText(obj.value(QStringLiteral("num")));
    b.mainid = valueText(obj.value(QStringLiteral("mainid")));
    b.style = valueText(obj.value(QStringLiteral("style")));
    b.orderid = valueText(obj.value(QStringLiteral("orderid")));
    b.work = valueText(obj.value(QStringLiteral("work")));
    b.workid = valueText(obj.value(QStringLiteral("workid")));
    const QJsonValue loss = obj.value(QStringLiteral("loss"));
    b.hasLoss = !loss.isUndefined() && !loss.isNull();
    b.loss = wholeValue(loss);
    b.des = valueText(obj.value(QStringLiteral("des")));
    b._id = valueText(obj.value(QStringLiteral("_id")));
    b.date = valueText(obj.value(QStringLiteral("date")));
    b.printed = flagValue(obj.value(QStringLiteral("printed")));
    return b;
}

QJsonObject cuttingBundle::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("bundle"), bundle);
    o.insert(QStringLiteral("sequence"), sequence);
    o.insert(QStringLiteral("size"), size);
    o.insert(QStringLiteral("colour"), colour);
    o.insert(QStringLiteral("batch"), batch);
    o.insert(QStringLiteral("num"), num);
    o.insert(QStringLiteral("mainid"), mainid);
    o.insert(QStringLiteral("style"), style);
    o.insert(QStringLiteral("orderid"), orderid);
    o.insert(QStringLiteral("work"), work);
    o.insert(QStringLiteral("workid"), workid);
    if (hasLoss)
        o.insert(QStringLiteral("loss"), static_cast<double>(loss));
    if (!des.isEmpty())
        o.insert(QStringLiteral("des"), des);
    return o;
}
