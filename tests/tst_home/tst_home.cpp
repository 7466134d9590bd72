// The home list of recent orders, the row menus of both order lists and the
// favourite and preset-list uploads, against the loopback test server.

#include "base/settings.h"
#include "common/progressdelegate.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "modalanswerer.h"
#include "net/service.h"
#include "net/userlists.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "printing/printerform.h"
#include "progress/progressform.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace {

// The paths serve as keys into the test server: a test scripts the replies for a path, then counts
// or reads the requests that arrived there. The pages build the same paths themselves, so a path
// changed in the program has to be changed here too.
const QString kIds = QStringLiteral("/admin/getorderlistbyids");
const QString kByNumber = QStringLiteral("/admin/getorderinfobyorderid");
const QString kUnread = QStringLiteral("/messages/u-1");
const QString kUpdateUser = QStringLiteral("/miniapps/updateuser");
const QString kList = QStringLiteral("/admin/getorderlist");
// A settings key, not a path. Its value is the recent order ids joined by commas with the newest
// first, such as "oid-1,oid-2".
const QString kRecentKey = QStringLiteral("MYLIST/SELFSELECT");
const QString kUserInfo = QStringLiteral("/admin/getuserinfo");

// Builds the service's record of order n. The number runs through the ids, the style and the
// batch, so order(2) is "oid-2", "NO-2", "款2" and batch 2, and a test can tell from any of these
// texts which row it is looking at.
QJsonObject order(int n, const QJsonObject &extra = QJsonObject())
{
    // Tests rely on these defaults: a finished count and a progress of 45 are what the
    // registration test expects before its reload, and "王芳" is expected in the creator column.
    QJsonObject o { { "_id", QStringLiteral("oid-%1").arg(n) }, { "id", QStringLiteral("NO-%1").arg(n) },
        { "style", QStringLiteral("款%1").arg(n) }, { "batch", n }, { "work", "王芳" }, { "time", "2024-03-05" },
        { "content", "S:1 M:2" }, { "num", 100 }, { "actualnum", 90 }, { "lastzgynum", 45 }, { "progress", 45 } };
    // Inserting an existing key replaces its value, so extra can override a default as well as add
    // a field: order(1, { { "progress", 15 } }) has progress 15 and keeps the rest.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Flattens the recorded boxes to "title/text", or to the text alone when a box has no title, as
// the toasts checked here. An empty kind takes the boxes of every kind, so comparing the whole
// list also proves that no further box appeared.
QStringList boxTexts(const QString &kind = QString())
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : kind.isEmpty() ? UiSeam::boxes() : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Guards logLines, because Qt calls a message handler on whichever thread logs.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of each message and then passes it on to the handler that was installed before, so
// the usual test output is not lost. Tests use the copies to learn of events that leave no trace
// in a window, such as a late reply being dropped.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The inner block ends the lock before the older handler runs, so slow output there does
        // not keep another thread waiting for the list.
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    // Null until qInstallMessageHandler has returned in initTestCase; a message logged by another
    // thread in that moment is only stored.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Takes the same lock as captureLog, since a message may be appended while the lines are searched.
// It looks once and does not wait; callers wrap it in QTRY_VERIFY to wait for a line.
bool logContains(const QString &part)
{
    QMutexLocker lock(&logMutex);
    for (const QString &line : logLines) {
        if (line.contains(part))
            return true;
    }
    return false;
}

// The menu as the user reads it: "-" for a separator, "title>" for a
// submenu, "(off)" after an entry that cannot be chosen.
QStringList menuTexts(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions()) {
        // The separator is tested first and the submenu second, because only a plain entry is
        // described by its own text. A submenu shows as its title with ">", and its inner entries
        // are not listed.
        QString text = a->isSeparator() ? QStringLiteral("-")
            : a->menu()                 ? a->menu()->title() + QLatin1Char('>')
                                        : a->text();
        if (!a->isSeparator() && !a->isEnabled())
            text += QStringLiteral("(off)");
        out << text;
    }
    return out;
}

// Finds an entry by its exact text, going into a submenu before moving on to the next entry of the
// outer menu. The first match in that order wins, and null means no such entry. Tests with a local
// variable of the same name call it as ::entry.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = entry(*a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Runs trigger; the modal dialog it opens is read and closed. An entry that
// opens none leaves no answer behind for a later step.
QString modalOpenedBy(const std::function<void()> &trigger)
{
    // Holds "class|title" of the dialog, or stays empty when trigger opened no modal one. Callers
    // compare it with an empty string to prove that an entry opens a window of the other kind.
    QString seen;
    ModalAnswerer::onNext([](QWidget *) { return true; },
        [&seen](QWidget *w) {
            // Class and title are read before reject(), while the dialog is still up. Rejecting it
            // ends its event loop, which lets trigger() return.
            seen = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('|') + w->windowTitle();
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        });
    // The answer has to be registered before this call, since a modal dialog keeps trigger() from
    // returning until it is closed.
    trigger();
    ModalAnswerer::cancelAll();
    return seen;
}

// Collects the top-level widgets of one class. Hidden ones are included, so a test that needs a
// window on screen checks isVisible() as well.
template <typename T> QList<T *> topLevels()
{
    QList<T *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w))
            out << t;
    }
    return out;
}

void closeTopLevels()
{
    // Deleting a window also deletes the top-level windows it owns (pop-ups),
    // so each one is held by a guarded pointer.
    QList<QPointer<QWidget>> windows;
    // The list is copied in full before anything is deleted, because each deletion changes the set
    // of top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    // Deletes only the editors, the label printers and the picture dialogs, which tests leave
    // open. Pages and the main window stay out of it: they belong to a unique_ptr, a local
    // variable or the test object and would be deleted twice.
    for (const QPointer<QWidget> &w : windows) {
        if (w
            && (qobject_cast<newOrderForm *>(w) || qobject_cast<printerform *>(w)
                || w->objectName() == QLatin1String("pictureDialog")))
            delete w.data();
    }
}

// Replaces the roles as a whole, and a call without the second argument also takes back the
// permission to create orders. It is called before a page is built, because the row menus are
// checked right after construction and already follow the roles.
void setRoles(const QStringList &roles, bool allowEditAddOrder = false)
{
    UserStore &user = UserStore::current();
    user.permissionTexts = QJsonArray::fromStringList(roles);
    user.allowEditAddOrder = allowEditAddOrder;
}

} // namespace

// Holds what outlives a single test: the server and the stand-alone main window. Everything else a
// test changes, such as roles, settings, favourites and recorded boxes, is put back by init(), so
// tests do not depend on their order. Pages are local to a test and are gone before the server is.
class TestHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row, not just around each test function,
    // so every row starts from the same state.
    void init();
    void cleanup();

    void pollReloadsOnlyOnChange();
    void emptyRecentList();
    void rowsAndLocks();
    void tableLayouts_data();
    void tableLayouts();
    void progressBars_data();
    void progressBars();
    void overlappingReloadsKeepTheNewest();
    void firstReplyShowsQuickStartOnce();
    void addByNumber_data();
    void addByNumber();
    void addByNumberInput();
    void messageCaptions_data();
    void messageCaptions();
    void unreadCountFromService();
    void stalledUnreadLeavesClientUsable();
    void bottomButtons_data();
    void bottomButtons();
    void menuEntries_data();
    void menuEntries();
    void actionsUseRowId_data();
    void actionsUseRowId();
    void doubleClickByRole();
    void registrationWindowChangesReloadTheRow_data();
    void registrationWindowChangesReloadTheRow();
    void favouritesUpload();
    void favouriteRefusedRestores();
    void favouriteLateOlderSuccess();
    void favouritesFilterReloadsAfterSuccess();
    void presetListsConfirmed();
    void listUploadWithoutAnswerIsReadAgain_data();
    void listUploadWithoutAnswerIsReadAgain();
    void everyListCallEndsOnce_data();
    void everyListCallEndsOnce();

private:
    // Both helpers return a page whose start-up requests are answered and no longer counted. A
    // test can therefore expect its own first request to be number 1.
    std::unique_ptr<historyForm> homePage(const QJsonArray &orders);
    std::unique_ptr<allOrderForm> listPage(const QJsonArray &orders);

    TestServer server;
    // Registered as the program's main window. Tests that run requests or dialogs check at the end
    // that it was left enabled.
    QWidget mainWindow;
};

void TestHome::initTestCase()
{
    TestOpener::installApp();
    // The returned handler is kept because captureLog passes each message on to it.
    previousHandler = qInstallMessageHandler(captureLog);
    // Has to be set before a page is built, as pages send requests from the start.
    serviceBaseUrl = server.baseUrl();
    // These values come back in the checked requests: "u-1" as the username header and the _id of
    // uploads, "session-token" as the password header and "f-1" as belong_id.
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
    UserStore::setMainWindow(&mainWindow);
}

