// Every endpoint the client calls, answered with every fault a broken network
// or a broken service can produce. For each: no crash, no window left
// disabled, and a message the user can act on.
//
// A window that calls a new endpoint adds one row to endpoints() below: the
// method and path, and how a user opens the window and makes it send.

#include "loginform.h"
#include "mainview.h"
#include "testenv.h"
#include "testserver.h"
#include "updatewindow.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/restartprogram.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "cutting/jggcutpreviewdialog.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "platform/credentialstore.h"
#include "processes/zgymanager.h"
#include "wages/monthsettleform.h"
#include "progress/progressform.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

class FaultSweep;

namespace {

const QString kPhone = QStringLiteral("13800000001");
const QString kTyped = QStringLiteral("secret-pass1");

// Short limits for the sweep: three attempts of 400 ms each.
const int kTimeoutMs = 400;
const int kRetries = 2;
// A reply that comes, but only after the client gave up on it.
const int kLateMs = 900;

struct Endpoint
{
    QString method;
    QString path;
    bool loggedIn; // sent by a logged-in user (credentials, main window held)
    // Opens the window as the user does; returns the window that must be as
    // usable after the request as before it.
    std::function<QWidget *(FaultSweep &)> open;
    // Makes the window send the request, as the user does.
    std::function<void(FaultSweep &)> send;
};

struct Fault
{
    const char *name;
    std::function<TestServer::Reply()> reply;
};

QJsonObject goodLogin()
{
    const QJsonObject user { { "_id", "u-1" }, { "wxphone", kPhone }, { "name", "张三" }, { "belong_name", "一号工厂" },
        { "belong_id", "f-1" }, { "openid", "open-1" }, { "wximg", "" }, { "permissions", QJsonArray { "超级管理员" } },
        { "password", "session-token" } };
    return QJsonObject { { "status", 1 }, { "message", "" }, { "data", user } };
}

QJsonObject factoryAccounts()
{
    auto account = [](const char *name, const char *id, bool active) {
        return QJsonObject { { "belong_name", name }, { "belong_id", id }, { "openid", "open-1" },
            { "isactive", active } };
    };
    return TestServer::ok(QJsonArray { account("一号工厂", "f-1", true), account("二号工厂", "f-2", false) });
}

// Every key of the envelope and of a record in it, each of the wrong kind.
QByteArray wrongTypes(const char *status)
{
    return QByteArray("{\"status\":") + status
        + ",\"message\":7,\"msg\":[],\"data\":{\"_id\":[1],\"wxphone\":{},\"password\":5,\"name\":true,"
          "\"permissions\":\"all\",\"markArray\":3,\"gynameArray\":{},\"favoriteOrders\":\"x\","
          "\"ordertabledata\":{},\"tabledatacut\":\"x\",\"maxBundle\":[]},"
          "\"type\":[],\"allCount\":{},\"offset\":\"x\",\"company\":5}";
}

const QList<Fault> &faults()
{
    static const QList<Fault> list {
        { "connection dropped", [] { return TestServer::Reply::dropped(); } },
        { "no answer in time", [] { return TestServer::Reply::slow(kLateMs, TestServer::ok(QJsonArray())); } },
        { "HTTP 500", [] { return TestServer::Reply::error(500); } },
        { "not JSON", [] { return TestServer::Reply::raw("<html><h1>502 Bad Gateway</h1></html>"); } },
        { "empty body", [] { return TestServer::Reply::raw(""); } },
        { "JSON array", [] { return TestServer::Reply::raw("[{\"status\":1}]"); } },
        { "wrong types, status 1", [] { return TestServer::Reply::raw(wrongTypes("1")); } },
        { "wrong types, status as text", [] { return TestServer::Reply::raw(wrongTypes("\"1\"")); } },
        { "refusal without message", [] { return TestServer::Reply::raw("{\"status\":0}"); } },
        { "50 MB body", [] { return TestServer::Reply::huge(50LL * 1000 * 1000); } },
        { "gzip bomb", [] { return TestServer::Reply::gzipBomb(1LL << 30); } },
        { "1,000,000-character message",
            [] {
                const QString message = QStringLiteral("<h1>拒绝</h1><img src='file:///etc/passwd'>")
                    + QString(1000000, QLatin1Char('x'));
                return TestServer::Reply::json(TestServer::refused(message));
            } },
    };
    return list;
}

} // namespace

