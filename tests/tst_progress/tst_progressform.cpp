// The registrations of one order against the loopback test server: what the
// window sends, what it shows and what it writes.

#include "base/clock.h"
#include "base/settings.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/zgycolumns.h"
#include "deletionrun.h"
#include "fixtures.h"
#include "modalanswerer.h"
#include "moneyfigures.h"
#include "net/service.h"
#include "progress/progressform.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The two paths the tests script and count: reading a page of registrations, and removing one
// registration per request.
const QString kList = QStringLiteral("/admin/getzgylistpaged");
const QString kRemove = QStringLiteral("/admin/removezgy");

// One registration as the service sends it. Id, worker, process and bundle follow n, so zgy(2) is
// "z-2" of "员工2" with "工序2"; the other values are the same for each n. Price and quantity are
// strings and the amount fields are empty.
QJsonObject zgy(int n)
{
    return QJsonObject { { "_id", QStringLiteral("z-%1").arg(n) }, { "mainid", "o-1" }, { "orderid", "NO-1" },
        { "style", "衬衫" }, { "batch", "1" }, { "measure", "计件方式" }, { "work", QStringLiteral("员工%1").arg(n) },
        { "gyname", "车缝工坊" }, { "zgyname", QStringLiteral("工序%1").arg(n) }, { "bundle", QString::number(n) },
        { "size", "M" }, { "colour", "白" }, { "price", "0.35" }, { "num", "30" }, { "duration", "" }, { "wage", "" },
        { "sumup", "" }, { "desc", "" }, { "date", "2026-03-05 10:11:12" }, { "settled", false } };
}

// Registrations numbered upwards from first: zgys(101, 3) gives z-101, z-102 and z-103.
QJsonArray zgys(int first, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(zgy(first + i));
    return a;
}

// A list reply with its totals. The total is independent of the rows given, so three rows can
// stand for one page of 250. The limit defaults to 100, which makes 250 registrations three pages.
QJsonObject page(const QJsonArray &rows, qint64 total, const QJsonObject &extra = QJsonObject())
{
    QJsonObject more { { "total", total }, { "limit", 100 }, { "num", "500" }, { "content", "S:1 M:2" },
        { "allcuttingnum", "12" }, { "actualnum", 480 }, { "progress", 40 }, { "sumTotalNum", 88 },
        { "sumTotalIncome", 1234.5 } };
    // insert() replaces a key that is already there, so the values in extra win over the defaults
    // above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        more.insert(it.key(), it.value());
    return TestServer::ok(rows, more);
}

QString pageInfo(QWidget *w)
{
    return w->findChild<QLabel *>(QStringLiteral("pageInfoLabel"))->text();
}

// The name must be the object name of a button in the window; otherwise this gives a null pointer,
// and callers use the result directly.
QPushButton *button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QLatin1String(name));
}

// Looks for the exact text among the menu's own entries, not inside submenus, and gives a null
// pointer when there is none.
QAction *menuAction(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

// Checks the order window's requests, display and files against a TestServer in the same process.
// A test scripts a reply, builds the window through loaded(), then mostly acts through
// sendAndWait(), which returns the request body once the new page is filled in. Replies must be
// scripted before the action that asks for them. init() clears the server and the recorded boxes
// before each test, and cleanup() destroys the window after it, so request counts start from zero.
class TestProgressForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRequestAndPageBar();
    void guardsBeforeTheFirstReply();
    void onlyNonEmptySearchKeysAreSent();
    void searchesSendStoredValuesWhole_data();
    void searchesSendStoredValuesWhole();
    void sortsSendTheirFieldAndOrder_data();
    void sortsSendTheirFieldAndOrder();
    void pagingNumbersRowsAndKeepsThePageShown();
    void pageSizeChangeStartsAtOffsetZero();
    void olderReplyNeverOverwritesNewer();
    void replyValues_data();
    void replyValues();
    void incomeWithFloatingResidue_data();
    void incomeWithFloatingResidue();
    void emptyPageSummary();
    void deletingTickedRowsSendsTheirIdsAndReloads();
    void deletionRunReadsOnce_data();
    void deletionRunReadsOnce();
    void exportFileNameIsSafe_data();
    void exportFileNameIsSafe();
    void exportWritesThePageThroughTheSharedWriter();
    void rowMenuRunsForTheClickedRowUntilClosed();
    void rowMenuCutsALongValue();
    void correctionOpensAsItsOwnWindow();

private:
    // A shown window that has filled its first reply.
    std::unique_ptr<progressForm> loaded(const QJsonObject &reply);
    // Clicks and waits for the next list request and its fill.
    QJsonObject sendAndWait(const std::function<void()> &act, const QJsonObject &reply);

    // Declared before the window, so it is destroyed after it.
    TestServer server;
    // Set by the test itself, as a rule from loaded(); sendAndWait() works on this window and
    // needs it to exist.
    std::unique_ptr<progressForm> form;
};

void TestProgressForm::initTestCase()
{
    serviceBaseUrl = server.baseUrl();
    // The password given here is what the window must send as its "password" header, as
    // firstRequestAndPageBar checks.
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
}

