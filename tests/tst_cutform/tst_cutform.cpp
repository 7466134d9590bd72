// The cutting form against the loopback test server: what it sends, what it
// shows in the bundle table, the paging and the statistics grid, and how it
// survives failed, refused and overtaken replies.

#include "base/settings.h"
#include "common/numerictablewidgetitem.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "cutting/cutform.h"
#include "net/service.h"
#include "stepguidewalk.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

#include <memory>

namespace {

// The test server scripts and counts requests by path, so keeping the two paths apart lets a test
// tell a reload of the bundle list from a reload of the statistics. Paging, for example, must
// raise the count of the first and leave the second at 0.
const QString kList = QStringLiteral("/admin/getcuttinglist");
const QString kStats = QStringLiteral("/admin/getcuttingstats");
// The one refusal text the form must not put in a box: an order without bundles is answered with
// it, and the placeholder row says enough. The wording has to match the service's exactly, since
// any other reason, such as the one in refusalIsShownInABox, is expected in a box.
const QString kSilent = QStringLiteral("查无裁床数据，请和管理员确认是否已录入");

// One bundle as the service sends it: counts and numbers are text, while the loss is a JSON number
// and the print state a boolean. Even numbers are printed, odd ones are not, so bundle(2) is
// printed and bundle(3) is not.
QJsonObject bundle(int n, const QJsonObject &extra = QJsonObject())
{
    QJsonObject b { { "_id", QStringLiteral("b-%1").arg(n) }, { "bundle", QString::number(n) },
        { "sequence", QString::number(n) }, { "num", "20" }, { "size", "M" }, { "colour", "白" }, { "loss", 0 },
        { "printed", n % 2 == 0 }, { "work", "王裁床" }, { "batch", "1" }, { "date", "2026-12-01 09:00:00" },
        { "des", "" } };
    // Inserting under an existing key replaces its value, so a test can override a default field
    // as well as add a new one. A default QJsonValue stays in the row as JSON null and does not
    // remove the key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

// Consecutive bundles starting at the given number: bundles(101, 20) gives 101 to 120, the last
// page of a 120-bundle order at 50 a page.
QJsonArray bundles(int from, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(bundle(from + i));
    return a;
}

// The total is that of the whole order, not of the rows passed in, which is how one page of a
// longer order is made. The unprinted count is derived: 120 in total with 30 printed gives 90. The
// counters are not checked against the print state of the rows.
QJsonObject listReply(const QJsonArray &data, int total, int printed = 0)
{
    return TestServer::ok(
        data, { { "totalCount", total }, { "printedCount", printed }, { "unprintedCount", total - printed } });
}

// The figures differ on purpose-relevant points, so a mix-up shows: the highest bundle is 17 while
// there are 4 bundles, and the demanded quantity is 30 while openForm passes 300. In both tables
// the first row and first column are headings. The cut table mixes a number (8) with a text
// ("12"), and both must be displayed.
QJsonObject statsData(const QJsonObject &extra = QJsonObject())
{
    QJsonObject d { { "ordertabledata",
                        QJsonArray { QJsonArray { "颜色/尺码", "S", "M", "合计" }, QJsonArray { "白", 10, 20, 30 },
                            QJsonArray { "合计", 10, 20, 30 } } },
        { "num", "30" }, { "content", "S:1 M:2" },
        { "tabledatacut",
            QJsonArray { QJsonArray { "", "S", "M", "合计" }, QJsonArray { "白", 8, "12", 20 },
                QJsonArray { "合计", 8, 12, 20 } } },
        { "batch", "3" }, { "cutdate", "2026-12-01 09:30:00" }, { "totalBundles", 4 }, { "totalNum", 20 },
        { "totalLoss", 0 }, { "printedCount", 1 }, { "unprintedCount", 3 }, { "maxBundle", 17 } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// Titled boxes come out as "title/text" and untitled ones, such as the toasts, as the text alone.
// Comparing the whole list also catches a box that was shown twice.
QStringList boxTexts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << (b.title.isEmpty() ? b.text : b.title + QLatin1Char('/') + b.text);
    return out;
}

// Qt may call a message handler from whichever thread logs, so the lines are touched only under
// this mutex.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// The lock covers only the append. It is released before the message is passed on, so the previous
// handler never runs while the mutex is held.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Counts lines, not occurrences: a line holding the part twice still adds 1. The tests use it to
// wait for replies that leave no visible trace in the form.
int logCount(const QString &part)
{
    QMutexLocker lock(&logMutex);
    int n = 0;
    for (const QString &line : logLines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

// Counts are only meaningful from a known start, so openForm calls this both before the form is
// made and after its first load has been handled.
void clearLog()
{
    QMutexLocker lock(&logMutex);
    logLines.clear();
}

} // namespace

class TestCutForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionAndFirstLoad();
    void pagingAcrossThreePages();
    void pageSizeLoadsWithoutStatistics();
    void emptyOrderShowsPlaceholder();
    void refusalIsShownInABox();
    void cellTexts_data();
    void cellTexts();
    void selectAllAndRowMenu();
    void printedValues();
    void statisticsGrid();
    void statisticsHiddenForOneBundle();
    void statisticsPartialReply();
    void statisticsFailureIsShown_data();
    void statisticsFailureIsShown();
    void failedPageKeepsRows_data();
    void failedPageKeepsRows();
    void olderPageReplyIsDropped();
    void closingMidRequestFreesMainWindow();
    void numericItemSortsByValue();
    void cutDataGuide();

private:
    // A shown form that has handled its first page and statistics replies.
    std::unique_ptr<cutForm> openForm(const QJsonObject &list, const QJsonObject &stats);

    // Declared before the main window, so it is destroyed after it; the address stored in
    // serviceBaseUrl points here for the whole run.
    TestServer server;
    std::unique_ptr<QWidget> mainWindow;
};

// The service address and the login must be in place before a form is made, because its first load
// sends both. The id "u-1" and the password "session-token" are what constructionAndFirstLoad
// later finds in the request headers. The previous message handler is kept so that captured lines
// still reach the test output.
void TestCutForm::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureLog);
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs(
        { { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" }, { "name", "陈厂长" } });
    mainWindow = std::make_unique<QWidget>();
    UserStore::setMainWindow(mainWindow.get());
}

// The form disables the main window while it loads. Enabling it here keeps a test that failed in
// the middle of a load from failing the next ones too.
void TestCutForm::init()
{
    server.clear();
    UiSeam::clearRecords();
    mainWindow->setEnabled(true);
}

// Runs after each test function, when its local form is already destroyed. A form that disabled
// the main window and went away without enabling it again is caught here, whatever the test itself
// checked.
void TestCutForm::cleanup()
{
    QVERIFY(mainWindow->isEnabled());
}

// Returns the form at rest with empty request and log records, so that a count of 1 in a test
// means the one request it caused. Both replies are scripted before the form exists, because
// opening it already sends the two requests.
std::unique_ptr<cutForm> TestCutForm::openForm(const QJsonObject &list, const QJsonObject &stats)
{
    clearLog();
    server.scriptJson("POST", kList, list);
    server.scriptJson("POST", kStats, stats);
    // The quantity 300 and the size ratio are the caller's own figures for the order.
    // statisticsPartialReply relies on the 300 when the reply brings no quantity.
    auto form = std::make_unique<cutForm>(QStringLiteral("m-1"), QStringLiteral("卫衣A"), QStringLiteral("NO-7"),
        QStringLiteral("300"), QStringLiteral("S:1 M:2"), nullptr);
    form->show();
    // The QTRY macros leave the enclosing function with a plain return, which a function returning
    // a pointer cannot compile. Inside the lambda they leave only the lambda: the failure is
    // recorded, and the test still gets a form it can use.
    [&] {
        QTRY_COMPARE(server.count(kList), 1);
        QTRY_COMPARE(server.count(kStats), 1);
        QTRY_VERIFY(form->ui->label_pageInfo->text().contains(QStringLiteral("条)")));
        QTRY_VERIFY(form->isEnabled());
        // The statistics may leave the form looking unchanged, for example when the grid stays
        // hidden, so the form's log line is the sign that this reply was handled. Without this
        // wait it could arrive in the middle of the test.
        QTRY_VERIFY(logCount(QStringLiteral("loadCuttingStats reply")) > 0);
    }();
    server.clearRequests();
    clearLog();
    return form;
}

void TestCutForm::constructionAndFirstLoad()
{
    // Both replies carry the print counters; here they agree, so the order
    // in which they arrive does not matter.
    auto form = openForm(listReply(bundles(1, 4), 4, 1), TestServer::ok(statsData()));
    QCOMPARE(form->windowTitle(), QStringLiteral("裁床管理   款式：卫衣A   编号：NO-7"));
    QVERIFY(form->windowState() & Qt::WindowMaximized);
    QVERIFY(!(form->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Opening the form puts the order's id at the head of this comma-separated list.
    QCOMPARE(GetStockNumList().split(QLatin1Char(',')).first(), QStringLiteral("m-1"));
    QCOMPARE(form->mainid(), QStringLiteral("m-1"));
    QCOMPARE(form->orderid(), QStringLiteral("NO-7"));

    // Every control is usable; paging, the page size and refresh work.
    for (QWidget *w : std::initializer_list<QWidget *> { form->ui->checkBox_useCutZgy, form->ui->pushButton_orderDetail,
             form->ui->pushButton_buySupplies, form->ui->pushButton_printCutSheet, form->ui->pushButton_saveFile })
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(form->ui->pushButton_jggAdd->isEnabled());
    QVERIFY(form->ui->pushButton_batchAdd->isEnabled());
    QVERIFY(form->ui->pushButton_layerCutAdd->isEnabled());
    QVERIFY(form->ui->pushButton_add->isEnabled());
    QVERIFY(form->ui->lineEdit_bundleLocate->isEnabled());
    QVERIFY(form->ui->pushButton_refresh->isEnabled());
    QCOMPARE(form->ui->pushButton_refresh->text(), QStringLiteral("刷新列表"));
    QVERIFY(form->ui->pushButton_gyRegister->isHidden()); // "CUT/ISUSECUTZGY" is not "1"

    QCOMPARE(form->ui->tableWidget->rowCount(), 4);
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共4条)"));
    QCOMPARE(form->ui->label_printStats->text(), QStringLiteral("已打印: 1 | 未打印: 3"));
    QVERIFY(form->isMaxBundleKnown());
    // 17 is the reply's own highest number. Neither the 4 rows in the table nor the total of 4
    // bundles would give it, so a number derived from a count fails here.
    QCOMPARE(form->maxBundle(), 17);

    // Refresh sends both requests again with the order id and the session.
    form->ui->pushButton_refresh->click();
    QTRY_COMPARE(server.count(kList), 1);
    QTRY_COMPARE(server.count(kStats), 1);
    const TestServer::Request list = server.requests(kList).first();
    QCOMPARE(list.json(), (QJsonObject { { "mainid", "m-1" }, { "limit", 50 }, { "offset", 0 } }));
    QCOMPARE(list.header("username"), QStringLiteral("u-1"));
    QCOMPARE(list.header("password"), QStringLiteral("session-token"));
    QCOMPARE(server.requests(kStats).first().json(), (QJsonObject { { "mainid", "m-1" } }));
    // The form is disabled while a load runs, so being enabled again, with the button's usual text
    // back, shows that the refresh has ended.
    QTRY_VERIFY(form->isEnabled());
    QTRY_COMPARE(form->ui->pushButton_refresh->text(), QStringLiteral("刷新列表"));
}

void TestCutForm::pagingAcrossThreePages()
{
    // 120 bundles at 50 a page make three pages: two full ones and a last one of 20. The offsets
    // sent follow from the page index: 2 * 50 = 100 for the last page, 50 for the middle one and 0
    // for the first.
    auto form = openForm(listReply(bundles(1, 50), 120, 30), TestServer::ok(statsData()));
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/3 页 (共120条)"));
    QVERIFY(!form->ui->pushButton_firstPage->isEnabled());
    QVERIFY(!form->ui->pushButton_prevPage->isEnabled());
    QVERIFY(form->ui->pushButton_nextPage->isEnabled());
    QVERIFY(form->ui->pushButton_lastPage->isEnabled());
    QCOMPARE(form->ui->tableWidget->rowCount(), 50);
    // The table is as tall as its rows, so only the scroll area scrolls.
    QCOMPARE(form->ui->tableWidget->height(),
        form->ui->tableWidget->horizontalHeader()->sizeHint().height() + 50 * 30
            + 2 * form->ui->tableWidget->frameWidth());

    server.scriptJson("POST", kList, listReply(bundles(101, 20), 120, 30));
    QTest::mouseClick(form->ui->pushButton_lastPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 3/3 页 (共120条)"));
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 100);
    QCOMPARE(server.requests(kList).first().json().value("limit").toInt(), 50);
    // Turning a page leaves the order's totals as they are, so only the list is requested.
    QCOMPARE(server.count(kStats), 0);
    // Needed before the next click: a simulated mouse click on a disabled widget does nothing, and
    // the following wait would then time out.
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(!form->ui->pushButton_nextPage->isEnabled());
    QVERIFY(!form->ui->pushButton_lastPage->isEnabled());
    QVERIFY(form->ui->pushButton_prevPage->isEnabled());
    QCOMPARE(form->ui->tableWidget->item(0, cutForm::COL_BUNDLE)->text(), QStringLiteral("101"));

    // Forgets the previous request, so that first() below is the one this click sends.
    server.clearRequests();
    server.scriptJson("POST", kList, listReply(bundles(51, 50), 120, 30));
    QTest::mouseClick(form->ui->pushButton_prevPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 2/3 页 (共120条)"));
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 50);
    QTRY_VERIFY(form->isEnabled());

    server.clearRequests();
    server.scriptJson("POST", kList, listReply(bundles(1, 50), 120, 30));
    QTest::mouseClick(form->ui->pushButton_firstPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/3 页 (共120条)"));
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 0);
    QTRY_VERIFY(form->isEnabled());
}

void TestCutForm::pageSizeLoadsWithoutStatistics()
{
    auto form = openForm(listReply(bundles(51, 50), 120), TestServer::ok(statsData()));
    // With the page index left at 1, the new size of 200 would ask for offset 200, beyond the 120
    // bundles. The offset of 0 expected below shows that a change of page size goes back to the
    // first page.
    form->m_currentPage = 1; // as if paged on
    server.scriptJson("POST", kList, listReply(bundles(1, 120), 120));
    form->ui->comboBox_pageSize->setCurrentIndex(form->ui->comboBox_pageSize->findText(QStringLiteral("200")));
    QTRY_COMPARE(server.count(kList), 1);
    QCOMPARE(server.requests(kList).first().json(),
        (QJsonObject { { "mainid", "m-1" }, { "limit", 200 }, { "offset", 0 } }));
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共120条)"));
    QCOMPARE(form->ui->tableWidget->rowCount(), 120);
    QCOMPARE(server.count(kStats), 0);
    QCOMPARE(form->m_pageSize, 200);
    QTRY_VERIFY(form->isEnabled());
}

void TestCutForm::emptyOrderShowsPlaceholder()
{
    QJsonObject refusal = TestServer::refused(kSilent);
    // An order without bundles arrives as a refusal, not as a success with an empty list. What
    // sets it apart from a real refusal is its text.
    refusal.insert("totalCount", 0);
    QJsonObject stats = statsData({ { "tabledatacut", QJsonArray() }, { "totalBundles", 0 }, { "maxBundle", 0 } });
    auto form = openForm(refusal, TestServer::ok(stats));
    QTableWidget *table = form->ui->tableWidget;
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("------暂无裁床数据------"));
    // The placeholder spans all 11 columns, so it reads as one line across the table.
    QCOMPARE(table->columnSpan(0, 0), 11);
    QVERIFY(!table->isEnabled());
    QVERIFY(table->verticalHeader()->isHidden());
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("information")).isEmpty());
    // Zero bundles still count as one page. Dividing alone would give "1/0".
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共0条)"));
    for (QPushButton *b : { form->ui->pushButton_firstPage, form->ui->pushButton_prevPage,
             form->ui->pushButton_nextPage, form->ui->pushButton_lastPage })
        QVERIFY(!b->isEnabled());
    // An order without bundles is known to start at bundle 1.
    QVERIFY(form->isMaxBundleKnown());
    QCOMPARE(form->maxBundle(), 0);

