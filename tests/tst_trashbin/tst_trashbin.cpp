// The recycle bins against the loopback test server: paging on scroll, the
// tabs' own loads, the cells, restore and delete for good, and failures.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/deletedlist.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/trashbindialog.h"
#include "staff/usertrashdialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <memory>

namespace {

// The four list paths serve both as the keys under which replies are scripted and as the keys by
// which requests are counted, so a tab's traffic can be checked apart from the others'.
const QString kOrders = QStringLiteral("/admin/getdeletedorders");
const QString kCuts = QStringLiteral("/admin/getdeletedcuttinglist");
const QString kZgys = QStringLiteral("/admin/getdeletedzgylist");
const QString kUsers = QStringLiteral("/admin/getdeletedusers");

// One record in the service's form, with values derived from n so that a cell tells which record
// it came from: n = 51 gives _id "o51", id "NO51" and style "款51". The _id and the id differ on
// purpose of the checks: the first is looked for in the row's user data, the second in a cell.
QJsonObject deletedOrder(int n)
{
    return { { "_id", QStringLiteral("o%1").arg(n) }, { "id", QStringLiteral("NO%1").arg(n) },
        { "style", QStringLiteral("款%1").arg(n) }, { "customer", "客户甲" }, { "deletedAt", "2024-03-05T08:07:09Z" },
        { "deletedBy", "王芳" } };
}

// Numbers run from `from` up to from + count - 1, so orders(51, 50) is 51 to 100 and follows
// orders(1, 50) without a gap or a repeat.
QJsonArray orders(int from, int count)
{
    QJsonArray page;
    for (int i = from; i < from + count; ++i)
        page.append(deletedOrder(i));
    return page;
}

// total is sent as allCount and is independent of how many records data holds. That is how one
// page of 50 can announce 120 records and leave the window with more to ask for.
TestServer::Reply listReply(const QJsonArray &data, int total)
{
    return TestServer::Reply::json(TestServer::ok(data, { { "allCount", total } }));
}

// Gives null when the dialog has no table of that object name; the callers use the result
// directly, so name must match the dialog's own.
QTableWidget *tableOf(QWidget *dialog, const char *name)
{
    return dialog->findChild<QTableWidget *>(QLatin1String(name));
}

QString labelText(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

QString cell(QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// The scroll range follows new rows only at the view's next layout, which a
// busy machine may not have reached yet: laid out now, the end is the end.
void scrollToEnd(QTableWidget *table)
{
    table->doItemsLayout();
    QScrollBar *bar = table->verticalScrollBar();
    // A scroll bar reports a change only when its value really changes. A test that wants a second
    // scroll to the end must first move the bar away, as the callers do with setValue(0).
    bar->setValue(bar->maximum());
}

// The offsets of the requests to one path, in the order the server lists them. A missing or
// non-numeric offset becomes -1, so it cannot pass for the first page's 0.
QList<int> offsets(const TestServer &server, const QString &path)
{
    QList<int> out;
    for (const auto &r : server.requests(path))
        out << r.json().value("offset").toInt(-1);
    return out;
}

// Each box as "title/text", or the bare text when it has no title. Information boxes are thus
// compared with strings such as "错误/网络请求失败", and toasts with their text alone.
QStringList boxTexts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

} // namespace

// Each test scripts the replies first, then opens a dialog, and waits with QTRY_ for what the
// replies bring, since they arrive through the event loop. Waiting for the dialog to be enabled
// again marks the end of a load, and is done before the next step where a load still running could
// hide or swallow it. Requests, boxes and toasts are then read back from the server and UiSeam
// records.
class TestTrashBin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pagesOnScrollAndStops();
    void failedPageIsAskedAgain();
    void tabsLoadOnFirstShowOnly();
    void tabSwitchDuringLoadKeepsRepliesApart();
    void cellTexts();
    void emptyBinAndFailedLoad_data();
    void emptyBinAndFailedLoad();
    void restoreAndDelete_data();
    void restoreAndDelete();
    void refusalsAndNothingSelected();
    void staffBinSortsWholeRows();
    void staffBinNamesAndClose();
    void trashButtonOpensBinAndReloads();

private:
    std::unique_ptr<TrashBinDialog> openBin();
    // One server for the whole run; its address is handed out once in initTestCase, and init
    // clears it between tests.
    TestServer server;
    // Stands in for the program's main window. UserStore is given its address, so it has to
    // outlive the dialogs; failure tests check that it is left enabled.
    QWidget mainWindow;
};

void TestTrashBin::initTestCase()
{
    // Has to come before any dialog is opened, or its requests would not go to the loopback
    // server.
    serviceBaseUrl = server.baseUrl();
    // The belong_id given here is the "f-1" that the request bodies are later compared with.
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "业务跟单" } } });
    UserStore::setMainWindow(&mainWindow);
}