void TestHome::init()
{
    // Clearing comes before scripting, or the unread reply set up on the next line would be
    // dropped again.
    server.clear();
    server.scriptJson("GET", kUnread, QJsonObject { { "total", 0 } });
    UiSeam::clearRecords();
    // Marks the quick-start pictures as already shown, so that they do not open in tests that are
    // about something else. The test of the quick start empties this value itself.
    SetInidate(QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP"), "1");
    SetInidate(kRecentKey, "oid-1,oid-2");
    setRoles({ QStringLiteral("超级管理员") });
    UserStore::current().favoriteOrders.clear();
    // A check that fails leaves its test function at once, possibly while a request or dialog has
    // the window disabled; the next test must not inherit that.
    mainWindow.setEnabled(true);
}

void TestHome::cleanup()
{
    // Runs after a failed test too, so windows and request limits that the test had no chance to
    // restore do not reach the next one.
    closeTopLevels();
    Service::setTestLimits(-1, -1);
}

// A page that has shown its first list reply; the poll has seen the
// current recent list, so it stays quiet until the list changes.
std::unique_ptr<historyForm> TestHome::homePage(const QJsonArray &orders)
{
    // Scripted before the page exists, because the page loads its list on its own once it is
    // created.
    server.scriptJson("POST", kIds, TestServer::ok(orders));
    auto page = std::make_unique<historyForm>();
    page->resize(1280, 720);
    page->historyList(); // sends unless the recent list is empty, as the page has sent nothing yet
    // With "oid-1,oid-2" stored, the start-up load and the historyList() call above each send, so
    // two requests are awaited. With an empty list only the start-up load sends. Waiting for too
    // few would let a late request be counted in the test that follows.
    const int expected = GetStockNumList().isEmpty() ? 1 : 2;
    // The QTRY macros leave the surrounding function with a plain return, which does not compile
    // in a function that returns a pointer. The lambda gives them a void function to leave. A
    // failure is recorded, but the helper goes on and still returns the page.
    [&] { QTRY_VERIFY(server.count(kIds) >= expected); }(); // the start-up load and the poll
    [&] { QTRY_VERIFY(page->isEnabled()); }();
    // An empty list is drawn as one placeholder row in a disabled table, so the row count would be
    // 1 where orders.size() is 0. The disabled table is therefore accepted as the finished state
    // as well.
    [&] { QTRY_VERIFY(!page->ui->tableWidget->isEnabled() || page->ui->tableWidget->rowCount() == orders.size()); }();
    // Forgets the requests but keeps the scripted replies, so a later reload gets the same orders
    // unless the test scripts others.
    server.clearRequests();
    return page;
}

// The order list counterpart of homePage(). It asks for the first page itself, and its reply
// carries allCount and offset beside the rows.
std::unique_ptr<allOrderForm> TestHome::listPage(const QJsonArray &orders)
{
    server.scriptJson("POST", kList,
        TestServer::ok(orders, { { "type", "SUCCESS" }, { "allCount", orders.size() }, { "offset", 0 } }));
    auto page = std::make_unique<allOrderForm>();
    page->resize(1280, 720);
    page->getListData(0);
    // Waits for the rows first and for the page to be enabled again second, so that tests can
    // select cells and trigger entries right away.
    [&] { QTRY_COMPARE(page->ui->tableWidget->rowCount(), orders.size()); }();
    [&] { QTRY_VERIFY(page->isEnabled()); }();
    server.clearRequests();
    return page;
}

void TestHome::pollReloadsOnlyOnChange()
{
    auto page = homePage({ order(1), order(2) });
    QTimer *poll = nullptr;
    // The timer is recognised by being active with an interval of 3000 ms. A change of the page's
    // poll interval has to be repeated here, or the check below fails.
    for (QTimer *t : page->findChildren<QTimer *>()) {
        if (t->interval() == 3000 && t->isActive())
            poll = t;
    }
    QVERIFY(poll);
    // The page's own poll, ticking faster: what a tick does is the test.
    poll->setInterval(50);
    QSignalSpy ticks(poll, &QTimer::timeout);
    // Two ticks are awaited so that at least the earlier one has had time to get a request to the
    // server, had it sent one.
    QVERIFY(ticks.wait(30000));
    QVERIFY(ticks.wait(30000));
    // A tick sends at once: the last one's request would still be out, an
    // earlier one's counted.
    QVERIFY(TestHelpers::nothingInFlightTo(kIds));
    QCOMPARE(server.count(kIds), 0);

    AddStockNumToFile(QStringLiteral("oid-3"));
    QTRY_COMPARE(server.count(kIds), 1);
    const TestServer::Request sent = server.requests(kIds).first();
    // The added id goes to the front of the stored list, and the request carries the whole list
    // and not just the new id.
    QCOMPARE(sent.json().value("ids").toString(), QStringLiteral("oid-3,oid-1,oid-2"));
    QCOMPARE(sent.json().value("belong_id").toString(), QStringLiteral("f-1"));
    QCOMPARE(sent.header("username"), QStringLiteral("u-1"));
    // The page keeps the text it has asked for, which is how a later poll can tell an unchanged
    // list from a changed one.
    QCOMPARE(page->lastIdsText, QStringLiteral("oid-3,oid-1,oid-2"));

    // "刷新" asks again even though nothing changed.
    page->on_pushButton_firstPage_clicked();
    QTRY_COMPARE(server.count(kIds), 2);

    // Nobody logged in: nothing is asked, and the change is loaded once
    // someone is.
    UserStore::current().isLoggedIn = false;
    AddStockNumToFile(QStringLiteral("oid-4"));
    // Both ways of asking are tried while nobody is logged in, the poll's and the button's. The
    // count stays at 2, and the page must not note "oid-4" as loaded, or the call after the login
    // would find nothing new to ask for.
    page->historyList();
    page->on_pushButton_firstPage_clicked();
    UserStore::current().isLoggedIn = true;
    QCOMPARE(server.count(kIds), 2);
    page->historyList();
    QTRY_COMPARE(server.count(kIds), 3);
    QCOMPARE(server.requests(kIds).last().json().value("ids").toString(), QStringLiteral("oid-4,oid-3,oid-1,oid-2"));
}

void TestHome::emptyRecentList()
{
    // Has to come after init(), which stores two ids, and before homePage(), which reads the list
    // to know how many requests to wait for.
    SetInidate(kRecentKey, "");
    auto page = homePage({});
    page->on_pushButton_firstPage_clicked();
    QTRY_COMPARE(server.count(kIds), 1);
    // The key is sent with an empty text. If the field were left out, value() would give an
    // undefined value, which is not equal to an empty string.
    QCOMPARE(server.requests(kIds).first().json().value("ids"), QJsonValue(QString()));
    QTableWidget *table = page->ui->tableWidget;
    QTRY_COMPARE(TestHelpers::cellText(table, 0, 0), QStringLiteral("------暂无历史数据------"));
    QCOMPARE(table->rowCount(), 1);
    // The one cell spans all 11 columns of the home list, so the hint reads as a line of its own.
    // The table is disabled with it, which is also how homePage() recognises this state.
    QCOMPARE(table->columnSpan(0, 0), 11);
    QVERIFY(!table->isEnabled());
    QVERIFY(table->verticalHeader()->isHidden());
}

void TestHome::rowsAndLocks()
{
    // Order 7 carries two of the lock marks, one as a boolean and one as the text "1", and lacks
    // the finished count. The row must join both locks as "订单, 暂停" and show the missing count as
    // "0". Order 8 has no lock fields at all and must read "正常".
    QJsonObject locked = order(7, { { "lockorder", true }, { "stopregister", "1" } });
    locked.remove("lastzgynum");
    auto page = homePage({ locked, order(8) });
    QTableWidget *table = page->ui->tableWidget;
    QCOMPARE(table->columnCount(), 11);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("款7"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("7"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("NO-7"));
    // The number is what the user sees; the order's _id travels in the same cell under
    // Qt::UserRole. Both have to be filled from the same record.
    QCOMPARE(table->item(0, 2)->data(Qt::UserRole).toString(), QStringLiteral("oid-7"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("0"));
    QCOMPARE(table->item(0, 7)->text(), QStringLiteral("王芳"));
    QCOMPARE(table->item(0, 9)->text(), QStringLiteral("订单, 暂停"));
    QCOMPARE(table->item(0, 9)->background().color(), QColor(255, 200, 200));
    QCOMPARE(table->item(0, 9)->foreground().color(), QColor(200, 0, 0));
    QCOMPARE(table->item(1, 9)->text(), QStringLiteral("正常"));
    QCOMPARE(table->item(1, 9)->background().color(), QColor(200, 255, 200));
    // The shared progress colouring and its tooltips.
    QVERIFY(!table->item(1, 3)->toolTip().isEmpty());

    // Each entry names the action that would follow from the row's state: a locked order offers to
    // unlock, an unlocked one to lock. Calling it for row 1 afterwards proves that the texts are
    // set anew per row and do not stay from row 0.
    page->orderTable->updateLockMenuText(0);
    QCOMPARE(page->orderTable->lockOrderAction->text(), QStringLiteral("解锁订单"));
    QCOMPARE(page->orderTable->lockCuttingAction->text(), QStringLiteral("锁定裁床"));
    QCOMPARE(page->orderTable->lockRegisterAction->text(), QStringLiteral("锁定登记"));
    QCOMPARE(page->orderTable->stopRegisterAction->text(), QStringLiteral("恢复登记"));
    page->orderTable->updateLockMenuText(1);
    QCOMPARE(page->orderTable->lockOrderAction->text(), QStringLiteral("锁定订单"));
    QCOMPARE(page->orderTable->stopRegisterAction->text(), QStringLiteral("暂停登记"));
}

// Both lists are built by one order table from their options: the order
// list's "客户" column moves every later column one to the right, its rows
// keep one height while the home list's grow with a ratio of three lines.
void TestHome::tableLayouts_data()
{
    QTest::addColumn<bool>("orderList");
    QTest::addColumn<QString>("headers");
    // Written as "column:width" for the columns whose width is fixed, joined by "|". The creator
    // column is 7 in the home list and 8 in the order list, so "7:80" becomes "8:80" there.
    QTest::addColumn<QString>("fixedWidths");
    QTest::addColumn<int>("settleColumn");
    QTest::newRow("home list") << false << "款式|床次|编号|成品|实裁|需裁|比例|创建人|日期|锁定状态|进度"
                               << "1:80|2:120|3:80|4:80|5:80|7:80" << 8;
    QTest::newRow("order list") << true << "款式|床次|编号|成品|实裁|需裁|比例|客户|创建人|日期|锁定状态|进度"
                                << "1:80|2:120|3:80|4:80|5:80|8:80" << 9;
}

void TestHome::tableLayouts()
{
    QFETCH(bool, orderList);
    QFETCH(QString, headers);
    QFETCH(QString, fixedWidths);
    QFETCH(int, settleColumn);
    // One row that touches each difference: a customer that only the order list shows, a ratio of
    // three lines, a settled state that colours the date cell, a cutting lock and full progress.
    const QJsonObject row = order(3,
        { { "customer", "客户甲" }, { "content", "S:1\nM:2\nL:3" }, { "settlestatus", "已结算" },
            { "lockcutting", true }, { "progress", 100 } });
    std::unique_ptr<historyForm> home;
    std::unique_ptr<allOrderForm> list;
    QTableWidget *table = nullptr;
    if (orderList) {
        list = listPage({ row });
        table = list->ui->tableWidget;
    } else {
        home = homePage({ row });
        table = home->ui->tableWidget;
    }
    QStringList seen;
    QStringList fixed;
    for (int c = 0; c < table->columnCount(); ++c) {
        seen << table->horizontalHeaderItem(c)->text();
        if (table->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Fixed)
            fixed << QStringLiteral("%1:%2").arg(c).arg(table->columnWidth(c));
    }
    QCOMPARE(seen.join(QLatin1Char('|')), headers);
    QCOMPARE(fixed.join(QLatin1Char('|')), fixedWidths);

    // Counted from the right, the lock column is the last but one in both lists: 9 of 11 columns
    // at home and 10 of 12 in the order list. The progress column follows it.
    const int lockColumn = table->columnCount() - 2;
    // Column 7 is where the two layouts part: the customer in the order list, the creator in the
    // home list.
    QCOMPARE(table->item(0, 7)->text(), orderList ? QStringLiteral("客户甲") : QStringLiteral("王芳"));
    QCOMPARE(table->item(0, settleColumn)->text(), QStringLiteral("2024-03-05"));
    QCOMPARE(table->item(0, settleColumn)->background().color(), QColor(232, 245, 233));
    QCOMPARE(table->item(0, lockColumn)->text(), QStringLiteral("裁床"));
    QCOMPARE(table->item(0, lockColumn + 1)->data(ProgressDelegate::ValueRole).toInt(), 100);
    if (orderList)
        QCOMPARE(table->rowHeight(0), 34);
    else
        QVERIFY2(table->rowHeight(0) > 34, qPrintable(QString::number(table->rowHeight(0))));

    // The lock entries read that row's lock column.
    table->setCurrentCell(0, 0);
    if (orderList)
        list->orderTable->updateLockMenuText(0);
    else
        home->orderTable->updateLockMenuText(0);
    const OrderTable *orders = orderList ? list->orderTable : home->orderTable;
    QCOMPARE(orders->lockCuttingAction->text(), QStringLiteral("解锁裁床"));
    QCOMPARE(orders->lockOrderAction->text(), QStringLiteral("锁定订单"));
}

// The values sit on both sides of the limits. What is shown is held between 0 and 100, so -5
// becomes 0 and 130 becomes 100, and the colour changes at 100 itself: 99 still has the unfinished
// colour.
void TestHome::progressBars_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("colour");
    QTest::newRow("-5") << -5 << 0 << "#ed7b2f";
    QTest::newRow("99") << 99 << 99 << "#ed7b2f";
    QTest::newRow("100") << 100 << 100 << "#00A870";
    QTest::newRow("130") << 130 << 100 << "#00A870";
}

void TestHome::progressBars()
{
    QFETCH(int, progress);
    QFETCH(int, shown);
    QFETCH(QString, colour);
    auto page = homePage({ order(1, { { "progress", progress } }) });
    // The bar is drawn by the column's delegate from the cell's data: no
    // widget per row.
    QTableWidget *table = page->ui->tableWidget;
    QVERIFY(!table->cellWidget(0, 10));
    QVERIFY(qobject_cast<ProgressDelegate *>(table->itemDelegateForColumn(10)));
    const QTableWidgetItem *cell = table->item(0, 10);
    QVERIFY(cell);
    QCOMPARE(cell->data(ProgressDelegate::ValueRole).toInt(), shown);
    QCOMPARE(
        ProgressDelegate::valueText(cell->data(ProgressDelegate::ValueRole).toInt()), QStringLiteral("%1%").arg(shown));
    QCOMPARE(cell->data(ProgressDelegate::ColourRole).value<QColor>(), QColor(colour));
}

void TestHome::overlappingReloadsKeepTheNewest()
{
    auto page = homePage({ order(1) });
    // The first answer is held until the second is shown.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // The replies are given out in the order the requests arrive: the first request gets order 5
    // but is held, the second gets order 6 at once.
    server.script("POST", kIds,
        { TestServer::Reply::held(TestServer::ok(QJsonArray { order(5) })),
            TestServer::Reply::json(TestServer::ok(QJsonArray { order(6) })) });
    page->on_pushButton_firstPage_clicked();
    // The server must have the first request before the second click, or the two could not be
    // matched to their replies with certainty.
    QTRY_COMPARE(server.count(kIds), 1);
    page->on_pushButton_firstPage_clicked();
    QTRY_COMPARE(TestHelpers::cellText(page->ui->tableWidget, 0, 0), QStringLiteral("款6"));
    server.releaseDelayedReplies();
    // The log line is the only sign that the late reply has been handled. Without waiting for it,
    // the next check could pass simply because order 5 had not arrived yet.
    QTRY_VERIFY(logContains(QStringLiteral("historyList outcome of a replaced request dropped")));
    QCOMPARE(page->ui->tableWidget->item(0, 0)->text(), QStringLiteral("款6"));
    // Dropping the older outcome must still leave the page usable, although its request ended
    // after the newer one.
    QTRY_VERIFY(page->isEnabled());
    QVERIFY(mainWindow.isEnabled());
}

void TestHome::firstReplyShowsQuickStartOnce()
{
    // Undoes the mark that init() sets, so this page is the first one for the user.
    SetInidate(QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP"), "");
    QVERIFY(IsInidateEmpty(QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP")));
    auto page = homePage({ order(1) });
    auto pictures = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->objectName() == QLatin1String("pictureDialog") ? 1 : 0;
        return n;
    };
    // No waiting is needed, since homePage() returns only after the first reply has been shown.
    // The setting is written at the same time, and that is what keeps the second reply below from
    // opening another dialog.
    QCOMPARE(pictures(), 1);
    QCOMPARE(GetInidate(QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP")), QStringLiteral("1"));
    page->on_pushButton_firstPage_clicked();
    QTRY_COMPARE(server.count(kIds), 1);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(pictures(), 1);
}

void TestHome::addByNumber_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("recent");
    // The record has both an _id and a number that differ. The question shows the number and the
    // style, while the recent list must receive the _id: accepting turns "oid-1,oid-2" into
    // "oid-9,oid-1,oid-2".
    const QJsonObject found
        = TestServer::ok(QJsonObject { { "_id", "oid-9" }, { "id", "2401010009" }, { "style", "衬衫" } });
    const QString question
        = QStringLiteral("温馨提示/订单查找成功，是否将编号：2401010009，款式：衬衫 的订单添加到历史记录？");
    // A refused number shows the service's own text and asks no question, so the answer in this
    // row is not used.
    QTest::newRow("unknown number") << TestServer::refused(QStringLiteral("没有找到该订单")) << false
                                    << QStringList { QStringLiteral("错误提示/没有找到该订单") } << "oid-1,oid-2";
    QTest::newRow("declined") << found << false << QStringList { question } << "oid-1,oid-2";
    QTest::newRow("accepted") << found << true << QStringList { question } << "oid-9,oid-1,oid-2";
}

void TestHome::addByNumber()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, answer);
    QFETCH(QStringList, boxes);
    QFETCH(QString, recent);
    auto page = homePage({ order(1) });
    server.scriptJson("POST", kByNumber, reply);
    // Set before the click, as the question appears as soon as the reply is in and takes the
    // answer prepared here.
    UiSeam::setNextAnswer(answer);
    QTest::keyClicks(page->ui->lineEdit_Search, QStringLiteral("2401010009"));
    QTest::mouseClick(page->ui->pushButton_add, Qt::LeftButton);
    QTRY_COMPARE(server.count(kByNumber), 1);
    QCOMPARE(
        server.requests(kByNumber).first().json(), (QJsonObject { { "id", "2401010009" }, { "belong_id", "f-1" } }));
    // Comparing all boxes shows that accepting or declining is followed by no second message. The
    // typed number stays in the field and the button can be used again in each case.
    QTRY_COMPARE(boxTexts(), boxes);
    QCOMPARE(GetStockNumList(), recent);
    QCOMPARE(page->ui->lineEdit_Search->text(), QStringLiteral("2401010009"));
    QVERIFY(page->ui->pushButton_add->isEnabled());
}

void TestHome::addByNumberInput()
{
    auto page = homePage({ order(1) });
    QLineEdit *line = page->ui->lineEdit_Search;
    // Letters are dropped while typing, so "12ab345" becomes "12345". The four digits added next
    // make nine, one short of the ten that an order number needs.
    QTest::keyClicks(line, QStringLiteral("12ab345"));
    QCOMPARE(line->text(), QStringLiteral("12345"));
    QTest::keyClicks(line, QStringLiteral("6789"));
    QTest::keyClick(line, Qt::Key_Return);
    QTest::mouseClick(page->ui->pushButton_add, Qt::LeftButton);
    // Return and the button together give a single hint, and no request is sent for a number of
    // the wrong length.
    QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/请输入10位订单编号再点击添加") });
    QCOMPARE(server.count(kByNumber), 0);
}

void TestHome::messageCaptions_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("red");
    // Up to 99 the caption has a leading space and the exact count; from 100 on it reads "99+"
    // without that space. Zero shows no number and is not red. The spaces are part of the expected
    // text.
    QTest::newRow("0") << 0 << " 消息通知  " << false;
    QTest::newRow("1") << 1 << " 消息通知  1" << true;
    QTest::newRow("99") << 99 << " 消息通知  99" << true;
    QTest::newRow("100") << 100 << "消息通知 99+" << true;
    QTest::newRow("250") << 250 << "消息通知 99+" << true;
}

void TestHome::messageCaptions()
{
    QFETCH(int, count);
    QFETCH(QString, caption);
    QFETCH(bool, red);
    // Built directly and not through homePage(), because the caption depends only on the count
    // handed in and not on a reply.
    historyForm page;
    page.updateMessageButtonDisplay(count);
    QCOMPARE(page.ui->pushButton_message->text(), caption);
    QCOMPARE(page.ui->pushButton_message->styleSheet().contains(QStringLiteral("#ff4444")), red);
    // The page keeps the real count even where the caption is cut: 250 stays 250 behind "99+".
    QCOMPARE(page.unreadCount, count);
}

void TestHome::unreadCountFromService()
{
    auto page = homePage({ order(1) });
    // Starts the server afresh as init() does, so that the count of 250 takes the place of the 0
    // scripted there and the first recorded request belongs to this part.
    server.clear();
    server.scriptJson("GET", kUnread, QJsonObject { { "total", 250 } });
    page->checkUnreadMessages();
    QTRY_COMPARE(page->ui->pushButton_message->text(), QStringLiteral("消息通知 99+"));
    QTRY_VERIFY(server.count(kUnread) >= 1);
    const TestServer::Request sent = server.requests(kUnread).first();
    QCOMPARE(sent.method, QStringLiteral("GET"));
    const QUrlQuery query(sent.query);
    QCOMPARE(query.queryItemValue("status"), QStringLiteral("unread"));
    QCOMPARE(query.queryItemValue("countOnly"), QStringLiteral("true"));
    QCOMPARE(sent.header("password"), QStringLiteral("session-token"));

    // A body that is not JSON gives no count: the caption stays.
    server.script("GET", kUnread, { TestServer::Reply::raw("oops") });
    page->checkUnreadMessages();
    // The log shows that the unreadable body has been processed. Only then does the unchanged
    // caption prove that it was ignored.
    QTRY_VERIFY(logContains(QStringLiteral("JSON parse error:")));
    QCOMPARE(page->ui->pushButton_message->text(), QStringLiteral("消息通知 99+"));
}

void TestHome::stalledUnreadLeavesClientUsable()
{
    auto page = homePage({ order(1) });
    // A known caption to compare with at the end. The held reply carries 9, so a caption of 3
    // shows that nothing of it was taken over.
    page->updateMessageButtonDisplay(3);
    // The reply is held and never sent; its attempt times out once the
    // server has it.
    Service::setTestLimits(120000, 0);
    const HeldRepliesTimeOut timeOut(server);
    server.script("GET", kUnread, { TestServer::Reply::held({ { "total", 9 } }) });
    page->checkUnreadMessages();
    QTRY_VERIFY(server.count(kUnread) >= 1);
    // The request is out at this moment. Fetching the count runs in the background and must not
    // lock the page or the main window as a list load may.
    QVERIFY(page->isEnabled());
    QVERIFY(mainWindow.isEnabled());
    QTRY_VERIFY(logContains(QStringLiteral("Timeout fetching unread messages")));
    // The limits go back before the held reply is ended, and cleanup() repeats this for the case
    // that a check above has failed.
    Service::setTestLimits(-1, -1);
    server.endDelayedReplies();
    QCOMPARE(page->ui->pushButton_message->text(), QStringLiteral(" 消息通知  3"));
    // A missed count is only logged. The user did not ask for it, so no message may appear.
    QVERIFY(boxTexts(QStringLiteral("toast")).isEmpty());
}

void TestHome::bottomButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("storedAppId");
    QTest::addColumn<QString>("url");
    // An empty stored id makes the page use its built-in one; the second row shows that a stored
    // id takes precedence.
    QTest::newRow("mini-program, built-in id")
        << "pushButton_min" << "" << "weixin://launchapplet/?app_id=wx7d3a5c19e84b206f";
    QTest::newRow("mini-program, id from the settings")
        << "pushButton_min" << "wx00000000000000ab" << "weixin://launchapplet/?app_id=wx00000000000000ab";
    QTest::newRow("web site") << "pushButton_mianIndex" << "" << "http://www.tessaloom.com/";
    QTest::newRow("customer-service chat")
        << "pushButton_wechat" << "" << "https://work.weixin.qq.com/kfid/kfc-tessaloom";
}

// Every button of the bottom row works: the three links open in the
// desktop's handler; the mini-program id comes from the settings.
void TestHome::bottomButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, storedAppId);
    QFETCH(QString, url);
    // Stored before the page is built and used, so both cases run through the same click.
    SetInidate("WECHAT/MINIAPPID", storedAppId);
    historyForm page;
    for (QPushButton *b : page.findChildren<QPushButton *>())
        QVERIFY2(b->isEnabled(), qPrintable(b->text()));
    // The object names differ from the names of the ui members. That is why the buttons below are
    // looked up in a map built from the members and not by object name.
    QCOMPARE(page.ui->lineEdit_Search->objectName(), QStringLiteral("search"));
    QCOMPARE(page.ui->pushButton_add->objectName(), QStringLiteral("BlackButton"));

    const QMap<QString, QPushButton *> buttons { { "pushButton_min", page.ui->pushButton_min },
        { "pushButton_mianIndex", page.ui->pushButton_mianIndex }, { "pushButton_wechat", page.ui->pushButton_wechat } };
    QPushButton *target = buttons.value(button);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(UiSeam::openedUrls(), QList<QUrl>({ QUrl(url) }));
    QVERIFY(boxTexts().isEmpty());
    // After the click the settings hold the id that was in the link. In the row with an empty
    // setting this means the built-in id has been written back, where it can be edited afterwards.
    if (button == QLatin1String("pushButton_min"))
        QCOMPARE(GetInidate("WECHAT/MINIAPPID"), QUrlQuery(QUrl(url)).queryItemValue("app_id"));

    // No handler for the link: the hint to install the messaging client.
    UiSeam::clearRecords();
    // Makes the next attempt to open a link report failure. Only the mini-program button is
    // checked for the hint, as the other two open web pages.
    UiSeam::setNextLaunchResult(false);
    QTest::mouseClick(target, Qt::LeftButton);
    if (button == QLatin1String("pushButton_min"))
        QCOMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/没有找到微信程序，请先安装微信") });
}

