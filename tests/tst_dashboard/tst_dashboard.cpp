// The order dashboard and its process detail dialogs against the loopback
// test server: when each tab asks, what the process summary shows, and what
// the detail dialogs colour.

#include "base/settings.h"
#include "common/progressdelegate.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "progress/cellbuttondelegate.h"
#include "progress/dashboard.h"
#include "progress/processsummary.h"
#include "progress/zgydetaildialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// kSummary, kFinished, kBundles, kOrderInfo and kWages each fill one tab of the dashboard, in tab
// order. kByBundle and kByGrid belong to the two process detail dialogs, and kRegistrations to the
// window that an abnormal row opens.
const QString kSummary = QStringLiteral("/admin/getzgysumbyorder");
const QString kByBundle = QStringLiteral("/admin/getzgyjggsumbybundle");
const QString kByGrid = QStringLiteral("/admin/getzgyjggsumbyzgy");
const QString kRegistrations = QStringLiteral("/admin/getzgylistpaged");
const QString kOrderInfo = QStringLiteral("/admin/getorderinfo");
const QString kFinished = QStringLiteral("/admin/getfinishedjgg");
const QString kBundles = QStringLiteral("/admin/getallbundlesprogress");
const QString kWages = QStringLiteral("/admin/getzgysumbyuser");

// An order record with its cut sheet: n colours x m sizes, heading and
// totals rows included.
QJsonObject cutOrder(int colours, int sizes, const QJsonObject &more = {})
{
    // The heading is the label cell, the sizes and a total, so five sizes make seven columns.
    QJsonArray table;
    QJsonArray heading { QStringLiteral("颜色/尺码") };
    for (int s = 0; s < sizes; ++s)
        heading.append(QStringLiteral("码%1").arg(s));
    heading.append(QStringLiteral("合计"));
    table.append(heading);
    // The loop runs one step past the colours to add the totals row, and the inner loop one step
    // past the sizes to add the total column. Every count is 10, totals included, so they are not
    // real sums: the sheet serves checks on shape only.
    for (int c = 0; c <= colours; ++c) {
        QJsonArray row { c == colours ? QStringLiteral("合计") : QStringLiteral("色%1").arg(c) };
        for (int s = 0; s <= sizes; ++s)
            row.append(10);
        table.append(row);
    }
    // The "12" in allcuttingnum is where the 12扎 in the expected facts comes from. It does not
    // depend on the size of the table.
    QJsonObject order { { "style", "衬衫" }, { "batch", "1、2" }, { "cutwork", "王师傅" },
        { "cutdate", "2026-03-05 09:30:00" }, { "id", "NO-1" }, { "allcuttingnum", "12" }, { "content", "S:1 M:2" },
        { "actualnum", 350 }, { "tabledatacut", table } };
    // insert() replaces a key that exists, so a case can exchange the cut sheet as well as add a
    // field such as ordertabledata.
    for (auto it = more.begin(); it != more.end(); ++it)
        order.insert(it.key(), it.value());
    return order;
}

// Total and progress are JSON values so that a case can send a fraction, a text or null. The
// planned 200 and today's 7 are fixed and reappear in "13/200  今日登记：7". The bundletype decides
// between detail buttons and a note.
QJsonObject process(const QString &name, const QJsonValue &total, const QJsonValue &progress,
    const QString &bundletype = QStringLiteral("分扎登记"))
{
    return QJsonObject { { "zgyname", name }, { "progress", progress }, { "totalNum", total }, { "actualnum", 200 },
        { "todayNum", 7 }, { "bundletype", bundletype } };
}

// A registration whose process is not in the order's process list. With an empty name the
// dashboard shows the id in its place, which summaryBlocks and abnormalRowSearchesItsName depend
// on.
QJsonObject abnormal(const QString &name, const QString &id, const QJsonValue &today, const QJsonValue &total)
{
    return QJsonObject { { "zgyname", name }, { "_id", id }, { "todayNum", today }, { "totalNum", total } };
}

// The processes are the data of the reply and the abnormal ones stand beside it under their own
// key, so either list can be empty independently of the other.
QJsonObject summary(const QJsonArray &processes, const QJsonArray &abnormals)
{
    return TestServer::ok(processes, QJsonObject { { "abnormalProcesses", abnormals } });
}

QJsonArray abnormals(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(abnormal(QStringLiteral("外工序%1").arg(i), QString(), 1, 2));
    return a;
}

// Runs `trigger`, which opens a modal dialog; `inspect` sees the dialog once
// it is up, then it is closed. Returns the class name of what opened.
QString withModal(const std::function<void()> &trigger, const std::function<void(QWidget *)> &inspect = {})
{
    QString seen;
    // Some inspectors wait with qWaitFor, which runs the event loop again. The flag keeps the
    // handler from starting a second inspection of the same dialog meanwhile.
    bool busy = false;
    // A timer is needed because the trigger does not return while the modal dialog is open. The
    // dialog's own event loop delivers the ticks.
    auto *poll = new QTimer;
    poll->setInterval(10);
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (busy)
            return;
        if (QWidget *w = QApplication::activeModalWidget()) {
            busy = true;
            // Stopped before the inspection, not after it, so no more ticks arrive while the
            // inspector waits.
            poll->stop();
            seen = QString::fromLatin1(w->metaObject()->className());
            if (inspect)
                inspect(w);
            // Closing the dialog lets the trigger return. Without this the test would hang in the
            // dialog's event loop.
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        } else if (++tries > 500) {
            // Gives up after 500 empty ticks of 10 ms, about five seconds. The returned name then
            // stays empty and fails the caller's comparison.
            poll->stop();
        }
    });
    poll->start();
    trigger();
    // The handler refers to local variables, so the timer must be gone before this function
    // returns.
    delete poll;
    return seen;
}

// The buttons in these tables are not widgets that could be clicked directly, so a real mouse
// event is sent to the middle of the cell. The table has to be shown for the cell to have a
// position.
void clickCell(QTableWidget *table, int row, int column)
{
    const QRect rect = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QString cellText(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

} // namespace

// Most tests call opened() for a dashboard whose first tab is filled, script the next reply,
// switch tabs and then read the page's widgets by object name. Several others call the free
// functions for colours, numbers and grid lookup with no window at all, and a few show a detail
// dialog directly. The server and the main window are shared, and cleanup holds the next test back
// until server and client are both at rest.
class TestDashboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachTabAsksOnceOnFirstShow();
    void summaryBlocks();
    void summaryShapes_data();
    void summaryShapes();
    void abnormalTableHeight_data();
    void abnormalTableHeight();
    void cutOverviewShapes_data();
    void cutOverviewShapes();
    void cutOverviewCellsAndFacts();
    void gridNumbers_data();
    void gridNumbers();
    void gridLookup_data();
    void gridLookup();
    void failedCutOverviewAsksAgain();
    void comparisonColours();
    void comparisonRefreshAndRetry();
    void comparisonEmptyGrids();
    void failedFirstLoadAsksAgainOnNextShow_data();
    void failedFirstLoadAsksAgainOnNextShow();
    void buttonsOpenTheOrdersWindows();
    void abnormalRowSearchesItsName();
    void bundleColours_data();
    void bundleColours();
    void gridColours_data();
    void gridColours();
    void bundleDialogOpensAtOnceAndFills();
    void gridDialogFills();
    void detailDialogEmptyAndRefused();

private:
    // A shown dashboard whose first tab has had its reply.
    std::unique_ptr<Dashboard> opened(const QJsonObject &reply);

    TestServer server;
    // UserStore keeps a pointer to this widget from initTestCase on. Every test must leave it
    // enabled, which cleanup checks.
    QWidget mainWindow;
};

