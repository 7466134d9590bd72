// Every top-level window of the program, filled from the demo factory, lies
// within a 1366 x 768 screen, frame included; content that cannot fit
// scrolls instead of pushing the window off the screen.

#include "aboutusdialog.h"
#include "base/clock.h"
#include "base/settings.h"
#include "common/consumablesdialog.h"
#include "common/getlistdialog.h"
#include "common/guidedialog.h"
#include "common/rowscroller.h"
#include "common/searchinputdialog.h"
#include "common/selectzgyitemshow.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowhelpers.h"
#include "cutting/addcutdialog.h"
#include "cutting/batchcutdialog.h"
#include "cutting/bundledialogs.h"
#include "cutting/bundleprogressdialog.h"
#include "cutting/cutform.h"
#include "cutting/cutregisterdialog.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/jggcutpreviewdialog.h"
#include "cutting/layercutdialog.h"
#include "cutting/layerruledialog.h"
#include "cutting/newbatchcutdialog.h"
#include "cutting/numruledialog.h"
#include "downloader.h"
#include "loginform.h"
#include "mainview.h"
#include "messages/messageform.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "orders/orderdetaildialog.h"
#include "orders/orderimporter.h"
#include "orders/qrcodeform.h"
#include "orders/trashbindialog.h"
#include "previewshown.h"
#include "printing/labelprintchoice.h"
#include "printing/printerform.h"
#include "processes/gydialog.h"
#include "processes/processclipboard.h"
#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"
#include "processes/zgymanager.h"
#include "progress/batcheditzgydialog.h"
#include "progress/batchregisterdialog.h"
#include "progress/dashboard.h"
#include "progress/processstatsdialog.h"
#include "progress/progressform.h"
#include "progress/zgydetaildialog.h"
#include "qrcodepwdform.h"
#include "registrations/allzgyform.h"
#include "registrations/editregist.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "registrations/zgyrecordlistdialog.h"
#include "staff/newfakeuser.h"
#include "staff/usereditform.h"
#include "staff/userform.h"
#include "staff/usertrashdialog.h"
#include "standinprocess.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "updatewindow.h"
#include "wages/allwageform.h"
#include "wages/batchbonusdialog.h"
#include "wages/bonusdialog.h"
#include "wages/employeedetaildialog.h"
#include "wages/monthsettleform.h"
#include "wages/ordersettlementform.h"
#include "wages/settlementconfirmstatusdialog.h"
#include "wages/settlementdetail.h"
#include "wages/settlementrecord.h"
#include "wages/wageform.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

const QRect kScreen(0, 0, 1366, 768);

using Factory = std::function<QWidget *()>;

struct Demo
{
    QString orderId; // _id
    QString number;
    QString style;
    QString workerId;
    QString workerName;
    QString registrationId; // corrected once, so its windows show every group
};
Demo g_demo;

// The window's first loads are in: the timers it starts as it opens have
// fired (most windows ask for their data 50 or 100 ms after they open), so
// those requests are out, and then every request has had its reply and the
// layouts the replies asked for have run. Waiting for no request in flight
// alone passes at once, before a delayed first load is even sent.
bool firstLoadsIn(const QPointer<QWidget> &window)
{
    TestHelpers::letTimersFire(150);
    const bool in = QTest::qWaitFor([&window] { return !window || TestHelpers::requestsInFlight() == 0; }, 30000);
    TestHelpers::drainEvents();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(Factory)

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyWindowFitsTheScreen_data();
    void everyWindowFitsTheScreen();
    void everyControlInViewOnceTheDataArrived_data();
    void everyControlInViewOnceTheDataArrived();
    void aWindowThatGrowsWithItsDataStaysOnTheScreen();
    void theShopCardFitsTheScreen_data();
    void theShopCardFitsTheScreen();
    void wideWindowsKeepTheirTableInView_data();
    void wideWindowsKeepTheirTableInView();
    void textsWholeOnceTheDataArrived_data();
    void textsWholeOnceTheDataArrived();
    void toursPointAtTheControlsTheyName_data();
    void toursPointAtTheControlsTheyName();

private:
    std::unique_ptr<StandinProcess> standin;
};