    // Nothing to select, and no row menu on the placeholder.
    form->on_pushButton_selectAll_clicked();
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
    form->tableContextMenuRequested(QPoint(5, 5));
    QVERIFY(!form->m_contextMenu.isVisible());
}

void TestCutForm::refusalIsShownInABox()
{
    // Rows of an earlier reply go; the service's reason is shown.
    auto form = openForm(listReply(bundles(1, 3), 3), TestServer::ok(statsData()));
    QJsonObject refusal = TestServer::refused(QStringLiteral("订单已锁定"));
    // The total of 9 is there to be ignored: after a refusal the form must show 0 bundles, because
    // it has no rows to go with another number.
    refusal.insert("totalCount", 9);
    server.scriptJson("POST", kList, refusal);
    form->loadCuttingPage(0);
    QTRY_COMPARE(boxTexts(QStringLiteral("information")), QStringList { QStringLiteral("温馨提示/订单已锁定") });
    QTRY_COMPARE(TestHelpers::cellText(form->ui->tableWidget, 0, 0), QStringLiteral("------暂无裁床数据------"));
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共0条)"));
}

// Each row changes one field of a bundle and names the cell it lands in. The columns are cast to
// int because a value must have exactly the type its test column was declared with.
void TestCutForm::cellTexts_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("loss with a fraction") << QJsonObject { { "loss", 2.5 } } << int(cutForm::COL_LOSS) << "2.5";
    QTest::newRow("whole loss") << QJsonObject { { "loss", 3.0 } } << int(cutForm::COL_LOSS) << "3";
    QTest::newRow("zero loss") << QJsonObject { { "loss", 0 } } << int(cutForm::COL_LOSS) << "0";
    // Six significant digits are shown: 1.23456789 is rounded to 1.23457, while 3.0 loses its
    // fraction and reads "3".
    QTest::newRow("long loss") << QJsonObject { { "loss", 1.23456789 } } << int(cutForm::COL_LOSS) << "1.23457";
    // The key is present with the value null, which reads as a loss of 0 and not as an empty cell.
    QTest::newRow("missing loss") << QJsonObject { { "loss", QJsonValue() } } << int(cutForm::COL_LOSS) << "0";
    QTest::newRow("blank sequence") << QJsonObject { { "sequence", "  " } } << int(cutForm::COL_SEQUENCE) << "-";
    QTest::newRow("empty sequence") << QJsonObject { { "sequence", "" } } << int(cutForm::COL_SEQUENCE) << "-";
    QTest::newRow("padded sequence") << QJsonObject { { "sequence", " 4 " } } << int(cutForm::COL_SEQUENCE) << "4";
    // The quantity is read as text, and a JSON number read that way gives an empty string. It is
    // not converted to "20".
    QTest::newRow("number where text is read") << QJsonObject { { "num", 20 } } << int(cutForm::COL_NUM) << "";
    QTest::newRow("size") << QJsonObject { { "size", "XL" } } << int(cutForm::COL_SIZE) << "XL";
    QTest::newRow("colour") << QJsonObject { { "colour", "卡其" } } << int(cutForm::COL_COLOUR) << "卡其";
    QTest::newRow("worker") << QJsonObject { { "work", "李" } } << int(cutForm::COL_WORK) << "李";
    QTest::newRow("batch") << QJsonObject { { "batch", "2" } } << int(cutForm::COL_BATCH) << "2";
    QTest::newRow("date as sent") << QJsonObject { { "date", "2026-12-01" } } << int(cutForm::COL_DATE) << "2026-12-01";
    QTest::newRow("remark") << QJsonObject { { "des", "换片" } } << int(cutForm::COL_DES) << "换片";
    QTest::newRow("bundle") << QJsonObject { { "bundle", "12" } } << int(cutForm::COL_BUNDLE) << "12";
}