// Qt Test calls this before each test function and each data row. Counts such as
// server.count(kOrders) therefore start at zero, and a main window left disabled by a failed test
// does not carry over. The limits set by Service::setTestLimits are not reset here; tests that
// change them restore them themselves.
void TestTrashBin::init()
{
    server.clear();
    UiSeam::clearRecords();
    mainWindow.setEnabled(true);
}

// Showing the dialog is enough to start the first tab's load, so the orders' reply must be
// scripted before the call. The caller owns the dialog, which is destroyed when the test returns,
// also after a failed check.
std::unique_ptr<TrashBinDialog> TestTrashBin::openBin()
{
    auto dialog = std::make_unique<TrashBinDialog>();
    dialog->show();
    return dialog;
}

// Follows 120 orders through pages of 50, 50 and 20: one request per page, none while a page is
// pending, and none after the last.
void TestTrashBin::pagesOnScrollAndStops()
{
    // The second page is held while the window waits for it.
    Service::setTestLimits(120000, 0);
    // A failed QCOMPARE returns from the function at once; the guard puts the limits back on that
    // path too, so later tests do not run with these.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kOrders,
        { listReply(orders(1, 50), 120), TestServer::Reply::held(listReply(orders(51, 50), 120)),
            listReply(orders(101, 20), 120) });
    auto dialog = openBin();
    QTableWidget *table = tableOf(dialog.get(), "tableWidget_order");
    QTRY_COMPARE(table->rowCount(), 50);
    QTRY_VERIFY(dialog->isEnabled());
    QCOMPARE(labelText(dialog.get(), "label_orderSummary"), QStringLiteral("共 120 条记录"));
    const QJsonObject first = server.requests(kOrders).first().json();
    // Compares the whole body, so an extra field fails as well as a wrong one.
    QCOMPARE(first, (QJsonObject { { "belong_id", "f-1" }, { "limit", 50 }, { "offset", 0 } }));

    // Scrolling again while the page is on its way asks nothing more.
    scrollToEnd(table);
    QTRY_COMPARE(server.count(kOrders), 2);
    QCOMPARE(labelText(dialog.get(), "label_orderSummary"), QStringLiteral("加载中..."));
    // The bar already stands at its maximum and would report no change, so the list's handler is
    // called directly with that value.
    dialog->orderList()->scrolled(table->verticalScrollBar()->maximum());
    // The one request in flight is the held page; a second would mean that the repeated scroll was
    // not ignored.
    QCOMPARE(TestHelpers::requestsInFlight(), 1);
    server.releaseDelayedReplies();
    QTRY_COMPARE(table->rowCount(), 100);
    QCOMPARE(server.count(kOrders), 2);
    // The first column numbers rows across pages: index 50 is the first row of the second page and
    // reads 51, not 1.
    QCOMPARE(cell(table, 50, 0), QStringLiteral("51"));
    QCOMPARE(cell(table, 50, 2), QStringLiteral("款51"));

    scrollToEnd(table);
    QTRY_COMPARE(table->rowCount(), 120);
    QCOMPARE(cell(table, 119, 0), QStringLiteral("120"));
    // The record's _id is kept in the first cell's user data; restore and delete need it, while
    // the cell itself shows the running number.
    QCOMPARE(table->item(119, 0)->data(Qt::UserRole).toString(), QStringLiteral("o120"));
    // Waits for the load to end, so that the silence checked next is due to the list being
    // complete and not to a load still running.
    QTRY_VERIFY(dialog->isEnabled());
    scrollToEnd(table);
    // Moves the bar off the end so that the next scroll is a real change. With 120 rows of 120
    // loaded, neither scroll may send a request.
    table->verticalScrollBar()->setValue(0);
    scrollToEnd(table);
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QCOMPARE(offsets(server, kOrders), (QList<int> { 0, 50, 100 }));
    // Pages count from 0, so the last one, at offset 100, is page 2.
    QCOMPARE(dialog->orderList()->page(), 2);
}

