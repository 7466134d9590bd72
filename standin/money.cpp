#include "money.h"

#include <sqlite3.h>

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

qint64 parseMoney(const QString &text, MoneyRule rule)
{
    return Money::micros(text, rule);
}

qint64 parseMoney(const QJsonValue &value, MoneyRule rule)
{
    return Money::micros(value, rule);
}

QString moneyText(const QJsonValue &value)
{
    return Money::jsonText(value);
}

QString moneyLimitPassed(const QJsonValue &value, MoneyRule rule)
{
    return Money::limitText(Money::fault(value, rule), rule);
}

qint64 centsOfMicros(qint64 micros)
{
    return Money::centsOfMicros(micros);
}

qint64 pieceCents(qint64 priceMicros, qint64 pieces)
{
    // Pieces are whole: in millionths they stay far inside 64 bits for any
    // count a registration holds.
    if (pieces < 0 || pieces > std::numeric_limits<qint64>::max() / 1000000)
        return -1;
    return Money::productCents(priceMicros, pieces * 1000000);
}

qint64 registrationCents(const QString &measure, const QString &price, qint64 num, const QString &wage,
    const QString &duration, const QString &sumup)
{
    return Money::registrationCents({ measure, price, QString::number(num), wage, duration, sumup });
}

QString centsText(qint64 cents)
{
    return Money::centsText(cents);
}

double centsNumber(qint64 cents)
{
    return Money::centsNumber(cents);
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

// An amount an older file kept in floating point (a REAL yuan, or what a
// hand left there): to the cent by the money rule, as a reply's number is
// read (1.005 is 1.01, not ROUND(100.49999...) = 100); NULL for no figure.
void moneyCentsFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    bool ok = false;
    qint64 cents = 0;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        cents = Money::cents(QJsonValue(sqlite3_value_double(argv[0])), &ok);
        break;
    case SQLITE_TEXT:
        cents = Money::cents(textArg(argv[0]), &ok);
        break;
    default:
        break;
    }
    if (ok)
        sqlite3_result_int64(context, cents);
    else
        sqlite3_result_null(context);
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
    const int cents = sqlite3_create_function_v2(
        db, "money_cents", 1, flags, nullptr, moneyCentsFunction, nullptr, nullptr, nullptr);
    if (cents != SQLITE_OK)
        return cents;
    return sqlite3_create_function_v2(
        db, "registration_cents", 6, flags, nullptr, registrationCentsFunction, nullptr, nullptr, nullptr);
}

} // namespace standin