void TestCutForm::cellTexts()
{
    QFETCH(QJsonObject, extra);
    QFETCH(int, column);
    QFETCH(QString, text);
    auto form = openForm(listReply({ bundle(1, extra) }, 1), TestServer::ok(statsData()));
    QCOMPARE(form->ui->tableWidget->item(0, column)->text(), text);
}

void TestCutForm::selectAllAndRowMenu()
{
    QJsonObject unprinted = bundle(1);
    // Without the key at all the bundle must still count as unprinted. bundle(3) covers the case
    // where the key is there and false.
    unprinted.remove("printed");
    auto form = openForm(
        listReply({ unprinted, bundle(2, { { "printed", true } }), bundle(3) }, 3), TestServer::ok(statsData()));
    QTableWidget *table = form->ui->tableWidget;

    // The print state and the record id.
    QCOMPARE(table->item(0, cutForm::COL_PRINTED)->text(), QStringLiteral("未打印"));
    QCOMPARE(table->item(0, cutForm::COL_PRINTED)->foreground().color(), QColor(QStringLiteral("#999999")));
    QCOMPARE(table->item(1, cutForm::COL_PRINTED)->text(), QStringLiteral("已打印"));
    QCOMPARE(table->item(1, cutForm::COL_PRINTED)->foreground().color(), QColor(QStringLiteral("#28b7a1")));
    // The record id is kept as user data on the quantity cell, not on the bundle cell that carries
    // the check box. Code that looks up a row's record must read it from there.
    QCOMPARE(table->item(1, cutForm::COL_NUM)->data(Qt::UserRole).toString(), QStringLiteral("b-2"));
    QVERIFY(dynamic_cast<NumericTableWidgetItem *>(table->item(0, cutForm::COL_BUNDLE)));
    QVERIFY(table->item(0, cutForm::COL_BUNDLE)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(table->isEnabled());
    // No widget in any cell.
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c)
            QVERIFY(!table->cellWidget(r, c));
    }

    auto checked = [&] {
        int n = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            n += table->item(r, cutForm::COL_BUNDLE)->checkState() == Qt::Checked ? 1 : 0;
        return n;
    };
    // Starts from a mixed selection: with one row of three checked, the first call checks the rest
    // and gives 3, and only a call with all rows checked clears them to 0.
    table->item(1, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    form->on_pushButton_selectAll_clicked();
    QCOMPARE(checked(), 3);
    form->on_pushButton_selectAll_clicked();
    QCOMPARE(checked(), 0);

    // The row menu opens on a row only; "全选/取消" from it.
    QStringList entries;
    // A disabled entry gets "(off)" appended, so the comparison below proves the order of the
    // entries and also that they are all enabled.
    for (QAction *a : form->m_contextMenu.actions()) {
        if (!a->isSeparator())
            entries << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
    }
    QCOMPARE(entries,
        (QStringList { "刷新", "扎的进度", "编辑", "全选/取消", "删除", "批量修改数量", "批量修改尺码", "批量修改颜色",
            "批量修改床号" }));
    // The third row is the last one and 30 pixels high, so 40 pixels below its top is empty space
    // under the rows.
    form->tableContextMenuRequested(QPoint(5, table->rowViewportPosition(2) + 40));
    QVERIFY(!form->m_contextMenu.isVisible());
    form->tableContextMenuRequested(QPoint(5, table->rowViewportPosition(1) + 5));
    QTRY_VERIFY(form->m_contextMenu.isVisible());
    for (QAction *a : form->m_contextMenu.actions()) {
        if (a->text() == QStringLiteral("全选/取消"))
            a->trigger();
    }
    // Triggering an action from code does not close the menu as a click would, so it is closed by
    // hand.
    form->m_contextMenu.hide();
    QCOMPARE(checked(), 3);
}

