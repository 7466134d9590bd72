// The batch registration's rules without widgets: which processes are
// offered, the bundle texts, the quantity rule, overlapping ranges and the
// records sent.

#include "records/batchrecords.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The preset gyname is a stale value on purpose: a test that expects a category here can tell that
// it was replaced and not just passed through. Measure and price are JSON values so that rows can
// hand in numbers, booleans or null.
QJsonObject process(const QString &name, const QJsonValue &measure, const QJsonValue &price = QStringLiteral("1.5"))
{
    return QJsonObject { { "zgyname", name }, { "measure", measure }, { "price", price }, { "wage", "" },
        { "bundletype", "分扎登记" }, { "gyname", "旧分类" } };
}

// The id follows from the number, so bundle(3, 12, 1) has "b-3", and a record's maincutid shows
// which bundle it was made from.
QJsonObject bundle(const QJsonValue &number, const QJsonValue &num, const QJsonValue &loss)
{
    return QJsonObject { { "_id", QStringLiteral("b-%1").arg(number.toVariant().toString()) }, { "bundle", number },
        { "size", "M" }, { "colour", "白" }, { "batch", "2" }, { "num", num }, { "loss", loss } };
}

// These values come back in recordHoldsExactlyTheTextKeys as mainid, orderid, style, logo,
// pushname and pushid, so that test depends on their order here.
const BatchContext kContext { "o-1", "NO-1", "衬衫", "https://pics/1.png", "管理员", "u-1" };

} // namespace

class TestBatchRecords : public QObject
{
    Q_OBJECT

private slots:
    void onlyPieceRateProcessesWithTheirCategory();
    void bundleItemText_data();
    void bundleItemText();
    void quantityRule_data();
    void quantityRule();
    void overlap_data();
    void overlap();
    void tickRecordsAreProcessMajorInListOrder();
    void recordHoldsExactlyTheTextKeys();
    void numericPriceKeepsItsValueAsText_data();
    void numericPriceKeepsItsValueAsText();
    void rangeRecordsTakeExistingBundlesAndTheCutting();
};

void TestBatchRecords::onlyPieceRateProcessesWithTheirCategory()
{
    // One process per category is kept. B, D and F name another way of paying and drop out; C has
    // an empty measure and stays.
    const QJsonObject order { { "bcpgy", QJsonArray { process("A", "计件方式"), process("B", "计时方式") } },
        { "cpgf", QJsonArray { process("C", ""), process("D", "月薪人员") } },
        { "cpgy", QJsonArray { process("E", QJsonValue(3)), process("F", "按床收费") } } };
    const QJsonArray kept = batchPieceRateProcesses(order);
    // A measure of another JSON type reads as empty text, so E counts as piece rate.
    QCOMPARE(kept.size(), 3);
    // The two lists run in parallel with the result: semi-finished, sewing, finished. The input
    // said "旧分类" throughout, so a match shows the category was written over it.
    const QStringList names { "A", "C", "E" };
    const QStringList categories { "半成品工艺", "车缝工坊", "成品工艺" };
    for (int i = 0; i < kept.size(); ++i) {
        QCOMPARE(kept.at(i)["zgyname"].toString(), names.at(i));
        QCOMPARE(kept.at(i)["gyname"].toString(), categories.at(i));
    }
    // The other two category keys are absent here, which has to read as no processes.
    QVERIFY(batchPieceRateProcesses(QJsonObject { { "bcpgy", QJsonArray { process("B", "计时方式") } } }).isEmpty());
}

void TestBatchRecords::bundleItemText_data()
{
    QTest::addColumn<QJsonObject>("bundle");
    QTest::addColumn<QString>("text");
    QTest::newRow("numbers") << bundle(5, 30, 2) << QStringLiteral("第5扎 M码 28件");
    QTest::newRow("texts") << bundle("5", "30", "2") << QStringLiteral("第5扎 M码 28件");
    // 3 - 5 is shown as -2, while batchQuantity() turns the same bundle into 3: the text and the
    // recorded quantity follow different rules.
    QTest::newRow("loss above num shown as computed") << bundle(5, 3, 5) << QStringLiteral("第5扎 M码 -2件");
    QTest::newRow("not a number reads 0") << bundle(true, "三十", QJsonValue()) << QStringLiteral("第0扎 M码 0件");
}