void TestHome::menuEntries_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<bool>("allowCreate");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("list");
    // The full menus differ in more than the favourites entry: the lists begin with different
    // entries, name the deletion differently and place the ticket printing elsewhere. Each is
    // therefore written out in full.
    const QString fullHome = "刷新|-|进度仪表盘|编辑订单|工序管理|登记和统计|裁床管理|复制订单|打印菲票|设置为完成|"
                             "刷新进度|删除记录|-|订单锁状态>|-|订单二维码>";
    const QString fullList = "首页|-|进度仪表盘|编辑订单|工序管理|登记和统计|裁床管理|复制订单|设置为完成|刷新进度|"
                             "打印菲票|删除订单|-|订单锁状态>|-|添加到收藏|-|订单二维码>";
    QTest::newRow("super administrator") << QStringList { "超级管理员" } << false << fullHome << fullList;
    QTest::newRow("order manager") << QStringList { "业务跟单" } << false << fullHome << fullList;
    QTest::newRow("cutting lead") << QStringList { "裁床" } << false << "刷新|裁床管理|打印菲票|-|订单二维码>"
                                  << "首页|裁床管理|打印菲票|-|添加到收藏|-|订单二维码>";
    // The permission to create orders adds just the copy entry, directly after the first one.
    // Everything else equals the row before.
    QTest::newRow("cutting lead who may create orders")
        << QStringList { "裁床" } << true << "刷新|复制订单|裁床管理|打印菲票|-|订单二维码>"
        << "首页|复制订单|裁床管理|打印菲票|-|添加到收藏|-|订单二维码>";
    QTest::newRow("no role") << QStringList() << false << "刷新|裁床管理|打印菲票|-|订单二维码>"
                             << "首页|裁床管理|打印菲票|-|添加到收藏|-|订单二维码>";
}