// "printed" reads yes by the common rule, whatever shape it comes in.
void TestCutForm::printedValues()
{
    // One row per case, in the order of the list. The case's name goes into both the expected and
    // the shown text, so a mismatch names the spelling of yes or no that was read wrongly.
    const QList<Fixtures::YesNoCase> cases = Fixtures::yesNoCases();
    QJsonArray rows;
    QStringList expected;
    for (int i = 0; i < cases.size(); ++i) {
        rows.append(Fixtures::withYesNo(bundle(i + 1), "printed", cases.at(i)));
        expected << cases.at(i).name + (cases.at(i).yes ? QStringLiteral(" 已打印") : QStringLiteral(" 未打印"));
    }
    auto form = openForm(listReply(rows, rows.size()), TestServer::ok(statsData()));
    QTableWidget *table = form->ui->tableWidget;
    QStringList shown;
    for (int r = 0; r < table->rowCount(); ++r)
        shown << cases.at(r).name + QLatin1Char(' ') + table->item(r, cutForm::COL_PRINTED)->text();
    QCOMPARE(shown, expected);
}

void TestCutForm::statisticsGrid()
{
    auto form = openForm(listReply(bundles(1, 4), 4, 1), TestServer::ok(statsData()));
    QTableWidget *grid = form->ui->tableWidget_all;
    QVERIFY(!grid->isHidden());
    QVERIFY(!form->ui->label_all->isHidden());
    QVERIFY(!form->ui->label_all2->isHidden());
    // The reply's 3 by 4 table loses its first row and first column to the headers, which leaves 2
    // by 3. Cell (0, 1) is therefore the "12" from the reply's second row and third column.
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("合计"));
    QCOMPARE(grid->verticalHeaderItem(0)->text(), QStringLiteral("白"));
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("12")); // a text cell as sent
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("8"));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The last row and the last column are totals, set in bold (75 is QFont::Bold in Qt 5)
            // and in the accent colour. The other cells keep the grid's own weight.
            const bool total = r == 1 || c == 2;
            QCOMPARE(grid->item(r, c)->font().weight(), total ? 75 : grid->font().weight());
            if (total)
                QCOMPARE(grid->item(r, c)->foreground().color(), QColor(QStringLiteral("#28b7a1")));
        }
    }
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);
    // The grid never scrolls inside the form.
    int width = grid->verticalHeader()->sizeHint().width() + 2 * grid->frameWidth();
    for (int c = 0; c < 3; ++c)
        width += grid->columnWidth(c);
    QCOMPARE(grid->width(), width);

    // Put together from several fields: batch 3, totalBundles 4, totalNum 20 and the date part of
    // the cutdate, without its 09:30:00.
    QCOMPARE(form->ui->label_all->text(),
        QStringLiteral(
            "<b><span style='font-size:10pt;'>九宫格合计</span></b>【卫衣A 第3床 共4扎 合20件 2026-12-01】"));
    QVERIFY(form->ui->label_all_2->text().contains(QStringLiteral("双击进入编辑。")));
    QCOMPARE(form->ui->label_printStats->text(), QStringLiteral("已打印: 1 | 未打印: 3"));
    // The reply's quantity of 30 wins over the 300 the form was opened with.
    QCOMPARE(form->m_demandText, QStringLiteral("裁床需求 【数量 30  比例 S:1 M:2】"));
    QCOMPARE(form->ui->label->toolTip(), form->m_demandText);
    QVERIFY(form->statistics().hasOrderDetail());
    QCOMPARE(form->statistics().cutTableData().size(), 3);
}