void TestDashboard::initTestCase()
{
    // Set before the first request, so that everything the client sends goes to the loopback
    // server.
    serviceBaseUrl = server.baseUrl();
    // The belong_id is sent along when the cut overview asks for the order, as
    // eachTabAsksOnceOnFirstShow checks.
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
    UserStore::setMainWindow(&mainWindow);
    // As long as a hold: an immediate reply may take seconds on a busy
    // machine, and a time-out comes only where a case asks for one.
    Service::setTestLimits(120000, 0);
}

void TestDashboard::init()
{
    server.clear();
    UiSeam::clearRecords();
}

void TestDashboard::cleanup()
{
    // The holds go with the client's last outcome, not with the server's
    // last reply: wait for the client.
    QTRY_VERIFY(server.idle() && TestHelpers::nothingInFlight());
    // Checked without further waiting: the client's last outcome is in, so a window that is still
    // disabled would be a hold that nobody is going to release.
    QVERIFY(mainWindow.isEnabled());
}

// The reply is scripted before the dashboard exists, because the first tab asks as soon as it is
// shown. The wait demands exactly one summary request, so a test can use this helper once and must
// not have asked for a summary before.
std::unique_ptr<Dashboard> TestDashboard::opened(const QJsonObject &reply)
{
    server.scriptJson(QStringLiteral("POST"), kSummary, reply);
    auto d = std::make_unique<Dashboard>(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"),
        QStringLiteral("500"), QStringLiteral("S:1 M:2"), nullptr);
    d->show();
    // The lambda is there for the macro, whose plain return on failure is not allowed in a
    // function that returns a pointer.
    [&] { QTRY_VERIFY(d->isEnabled() && server.count(kSummary) == 1); }();
    return d;
}

void TestDashboard::eachTabAsksOnceOnFirstShow()
{
    // The recent list starts with another order, so finding oid-1 in first place shows that
    // opening the dashboard put it there.
    SetInidate(QStringLiteral("MYLIST/SELFSELECT"), QStringLiteral("oid-9"));
    auto d = opened(summary({ process("车缝", 50, 25) }, {}));
    QCOMPARE(server.requests(kSummary).first().json(), QJsonObject({ { "mainid", "oid-1" } }));
    // The order is first on the recent list as soon as the dashboard opens.
    QCOMPARE(GetStockNumList().split(QLatin1Char(',')).first(), QStringLiteral("oid-1"));

    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 5);
    QCOMPARE(tabs->tabText(2), QStringLiteral("各扎进度"));
    // An opener may open on another tab before exec; every later visit asks nothing.
    server.scriptJson(QStringLiteral("POST"), kOrderInfo, TestServer::ok(cutOrder(1, 1)));
    server.scriptJson(QStringLiteral("POST"), kFinished, TestServer::ok(QJsonArray(), { { "order", cutOrder(1, 1) } }));
    server.scriptJson(QStringLiteral("POST"), kBundles,
        TestServer::ok(QJsonObject { { "bundleProgressList", QJsonArray() }, { "hasMore", false } }));
    server.scriptJson(QStringLiteral("POST"), kWages, TestServer::ok(QJsonArray()));
    // Called directly as an opener would do it. It has to move the tab widget as well as load the
    // page.
    d->onTabChanged(Dashboard::WageSummaryTab);
    QCOMPARE(tabs->currentIndex(), 4);
    // The visits follow one another without waiting, so tabs 0 and 1 come up again while replies
    // may still be under way, and tab 4 was already asked for through onTabChanged. A tab that
    // recorded only finished loads would ask twice here.
    for (int index : { 1, 0, 2, 3, 4, 0, 1 })
        tabs->setCurrentIndex(index);
    QTRY_VERIFY(d->isEnabled() && d->page(3)->findChild<QLabel *>(QStringLiteral("cutTitle"))
        && d->page(1)->findChild<QLabel *>(QStringLiteral("comparisonTitle")));
    // A second round, now with filled pages: coming back must not ask either.
    for (int index : { 3, 1, 0 })
        tabs->setCurrentIndex(index);
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kSummary), 1);
    QCOMPARE(server.count(kOrderInfo), 1);
    QCOMPARE(server.count(kFinished), 1);
    QCOMPARE(server.count(kBundles), 1);
    QCOMPARE(server.count(kWages), 1);
    // Five requests altogether, one for each tab, so nothing went to any other path.
    QCOMPARE(server.requests().size(), 5);
    // The order itself is asked for by _id together with belong_id, unlike the requests checked
    // next, which name it as mainid.
    QCOMPARE(server.requests(kOrderInfo).first().json(), QJsonObject({ { "_id", "oid-1" }, { "belong_id", "f-1" } }));
    QCOMPARE(server.requests(kFinished).first().json(), QJsonObject({ { "mainid", "oid-1" } }));
    QCOMPARE(server.requests(kWages).first().json(), QJsonObject({ { "mainid", "oid-1" } }));
    QVERIFY(d->page(4)->findChild<QLabel *>(QStringLiteral("wageTitle")));
    for (int index = 0; index < 5; ++index)
        QVERIFY2(!d->page(index)->findChild<QLabel *>(QStringLiteral("notAvailableLabel")),
            qPrintable(QString::number(index)));
    d->onTabChanged(7); // outside the tabs: nothing
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestDashboard::summaryBlocks()
{
    // The three processes cover fractional numbers, registration for the whole order, and values
    // that cannot be read: a text as total and null as progress.
    auto d = opened(summary({ process("裁片检验", 12.6, 33.4), process("整烫", 200, 100, QStringLiteral("整单登记")),
                                process("包装", "x", QJsonValue()) },
        { abnormal(QString(), QStringLiteral("旧工序"), 1, 12.5) }));
    QWidget *page = d->page(0);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("summaryTitle"))->text(), QStringLiteral("订单工序进度总览"));

    auto *table = page->findChild<QTableWidget *>(QStringLiteral("processTable"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 3);
    // Fractional counts and progress are rounded, never shown as 0.
    QCOMPARE(cellText(table, 0, 0), QStringLiteral("1、裁片检验工序"));
    QCOMPARE(cellText(table, 0, 1), QStringLiteral("数量总进度：13/200  今日登记：7"));
    // 33.4 is rounded to 33 and handed to the painting delegate under its own role, so the test
    // reads the number and not a drawn bar.
    QCOMPARE(table->item(0, 2)->data(ProgressDelegate::ValueRole).toInt(), 33);
    // The text "x" counts as 0, and the null progress below does likewise. The row is still shown
    // instead of failing the whole page.
    QCOMPARE(cellText(table, 2, 1), QStringLiteral("数量总进度：0/200  今日登记：7"));
    QCOMPARE(table->item(2, 2)->data(ProgressDelegate::ValueRole).toInt(), 0);
    // Buttons for processes registered bundle by bundle, a note for the whole order.
    QCOMPARE(cellText(table, 0, 3), QStringLiteral("按各扎查看明细"));
    QCOMPARE(cellText(table, 0, 4), QStringLiteral("按尺码颜色查看"));
    // A cell is a button because of this flag and not because of its text. The note in the
    // whole-order row therefore has text and no flag.
    QVERIFY(table->item(0, 3)->data(CellButtonDelegate::ButtonRole).toBool());
    QCOMPARE(cellText(table, 1, 3), QStringLiteral("整单登记 明细无效"));
    QVERIFY(!table->item(1, 3)->data(CellButtonDelegate::ButtonRole).toBool());
    // The note fills column 3 alone, and the second button's cell gets no item.
    QVERIFY(!table->item(1, 4));
    QCOMPARE(table->item(1, 2)->data(ProgressDelegate::ValueRole).toInt(), 100);
    // No widget per row.
    QVERIFY(!table->indexWidget(table->model()->index(0, 3)));

    auto *abnormalTable = page->findChild<QTableWidget *>(QStringLiteral("abnormalTable"));
    QVERIFY(abnormalTable);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("abnormalTitle"))->text(),
        QStringLiteral("异常登记 (工序表中不存在该工序)  共 1 个"));
    // The name is empty in the reply, so the id is shown in its place.
    QCOMPARE(cellText(abnormalTable, 0, 0), QStringLiteral("旧工序"));
    // Counts of abnormal registrations keep their fraction, whereas the process table above rounds
    // 12.6 to 13.
    QCOMPARE(cellText(abnormalTable, 0, 2), QStringLiteral("12.5"));
    QCOMPARE(cellText(abnormalTable, 0, 3), QStringLiteral("查看登记"));
}