void TestBatchRecords::bundleItemText()
{
    QFETCH(QJsonObject, bundle);
    QFETCH(QString, text);
    QCOMPARE(batchBundleItemText(bundle), text);
}

// The difference counts while it is above zero; otherwise num is taken. So 30 and 2 give 28, but 3
// and 5 give 3, and 4 and 4 give 4.
void TestBatchRecords::quantityRule_data()
{
    QTest::addColumn<QJsonObject>("bundle");
    QTest::addColumn<bool>("fromCutting");
    QTest::addColumn<qint64>("quantity");
    QTest::newRow("num - loss") << bundle(1, 30, 2) << true << qint64(28);
    QTest::newRow("num - loss as texts") << bundle(1, "30", "2") << true << qint64(28);
    QTest::newRow("loss above num: num") << bundle(1, 3, 5) << true << qint64(3);
    QTest::newRow("loss equals num: num") << bundle(1, 4, 4) << true << qint64(4);
    QTest::newRow("empty bundle") << bundle(1, 0, 0) << true << qint64(0);
    // The quantity stays a whole number: a loss of 0.5 takes nothing off the 10.
    QTest::newRow("fractional loss") << bundle(1, 10, 0.5) << true << qint64(10);
    QTest::newRow("spin value whatever the bundle") << bundle(1, 30, 2) << false << qint64(50);
}

void TestBatchRecords::quantityRule()
{
    QFETCH(QJsonObject, bundle);
    QFETCH(bool, fromCutting);
    QFETCH(qint64, quantity);
    // The 50 stands for the spin box. It is passed in every row and must come back only where
    // fromCutting is false.
    QCOMPARE(batchQuantity(bundle, fromCutting, 50), quantity);
}

void TestBatchRecords::overlap_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("index");
    // Existing: 1-10 and 21-30.
    QTest::newRow("start inside") << 10 << 20 << 0;
    QTest::newRow("end inside") << 15 << 21 << 1;
    // 1-30 meets both existing ranges; the index of the first one is returned.
    QTest::newRow("contains one") << 1 << 30 << 0;
    QTest::newRow("inside one") << 5 << 6 << 0;
    QTest::newRow("the gap") << 11 << 20 << -1;
    QTest::newRow("after all") << 31 << 40 << -1;
}

void TestBatchRecords::overlap()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, index);
    const QList<BatchAssignment> existing { { 1, 10, "张三", "u-2" }, { 21, 30, "李四", "u-3" } };
    QCOMPARE(batchFindOverlap(existing, start, end), index);
}

void TestBatchRecords::tickRecordsAreProcessMajorInListOrder()
{
    // Bundle 3 alone has a loss, so its quantity 12 - 1 = 11 can't be mixed up with another
    // bundle's 10.
    const QJsonArray bundles { bundle(1, 10, 0), bundle(2, 10, 0), bundle(3, 12, 1) };
    // 7 has no bundle and is skipped.
    const QJsonArray records = batchTickRecords(
        kContext, { process("A", "计件方式"), process("B", "") }, { 3, 7, 1 }, bundles, true, 50, "张三", "u-2");
    QStringList order;
    for (const QJsonValue &r : records)
        order << r["zgyname"].toString() + r["bundle"].toString();
    // Two processes times the two ticked numbers that exist give four records. Within a process
    // the ticks' order 3, 1 holds, not the order of the bundles array.
    QCOMPARE(order, (QStringList { "A3", "A1", "B3", "B1" }));
    QCOMPARE(records.at(0)["num"].toString(), QStringLiteral("11"));
    QCOMPARE(records.at(0)["maincutid"].toString(), QStringLiteral("b-3"));
    // Index 2 is B3. B came with an empty measure, and the record spells out the piece-rate text
    // instead.
    QCOMPARE(records.at(2)["measure"].toString(), QStringLiteral("计件方式"));
}

