// The row actions of both order lists against the loopback test server:
// lock entries and their requests, completion, progress refresh, deletion
// and the order QR entries.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "fixtures.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/orderrowactions.h"
#include "records/orderrecord.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// These paths key both the scripted replies and the request counts. kList feeds the full order
// list and kIds the home page, so a count of either tells which page has read its rows again.
const QString kList = QStringLiteral("/admin/getorderlist");
const QString kIds = QStringLiteral("/admin/getorderlistbyids");
const QString kLock = QStringLiteral("/admin/setlockstatus");
const QString kComplete = QStringLiteral("/admin/setordercompleted");
const QString kRefresh = QStringLiteral("/admin/refreshorderprogress");
const QString kRemove = QStringLiteral("/admin/removeorder");

// Builds one order as the service would return it. order(7) gives _id "oid-7", id "NO-7", style
// "款7" and batch 7, with the other figures fixed, so a test can tell rows apart by number alone.
QJsonObject order(int n, const QJsonObject &extra = QJsonObject())
{
    QJsonObject o { { "_id", QStringLiteral("oid-%1").arg(n) }, { "id", QStringLiteral("NO-%1").arg(n) },
        { "style", QStringLiteral("款%1").arg(n) }, { "batch", n }, { "customer", "客户甲" }, { "work", "王芳" },
        { "time", "2024-03-05" }, { "content", "S:1 M:2" }, { "num", 100 }, { "actualnum", 90 }, { "lastzgynum", 45 },
        { "progress", 45 } };
    // insert replaces a key that is already there, so extra can override a default as well as add
    // lock flags.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Flattens the recorded boxes into strings that can be compared. A box with a title reads
// "title/text", such as "错误/仅超级管理员可以解锁"; one without, such as the toast "设置成功", is its text alone.
// An empty kind takes every recorded box.
QStringList boxTexts(const QString &kind = QString())
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : kind.isEmpty() ? UiSeam::boxes() : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Gives the keys in a fixed order, so a comparison checks exactly which keys were sent. "_" sorts
// before the lower-case letters, which is why "_id" stands first in the expected lists.
QStringList sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// The four lock flags of an order, all set. Tests use it as row data, as the base of an expected
// request body and as the list of flag names to turn off.
const QJsonObject kAllLocked { { "lockorder", true }, { "lockcutting", true }, { "lockregister", true },
    { "stopregister", true } };

} // namespace

// Qt Test runs the private slots in order, feeding a test from the slot of the same name ending in
// _data. A typical test builds a page with listPage or homePage, makes a row current, scripts the
// reply, queues the answers to the questions, calls the action, and then checks the boxes and the
// requests that reached the server. The server and the main window are shared by the tests, so
// init resets them before each one.
class TestOrderActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lockEntryTexts_data();
    void lockEntryTexts();
    void lockEntriesFollowLoadedRecord();
    void toggleSendsOppositeOfRow_data();
    void toggleSendsOppositeOfRow();
    void lockAllAndUnlockAll();
    void lockRefusedLeavesRow();
    void noRowOrCancelSendsNothing();
    void completionAndRefresh_data();
    void completionAndRefresh();
    void deletionWarnings();
    void closedCuttingWindowShowsNewFigures_data();
    void closedCuttingWindowShowsNewFigures();
    void rowWindowsOfOtherFeatures_data();
    void rowWindowsOfOtherFeatures();
    void deletionRefused();
    void homeRemovalStaysOnService();
    void homeLockReloadsRecentList();
    void copyQrBeforeQuestion();
    void shopAddressCarriesNoCredential();
    void countsAreRounded();

private:
    std::unique_ptr<allOrderForm> listPage(const QJsonArray &orders, int offset = 0);
    std::unique_ptr<historyForm> homePage(const QJsonArray &orders);

    TestServer server;
    QWidget mainWindow;
};

// Runs once. The service address and the login must be in place before a page is made, because
// pages send requests from then on. Later tests rely on these values: "u-1" is in the message path
// scripted by init, and the phone number and password are looked for in the shop address.
void TestOrderActions::initTestCase()
{
    TestOpener::installApp();
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "wxphone", "13800000001" }, { "permissions", QJsonArray { "业务跟单" } } });
    UserStore::setMainWindow(&mainWindow);
}