void TestWindowFit::initTestCase()
{
    TestOpener::installApp();
    setScreenAreaForTests(kScreen);
    fitEveryWindowToScreen();
    SetInidate("newOrderForm/stepGuide", "false");
    SetInidate("printerform/stepGuide", "false");
    // The help pages that run modally at a first opening have been read.
    for (const char *key : { "jggCutAddDialog/showGuide", "layerCutDialog/showGuide" })
        SetInidate(QLatin1String(key), QStringLiteral("false"));

    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->signIn();
    QVERIFY2(login.ok, QJsonDocument(login.reply).toJson().constData());

    // The demo order with registrations, and a worker of the factory.
    const QJsonObject orders = standin->post("/admin/getorderlist",
        QJsonObject { { "belong_id", login.belongId }, { "limit", 50 }, { "offset", 0 } }, login.userId, login.token);
    for (const QJsonValue &v : orders.value("data").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("style").toString().startsWith(QStringLiteral("牛仔裤"))) {
            g_demo.orderId = o.value("_id").toString();
            g_demo.number = o.value("id").toString();
            g_demo.style = o.value("style").toString();
        }
    }
    QVERIFY2(!g_demo.orderId.isEmpty(), QJsonDocument(orders).toJson().left(1000).constData());
    const QJsonObject staff = standin->post("/admin/getuserlist",
        QJsonObject { { "belong_id", login.belongId }, { "limit", 50 }, { "offset", 0 } }, login.userId, login.token);
    const QJsonArray members = staff.value("data").toArray();
    QVERIFY(!members.isEmpty());
    g_demo.workerId = members.last().toObject().value("_id").toString();
    g_demo.workerName = members.last().toObject().value("name").toString();

    const QJsonObject registrations = standin->post(
        "/admin/findzgylistbyordermake", QJsonObject { { "limit", 20 }, { "offset", 0 } }, login.userId, login.token);
    for (const QJsonValue &v : registrations.value("data").toArray()) {
        const QJsonObject r = v.toObject();
        QJsonObject correction { { "_id", r.value("_id").toString() }, { "updatereason", QStringLiteral("核对数量") } };
        for (const char *key : { "num", "price", "duration", "wage", "sumup" })
            correction.insert(QLatin1String(key), r.value(QLatin1String(key)).toVariant().toString());
        const QJsonObject corrected = standin->post("/admin/updatezgy", correction, login.userId, login.token);
        if (corrected.value("status").toInt() == 1) {
            g_demo.registrationId = r.value("_id").toString();
            break;
        }
    }
    QVERIFY2(!g_demo.registrationId.isEmpty(), QJsonDocument(registrations).toJson().left(1000).constData());
}

void TestWindowFit::cleanup()
{
    UiSeam::clearRecords();
}

