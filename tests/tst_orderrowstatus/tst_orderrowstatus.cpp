// Row status rules of the order lists, and the order record they read.

#include "records/orderrecord.h"
#include "orders/orderrowstatus.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidgetItem>

namespace {

// Builds one process entry with the measure that makes a price necessary. The price stays a
// QJsonValue so a row can pass text, a number or null unchanged, and the multiprices key is left
// out altogether when no list is given.
QJsonObject piece(const QJsonValue &price, const QJsonArray &multiprices = QJsonArray())
{
    QJsonObject p { { "name", "车缝" }, { "measure", "计件方式" }, { "price", price } };
    if (!multiprices.isEmpty())
        p.insert("multiprices", multiprices);
    return p;
}

// Text that does not parse gives an empty object, not an error, so a typo in a row's JSON is
// tested as an order with no keys.
QVariantMap orderFrom(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// The list's reading from the reply object must agree with the rules on the
// whole converted object, field by field.
void compareJsonReading(const QJsonObject &order)
{
    // The converted object gives the expected side of each comparison. By default a failing
    // QCOMPARE returns from this helper alone: the test is marked failed, but the calling function
    // carries on.
    const OrderRowStatus whole = computeOrderRowStatus(order.toVariantMap());
    const OrderRowStatus read = orderRowStatusOf(order);
    QCOMPARE(read.hasProcesses, whole.hasProcesses);
    QCOMPARE(read.pricesComplete, whole.pricesComplete);
    QCOMPARE(read.showPriceState, whole.showPriceState);
    QCOMPARE(read.printStatus, whole.printStatus);
    QCOMPARE(read.settleStatus, whole.settleStatus);
}

// An item without a background yields a default brush, whose colour is black. Checks for "no
// background" therefore ask whether the role's data is valid instead of calling this.
QColor background(const QTableWidgetItem &item)
{
    return item.data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row, so the two names must stay paired.
class TestOrderRowStatus : public QObject
{
    Q_OBJECT

private slots:
    void hasProcesses_data();
    void hasProcesses();
    void pricesComplete_data();
    void pricesComplete();
    void printAndSettleStatus_data();
    void printAndSettleStatus();
    void rowStyles();
    void progressBands_data();
    void progressBands();
    void progressTooltips_data();
    void progressTooltips();
    void recordReadsLooseShapes();
};

void TestOrderRowStatus::hasProcesses_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<bool>("expected");

    // A fragment without outer braces, so rows can put a hasgy key in front of it. It holds one
    // process, so falling back to the lists gives true and a false result has to come from hasgy
    // itself.
    const QByteArray lists = R"("bcpgy":[{"measure":"计时"}],"cpgf":[],"cpgy":[])";
    // The QByteArray must be spelled out: a bare literal would be stored as a QString and not
    // match the column type.
    QTest::newRow("false beats the lists") << QByteArray("{\"hasgy\":false," + lists + "}") << false;
    QTest::newRow("missing, lists empty") << QByteArray(R"({"bcpgy":[],"cpgf":[],"cpgy":[]})") << false;
    QTest::newRow("missing, no list keys") << QByteArray("{}") << false;
    QTest::newRow("missing, one process") << QByteArray("{" + lists + "}") << true;
    // The other two list keys are absent here, so the search must go on to the last list.
    QTest::newRow("process only in cpgy") << QByteArray(R"({"cpgy":[{"measure":"计件方式"}]})") << true;
    QTest::newRow("text FALSE") << QByteArray("{\"hasgy\":\"FALSE\"," + lists + "}") << false;
    // No lists are given, so true can come only from the text. Text other than the false spellings
    // counts as true.
    QTest::newRow("text x") << QByteArray(R"({"hasgy":"x"})") << true;
    QTest::newRow("text 0") << QByteArray("{\"hasgy\":\"0\"," + lists + "}") << false;
    // Empty text is a sent value meaning false. It does not fall back to the lists as null does,
    // or the process in them would make this true.
    QTest::newRow("empty text") << QByteArray("{\"hasgy\":\"\"," + lists + "}") << false;
    QTest::newRow("number 0") << QByteArray("{\"hasgy\":0," + lists + "}") << false;
    QTest::newRow("number 2") << QByteArray(R"({"hasgy":2})") << true;
    // Null is treated like a missing key. This row and the next differ only in the lists, and the
    // result follows them.
    QTest::newRow("null falls back, lists") << QByteArray("{\"hasgy\":null," + lists + "}") << true;
    QTest::newRow("null falls back, empty") << QByteArray(R"({"hasgy":null})") << false;
    QTest::newRow("list falls back") << QByteArray("{\"hasgy\":[]," + lists + "}") << true;
    // An object is not read as a truth value, even with content; with no lists to fall back on the
    // answer is false.
    QTest::newRow("object falls back") << QByteArray(R"({"hasgy":{"a":1}})") << false;
}

void TestOrderRowStatus::hasProcesses()
{
    QFETCH(QByteArray, order);
    QFETCH(bool, expected);
    const OrderRowStatus s = computeOrderRowStatus(orderFrom(order));
    QCOMPARE(s.hasProcesses, expected);
    // The price state is shown exactly when the order has processes, so one expected column serves
    // both fields.
    QCOMPARE(s.showPriceState, expected);
    compareJsonReading(QJsonDocument::fromJson(order).object());
}

void TestOrderRowStatus::pricesComplete_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<bool>("expected");

    // Fills the first and third lists and leaves cpgf empty, so a row can put its deciding process
    // in either place.
    auto withProcesses = [](const QJsonArray &bcpgy, const QJsonArray &cpgy = QJsonArray()) {
        return QJsonObject { { "bcpgy", bcpgy }, { "cpgf", QJsonArray() }, { "cpgy", cpgy } };
    };
    // A valid first entry, so the second one decides the result. A check that stopped at the first
    // multiprice would wrongly pass these rows.
    const QJsonObject firstPriced { { "price", "2" } };
    QTest::newRow("second multiprice empty")
        << withProcesses({ piece("1", { firstPriced, QJsonObject { { "price", "" } } }) }) << false;
    QTest::newRow("second multiprice 0") << withProcesses(
        { piece("1", { firstPriced, QJsonObject { { "price", 0 } } }) })
                                         << false;
    QTest::newRow("second multiprice not a number")
        << withProcesses({ piece("1", { firstPriced, QJsonObject { { "price", "两元" } } }) }) << false;
    QTest::newRow("multiprice without price key")
        << withProcesses({ piece("1", { firstPriced, QJsonObject() }) }) << false;
    // When multiprices are present they decide alone: the empty main price does no harm here, just
    // as the main price "1" does not rescue the rows above.
    QTest::newRow("all multiprices set, main price empty")
        << withProcesses({ piece("", { firstPriced, QJsonObject { { "price", 0.5 } } }) }) << true;
    QTest::newRow("price with blanks") << withProcesses({ piece(" 3.5 ") }) << true;
    QTest::newRow("price as number") << withProcesses({ piece(1.2) }) << true;
    QTest::newRow("price 0") << withProcesses({ piece("0") }) << false;
    QTest::newRow("price negative") << withProcesses({ piece("-1") }) << false;
    QTest::newRow("price null") << withProcesses({ piece(QJsonValue()) }) << false;
    // Read by the money rule, as the service decides "hasprice": at most six
    // decimals, no exponent, a number as the decimal it stands for.
    QTest::newRow("price of a millionth") << withProcesses({ piece("0.000001") }) << true;
    // Positive, but one decimal too many, so a plain greater-than-zero test would give the wrong
    // answer.
    QTest::newRow("price of seven decimals") << withProcesses({ piece("0.0000001") }) << false;
    // A general number parser would read this as 1000 and accept it; the money rule refuses the
    // notation itself.
    QTest::newRow("price with an exponent") << withProcesses({ piece("1e3") }) << false;
    QTest::newRow("price number past the millionth") << withProcesses({ piece(0.0000001) }) << false;
    // Written out in full this value has 17 decimals and would break the limit of six. It passes
    // because the number is taken as 0.35, the decimal it stands for.
    QTest::newRow("price number with floating residue")
        << withProcesses({ piece(0.35000000000000003) }) << true;
    QTest::newRow("multiprice with an exponent")
        << withProcesses({ piece("1", { firstPriced, QJsonObject { { "price", "2e1" } } }) }) << false;
    QTest::newRow("other measure needs no price")
        << withProcesses({ QJsonObject { { "measure", "计时方式" } } }) << true;
    // The first list is fully priced, so the result is false only if the check reaches the third
    // list.
    QTest::newRow("unpriced one in the third list") << withProcesses({ piece("2") }, { piece("") }) << false;
    // With nothing to price, the prices count as complete. Whether the row shows a price state is
    // a separate field, which is false for such an order.
    QTest::newRow("no processes at all") << QJsonObject() << true;

    // The empty price alone would give false, so true shows that a sent hasprice outranks the
    // lists.
    QJsonObject overruled = withProcesses({ piece("") });
    overruled.insert("hasprice", true);
    QTest::newRow("service verdict true") << overruled << true;
    // The reverse case: the price is good, and the text "false" must be read as false, not as true
    // for being non-empty.
    QJsonObject refused = withProcesses({ piece("5") });
    refused.insert("hasprice", "false");
    QTest::newRow("service verdict text false") << refused << false;
    // A null hasprice counts as not sent, so the empty price decides again.
    QJsonObject nullVerdict = withProcesses({ piece("") });
    nullVerdict.insert("hasprice", QJsonValue());
    QTest::newRow("null verdict falls back") << nullVerdict << false;
}

void TestOrderRowStatus::pricesComplete()
{
    QFETCH(QJsonObject, order);
    QFETCH(bool, expected);
    QCOMPARE(computeOrderRowStatus(order.toVariantMap()).pricesComplete, expected);
    compareJsonReading(order);
}

void TestOrderRowStatus::printAndSettleStatus_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("print");
    QTest::addColumn<QString>("settle");