void TestHome::menuEntries()
{
    QFETCH(QStringList, roles);
    QFETCH(bool, allowCreate);
    QFETCH(QString, home);
    QFETCH(QString, list);
    setRoles(roles, allowCreate);
    // Both pages are built after setRoles(), since the menus are read here without any list having
    // been loaded.
    historyForm homePage;
    allOrderForm listPage;
    QCOMPARE(menuTexts(homePage.orderTable->rowMenu).join(QLatin1Char('|')), home);
    QCOMPARE(menuTexts(listPage.orderTable->rowMenu).join(QLatin1Char('|')), list);
    // The actions must exist even for roles whose menu leaves them out, because the code that
    // updates their texts for a row works through these pointers.
    QVERIFY(homePage.orderTable->lockOrderAction && listPage.orderTable->lockOrderAction
        && listPage.orderTable->favoriteAction);
}

void TestHome::actionsUseRowId_data()
{
    QTest::addColumn<bool>("orderList");
    QTest::addColumn<QString>("entry");
    // "class|title" of the modal dialog that the entry opens. An empty text stands for the entries
    // that open an ordinary window, which the test then looks for among the top-level widgets.
    QTest::addColumn<QString>("modal");
    for (bool orderList : { false, true }) {
        const QByteArray page = orderList ? "order list: " : "home: ";
        QTest::newRow(page + "dashboard") << orderList << "进度仪表盘"
                                          << "Dashboard|进度仪表盘 - 订单款式：款2";
        QTest::newRow(page + "processes") << orderList << "工序管理"
                                          << "ZgyManager|工序管理-款式：款2 编号：NO-2";
        QTest::newRow(page + "registrations") << orderList << "登记和统计"
                                              << "progressForm|订单登记管理   款式：款2   编号：NO-2";
        QTest::newRow(page + "cutting") << orderList << "裁床管理"
                                        << "cutForm|裁床管理   款式：款2   编号：NO-2";
        QTest::newRow(page + "tickets") << orderList << "打印菲票"
                                        << "cutForm|裁床管理   款式：款2   编号：NO-2";
        QTest::newRow(page + "edit") << orderList << "编辑订单" << QString();
        QTest::newRow(page + "copy") << orderList << "复制订单" << QString();
        QTest::newRow(page + "labels") << orderList << "扎号二维码" << QString();
    }
}

