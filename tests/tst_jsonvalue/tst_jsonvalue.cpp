// The value rules of records/jsonvalue.h, one table per rule over the same
// shapes of reply values, so a rule that drifts fails its own row.

#include "moneyfigures.h"
#include "testenv.h"

#include "records/jsonvalue.h"
#include "records/moneyrule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {

// The shapes a reply value comes in; every rule's table walks all of them.
struct Shape
{
    const char *name;
    QJsonValue value;
};

const QList<Shape> &shapes()
{
    static const QList<Shape> list {
        { "string", QJsonValue(QStringLiteral("款式A")) },
        { "integer", QJsonValue(12) },
        { "fraction", QJsonValue(2.5) },
        { "huge", QJsonValue(1e20) },
        { "negative", QJsonValue(-2.5) },
        { "true", QJsonValue(true) },
        { "false", QJsonValue(false) },
        { "null", QJsonValue() },
        { "missing", QJsonObject().value(QStringLiteral("x")) },
        { "array", QJsonValue(QJsonArray { 1 }) },
        { "object", QJsonValue(QJsonObject { { "a", 1 } }) },
        { "numeric text", QJsonValue(QStringLiteral(" 2.50 ")) },
        { "whole text", QJsonValue(QStringLiteral("7")) },
        { "long whole text", QJsonValue(QStringLiteral("9007199254740993")) },
        { "blank text", QJsonValue(QStringLiteral("")) },
        { "zero text", QJsonValue(QStringLiteral("0")) },
        { "false text", QJsonValue(QStringLiteral("FALSE")) },
    };
    return list;
}

// One expected result per shape, in the order of shapes().
template <typename T> void addRows(const QList<T> &expected)
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<T>("expected");
    QCOMPARE(expected.size(), shapes().size());
    for (int i = 0; i < expected.size(); ++i)
        QTest::newRow(shapes().at(i).name) << shapes().at(i).value << expected.at(i);
}

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