// A page that fails must leave the rows, the page number and both windows as they were, so that
// the same page can be asked for again.
void TestTrashBin::failedPageIsAskedAgain()
{
    server.script("POST", kOrders,
        { listReply(orders(1, 50), 120), TestServer::Reply::error(500), listReply(orders(51, 50), 120) });
    auto dialog = openBin();
    QTableWidget *table = tableOf(dialog.get(), "tableWidget_order");
    QTRY_COMPARE(table->rowCount(), 50);
    scrollToEnd(table);
    QTRY_COMPARE(labelText(dialog.get(), "label_orderSummary"), QStringLiteral("加载失败"));
    QCOMPARE(boxTexts("information"), QStringList { QStringLiteral("错误/网络请求失败") });
    QVERIFY(dialog->isEnabled());
    QVERIFY(mainWindow.isEnabled());
    // The page number moves on only with a successful reply. Still at 0, the next request is again
    // for page 1 at offset 50; had it advanced, the records 51 to 100 would be skipped.
    QCOMPARE(dialog->orderList()->page(), 0);
    QCOMPARE(table->rowCount(), 50);

    // The next scroll asks for the same page, not the one after it.
    table->verticalScrollBar()->setValue(0);
    scrollToEnd(table);
    QTRY_COMPARE(table->rowCount(), 100);
    // The failed request and its repeat both carry offset 50.
    QCOMPARE(offsets(server, kOrders), (QList<int> { 0, 50, 50 }));
    QCOMPARE(cell(table, 99, 1), QStringLiteral("NO100"));
}

// A tab's list is fetched when the tab is first shown, and a tab that already has rows is not
// fetched again by switching back to it.
void TestTrashBin::tabsLoadOnFirstShowOnly()
{
    server.script("POST", kOrders, { listReply(orders(1, 3), 3) });
    server.script("POST", kCuts, { listReply(QJsonArray { QJsonObject { { "_id", "c1" }, { "bundle", "7" } } }, 1) });
    auto dialog = openBin();
    QTRY_COMPARE(tableOf(dialog.get(), "tableWidget_order")->rowCount(), 3);
    QCOMPARE(server.count(kCuts), 0);
    QCOMPARE(server.count(kZgys), 0);

    auto *tabs = dialog->findChild<QTabWidget *>("tabWidget");
    QTRY_VERIFY(dialog->isEnabled());
    tabs->setCurrentIndex(1);
    QTRY_COMPARE(tableOf(dialog.get(), "tableWidget_cut")->rowCount(), 1);
    QTRY_VERIFY(dialog->isEnabled());
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    // Lets any request started by the two switches finish before the counts are taken.
    QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    QCOMPARE(server.count(kOrders), 1);
    QCOMPARE(server.count(kCuts), 1);

    // "刷新" reloads the shown tab only, from the start.
    dialog->findChild<QPushButton *>("pushButton_refresh")->click();
    QTRY_COMPARE(server.count(kCuts), 2);
    QTRY_VERIFY(dialog->isEnabled());
    QCOMPARE(server.count(kOrders), 1);
    // An offset of 0 shows that the refresh starts over and does not ask for a following page.
    QCOMPARE(offsets(server, kCuts).last(), 0);
}

