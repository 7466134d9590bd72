// A factory's large figures (amounts of a million, six-digit quantities,
// ten-digit order numbers, whole dates) in the windows that show them, on a
// 1366 x 768 screen in the program's own look: none is cut short ("1000…"),
// neither in a table's figure columns nor in a label or button.

#include "app/mainview.h"
#include "common/userstore.h"
#include "common/windowhelpers.h"
#include "common/zgytable.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "progress/progressform.h"
#include "registrations/allzgyform.h"
#include "registrations/zgyrecordlistdialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/allwageform.h"
#include "wages/batchbonusdialog.h"
#include "wages/monthsettleform.h"
#include "wages/wageform.h"

#include "base/settings.h"
#include "common/zgycolumns.h"
#include "fixtures.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

const QRect kScreen(0, 0, 1366, 768);

// One registration with the widest figures a factory sees.
QJsonObject registration(int n)
{
    return QJsonObject { { "_id", QStringLiteral("z-%1").arg(n) }, { "mainid", "o-1" },
        { "orderid", QStringLiteral("17972382%1").arg(n % 100, 2, 10, QLatin1Char('0')) }, { "style", "连衣裙-2404" },
        { "batch", "12" }, { "measure", n % 2 ? "计件方式" : "计时方式" }, { "work", "欧阳晓明" },
        { "gyname", "半成品工艺" }, { "zgyname", "裁片检验" }, { "bundle", QString::number(1000 + n) },
        { "size", "XXXL" }, { "colour", "卡其" }, { "price", n % 2 ? "12.345678" : "" },
        { "num", n % 2 ? "99999" : "1" }, { "duration", n % 2 ? "" : "1000.5" }, { "wage", n % 2 ? "" : "999.99" },
        { "sumup", "" }, { "desc", "返工" }, { "date", "2026-12-16 16:24:50" }, { "settled", n % 3 == 0 } };
}

QJsonArray registrations(int count)
{
    QJsonArray rows;
    for (int n = 1; n <= count; ++n)
        rows.append(registration(n));
    return rows;
}

const QList<int> kZgyFigures { ZgyColumn::Date, ZgyColumn::Order, ZgyColumn::Bundle, ZgyColumn::Price, ZgyColumn::Num,
    ZgyColumn::Duration, ZgyColumn::Wage, ZgyColumn::Amount, ZgyColumn::Settled };

// What the window shows that holds a figure and is cut: labels and buttons
// with a digit in their text, outside tables and lists.
QStringList cutFigures(QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        bool inView = false;
        for (QWidget *up = w->parentWidget(); up && up != window && !inView; up = up->parentWidget())
            inView = qobject_cast<QAbstractItemView *>(up) != nullptr;
        if (inView)
            continue;
        auto *label = qobject_cast<QLabel *>(w);
        if (label && label->wordWrap())
            continue;
        const QString text = w->property("text").toString();
        if (!text.contains(QRegularExpression(QStringLiteral("\\d"))))
            continue;
        const QString why = TestHelpers::cutText(w);
        if (!why.isEmpty())
            cut << why;
    }
    return cut;
}

// A window that opens maximised gets what a maximised window has on the
// screen (the offscreen platform maximises to its own 800 x 600 screen).
void maximise(QWidget *window)
{
    if (!(window->windowState() & Qt::WindowMaximized))
        return;
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(kScreen.adjusted(0, 30, 0, 0));
    TestHelpers::drainEvents();
}

} // namespace

class TestWholeFigures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void registrationTables_data();
    void registrationTables();
    void registrationSearchTotals();
    void olderWagePageTotals();
    void batchBonusCount();
    void monthlyWageFigures();
    void exportDates();

private:
    TestServer server;
    std::unique_ptr<TestHelpers::ProgramLook> look;
};

void TestWholeFigures::initTestCase()
{
    TestOpener::installApp();
    serviceBaseUrl = server.baseUrl();
    setScreenAreaForTests(kScreen);
    fitEveryWindowToScreen();
    Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
    for (const char *key : { "allOrderForm/stepGuide", "monthSettleForm/stepGuide" })
        SetInidate(QLatin1String(key), QStringLiteral("false"));
    look = std::make_unique<TestHelpers::ProgramLook>();
    QVERIFY(look->loaded());
}