void TestHome::actionsUseRowId()
{
    QFETCH(bool, orderList);
    QFETCH(QString, entry);
    QFETCH(QString, modal);
    // Only the first order is on the recent list, so the expected "oid-2,oid-1" can come about
    // only through the action.
    SetInidate(kRecentKey, "oid-1");
    std::unique_ptr<historyForm> home;
    std::unique_ptr<allOrderForm> list;
    QTableWidget *table = nullptr;
    QMenu *menu = nullptr;
    if (orderList) {
        list = listPage({ order(1), order(2) });
        table = list->ui->tableWidget;
        menu = &list->orderTable->rowMenu;
    } else {
        home = homePage({ order(1), order(2) });
        table = home->ui->tableWidget;
        menu = &home->orderTable->rowMenu;
    }
    // The second row is selected on purpose: an action that took the first row or a fixed one
    // would show "款1" or "oid-1" and fail.
    table->setCurrentCell(1, 0);
    QAction *action = ::entry(*menu, entry);
    QVERIFY(action);

    const QString opened = modalOpenedBy([action] { action->trigger(); });
    QCOMPARE(opened, modal);
    // The label window is checked and the test ends here, before the check of the recent list,
    // which is about the windows that open an order.
    if (entry == QStringLiteral("扎号二维码")) {
        const QList<printerform *> printers = topLevels<printerform>();
        QCOMPARE(printers.size(), 1);
        QCOMPARE(printers.first()->orderId(), QStringLiteral("oid-2"));
        QVERIFY(printers.first()->isVisible());
        return;
    }
    if (modal.isEmpty()) {
        const QList<newOrderForm *> editors = topLevels<newOrderForm>();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->orderId(), QStringLiteral("oid-2"));
        // Editing and copying share one window class and start from the same order. Only the mode
        // tells them apart: "edit" changes oid-2, "add" makes a new order from it.
        QCOMPARE(editors.first()->editMode(),
            entry == QStringLiteral("编辑订单") ? QStringLiteral("edit") : QStringLiteral("add"));
        QVERIFY(editors.first()->isVisible());
    }
    // Every window of one order puts it first on the recent list.
    QCOMPARE(GetStockNumList(), QStringLiteral("oid-2,oid-1"));
    QVERIFY(mainWindow.isEnabled());
}

void TestHome::registrationWindowChangesReloadTheRow_data()
{
    QTest::addColumn<bool>("orderList");
    QTest::addColumn<bool>("deleteOne");
    for (bool orderList : { false, true }) {
        const QByteArray page = orderList ? "order list: " : "home: ";
        QTest::newRow(page + "registration deleted") << orderList << true;
        QTest::newRow(page + "only looked") << orderList << false;
    }
}