// Two lists load at the same time and are answered in the reverse order. Each reply must fill the
// table and the summary of the tab that asked, whichever tab is shown when it comes.
void TestTrashBin::tabSwitchDuringLoadKeepsRepliesApart()
{
    // The orders are held until the other tab's list has come.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kOrders, { TestServer::Reply::held(listReply(orders(1, 2), 2)) });
    server.script(
        "POST", kZgys, { listReply(QJsonArray { QJsonObject { { "_id", "z1" }, { "zgyname", "锁边" } } }, 1) });
    auto dialog = openBin();
    // The orders' request must have reached the server before the tab changes, otherwise there
    // would be no overlap to test.
    QTRY_COMPARE(server.count(kOrders), 1);
    // The tab changes while the orders are still on their way.
    dialog->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(2);
    QTRY_COMPARE(tableOf(dialog.get(), "tableWidget_zgy")->rowCount(), 1);
    // Still empty: the registration's reply has not been put into the orders' table, and the held
    // one has not been released.
    QCOMPARE(tableOf(dialog.get(), "tableWidget_order")->rowCount(), 0);
    server.releaseDelayedReplies();
    QTRY_COMPARE(tableOf(dialog.get(), "tableWidget_order")->rowCount(), 2);
    QTRY_VERIFY(dialog->isEnabled());
    QCOMPARE(cell(tableOf(dialog.get(), "tableWidget_zgy"), 0, 3), QStringLiteral("锁边"));
    QCOMPARE(labelText(dialog.get(), "label_zgySummary"), QStringLiteral("共 1 条记录"));
    QCOMPARE(labelText(dialog.get(), "label_orderSummary"), QStringLiteral("共 2 条记录"));
    QCOMPARE(cell(tableOf(dialog.get(), "tableWidget_order"), 1, 2), QStringLiteral("款2"));
}

// Four registrations cover well-formed, oddly typed, missing and unreadable values, compared cell
// by cell with the text shown.
void TestTrashBin::cellTexts()
{
    // Numbers and strings both show as text, income gets two decimals (12.5 becomes 12.50), the
    // time loses its seconds, and a null deletedBy gives an empty cell.
    const QJsonObject reg { { "_id", "z1" }, { "orderid", "NO1" }, { "style", "T恤" }, { "zgyname", "锁边" },
        { "batch", 3 }, { "bundle", "12" }, { "work", "李四" }, { "num", 20 }, { "income", 12.5 },
        { "deletedAt", "2024-03-05T08:07:09Z" }, { "deletedBy", QJsonValue() } };
    // A num sent as the string "8" is shown as it is, while an income that is no number becomes
    // 0.00. An empty date stays empty.
    const QJsonObject oddReg { { "_id", "z2" }, { "num", "8" }, { "income", "abc" }, { "deletedAt", "" } };
    // The time is shown as written, 23:50, without conversion from its +08:00 offset. A boolean is
    // not taken for a number, so num is empty; the missing income shows as 0.00.
    const QJsonObject zoned { { "_id", "z3" }, { "num", true }, { "deletedAt", "2024-03-05T23:50:00+08:00" } };
    // A date that cannot be read gives an empty cell, not the raw word.
    const QJsonObject broken { { "_id", "z4" }, { "deletedAt", "yesterday" }, { "income", 3 } };
    // The orders' tab loads first whichever tab is tested, so it needs an answer of its own.
    server.script("POST", kOrders, { listReply({}, 0) });
    server.script("POST", kZgys, { listReply(QJsonArray { reg, oddReg, zoned, broken }, 4) });
    auto dialog = openBin();
    QTRY_VERIFY(dialog->isEnabled());
    dialog->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(2);
    QTableWidget *table = tableOf(dialog.get(), "tableWidget_zgy");
    QTRY_COMPARE(table->rowCount(), 4);

    const QStringList expected[] = {
        { "1", "NO1", "T恤", "锁边", "3", "12", "李四", "20", "12.50", "2024-03-05 08:07", "" },
        { "2", "", "", "", "", "", "", "8", "0.00", "", "" },
        { "3", "", "", "", "", "", "", "", "0.00", "2024-03-05 23:50", "" },
        { "4", "", "", "", "", "", "", "", "3.00", "", "" },
    };
    for (int row = 0; row < 4; ++row) {
        QStringList shown;
        for (int c = 0; c < table->columnCount(); ++c)
            shown << cell(table, row, c);
        // Comparing whole rows also checks the number of columns, as shown has one entry per
        // column.
        QCOMPARE(shown, expected[row]);
    }
    QCOMPARE(table->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(table->columnCount(), 11);

    QCOMPARE(DeletedCells::joinedTexts(QJsonArray { "A", "B" }), QStringLiteral("A | B"));
    // An entry that is not a string keeps its place as an empty text, which leaves two separators
    // with nothing between them.
    QCOMPARE(DeletedCells::joinedTexts(QJsonArray { "A", 5, "C" }), QStringLiteral("A |  | C"));
    QCOMPARE(DeletedCells::joinedTexts(QJsonArray {}), QString());
    // A value that is not an array gives an empty text, even when it is a string.
    QCOMPARE(DeletedCells::joinedTexts(QJsonValue("A")), QString());
}

// One successful but empty reply and five kinds of failure. An empty boxes list marks the success,
// and the test chooses its checks by it.
void TestTrashBin::emptyBinAndFailedLoad_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("empty") << listReply({}, 0) << "共 0 条记录" << QStringList();
    QTest::newRow("dropped") << TestServer::Reply::dropped() << "加载失败" << QStringList { "错误/网络请求失败" };
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("无权查看")) << "加载失败"
                             << QStringList { "错误/无权查看" };
    // A refusal without a message would leave the box blank, so the general bad-reply text is
    // expected instead.
    QTest::newRow("empty refusal") << TestServer::Reply::json(TestServer::refused(QString())) << "加载失败"
                                   << QStringList { "错误/" + Service::badReplyText() };
    QTest::newRow("not json") << TestServer::Reply::raw("<html>") << "加载失败"
                              << QStringList { "错误/" + Service::badReplyText() };
    // Valid JSON with a success status still counts as a failed load when data is not an array.
    QTest::newRow("data not a list") << TestServer::Reply::json(TestServer::ok(QJsonValue("x"))) << "加载失败"
                                     << QStringList { "错误/" + Service::badReplyText() };
}