void TestProgressForm::init()
{
    server.clear();
    UiSeam::clearRecords();
    // Settings outlast a test function. The export test switches two columns off, and this shows
    // the columns again for the next test.
    for (const QString &k : zgyColumnKeys())
        SetInidate(k, QStringLiteral("1"));
}

// Runs after a failed test too, so no window stays behind to send requests into the next one.
void TestProgressForm::cleanup()
{
    form.reset();
}

std::unique_ptr<progressForm> TestProgressForm::loaded(const QJsonObject &reply)
{
    // Scripted before the window is built, because the window asks for its first page without
    // being told to.
    server.scriptJson("POST", kList, reply);
    auto f = std::make_unique<progressForm>(QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
    f->show();
    // The QTRY macros contain a bare return, which does not compile in a function that returns a
    // value. Each therefore sits in a lambda of its own; a failure is recorded and leaves that
    // lambda only.
    [&] { QTRY_COMPARE(server.count(kList), 1); }();
    [&] { QTRY_VERIFY(f->label_msg->text().contains(QStringLiteral("更新时间："))); }();
    [&] { QTRY_VERIFY(f->isEnabled()); }();
    return f;
}

QJsonObject TestProgressForm::sendAndWait(const std::function<void()> &act, const QJsonObject &reply)
{
    server.scriptJson("POST", kList, reply);
    // Taken before the action, so the wait below looks for a request that this action caused.
    const int before = server.count(kList);
    // The label still shows the stamp of the page before. Emptied, it can match again only when
    // the new reply has been filled in.
    form->label_msg->clear();
    act();
    [&] { QTRY_COMPARE(server.count(kList), before + 1); }();
    [&] { QTRY_VERIFY(form->label_msg->text().contains(QStringLiteral("更新时间："))); }();
    [&] { QTRY_VERIFY(form->isEnabled()); }();
    return server.requests(kList).last().json();
}

void TestProgressForm::firstRequestAndPageBar()
{
    form = loaded(page(zgys(1, 3), 250));
    const TestServer::Request sent = server.requests(kList).first();
    QCOMPARE(sent.header("password"), QStringLiteral("session-token"));
    const QJsonObject body = sent.json();
    // The whole body is compared, so an additional key, such as a search field sent empty, would
    // fail here.
    QCOMPARE(body,
        (QJsonObject { { "mainid", "o-1" }, { "limit", 100 }, { "offset", 0 }, { "sortField", "date" },
            { "sortOrder", "desc" } }));
    // 250 registrations at 100 a page need 2.5 pages, rounded up to 3.
    QCOMPARE(pageInfo(form.get()), QStringLiteral("第 1 / 3 页，共 250 条"));
    QCOMPARE(form->windowTitle(), QStringLiteral("订单登记管理   款式：衬衫   编号：NO-1"));
    QVERIFY(!button(form.get(), "prevPageBtn")->isEnabled());
    QVERIFY(button(form.get(), "nextPageBtn")->isEnabled());
    QCOMPARE(form->tableWidget->rowCount(), 3);
    QCOMPARE(form->tableWidget->item(0, 0)->text(), QStringLiteral("1"));
    // 0.35 x 30, two decimals.
    QCOMPARE(form->tableWidget->item(0, 16)->text(), QStringLiteral("10.50"));
    QCOMPARE(form->registrationId(2), QStringLiteral("z-3"));
    QVERIFY(button(form.get(), "batchEditBtn")->isEnabled());
    QVERIFY(button(form.get(), "batchRegisterBtn")->isEnabled());
    QVERIFY(menuAction(form->tableMenu, QStringLiteral("编辑登记"))->isEnabled());
    QVERIFY(menuAction(form->tableMenu, QStringLiteral("登记明细"))->isEnabled());
}

void TestProgressForm::guardsBeforeTheFirstReply()
{
    // The first page is held until the checks of the waiting window are done.
    Service::setTestLimits(120000, 0);
    // The limits belong to Service as a whole, not to this window. The guard puts them back on
    // each way out, including the early return of a failed check.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // The request arrives and is counted, but its answer waits for releaseDelayedReplies(), which
    // keeps the window in its loading state for the checks.
    server.script("POST", kList, { TestServer::Reply::held(page(zgys(1, 3), 250)) });
    form = std::make_unique<progressForm>(QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
    // Before any reply there is no page to go to.
    QCOMPARE(form->pageCount, 0);
    // None of these clicks may send anything or be kept for later; the count and the offset at the
    // end of the test show it.
    for (const char *name : { "nextPageBtn", "lastPageBtn", "firstPageBtn", "prevPageBtn" })
        button(form.get(), name)->click();
    form->findChild<QSpinBox *>(QStringLiteral("pageSpinBox"))->setValue(2);
    button(form.get(), "goPageBtn")->click();
    form->show();
    QTRY_COMPARE(server.count(kList), 1);
    // While the first page loads, the busy indicator runs in the dots style.
    auto *busy = form->findChild<QProcessIndicator *>();
    QVERIFY(busy);
    QCOMPARE(busy->m_type, 2);
    QVERIFY(busy->isAnimated());
    server.releaseDelayedReplies();
    QTRY_VERIFY(form->isEnabled());
    QTRY_COMPARE(pageInfo(form.get()), QStringLiteral("第 1 / 3 页，共 250 条"));
    // Still one request after the page is filled, and it asked for offset 0: the early clicks and
    // the page number 2 had no effect.
    QCOMPARE(server.count(kList), 1);
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 0);
}

void TestProgressForm::onlyNonEmptySearchKeysAreSent()
{
    form = loaded(page(zgys(1, 3), 3));
    auto *zgyname = form->findChild<QLineEdit *>(QStringLiteral("editSearchZgyname"));
    auto *work = form->findChild<QLineEdit *>(QStringLiteral("editSearchWork"));
    auto *keyword = form->findChild<QLineEdit *>(QStringLiteral("editSearchKeyword"));
    auto *dates = form->findChild<QCheckBox *>(QStringLiteral("chkDateFilter"));
    // The five keys each list request carries. The body sizes below count from them: 5 plus one
    // key per search field in use.
    const QStringList fixed { "limit", "mainid", "offset", "sortField", "sortOrder" };

    // Combined search: Enter in a line, blanks trimmed, empty lines not sent.
    zgyname->setText(QStringLiteral(" 上领 "));
    work->setText(QStringLiteral("赵"));
    QJsonObject body = sendAndWait([&] { emit zgyname->returnPressed(); }, page(zgys(1, 1), 1));
    QStringList expected = fixed + QStringList { "searchWork", "searchZgyname" };
    // QJsonObject::keys() comes sorted, so the expected list must be sorted as well.
    expected.sort();
    QCOMPARE(body.keys(), expected);
    QCOMPARE(body.value("searchZgyname").toString(), QStringLiteral("上领"));
    QCOMPARE(body.value("searchWork").toString(), QStringLiteral("赵"));
    // Five fixed keys and two search fields.
    QCOMPARE(body.size(), 7);
    QVERIFY(pageInfo(form.get()).startsWith(QStringLiteral("(搜索结果) ")));
    QVERIFY(form->label_msg->text().startsWith(QStringLiteral("(搜索结果) ")));

    // The keyword search clears the fields; a keyword of blanks sends nothing.
    keyword->setText(QStringLiteral("   "));
    // Trimmed, the three blanks leave nothing to send, and the two fields of the combined search
    // are emptied too, so only the five fixed keys remain.
    body = sendAndWait([&] { emit keyword->returnPressed(); }, page(zgys(1, 1), 1));
    QCOMPARE(body.size(), 5);
    QVERIFY(zgyname->text().isEmpty());
    QVERIFY(!pageInfo(form.get()).startsWith(QStringLiteral("(搜索结果)")));

    keyword->setText(QStringLiteral(" 白 "));
    body = sendAndWait([&] { emit keyword->returnPressed(); }, page(zgys(1, 1), 1));
    QCOMPARE(body.value("keyword").toString(), QStringLiteral("白"));
    QCOMPARE(body.size(), 6);

    // The date filter alone is a search; it drops the keyword.
    dates->setChecked(true);
    body = sendAndWait([&] { button(form.get(), "btnAdvSearch")->click(); }, page(zgys(1, 1), 1));
    // The filter adds a start and an end date, 5 + 2 = 7; a keyword still sent would make it 8.
    QCOMPARE(body.size(), 7);
    QVERIFY(!body.contains("keyword"));
    QCOMPARE(body.value("searchDateEnd").toString(), Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    // The range starts 30 days before today by default: on 31 March it would run from 1 March.
    // Both ends are checked with Clock, not with the system date directly.
    QCOMPARE(
        body.value("searchDateStart").toString(), Clock::today().addDays(-30).toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY(pageInfo(form.get()).startsWith(QStringLiteral("(搜索结果) ")));

    // The quick search fills its line from the row and keeps the others.
    form->tableWidget->setCurrentCell(0, 6);
    body = sendAndWait([&] { form->on_searchWork(); }, page(zgys(1, 1), 1));
    QCOMPARE(body.value("searchWork").toString(), QStringLiteral("员工1"));
    QVERIFY(body.contains("searchDateStart"));

    // Clearing sends the fixed keys only.
    body = sendAndWait([&] { button(form.get(), "btnClearSearch")->click(); }, page(zgys(1, 1), 1));
    QCOMPARE(body.size(), 5);
    QVERIFY(!dates->isChecked());
}

void TestProgressForm::sortsSendTheirFieldAndOrder_data()
{
    QTest::addColumn<QString>("menuText");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("order");
    // The date sort runs from the newest down and the others ascending. Cancelling goes back to
    // date and "desc", the same pair the first request sends.
    QTest::newRow("date") << "按日期排序"
                          << "date"
                          << "desc";
    QTest::newRow("worker") << "按员工排序"
                            << "work"
                            << "asc";
    QTest::newRow("bundle") << "按扎号排序"
                            << "bundle"
                            << "asc";
    QTest::newRow("process") << "按工序排序"
                             << "zgyname"
                             << "asc";
    QTest::newRow("cancel") << "取消排序"
                            << "date"
                            << "desc";
}

void TestProgressForm::sortsSendTheirFieldAndOrder()
{
    QFETCH(QString, menuText);
    QFETCH(QString, field);
    QFETCH(QString, order);
    form = loaded(page(zgys(1, 3), 250));
    // From page 2, each sort starts again at page 1.
    sendAndWait([&] { button(form.get(), "nextPageBtn")->click(); }, page(zgys(101, 3), 250));
    const QJsonObject body
        = sendAndWait([&] { menuAction(form->tableMenu, menuText)->trigger(); }, page(zgys(1, 3), 250));
    QCOMPARE(body.value("sortField").toString(), field);
    QCOMPARE(body.value("sortOrder").toString(), order);
    QCOMPARE(body.value("offset").toInt(), 0);
}

void TestProgressForm::pagingNumbersRowsAndKeepsThePageShown()
{
    form = loaded(page(zgys(1, 3), 250));
    QJsonObject body = sendAndWait([&] { button(form.get(), "nextPageBtn")->click(); }, page(zgys(101, 3), 250));
    // The offset counts the registrations before the page: (2 - 1) x 100 = 100.
    QCOMPARE(body.value("offset").toInt(), 100);
    QCOMPARE(pageInfo(form.get()), QStringLiteral("第 2 / 3 页，共 250 条"));
    QStringList numbers;
    // Row numbers run on across pages: offset 100 + row 0 + 1 = 101.
    for (int r = 0; r < 3; ++r)
        numbers << form->tableWidget->item(r, 0)->text();
    QCOMPARE(numbers, (QStringList { "101", "102", "103" }));

    // A failed "下一页" (every attempt answered 500) leaves the page bar and
    // the state on page 2.
    server.script("POST", kList, { TestServer::Reply::error(500) });
    button(form.get(), "nextPageBtn")->click();
    // The message box tells that the failure was reported. Waiting for an idle server and an
    // enabled window after it makes sure the state is final before it is checked.
    QTRY_VERIFY(!UiSeam::boxes().isEmpty());
    QTRY_VERIFY(server.idle());
    QTRY_VERIFY(form->isEnabled());
    // The current page moves only with a successful reply, not with the click.
    QCOMPARE(form->currentPage, 2);
    QCOMPARE(pageInfo(form.get()), QStringLiteral("第 2 / 3 页，共 250 条"));
    QCOMPARE(form->pushButton_refresh->text(), QStringLiteral("刷新"));
    QVERIFY(form->pushButton_refresh->isEnabled());
    body = sendAndWait([&] { button(form.get(), "nextPageBtn")->click(); }, page(zgys(201, 3), 250));
    // Page 3 starts at 200. Had the failed click moved the page on, this request would have asked
    // for 300.
    QCOMPARE(body.value("offset").toInt(), 200);
    QVERIFY(!button(form.get(), "nextPageBtn")->isEnabled());

    // "跳转" to the page shown sends nothing; to page 1 it does.
    const int sent = server.count(kList);
    form->findChild<QSpinBox *>(QStringLiteral("pageSpinBox"))->setValue(3);
    button(form.get(), "goPageBtn")->click();
    // Page 3 is already shown, so the count must not change.
    QCOMPARE(server.count(kList), sent);
    form->findChild<QSpinBox *>(QStringLiteral("pageSpinBox"))->setValue(1);
    body = sendAndWait([&] { button(form.get(), "goPageBtn")->click(); }, page(zgys(1, 3), 250));
    QCOMPARE(body.value("offset").toInt(), 0);
}

void TestProgressForm::pageSizeChangeStartsAtOffsetZero()
{
    form = loaded(page(zgys(1, 3), 250));
    sendAndWait([&] { button(form.get(), "nextPageBtn")->click(); }, page(zgys(101, 3), 250));
    auto *combo = form->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    // Choosing the size sends the request by itself. The reply repeats the new limit of 200, which
    // makes 250 registrations two pages.
    const QJsonObject body = sendAndWait([&] { combo->setCurrentIndex(combo->findText(QStringLiteral("200"))); },
        page(zgys(1, 3), 250, { { "limit", 200 } }));
    QCOMPARE(body.value("limit").toInt(), 200);
    // The window was on page 2, at offset 100; after a change of size that offset no longer stands
    // for the same page.
    QCOMPARE(body.value("offset").toInt(), 0);
    QCOMPARE(pageInfo(form.get()), QStringLiteral("第 1 / 2 页，共 250 条"));
}

void TestProgressForm::olderReplyNeverOverwritesNewer()
{
    form = loaded(page(zgys(1, 3), 250));
    // The first reply comes late, after the answer to a newer request: it
    // is held until the newer one is shown.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // Replies go out in this order: the first request gets the held one with a single row, the
    // second an immediate one with two rows.
    server.script("POST", kList,
        { TestServer::Reply::held(page(zgys(500, 1), 1)), TestServer::Reply::json(page(zgys(1, 2), 2)) });
    form->reloadFirstPage();
    // The older request reaches the server first, so it is the one answered late.
    QTRY_COMPARE(server.count(kList), 2);
    form->on_pushButton_workSort_clicked();
    // Three in all: the load at the start, the reload and the sort.
    QTRY_COMPARE(server.count(kList), 3);
    // The row count tells the replies apart: 3 from the first load, 1 in the late reply, 2 in the
    // newer one.
    QTRY_COMPARE(form->tableWidget->rowCount(), 2);
    server.releaseDelayedReplies();
    // The late reply has reached the form, which drops it.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QVERIFY(form->isEnabled());
    QCOMPARE(form->tableWidget->rowCount(), 2);
    // The late reply would have put z-500 here.
    QCOMPARE(form->registrationId(0), QStringLiteral("z-1"));
    QCOMPARE(pageInfo(form.get()), QStringLiteral("第 1 / 1 页，共 2 条"));
}

void TestProgressForm::replyValues_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("summary");
    // A progress of 130 is shown as 100, the end of the bar.
    QTest::newRow("capped progress") << QJsonObject { { "progress", 130 } } << 100 << "第 1 / 3 页，共 250 条"
                                     << "实裁：480  总扎数：12  累计件数：88  累计工资：1234.50";
    // A limit of 0 gives no page count, so the size the window asked for applies: 250 at 100 is
    // three pages. A missing progress leaves the bar at 0.
    QTest::newRow("missing progress, limit 0")
        << QJsonObject { { "progress", QJsonValue() }, { "limit", 0 } } << 0 << "第 1 / 3 页，共 250 条"
        << "实裁：480  总扎数：12  累计件数：88  累计工资：1234.50";
    // The limit may come as a string: "50" makes 250 / 50 = 5 pages. The progress is not
    // overridden here, so the bar keeps the default 40.
    QTest::newRow("huge income never in exponent form")
        << QJsonObject { { "sumTotalIncome", 12345678.9 }, { "limit", "50" } } << 40 << "第 1 / 5 页，共 250 条"
        << "实裁：480  总扎数：12  累计件数：88  累计工资：12345678.90";
    // Values of the wrong kind fall back one by one: numbers to 0, the bundle total to an empty
    // text and the limit to the size asked for. The valid 88 is still shown.
    QTest::newRow("wrong kinds") << QJsonObject { { "progress", "x" }, { "limit", QJsonArray() },
        { "sumTotalIncome", QJsonObject() }, { "actualnum", "y" }, { "allcuttingnum", QJsonArray() } }
                                 << 0 << "第 1 / 3 页，共 250 条"
                                 << "实裁：0  总扎数：  累计件数：88  累计工资：0.00";
}

void TestProgressForm::replyValues()
{
    QFETCH(QJsonObject, extra);
    QFETCH(int, bar);
    QFETCH(QString, pages);
    QFETCH(QString, summary);
    QJsonObject reply = page(zgys(1, 3), 250, extra);
    // page() can add or replace keys but not leave one out, so a null progress in the test data
    // stands for "absent" and is removed here.
    if (extra.value("progress").isNull() && extra.contains("progress"))
        reply.remove("progress");
    form = loaded(reply);
    QCOMPARE(form->progressBar->value(), bar);
    QCOMPARE(pageInfo(form.get()), pages);
    QCOMPARE(form->labelName->text(), summary);
    // Three rows on this page, 250 in the whole order.
    QVERIFY(form->label_msg->text().startsWith(QStringLiteral("本页3条，共250条，更新时间：")));
}

// A total a service added up in floating point shows its cents.
void TestProgressForm::incomeWithFloatingResidue_data()
{
    // Supplies both the columns "value" and "shown" and their rows, so the names fetched below
    // must match it.
    addReplyFigureRows();
}

void TestProgressForm::incomeWithFloatingResidue()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    form = loaded(page(zgys(1, 3), 250, { { "sumTotalIncome", value } }));
    QCOMPARE(form->labelName->text(), QStringLiteral("实裁：480  总扎数：12  累计件数：88  累计工资：") + shown);
}

void TestProgressForm::emptyPageSummary()
{
    form = loaded(page(QJsonArray(), 0));
    // The label begins differently for an empty page but still holds the stamp that loaded() waits
    // for.
    QVERIFY(form->label_msg->text().startsWith(QStringLiteral("暂无数据，更新时间：")));
    // The reply still carries 88 pieces and an income of 1234.5, yet both are shown as 0 when the
    // page has no rows.
    QCOMPARE(form->labelName->text(), QStringLiteral("实裁：480  总扎数：12  完成工序件数：0  总工资：0"));
    QCOMPARE(pageInfo(form.get()), QStringLiteral("第 1 / 1 页，共 0 条"));
    // The one row is a placeholder spread over all 19 columns, so the row count alone does not
    // tell whether there are registrations.
    QCOMPARE(form->tableWidget->rowCount(), 1);
    QCOMPARE(form->tableWidget->item(0, 0)->text(), QStringLiteral("------暂无进度数据------"));
    QCOMPARE(form->tableWidget->columnSpan(0, 0), 19);
    QVERIFY(!form->tableWidget->isEnabled());
}

void TestProgressForm::deletingTickedRowsSendsTheirIdsAndReloads()
{
    form = loaded(page(zgys(1, 3), 250));
    // Deleting from page 2 makes the reload at offset 0 visible in the last list request.
    sendAndWait([&] { button(form.get(), "nextPageBtn")->click(); }, page(zgys(101, 3), 250));
    server.scriptJson("POST", kRemove, TestServer::ok());
    server.scriptJson("POST", kList, page(zgys(1, 1), 1));
    form->tableWidget->item(0, 0)->setCheckState(Qt::Checked);
    form->tableWidget->item(2, 0)->setCheckState(Qt::Checked);
    form->tableWidget->setCurrentCell(1, 3); // ignored while rows are ticked
    // Set before the action, because the question is asked while trigger() is still running.
    UiSeam::setNextAnswer(true);
    menuAction(form->tableMenu, QStringLiteral("删除登记"))->trigger();
    QTRY_COMPARE(server.count(kRemove), 2);
    QStringList ids;
    for (const TestServer::Request &r : server.requests(kRemove))
        ids << r.json().value("_id").toString();
    // One request goes out per ticked row and the order of their arrival is not part of the test,
    // so the ids are sorted first.
    ids.sort();
    QCOMPARE(ids, (QStringList { "z-101", "z-103" }));
    // The first load, page 2 and one reload for the two deletions together.
    QTRY_COMPARE(server.count(kList), 3);
    QTRY_VERIFY(form->isEnabled());
    QTRY_COMPARE(form->tableWidget->rowCount(), 1);
    QCOMPARE(server.requests(kList).last().json().value("offset").toInt(), 0);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("确定删除选中的登记吗？删除后无法恢复！"));

    // Declined: nothing is sent.
    form->tableWidget->setCurrentCell(0, 3);
    UiSeam::setNextAnswer(false);
    form->on_pushButton_delete_clicked();
    QCOMPARE(server.count(kRemove), 2);
}