void TestDashboard::summaryShapes_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("label"); // object name of the label shown, or empty
    QTest::addColumn<bool>("processes");
    QTest::addColumn<bool>("abnormals");
    QTest::newRow("nothing") << summary({}, {}) << "emptyLabel" << false << false;
    // An accepted reply that has neither list is treated as an order without data and not as an
    // error.
    QTest::newRow("no keys at all") << TestServer::ok() << "emptyLabel" << false << false;
    // With abnormal rows but no processes, "暂无数据" would be wrong, so a hint explains why the page
    // shows only the lower table.
    QTest::newRow("only abnormal") << summary({}, abnormals(2)) << "noProcessHint" << false << true;
    QTest::newRow("only processes") << summary({ process("车缝", 1, 1) }, {}) << QString() << true << false;
    QTest::newRow("both") << summary({ process("车缝", 1, 1) }, abnormals(1)) << QString() << true << true;
}

void TestDashboard::summaryShapes()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, label);
    QFETCH(bool, processes);
    QFETCH(bool, abnormals);
    auto d = opened(reply);
    QWidget *page = d->page(0);
    // Each label and table is compared with its expected presence, so a row also fails on
    // something that should not be there, such as both labels at once.
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("emptyLabel")) != nullptr, label == "emptyLabel");
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("noProcessHint")) != nullptr, label == "noProcessHint");
    if (label == "emptyLabel")
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("emptyLabel"))->text(), QStringLiteral("暂无数据"));
    if (label == "noProcessHint")
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("noProcessHint"))->text(),
            QStringLiteral("订单暂未定义工序，下方为已登记的异常工序。"));
    QCOMPARE(page->findChild<QTableWidget *>(QStringLiteral("processTable")) != nullptr, processes);
    QCOMPARE(page->findChild<QTableWidget *>(QStringLiteral("abnormalTable")) != nullptr, abnormals);
}

void TestDashboard::abnormalTableHeight_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::newRow("one row: the lower bound") << 1 << 80;
    // The header's height depends on the style and the font, so -1 asks the test to work the value
    // out from the real header.
    QTest::newRow("five rows") << 5 << -1; // header + 5 x 32 + 4
    // Twenty rows of 32 are already 640 pixels, far above the limit of 360.
    QTest::newRow("twenty rows: the upper bound") << 20 << 360;
}

void TestDashboard::abnormalTableHeight()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    auto d = opened(summary({}, abnormals(rows)));
    auto *table = d->page(0)->findChild<QTableWidget *>(QStringLiteral("abnormalTable"));
    QVERIFY(table);
    if (height < 0)
        height = table->horizontalHeader()->sizeHint().height() + 5 * 32 + 4;
    // Minimum and maximum are equal, so the height is fixed and the layout can neither stretch nor
    // squeeze the table.
    QCOMPARE(table->minimumHeight(), height);
    QCOMPARE(table->maximumHeight(), height);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->rowHeight(0), 32);

    // The leading :: is required, because the test function of the same name would hide the free
    // one. The header's height comes first, then the rows: 30 + 0 + 4 = 34 is raised to 80.
    QCOMPARE(::abnormalTableHeight(30, 0), 80);
    // A million rows would need over 32 million pixels and must come down to 360.
    QCOMPARE(::abnormalTableHeight(30, 1000000), 360);
}

void TestDashboard::cutOverviewShapes_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<int>("rows"); // -1: no table, "暂无数据"
    QTest::addColumn<int>("columns");
    // Four rows are three colours and the totals. Seven columns are the label, five sizes and the
    // total. The facts count neither totals row nor total column, which gives 3色/5码.
    QTest::newRow("3 colours, 5 sizes") << cutOrder(3, 5) << "颜色码数：<b>3色/5码/12扎</b>" << 4 << 7;
    // cutOrder(0, 0) still builds a heading and a totals row, so a truly empty sheet has to be put
    // in explicitly.
    QTest::newRow("nothing cut") << cutOrder(0, 0, { { "tabledatacut", QJsonArray() } })
                                 << "颜色码数：<b>0色/0码/12扎</b>" << -1 << 0;
    // The key is taken out altogether, since cutOrder always adds one. The result must match that
    // of an empty sheet.
    QJsonObject missing = cutOrder(0, 0);
    missing.remove(QStringLiteral("tabledatacut"));
    QTest::newRow("no cut sheet") << missing << "颜色码数：<b>0色/0码/12扎</b>" << -1 << 0;
    // A heading alone: nothing below the titles.
    QTest::newRow("heading only") << cutOrder(0, 0, { { "tabledatacut", QJsonArray { QJsonArray { "颜色" } } } })
                                  << "颜色码数：<b>0色/0码/12扎</b>" << 0 << 1;
}

