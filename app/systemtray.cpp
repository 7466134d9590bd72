/*
 * Puts the program's icon in the notification area and turns clicks and menu entries into windows
 * being brought up, pages being opened or the program ending. Whether a user is logged in is never
 * stored here: each path asks loginForm at that moment, then picks the main or the login window.
 * Creating the tray object also starts a timer chain that ends in one silent update check, run
 * through the updater shared by feed address. The object must be created after the application
 * object, and its timers need the running event loop.
 */
#include "systemtray.h"

#include "aboutusdialog.h"
#include "loginform.h"
#include "mainview.h"
#include "updater.h"
#include "updatewindow.h"

#include "common/menuentry.h"
#include "common/messageboxstyle.h"
#include "common/productlinks.h"
#include "common/uiseam.h"
#include "messages/screenwidget.h"
#include "net/service.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QTimer>
#include <QUrl>

namespace {

const char *const kIconPath = ":/assets/images/APPICO.ico";
const char *const kHelpPage = "https://www.tessaloom.com/help/";
// The menu draws its own panel over its transparent window (square corners:
// without a compositor the transparent corners would show black); entries
// that cannot be used yet are greyed.
const char *const kMenuStyle = "QMenu#trayMenu {"
                               "  background-color: #ffffff; border: 1px solid #ccd1d9;"
                               "  padding: 4px 0px;"
                               "}"
                               "QMenu#trayMenu::item { padding: 6px 28px 6px 20px; color: #4d4d4d; }"
                               "QMenu#trayMenu::item:selected { background-color: #e8f7f5; color: #28b8a1; }"
                               "QMenu#trayMenu::item:disabled { color: #b8b8b8; background-color: transparent; }"
                               "QMenu#trayMenu::separator { height: 1px; background: #e6e9ed; margin: 4px 8px; }";

// show() comes first because raising and activating only have an effect on a visible window. Safe
// to repeat on a window that is already in front.
void bringUp(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
    // Out of the task bar, active, and still maximised when it was.
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

} // namespace

// The first call does more than create the object: the constructor shows the icon and starts the
// timer, so that call also decides when the update check runs.
SystemTray *SystemTray::instance()
{
    static SystemTray *tray = new SystemTray; // lives until the process ends
    return tray;
}

SystemTray::SystemTray(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("systemTray"));
    trayIcon = new QSystemTrayIcon(this);
    menu = new QMenu(this);
    // The rules in kMenuStyle select the menu by this name; with another name the menu would lose
    // its panel, and its transparent window would have no background.
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));

    // Only a starting text: updateFactoryText() renews the entry each time the menu is about to
    // show.
    factoryAction = menu->addAction(QStringLiteral("当前工厂：未登录"), this, &SystemTray::ActionMyApp);
    menu->addSeparator();
    menu->addAction(QStringLiteral("扫二维码"), this, &SystemTray::ActionScan);
    menu->addAction(QStringLiteral("官网首页"), this, &SystemTray::ActionHome);
    menu->addAction(QStringLiteral("检查更新"), this, &SystemTray::ActionUpdate);
    menu->addAction(QStringLiteral("帮助"), this, &SystemTray::ActionHelp);
    menu->addAction(QStringLiteral("关于我们"), this, &SystemTray::ActionAbout);
    menu->addAction(QStringLiteral("切换工厂"), this, &SystemTray::ActionMyApp);
    menu->addAction(QStringLiteral("退出登录"), this, &SystemTray::ActionMyApp);
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出"), this, &SystemTray::ExitApp);
    // Each entry can be found by its visible text as object name. Separators have no text and are
    // left out.
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            action->setObjectName(action->text());
    }
    // Must follow the loop, which would otherwise overwrite it. This entry needs a fixed name
    // because its text changes with the login.
    factoryAction->setObjectName(QStringLiteral("factoryAction"));
    // The desktop may pop the menu up by itself on a right click; the first
    // entry is right whoever opened it.
    connect(menu, &QMenu::aboutToShow, this, &SystemTray::updateFactoryText);

    // The tray icon does not take ownership of the menu; the menu is deleted as a child of this
    // widget.
    trayIcon->setContextMenu(menu);
    trayIcon->setIcon(QIcon(QString::fromLatin1(kIconPath)));
    trayIcon->setToolTip(QStringLiteral("Tessaloom"));
    // The icon is set before show(), since Qt warns about a tray icon made visible without one.
    trayIcon->show();
    connect(trayIcon, &QSystemTrayIcon::activated, this, &SystemTray::onActivated);

    // First half of the delay before the update check: 3000 ms here and 2000 ms in
    // PowerOnManage(), so about 5 seconds after the tray is created.
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    startTimer->setInterval(3000);
    connect(startTimer, &QTimer::timeout, this, &SystemTray::PowerOnManage);
    startTimer->start();

    resetIcon();
}