void TestHome::registrationWindowChangesReloadTheRow()
{
    QFETCH(bool, orderList);
    QFETCH(bool, deleteOne);
    const QString registrations = QStringLiteral("/admin/getzgylistpaged");
    const QString removal = QStringLiteral("/admin/removezgy");
    const QString reloadPath = orderList ? kList : kIds;
    // The only recent order: opening it leaves the recent list as it was, so
    // the home list's poll has no reason of its own to reload.
    SetInidate(kRecentKey, "oid-1");
    std::unique_ptr<historyForm> home;
    std::unique_ptr<allOrderForm> list;
    QWidget *page = nullptr;
    QTableWidget *table = nullptr;
    QMenu *menu = nullptr;
    if (orderList) {
        list = listPage({ order(1) });
        page = list.get();
        table = list->ui->tableWidget;
        menu = &list->orderTable->rowMenu;
    } else {
        home = homePage({ order(1) });
        page = home.get();
        table = home->ui->tableWidget;
        menu = &home->orderTable->rowMenu;
    }
    // Looks a column up by its header, because the lists do not share all positions: the progress
    // column is 10 in the home list and 11 in the order list. It gives -1 when there is no such
    // header.
    auto column = [table](const QString &header) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->horizontalHeaderItem(c)->text() == header)
                return c;
        }
        return -1;
    };
    const int finished = column(QStringLiteral("成品"));
    const int progress = column(QStringLiteral("进度"));
    QVERIFY(finished >= 0 && progress >= 0);
    QCOMPARE(table->item(0, finished)->text(), QStringLiteral("45"));
    QCOMPARE(table->item(0, progress)->data(ProgressDelegate::ValueRole).toInt(), 45);

    // One registration of 30 pieces that belongs to oid-1. Taking it away from the 45 finished
    // pieces leaves the 15 that the service reports afterwards.
    const QJsonObject zgy { { "_id", "z-1" }, { "mainid", "oid-1" }, { "orderid", "NO-1" }, { "style", "款1" },
        { "work", "王芳" }, { "zgyname", "平车" }, { "bundle", "1" }, { "size", "M" }, { "colour", "白" },
        { "price", "0.5" }, { "num", "30" }, { "date", "2024-03-05 10:11:12" }, { "settled", false } };
    server.scriptJson("POST", registrations,
        TestServer::ok(QJsonArray { zgy }, { { "total", 1 }, { "limit", 100 }, { "num", "100" }, { "progress", 45 } }));
    server.scriptJson("POST", removal, TestServer::ok());
    // What the service holds once the registration is gone.
    const QJsonArray after { order(1, { { "lastzgynum", 15 }, { "progress", 15 } }) };
    // The new state is scripted before the window opens, because the page may reload as soon as
    // the window closes. The old row must stay on screen until then.
    if (orderList)
        server.scriptJson("POST", kList,
            TestServer::ok(after, { { "type", "SUCCESS" }, { "allCount", 1 }, { "offset", 0 } }));
    else
        server.scriptJson("POST", kIds, TestServer::ok(after));

    table->setCurrentCell(0, 0);
    QAction *open = ::entry(*menu, QStringLiteral("登记和统计"));
    QVERIFY(open);
    // The registration window is modal: a poll works it while it is open.
    int step = 0;
    bool closed = false;
    QTimer poll;
    poll.setInterval(10);
    // Runs inside the dialog's own event loop, since open->trigger() does not return before the
    // dialog closes.
    connect(&poll, &QTimer::timeout, [&] {
        auto *form = qobject_cast<progressForm *>(QApplication::activeModalWidget());
        // Acting only on an enabled window with no request under way means that in step 1 the
        // removal has been answered and any reload after it is over, not just that the server has
        // seen it.
        if (!form || !form->isEnabled() || !TestHelpers::nothingInFlight())
            return;
        // The placeholder row of an empty or loading list is a disabled table.
        if (step == 0 && form->tableWidget->isEnabled() && form->tableWidget->rowCount() == 1) {
            if (deleteOne) {
                form->tableWidget->item(0, 0)->setCheckState(Qt::Checked);
                // The answer to the confirmation has to be ready before the entry is triggered, as
                // the question is asked during that call.
                UiSeam::setNextAnswer(true);
                ::entry(form->tableMenu, QStringLiteral("删除登记"))->trigger();
                step = 1;
                return;
            }
            step = 2;
        }
        if (step == 1 && server.count(removal) == 1)
            step = 2;
        if (step == 2) {
            // Removes the window's own traffic from the record just before it closes. Requests
            // counted afterwards can come only from the page behind it.
            server.clearRequests();
            form->reject();
            closed = true;
            poll.stop();
        }
    });
    poll.start();
    open->trigger();
    poll.stop();
    // Tells a window that was worked through and closed from one that never opened, where
    // trigger() would have returned at once.
    QVERIFY(closed);

    if (!deleteOne) {
        // Nothing changed: nothing asked again, the row as it was.
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(reloadPath), 0);
        QCOMPARE(table->item(0, finished)->text(), QStringLiteral("45"));
        return;
    }
    // Exactly one reload: one deletion must not make the page ask twice.
    QTRY_COMPARE(server.count(reloadPath), 1);
    const QJsonObject sent = server.requests(reloadPath).first().json();
    // The order list reads again from its first page, offset 0, and the home list asks by ids, so
    // oid-1 has to be somewhere in its request.
    if (orderList)
        QCOMPARE(sent.value("offset").toInt(), 0);
    else
        QVERIFY2(QJsonDocument(sent).toJson().contains("oid-1"), QJsonDocument(sent).toJson().constData());
    QTRY_COMPARE(TestHelpers::cellText(table, 0, finished), QStringLiteral("15"));
    QCOMPARE(table->item(0, progress)->data(ProgressDelegate::ValueRole).toInt(), 15);
    QCOMPARE(table->rowCount(), 1);
    QTRY_VERIFY(page->isEnabled());
    QVERIFY(mainWindow.isEnabled());
    QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/确定删除选中的登记吗？删除后无法恢复！") });
}

void TestHome::doubleClickByRole()
{
    for (bool editor : { true, false }) {
        setRoles(editor ? QStringList { QStringLiteral("业务跟单") } : QStringList { QStringLiteral("裁床") });
        auto page = homePage({ order(1) });
        // The mouse events below are aimed at a cell's rectangle, which is right only once the
        // page has been shown and laid out.
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QTableWidget *table = page->ui->tableWidget;
        const QRect cell = table->visualItemRect(table->item(0, 2));
        QSignalSpy doubleClicks(table, &QTableWidget::doubleClicked);
        // An item view reports a double click only when the same cell was pressed before, so a
        // single click goes first.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // Shows that the double click reached the table. For the cutting role, the missing editor
        // is then the effect of the role and not of a missed click.
        QCOMPARE(doubleClicks.size(), 1);
        QCOMPARE(topLevels<newOrderForm>().size(), editor ? 1 : 0);
        // Closes the editor of the first round, so the second one counts from zero.
        closeTopLevels();
    }
}

void TestHome::favouritesUpload()
{
    UserStore::current().favoriteOrders = QStringList { QStringLiteral("oid-7") };
    auto page = listPage({ order(1), order(2) });
    server.scriptJson("POST", kUpdateUser, TestServer::ok());
    QTableWidget *table = page->ui->tableWidget;
    table->setCurrentCell(1, 0);

    page->orderTable->updateFavoriteMenuText(1);
    QCOMPARE(page->orderTable->favoriteAction->text(), QStringLiteral("添加到收藏"));
    page->orderTable->favoriteAction->trigger();
    QTRY_COMPARE(boxTexts(QStringLiteral("toast")), QStringList { QStringLiteral("已添加到收藏") });
    // The whole list is uploaded, not the change alone: adding oid-2 to [oid-7] sends [oid-7,
    // oid-2], and the removal below sends [oid-7] again.
    QCOMPARE(server.requests(kUpdateUser).first().json(),
        (QJsonObject { { "_id", "u-1" }, { "favoriteOrders", QJsonArray { "oid-7", "oid-2" } } }));
    QCOMPARE(page->orderTable->favoriteAction->text(), QStringLiteral("取消收藏"));

    UiSeam::clearRecords();
    page->orderTable->favoriteAction->trigger();
    QTRY_COMPARE(boxTexts(QStringLiteral("toast")), QStringList { QStringLiteral("已取消收藏") });
    QCOMPARE(server.requests(kUpdateUser).at(1).json(),
        (QJsonObject { { "_id", "u-1" }, { "favoriteOrders", QJsonArray { "oid-7" } } }));
    QCOMPARE(page->orderTable->favoriteAction->text(), QStringLiteral("添加到收藏"));
    QCOMPARE(UserStore::current().favoriteOrders, QStringList { QStringLiteral("oid-7") });

    // A list that holds an id twice loses both copies; an empty id sends nothing.
    UserStore::current().favoriteOrders
        = QStringList { QStringLiteral("oid-2"), QStringLiteral("x"), QStringLiteral("oid-2") };
    QString result;
    QVERIFY(UserLists::toggleFavoriteOrder(QStringLiteral("oid-2"), page.get(),
        [&result](const QString &r, UserLists::Upload, const QString &) { result = r; }));
    QTRY_COMPARE(result, QStringLiteral("removed"));
    QCOMPARE(server.requests(kUpdateUser).at(2).json().value("favoriteOrders"), QJsonValue(QJsonArray { "x" }));
    // False means that nothing was started. The list and the request count of 3 stay as they were,
    // and the empty callback is not needed.
    QVERIFY(!UserLists::toggleFavoriteOrder(QString(), page.get(), {}));
    QCOMPARE(UserStore::current().favoriteOrders, QStringList { QStringLiteral("x") });
    QCOMPARE(server.count(kUpdateUser), 3);
}

void TestHome::favouriteRefusedRestores()
{
    UserStore::current().favoriteOrders = QStringList { QStringLiteral("oid-7") };
    auto page = listPage({ order(1) });
    page->ui->tableWidget->setCurrentCell(0, 0);

    server.scriptJson("POST", kUpdateUser, TestServer::refused(QStringLiteral("账号已停用")));
    page->orderTable->favoriteAction->trigger();
    // The service's reason appears in the box, while the 503 below gives the general network text.
    // In both cases the list returns to [oid-7] and the entry goes on offering to add.
    QTRY_COMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/收藏未保存：账号已停用") });
    QCOMPARE(UserStore::current().favoriteOrders, QStringList { QStringLiteral("oid-7") });
    QCOMPARE(page->orderTable->favoriteAction->text(), QStringLiteral("添加到收藏"));

    UiSeam::clearRecords();
    server.script("POST", kUpdateUser, { TestServer::Reply::error(503) });
    page->orderTable->favoriteAction->trigger();
    QTRY_COMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/收藏未保存：网络错误") });
    QCOMPARE(UserStore::current().favoriteOrders, QStringList { QStringLiteral("oid-7") });
}