void TestDashboard::cutOverviewShapes()
{
    QFETCH(QJsonObject, order);
    QFETCH(QString, counts);
    QFETCH(int, rows);
    QFETCH(int, columns);
    auto d = opened(summary({}, {}));
    // Scripted after opened() has finished, which is early enough because the cut overview asks
    // only when its tab is first shown.
    server.scriptJson(QStringLiteral("POST"), kOrderInfo, TestServer::ok(order));
    d->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(Dashboard::CutOverviewTab);
    QWidget *page = d->page(Dashboard::CutOverviewTab);
    QTRY_VERIFY(page->findChild<QLabel *>(QStringLiteral("cutTitle")));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("cutTitle"))->text(), QStringLiteral("订单裁床表单总览"));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("factCounts"))->text(), counts);

    auto *table = page->findChild<QTableWidget *>(QStringLiteral("cutTable"));
    // The table comes with its note, and the empty label takes the place of both. Checking all
    // three rules out a mixture.
    QCOMPARE(table != nullptr, rows >= 0);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("cutNote")) != nullptr, rows >= 0);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("emptyLabel")) != nullptr, rows < 0);
    if (!table)
        return;
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), columns);
    QVERIFY(table->horizontalHeaderItem(0)->text().startsWith(QStringLiteral("颜色")));
    // Only the totals row and the total column are bold.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // With a heading alone there are no rows, so this check does not run and no totals row
            // is expected.
            const bool total = r == rows - 1 || c == columns - 1;
            QVERIFY2(table->item(r, c)->font().bold() == total, qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
        }
    }
}

void TestDashboard::cutOverviewCellsAndFacts()
{
    // Eighty wide characters are sure to exceed the space for the ratio. The different last
    // character shows whether the end was cut off.
    const QString wide = QString(80, QChar(0x6BD4)) + QStringLiteral("尾");
    // The cells mix what a sheet may hold: whole numbers, a fraction, null, a row that ends early,
    // a boolean, an array and plain text.
    const QJsonArray table { QJsonArray { "颜色/尺码", "S", "M", "L", "合计" },
        QJsonArray { "白", 1234567, 12.5, QJsonValue(), 1234579.5 }, QJsonArray { "黑", 3 },
        QJsonArray { "合计", true, QJsonArray(), "n/a" } };
    // Style, batch and number contain characters that mean something in rich text. The labels are
    // rich text themselves, so unescaped values would change how they look.
    QJsonObject order = cutOrder(0, 0,
        { { "tabledatacut", table }, { "style", "<b>x" }, { "batch", "<i>1" }, { "id", "A&B" }, { "content", wide } });
    // Without this field the total in the facts has to fall back to 0.
    order.remove(QStringLiteral("actualnum"));
    auto d = opened(summary({}, {}));
    server.scriptJson(QStringLiteral("POST"), kOrderInfo, TestServer::ok(order));
    d->onTabChanged(Dashboard::CutOverviewTab);
    QWidget *page = d->page(Dashboard::CutOverviewTab);
    QTRY_VERIFY(page->findChild<QTableWidget *>(QStringLiteral("cutTable")));
    auto *grid = page->findChild<QTableWidget *>(QStringLiteral("cutTable"));
    // A cell that is present but null or an array reads as empty, while a cell beyond the end of
    // its row reads as "0". The totals row shows both: its third cell is an array, and its fifth
    // is missing.
    const QStringList expected[] = {
        { "白", "1234567", "12.50", "", "1234579.50" },
        { "黑", "3", "0", "0", "0" }, // a short row: the missing cells read 0
        { "合计", "true", "", "n/a", "0" },
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c)
            QCOMPARE(cellText(grid, r, c), expected[r].at(c));
    }
    QCOMPARE(grid->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(grid->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    // Service texts read as typed; a missing total reads 0.
    auto text = [page](const char *name) { return page->findChild<QLabel *>(QLatin1String(name))->text(); };
    QCOMPARE(text("factStyle"), QStringLiteral("款号：<b>&lt;b&gt;x</b>"));
    QCOMPARE(text("factBatch"), QStringLiteral("床号批次：<b>&lt;i&gt;1</b>"));
    QCOMPARE(text("factNumber"), QStringLiteral("单号：<b>A&amp;B</b>"));
    QCOMPARE(text("factCutter"), QStringLiteral("师傅：<b>王师傅</b>"));
    QCOMPARE(text("factTotal"), QStringLiteral("裁床总数：<b>0</b>"));
    // Colours are 白 and 黑 and sizes are S, M and L. The 合计 row and column are left out of both
    // counts.
    QCOMPARE(text("factCounts"), QStringLiteral("颜色码数：<b>2色/3码/12扎</b>"));

    // A ratio wider than 300 px is shortened, the whole of it in the tooltip.
    auto *ratio = page->findChild<QLabel *>(QStringLiteral("factRatio"));
    QVERIFY(ratio->text().startsWith(QStringLiteral("比例：<b>")));
    // The character is the ellipsis that marks a shortened text.
    QVERIFY(ratio->text().contains(QChar(0x2026)));
    QVERIFY(!ratio->text().contains(QStringLiteral("尾")));
    QCOMPARE(ratio->toolTip(), wide);
}

// Whole values are written without decimals and all others with exactly two.
void TestDashboard::gridNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12.0 << "12";
    // Qt's default for a double has six significant digits and would turn this into 1.23457e+06,
    // so the function must ask for a fixed format.
    QTest::newRow("large whole") << 1234567.0 << "1234567";
    // Larger than a 32-bit integer can hold, so a conversion through int would spoil it.
    QTest::newRow("ten digits") << 9876543210.0 << "9876543210";
    QTest::newRow("fraction") << 12.5 << "12.50";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestDashboard::gridNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(gridNumberText(value), text);
}

void TestDashboard::gridLookup_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("value");
    QTest::newRow("cell") << "白"
                          << "M" << qint64(7);
    // The cell holds the text "12" and must read as the number 12.
    QTest::newRow("number as text") << "红"
                                    << "M" << qint64(12);
    // 白 occurs twice in the grid. The upper row wins, so the answer is 5 and not 50.
    QTest::newRow("first of two rows") << "白"
                                       << "S" << qint64(5);
    // S heads two columns and the left one counts: 3, not 9.
    QTest::newRow("first of two columns") << "红"
                                          << "S" << qint64(3);
    // The first column holds colour names and is not a size, so asking for it by its heading gives
    // 0.
    QTest::newRow("label column") << "红"
                                  << "颜色/尺码" << qint64(0);
    // The row 黑 ends after S. A cell beyond its end reads as 0, just like an unknown colour or
    // size.
    QTest::newRow("short row") << "黑"
                               << "M" << qint64(0);
    QTest::newRow("no such size") << "红"
                                  << "XL" << qint64(0);
    QTest::newRow("no such colour") << "蓝"
                                    << "S" << qint64(0);
}