    QTest::newRow("nothing sent") << QByteArray("{}") << "未打印"
                                  << "未结算";
    QTest::newRow("printed, settled") << QByteArray(R"({"printstatus":"已打印","settlestatus":"已结算"})") << "已打印"
                                      << "已结算";
    QTest::newRow("partly") << QByteArray(R"({"printstatus":"部分打印","settlestatus":"部分结算"})") << "部分打印"
                            << "部分结算";
    // Status texts are matched exactly: the trailing blank in the print status is enough to make
    // it unknown, and unknown falls to the unprinted or unsettled state.
    QTest::newRow("unknown texts") << QByteArray(R"({"printstatus":"已打印 ","settlestatus":"done"})") << "未打印"
                                   << "未结算";
    QTest::newRow("settled flag only") << QByteArray(R"({"settled":true})") << "未打印"
                                       << "已结算";
    // An unrecognised settle text does not block the settled flag, whereas in the next row a
    // recognised one overrides it.
    QTest::newRow("settled flag, other text") << QByteArray(R"({"settlestatus":"x","settled":true})") << "未打印"
                                              << "已结算";
    QTest::newRow("settle text beats flag") << QByteArray(R"({"settlestatus":"未结算","settled":true})") << "未打印"
                                            << "未结算";
    // Statuses that are not text are ignored: the number 1 does not mean printed, and the result
    // for settling comes from the flag, where the text "1" counts as true.
    QTest::newRow("no texts, flag as text")
        << QByteArray(R"({"printstatus":1,"settlestatus":true,"settled":"1"})") << "未打印"
        << "已结算";
}

