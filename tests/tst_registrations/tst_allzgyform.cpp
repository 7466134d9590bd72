// The registration list page against the loopback test server: what it
// sends, what it shows and what it writes.

#include "base/clock.h"
#include "base/settings.h"
#include "common/searchinputdialog.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/zgycolumns.h"
#include "deletionrun.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "moneyfigures.h"
#include "net/service.h"
#include "registrations/allzgyform.h"
#include "registrations/editregist.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The same path scripts a reply and counts or reads back requests, so "no list was read" is
// checked as count(kList) staying at 0.
const QString kList = QStringLiteral("/admin/findzgylistbyordermake");
const QString kSearch = QStringLiteral("/admin/searchzgy");
const QString kRemove = QStringLiteral("/admin/removezgy");

// Record n carries its number in each field a test looks at: zgy(2) has id z-2, main id o-2, order
// NO-2, style 款2, process 工序2 and bundle "2". Quantities and amounts are strings, as the page
// expects; rowsShowRecords passes one price as a JSON number on purpose to see it shown as blank.
QJsonObject zgy(int n, const QJsonObject &extra = QJsonObject())
{
    QJsonObject o { { "_id", QStringLiteral("z-%1").arg(n) }, { "mainid", QStringLiteral("o-%1").arg(n) },
        { "orderid", QStringLiteral("NO-%1").arg(n) }, { "style", QStringLiteral("款%1").arg(n) }, { "batch", "1" },
        { "measure", "计件方式" }, { "work", "赵小红" }, { "gyname", "车缝工坊" },
        { "zgyname", QStringLiteral("工序%1").arg(n) }, { "bundle", QString::number(n) }, { "size", "M" },
        { "colour", "白" }, { "price", "0.5" }, { "num", "20" }, { "duration", "" }, { "wage", "" }, { "sumup", "10" },
        { "desc", "" }, { "date", "2026-03-05 10:11:12" }, { "settled", false } };
    // Inserting an existing key replaces its value, so the caller's fields win over the defaults
    // above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Consecutive records from number `first`: zgys(61, 20) gives z-61 to z-80. Starting at offset + 1
// makes the record numbers agree with the row numbers the page shows. A count of 0 gives an empty
// array, the reply of an empty page.
QJsonArray zgys(int first, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(zgy(first + i));
    return a;
}

// `allCount` is the total over all pages and need not match the number of rows; the page works out
// its page count from it. The type "SUCCESS" is what the tests read back as listType while the
// list is shown.
QJsonObject listReply(const QJsonArray &rows, int allCount, int offset)
{
    return TestServer::ok(rows, { { "type", "SUCCESS" }, { "allCount", allCount }, { "offset", offset } });
}

// The type "SEARCH" marks a search result, and `allnum` and `allprice` are the quantity and wage
// totals shown in labelCount. The limit of 20 is the page size the page itself sends.
QJsonObject searchReply(const QJsonArray &rows, int allCount, int offset, double allnum = 0, double allprice = 0)
{
    return TestServer::ok(rows,
        { { "type", "SEARCH" }, { "allCount", allCount }, { "limit", 20 }, { "offset", offset }, { "allnum", allnum },
            { "allprice", allprice } });
}

// Disabled entries are still listed, so a test that cares whether an entry can be used checks
// isEnabled() as well.
QStringList visibleMenuTexts(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions()) {
        if (a->isVisible() && !a->isSeparator())
            out << a->text();
    }
    return out;
}

