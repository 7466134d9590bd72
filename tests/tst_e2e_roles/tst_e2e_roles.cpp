// Each role of the demo factory signs in and opens every window the client
// gives it: the pages of its sidebar and the windows an order row offers it
// (the same rules the sidebar and the row menus apply). The service checks
// the caller's rights on every route; none of these windows may meet a
// refusal for want of a right, or the role could not do its work. Some
// windows show a refusal as a failure of their own ("加载失败"), so every
// request a window sent (through the test server as a proxy) is also asked
// again of the service as that role, and must pass its rights.

#include "app/mainview.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "orders/orderwindows.h"
#include "orders/trashbindialog.h"
#include "printing/printerform.h"
#include "processes/zgymanager.h"
#include "progress/dashboard.h"
#include "progress/processstatsdialog.h"
#include "progress/progressform.h"
#include "registrations/allzgyform.h"
#include "staff/userform.h"
#include "staff/usertrashdialog.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/allwageform.h"
#include "wages/bonusdialog.h"
#include "wages/employeedetaildialog.h"
#include "wages/monthsettleform.h"
#include "wages/ordersettlementform.h"
#include "wages/settlementrecord.h"

#include <QJsonArray>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// The end of every refusal for want of a role or an extra right.
const QString kNoRight = QStringLiteral("的权限，请联系管理员");

// What a window met that a role must never meet in its own windows.
QStringList refusals()
{
    QStringList found;
    for (const UiSeam::BoxRecord &box : UiSeam::boxes()) {
        const QString text = box.title + QLatin1Char('/') + box.text;
        if (box.text.contains(QStringLiteral("权限")) || box.text.contains(QStringLiteral("登录"))
            || box.text.contains(QStringLiteral("管理员")))
            found << text;
    }
    return found;
}

} // namespace

class TestE2eRoles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowOfARoleWorks_data();
    void everyWindowOfARoleWorks();
    void cleanup();

private:
    // Shows the window, lets its delayed first loads start and every
    // request end; false (after a failed check) when they never ended.
    bool settle(QWidget *window, const std::function<void()> &load = {});

    std::unique_ptr<StandinProcess> m_standin;
    std::unique_ptr<TestServer> m_proxy;
    std::function<void()> m_revoke; // takes back what a row granted
    QString m_orderId, m_orderNumber, m_style;
    QString m_workerId; // a demo worker with registrations
};

void TestE2eRoles::initTestCase()
{
    TestOpener::installApp();
    m_standin = std::make_unique<StandinProcess>();
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    m_proxy = std::make_unique<TestServer>();
    m_proxy->forwardTo(m_standin->port());
    serviceBaseUrl = m_proxy->baseUrl();

    // A demo order with processes, bundles and registrations.
    const StandinProcess::Login admin = m_standin->login();
    QVERIFY(admin.ok);
    const QJsonObject list = m_standin->post(QStringLiteral("/admin/getorderlist"),
        { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 } }, admin.userId, admin.token);
    for (const QJsonValue &v : list.value(QStringLiteral("data")).toArray()) {
        const QJsonObject order = v.toObject();
        if (m_orderId.isEmpty() && order.value(QStringLiteral("actualnum")).toInt() > 0
            && order.value(QStringLiteral("allzgynum")).toInt() > 0) {
            m_orderId = order.value(QStringLiteral("_id")).toString();
            m_orderNumber = order.value(QStringLiteral("id")).toString();
            m_style = order.value(QStringLiteral("style")).toString();
        }
    }
    QVERIFY2(!m_orderId.isEmpty(), QJsonDocument(list).toJson().left(600).constData());
    const QJsonObject staff = m_standin->post(QStringLiteral("/admin/getuserlist"),
        { { QStringLiteral("limit"), 100 }, { QStringLiteral("offset"), 0 } }, admin.userId, admin.token);
    for (const QJsonValue &v : staff.value(QStringLiteral("data")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("钱师傅"))
            m_workerId = v.toObject().value(QStringLiteral("_id")).toString();
    QVERIFY(!m_workerId.isEmpty());
    // The home list shows it to every role.
    AddStockNumToFile(m_orderId);
}

void TestE2eRoles::cleanup()
{
    if (m_revoke)
        m_revoke();
    m_revoke = nullptr;
}

bool TestE2eRoles::settle(QWidget *window, const std::function<void()> &load)
{
    window->resize(1366, 768);
    window->show();
    if (load)
        load();
    for (int round = 0; round < 2; ++round) {
        TestHelpers::letTimersFire(200);
        bool ended = false;
        [&] {
            QTRY_VERIFY(TestHelpers::nothingInFlight());
            ended = true;
        }();
        if (!ended)
            return false;
    }
    return true;
}

