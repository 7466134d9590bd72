#include "moneyrule.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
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

// How far a number may lie from the millionth it is read as: the larger of
// 8 units in the last place, what one operation or a few leave (19.99 added
// seven times is 1 away from 139.93), and nine billionths, what a long sum
// leaves. Bounds:
// - terms: a total of 300 to 3,000 amounts of a four-decimal price times a
//   whole quantity, added one by one, up to a million yuan, lies 1.4
//   billionths from its exact decimal at one standard deviation near a
//   million (126701.76499999968 is 126701.765, 22 units away), 1.7 when the
//   largest amounts come first; in that order 9 of 250,000 totals lay
//   more than 7 billionths from their exact decimal, the farthest 7.5. The
//   farthest total found just below a half cent lies 6.98 away
//   (968723.544999993 is 968723.545); figures set 7.5 and 8.9 below one
//   read as it too, one 9.2 below keeps its decimals. A product of a
//   six-decimal price and two-decimal hours lies within 2 units, a sum of
//   up to 50 of them within 6; near ten million yuan, where 5 units pass
//   the nine billionths, the units decide (a sum of 171 products,
//   9409599.264999986, is 8 units from 9409599.265).
// - decimals and magnitude: a figure of eight decimals that is no millionth
//   lies 10^-8 from one, and its double and the millionth's each lie within
//   half a unit of theirs; below 2^23 (8,388,608) that leaves 9.07
//   billionths and 10 units at least, beyond both bounds, so every figure of
//   up to eight decimals written as its decimal keeps them and is rounded
//   once, straight to the cent (1.23499999 pays 1.23, 8388607.99499999
//   pays 8388607.99). A floating product of such a figure may lie 2 units
//   nearer: it keeps them below 2^22 (4,194,304). From 2^23 up 8 units pass
//   10^-8: a figure 10^-8 beside a millionth reads as that millionth
//   (8388608.00499999 pays 8388608.01).
// - No sum or product of the fields' figures has nine or more real
//   decimals: a number with them within the tolerance of a millionth is
//   residue and reads as that millionth (1.234999999 is 1.235, 1e-300 is 0).
constexpr quint64 kResidueUlps = 8;
constexpr double kResidue = 9e-9;

// The doubles between a and b (both finite and >= 0): such doubles are
// ordered like their bit patterns.
quint64 ulpsBetween(double a, double b)
{
    quint64 x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x > y ? x - y : y - x;
}

// A plain decimal without sign ("12", "0.0049999995") rounded half up at the
// seventh decimal, without trailing zeros.
QString roundedToMillionth(const QString &text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text;
    const QString fraction = text.mid(point + 1);
    const int kept = qMin(6, int(fraction.size()));
    // All digits kept, as one whole number of 10^-kept.
    QByteArray digits = (text.left(point) + fraction.left(kept)).toLatin1();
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
    if (result.isEmpty())
        result = "0";
    if (!decimals.isEmpty())
        result += '.' + decimals;
    return QString::fromLatin1(result);
}

// The decimal a number stands for, written out in full (no exponent, no
// trailing zeros). Its shortest decimal is what the sender wrote or what its
// floating-point arithmetic printed; when that lies within a floating
// residue (kResidueUlps, kResidue) of a millionth, the millionth is meant
// (139.92999999999998 is 139.93, 0.30000000000000004 is 0.3,
// 126701.76499999968 is 126701.765), otherwise the shortest decimal is,
// every digit of it (5247.604999560001 and 1.23499999 stay as they are:
// rounded once later, to the cent or by a field's rule).
// Working on decimal text, never on the binary value, keeps 1.005 (a double
// just below it) 1.005.
QString meantDecimal(double d)
{
    const double magnitude = std::fabs(d);
    const QString shortest = shortestDecimal(magnitude);
    QString text = shortest;
    const QString millionth = roundedToMillionth(shortest);
    if (millionth != shortest) {
        bool ok = false;
        const double nearest = millionth.toDouble(&ok);
        // An exact difference: the two lie within a factor of two, or the
        // millionth is 0.
        if (ok && (ulpsBetween(nearest, magnitude) <= kResidueUlps || std::fabs(nearest - magnitude) <= kResidue))
            text = millionth;
    }
    const bool zero = text.count(QLatin1Char('0')) + text.count(QLatin1Char('.')) == text.size();
    return (d < 0 && !zero ? QStringLiteral("-") : QString()) + text;
}

// The longest text a figure may be; a number's own decimal (meantDecimal)
// is not bound by it.
constexpr int kMaxTextLength = 40;

// Plain decimal text ("12", "0.5", ".5") split into its whole part without
// leading zeros and its decimals without trailing zeros; false when it is
// not such a text or has more digits (or characters) than allowed.
bool splitDecimal(const QString &text, int maxWhole, int maxDecimals, QString *whole, QString *fraction,
    int maxLength = kMaxTextLength)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d+))?$"));
    if (text.size() > maxLength)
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

namespace {

// fault() of a text no longer than maxLength.
Fault faultOf(const QString &text, Rule rule, int maxLength)
{
    Fault f;
    if (micros(text, rule) >= 0)
        return f;
    QString whole, fraction;
    if (!splitDecimal(text.trimmed(), 40, maxLength, &whole, &fraction, maxLength)) {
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

} // namespace

Fault fault(const QString &text, Rule rule)
{
    return faultOf(text, rule, kMaxTextLength);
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
    // A number's decimal is as long as its digits make it
    // (1.2345678901234567e-8 has twenty-four decimals): too many decimals,
    // not no figure.
    return value.isDouble() ? faultOf(jsonText(value), rule, std::numeric_limits<int>::max())
                            : fault(value.toString(), rule);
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
    return meantDecimal(d);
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

// Which decimals a figure to the cent may have: a text at most six, like a
// stored figure; a number's decimal (meantDecimal) all it has.
enum class Decimals { Six, All };

// A figure without sign to the cent, half up, like centsOfMicros(micros()),
// but for totals beyond a stored figure's range (up to fifteen whole
// digits); -1 for anything else. Rounded once, from every decimal it has
// (the third decides).
qint64 unsignedCents(const QString &text, Decimals decimals)
{
    QString whole, fraction;
    const bool all = decimals == Decimals::All;
    if (!splitDecimal(text, 15, all ? std::numeric_limits<int>::max() : kStored.decimals, &whole, &fraction,
            all ? std::numeric_limits<int>::max() : kMaxTextLength))
        return -1;
    const QString three = fraction.left(3).leftJustified(3, QLatin1Char('0'));
    return (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + three.left(2).toLongLong()
        + (three.at(2) >= QLatin1Char('5') ? 1 : 0);
}

qint64 signedCents(const QString &text, bool *ok, Decimals decimals = Decimals::Six)
{
    QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    const qint64 c = unsignedCents(t, decimals);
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
    return signedCents(meantDecimal(d), ok, Decimals::All);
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
