#include "moneyrule.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Money {

namespace {

constexpr qint64 kMaxQint = std::numeric_limits<qint64>::max();

// n / d rounded half up, for n >= 0; -1 when the quotient does not fit.
qint64 roundedQuotient(__int128 n, qint64 d)
{
    const __int128 q = (n + d / 2) / d;
    return q > kMaxQint ? -1 : static_cast<qint64>(q);
}

// The shortest decimal that reads back as d, written out in full (no
// exponent); for |d| < 10^15 at most 17 significant digits.
QString shortestDecimal(double d)
{
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

// The decimal a number stands for, to the millionth: its shortest decimal
// (what the sender wrote, or what its floating-point sum printed), rounded
// half up (away from zero) at the seventh decimal, without trailing zeros.
// Working on the decimal text, never on the binary value, keeps 1.005 (a
// double just below it) 1.005, and turns 139.92999999999998 into 139.93.
QString millionthsDecimal(double d)
{
    const QString text = shortestDecimal(d);
    const int point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text;
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString fraction = text.mid(point + 1);
    const int kept = qMin(6, int(fraction.size()));
    // All digits kept, as one whole number of 10^-kept.
    QByteArray digits = (text.mid(negative ? 1 : 0, point - (negative ? 1 : 0)) + fraction.left(kept)).toLatin1();
    if (fraction.size() > 6 && fraction.at(6) >= QLatin1Char('5')) {
        int i = digits.size() - 1;
        for (; i >= 0 && digits.at(i) == '9'; --i)
            digits[i] = '0';
        if (i < 0)
            digits.prepend('1');
        else
            digits[i] = char(digits.at(i) + 1);
    }
    QByteArray result = digits.left(digits.size() - kept);
    QByteArray decimals = digits.right(kept);
    while (decimals.endsWith('0'))
        decimals.chop(1);
    if (!decimals.isEmpty())
        result += '.' + decimals;
    const bool zero = result.count('0') + result.count('.') == result.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + QString::fromLatin1(result);
}

// Plain decimal text ("12", "0.5", ".5") split into its whole part without
// leading zeros and its decimals without trailing zeros; false when it is
// not such a text or has more digits than allowed.
bool splitDecimal(const QString &text, int maxWhole, int maxDecimals, QString *whole, QString *fraction)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d+))?$"));
    if (text.size() > 40)
        return false;
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return false;
    *whole = m.captured(1);
    *fraction = m.captured(2);
    while (whole->size() > 1 && whole->startsWith(QLatin1Char('0')))
        whole->remove(0, 1);
    while (fraction->endsWith(QLatin1Char('0')))
        fraction->chop(1);
    return fraction->size() <= maxDecimals && whole->size() <= maxWhole;
}

} // namespace

qint64 micros(const QString &text, Rule rule)
{
    QString whole, fraction;
    if (!splitDecimal(text.trimmed(), 12, rule.decimals, &whole, &fraction))
        return -1;
    const qint64 value = (whole.isEmpty() ? 0 : whole.toLongLong()) * 1000000
        + (fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).toLongLong());
    return value <= rule.maxMicros ? value : -1;
}

qint64 micros(const QJsonValue &value, Rule rule)
{
    return value.isString() || value.isDouble() ? micros(jsonText(value), rule) : -1;
}

Fault fault(const QString &text, Rule rule)
{
    Fault f;
    if (micros(text, rule) >= 0)
        return f;
    QString whole, fraction;
    if (!splitDecimal(text.trimmed(), 40, 40, &whole, &fraction)) {
        f.notAFigure = true;
        return f;
    }
    f.tooManyDecimals = fraction.size() > rule.decimals;
    // Its size leaves out the decimals past a millionth: 99999.0000001
    // passes a rule up to 99999 on its decimals only.
    f.tooLarge = whole.size() > 12
        || (whole.isEmpty() ? 0 : whole.toLongLong()) * 1000000
                + fraction.left(6).leftJustified(6, QLatin1Char('0')).toLongLong()
            > rule.maxMicros;
    f.notAFigure = !f.tooManyDecimals && !f.tooLarge;
    return f;
}

Fault fault(const QJsonValue &value, Rule rule)
{
    // A number past the widest figure keeps its exponent in jsonText: it is
    // too large, not no number.
    if (value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 1e13) {
        Fault f;
        f.tooLarge = true;
        return f;
    }
    if (!value.isString() && !value.isDouble()) {
        Fault f;
        f.notAFigure = true;
        return f;
    }
    return fault(jsonText(value), rule);
}

