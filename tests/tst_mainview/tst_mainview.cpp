/*
 * Drives the main window from outside: logs in with chosen roles and rights, builds the window,
 * clicks its sidebar and checks which buttons exist, which one is checked and which page stands in
 * the centre. Pages are reached through their own instance() and shared by the whole process, so a
 * page made in one test is still there in the next. A local server answers the pages' requests.
 * The login has to come before the window is built or be followed by refreshSidebar(), since the
 * buttons depend on the user's rights.
 */
#include "app/mainview.h"
#include "base/settings.h"
#include "common/stepguidewidget.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "registrations/allzgyform.h"
#include "staff/userform.h"
#include "testenv.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/allwageform.h"
#include "wages/monthsettleform.h"

#include <QBuffer>
#include <QLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

#include <memory>

namespace {

const QString kSuper = QStringLiteral("超级管理员");
const QString kOrderManager = QStringLiteral("业务跟单");
const QString kCuter = QStringLiteral("裁床");

// Extra rights as five digits: view all, add order, modify cut, modify
// register, wage management.
void logIn(const QJsonArray &roles, const QString &allow = QStringLiteral("00000"))
{
    // The digits count by position: "01001" grants adding orders and wage management.
    Fixtures::logInAs(Fixtures::withRights({ { "_id", "u1" }, { "name", "王小明" } }, roles, allow));
}

// Null when there is no such child. sidebarEntries() then returns an empty list, and the test
// fails on the comparison instead of crashing.
QLayout *sidebarLayout(mainView &view)
{
    auto *sidebar = view.findChild<QWidget *>(QStringLiteral("sidebar"));
    return sidebar ? sidebar->layout() : nullptr;
}

// The sidebar from top to bottom: button texts, "|" for the spacer.
QStringList sidebarEntries(mainView &view)
{
    QStringList entries;
    QLayout *layout = sidebarLayout(view);
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // An item that is neither a spacer nor a tool button leaves no entry, so the list alone
        // would not reveal it.
        if (item->spacerItem())
            entries << QStringLiteral("|");
        else if (auto *button = qobject_cast<QToolButton *>(item->widget()))
            entries << button->text();
    }
    return entries;
}

// Searches the whole window, not just the sidebar, and returns object names. The tests compare
// these with button texts, so a sidebar button has to carry its text as its object name too.
QStringList checkedButtons(mainView &view)
{
    QStringList names;
    for (QToolButton *button : view.findChildren<QToolButton *>()) {
        if (button->isChecked())
            names << button->objectName();
    }
    return names;
}

// Looks up by object name, not by the label shown. Null when the user's rights leave the button
// out.
QToolButton *button(mainView &view, const QString &text)
{
    return view.findChild<QToolButton *>(text);
}

// Pages load from the service when shown, and the main window is disabled
// while a request runs: wait until the user could click again.
void click(mainView &view, const QString &text)
{
    QToolButton *b = button(view, text);
    // A failed check here marks the test as failed but returns from this helper alone; the calling
    // test runs on.
    QVERIFY2(b, qPrintable(text));
    QTRY_VERIFY(view.isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    // The click itself may start a request. Waiting for its end lets the caller look at a page
    // that has finished loading; after five seconds, the default of QTRY_VERIFY, the wait gives up
    // and fails.
    QTRY_VERIFY(view.isEnabled());
}

} // namespace

class tst_MainView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sidebarButtonsByRole_data();
    void sidebarButtonsByRole();
    void wageButtonNeverStaysChecked_data();
    void wageButtonNeverStaysChecked();
    void refreshSidebarChecksHistoryAndKeepsPage();
    void pagesAreCreatedOnceAndKept();
    void selectPageFromCode();
    void escapeOnTheSidebarEndsAPagesTour();
    void accountButtonPopsUpTheMenu();
    void avatarArrivesWithoutBlocking();

private:
    // Whatever the pages ask the service is answered at once: the order list
    // with no orders, anything else with 404.
    TestServer m_service;
};

