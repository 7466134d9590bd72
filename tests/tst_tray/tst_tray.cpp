/*
 * Drives the tray icon, its account menu and the login and main windows, and checks which window
 * is visible, enabled or minimised after each action. The tray and both windows are singletons
 * that outlive a case, so init() resets the user and the records before each one, and cleanup()
 * hides and enables the windows after it. A case sets the login state first, then acts on the
 * tray, then checks the windows. Only the held-write case needs the test server.
 */
#include "testenv.h"

#include "app/loginform.h"
#include "app/mainview.h"
#include "app/systemtray.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "fixtures.h"
#include "testserver.h"
#include "testopener.h"

#include <QAction>
#include <QMenu>

namespace {

// Separators become "|", so one list comparison checks texts, order and grouping together.
QStringList entryTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// Matches the whole text and returns null when nothing fits. The first entry's text changes with
// the login state, so it is better fetched by position.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The factory lands in "belong_name"; an empty one is how the "未设置" row is made.
void logIn(const QString &factory)
{
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "张三" }, { "belong_name", factory } });
}

} // namespace

class tst_Tray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slots in the order declared here. This one expects the first entry's
    // initial text, which is replaced once a later case opens the menu, so it has to stay first.
    void menuEntries();
    void firstEntryByLoginState_data();
    void firstEntryByLoginState();
    void showMainWindowBringsUpTheRightWindow();
    void heldMainWindowStaysDisabledUntilTheWriteEnds_data();
    void heldMainWindowStaysDisabledUntilTheWriteEnds();
    void messageOrLoginRefreshesTheSidebar();
    void accountEntriesShowTheLoginWindow_data();
    void accountEntriesShowTheLoginWindow();
    void webPagesOpenInTheBrowser();
};

// Runs once, before any case asks for the tray or a window, so the settings path already points
// into the test home by then.
void tst_Tray::initTestCase()
{
    TestOpener::installApp();
    settingsFilePath = TestEnv::home() + QStringLiteral("/tessaloom.ini");
}

// Cases start logged out with empty records; showMainWindowBringsUpTheRightWindow() and the URL
// count in webPagesOpenInTheBrowser() rely on it.
void tst_Tray::init()
{
    UserStore::current().reset();
    UiSeam::clearRecords();
}

// Runs even when a case stops at a failed check. The held-write case could otherwise leave the
// main window disabled for those after it.
void tst_Tray::cleanup()
{
    SystemTray::instance()->accountMenu()->hide();
    mainView::instance()->hide();
    mainView::instance()->setEnabled(true);
    loginForm::instance()->hide();
}

void tst_Tray::menuEntries()
{
    SystemTray *tray = SystemTray::instance();
    QMenu *menu = tray->accountMenu();
    QCOMPARE(entryTexts(menu),
        (QStringList { "当前工厂：未登录", "|", "扫二维码", "官网首页", "检查更新", "帮助", "关于我们", "切换工厂",
            "退出登录", "|", "退出" }));
    QCOMPARE(tray->icon()->contextMenu(), menu);
    QCOMPARE(tray->icon()->toolTip(), QStringLiteral("Tessaloom"));
    QVERIFY(!tray->icon()->icon().isNull());
    QVERIFY(menu->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(menu->testAttribute(Qt::WA_TranslucentBackground));
    for (const char *usable :
        { "扫二维码", "官网首页", "检查更新", "帮助", "关于我们", "切换工厂", "退出登录", "退出" })
        QVERIFY2(entry(menu, QString::fromUtf8(usable))->isEnabled(), usable);
    QVERIFY(!tray->isVisible());
}

void tst_Tray::firstEntryByLoginState_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QString>("text");
    // Carries a factory name although logged out, so the row shows that the login flag decides
    // before the stored name does.
    QTest::newRow("logged out") << false << "演示服装厂"
                                << "未登录";
    QTest::newRow("logged in") << true << "演示服装厂"
                               << "演示服装厂";
    QTest::newRow("logged in, no factory") << true << ""
                                           << "未设置";
}

void tst_Tray::firstEntryByLoginState()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, factory);
    QFETCH(QString, text);
    logIn(factory);
    // Set after logIn(), which marks the user as logged in and would overwrite a false set
    // earlier.
    UserStore::current().isLoggedIn = loggedIn;

    SystemTray *tray = SystemTray::instance();
    // A right click on the icon.
    tray->onActivated(QSystemTrayIcon::Context);
    QTRY_VERIFY(tray->accountMenu()->isVisible());
    QCOMPARE(tray->currentFactoryAction()->text(), text);
    QCOMPARE(tray->accountMenu()->actions().first(), tray->currentFactoryAction());
    // A second right click while it is open does not stack another menu.
    tray->onActivated(QSystemTrayIcon::Context);
    QVERIFY(tray->accountMenu()->isVisible());
    tray->accountMenu()->hide();

    // The menu opened by the desktop itself shows the same text.
    tray->currentFactoryAction()->setText(QStringLiteral("旧的"));
    // popup() goes around onActivated(), so the stale text planted above disappears only if
    // opening the menu refreshes it.
    tray->accountMenu()->popup(QPoint(10, 10));
    QTRY_VERIFY(tray->accountMenu()->isVisible());
    QCOMPARE(tray->currentFactoryAction()->text(), text);
}