// The window's wiring of the one deletion sender (its outcomes are tested
// in tst_registrationdeletion): three ticked rows go through it, each
// outcome is said once for the run, and the first page is read once after
// the last outcome, not once per row (nor at all when no request reached
// the service).
void TestProgressForm::deletionRunReadsOnce_data()
{
    using Reply = TestServer::Reply;
    const DeletionRun::Replies r;
    QTest::addColumn<QList<Reply>>("replies"); // of z-1, z-2, z-3
    QTest::addColumn<QStringList>("boxes"); // "unknown": the lost answers' box
    QTest::addColumn<int>("toasts"); // "网络错误"
    QTest::addColumn<int>("reads");
    // The refusal and the lost answer each bring a box, in this order, the failure brings one
    // toast, and the three together cause one read.
    QTest::newRow("refused, lost and failed")
        << QList<Reply> { r.settled, r.lost, r.failed }
        << QStringList { QStringLiteral("删除失败/该登记已结算，不能删除"), "unknown" } << 1 << 1;
    // The window's own choice: nothing to read when no request reached the service.
    QTest::newRow("none reached the service")
        << QList<Reply> { r.failed, r.failed, r.failed } << QStringList() << 3 << 0;
}

void TestProgressForm::deletionRunReadsOnce()
{
    QFETCH(QList<TestServer::Reply>, replies);
    QFETCH(QStringList, boxes);
    QFETCH(int, toasts);
    QFETCH(int, reads);
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    form = loaded(page(zgys(1, 4), 4));
    // Replies are chosen by the "_id" sent, so each row gets its own outcome whatever the order of
    // the requests.
    server.scriptByField("POST", kRemove, QStringLiteral("_id"),
        { { "z-1", { replies.at(0) } }, { "z-2", { replies.at(1) } }, { "z-3", { replies.at(2) } } });
    // Scripted for both data rows, so a read that should not happen is answered and shows up in
    // the count.
    server.scriptJson("POST", kList, page(zgys(1, 4), 4));
    // Ticks z-1 to z-3 and leaves the fourth row alone.
    for (int r = 0; r < 3; ++r)
        form->tableWidget->item(r, 0)->setCheckState(Qt::Checked);
    // Taken after the first load, so the difference below counts only the reads the run caused.
    const int before = server.count(kList);
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    menuAction(form->tableMenu, QStringLiteral("删除登记"))->trigger();
    // Checked straight after the click: the window is disabled while the run lasts.
    QVERIFY(!form->isEnabled());
    // All three are needed: the removals have arrived, no answer or reload is pending, and the
    // window is usable again. Only then are the counts below final.
    QTRY_VERIFY(server.count(kRemove) >= 3 && TestHelpers::requestsInFlight() == 0 && form->isEnabled());

    QCOMPARE(server.count(kList) - before, reads);
    QCOMPARE(DeletionRun::boxesSaid(), boxes);
    QCOMPARE(DeletionRun::toastsShown(), DeletionRun::failureToasts(toasts));
}