void TestTrashBin::emptyBinAndFailedLoad()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, summary);
    QFETCH(QStringList, boxes);
    server.script("POST", kOrders, { reply });
    auto dialog = openBin();
    QTRY_COMPARE(labelText(dialog.get(), "label_orderSummary"), summary);
    QCOMPARE(boxTexts("information"), boxes);
    QTRY_VERIFY(dialog->isEnabled());
    QVERIFY(mainWindow.isEnabled());
    QTableWidget *table = tableOf(dialog.get(), "tableWidget_order");
    if (boxes.isEmpty()) {
        // The one row is a notice, not a record: it spans the six columns, and the table is
        // disabled so that it cannot be picked for restore or delete.
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(cell(table, 0, 0), QStringLiteral("回收站是空的"));
        QCOMPARE(table->columnSpan(0, 0), 6);
        QVERIFY(!table->isEnabled());
    } else {
        // After a failure the notice must not appear, since nothing is known about what the bin
        // holds.
        QCOMPARE(table->rowCount(), 0);
    }
    // A tab that holds nothing asks again when it is shown again.
    auto *tabs = dialog->findChild<QTabWidget *>("tabWidget");
    server.script("POST", kCuts, { listReply({}, 0) });
    tabs->setCurrentIndex(1);
    QTRY_VERIFY(dialog->isEnabled());
    tabs->setCurrentIndex(0);
    // The return to the first tab makes the second request. This holds for the empty bin and for
    // each failure, unlike a tab with rows, which is not asked again.
    QTRY_COMPARE(server.count(kOrders), 2);
}

// Both actions on each of the three tabs. The rows differ in path, wording and body: the bundle
// requests carry the _id alone, the others belong_id too. The order questions expect the style
// "款<1>" in escaped form, so that the box shows the brackets and does not read them as markup.
void TestTrashBin::restoreAndDelete_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("toast");
    QTest::newRow("restore order") << 0 << true << "/admin/restoreorder"
                                   << "确认恢复"
                                   << "确定要恢复订单「款&lt;1&gt;」吗？\n关联的裁床和登记数据也会一起恢复。"
                                   << QStringList { "_id", "belong_id" } << "恢复成功";
    QTest::newRow("delete order") << 0 << false << "/admin/harddeleteorder"
                                  << "?? 彻底删除"
                                  << "确定要彻底删除订单「款&lt;1&gt;」吗？\n\n此操作不可恢复！关联数据也将被删除！"
                                  << QStringList { "_id", "belong_id" } << "已彻底删除";
    QTest::newRow("restore bundle") << 1 << true << "/admin/restorecutting"
                                    << "确认恢复"
                                    << "确定要恢复扎号「7」吗？" << QStringList { "_id" } << "恢复成功";
    QTest::newRow("delete bundle") << 1 << false << "/admin/harddeletecutting"
                                   << "?? 彻底删除"
                                   << "确定要彻底删除扎号「7」吗？\n\n此操作不可恢复！" << QStringList { "_id" }
                                   << "已彻底删除";
    QTest::newRow("restore registration")
        << 2 << true << "/admin/restorezgy"
        << "确认恢复"
        << "确定要恢复「锁边」的登记吗？" << QStringList { "_id", "belong_id" } << "恢复成功";
    QTest::newRow("delete registration") << 2 << false << "/admin/harddeletezgy"
                                         << "?? 彻底删除"
                                         << "确定要彻底删除「锁边」的登记吗？\n\n此操作不可恢复！"
                                         << QStringList { "_id", "belong_id" } << "已彻底删除";
}