// Looks among all actions, hidden ones too, and needs the exact text. The tests use the result
// without testing for nullptr, so a renamed menu entry has to be renamed here as well.
QAction *menuAction(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Only the roles differ between tests. The token and the factory id stay fixed because
// searchSendsTheTextAsTypedAndKeepsHistory expects them back in the "password" header and the
// belong_id field.
void setUser(const QJsonArray &roles)
{
    Fixtures::logInAs(
        { { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" }, { "permissions", roles } });
}

} // namespace

// Runs the real page against one loopback server that all tests share. A test usually builds its
// page with loadedPage(), scripts the next reply, drives a button, the line or a slot, and then
// polls with QTRY_ checks, since requests and replies pass through the event loop. The page
// disables itself as soon as it sends and is enabled again when its replies are in; so isEnabled()
// right after an action shows that nothing was sent, and waiting for it shows that the page can be
// clicked again.
class TestAllZgyForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingLoadsBeforeTheFirstSwitch();
    void emptyKeywordAsksAndSendsNothing();
    void searchSendsTheTextAsTypedAndKeepsHistory();
    void pageTexts_data();
    void pageTexts();
    void searchWageWithFloatingResidue_data();
    void searchWageWithFloatingResidue();
    void clearingTheLineLoadsTheListAtThePageShown();
    void switchUpdateLeavesSearchResults();
    void pagingPagesTheSearchAsSent();
    void failedSearchKeepsThePageNumber();
    void olderReplyNeverOverwritesNewer();
    void quickBundleItemClearsLineAndStartsNoSearch();
    void dateButtons();
    void rowsShowRecords();
    void exportWritesVisibleColumnsOfThePage();
    void exportOfEmptyPageHasHeaderOnly();
    void menuEntriesByRole();
    void quickSearchFromRow();
    void quickSearchEntryCutsALongValue();
    void deletingTickedRows();
    void deletingTheCurrentRow();
    void deletionRunSaysEachOutcomeOnce_data();
    void deletionRunSaysEachOutcomeOnce();
    void correctionOpensAsItsOwnWindow();
    void tickAll();

private:
    // A shown page that has loaded its first list reply.
    std::unique_ptr<allZgyForm> loadedPage(const QJsonObject &reply);
    // Runs a search of `text` through the line and waits for its reply.
    void searchFor(const QString &text, const QJsonObject &reply);

    // Lives as long as the test object, so the address given out in initTestCase() holds for the
    // whole run; init() clears what a test left in it.
    TestServer server;
    // Kept as a member so that cleanup() destroys the page even when a failed check has left the
    // test early.
    std::unique_ptr<allZgyForm> page;
};

void TestAllZgyForm::initTestCase()
{
    // Set before any page exists, so the first request already goes to the loopback server.
    serviceBaseUrl = server.baseUrl();
    setUser(QJsonArray { QStringLiteral("超级管理员") });
}

// Settings outlive a single test, so the ones the tests change are put back here: the search
// history holds just "ABC", and every column is switched on again after the export test has turned
// two of them off.
void TestAllZgyForm::init()
{
    server.clear();
    UiSeam::clearRecords();
    SetInidate(QStringLiteral("COMPLETER/SEARCH"), QVariant(QStringList { QStringLiteral("ABC") }));
    // "1" shows a column and "0" hides it; exportWritesVisibleColumnsOfThePage relies on the
    // second.
    for (const QString &k : zgyColumnKeys())
        SetInidate(k, QStringLiteral("1"));
}

// The page goes before the user is changed back, so no page lives through a change of roles.
// menuEntriesByRole leaves another role behind, which the next test must not inherit.
void TestAllZgyForm::cleanup()
{
    page.reset();
    setUser(QJsonArray { QStringLiteral("超级管理员") });
}

// Builds and shows the page, lets switchUpdate() ask for the list and waits until the reply is on
// screen. The recorded requests are then dropped, so a test counts from 0 and sees only what it
// caused itself.
std::unique_ptr<allZgyForm> TestAllZgyForm::loadedPage(const QJsonObject &reply)
{
    server.scriptJson("POST", kList, reply);
    auto p = std::make_unique<allZgyForm>();
    p->show();
    p->switchUpdate();
    // The QTRY_ macros leave the enclosing function with a plain return when they fail, which a
    // function returning a pointer does not allow. Each lambda takes that return instead; the
    // failure is recorded and the page is still handed back.
    [&] { QTRY_COMPARE(server.count(kList), 1); }();
    // The count only proves that the request reached the server; the update time appears in the
    // label once the reply has been handled.
    [&] { QTRY_VERIFY(p->ui->label_msg->text().contains(QStringLiteral("更新时间："))); }();
    [&] { QTRY_VERIFY(p->isEnabled()); }();
    server.clearRequests();
    return p;
}

// Needs a loaded, enabled page, because a click on a disabled button does nothing. It types into
// the line and presses the button, so it takes the same path as a user, history included.
void TestAllZgyForm::searchFor(const QString &text, const QJsonObject &reply)
{
    server.scriptJson("POST", kSearch, reply);
    // Counting from the present value lets one test call this several times without clearing the
    // requests.
    const int before = server.count(kSearch);
    page->ui->lineEdit_Search->setText(text);
    page->ui->pushButton_Search->click();
    QTRY_COMPARE(server.count(kSearch), before + 1);
    QTRY_VERIFY(page->ui->label_msg->text().contains(QStringLiteral("搜索到")));
    // After an earlier search the label already holds "搜索到", so for a repeated search this wait is
    // the one that shows the new reply is in.
    QTRY_VERIFY(page->isEnabled());
}

// Showing the page is not enough to load it: the list is first asked for by switchUpdate(), which
// this test leaves out.
void TestAllZgyForm::nothingLoadsBeforeTheFirstSwitch()
{
    page = std::make_unique<allZgyForm>();
    page->show();
    QTableWidget *t = page->ui->tableWidget;
    QCOMPARE(t->columnCount(), 19);
    // The empty table is one placeholder row whose first cell spans all 19 columns, in a disabled
    // table so that it cannot be picked as a record.
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("------暂无数据------"));
    QCOMPARE(t->columnSpan(0, 0), 19);
    QVERIFY(!t->isEnabled());
    QCOMPARE(page->ui->label_msg->text(), QStringLiteral("当前首页"));
    // A request would have made the page busy at once.
    QVERIFY(page->isEnabled());
    QCOMPARE(server.requests().size(), 0);
}

void TestAllZgyForm::emptyKeywordAsksAndSendsNothing()
{
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    // Return in the line starts a search just as the button does; with no text it has to stop at
    // the message.
    QTest::keyClick(page->ui->lineEdit_Search, Qt::Key_Return);
    // Recorded boxes compare as title, slash, message.
    QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/请输入至少1个字符") });
    QVERIFY(page->isEnabled()); // nothing was sent
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(page->listType, QStringLiteral("SUCCESS"));
}

// One request is checked in full, then three searches together show the history rules: a new text
// is appended, a text that differs only in case from a kept one is not, and neither is a single
// character.
void TestAllZgyForm::searchSendsTheTextAsTypedAndKeepsHistory()
{
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    // Sent exactly as typed, blanks included; the service reads the syntax.
    searchFor(QStringLiteral(" 赵小红 @5 2026-03-01@2026-03-31 "), searchReply(zgys(1, 1), 1, 0));
    const QJsonObject sent = server.requests(kSearch).last().json();
    QCOMPARE(sent.value("keywords").toString(), QStringLiteral(" 赵小红 @5 2026-03-01@2026-03-31 "));
    QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
    QCOMPARE(sent.value("limit").toInt(), 20);
    QCOMPARE(sent.value("offset").toInt(), 0);
    QCOMPARE(server.requests(kSearch).last().header("password"), QStringLiteral("session-token"));

    // "abc" is "ABC" already; one character is searched but not kept.
    searchFor(QStringLiteral("abc"), searchReply(zgys(1, 1), 1, 0));
    searchFor(QStringLiteral("x"), searchReply(zgys(1, 1), 1, 0));
    QCOMPARE(server.requests(kSearch).last().json().value("keywords").toString(), QStringLiteral("x"));
    // The seeded "ABC" comes first and the long text second, with its blanks kept; "abc" and "x"
    // were sent but left no entry.
    QCOMPARE(GetInidateVariant(QStringLiteral("COMPLETER/SEARCH")).toStringList(),
        (QStringList { QStringLiteral("ABC"), QStringLiteral(" 赵小红 @5 2026-03-01@2026-03-31 ") }));

    // The completer lists the two quick functions, then the history.
    QAbstractItemModel *model = page->searchCompleter->model();
    // Two quick functions and two history entries make four rows, so the history is taken up
    // without building a new page.
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->index(0, 0).data().toString(), allZgyForm::quickBundleText);
    QCOMPARE(model->index(1, 0).data().toString(), allZgyForm::quickDateRangeText);
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("ABC"));
    QCOMPARE(page->searchCompleter->popup()->objectName(), QStringLiteral("completerPopup"));
}