void TestDashboard::gridLookup()
{
    QFETCH(QString, row);
    QFETCH(QString, column);
    QFETCH(qint64, value);
    const QJsonArray grid { QJsonArray { "颜色/尺码", "S", "M", "S" }, QJsonArray { "红", 3, "12", 9 },
        QJsonArray { "白", 5, 7, 1 }, QJsonArray { "白", 50, 70, 10 }, QJsonArray { "黑", 4 } };
    const GridLookup lookup(grid);
    QCOMPARE(lookup.valueAt(row, column), value);
    // The one-off form reads the same.
    QCOMPARE(gridValueAt(grid, row, column), value);
}

void TestDashboard::failedCutOverviewAsksAgain()
{
    // A refusal, then an unreadable sheet: the tab asks again each time it is shown.
    auto d = opened(summary({}, {}));
    // The replies are used in this order. The second is accepted by status, but its sheet holds
    // the numbers 1 and 2 where rows are expected, so the page cannot be built from it.
    server.script(QStringLiteral("POST"), kOrderInfo,
        { TestServer::Reply::json(TestServer::refused("订单不存在或已被删除")),
            TestServer::Reply::json(TestServer::ok(cutOrder(0, 0, { { "tabledatacut", QJsonArray { 1, 2 } } }))),
            TestServer::Reply::json(TestServer::ok(cutOrder(1, 2))) });
    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QWidget *page = d->page(Dashboard::CutOverviewTab);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        tabs->setCurrentIndex(Dashboard::CutOverviewTab);
        // The number of boxes equals the attempt, so each failure is reported exactly once.
        QTRY_VERIFY(server.count(kOrderInfo) == attempt && d->isEnabled()
            && UiSeam::boxesOfKind(QStringLiteral("information")).size() == attempt);
        // A failed load leaves nothing behind on the page, not even the title.
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("cutTitle")));
        // Leaving the tab is necessary, since selecting the current index again sends no change
        // and so could not trigger another request.
        tabs->setCurrentIndex(0);
    }
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().text, QStringLiteral("订单不存在或已被删除"));
    tabs->setCurrentIndex(Dashboard::CutOverviewTab);
    QTRY_VERIFY(page->findChild<QTableWidget *>(QStringLiteral("cutTable")));
    QCOMPARE(server.count(kOrderInfo), 3);
}

namespace {

// The background of each cell of a grid row from column 1 on, by name:
// "green", "orange", "red" or "-" for none.
QStringList rowTones(QTableWidget *table, int row)
{
    QStringList tones;
    for (int c = 1; c < table->columnCount(); ++c) {
        const QBrush b = table->item(row, c)->background();
        // QColor::name() gives lower case, hence toUpper() before comparing. Any colour other than
        // the three known ones also ends up as "-".
        const QString name = b.style() == Qt::NoBrush ? QString() : b.color().name().toUpper();
        tones << (name == QLatin1String("#DCF5DC") ? QStringLiteral("green")
                : name == QLatin1String("#FFE9C9") ? QStringLiteral("orange")
                : name == QLatin1String("#FFD6D6") ? QStringLiteral("red")
                                                   : QStringLiteral("-"));
    }
    return tones;
}

QTableWidget *sectionTable(QWidget *page, const char *section)
{
    // Each section's grid has the same object name, gridTable, so the search starts inside the
    // section. The result is null if either the section or its grid is missing.
    QWidget *s = page->findChild<QWidget *>(QLatin1String(section));
    return s ? s->findChild<QTableWidget *>(QStringLiteral("gridTable")) : nullptr;
}

} // namespace

void TestDashboard::comparisonColours()
{
    // Every cell reads "done/planned". The row covers equal, less, more, nothing on both sides,
    // and work done without a plan.
    const QJsonArray finished { QJsonArray { "颜色/尺码", "S", "M", "L", "XL", "XXL", "合计" },
        QJsonArray { "白", "12/12", "8/12", "13/12", "0/0", "5/0", "38/36" }, QJsonArray { "合计", "3" } };
    // Colours are compared by name across two sheets that differ: 黑 and XL are cut but not
    // ordered.
    const QJsonArray cut { QJsonArray { "颜色/尺码", "S", "M", "L", "XL", "合计" },
        QJsonArray { "白", 10, 12, 8, 5, 35 }, QJsonArray { "黑", 0, 0, 0, 0, 0 },
        QJsonArray { "合计", 10, 12, 8, 5, 35 } };
    // The totals are given as text on purpose. They must compare with the cut numbers all the
    // same.
    const QJsonArray ordered { QJsonArray { "颜色/尺码", "S", "M", "L", "合计" }, QJsonArray { "白", 10, 10, 10, 30 },
        QJsonArray { "合计", "10", "10", "10", "30" } };
    auto d = opened(summary({}, {}));
    server.scriptJson(QStringLiteral("POST"), kFinished,
        TestServer::ok(finished,
            { { "zgyname", "" },
                { "order",
                    cutOrder(
                        0, 0, { { "tabledatacut", cut }, { "ordertabledata", ordered }, { "style", "<b>x" } }) } }));
    d->onTabChanged(Dashboard::ComparisonTab);
    QWidget *page = d->page(Dashboard::ComparisonTab);
    QTRY_VERIFY(page->findChild<QLabel *>(QStringLiteral("comparisonTitle")));

    QTableWidget *done = sectionTable(page, "finishedSection");
    QVERIFY(done);
    // 12/12 is green, 8/12 orange and 13/12 red. 0/0 has no colour, while 5/0 counts as more than
    // planned and is red, as is the total 38/36.
    QCOMPARE(rowTones(done, 0), QStringList({ "green", "orange", "red", "-", "red", "red" }));
    // A short row: "0" where it has no cell, and no colour there.
    QCOMPARE(cellText(done, 1, 2), QStringLiteral("0"));
    QCOMPARE(rowTones(done, 1), QStringList({ "-", "-", "-", "-", "-", "-" }));
    // Bold marks the totals row and the total column, and an ordinary cell stays plain.
    QVERIFY(done->item(1, 1)->font().bold() && done->item(0, 6)->font().bold() && !done->item(0, 1)->font().bold());

    // Cut against ordered, the same colours in both grids; a size not
    // ordered counts as ordered 0.
    QTableWidget *cutTable = sectionTable(page, "cutSection");
    // Orange and red mean the opposite of what they mean in the finished grid: cutting more than
    // ordered is orange, cutting less is red. So 10 against 10 is green, 12 against 10 orange, 8
    // against 10 red, XL with 5 against 0 orange, and the total 35 against 30 orange.
    QCOMPARE(rowTones(cutTable, 0), QStringList({ "green", "orange", "red", "orange", "orange" }));
    // Nothing ordered and nothing cut gives no colour, although 0 equals 0.
    QCOMPARE(rowTones(cutTable, 1), QStringList({ "-", "-", "-", "-", "-" }));
    QCOMPARE(rowTones(cutTable, 2), QStringList({ "green", "orange", "red", "orange", "orange" }));
    QTableWidget *orderTable = sectionTable(page, "orderedSection");
    // The ordered grid has no XL, so its fourth tone is the total column.
    QCOMPARE(rowTones(orderTable, 0), QStringList({ "green", "orange", "red", "orange" }));
    QCOMPARE(rowTones(orderTable, 1), QStringList({ "green", "orange", "red", "orange" }));

    const QString note = page->findChild<QWidget *>(QStringLiteral("finishedSection"))
                             ->findChild<QLabel *>(QStringLiteral("sectionNote"))
                             ->text();
    // The empty process name in the reply is shown as not configured instead of leaving a gap in
    // the sentence.
    QVERIFY2(note.contains(QStringLiteral("<b>(未配置)</b>")), qPrintable(note));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("factStyle"))->text(), QStringLiteral("款号：<b>&lt;b&gt;x</b>"));
    // The counts come from the cut sheet, with two colours and four sizes. The ordered sheet has
    // only one colour and three sizes.
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("factCounts"))->text(),
        QStringLiteral("颜色码数：<b>2色/4码/12扎</b>"));
    // The sections' buttons stand above the grids, beside the legend, in
    // the sections' order; without an order editor in this program
    // "编辑订单" is there and off.
    QStringList buttons;
    QPushButton *edit = nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        // Buttons inside the scroll area would move out of sight along with the grids.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("comparisonScroll"))->isAncestorOf(b));
        buttons << b->text();
        if (b->text() == QStringLiteral("编辑订单"))
            edit = b;
    }
    QCOMPARE(buttons, QStringList({ "刷新页面", "修改裁床", "编辑订单" }));
    QVERIFY(edit && !edit->isEnabled());
}

