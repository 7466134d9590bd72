// The login, the order list, the cutting form, the process editor, the wage
// page and the update check under every fault (see faultsweep.h).
//
// A window of these areas that calls a new endpoint adds one row to
// endpoints() below: the method and path, and how a user opens the window and
// makes it send.

#include "faultsweep.h"
#include "loginform.h"
#include "mainview.h"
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
#include "progress/progressform.h"
#include "wages/monthsettleform.h"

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

} // namespace

class FaultSweep : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;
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
                    s.harness.server.scriptJson("POST", "/admin/login", goodLogin());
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
                    s.harness.server.scriptJson("POST", "/admin/getcuttingstats", TestServer::ok(QJsonObject()));
                    return s.cuttingForm();
                },
                [](FaultSweep &) {} },
            { "POST", "/admin/getcuttingstats", true,
                [](FaultSweep &s) {
                    s.harness.server.scriptJson("POST", "/admin/getcuttinglist", TestServer::ok(QJsonArray()));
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
                    s.orders->orderTable->lockAll();
                } },
            { "POST", "/admin/setordercompleted", true, [](FaultSweep &s) { return s.orderPageWithRow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    s.orders->orderTable->setOrderComplete();
                } },
            { "POST", "/admin/refreshorderprogress", true, [](FaultSweep &s) { return s.orderPageWithRow(); },
                [](FaultSweep &s) {
                    UiSeam::setNextAnswer(true);
                    s.orders->orderTable->refreshOrderProgress();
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
                    s.harness.server.script("POST", "/admin/getorderinfo",
                        { TestServer::Reply::json(processOrder()), s.harness.currentReply() });
                    return s.processEditor();
                },
                [](FaultSweep &s) {
                    s.harness.server.scriptJson("POST", "/admin/updateorder", TestServer::ok());
                    s.clickProcessSave();
                } },
            { "POST", "/admin/updateorder", true,
                [](FaultSweep &s) {
                    s.harness.server.scriptJson("POST", "/admin/getorderinfo", processOrder());
                    return s.processEditor();
                },
                [](FaultSweep &s) { s.clickProcessSave(); } },
            // "查询统计" on the monthly wage page once its first query is in.
            { "POST", "/admin/getmonthsalarytotal", true, [](FaultSweep &s) { return s.wagePage(true); },
                [](FaultSweep &s) {
                    s.harness.server.script("POST", "/admin/getmonthsalarytotal", { s.harness.currentReply() });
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
                        { "downloadUrl", s.harness.server.baseUrl() + "/upgrade/installer" },
                        { "sha256", QString(64, QLatin1Char('a')) }, { "size", 4096 } };
                    s.harness.server.scriptJson("GET", "/upgrade/getlatestupgrade",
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
        if (!QTest::qWaitFor([&] { return login->isLoggedIn() && chooser->count() == 2; }, 30000))
            return nullptr;
        // Until the success card is closed, the window waits on it.
        if (!QTest::qWaitFor([&] { return !QApplication::activeModalWidget() && login->isEnabled(); }, 30000))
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
        preview = std::make_unique<jggCutPreviewDialog>(
            QStringLiteral("m-1"), QStringLiteral("款7"), QStringLiteral("D-007"), mainView::instance());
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
                [&] { return server.count("/admin/getmonthsalarytotal") >= 1 && wages->isEnabled(); }, 30000);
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
        orders->fillOrderTable(QString::fromUtf8(QJsonDocument(
            TestServer::ok(QJsonArray { row }, { { "type", "SUCCESS" }, { "allCount", 1 }, { "offset", 0 } }))
                                                     .toJson()));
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

    QList<SweepRow> rows();
};

void FaultSweep::initTestCase()
{
    harness.initHarness();
}

void FaultSweep::init()
{
    harness.resetHarness();
}

void FaultSweep::cleanup()
{
    login.reset();
    orders.reset();
    cutting.reset();
    progress.reset();
    processes.reset();
    wages.reset();
    preview.reset();
    harness.cleanupHarness();
}

void FaultSweep::cleanupTestCase()
{
    harness.finishHarness();
}

QList<SweepRow> FaultSweep::rows()
{
    QList<SweepRow> list;
    for (const Endpoint &e : endpoints()) {
        SweepRow row { e.method, e.path, e.loggedIn, [this, e] { return e.open(*this); },
            [this, e] { e.send(*this); } };
        if (e.path == QLatin1String("/admin/login")) {
            // The login form comes back as it was: ready for the next try.
            row.check = [this] {
                if (UserStore::current().isLoggedIn)
                    return QStringLiteral("logged in after a failed login");
                const QString text = login->findChild<QPushButton *>("pushButton_login")->text();
                return text == QStringLiteral("登录") ? QString() : QStringLiteral("login button reads ") + text;
            };
        }
        row.retried = e.path != QLatin1String("/upgrade/installer");
        row.untimed = e.path == QLatin1String("/upgrade/installer");
        // The wage page's query ends at its time-out, which it tells itself.
        row.timeoutEnds = e.path == QLatin1String("/admin/getmonthsalarytotal");
        list << row;
    }
    return list;
}

void FaultSweep::sweep_data()
{
    FaultSweepHarness::addRows(rows());
}

void FaultSweep::sweep()
{
    QFETCH(int, row);
    QFETCH(int, fault);
    harness.runRow(rows().at(row), fault);
}

TESS_TEST_MAIN(FaultSweep)

#include "tst_faultsweep.moc"