// `rows` is the number of records in the reply, `text` the start of the label up to the changing
// time, and `lastPage` the index of the last page counted from 0, while the label counts from 1.
void TestAllZgyForm::pageTexts_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<int>("allCount");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lastPage");

    // An empty list reads "共0页" and has last page -1, whereas an empty search below reads "共1页"
    // and has last page 0. The two differ, so neither row can stand in for the other.
    QTest::newRow("empty list") << false << 0 << 0 << 0 << QStringLiteral("第1页，共0页，全部0条记录，更新时间：")
                                << -1;
    QTest::newRow("empty search") << true << 0 << 0 << 0 << QStringLiteral("第1页，共1页，搜索到0条结果，更新时间：")
                                  << 0;
    // With 20 to a page, 45 records fill three pages of 20, 20 and 5. Offset 40 is page index 40 /
    // 20 = 2, shown as page 3, which is also the last one.
    QTest::newRow("45 at offset 40") << false << 45 << 40 << 5
                                     << QStringLiteral("第3页，共3页，全部45条记录，更新时间：") << 2;
    QTest::newRow("search 45 at offset 40")
        << true << 45 << 40 << 5 << QStringLiteral("第3页，共3页，搜索到45条结果，更新时间：") << 2;
}

// A search's wage total that a service added up in floating point shows
// its cents.
void TestAllZgyForm::searchWageWithFloatingResidue_data()
{
    // The figures come from a shared helper, which fills the `value` and `shown` columns fetched
    // below.
    addReplyFigureRows();
}

void TestAllZgyForm::searchWageWithFloatingResidue()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    page = loadedPage(listReply(zgys(1, 1), 1, 0));
    // 12 is the quantity total and `value` the wage total of the whole search; only the wage is
    // under test here.
    searchFor(QStringLiteral("款"), searchReply(zgys(1, 1), 1, 0, 12, value));
    QCOMPARE(page->ui->labelCount->text(),
        QStringLiteral("搜索合计 数量：<b style='font-size:10pt;'>12</b>  |  工资：<b style='font-size:10pt;'>") + shown
            + QStringLiteral("</b>  "));
}

// The same checks serve list and search. A search row first loads a one-record list, because
// searchFor() works on a page that is already up.
void TestAllZgyForm::pageTexts()
{
    QFETCH(bool, search);
    QFETCH(int, allCount);
    QFETCH(int, offset);
    QFETCH(int, rows);
    QFETCH(QString, text);
    QFETCH(int, lastPage);

    // At offset 40 the records start at 41, in step with the row numbers checked further down.
    const QJsonArray data = zgys(offset + 1, rows);
    if (search) {
        page = loadedPage(listReply(zgys(1, 1), 1, 0));
        searchFor(QStringLiteral("款"), searchReply(data, allCount, offset, 1234567, 1234.5));
        QVERIFY(page->ui->labelCount->isVisible());
        // The quantity is written out in full, not as 1.23457e+06, and the wage always has two
        // decimals: 1234.5 becomes 1234.50.
        QCOMPARE(page->ui->labelCount->text(),
            QStringLiteral("搜索合计 数量：<b style='font-size:10pt;'>1234567</b>  |  工资：<b "
                           "style='font-size:10pt;'>1234.50</b>  "));
    } else {
        page = loadedPage(listReply(data, allCount, offset));
        QVERIFY(page->ui->labelCount->isHidden());
    }
    QVERIFY2(page->ui->label_msg->text().startsWith(text), qPrintable(page->ui->label_msg->text()));
    QCOMPARE(page->lastPage, lastPage);
    QTableWidget *t = page->ui->tableWidget;
    // A reply without rows gives a placeholder of its own, "暂无相关数据", unlike the "暂无数据" shown
    // before anything was loaded.
    if (rows == 0) {
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("------暂无相关数据------"));
        QVERIFY(!t->isEnabled());
    } else {
        QCOMPARE(t->rowCount(), rows);
        // The first column numbers rows through all pages, offset + 1 to offset + rows: 41 to 45
        // for the third page of 45.
        QCOMPARE(t->item(0, 0)->text(), QString::number(offset + 1));
        QCOMPARE(t->item(rows - 1, 0)->text(), QString::number(offset + rows));
        QVERIFY(t->isEnabled());
    }
    // The last page (or an empty one) has no next page.
    page->ui->pushButton_nextPage->click();
    QCOMPARE(TestHelpers::boxTexts().last(), QStringLiteral("温馨提示/已经是最后一页了"));
    QVERIFY(page->isEnabled()); // nothing was sent
    // loadedPage() dropped its own request, so a list row has sent nothing since and a search row
    // only its one search.
    QCOMPARE(server.count(kList) + server.count(kSearch), search ? 1 : 0);
}

// An emptied line means the list again, but at the page index in view and not at the first page.
void TestAllZgyForm::clearingTheLineLoadsTheListAtThePageShown()
{
    page = loadedPage(listReply(zgys(1, 20), 100, 0));
    // Offset 60 is page index 3, shown as "第4页". The search has 200 results and the list 100
    // records, so page 4 exists in both.
    searchFor(QStringLiteral("工序"), searchReply(zgys(61, 20), 200, 60));
    QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("第4页")));
    QCOMPARE(page->currentPage, 3);

    // Scripted before the line is cleared, because clearing sends the request by itself, with no
    // button pressed.
    server.scriptJson("POST", kList, listReply(zgys(61, 20), 100, 60));
    server.clearRequests();
    page->ui->lineEdit_Search->clear();
    QTRY_COMPARE(server.count(kList), 1);
    // Page index 3 times 20 gives offset 60, taken over from the search.
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 60);
    QTRY_COMPARE(page->listType, QStringLiteral("SUCCESS"));
    QVERIFY(page->ui->labelCount->isHidden());
}

// switchUpdate() reads the list again only while the list is shown; coming back to the page must
// not throw away a search result.
void TestAllZgyForm::switchUpdateLeavesSearchResults()
{
    page = loadedPage(listReply(zgys(1, 3), 3, 0));
    searchFor(QStringLiteral("款1"), searchReply(zgys(1, 1), 1, 0));
    server.clearRequests();
    page->switchUpdate();
    QVERIFY(page->isEnabled()); // nothing was sent
    QCOMPARE(server.requests().size(), 0);
    // One row is the search result; the list loaded before it had three.
    QCOMPARE(page->ui->tableWidget->rowCount(), 1);
}

