// A factory's large figures (amounts of a million, six-digit quantities,
// seventeen-digit order numbers, dates with their seconds) in the windows
// that show them, on a 1366 x 768 screen in the program's own look: none is
// cut short ("1000…"), neither in a table's figure columns nor in a label
// or button; and no table's header is cut, text columns' included.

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
#include "progress/batcheditzgydialog.h"
#include "progress/dashboard.h"
#include "progress/processstatsdialog.h"
#include "wages/batchbonusdialog.h"
#include "wages/bonusdialog.h"
#include "wages/employeedetaildialog.h"
#include "records/settlementtypes.h"
#include "wages/monthsettleform.h"
#include "wages/settlementconfirmstatusdialog.h"
#include "wages/settlementdetail.h"
#include "wages/settlementrecord.h"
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

// Opens windows against a scripted server, fills them with large figures and fails when a header,
// a figure cell or a text with digits around the tables is cut. initTestCase() sets up once what
// the tests share: the service address, the screen area, the logged-in user and the program's
// look. init() then resets the server and scripts the common replies before each test, and a test
// that needs further replies scripts them before it creates its window. From there the path is the
// same: show the window, wait until data has arrived and the layout has settled, then measure.
const QRect kScreen(0, 0, 1366, 768);

// One registration with the widest figures a factory sees.
QJsonObject registration(int n)
{
    // Odd n is piece work with price and number, even n is time work with duration and wage, so
    // two neighbouring rows fill all these columns. The order number is 15 fixed digits and n %
    // 100 padded to two: n = 7 gives 17971234567890107, and n = 100 ends in 00 and stays at
    // seventeen digits.
    return QJsonObject { { "_id", QStringLiteral("z-%1").arg(n) }, { "mainid", "o-1" },
        { "orderid", QStringLiteral("179712345678901%1").arg(n % 100, 2, 10, QLatin1Char('0')) },
        { "style", "连衣裙-2404" },
        { "batch", "12" }, { "measure", n % 2 ? "计件方式" : "计时方式" }, { "work", "欧阳晓明" },
        { "gyname", "半成品工艺" }, { "zgyname", "裁片检验" }, { "bundle", QString::number(1000 + n) },
        { "size", "XXXL" }, { "colour", "卡其" }, { "price", n % 2 ? "12.345678" : "" },
        { "num", n % 2 ? "99999" : "1" }, { "duration", n % 2 ? "" : "1000.5" }, { "wage", n % 2 ? "" : "999.99" },
        { "sumup", "" }, { "desc", "返工" }, { "date", "2026-12-16 14:23:05" }, { "settled", n % 3 == 0 } };
}

// Counts from 1, so the ids run from z-1 to z-count; the batch edit case in tablesWhole() builds
// its id list to match.
QJsonArray registrations(int count)
{
    QJsonArray rows;
    for (int n = 1; n <= count; ++n)
        rows.append(registration(n));
    return rows;
}

// Settled workers with their process groups and registrations.
QJsonArray settledWorkers()
{
    QJsonArray groups;
    QJsonArray records;
    for (int i = 0; i < 20; ++i) {
        // Group i and record i share this order number, along with batch, style and process, so
        // each group has a registration that belongs to it.
        const QString order = QStringLiteral("179712345678901%1").arg(i, 2, 10, QLatin1Char('0'));
        groups.append(QJsonObject { { "orderid", order }, { "batch", "12" }, { "style", "连衣裙-2404" },
            { "zgyname", "裁片检验" }, { "price", "12.345678" }, { "totalNum", 999999 }, { "totalIncome", 1234567.89 } });
        records.append(QJsonObject { { "_id", QStringLiteral("z-%1").arg(i) }, { "orderid", order }, { "batch", "12" },
            { "style", "连衣裙-2404" }, { "zgyname", "裁片检验" }, { "colour", "卡其" }, { "size", "XXXL" },
            { "bundle", "1024" }, { "num", "99999" }, { "price", "12.345678" }, { "income", 1234567.89 },
            { "date", "2026-12-16 14:23:05" } });
    }
    QJsonArray workers;
    // Every worker gets the same 20 groups and 20 records, so a window shows full tables whichever
    // worker it picks.
    for (int i = 0; i < 20; ++i)
        workers.append(QJsonObject { { "workname", QStringLiteral("欧阳晓明%1").arg(i) }, { "totalNum", 9999999 },
            { "totalIncome", 12345678.9 }, { "workGroups", groups }, { "records", records } });
    return workers;
}