// Runs one action twice on the same row, first cancelled and then confirmed, and checks the
// question, the request and the reload that follows.
void TestTrashBin::restoreAndDelete()
{
    QFETCH(int, tab);
    QFETCH(bool, restore);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, question);
    QFETCH(QStringList, keys);
    QFETCH(QString, toast);
    const QString lists[] = { kOrders, kCuts, kZgys };
    const char *tables[] = { "tableWidget_order", "tableWidget_cut", "tableWidget_zgy" };
    // Holds the naming field of all three kinds (style, bundle, zgyname), so the same page can
    // serve whichever tab the row tests.
    QJsonObject record { { "_id", "r2" }, { "style", "款<1>" }, { "bundle", "7" }, { "zgyname", "锁边" } };
    QJsonArray page;
    for (int i = 0; i < 60; ++i) {
        QJsonObject r = record;
        // Replaces the copied _id, giving r0 to r59; the row at index 2 is then known by "r2".
        r.insert("_id", QStringLiteral("r%1").arg(i));
        page.append(r);
    }
    // The reload answers with fewer rows than the first load. Ending at 10 shows that the table
    // was replaced; appended rows would give 70, and no reload would leave 60.
    QJsonArray firstTen;
    for (int i = 0; i < 10; ++i)
        firstTen.append(page.at(i));
    server.script("POST", lists[tab], { listReply(page, 60), listReply(firstTen, 60), listReply(page, 59) });
    server.script("POST", path, { TestServer::Reply::json(TestServer::ok()) });
    // With another tab under test, the orders' tab still loads first and needs a reply. For tab 0
    // the script above already covers that path.
    if (tab != 0)
        server.script("POST", kOrders, { listReply({}, 0) });
    auto dialog = openBin();
    QTRY_VERIFY(dialog->isEnabled());
    dialog->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(tab);
    QTableWidget *table = tableOf(dialog.get(), tables[tab]);
    QTRY_COMPARE(table->rowCount(), 60);
    QTRY_VERIFY(dialog->isEnabled());
    table->selectRow(2);
    DeletedList *list = tab == 0 ? dialog->orderList() : tab == 1 ? dialog->cutList() : dialog->zgyList();
    QCOMPARE(list->selectedId(), QStringLiteral("r2"));

    // "取消" sends nothing.
    UiSeam::setNextAnswer(false);
    // The answer has to be set before the call, because the question is asked and answered within
    // it.
    restore ? list->restore() : list->hardDelete();
    QCOMPARE(UiSeam::boxesOfKind("question").size(), 1);
    const UiSeam::BoxRecord asked = UiSeam::boxesOfKind("question").first();
    QCOMPARE(asked.title, title);
    QCOMPARE(asked.text, question);
    QCOMPARE(asked.icon, 1);

    UiSeam::setNextAnswer(true);
    restore ? list->restore() : list->hardDelete();
    // A count of 1 after two calls shows that the cancelled one sent nothing.
    QTRY_COMPARE(server.count(path), 1);
    QJsonObject body = server.requests(path).first().json();
    QStringList sent = body.keys();
    // QJsonObject gives its keys in sorted order, so the expected lists are written sorted, "_id"
    // before "belong_id".
    QCOMPARE(sent, keys);
    QCOMPARE(body.value("_id").toString(), QStringLiteral("r2"));
    // The tab reloads from its first page.
    QTRY_COMPARE(boxTexts("toast"), QStringList { toast });
    QTRY_COMPARE(server.count(lists[tab]), 2);
    QCOMPARE(offsets(server, lists[tab]).last(), 0);
    QTRY_COMPARE(table->rowCount(), 10);
    QCOMPARE(cell(table, 0, 0), QStringLiteral("1"));
}