void TestWholeFigures::init()
{
    server.clear();
    // Every column shown, as a new user has them.
    for (const QString &k : zgyColumnKeys())
        SetInidate(k, QStringLiteral("1"));
    server.scriptJson("POST", "/admin/getorderlist", TestServer::ok(QJsonArray(), { { "allCount", 0 } }));
    server.scriptJson("POST", "/admin/findzgylistbyordermake",
        TestServer::ok(registrations(20), { { "type", "SUCCESS" }, { "allCount", 123456 }, { "offset", 0 } }));
    server.scriptJson("POST", "/admin/getzgylistpaged",
        TestServer::ok(registrations(100),
            { { "total", 123456 }, { "limit", 100 }, { "num", "999999" }, { "content", "S:1 M:2" },
                { "allcuttingnum", "99999" }, { "actualnum", 999999 }, { "progress", 40 }, { "sumTotalNum", 9999999 },
                { "sumTotalIncome", 12345678.9 } }));
    server.scriptJson("POST", "/admin/getzgylist", TestServer::ok(registrations(60)));
}

void TestWholeFigures::cleanup()
{
    QTRY_VERIFY(TestHelpers::nothingInFlight());
}

void TestWholeFigures::registrationTables_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("登记管理, in the main window") << "main window";
    QTest::newRow("订单登记管理") << "progressForm";
    QTest::newRow("登记记录 of a process") << "ZgyRecordListDialog";
}

