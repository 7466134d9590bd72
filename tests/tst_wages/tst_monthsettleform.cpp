// The monthly wage page against the loopback test server: what it sends,
// shows and settles.

#include "base/clock.h"
#include "calendarcheck.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "net/service.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/monthsettleform.h"
#include "wages/settlementrecord.h"
#include "records/wagemonth.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Drives the monthly wage page through its own widgets while a loopback server plays scripted
// replies, and checks the requests that arrive, the table and cards, and the message boxes. A case
// starts with open(), which scripts the first reply and waits for the query the page sends by
// itself, so later counts of kQuery include that one. The server and the page are shared members:
// init() clears the records before a function, cleanup() destroys the page and waits out its
// requests. Replies and answers to question boxes are set before the click that needs them.
const QString kQuery = QStringLiteral("/admin/getmonthsalarytotal");
const QString kSettle = QStringLiteral("/admin/settlerecords");

QJsonObject worker(const QString &id, const QString &name, double unsettled, int unsettledCount = 1)
{
    return QJsonObject { { "_id", id }, { "name", name }, { "zgyname", "车缝" }, { "totalNum", 10 },
        { "totalSumup", 100.005 }, { "settledNum", 4 }, { "settledAmount", 40 }, { "unsettledNum", 6 },
        { "unsettledAmount", unsettled }, { "unsettledCount", unsettledCount } };
}

// The stats are fixed and do not add up from the rows, which shows where a card gets its figure:
// three workers have 3 x 6 = 18 waiting pieces in their rows, while the stats say 3.
QJsonObject reply(const QJsonArray &rows)
{
    return TestServer::ok(rows,
        { { "queryTime", 1700000000 },
            { "stats",
                QJsonObject { { "settledAmount", 1234567.891 }, { "settledNum", 12 }, { "unsettledAmount", 0.5 },
                    { "unsettledNum", 3 } } } });
}

// The label is looked up by object name at whatever depth below w. It must exist, since its text
// is read without a check.
QString labelText(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name))->text();
}

} // namespace

class TestMonthSettleForm : public QObject
{
    Q_OBJECT

    TestServer server;
    // Owned here, without a parent widget: open() builds a new page and cleanup() destroys it.
    std::unique_ptr<monthSettleForm> page;