void TestE2eRoles::everyWindowOfARoleWorks_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("pages"); // the sidebar, 账号设置 aside
    QTest::addColumn<bool>("wageRight"); // granted for the row by the administrator
    const QString admin = QString::fromLatin1(StandinProcess::kAdminPhone);
    const QString manager = QString::fromLatin1(StandinProcess::kManagerPhone);
    const QString cutter = QString::fromLatin1(StandinProcess::kCutterPhone);
    const QString staff = QString::fromLatin1(StandinProcess::kStaffPassword);
    QTest::newRow("super administrator") << admin << QString::fromLatin1(StandinProcess::kAdminPassword)
                                         << QStringList { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理",
                                                "我的员工" }
                                         << false;
    QTest::newRow("order manager without the wage right")
        << manager << staff << QStringList { "历史记录", "我的订单", "新增订单", "登记管理" } << false;
    QTest::newRow("order manager with the wage right")
        << manager << staff << QStringList { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理" } << true;
    // 业务跟单 without the extra rights: no new order; the registration
    // windows open, their changes are refused by the service.
    QTest::newRow("order manager without extra rights")
        << QStringLiteral("13800000009") << staff << QStringList { "历史记录", "我的订单", "登记管理" } << false;
    QTest::newRow("cutting room") << cutter << staff << QStringList { "历史记录", "我的订单" } << false;
    QTest::newRow("worker") << QStringLiteral("13800000005") << staff << QStringList { "历史记录" } << false;
}