namespace {

// The label printing window as the user works in it: its preview, which runs
// modally once the labels are in (see onWhatTheUserSees).
QWidget *labelPreview(const QString &orderId)
{
    auto *form = new printerform(orderId);
    form->setProperty("tessTestPreview", true);
    return form;
}

// One row per top-level window of the program, filled from the demo factory.
void addEveryWindow()
{
    QTest::addColumn<Factory>("make");
    const Demo &d = g_demo;
    const QString from = Clock::today().addMonths(-2).toString("yyyy-MM-dd");
    const QString to = Clock::today().toString("yyyy-MM-dd");
    const QJsonArray grid { QJsonObject { { "colour", "白" }, { "S", "10" }, { "M", "20" } } };
    const QJsonObject bundle { { "_id", "b-1" }, { "bundle", "1" }, { "size", "M" }, { "colour", "白" },
        { "num", "10" }, { "mainid", d.orderId } };

    // Lists and pages of the main window.
    QTest::newRow("main window") << Factory([] { return new mainView; });
    // The main window's other pages, where the side bar leaves them less room
    // than a window of their own has (the wage pages are windows of their
    // own, listed below). One main window for all of them: it keeps the
    // pages that live once per program.
    for (const char *page : { "我的订单", "新增订单", "登记管理", "我的员工" }) {
        const QString text = QString::fromUtf8(page);
        QTest::newRow(QByteArray("main window, ") + page) << Factory([text] {
            static mainView *view = new mainView;
            view->setProperty("tessTestKeep", true);
            view->selectPage(text);
            return view;
        });
    }
    QTest::newRow("login") << Factory([] { return new loginForm; });
    QTest::newRow("home list") << Factory([] { return new historyForm; });
    QTest::newRow("order list") << Factory([] { return new allOrderForm; });
    QTest::newRow("registration list") << Factory([] { return new allZgyForm; });
    QTest::newRow("staff") << Factory([] { return new userForm; });
    QTest::newRow("monthly wages") << Factory([] { return new monthSettleForm; });
    QTest::newRow("older wages") << Factory([] { return new allWageForm; });
    QTest::newRow("all-staff export") << Factory([] { return new wageForm; });
    QTest::newRow("messages") << Factory([] { return new MessageForm; });
    QTest::newRow("update") << Factory([] {
        updateWindow *w = updateWindow::instance(); // one per program: hidden, not deleted
        w->setProperty("tessTestKeep", true);
        return w;
    });
    QTest::newRow("update download") << Factory([] { return new Downloader; });
    QTest::newRow("about") << Factory([] { return new aboutUsDialog; });
    QTest::newRow("engineering mode") << Factory([] { return new debugDialog; });
    QTest::newRow("reset-password QR") << Factory([] { return new qrcodePwdForm(QStringLiteral("https://x/1")); });

    // One order's windows.
    QTest::newRow("new order") << Factory([] { return new newOrderForm(QString(), QStringLiteral("new")); });
    QTest::newRow("edit order") << Factory([d] { return new newOrderForm(d.orderId, QStringLiteral("edit")); });
    QTest::newRow("order quantities") << Factory([grid] { return new orderDetailDialog(grid); });
    QTest::newRow("order import") << Factory([] { return new OrderImporter; });
    QTest::newRow("order QR") << Factory([d] { return new qrcodeForm(d.number); });
    QTest::newRow("recycle bin") << Factory([] { return new TrashBinDialog; });
    QTest::newRow("staff recycle bin") << Factory([] { return new UserTrashDialog; });
    QTest::newRow("processes") << Factory([d] { return new ZgyManager(d.orderId, d.style, d.number); });
    QTest::newRow("process") << Factory([] { return new gyDialog(nullptr, QStringLiteral("增加工序"), false); });
    QTest::newRow("process templates") << Factory([] { return new ProcessTemplateListDialog(QJsonArray()); });
    QTest::newRow("process template") << Factory([] { return new ProcessTemplateEditDialog(0, QJsonObject()); });
    QTest::newRow("clipboard processes") << Factory(
        [] { return new ClipboardProcessViewDialog(QStringLiteral("平车\t0.5")); });
    QTest::newRow("cutting") << Factory(
        [d] { return new cutForm(d.orderId, d.style, d.number, QStringLiteral("100"), QString()); });
    QTest::newRow("bundle") << Factory([bundle] { return new bundleDetailDialog(bundle, nullptr); });
    QTest::newRow("add bundle") << Factory([d] { return new addCutDialog(d.orderId); });
    QTest::newRow("batch cutting") << Factory([d] { return new batchCutDialog(d.orderId, d.style, d.number); });
    QTest::newRow("new batch cutting") << Factory([d] { return new newBatchCutDialog(d.orderId, d.style, d.number); });
    QTest::newRow("layer cutting") << Factory([d] { return new layerCutDialog(d.orderId, d.style, d.number); });
    QTest::newRow("layer rule") << Factory([] { return new LayerRuleDialog; });
    QTest::newRow("number rule") << Factory([] { return new NumRuleDialog; });
    QTest::newRow("ratio cutting") << Factory([d] { return new jggCutAddDialog(d.orderId, d.style, d.number); });
    QTest::newRow("ratio preview") << Factory([d] { return new jggCutPreviewDialog(d.orderId, d.style, d.number); });
    QTest::newRow("cut registration") << Factory([d] {
        return new cutRegisterDialog(d.orderId, d.style, d.number, QStringLiteral("1"), QStringLiteral("100"));
    });
    QTest::newRow("bundle progress") << Factory(
        [d] { return new BundleProgressDialog(d.orderId, QStringLiteral("1"), d.style, d.number); });
    QTest::newRow("label printing") << Factory([d] { return new printerform(d.orderId); });
    QTest::newRow("label print preview") << Factory([d] { return labelPreview(d.orderId); });
    QTest::newRow("label choice") << Factory([] { return new LabelPrintChoiceDialog(9, 3, 6, {}, nullptr); });
    QTest::newRow("order registrations") << Factory([d] { return new progressForm(d.orderId, d.style, d.number); });
    QTest::newRow("batch registration") << Factory(
        [d] { return new BatchRegisterDialog(d.number, d.style, d.orderId); });
    QTest::newRow("batch edit") << Factory(
        [d] { return new BatchEditZgyDialog({ QStringLiteral("r-1") }, d.orderId); });
    QTest::newRow("registration") << Factory([d] { return new editRegist(d.registrationId); });
    QTest::newRow("registration detail") << Factory([d] { return new ZgyRecordDetailDialog(d.registrationId); });
    QTest::newRow("registrations of a process") << Factory(
        [d] { return new ZgyRecordListDialog(d.orderId, QStringLiteral("平车"), QString(), d.style, d.number); });
    QTest::newRow("columns") << Factory([] { return new selectZgyItemShow; });
    QTest::newRow("dashboard") << Factory(
        [d] { return new Dashboard(d.orderId, d.style, d.number, QStringLiteral("100"), QString()); });
    QTest::newRow("dashboard, comparison") << Factory([d] {
        auto *board = new Dashboard(d.orderId, d.style, d.number, QStringLiteral("100"), QString());
        board->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(Dashboard::ComparisonTab);
        return board;
    });
    QTest::newRow("process bundles") << Factory(
        [d] { return new ZgyBundleDetailDialog(d.orderId, d.style, d.number, QStringLiteral("平车")); });
    QTest::newRow("process detail") << Factory(
        [d] { return new ZgyDetailDialog(d.orderId, d.style, d.number, QStringLiteral("平车")); });

    // Staff and wages.
    QTest::newRow("staff member") << Factory([d] { return new userEditForm(d.workerId); });
    QTest::newRow("virtual staff") << Factory([] { return new newFakeUser; });
    QTest::newRow("process statistics") << Factory(
        [d, from, to] { return new ProcessStatsDialog(d.workerId, d.workerName, from, to); });
    QTest::newRow("worker registrations")
        << Factory([d, from, to] { return new EmployeeDetailDialog(d.workerId, d.workerName, from, to); });
    QTest::newRow("bonus") << Factory([d, from, to] { return new BonusDialog(d.workerId, d.workerName, from, to); });
    QTest::newRow("batch bonus") << Factory([d, from, to] {
        return new BatchBonusDialog(
            QJsonArray { QJsonObject { { "_id", d.workerId }, { "name", d.workerName } } }, from, to);
    });
    QTest::newRow("settlement by order") << Factory([] { return new OrderSettlementForm; });
    QTest::newRow("settlements") << Factory([] { return new SettlementRecord; });
    QTest::newRow("settlement") << Factory([] { return new SettlementDetail(QStringLiteral("s-1")); });
    QTest::newRow("settled orders") << Factory([d] {
        const SettledOrder order = SettledOrder::fromJson(
            QJsonObject { { "id", d.number }, { "batch", "1" }, { "style", d.style }, { "actualnum", 100 },
                { "progress", 80 }, { "work", d.workerName }, { "time", "2026-05-14 10:30:00" }, { "desc", "" } });
        return new SettlementordersDialog({ order }, nullptr);
    });
    QTest::newRow("settled registrations") << Factory([d] {
        const QJsonObject record { { "_id", "z-1" }, { "orderid", d.number }, { "batch", "1" }, { "style", d.style },
            { "zgyname", "平车" }, { "colour", "白" }, { "size", "M" }, { "bundle", "1" }, { "num", "20" },
            { "price", "0.5" }, { "income", 10 }, { "date", "2026-05-14 10:30:00" } };
        const QJsonObject group { { "orderid", d.number }, { "batch", "1" }, { "style", d.style },
            { "zgyname", "平车" }, { "price", "0.5" }, { "totalNum", 20 }, { "totalIncome", 10 } };
        return new SettlementrecordsDialog(
            SettlementWorker::fromJson(QJsonObject { { "workname", d.workerName }, { "totalNum", 20 },
                { "totalIncome", 10 }, { "workGroups", QJsonArray { group } }, { "records", QJsonArray { record } } }),
            nullptr);
    });
    QTest::newRow("settlement confirmations")
        << Factory([] { return new SettlementConfirmStatusDialog(QStringLiteral("s-1")); });

    // Shared dialogs.
    QTest::newRow("preset list") << Factory(
        [] { return new getListDialog(nullptr, QStringLiteral("尺码"), QStringLiteral("输入尺码")); });
    QTest::newRow("search") << Factory([] { return new SearchInputDialog(0); });
    QTest::newRow("consumables") << Factory([] { return Consumables::makeDialog(); });
    QTest::newRow("guide") << Factory(
        [] { return new GuideDialog(QStringLiteral("<p>提示</p>"), QStringLiteral("GUIDE/TEST")); });
}

} // namespace