void TestProgressForm::exportFileNameIsSafe_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "衬衫"
                           << "NO-1"
                           << "衬衫_NO-1.csv";
    // Both kinds of slash become "_", while dots within the name stay: "a/../b" and "x\y" give
    // "a_.._b_x_y".
    QTest::newRow("separators") << "a/../b"
                                << "x\\y"
                                << "a_.._b_x_y.csv";
    // Nothing of a style made of dots and a slash is left, and the number loses its leading dot,
    // so the name cannot begin with one.
    QTest::newRow("leading dots") << "../.."
                                  << ".hidden"
                                  << "hidden.csv";
    // With neither style nor number the name falls back to a fixed one.
    QTest::newRow("empty") << ""
                           << ""
                           << "登记导出.csv";
}

void TestProgressForm::exportFileNameIsSafe()
{
    QFETCH(QString, style);
    QFETCH(QString, number);
    QFETCH(QString, name);
    server.scriptJson("POST", kList, page(QJsonArray(), 0));
    // Never shown: the name is built from the style and number given to the constructor, so no
    // reply is waited for.
    progressForm f(QStringLiteral("o-1"), style, number);
    const QString file = f.exportFileName();
    // The general rule is checked apart from the exact name, so each row of data must meet it
    // whatever name it expects.
    QVERIFY2(
        !file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char('\\')) && !file.startsWith(QLatin1Char('.')),
        qPrintable(file));
    QCOMPARE(file, name);
}