void TestOrderRowStatus::printAndSettleStatus()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, print);
    QFETCH(QString, settle);
    const OrderRowStatus s = computeOrderRowStatus(orderFrom(order));
    QCOMPARE(s.printStatus, print);
    QCOMPARE(s.settleStatus, settle);
    QJsonObject object = QJsonDocument::fromJson(order).object();
    compareJsonReading(object);
    // With both verdicts sent, as the service does, the list reads the row
    // without the process lists: the texts must come out the same.
    object.insert("hasgy", true);
    object.insert("hasprice", false);
    compareJsonReading(object);
}

void TestOrderRowStatus::rowStyles()
{
    // A full row: processes, prices complete, partly printed, settled by flag.
    {
        QTableWidgetItem process("款A"), print("3"), price("NO-1"), settle("2024-03-01");
        // Neither hasgy nor hasprice is sent, so both the process and the price state are worked
        // out from the list.
        const OrderRowStatus s = computeOrderRowStatus(
            orderFrom(R"({"bcpgy":[{"measure":"计件方式","price":"1"}],"printstatus":"部分打印","settled":true})"));
        applyOrderRowStatus(&process, &print, &price, &settle, s);

        QCOMPARE(background(process), QColor(231, 248, 246));
        QCOMPARE(process.foreground().color(), QColor(40, 184, 161));
        // Each tooltip starts with the cell's own text, then a blank line, the state, and a line
        // explaining the colour.
        QCOMPARE(process.toolTip(), QStringLiteral("款A\n\n有工序\n青色：已设置工序"));
        QCOMPARE(background(print), QColor(252, 246, 236));
        QCOMPARE(print.toolTip(), QStringLiteral("3\n\n部分打印\n橙色：部分扎号已打印"));
        QCOMPARE(background(price), QColor(236, 245, 255));
        QCOMPARE(price.foreground().color(), QColor(64, 158, 255));
        QCOMPARE(price.toolTip(), QStringLiteral("NO-1\n\n工价齐\n蓝色：计件工序工价已填写完整"));
        QCOMPARE(background(settle), QColor(232, 245, 233));
        QCOMPARE(settle.foreground().color(), QColor(46, 125, 50));
        QCOMPARE(settle.toolTip(), QStringLiteral("2024-03-01\n\n已结算\n深绿色：登记已全部结算"));
    }
    // No processes: plain cells keep their colours, the price cell is left alone.
    {
        QTableWidgetItem process("款B"), print("1"), price("NO-2"), settle("d");
        // A colour set beforehand, so that any repainting of a plain state would show up.
        process.setBackground(QColor(1, 2, 3));
        // The list holds an unpriced process, but hasgy false switches the price state off, so the
        // price cell must get neither tooltip nor colour.
        const OrderRowStatus s = computeOrderRowStatus(
            orderFrom(R"({"hasgy":false,"bcpgy":[{"measure":"计件方式","price":""}],"printstatus":"?"})"));
        applyOrderRowStatus(&process, &print, &price, &settle, s);
        QCOMPARE(background(process), QColor(1, 2, 3));
        QCOMPARE(process.toolTip(), QStringLiteral("款B\n\n无工序\n灰色：尚未设置工序"));
        QVERIFY(!print.data(Qt::BackgroundRole).isValid());
        QCOMPARE(print.toolTip(), QStringLiteral("1\n\n未打印\n灰色：尚未打印扎号"));
        QVERIFY(price.toolTip().isEmpty());
        QVERIFY(!price.data(Qt::BackgroundRole).isValid());
        QCOMPARE(settle.toolTip(), QStringLiteral("d\n\n未结算\n灰色：登记尚未结算"));
    }
    // Missing prices show on the price cell; null cells are skipped.
    {
        QTableWidgetItem price("NO-3");
        // A price of blanks alone counts as not filled in. The process sits in cpgf, the list the
        // other tables leave empty.
        const OrderRowStatus s = computeOrderRowStatus(orderFrom(R"({"cpgf":[{"measure":"计件方式","price":" "}]})"));
        applyOrderRowStatus(nullptr, nullptr, &price, nullptr, s);
        QCOMPARE(price.toolTip(), QStringLiteral("NO-3\n\n缺工价\n灰色：计件工序存在未填写工价"));
        QVERIFY(!price.data(Qt::BackgroundRole).isValid());
    }
    // Looks up directly the states that the rows above do not reach.
    QCOMPARE(printStateStyle(QStringLiteral("已打印")).background, QColor(248, 236, 250));
    QCOMPARE(printStateStyle(QStringLiteral("已打印")).foreground, QColor(156, 39, 176));
    QCOMPARE(settleStateStyle(QStringLiteral("部分结算")).foreground, QColor(230, 162, 60));
}