class FaultSweep : public QObject
{
    Q_OBJECT

public:
    TestServer server;
    MemoryCredentialStore credentials;
    std::unique_ptr<loginForm> login;
    std::unique_ptr<allOrderForm> orders;
    std::unique_ptr<cutForm> cutting;
    std::unique_ptr<jggCutPreviewDialog> preview;
    std::unique_ptr<progressForm> progress;

    // The rows: every endpoint the client calls today.
    static QList<Endpoint> endpoints()
    {
        return {
            { "POST", "/admin/login", false, [](FaultSweep &s) { return s.loginWindow(); },
                [](FaultSweep &s) { s.typeAndLogin(); } },
            // Sent right after a good login, while the main window opens.
            { "POST", "/admin/userbyopenid", false,
                [](FaultSweep &s) -> QWidget * {
                    s.server.scriptJson("POST", "/admin/login", goodLogin());
                    s.loginWindow();
                    return mainView::instance();
                },
                [](FaultSweep &s) { s.typeAndLogin(); } },
            { "POST", "/admin/getorderlist", true, [](FaultSweep &s) { return s.orderPage(); },
                [](FaultSweep &s) { s.orders->switchUpdate(); } },
            { "POST", "/admin/searchorder", true, [](FaultSweep &s) { return s.orderPage(); },
                [](FaultSweep &s) {
                    s.orders->ui->search->setText(QStringLiteral("款7"));
                    QTest::mouseClick(s.orders->ui->btnOrderSearch, Qt::LeftButton);
                } },
            // The cutting form asks for both by itself 100 ms after it opens;
            // the other one is answered well, so the message comes from the row's.
            { "POST", "/admin/getcuttinglist", true,
                [](FaultSweep &s) {
                    s.server.scriptJson("POST", "/admin/getcuttingstats", TestServer::ok(QJsonObject()));
                    return s.cuttingForm();
                },
                [](FaultSweep &) {} },
            { "POST", "/admin/getcuttingstats", true,
                [](FaultSweep &s) {
                    s.server.scriptJson("POST", "/admin/getcuttinglist", TestServer::ok(QJsonArray()));
                    return s.cuttingForm();
                },
                [](FaultSweep &) {} },
            // The grid preview's "确认添加" with generated bundles.
            { "POST", "/admin/addcutting", true, [](FaultSweep &s) { return s.cuttingPreview(); },
                [](FaultSweep &s) { QTest::mouseClick(s.preview->ui->pushButton_addCut, Qt::LeftButton); } },
            // The order list's row menu on a loaded row, confirmed.
            { "POST", "/admin/setlockstatus", true, [](FaultSweep &s) { return s.orderPageWithRow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    s.orders->lockAll();
                } },
            { "POST", "/admin/setordercompleted", true, [](FaultSweep &s) { return s.orderPageWithRow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    s.orders->setOrderComplete();
                } },
            { "POST", "/admin/refreshorderprogress", true, [](FaultSweep &s) { return s.orderPageWithRow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    s.orders->refreshOrderProgress();
                } },
            { "POST", "/admin/removeorder", true, [](FaultSweep &s) { return s.orderPageWithRow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    UiSeam::setNextAnswer(true);
                    s.orders->tableDelRow();
                } },
            // The order's registrations ask for page 1 by themselves 50 ms after they open.
            { "POST", "/admin/getzgylistpaged", true,
                [](FaultSweep &s) {
                    s.progress = std::make_unique<progressForm>(
                        QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
                    s.progress->show();
                    return s.progress.get();
                },
                [](FaultSweep &) {} },
            // The login window's factory chooser, after a login: another
            // factory, confirmed.
            { "POST", "/admin/cloneuserifneed", false, [](FaultSweep &s) { return s.loggedInLoginWindow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    auto *chooser = s.login->findChild<QComboBox *>("comboBox_factory");
                    chooser->setFocus();
                    QTest::keyClick(chooser, Qt::Key_Down);
                    UiSeam::clearRecords(); // the question
                } },
            // "重置密码", confirmed, the panel filled, "确认".
            { "POST", "/miniapps/updateuser", false, [](FaultSweep &s) { return s.loggedInLoginWindow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    for (QPushButton *b : s.login->findChildren<QPushButton *>()) {
                        if (b->text() == QStringLiteral("重置密码"))
                            QTest::mouseClick(b, Qt::LeftButton);
                    }
                    UiSeam::clearRecords(); // the question
                    s.login->findChild<QLineEdit *>("lineEdit_oldPassword")->setText(kTyped);
                    s.login->findChild<QLineEdit *>("lineEdit_newPassword")->setText(QStringLiteral("newpass1"));
                    s.login->findChild<QLineEdit *>("lineEdit_newPassword2")->setText(QStringLiteral("newpass1"));
                    QTest::mouseClick(s.login->findChild<QPushButton *>("pushButton_confirm"), Qt::LeftButton);
                } },
            // The process editor reads the order again after a good save.
            { "POST", "/admin/getorderinfo", true,
                [](FaultSweep &s) {
                    s.server.script("POST", "/admin/getorderinfo",
                        { TestServer::Reply::json(processOrder()), faults().at(s.currentFault).reply() });
                    return s.processEditor();
                },
                [](FaultSweep &s) {
                    s.server.scriptJson("POST", "/admin/updateorder", TestServer::ok());
                    s.clickProcessSave();
                } },
            { "POST", "/admin/updateorder", true,
                [](FaultSweep &s) {
                    s.server.scriptJson("POST", "/admin/getorderinfo", processOrder());
                    return s.processEditor();
                },
                [](FaultSweep &s) { s.clickProcessSave(); } },
            // "查询统计" on the monthly wage page once its first query is in.
            { "POST", "/admin/getmonthsalarytotal", true, [](FaultSweep &s) { return s.wagePage(true); },
                [](FaultSweep &s) {
                    s.server.script("POST", "/admin/getmonthsalarytotal", { faults().at(s.currentFault).reply() });
                    for (QPushButton *b : s.wages->findChildren<QPushButton *>()) {
                        if (b->text() == QStringLiteral("查询统计"))
                            QTest::mouseClick(b, Qt::LeftButton);
                    }
                } },
            // "全部结算" on a page with one worker, confirmed.
            { "POST", "/admin/settlerecords", true, [](FaultSweep &s) { return s.wagePage(true); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    for (QPushButton *b : s.wages->findChildren<QPushButton *>()) {
                        if (b->text() == QStringLiteral("全部结算"))
                            QTest::mouseClick(b, Qt::LeftButton);
                    }
                    UiSeam::clearRecords(); // the question
                } },
            // The tray's "检查更新" window, its button.
            { "GET", "/upgrade/getlatestupgrade", false, [](FaultSweep &s) { return s.updatePage(); },
                [](FaultSweep &) { QTest::mouseClick(updateWindow::instance()->checkButton(), Qt::LeftButton); } },
            // The installer the feed names, once the user accepted the update.
            { "GET", "/upgrade/installer", false,
                [](FaultSweep &s) {
                    const QJsonObject entry { { "latestVersion", "99.0" },
                        { "downloadUrl", s.server.baseUrl() + "/upgrade/installer" },
                        { "sha256", QString(64, QLatin1Char('a')) }, { "size", 4096 } };
                    s.server.scriptJson("GET", "/upgrade/getlatestupgrade",
                        QJsonObject { { "updates", QJsonObject { { "linux", entry } } } });
                    return s.updatePage();
                },
                [](FaultSweep &) {
                    UiSeam::setNextAnswer(true);
                    QTest::mouseClick(updateWindow::instance()->checkButton(), Qt::LeftButton);
                } },
        };
    }

    QWidget *loginWindow()
    {
        login = std::make_unique<loginForm>();
        login->show();
        return login.get();
    }

    void typeAndLogin()
    {
        login->findChild<QLineEdit *>("lineEdit_phone")->setText(kPhone);
        login->findChild<QLineEdit *>("lineEdit_password")->setText(kTyped);
        QTest::mouseClick(login->findChild<QPushButton *>("pushButton_login"), Qt::LeftButton);
    }

    // The login window of a user who has logged in (with two factories).
    QWidget *loggedInLoginWindow()
    {
        server.scriptJson("POST", "/admin/login", goodLogin());
        server.scriptJson("POST", "/admin/userbyopenid", factoryAccounts());
        loginWindow();
        typeAndLogin();
        auto *chooser = login->findChild<QComboBox *>("comboBox_factory");
        if (!QTest::qWaitFor([&] { return login->isLoggedIn() && chooser->count() == 2; }, 5000))
            return nullptr;
        // Until the success card is closed, the window waits on it.
        if (!QTest::qWaitFor([&] { return !QApplication::activeModalWidget() && login->isEnabled(); }, 5000))
            return nullptr;
        UiSeam::clearRecords();
        return login.get();
    }

    QWidget *cuttingForm()
    {
        cutting = std::make_unique<cutForm>("m-1", "款7", "D-007", "100", "1:1");
        cutting->show();
        return cutting.get();
    }

    // The grid preview of one order with two bundles.
    QWidget *cuttingPreview()
    {
        preview = std::make_unique<jggCutPreviewDialog>(QStringLiteral("m-1"), QStringLiteral("款7"),
            QStringLiteral("D-007"), mainView::instance());
        preview->show();
        preview->startPreview({ QStringLiteral("黑") }, { QStringLiteral("S"), QStringLiteral("M") },
            { QStringLiteral("10"), QStringLiteral("20") }, QStringLiteral("1"), QString(), QString(), false);
        return preview.get();
    }

    // The process editor of one order, loaded and ready.
    QWidget *processEditor()
    {
        SetInidate("zgyManager/stepGuide", "false");
        processes = std::make_unique<ZgyManager>(
            QStringLiteral("o-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"), mainView::instance());
        processes->show();
        [&] {
            QTRY_VERIFY(processes->isLoaded());
            QTRY_VERIFY(processes->isEnabled());
        }();
        server.clearRequests();
        UiSeam::clearRecords();
        return processes.get();
    }

    void clickProcessSave()
    {
        for (QPushButton *b : processes->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("确定保存"))
                QTest::mouseClick(b, Qt::LeftButton);
        }
    }

