// The registration record, its amount rule and the column-visibility rules,
// called directly with tables of cases.

#include "base/settings.h"
#include "common/selectzgyitemshow.h"
#include "common/zgycolumns.h"
#include "moneyfigures.h"
#include "records/moneyrule.h"
#include "records/zgyrecord.h"
#include "testenv.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QTableWidget>

#include <limits>

namespace {

QJsonObject json(const char *text)
{
    // A text that does not parse gives a null document, whose object() is empty. The helper itself
    // therefore reports no error, and a mistyped case has to be caught by its caller.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// Checks amounts from the JSON record through to the cell text, the money arithmetic beneath them,
// and the settings that hide columns. Two integer scales meet here: Money::micros gives millionths
// of a unit, while amounts are compared in cents, so 1.15 is 1150000 in the first and 115 in the
// second. No init or cleanup slot resets the settings between tests, so the column tests write the
// keys they depend on before reading them.
class TestZgyRecord : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: amount_data() fills the table, then amount() runs once per row.
    // Renaming one without the other breaks the pairing.
    void amount_data();
    void amount();
    void amountTable();
    void amountCellText_data();
    void amountCellText();
    void moneyRule();
    void recordReadsTextsOnly();
    void columnRules_data();
    void columnRules();
    void chooserWritesEachToggle();
};

void TestZgyRecord::amount_data()
{
    QTest::addColumn<QByteArray>("record");
    // Each record is computed under both fallbacks. The two expectations differ just where the
    // measure has no formula of its own and a non-zero numeric income is present.
    QTest::addColumn<qint64>("incomeFirst"); // cents
    QTest::addColumn<qint64>("storedTotal");

    QTest::newRow("piece 1.5 x 20") << QByteArray(R"({"measure":"计件方式","price":"1.5","num":"20"})") << 3000LL
                                    << 3000LL;
    QTest::newRow("hourly 18 x 7.5") << QByteArray(R"({"measure":"计时方式","wage":"18","duration":"7.5"})") << 13500LL
                                     << 13500LL;
    // Price times pieces would give 12.00, the stored total 99 and the income 50. The measure
    // overrides all three, so neither fallback is reached.
    QTest::newRow("salaried is 0 whatever is stored")
        << QByteArray(R"({"measure":"月薪人员","price":"3","num":"4","sumup":"99","income":50})") << 0LL << 0LL;
    QTest::newRow("per bed: income first vs stored total")
        << QByteArray(R"({"measure":"按床收费","income":80,"sumup":"60"})") << 8000LL << 6000LL;
    QTest::newRow("per bed: income below 0 is income, not 0")
        << QByteArray(R"({"measure":"按床收费","income":-5,"sumup":"60"})") << -500LL << 6000LL;
    // Whether an income exists is decided before rounding. 0.004 is non-zero, so it is used and
    // becomes 0 cents; testing the rounded value instead would wrongly fall through to 60.00.
    QTest::newRow("per bed: income under a cent is not 0")
        << QByteArray(R"({"measure":"按床收费","income":0.004,"sumup":"60"})") << 0LL << 6000LL;
    // Rounding twice would give a different cent: to six decimals this is 5247.605000, which then
    // goes half up to 5247.61. Rounding the full figure once gives 5247.60.
    QTest::newRow("per bed: income with decimals past the millionth, to the cent once")
        << QByteArray(R"({"measure":"按床收费","income":5247.604999560001,"sumup":"60"})") << 524760LL << 6000LL;
    // A numeric income of exactly 0 counts as absent, so even IncomeFirst takes the stored total,
    // 45.5, giving 4550 cents.
    QTest::newRow("unknown measure, income 0")
        << QByteArray(R"({"measure":"其它","income":0,"sumup":"45.5"})") << 4550LL << 4550LL;
    QTest::newRow("missing measure and income") << QByteArray(R"({"sumup":"45.5"})") << 4550LL << 4550LL;
    // Terms are read as texts. The number 1.5 is no price, so the product is 0 rather than 30.00.
    QTest::newRow("price as a JSON number")
        << QByteArray(R"({"measure":"计件方式","price":1.5,"num":"20"})") << 0LL << 0LL;
    QTest::newRow("income as text is no income")
        << QByteArray(R"({"measure":"按床收费","income":"80","sumup":"60"})") << 6000LL << 6000LL;
    // The measure is matched without trimming, unlike the numeric terms in the next row. The piece
    // formula would give 6.00; the fallback gives the stored 7.00.
    QTest::newRow("trailing blank in the measure takes the fallback")
        << QByteArray(R"({"measure":"计件方式 ","price":"2","num":"3","sumup":"7"})") << 700LL << 700LL;
    QTest::newRow("blanks around numbers")
        << QByteArray(R"({"measure":"计件方式","price":" 2.5 ","num":"4 "})") << 1000LL << 1000LL;
    QTest::newRow("not a number counts 0")
        << QByteArray(R"({"measure":"计时方式","wage":"abc","duration":"3"})") << 0LL << 0LL;
    // The service's figures: each term exactly as written, half up once.
    QTest::newRow("hourly 1.15 x 0.5 is 0.58")
        << QByteArray(R"({"measure":"计时方式","wage":"1.15","duration":"0.5"})") << 58LL << 58LL;
    // 1.005 is 100.5 cents, which goes half up to 101. The nearest double lies just below 1.005,
    // so a calculation through doubles could land on 100.
    QTest::newRow("piece 1.005 x 1 is 1.01")
        << QByteArray(R"({"measure":"计件方式","price":"1.005","num":"1"})") << 101LL << 101LL;
    // The price must not be rounded before multiplying: 0.13 x 3 would be 0.39, whereas 0.125 x 3
    // is 0.375 and rounds to 0.38.
    QTest::newRow("piece 0.125 x 3 is 0.38")
        << QByteArray(R"({"measure":"计件方式","price":"0.125","num":"3"})") << 38LL << 38LL;
    // The result fits in qint64, but the product of the two terms in millionths is about 1e24, far
    // beyond 64 bits. The intermediate value needs the wider type.
    QTest::newRow("largest price x largest pieces")
        << QByteArray(R"({"measure":"计件方式","price":"9999999.999999","num":"99999"})") << 99998999999990LL
        << 99998999999990LL;
    QTest::newRow("largest stored wage x duration, 128-bit product")
        << QByteArray(R"({"measure":"计时方式","wage":"9999999999.999999","duration":"9999999999.999999"})") << 0LL
        << 0LL; // does not fit: 0, as the service's totals count it
    QTest::newRow("per bed stored total 3.455 is 3.46")
        << QByteArray(R"({"measure":"按床收费","sumup":"3.455"})") << 346LL << 346LL;
    // As doubles, 0.58 x 100 comes out just under 58, so truncating it would lose a cent. Reading
    // the decimal text keeps 58.
    QTest::newRow("income read as its shortest text: 0.58")
        << QByteArray(R"({"measure":"按床收费","income":0.58,"sumup":"9"})") << 58LL << 900LL;
    QTest::newRow("seven decimals are no figure")
        << QByteArray(R"({"measure":"计件方式","price":"0.0000001","num":"1"})") << 0LL << 0LL;
}

void TestZgyRecord::amount()
{
    QFETCH(QByteArray, record);
    QFETCH(qint64, incomeFirst);
    QFETCH(qint64, storedTotal);
    const QJsonObject obj = json(record.constData());
    // Catches a malformed case. Without it an empty object could still satisfy the rows that
    // expect 0.
    QVERIFY(!obj.isEmpty());
    QCOMPARE(computeZgyAmount(obj, ZgyAmountFallback::IncomeFirst), incomeFirst);
    QCOMPARE(computeZgyAmount(obj, ZgyAmountFallback::StoredTotal), storedTotal);
}

// The shared table's amounts: the one function, and a registration as a
// reply carries it (every term a text, as the service sends them).
void TestZgyRecord::amountTable()
{
    const QList<AmountRow> rows = amountRows();
    // An empty or badly shortened table would let the loop below pass without checking much.
    QVERIFY(rows.size() >= 10);
    // Mismatches are collected rather than asserted one by one, so a single run names each failing
    // line of the table.
    QStringList wrong;
    for (const AmountRow &row : rows) {
        const Money::AmountTerms &t = row.terms;
        const qint64 cents = Money::registrationCents(t);
        const QJsonObject record { { "measure", t.measure }, { "price", t.price }, { "num", t.num }, { "wage", t.wage },
            { "duration", t.duration }, { "sumup", t.total } };
        const qint64 shown = computeZgyAmount(record, ZgyAmountFallback::StoredTotal);
        // The two paths differ on a negative expectation: registrationCents must return it
        // unchanged, while the amount computed from the record is clamped to 0.
        if (cents != row.cents || shown != qMax<qint64>(0, row.cents))
            wrong << QStringLiteral("%1: %2 / %3").arg(row.line).arg(cents).arg(shown);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

void TestZgyRecord::amountCellText_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("hourly 12.5 x 2") << QByteArray(R"({"measure":"计时方式","wage":"12.5","duration":"2"})") << "25.00";
    QTest::newRow("piece 0.35 x 30") << QByteArray(R"({"measure":"计件方式","price":"0.35","num":"30"})") << "10.50";
    QTest::newRow("per bed: the stored total to the cent")
        << QByteArray(R"({"measure":"按床收费","sumup":"120.5"})") << "120.50";
    // A stored total that cannot be read as a figure is shown as its own text, so the user sees
    // what was sent instead of a misleading 0.00.
    QTest::newRow("per bed: a stored total that is no number as sent")
        << QByteArray(R"({"measure":"按床收费","sumup":"待定"})") << "待定";
    QTest::newRow("salaried") << QByteArray(R"({"measure":"月薪人员","sumup":"300"})") << "0.00";
    // Default six-digit floating-point formatting would turn this into 1.23457e+06.
    QTest::newRow("large, never exponent")
        << QByteArray(R"({"measure":"计件方式","price":"1234567","num":"1"})") << "1234567.00";
    QTest::newRow("hourly 1.15 x 0.5") << QByteArray(R"({"measure":"计时方式","wage":"1.15","duration":"0.5"})")
                                       << "0.58";
    QTest::newRow("piece 1.005 x 1") << QByteArray(R"({"measure":"计件方式","price":"1.005","num":"1"})") << "1.01";
    QTest::newRow("piece 0.125 x 3") << QByteArray(R"({"measure":"计件方式","price":"0.125","num":"3"})") << "0.38";
    QTest::newRow("largest price x largest pieces")
        << QByteArray(R"({"measure":"计件方式","price":"9999999.999999","num":"99999"})") << "999989999999.90";
}

void TestZgyRecord::amountCellText()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, text);
    QCOMPARE(zgyAmountCellText(json(record.constData())), text);
}