void TestOrderRowStatus::progressBands_data()
{
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("actual");
    QTest::addColumn<QColor>("expected");

    // The lower bound of each band belongs to it: 40 of 50 is exactly 0.8 and gets the second
    // colour, while 39 of 50 is 0.78 and drops to the third.
    QTest::newRow("over") << 60 << 50 << QColor(220, 255, 220);
    QTest::newRow("exactly 1.0") << 50 << 50 << QColor(220, 255, 220);
    QTest::newRow("0.98") << 49 << 50 << QColor(240, 255, 240);
    QTest::newRow("exactly 0.8") << 40 << 50 << QColor(240, 255, 240);
    QTest::newRow("0.78") << 39 << 50 << QColor(255, 255, 220);
    QTest::newRow("exactly 0.5") << 25 << 50 << QColor(255, 255, 220);
    QTest::newRow("0.48") << 24 << 50 << QColor(255, 240, 240);
    // Zero finished is still coloured; the colour is left out only when the divisor is zero.
    QTest::newRow("nothing finished") << 0 << 50 << QColor(255, 240, 240);
}

void TestOrderRowStatus::progressBands()
{
    QFETCH(int, finished);
    QFETCH(int, actual);
    QFETCH(QColor, expected);
    // The same bands serve both cells: finished against cut, and cut against needed.
    QTableWidgetItem finishedCell(QString::number(finished)), actualCell(QString::number(actual));
    // The cut count is also passed as the needed count, so the second cell stands at 1.0 and must
    // show the top band in every row.
    applyProgressColours(&finishedCell, &actualCell, finished, actual, actual);
    QCOMPARE(background(finishedCell), expected);
    QCOMPARE(background(actualCell), QColor(220, 255, 220));

    QTableWidgetItem a(QStringLiteral("x")), b(QStringLiteral("y"));
    // The row's numbers move one place along: finished becomes the cut count and actual the needed
    // count, so the expected colour now belongs to the second cell.
    applyProgressColours(&a, &b, 0, finished, actual);
    QCOMPARE(background(b), expected);
}