// Every figure column of the table is whole, its header too, and so is
// every figure around the table.
void TestWholeFigures::registrationTables()
{
    QFETCH(QString, window);
    std::unique_ptr<QWidget> shown;
    QTableView *table = nullptr;
    QList<int> figures = kZgyFigures;
    if (window == QLatin1String("main window")) {
        auto *view = new mainView;
        shown.reset(view);
        view->show();
        maximise(view);
        view->setGeometry(kScreen.adjusted(0, 30, 0, 0));
        view->selectPage(QStringLiteral("登记管理"));
        allZgyForm *page = allZgyForm::instance();
        QTRY_VERIFY(page->findChild<ZgyTable *>()->showingRows());
        table = page->findChild<ZgyTable *>();
    } else if (window == QLatin1String("progressForm")) {
        shown = std::make_unique<progressForm>(
            QStringLiteral("o-1"), QStringLiteral("连衣裙-2404"), QStringLiteral("1797238263"));
        shown->show();
        maximise(shown.get());
        table = shown->findChild<ZgyTable *>();
        QTRY_VERIFY(static_cast<ZgyTable *>(table)->showingRows());
    } else {
        shown = std::make_unique<ZgyRecordListDialog>(QStringLiteral("o-1"), QStringLiteral("裁片检验"),
            QStringLiteral("全部"), QStringLiteral("连衣裙-2404"), QStringLiteral("1797238263"));
        shown->show();
        table = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTRY_COMPARE(table->model()->rowCount(), 60);
        // 扎号, 单价, 时薪, 时长, 数量, 总价, 登记日期.
        figures = { 0, 5, 6, 7, 8, 9, 11 };
    }
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    QVERIFY2(kScreen.contains(shown->frameGeometry()),
        qPrintable(QStringLiteral("%1 x %2").arg(shown->frameGeometry().width()).arg(shown->frameGeometry().height())));
    QVERIFY(table->model()->rowCount() >= 20);
    QStringList cut = TestHelpers::cutCells(table, figures);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.mid(0, 6).join(QStringLiteral("; "))));
    cut = cutFigures(shown.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// 登记管理's search totals, a factory's year of registrations.
void TestWholeFigures::registrationSearchTotals()
{
    server.scriptJson("POST", "/admin/searchzgy",
        TestServer::ok(registrations(20),
            { { "type", "SEARCH" }, { "allCount", 123456 }, { "limit", 20 }, { "offset", 0 }, { "allnum", 99999999 },
                { "allprice", 123456789.5 } }));
    mainView view;
    view.show();
    view.setGeometry(kScreen.adjusted(0, 30, 0, 0));
    view.selectPage(QStringLiteral("登记管理"));
    allZgyForm *page = allZgyForm::instance();
    QTRY_VERIFY(page->findChild<ZgyTable *>()->showingRows());
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    page->ui->lineEdit_Search->setText(QStringLiteral("欧阳晓明"));
    QTest::mouseClick(page->ui->pushButton_Search, Qt::LeftButton);
    auto *totals = page->findChild<QLabel *>(QStringLiteral("labelCount"));
    QTRY_VERIFY(totals->isVisible());
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    QVERIFY2(totals->text().contains(QStringLiteral("123456789.50")), qPrintable(totals->text()));
    const QStringList cut = cutFigures(&view);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// The older wage page: its month and day totals over the staff list, and
// the chosen worker's totals over the registrations.
void TestWholeFigures::olderWagePageTotals()
{
    QJsonArray staff;
    for (int i = 0; i < 30; ++i)
        staff.append(QJsonObject { { "_id", QStringLiteral("w-%1").arg(i) },
            { "name", QStringLiteral("欧阳晓明%1").arg(i) }, { "totalTodaySalary", 99999.99 },
            { "totalMonthlySalary", 1234567.89 }, { "totalUnsettled", 1234567.89 } });
    server.scriptJson("POST", "/admin/getuserwagelist", TestServer::ok(staff, { { "queryTime", 1741000000 } }));
    server.scriptJson("POST", "/admin/getuserzgybydate",
        TestServer::ok(registrations(50), { { "type", "SUCCESS" }, { "allCount", 50 }, { "offset", 0 } }));
    allWageForm page;
    page.show();
    maximise(&page);
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    auto *totals = page.findChild<QLabel *>(QStringLiteral("labelCount"));
    QVERIFY(totals);
    QTRY_VERIFY(totals->isVisible());
    TestHelpers::drainEvents();
    QVERIFY(kScreen.contains(page.frameGeometry()));
    const QStringList cut = cutFigures(&page);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// "已选" with every one of a large factory's workers ticked.
void TestWholeFigures::batchBonusCount()
{
    QJsonArray staff;
    for (int i = 0; i < 1000; ++i)
        staff.append(
            QJsonObject { { "_id", QStringLiteral("w-%1").arg(i) }, { "name", QStringLiteral("员工%1").arg(i) } });
    BatchBonusDialog dialog(staff, QStringLiteral("2026-12-01"), QStringLiteral("2026-12-31"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(TestHelpers::buttonByText(&dialog, QStringLiteral("全选/取消")), Qt::LeftButton);
    auto *count = dialog.findChild<QLabel *>(QStringLiteral("selectedLabel"));
    QTRY_COMPARE(count->text(), QStringLiteral("已选：1000 / 1000 人"));
    TestHelpers::drainEvents();
    QVERIFY(kScreen.contains(dialog.frameGeometry()));
    const QStringList cut = cutFigures(&dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// The monthly wage page's totals and its workers' figures at a large
// factory's size.
void TestWholeFigures::monthlyWageFigures()
{
    QJsonArray workers;
    for (int i = 0; i < 30; ++i)
        workers.append(QJsonObject { { "_id", QStringLiteral("w-%1").arg(i) },
            { "name", QStringLiteral("欧阳晓明%1").arg(i) }, { "zgyname", "裁片检验" }, { "totalNum", 999999 },
            { "totalSumup", 1234567.89 }, { "settledNum", 499999 }, { "settledAmount", 617283.94 },
            { "unsettledNum", 500000 }, { "unsettledAmount", 617283.95 }, { "unsettledCount", 1 } });
    server.scriptJson("POST", "/admin/getmonthsalarytotal",
        TestServer::ok(workers,
            { { "queryTime", 1700000000 },
                { "stats",
                    QJsonObject { { "settledAmount", 18518518.2 }, { "settledNum", 14999970 },
                        { "unsettledAmount", 18518518.5 }, { "unsettledNum", 15000000 } } } }));
    monthSettleForm page;
    page.show();
    maximise(&page);
    QTRY_VERIFY(page.isEnabled());
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_COMPARE(table->rowCount(), 30);
    QList<int> all;
    for (int c = 0; c < table->columnCount(); ++c)
        all << c;
    QStringList cut = TestHelpers::cutCells(table, all);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.mid(0, 6).join(QStringLiteral("; "))));
    // The totals arrived.
    QStringList labels;
    for (QLabel *l : page.findChildren<QLabel *>())
        labels << l->text();
    QVERIFY2(labels.join(QLatin1Char('|')).contains(QStringLiteral("18518518.20")), qPrintable(labels.join('|')));
    cut = cutFigures(&page);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// The all-staff export's two dates, as wide as their longest date.
void TestWholeFigures::exportDates()
{
    wageForm window;
    window.dateEdit_from->setDate(QDate(2026, 12, 28));
    window.dateEdit_end->setDate(QDate(2026, 12, 31));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestHelpers::drainEvents();
    QCOMPARE(window.dateEdit_end->text(), QStringLiteral("2026-12-31"));
    const QStringList cut = cutFigures(&window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

TESS_TEST_MAIN(TestWholeFigures)
#include "tst_wholefigures.moc"