// Runs before each test and each data row, so no script, recorded request or box carries over. The
// message reply is scripted again because clear comes first.
void TestOrderActions::init()
{
    server.clear();
    server.scriptJson("GET", QStringLiteral("/messages/u-1"), QJsonObject { { "total", 0 } });
    UiSeam::clearRecords();
    // The window outlives the single test, so one that left it disabled would otherwise affect the
    // next.
    mainWindow.setEnabled(true);
}

// Closes windows a test left open, also when a failed check made it return early. The shared main
// window is spared.
void TestOrderActions::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != &mainWindow && w->isVisible())
            w->close();
    }
}

// Makes an order list page that is loaded, idle and has empty records. The offset goes into the
// scripted reply and also picks the page to ask for: with 20 rows a page, offset 40 loads page
// index 2.
std::unique_ptr<allOrderForm> TestOrderActions::listPage(const QJsonArray &orders, int offset)
{
    server.scriptJson(
        "POST", kList, TestServer::ok(orders, { { "type", "SUCCESS" }, { "allCount", 100 }, { "offset", offset } }));
    auto page = std::make_unique<allOrderForm>();
    page->resize(1280, 720);
    page->getListData(offset / allOrderForm::pageSize);
    // The QTest macros leave the function with a plain return when they fail, which does not
    // compile in a function returning a value. Inside a lambda the return ends only the lambda:
    // the failure is recorded and the page is still handed back.
    [&] { QTRY_COMPARE(page->ui->tableWidget->rowCount(), orders.size()); }();
    [&] { QTRY_VERIFY(page->isEnabled() && TestHelpers::nothingInFlight()); }();
    // Drops the traces of the first load, so a test that finds one request to kList knows it is
    // the reload caused by its action.
    server.clearRequests();
    UiSeam::clearRecords();
    return page;
}

// The home page loads once when asked and once more on its own a moment
// after it is made: a read after both is the one a test looks for.
std::unique_ptr<historyForm> TestOrderActions::homePage(const QJsonArray &orders)
{
    server.scriptJson("POST", kIds, TestServer::ok(orders));
    auto page = std::make_unique<historyForm>();
    page->resize(1280, 720);
    page->historyList();
    // Waits for both loads. If the second came later, it would be counted as a reload caused by
    // the action under test.
    [&] { QTRY_VERIFY(server.count(kIds) >= 2 && TestHelpers::nothingInFlight()); }();
    [&] { QTRY_VERIFY(page->isEnabled()); }();
    [&] { QCOMPARE(page->ui->tableWidget->rowCount(), orders.size()); }();
    server.clearRequests();
    UiSeam::clearRecords();
    return page;
}

// The flags go into the loaded order, the cell is the text of its lock column, and the texts are
// the four menu entries in the order order, cutting, register, stop. Set flags are joined with ",
// " in that same order; with none set the cell reads 正常.
void TestOrderActions::lockEntryTexts_data()
{
    QTest::addColumn<QJsonObject>("flags");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("texts");
    const QStringList locks { "锁定订单", "锁定裁床", "锁定登记", "暂停登记" };
    QTest::newRow("正常") << QJsonObject() << "正常" << locks;
    QTest::newRow("订单, 暂停") << QJsonObject { { "lockorder", true }, { "stopregister", true } } << "订单, 暂停"
                                << QStringList { "解锁订单", "锁定裁床", "锁定登记", "恢复登记" };
    QTest::newRow("all") << kAllLocked << "订单, 裁床, 登记, 暂停"
                         << QStringList { "解锁订单", "解锁裁床", "解锁登记", "恢复登记" };
    QTest::newRow("裁床") << QJsonObject { { "lockcutting", true } } << "裁床"
                          << QStringList { "锁定订单", "解锁裁床", "锁定登记", "暂停登记" };
}