void TestDashboard::comparisonRefreshAndRetry()
{
    // Each reply names another process, so the note tells which of them the page was built from.
    auto reply = [](const QString &process) {
        return TestServer::Reply::json(
            TestServer::ok(QJsonArray { QJsonArray { "颜色/尺码", "S" }, QJsonArray { "白", "1/2" } },
                { { "zgyname", process }, { "order", cutOrder(1, 1) } }));
    };
    auto d = opened(summary({}, {}));
    // In order: first load, a refresh, a refresh that fails, and the load after coming back. The
    // error is sent only once under the limits set in initTestCase, so it uses up exactly one
    // reply.
    server.script(QStringLiteral("POST"), kFinished,
        { reply(QStringLiteral("车缝")), reply(QStringLiteral("<i>包装")), TestServer::Reply::error(500),
            reply(QStringLiteral("整烫")) });
    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(Dashboard::ComparisonTab);
    QWidget *page = d->page(Dashboard::ComparisonTab);
    // Gives an empty text while the page has no note, so that it can be polled during a rebuild.
    auto note = [page] {
        QLabel *label = page->findChild<QLabel *>(QStringLiteral("sectionNote"));
        return label ? label->text() : QString();
    };
    QTRY_VERIFY(note().contains(QStringLiteral("<b>车缝</b>")));

    // Looked up anew for every click, because a refresh rebuilds the page and an earlier pointer
    // could refer to a deleted button.
    auto refresh = [page] {
        for (QPushButton *b : page->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("刷新页面"))
                return b;
        }
        return static_cast<QPushButton *>(nullptr);
    };
    QTest::mouseClick(refresh(), Qt::LeftButton);
    // The process name contains markup and must appear as typed, so it is escaped inside the bold
    // text.
    QTRY_VERIFY(note().contains(QStringLiteral("<b>&lt;i&gt;包装</b>")));
    // The new content has to replace the old and not stand beside it. Polled, as the old widgets
    // may disappear a little later.
    QTRY_COMPARE(page->findChildren<QLabel *>(QStringLiteral("comparisonTitle")).size(), 1);
    QCOMPARE(server.count(kFinished), 2);

    // A failed rebuild: the tab asks again when it is shown again.
    QTest::mouseClick(refresh(), Qt::LeftButton);
    QTRY_VERIFY(server.count(kFinished) == 3 && d->isEnabled() && !UiSeam::boxesOfKind("toast").isEmpty());
    // Going to another tab and back is what makes the dashboard notice that the page is still to
    // be loaded.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(Dashboard::ComparisonTab);
    QTRY_VERIFY(note().contains(QStringLiteral("<b>整烫</b>")));
    QCOMPARE(server.count(kFinished), 4);
}

void TestDashboard::comparisonEmptyGrids()
{
    auto d = opened(summary({}, {}));
    // All three grids are empty in different ways: the finished list and the cut sheet are empty
    // arrays, and the ordered sheet has no key at all.
    server.scriptJson(QStringLiteral("POST"), kFinished,
        TestServer::ok(QJsonArray(),
            { { "zgyname", "车缝" }, { "order", cutOrder(0, 0, { { "tabledatacut", QJsonArray() } }) } }));
    d->onTabChanged(Dashboard::ComparisonTab);
    QWidget *page = d->page(Dashboard::ComparisonTab);
    QTRY_VERIFY(page->findChild<QLabel *>(QStringLiteral("comparisonTitle")));
    for (const char *section : { "finishedSection", "cutSection", "orderedSection" }) {
        QWidget *s = page->findChild<QWidget *>(QLatin1String(section));
        QVERIFY(s->findChild<QLabel *>(QStringLiteral("emptyLabel")));
        // Searched without a name, so no table of any kind may be in the section.
        QVERIFY(!s->findChild<QTableWidget *>());
        QVERIFY(!s->findChild<QPushButton *>());
    }
    // No grid, no button for it.
    QVERIFY(page->findChildren<QPushButton *>().isEmpty());
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("factCounts"))->text(),
        QStringLiteral("颜色码数：<b>0色/0码/12扎</b>"));
}

void TestDashboard::failedFirstLoadAsksAgainOnNextShow_data()
{
    QTest::addColumn<TestServer::Reply>("fault");
    // A failure to get an answer shows a toast. An answer that arrives but refuses or cannot be
    // used opens an information box.
    QTest::addColumn<QString>("box"); // kind of what the user is told
    QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << "toast";
    QTest::newRow("dropped") << TestServer::Reply::dropped() << "toast";
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused("订单不存在")) << "information";
    QTest::newRow("not JSON") << TestServer::Reply::raw("<html>502</html>") << "information";
    // The status says success, but data is a text where a list belongs. It must be treated as a
    // failure, or the page would claim that the order has no data.
    QTest::newRow("data of the wrong type")
        << TestServer::Reply::json(QJsonObject { { "status", 1 }, { "data", "x" } }) << "information";
}