// The rule's readings and limits, the same as the service's.
void TestZgyRecord::moneyRule()
{
    // Terms exactly as written, never through a double.
    QCOMPARE(Money::micros(QStringLiteral("1.15")), 1150000LL);
    QCOMPARE(Money::micros(QStringLiteral(" .5 ")), 500000LL);
    QCOMPARE(Money::micros(QStringLiteral("007.100")), 7100000LL);
    QCOMPARE(Money::micros(QStringLiteral("9999999999.999999")), 9999999999999999LL);
    // -1 marks "no figure" and stays distinct from a genuine 0. The accepted maximum is the line
    // above: ten integer digits and six decimals.
    QCOMPARE(Money::micros(QStringLiteral("10000000000")), -1LL); // beyond a stored figure
    QCOMPARE(Money::micros(QStringLiteral("0.0000001")), -1LL); // seven decimals
    for (const char *bad : { "", ".", "-1", "1e3", "1,000", "+2", "0x10", "1.2.3" })
        QCOMPARE(Money::micros(QString::fromLatin1(bad)), -1LL);
    // A JSON number as its shortest round-trip text: 1.15 is "1.15".
    QCOMPARE(Money::micros(QJsonValue(1.15)), 1150000LL);
    // 0.30000000000000004, a sender's floating-point sum: the decimal it stands for.
    QCOMPARE(Money::micros(QJsonValue(0.1 + 0.2)), 300000LL);
    // The result is the "no figure" marker, not a converted value; minus one unit in millionths
    // would be -1000000.
    QCOMPARE(Money::micros(QJsonValue(-1)), -1LL);
    QCOMPARE(Money::micros(QJsonValue(true)), -1LL);
    // Products in integers, half up once.
    QCOMPARE(Money::productCents(1150000, 500000), 58LL);
    // The product of two millionths is divided by 1e10 to reach cents. 4999 x 1000000 is 0.4999 of
    // a cent and gives 0; 5000 x 1000000 is exactly half a cent and gives 1.
    QCOMPARE(Money::productCents(4999, 1000000), 0LL);
    QCOMPARE(Money::productCents(5000, 1000000), 1LL);
    // An unreadable term can be passed straight in: its -1 comes out as -1 instead of being
    // multiplied.
    QCOMPARE(Money::productCents(-1, 1000000), -1LL);
    QCOMPARE(Money::productCents(9999999999999999, 9999999999999999), -1LL); // does not fit
    QCOMPARE(Money::centsOfMicros(3455000), 346LL);
    // Signed figures of a reply or a cell, to the cent.
    bool ok = false;
    QCOMPARE(Money::cents(QJsonValue(581.58), &ok), 58158LL);
    QVERIFY(ok);
    QCOMPARE(Money::cents(QJsonValue(-3.456)), -346LL);
    QCOMPARE(Money::cents(QJsonValue(2.675)), 268LL); // a double formatted 'f' shows 2.67
    QCOMPARE(Money::cents(QJsonValue(12345678901.5)), 1234567890150LL); // a total beyond a stored figure
    QCOMPARE(Money::cents(QStringLiteral("-0.001")), 0LL);
    // 0 is also a valid amount, so the flag is what tells a failed reading apart. It was true from
    // the earlier call, which shows that failure clears it.
    QCOMPARE(Money::cents(QStringLiteral("abc"), &ok), 0LL);
    QVERIFY(!ok);
    QCOMPARE(Money::cents(QJsonValue(1e20), &ok), 0LL);
    QVERIFY(!ok);
    QCOMPARE(Money::centsText(-250), QStringLiteral("-2.50"));
    // The smallest qint64 has no positive counterpart, so formatting must not simply negate the
    // value before splitting off the cents.
    QCOMPARE(Money::centsText(std::numeric_limits<qint64>::min()), QStringLiteral("-92233720368547758.08"));
    QCOMPARE(Money::centsText(Money::kMaxAmountCents), QStringLiteral("999999999999.99"));
}