void TestProgressForm::exportWritesThePageThroughTheSharedWriter()
{
    QJsonArray rows = zgys(1, 2);
    QJsonObject odd = zgy(3);
    // One value for three cases of the writer: a leading "=", a comma and a line break.
    odd.insert("desc", QStringLiteral("=1+2,\n备注"));
    rows.append(odd);
    form = loaded(page(rows, 3));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    SetInidate(QStringLiteral("CUT/ISZGYSHOWDURATION"), QStringLiteral("0"));
    SetInidate(QStringLiteral("CUT/ISZGYSHOWWAGE"), QStringLiteral("0"));
    // The table is already built, so the two settings take effect only once they are applied to
    // it.
    applyZgyColumnVisibility(form->tableWidget);
    UiSeam::setNextFileName(path);
    form->on_pushButton_saveFile_clicked();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Closed so that the same QFile can be opened again after the second export to this path.
    file.close();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The heading line and three registrations.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("选择,登记时间,款式名称")));
    // A hidden column is left out of the file, heading included.
    QVERIFY(!lines.at(0).contains(QStringLiteral("时长")));
    // The leading "=" gets an apostrophe before it, the line break is dropped, and the comma puts
    // the value in quotes.
    QVERIFY(lines.at(3).contains(QStringLiteral("\"'=1+2,备注\"")));
    // The table keeps its text.
    QCOMPARE(form->tableWidget->item(2, 17)->text(), QStringLiteral("=1+2,\n备注"));
    // The folder of the chosen file is stored in the settings after the export.
    QCOMPARE(GetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR")), dir.path());

    // The placeholder row is never exported.
    sendAndWait([&] { form->reloadFirstPage(); }, page(QJsonArray(), 0));
    UiSeam::setNextFileName(path);
    form->on_pushButton_saveFile_clicked();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the heading is left, which also shows that the second export replaced the first one's
    // content.
    QCOMPARE(QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 1);
}