// The older wage page's replies: 30 workers with large totals, 50
// registrations of the first.
void scriptOlderWagePage(TestServer &server)
{
    QJsonArray staff;
    for (int i = 0; i < 30; ++i)
        staff.append(QJsonObject { { "_id", QStringLiteral("w-%1").arg(i) },
            { "name", QStringLiteral("欧阳晓明%1").arg(i) }, { "totalTodaySalary", 99999.99 },
            { "totalMonthlySalary", 1234567.89 }, { "totalUnsettled", 1234567.89 } });
    server.scriptJson("POST", "/admin/getuserwagelist", TestServer::ok(staff, { { "queryTime", 1741000000 } }));
    // allCount equals the number of rows sent and the offset is 0, so this one reply is the
    // complete list.
    server.scriptJson("POST", "/admin/getuserzgybydate",
        TestServer::ok(registrations(50), { { "type", "SUCCESS" }, { "allCount", 50 }, { "offset", 0 } }));
}

// The monthly wage page's reply: 30 workers with a large factory's figures,
// and the page's totals ("stats") where given.
void scriptMonthlyWages(TestServer &server, const QJsonObject &stats)
{
    // The parts add up to the totals: 499999 + 500000 = 999999 pieces, and 617283.94 + 617283.95 =
    // 1234567.89. Keep that when changing a figure, and change the stats in monthlyWageFigures()
    // with it.
    QJsonArray workers;
    for (int i = 0; i < 30; ++i)
        workers.append(QJsonObject { { "_id", QStringLiteral("w-%1").arg(i) },
            { "name", QStringLiteral("欧阳晓明%1").arg(i) }, { "zgyname", "裁片检验" }, { "totalNum", 999999 },
            { "totalSumup", 1234567.89 }, { "settledNum", 499999 }, { "settledAmount", 617283.94 },
            { "unsettledNum", 500000 }, { "unsettledAmount", 617283.95 }, { "unsettledCount", 1 } });
    QJsonObject extra { { "queryTime", 1700000000 } };
    // Without stats the key is left out altogether; an empty object is not sent in its place.
    if (!stats.isEmpty())
        extra.insert("stats", stats);
    server.scriptJson("POST", "/admin/getmonthsalarytotal", TestServer::ok(workers, extra));
}

// Columns whose cells must be whole in the tables laid out by ZgyColumn. Columns not listed may
// shorten their cells, but their headers are still checked.
const QList<int> kZgyFigures { ZgyColumn::Date, ZgyColumn::Order, ZgyColumn::Bundle, ZgyColumn::Price, ZgyColumn::Num,
    ZgyColumn::Duration, ZgyColumn::Wage, ZgyColumn::Amount, ZgyColumn::Settled };

// What the window shows that holds a figure and is cut: labels and buttons
// with a digit in their text, outside tables and lists.
QStringList cutFigures(QWidget *window)
{
    // Gathers one description for each cut widget, so an empty list means that all is whole and a
    // failing test can print the rest.
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show when the window does, so the pages of a
        // stack or tab that are not in front are passed over, as are widgets without any area.
        if (!w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        // Climbs from the widget towards the window and stops at the first item view. Whatever
        // sits inside a table or list is left to the header and cell checks, where text columns
        // are allowed to shorten.
        bool inView = false;
        for (QWidget *up = w->parentWidget(); up && up != window && !inView; up = up->parentWidget())
            inView = qobject_cast<QAbstractItemView *>(up) != nullptr;
        if (inView)
            continue;
        // A wrapping label carries a long text on to further lines, so it isn't held to a single
        // line here.
        auto *label = qobject_cast<QLabel *>(w);
        if (label && label->wordWrap())
            continue;
        // Reading the property by name covers labels, buttons, line edits and date fields alike. A
        // widget without a text property yields an empty string, which holds no digit and drops
        // out at the next check.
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
    // Has to be called after show(), and does nothing to a window that opened at its own size, so
    // callers can use it without knowing which kind they have.
    if (!(window->windowState() & Qt::WindowMaximized))
        return;
    // The maximised state is dropped first, so that the geometry set next is that of a normal
    // window.
    window->setWindowState(Qt::WindowNoState);
    // The content starts 30 pixels down and measures 1366 x 738, which leaves room for a title bar
    // within the screen.
    window->setGeometry(kScreen.adjusted(0, 30, 0, 0));
    // The resize and the new layout it causes must be through before anything is measured.
    TestHelpers::drainEvents();
}

} // namespace