// The keyword of the search on screen is kept apart from the text in the line, and paging uses the
// kept one.
void TestAllZgyForm::pagingPagesTheSearchAsSent()
{
    page = loadedPage(listReply(zgys(1, 20), 100, 0));
    searchFor(QStringLiteral("工序"), searchReply(zgys(1, 20), 45, 0));
    // The user edits the line without searching again; paging stays on the
    // search shown.
    page->ui->lineEdit_Search->setText(QStringLiteral("别的"));
    // Only the next page is scripted for the search, records 21 to 40, so a wrong offset shows in
    // the request and a missed update shows in the table.
    server.scriptJson("POST", kSearch, searchReply(zgys(21, 20), 45, 20));
    server.clearRequests();
    page->ui->pushButton_nextPage->click();
    QTRY_COMPARE(server.count(kSearch), 1);
    const QJsonObject sent = server.requests(kSearch).first().json();
    QCOMPARE(sent.value("keywords").toString(), QStringLiteral("工序"));
    QCOMPARE(sent.value("offset").toInt(), 20);
    // The page index moves when the reply arrives, not at the click, hence the wait.
    QTRY_COMPARE(page->currentPage, 1);
    QCOMPARE(page->ui->tableWidget->item(0, 0)->text(), QStringLiteral("21"));

    // First page of a search: the search again at offset 0, the line left alone.
    server.scriptJson("POST", kSearch, searchReply(zgys(1, 20), 45, 0));
    server.clearRequests();
    // Without this wait the click could fall on a page that is still disabled and would be
    // ignored.
    QTRY_VERIFY(page->isEnabled());
    page->ui->pushButton_firstPage->click();
    QTRY_COMPARE(server.count(kSearch), 1);
    QCOMPARE(server.requests(kSearch).first().json().value("offset").toInt(), 0);
    // The first-page button stays within the search and must not drop back to the list.
    QCOMPARE(server.count(kList), 0);
}

// Goes through three kinds of failure in turn: a server error, a refusal with a message, and a
// reply that cannot be read. The page number, the list type and the rows must come through each,
// because the last step builds its offset from them.
void TestAllZgyForm::failedSearchKeepsThePageNumber()
{
    // Starts on page index 2, so a search that reset the index to 0 before its reply came would be
    // noticed.
    page = loadedPage(listReply(zgys(41, 20), 100, 40));
    QCOMPARE(page->currentPage, 2);
    const QString shown = page->ui->label_msg->text();

    server.script("POST", kSearch, { TestServer::Reply::error(500) });
    page->ui->lineEdit_Search->setText(QStringLiteral("款"));
    page->ui->pushButton_Search->click();
    // A failed request is told in a toast, while a refusal and an unreadable reply below each open
    // a box.
    QTRY_VERIFY(UiSeam::boxesOfKind(QStringLiteral("toast")).size() > 0);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(page->currentPage, 2);
    QCOMPARE(page->listType, QStringLiteral("SUCCESS"));
    QCOMPARE(page->ui->label_msg->text(), shown);

    // A refused search: its message, nothing else changes.
    server.scriptJson("POST", kSearch, TestServer::refused(QStringLiteral("日期格式不正确：2026-13")));
    page->ui->pushButton_Search->click();
    QTRY_VERIFY(TestHelpers::boxTexts().contains(QStringLiteral("温馨提示/日期格式不正确：2026-13")));
    QCOMPARE(page->currentPage, 2);
    QCOMPARE(page->ui->tableWidget->rowCount(), 20);

    // A reply that is not JSON says so, and the rows shown stay.
    server.script("POST", kSearch, { TestServer::Reply::raw("<html>") });
    page->ui->pushButton_Search->click();
    QTRY_VERIFY(TestHelpers::boxTexts().contains(QStringLiteral("温馨提示/服务器返回的数据有误，请稍后再试")));
    QCOMPARE(page->currentPage, 2);
    QCOMPARE(page->ui->tableWidget->rowCount(), 20);

    // Clearing the line reloads the list at the page still shown.
    server.scriptJson("POST", kList, listReply(zgys(41, 20), 100, 40));
    server.clearRequests();
    QTRY_VERIFY(page->isEnabled());
    page->ui->lineEdit_Search->clear();
    QTRY_COMPARE(server.count(kList), 1);
    // Page index 2 times 20; had a failed search set the index to 0, this would be 0.
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 40);
}

void TestAllZgyForm::olderReplyNeverOverwritesNewer()
{
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    // A slow search (held until released below), then the list again: the
    // search's late reply is dropped.
    Service::setTestLimits(120000, 0);
    // Runs on every way out, a failed check included, so the limits set for this test do not reach
    // the next one.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // The held reply carries three rows and the list reply two, so the row count at the end tells
    // which one was shown last.
    server.script("POST", kSearch, { TestServer::Reply::held(searchReply(zgys(50, 3), 3, 0)) });
    server.scriptJson("POST", kList, listReply(zgys(1, 2), 2, 0));
    // Both calls go straight to the page's functions: after the first one the page is disabled,
    // and a click on its buttons would do nothing.
    page->getSearchData(QStringLiteral("慢"), 0);
    page->getListData(0);
    QTRY_COMPARE(server.count(kList), 1);
    QTRY_COMPARE(server.count(kSearch), 1);
    // The page is free only once both replies are in, the late one included.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 1);
    QVERIFY(!page->isEnabled());
    server.releaseDelayedReplies();
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(page->listType, QStringLiteral("SUCCESS"));
    // Two rows belong to the list; the search would have left three.
    QCOMPARE(page->ui->tableWidget->rowCount(), 2);
}