void TestHome::favouriteLateOlderSuccess()
{
    UserStore::current().favoriteOrders.clear();
    QObject context;
    QStringList outcomes;
    auto record = [&outcomes](const QString &r, UserLists::Upload outcome, const QString &) {
        outcomes << r + (outcome == UserLists::Upload::Accepted ? QStringLiteral(":ok") : QStringLiteral(":failed"));
    };
    // The first upload answers after the second (held until then): its
    // older list must not come back.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script(
        "POST", kUpdateUser, { TestServer::Reply::held(TestServer::ok()), TestServer::Reply::json(TestServer::ok()) });
    UserLists::toggleFavoriteOrder(QStringLiteral("a"), &context, record);
    // Makes sure that the held reply goes to the first upload and the quick one to the second.
    QTRY_COMPARE(server.count(kUpdateUser), 1);
    UserLists::toggleFavoriteOrder(QStringLiteral("b"), &context, record);
    QTRY_COMPARE(outcomes, QStringList { QStringLiteral("added:ok") });
    // The second toggle builds on the first although that one is not confirmed yet: it sends a and
    // b together, so its success covers both.
    QCOMPARE(UserStore::current().favoriteOrders, (QStringList { "a", "b" }));
    server.releaseDelayedReplies();
    QTRY_VERIFY(logContains(QStringLiteral("favourite upload replaced by a newer one")));
    QCOMPARE(UserStore::current().favoriteOrders, (QStringList { "a", "b" }));
    // A replaced upload ends without calling its callback, so only the newer toggle has reported.
    QCOMPARE(outcomes.size(), 1);
}

void TestHome::favouritesFilterReloadsAfterSuccess()
{
    UserStore::current().favoriteOrders = QStringList { QStringLiteral("oid-1") };
    auto page = listPage({ order(1) });
    // Set directly, without a reload, so that the list requests counted below come from the
    // favourite change alone.
    page->filterMode = QStringLiteral("favorites");
    page->ui->tableWidget->setCurrentCell(0, 0);

    // Refused: the order stays a favourite and the list is not reloaded.
    server.scriptJson("POST", kUpdateUser, TestServer::refused(QStringLiteral("稍后再试")));
    page->orderTable->favoriteAction->trigger();
    QTRY_COMPARE(boxTexts().size(), 1);
    QCOMPARE(server.count(kList), 0);

    // The change is held until it is seen that the list waits for it.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kUpdateUser, { TestServer::Reply::held(TestServer::ok()) });
    page->orderTable->favoriteAction->trigger();
    // The second upload of this test; the refused one was the first.
    QTRY_COMPARE(server.count(kUpdateUser), 2);
    QCOMPARE(server.count(kList), 0);
    server.releaseDelayedReplies();
    QTRY_COMPARE(server.count(kList), 1);
    QStringList order;
    for (const TestServer::Request &r : server.requests())
        order << r.path;
    // The record reads upload, upload, list. The last upload is at index 1 and the list request at
    // 2, which means that the page asked only after the service had the change. Asked earlier, the
    // filter could still return the removed order.
    QCOMPARE(order.indexOf(kList), order.lastIndexOf(kUpdateUser) + 1);
    QCOMPARE(server.requests(kList).first().json().value("filterMode").toString(), QStringLiteral("favorites"));
}

void TestHome::presetListsConfirmed()
{
    QWidget parent;
    UserLists::setMarkList({ QStringLiteral("加急") });
    // Held until it is seen that nothing is said before the answer.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kUpdateUser, { TestServer::Reply::held(TestServer::ok()) });
    UserLists::syncMarkArray({ QStringLiteral("加急") }, &parent);
    QTRY_COMPARE(server.count(kUpdateUser), 1);
    // "设置完成" must wait for the service's answer; at this point the upload has arrived but has not
    // been answered.
    QCOMPARE(boxTexts(QStringLiteral("toast")), QStringList());
    server.releaseDelayedReplies();
    QTRY_COMPARE(boxTexts(QStringLiteral("toast")), QStringList { QStringLiteral("设置完成") });
    QCOMPARE(server.requests(kUpdateUser).first().json(),
        (QJsonObject { { "_id", "u-1" }, { "markArray", QJsonArray { "加急" } } }));

    UiSeam::clearRecords();
    server.scriptJson("POST", kUpdateUser, TestServer::refused(QStringLiteral("列表过长")));
    UserLists::setGynameList({ QStringLiteral("车缝") });
    UserLists::syncGynameArray({ QStringLiteral("车缝") }, &parent);
    QTRY_COMPARE(boxTexts(), QStringList { QStringLiteral("温馨提示/设置未保存：列表过长") });
    // A refusal leaves the list as it was set before the upload.
    QCOMPARE(UserStore::current().gynameList, QStringList { QStringLiteral("车缝") });

    // Without a parent nothing is shown.
    UiSeam::clearRecords();
    server.scriptJson("POST", kUpdateUser, TestServer::ok());
    UserLists::syncMarkArray({ QStringLiteral("返工") }, nullptr);
    // The list was not set beforehand here, so the new value shows that the call itself stores
    // what it sends, with or without a parent for messages.
    QTRY_COMPARE(UserStore::current().markList, QStringList { QStringLiteral("返工") });
    QCOMPARE(boxTexts(), QStringList());
}

// An upload of one of the account's lists whose answer is lost: the
// service may hold the sent list or the one before. The sent list is kept,
// not put back, the account is read again, and what the service holds
// becomes the list; the box says the outcome is unknown, never that it
// failed, and what the read found. A read that fails too leaves the sent
// list.
void TestHome::listUploadWithoutAnswerIsReadAgain_data()
{
    QTest::addColumn<QString>("list"); // "favourites", "favourites filter", "processes" or "remarks"
    // What the read finds; null: the read fails; undefined: the account holds no such list.
    QTest::addColumn<QJsonValue>("held");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("box");
    // The three endings of the box: the read succeeded, the read failed, and the read succeeded
    // without such a list in the account. In the last two the sent list stays.
    const QString read = QStringLiteral("未收到服务器的确认，已按服务器上的数据显示");
    const QString unread = QStringLiteral("未收到服务器的确认，也未能重新读取，请稍后查看");
    const QString none = QStringLiteral("未收到服务器的确认，重新读取时服务器上没有这份列表");
    QTest::newRow("favourite added, the service took it")
        << "favourites" << QJsonValue(QJsonArray { "oid-7", "oid-2" }) << QStringList { "oid-7", "oid-2" }
        << QStringLiteral("收藏结果未知：") + read;
    QTest::newRow("favourite added, the service did not take it")
        << "favourites" << QJsonValue(QJsonArray { "oid-7" }) << QStringList { "oid-7" }
        << QStringLiteral("收藏结果未知：") + read;
    QTest::newRow("favourite added, the read fails too")
        << "favourites" << QJsonValue() << QStringList { "oid-7", "oid-2" }
        << QStringLiteral("收藏结果未知：") + unread;
    QTest::newRow("favourite removed in the favourites filter")
        << "favourites filter" << QJsonValue(QJsonArray { "oid-7" }) << QStringList { "oid-7" }
        << QStringLiteral("收藏结果未知：") + read;
    // Here the service's list wins over the sent one, and it is taken over as it is, including its
    // empty entry.
    QTest::newRow("process list, the service holds another")
        << "processes" << QJsonValue(QJsonArray { "车缝", "" }) << QStringList { "车缝", "" }
        << QStringLiteral("设置结果未知：") + read;
    QTest::newRow("remark list, the read fails too")
        << "remarks" << QJsonValue() << QStringList { "加急", "返工" } << QStringLiteral("设置结果未知：") + unread;
    QTest::newRow("remark list, the account holds none")
        << "remarks" << QJsonValue(QJsonValue::Undefined) << QStringList { "加急", "返工" }
        << QStringLiteral("设置结果未知：") + none;
    QTest::newRow("favourite added, the account holds none")
        << "favourites" << QJsonValue(QJsonValue::Undefined) << QStringList { "oid-7", "oid-2" }
        << QStringLiteral("收藏结果未知：") + none;
}

