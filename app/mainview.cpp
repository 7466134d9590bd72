/*
 * Keeps a sidebar of page buttons and a stack showing one page in step with each other and with
 * the user's rights. A click arrives in changeCenterWidget() and a call from code in selectPage();
 * both move the check mark, empty the stack and let showPageFor() pick the page. A button's text
 * is the key that links it to its page. The sidebar layout keeps a fixed order that
 * refreshSidebar() relies on: history button, permission-dependent buttons, spacer, account
 * button. Pages are singletons borrowed by the stack, so the destructor gives them back.
 */
#include "mainview.h"
#include "systemtray.h"

#include "base/settings.h"
#include "common/borderlayout.h"
#include "common/userstore.h"
#include "common/windowhelpers.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "registrations/allzgyform.h"
#include "staff/userform.h"
#include "wages/allwageform.h"
#include "wages/monthsettleform.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kSidebarStyle
    = "QWidget#sidebar {  background-color: #f3f3f3;  border-right: 1px solid #ccd1d9;}"
      "QWidget#sidebar QToolButton {  color: #4d4d4d;  background-color: transparent;  "
      "border: none;}"
      "QWidget#sidebar QToolButton:hover {  border: 2px solid #aab2bd;  border-radius: 5px;}"
      "QWidget#sidebar QToolButton:checked {  border: 2px solid #28b8a1;  border-radius: "
      "5px;  background-color: #ffffff;}";

// These texts are label, object name and page key in one. Callers of selectPage() have to pass the
// exact text, so changing one here affects them too.
const QString kHistory = QStringLiteral("历史记录");
const QString kOrders = QStringLiteral("我的订单");
const QString kNewOrder = QStringLiteral("新增订单");
const QString kRegistrations = QStringLiteral("登记管理");
const QString kWages = QStringLiteral("工资管理");
const QString kStaff = QStringLiteral("我的员工");
const QString kAccount = QStringLiteral("账号设置");
const char *const kDefaultAvatar = ":/assets/images/userset.png";
// The sidebar's buttons are this high.
const int kButtonHeight = 80;

const char *yesNo(bool v)
{
    return v ? "true" : "false";
}

} // namespace

// Created on the first call and not deleted here, so no static destructor tears the window down at
// exit.
mainView *mainView::instance()
{
    static mainView *window = new mainView;
    return window;
}

mainView::mainView(QWidget *parent)
    : QWidget(parent)
{
    m_sidebar = new QWidget(this);
    m_sidebarLayout = new QVBoxLayout(m_sidebar);
    m_sidebarLayout->setSpacing(0);
    m_sidebarLayout->setContentsMargins(0, 0, 0, 0);

    m_historyButton = createSidebarButton(QStringLiteral(":/assets/images/home.png"), kHistory);
    // The history button exists whatever the user's rights, which makes it the fallback whenever
    // the current button disappears.
    m_historyButton->setChecked(true);
    m_currentButton = m_historyButton;
    m_sidebarLayout->addWidget(m_historyButton);
    m_sidebarLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    m_accountButton = createSidebarButton(QString::fromLatin1(kDefaultAvatar), kAccount);
    m_sidebarLayout->addWidget(m_accountButton);

    // Has to follow the two fixed buttons and the spacer: it inserts from index 1, falls back to
    // the history button and ends by setting the account button's icon.
    refreshSidebar();

    // The rules in kSidebarStyle select on this name, so it is set before the sheet is applied.
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setAutoFillBackground(true);
    m_sidebar->setStyleSheet(QString::fromUtf8(kSidebarStyle));
    fitSidebarHeight();

    m_historyPage = historyForm::instance();
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("centerStack"));
    m_layout = new BorderLayout(this, -1);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_sidebar, BorderLayout::West);
    m_layout->addWidget(m_stack, BorderLayout::Center);
    m_layout->setSpacing(0);

    setWindowTitle(QStringLiteral("Tessaloom"));
    resize(1440, 810);
    showPage(m_historyPage);

    UserStore::setMainWindow(this);
}

mainView::~mainView()
{
    // The pages are process-wide singletons that only live in our stack while
    // shown; they must outlive this window.
    for (const QPointer<QWidget> &page : qAsConst(m_pages)) {
        // Skips pages that have been deleted meanwhile, which read as null here, and pages that
        // now have another parent.
        if (page && page->parent() == m_stack) {
            m_stack->removeWidget(page);
            // removeWidget() leaves the page a child of the stack; without this line it would be
            // destroyed together with the stack.
            page->setParent(nullptr);
        }
    }
}