// Picking a quick function empties the line, which reloads the list, then opens its dialog and
// puts the result into the line for the user to go on typing. Only the list may be asked for,
// never a search.
void TestAllZgyForm::quickBundleItemClearsLineAndStartsNoSearch()
{
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    server.clearRequests();

    // Chosen from the popup the empty line opens, as a user does.
    onNextModalClosed<SearchInputDialog>([](SearchInputDialog *d) {
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("bundleEdit"));
        QVERIFY(edit);
        edit->setText(QStringLiteral(" 5 "));
        QTest::keyClick(edit, Qt::Key_Return); // Return confirms
    });
    page->activateWindow();
    QTest::mouseClick(page->ui->lineEdit_Search, Qt::LeftButton);
    QAbstractItemView *popup = page->searchCompleter->popup();
    QTRY_VERIFY(popup->isVisible());
    const QModelIndex first = popup->model()->index(0, 0);
    QCOMPARE(first.data().toString(), allZgyForm::quickBundleText);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(first).center());
    // The blanks around the 5 are gone, "@" is put in front, and one blank follows so that the
    // next word can be typed at once. The line is already filled here because the dialog closed
    // within the click.
    QCOMPARE(page->ui->lineEdit_Search->text(), QStringLiteral("@5 "));
    QTRY_COMPARE(server.count(kList), 1); // clearing the line reloaded the list
    QTRY_VERIFY(page->isEnabled());
    // Checked again once the page is free, so a second list request set off by filling the line
    // would be caught.
    QCOMPARE(server.count(kList), 1);
    QCOMPARE(server.count(kSearch), 0);

    // A cancelled date range leaves the line empty.
    QTRY_VERIFY(page->isEnabled());
    onNextModalClosed<SearchInputDialog>([](SearchInputDialog *d) { d->reject(); });
    // Emitting the completer's signal is what a choice in the popup ends in; the real click was
    // covered above.
    emit page->searchCompleter->activated(allZgyForm::quickDateRangeText);
    QCOMPARE(page->ui->lineEdit_Search->text(), QString());
    // Two in all since the requests were cleared: one for each quick function chosen.
    QTRY_COMPARE(server.count(kList), 2);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(server.count(kSearch), 0);
}

// Each button puts a date into the line and searches for it at once. On 2026-03-05 the four texts
// would be 2026-03-05, 2026-03-04, 2026-03 and 2026-02.
void TestAllZgyForm::dateButtons()
{
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    // Read once, so the expected texts all belong to one day.
    const QDate today = Clock::today();
    const struct
    {
        QPushButton *button;
        QString text;
    } cases[] = {
        { page->ui->pushButton_today, today.toString(QStringLiteral("yyyy-MM-dd")) },
        { page->ui->pushButton_lastDay, today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) },
        { page->ui->pushButton_month, today.toString(QStringLiteral("yyyy-MM")) },
        { page->ui->pushButton_lastMonth, today.addMonths(-1).toString(QStringLiteral("yyyy-MM")) },
    };
    server.scriptJson("POST", kSearch, searchReply(zgys(1, 1), 1, 0));
    for (const auto &c : cases) {
        server.clearRequests();
        QTRY_VERIFY(page->isEnabled());
        c.button->click();
        QTRY_COMPARE(server.count(kSearch), 1);
        QCOMPARE(server.requests(kSearch).first().json().value("keywords").toString(), c.text);
        QCOMPARE(page->ui->lineEdit_Search->text(), c.text);
    }
    // Dates searched by button are not kept in the history, unlike texts the user typed.
    QCOMPARE(
        GetInidateVariant(QStringLiteral("COMPLETER/SEARCH")).toStringList(), QStringList { QStringLiteral("ABC") });
}

// Each record takes another way to its amount in column 16, by its "measure", and the last two
// hold awkward values. The second half checks that a chosen sort order outlives a reload.
void TestAllZgyForm::rowsShowRecords()
{
    const QJsonArray rows {
        zgy(1, { { "measure", "计时方式" }, { "wage", "12.5" }, { "duration", "2" } }),
        zgy(2, { { "measure", "计件方式" }, { "price", "0.35" }, { "num", "30" } }),
        zgy(3, { { "measure", "按床收费" }, { "sumup", "120.5" }, { "bundle", "全部" }, { "settled", true } }),
        zgy(4, { { "measure", "月薪人员" }, { "sumup", "300" } }),
        zgy(5, { { "price", "1234567" }, { "num", "1" }, { "desc", "两行\n备注" } }),
        zgy(6, { { "price", 1.5 } }),
    };
    // Offset 20 makes the first row number 21, so a count that restarts on each page would show.
    page = loadedPage(listReply(rows, 26, 20));
    QTableWidget *t = page->ui->tableWidget;
    QCOMPARE(t->rowCount(), 6);
    QStringList amounts;
    for (int r = 0; r < 6; ++r)
        amounts << t->item(r, 16)->text();
    // A stored total shows to the cent, as every amount does.
    QCOMPARE(amounts, (QStringList { "25.00", "10.50", "120.50", "0.00", "1234567.00", "0.00" }));
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("21"));
    QCOMPARE(t->item(0, 0)->checkState(), Qt::Unchecked);
    // The record id sits behind column 1 and the order's id behind column 3, as user data that is
    // not shown. Both travel with the row when the table is sorted.
    QCOMPARE(t->item(0, 1)->data(Qt::UserRole).toString(), QStringLiteral("z-1"));
    QCOMPARE(t->item(0, 3)->data(Qt::UserRole).toString(), QStringLiteral("o-1"));
    QCOMPARE(t->item(2, 9)->text(), QStringLiteral("全部"));
    // Settled rows are told apart by text and by a grey background in the last column.
    QCOMPARE(t->item(2, 18)->text(), QStringLiteral("已结算"));
    QCOMPARE(t->item(2, 18)->background().color(), QColor(200, 200, 200));
    QCOMPARE(t->item(1, 18)->text(), QStringLiteral("未结算"));
    QCOMPARE(t->item(5, 12)->text(), QString()); // a number where text is expected
    QCOMPARE(t->verticalHeader()->sectionSize(0), 30);

    // After the user sorted by process name, the next fill is sorted the
    // same way and numbered from the top.
    t->sortItems(8, Qt::DescendingOrder);
    server.scriptJson("POST", kList, listReply(zgys(1, 3), 26, 20));
    // The list is shown, not a search, so switchUpdate() does read it again here.
    page->switchUpdate();
    QTRY_COMPARE(t->rowCount(), 3);
    QCOMPARE(t->item(0, 8)->text(), QStringLiteral("工序3"));
    // Numbers follow the position after sorting, not the record: 工序3 is on top and gets 21, 工序1 is
    // last and gets 23.
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("21"));
    QCOMPARE(t->item(2, 8)->text(), QStringLiteral("工序1"));
    QCOMPARE(t->item(2, 0)->text(), QStringLiteral("23"));
}

