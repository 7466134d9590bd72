// The older wage page against the loopback test server: the period and its
// stored start day, the staff totals and the worker chosen, the registration
// pages, amounts, sums, filter and ticks, the row menu by the user's rights,
// the CSV file, settling and deleting, and the switches between the pages.

#include "base/clock.h"
#include "base/settings.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "deletionrun.h"
#include "fixtures.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "registrations/editregist.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/allwageform.h"
#include "wages/monthsettleform.h"
#include "wages/periodread.h"
#include "wages/settlementrecord.h"
#include "wages/zgypagemodel.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The service paths the cases script replies for. All but the last are also used to count or read
// back the requests the page sent, so a path that differs from the page's own would leave its
// request without the scripted reply and its count at 0.
const QString kStaff = QStringLiteral("/admin/getuserwagelist");
const QString kList = QStringLiteral("/admin/getuserzgybydate");
const QString kSettle = QStringLiteral("/admin/settlerecords");
const QString kRemove = QStringLiteral("/admin/removezgy");
const QString kSettlements = QStringLiteral("/admin/getsettlements");

// One worker of the staff list. The unsettled total simply repeats the month's, so a case that
// needs the two to differ has to build its own object.
QJsonObject member(const QString &id, const QString &name, double day, double month)
{
    return QJsonObject { { "_id", id }, { "name", name }, { "totalTodaySalary", day }, { "totalMonthlySalary", month },
        { "totalUnsettled", month } };
}

// One registration as the service sends it. Price and quantity are strings, and the amount shown
// is worked out from them; the case "price as a number" relies on that difference. The ids are
// derived from one short id, so "r1" gives the order "A-r1". The default date lies in March 2025,
// which is what the filter text "2025-03" matches.
QJsonObject reg(const QString &id, const QString &num, const QString &price, bool settled = false,
    const QString &date = QStringLiteral("2025-03-02 08:00:00"))
{
    return QJsonObject { { "_id", id }, { "mainid", "o-" + id }, { "orderid", "A-" + id }, { "style", "风衣" },
        { "measure", "计件方式" }, { "work", "赵小红" }, { "zgyname", "上领" }, { "bundle", "3" }, { "price", price },
        { "num", num }, { "date", date }, { "settled", settled }, { "desc", "" } };
}

// A reply of the list query. A negative allCount stands for the number of records given, so a
// short page is complete by default. A paging case passes both numbers: two records with 120000
// and 50000 read as the second page of a long list.
QJsonObject page(const QJsonArray &records, qint64 allCount = -1, qint64 offset = 0)
{
    return TestServer::ok(records,
        { { "type", "SUCCESS" }, { "allCount", allCount < 0 ? records.size() : allCount }, { "offset", offset } });
}

// The message boxes recorded since the last clearRecords(), as "title/text" in the order they were
// said. Without a kind it lists questions as well as notices, so comparing the whole list also
// proves that nothing else was said.
QStringList boxTexts(const QString &kind = QString())
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : kind.isEmpty() ? UiSeam::boxes() : UiSeam::boxesOfKind(kind))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

// Separators are left out, so the expected lists name only the entries, and comparing them still
// checks their order.
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

// Each case runs against one loopback server and a page of its own. init() logs in, empties the
// server's records and resets the stored settings; the case then scripts replies, calls open() or
// openWith(), and acts on the page; cleanup() waits for it to come to rest and destroys it.
// Replies must be scripted before the click that asks for them. Outcomes are read from the
// server's request log, the recorded boxes and the page's own widgets.
class TestOldWage : public QObject
{
    Q_OBJECT

    TestServer server;
    // Declared after the server, so it is destroyed first, and a page still alive at the end does
    // not outlast the server it talks to.
    std::unique_ptr<allWageForm> form;

    // Only the rights vary; the user's id "u-1" and the "belong_id" "f-1" are fixed, and the
    // request checks look for them. A case that needs other rights than init() gave calls this
    // again before it opens the page.
    static void logIn(const QStringList &roles)
    {
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" },
            { "permissions", QJsonArray::fromStringList(roles) } });
    }

    // The page opened on a staff list and the first worker's first page.
    void open(const QJsonArray &staff, const QJsonObject &firstPage = page({}))
    {
        open(staff, TestServer::Reply::json(firstPage));
    }
    void open(const QJsonArray &staff, const TestServer::Reply &firstPage)
    {
        // Both replies are scripted before the page exists, since it sends its staff query on
        // opening. The queryTime set here is the value settleThePeriod() later expects back in the
        // settlement request.
        server.scriptJson("POST", kStaff, TestServer::ok(staff, { { "queryTime", 1741000000 } }));
        server.script("POST", kList, { firstPage });
        form = std::make_unique<allWageForm>();
        form->show();
        QTRY_COMPARE(server.count(kStaff), 1);
        // With no staff there is no worker to choose, so waiting for a list request would run into
        // the time-out.
        if (!staff.isEmpty())
            QTRY_COMPARE(server.count(kList), 1);
        // The page is disabled while its requests run. Waiting for it to be enabled means the case
        // starts with the replies taken in, and a click is not swallowed by a disabled form.
        QTRY_VERIFY(form->isEnabled());
    }
    void openWith(const QJsonObject &firstPage) { open({ member("w-1", "赵小红", 10, 100) }, firstPage); }
    void openWith(const TestServer::Reply &firstPage) { open({ member("w-1", "赵小红", 10, 100) }, firstPage); }

    QTableView *view() { return form->findChild<QTableView *>("tableWidget"); }
    QTableWidget *staffTable() { return form->findChild<QTableWidget *>("tableWidget_user"); }
    QLabel *label(const char *name) { return form->findChild<QLabel *>(name); }
    QDateEdit *dateEdit(const char *name) { return form->findChild<QDateEdit *>(name); }
    QLineEdit *searchField()
    {
        // Found by the start of its placeholder text, as the staff search field below is by the
        // whole of it. Both give null when no field matches, and their callers use the result
        // unchecked.
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->placeholderText().startsWith(QStringLiteral("请输入订单款式")))
                return e;
        return nullptr;
    }
    QLineEdit *staffSearchField()
    {
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->placeholderText() == QStringLiteral("请输入员工姓名进行搜索"))
                return e;
        return nullptr;
    }
    // The texts of a column in the order shown.
    QStringList shown(int column)
    {
        // Reads the view's own model, so rows hidden by the filter are absent and the order is the
        // sorted one. pageModel() by contrast still holds the hidden rows.
        QStringList out;
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            out << view()->model()->index(r, column).data().toString();
        return out;
    }
    void check(const QString &id)
    {
        // Ticks by record id in the page's full model, not by a row of the view, so it works after
        // sorting and for a row the filter hides.
        ZgyPageModel *m = form->pageModel();
        m->setData(m->index(m->rowOfRecord(id), 0), Qt::Checked, Qt::CheckStateRole);
    }
    void filter(const QString &text)
    {
        // Setting the text alone does not narrow the table; the button does. Emptying the field,
        // however, brings the rows back without a click, as the sums case shows.
        searchField()->setText(text);
        TestHelpers::buttonByText(form.get(), QStringLiteral("表格筛选"))->click();
    }
    // Closes the next modal dialog once it runs; its class name lands in *seen.
    void closeNextModal(QString *seen)
    {
        // Must be called before the action that opens the dialog: a modal dialog runs its own
        // event loop inside that action, and only a timer already started gets a turn there. The
        // string must live until the dialog has been closed, because the timer writes through the
        // pointer; callers therefore wait for its value before they return.
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, seen] {
            // Until a dialog is up this is null and the tick does nothing, so the timer simply
            // tries again 20 ms later.
            if (QWidget *w = QApplication::activeModalWidget()) {
                *seen = QLatin1String(w->metaObject()->className());
                // Stopped before the dialog is closed, so that one call closes one dialog and a
                // later one is left alone. The timer is deleted later because this code runs
                // inside its own signal.
                timer->stop();
                timer->deleteLater();
                w->close();
            }
        });
        timer->start(20);
    }