void TestCutForm::statisticsHiddenForOneBundle()
{
    // With a single bundle a summary would only repeat its row, so the grid and its labels stay
    // hidden. The highest bundle number is still taken from the same reply, since numbering needs
    // it even then.
    auto form = openForm(listReply(bundles(1, 1), 1), TestServer::ok(statsData({ { "totalBundles", 1 } })));
    QVERIFY(form->ui->tableWidget_all->isHidden());
    QVERIFY(form->ui->label_all->isHidden());
    QVERIFY(form->ui->label_all2->isHidden());
    QCOMPARE(form->maxBundle(), 17);

    // An empty cut table hides it as well, after it was shown.
    server.scriptJson("POST", kStats, TestServer::ok(statsData()));
    form->loadCuttingStats();
    // The grid has to be seen first. It starts hidden in this test, and the check after the next
    // reply would otherwise pass without anything having been hidden.
    QTRY_VERIFY(!form->ui->tableWidget_all->isHidden());
    server.scriptJson("POST", kStats, TestServer::ok(statsData({ { "tabledatacut", QJsonArray() } })));
    form->loadCuttingStats();
    QTRY_VERIFY(form->ui->tableWidget_all->isHidden());
    QVERIFY(form->ui->label_all->isHidden());
}

void TestCutForm::statisticsPartialReply()
{
    // An empty quantity falls back to the order's own 300, while the ratio comes from the reply.
    // The order table has only its heading row, which does not count as detail. The explicit
    // QJsonValue keeps that row nested: a lone array in braces can be taken as a copy of it.
    QJsonObject data = statsData({ { "num", "" }, { "content", "S:2 M:3" },
        { "ordertabledata", QJsonArray { QJsonValue(QJsonArray { "颜色/尺码", "S" }) } } });
    data.remove("maxBundle");
    auto form = openForm(listReply(bundles(1, 4), 4), TestServer::ok(data));
    QCOMPARE(form->m_demandText, QStringLiteral("裁床需求 【数量 300  比例 S:2 M:3】"));
    QVERIFY(!form->statistics().hasOrderDetail());
    // A successful reply without the field counts as known, with 0. That differs from a failed
    // request, after which the number is unknown.
    QVERIFY(form->isMaxBundleKnown());
    QCOMPARE(form->maxBundle(), 0);
}