void TestZgyRecord::recordReadsTextsOnly()
{
    const ZgyRecord r = ZgyRecord::fromJson(json(R"({"_id":"r1","price":1.5,"num":"20","bundle":"全部",
        "size":"全部","colour":"全部","income":12.5,"status":"已结算","date":"2026-03-05 10:11:12"})"));
    QCOMPARE(r._id, QStringLiteral("r1"));
    QCOMPARE(r.price, QString()); // a number where text is expected reads empty
    QCOMPARE(r.num, QStringLiteral("20"));
    QVERIFY(r.isWholeCutting());
    // The settled flag and the status text are independent: this record has no "settled" key, so
    // it is unsettled although its status reads as settled.
    QVERIFY(!r.settled);
    QCOMPARE(r.settledText(), QStringLiteral("未结算"));
    QVERIFY(r.statusSettled());
    QCOMPARE(r.income, qint64(1250));
    QVERIFY(r.updatename.isEmpty() && r.updatedate.isEmpty() && r.updatereason.isEmpty());

    ZgyRecord s = r;
    s.settled = true;
    s.price = QStringLiteral("0.8");
    const ZgyRecord back = ZgyRecord::fromJson(s.toJson());
    QCOMPARE(back.price, QStringLiteral("0.8"));
    QVERIFY(back.settled);
    QCOMPARE(back.settledText(), QStringLiteral("已结算"));
    QCOMPARE(back.date, r.date);
    // Numbers must be written back as texts, because fromJson reads a JSON number in such a field
    // as empty and the value would be lost on the next round trip.
    QVERIFY(s.toJson().value("num").isString());
}