    static QJsonObject processOrder()
    {
        const QJsonObject process { { "zgyname", "车缝" }, { "measure", "计件方式" }, { "price", "1" },
            { "multiprices", QJsonArray() } };
        return TestServer::ok(QJsonObject { { "_id", "o-1" }, { "bcpgy", QJsonArray() },
            { "cpgf", QJsonArray { process } }, { "cpgy", QJsonArray() } });
    }

    // The monthly wage page; loaded with one worker when `loaded`.
    QWidget *wagePage(bool loaded)
    {
        SetInidate("monthSettleForm/stepGuide", "false");
        if (loaded) {
            const QJsonObject row { { "_id", "w-1" }, { "name", "赵小红" }, { "unsettledAmount", 5 } };
            server.scriptJson("POST", "/admin/getmonthsalarytotal", TestServer::ok(QJsonArray { row }));
        }
        wages = std::make_unique<monthSettleForm>();
        wages->show();
        if (loaded) {
            const bool ready = QTest::qWaitFor(
                [&] { return server.count("/admin/getmonthsalarytotal") >= 1 && wages->isEnabled(); }, 5000);
            if (!ready)
                return nullptr;
            server.clearRequests();
            UiSeam::clearRecords();
        }
        return wages.get();
    }

    QWidget *updatePage()
    {
        updateWindow::instance()->show();
        return updateWindow::instance();
    }