// Every kind of failure must end in the same toast, including a reply whose status says success
// but whose fields have the wrong types.
void TestCutForm::statisticsFailureIsShown_data()
{
    QTest::addColumn<QList<TestServer::Reply>>("replies");
    QTest::newRow("HTTP 500") << QList<TestServer::Reply> { TestServer::Reply::error(500) };
    QTest::newRow("dropped") << QList<TestServer::Reply> { TestServer::Reply::dropped() };
    QTest::newRow("not JSON") << QList<TestServer::Reply> { TestServer::Reply::raw("<html>") };
    QTest::newRow("figures of the wrong kind") << QList<TestServer::Reply> { TestServer::Reply::raw(
        "{\"status\":1,\"data\":{\"maxBundle\":[21],\"tabledatacut\":\"x\"}}") };
    QTest::newRow("refused") << QList<TestServer::Reply> { TestServer::Reply::json(
        TestServer::refused(QStringLiteral("订单不存在或已被删除"))) };
}

void TestCutForm::statisticsFailureIsShown()
{
    QFETCH(QList<TestServer::Reply>, replies);
    auto form = openForm(listReply(bundles(1, 4), 4), TestServer::ok(statsData()));
    QVERIFY(form->isMaxBundleKnown());
    // Records from the first load are dropped, so the toast expected below can only come from the
    // request that fails.
    UiSeam::clearRecords();
    server.script("POST", kStats, replies);
    form->loadCuttingStats();
    QTRY_COMPARE(boxTexts(QStringLiteral("toast")), QStringList { QStringLiteral("统计数据加载失败") });
    // The number read before may be out of date now: a new bundle must not
    // be numbered from it, nor from 0.
    QVERIFY(!form->isMaxBundleKnown());
    QVERIFY(boxTexts(QStringLiteral("information")).isEmpty());
    // The grid and the list stay as they were.
    QVERIFY(!form->ui->tableWidget_all->isHidden());
    QCOMPARE(form->ui->tableWidget->rowCount(), 4);
    QVERIFY(form->isEnabled());

    // A later good reply makes the number known again. 21 differs from the earlier 17, so the old
    // value cannot pass for the new one.
    server.scriptJson("POST", kStats, TestServer::ok(statsData({ { "maxBundle", 21 } })));
    form->loadCuttingStats();
    QTRY_VERIFY(form->isMaxBundleKnown());
    QCOMPARE(form->maxBundle(), 21);
}