void TestOrderRowStatus::progressTooltips_data()
{
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("actual");
    QTest::addColumn<int>("needed");
    QTest::addColumn<QString>("finishedTip");
    QTest::addColumn<QString>("actualTip");

    // The cells use different divisors: 45 / 50 gives 90.0%, and 50 / 100 gives 50.0%, which just
    // reaches the third band.
    QTest::newRow("45 of 50 of 100") << 45 << 50 << 100
                                     << "45\n\n成品 45 / 实裁 50（完成度 90.0%）\n浅绿色：完成度80%以上"
                                     << "50\n\n实裁 50 / 需裁 100（裁床进度 50.0%）\n浅黄色：裁床进度50%以上";
    // Percentages are not capped at 100, and they are rounded to one decimal: 50 / 120 is 41.66…,
    // shown as 41.7%.
    QTest::newRow("60 of 50 of 120") << 60 << 50 << 120
                                     << "60\n\n成品 60 / 实裁 50（完成度 120.0%）\n绿色：成品已达到或超过实裁数量"
                                     << "50\n\n实裁 50 / 需裁 120（裁床进度 41.7%）\n浅红色：裁床进度不足50%";
    // With both divisors zero the tooltips give the bare quantity and say why there is no colour,
    // instead of a percentage.
    QTest::newRow("nothing cut, nothing needed") << 7 << 0 << 0 << "7\n\n成品数量：7\n实裁为0，暂不显示进度颜色"
                                                 << "0\n\n实裁数量：0\n需裁未设置，暂不显示进度颜色";
    QTest::newRow("cut all that was needed")
        << 10 << 30 << 30 << "10\n\n成品 10 / 实裁 30（完成度 33.3%）\n浅红色：完成度不足50%"
        << "30\n\n实裁 30 / 需裁 30（裁床进度 100.0%）\n绿色：实裁已达到或超过需裁数量";
}