void TestWindowFit::everyWindowFitsTheScreen_data()
{
    addEveryWindow();
}

void TestWindowFit::everyWindowFitsTheScreen()
{
    QFETCH(Factory, make);
    QPointer<QWidget> window = make();
    QVERIFY(window);
    window->show();
    // Its loads are in (the reply may make it grow).
    QVERIFY(firstLoadsIn(window));
    QVERIFY2(window, "the window closed itself");
    const QRect frame = window->frameGeometry();
    QVERIFY2(kScreen.contains(frame),
        qPrintable(QStringLiteral("%1 at %2,%3 %4 x %5")
                       .arg(QString::fromLatin1(window->metaObject()->className()))
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())));
    if (window->property("tessTestKeep").toBool())
        window->hide();
    else
        delete window.data();
}

void TestWindowFit::aWindowThatGrowsWithItsDataStaysOnTheScreen()
{
    // A window whose table's columns arrive after it is shown, wider and
    // taller than the screen: it stays on the screen and its content scrolls.
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    auto *label = new QLabel(QStringLiteral("加载中..."));
    layout->addWidget(label);
    window->show();
    QVERIFY(kScreen.contains(window->frameGeometry()));
    label->setMinimumSize(1700, 900);
    QTRY_VERIFY(window->findChild<QScrollArea *>());
    QTRY_VERIFY(kScreen.contains(window->frameGeometry()));
    QCOMPARE(label->window(), window.get());
    QVERIFY(label->isVisible());
}