// An empty toast text marks the replies that arrive but cannot be used; those are told in a box
// instead. The last row is valid JSON with a good status, but its data is an object where an array
// of rows is expected.
void TestCutForm::failedPageKeepsRows_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("toast");
    QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << "网络错误";
    QTest::newRow("dropped") << TestServer::Reply::dropped() << "网络错误";
    QTest::newRow("not JSON") << TestServer::Reply::raw("not json") << "";
    QTest::newRow("JSON array") << TestServer::Reply::raw("[{\"status\":1}]") << "";
    QTest::newRow("rows of the wrong type") << TestServer::Reply::raw("{\"status\":1,\"data\":{}}") << "";
}

void TestCutForm::failedPageKeepsRows()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, toast);
    auto form = openForm(listReply(bundles(1, 50), 120), TestServer::ok(statsData()));
    UiSeam::clearRecords();
    server.script("POST", kList, { reply });
    QTest::mouseClick(form->ui->pushButton_nextPage, Qt::LeftButton);
    // A reply the form cannot use is told in a box, like a refusal.
    if (toast.isEmpty())
        QTRY_COMPARE(boxTexts(QStringLiteral("information")),
            QStringList { QStringLiteral("温馨提示/") + Service::badReplyText() });
    else
        QTRY_COMPARE(boxTexts(QStringLiteral("toast")), QStringList { toast });
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(mainWindow->isEnabled());
    QCOMPARE(form->ui->pushButton_refresh->text(), QStringLiteral("刷新列表"));
    // Still the 50 rows of the first page, beginning with bundle 1, although the next page had
    // been asked for.
    QCOMPARE(form->ui->tableWidget->rowCount(), 50);
    QCOMPARE(form->ui->tableWidget->item(0, cutForm::COL_BUNDLE)->text(), QStringLiteral("1"));
    if (!toast.isEmpty())
        QVERIFY(boxTexts(QStringLiteral("information")).isEmpty());
}