// One object runs all the tests, so its members last from test to test. The windows belong to the
// test functions and are gone by the time cleanup() runs.
class TestWholeFigures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tablesWhole_data();
    void tablesWhole();
    void registrationSearchTotals();
    void olderWagePageTotals();
    void batchBonusCount();
    void monthlyWageFigures();
    void exportDates();

private:
    // Serves the whole run under one address; only its scripted replies change, in init() and in
    // the tests.
    TestServer server;
    // Held by pointer so that it's created in initTestCase(), after the application has been set
    // up, and stays in force for every test.
    std::unique_ptr<TestHelpers::ProgramLook> look;
};

// The address, the screen area and the login must all be in place before the first window is
// built.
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
    // Widths measured without the program's own look would prove nothing. A failure here makes Qt
    // Test run none of the tests.
    QVERIFY(look->loaded());
}

// Qt Test calls this before each data row too, so each window of tablesWhole() starts from the
// same replies and settings.
void TestWholeFigures::init()
{
    // Comes first, so that replies a previous test scripted for itself are gone before the common
    // ones are added.
    server.clear();
    // Every column shown, as a new user has them.
    for (const QString &k : zgyColumnKeys())
        SetInidate(k, QStringLiteral("1"));
    server.scriptJson("POST", "/admin/getorderlist", TestServer::ok(QJsonArray(), { { "allCount", 0 } }));
    // Only 20 rows are sent, but allCount claims 123456, so a count of six digits gets shown
    // without as many rows.
    server.scriptJson("POST", "/admin/findzgylistbyordermake",
        TestServer::ok(registrations(20), { { "type", "SUCCESS" }, { "allCount", 123456 }, { "offset", 0 } }));
    // The 100 rows fill a page of limit 100 while the total is 123456, which makes 1235 pages, so
    // the page numbers are wide as well.
    server.scriptJson("POST", "/admin/getzgylistpaged",
        TestServer::ok(registrations(100),
            { { "total", 123456 }, { "limit", 100 }, { "num", "999999" }, { "content", "S:1 M:2" },
                { "allcuttingnum", "99999" }, { "actualnum", 999999 }, { "progress", 40 }, { "sumTotalNum", 9999999 },
                { "sumTotalIncome", 12345678.9 } }));
    // The case of ZgyRecordListDialog waits for exactly these 60 rows; change both together.
    server.scriptJson("POST", "/admin/getzgylist", TestServer::ok(registrations(60)));
}

// Waits for requests still open, so that a late one can't reach the server after the next init()
// has changed its replies. This also runs after a failed test.
void TestWholeFigures::cleanup()
{
    QTRY_VERIFY(TestHelpers::nothingInFlight());
}

// The string picks the branch in tablesWhole(). Its last branch has no name check and serves
// BatchEditZgyDialog, so a new row here needs a branch of its own before that one.
void TestWholeFigures::tablesWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("登记管理, in the main window") << "main window";
    QTest::newRow("订单登记管理") << "progressForm";
    QTest::newRow("登记记录 of a process") << "ZgyRecordListDialog";
    QTest::newRow("员工登记明细") << "EmployeeDetailDialog";
    QTest::newRow("older wage page") << "allWageForm";
    QTest::newRow("monthly wage page") << "monthSettleForm";
    QTest::newRow("奖惩管理") << "BonusDialog";
    QTest::newRow("结算记录") << "SettlementRecord";
    QTest::newRow("工序统计 of a worker") << "ProcessStatsDialog";
    QTest::newRow("批量修改") << "BatchEditZgyDialog";
    QTest::newRow("查看结算") << "SettlementDetail";
    QTest::newRow("结算订单信息") << "SettlementordersDialog";
    QTest::newRow("工序明细 of a settled worker") << "SettlementrecordsDialog";
    QTest::newRow("查询确认") << "SettlementConfirmStatusDialog";
    QTest::newRow("dashboard wages") << "Dashboard";
}