void tst_MainView::initTestCase()
{
    TestOpener::installApp();
    IniSettingFlie();
    // Set before the first window is built, so that the pages' first requests already go to the
    // test server.
    serviceBaseUrl = m_service.baseUrl();
    m_service.scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"),
        TestServer::ok(QJsonArray(), QJsonObject { { "allCount", 0 } }));
}

void tst_MainView::cleanup()
{
    // The user and both wage windows outlive a test. Left alone, the next test would begin with
    // these rights, and its visibility checks could see a wage window opened here.
    UserStore::current().reset();
    allWageForm::instance()->hide();
    monthSettleForm::instance()->hide();
}

void tst_MainView::sidebarButtonsByRole_data()
{
    QTest::addColumn<QJsonArray>("roles");
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QStringList>("expected");

    // History and the account button stand in every row. 登记管理 comes with the order manager's role
    // here, as no extra right is set.
    QTest::newRow("order manager only") << QJsonArray { kOrderManager } << "00000"
                                        << QStringList { "历史记录", "我的订单", "登记管理", "|", "账号设置" };
    // The second digit adds 新增订单. 我的订单 needs no digit: having a role is enough for it, and the row
    // with no roles and "01111" lacks it.
    QTest::newRow("create orders only (cutter)")
        << QJsonArray { kCuter } << "01000" << QStringList { "历史记录", "我的订单", "新增订单", "|", "账号设置" };
    QTest::newRow("order manager who creates and sees wages")
        << QJsonArray { kOrderManager } << "01001"
        << QStringList { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理", "|", "账号设置" };
    // No digit is set: the role by itself opens all entries, among them 我的员工, which no other row
    // has.
    QTest::newRow("super admin") << QJsonArray { kSuper } << "00000"
                                 << QStringList { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理",
                                        "我的员工", "|", "账号设置" };
    // Four rights are set, yet nothing beyond the fixed buttons appears, because they count only
    // beside a role. Viewing all orders, in the next row, is the exception.
    QTest::newRow("no roles, rights without a role")
        << QJsonArray() << "01111" << QStringList { "历史记录", "|", "账号设置" };
    QTest::newRow("no roles but view all orders")
        << QJsonArray() << "10000" << QStringList { "历史记录", "我的订单", "|", "账号设置" };
}

void tst_MainView::sidebarButtonsByRole()
{
    QFETCH(QJsonArray, roles);
    QFETCH(QString, allow);
    // Also yields the sidebar's least height: the first row has five entries, one of them the
    // spacer, so 4 * 80 = 320.
    QFETCH(QStringList, expected);
    logIn(roles, allow);

    mainView view;
    QCOMPARE(sidebarEntries(view), expected);
    QCOMPARE(checkedButtons(view), QStringList { "历史记录" });
    // As high as its buttons, the spacer ("|") taking what is left.
    QCOMPARE(view.findChild<QWidget *>(QStringLiteral("sidebar"))->minimumHeight(), (expected.size() - 1) * 80);
    for (const QString &text : expected) {
        if (text == QLatin1String("|"))
            continue;
        QToolButton *b = button(view, text);
        QVERIFY(b);
        QVERIFY(b->isCheckable());
        QCOMPARE(b->size(), QSize(100, 80));
        // An icon whose picture cannot be loaded gives a null pixmap, so a missing image file
        // shows up here.
        QVERIFY2(!b->icon().pixmap(b->iconSize()).isNull(), qPrintable(text + QStringLiteral(" has no picture")));
    }
    QCOMPARE(view.windowTitle(), QStringLiteral("Tessaloom"));
    QCOMPARE(view.size(), QSize(1440, 810));
    // History is in the centre without a click, matching the button checked above.
    QCOMPARE(view.centerStack()->currentWidget(), historyForm::instance());
    // Building the window is enough to make it the one UserStore hands out.
    QCOMPARE(UserStore::mainWindow(), &view);
}

void tst_MainView::wageButtonNeverStaysChecked_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("older");

    // Nothing but the exact text "0" picks the older page. An empty setting and " 0" with its
    // leading blank both give the newer one, so trimming the value or reading it as a number would
    // change the result.
    QTest::newRow("older page") << "0" << true;
    QTest::newRow("newer page") << "1" << false;
    QTest::newRow("setting empty") << "" << false;
    QTest::newRow("other text") << " 0" << false;
}