// The file must hold what the user sees, hidden columns left out, in a form that spreadsheets read
// correctly. Each record has a value that would break a plain join with commas: a line break, a
// leading "=" and a comma.
void TestAllZgyForm::exportWritesVisibleColumnsOfThePage()
{
    // Set before the page is built, so it comes up with the duration and wage columns hidden.
    SetInidate(QStringLiteral("CUT/ISZGYSHOWDURATION"), QStringLiteral("0"));
    SetInidate(QStringLiteral("CUT/ISZGYSHOWWAGE"), QStringLiteral("0"));
    page = loadedPage(listReply(
        { zgy(1, { { "desc", "两行\n备注" } }), zgy(2, { { "style", "=SUM(A1)" }, { "work", "李,四" } }) }, 2, 0));
    QTableWidget *t = page->ui->tableWidget;
    QVERIFY(t->isColumnHidden(14) && t->isColumnHidden(15));

    const QString path = TestEnv::home() + QStringLiteral("/导出/登记.csv");
    QDir().mkpath(TestEnv::home() + QStringLiteral("/导出"));
    // Stands in for the user's choice in the file dialog, so it has to be in place before the
    // export asks.
    UiSeam::setNextFileName(path);
    page->on_pushButton_saveFile_clicked();
    // The folder of the chosen file is remembered for the next export.
    QCOMPARE(GetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR")), TestEnv::home() + QStringLiteral("/导出"));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // These three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding; mid(3) below skips them.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A header and two records. The break inside the first remark must not end a line, or the
    // split would give more.
    QCOMPARE(lines.size(), 3);
    // 19 columns less the two hidden ones. A plain split at commas works for the header and the
    // first record; the second record has a comma inside quotes and is therefore not counted this
    // way.
    QCOMPARE(lines.at(0).split(QLatin1Char(',')).size(), 17);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("选择,登记时间,款式名称,编号,")));
    QVERIFY(!lines.at(0).contains(QStringLiteral("时长")));
    QCOMPARE(lines.at(1).split(QLatin1Char(',')).size(), 17);
    QVERIFY(lines.at(1).contains(QStringLiteral("两行备注")));
    // The leading apostrophe keeps a spreadsheet from running the stored text as a formula.
    QVERIFY(lines.at(2).contains(QStringLiteral("'=SUM(A1)")));
    QVERIFY(lines.at(2).contains(QStringLiteral("\"李,四\"")));
    // The table is left as shown.
    QCOMPARE(t->item(0, 17)->text(), QStringLiteral("两行\n备注"));

    // A file that cannot be written.
    UiSeam::setNextFileName(TestEnv::home() + QStringLiteral("/没有/这个/目录/x.csv"));
    page->on_pushButton_saveFile_clicked();
    QCOMPARE(TestHelpers::boxTexts().last(), QStringLiteral("警告/文件打开失败！"));
}

// Covers the folder the dialog starts in when none is remembered, then an export of a page that
// shows only the placeholder row.
void TestAllZgyForm::exportOfEmptyPageHasHeaderOnly()
{
    page = loadedPage(listReply(QJsonArray(), 0, 0));
    // No folder remembered: the dialog starts in the home folder, even when
    // a documents folder exists, as the program's other exports do.
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    SetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR"), QString());
    UiSeam::clearRecords();
    // An empty name is what a cancelled file dialog returns, so this call records the start path
    // and writes nothing.
    UiSeam::setNextFileName(QString());
    page->on_pushButton_saveFile_clicked();
    QCOMPARE(UiSeam::fileDialogStartPaths(), QStringList { QDir::homePath() + QStringLiteral("/登记导出.csv") });

    const QString path = TestEnv::home() + QStringLiteral("/empty.csv");
    UiSeam::setNextFileName(path);
    page->on_pushButton_saveFile_clicked();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll().mid(3));
    // One line end means the header alone was written; the placeholder row counts as no record.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 1);
    QVERIFY(!text.contains(QStringLiteral("暂无")));
}

// The menu is compared as a whole and in order, so an entry added for one role has to be added
// here too.
void TestAllZgyForm::menuEntriesByRole()
{
    setUser(QJsonArray { QStringLiteral("员工") });
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    QCOMPARE(visibleMenuTexts(page->tableMenu), (QStringList { "快捷搜索", "复制单元格", "最近登记", "登记明细" }));
    QVERIFY(menuAction(page->tableMenu, QStringLiteral("登记明细"))->isEnabled());
    // The correction does not open for this user.
    page->ui->tableWidget->setCurrentCell(0, 2);
    // Called directly, since this user has no menu entry for it: the slot has to refuse by itself
    // and not rely on the entry being hidden.
    page->on_pushButton_edit_clicked();
    QVERIFY(UiSeam::boxes().isEmpty());

    // The first page is destroyed before the roles change, and the second one is built under the
    // new role.
    page.reset();
    setUser(QJsonArray { QStringLiteral("业务跟单") });
    page = loadedPage(listReply(zgys(1, 2), 2, 0));
    QCOMPARE(visibleMenuTexts(page->tableMenu),
        (QStringList { "快捷搜索", "复制单元格", "最近登记", "登记明细", "编辑登记", "导出保存", "修改工价", "删除登记",
            "该订单的登记", "全选/取消", "关闭" }));
    QVERIFY(menuAction(page->tableMenu, QStringLiteral("编辑登记"))->isEnabled());
    // Without an opener the order's list is present and disabled.
    QVERIFY(!menuAction(page->tableMenu, QStringLiteral("该订单的登记"))->isEnabled());
    QVERIFY(menuAction(page->tableMenu, QStringLiteral("删除登记"))->isEnabled());

    menuAction(page->tableMenu, QStringLiteral("修改工价"))->trigger();
    QVERIFY(TestHelpers::boxTexts().last().startsWith(QStringLiteral("温馨提示/如需统一修改某工序多个登记的工价")));
}

