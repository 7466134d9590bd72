/*
 * Turns doubles into text and JSON values into 64-bit whole numbers, giving 0 where no number can
 * be read.
 */
#include "jsonnumber.h"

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
        // Tried as an integer first, because a double holds whole numbers exactly only up to 2^53.
        // "12.5" fails here, is read as a double and rounds to 13.
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const double d = text.toDouble(&ok);
        return ok ? wholeFromDouble(d) : 0;
    }
    return 0;
}