// An entry names what a click would do, so it is the reverse of the flag: a locked order offers
// 解锁订单. The texts are refreshed for a given row by updateLockMenuText, which the test calls itself
// instead of opening the menu.
void TestOrderActions::lockEntryTexts()
{
    QFETCH(QJsonObject, flags);
    QFETCH(QString, cell);
    QFETCH(QStringList, texts);
    auto page = listPage({ order(1, flags) });
    QCOMPARE(page->ui->tableWidget->item(0, 10)->text(), cell);
    page->orderTable->updateLockMenuText(0);
    QCOMPARE((QStringList { page->orderTable->lockOrderAction->text(), page->orderTable->lockCuttingAction->text(),
                 page->orderTable->lockRegisterAction->text(), page->orderTable->stopRegisterAction->text() }),
        texts);
    // The two entries for all locks keep their wording whatever the row's flags are.
    QCOMPARE(page->orderTable->lockAllAction->text(), QStringLiteral("锁定全部"));
    QCOMPARE(page->orderTable->unlockAllAction->text(), QStringLiteral("解锁全部"));
    QVERIFY(page->orderTable->lockOrderAction->isEnabled());
}

void TestOrderActions::lockEntriesFollowLoadedRecord()
{
    // The lock cell can be edited; what the menu shows and sends is the
    // state the list loaded.
    auto page = listPage({ order(1, { { "lockorder", true } }) });
    QTableWidget *table = page->ui->tableWidget;
    // From here the cell and the loaded record disagree: the text says unlocked, the record still
    // has lockorder true.
    table->item(0, 10)->setText(QStringLiteral("正常"));
    page->orderTable->updateLockMenuText(0);
    QCOMPARE(page->orderTable->lockOrderAction->text(), QStringLiteral("解锁订单"));

    // The toggle works on the current row, whereas updateLockMenuText is given its row.
    table->setCurrentCell(0, 2);
    server.scriptJson("POST", kLock, TestServer::ok());
    UiSeam::setNextAnswer(true);
    page->orderTable->toggleLockOrder();
    QTRY_COMPARE(server.count(kLock), 1);
    // False is the opposite of the loaded true. Had the edited cell been read, the request would
    // have carried true.
    QCOMPARE(server.requests(kLock).first().json().value("lockorder"), QJsonValue(false));
}

// Here locked is the flag before the click, question the title of the box that asks, and done the
// text shown after success. Each of the four toggles appears at least once, and order and stop in
// both directions.
void TestOrderActions::toggleSendsOppositeOfRow_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("done");
    QTest::newRow("lock order") << "toggleLockOrder"
                                << "lockorder" << false << "锁定订单"
                                << "订单锁定状态已更新";
    QTest::newRow("unlock order") << "toggleLockOrder"
                                  << "lockorder" << true << "解锁订单"
                                  << "订单锁定状态已更新";
    QTest::newRow("lock cutting") << "toggleLockCutting"
                                  << "lockcutting" << false << "锁定裁床"
                                  << "裁床锁定状态已更新";
    QTest::newRow("unlock register") << "toggleLockRegister"
                                     << "lockregister" << true << "解锁登记"
                                     << "登记锁定状态已更新";
    QTest::newRow("stop register") << "toggleStopRegister"
                                   << "stopregister" << false << "暂停登记"
                                   << "登记状态已更新";
    // The question on this page says 继续登记, while the menu entry for the same state says 恢复登记.
    QTest::newRow("resume register") << "toggleStopRegister"
                                     << "stopregister" << true << "继续登记"
                                     << "登记状态已更新";
}