private slots:
    void initTestCase()
    {
        TestOpener::installApp();
        // Points the program's requests at the loopback server, so it has to be set before the
        // first page is opened.
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
    }
    void init()
    {
        logIn({ QStringLiteral("超级管理员") });
        server.clear();
        // A standing empty settlement list for the cases that end in the settlement dialog. It is
        // scripted after clear(), so that it belongs to the case about to run.
        server.scriptJson("POST", kSettlements, QJsonObject { { "status", 1 }, { "settlements", QJsonArray() } });
        UiSeam::clearRecords();
        // The page writes these settings itself: a changed start date stores its day, and a filter
        // that finds something stores its text. Left alone, one case's start day would become the
        // next case's period.
        SetInidate(QStringLiteral("MONTH/STARTDATE"), QString());
        SetInidate(QStringLiteral("CUT/ISZGYSHOWPRICE"), QString());
        SetInidate(QStringLiteral("COMPLETER/SEARCH"), QVariant(QStringList()));
    }
    void cleanup()
    {
        // A reload a case started must not land in the next case's records.
        QTRY_VERIFY(server.idle() && (!form || form->isEnabled()));
        form.reset();
    }

    void periodOfTheStoredStartDay_data()
    {
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // On 10 March the 26th has not come yet, so the running period began on 26 February and
        // ends the day before the next 26th. The next row is the other side of that edge: on the
        // 26th itself a new period starts.
        QTest::newRow("26th, on the 10th") << QDate(2025, 3, 10) << "26" << QDate(2025, 2, 26) << QDate(2025, 3, 25);
        QTest::newRow("26th, on the 26th") << QDate(2025, 3, 26) << "26" << QDate(2025, 3, 26) << QDate(2025, 4, 25);
        // An empty setting counts as the 1st, which makes the period the calendar month. The row
        // "01" checks that its end follows the month's length, here 28 February.
        QTest::newRow("nothing stored") << QDate(2025, 3, 10) << "" << QDate(2025, 3, 1) << QDate(2025, 3, 31);
        QTest::newRow("01") << QDate(2025, 2, 10) << "01" << QDate(2025, 2, 1) << QDate(2025, 2, 28);
        // Days a month may lack are kept within 1-28.
        QTest::newRow("31 stored") << QDate(2025, 3, 10) << "31" << QDate(2025, 2, 28) << QDate(2025, 3, 27);
        // Below the range the day is raised to 1, so "0" gives the same March as nothing stored.
        // At the other end "31" is lowered to 28, and since 10 March comes before the 28th, that
        // period starts in February.
        QTest::newRow("0 stored") << QDate(2025, 3, 10) << "0" << QDate(2025, 3, 1) << QDate(2025, 3, 31);
    }
    void periodOfTheStoredStartDay()
    {
        QFETCH(QDate, reference);
        QFETCH(QString, stored);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const DateRange range = olderWagePeriod(reference, stored);
        QCOMPARE(range.first, start);
        QCOMPARE(range.second, end);
    }

    void openingStoresTheStartDay()
    {
        open({});
        // The expectation is worked out from the same clock and an empty setting, as init() left
        // it, so the case holds on whatever day it runs.
        const DateRange month = olderWagePeriod(Clock::today(), QString());
        QCOMPARE(dateEdit("dateEdit_start")->date(), month.first);
        QCOMPARE(dateEdit("dateEdit_end")->date(), month.second);
        QCOMPARE(GetInidate("MONTH/STARTDATE"), QStringLiteral("01"));

        // A start day of 30 is stored as one every month has.
        dateEdit("dateEdit_start")->setDate(QDate(2025, 4, 30));
        QCOMPARE(GetInidate("MONTH/STARTDATE"), QStringLiteral("28"));

        // One day before the earliest start date allowed. The page moves the field to 1 July 2024
        // and says why. The complete list of boxes is compared, so the correction, which changes
        // the date once more, must not say it twice.
        dateEdit("dateEdit_start")->setDate(QDate(2024, 6, 30));
        QCOMPARE(dateEdit("dateEdit_start")->date(), QDate(2024, 7, 1));
        QCOMPARE(boxTexts(),
            QStringList { QStringLiteral("温馨提示/由于系统升级，开始日期不能小于2024年7月1日，"
                                         "此日期之前的数据可使用导出功能导出统计") });
        // The day stored comes from the corrected date: 1, not the 28 that a start on the 30th
        // would leave.
        QCOMPARE(GetInidate("MONTH/STARTDATE"), QStringLiteral("01"));
    }

    void staffTotalsAndTheTopEarner()
    {
        // The second worker has the highest period wage but the lowest wage of the day, so a
        // choice made by the wrong column or by list order would show in the checks below.
        open({ member("w-1", "赵小红", 12.5, 300), member("w-2", "钱大伟", 0.1, 1234567),
                 member("w-3", "孙丽", 0.2, 0.2) },
            page({ reg("r1", "10", "2.5") }));
        const QJsonObject sent = server.requests(kStaff).first().json();
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(sent.value("startDate").toString(), dateEdit("dateEdit_start")->date().toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("endDate").toString(), dateEdit("dateEdit_end")->date().toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("today").toString(), Clock::today().toString("yyyy-MM-dd"));

        // The highest period wage is chosen, and its registrations asked for.
        QCOMPARE(form->currentUserId(), QStringLiteral("w-2"));
        // Row 0 is the top earner because the table sorts by the period wage, highest first. Seven
        // digits are written out in full, without an exponent.
        QCOMPARE(staffTable()->item(0, 2)->text(), QStringLiteral("1234567.00"));
        QCOMPARE(label("label_SelectUser")->text(), QStringLiteral("已选员工：<b style='font-size:10pt;'>钱大伟</b>"));
        // Money with two decimals; totals add the unrounded amounts (0.1 + 0.2 + 12.5).
        QCOMPARE(label("label_user")->text(),
            QStringLiteral("月累计：<b style='font-size:10pt;'>1234867.20</b>   |   今日累计：<b "
                           "style='font-size:10pt;'>12.80</b>"));
        const QJsonObject asked = server.requests(kList).first().json();
        QCOMPARE(asked.value("workid").toString(), QStringLiteral("w-2"));
        // The page size, the same 50000 that paging() steps its offsets by.
        QCOMPARE(asked.value("limit").toInt(), 50000);
        QCOMPARE(asked.value("offset").toInt(), 0);

        // A reload keeps the chosen worker, whoever earns most now.
        server.scriptJson("POST", kStaff,
            TestServer::ok(QJsonArray { member("w-1", "赵小红", 1, 9e6), member("w-2", "钱大伟", 0, 1) }));
        TestHelpers::buttonByText(form.get(), QStringLiteral("确定/刷新"))->click();
        QTRY_COMPARE(server.count(kList), 2);
        QCOMPARE(form->currentUserId(), QStringLiteral("w-2"));
        QCOMPARE(server.requests(kList).last().json().value("workid").toString(), QStringLiteral("w-2"));

        // Choosing a row asks for that worker.
        staffTable()->selectRow(0);
        QTRY_COMPARE(server.count(kList), 3);
        // The table still sorts by the period wage: row 0 is now 赵小红.
        QCOMPARE(form->currentUserId(), QStringLiteral("w-1"));
        QCOMPARE(server.requests(kList).last().json().value("workid").toString(), QStringLiteral("w-1"));
    }

    void emptyOrRefusedStaffList()
    {
        open({});
        // That no list request was sent can only be told once nothing is under way; checked
        // earlier, the count of 0 would hold even for a page about to ask.
        QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
        QCOMPARE(server.count(kList), 0);
        QVERIFY(form->currentUserId().isEmpty());
        // The empty table holds one row with the notice text instead of no rows, and the view is
        // disabled so that it cannot be used like a registration.
        QCOMPARE(shown(0), QStringList { ZgyPageModel::noticeText() });
        QVERIFY(!view()->isEnabled());
        QVERIFY(label("labelCount")->isHidden());
        TestHelpers::buttonByText(form.get(), QStringLiteral("工序统计"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/请先选择要统计的员工"));

        server.scriptJson("POST", kStaff, TestServer::refused(QStringLiteral("没有查看工资的权限，请联系管理员")));
        TestHelpers::buttonByText(form.get(), QStringLiteral("确定/刷新"))->click();
        // The reply comes later, hence the waiting check. The box about choosing a worker is still
        // recorded, so last() has an entry to read in the meantime. The service's own message is
        // shown under the page's title.
        QTRY_COMPARE(boxTexts().last(), QStringLiteral("温馨提示/没有查看工资的权限，请联系管理员"));
        QTRY_VERIFY(form->isEnabled());
    }

    void staffSearch()
    {
        open({ member("w-1", "赵小红", 1, 2), member("w-2", "钱大伟", 1, 3) });
        TestHelpers::buttonByText(form.get(), QStringLiteral("员工搜索"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/请输入搜索键词"));
        // Part of a name is enough to find the worker.
        staffSearchField()->setText(QStringLiteral("大伟"));
        TestHelpers::buttonByText(form.get(), QStringLiteral("员工搜索"))->click();
        // The search hides rows and does not remove them, so rowCount() stays the same and the
        // visible ones have to be counted. Emptying the field shows them again without another
        // click.
        int visible = 0;
        for (int r = 0; r < staffTable()->rowCount(); ++r)
            visible += staffTable()->isRowHidden(r) ? 0 : 1;
        QCOMPARE(visible, 1);
        staffSearchField()->clear();
        for (int r = 0; r < staffTable()->rowCount(); ++r)
            QVERIFY(!staffTable()->isRowHidden(r));
    }

    void paging()
    {
        // 120000 registrations at 50000 a page make 2.4, so 3 pages. Two records stand in for a
        // full page, since the page count comes from the total and not from the rows received.
        openWith(page({ reg("a1", "1", "1"), reg("a2", "1", "1") }, 120000, 0));
        QVERIFY(label("label_msg")->text().startsWith(QStringLiteral("第1页，共3页，全部120000条记录，更新时间：")));
        QCOMPARE(shown(0), (QStringList { "1", "2" }));
        TestHelpers::buttonByText(form.get(), QStringLiteral("上一页"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/已经是第一页了"));

        server.scriptJson("POST", kList, page({ reg("b1", "1", "1"), reg("b2", "1", "1") }, 120000, 50000));
        TestHelpers::buttonByText(form.get(), QStringLiteral("下一页"))->click();
        QTRY_COMPARE(server.count(kList), 2);
        QCOMPARE(server.requests(kList).last().json().value("offset").toInt(), 50000);
        // currentPage() counts from 0 while the label counts from 1. It is waited for because the
        // request being counted does not yet mean that its reply has been taken in.
        QTRY_COMPARE(form->currentPage(), 1);
        // The running number goes on across pages: offset 50000 plus the row, starting at 1.
        QCOMPARE(shown(0), (QStringList { "50001", "50002" }));

        server.scriptJson("POST", kList, page({ reg("c1", "1", "1") }, 120000, 100000));
        TestHelpers::buttonByText(form.get(), QStringLiteral("下一页"))->click();
        QTRY_COMPARE(form->currentPage(), 2);
        QVERIFY(label("label_msg")->text().startsWith(QStringLiteral("第3页，共3页")));
        UiSeam::clearRecords();
        TestHelpers::buttonByText(form.get(), QStringLiteral("下一页"))->click();
        QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/已经是最后一页了") });
        // Opening and two steps forward make three requests, so neither the press before the first
        // page nor the one past the last asked the service for anything.
        QCOMPARE(server.count(kList), 3);
    }

    // A page of as many registrations as one read brings, with names of 150
    // characters: past the HTTP kit's own cap, read and shown whole.
    void largestPageIsShownWhole()
    {
        static const QByteArray body = Fixtures::periodReply(allWageForm::kPageSize, 150);
        // A guard on the case itself: a body within the general cap would pass without showing
        // that this read has a larger one.
        QVERIFY(body.size() > AeaQt::maxReplyBytes);
        openWith(TestServer::Reply::raw(body));
        QCOMPARE(boxTexts(), QStringList());
        QCOMPARE(view()->model()->rowCount(), allWageForm::kPageSize);
        QVERIFY(view()->isEnabled());
        // Columns 6 and 8 hold the long names. Comparing with 150 copies of the character shows
        // that the text was not cut on its way into the table.
        QCOMPARE(view()->model()->index(0, 6).data().toString(), QString(150, QChar(0x7EA2)));
        QCOMPARE(view()->model()->index(0, 8).data().toString(), QString(150, QChar(0x9886)));
        QVERIFY(label("label_msg")->text().startsWith(QStringLiteral("第1页，共1页，全部50000条记录")));
    }

    // A page past even the read's own cap says so, not "网络错误", and
    // leaves the page as it was.
    void pagePastTheCapSaysSo_data()
    {
        // Whether the reply states its length beforehand. With a length the excess can be seen at
        // once; sent in pieces it shows only as the bytes are counted, and both must end in the
        // same message.
        QTest::addColumn<bool>("declared");
        QTest::newRow("length declared") << true;
        QTest::newRow("sent in pieces") << false;
    }
    void pagePastTheCapSaysSo()
    {
        QFETCH(bool, declared);
        openWith(page({ reg("a1", "1", "1"), reg("a2", "1", "1") }));
        UiSeam::clearRecords();
        // One byte past the cap, the smallest reply that has to be turned down.
        server.script("POST", kList, { TestServer::Reply::huge(periodReplyCap() + 1, declared) });
        TestHelpers::buttonByText(form.get(), QStringLiteral("首页"))->click();
        QTRY_VERIFY(server.count(kList) == 2 && form->isEnabled());
        QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/") + periodTooLargeText() });
        // Checked again after the box was said: the failed read is not tried a second time.
        QCOMPARE(server.count(kList), 2);
        QCOMPARE(shown(0), (QStringList { "1", "2" }));
    }

    // "选择" (check box and running number) is as wide as its widest cell,
    // which grows with the page's numbers, and never narrower than its header.
    void selectColumnFitsItsNumbers()
    {
        openWith(page({}));
        QHeaderView *header = view()->horizontalHeader();
        QVERIFY(header->sectionSize(0) >= header->sectionSizeHint(0));
        // True when the first column is at least as wide as the size hint of its cell in every row
        // and as that of its header.
        const auto fits = [this, header] {
            for (int r = 0; r < view()->model()->rowCount(); ++r) {
                const int needed = view()->sizeHintForIndex(view()->model()->index(r, 0)).width();
                if (header->sectionSize(0) < needed)
                    return false;
            }
            return header->sectionSize(0) >= header->sectionSizeHint(0);
        };
        QList<int> widths;
        // The offsets make the running numbers 1 and 2, then 1000001 and 1000002, then ten-digit
        // ones, so the same two rows need more room on each pass.
        for (const qint64 offset : { 0, 1000000, 1000000000 }) {
            server.scriptJson("POST", kList, page({ reg("a1", "1", "1"), reg("a2", "1", "1") }, offset + 2, offset));
            const int before = server.count(kList);
            TestHelpers::buttonByText(form.get(), QStringLiteral("首页"))->click();
            QTRY_COMPARE(server.count(kList), before + 1);
            // An enabled page with two rows could still be the one before. The second row's
            // number, offset + 2, is different on each pass and so proves that the new page is
            // shown.
            QTRY_VERIFY(form->isEnabled() && view()->model()->rowCount() == 2
                && view()->model()->index(1, 0).data().toString() == QString::number(offset + 2));
            QVERIFY2(fits(), qPrintable(QString::number(offset)));
            widths << header->sectionSize(0);
        }
        // The width has to grow from pass to pass. A column that was merely wide from the start
        // would satisfy fits() but not this.
        QVERIFY2(widths.at(0) < widths.at(1) && widths.at(1) < widths.at(2),
            qPrintable(QStringLiteral("%1 %2 %3").arg(widths.at(0)).arg(widths.at(1)).arg(widths.at(2))));
    }

    void emptyAndSingleRegistration()
    {
        openWith(page({}));
        // With no records there are 0 pages, while the page shown is still called the first.
        QVERIFY(label("label_msg")->text().startsWith(QStringLiteral("第1页，共0页，全部0条记录")));
        QCOMPARE(shown(0), QStringList { ZgyPageModel::noticeText() });
        // The notice is spread over all 19 columns. The span has to go back to 1 when rows arrive,
        // which is checked below; otherwise the first registration would show only its first cell.
        QCOMPARE(view()->columnSpan(0, 0), 19);
        QVERIFY(!view()->isEnabled());
        QVERIFY(label("labelCount")->isHidden());
        // The notice is no registration: no box to tick, nothing to settle or export.
        QVERIFY(!view()->model()->index(0, 0).data(Qt::CheckStateRole).isValid());
        // Ticking all must not catch the notice row. The settlement then finds nothing ticked and
        // says so instead of sending a request.
        TestHelpers::buttonByText(form.get(), QStringLiteral("全选/取消"))->click();
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("提示/请至少选择一条记录进行结算"));
        form->on_pushButton_saveFile_clicked();
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/暂无数据可导出"));
        TestHelpers::buttonByText(form.get(), QStringLiteral("下一页"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/已经是最后一页了"));
        QCOMPARE(server.count(kSettle), 0);

        server.scriptJson("POST", kList, page({ reg("r1", "20", "0.35") }));
        TestHelpers::buttonByText(form.get(), QStringLiteral("首页"))->click();
        QTRY_VERIFY(view()->isEnabled());
        QCOMPARE(view()->columnSpan(0, 0), 1);
        QVERIFY(!label("labelCount")->isHidden());
        // 20 pieces at 0.35 make 7.00, and as the row is not settled the same amount stands as
        // unsettled.
        QCOMPARE(label("labelCount")->text(),
            QStringLiteral("总数量：<b style='font-size:10pt;'>20</b>  |  总工资：<b style='font-size:10pt;'>7.00</b>  "
                           "|  未结算：<b style='font-size:10pt;color:#FF5733;'>7.00</b>"));
    }

    // Each row changes a few fields of the same piece-work record, 20 at 0.35, and names the text
    // its amount cell should show.
    void amountsShownAndSummed_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("piece") << QJsonObject { { "price", "0.35" }, { "num", "20" } } << "7.00";
        // Time work ignores price and quantity: 18 x 7.5 hours gives 135.00.
        QTest::newRow("time") << QJsonObject { { "measure", "计时方式" }, { "wage", "18" }, { "duration", "7.5" } }
                              << "135.00";
        // A monthly worker's registration is worth nothing here even if it carries a stored total.
        // The per-bed row below does take its stored total, 45.5, and not the income of 80.
        QTest::newRow("monthly") << QJsonObject { { "measure", "月薪人员" }, { "sumup", "99" } } << "0.00";
        QTest::newRow("per bed") << QJsonObject { { "measure", "按床收费" }, { "sumup", "45.5" }, { "income", 80 } }
                                 << "45.50";
        // Only a price sent as a string counts. As a JSON number it is read as nothing, so the
        // cell shows 0.00 and not 20 x 1.5 = 30.00.
        QTest::newRow("price as a number") << QJsonObject { { "price", 1.5 } } << "0.00";
        QTest::newRow("large") << QJsonObject { { "price", "1234567" }, { "num", "1" } } << "1234567.00";
        // For another kind of work the stored total is shown, and text that is no number appears
        // as it came.
        QTest::newRow("stored total not a number")
            << QJsonObject { { "measure", "其他" }, { "sumup", "待定" } } << "待定";
    }
    void amountsShownAndSummed()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, shown);
        QJsonObject record = reg("r1", "20", "0.35");
        for (auto it = changes.begin(); it != changes.end(); ++it)
            record.insert(it.key(), it.value());
        // The model works without a page or server, so the amount rule is checked directly on
        // column 16.
        ZgyPageModel model;
        model.setRecords({ record });
        QCOMPARE(model.index(0, 16).data().toString(), shown);
    }

    // "settled" reads yes by the common rule, whatever shape it comes in.
    void settledValues()
    {
        const QList<Fixtures::YesNoCase> cases = Fixtures::yesNoCases();
        QJsonArray records;
        QStringList expected;
        for (const Fixtures::YesNoCase &c : cases) {
            // The records are added in the order of the cases, so row r of the model belongs to
            // case r. The case's name goes into both lists, and a failure then tells which form of
            // the value was misread.
            records.append(Fixtures::withYesNo(reg(c.name, "1", "1"), "settled", c));
            expected << c.name + (c.yes ? QStringLiteral(" 已结算") : QStringLiteral(" 未结算"));
        }
        ZgyPageModel model;
        model.setRecords(records);
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << cases.at(r).name + QLatin1Char(' ') + model.index(r, 18).data().toString();
        QCOMPARE(shown, expected);
    }

    void sumsAddTheShownCentsOfTheShownRows()
    {
        // Three rows of 0.333 and one of 50. Without rounding, the three would add to 0.999 and
        // read 1.00, and the two unsettled ones would read 0.67; the expected 0.99 and 0.66 tell
        // the two ways apart.
        openWith(page({ reg("r1", "1", "0.333", false, "2025-03-02 08:00:00"),
            reg("r2", "1", "0.333", true, "2025-03-03 08:00:00"), reg("r3", "1", "0.333", false, "2025-03-04 08:00:00"),
            reg("r4", "5", "10", false, "2025-04-01 08:00:00") }));
        filter(QStringLiteral("2025-03"));
        QCOMPARE(view()->model()->rowCount(), 3);
        // Each row shows 0.33, the service's figure; the sums add those
        // cents (3 x 0.33), as the export does.
        QCOMPARE(label("labelCount")->text(),
            QStringLiteral("总数量：<b style='font-size:10pt;'>3</b>  |  总工资：<b style='font-size:10pt;'>0.99</b>  "
                           "|  未结算：<b style='font-size:10pt;color:#FF5733;'>0.66</b>"));
        // A filter that finds something is remembered in the settings. The list was emptied by
        // init(), so it holds this one text.
        QCOMPARE(GetInidateVariant("COMPLETER/SEARCH").toStringList(), QStringList { "2025-03" });

        filter(QStringLiteral("2099"));
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/没有筛选到相关内容"));
        searchField()->clear();
        QCOMPARE(view()->model()->rowCount(), 4);
        // All four rows again: 3 x 0.33 + 5 x 10 = 50.99.
        QVERIFY(label("labelCount")->text().contains(QStringLiteral("50.99")));
        filter(QString());
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/请输入搜索键词"));
    }

    // Quantities whose sum is a floating-point residue below 0 (-0.1 - 0.2 +
    // 0.3, in any order) read 0.00, never -0.00.
    void quantitySumNeverReadsMinusZero()
    {
        openWith(page({ reg("r1", "-0.1", "1", false, "2025-03-02 08:00:00"),
            reg("r2", "-0.2", "1", false, "2025-03-03 08:00:00"), reg("r3", "0.3", "1", false, "2025-03-04 08:00:00") }));
        const QString counted = label("labelCount")->text();
        QVERIFY2(counted.startsWith(QStringLiteral("总数量：<b style='font-size:10pt;'>0.00</b>")), qPrintable(counted));
    }

    void ticksFollowTheFilter()
    {
        openWith(page({ reg("r1", "1", "1", false, "2025-03-02 08:00:00"),
            reg("r2", "1", "1", false, "2025-04-02 08:00:00"), reg("r3", "1", "1", false, "2025-03-05 08:00:00") }));
        // Ticked before the filter, which then hides it because it is dated April.
        check("r2");
        filter(QStringLiteral("2025-03"));
        form->tableSelectAll();
        // The hidden row lost its tick; the shown ones have theirs.
        QCOMPARE(form->checkedRecordIds(), (QStringList { "r1", "r3" }));
        // With every shown row ticked, the second call takes the ticks away again.
        form->tableSelectAll();
        QVERIFY(form->checkedRecordIds().isEmpty());
    }

    void sortingByValueKeepsHiddenRowsInPlace()
    {
        // The quantities 10, 9 and 100 are chosen so that order by value, 9, 10, 100, differs from
        // order by text, 10, 100, 9.
        openWith(page({ reg("r1", "10", "1", false, "2025-03-01 08:00:00"),
            reg("r2", "9", "1", false, "2025-04-01 08:00:00"), reg("r3", "100", "1", false, "2025-03-03 08:00:00") }));
        QCOMPARE(shown(0), (QStringList { "1", "2", "3" }));
        view()->sortByColumn(13, Qt::AscendingOrder);
        QCOMPARE(shown(13), (QStringList { "9", "10", "100" }));
        check("r1");
        check("r2");
        check("r3");
        // Hides "r2", the April row with the quantity 9, which sorts first. The checked ids below
        // still start with it.
        filter(QStringLiteral("2025-03"));
        QCOMPARE(shown(13), (QStringList { "10", "100" }));
        // The settlement names them in the table's order, the hidden one in its place.
        QCOMPARE(form->checkedRecordIds(), (QStringList { "r2", "r1", "r3" }));
        view()->sortByColumn(13, Qt::DescendingOrder);
        QCOMPARE(shown(13), (QStringList { "100", "10" }));
    }

    void rowMenuByRole_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("doubleClickOpens");
        // The rights decide both the menu and what a double click opens: with the editing entries
        // it is the edit dialog, without them the dialog that shows the details.
        QTest::newRow("order follow-up") << QStringList { "业务跟单" }
                                         << QStringList { "刷新", "登记明细", "编辑登记", "导出保存", "修改工价",
                                                "删除登记", "该订单的登记", "全选/取消", "关闭" }
                                         << "editRegist";
        QTest::newRow("cutting only") << QStringList { "裁床" } << QStringList { "刷新", "登记明细" }
                                      << "ZgyRecordDetailDialog";
    }
    void rowMenuByRole()
    {
        QFETCH(QStringList, roles);
        QFETCH(QStringList, entries);
        QFETCH(QString, doubleClickOpens);
        // Replaces the login from init(), and has to come before the page is opened so that the
        // page is built under these rights.
        logIn(roles);
        openWith(page({ reg("r1", "1", "1") }));
        QCOMPARE(menuTexts(form->rowMenu()), entries);

        QString seen;
        // Armed before the double click, because the dialog it opens keeps control until it is
        // closed.
        closeNextModal(&seen);
        const QRect cell = view()->visualRect(view()->model()->index(0, 2));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(seen, doubleClickOpens);
    }

    void csvFile()
    {
        // Set before the page is built, so that the price column is hidden from the start; the
        // header check below expects it to be absent from the file.
        SetInidate(QStringLiteral("CUT/ISZGYSHOWPRICE"), QStringLiteral("0"));
        QJsonObject formula = reg("r2", "4", "1", false, "2025-04-02 08:00:00");
        // A description with three difficulties at once: a leading equals sign, a comma and a line
        // break.
        formula.insert("desc", "=1+1,\n返工");
        open({ member("w-1", "../赵:小红", 1, 2) }, page({ reg("r1", "10", "2.5"), formula }));
        filter(QStringLiteral("2025-03"));
        const QString path = TestEnv::home() + QStringLiteral("/out.csv");
        // Stands in for the user's answer in the file dialog; each export below needs its own.
        UiSeam::setNextFileName(path);
        form->on_pushButton_saveFile_clicked();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
        // Chinese text. It is cut off before the lines are split.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The hidden column is left out; every row is written, the filtered one too.
        QCOMPARE(lines.size(), 3);
        QVERIFY(!lines.first().contains(QStringLiteral("单价")));
        QVERIFY(lines.first().startsWith(QStringLiteral("选择,登记时间")));
        // The amount survives without the price column: 10 x 2.5 = 25.00.
        QVERIFY(lines.at(1).contains(QStringLiteral(",25.00,")));
        // An apostrophe before the equals sign makes a spreadsheet take the cell as text and not
        // as a formula. The line break is dropped, so a record stays on one line, and the comma
        // makes the quotes necessary.
        QVERIFY(lines.at(2).contains(QStringLiteral("\"'=1+1,返工\"")));
        // The table itself keeps its text.
        const int row = form->pageModel()->rowOfRecord("r2");
        QCOMPARE(form->pageModel()->text(row, 17), QStringLiteral("=1+1,\n返工"));
        // The folder of the chosen file is kept in the settings.
        QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), TestEnv::home());
        QVERIFY(boxTexts().isEmpty() || !boxTexts().last().contains(QStringLiteral("文件打开失败")));

        // The folder does not exist, so the file cannot be opened for writing, and the page has to
        // say so.
        UiSeam::setNextFileName(TestEnv::home() + QStringLiteral("/no/such/dir/out.csv"));
        form->on_pushButton_saveFile_clicked();
        QCOMPARE(boxTexts().last(), QStringLiteral("警告/文件打开失败！"));
    }

    void exportNameIsSafe()
    {
        // The worker's name becomes part of a file name, so separators and leading dots must not
        // get through: the colon turns into an underscore, and the name no longer leads out of the
        // folder. An ordinary name, as below, is kept unchanged.
        const QString name = olderWageExportName(QStringLiteral("../赵:小红"), QDate(2025, 2, 26), QDate(2025, 3, 25));
        QVERIFY(!name.contains(QLatin1Char('/')));
        QVERIFY(!name.contains(QLatin1Char(':')));
        QVERIFY(!name.startsWith(QLatin1Char('.')));
        QVERIFY(name.endsWith(QStringLiteral("赵_小红20250226-20250325登记工资导出.csv")));
        QCOMPARE(olderWageExportName(QStringLiteral("张三"), QDate(2025, 2, 26), QDate(2025, 3, 25)),
            QStringLiteral("张三20250226-20250325登记工资导出.csv"));
    }

    void settleThePeriod()
    {
        openWith(page({ reg("r1", "1", "1") }));
        dateEdit("dateEdit_start")->setDate(QDate(2025, 2, 26));
        dateEdit("dateEdit_end")->setDate(QDate(2025, 3, 25));
        UiSeam::clearRecords();
        // First the question is answered with no, which must send nothing; the same click is then
        // repeated with yes.
        UiSeam::setNextAnswer(false);
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算月工资"))->click();
        QCOMPARE(boxTexts("question"),
            QStringList { QStringLiteral("确认结算/确定要结算从2025-02-26到2025-03-25的登记工资吗？") });
        QCOMPARE(server.count(kSettle), 0);

        server.scriptJson("POST", kSettle, TestServer::ok());
        UiSeam::setNextAnswer(true);
        QString seen;
        // A successful settlement opens the settlement list as a modal dialog, so the closer has
        // to be waiting before the click.
        closeNextModal(&seen);
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算月工资"))->click();
        QTRY_COMPARE(server.count(kSettle), 1);
        const QJsonObject body = server.requests(kSettle).first().json();
        QCOMPARE(body.value("desc").toString(), QStringLiteral("2025-02-26至2025-03-25"));
        QCOMPARE(body.value("startDate").toString(), QStringLiteral("2025-02-26"));
        QCOMPARE(body.value("endDate").toString(), QStringLiteral("2025-03-25"));
        QCOMPARE(body.value("belong_id").toString(), QStringLiteral("f-1"));
        // The user who settles, not the worker chosen in the table, whose id is "w-1".
        QCOMPARE(body.value("workid").toString(), QStringLiteral("u-1"));
        QCOMPARE(body.value("work").toString(), QStringLiteral("陈厂长"));
        // A settlement of the period is bounded by its dates alone. The two lists are left out of
        // the request altogether, not sent empty.
        QVERIFY(!body.contains("workerIds"));
        QVERIFY(!body.contains("recordIds"));
        // The moment of the staff list the user was looking at.
        QCOMPARE(body.value("queryTime").toDouble(), 1741000000.0);
        // Then the staff totals again and the settlement list.
        QTRY_COMPARE(server.count(kStaff), 2);
        QTRY_COMPARE(seen, QStringLiteral("SettlementRecord"));
        QVERIFY(boxTexts().contains(QStringLiteral("成功/登记工资结算成功！")));
        // The reloaded staff list asks for the chosen worker's page again.
        QTRY_COMPARE(server.count(kList), 2);
    }

    void settleCheckedRegistrations()
    {
        openWith(page({ reg("r1", "1", "1", false, "2025-03-01 08:00:00"),
            reg("r2", "1", "1", false, "2025-04-01 08:00:00"), reg("r3", "1", "1", false, "2025-03-03 08:00:00"),
            reg("r4", "1", "1", false, "2025-03-04 08:00:00") }));
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("提示/请至少选择一条记录进行结算"));
        // The third registration stays unticked, so that the ids sent can be told from the whole
        // page.
        check("r1");
        check("r2");
        check("r4");
        // A ticked row the filter hides is settled too.
        filter(QStringLiteral("2025-03"));
        server.scriptJson("POST", kSettle, TestServer::refused(QStringLiteral("登记已结算")));
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中"))->click();
        QTRY_COMPARE(server.count(kSettle), 1);
        QCOMPARE(boxTexts("question").last(), QStringLiteral("确认结算/确定要结算选中的 3 条记录吗？"));
        const QJsonObject body = server.requests(kSettle).first().json();
        // The ids go out in the table's order, with "r2" in its place although the filter hides
        // it. The question above counts it too: 3 records.
        QCOMPARE(body.value("recordIds").toArray(), QJsonArray({ "r1", "r2", "r4" }));
        QCOMPARE(body.value("desc").toString(), QStringLiteral("赵小红选择结算"));
        QTRY_COMPARE(boxTexts().last(), QStringLiteral("错误/登记已结算"));
        QTRY_VERIFY(form->isEnabled());
        // After a refusal the staff list is not read again; the one request is that of the
        // opening.
        QCOMPARE(server.count(kStaff), 1);
    }

    void settlementStaysBusyUntilItsOutcome()
    {
        openWith(page({ reg("r1", "1", "1") }));
        check("r1");
        // Held until the busy form is checked.
        server.script("POST", kSettle, { TestServer::Reply::held(TestServer::ok()) });
        UiSeam::setNextAnswer(true);
        QString seen;
        closeNextModal(&seen);
        TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中"))->click();
        QTRY_COMPARE(server.count(kSettle), 1);
        // The reply is still held back, so the form has to be disabled here, which keeps the user
        // from sending the same settlement twice.
        QVERIFY(!form->isEnabled());
        server.releaseDelayedReplies();
        QTRY_COMPARE(seen, QStringLiteral("SettlementRecord"));
        QCOMPARE(server.count(kSettle), 1);
    }

    void busyIndicatorShowsWhileARequestRuns()
    {
        // A long request shows the turning dots over the page, not only a
        // greyed page.
        openWith(page({ reg("r1", "1", "1") }));
        auto *indicator = form->findChild<QProcessIndicator *>();
        QVERIFY(indicator);
        QVERIFY(!indicator->isAnimated());
        server.scriptJson("POST", kStaff, TestServer::ok({ member("w-1", "赵小红", 10, 100) }));
        server.scriptJson("POST", kList, page({ reg("r1", "1", "1") }));
        TestHelpers::buttonByText(form.get(), QStringLiteral("确定/刷新"))->click();
        // Checked straight after the click, with no waiting in between: the page must be locked
        // before control returns to the event loop, where a second click could arrive.
        QVERIFY(!form->isEnabled());
        QVERIFY(indicator->isAnimated());
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->size(), QSize(64, 32));
        // The indicator sits in the middle of the whole page, not of the table.
        QCOMPARE(indicator->geometry().center(), form->rect().center());
        QTRY_VERIFY(form->isEnabled());
        QVERIFY(!indicator->isAnimated());
    }

    // The page's wiring of the one deletion sender (its outcomes are tested
    // in tst_registrationdeletion): three ticked rows go through it, a
    // confirmed row leaves, each outcome is said once for the run, and the
    // page is read again only after a lost answer, once.
    void deletionRunSaysEachOutcomeOnce_data()
    {
        using Reply = TestServer::Reply;
        const DeletionRun::Replies r;
        QTest::addColumn<QList<Reply>>("replies"); // of r1, r2, r3
        QTest::addColumn<QStringList>("left"); // after the run (and the service's, when read again)
        QTest::addColumn<QStringList>("boxes"); // "unknown": the lost answers' box
        QTest::addColumn<int>("toasts"); // "网络错误"
        QTest::addColumn<int>("reads");
        // Of the three, "r2" is the one whose answer was lost. The list read afterwards no longer
        // has it, so it leaves the table, while the refused "r1" and the failed "r3" stay. The
        // refusal gives one box, the lost answer another, and the failure one toast.
        QTest::newRow("refused, lost and failed")
            << QList<Reply> { r.settled, r.lost, r.failed } << QStringList { "r1", "r3", "r4" }
            << QStringList { QStringLiteral("删除失败/该登记已结算，不能删除"), "unknown" } << 1 << 1;
        // Its own part: confirmed rows leave, nothing is read.
        QTest::newRow("all confirmed") << QList<Reply> { r.ok, r.ok, r.ok } << QStringList { "r4" } << QStringList()
                                       << 0 << 0;
    }

    void deletionRunSaysEachOutcomeOnce()
    {
        QFETCH(QList<TestServer::Reply>, replies);
        QFETCH(QStringList, left);
        QFETCH(QStringList, boxes);
        QFETCH(int, toasts);
        QFETCH(int, reads);
        logIn({ QStringLiteral("业务跟单") });
        const QJsonArray all { reg("r1", "1", "1"), reg("r2", "2", "1"), reg("r3", "4", "1"), reg("r4", "8", "1") };
        openWith(page(all));
        // Replies are tied to the record's id and not to the order of arrival, so each row meets
        // its own outcome however the requests overtake one another.
        server.scriptByField("POST", kRemove, QStringLiteral("_id"),
            { { "r1", { replies.at(0) } }, { "r2", { replies.at(1) } }, { "r3", { replies.at(2) } } });
        // What the service would return after the run: the rows expected to be left. It matters
        // only where the page reads again.
        QJsonArray stored;
        for (const QJsonValue &v : all)
            if (left.contains(v.toObject().value("_id").toString()))
                stored << v;
        server.scriptJson("POST", kList, page(stored));
        for (const char *id : { "r1", "r2", "r3" })
            check(id);
        // Loads are counted from here, so that the one made on opening does not count as a second
        // reading.
        const int staffLoads = server.count(kStaff);
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        form->on_pushButton_delete_clicked();
        QVERIFY(!form->isEnabled());
        // At least three requests, none still under way and the page enabled again; only then are
        // all outcomes known and said.
        QTRY_VERIFY(server.count(kRemove) >= 3 && TestHelpers::requestsInFlight() == 0 && form->isEnabled());

        QCOMPARE(server.count(kStaff) - staffLoads, reads);
        QStringList shown;
        for (int r = 0; r < form->pageModel()->recordCount(); ++r)
            shown << form->pageModel()->recordId(r);
        // The expected list is in id order, so the case does not depend on the order of the rows.
        shown.sort();
        QCOMPARE(shown, left);
        QCOMPARE(DeletionRun::boxesSaid(), boxes);
        QCOMPARE(DeletionRun::toastsShown(), DeletionRun::failureToasts(toasts));
    }

    void deleteReadsEachReply()
    {
        logIn({ QStringLiteral("业务跟单") });
        // The quantities 1, 2, 4 and 8 have a different sum for every choice of rows, so the total
        // at the end tells which ones are left.
        openWith(page({ reg("r1", "1", "1"), reg("r2", "2", "1"), reg("r3", "4", "1"), reg("r4", "8", "1") }));
        // Nothing ticked and no current row.
        form->on_pushButton_delete_clicked();
        QCOMPARE(boxTexts().last(), QStringLiteral("温馨提示/请先选择要删除的登记"));

        check("r1");
        check("r2");
        check("r3");
        // The last is held until the busy form is checked.
        server.script("POST", kRemove,
            { TestServer::Reply::json(TestServer::ok()),
                TestServer::Reply::json(TestServer::refused(QStringLiteral("登记已结算，不能删除"))),
                TestServer::Reply::held(TestServer::ok()) });
        UiSeam::setNextAnswer(true);
        form->on_pushButton_delete_clicked();
        QCOMPARE(boxTexts("question").last(), QStringLiteral("温馨提示/确定删除选中的登记吗？删除后无法恢复！"));
        QCOMPARE(UiSeam::boxesOfKind("question").last().icon, 2);
        QTRY_COMPARE(server.count(kRemove), 3);
        // Busy until the last reply.
        QVERIFY(!form->isEnabled());
        server.releaseDelayedReplies();
        QTRY_VERIFY(form->isEnabled());
        QStringList ids;
        for (const TestServer::Request &r : server.requests(kRemove))
            ids << r.json().value("_id").toString();
        // Compared as a set because the requests may arrive in any order; the refused record is
        // then taken from the log as the second one.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()), (QSet<QString> { "r1", "r2", "r3" }));
        // Only the confirmed ones are gone; the refused one (the second to
        // arrive) stays, and its reason is said.
        const QString refused = ids.at(1);
        QCOMPARE(form->pageModel()->recordCount(), 2);
        QVERIFY(form->pageModel()->rowOfRecord(refused) >= 0);
        QVERIFY(form->pageModel()->rowOfRecord("r4") >= 0);
        QCOMPARE(boxTexts().last(), QStringLiteral("删除失败/登记已结算，不能删除"));
        // The unticked row counts 8 and the refused one adds its own: if "r2" was refused, 8 + 2 =
        // 10.
        const int left = 8 + (refused == "r1" ? 1 : refused == "r2" ? 2 : 4);
        QVERIFY(label("labelCount")
                    ->text()
                    .startsWith(QStringLiteral("总数量：<b style='font-size:10pt;'>%1</b>").arg(left)));
    }

    void switches()
    {
        open({});
        // Set to the old page first, so that the "1" read after the click can only come from the
        // switch.
        SetInidate(QStringLiteral("WAGE/USENEWVERSION"), QStringLiteral("0"));
        server.scriptJson("POST", QStringLiteral("/admin/getmonthsalarytotal"), TestServer::ok(QJsonArray()));
        TestHelpers::buttonByText(form.get(), QStringLiteral("切换新版"))->click();
        QCOMPARE(GetInidate("WAGE/USENEWVERSION"), QStringLiteral("1"));
        QVERIFY(form->isHidden());
        QVERIFY(monthSettleForm::instance()->isVisible());

        // And back from the monthly page to the program's own older page.
        QPushButton *old = TestHelpers::buttonByText(monthSettleForm::instance(), QStringLiteral("切换旧版"));
        // Usable once the monthly page's own first query is in.
        QTRY_VERIFY(old->isEnabled() && monthSettleForm::instance()->isEnabled());
        old->click();
        QCOMPARE(GetInidate("WAGE/USENEWVERSION"), QStringLiteral("0"));
        QVERIFY(!monthSettleForm::instance()->isVisible());
        // The page opened here is the shared instance and not the one this case holds in form,
        // which stays hidden.
        QVERIFY(allWageForm::instance()->isVisible());
        // cleanup() looks only at this case's own form, so the shared page has to be brought to
        // rest here: its requests finished, its window hidden and its buttons usable again.
        // Otherwise it would carry its work into whatever runs next.
        QTRY_VERIFY(server.idle());
        allWageForm::instance()->hide();
        QTRY_VERIFY(TestHelpers::buttonByText(allWageForm::instance(), QStringLiteral("去按订单结算"))->isEnabled());
    }
};

TESS_TEST_MAIN(TestOldWage)
#include "tst_oldwage.moc"