void SystemTray::resetIcon()
{
    trayIcon->setIcon(QIcon(QString::fromLatin1(kIconPath)));
    trayIcon->setToolTip(QStringLiteral("Tessaloom"));
}

// Three outcomes: "未登录" without a login, "未设置" when logged in with an empty belongName(),
// otherwise that name.
QString SystemTray::factoryText()
{
    const loginForm *login = loginForm::instance();
    if (!login->isLoggedIn())
        return QStringLiteral("未登录");
    const QString name = login->belongName();
    return name.isEmpty() ? QStringLiteral("未设置") : name;
}

void SystemTray::updateFactoryText()
{
    MenuEntry::showValue(menu, factoryAction, QString(), factoryText());
}

// popup() returns at once, unlike exec(); the slot of the chosen entry runs later from the event
// loop.
void SystemTray::showAccountMenu()
{
    updateFactoryText();
    menu->popup(QCursor::pos());
}

// A double click may be preceded by a Trigger. Both bring up the same window, so handling the two
// in a row does no harm. Reasons not listed, such as a middle click, are ignored.
void SystemTray::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        // Where the desktop already opened the context menu, once is enough.
        if (!menu->isVisible())
            showAccountMenu();
        break;
    case QSystemTrayIcon::DoubleClick:
        showMainWindow();
        break;
    case QSystemTrayIcon::Trigger:
        showMainWindow();
        resetIcon();
        break;
    default:
        break;
    }
}

// The sidebar is refreshed before the window comes up. Without a login mainView is not touched,
// and showMainWindow() falls back to the login window.
void SystemTray::sltMessageReceived(const QString &msg)
{
    Q_UNUSED(msg)
    if (loginForm::instance()->isLoggedIn())
        mainView::instance()->refreshSidebar();
    showMainWindow();
}

void SystemTray::showMainWindow()
{
    if (loginForm::instance()->isLoggedIn()) {
        // Brought up as it is: a write still on its way keeps it disabled
        // until its outcome.
        bringUp(mainView::instance());
    } else {
        bringUp(loginForm::instance());
    }
}

// Shared by the factory, "切换工厂" and "退出登录" entries. It changes no login state itself; it only
// brings up the login window.
void SystemTray::ActionMyApp()
{
    qDebug("finishedSlot = ActionBuyApp()");
    bringUp(loginForm::instance());
}

void SystemTray::ActionScan()
{
    qDebug("finishedSlot = ActionScan()");
    if (!loginForm::instance()->isLoggedIn()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请先登录后再使用扫码功能"));
        return;
    }
    ScreenWidget::startCapture();
}

void SystemTray::ActionHome()
{
    UiSeam::openUrl(QUrl(ProductLinks::homePage()));
}

void SystemTray::ActionHelp()
{
    UiSeam::openUrl(QUrl(QString::fromLatin1(kHelpPage)));
}

void SystemTray::ActionUpdate()
{
    bringUp(updateWindow::instance());
}

void SystemTray::ActionAbout()
{
    // A new box each time, shown beside the others; gone once closed.
    auto *about = new aboutUsDialog;
    // The box has no parent and no pointer to it is kept, so this attribute is what frees it.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

// quit() only tells the event loop to leave and then returns.
void SystemTray::ExitApp()
{
    qDebug("finishedSlot = ExitApp()");
    qDebug("finishedSlot = ExitApp()");
    QCoreApplication::quit();
}

void SystemTray::PowerOnManage()
{
    qDebug("finishedSlot = PowerOnManage()###############");
    // With this as context object, the call is dropped if the tray is destroyed first.
    QTimer::singleShot(2000, this, &SystemTray::checkUpdateOnly);
}

void SystemTray::checkUpdateOnly()
{
    // The window holds the check (and later shows its notes), unshown.
    updateWindow::instance();
    const QString version = QCoreApplication::applicationVersion();
    qDebug("checkUpdateOnly CurVer= %s", qPrintable(version));
    qDebug("checkUpdateOnly -> updates!");
    // Silent: the user hears of an update only when there is one.
    QSimpleUpdater *updater = QSimpleUpdater::instance();
    // The settings belong to the updater of this feed address and stay until someone sets them
    // again, so all of them are set before the check starts.
    updater->setModuleVersion(updateFeedUrl, version);
    updater->setNotifyOnFinish(updateFeedUrl, false);
    updater->setNotifyOnUpdate(updateFeedUrl, true);
    updater->setUseCustomAppcast(updateFeedUrl, false);
    updater->setDownloaderEnabled(updateFeedUrl, true);
    updater->checkForUpdates(updateFeedUrl);
}