void tst_MainView::wageButtonNeverStaysChecked()
{
    QFETCH(QString, setting);
    QFETCH(bool, older);
    // The setting outlives the row, so each row writes its own value before the click that reads
    // it.
    SetInidate(QStringLiteral("WAGE/USENEWVERSION"), setting);
    logIn(QJsonArray { kSuper });

    mainView view;
    view.show();
    // Opens an ordinary page first, so that there is a checked button and a page to return to.
    click(view, QStringLiteral("我的订单"));
    QWidget *page = view.centerStack()->currentWidget();
    QCOMPARE(page, allOrderForm::instance());

    click(view, QStringLiteral("工资管理"));

    // The wage pages are windows of their own and never enter the stack. The check therefore goes
    // back to the button that had it, and the page and the count of 1 stay as they were.
    QVERIFY(!button(view, QStringLiteral("工资管理"))->isChecked());
    QCOMPARE(checkedButtons(view), QStringList { "我的订单" });
    QCOMPARE(view.centerStack()->currentWidget(), page);
    QCOMPARE(view.centerStack()->count(), 1);
    // One of the two windows is up and the other is not. This also relies on cleanup() having
    // hidden the window of the row before.
    QCOMPARE(allWageForm::instance()->isVisible(), older);
    QCOMPARE(monthSettleForm::instance()->isVisible(), !older);
    if (older)
        QVERIFY(allWageForm::instance()->windowState() & Qt::WindowMaximized);

    // A second click does the same: the button still does not stay checked.
    click(view, QStringLiteral("工资管理"));
    QVERIFY(!button(view, QStringLiteral("工资管理"))->isChecked());
}