QString limitText(const Fault &fault, Rule rule)
{
    if (fault.notAFigure)
        return QString();
    QString size;
    if (fault.tooLarge) {
        const qint64 largest = rule.maxMicros + 1;
        qint64 power = 1000000;
        int digits = 0;
        while (power < largest && digits < 12) {
            power *= 10;
            ++digits;
        }
        size = power == largest ? QStringLiteral("最多%1位整数").arg(digits)
                                : QStringLiteral("不超过%1").arg(QString::number(rule.maxMicros / 1000000));
    }
    if (!fault.tooManyDecimals)
        return size;
    if (size.isEmpty())
        return QStringLiteral("最多%1位小数").arg(rule.decimals);
    return size
        + (size.startsWith(QStringLiteral("最多")) ? QStringLiteral("、%1位小数") : QStringLiteral("、最多%1位小数"))
              .arg(rule.decimals);
}

QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    const double d = value.toDouble();
    // Written out in full only within the widest figure; anything else keeps
    // an exponent or a sign, which no figure takes.
    if (!std::isfinite(d) || d < 0 || d >= 1e13)
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    return millionthsDecimal(d);
}

qint64 centsOfMicros(qint64 micros)
{
    return micros < 0 ? -1 : roundedQuotient(micros, 10000);
}

qint64 productCents(qint64 aMicros, qint64 bMicros)
{
    if (aMicros < 0 || bMicros < 0)
        return -1;
    // millionths x millionths = 10^-12 yuan; a cent is 10^10 of them.
    return roundedQuotient(static_cast<__int128>(aMicros) * bMicros, 10000000000LL);
}

Measure measureOf(const QString &name)
{
    if (name == QStringLiteral("计件方式"))
        return Measure::Piece;
    if (name == QStringLiteral("计时方式"))
        return Measure::Hourly;
    if (name == QStringLiteral("月薪人员"))
        return Measure::Salaried;
    return Measure::StoredTotal;
}

qint64 registrationCents(const AmountTerms &terms)
{
    const auto term = [](const QString &text) { return qMax<qint64>(0, micros(text, kStored)); };
    switch (measureOf(terms.measure)) {
    case Measure::Piece:
        return productCents(term(terms.price), term(terms.num));
    case Measure::Hourly:
        return productCents(term(terms.wage), term(terms.duration));
    case Measure::Salaried:
        return 0;
    case Measure::StoredTotal:
        break;
    }
    return centsOfMicros(term(terms.total));
}

namespace {

// A figure without sign to the cent, half up, like centsOfMicros(micros()),
// but for totals beyond a stored figure's range (up to fifteen whole
// digits); -1 for anything else.
qint64 unsignedCents(const QString &text)
{
    QString whole, fraction;
    if (!splitDecimal(text, 15, kStored.decimals, &whole, &fraction))
        return -1;
    const QString six = fraction.leftJustified(6, QLatin1Char('0'));
    const qint64 rest = six.mid(2).toLongLong(); // ten-thousandths of a cent
    return (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + six.left(2).toLongLong() + (rest >= 5000 ? 1 : 0);
}

qint64 signedCents(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    const qint64 c = unsignedCents(t);
    if (ok)
        *ok = c >= 0;
    if (c < 0)
        return 0;
    return negative ? -c : c;
}

} // namespace

qint64 cents(const QString &text, bool *ok)
{
    return signedCents(text, ok);
}

qint64 cents(const QJsonValue &value, bool *ok)
{
    if (value.isString())
        return signedCents(value.toString(), ok);
    const double d = value.toDouble();
    if (!value.isDouble() || !std::isfinite(d) || std::fabs(d) >= 1e15) {
        if (ok)
            *ok = false;
        return 0;
    }
    return signedCents(millionthsDecimal(d), ok);
}

QString centsText(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const quint64 value = cents < 0 ? quint64(-(cents + 1)) + 1 : quint64(cents);
    return sign + QString::number(value / 100) + QLatin1Char('.')
        + QString::number(value % 100).rightJustified(2, QLatin1Char('0'));
}

double centsNumber(qint64 cents)
{
    return double(cents) / 100;
}

} // namespace Money