void TestDashboard::failedFirstLoadAsksAgainOnNextShow()
{
    QFETCH(TestServer::Reply, fault);
    QFETCH(QString, box);
    // The fault comes first and a good reply second, so the second visit can succeed.
    server.script(
        QStringLiteral("POST"), kSummary, { fault, TestServer::Reply::json(summary({ process("车缝", 10, 5) }, {})) });
    // Built directly and not through opened(), which would script a summary reply of its own.
    Dashboard d(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), QString(), QString());
    d.show();
    QTRY_VERIFY(server.count(kSummary) == 1 && d.isEnabled() && !UiSeam::boxesOfKind(box).isEmpty());
    QVERIFY(!d.page(0)->findChild<QTableWidget *>(QStringLiteral("processTable")));

    auto *tabs = d.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    QTRY_VERIFY(d.page(0)->findChild<QTableWidget *>(QStringLiteral("processTable")));
    // Coming back to the first tab sent exactly one more request.
    QCOMPARE(server.count(kSummary), 2);
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    // The other page loads its own data; once every request has ended, the
    // summary was not asked for again.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kSummary), 2);
}

void TestDashboard::buttonsOpenTheOrdersWindows()
{
    // The opener lets the dashboard create the application's windows, whose class names are
    // compared below. The guard removes it even when a check fails and the function returns early.
    TestOpener::installApp();
    const auto uninstall = qScopeGuard([] { TestOpener::uninstall(); });
    auto d = opened(summary({}, {}));
    // The text on each button, paired with the class name of the window it must open.
    const QList<QPair<QString, QString>> buttons {
        { QStringLiteral("员工登记明细"), QStringLiteral("progressForm") },
        { QStringLiteral("工价和工序管理"), QStringLiteral("ZgyManager") },
        { QStringLiteral("各扎进度管理"), QStringLiteral("cutForm") },
    };
    for (const auto &b : buttons) {
        QPushButton *button = nullptr;
        for (QPushButton *p : d->findChildren<QPushButton *>()) {
            if (p->text() == b.first)
                button = p;
        }
        QVERIFY2(button, qPrintable(b.first));
        // Taken while the window is open, since withModal closes it before returning.
        QWidget *parentSeen = nullptr;
        QCOMPARE(
            withModal([button] { button->click(); }, [&](QWidget *w) { parentSeen = w->parentWidget(); }), b.second);
        QCOMPARE(parentSeen, d.get());
        // An opened window may send requests of its own. They have to end before the next button
        // is tried.
        QTRY_COMPARE(TestHelpers::requestsInFlight(), 0);
    }
    QCOMPARE(server.count(kSummary), 1); // nothing refreshes the dashboard
}

void TestDashboard::abnormalRowSearchesItsName()
{
    server.scriptJson(QStringLiteral("POST"), kRegistrations, TestServer::ok(QJsonArray()));
    // The process has no name, so its id is both what the row shows and what the opened window has
    // to search for.
    auto d = opened(summary({}, { abnormal(QString(), QStringLiteral("旧工序"), 1, 3) }));
    auto *table = d->page(0)->findChild<QTableWidget *>(QStringLiteral("abnormalTable"));
    QString searched;
    // This local hides the member function of the same name from here on, so the dashboard has to
    // be created above it.
    const QString opened = withModal([&] { clickCell(table, 0, 3); },
        [&](QWidget *w) {
            (void)QTest::qWaitFor(
                [&] {
                    // The window may send more than one request, so all of them are searched for
                    // the one with the name. The wait happens in the inspector because the window
                    // is closed right after it.
                    for (const auto &r : server.requests(kRegistrations)) {
                        if (r.json().value(QStringLiteral("searchZgyname")).toString() == QStringLiteral("旧工序"))
                            return true;
                    }
                    return false;
                },
                30000);
            searched = w->findChild<QLineEdit *>(QStringLiteral("editSearchZgyname"))->text();
        });
    QCOMPARE(opened, QStringLiteral("progressForm"));
    QCOMPARE(searched, QStringLiteral("旧工序"));
    // The result of the wait was discarded, so the requests are examined again and this decides
    // the test.
    bool sent = false;
    for (const auto &r : server.requests(kRegistrations))
        sent = sent || r.json().value(QStringLiteral("searchZgyname")).toString() == QStringLiteral("旧工序");
    QVERIFY(sent);
}

void TestDashboard::bundleColours_data()
{
    // show is "registered/quantity" and num the bundle's quantity, both as text.
    QTest::addColumn<QString>("show");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QColor>("colour");
    const QColor red(255, 200, 200), green(200, 255, 200), yellow(255, 255, 200);
    QTest::newRow("nothing registered") << "0/20"
                                        << "20" << red;
    QTest::newRow("complete") << "20/20"
                              << "20" << green;
    QTest::newRow("under way") << "7/20"
                               << "20" << yellow;
    // 0 of 0 would satisfy the rule for a complete bundle too. The check for nothing registered
    // therefore has to come first.
    QTest::newRow("empty bundle reads as nothing registered") << "0/0"
                                                              << "0" << red;
    // Only an exact match is complete. 25 of 20 stays yellow like a bundle under way.
    QTest::newRow("over registered") << "25/20"
                                     << "20" << yellow;
    // Two empty texts are equal to each other, yet must not pass for a complete bundle. They take
    // the remaining colour, yellow.
    QTest::newRow("not text") << ""
                              << "" << yellow;
}

void TestDashboard::bundleColours()
{
    QFETCH(QString, show);
    QFETCH(QString, num);
    QFETCH(QColor, colour);
    QCOMPARE(bundleShowColour(show, num), colour);
}