void tst_Tray::showMainWindowBringsUpTheRightWindow()
{
    SystemTray *tray = SystemTray::instance();
    tray->showMainWindow();
    QTRY_VERIFY(loginForm::instance()->isVisible());
    QVERIFY(!mainView::instance()->isVisible());
    // Hidden here so that the last check of this case tells whether the click raised the login
    // window again.
    loginForm::instance()->hide();

    logIn(QStringLiteral("演示服装厂"));
    mainView::instance()->showMaximized();
    mainView::instance()->showMinimized();
    // A single click on the icon.
    tray->onActivated(QSystemTrayIcon::Trigger);
    QVERIFY(mainView::instance()->isVisible());
    // A minimised window still counts as visible in Qt, so isVisible() alone would not show that
    // it was restored.
    QVERIFY(!(mainView::instance()->windowState() & Qt::WindowMinimized));
    QVERIFY(!loginForm::instance()->isVisible());
}

void tst_Tray::heldMainWindowStaysDisabledUntilTheWriteEnds_data()
{
    QTest::addColumn<int>("reason");
    // -1 is no ActivationReason; it selects the direct showMainWindow() call.
    QTest::newRow("showMainWindow") << -1;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick);
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger);
}

// A write sent for a page disables both the page and the main window until its outcome is known.
// Raising the window from the tray in that time must restore it without enabling it.
void tst_Tray::heldMainWindowStaysDisabledUntilTheWriteEnds()
{
    QFETCH(int, reason);
    TestServer server;
    serviceBaseUrl = server.baseUrl();
    // The answer is held until the test lets it go.
    server.script(
        QStringLiteral("POST"), QStringLiteral("/admin/settlerecords"), { TestServer::Reply::held(TestServer::ok()) });
    logIn(QStringLiteral("演示服装厂"));
    mainView *main = mainView::instance();
    main->show();
    main->showMinimized();

    QWidget page;
    bool answered = false;
    bool unknown = false;
    Service::Call call;
    call.path = QStringLiteral("/admin/settlerecords");
    call.window = &page;
    // With no retry the server sees one request, which the count further down expects.
    call.retryCount = 0;
    // Both callbacks hold references to locals, so the case waits for the outcome before it
    // returns.
    call.onData = [&answered](const QJsonObject &) { answered = true; };
    call.onUnknown = [&unknown] { unknown = true; };
    Service::send(call);
    // Checked without waiting: the window is disabled inside send(), before any reply.
    QVERIFY(!main->isEnabled());

    if (reason < 0)
        SystemTray::instance()->showMainWindow();
    else
        SystemTray::instance()->onActivated(QSystemTrayIcon::ActivationReason(reason));
    QVERIFY(main->isVisible());
    QVERIFY(!(main->windowState() & Qt::WindowMinimized));
    QVERIFY(!main->isEnabled());
    QVERIFY(!page.isEnabled());

    // The write's outcome gives it back.
    QTRY_COMPARE(server.count(QStringLiteral("/admin/settlerecords")), 1);
    // Let go only after the server has counted the request; ending the replies earlier would find
    // nothing to end.
    server.endDelayedReplies();
    QTRY_VERIFY(main->isEnabled());
    QVERIFY(page.isEnabled());
    QVERIFY(!answered);
    QTRY_VERIFY(unknown); // held, then closed unanswered: it may be done

    // Before login the main window is left alone.
    UserStore::current().isLoggedIn = false;
    main->hide();
    SystemTray::instance()->showMainWindow();
    QVERIFY(!main->isVisible());
    QVERIFY(loginForm::instance()->isVisible());
}

void tst_Tray::messageOrLoginRefreshesTheSidebar()
{
    logIn(QStringLiteral("演示服装厂"));
    mainView *main = mainView::instance();
    // Builds the sidebar without the right first, so the button found later can only come from the
    // refresh under test.
    main->refreshSidebar();
    QVERIFY(!main->findChild<QToolButton *>(QStringLiteral("我的员工")));
    // The rights changed meanwhile (a login): the sidebar follows.
    UserStore::current().permissionTexts = QJsonArray { QStringLiteral("超级管理员") };
    SystemTray::instance()->sltMessageReceived(QStringLiteral("raise_window_noop"));
    QVERIFY(main->isVisible());
    QVERIFY(main->findChild<QToolButton *>(QStringLiteral("我的员工")));
}

void tst_Tray::accountEntriesShowTheLoginWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("factory") << "当前工厂：未登录";
    QTest::newRow("switch") << "切换工厂";
    QTest::newRow("logout") << "退出登录";
}

void tst_Tray::accountEntriesShowTheLoginWindow()
{
    QFETCH(QString, text);
    logIn(QStringLiteral("演示服装厂"));
    QMenu *menu = SystemTray::instance()->accountMenu();
    // The first entry is taken by position because an earlier case may have changed its text; the
    // row's text only selects this branch.
    QAction *action = text.startsWith(QStringLiteral("当前工厂")) ? menu->actions().first() : entry(menu, text);
    QVERIFY(action);
    action->trigger();
    QVERIFY(loginForm::instance()->isVisible());
}

void tst_Tray::webPagesOpenInTheBrowser()
{
    QMenu *menu = SystemTray::instance()->accountMenu();
    entry(menu, QStringLiteral("官网首页"))->trigger();
    entry(menu, QStringLiteral("帮助"))->trigger();
    // Recorded in the order of the two triggers: home page first, then help.
    const QList<QUrl> urls = UiSeam::openedUrls();
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.at(0).scheme(), QStringLiteral("http"));
    QCOMPARE(urls.at(1).scheme(), QStringLiteral("https"));
    QCOMPARE(urls.at(0).host(), urls.at(1).host());
}

TESS_TEST_MAIN(tst_Tray)
#include "tst_tray.moc"