void TestHome::listUploadWithoutAnswerIsReadAgain()
{
    QFETCH(QString, list);
    QFETCH(QJsonValue, held);
    QFETCH(QStringList, shown);
    QFETCH(QString, box);
    // One attempt, its answer lost after the service had the request.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // The field name used in the account. Both favourites cases share one, and it decides below
    // which field the read returns.
    const QString key = list.startsWith(QLatin1String("favourites")) ? QStringLiteral("favoriteOrders")
        : list == QLatin1String("processes")                         ? QStringLiteral("gynameArray")
                                                                     : QStringLiteral("markArray");
    // Null and undefined are different cases: null stands for a read that fails, undefined for a
    // successful read whose account lacks the field. An undefined value cannot be sent, so that
    // reply is written without the key.
    if (held.isNull()) {
        server.script("POST", kUserInfo, { TestServer::Reply::error(500) });
    } else if (held.isUndefined()) {
        server.scriptJson("POST", kUserInfo, TestServer::ok(QJsonObject { { "_id", "u-1" }, { "name", "管理员" } }));
    } else {
        server.scriptJson(
            "POST", kUserInfo, TestServer::ok(QJsonObject { { "_id", "u-1" }, { "name", "管理员" }, { key, held } }));
    }
    const bool favourites = key == QLatin1String("favoriteOrders");
    const bool filter = list == QLatin1String("favourites filter");
    UserStore::current().favoriteOrders = QStringList { QStringLiteral("oid-7") };
    // In the filter case oid-2 is already a favourite, so the same entry on the same row removes
    // it; in the other cases it adds it.
    if (filter)
        UserStore::current().favoriteOrders << QStringLiteral("oid-2");
    // These lists are the state before the upload, which a definite refusal would bring back. They
    // differ from what is sent, so keeping the sent list can be told from restoring the old one.
    UserLists::setGynameList({ QStringLiteral("车缝"), QStringLiteral("整烫") });
    UserLists::setMarkList({ QStringLiteral("加急") });
    QWidget parent;
    std::unique_ptr<allOrderForm> page;
    if (favourites) {
        page = listPage({ order(1), order(2) });
        if (filter)
            page->filterMode = QStringLiteral("favorites");
        // Row 1 is oid-2, the order that the expected lists are about.
        page->ui->tableWidget->setCurrentCell(1, 0);
    }

    server.script("POST", kUpdateUser, { TestServer::Reply::dropped() });
    if (favourites)
        page->orderTable->favoriteAction->trigger();
    else if (list == QLatin1String("processes"))
        UserLists::syncGynameArray({ QStringLiteral("车缝"), QStringLiteral("整烫"), QStringLiteral("绣花") }, &parent);
    else
        UserLists::syncMarkArray({ QStringLiteral("加急"), QStringLiteral("返工") }, &parent);
    QTRY_COMPARE(boxTexts(), QStringList { Service::unknownOutcomeTitle() + QLatin1Char('/') + box });

    // The upload, then the read of the account, by its id.
    QCOMPARE(server.count(kUpdateUser), 1);
    QCOMPARE(server.count(kUserInfo), 1);
    QCOMPARE(server.requests(kUserInfo).first().json(), (QJsonObject { { "_id", "u-1" } }));
    QStringList order;
    for (const TestServer::Request &r : server.requests())
        order << r.path;
    // The read must come directly after the upload. A read made earlier could not tell whether the
    // service took the change.
    QCOMPARE(order.indexOf(kUserInfo), order.indexOf(kUpdateUser) + 1);

    const UserStore &store = UserStore::current();
    QCOMPARE(favourites                          ? store.favoriteOrders
            : list == QLatin1String("processes") ? store.gynameList
                                                 : store.markList,
        shown);
    if (favourites && !filter) {
        // The entry's text is renewed for the row and has to follow the list that was settled on,
        // not the one sent: when the service holds only oid-7, it offers to add oid-2 again.
        page->orderTable->updateFavoriteMenuText(1);
        QCOMPARE(page->orderTable->favoriteAction->text(),
            shown.contains(QStringLiteral("oid-2")) ? QStringLiteral("取消收藏") : QStringLiteral("添加到收藏"));
    }
    // The favourites filter shows what the service holds: it reads its rows again.
    QTRY_COMPARE(server.count(kList), filter ? 1 : 0);
}

// Each call ends in exactly one outcome, whatever the upload and the read
// after a lost answer meet; a favourite so ended is no longer on its way,
// so the next toggle that fails puts back the list it ended with.
void TestHome::everyListCallEndsOnce_data()
{
    QTest::addColumn<QString>("list"); // "favourites" or "processes"
    QTest::addColumn<TestServer::Reply>("upload");
    QTest::addColumn<TestServer::Reply>("read"); // after an unknown outcome
    QTest::addColumn<int>("outcome"); // UserLists::Upload
    // For rows where no account read may happen. The test checks that the read count is 0 there.
    const TestServer::Reply none;
    // Holds both lists, so the same reply serves the favourites and the processes.
    const TestServer::Reply holds = TestServer::Reply::json(TestServer::ok(QJsonObject { { "_id", "u-1" },
        { "favoriteOrders", QJsonArray { "oid-7", "oid-2" } }, { "gynameArray", QJsonArray { "车缝" } } }));
    const int accepted = int(UserLists::Upload::Accepted);
    const int notSaved = int(UserLists::Upload::NotSaved);
    const int unknown = int(UserLists::Upload::Unknown);
    // What separates the outcomes is whether the answer settles the upload. A refusal and the
    // service's own 503 say it was not saved; a 500, a lost answer and a 503 with a foreign page
    // leave it open, and those lead to a read. No result of that read changes the outcome from
    // unknown.
    const struct
    {
        const char *name;
        TestServer::Reply upload;
        TestServer::Reply read;
        int outcome;
    } rows[] = {
        { "accepted", TestServer::Reply::json(TestServer::ok()), none, accepted },
        { "refused", TestServer::Reply::json(TestServer::refused(QStringLiteral("账号已停用"))), none, notSaved },
        { "the service busy", TestServer::Reply::error(503), none, notSaved },
        { "a 500 with the envelope, read holds the list", TestServer::Reply::error(500), holds, unknown },
        { "lost, read holds the list", TestServer::Reply::dropped(), holds, unknown },
        { "lost, read without the list", TestServer::Reply::dropped(),
            TestServer::Reply::json(TestServer::ok(QJsonObject { { "_id", "u-1" } })), unknown },
        { "lost, read refused", TestServer::Reply::dropped(),
            TestServer::Reply::json(TestServer::refused(QStringLiteral("稍后再试"))), unknown },
        { "lost, read failed", TestServer::Reply::dropped(), TestServer::Reply::error(500), unknown },
        { "lost, read lost", TestServer::Reply::dropped(), TestServer::Reply::dropped(), unknown },
        { "lost, read unreadable 200", TestServer::Reply::dropped(), TestServer::Reply::raw("<html>ok</html>"),
            unknown },
        { "lost, read a JSON array", TestServer::Reply::dropped(), TestServer::Reply::raw("[1]"), unknown },
        { "a gateway's 503, read unreadable", TestServer::Reply::raw("<html>503</html>", 503),
            TestServer::Reply::raw("<html>ok</html>"), unknown },
    };
    for (const auto &row : rows) {
        // Each case runs for both lists, which gives 24 rows from the 12 cases, named like
        // "processes: refused".
        for (const char *list : { "favourites", "processes" })
            QTest::addRow("%s: %s", list, row.name) << list << row.upload << row.read << row.outcome;
    }
}

void TestHome::everyListCallEndsOnce()
{
    QFETCH(QString, list);
    QFETCH(TestServer::Reply, upload);
    QFETCH(TestServer::Reply, read);
    QFETCH(int, outcome);
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kUpdateUser, { upload });
    server.script("POST", kUserInfo, { read });
    UserStore::current().favoriteOrders = QStringList { QStringLiteral("oid-7") };
    UserLists::setGynameList({ QStringLiteral("车缝"), QStringLiteral("整烫") });
    QObject context;
    // Collects one number per callback, so a call that reported twice or not at all shows up in
    // the comparison as well as a wrong outcome.
    QList<int> outcomes;
    if (list == QLatin1String("favourites")) {
        QVERIFY(UserLists::toggleFavoriteOrder(QStringLiteral("oid-2"), &context,
            [&](const QString &, UserLists::Upload o, const QString &) { outcomes << int(o); }));
    } else {
        UserLists::updateUserLists(QJsonObject { { "gynameArray", QJsonArray { "车缝", "整烫", "绣花" } } }, &context,
            [&](UserLists::Upload o, const QString &) { outcomes << int(o); });
    }
    // Every request has ended once the client holds none: each callback
    // that was to run has run.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(outcomes, QList<int> { outcome });
    // The account is read once for an unknown outcome and not at all for a settled one.
    QCOMPARE(server.count(kUserInfo), outcome == int(UserLists::Upload::Unknown) ? 1 : 0);
    if (list != QLatin1String("favourites"))
        return;

    // Nothing is on its way now: a refused toggle puts back the list as it stands.
    const QStringList before = UserStore::current().favoriteOrders;
    server.scriptJson("POST", kUpdateUser, TestServer::refused(QStringLiteral("账号已停用")));
    outcomes.clear();
    UserLists::toggleFavoriteOrder(QStringLiteral("oid-3"), &context,
        [&](const QString &, UserLists::Upload o, const QString &) { outcomes << int(o); });
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(outcomes, QList<int> { int(UserLists::Upload::NotSaved) });
    QCOMPARE(UserStore::current().favoriteOrders, before);
}

TESS_TEST_MAIN(TestHome)
#include "tst_home.moc"
