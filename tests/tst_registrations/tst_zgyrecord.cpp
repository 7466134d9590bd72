// The registration record, its amount rule and the column-visibility rules,
// called directly with tables of cases.

#include "base/settings.h"
#include "common/selectzgyitemshow.h"
#include "common/zgycolumns.h"
#include "records/zgyrecord.h"
#include "testenv.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QTableWidget>

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestZgyRecord : public QObject
{
    Q_OBJECT

private slots:
    void amount_data();
    void amount();
    void amountCellText_data();
    void amountCellText();
    void recordReadsTextsOnly();
    void columnRules_data();
    void columnRules();
    void chooserWritesEachToggle();
};

void TestZgyRecord::amount_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<double>("incomeFirst");
    QTest::addColumn<double>("storedTotal");

    QTest::newRow("piece 1.5 x 20") << QByteArray(R"({"measure":"计件方式","price":"1.5","num":"20"})") << 30.0 << 30.0;
    QTest::newRow("hourly 18 x 7.5") << QByteArray(R"({"measure":"计时方式","wage":"18","duration":"7.5"})") << 135.0
                                     << 135.0;
    QTest::newRow("salaried is 0 whatever is stored")
        << QByteArray(R"({"measure":"月薪人员","price":"3","num":"4","sumup":"99","income":50})") << 0.0 << 0.0;
    QTest::newRow("per bed: income first vs stored total")
        << QByteArray(R"({"measure":"按床收费","income":80,"sumup":"60"})") << 80.0 << 60.0;
    QTest::newRow("unknown measure, income 0")
        << QByteArray(R"({"measure":"其它","income":0,"sumup":"45.5"})") << 45.5 << 45.5;
    QTest::newRow("missing measure and income") << QByteArray(R"({"sumup":"45.5"})") << 45.5 << 45.5;
    QTest::newRow("price as a JSON number")
        << QByteArray(R"({"measure":"计件方式","price":1.5,"num":"20"})") << 0.0 << 0.0;
    QTest::newRow("income as text is no income")
        << QByteArray(R"({"measure":"按床收费","income":"80","sumup":"60"})") << 60.0 << 60.0;
    QTest::newRow("trailing blank in the measure takes the fallback")
        << QByteArray(R"({"measure":"计件方式 ","price":"2","num":"3","sumup":"7"})") << 7.0 << 7.0;
    QTest::newRow("blanks around numbers")
        << QByteArray(R"({"measure":"计件方式","price":" 2.5 ","num":"4 "})") << 10.0 << 10.0;
    QTest::newRow("not a number counts 0")
        << QByteArray(R"({"measure":"计时方式","wage":"abc","duration":"3"})") << 0.0 << 0.0;
}

void TestZgyRecord::amount()
{
    QFETCH(QByteArray, record);
    QFETCH(double, incomeFirst);
    QFETCH(double, storedTotal);
    const QJsonObject obj = json(record.constData());
    QVERIFY(!obj.isEmpty());
    QCOMPARE(computeZgyAmount(obj, ZgyAmountFallback::IncomeFirst), incomeFirst);
    QCOMPARE(computeZgyAmount(obj, ZgyAmountFallback::StoredTotal), storedTotal);
}

void TestZgyRecord::amountCellText_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("hourly 12.5 x 2") << QByteArray(R"({"measure":"计时方式","wage":"12.5","duration":"2"})") << "25.00";
    QTest::newRow("piece 0.35 x 30") << QByteArray(R"({"measure":"计件方式","price":"0.35","num":"30"})") << "10.50";
    QTest::newRow("per bed shows sumup as sent") << QByteArray(R"({"measure":"按床收费","sumup":"120.5"})") << "120.5";
    QTest::newRow("salaried") << QByteArray(R"({"measure":"月薪人员","sumup":"300"})") << "0.00";
    QTest::newRow("large, never exponent")
        << QByteArray(R"({"measure":"计件方式","price":"1234567","num":"1"})") << "1234567.00";
}

void TestZgyRecord::amountCellText()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, text);
    QCOMPARE(zgyAmountCellText(json(record.constData())), text);
}

void TestZgyRecord::recordReadsTextsOnly()
{
    const ZgyRecord r = ZgyRecord::fromJson(json(R"({"_id":"r1","price":1.5,"num":"20","bundle":"全部",
        "size":"全部","colour":"全部","income":12.5,"status":"已结算","date":"2026-03-05 10:11:12"})"));
    QCOMPARE(r._id, QStringLiteral("r1"));
    QCOMPARE(r.price, QString()); // a number where text is expected reads empty
    QCOMPARE(r.num, QStringLiteral("20"));
    QVERIFY(r.isWholeCutting());
    QVERIFY(!r.settled);
    QCOMPARE(r.settledText(), QStringLiteral("未结算"));
    QVERIFY(r.statusSettled());
    QCOMPARE(r.income, 12.5);
    QVERIFY(r.updatename.isEmpty() && r.updatedate.isEmpty() && r.updatereason.isEmpty());

    ZgyRecord s = r;
    s.settled = true;
    s.price = QStringLiteral("0.8");
    const ZgyRecord back = ZgyRecord::fromJson(s.toJson());
    QCOMPARE(back.price, QStringLiteral("0.8"));
    QVERIFY(back.settled);
    QCOMPARE(back.settledText(), QStringLiteral("已结算"));
    QCOMPARE(back.date, r.date);
    QVERIFY(s.toJson().value("num").isString());
}

void TestZgyRecord::columnRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("ticked");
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
    if (unset)
        SetInidate(key, QVariant());
    else
        SetInidate(key, stored);

    QTableWidget table(0, kZgyColumnCount);
    applyZgyColumnVisibility(&table);
    QCOMPARE(!table.isColumnHidden(15), shown);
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
    for (const QString &k : keys)
        SetInidate(k, QStringLiteral("1"));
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

    boxes.at(14)->setChecked(true); // ticking an unset box writes "1"
    QCOMPARE(GetInidate(keys.at(14)), QStringLiteral("1"));
    boxes.at(2)->setChecked(false);
    QCOMPARE(GetInidate(keys.at(2)), QStringLiteral("0"));
    boxes.at(2)->setChecked(true);
    boxes.at(2)->setChecked(false); // tick then untick in one run leaves "0"
    QCOMPARE(GetInidate(keys.at(2)), QStringLiteral("0"));

    QTableWidget table(0, kZgyColumnCount);
    applyZgyColumnVisibility(&table);
    QVERIFY(table.isColumnHidden(3)); // 编号
    QVERIFY(table.isColumnHidden(14)); // 时长
    QVERIFY(!table.isColumnHidden(15)); // 时薪
    QVERIFY(!table.isColumnHidden(1));
}

TESS_TEST_MAIN(TestZgyRecord)
#include "tst_zgyrecord.moc"