// A value as long as the service stores (a process name of 500 characters)
// is searched whole, from a row's cell or pasted into a line: cut short, the
// search would find every value sharing its first part.
void TestProgressForm::searchesSendStoredValuesWhole_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("150 characters") << 150;
    QTest::newRow("500 characters, a process name's longest") << 500;
}

void TestProgressForm::searchesSendStoredValuesWhole()
{
    QFETCH(int, length);
    // Each field a value of its own letter.
    const QStringList fields { "zgyname", "work", "batch", "size", "colour" };
    auto valueOf = [&](const QString &field) {
        // For a length of 150 this is 149 times the field's letter and one "尾". The mark comes
        // last, so a cut anywhere loses it, and the different letters show a value sent under
        // another field's key.
        return QString(length - 1, QChar(0x5DE5 + fields.indexOf(field))) + QStringLiteral("尾");
    };
    QJsonObject row = zgy(1);
    for (const QString &field : fields)
        row.insert(field, valueOf(field));
    form = loaded(page(QJsonArray { row }, 1));

    // Quick searches from the row's cells.
    const struct
    {
        const char *field, *sent;
        void (progressForm::*search)();
    } quick[] = { { "zgyname", "searchZgyname", &progressForm::on_searchProcess },
        { "work", "searchWork", &progressForm::on_searchWork },
        { "batch", "searchBatch", &progressForm::on_searchBatch },
        { "size", "searchSize", &progressForm::on_searchSize },
        { "colour", "searchColour", &progressForm::on_searchColour } };
    for (const auto &q : quick) {
        form->tableWidget->setCurrentCell(0, 0); // each reply fills the table again
        const QJsonObject body = sendAndWait([&] { (form.get()->*q.search)(); }, page(QJsonArray { row }, 1));
        QCOMPARE(body.value(QLatin1String(q.sent)).toString(), valueOf(QLatin1String(q.field)));
    }

    // Pasted into the keyword line, and into the process line.
    const QString name = valueOf(QStringLiteral("zgyname"));
    for (const char *lineName : { "editSearchKeyword", "editSearchZgyname" }) {
        auto *line = form->findChild<QLineEdit *>(QLatin1String(lineName));
        QVERIFY(line);
        line->clear();
        // insert() respects the line's maxLength, so a limit shorter than the value would show up
        // as a cut search.
        line->insert(name);
        const QJsonObject body
            = sendAndWait([&] { QTest::keyClick(line, Qt::Key_Return); }, page(QJsonArray { row }, 1));
        // The same name is expected under "keyword" or "searchZgyname", depending on the line it
        // was typed into.
        QCOMPARE(
            body.value(qstrcmp(lineName, "editSearchKeyword") == 0 ? "keyword" : "searchZgyname").toString(), name);
    }
}