void TestOrderRowStatus::progressTooltips()
{
    QFETCH(int, finished);
    QFETCH(int, actual);
    QFETCH(int, needed);
    QFETCH(QString, finishedTip);
    QFETCH(QString, actualTip);

    QTableWidgetItem finishedCell(QString::number(finished)), actualCell(QString::number(actual));
    // Not one of the band colours, so a cell that was painted can be told from one left alone.
    const QColor untouched(12, 34, 56);
    finishedCell.setBackground(untouched);
    actualCell.setBackground(untouched);
    applyProgressColours(&finishedCell, &actualCell, finished, actual, needed);
    QCOMPARE(finishedCell.data(Qt::ToolTipRole).toString(), finishedTip);
    QCOMPARE(actualCell.data(Qt::ToolTipRole).toString(), actualTip);
    // Without a divisor the cell keeps whatever colour it had.
    if (actual == 0)
        QCOMPARE(background(finishedCell), untouched);
    if (needed == 0)
        QCOMPARE(background(actualCell), untouched);
}

void TestOrderRowStatus::recordReadsLooseShapes()
{
    // Mixes the types a field may arrive in: a number for a text id, text with blanks for a count,
    // null, and locks as booleans, numbers and text.
    const QJsonObject obj = QJsonDocument::fromJson(R"({
        "_id":"a1","id":1024,"style":"T恤","batch":3,"num":"120","actualnum":" 60 ","lastzgynum":null,
        "progress":150,"lockorder":true,"lockcutting":"1","lockregister":0,"stopregister":"false",
        "bcpgy":[{"measure":"计件方式"}],"printstatus":"已打印","settled":1})")
                                .object();
    const OrderRecord r = OrderRecord::fromJson(obj);
    QCOMPARE(r._id, QStringLiteral("a1"));
    QCOMPARE(r.id, QStringLiteral("1024"));
    QCOMPARE(r.batch, QStringLiteral("3"));
    // QCOMPARE needs both sides to be of the same type, hence the qint64 around the literal.
    QCOMPARE(r.num, qint64(120));
    QCOMPARE(r.actualnum, qint64(60));
    QCOMPARE(r.lastzgynum, qint64(0));
    QCOMPARE(orderCountText(obj.value("lastzgynum")), QStringLiteral("0"));
    // A key that is absent gives an undefined value, which is not the same as null; both must come
    // out as "0".
    QCOMPARE(orderCountText(obj.value("missing")), QStringLiteral("0"));
    // Progress is held within 0 to 100: the 150 sent above becomes 100, and -5 in the next check
    // becomes 0.
    QCOMPARE(r.progress, 100);
    QCOMPARE(OrderRecord::fromJson(QJsonObject { { "progress", -5 } }).progress, 0);
    // True and the text "1" set a lock, while 0 and the text "false" do not, so two of the four
    // names appear, joined by a comma and a blank.
    QCOMPARE(r.lockText(), QStringLiteral("订单, 裁床"));
    QCOMPARE(OrderRecord().lockText(), QStringLiteral("正常"));
    QVERIFY(r.settled);
    QCOMPARE(r.bcpgy.size(), 1);
    QVERIFY(r.customer.isEmpty());

    // Writing and reading back is compared with the record, not with the source object, because
    // the first reading has already normalised the loose values.
    const OrderRecord again = OrderRecord::fromJson(r.toJson());
    QCOMPARE(again.id, r.id);
    QCOMPARE(again.num, r.num);
    QCOMPARE(again.lockText(), r.lockText());
    QCOMPARE(again.printstatus, r.printstatus);
}

TESS_TEST_MAIN(TestOrderRowStatus)
#include "tst_orderrowstatus.moc"