void mainView::fitSidebarHeight()
{
    // As high as its buttons: a hundred pixels for every item of the column
    // would make the full sidebar 800 pixels high, more than a 768-pixel
    // screen has room for, and cut 账号设置 off at the bottom.
    int buttons = 0;
    // The spacer item has no widget and adds nothing. The two fixed buttons alone give 2 * 80 =
    // 160 pixels, and all five optional ones raise that to 7 * 80 = 560.
    for (int i = 0; i < m_sidebarLayout->count(); ++i)
        buttons += m_sidebarLayout->itemAt(i)->widget() ? 1 : 0;
    m_sidebar->setMinimumHeight(buttons * kButtonHeight);
}

QToolButton *mainView::createSidebarButton(const QString &iconPath, const QString &text)
{
    auto *button = new QToolButton(m_sidebar);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(50, 50));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(100, kButtonHeight);
    // changeCenterWidget() reads the name back to learn which page was asked for.
    button->setObjectName(text);
    button->setCheckable(true);
    // clicked is not emitted by setChecked(), so refreshSidebar() and selectPage() can move the
    // check mark without switching pages.
    connect(button, &QToolButton::clicked, this, &mainView::changeCenterWidget);
    return button;
}

// Can be called repeatedly: it removes the optional buttons, then builds the permitted ones
// afresh. Pointers to the old optional buttons are invalid afterwards.
void mainView::refreshSidebar()
{
    // Drop the permission-dependent buttons between 历史记录 and the spacer.
    for (;;) {
        // The index stays 1 because each removal moves the following items up by one. The spacer
        // ends the loop, with the account button as a second stop.
        QLayoutItem *item = m_sidebarLayout->itemAt(1);
        if (!item || item->spacerItem())
            break;
        QWidget *widget = item->widget();
        if (widget && widget->objectName() == kAccount)
            break;
        // This frees the layout item alone; the button belongs to the sidebar widget and is
        // deleted separately below.
        delete m_sidebarLayout->takeAt(1);
        if (widget) {
            if (widget == m_currentButton)
                m_currentButton = m_historyButton;
            delete widget;
        }
    }
    // Covers a current button that was destroyed elsewhere or is no longer in the layout, so the
    // next line has a valid button to check.
    if (!m_currentButton || m_sidebarLayout->indexOf(m_currentButton) < 0)
        m_currentButton = m_historyButton;
    m_currentButton->setChecked(true);

    const UserStore &user = UserStore::current();
    const UserPermissions p = user.permissions();
    qDebug().noquote() << "=== 刷新侧边栏权限 ===";
    qDebug().noquote() << "已登录:" << yesNo(user.isLoggedIn);
    qDebug().noquote() << "超级管理员:" << yesNo(p.isSuperAdmin);
    qDebug().noquote() << "业务跟单:" << yesNo(p.isOrderManager);
    qDebug().noquote() << "允许查看全部订单:" << yesNo(p.canViewAllOrders);
    qDebug().noquote() << "允许编辑新增订单:" << yesNo(p.canCreateOrder);
    qDebug().noquote() << "允许查看工资管理:" << yesNo(p.canViewWageManagement);

    const bool orderManager = user.hasPermission(QStringLiteral("业务跟单"));
    // Any one of the three rights opens the order list, while the new-order button also needs
    // canCreateOrder. A user with just canViewAllOrders thus gets 我的订单 but not 新增订单.
    const bool seesOrders = orderManager || p.canViewAllOrders || p.canCreateOrder;
    struct Entry
    {
        const char *icon;
        QString text;
        bool shown;
    };
    const Entry entries[] = {
        { ":/assets/images/info.png", kOrders, seesOrders },
        { ":/assets/images/stock.png", kNewOrder, seesOrders && p.canCreateOrder },
        { ":/assets/images/supplier.png", kRegistrations, orderManager },
        { ":/assets/images/goods.png", kWages, p.canViewWageManagement },
        { ":/assets/images/user.png", kStaff, user.hasPermission(QStringLiteral("超级管理员")) },
    };
    // Advances for shown entries alone, so the buttons stay in table order without gaps. If just
    // the first and fourth are shown, they land at 1 and 2 and the spacer moves to 3.
    int position = 1;
    for (const Entry &entry : entries) {
        if (entry.shown)
            m_sidebarLayout->insertWidget(position++, createSidebarButton(QString::fromLatin1(entry.icon), entry.text));
    }

    // The number of buttons may have changed, and the minimum height is derived from it.
    fitSidebarHeight();
    updateAccountIcon();
}