void TestBatchRecords::recordHoldsExactlyTheTextKeys()
{
    QJsonObject p = process("A", "");
    p.insert("gyname", "车缝工坊");
    const QJsonObject r = batchRecord(kContext, p, bundle(4, 20, 0), 20, "张三", "u-2");
    QStringList keys = r.keys();
    keys.sort();
    QStringList expected { "mainid", "orderid", "style", "zgyname", "gyname", "price", "wage", "measure", "bundletype",
        "bundle", "num", "colour", "size", "batch", "maincutid", "work", "workid", "loss", "desc", "logo", "pushname",
        "pushid" };
    // Both sides are sorted, so the expected keys may be written in any order.
    expected.sort();
    QCOMPARE(keys, expected);
    for (auto it = r.begin(); it != r.end(); ++it)
        QVERIFY2(it.value().isString(), qPrintable(it.key()));
    // The bundle number, quantity and loss went in as JSON numbers and must come out as text: 4 as
    // "4", 20 as "20", 0 as "0".
    const QJsonObject expectedValues { { "mainid", "o-1" }, { "orderid", "NO-1" }, { "style", "衬衫" },
        { "zgyname", "A" }, { "gyname", "车缝工坊" }, { "price", "1.5" }, { "wage", "" }, { "measure", "计件方式" },
        { "bundletype", "分扎登记" }, { "bundle", "4" }, { "num", "20" }, { "colour", "白" }, { "size", "M" },
        { "batch", "2" }, { "maincutid", "b-4" }, { "work", "张三" }, { "workid", "u-2" }, { "loss", "0" },
        { "desc", "批量登记" }, { "logo", "https://pics/1.png" }, { "pushname", "管理员" }, { "pushid", "u-1" } };
    QCOMPARE(r, expectedValues);
}

void TestBatchRecords::numericPriceKeepsItsValueAsText_data()
{
    QTest::addColumn<QJsonValue>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("text as sent") << QJsonValue("0.35") << QStringLiteral("0.35");
    QTest::newRow("decimal number") << QJsonValue(2.5) << QStringLiteral("2.5");
    QTest::newRow("whole number") << QJsonValue(3) << QStringLiteral("3");
    QTest::newRow("tiny number, no exponent") << QJsonValue(0.0001) << QStringLiteral("0.0001");
    // Qt's default number format would write this one as 1e+09, so the conversion has to ask for
    // plain digits.
    QTest::newRow("large number, no exponent") << QJsonValue(1e9) << QStringLiteral("1000000000");
    // A boolean is no price: the text is empty, not "true".
    QTest::newRow("boolean") << QJsonValue(true) << QString();
    QTest::newRow("missing") << QJsonValue() << QString();
}

void TestBatchRecords::numericPriceKeepsItsValueAsText()
{
    QFETCH(QJsonValue, price);
    QFETCH(QString, text);
    const QJsonObject r = batchRecord(kContext, process("A", "计件方式", price), bundle(1, 1, 0), 1, "张三", "u-2");
    QCOMPARE(r["price"].toString(), text);
}

void TestBatchRecords::rangeRecordsTakeExistingBundlesAndTheCutting()
{
    QJsonArray bundles;
    for (int n = 1; n <= 8; ++n)
        bundles.append(bundle(n, 10, n == 2 ? 3 : 0));
    // The first range reaches past the eight bundles and the second meets none, so the counts
    // below depend on the bundles and not on the width of the ranges.
    const QList<BatchAssignment> assignments { { 1, 10, "张三", "u-2" }, { 20, 25, "李四", "u-3" } };
    const QJsonArray records
        = batchRangeRecords(kContext, { process("A", ""), process("B", "") }, assignments, bundles);
    // Two processes times the bundles 1 to 8; numbers 9, 10 and 20 to 25 add nothing.
    QCOMPARE(records.size(), 16);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(records.at(i)["zgyname"].toString(), QStringLiteral("A"));
        QCOMPARE(records.at(i)["bundle"].toString(), QString::number(i + 1));
        QCOMPARE(records.at(i)["work"].toString(), QStringLiteral("张三"));
        QCOMPARE(records.at(i)["workid"].toString(), QStringLiteral("u-2"));
    }
    // Index 1 is bundle 2, the one with a loss: 10 - 3 = 7.
    QCOMPARE(records.at(1)["num"].toString(), QStringLiteral("7"));
    QCOMPARE(records.at(8)["zgyname"].toString(), QStringLiteral("B"));
    QVERIFY(batchRangeRecords(kContext, { process("A", "") }, { { 20, 25, "李四", "u-3" } }, bundles).isEmpty());
}

// Q_OBJECT stands in a .cpp here, so the moc output has to be included after the class, as the
// last line does.
TESS_TEST_MAIN(TestBatchRecords)
#include "tst_batchrecords.moc"