void TestCutForm::olderPageReplyIsDropped()
{
    auto form = openForm(listReply(bundles(1, 50), 120), TestServer::ok(statsData()));
    // Page 2 is slow (as a retry after a time-out would be); the user has
    // moved on to page 3 meanwhile (page 2 is held until page 3 is shown).
    Service::setTestLimits(120000, 0);
    // Runs also when a failed check returns early, so the changed limits do not reach the tests
    // that follow.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // Replies are handed out in the order the requests arrive: the first one is held back, the
    // second is answered at once.
    server.script("POST", kList,
        { TestServer::Reply::held(listReply(bundles(51, 50), 120)),
            TestServer::Reply::json(listReply(bundles(101, 20), 120)) });
    form->m_currentPage = 1;
    form->loadCuttingPage(1);
    // The request for page 2 must have reached the server before page 3 is asked for. Otherwise
    // the two could arrive the other way round, and page 3 would get the held reply.
    QTRY_COMPARE(server.count(kList), 1);
    form->m_currentPage = 2;
    form->loadCuttingPage(2);
    QTRY_COMPARE(TestHelpers::cellText(form->ui->tableWidget, 0, cutForm::COL_BUNDLE), QStringLiteral("101"));
    server.releaseDelayedReplies();
    // The form logs a reply before it drops it, so two lines mean the late one has been dealt
    // with. Checking the rows without this wait would pass simply because it had not arrived yet.
    QTRY_COMPARE(logCount(QStringLiteral("loadCuttingPage reply")), 2);
    QCOMPARE(form->ui->tableWidget->item(0, cutForm::COL_BUNDLE)->text(), QStringLiteral("101"));
    QCOMPARE(form->ui->tableWidget->rowCount(), 20);
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 3/3 页 (共120条)"));
    // The dropped reply must not leave the form disabled or the refresh button with its loading
    // text.
    QTRY_VERIFY(form->isEnabled());
    QCOMPARE(form->ui->pushButton_refresh->text(), QStringLiteral("刷新列表"));
}

void TestCutForm::closingMidRequestFreesMainWindow()
{
    auto form = openForm(listReply(bundles(1, 5), 5), TestServer::ok(statsData()));
    // The replies are held until the form is gone.
    Service::setTestLimits(120000, 0);
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    server.script("POST", kList, { TestServer::Reply::held(listReply(bundles(1, 5), 5)) });
    server.script("POST", kStats, { TestServer::Reply::held(TestServer::ok(statsData())) });
    const int lists = server.count(kList);
    const int stats = server.count(kStats);
    form->reload();
    // Checked right after the call, with no waiting: both windows are locked before reload
    // returns, so no second action can slip in.
    QVERIFY(!mainWindow->isEnabled());
    QVERIFY(!form->isEnabled());
    QTRY_COMPARE(server.count(kList), lists + 1);
    QTRY_COMPARE(server.count(kStats), stats + 1);
    // Destroying the form is all that may free the main window here, as both replies are still
    // held.
    form.reset();
    QVERIFY(mainWindow->isEnabled());
    server.releaseDelayedReplies();
    // The late replies arrive and reach nobody.
    QTRY_COMPARE(logCount(QStringLiteral("/admin/getcuttinglist HTTP 200")), 1);
    // These lines show that the replies did come in after the form was gone. Only then does the
    // count of 0 below prove that the form's own handler was not run, and not just that nothing
    // had arrived.
    QTRY_COMPARE(logCount(QStringLiteral("/admin/getcuttingstats HTTP 200")), 1);
    QCOMPARE(logCount(QStringLiteral("loadCuttingPage reply")), 0);
    QVERIFY(mainWindow->isEnabled());
}

void TestCutForm::numericItemSortsByValue()
{
    // Sorted as text, "10" would come before "9". By value the order is -1, 0 for "abc", 2.5, 9,
    // 10. The table owns the items it is given, so nothing is deleted here.
    QTableWidget table(5, 1);
    const QStringList texts { "10", "9", "abc", "2.5", "-1" };
    for (int r = 0; r < texts.size(); ++r)
        table.setItem(r, 0, new NumericTableWidgetItem(texts.at(r)));
    table.sortItems(0, Qt::AscendingOrder);
    QStringList sorted;
    for (int r = 0; r < texts.size(); ++r)
        sorted << table.item(r, 0)->text();
    // A text that is not a number counts as 0.
    QCOMPARE(sorted, (QStringList { "-1", "abc", "2.5", "9", "10" }));
}

// The two-step tour after the first list: entering bundles, then printing.
// Dismissed for good, the next form shows none.
void TestCutForm::cutDataGuide()
{
    const QString key = QStringLiteral("cutForm/showCutDataGuide");
    // The setting outlives a form, so it is emptied first; a "false" left by an earlier form would
    // keep the tour from appearing.
    SetInidate(key, QString());
    auto form = openForm(listReply(bundles(1, 4), 4, 1), TestServer::ok(statsData()));
    const StepGuideWalk walk = walkStepGuide(form.get());
    QCOMPARE(walk.titles, QStringList({ QStringLiteral("第一步 · 录入裁床数据"), QStringLiteral("第二步 · 打印菲票二维码") }));
    QCOMPARE(walk.below, QList<bool>({ false, true }));
    QVERIFY(walk.finished);
    QCOMPARE(GetInidate(key), QStringLiteral("false"));
    form->resize(900, 600); // a finished guide is forgotten, not placed again

    // A refresh runs the guide check again: nothing once dismissed.
    server.scriptJson("POST", kList, listReply(bundles(1, 4), 4, 1));
    server.scriptJson("POST", kStats, TestServer::ok(statsData()));
    form->ui->pushButton_refresh->click();
    QTRY_COMPARE(server.count(kList), 1);
    // The absence of a guide means something only once the reload has ended, because the check
    // that could show one runs as part of it.
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(!findStepGuide(form.get()));
    form.reset();
    SetInidate(key, QStringLiteral("false"));
}

TESS_TEST_MAIN(TestCutForm)
#include "tst_cutform.moc"