    // The reply is scripted before the page is built, because the page sends its first query
    // without a click.
    void open(const QJsonObject &first)
    {
        server.scriptJson("POST", kQuery, first);
        page = std::make_unique<monthSettleForm>();
        page->show();
        QTRY_COMPARE(server.count(kQuery), 1);
        // The count rises as soon as the request arrives; the page being enabled marks that the
        // reply has been handled and the rows can be read.
        QTRY_VERIFY(page->isEnabled());
    }
    QTableWidget *table() { return page->findChild<QTableWidget *>("tableWidget"); }

private slots:
    // Runs once for the class, so the address, limits and login hold for the functions after it.
    // The _id given here, u-1, is the user_id that queryAndTable() expects in the request.
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" } });
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), QStringLiteral("false"));
    }
    // Runs before each function and again before each data row. The start day goes back to 26
    // because monthStartDayIsStoredAndClamped() leaves another one stored, and queryAndTable()
    // works out its expected range from 26.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        SetInidate(QStringLiteral("MONTH/STARTDATE"), QStringLiteral("26"));
    }
    void cleanup()
    {
        // Destroyed before the wait, so that the page cannot start a further request while those
        // under way run out.
        page.reset();
        // A request the last click started (the list read after a settlement)
        // must reach the server before the next function counts its own.
        QTRY_VERIFY_WITH_TIMEOUT(TestHelpers::nothingInFlight(), 30000);
    }

    // A settlement cancelled in the list opened from the page: the page asks
    // for its totals again at once.
    void cancelledSettlementQueriesAgain()
    {
        open(reply({ worker("w1", "赵小红", 100) }));
        server.scriptJson("POST", "/admin/getsettlements",
            QJsonObject { { "status", 1 }, { "total", 1 },
                { "settlements",
                    QJsonArray { QJsonObject { { "_id", "s-1" }, { "settledAt", 1767225900 }, { "work", "陈厂长" },
                        { "totalAmount", 100 }, { "desc", "赵小红选择结算" } } } } });
        server.scriptJson("POST", "/admin/unsettlerecords", TestServer::ok());
        TestHelpers::buttonByText(page.get(), QStringLiteral("结算记录"))->click();
        auto *records = page->findChild<SettlementRecord *>();
        QVERIFY(records);
        auto *list = records->findChild<QTableWidget *>("settlementTable");
        // The cancel button sits in column 8 and exists once the list's rows are in, so both
        // conditions are waited for before it is clicked.
        QTRY_VERIFY(records->isEnabled() && list->cellWidget(0, 8));
        // Opening the list has not made the page query; the second query counted below therefore
        // comes from the cancellation.
        QCOMPARE(server.count(kQuery), 1);
        UiSeam::setNextAnswer(true);
        list->cellWidget(0, 8)->findChild<QPushButton *>()->click();
        // Attached after the click and still in time: the server's reply is handled when the waits
        // below run the event loop, and the signal follows that reply.
        QSignalSpy spy(records, &SettlementRecord::settlementCancelled);
        QTRY_COMPARE(server.count("/admin/unsettlerecords"), 1);
        QTRY_COMPARE(spy.count(), 1);
        QTRY_COMPARE(server.count(kQuery), 2);
        QTRY_VERIFY(page->isEnabled());
        records->close();
    }

    // The three workers differ in what waits: 60 owed, -20 with no entries, and -20 with 2
    // entries. Only the first may read as waiting, so the sign of the amount decides and not the
    // number of entries.
    void queryAndTable()
    {
        open(reply({ worker("w1", "赵小红", 60), worker("w2", "钱多多", -20, 0), worker("w3", "孙三", -20, 2) }));
        const QJsonObject sent = server.requests(kQuery).first().json();
        // Computed from today's date as the page does, so the case holds on whatever day it runs.
        const DateRange month = currentWageMonth(Clock::today(), 26);
        QCOMPARE(sent.value("startDate").toString(), month.first.toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("endDate").toString(), month.second.toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("user_id").toString(), QStringLiteral("u-1"));
        QCOMPARE(sent.value("limit").toInt(), 10000);
        QTableWidget *t = table();
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("车缝等"));
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("待结算"));
        QCOMPARE(t->item(1, 3)->text(), QStringLiteral("已结清"));
        QCOMPARE(t->item(2, 3)->text(), QStringLiteral("已结清")); // unsettled items netting below 0: nothing owed
        // Waiting rows read orange, settled ones green.
        QCOMPARE(t->item(0, 3)->foreground().color(), QColor("#fa8c16"));
        QCOMPARE(t->item(1, 3)->foreground().color(), QColor("#52c41a"));
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("100.01"));
        QCOMPARE(t->item(0, 9)->text(), QStringLiteral("60.00"));
        QCOMPARE(labelText(page.get(), "cardStaffCount"), QStringLiteral("3 人"));
        // The total adds the cents shown: 3 x 100.01, never 300.015 rounded.
        QCOMPARE(labelText(page.get(), "cardTotalAmount"), QStringLiteral("300.03 "));
        // Taken from the stats, 1234567.891 cut to cents; the rows' own settled amounts would give
        // 3 x 40 = 120.
        QCOMPARE(labelText(page.get(), "cardSettledAmount"), QStringLiteral("1234567.89 "));
        QCOMPARE(labelText(page.get(), "cardWaitNum"), QStringLiteral("3 件"));
    }

    // The range's calendars, opened as a user opens them: the one look (a
    // white navigation, not the toolkit's blue) with months and weekdays in
    // Chinese; the fields, the cells and the program's locale write dates and
    // figures as before.
    void rangeCalendarsInTheOneLook_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("start") << "dateStart";
        QTest::newRow("end") << "dateEnd";
    }
    void rangeCalendarsInTheOneLook()
    {
        QFETCH(QString, field);
        // A copy of the default locale from before the look is applied and the page built,
        // compared at the end to show that Chinese calendar names did not change it for the
        // program.
        const QLocale before;
        const TestHelpers::ProgramLook look;
        QVERIFY(look.loaded());
        open(reply({ worker("w1", "赵小红", 60) }));
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *edit = page->findChild<QDateEdit *>(field);
        QVERIFY(edit);
        // Eight pixels in from the right edge at half height is where the field has its drop-down
        // arrow; a click on the text would not open the calendar.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
        QCalendarWidget *calendar = edit->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        // A failed check returns from the function at once, so the popup is hidden by a guard and
        // not by a last line that might not be reached.
        const auto closed = qScopeGuard([calendar] { calendar->window()->hide(); });
        TestHelpers::drainEvents();

        QCOMPARE(CalendarCheck::calendarFaults(edit), QStringList());
        auto *bar = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
        QVERIFY(bar);
        // Two pixels from the left edge shows the bar's own background and not a button or its
        // text.
        QCOMPARE(bar->grab().toImage().pixelColor(2, bar->height() / 2), QColor(Qt::white));
        const QStringList months { "一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月",
            "十一月", "十二月" };
        // Months count from 1 and the list from 0, so November, month 11, reads entry 10, "十一月".
        QCOMPARE(calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text(),
            months.at(edit->date().month() - 1));
        auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        // Row 0 of the calendar's model holds the weekday headings. A column without a heading,
        // such as the one kept for week numbers, is skipped, which leaves seven names.
        QStringList weekdays;
        for (int column = 0; column < days->model()->columnCount(); ++column) {
            const QString day = days->model()->index(0, column).data().toString();
            if (!day.isEmpty())
                weekdays << day;
        }
        QCOMPARE(weekdays, (QStringList { "周日", "周一", "周二", "周三", "周四", "周五", "周六" }));

        QCOMPARE(QLocale(), before);
        QCOMPARE(edit->text(), edit->date().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(table()->item(0, 5)->text(), QStringLiteral("100.01"));
        QCOMPARE(labelText(page.get(), "cardSettledAmount"), QStringLiteral("1234567.89 "));
    }

    // The server may put the reason for a refusal under either key; both must end in the same kind
    // of box.
    void refusalShowsMsgOrMessage_data()
    {
        QTest::addColumn<QJsonObject>("refusal");
        QTest::addColumn<QString>("shown");
        QTest::newRow("msg") << QJsonObject { { "status", 0 }, { "msg", "日期不对" } } << "提示/日期不对";
        QTest::newRow("message only") << QJsonObject { { "status", 0 }, { "message", "没有权限" } } << "提示/没有权限";
    }
    void refusalShowsMsgOrMessage()
    {
        QFETCH(QJsonObject, refusal);
        QFETCH(QString, shown);
        open(reply({ worker("w1", "赵小红", 60) }));
        server.scriptJson("POST", kQuery, refusal);
        TestHelpers::buttonByText(page.get(), "查询统计")->click();
        // The whole list is compared, so a second box would fail the case as well as a wrong text.
        QTRY_COMPARE(TestHelpers::boxTexts(), QStringList { shown });
        QCOMPARE(table()->rowCount(), 1); // the rows shown stay
        QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("赵小红"));
    }

    // A query that is not answered in time, or whose connection drops, says
    // so in one box and leaves the rows shown.
    void unansweredQuerySaysSoOnce_data()
    {
        // Two ways to get no answer: a reply the server keeps back until the time-out, and a
        // connection it drops. They differ in title and text.
        QTest::addColumn<TestServer::Reply>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("time-out") << TestServer::Reply::held(reply({})) << "超时/请求超时，请重试";
        QTest::newRow("dropped") << TestServer::Reply::dropped() << "错误/网络请求失败";
    }
    void unansweredQuerySaysSoOnce()
    {
        QFETCH(TestServer::Reply, answer);
        QFETCH(QString, shown);
        open(reply({ worker("w1", "赵小红", 60) }));
        // A held query times out once the server has it.
        const HeldRepliesTimeOut timeOut(server);
        server.script("POST", kQuery, { answer });
        TestHelpers::buttonByText(page.get(), "查询统计")->click();
        QTRY_COMPARE(TestHelpers::boxTexts().value(0), shown);
        // The first box alone does not show that the request is over. Once nothing is in flight, a
        // second box for the same failure would be in the list compared next.
        QTRY_VERIFY(TestHelpers::nothingInFlightTo(kQuery));
        QCOMPARE(TestHelpers::boxTexts(), QStringList { shown });
        // One query from open() and one from the click: the failed query is not sent again by
        // itself.
        QCOMPARE(server.count(kQuery), 2);
        QTRY_VERIFY(page->isEnabled());
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("赵小红"));
        server.releaseDelayedReplies();
    }

    // The stats still report 0.50 and 3 pieces waiting here, so it is the missing rows that stop
    // the settlement. The box comes up within the click, hence no wait.
    void settleAllOnAnEmptyPageSendsNothing()
    {
        open(reply({}));
        QVERIFY(!table()->isEnabled());
        TestHelpers::buttonByText(page.get(), "全部结算")->click();
        QCOMPARE(TestHelpers::boxTexts(), QStringList { "提示/暂无需要结算的数据" });
        QCOMPARE(server.count(kSettle), 0);
    }

    void settleAllSkipsRowsHiddenBySearch()
    {
        open(reply({ worker("w1", "赵小红", 60), worker("w2", "钱多多", 10), worker("w3", "赵大", 5) }));
        server.scriptJson("POST", kSettle, TestServer::ok());
        // No search: every worker of the range, no worker list.
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(page.get(), "全部结算")->click();
        QTRY_COMPARE(server.count(kSettle), 1);
        QJsonObject body = server.requests(kSettle).last().json();
        QVERIFY(!body.contains("workerIds"));
        // The queryTime of the last totals reply goes back with the settlement.
        QCOMPARE(body.value("queryTime").toDouble(), 1700000000.0);
        QTRY_COMPARE(server.count(kQuery), 2);
        QTRY_VERIFY(page->isEnabled());
        QVERIFY(TestHelpers::boxTexts().contains("成功/结算成功"));

        page->findChild<QLineEdit *>("search")->setText("赵");
        // Drops the first round's boxes, so that the first question found below is the one asked
        // with the search in place.
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(page.get(), "全部结算")->click();
        QTRY_COMPARE(server.count(kSettle), 2);
        body = server.requests(kSettle).last().json();
        // The search "赵" matches 赵小红 and 赵大 and hides 钱多多, which leaves w1 and w3 in row order and
        // a question that speaks of 2 workers.
        QCOMPARE(body.value("workerIds").toArray(), (QJsonArray { "w1", "w3" }));
        QVERIFY(UiSeam::boxesOfKind("question").first().text.contains("全部 2 名"));
    }

    void selectionPanelAndChosenWorkers()
    {
        open(reply({ worker("w1", "赵小红", 60), worker("w2", "钱多多", 10.5), worker("w3", "孙三", 5) }));
        TestHelpers::buttonByText(page.get(), "选择结算")->click();
        QVERIFY(page->selectionMode());
        // Found by its text while nobody is ticked. The pointer is kept because the number in the
        // text changes with the ticks.
        QPushButton *settle = TestHelpers::buttonByText(page.get(), "结算选中 (0人)");
        QVERIFY(settle && !settle->isEnabled());
        table()->item(0, 0)->setCheckState(Qt::Checked);
        table()->item(1, 0)->setCheckState(Qt::Checked);
        QCOMPARE(settle->text(), QStringLiteral("结算选中 (2人)"));
        QVERIFY(settle->isEnabled());
        QCOMPARE(labelText(page.get(), "labelSelectCount"), QStringLiteral("2 / 3 人"));
        // Adds the waiting amounts of the ticked rows: 60 + 10.5 = 70.50, without the 5 of the
        // third worker.
        QCOMPARE(labelText(page.get(), "labelSelectAmount"), QStringLiteral("70.50 "));
        // A ticked row hidden by the search is left alone.
        page->findChild<QLineEdit *>("search")->setText("赵");
        QCOMPARE(settle->text(), QStringLiteral("结算选中 (1人)"));
        server.scriptJson("POST", kSettle, TestServer::refused("已结算"));
        UiSeam::setNextAnswer(true);
        settle->click();
        QTRY_COMPARE(server.count(kSettle), 1);
        QCOMPARE(server.requests(kSettle).last().json().value("workerIds").toArray(), QJsonArray { "w1" });
        QTRY_VERIFY(TestHelpers::boxTexts().contains("失败/已结算"));
        QVERIFY(page->selectionMode()); // kept for another try
        TestHelpers::buttonByText(page.get(), "全选/取消")->click();
        // The search "赵" is still set, so this row is hidden, and it is ticked all the same. The
        // second click finds the rows ticked and clears them.
        QCOMPARE(table()->item(2, 0)->checkState(), Qt::Checked);
        TestHelpers::buttonByText(page.get(), "全选/取消")->click();
        QCOMPARE(table()->item(0, 0)->checkState(), Qt::Unchecked);
        TestHelpers::buttonByText(page.get(), "取消")->click();
        QVERIFY(!page->selectionMode());
    }

    void monthStartDayIsStoredAndClamped()
    {
        // Replaces the 26 from init() and has to be stored before open(), as the page reads it
        // while it is built: 31 becomes 28, a day that each month has.
        SetInidate(QStringLiteral("MONTH/STARTDATE"), QStringLiteral("31"));
        open(reply({}));
        QCOMPARE(page->monthStartDay(), 28);
        auto *combo = page->findChild<QComboBox *>("comboMonthStart");
        QCOMPARE(combo->currentText(), QStringLiteral("28号"));
        combo->setCurrentIndex(0);
        QCOMPARE(GetInidate(QStringLiteral("MONTH/STARTDATE")), QStringLiteral("1"));
        // With start day 1 the wage month is the calendar month, so the range begins on the first
        // of today's month. The change also sends a second query without a click.
        QCOMPARE(page->startDate(), QDate(Clock::today().year(), Clock::today().month(), 1));
        QTRY_COMPARE(server.count(kQuery), 2);
    }
};

TESS_TEST_MAIN(TestMonthSettleForm)
#include "tst_monthsettleform.moc"