// Follows a toggle through its whole path: question, request with one flag, success box, reload of
// the same page.
void TestOrderActions::toggleSendsOppositeOfRow()
{
    QFETCH(QString, slot);
    QFETCH(QString, key);
    QFETCH(bool, locked);
    QFETCH(QString, question);
    QFETCH(QString, done);
    // Other flags set on the row are not sent along.
    QJsonObject flags = kAllLocked;
    // The other three flags stay true, so a request that sent the row's full state would show up
    // in the key check below.
    flags.insert(key, locked);
    // The row under test is the second, and the first has no flags. An action that took the wrong
    // row would send "oid-1".
    auto page = listPage({ order(1), order(2, flags) }, 40);
    page->ui->tableWidget->setCurrentCell(1, 2);
    server.scriptJson("POST", kLock, TestServer::ok());
    UiSeam::setNextAnswer(true);
    // The slot is called by name so one test body serves every data row; invokeMethod returns
    // false for a name it cannot find.
    QVERIFY(QMetaObject::invokeMethod(page->orderTable, slot.toLatin1().constData()));
    QTRY_COMPARE(server.count(kLock), 1);
    const QJsonObject body = server.requests(kLock).first().json();
    QCOMPARE(sortedKeys(body), (QStringList { "_id", key }));
    QCOMPARE(body.value("_id").toString(), QStringLiteral("oid-2"));
    // Comparing as QJsonValue checks the type too: a 1 or a "true" in the body would not pass for
    // the boolean.
    QCOMPARE(body.value(key), QJsonValue(!locked));
    const UiSeam::BoxRecord ask = UiSeam::boxesOfKind("question").first();
    QCOMPARE(ask.title, question);
    QCOMPARE(ask.icon, 1);
    QTRY_VERIFY(boxTexts("information").contains(QStringLiteral("成功/") + done));
    // The page shown again, with the current filter.
    QTRY_COMPARE(server.count(kList), 1);
    // 40 is the offset the page was loaded with, so the reload stays on the third page and does
    // not jump back to the first.
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 40);
}

// Both actions send the four flags and the id in a single request, and the whole body is compared,
// so an extra or missing key fails.
void TestOrderActions::lockAllAndUnlockAll()
{
    auto page = listPage({ order(1, kAllLocked) });
    page->ui->tableWidget->setCurrentCell(0, 2);
    server.scriptJson("POST", kLock, TestServer::ok());
    UiSeam::setNextAnswer(true);
    page->orderTable->lockAll();
    QTRY_COMPARE(server.count(kLock), 1);
    QJsonObject expected = kAllLocked;
    expected.insert("_id", QStringLiteral("oid-1"));
    QCOMPARE(server.requests(kLock).first().json(), expected);
    QTRY_VERIFY(boxTexts("information").contains(QStringLiteral("成功/锁定全部已更新")));
    // The reload refills the table; the user picks the row again.
    QTRY_COMPARE(server.count(kList), 1);
    // The request is counted before its answer has filled the table. Picking the row before the
    // page is enabled again could lose the choice to the refill.
    QTRY_VERIFY(page->isEnabled());
    page->ui->tableWidget->setCurrentCell(0, 2);

    UiSeam::setNextAnswer(true);
    page->orderTable->unlockAll();
    QTRY_COMPARE(server.count(kLock), 2);
    // Only the flags are overwritten; "_id" stays from the first half.
    for (const QString &k : kAllLocked.keys())
        expected.insert(k, false);
    QCOMPARE(server.requests(kLock).at(1).json(), expected);
    QTRY_VERIFY(boxTexts("information").contains(QStringLiteral("成功/解锁全部已更新")));
}

// A refusal shows the service's own message and changes nothing: the list is not read again and
// the cell keeps 订单.
void TestOrderActions::lockRefusedLeavesRow()
{
    auto page = listPage({ order(1, { { "lockorder", true } }) });
    page->ui->tableWidget->setCurrentCell(0, 2);
    server.scriptJson("POST", kLock, TestServer::refused(QStringLiteral("仅超级管理员可以解锁")));
    UiSeam::setNextAnswer(true);
    page->orderTable->toggleLockOrder();
    QTRY_VERIFY(boxTexts("information").contains(QStringLiteral("错误/仅超级管理员可以解锁")));
    QCOMPARE(server.count(kList), 0);
    QCOMPARE(page->ui->tableWidget->item(0, 10)->text(), QStringLiteral("订单"));
}