void TestE2eRoles::everyWindowOfARoleWorks()
{
    QFETCH(QString, phone);
    QFETCH(QString, password);
    QFETCH(QStringList, pages);
    QFETCH(bool, wageRight);
    if (wageRight) {
        const StandinProcess::Login admin = m_standin->login();
        const StandinProcess::Login self = m_standin->login(phone, password);
        QVERIFY(admin.ok && self.ok);
        auto grant = [=](bool on) {
            return m_standin
                ->post(QStringLiteral("/miniapps/updateuser"),
                    { { QStringLiteral("_id"), self.userId }, { QStringLiteral("allowViewWageManagement"), on } },
                    admin.userId, admin.token)
                .value(QStringLiteral("status"))
                .toInt();
        };
        QCOMPARE(grant(true), 1);
        m_revoke = [=] { grant(false); };
    }
    UserStore::current().reset();
    const StandinProcess::Login login = m_standin->signIn(phone, password);
    QVERIFY2(login.ok, qPrintable(QJsonDocument(login.reply).toJson()));

    // The sidebar this role gets.
    mainView *main = mainView::instance();
    main->refreshSidebar();
    QStringList sidebar;
    QWidget *bar = main->findChild<QWidget *>(QStringLiteral("sidebar"));
    QVERIFY(bar);
    for (QToolButton *b : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->objectName() != QStringLiteral("账号设置"))
            sidebar << b->objectName();
    for (const QString &page : pages)
        QVERIFY2(sidebar.contains(page), qPrintable(page + QLatin1Char(':') + sidebar.join(QLatin1Char(','))));
    QVERIFY2(sidebar.size() == pages.size(), qPrintable(sidebar.join(QLatin1Char(','))));

    struct Window
    {
        QString name;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> load;
        bool asksOnOpening = true; // a new order's form asks nothing yet
    };
    QList<Window> windows;
    const QString id = m_orderId, number = m_orderNumber, style = m_style;
    windows << Window { "历史记录", [] { return new historyForm; }, {} };
    if (pages.contains(QStringLiteral("我的订单")))
        windows << Window { "我的订单", [] { return new allOrderForm; },
            [](QWidget *w) { static_cast<allOrderForm *>(w)->switchUpdate(); } };
    if (pages.contains(QStringLiteral("新增订单")))
        windows << Window { "新增订单", [] { return new newOrderForm(QString(), QStringLiteral("new")); }, {}, false };
    if (pages.contains(QStringLiteral("登记管理")))
        windows << Window { "登记管理", [] { return new allZgyForm; },
            [](QWidget *w) { static_cast<allZgyForm *>(w)->switchUpdate(); } };
    if (pages.contains(QStringLiteral("工资管理"))) {
        windows << Window { "工资管理", [] { return new monthSettleForm; },
            [](QWidget *w) { static_cast<monthSettleForm *>(w)->querySalaryTotals(); } };
        windows << Window { "工资管理 (旧版)", [] { return new allWageForm; },
            [](QWidget *w) { static_cast<allWageForm *>(w)->getListData(0); } };
        windows << Window { "结算记录", [] { return new SettlementRecord; },
            [](QWidget *w) { static_cast<SettlementRecord *>(w)->loadPage(0); } };
        windows << Window { "按订单结算", [] { return new OrderSettlementForm; }, {} };
        // One worker's windows of the wage pages, over the last two months.
        const QString worker = m_workerId;
        const QString from = TestEnv::moment().date().addMonths(-2).toString(QStringLiteral("yyyy-MM-dd"));
        const QString to = TestEnv::moment().date().toString(QStringLiteral("yyyy-MM-dd"));
        windows << Window { "员工登记明细",
            [=] { return new EmployeeDetailDialog(worker, QStringLiteral("钱师傅"), from, to); }, {} };
        windows << Window { "工序统计",
            [=] { return new ProcessStatsDialog(worker, QStringLiteral("钱师傅"), from, to); }, {} };
        windows << Window { "奖励扣款", [=] { return new BonusDialog(worker, QStringLiteral("钱师傅"), from, to); },
            {} };
    }
    if (pages.contains(QStringLiteral("我的员工"))) {
        windows << Window { "我的员工", [] { return new userForm; }, {} };
        windows << Window { "员工回收站", [] { return new UserTrashDialog; }, {} };
    }
    // An order row's windows, by the row menus' rules.
    if (canEditOrders()) {
        windows << Window { "进度仪表盘", [=] { return new Dashboard(id, style, number, QString(), QString()); },
            [](QWidget *w) {
                for (int tab = 0; tab < 5; ++tab)
                    static_cast<Dashboard *>(w)->onTabChanged(tab);
            } };
        windows << Window { "编辑订单", [=] { return new newOrderForm(id, QStringLiteral("edit")); }, {} };
        windows << Window { "工序管理", [=] { return new ZgyManager(id, style, number); }, {} };
        windows << Window { "登记和统计", [=] { return new progressForm(id, style, number); }, {} };
        windows << Window { "回收站", [] { return new TrashBinDialog; }, {} };
    }
    if (UserStore::current().permissions().canCreateOrder)
        windows << Window { "复制订单", [=] { return new newOrderForm(id, QStringLiteral("add")); }, {} };
    windows << Window { "裁床管理", [=] { return new cutForm(id, style, number, QString(), QString()); }, {} };
    windows << Window { "扎号二维码", [=] { return new printerform(id); },
        [](QWidget *w) {
            // The labels arrive in a print preview, closed unprinted.
            auto *form = static_cast<printerform *>(w);
            auto *poll = new QTimer(form);
            QObject::connect(poll, &QTimer::timeout, form, [form, poll] {
                if (form->preview() && form->preview()->isVisible()) {
                    poll->stop();
                    form->preview()->reject();
                }
            });
            poll->start(20);
            form->requestCuttingForPrint();
        } };

    for (const Window &window : qAsConst(windows)) {
        // The main window's recent-order page reads its list again on a tick
        // of its own once the list changed (an earlier window may have added
        // an order): it catches up first, so that only this window's
        // requests are counted.
        historyForm::instance()->historyList();
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        UiSeam::clearRecords();
        m_proxy->clearRequests();
        // Some windows close themselves (label printing, once its preview
        // is gone).
        QPointer<QWidget> w = window.make();
        const bool ended = settle(w, window.load ? [&] { window.load(w); } : std::function<void()>());
        delete w.data();
        QVERIFY2(ended, qPrintable(window.name));
        QVERIFY2(refusals().isEmpty(), qPrintable(window.name + QStringLiteral(": ") + refusals().join(" | ")));

        int asked = 0;
        for (const TestServer::Request &request : m_proxy->requests()) {
            if (request.method != QLatin1String("POST"))
                continue; // the message centre's GET
            QVERIFY2(!Service::limitsFor(request.path).changesData,
                qPrintable(window.name + QStringLiteral(" wrote on opening: ") + request.path));
            const QJsonObject reply = standinPostRaw(m_standin->port(), request.path, request.body,
                { { QStringLiteral("username"), request.header(QStringLiteral("username")) },
                    { QStringLiteral("password"), request.header(QStringLiteral("password")) } });
            QVERIFY2(!reply.value(QStringLiteral("message")).toString().contains(kNoRight),
                qPrintable(window.name + QStringLiteral(": ") + request.path));
            ++asked;
        }
        QVERIFY2((asked > 0) == window.asksOnOpening, qPrintable(window.name));
    }
}

TESS_TEST_MAIN(TestE2eRoles)
#include "tst_e2e_roles.moc"