void TestWindowFit::theShopCardFitsTheScreen_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("room"); // for the whole card (560 x 760 or what its texts need) and a 320 px code
    // 1366 x 768 less a 40 px task bar, and a title bar the window manager
    // adds: the card is shorter, not scrolled, and its code stays square.
    QTest::newRow("1366 x 768, task bar") << QRect(0, 0, 1366, 728) << false;
    QTest::newRow("1920 x 1080, task bar") << QRect(0, 0, 1920, 1040) << true;
    QTest::newRow("2560 x 1440") << QRect(0, 0, 2560, 1440) << true;
}

void TestWindowFit::theShopCardFitsTheScreen()
{
    QFETCH(QRect, screen);
    QFETCH(bool, room);
    setScreenAreaForTests(screen);
    const auto screenBack = qScopeGuard([] { setScreenAreaForTests(kScreen); });
    const TestHelpers::ProgramLook look;
    QVERIFY(look.loaded());
    std::unique_ptr<QDialog> card(Consumables::makeDialog());
    card->show();
    TestHelpers::drainEvents();
    QVERIFY2(card->height() + 36 <= screen.height(), qPrintable(QString::number(card->height())));
    QVERIFY(!card->findChild<QScrollArea *>(QStringLiteral("screenFitScroll")));
    auto *code = card->findChild<QLabel *>(QStringLiteral("shopCode"));
    QVERIFY(code);
    QCOMPARE(code->width(), code->height());
    QCOMPARE(card->width(), 560);
    if (room) {
        QCOMPARE(code->width(), 320);
        QCOMPARE(card->height(), qMax(760, card->layout()->totalMinimumSize().height()));
    } else {
        QVERIFY(card->height() < 760);
        QVERIFY(code->width() >= 200);
    }
    // Every part whole inside the card, none squeezed under its own height.
    for (QWidget *w : card->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->parentWidget() == nullptr)
            continue;
        const QRect at(w->mapTo(card.get(), QPoint(0, 0)), w->size());
        QVERIFY2(
            card->rect().contains(at), qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(),
            qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
    }
}

namespace {

// A window that opens maximised gets what a maximised window has on `screen`
// (the offscreen platform maximises to its own 800 x 600 screen).
void maximiseOn(QWidget *window, const QRect &screen)
{
    if (!(window->windowState() & Qt::WindowMaximized))
        return;
    const QMargins frame(window->geometry().left() - window->frameGeometry().left(),
        window->geometry().top() - window->frameGeometry().top(),
        window->frameGeometry().right() - window->geometry().right(),
        window->frameGeometry().bottom() - window->geometry().bottom());
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(screen.marginsRemoved(frame));
    TestHelpers::drainEvents();
}

// Runs check on the window the user works in: the window itself, or for the
// label printing window its preview, which runs modally once the labels are
// in (the check runs inside that loop); the preview is then left with
// "未打印/取消" and the form goes.
void onWhatTheUserSees(QPointer<QWidget> &window, const std::function<void(QWidget *)> &check)
{
    auto *form = qobject_cast<printerform *>(window.data());
    if (!form || !form->property("tessTestPreview").toBool()) {
        check(window);
        return;
    }
    bool previewShown = false;
    UiSeam::setNextAnswer(false);
    whenPreviewShown(form, [&](QPrintPreviewDialog *preview) {
        const auto close = qScopeGuard([guarded = QPointer<QPrintPreviewDialog>(preview)] {
            if (guarded)
                guarded->reject();
        });
        previewShown = true;
        check(preview);
    });
    form->requestCuttingForPrint();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 60000);
    QVERIFY2(previewShown, "the preview never showed");
}

// The part of w its parents leave in view, in w's coordinates.
QRect partInView(QWidget *w)
{
    QRect seen = w->rect();
    QPoint offset;
    // Up to the window: a window with a parent (a dialog's preview) is not
    // cut by that parent.
    for (QWidget *child = w, *up = w->parentWidget(); up && !child->isWindow(); child = up, up = up->parentWidget()) {
        offset += child->pos();
        seen = seen.intersected(up->rect().translated(-offset));
    }
    return seen;
}