void TestAllZgyForm::quickSearchFromRow()
{
    page = loadedPage(listReply(zgys(1, 3), 3, 0));
    QTableWidget *t = page->ui->tableWidget;
    t->setCurrentCell(1, 2);
    // Only the height matters for finding the row: 5 pixels from the left edge, at the middle of
    // row 1, lies within record 2.
    const QPoint pos(5, t->visualItemRect(t->item(1, 2)).center().y());
    page->tableContextMenuRequested(pos);
    QStringList texts;
    for (QAction *a : page->quickSearchMenu->actions())
        texts << a->text();
    // Each entry is built from the row under the pointer. The date entry keeps the day only,
    // 2026-03-05 out of "2026-03-05 10:11:12", so it finds the whole day.
    QCOMPARE(texts,
        (QStringList {
            "搜索工序: 工序2", "搜索员工: 赵小红", "搜索款式: 款2", "搜索编号: NO-2", "搜索日期: 2026-03-05" }));
    page->tableMenu.close();

    server.scriptJson("POST", kSearch, searchReply(zgys(2, 1), 1, 0));
    page->quickSearchMenu->actions().last()->trigger();
    QTRY_COMPARE(server.count(kSearch), 1);
    // The search gets the bare value, without the "搜索日期: " in front of it.
    QCOMPARE(server.requests(kSearch).first().json().value("keywords").toString(), QStringLiteral("2026-03-05"));

    // Below the last row there is no menu.
    QTRY_VERIFY(page->isEnabled());
    // Two pixels above the lower edge of the view, well under the three short rows, so the point
    // meets no row.
    page->tableContextMenuRequested(QPoint(5, t->viewport()->height() - 2));
    QVERIFY(!page->tableMenu.isVisible());
}

// A stored value of hundreds of characters: the entry shows it cut to fit,
// whole in its tool tip, and searches for all of it.
void TestAllZgyForm::quickSearchEntryCutsALongValue()
{
    const QString name = QString(500, QChar(0x7EBF));
    page = loadedPage(listReply(QJsonArray { zgy(1, { { "zgyname", name }, { "work", "A&B" } }) }, 1, 0));
    QTableWidget *t = page->ui->tableWidget;
    t->setCurrentCell(0, 2);
    page->tableContextMenuRequested(QPoint(5, t->visualItemRect(t->item(0, 2)).center().y()));
    QMenu *menu = page->quickSearchMenu;
    QAction *process = menu->actions().first();
    QVERIFY(process->text().startsWith(QStringLiteral("搜索工序: ") + QChar(0x7EBF)));
    // The character U+2026 is the ellipsis that marks a cut text.
    QVERIFY(process->text().endsWith(QChar(0x2026)));
    QCOMPARE(process->toolTip(), QStringLiteral("搜索工序: ") + name);
    QVERIFY(menu->toolTipsVisible());
    // Less than half of a screen 1366 pixels wide, that is under 683, however long the stored
    // value is.
    QVERIFY2(menu->sizeHint().width() < 1366 / 2, qPrintable(QString::number(menu->sizeHint().width())));
    // "&" is shown as typed, not taken for a shortcut key.
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("搜索员工: A&&B"));
    page->tableMenu.close();

    server.scriptJson("POST", kSearch, searchReply(QJsonArray(), 0, 0));
    process->trigger();
    QTRY_COMPARE(server.count(kSearch), 1);
    // All 500 characters are searched for, so the keyword must not be taken from the entry's
    // shortened text.
    QCOMPARE(server.requests(kSearch).first().json().value("keywords").toString(), name);
}

// Ticked rows take precedence over the current row. The test goes through a declined question, a
// run of two and a refusal, on the same page.
void TestAllZgyForm::deletingTickedRows()
{
    page = loadedPage(listReply(zgys(1, 6), 6, 0));
    QTableWidget *t = page->ui->tableWidget;
    // Rows 1 and 4 hold z-2 and z-5. They lie apart on purpose: once row 1 is gone, row 4 has
    // moved up to 3, and a removal by the old index would take the wrong record.
    t->item(1, 0)->setCheckState(Qt::Checked);
    t->item(4, 0)->setCheckState(Qt::Checked);
    server.scriptJson("POST", kRemove, TestServer::ok());

    UiSeam::setNextAnswer(false);
    page->on_pushButton_delete_clicked();
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
        QStringLiteral("确定删除选中的登记吗？删除后无法恢复！"));
    QVERIFY(page->isEnabled()); // nothing was sent
    QCOMPARE(server.count(kRemove), 0);

    UiSeam::setNextAnswer(true);
    page->on_pushButton_delete_clicked();
    QTRY_COMPARE(server.count(kRemove), 2);
    QTRY_COMPARE(t->rowCount(), 4);
    QStringList sent;
    for (const TestServer::Request &r : server.requests(kRemove))
        sent << r.json().value("_id").toString();
    // Sorted because the order in which the requests arrive is not part of the check.
    sent.sort();
    QCOMPARE(sent, (QStringList { "z-2", "z-5" }));
    QStringList left;
    for (int r = 0; r < t->rowCount(); ++r)
        left << page->registrationId(r);
    // Compared by id, which shows that the right two rows went and not just two of them.
    QCOMPARE(left, (QStringList { "z-1", "z-3", "z-4", "z-6" }));
    QTRY_VERIFY(page->isEnabled());

    // A refusal keeps its row and shows the service's message.
    t->item(0, 0)->setCheckState(Qt::Checked);
    server.scriptJson("POST", kRemove, TestServer::refused(QStringLiteral("该登记已结算，不能删除")));
    UiSeam::setNextAnswer(true);
    page->on_pushButton_delete_clicked();
    QTRY_VERIFY(TestHelpers::boxTexts().contains(QStringLiteral("删除失败/该登记已结算，不能删除")));
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(t->rowCount(), 4);
    QCOMPARE(page->registrationId(0), QStringLiteral("z-1"));
}

// With nothing ticked, deletion falls back to the current row and asks a differently worded
// question.
void TestAllZgyForm::deletingTheCurrentRow()
{
    page = loadedPage(listReply(zgys(1, 3), 3, 0));
    QTableWidget *t = page->ui->tableWidget;
    t->setCurrentCell(1, 3);
    server.scriptJson("POST", kRemove, TestServer::ok());
    UiSeam::setNextAnswer(true);
    page->on_pushButton_delete_clicked();
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
        QStringLiteral("确定删除该行登记吗？删除后无法恢复！"));
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().icon, 2);
    QTRY_COMPARE(t->rowCount(), 2);
    QCOMPARE(server.requests(kRemove).first().json().value("_id").toString(), QStringLiteral("z-2"));
    // z-3 has moved up into row 1 in place of the deleted z-2.
    QCOMPARE(page->registrationId(1), QStringLiteral("z-3"));

    // A failure (the service busy) keeps the row.
    QTRY_VERIFY(page->isEnabled());
    server.script("POST", kRemove, { TestServer::Reply::error(503) });
    t->setCurrentCell(0, 3);
    UiSeam::setNextAnswer(true);
    page->on_pushButton_delete_clicked();
    QTRY_VERIFY(!UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(t->rowCount(), 2);
}