void TestZgyRecord::columnRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("ticked");
    // Visibility and tick use different tests. Among these cases "0" alone hides the column and
    // "1" alone ticks the box, so a key never written, or holding "true", leaves a visible column
    // with an unticked box.
    QTest::newRow("never written") << QString() << true << true << false;
    QTest::newRow("0") << "0" << false << false << false;
    QTest::newRow("1") << "1" << false << true << true;
    QTest::newRow("true") << "true" << false << true << false;
}

void TestZgyRecord::columnRules()
{
    QFETCH(QString, stored);
    QFETCH(bool, unset);
    QFETCH(bool, shown);
    QFETCH(bool, ticked);
    const QString key = QStringLiteral("CUT/ISZGYSHOWWAGE"); // column 15
    // An invalid QVariant stands for a key never written, which must be distinguished from storing
    // some text.
    if (unset)
        SetInidate(key, QVariant());
    else
        SetInidate(key, stored);

    QTableWidget table(0, kZgyColumnCount);
    applyZgyColumnVisibility(&table);
    QCOMPARE(!table.isColumnHidden(15), shown);
    // Columns 0 and 18 lie outside the range the 17 keys cover, so they must stay visible whatever
    // is stored.
    QVERIFY(!table.isColumnHidden(0));
    QVERIFY(!table.isColumnHidden(18));

    selectZgyItemShow chooser;
    QCheckBox *box = chooser.findChild<QCheckBox *>(QStringLiteral("checkBox_showWage"));
    QVERIFY(box);
    QCOMPARE(box->isChecked(), ticked);
    QCOMPARE(box->text(), QStringLiteral("时薪显示"));
    // Opening the chooser writes nothing new.
    QCOMPARE(GetInidate(key), unset ? QString() : stored);
}

