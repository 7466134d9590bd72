#include "money.h"

#include <sqlite3.h>

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

// The amount functions are innocuous (SQLITE_INNOCUOUS, SQLite 3.31).
#if SQLITE_VERSION_NUMBER < 3031000
#error "SQLite 3.31 or later is needed"
#endif

namespace standin {

QString factoryBoundRefusal()
{
    return QStringLiteral("本厂登记、奖金和扣款的金额合计最多%1元，超出部分不能保存，请检查单价和数量")
        .arg(centsText(kMaxFactoryCents));
}

namespace {

constexpr qint64 kMaxQint = std::numeric_limits<qint64>::max();

// n / d rounded half up, for n >= 0; -1 when the quotient does not fit.
qint64 roundedQuotient(__int128 n, qint64 d)
{
    const __int128 q = (n + d / 2) / d;
    return q > kMaxQint ? -1 : static_cast<qint64>(q);
}

} // namespace

qint64 parseMoney(const QString &text, MoneyRule rule)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d+))?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 40)
        return -1;
    const QRegularExpressionMatch m = plain.match(trimmed);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return -1;
    QString whole = m.captured(1);
    QString fraction = m.captured(2);
    // Leading zeros of the whole part and trailing zeros of the decimals
    // change nothing.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > rule.decimals || whole.size() > 12)
        return -1;
    const qint64 micros = (whole.isEmpty() ? 0 : whole.toLongLong()) * 1000000
        + (fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).toLongLong());
    return micros <= rule.maxMicros ? micros : -1;
}

qint64 parseMoney(const QJsonValue &value, MoneyRule rule)
{
    return value.isString() || value.isDouble() ? parseMoney(moneyText(value), rule) : -1;
}

QString moneyText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    const double d = value.toDouble();
    // Written out in full only within the widest money field; anything else
    // keeps an exponent or a sign, which no field takes.
    if (!std::isfinite(d) || d < 0 || d >= 1e13)
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

qint64 centsOfMicros(qint64 micros)
{
    return micros < 0 ? -1 : roundedQuotient(micros, 10000);
}

qint64 pieceCents(qint64 priceMicros, qint64 pieces)
{
    if (priceMicros < 0 || pieces < 0)
        return -1;
    return roundedQuotient(static_cast<__int128>(priceMicros) * pieces, 10000);
}

qint64 hourCents(qint64 wageMicros, qint64 durationMicros)
{
    if (wageMicros < 0 || durationMicros < 0)
        return -1;
    // millionths x millionths = 10^-12 yuan; a cent is 10^10 of them.
    return roundedQuotient(static_cast<__int128>(wageMicros) * durationMicros, 10000000000LL);
}

qint64 registrationCents(const QString &measure, const QString &price, qint64 num, const QString &wage,
    const QString &duration, const QString &sumup)
{
    const auto term = [](const QString &text) { return qMax<qint64>(0, parseMoney(text, money::kStored)); };
    if (measure == QStringLiteral("计件方式"))
        return pieceCents(term(price), qMax<qint64>(0, num));
    if (measure == QStringLiteral("计时方式"))
        return hourCents(term(wage), term(duration));
    if (measure == QStringLiteral("月薪人员"))
        return 0;
    return centsOfMicros(term(sumup));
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

namespace {

QString textArg(sqlite3_value *v)
{
    const unsigned char *text = sqlite3_value_text(v);
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text), sqlite3_value_bytes(v)) : QString();
}

void registrationCentsFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const qint64 cents = registrationCents(textArg(argv[0]), textArg(argv[1]), sqlite3_value_int64(argv[2]),
        textArg(argv[3]), textArg(argv[4]), textArg(argv[5]));
    if (cents < 0)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, cents);
}

void moneyMicrosFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const qint64 micros = parseMoney(textArg(argv[0]), money::kStored);
    if (micros < 0)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, micros);
}

} // namespace

int registerMoneyFunctions(sqlite3 *db)
{
    // Deterministic and innocuous: they read their arguments only, so the
    // schema's triggers may call them whatever "trusted_schema" says.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int rc = sqlite3_create_function_v2(
        db, "money_micros", 1, flags, nullptr, moneyMicrosFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_create_function_v2(
        db, "registration_cents", 6, flags, nullptr, registrationCentsFunction, nullptr, nullptr, nullptr);
}

} // namespace standin