// Inside a table, a list or a scrolling page, whose content scrolls by design.
bool inScrollingContent(QWidget *w, QWidget *window)
{
    for (QWidget *up = w->parentWidget(); up && up != window; up = up->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(up);
        if (area && !qobject_cast<RowScroller *>(area) && area->objectName() != QLatin1String("screenFitScroll"))
            return true;
    }
    return false;
}

} // namespace

void TestWindowFit::wideWindowsKeepTheirTableInView_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QRect>("screen");
    const Demo &d = g_demo;
    const Factory cutting([d] { return new cutForm(d.orderId, d.style, d.number, QStringLiteral("100"), QString()); });
    const Factory registrations([d] { return new progressForm(d.orderId, d.style, d.number); });
    // An office screen, a laptop's, and one with a side panel taking a third of it.
    for (const QRect &screen : { QRect(0, 0, 1600, 1000), kScreen, QRect(0, 0, 1024, 768) }) {
        const QByteArray wide = QByteArray::number(screen.width());
        QTest::newRow("cutting " + wide) << cutting << QStringLiteral("scrollArea") << screen;
        QTest::newRow("order registrations " + wide) << registrations << QStringLiteral("tableWidget") << screen;
    }
}

void TestWindowFit::wideWindowsKeepTheirTableInView()
{
    // Their tool rows are wider than a small screen: the rows scroll on their
    // own, the window as a whole does not, so the table stays in view.
    QFETCH(Factory, make);
    QFETCH(QString, table);
    QFETCH(QRect, screen);
    setScreenAreaForTests(screen);
    // The program's own font and style sheet make them as wide as users see them.
    const TestHelpers::ProgramLook look;
    QVERIFY(look.loaded());
    const auto screenBack = qScopeGuard([] { setScreenAreaForTests(kScreen); });
    std::unique_ptr<QWidget> window(make());
    window->show();
    // The registrations ask for their first page a moment after they open;
    // its totals widen their tool row, which must still fit.
    QVERIFY(firstLoadsIn(window.get()));
    if (auto *summary = window->findChild<QLabel *>(QStringLiteral("labelName")))
        QTRY_VERIFY(summary->text().startsWith(QStringLiteral("实裁：")));
    TestHelpers::drainEvents();
    QVERIFY(screen.contains(window->frameGeometry()));
    QVERIFY(!window->findChild<QScrollArea *>(QStringLiteral("screenFitScroll")));

    QWidget *content = window->findChild<QWidget *>(table);
    QVERIFY(content);
    const QRect shown(content->mapTo(window.get(), QPoint(0, 0)), content->size());
    QVERIFY2(window->rect().contains(shown),
        qPrintable(QStringLiteral("%1,%2 %3 x %4 in %5 x %6")
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(window->width())
                       .arg(window->height())));
    QVERIFY2(shown.height() >= window->height() / 3, qPrintable(QString::number(shown.height())));

    // Where the screen has the room, the window opens wide enough for its
    // rows: none of them scrolls.
    if (screen.width() >= 1600) {
        if (window->windowState() & Qt::WindowMaximized) {
            // These windows open maximised, and the offscreen platform
            // maximises to its own 800 x 600 screen: give the window what a
            // maximised window has on the screen stood in for.
            const QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                window->geometry().top() - window->frameGeometry().top(),
                window->frameGeometry().right() - window->geometry().right(),
                window->frameGeometry().bottom() - window->geometry().bottom());
            window->setWindowState(Qt::WindowNoState);
            window->setGeometry(screen.marginsRemoved(frame));
            TestHelpers::drainEvents();
            QCOMPARE(window->frameGeometry().width(), screen.width());
        }
        for (RowScroller *row : window->findChildren<RowScroller *>())
            QVERIFY2(!row->horizontalScrollBar()->isVisible(),
                qPrintable(QStringLiteral("%1 needs %2 of %3 px")
                               .arg(row->objectName())
                               .arg(row->widget()->minimumSizeHint().width())
                               .arg(row->viewport()->width())));
    }

    // Every button of the window is either on it or in a row that scrolls.
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(window.get()))
            continue;
        const QRect at(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        if (window->rect().contains(at))
            continue;
        QWidget *up = b->parentWidget();
        while (up && !qobject_cast<RowScroller *>(up))
            up = up->parentWidget();
        QVERIFY2(up, qPrintable(b->text()));
    }
}

void TestWindowFit::textsWholeOnceTheDataArrived_data()
{
    QTest::addColumn<Factory>("make");
    const Demo &d = g_demo;
    QTest::newRow("main window, home list") << Factory([] { return new mainView; });
    QTest::newRow("order registrations") << Factory([d] { return new progressForm(d.orderId, d.style, d.number); });
    QTest::newRow("cutting") << Factory(
        [d] { return new cutForm(d.orderId, d.style, d.number, QStringLiteral("100"), QString()); });
}

