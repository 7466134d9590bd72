// Wage months and the settlement request, without windows or network.

#include "testenv.h"
#include "wages/monthsettleform.h"
#include "records/settlerequest.h"
#include "records/wagemonth.h"

#include <QJsonArray>
#include <QtTest>

// Checks the bounds of wage months, the settlement request's body and texts, the status word of a
// wage row and the format of money by calling plain functions and a value type. Three of the tests
// are driven by tables: a _data slot declares typed columns and fills rows, and the slot of the
// same name runs once for each row. The two halves meet by column name and type at run time, so a
// change to one needs the same change in the other. The tests share no state.
class TestWageRules : public QObject
{
    Q_OBJECT

private slots:
    // Both ends of a range are included, and the previous month ends the day before the current
    // one starts. With start day 26 on 13 Dec the current month is 26 Nov to 25 Dec, so the
    // previous one must stop at 25 Nov.
    void wageMonths_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("curStart");
        QTest::addColumn<QDate>("curEnd");
        QTest::addColumn<QDate>("prevStart");
        QTest::addColumn<QDate>("prevEnd");
        QTest::newRow("26 on 13 Dec") << QDate(2026, 12, 13) << 26 << QDate(2026, 11, 26) << QDate(2026, 12, 25)
                                      << QDate(2026, 10, 26) << QDate(2026, 11, 25);
        QTest::newRow("26 on 28 Dec, over the year end")
            << QDate(2026, 12, 28) << 26 << QDate(2026, 12, 26) << QDate(2027, 1, 25) << QDate(2026, 11, 26)
            << QDate(2026, 12, 25);
        // The start day itself already belongs to the new month; a comparison off by one would
        // still give 26 Nov to 25 Dec here.
        QTest::newRow("26 on 26 Dec") << QDate(2026, 12, 26) << 26 << QDate(2026, 12, 26) << QDate(2027, 1, 25)
                                      << QDate(2026, 11, 26) << QDate(2026, 12, 25);
        QTest::newRow("26 on 5 Jan") << QDate(2027, 1, 5) << 26 << QDate(2026, 12, 26) << QDate(2027, 1, 25)
                                     << QDate(2026, 11, 26) << QDate(2026, 12, 25);
        // 2028 is a leap year, so the month must end on the 29th, and the one before it on the
        // 31st.
        QTest::newRow("1: calendar month, February") << QDate(2028, 2, 29) << 1 << QDate(2028, 2, 1)
                                                     << QDate(2028, 2, 29) << QDate(2028, 1, 1) << QDate(2028, 1, 31);
        QTest::newRow("1: calendar month, January") << QDate(2027, 1, 1) << 1 << QDate(2027, 1, 1) << QDate(2027, 1, 31)
                                                    << QDate(2026, 12, 1) << QDate(2026, 12, 31);
        QTest::newRow("28 on the 31st") << QDate(2027, 3, 31) << 28 << QDate(2027, 3, 28) << QDate(2027, 4, 27)
                                        << QDate(2027, 2, 28) << QDate(2027, 3, 27);
        // 28 is the last day that every month has. An unlimited 31 would look for a start on 31
        // Feb, so the expected dates equal those of the row above.
        QTest::newRow("stored 31 counts as 28") << QDate(2027, 3, 30) << 31 << QDate(2027, 3, 28) << QDate(2027, 4, 27)
                                                << QDate(2027, 2, 28) << QDate(2027, 3, 27);
        QTest::newRow("stored 0 counts as 1") << QDate(2027, 3, 30) << 0 << QDate(2027, 3, 1) << QDate(2027, 3, 31)
                                              << QDate(2027, 2, 1) << QDate(2027, 2, 28);
    }
    void wageMonths()
    {
        QFETCH(QDate, today);
        QFETCH(int, day);
        QFETCH(QDate, curStart);
        QFETCH(QDate, curEnd);
        QFETCH(QDate, prevStart);
        QFETCH(QDate, prevEnd);
        QCOMPARE(currentWageMonth(today, day), DateRange(curStart, curEnd));
        QCOMPARE(previousWageMonth(today, day), DateRange(prevStart, prevEnd));
    }

    // An empty idKey means that the body may hold none of the three id lists. The variant travels
    // as int, which Qt's meta types know without registration, and is cast back in
    // requestVariants().
    void requestVariants_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idKey");
        QTest::addColumn<bool>("hasRange");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("question");
        using V = SettleRequest::Variant;
        QTest::newRow("all workers") << int(V::RangeAllWorkers) << QStringList() << QString() << QString() << true
                                     << "03/26至04/25"
                                     << "确定要结算从 03/26 到 04/25 的全部 7 名员工工资吗？";
        // The ids go into the body, yet the question still counts rowCount, 7, and not the single
        // id.
        QTest::newRow("all shown workers")
            << int(V::RangeAllWorkers) << QStringList { "w1" } << QString() << "workerIds" << true << "03/26至04/25"
            << "确定要结算从 03/26 到 04/25 的全部 7 名员工工资吗？";
        // Here the question counts the ids, 2, although rowCount is 7.
        QTest::newRow("chosen workers") << int(V::RangeChosenWorkers) << QStringList { "w1", "w2" } << QString()
                                        << "workerIds" << true << "03/26至04/25"
                                        << "确定要结算选中的 2 名员工从 03/26 到 04/25 的工资吗？";
        // This remark spells out the years; the short form of the rows above would hide that the
        // range runs from 2026 into 2027.
        QTest::newRow("older page range")
            << int(V::RangeOlderPage) << QStringList() << QString() << QString() << true << "2026-03-26至2027-04-25"
            << "确定要结算从2026-03-26到2027-04-25的登记工资吗？";
        QTest::newRow("older page records") << int(V::RecordsOlderPage) << QStringList { "r1" } << "赵小红"
                                            << "recordIds" << false << "赵小红选择结算"
                                            << "确定要结算选中的 1 条记录吗？";
        QTest::newRow("older page records, nobody")
            << int(V::RecordsOlderPage) << QStringList { "r1" } << QString() << "recordIds" << false << "选择结算"
            << "确定要结算选中的 1 条记录吗？";
        QTest::newRow("details records") << int(V::RecordsDetails) << QStringList { "r1", "r2", "r3" } << "钱多多"
                                         << "recordIds" << false << "钱多多选择结算"
                                         << "确定要结算选中的 3 条记录吗？";
        QTest::newRow("orders, empty remark") << int(V::ChosenOrders) << QStringList { "o1" } << QString() << "orderIds"
                                              << false << QString() << "确定要结算选中的 1 个订单吗？";
    }
    void requestVariants()
    {
        QFETCH(int, variant);
        QFETCH(QStringList, ids);
        QFETCH(QString, name);
        QFETCH(QString, idKey);
        QFETCH(bool, hasRange);
        QFETCH(QString, desc);
        QFETCH(QString, question);
        // Dates and rowCount are filled for every variant, so a body without dates proves that the
        // variant left them out, not that they were missing.
        SettleRequest r;
        r.variant = SettleRequest::Variant(variant);
        r.belongId = QStringLiteral("f-1");
        r.work = QStringLiteral("陈厂长");
        r.workId = QStringLiteral("u-1");
        r.startDate = QDate(2026, 3, 26);
        r.endDate = QDate(2027, 4, 25);
        r.ids = ids;
        r.name = name;
        r.rowCount = 7;
        QCOMPARE(r.emptySelectionText(), QString());
        QCOMPARE(r.question(), question);
        const QJsonObject body = r.toJson();
        QCOMPARE(body.value("desc").toString(), desc);
        QCOMPARE(body.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(body.value("work").toString(), QStringLiteral("陈厂长"));
        QCOMPARE(body.value("workid").toString(), QStringLiteral("u-1"));
        QCOMPARE(body.contains("startDate"), hasRange);
        QCOMPARE(body.contains("endDate"), hasRange);
        if (hasRange) {
            QCOMPARE(body.value("startDate").toString(), QStringLiteral("2026-03-26"));
            QCOMPARE(body.value("endDate").toString(), QStringLiteral("2027-04-25"));
        }
        // Collecting all the id keys found makes a body with a second, unwanted list fail as well
        // as one with the wrong list.
        QStringList idKeys;
        for (const char *k : { "workerIds", "recordIds", "orderIds" })
            if (body.contains(QLatin1String(k)))
                idKeys << QLatin1String(k);
        QCOMPARE(idKeys, idKey.isEmpty() ? QStringList() : QStringList { idKey });
        if (!idKey.isEmpty())
            QCOMPARE(body.value(idKey).toArray(), QJsonArray::fromStringList(ids));
        // queryTime goes out only once it has been set. JSON numbers are read back as doubles,
        // which hold 1700000000 exactly.
        QVERIFY(!body.contains("queryTime"));
        r.queryTime = 1700000000;
        QCOMPARE(r.toJson().value("queryTime").toDouble(), 1700000000.0);
    }

    // One request is reused with only its variant changed, so ids stays empty throughout. An empty
    // text means that the request may go ahead.
    void nothingChosenStopsBeforeSending()
    {
        using V = SettleRequest::Variant;
        SettleRequest r;
        r.variant = V::RangeAllWorkers;
        QCOMPARE(r.emptySelectionText(), QStringLiteral("暂无需要结算的数据"));
        r.variant = V::RangeChosenWorkers;
        QCOMPARE(r.emptySelectionText(), QStringLiteral("请选择要结算的员工"));
        // And should it be sent anyway, it still never carries an empty list.
        QVERIFY(!r.toJson().contains("workerIds"));
        r.variant = V::RecordsDetails;
        QCOMPARE(r.emptySelectionText(), QStringLiteral("请至少选择一条记录进行结算"));
        r.variant = V::ChosenOrders;
        QCOMPARE(r.emptySelectionText(), QStringLiteral("请至少选择一个订单进行结算"));
        // A range from the older page doesn't depend on a selection, so an empty list doesn't stop
        // it.
        r.variant = V::RangeOlderPage;
        QCOMPARE(r.emptySelectionText(), QString());
    }

    // The amount alone decides: above 0 is 待结算, and 0 or less is 已结清, whatever the counts say. So
    // 0 with 3 entries is settled, while 0.5 with none is waiting.
    void statusAndMoney_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("status");
        QTest::newRow("waiting") << QJsonObject { { "unsettledAmount", 12.5 }, { "unsettledCount", 2 } } << "待结算";
        QTest::newRow("all settled") << QJsonObject { { "unsettledAmount", 0 }, { "unsettledCount", 0 } } << "已结清";
        QTest::newRow("a deduction nets below 0")
            << QJsonObject { { "unsettledAmount", -20 }, { "unsettledCount", 1 } } << "已结清";
        QTest::newRow("salaried pieces worth 0")
            << QJsonObject { { "unsettledAmount", 0 }, { "unsettledCount", 3 } } << "已结清";
        QTest::newRow("no count, negative") << QJsonObject { { "unsettledAmount", -5 } } << "已结清";
        QTest::newRow("no count, pieces waiting")
            << QJsonObject { { "unsettledAmount", 0 }, { "unsettledNum", 4 } } << "已结清";
        QTest::newRow("waiting, no entry counted")
            << QJsonObject { { "unsettledAmount", 0.5 }, { "unsettledCount", 0 } } << "待结算";
    }
    void statusAndMoney()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, status);
        QCOMPARE(wageRowStatus(row), status);
    }

    void moneyHasTwoDecimals()
    {
        QCOMPARE(wageMoneyText(QJsonValue(1234567.891)), QStringLiteral("1234567.89"));
        QCOMPARE(wageMoneyText(QJsonValue(0.05)), QStringLiteral("0.05"));
        // Qt's default number format keeps six significant digits and would give 1.23457e+10 here.
        QCOMPARE(wageMoneyText(QJsonValue(12345678901.5)), QStringLiteral("12345678901.50"));
        // Plain fixed formatting would keep the sign and give -0.00.
        QCOMPARE(wageMoneyText(QJsonValue(-0.001)), QStringLiteral("0.00"));
        QCOMPARE(wageMoneyText(QJsonValue(-3.456)), QStringLiteral("-3.46"));
    }
};

// The class stands in a .cpp file, so moc's output has to be included after it; without that the
// members Q_OBJECT declares have no definition.
TESS_TEST_MAIN(TestWageRules)
#include "tst_wagerules.moc"