    allOrderForm *orderPage()
    {
        orders = std::make_unique<allOrderForm>();
        orders->resize(1280, 720);
        orders->show();
        return orders.get();
    }

    // The order list showing one order, its row current.
    allOrderForm *orderPageWithRow()
    {
        orderPage();
        const QJsonObject row { { "_id", "oid-1" }, { "id", "NO-1" }, { "style", "款1" }, { "num", 10 } };
        orders->fillOrderTable(QString::fromUtf8(QJsonDocument(TestServer::ok(QJsonArray { row },
            { { "type", "SUCCESS" }, { "allCount", 1 }, { "offset", 0 } })).toJson()));
        orders->ui->tableWidget->setCurrentCell(0, 2);
        return orders.get();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sweep_data();
    void sweep();

private:
    std::unique_ptr<ZgyManager> processes;
    std::unique_ptr<monthSettleForm> wages;
    int currentFault = 0;
    QTimer m_cardCloser;
};

void FaultSweep::initTestCase()
{
    qputenv("TESSALOOM_SERVICE_URL", server.baseUrl().toUtf8());
    QString error;
    QVERIFY2(initServiceAddresses(&error), qPrintable(error));
    CredentialStore::setCurrent(&credentials);
    settingsFilePath = TestEnv::home() + "/tessaloom.ini";
    Service::setTestLimits(kTimeoutMs, kRetries);
    mainView::instance()->resize(1280, 720);

    // The success card of a good login is modal: close it as the user does.
    m_cardCloser.setInterval(20);
    connect(&m_cardCloser, &QTimer::timeout, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible()) {
                if (auto *ok = w->findChild<QPushButton *>("OkButton"))
                    ok->click();
            }
        }
    });
    m_cardCloser.start();
}