void TestWindowFit::textsWholeOnceTheDataArrived()
{
    // On 1366 x 768, once the data are in (their texts widen labels and
    // rows), every label, button and input of the window is whole in view:
    // none cut at the right edge of a row or of the window, no label with a
    // line cut off or its text cut short. Only tables, lists and pages
    // scroll their content.
    QFETCH(Factory, make);
    const TestHelpers::ProgramLook look;
    QVERIFY(look.loaded());
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(firstLoadsIn(window.get()));
    if (auto *summary = window->findChild<QLabel *>(QStringLiteral("labelName")))
        QTRY_VERIFY(summary->text().startsWith(QStringLiteral("实裁：")));
    if (auto *stats = window->findChild<QLabel *>(QStringLiteral("label_printStats")))
        QTRY_VERIFY(stats->isVisibleTo(window.get()));
    TestHelpers::drainEvents();
    maximiseOn(window.get(), kScreen);
    QVERIFY(kScreen.contains(window->frameGeometry()));

    int looked = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w);
        if (!control || !w->isVisibleTo(window.get()) || w->size().isEmpty() || inScrollingContent(w, window.get()))
            continue;
        ++looked;
        const QString what = QStringLiteral("%1 \"%2\" %3")
                                 .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                     w->property("text").toString());
        const QRect seen = partInView(w);
        QVERIFY2(seen == w->rect(),
            qPrintable(QStringLiteral("%1: %2 x %3 of %4 x %5 in view")
                           .arg(what)
                           .arg(seen.width())
                           .arg(seen.height())
                           .arg(w->width())
                           .arg(w->height())));
        // Nor cut short: the demo's texts fit the screen whole.
        if (auto *label = qobject_cast<QLabel *>(w))
            QVERIFY2(!label->text().endsWith(QChar(0x2026)), qPrintable(what));
        if (qobject_cast<QLabel *>(w) && w->hasHeightForWidth())
            QVERIFY2(w->height() >= w->heightForWidth(w->width()),
                qPrintable(QStringLiteral("%1: %2 px high, its lines need %3")
                               .arg(what)
                               .arg(w->height())
                               .arg(w->heightForWidth(w->width()))));
    }
    QVERIFY(looked > 10);
}

namespace {

// Inside a table or a list, whose cells scroll by design.
bool inItemView(QWidget *w, QWidget *window)
{
    for (QWidget *up = w->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (qobject_cast<QAbstractItemView *>(up))
            return true;
    }
    return false;
}

bool isControl(QWidget *w)
{
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
        || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
        || qobject_cast<QAbstractSlider *>(w);
}

} // namespace

void TestWindowFit::everyControlInViewOnceTheDataArrived_data()
{
    addEveryWindow();
}

void TestWindowFit::everyControlInViewOnceTheDataArrived()
{
    // On 1366 x 768, in the program's own font and style, once the window's
    // data are in, every button and input is whole in view where it stands,
    // without scrolling: neither the window's content nor a row of controls
    // hides one behind a scroll bar (a row too narrow for its controls puts
    // them under each other). Only the cells of tables and lists scroll.
    QFETCH(Factory, make);
    const TestHelpers::ProgramLook look;
    QVERIFY(look.loaded());
    QPointer<QWidget> window = make();
    QVERIFY(window);
    const auto done = qScopeGuard([&window] {
        if (window && window->property("tessTestKeep").toBool())
            window->hide();
        else
            delete window.data();
    });
    window->show();
    QVERIFY(firstLoadsIn(window));
    if (auto *summary = window->findChild<QLabel *>(QStringLiteral("labelName")))
        QTRY_VERIFY(!window || summary->text().startsWith(QStringLiteral("实裁：")));
    QVERIFY2(window, "the window closed itself");

    QStringList hidden;
    QString where;
    onWhatTheUserSees(window, [&](QWidget *seenWindow) {
        TestHelpers::drainEvents();
        maximiseOn(seenWindow, kScreen);
        QVERIFY(kScreen.contains(seenWindow->frameGeometry()));
        where = QStringLiteral("%1 (%2 x %3)")
                    .arg(QString::fromLatin1(seenWindow->metaObject()->className()))
                    .arg(seenWindow->width())
                    .arg(seenWindow->height());
        // A tool bar too narrow for its actions hides the rest behind its "»".
        for (QToolBar *bar : seenWindow->findChildren<QToolBar *>()) {
            if (!bar->isVisibleTo(seenWindow))
                continue;
            for (QAction *action : bar->actions()) {
                QWidget *shown = bar->widgetForAction(action);
                if (!action->isVisible() || !shown || shown->isVisibleTo(seenWindow))
                    continue;
                QStringList names { action->text() };
                for (QAbstractButton *button : shown->findChildren<QAbstractButton *>())
                    names << button->text();
                hidden << QStringLiteral("%1 \"%2\" %3: behind the tool bar's \u00bb")
                              .arg(QString::fromLatin1(shown->metaObject()->className()), shown->objectName(),
                                  names.join(QLatin1Char(' ')).trimmed());
            }
        }
        for (QWidget *w : seenWindow->findChildren<QWidget *>()) {
            if (!isControl(w) || !w->isVisibleTo(seenWindow) || w->size().isEmpty() || inItemView(w, seenWindow))
                continue;
            const QRect seen = partInView(w);
            if (seen == w->rect())
                continue;
            hidden << QStringLiteral("%1 \"%2\" %3: %4 x %5 of %6 x %7 in view")
                          .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                              w->property("text").toString())
                          .arg(seen.width())
                          .arg(seen.height())
                          .arg(w->width())
                          .arg(w->height());
        }
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(where, hidden.join(QStringLiteral("; ")))));
}

