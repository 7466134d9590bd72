#include "jsonvalue.h"

#include <cmath>
#include <limits>

QString jsonNumberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

namespace {

// Numbers beyond the 64-bit range saturate instead of wrapping.
qint64 wholeFromDouble(double d)
{
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return std::llround(d);
}

} // namespace

qint64 jsonWholeNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return wholeFromDouble(value.toDouble());
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const double d = text.toDouble(&ok);
        return ok ? wholeFromDouble(d) : 0;
    }
    return 0;
}

bool readServiceBool(const QVariant &value, bool *ok)
{
    bool converts = true;
    bool result = false;
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Bool:
        result = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        result = value.toLongLong() != 0;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        result = value.toDouble() != 0.0;
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        result = !(text.isEmpty() || text == QLatin1String("0")
            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
        break;
    }
    default:
        converts = false;
        break;
    }
    if (ok)
        *ok = converts;
    return converts && result;
}