void TestZgyRecord::chooserWritesEachToggle()
{
    const QStringList keys = zgyColumnKeys();
    QCOMPARE(keys.size(), 17);
    // Gives every key a known start, replacing whatever columnRules left in the wage key.
    for (const QString &k : keys)
        SetInidate(k, QStringLiteral("1"));
    // Key and box indexes run one behind the table's columns: index 13 controls column 14, and
    // index 14 controls column 15.
    SetInidate(keys.at(13), QStringLiteral("0")); // 时长
    SetInidate(keys.at(14), QVariant()); // 时薪 never written

    selectZgyItemShow chooser;
    QCOMPARE(chooser.windowTitle(), QStringLiteral("显示设置"));
    const QList<QCheckBox *> boxes = chooser.boxes();
    QCOMPARE(boxes.size(), 17);
    QCOMPARE(boxes.first()->objectName(), QStringLiteral("checkBox_showDate"));
    QCOMPARE(boxes.last()->objectName(), QStringLiteral("checkBox_desc"));
    QVERIFY(!boxes.at(13)->isChecked());
    QVERIFY(!boxes.at(14)->isChecked());

    // setChecked signals a toggle just when the state changes. The box starts unticked because its
    // key is unset, so this is a real change and reaches the settings.
    boxes.at(14)->setChecked(true); // ticking an unset box writes "1"
    QCOMPARE(GetInidate(keys.at(14)), QStringLiteral("1"));
    boxes.at(2)->setChecked(false);
    QCOMPARE(GetInidate(keys.at(2)), QStringLiteral("0"));
    boxes.at(2)->setChecked(true);
    boxes.at(2)->setChecked(false); // tick then untick in one run leaves "0"
    QCOMPARE(GetInidate(keys.at(2)), QStringLiteral("0"));

    QTableWidget table(0, kZgyColumnCount);
    // The toggles were saved as they happened, so the new table picks them up while the chooser is
    // still open, with no confirming step.
    applyZgyColumnVisibility(&table);
    QVERIFY(table.isColumnHidden(3)); // 编号
    QVERIFY(table.isColumnHidden(14)); // 时长
    QVERIFY(!table.isColumnHidden(15)); // 时薪
    QVERIFY(!table.isColumnHidden(1));
}

TESS_TEST_MAIN(TestZgyRecord)
#include "tst_zgyrecord.moc"