// Every header of every table of the window is whole, text columns'
// included, and every figure column is whole; so is every figure around
// the tables.
void TestWholeFigures::tablesWhole()
{
    // Each branch scripts what its window asks for, shows the window, and notes its tables with
    // the columns to check. The measuring itself is done once, after the branches.
    QFETCH(QString, window);
    // Owns the window whichever branch made it. A failed check returns from the function at once,
    // and the window is destroyed then too.
    std::unique_ptr<QWidget> shown;
    // Each table with its figure columns.
    QList<QPair<QTableView *, QList<int>>> tables;
    if (window == QLatin1String("main window")) {
        // The plain pointer is kept beside the owner because selectPage() isn't part of QWidget.
        auto *view = new mainView;
        shown.reset(view);
        view->show();
        maximise(view);
        // Set in any case, since maximise() leaves a window alone that didn't open maximised.
        view->setGeometry(kScreen.adjusted(0, 30, 0, 0));
        view->selectPage(QStringLiteral("登记管理"));
        allZgyForm *page = allZgyForm::instance();
        // The rows arrive with a reply from the server; measuring at once would look at a table
        // without data.
        QTRY_VERIFY(page->findChild<ZgyTable *>()->showingRows());
        tables.append({ page->findChild<ZgyTable *>(), kZgyFigures });
    } else if (window == QLatin1String("progressForm")) {
        shown = std::make_unique<progressForm>(
            QStringLiteral("o-1"), QStringLiteral("连衣裙-2404"), QStringLiteral("1797238263"));
        shown->show();
        maximise(shown.get());
        auto *table = shown->findChild<ZgyTable *>();
        QTRY_VERIFY(table->showingRows());
        tables.append({ table, kZgyFigures });
    } else if (window == QLatin1String("ZgyRecordListDialog")) {
        shown = std::make_unique<ZgyRecordListDialog>(QStringLiteral("o-1"), QStringLiteral("裁片检验"),
            QStringLiteral("全部"), QStringLiteral("连衣裙-2404"), QStringLiteral("1797238263"));
        shown->show();
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTRY_COMPARE(table->model()->rowCount(), 60);
        // 扎号, 单价, 时薪, 时长, 数量, 总价, 登记日期.
        tables.append({ table, { 0, 5, 6, 7, 8, 9, 11 } });
    } else if (window == QLatin1String("EmployeeDetailDialog")) {
        // This dialog needs a reply that init() doesn't script. Its 50 rows are the count waited
        // for below.
        server.scriptJson("POST", "/admin/getuserzgybydate", TestServer::ok(registrations(50), { { "allCount", 50 } }));
        shown = std::make_unique<EmployeeDetailDialog>(
            QStringLiteral("w-1"), QStringLiteral("欧阳晓明"), QStringLiteral("2026-11-26"), QStringLiteral("2026-12-25"));
        shown->show();
        maximise(shown.get());
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTRY_COMPARE(table->rowCount(), 50);
        tables.append({ table, QList<int> { ZgyColumn::Tick } + kZgyFigures });
    } else if (window == QLatin1String("allWageForm")) {
        scriptOlderWagePage(server);
        shown = std::make_unique<allWageForm>();
        shown->show();
        maximise(shown.get());
        auto *list = shown->findChild<QTableView *>(QStringLiteral("tableWidget"));
        // Waits for the registrations only. The staff table is covered by the common wait after
        // the branches and by the demand for at least 10 rows.
        QTRY_COMPARE(list->model()->rowCount(), 50);
        auto *staffTable = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget_user"));
        tables.append({ staffTable, { 1, 2 } });
        tables.append({ list, QList<int> { ZgyColumn::Tick } + kZgyFigures });
    } else if (window == QLatin1String("monthSettleForm")) {
        // No stats here, as this case is about the table; monthlyWageFigures() sends them and
        // checks the totals.
        scriptMonthlyWages(server, {});
        shown = std::make_unique<monthSettleForm>();
        shown->show();
        maximise(shown.get());
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTRY_COMPARE(table->rowCount(), 30);
        tables.append({ table, { 4, 5, 6, 7, 8, 9 } });
    } else if (window == QLatin1String("BonusDialog")) {
        QJsonArray entries;
        // Additions and deductions alternate, ten of each at 1234567.89. That gives 12345678.9 on
        // both sides and a net amount of 0, as the stats below say.
        for (int i = 0; i < 20; ++i)
            entries.append(QJsonObject { { "_id", QStringLiteral("b-%1").arg(i) }, { "date", "2026-12-16 14:23" },
                { "style", i % 2 ? "增项" : "减项" }, { "income", 1234567.89 }, { "zgyname", "全勤奖" },
                { "settled", i % 3 == 0 } });
        server.scriptJson("POST", "/admin/getbonuslist",
            TestServer::ok(entries,
                { { "stats",
                    QJsonObject { { "bonusTotal", 12345678.9 }, { "bonusCount", 10 }, { "deductTotal", 12345678.9 },
                        { "deductCount", 10 }, { "netAmount", 0 } } } }));
        shown = std::make_unique<BonusDialog>(
            QStringLiteral("w-1"), QStringLiteral("欧阳晓明"), QStringLiteral("2026-11-26"), QStringLiteral("2026-12-25"));
        shown->show();
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("bonusTable"));
        QTRY_COMPARE(table->rowCount(), 20);
        tables.append({ table, { 0, 2, 4 } });
    } else if (window == QLatin1String("SettlementRecord")) {
        QJsonArray settlements;
        for (int i = 0; i < 10; ++i)
            settlements.append(QJsonObject { { "_id", QStringLiteral("65f1a2b3c4d5e6f7a8b9c0%1").arg(i, 2, 10, QLatin1Char('0')) },
                { "settledAt", "2026-12-16T14:23:05Z" }, { "work", "陈厂长" }, { "totalAmount", 12345678.9 },
                { "desc", "十二月工资" } });
        // Built by hand, because the rows travel under "settlements" with their total beside them.
        server.scriptJson("POST", "/admin/getsettlements",
            QJsonObject { { "status", 1 }, { "total", 10 }, { "settlements", settlements } });
        shown = std::make_unique<SettlementRecord>();
        shown->show();
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("settlementTable"));
        QTRY_COMPARE(table->rowCount(), 10); // a page
        tables.append({ table, { 0, 1, 3 } });
    } else if (window == QLatin1String("ProcessStatsDialog")) {
        QJsonArray groups;
        for (int i = 0; i < 20; ++i)
            groups.append(QJsonObject { { "zgyname", QStringLiteral("裁片检验%1").arg(i) }, { "price", "12.345678" },
                { "style", "连衣裙-2404" }, { "totalQuantity", 999999 }, { "settledQuantity", 499999 },
                { "settledAmount", 6172839.45 }, { "unsettledQuantity", 500000 }, { "unsettledAmount", 6172839.45 } });
        server.scriptJson("POST", "/admin/getprocessstats", TestServer::ok(groups));
        shown = std::make_unique<ProcessStatsDialog>(
            QStringLiteral("w-1"), QStringLiteral("欧阳晓明"), QStringLiteral("2026-11-26"), QStringLiteral("2026-12-25"));
        shown->show();
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTRY_COMPARE(table->rowCount(), 20);
        tables.append({ table, { 1, 3, 4, 5 } });
    } else if (window == QLatin1String("SettlementDetail")) {
        server.scriptJson("POST", "/admin/getsettlementdetails",
            QJsonObject { { "status", 1 }, { "worklist", settledWorkers() } });
        shown = std::make_unique<SettlementDetail>(QStringLiteral("s-1"));
        shown->show();
        auto *workers = shown->findChild<QTableWidget *>(QStringLiteral("workerTable"));
        auto *groups = shown->findChild<QTableWidget *>(QStringLiteral("groupTable"));
        // Workers and groups come in one reply, and each worker has 20 groups, so this count holds
        // whichever worker the window chooses.
        QTRY_COMPARE(groups->rowCount(), 20);
        tables.append({ workers, { 1, 2 } });
        tables.append({ groups, { 1, 4, 5, 6 } });
    } else if (window == QLatin1String("SettlementordersDialog")) {
        QList<SettledOrder> orders;
        // The orders go in through the constructor, so there is nothing to script and no row count
        // to wait for.
        for (int i = 0; i < 20; ++i)
            orders << SettledOrder::fromJson(QJsonObject { { "id", QStringLiteral("179712345678901%1").arg(i, 2, 10, QLatin1Char('0')) },
                { "batch", "12" }, { "style", "连衣裙-2404" }, { "actualnum", 999999 }, { "progress", 100 },
                { "work", "陈厂长" }, { "time", "2026-12-16 14:23:05" }, { "desc", "返单" } });
        shown = std::make_unique<SettlementordersDialog>(orders, nullptr);
        shown->show();
        tables.append({ shown->findChild<QTableWidget *>(), { 0, 3, 4, 6 } });
    } else if (window == QLatin1String("SettlementrecordsDialog")) {
        // Parsed from the same data as the SettlementDetail case; the worker's 20 records become
        // the rows.
        const SettlementWorker worker = SettlementWorker::fromJson(settledWorkers().at(0).toObject());
        shown = std::make_unique<SettlementrecordsDialog>(worker, nullptr);
        shown->show();
        maximise(shown.get());
        tables.append({ shown->findChild<QTableWidget *>(), { 0, 6, 7, 8, 9, 10 } });
    } else if (window == QLatin1String("SettlementConfirmStatusDialog")) {
        QJsonArray workers;
        // Even numbers have confirmed and odd ones have not, which puts 10 workers in each table.
        // That is just the minimum the check after the branches asks for, so fewer than 20 workers
        // would fail it.
        for (int i = 0; i < 20; ++i)
            workers.append(QJsonObject { { "_id", QStringLiteral("65f0c1a2b3c4d5e6f7a8b9%1").arg(i, 2, 10, QLatin1Char('0')) },
                { "workname", QStringLiteral("欧阳晓明%1").arg(i) }, { "totalIncome", 1234567.89 },
                { "hasConfirmed", i % 2 == 0 }, { "confirmTime", "2026-12-16T14:23:05Z" } });
        server.scriptJson("POST", "/admin/getsalaryconfirmstatus",
            QJsonObject { { "status", 1 }, { "settlement", QJsonObject { { "desc", "十二月工资" } } },
                { "workers", workers } });
        shown = std::make_unique<SettlementConfirmStatusDialog>(QStringLiteral("s-1"));
        shown->show();
        // Waits for the table to exist, since findChild() returns null until then and the pointer
        // is used further down.
        QTRY_VERIFY(shown->findChild<QTableWidget *>(QStringLiteral("confirmedTable")));
        tables.append({ shown->findChild<QTableWidget *>(QStringLiteral("confirmedTable")), { 1, 2, 3 } });
        tables.append({ shown->findChild<QTableWidget *>(QStringLiteral("unconfirmedTable")), { 1, 2 } });
    } else if (window == QLatin1String("Dashboard")) {
        QJsonArray processes;
        QJsonArray workers;
        for (int i = 0; i < 20; ++i) {
            const QJsonObject id { { "style", "连衣裙-2404" },
                { "orderid", QStringLiteral("179712345678901%1").arg(i, 2, 10, QLatin1Char('0')) },
                { "work", QStringLiteral("欧阳晓明%1").arg(i) }, { "gyname", "半成品工艺" }, { "zgyname", "裁片检验" } };
            processes.append(QJsonObject { { "_id", id }, { "totalNum", 999999 }, { "totalIncome", 1234567.89 } });
            // A worker's row is summed over all processes, so its key keeps style, order and
            // worker and loses the two process names.
            QJsonObject worker = id;
            worker.remove("gyname");
            worker.remove("zgyname");
            workers.append(QJsonObject { { "_id", worker }, { "totalNum", 999999 }, { "totalIncome", 1234567.89 } });
        }
        server.scriptJson("POST", "/admin/getzgysumbyorder", TestServer::ok(QJsonArray()));
        // One object carries the three lists. Today's rows and the process rows may be the same,
        // as only their widths matter here.
        server.scriptJson("POST", "/admin/getzgysumbyuser",
            TestServer::ok(QJsonArray { QJsonObject {
                { "todayData", processes }, { "zgyData", processes }, { "allData", workers } } }));
        auto *dashboard = new Dashboard(QStringLiteral("o-1"), QStringLiteral("连衣裙-2404"),
            QStringLiteral("17971234567890100"), QStringLiteral("500"), QString(), nullptr);
        shown.reset(dashboard);
        // The wage tab is chosen before the window is shown. Its worker table is then waited for,
        // because the page's tables are looked up by name right after.
        dashboard->onTabChanged(Dashboard::WageSummaryTab);
        dashboard->show();
        maximise(dashboard);
        QTRY_VERIFY(dashboard->page(Dashboard::WageSummaryTab)->findChild<QTableWidget *>(QStringLiteral("wageWorkerTable")));
        QWidget *page = dashboard->page(Dashboard::WageSummaryTab);
        tables.append({ page->findChild<QTableWidget *>(QStringLiteral("wageTodayTable")), { 1, 5, 6 } });
        tables.append({ page->findChild<QTableWidget *>(QStringLiteral("wageProcessTable")), { 1, 5, 6 } });
        tables.append({ page->findChild<QTableWidget *>(QStringLiteral("wageWorkerTable")), { 1, 3, 4 } });
    } else {
        QJsonArray rows;
        QStringList ids;
        // Runs from 1 to 20, so that the ids asked for are the ones registration() puts in the
        // rows.
        for (int n = 1; n <= 20; ++n) {
            rows.append(registration(n));
            ids << QStringLiteral("z-%1").arg(n);
        }
        server.scriptJson("POST", "/admin/getzgybyids", TestServer::ok(rows));
        shown = std::make_unique<BatchEditZgyDialog>(ids, QStringLiteral("o-1"));
        shown->show();
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QTRY_COMPARE(table->rowCount(), 20);
        tables.append({ table, { 2, 3, 4 } });
    }
    // A window may still be loading something when its first table is full. Late data could change
    // widths, so all requests must be finished and their events handled before measuring.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    // A window that grew beyond the screen could show every figure whole and pass the checks
    // below, so its size, frame included, is checked first. The message gives width and height.
    QVERIFY2(kScreen.contains(shown->frameGeometry()),
        qPrintable(QStringLiteral("%1 x %2").arg(shown->frameGeometry().width()).arg(shown->frameGeometry().height())));
    for (const auto &table : qAsConst(tables)) {
        // An empty table has no cut cells, so it must be shown to hold data before its result
        // counts.
        QVERIFY(table.first->model()->rowCount() >= 10);
        QStringList cut = TestHelpers::cutHeaders(table.first);
        QVERIFY2(cut.isEmpty(), qPrintable(table.first->objectName() + ": " + cut.join(QStringLiteral("; "))));
        // Only the listed columns are checked here, while the headers above are checked without
        // any such list.
        cut = TestHelpers::cutCells(table.first, table.second);
        // Names the first six cut cells at most, to keep the message readable when a whole column
        // is too narrow.
        QVERIFY2(cut.isEmpty(), qPrintable(table.first->objectName() + ": " + cut.mid(0, 6).join(QStringLiteral("; "))));
    }
    const QStringList cut = cutFigures(shown.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// 登记管理's search totals, a factory's year of registrations.
void TestWholeFigures::registrationSearchTotals()
{
    // The search has a reply of its own, with the sums allnum and allprice that the list replies
    // in init() don't carry.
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
    // The page's first list must be complete before the search starts, or its reply could still
    // arrive in the middle of the search.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    page->ui->lineEdit_Search->setText(QStringLiteral("欧阳晓明"));
    QTest::mouseClick(page->ui->pushButton_Search, Qt::LeftButton);
    auto *totals = page->findChild<QLabel *>(QStringLiteral("labelCount"));
    // The label shows up only with the totals, so its becoming visible marks the arrival of the
    // search reply.
    QTRY_VERIFY(totals->isVisible());
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    // Proves that the large sum, 123456789.5 written with two decimals, is really in the label;
    // one without figures would pass the cut check.
    QVERIFY2(totals->text().contains(QStringLiteral("123456789.50")), qPrintable(totals->text()));
    // Looks at the whole main window, so the figures around the page are measured along with those
    // on it.
    const QStringList cut = cutFigures(&view);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// The older wage page: its month and day totals over the staff list, and
// the chosen worker's totals over the registrations.
void TestWholeFigures::olderWagePageTotals()
{
    // Scripted before the page is built, so that the replies are ready whenever it first asks.
    scriptOlderWagePage(server);
    allWageForm page;
    page.show();
    maximise(&page);
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    auto *totals = page.findChild<QLabel *>(QStringLiteral("labelCount"));
    // Stops here if the label is not found, as the next line uses the pointer.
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
    // The dialog gets its staff through the constructor, so 1000 workers need no reply from the
    // server.
    QJsonArray staff;
    for (int i = 0; i < 1000; ++i)
        staff.append(
            QJsonObject { { "_id", QStringLiteral("w-%1").arg(i) }, { "name", QStringLiteral("员工%1").arg(i) } });
    BatchBonusDialog dialog(staff, QStringLiteral("2026-12-01"), QStringLiteral("2026-12-31"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Nobody is ticked at first, so one click ticks everyone; a second would untick them again.
    QTest::mouseClick(TestHelpers::buttonByText(&dialog, QStringLiteral("全选/取消")), Qt::LeftButton);
    auto *count = dialog.findChild<QLabel *>(QStringLiteral("selectedLabel"));
    // Both numbers have four digits now, the widest this label gets with 1000 workers. The text is
    // checked before its width, so the count is known to have been updated.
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
    // The totals are the 30 workers of the script added up: 30 x 617283.94 = 18518518.20 settled
    // and 30 x 617283.95 = 18518518.50 unsettled, with 30 x 499999 = 14999970 and 30 x 500000 =
    // 15000000 pieces.
    scriptMonthlyWages(server,
        QJsonObject { { "settledAmount", 18518518.2 }, { "settledNum", 14999970 },
            { "unsettledAmount", 18518518.5 }, { "unsettledNum", 15000000 } });
    monthSettleForm page;
    page.show();
    maximise(&page);
    QTRY_VERIFY(page.isEnabled());
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QTRY_COMPARE(table->rowCount(), 30);
    // Takes every column, the names and processes too, where tablesWhole() checks only the figure
    // columns of this table.
    QList<int> all;
    for (int c = 0; c < table->columnCount(); ++c)
        all << c;
    QStringList cut = TestHelpers::cutCells(table, all);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.mid(0, 6).join(QStringLiteral("; "))));
    // The totals arrived.
    QStringList labels;
    // Joins the texts of all labels, so the check below doesn't depend on which label carries the
    // total.
    for (QLabel *l : page.findChildren<QLabel *>())
        labels << l->text();
    // Without this a page that never showed the stats would pass, since cutFigures() finds nothing
    // wrong with a missing figure.
    QVERIFY2(labels.join(QLatin1Char('|')).contains(QStringLiteral("18518518.20")), qPrintable(labels.join('|')));
    cut = cutFigures(&page);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// The all-staff export's two dates, as wide as their longest date.
void TestWholeFigures::exportDates()
{
    // Both dates have two-digit months and days, and are set before show(), so the window is laid
    // out with them.
    wageForm window;
    window.dateEdit_from->setDate(QDate(2026, 12, 28));
    window.dateEdit_end->setDate(QDate(2026, 12, 31));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestHelpers::drainEvents();
    // Confirms that the field shows the full ten characters, year first; a shorter format would
    // make the width check too easy.
    QCOMPARE(window.dateEdit_end->text(), QStringLiteral("2026-12-31"));
    // Date fields have a text property with digits in it, so cutFigures() picks them up just as it
    // does labels.
    const QStringList cut = cutFigures(&window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

TESS_TEST_MAIN(TestWholeFigures)
#include "tst_wholefigures.moc"