void TestOrderActions::noRowOrCancelSendsNothing()
{
    auto page = listPage({ order(1) });
    // Row and column -1 leave the table with no current cell, as when the user has picked nothing.
    page->ui->tableWidget->setCurrentCell(-1, -1);
    page->orderTable->lockAll();
    page->orderTable->setOrderComplete();
    // Without a kind boxTexts lists every box, so this also shows that no question was asked
    // before the missing row was noticed.
    QCOMPARE(boxTexts(), (QStringList { "提示/请先选择一个订单", "提示/请先选择一个订单" }));

    page->ui->tableWidget->setCurrentCell(0, 2);
    UiSeam::clearRecords();
    page->orderTable->toggleLockCutting(); // nothing queued: the question is cancelled
    page->orderTable->lockAll();
    page->orderTable->setOrderComplete();
    page->orderTable->refreshOrderProgress();
    // Four actions, one question each; every one of them stopped there.
    QCOMPARE(UiSeam::boxesOfKind("question").size(), 4);
    // A click's requests start at once: none is under way, none was sent.
    TestHelpers::drainEvents();
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.requests().size(), 0);
}

// Completion and refresh behave alike, so one test covers both. The refusal column holds title and
// text as boxTexts joins them.
void TestOrderActions::completionAndRefresh_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("complete") << "setOrderComplete" << kComplete
                              << "确认完成/确定将订单\"款1\"设置为完成状态吗？这会将进度设置为100%。"
                              << "设置成功"
                              << "操作失败/设置完成状态失败";
    QTest::newRow("refresh") << "refreshOrderProgress" << kRefresh << "刷新进度/确定要刷新订单\"款1\"的进度吗？"
                             << "刷新成功"
                             << "刷新失败/刷新进度失败";
}

void TestOrderActions::completionAndRefresh()
{
    QFETCH(QString, slot);
    QFETCH(QString, path);
    QFETCH(QString, question);
    QFETCH(QString, toast);
    QFETCH(QString, refusal);
    auto page = listPage({ order(1) });
    page->ui->tableWidget->setCurrentCell(0, 2);
    // The replies are used in turn: the first click succeeds, the second gets status 0 with no
    // message.
    server.script("POST", path,
        { TestServer::Reply::json(TestServer::ok()), TestServer::Reply::json(QJsonObject { { "status", 0 } }) });
    UiSeam::setNextAnswer(true);
    QVERIFY(QMetaObject::invokeMethod(page->orderTable, slot.toLatin1().constData()));
    QTRY_VERIFY(boxTexts("toast").contains(toast));
    QCOMPARE(boxTexts("question"), QStringList { question });
    // Only the id is sent; the progress figure is left to the service.
    QCOMPARE(server.requests(path).first().json(), (QJsonObject { { "_id", "oid-1" } }));
    QTRY_COMPARE(server.count(kList), 1);
    QTRY_VERIFY(page->isEnabled());
    page->ui->tableWidget->setCurrentCell(0, 2);

    // A refusal without a message shows the action's own text.
    UiSeam::clearRecords();
    UiSeam::setNextAnswer(true);
    QVERIFY(QMetaObject::invokeMethod(page->orderTable, slot.toLatin1().constData()));
    QTRY_VERIFY(boxTexts("information").contains(refusal));
    // Still the one reload from the first click: the refused action did not read the list again.
    QCOMPARE(server.count(kList), 1);
}