// Restore without a selection, then three restores that fail in different ways: refused with a
// message, refused without one, and a dropped connection.
void TestTrashBin::refusalsAndNothingSelected()
{
    server.script("POST", kOrders, { listReply(orders(1, 3), 3) });
    server.script("POST", "/admin/restoreorder",
        { TestServer::Reply::json(TestServer::refused("订单已锁定")), TestServer::Reply::json(TestServer::refused("")),
            TestServer::Reply::dropped() });
    auto dialog = openBin();
    QTableWidget *table = tableOf(dialog.get(), "tableWidget_order");
    QTRY_COMPARE(table->rowCount(), 3);
    QTRY_VERIFY(dialog->isEnabled());

    // No current row: the prompt, nothing sent, no menu.
    table->setCurrentCell(-1, -1);
    dialog->orderList()->restore();
    dialog->orderList()->hardDelete();
    QCOMPARE(boxTexts("information"), (QStringList { "提示/请先选择要恢复的订单", "提示/请先选择要删除的订单" }));
    QVERIFY(boxTexts("question").isEmpty());

    // Selected once for the three attempts, so a failed restore must leave the selection in place.
    table->selectRow(0);
    for (int i = 0; i < 3; ++i) {
        UiSeam::setNextAnswer(true);
        dialog->orderList()->restore();
        QTRY_COMPARE(server.count("/admin/restoreorder"), i + 1);
        // Two prompts are already recorded, so the attempts bring the count to 3, 4 and 5. Waiting
        // for each box keeps the next attempt from starting before the last answer has been
        // handled.
        QTRY_COMPARE(boxTexts("information").size(), 3 + i);
    }
    // The third went out and its answer was lost: it may have been done, so
    // the list is read again.
    QCOMPARE(boxTexts("information").mid(2),
        (QStringList { "错误/订单已锁定", "错误/" + Service::badReplyText(),
            Service::unknownOutcomeTitle() + "/" + Service::unknownOutcomeText() }));
    QVERIFY(boxTexts("toast").isEmpty());
    // The opening load and one reload make two: the refusals changed nothing on the service and
    // lead to no reload.
    QTRY_COMPARE(server.count(kOrders), 2);
    QTRY_COMPARE(table->rowCount(), 3);
}

// Sorts by name between two pages, so the second page arrives in a table that is already sorted. A
// row filled cell by cell could then move halfway and mix two records, which the checks below
// would show.
void TestTrashBin::staffBinSortsWholeRows()
{
    auto user = [](int n) {
        // The name starts with n % 7, so name order differs from the service's: 8 gives "员工18" and
        // 50 gives "员工150", which puts second-page rows among those of the first. The phone pads n
        // to eight digits, as in 13900000007 for 7.
        return QJsonObject { { "_id", QStringLiteral("u%1").arg(n) },
            { "name", QStringLiteral("员工%1").arg(n % 7) + QString::number(n) },
            { "wxname", QStringLiteral("wx%1").arg(n) },
            { "wxphone", QStringLiteral("139%1").arg(n, 8, 10, QLatin1Char('0')) },
            { "permissions", QJsonArray { "A", QStringLiteral("B%1").arg(n) } },
            { "deletedAt", "2024-03-05T08:07:09Z" } };
    };
    QJsonArray first, second;
    for (int n = 0; n < 50; ++n)
        first.append(user(n));
    for (int n = 50; n < 60; ++n)
        second.append(user(n));
    server.script("POST", kUsers, { listReply(first, 60), listReply(second, 60) });
    UserTrashDialog dialog;
    dialog.show();
    QTableWidget *table = tableOf(&dialog, "tableWidget");
    QTRY_COMPARE(table->rowCount(), 50);
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(cell(table, 0, 1), user(0).value("name").toString()); // the service's order

    QHeaderView *header = table->horizontalHeader();
    // The click goes to the header's viewport, five pixels inside section 1, the name column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    scrollToEnd(table);
    QTRY_COMPARE(table->rowCount(), 60);

    QStringList names;
    for (int row = 0; row < 60; ++row) {
        const QString id = table->item(row, 0)->data(Qt::UserRole).toString();
        // Rebuilds the record from the _id in the row's first cell ("u50" gives 50). The other
        // cells must match that record, wherever sorting has put the row.
        const QJsonObject expected = user(id.mid(1).toInt());
        QCOMPARE(cell(table, row, 1), expected.value("name").toString());
        QCOMPARE(cell(table, row, 2), expected.value("wxname").toString());
        QCOMPARE(cell(table, row, 3), expected.value("wxphone").toString());
        QCOMPARE(cell(table, row, 4), QStringLiteral("A | B%1").arg(id.mid(1)));
        names << cell(table, row, 1);
    }
    // Names compare as text, not as numbers, so "员工655" comes before "员工66".
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);

    // A second click turns the order round.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    // In descending order the last name, "员工66", comes first.
    QCOMPARE(cell(table, 0, 1), sorted.last());
}