void TestProgressForm::rowMenuRunsForTheClickedRowUntilClosed()
{
    form = loaded(page(zgys(1, 3), 250));
    QTableWidget *t = form->tableWidget;
    // What the open menu offers, read from inside its own run; the request
    // returns only once the menu has closed.
    QStringList offered;
    QTimer poll;
    // With interval 0 the timer fires whenever the event loop is free, including the loop of the
    // open menu.
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
        // Ticks before the menu is up are passed over, as its entries are to be read while it is
        // open.
        if (QApplication::activePopupWidget() != &form->tableMenu)
            return;
        for (QAction *a : form->quickSearchMenu->actions())
            offered << a->text();
        // Closing the menu lets the signal emitted below return. It also ends the reading after
        // one pass, so each entry is collected once.
        form->tableMenu.close();
    });
    poll.start();
    // The position lies 5 pixels inside the second row; the menu must follow the place clicked and
    // not the current cell.
    emit t->customContextMenuRequested(QPoint(5, t->rowViewportPosition(1) + 5));
    QCOMPARE(offered.size(), 7);
    // Row index 1 holds zgy(2), so the entries carry the values numbered 2.
    QCOMPARE(offered.at(0), QStringLiteral("搜索工序: 工序2"));
    QCOMPARE(offered.at(2), QStringLiteral("搜索员工: 员工2"));
    QVERIFY(!QApplication::activePopupWidget());

    // Below the last row: no menu.
    offered.clear();
    // 5 pixels below the bottom edge of the last row, where there is no registration to act on.
    emit t->customContextMenuRequested(QPoint(5, t->rowViewportPosition(2) + t->rowHeight(2) + 5));
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(offered.isEmpty());
}