// Deletion asks twice and needs yes both times. The first half stops at the second question; the
// second half goes through and checks that the row is taken out of the table in place.
void TestOrderActions::deletionWarnings()
{
    auto page = listPage({ order(1), order(2), order(3) }, 20);
    QTableWidget *table = page->ui->tableWidget;
    table->setCurrentCell(1, 2);
    // Answers are used in the order they are queued: yes to the first question, no to the second.
    UiSeam::setNextAnswer(true);
    UiSeam::setNextAnswer(false);
    page->tableDelRow();
    const QList<UiSeam::BoxRecord> asked = UiSeam::boxesOfKind("question");
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).title, QStringLiteral("特别注意"));
    QCOMPARE(asked.at(0).icon, 2);
    QCOMPARE(asked.at(1).title, QStringLiteral("再次确认"));
    QCOMPARE(asked.at(1).informative, QStringLiteral("请注意，删除订单将同步删除该订单登记"));
    TestHelpers::drainEvents();
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(page->isEnabled());

    server.scriptJson("POST", kRemove, TestServer::ok());
    UiSeam::setNextAnswer(true);
    UiSeam::setNextAnswer(true);
    page->tableDelRow();
    // tableDelRow returns before the service has answered, so the page must already be disabled
    // here and the row is waited for below.
    QVERIFY(!page->isEnabled()); // busy until the answer
    QTRY_COMPARE(table->rowCount(), 2);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(server.requests(kRemove).first().json(), (QJsonObject { { "_id", "oid-2" } }));
    // Column 2 shows the order's "id", not the "_id" that was sent. Rows 1 and 3 are left, in
    // their old order.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("NO-1"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("NO-3"));
    QCOMPARE(server.count(kList), 0); // no reload
    // The rows left are numbered on from the page's offset and the footer
    // counts one order less.
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("21"));
    QCOMPARE(table->verticalHeaderItem(1)->text(), QStringLiteral("22"));
    // 100 orders less one is 99, which at 20 a page still makes 5 pages, and offset 20 is page 2.
    // The text ends in a time that differs on each run, so only its start is compared.
    QVERIFY2(page->ui->label_msg->text().startsWith(QStringLiteral("第2页，共5页，全部99条记录，更新时间：")),
        qPrintable(page->ui->label_msg->text()));
}

void TestOrderActions::closedCuttingWindowShowsNewFigures_data()
{
    QTest::addColumn<bool>("home");
    QTest::addColumn<bool>("changed");
    QTest::newRow("order list, bundles added") << false << true;
    QTest::newRow("order list, nothing changed") << false << false;
    QTest::newRow("home list, bundles added") << true << true;
}

// The cutting window of a row reads its figures when it opens and again after
// its work; when they differ as it closes, the list reads its rows again.
void TestOrderActions::closedCuttingWindowShowsNewFigures()
{
    QFETCH(bool, home);
    QFETCH(bool, changed);
    const QString cutList = QStringLiteral("/admin/getcuttinglist");
    const QString cutStats = QStringLiteral("/admin/getcuttingstats");
    // A figures reply for a number of bundles, ten pieces each and none printed: stats(5) gives
    // totalBundles 5 and totalNum 50.
    auto stats = [](int bundles) {
        return TestServer::Reply::json(
            TestServer::ok(QJsonObject { { "totalBundles", bundles }, { "totalNum", bundles * 10 },
                { "printedCount", 0 }, { "unprintedCount", bundles }, { "maxBundle", bundles } }));
    };
    server.scriptJson("POST", cutList,
        TestServer::ok(QJsonArray(), { { "totalCount", 0 }, { "printedCount", 0 }, { "unprintedCount", 0 } }));
    // Two different replies make the figures change from 4 to 5 bundles between opening and
    // closing. With a single reply the second read gets the same 4 again.
    server.script("POST", cutStats,
        changed ? QList<TestServer::Reply> { stats(4), stats(5) } : QList<TestServer::Reply> { stats(4) });

    // Both pointers live outside the branches, so the page that is made lasts until the end of the
    // test.
    std::unique_ptr<allOrderForm> list;
    std::unique_ptr<historyForm> recent;
    QTableWidget *table = nullptr;
    if (home) {
        // The home page takes its orders from this setting, so it must be written before the page
        // is made.
        SetInidate(QStringLiteral("MYLIST/SELFSELECT"), "oid-1");
        recent = homePage({ order(1) });
        table = recent->ui->tableWidget;
    } else {
        list = listPage({ order(1) });
        table = list->ui->tableWidget;
    }
    server.clearRequests();
    table->setCurrentCell(0, 2);

    // In the window: its first figures, then a reload (as after an added
    // bundle), then closed.
    bool reloaded = false;
    // tableCutRow does not return until the modal window closes. The timer has to be running
    // before the call, as its ticks are what work the window from inside.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<cutForm *>(QApplication::activeModalWidget());
        // The form has read every answer, not only been sent it.
        if (!form || !form->isEnabled() || !server.idle() || !TestHelpers::nothingInFlight())
            return;
        // The flag and the count together let each step happen once: reload after the first
        // figures, close after the second. Closing sooner would leave nothing to compare.
        if (!reloaded && server.count(cutStats) == 1) {
            reloaded = true;
            form->reload();
        } else if (reloaded && server.count(cutStats) == 2) {
            poll.stop();
            form->reject();
        }
    });
    poll.start(20);
    if (home)
        recent->orderTable->tableCutRow();
    else
        list->orderTable->tableCutRow();
    // Fails if the cutting window never opened or closed without reaching the reload.
    QVERIFY(reloaded);
    // A reload is under way at once (the page is busy), or none is.
    QWidget *page = home ? static_cast<QWidget *>(recent.get()) : list.get();
    // Checked straight after the window closes. In the unchanged case the request count is 0 from
    // the start, so the page staying enabled is what shows that no reload began.
    QCOMPARE(page->isEnabled(), !changed);
    QTRY_COMPARE(server.count(home ? kIds : kList), changed ? 1 : 0);
    QTRY_VERIFY(page->isEnabled() && TestHelpers::nothingInFlight());
}