void TestDashboard::gridColours_data()
{
    // The text is "done/planned". An empty background means that the function must return false
    // and leave the cell without colour.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background"); // empty: no colour
    QTest::addColumn<QString>("foreground");
    QTest::newRow("equal") << "5/5"
                           << "#dcf5dc"
                           << "#07c160";
    QTest::newRow("nothing planned nor done") << "0/0"
                                              << ""
                                              << "";
    QTest::newRow("more than planned") << "7/5"
                                       << "#ffd6d6"
                                       << "#fa5151";
    QTest::newRow("less than planned") << "3/5"
                                       << "#ffe9c9"
                                       << "#fa9d3b";
    // With 0 planned, anything done is more than planned. Only 0/0 stays without colour.
    QTest::newRow("done without a plan") << "3/0"
                                         << "#ffd6d6"
                                         << "#fa5151";
    QTest::newRow("no slash") << "35"
                              << ""
                              << "";
    // Both sides must be whole numbers. 3.5 is not cut down to 3, and the cell stays plain.
    QTest::newRow("not a whole number") << "3.5/5"
                                        << ""
                                        << "";
    QTest::newRow("spaces ignored") << " 3 / 5 "
                                    << "#ffe9c9"
                                    << "#fa9d3b";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestDashboard::gridColours()
{
    QFETCH(QString, text);
    QFETCH(QString, background);
    QFETCH(QString, foreground);
    QColor bg, fg;
    const bool coloured = gridCellColours(text, &bg, &fg);
    QCOMPARE(coloured, !background.isEmpty());
    // The two colours are read only after the function reported that it set them.
    if (coloured) {
        QCOMPARE(bg.name(), background);
        QCOMPARE(fg.name(), foreground);
    }
}

void TestDashboard::bundleDialogOpensAtOnceAndFills()
{
    // The third bundle sends its number and its quantity as JSON numbers while the other two send
    // text. Only its show column can be read.
    const QJsonArray bundles { QJsonObject { { "bundle", "1" }, { "size", "M" }, { "colour", "白" }, { "num", "20" },
                                   { "show", "20/20" } },
        QJsonObject { { "bundle", "2" }, { "size", "L" }, { "colour", "白" }, { "num", "20" }, { "show", "0/20" } },
        QJsonObject { { "bundle", 3 }, { "size", "L" }, { "colour", "白" }, { "num", 20 }, { "show", "7/20" } } };
    // The reply is held until the dialog has been seen busy.
    server.script(QStringLiteral("POST"), kByBundle, { TestServer::Reply::held(TestServer::ok(bundles)) });
    auto d = opened(summary({ process("车缝", 10, 5) }, {}));
    auto *table = d->page(0)->findChild<QTableWidget *>(QStringLiteral("processTable"));

    // Results are collected in the inspector and checked after the dialog is closed. A failing
    // check inside the lambda would leave only the lambda, and the test would carry on.
    bool busyWhenShown = false;
    QStringList texts;
    QList<QColor> colours;
    const QString opened = withModal([&] { clickCell(table, 0, 3); },
        [&](QWidget *w) {
            // Up at once, busy until the reply.
            busyWhenShown = !w->isEnabled() && w->windowTitle() == QStringLiteral("按各扎查看明细 - 工序：车缝");
            (void)QTest::qWaitFor([this] { return server.count(kByBundle) == 1; }, 30000);
            // The reply is let go once the request has arrived, so that there is a held reply to
            // release. The wait that follows is for the table and for the dialog to be usable
            // again.
            server.releaseDelayedReplies();
            (void)QTest::qWaitFor(
                [w] { return w->findChild<QTableWidget *>(QStringLiteral("detailTable")) && w->isEnabled(); }, 30000);
            auto *detail = w->findChild<QTableWidget *>(QStringLiteral("detailTable"));
            // Without a table the lists stay empty and the comparisons below fail, which is better
            // than following a null pointer here.
            if (!detail)
                return;
            for (int r = 0; r < detail->rowCount(); ++r) {
                // Column 0 is the bundle, 3 the quantity and 4 the progress, whose background is
                // collected as well.
                texts << cellText(detail, r, 0) + QLatin1Char('|') + cellText(detail, r, 3) + QLatin1Char('|')
                        + cellText(detail, r, 4);
                colours << detail->item(r, 4)->background().color();
            }
        });
    QCOMPARE(opened, QStringLiteral("ZgyBundleDetailDialog"));
    QVERIFY(busyWhenShown);
    QCOMPARE(server.requests(kByBundle).first().json(), QJsonObject({ { "mainid", "oid-1" }, { "zgyname", "车缝" } }));
    // A value that is not text shows empty.
    QCOMPARE(texts, QStringList({ "1|20|20/20", "2|20|0/20", "||7/20" }));
    // Complete, nothing registered, under way: the same colours that bundleColours expects, here
    // read from the cells. The third is right although its quantity was not text.
    QCOMPARE(colours, QList<QColor>({ QColor(200, 255, 200), QColor(255, 200, 200), QColor(255, 255, 200) }));
}

void TestDashboard::gridDialogFills()
{
    // The row 黑 has one count where the heading calls for three, so its last two cells are
    // missing.
    const QJsonArray grid { QJsonArray { "颜色/尺码", "S", "M", "合计" }, QJsonArray { "白", "5/5", "3/5", "8/10" },
        QJsonArray { "黑", "7/5" }, QJsonArray { "合计", "12/10", "3/5", "15/15" } };
    server.scriptJson(QStringLiteral("POST"), kByGrid, TestServer::ok(grid));
    // Shown without exec, so the test can go on by itself and needs neither withModal nor a
    // dashboard.
    ZgyDetailDialog dialog(
        QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), QStringLiteral("车缝"));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("按尺码颜色查看进度 - 工序：车缝"));
    QTRY_VERIFY(dialog.findChild<QTableWidget *>(QStringLiteral("detailTable")) && dialog.isEnabled());
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("detailTable"));
    QCOMPARE(server.requests(kByGrid).first().json(), QJsonObject({ { "mainid", "oid-1" }, { "zgyname", "车缝" } }));
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("S"));
    // 5/5 is green, 3/5 next to it has the orange text, and 7/5 in the row below is red, as in
    // gridColours.
    QCOMPARE(table->item(0, 1)->background().color(), QColor(QStringLiteral("#DCF5DC")));
    QCOMPARE(table->item(0, 2)->foreground().color(), QColor(QStringLiteral("#FA9D3B")));
    QCOMPARE(table->item(1, 1)->background().color(), QColor(QStringLiteral("#FFD6D6")));
    // A short row leaves its cells empty; no "0" is made up.
    QVERIFY(!table->item(1, 2));
    QVERIFY(!table->item(1, 3));
    // The colour column is not coloured; the last row and column are bold.
    QCOMPARE(table->item(0, 0)->background().style(), Qt::NoBrush);
    QVERIFY(table->item(2, 0)->font().bold());
    QVERIFY(table->item(0, 3)->font().bold());
    QVERIFY(!table->item(0, 1)->font().bold());
}

void TestDashboard::detailDialogEmptyAndRefused()
{
    server.scriptJson(QStringLiteral("POST"), kByBundle, TestServer::ok(QJsonArray()));
    {
        // Each dialog lives in a block of its own, so the first is destroyed before the second
        // reply is scripted.
        ZgyBundleDetailDialog dialog(QStringLiteral("oid-1"), QString(), QString(), QStringLiteral("车缝"));
        dialog.show();
        QTRY_VERIFY(dialog.findChild<QLabel *>(QStringLiteral("emptyLabel")) && dialog.isEnabled());
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("emptyLabel"))->text(), QStringLiteral("暂无数据"));
        // For an empty reply the table exists but is hidden in favour of the label. isVisibleTo()
        // tells that without depending on the state of the dialog itself.
        QVERIFY(!dialog.findChild<QTableWidget *>(QStringLiteral("detailTable"))->isVisibleTo(&dialog));
    }
    server.scriptJson(QStringLiteral("POST"), kByGrid, TestServer::refused(QStringLiteral("订单不存在或已被删除")));
    {
        ZgyDetailDialog dialog(QStringLiteral("oid-1"), QString(), QString(), QStringLiteral("车缝"));
        dialog.show();
        QTRY_VERIFY(dialog.isEnabled() && !UiSeam::boxesOfKind(QStringLiteral("information")).isEmpty());
        QCOMPARE(
            UiSeam::boxesOfKind(QStringLiteral("information")).last().text, QStringLiteral("订单不存在或已被删除"));
        // A refusal builds no table at all, and the dialog stays open and usable after the
        // message.
        QVERIFY(!dialog.findChild<QTableWidget *>());
    }
}

// The test class is declared in this source file, so the moc output included after this line is
// needed. Without it the class's meta-object code would be missing at link time.
TESS_TEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