void TestWindowFit::toursPointAtTheControlsTheyName_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("pointed"); // per step: the control its pointer touches
    const Demo &d = g_demo;
    QTest::newRow("processes") << Factory([d] { return new ZgyManager(d.orderId, d.style, d.number); })
                               << "zgyManager/stepGuide"
                               << QStringList { "导出", "导入", "保存为模板", "模板管理", "复制工序", "粘贴工序",
                                      "确定保存" };
    QTest::newRow("monthly wages") << Factory([] { return new monthSettleForm; }) << "monthSettleForm/stepGuide"
                                   << QStringList { "日期范围", "查询统计", "全部结算", "结算记录" };
    QTest::newRow("order import") << Factory([] { return new OrderImporter; }) << "orderImporter/stepGuide"
                                  << QStringList { "导出模板", "导入Excel", "提交保存" };
    QTest::newRow("new order") << Factory([] { return new newOrderForm(QString(), QStringLiteral("new")); })
                               << "newOrderForm/stepGuide"
                               << QStringList { "lineEdit_style", "tableWidget_cpgf", "确认提交" };
    QTest::newRow("batch cutting") << Factory([d] { return new newBatchCutDialog(d.orderId, d.style, d.number); })
                                   << "newBatchCutDialog/stepGuide"
                                   << QStringList { "双击选择码数", "双击选择颜色", "tableWidget", "生成预览" };
    QTest::newRow("ratio cutting") << Factory([d] { return new jggCutAddDialog(d.orderId, d.style, d.number); })
                                   << "jggCutAddDialog/stepGuide"
                                   << QStringList { "双击选择码数", "双击选择颜色", "tableWidget",
                                          "仅分包模式使用，填入则按分包预览", "生成预览" };
    QTest::newRow("cutting") << Factory(
        [d] { return new cutForm(d.orderId, d.style, d.number, QStringLiteral("100"), QString()); })
                             << "cutForm/showCutDataGuide" << QStringList { "批量添加扎", "打印菲票二维码" };
    QTest::newRow("order list") << Factory([] {
        auto *list = new allOrderForm;
        list->switchUpdate();
        return list;
    }) << "allOrderForm/stepGuide"
                                << QStringList { "tableWidget" };
    QTest::newRow("staff") << Factory([] { return new userForm; }) << "userForm/stepGuide"
                           << QStringList { "tableWidget" };
    QTest::newRow("label print preview") << Factory([d] { return labelPreview(d.orderId); }) << "printerform/stepGuide"
                                         << QStringList { "comboBox_printType", "确认备注", "开始打印" };
}

void TestWindowFit::toursPointAtTheControlsTheyName()
{
    // On 1366 x 768, in the program's look, once the data are in: each step
    // of a window's tour points at the control it names, not at a
    // neighbour standing where a control hidden off the window would be.
    QFETCH(Factory, make);
    QFETCH(QString, key);
    QFETCH(QStringList, pointed);
    const TestHelpers::ProgramLook look;
    QVERIFY(look.loaded());
    SetInidate(key, QString());
    const auto off = qScopeGuard([key] { SetInidate(key, "false"); });
    QPointer<QWidget> window = make();
    const auto done = qScopeGuard([&window] { delete window.data(); });
    window->show();
    QVERIFY(firstLoadsIn(window));
    StepGuideWalk walk;
    onWhatTheUserSees(window, [&walk](QWidget *seenWindow) {
        maximiseOn(seenWindow, kScreen);
        walk = walkStepGuide(seenWindow);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(walk.finished);
    QVERIFY2(walk.pointed == pointed,
        qPrintable(QStringLiteral("pointed at: %1").arg(walk.pointed.join(QStringLiteral(" | ")))));
}

TESS_TEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