// The expected strings hold the values of order(1), such as 100 from "num" and "S:1 M:2" from
// "content", followed where it is passed by the class name of the calling page.
void TestOrderActions::rowWindowsOfOtherFeatures_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("cutting") << QByteArray("tableCutRow") << "openCutting: oid-1, 款1, NO-1, 100, S:1 M:2, allOrderForm"
                             << true;
    QTest::newRow("registrations") << QByteArray("showProgress")
                                   << "openOrderRegistrations: oid-1, 款1, NO-1, allOrderForm" << true;
    QTest::newRow("dashboard") << QByteArray("dashboardRow")
                               << "openDashboard: oid-1, 款1, NO-1, 100, S:1 M:2, first, allOrderForm" << false;
    QTest::newRow("process editor") << QByteArray("showZgyManager")
                                    << "openProcessEditor: oid-1, 款1, NO-1, allOrderForm" << false;
    QTest::newRow("labels, all bundles, no parent")
        << QByteArray("tablePrintQrcode") << "printLabels: oid-1, " << false;
}

// The row's order goes to the other feature's window field by field; a window
// that reports a change has the list read again, the others do not.
void TestOrderActions::rowWindowsOfOtherFeatures()
{
    QFETCH(QByteArray, action);
    QFETCH(QString, asked);
    QFETCH(bool, reloads);
    RecordingOpener opener;
    // Every window reports acceptance here, including those in the rows without a reload, so the
    // difference comes from the action and not from the opener's answer.
    opener.accept = true;
    WindowOpener::install(&opener);
    // A failed check returns early, and the guard still puts the usual opener back. It is declared
    // after the local opener, so it runs before that object is destroyed.
    const auto back = qScopeGuard([] { TestOpener::installApp(); });
    auto list = listPage({ order(1) });
    list->ui->tableWidget->setCurrentCell(0, 2);
    QVERIFY(QMetaObject::invokeMethod(list->orderTable, action.constData()));
    QCOMPARE(opener.calls, QStringList { asked });
    if (reloads) {
        QTRY_COMPARE(server.count(kList), 1);
    } else {
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(kList), 0);
    }
}

// Both questions are answered yes, so the request is sent and it is the service that says no. The
// message is shown, the page is enabled again and the row stays.
void TestOrderActions::deletionRefused()
{
    auto page = listPage({ order(1) });
    page->ui->tableWidget->setCurrentCell(0, 2);
    server.scriptJson("POST", kRemove, TestServer::refused(QStringLiteral("订单已锁定，无法删除，请先解锁订单")));
    UiSeam::setNextAnswer(true);
    UiSeam::setNextAnswer(true);
    page->tableDelRow();
    QTRY_VERIFY(boxTexts("information").contains(QStringLiteral("温馨提示/订单已锁定，无法删除，请先解锁订单")));
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(page->ui->tableWidget->rowCount(), 1);
}