class tst_JsonValue : public QObject
{
    Q_OBJECT

private slots:
    void string_data()
    {
        // Only a JSON string is a text; a number is not turned into one.
        addRows<QString>(
            { "款式A", "", "", "", "", "", "", "", "", "", "", " 2.50 ", "7", "9007199254740993", "", "0", "FALSE" });
    }
    void string()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(JsonValue::string(value), expected);
    }

    void text_data()
    {
        // As typed: texts untouched (no trimming), numbers as decimal text,
        // a yes/no as the word it was sent as.
        addRows<QString>({ "款式A", "12", "2.5", "1e+20", "-2.5", "true", "false", "", "", "", "", " 2.50 ", "7",
            "9007199254740993", "", "0", "FALSE" });
    }
    void text()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(JsonValue::text(value), expected);
    }

    void decimalText_data()
    {
        // Numeric texts are read and written back plainly; a long whole
        // text keeps every digit a double would lose.
        addRows<QString>(
            { "", "12", "2.5", "1e+20", "-2.5", "", "", "", "", "", "", "2.5", "7", "9007199254740993", "", "0", "" });
    }
    void decimalText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(JsonValue::decimalText(value), expected);
    }

    void whole_data()
    {
        // Rounded half away from zero (2.5 is 3, -2.5 is -3), saturated.
        addRows<qint64>({ 0, 12, 3, kMax, -3, 0, 0, 0, 0, 0, 0, 3, 7, 9007199254740993LL, 0, 0, 0 });
    }
    void whole()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QCOMPARE(JsonValue::whole(value), expected);
    }

    void strictWhole_data()
    {
        // Only a whole JSON number counts; texts, fractions and figures a
        // double cannot hold exactly are 0.
        addRows<qint64>({ 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    }
    void strictWhole()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QCOMPARE(JsonValue::strictWhole(value), expected);
    }

    void money_data()
    {
        // Two decimals always, never an exponent, even for a figure no one
        // will ever be paid.
        addRows<QString>({ "0.00", "12.00", "2.50", "100000000000000000000.00", "-2.50", "0.00", "0.00", "0.00", "0.00",
            "0.00", "0.00", "2.50", "7.00", "9007199254740992.00", "0.00", "0.00", "0.00" });
    }
    void money()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(JsonValue::money(value), expected);
    }

    // The shared table of money figures: each reads as the stand-in reads
    // it, and a figure a field takes is the same amount to the cent when a
    // reply carries it.
    void moneyFigures()
    {
        const QList<MoneyFigure> rows = ::moneyFigures();
        QVERIFY(rows.size() > 20);
        QStringList wrong;
        for (const MoneyFigure &row : rows) {
            const qint64 micros = Money::micros(row.value, row.rule);
            if (micros != row.micros)
                wrong << QStringLiteral("%1: read as %2").arg(row.line).arg(micros);
            if (row.micros < 0 && !row.hasCents)
                continue;
            bool ok = false;
            const qint64 cents = Money::cents(row.value, &ok);
            if (ok != row.hasCents || (ok && cents != row.cents))
                wrong << QStringLiteral("%1: %2 cents").arg(row.line).arg(ok ? QString::number(cents) : "no");
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // A figure a rule refuses names the limit it passes, and only that one;
    // no figure at all names none.
    void moneyLimits_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("maxMicros");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("figure"); // a figure the rule takes or one past a limit
        const qint64 price = Money::kPrice.maxMicros;
        const qint64 typed = Money::kTyped.maxMicros;
        QTest::newRow("sixteen digits as text")
            << QJsonValue("1234567890123456") << price << 6 << "最多7位整数" << true;
        QTest::newRow("sixteen digits as a number")
            << QJsonValue(1234567890123456.0) << price << 6 << "最多7位整数" << true;
        QTest::newRow("ten million") << QJsonValue("10000000") << price << 6 << "最多7位整数" << true;
        QTest::newRow("nine decimals as text")
            << QJsonValue("1234567.123456789") << price << 6 << "最多6位小数" << true;
        // A number's real decimals count as its text's do; only floating
        // residue, within a few billionths of a millionth, is none.
        QTest::newRow("nine decimals as a number")
            << QJsonValue(1234567.123456789) << price << 6 << "最多6位小数" << true;
        QTest::newRow("residue as a number") << QJsonValue(0.35000000000000003) << price << 6 << "" << true;
        QTest::newRow("half a millionth as a number") << QJsonValue(5e-7) << price << 6 << "最多6位小数" << true;
        QTest::newRow("a number of twenty-four decimals")
            << QJsonValue(1.2345678901234567e-8) << price << 6 << "最多6位小数" << true;
        QTest::newRow("a number of three hundred decimals, residue of 0")
            << QJsonValue(1e-300) << price << 6 << "" << true;
        QTest::newRow("both") << QJsonValue("12345678.1234567") << price << 6 << "最多7位整数、6位小数" << true;
        QTest::newRow("a field of four decimals") << QJsonValue("1.23456") << price << 4 << "最多4位小数" << true;
        QTest::newRow("past a limit that is no power of ten")
            << QJsonValue("99999.5") << typed << 3 << "不超过99999" << true;
        QTest::newRow("decimals past a millionth only")
            << QJsonValue("99999.0000001") << typed << 3 << "最多3位小数" << true;
        QTest::newRow("both, no power of ten")
            << QJsonValue("100000.1234") << typed << 3 << "不超过99999、最多3位小数" << true;
        QTest::newRow("trailing zeros are no decimals") << QJsonValue("1.50000000") << price << 2 << "" << true;
        QTest::newRow("unfinished") << QJsonValue("12.") << price << 4 << "" << false;
        QTest::newRow("negative") << QJsonValue("-1") << price << 6 << "" << false;
        QTest::newRow("exponent text") << QJsonValue("1e2") << price << 6 << "" << false;
        QTest::newRow("no number") << QJsonValue(true) << price << 6 << "" << false;
    }
    void moneyLimits()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, maxMicros);
        QFETCH(int, decimals);
        QFETCH(QString, limit);
        QFETCH(bool, figure);
        const Money::Rule rule { maxMicros, decimals };
        const Money::Fault fault = Money::fault(value, rule);
        QCOMPARE(Money::limitText(fault, rule), limit);
        QCOMPARE(!fault.notAFigure, figure);
        // The rule takes exactly what passes no limit.
        QCOMPARE(Money::micros(value, rule) >= 0, figure && limit.isEmpty());
    }

    void moneyOfAmounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rounded") << 2.345 << "2.35";
        QTest::newRow("small negative is no minus zero") << -0.001 << "0.00";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0.00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0.00";
    }
    void moneyOfAmounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(JsonValue::money(amount), expected);
    }

    void flag_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("readable");
        const QList<QPair<bool, bool>> expected {
            { true, true }, // any other text is set
            { true, true },
            { true, true },
            { true, true },
            { true, true }, // any number but 0
            { true, true },
            { false, true },
            { false, false }, // null, missing, lists and objects are no flag
            { false, false },
            { false, false },
            { false, false },
            { true, true },
            { true, true },
            { true, true },
            { false, true }, // "", "0" and "false" in any case are not set
            { false, true },
            { false, true },
        };
        QCOMPARE(expected.size(), shapes().size());
        for (int i = 0; i < expected.size(); ++i)
            QTest::newRow(shapes().at(i).name) << shapes().at(i).value << expected.at(i).first << expected.at(i).second;
        QTest::newRow("zero") << QJsonValue(0) << false << true;
    }
    void flag()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QFETCH(bool, readable);
        bool ok = !readable;
        QCOMPARE(JsonValue::flag(value, &ok), expected);
        QCOMPARE(ok, readable);
        // A value already converted reads the same.
        ok = !readable;
        QCOMPARE(JsonValue::flag(value.toVariant(), &ok), expected);
        QCOMPARE(ok, readable);
    }

    // The three yes/no rules over the values a yes/no field may bring.
    void yesNoRules_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("strictFlag");
        QTest::addColumn<bool>("rightFlag");
        QTest::newRow("true") << QJsonValue(true) << true << true << true;
        QTest::newRow("false") << QJsonValue(false) << false << false << false;
        QTest::newRow("1") << QJsonValue(1) << true << false << true;
        QTest::newRow("0") << QJsonValue(0) << false << false << false;
        QTest::newRow("2") << QJsonValue(2) << true << false << false;
        QTest::newRow("\"1\"") << QJsonValue("1") << true << false << true;
        QTest::newRow("\"true\"") << QJsonValue("true") << true << false << true;
        QTest::newRow("\"yes\"") << QJsonValue("yes") << true << false << false;
        QTest::newRow("\"0\"") << QJsonValue("0") << false << false << false;
        QTest::newRow("\"\"") << QJsonValue("") << false << false << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false << false << false;
        QTest::newRow("null") << QJsonValue() << false << false << false;
    }
    void yesNoRules()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, flag);
        QFETCH(bool, strictFlag);
        QFETCH(bool, rightFlag);
        QCOMPARE(JsonValue::flag(value), flag);
        QCOMPARE(JsonValue::strictFlag(value), strictFlag);
        QCOMPARE(JsonValue::rightFlag(value), rightFlag);
    }
};

TESS_TEST_MAIN(tst_JsonValue)
#include "tst_jsonvalue.moc"