QMenu *mainView::accountMenu() const
{
    return SystemTray::instance()->accountMenu();
}

void mainView::updateAccountIcon()
{
    const UserStore &user = UserStore::current();
    if (!user.isLoggedIn) {
        setAccountIcon(QIcon(QString::fromLatin1(kDefaultAvatar)), 50);
        return;
    }
    // The cached picture or the fallback now; a download never holds up the
    // window, the icon changes when the picture arrives.
    const int size = 42;
    const QString address = user.wximg;
    setAccountIcon(QIcon(cachedAvatarPixmap(address, size)), size);
    // A missing entry and a null picture both count as not downloaded yet, so a null one is
    // requested again.
    if (!address.trimmed().isEmpty() && avatarCache().value(address.trimmed()).isNull()) {
        loadAvatarAsync(address, this, [this, address, size](bool ok) {
            // The user may have logged out or changed while the download ran; a late picture for
            // another address must not replace the current icon.
            if (ok && UserStore::current().isLoggedIn && UserStore::current().wximg == address)
                setAccountIcon(QIcon(cachedAvatarPixmap(address, size)), size);
        });
    }
}

void mainView::setAccountIcon(const QIcon &icon, int size)
{
    m_accountButton->setIconSize(QSize(size, size));
    m_accountButton->setIcon(icon);
}

// Works as a slot of the sidebar buttons: the page is found through sender(), so a direct call
// without a signal returns without doing anything.
void mainView::changeCenterWidget(bool checked)
{
    Q_UNUSED(checked)
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        return;
    const QString text = button->objectName();

    if (text == kWages) {
        // The wage pages are windows of their own: nothing here stays checked.
        button->setChecked(false);
        // A value of "0" selects allWageForm; any other value leads to monthSettleForm. The page
        // in the centre and m_currentButton stay as they were.
        if (GetInidate(QStringLiteral("WAGE/USENEWVERSION")) == QLatin1String("0")) {
            showActiveMaximized(allWageForm::instance());
        } else {
            monthSettleForm::instance();
            monthSettleForm::showFirst();
        }
        return;
    }
    if (text == kAccount) {
        // The click has already toggled this checkable button, but it opens a menu and has no page
        // to stand for.
        button->setChecked(false);
        SystemTray::instance()->showAccountMenu();
        return;
    }

    // Clicking the current button again has just unchecked it; the steps below check it once more
    // and show its page anew.
    if (m_currentButton)
        m_currentButton->setChecked(false);
    m_currentButton = button;
    button->setChecked(true);
    clearStack();
    showPageFor(text);
}

void mainView::selectPage(const QString &text)
{
    if (m_currentButton)
        m_currentButton->setChecked(false);
    for (int i = 0; i < m_sidebarLayout->count(); ++i) {
        auto *button = qobject_cast<QToolButton *>(m_sidebarLayout->itemAt(i)->widget());
        // The spacer has no widget, so the cast yields null for it and it is passed over.
        if (button && button->text() == text) {
            m_currentButton = button;
            button->setChecked(true);
            break;
        }
    }
    clearStack();
    showPageFor(text);
}

void mainView::showPage(QWidget *page)
{
    if (!page)
        return;
    // Remembered once per page, so the destructor can find it even when it is not the one on
    // display.
    if (!m_pages.contains(page))
        m_pages.append(page);
    // This makes the stack the page's parent, which the destructor has to undo.
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

void mainView::clearStack()
{
    // Pages stay alive (the stack keeps them as hidden children).
    while (m_stack->count() > 0)
        m_stack->removeWidget(m_stack->widget(0));
}

// Expects an emptied stack, as both callers leave it. kWages and kAccount have no branch, because
// changeCenterWidget() deals with them and returns earlier.
void mainView::showPageFor(const QString &text)
{
    if (text == kHistory) {
        showPage(m_historyPage);
    } else if (text == kOrders) {
        showPage(allOrderForm::instance());
        // The page is kept between visits, so it is told about every switch to it, the first one
        // included.
        allOrderForm::instance()->switchUpdate();
    } else if (text == kNewOrder) {
        showPage(newOrderForm::instance());
    } else if (text == kRegistrations) {
        showPage(allZgyForm::instance());
        allZgyForm::instance()->switchUpdate();
    } else if (text == kStaff) {
        showPage(userForm::instance());
    }
}