// On the home page removing a row only takes the order off the user's own list: the setting goes
// from "oid-1,oid-2" to "oid-2", with no question and no request to delete the order.
void TestOrderActions::homeRemovalStaysOnService()
{
    SetInidate(QStringLiteral("MYLIST/SELFSELECT"), "oid-1,oid-2");
    const auto page = homePage({ order(1), order(2) });

    page->ui->tableWidget->setCurrentCell(0, 2);
    page->tableDelRow();
    QCOMPARE(page->ui->tableWidget->rowCount(), 1);
    QCOMPARE(page->ui->tableWidget->item(0, 2)->text(), QStringLiteral("NO-2"));
    QCOMPARE(GetStockNumList(), QStringLiteral("oid-2"));
    QCOMPARE(UiSeam::boxes().size(), 0); // nothing asked
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kRemove), 0);
}

// The lock actions also work on the home page, but there success reads the orders by id (kIds) and
// not the paged list.
void TestOrderActions::homeLockReloadsRecentList()
{
    SetInidate(QStringLiteral("MYLIST/SELFSELECT"), "oid-1");
    const auto page = homePage({ order(1, { { "stopregister", true } }) });
    page->orderTable->updateLockMenuText(0);
    QCOMPARE(page->orderTable->stopRegisterAction->text(), QStringLiteral("恢复登记"));

    page->ui->tableWidget->setCurrentCell(0, 2);
    server.scriptJson("POST", kLock, TestServer::ok());
    UiSeam::setNextAnswer(true);
    page->orderTable->toggleStopRegister();
    QTRY_COMPARE(server.count(kLock), 1);
    QCOMPARE(UiSeam::boxesOfKind("question").first().title, QStringLiteral("恢复登记"));
    QCOMPARE(server.requests(kLock).first().json().value("stopregister"), QJsonValue(false));
    QTRY_VERIFY(server.count(kIds) >= 1);
    // Its reload answered before the page goes: a request still on its way
    // would reach the server during the next test.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
}

// The QR image is on the clipboard before the question is asked, so cancelling still leaves it
// there. It is made without a request, and no process is started after a no.
void TestOrderActions::copyQrBeforeQuestion()
{
    auto page = listPage({ order(7) });
    page->ui->tableWidget->setCurrentCell(0, 2);
    QGuiApplication::clipboard()->clear();
    page->orderTable->tableCopyQrcode(); // the question is cancelled
    QVERIFY(TestHelpers::nothingInFlight()); // a request would have started with the action
    QCOMPARE(boxTexts("question"), QStringList { "温馨提示/款7二维码已经复制至剪切板，是否去微信粘贴发送？" });
    QVERIFY(!QGuiApplication::clipboard()->image().isNull());
    QCOMPARE(UiSeam::startedProcesses().size(), 0);
    QCOMPARE(server.requests().size(), 0);
}

// The shop address carries the phone number of the logged-in user under two names. The password
// set in initTestCase must not appear anywhere in it.
void TestOrderActions::shopAddressCarriesNoCredential()
{
    const QUrl url(OrderRowActions::consumablesShopUrl());
    QCOMPARE(url.path(), QStringLiteral("/buy.html"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue("phone"), QStringLiteral("13800000001"));
    QCOMPARE(query.queryItemValue("wxphone"), QStringLiteral("13800000001"));
    QVERIFY(!url.toString().contains(QStringLiteral("session-token")));
}

void TestOrderActions::countsAreRounded()
{
    // A reply's figures are rounded, not cut: 99.6 % reads as done.
    QCOMPARE(OrderRecord::fromJsonFields({ { "progress", 99.6 } }).progress, 100);
    // A half goes up, and a number that arrives as text is read and rounded the same way: "44.7"
    // gives 45. 12.2 goes down to 12, so this is rounding to the nearest and not always upwards.
    QCOMPARE(JsonValue::whole(QJsonValue(89.5)), qint64(90));
    QCOMPARE(JsonValue::whole(QJsonValue(QStringLiteral("44.7"))), qint64(45));
    QCOMPARE(JsonValue::whole(QJsonValue(12.2)), qint64(12));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
TESS_TEST_MAIN(TestOrderActions)
#include "tst_orderactions.moc"
