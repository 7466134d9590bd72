/*
 * Reads single JSON values under several rules that differ in what they accept and what they fall
 * back to. The lenient number rules try a whole-number text first and then go through numberOf,
 * which alone decides whether a value holds a finite number. Amounts go to the Money functions
 * first and are formatted here when those decline. Both flag overloads end in the variant one,
 * while strictFlag and rightFlag stand apart and accept less.
 */
#include "jsonvalue.h"

#include "moneyrule.h"

#include <cmath>
#include <limits>

namespace {

// Numbers beyond the 64-bit range saturate instead of wrapping.
qint64 wholeFromDouble(double d)
{
    if (!std::isfinite(d))
        return 0;
    // The bounds sit just inside the 64-bit limits of about 9.22e18, because llround has no
    // defined result for a figure that does not fit.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(d);
}

// A number, or a text holding one; ok tells whether there was one.
double numberOf(const QJsonValue &value, bool *ok)
{
    *ok = false;
    double d = 0;
    if (value.isDouble()) {
        d = value.toDouble();
        *ok = true;
    } else if (value.isString()) {
        d = value.toString().trimmed().toDouble(ok);
    }
    if (*ok && !std::isfinite(d))
        *ok = false;
    return *ok ? d : 0;
}

} // namespace

namespace JsonValue {

QString string(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return decimalText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString decimalText(double value)
{
    // Below this bound a double holds whole numbers exactly and the cast fits. The general format
    // would already turn 1000000000000000 into "1e+15". Negative zero also comes out as "0" this
    // way.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString decimalText(const QJsonValue &value)
{
    if (value.isString()) {
        bool whole = false;
        // Read as an integer first, because a double would cut a long text short:
        // "9007199254740993" would come out with an exponent and 15 digits. The text is also
        // normalised, so "007" gives "7".
        const qint64 n = value.toString().trimmed().toLongLong(&whole);
        if (whole)
            return QString::number(n);
    }
    bool ok = false;
    const double d = numberOf(value, &ok);
    return ok ? decimalText(d) : QString();
}

qint64 whole(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        // The integer reading keeps long counts exact, where a double would turn 9007199254740993
        // into 9007199254740992. A text such as "2.50" fails here and is rounded below to 3.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    bool ok = false;
    const double d = numberOf(value, &ok);
    return ok ? wholeFromDouble(d) : 0;
}

qint64 strictWhole(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // Nothing is rounded: 2.5 gives 0 here, while whole() gives 3.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return 0;
    return static_cast<qint64>(d);
}

QString money(double amount)
{
    // The money rule, to the cent half up from the number's shortest text;
    // only a figure beyond its range is rounded as a double.
    bool ok = false;
    const qint64 cents = Money::cents(QJsonValue(amount), &ok);
    if (ok)
        return Money::centsText(cents);
    if (!std::isfinite(amount))
        amount = 0;
    QString text = QString::number(amount, 'f', 2);
    // Fixed formatting keeps the sign of a negative figure that rounds to nothing, so -0.001 would
    // show as "-0.00".
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

QString money(const QJsonValue &value)
{
    bool ok = false;
    const qint64 cents = Money::cents(value, &ok);
    if (ok)
        return Money::centsText(cents);
    // A value without a number arrives here as 0 and shows as "0.00"; what numberOf leaves in ok
    // is not used.
    return money(numberOf(value, &ok));
}

bool flag(const QJsonValue &value, bool *ok)
{
    switch (value.type()) {
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        // Handing these three types to the variant overload keeps one yes/no rule for both kinds
        // of value.
        return flag(value.toVariant(), ok);
    default:
        if (ok)
            *ok = false;
        return false;
    }
}

bool flag(const QVariant &value, bool *ok)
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
        // The text is not trimmed, and words are not interpreted: "FALSE" is false, but "no" is
        // true.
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

bool strictFlag(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// Lists what grants the right and refuses the rest, the reverse of flag(). The comparison is
// exact, so "True" and the number 2 both give false.
bool rightFlag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    if (value.isDouble())
        return value.toDouble() == 1;
    return false;
}

} // namespace JsonValue
