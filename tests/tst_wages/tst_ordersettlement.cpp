// Settlement by order against the loopback test server: the range it asks
// for, the rows it ticks, what it settles and removes, and what the user
// reads at each outcome.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "httpclienttestaccess.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/allwageform.h"
#include "wages/monthsettleform.h"
#include "wages/ordersettlementform.h"

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The paths serve twice: a reply is scripted under one, and requests are counted under the same
// one. Comparing the count of kList with that of kSearch is how a test tells a date range load
// from a keyword search.
const QString kList = QStringLiteral("/admin/getorderforsettle");
const QString kSearch = QStringLiteral("/admin/searchorder");
const QString kSettle = QStringLiteral("/admin/settlerecords");
const QString kRemove = QStringLiteral("/admin/removeorder");
const QString kRecords = QStringLiteral("/admin/getsettlements");

// Here "_id" is the key sent back when settling or removing, while "id" is the order number shown
// in the table. Passing QJsonValue::Undefined as actualnum gives an order without that key, which
// differs from a null value.
QJsonObject order(const QString &id, const QString &number, const QJsonValue &actualnum = 120)
{
    QJsonObject o { { "_id", id }, { "id", number }, { "style", "风衣" }, { "batch", "3" }, { "content", "S:1 M:2" },
        { "work", "陈厂长" }, { "time", "2025-03-02 10:11:12" } };
    if (!actualnum.isUndefined())
        o.insert("actualnum", actualnum);
    return o;
}

// The default list for open(). Tests that use it count on three rows in this order, with the ids
// o-1 to o-3.
QJsonObject threeOrders()
{
    return TestServer::ok(QJsonArray { order("o-1", "A-1"), order("o-2", "A-2"), order("o-3", "A-3") });
}

// An element that is not a string becomes an empty text here, so an id sent with the wrong type
// shows up as a mismatch in the comparison.
QStringList texts(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &v : array)
        out << v.toString();
    return out;
}

} // namespace

// One server and one timer live for the whole run, while the form is made anew by open() and
// destroyed in cleanup(). A test scripts its special replies first or after open(), acts on the
// form, then compares what the server received with the boxes UiSeam recorded.
class TestOrderSettlement : public QObject
{
    Q_OBJECT

    TestServer server;
    // Null until open() is called, and null again after cleanup(). The tests of the range function
    // and of the wage pages leave it null.
    std::unique_ptr<OrderSettlementForm> form;
    // It has to be a timer: a modal exec() blocks the test's own code, but its nested event loop
    // still delivers timeouts.
    QTimer modalCloser;
    QStringList modalsSeen;

    // The reply is scripted before the form exists, because the form asks for its list without a
    // click. On return one list request has been counted and the window is enabled again, so a
    // later count of 2 means exactly one reload.
    void open(const QJsonObject &first = threeOrders())
    {
        server.scriptJson("POST", kList, first);
        form = std::make_unique<OrderSettlementForm>();
        form->show();
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_VERIFY(form->isEnabled());
    }
    // The three lookups go by object name, so renaming a widget in the form makes them return null
    // and the tests that use it crash or fail.
    QTableWidget *table() { return form->findChild<QTableWidget *>("tableWidget"); }
    QDateEdit *dateEdit(const char *name) { return form->findChild<QDateEdit *>(name); }
    QLineEdit *lineEdit(const char *name) { return form->findChild<QLineEdit *>(name); }
    // Gives one mark per row, top to bottom, from the check state of column 0. Every row therefore
    // needs an item in that column. For three rows with the last unticked the result is x, x, -.
    QStringList ticks()
    {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r)
            out << (table()->item(r, 0)->checkState() == Qt::Checked ? QStringLiteral("x") : QStringLiteral("-"));
        return out;
    }
    void clickSettle()
    {
        // The answer must be queued before the click, since the confirmation is asked while
        // click() is still running. If the form shows a hint instead of asking, clearRecords()
        // drops what was queued.
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中订单"))->click();
    }