// The window's wiring of the one deletion sender (its outcomes are tested
// in tst_registrationdeletion): three ticked rows go through it, a
// confirmed row leaves the table, each outcome is said once for the run,
// and the page is read again only after a lost answer, once.
void TestAllZgyForm::deletionRunSaysEachOutcomeOnce_data()
{
    using Reply = TestServer::Reply;
    const DeletionRun::Replies r;
    QTest::addColumn<QList<Reply>>("replies"); // of z-2, z-3, z-4
    QTest::addColumn<QStringList>("left"); // after the run (and the service's, when read again)
    QTest::addColumn<QStringList>("boxes"); // "unknown": the lost answers' box
    QTest::addColumn<int>("toasts"); // "网络错误"
    QTest::addColumn<int>("reads");
    // z-2 is refused as settled and z-4 fails, so both stay. The answer for z-3 is lost, and since
    // the service's list no longer has it, the one read afterwards takes it off the table. That
    // leaves z-1, z-2, z-4 and z-5.
    QTest::newRow("refused, lost and failed")
        << QList<Reply> { r.settled, r.lost, r.failed } << QStringList { "z-1", "z-2", "z-4", "z-5" }
        << QStringList { QStringLiteral("删除失败/该登记已结算，不能删除"), "unknown" } << 1 << 1;
    // The window's own part: confirmed rows leave the table, nothing is read.
    QTest::newRow("all confirmed") << QList<Reply> { r.ok, r.ok, r.ok } << QStringList { "z-1", "z-5" } << QStringList()
                                   << 0 << 0;
}

// Plays one data row: three ticked records, each with its own reply, and then the table, the
// boxes, the toasts and the number of list reads compared.
void TestAllZgyForm::deletionRunSaysEachOutcomeOnce()
{
    QFETCH(QList<TestServer::Reply>, replies);
    QFETCH(QStringList, left);
    QFETCH(QStringList, boxes);
    QFETCH(int, toasts);
    QFETCH(int, reads);
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    page = loadedPage(listReply(zgys(1, 5), 5, 0));
    QTableWidget *t = page->ui->tableWidget;
    // Replies are tied to the record id and not to the order of arrival, so each record meets its
    // own outcome however the requests come in.
    server.scriptByField("POST", kRemove, QStringLiteral("_id"),
        { { "z-2", { replies.at(0) } }, { "z-3", { replies.at(1) } }, { "z-4", { replies.at(2) } } });
    QJsonArray stored;
    // Cuts off "z-" and builds the record again from its number, "z-4" giving zgy(4).
    for (const QString &id : left)
        stored << zgy(id.mid(2).toInt());
    // Scripted even where no read is expected: an unwanted read would then succeed and show up in
    // the count below.
    server.scriptJson("POST", kList, listReply(stored, stored.size(), 0));
    for (int r = 1; r <= 3; ++r)
        t->item(r, 0)->setCheckState(Qt::Checked);
    UiSeam::setNextAnswer(true);
    page->on_pushButton_delete_clicked();
    QVERIFY(!page->isEnabled());
    // All three deletions must have gone out, and nothing may be in flight, before the reads are
    // counted; otherwise the list request that follows a lost answer could be missed.
    QTRY_VERIFY(server.count(kRemove) >= 3 && TestHelpers::requestsInFlight() == 0 && page->isEnabled());

    QCOMPARE(server.count(kList), reads);
    QStringList shown;
    for (int r = 0; r < t->rowCount(); ++r)
        shown << page->registrationId(r);
    QCOMPARE(shown, left);
    QCOMPARE(DeletionRun::boxesSaid(), boxes);
    QCOMPARE(DeletionRun::toastsShown(), DeletionRun::failureToasts(toasts));
}

// "编辑登记" and the double click open the correction as a window of its own.
void TestAllZgyForm::correctionOpensAsItsOwnWindow()
{
    page = loadedPage(listReply(zgys(1, 3), 3, 0));
    QTableWidget *t = page->ui->tableWidget;
    server.scriptJson("POST", QStringLiteral("/admin/getzgyone"), TestServer::ok(zgy(2)));
    QStringList opened;
    // Notes the class of the dialog's parent, or "no parent", and closes the dialog. One call
    // serves one dialog, so it is called before each opening.
    const auto recordParent = [&opened] {
        onNextModalClosed<editRegist>([&opened](editRegist *dialog) {
            opened << (dialog->parentWidget() ? QLatin1String(dialog->parentWidget()->metaObject()->className())
                                              : QStringLiteral("no parent"));
            dialog->reject();
        });
    };
    t->selectRow(1);
    recordParent();
    menuAction(page->tableMenu, QStringLiteral("编辑登记"))->trigger();
    const QRect cell = t->visualRect(t->model()->index(1, 3));
    // A real double click starts with a single one, which makes the cell current first.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    recordParent();
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // Having no parent is what makes the dialog a window of its own; two entries also show that
    // both ways opened it.
    QCOMPARE(opened, (QStringList { "no parent", "no parent" }));
    // Rejected: the page is not read again.
    QCOMPARE(server.count(kList), 0);
}

// Starts with one row ticked, to show that a mixed state becomes all ticked and is not inverted
// row by row. Only when every row is ticked does the next call clear them all.
void TestAllZgyForm::tickAll()
{
    page = loadedPage(listReply(zgys(1, 4), 4, 0));
    QTableWidget *t = page->ui->tableWidget;
    t->item(2, 0)->setCheckState(Qt::Checked);
    page->tableSelectAll();
    for (int r = 0; r < 4; ++r)
        QCOMPARE(t->item(r, 0)->checkState(), Qt::Checked);
    page->tableSelectAll();
    for (int r = 0; r < 4; ++r)
        QCOMPARE(t->item(r, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(page->tickedRows().size(), 0);
}

TESS_TEST_MAIN(TestAllZgyForm)
#include "tst_allzgyform.moc"