// A stored value of hundreds of characters: the open menu's entry shows it
// cut, the menu well within the screen, the value whole in the tool tip.
void TestProgressForm::rowMenuCutsALongValue()
{
    const QString name = QString(500, QChar(0x7EBF));
    QJsonObject row = zgy(1);
    row.insert("zgyname", name);
    form = loaded(page(QJsonArray { row }, 1));
    QTableWidget *t = form->tableWidget;
    QString text;
    QString tip;
    int width = 0;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activePopupWidget() != &form->tableMenu)
            return;
        // The process search is the first entry of the quick search menu.
        QAction *process = form->quickSearchMenu->actions().first();
        text = process->text();
        tip = process->toolTip();
        // Measured while the menu is open, with the cut text in place.
        width = form->quickSearchMenu->sizeHint().width();
        form->tableMenu.close();
    });
    poll.start();
    emit t->customContextMenuRequested(QPoint(5, t->rowViewportPosition(0) + 5));
    QVERIFY(text.startsWith(QStringLiteral("搜索工序: ") + QChar(0x7EBF)));
    // The cut is marked by an ellipsis character, U+2026, at the end.
    QVERIFY(text.endsWith(QChar(0x2026)));
    QCOMPARE(tip, QStringLiteral("搜索工序: ") + name);
    // Less than half of a screen 1366 pixels wide, that is under 683.
    QVERIFY2(width < 1366 / 2, qPrintable(QString::number(width)));
}

// "编辑登记" and the double click run the correction as a window of its own;
// only the advice of "修改工价" / "修改数量" opens it over this window.
void TestProgressForm::correctionOpensAsItsOwnWindow()
{
    // Records the windows asked for as text instead of opening them.
    RecordingOpener opener;
    WindowOpener::install(&opener);
    // Declared after the opener and so run before it is destroyed: no pointer to a dead local
    // stays installed.
    const auto uninstall = qScopeGuard([] { TestOpener::uninstall(); });
    form = loaded(page(zgys(1, 3), 3));
    QTableWidget *t = form->tableWidget;
    // Row index 1 is z-2, the id expected in each recorded call.
    t->selectRow(1);

    menuAction(form->tableMenu, QStringLiteral("编辑登记"))->trigger();
    const QRect cell = t->visualRect(t->model()->index(1, 3));
    // A single click must not open anything: it would add a fifth call to the list below.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    for (const QString &advice : { QStringLiteral("修改工价"), QStringLiteral("修改数量") }) {
        // Prepared before the menu entry is triggered, because the advice is modal and trigger()
        // returns only after it is closed. The handler presses the advice's own "编辑登记" button.
        onNextModalClosed<QDialog>([](QDialog *d) {
            for (QPushButton *b : d->findChildren<QPushButton *>()) {
                if (b->text() == QStringLiteral("编辑登记"))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        menuAction(form->tableMenu, advice)->trigger();
    }
    // In order: the menu entry, the double click and the two advices. The last two also name
    // progressForm, the window the correction opens over.
    QCOMPARE(opener.calls,
        (QStringList { "editRegistration: z-2", "editRegistration: z-2", "editRegistration: z-2, progressForm",
            "editRegistration: z-2, progressForm" }));
}

TESS_TEST_MAIN(TestProgressForm)
#include "tst_progressform.moc"