private slots:
    // Runs once, before all tests. The user logged in here comes back in later checks: "u-1" as
    // workid, the name as work and "f-1" as belong_id, so a change here must be carried over to
    // them.
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // Only a reply held on purpose meets a time-out; each such case sets
        // its own.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" } });
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), QStringLiteral("false"));
        // The settlement list opens modally after a settlement: close it as
        // the user does and note that it came.
        modalCloser.setInterval(20);
        // Other modal windows are left alone, so an unexpected one is not silently closed. Closing
        // the list also ends its exec(), which lets the code that opened it go on.
        connect(&modalCloser, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->inherits("SettlementRecord")) {
                modalsSeen << QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        modalCloser.start();
    }
    // Runs before each test function and again before each data row. The reply for the settlement
    // list is scripted after clear(), which would otherwise drop it, so that the list can load
    // wherever a test makes it open.
    void init()
    {
        server.clear();
        server.scriptJson(
            "POST", kRecords, QJsonObject { { "status", 1 }, { "settlements", QJsonArray() }, { "total", 0 } });
        UiSeam::clearRecords();
        modalsSeen.clear();
        // Some tests set the second limit to 1, which lets a request be sent a second time.
        // Putting it back to 0 keeps the exact request counts of the next test valid.
        Service::setTestLimits(120000, 0);
    }
    // Qt Test calls this after a failed check too, so a form from a broken test does not live on
    // and send requests into the next one.
    void cleanup() { form.reset(); }

    // The interesting rows are month ends. Two months before 31 May is 31 March, which exists. Two
    // months before 30 April would be 30 February, so the day falls back to 28, or to 29 in 2024.
    // The last row checks that the year goes back as well.
    void rangeStartsTwoMonthsBack_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        QTest::newRow("31 May") << QDate(2025, 5, 31) << QDate(2025, 3, 31);
        QTest::newRow("30 April") << QDate(2025, 4, 30) << QDate(2025, 2, 28);
        QTest::newRow("30 April, leap year") << QDate(2024, 4, 30) << QDate(2024, 2, 29);
        QTest::newRow("across the new year") << QDate(2025, 1, 15) << QDate(2024, 11, 15);
    }
    // The function takes today as an argument, so fixed dates can be tested here without touching
    // the clock. The end of the range is today itself.
    void rangeStartsTwoMonthsBack()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        const QPair<QDate, QDate> range = orderSettlementRange(today);
        QCOMPARE(range.first, start);
        QCOMPARE(range.second, today);
    }

    void opensWithTheRangeAndEveryRowTicked()
    {
        // The third row lacks its count and has a number where a text belongs. It must still
        // appear as a row, and must not stop the two before it from loading.
        QJsonObject odd = order("o-3", "A-3", QJsonValue::Undefined);
        odd.insert("style", 17); // not a text
        open(TestServer::ok(QJsonArray { order("o-1", "A-1"), order("o-2", "A-2", 4500), odd }));
        QCOMPARE(form->windowTitle(), QStringLiteral("按订单结算"));
        QVERIFY(form->isWindow());
        const QJsonObject sent = server.requests(kList).first().json();
        // The expected dates come from the same function the data test above pins down, so this
        // part checks just that the form passes them on, in the format yyyy-MM-dd.
        const QPair<QDate, QDate> range = orderSettlementRange(Clock::today());
        QCOMPARE(sent.value("startDate").toString(), range.first.toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("endDate").toString(), range.second.toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QVERIFY(!sent.contains("keywords"));

        QTableWidget *t = table();
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(ticks(), QStringList({ "x", "x", "x" }));
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(t->item(2, 0)->text(), QStringLiteral("3"));
        QStringList row;
        // Column 0 carries the tick and the row number counted from 1, so the order's own fields
        // start at column 1. The second row is used because its count of 4500 differs from the
        // default and shows that no thousands separator is added.
        for (int c = 1; c <= 7; ++c)
            row << t->item(1, c)->text();
        QCOMPARE(row, QStringList({ "风衣", "A-2", "3", "4500", "S:1 M:2", "陈厂长", "2025-03-02 10:11:12" }));
        QCOMPARE(t->item(2, 4)->text(), QStringLiteral("0")); // no "actualnum"
        // This asks for no item at all, which is stricter than an item with an empty text.
        for (int r = 0; r < 3; ++r)
            QVERIFY(!t->item(r, 8)); // "备注" stays empty
        // No widget per row; a fixed row height.
        QVERIFY(!t->cellWidget(0, 0));
        QCOMPARE(t->rowHeight(0), 30);
        QCOMPARE(t->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }

    // Each edit that would turn the range round drags the other date along. With the end at 31
    // March, a start of 10 April moves the end to 10 April. An end of 5 January then moves the
    // start to 5 January, so the query at the end covers a single day.
    void datesKeepTheirOrderWithoutReloading()
    {
        open();
        QDateEdit *start = dateEdit("dateEdit_start");
        QDateEdit *end = dateEdit("dateEdit_end");
        end->setDate(QDate(2025, 3, 31));
        start->setDate(QDate(2025, 4, 10)); // after the end: the end follows
        QCOMPARE(end->date(), QDate(2025, 4, 10));
        end->setDate(QDate(2025, 1, 5)); // before the start: the start follows
        QCOMPARE(start->date(), QDate(2025, 1, 5));
        // Three date changes and still the one request from open(): the list is read again when
        // the user presses the query button.
        QCOMPARE(server.count(kList), 1);

        TestHelpers::buttonByText(form.get(), QStringLiteral("查询订单"))->click();
        QTRY_COMPARE(server.count(kList), 2);
        const QJsonObject sent = server.requests(kList).last().json();
        QCOMPARE(sent.value("startDate").toString(), QStringLiteral("2025-01-05"));
        QCOMPARE(sent.value("endDate").toString(), QStringLiteral("2025-01-05"));
    }

    void keywordSearchAndBlankField()
    {
        open();
        server.scriptJson("POST", kSearch, TestServer::ok(QJsonArray { order("o-9", "B-9") }));
        QLineEdit *search = lineEdit("lineEdit_search");
        // The typed text ends in a space, and the request below must carry it trimmed. It also
        // looks like a month, yet it has to travel as a keyword and not be turned into dates.
        QTest::keyClicks(search, QStringLiteral("2025-03 "));
        QCOMPARE(server.count(kList), 1); // typing alone does not search
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE(server.count(kSearch), 1);
        QTRY_VERIFY(form->isEnabled());
        const QJsonObject sent = server.requests(kSearch).first().json();
        QCOMPARE(sent.value("keywords").toString(), QStringLiteral("2025-03"));
        // A search covers all dates: the keyword takes the place of the range. The opening request
        // is the reverse, with dates and no keyword.
        QVERIFY(!sent.contains("startDate"));
        QVERIFY(!sent.contains("endDate"));
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(table()->item(0, 2)->text(), QStringLiteral("B-9"));

        // Emptied: the range list again, once.
        search->clear();
        QTRY_COMPARE(server.count(kList), 2);
        QTRY_VERIFY(form->isEnabled());
        QCOMPARE(table()->rowCount(), 3);
        // Clearing the field must not send a search with an empty keyword, so this count stays at
        // 1 while the range list is read a second time.
        QCOMPARE(server.count(kSearch), 1);
    }

    // The second column is the start of the expected box, written as title, slash, text. The HTTP
    // 500 row stops after the colon because what follows there is not fixed by this test.
    void listOutcomes_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("没有权限")) << "错误/没有权限";
        QTest::newRow("no orders") << TestServer::Reply::json(TestServer::ok(QJsonArray()))
                                   << "提示/没有找到符合条件的订单数据";
        // The status says success, so the form has to look at the type of "data" as well. An
        // object in place of an array counts as an error and not as an empty list.
        QTest::newRow("data not a list") << TestServer::Reply::raw(R"({"status":1,"data":{"_id":"o-1"}})")
                                         << "错误/服务器返回的数据有误，请稍后再试";
        QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << "错误/网络请求失败: ";
        // Held past the time-out, then sent late.
        QTest::newRow("no answer in time") << TestServer::Reply::held(threeOrders()) << "错误/网络请求超时";
    }
    void listOutcomes()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(QString, shown);
        // Opening with three good rows first is what gives the later check for zero rows its
        // meaning: the failed query has to remove them.
        open();
        // The held reply's attempt times out once the server has it; every
        // other reply comes under the long limit.
        const HeldRepliesTimeOut timeOut(server);
        server.script("POST", kList, { reply });
        UiSeam::clearRecords();
        TestHelpers::buttonByText(form.get(), QStringLiteral("查询订单"))->click();
        QTRY_COMPARE(UiSeam::boxes().size(), 1);
        QVERIFY2(TestHelpers::boxTexts().first().startsWith(shown), qPrintable(TestHelpers::boxTexts().first()));
        QTRY_VERIFY(form->isEnabled());
        // Both the table and the list behind it are emptied, on errors as well as on an empty
        // result. Otherwise orders from the previous query could still be ticked and settled.
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(form->orders().isEmpty());
        // The late answer is let go after the form has reported its outcome. Waiting until nothing
        // is in flight gives a second box the chance to appear before they are counted.
        server.releaseDelayedReplies();
        QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
        QCOMPARE(UiSeam::boxes().size(), 1); // one box, whatever came late
    }

    void settlesTheTickedOrdersThenShowsTheRangeAndTheList()
    {
        open();
        // Keyword results on show: afterwards the range list comes back.
        server.scriptJson("POST", kSearch, TestServer::ok(QJsonArray { order("o-9", "B-9"), order("o-8", "B-8") }));
        lineEdit("lineEdit_search")->setText(QStringLiteral("B"));
        form->on_pushButton_search_clicked();
        QTRY_COMPARE(table()->rowCount(), 2);
        QTRY_VERIFY(form->isEnabled());
        server.scriptJson("POST", kSettle, TestServer::ok());
        UiSeam::clearRecords();
        clickSettle();
        QTRY_COMPARE(server.count(kSettle), 1);
        const QJsonObject sent = server.requests(kSettle).first().json();
        // The ids are those of the search results on show, in row order, and not those of the
        // three orders loaded at opening.
        QCOMPARE(texts(sent.value("orderIds").toArray()), QStringList({ "o-9", "o-8" }));
        // Comparing the QJsonValue tells an empty string from a missing key. With toString() both
        // would read as empty and a dropped "desc" would go unnoticed.
        QCOMPARE(sent.value("desc"), QJsonValue(QString())); // empty remark: ""
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(sent.value("work").toString(), QStringLiteral("陈厂长"));
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("u-1"));
        // Settling by order must be told by the order ids alone, so none of these other selection
        // keys may be in the request.
        for (const char *key : { "startDate", "endDate", "recordIds", "workerIds" })
            QVERIFY2(!sent.contains(key), key);
        QTRY_COMPARE(modalsSeen, QStringList { "SettlementRecord" });
        QTRY_COMPARE(server.count(kList), 2);
        QTRY_VERIFY(form->isEnabled());
        QCOMPARE(table()->rowCount(), 3);
        QCOMPARE(ticks(), QStringList({ "x", "x", "x" }));
        QCOMPARE(
            TestHelpers::boxTexts(), QStringList({ "确认结算/确定要结算选中的 2 个订单吗？", "成功/订单结算成功！" }));
        // The keyword stays in its field although the rows now come from the date range, so the
        // reload does not clear what the user typed.
        QCOMPARE(lineEdit("lineEdit_search")->text(), QStringLiteral("B"));
    }

    // Four rows are loaded and three stay ticked, but one of those has no id. The question must
    // therefore speak of 2 orders, the number really sent, and not of 3.
    void remarkAsTypedAndOnlyTickedIds()
    {
        QJsonObject noId = order("", "A-0");
        open(TestServer::ok(QJsonArray { order("o-1", "A-1"), noId, order("o-2", "A-2"), order("o-3", "A-3") }));
        table()->item(3, 0)->setCheckState(Qt::Unchecked);
        lineEdit("lineEdit_desc")->setText(QStringLiteral(" 三月 订单 "));
        server.scriptJson("POST", kSettle, TestServer::refused("订单已结算"));
        UiSeam::clearRecords();
        clickSettle();
        QTRY_COMPARE(server.count(kSettle), 1);
        const QJsonObject sent = server.requests(kSettle).first().json();
        // The row without an id is left out: never an empty id.
        QCOMPARE(texts(sent.value("orderIds").toArray()), QStringList({ "o-1", "o-2" }));
        // Unlike the search keyword, the remark keeps its leading and trailing spaces.
        QCOMPARE(sent.value("desc").toString(), QStringLiteral(" 三月 订单 "));
        QTRY_COMPARE(
            TestHelpers::boxTexts(), QStringList({ "确认结算/确定要结算选中的 2 个订单吗？", "错误/订单已结算" }));
        // Refused: the list and its ticks stay, nothing reloads.
        QTRY_VERIFY(form->isEnabled());
        QCOMPARE(ticks(), QStringList({ "x", "x", "x", "-" }));
        QCOMPARE(server.count(kList), 1);
        QVERIFY(modalsSeen.isEmpty());
    }

    // Two ways to reach zero ids: no row is ticked, or rows are ticked but none has an id. Both
    // must end in the same hint.
    void nothingToSettle_data()
    {
        QTest::addColumn<QJsonObject>("list");
        QTest::addColumn<bool>("untickAll");
        QTest::newRow("nothing ticked") << threeOrders() << true;
        QTest::newRow("only rows without an id")
            << TestServer::ok(QJsonArray { order("", "A-1"), order("", "A-2") }) << false;
    }
    void nothingToSettle()
    {
        QFETCH(QJsonObject, list);
        QFETCH(bool, untickAll);
        open(list);
        if (untickAll)
            TestHelpers::buttonByText(form.get(), QStringLiteral("取消全选"))->click();
        UiSeam::clearRecords();
        clickSettle();
        QCOMPARE(TestHelpers::boxTexts(), QStringList { "提示/请至少选择一个订单进行结算" });
        UiSeam::clearRecords();
        // Two yes answers are queued although no question is expected. If the form did ask, it
        // would be told to go on, and the extra boxes or the removal request would fail the
        // checks.
        UiSeam::setNextAnswer(true);
        UiSeam::setNextAnswer(true);
        form->batchDeleteSelectedOrders();
        QCOMPARE(TestHelpers::boxTexts(), QStringList { "提示/请先勾选要删除的订单" });
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(kSettle), 0);
        QCOMPARE(server.count(kRemove), 0);
    }

    void settlementBusyUntilItsFinalOutcome_data()
    {
        QTest::addColumn<QList<TestServer::Reply>>("replies");
        QTest::addColumn<bool>("retryHeld");
        QTest::addColumn<QString>("shown");
        // Counts the list requests including the one from open(), so 2 means a reload and 1 means
        // none. A booked or unknown outcome reloads, while a plain error leaves the list as it is.
        QTest::addColumn<int>("lists");
        // Answers are held: the first past its time-out, the retry's until
        // the held window is checked, and then sent or timed out.
        // The first attempt times out, its slower retry is booked.
        QTest::newRow("retry booked") << QList<TestServer::Reply> { TestServer::Reply::held(TestServer::ok()) } << true
                                      << "成功/订单结算成功！" << 2;
        // No answer to the last attempt: the outcome is unknown, and the list
        // shows what the service holds.
        const QString unknown = Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText();
        QTest::newRow("every attempt late")
            << QList<TestServer::Reply> { TestServer::Reply::held(TestServer::ok()) } << true << unknown << 2;
        QTest::newRow("connection dropped")
            << QList<TestServer::Reply> { TestServer::Reply::dropped() } << false << unknown << 2;
        // The 503 is also tried twice, as the final count shows, with the one scripted reply
        // serving both attempts. It is an answer from the service, so the user gets an error box
        // and not the unknown outcome.
        QTest::newRow("the service busy") << QList<TestServer::Reply> { TestServer::Reply::error(503) } << false
                                          << "错误/网络请求失败: " << 1;
    }
    void settlementBusyUntilItsFinalOutcome()
    {
        QFETCH(QList<TestServer::Reply>, replies);
        QFETCH(bool, retryHeld);
        QFETCH(QString, shown);
        QFETCH(int, lists);
        open();
        // A held first attempt times out once the server has it; a held
        // retry waits for the checks below.
        Service::setTestLimits(120000, 1);
        const HeldRepliesTimeOut timeOut(server, 1);
        server.script("POST", kSettle, replies);
        UiSeam::clearRecords();
        clickSettle();
        QPushButton *settle = TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中订单"));
        if (retryHeld) {
            // Past the first time-out, while the retry is on its way, the
            // window and the button are still held: no second booking.
            QTRY_COMPARE(server.count(kSettle), 2);
            QVERIFY(!form->isEnabled());
            QVERIFY(!settle->isEnabled());
            // The expected text picks the retry's fate. For a success its held answer is released,
            // otherwise attempt 2 is timed out by hand. The request is found by its id, which is
            // read from what the server received.
            if (shown.startsWith(QStringLiteral("成功")))
                server.releaseDelayedReplies(); // the retry's answer, in time
            else // the retry times out too
                HttpClientTestAccess::timeOutAttempt(
                    server.requests(kSettle).last().header("X-Request-Id").toUtf8(), 2);
        }
        // When lists is 1, the request from open() already satisfies this wait. It is then the
        // wait for the enabled window that holds the test until the settlement is over.
        QTRY_COMPARE(server.count(kList), lists);
        QTRY_VERIFY(form->isEnabled());
        server.endDelayedReplies(); // what is still held was given up
        QTRY_VERIFY(server.idle());
        QVERIFY(settle->isEnabled());
        // The confirmation question comes first in the records and is skipped. Exactly one box may
        // remain, so the first attempt's time-out must not be reported while a retry follows.
        const QStringList outcome = TestHelpers::boxTexts().mid(1); // after the question
        QCOMPARE(outcome.size(), 1);
        QVERIFY2(outcome.first().startsWith(shown), qPrintable(outcome.first()));
        // Both attempts carried one request id: the service books it once.
        const QList<TestServer::Request> sent = server.requests(kSettle);
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent.first().header("X-Request-Id").isEmpty());
        QCOMPARE(sent.last().header("X-Request-Id"), sent.first().header("X-Request-Id"));
    }

    void batchRemovalOneAtATime()
    {
        open();
        // The second is held until the checks below are done (init sets
        // the limits again).
        Service::setTestLimits(120000, 0);
        // The replies are used in order, one per removal: done, refused, done. The refusal in the
        // middle shows that one failure does not stop the orders after it, which gives 2 removed
        // and 1 failed at the end.
        server.script("POST", kRemove,
            { TestServer::Reply::json(TestServer::ok()),
                TestServer::Reply::held(TestServer::refused("订单已锁定，无法删除，请先解锁订单")),
                TestServer::Reply::json(TestServer::ok()) });
        UiSeam::clearRecords();
        // Removal asks two questions in a row, and each takes one queued answer.
        UiSeam::setNextAnswer(true);
        UiSeam::setNextAnswer(true);
        form->batchDeleteSelectedOrders();
        // While the second is on its way the window is held and the third
        // has not left.
        QTRY_COMPARE(server.count(kRemove), 2);
        QVERIFY(!form->isEnabled());
        QCOMPARE(TestHelpers::requestsInFlight(), 1);
        // Checked again after the wait, with one request still in flight: a form that sent its
        // removals together would have reached 3 by now.
        QCOMPARE(server.count(kRemove), 2);
        server.releaseDelayedReplies();
        QTRY_COMPARE(server.count(kRemove), 3);
        QTRY_COMPARE(server.count(kList), 2);
        QTRY_VERIFY(form->isEnabled());

        QStringList ids;
        for (const TestServer::Request &r : server.requests(kRemove)) {
            // Comparing the whole key list, and not just reading "_id", makes sure that no further
            // field goes along with a removal.
            QCOMPARE(r.json().keys(), QStringList { "_id" });
            ids << r.json().value("_id").toString();
        }
        QCOMPARE(ids, QStringList({ "o-1", "o-2", "o-3" }));
        const QList<UiSeam::BoxRecord> shown = UiSeam::boxes();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).title, QStringLiteral("特别注意"));
        QCOMPARE(shown.at(0).text, QStringLiteral("<h3>你正准备批量移除 3 个生产订单，确定要删除吗？</h3>"));
        QCOMPARE(shown.at(0).informative, QStringLiteral("请注意，这是一个危险操作"));
        QCOMPARE(shown.at(0).icon, 2);
        QCOMPARE(shown.at(1).title, QStringLiteral("再次确认"));
        QCOMPARE(shown.at(1).informative, QStringLiteral("请注意，删除订单将同步删除该订单登记"));
        QCOMPARE(shown.at(1).icon, 2);
        QCOMPARE(shown.at(2).title + "/" + shown.at(2).text, QStringLiteral("删除完成/成功: 2 个，失败: 1 个"));
        // The list after removal is the date range's.
        QVERIFY(server.requests(kList).last().json().contains("startDate"));
    }

    // A removal whose answer is lost is counted apart, not as failed: the
    // service may have removed the order. One box at the end says so once,
    // then the list is read again.
    void batchRemovalCountsALostAnswerAsUnknown()
    {
        open();
        server.script("POST", kRemove,
            { TestServer::Reply::json(TestServer::ok()), TestServer::Reply::dropped(),
                TestServer::Reply::json(TestServer::refused("订单已锁定，无法删除，请先解锁订单")) });
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        UiSeam::setNextAnswer(true);
        form->batchDeleteSelectedOrders();
        QTRY_COMPARE(server.count(kList), 2);
        QTRY_VERIFY(form->isEnabled() && TestHelpers::nothingInFlight());
        // init() left retries off, so three orders make three requests and the dropped one is not
        // sent again. One is removed, one refused and one unknown, which adds up to the three that
        // were ticked.
        QCOMPARE(server.count(kRemove), 3);
        QCOMPARE(TestHelpers::boxTexts().mid(2),
            QStringList {
                QStringLiteral("删除完成/成功: 1 个，失败: 1 个，结果未知: 1 个\n") + Service::unknownOutcomeLine() });
    }

    // The box counts orders, not attempts. Two requests go out for o-1 and one for o-2, three in
    // all, yet the result reads 2 removed and 0 failed.
    void batchRemovalCountsATimedOutRemovalByItsRetry()
    {
        open(TestServer::ok(QJsonArray { order("o-1", "A-1"), order("o-2", "A-2") }));
        // The first attempt is held and timed out once the server has it; the
        // retry's answer comes at once, under the long limit.
        Service::setTestLimits(120000, 1);
        const HeldRepliesTimeOut timeOut(server, 1);
        server.script(
            "POST", kRemove, { TestServer::Reply::held(TestServer::ok()), TestServer::Reply::json(TestServer::ok()) });
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        UiSeam::setNextAnswer(true);
        form->batchDeleteSelectedOrders();
        QTRY_COMPARE(server.count(kList), 2);
        QTRY_VERIFY(form->isEnabled());
        // The first order's retry removed it; the second went once, after it.
        QCOMPARE(server.count(kRemove), 3);
        // Index 2 is the third request. Finding o-2 there proves that the batch waited for the
        // first order's retry before it moved on.
        QCOMPARE(server.requests(kRemove).at(2).json().value("_id").toString(), QStringLiteral("o-2"));
        QCOMPARE(TestHelpers::boxTexts().last(), QStringLiteral("删除完成/成功: 2 个，失败: 0 个"));
    }

    void batchRemovalStopsAtEitherQuestion_data()
    {
        QTest::addColumn<bool>("firstAnswer");
        QTest::newRow("first question") << false;
        QTest::newRow("second question") << true;
    }
    void batchRemovalStopsAtEitherQuestion()
    {
        QFETCH(bool, firstAnswer);
        open();
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(firstAnswer);
        UiSeam::setNextAnswer(false);
        form->batchDeleteSelectedOrders();
        // A no to the first question must keep the second from being asked, so one box is
        // recorded. After a yes then a no there are two. In the first case one queued answer is
        // left over and has to be cleared below.
        QCOMPARE(UiSeam::boxes().size(), firstAnswer ? 2 : 1);
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(kRemove), 0);
        QVERIFY(form->isEnabled());
        UiSeam::clearRecords(); // leave no answer queued
    }

    void rowMenuOnlyOnARow()
    {
        open();
        QMenu *menu = form->rowMenu();
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(entries, QStringList({ "全选", "取消全选", "|", "结算选中", "|", "删除选中" }));

        QTableWidget *t = table();
        t->resize(800, 400);
        // A point 20 pixels below the last of the three rows. The table is resized first so that
        // this point still lies inside it, on empty space and not on a row.
        const QPoint below(10, t->rowViewportPosition(2) + t->rowHeight(2) + 20);
        form->onTableContextMenuRequested(below);
        QVERIFY(!menu->isVisible());
        // Five pixels into the second row, so the same slot now finds a row under the point and
        // shows the menu.
        form->onTableContextMenuRequested(QPoint(10, t->rowViewportPosition(1) + 5));
        QTRY_VERIFY(menu->isVisible());
        menu->close();

        // "取消全选" and "全选" from the menu act on every row.
        menu->actions().at(1)->trigger();
        QCOMPARE(ticks(), QStringList({ "-", "-", "-" }));
        menu->actions().at(0)->trigger();
        QCOMPARE(ticks(), QStringList({ "x", "x", "x" }));
    }

    void settlementListOpensModally()
    {
        open();
        // This click returns only once the list is closed again, which the timer does. For that
        // reason the checks after it need no waiting, and without the timer the test would hang
        // here.
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算记录"))->click();
        // exec() returned: the list came, modally, and was closed.
        QCOMPARE(modalsSeen, QStringList { "SettlementRecord" });
        QVERIFY(!QApplication::activeModalWidget());
    }

    void eachClickOfTheWagePageOpensAnotherWindow_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("monthly page") << false;
        QTest::newRow("older page") << true;
    }

    // Runs the same steps on both wage pages: two clicks on the button must give two separate
    // windows, each with its own list request. The form member stays null, so both windows found
    // below come from the clicks.
    void eachClickOfTheWagePageOpensAnotherWindow()
    {
        QFETCH(bool, older);
        // Empty but valid lists for the page's own reads, so that it finishes loading and becomes
        // enabled. One set of replies serves both kinds of page.
        server.scriptJson("POST", "/admin/getmonthsalarytotal", TestServer::ok(QJsonArray()));
        server.scriptJson("POST", "/admin/getuserwagelist", TestServer::ok(QJsonArray()));
        server.scriptJson("POST", "/admin/getuserzgybydate", TestServer::ok(QJsonArray()));
        server.scriptJson("POST", kList, threeOrders());
        std::unique_ptr<QWidget> page;
        if (older)
            page = std::make_unique<allWageForm>();
        else
            page = std::make_unique<monthSettleForm>();
        page->show();
        // The page's own first reads are sent and read.
        QTRY_VERIFY(!server.requests().isEmpty() && TestHelpers::requestsInFlight() == 0 && page->isEnabled());
        // Drops the page's own requests from the record, so that what is counted next was caused
        // by the two clicks.
        server.clearRequests();
        QPushButton *button = TestHelpers::buttonByText(page.get(), QStringLiteral("去按订单结算"));
        QVERIFY(button->isEnabled());
        button->click();
        button->click();
        QTRY_COMPARE(server.count(kList), 2);
        QList<OrderSettlementForm *> opened;
        // The windows have no parent, so they cannot be found as children of the page and are
        // picked out of the application's top-level widgets by type.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<OrderSettlementForm *>(w))
                opened << f;
        QCOMPARE(opened.size(), 2);
        for (OrderSettlementForm *f : opened) {
            QVERIFY(!f->parent());
            // Without a parent nothing else would free the window, so it must delete itself when
            // closed.
            QVERIFY(f->testAttribute(Qt::WA_DeleteOnClose));
            QTRY_VERIFY(f->isEnabled());
            QTRY_COMPARE(f->orders().size(), 3);
            // Closing schedules the deletion, and the event loop run by the next window's waits
            // may carry it out. A pointer from this list must not be used after its own close().
            f->close();
        }
        // Waits until the server has nothing left to do, so that no request from this row runs on
        // into the next one.
        QTRY_VERIFY(server.idle());
    }
};

TESS_TEST_MAIN(TestOrderSettlement)
#include "tst_ordersettlement.moc"