// An employee with an empty name is called by wxname in both questions, so the user can still tell
// who is meant.
void TestTrashBin::staffBinNamesAndClose()
{
    server.script("POST", kUsers,
        { listReply(QJsonArray { QJsonObject { { "_id", "u1" }, { "name", "" }, { "wxname", "小微" } } }, 1) });
    server.script("POST", "/admin/harddeleteuser", { TestServer::Reply::json(TestServer::ok()) });
    UserTrashDialog dialog;
    dialog.show();
    QTableWidget *table = tableOf(&dialog, "tableWidget");
    QTRY_COMPARE(table->rowCount(), 1);
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(labelText(&dialog, "label_summary"), QStringLiteral("共 1 条记录"));
    table->selectRow(0);
    // Restore is cancelled and delete confirmed; the restore leaves just its question, so no reply
    // is scripted for it.
    UiSeam::setNextAnswer(false);
    dialog.userList()->restore();
    UiSeam::setNextAnswer(true);
    dialog.userList()->hardDelete();
    QTRY_COMPARE(server.count("/admin/harddeleteuser"), 1);
    QCOMPARE(server.requests("/admin/harddeleteuser").first().json(),
        (QJsonObject { { "_id", "u1" }, { "belong_id", "f-1" } }));
    const auto questions = UiSeam::boxesOfKind("question");
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions.at(0).text, QStringLiteral("确定要恢复员工「小微」吗？"));
    QCOMPARE(questions.at(1).text, QStringLiteral("确定要彻底删除员工「小微」吗？\n\n此操作不可恢复！"));
    // The opening load and the reload after the deletion.
    QTRY_COMPARE(server.count(kUsers), 2);
    QTRY_VERIFY(dialog.isEnabled());

    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.findChild<QPushButton *>("pushButton_close")->click();
    // The close button ends the dialog through reject(), which callers see as the Rejected result.
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// Opens the bin from the order page by its button and checks that the page reads its own list
// again once the bin is closed.
void TestTrashBin::trashButtonOpensBinAndReloads()
{
    server.scriptJson("POST", "/admin/getorderlist",
        TestServer::ok(QJsonArray(), { { "type", "SUCCESS" }, { "allCount", 0 }, { "offset", 0 } }));
    server.script("POST", kOrders, { listReply(orders(1, 2), 2) });
    allOrderForm page;
    page.show();
    page.getListData(0);
    QTRY_COMPARE(server.count("/admin/getorderlist"), 1);
    QTRY_VERIFY(page.isEnabled());
    auto *trash = page.findChild<QPushButton *>("TrashButton");
    QVERIFY(trash && trash->isVisible() && trash->isEnabled());

    bool seen = false;
    // click() does not return while the bin is open as a modal dialog. The timer is therefore set
    // beforehand, and its function runs inside the dialog's event loop, where it checks the bin
    // and closes it.
    QTimer::singleShot(0, this, [&] {
        auto *bin = qobject_cast<TrashBinDialog *>(QApplication::activeModalWidget());
        QVERIFY(bin);
        // A failed check in the lambda leaves just the lambda, not the test. The flag lets the
        // test itself confirm that the bin was found.
        seen = true;
        QTRY_COMPARE(tableOf(bin, "tableWidget_order")->rowCount(), 2);
        QTRY_VERIFY(bin->isEnabled());
        bin->findChild<QPushButton *>("pushButton_close")->click();
    });
    trash->click();
    QVERIFY(seen);
    // The second request comes after the bin has closed, since a restored order may belong in the
    // list again.
    QTRY_COMPARE(server.count("/admin/getorderlist"), 2);
    QCOMPARE(server.count(kOrders), 1);
}

TESS_TEST_MAIN(TestTrashBin)
#include "tst_trashbin.moc"