void tst_MainView::refreshSidebarChecksHistoryAndKeepsPage()
{
    // Built before login, as at start-up: only the fixed buttons.
    mainView view;
    QCOMPARE(sidebarEntries(view), (QStringList { "历史记录", "|", "账号设置" }));
    // The icon size tells the two states of this button apart: 50 x 50 without a user, 42 x 42
    // with one.
    QCOMPARE(button(view, QStringLiteral("账号设置"))->iconSize(), QSize(50, 50));

    logIn(QJsonArray { kSuper });
    // The window was built with no user, so its buttons have to be made anew for the rights just
    // given.
    view.refreshSidebar();
    const QStringList all { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理", "我的员工", "|", "账号设置" };
    QCOMPARE(sidebarEntries(view), all);
    QCOMPARE(button(view, QStringLiteral("账号设置"))->iconSize(), QSize(42, 42));

    view.show();
    click(view, QStringLiteral("我的员工"));
    QCOMPARE(checkedButtons(view), QStringList { "我的员工" });
    // Becomes null when the button is destroyed. The check after the rebuild thus proves that the
    // old button is deleted at once and not left beside a new one of the same name.
    QPointer<QToolButton> oldStaffButton = button(view, QStringLiteral("我的员工"));

    // A second start while logged in rebuilds the buttons.
    view.refreshSidebar();
    QVERIFY(!oldStaffButton);
    QCOMPARE(sidebarEntries(view), all);
    QCOMPARE(checkedButtons(view), QStringList { "历史记录" });
    QCOMPARE(view.currentButton(), button(view, QStringLiteral("历史记录")));
    // Button and page part ways here: the rebuild checks history but leaves the staff page in the
    // centre until the next click.
    QCOMPARE(view.centerStack()->currentWidget(), userForm::instance());
    QCOMPARE(view.centerStack()->count(), 1);

    // The rebuilt buttons work.
    click(view, QStringLiteral("我的员工"));
    QCOMPARE(checkedButtons(view), QStringList { "我的员工" });
    click(view, QStringLiteral("历史记录"));
    QCOMPARE(checkedButtons(view), QStringList { "历史记录" });
    QCOMPARE(view.centerStack()->currentWidget(), historyForm::instance());
}

void tst_MainView::pagesAreCreatedOnceAndKept()
{
    logIn(QJsonArray { kSuper });
    // Held by pointer so that the test can destroy the window and still look at the pages
    // afterwards.
    auto view = std::make_unique<mainView>();
    view->show();

    struct Visit
    {
        QString text;
        // A function rather than a pointer, so that instance() is asked after the click, when the
        // page to compare with is in place.
        std::function<QWidget *()> page;
    };
    const QList<Visit> visits {
        { QStringLiteral("我的订单"), [] { return allOrderForm::instance(); } },
        { QStringLiteral("新增订单"), [] { return newOrderForm::instance(); } },
        { QStringLiteral("登记管理"), [] { return allZgyForm::instance(); } },
        { QStringLiteral("我的员工"), [] { return userForm::instance(); } },
        { QStringLiteral("历史记录"), [] { return historyForm::instance(); } },
    };
    // Filled in the first round; the second round must meet the very same objects.
    QHash<QString, QWidget *> seen;
    for (int round = 0; round < 2; ++round) {
        for (const Visit &visit : visits) {
            click(*view, visit.text);
            QWidget *shown = view->centerStack()->currentWidget();
            QCOMPARE(shown, visit.page());
            // The stack holds one page at a time: the page before is taken out of it but stays
            // alive.
            QCOMPARE(view->centerStack()->count(), 1);
            QCOMPARE(checkedButtons(*view), QStringList { visit.text });
            if (round == 0)
                seen.insert(visit.text, shown);
            else
                QCOMPARE(shown, seen.value(visit.text));
        }
    }

    // Clicking the checked button again keeps it checked and its page shown.
    click(*view, QStringLiteral("历史记录"));
    QCOMPARE(checkedButtons(*view), QStringList { "历史记录" });
    QCOMPARE(view->centerStack()->currentWidget(), historyForm::instance());

    // The new-order page may be closed for good; the button then makes a new one.
    QPointer<QWidget> firstNewOrder = newOrderForm::instance();
    // History was clicked last, so the page being deleted is not the one in the centre.
    delete newOrderForm::instance();
    QVERIFY(!firstNewOrder);
    click(*view, QStringLiteral("新增订单"));
    QVERIFY(view->centerStack()->currentWidget());
    QCOMPARE(view->centerStack()->currentWidget(), newOrderForm::instance());
    // The entry from the first round points to the deleted page. It must be replaced before the
    // loop below makes a QPointer from it.
    seen.insert(QStringLiteral("新增订单"), newOrderForm::instance());

    // The pages are process-wide and outlive the window that showed them.
    QList<QPointer<QWidget>> pages;
    for (QWidget *page : seen)
        pages << page;
    // Qt deletes a widget's children with it, so the window has to give up the page it shows;
    // otherwise that page's QPointer would turn null here.
    view.reset();
    for (const QPointer<QWidget> &page : pages)
        QVERIFY(page);
    QCOMPARE(allOrderForm::instance(), seen.value(QStringLiteral("我的订单")));
}

void tst_MainView::selectPageFromCode()
{
    // The role brings 我的订单 and the second digit 新增订单, the two buttons this test needs.
    logIn(QJsonArray { kOrderManager }, QStringLiteral("01000"));
    mainView view;
    // The window is neither shown nor clicked: the call alone must check the button and put the
    // page in place.
    view.selectPage(QStringLiteral("我的订单"));
    QCOMPARE(checkedButtons(view), QStringList { "我的订单" });
    QCOMPARE(view.centerStack()->currentWidget(), allOrderForm::instance());

    // A text without a page leaves nothing checked and the centre empty.
    view.selectPage(QStringLiteral("没有这一页"));
    QCOMPARE(checkedButtons(view), QStringList());
    QCOMPARE(view.centerStack()->count(), 0);

    // The empty centre is no dead end; the next known text brings a page back.
    view.selectPage(QStringLiteral("新增订单"));
    QCOMPARE(checkedButtons(view), QStringList { "新增订单" });
    QCOMPARE(view.centerStack()->currentWidget(), newOrderForm::instance());
}

// The order list's tour stands over its page; the sidebar beside the page
// has the focus after a click on it. Esc there ends the tour all the same,
// and leaves the window and its page as they were.
void tst_MainView::escapeOnTheSidebarEndsAPagesTour()
{
    logIn(QJsonArray { kSuper });
    // Emptied first, so that the last check can tell whether ending the tour with Esc wrote to
    // this setting.
    SetInidate(QStringLiteral("allOrderForm/stepGuide"), QString());
    mainView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    click(view, QStringLiteral("我的订单"));
    allOrderForm *page = allOrderForm::instance();
    QCOMPARE(view.centerStack()->currentWidget(), page);
    page->showStepGuide();
    QPointer<StepGuideWidget> guide = page->findChild<StepGuideWidget *>();
    QVERIFY(guide && guide->isVisible());

    QToolButton *sidebarButton = button(view, QStringLiteral("我的订单"));
    // This button is no child of the page, so the key does not reach the tour by way of the page's
    // own widgets.
    sidebarButton->setFocus();
    QTest::keyClick(sidebarButton, Qt::Key_Escape);
    // The guide must be out of sight at once, while its deletion may wait for the event loop. Both
    // a null pointer and a hidden widget are therefore accepted here, and the next line waits for
    // null.
    QVERIFY(!guide || guide->isHidden());
    QTRY_VERIFY(guide.isNull());
    QVERIFY(view.isVisible());
    QCOMPARE(view.centerStack()->currentWidget(), page);
    QCOMPARE(GetInidate(QStringLiteral("allOrderForm/stepGuide")), QString());
}

void tst_MainView::accountButtonPopsUpTheMenu()
{
    logIn(QJsonArray { kOrderManager });
    mainView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    click(view, QStringLiteral("登记管理"));

    // The tray's account menu, its first entry naming the factory.
    click(view, QStringLiteral("账号设置"));
    // click() has returned with the menu still open, so the menu is popped up and does not block
    // its caller.
    QTRY_VERIFY(view.accountMenu()->isVisible());
    QCOMPARE(view.accountMenu()->actions().first()->text(),
        UserStore::current().belongName().isEmpty() ? QStringLiteral("未设置") : UserStore::current().belongName());
    // Like the wage button, the account button gives the check back and leaves the page alone.
    QCOMPARE(checkedButtons(view), QStringList { "登记管理" });
    QCOMPARE(view.centerStack()->currentWidget(), allZgyForm::instance());
    // An open popup takes mouse and keyboard input, so it is closed before the test ends.
    view.accountMenu()->hide();
}

void tst_MainView::avatarArrivesWithoutBlocking()
{
    // A server of its own, so that count() starts from zero for this picture.
    TestServer server;
    TestServer::Reply picture = TestServer::Reply::raw(Fixtures::pngBytes(Qt::red));
    picture.contentType = "image/png";
    picture.delayMs = 1500;
    server.script(QStringLiteral("GET"), QStringLiteral("/avatar.png"), { picture });

    logIn(QJsonArray { kOrderManager });
    UserStore::current().wximg = server.baseUrl() + QStringLiteral("/avatar.png");
    // The picture comes 1.5 s after it is asked for: a window that waited
    // for it would show it at once.
    mainView view;

    QToolButton *account = button(view, QStringLiteral("账号设置"));
    QCOMPARE(account->iconSize(), QSize(42, 42));
    // Samples (21, 21), the middle of the 42 x 42 icon. Reading the icon anew on each call lets
    // the retry below notice the change.
    auto centreColour = [account] {
        const QImage image = account->icon().pixmap(42, 42).toImage();
        return QColor(image.pixel(21, 21));
    };
    QVERIFY2(centreColour() != QColor(Qt::red), "the window waited for the avatar"); // the fallback meanwhile
    // Runs the event loop while it retries, for up to five seconds, so the reply delayed by 1.5 s
    // can arrive and be put on the button.
    QTRY_COMPARE(centreColour(), QColor(Qt::red));
    QCOMPARE(server.count(QStringLiteral("/avatar.png")), 1);

    // Known now: a rebuild uses the cache and asks nothing.
    view.refreshSidebar();
    QCOMPARE(centreColour(), QColor(Qt::red));
    QCOMPARE(server.count(QStringLiteral("/avatar.png")), 1);
}

TESS_TEST_MAIN(tst_MainView)
#include "tst_mainview.moc"