void FaultSweep::init()
{
    server.clear();
    UiSeam::clearRecords();
    credentials.clear();
    SetInidate("LOGIN/PHONE", "");
    UserStore::current().reset();
}

void FaultSweep::cleanup()
{
    // Each case starts on fresh connections, as after a network fault.
    AeaQt::HttpClient::instance()->manager()->clearConnectionCache();
    login.reset();
    orders.reset();
    cutting.reset();
    progress.reset();
    clearRestartRequest();
    processes.reset();
    wages.reset();
    preview.reset();
    mainView::instance()->hide();
    UserStore::current().reset();
}

void FaultSweep::cleanupTestCase()
{
    Service::setTestLimits(-1, -1);
    CredentialStore::setCurrent(nullptr);
}

void FaultSweep::sweep_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<int>("fault");
    const QList<Endpoint> rows = endpoints();
    for (int e = 0; e < rows.size(); ++e) {
        for (int f = 0; f < faults().size(); ++f)
            QTest::addRow("%s %s: %s", qPrintable(rows[e].method), qPrintable(rows[e].path), faults()[f].name)
                << e << f;
    }
}

void FaultSweep::sweep()
{
    QFETCH(int, endpoint);
    QFETCH(int, fault);
    const Endpoint row = endpoints().at(endpoint);
    server.script(row.method, row.path, { faults().at(fault).reply() });
    if (row.loggedIn) {
        UserStore &user = UserStore::current();
        user.isLoggedIn = true;
        user._id = QStringLiteral("u-1");
        user.password = QStringLiteral("session-token");
        user.belong_id = QStringLiteral("f-1");
        user.permissionTexts = QJsonArray { QStringLiteral("超级管理员") };
        mainView::instance()->show();
    }

    currentFault = fault;
    QPointer<QWidget> window = row.open(*this);
    QVERIFY(window);
    // The controls a user can use before the request, to find them usable after it.
    // (A table's own corner button follows the table, which shows its
    // empty row disabled by design.)
    QList<QPointer<QWidget>> usable;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        bool inView = false;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            inView |= qobject_cast<QAbstractItemView *>(p) != nullptr;
        if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isEnabled() && !inView)
            usable << w;
    }
    QVERIFY(!usable.isEmpty());

    QElapsedTimer clock;
    clock.start();
    row.send(*this);

    // Settled: the request was sent, every attempt has ended, the server
    // answers nothing more and the user has been told (or, for a reply that
    // reads as done when it leaves a login, the program starts again).
    AeaQt::HttpClient *client = AeaQt::HttpClient::instance();
    QTRY_VERIFY_WITH_TIMEOUT(server.count(row.path) >= 1 && client->requestsInFlight() == 0 && server.idle()
            && (!UiSeam::boxes().isEmpty() || restartRequested()),
        10000);
    QCoreApplication::processEvents();
    QVERIFY2(clock.elapsed() < 10000, "the client took too long to give up");

    // A message the user can act on: some text, of a length a box can show.
    const QList<UiSeam::BoxRecord> shown = UiSeam::boxes();
    for (const UiSeam::BoxRecord &box : shown) {
        QVERIFY2(!box.text.trimmed().isEmpty(), qPrintable(box.kind + QStringLiteral(" without text: ") + box.title));
        QVERIFY2(box.text.size() <= MessageBoxStyle::maxShownChars, qPrintable(box.kind + ": text too long"));
    }

    // Nothing left disabled.
    QVERIFY(window);
    QVERIFY(window->isEnabled());
    QVERIFY(mainView::instance()->isEnabled());
    for (const QPointer<QWidget> &w : usable) {
        if (w)
            QVERIFY2(w->isEnabled(),
                qPrintable(QStringLiteral("%1 %2 in %3 left disabled")
                               .arg(QLatin1String(w->metaObject()->className()), w->objectName(),
                                   QLatin1String(w->parentWidget()->metaObject()->className()))));
    }
    if (row.path == QLatin1String("/admin/login")) {
        // The login form comes back as it was: ready for the next try.
        QVERIFY(!UserStore::current().isLoggedIn);
        QCOMPARE(login->findChild<QPushButton *>("pushButton_login")->text(), QStringLiteral("登录"));
    }
}

TESS_TEST_MAIN(FaultSweep)

#include "tst_faultsweep.moc"
