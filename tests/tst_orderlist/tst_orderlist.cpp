// The order list page against the loopback test server: what it sends, what
// it shows and what it writes.

#include "base/settings.h"
#include "common/progressdelegate.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/csvexport.h"
#include "orders/orderimporter.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <limits>
#include <memory>

namespace {

// Each page test scripts canned JSON replies, acts on a real page through its widgets or its own
// methods, then compares the recorded requests, table cells, label, message boxes or exported
// file. A reply has to be scripted before the action that asks for it, and the last one scripted
// for a path goes on being served. loadedPage brings a page to a settled first list and empties
// the request record, so counts in a test start at zero. Server, page, log lines and message-box
// records are shared between tests; init and cleanup reset the server, the page and the records,
// while the log is cleared only where a test counts lines.
const QString kList = QStringLiteral("/admin/getorderlist");
const QString kSearch = QStringLiteral("/admin/searchorder");

// Builds one order as the server would send it, with every value derived from n, so order(7) is
// NO-7 with record id oid-7. The default counts are chosen for easy ratios: 45 finished of 90 cut
// is 50%, and 90 cut of 100 needed is 90%.
QJsonObject order(int n, const QJsonObject &extra = QJsonObject())
{
    QJsonObject o { { "_id", QStringLiteral("oid-%1").arg(n) }, { "id", QStringLiteral("NO-%1").arg(n) },
        { "style", QStringLiteral("款%1").arg(n) }, { "batch", n }, { "customer", "客户甲" }, { "work", "王芳" },
        { "time", "2024-03-05" }, { "content", "S:1 M:2" }, { "num", 100 }, { "actualnum", 90 }, { "lastzgynum", 45 },
        { "progress", 45 } };
    // insert replaces an existing key, so extra can override a default as well as add a field.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The offset is the position of the first order in the whole list, and allCount counts the orders
// on all pages, so one order with offset 40 and allCount 41 is the last page of three.
QJsonObject listReply(const QJsonArray &orders, int allCount, int offset)
{
    return TestServer::ok(orders, { { "type", "SUCCESS" }, { "allCount", allCount }, { "offset", offset } });
}

// Carries no count or offset: the page has to take the number of results from the orders
// themselves.
QJsonObject searchReply(const QJsonArray &orders)
{
    return TestServer::ok(orders, { { "type", "SEARCH" } });
}

// Searches the whole widget tree under root and returns the first button whose text matches
// exactly, or nullptr if none does.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// QTest::keyClicks only knows Latin-1 keys; Chinese arrives through the input method.
void typeInto(QLineEdit *line, const QString &text)
{
    line->setFocus();
    // insert goes in at the cursor and replaces only selected text, so a caller that wants to
    // overwrite the line must select its contents first.
    line->insert(text);
}

// Log lines of the test run, so a test can wait for a reply the page dropped.
QMutex logMutex;
// Guarded by logMutex, because Qt calls a message handler on whichever thread logs.
QStringList logLines;
// Stays null until initTestCase has stored the handler that was there before.
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of each message and passes it on, so the normal test output is not lost.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock ends with this block, before the previous handler runs, so no outside code is
        // called while the mutex is held.
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    // A message can arrive after the handler is installed but before its predecessor has been
    // stored; the check covers that gap.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Counts lines, not occurrences: a line that holds the text twice still adds one.
int logCount(const QString &part)
{
    QMutexLocker lock(&logMutex);
    int n = 0;
    for (const QString &line : logLines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

bool logContains(const QString &part)
{
    return logCount(part) > 0;
}

// Needed before counting replies, since the page's first load and earlier tests leave lines with
// the same text behind.
void clearLog()
{
    QMutexLocker lock(&logMutex);
    logLines.clear();
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data supplies the rows
// for the slot of the same name, and init and cleanup run around each row, not just around each
// function. The class is declared in a .cpp file, which is why the .moc file is included at the
// end. The page is declared after the server, so it would be destroyed first even without cleanup.
class TestOrderList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyList();
    void pagingTexts();
    void filterTabs_data();
    void filterTabs();
    void tabLeavesSearchResults();
    void searchAfterPageCountsFromOne();
    void searchTerms_data();
    void searchTerms();
    void searchHistoryAndReturn();
    void rowsShowOrders();
    void progressBars_data();
    void progressBars();
    void progressBarsDrawnAgainPerCell();
    void failedRepliesKeepRows();
    void supersededReplyIsDropped();
    void switchUpdateKeepsSearchResults();
    void csvFields_data();
    void csvFields();
    void exportWritesQuotedCsv();
    void exportFailures();
    void tableTooltips();
    void trashButtonByRole_data();
    void trashButtonByRole();
    void importButtonOpensTheImport();

private:
    // A shown page that has loaded its first list reply.
    std::unique_ptr<allOrderForm> loadedPage(const QJsonObject &reply);

    TestServer server;
    std::unique_ptr<allOrderForm> page;
};

// Runs once before the tests. The base address has to be set before a page is made, or its
// requests would not reach the loopback server. The ids and password given here come back in
// pagingTexts, which looks for them in the request body and headers.
void TestOrderList::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureLog);
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
}

// Each row starts with no recorded requests, which loadedPage depends on when it waits for a count
// of exactly 1.
void TestOrderList::init()
{
    server.clear();
    UiSeam::clearRecords();
}

// A failing check returns from the test function at once. As the page is a member, it is destroyed
// here on that path too and cannot send requests into the next test.
void TestOrderList::cleanup()
{
    page.reset();
}

// Scripts the list reply, shows a new page and waits first for the request, then for the label
// that tells the reply is on screen. The reply stays scripted, so later list requests in the test
// get the same answer unless another is set.
std::unique_ptr<allOrderForm> TestOrderList::loadedPage(const QJsonObject &reply)
{
    server.scriptJson("POST", kList, reply);
    auto p = std::make_unique<allOrderForm>();
    p->resize(1280, 720);
    p->show();
    p->switchUpdate();
    // On failure the QTRY macros use a plain return, which does not compile in a function that
    // returns a value; the lambda gives them a void one. A failure is recorded, but loadedPage
    // itself carries on.
    [&] { QTRY_COMPARE(server.count(kList), 1); }();
    [&] { QTRY_VERIFY(p->ui->label_msg->text().contains(QStringLiteral("更新时间："))); }();
    // Drops the request of the first load, so a test can count its own from zero.
    server.clearRequests();
    return p;
}

// With no orders the page still calls itself page 1, of 0 pages. Both paging buttons must then
// answer with a message box and send no request.
void TestOrderList::emptyList()
{
    page = loadedPage(listReply(QJsonArray(), 0, 0));
    QTableWidget *table = page->ui->tableWidget;
    QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("第1页，共0页，全部0条记录，更新时间：")));
    // The one row is a placeholder, a single cell spanning all 12 columns, so rowCount alone does
    // not tell whether there are orders.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("------暂无数据------"));
    QCOMPARE(table->columnSpan(0, 0), 12);
    QVERIFY(!table->isEnabled());
    QVERIFY(table->verticalHeader()->isHidden());

    QTest::mouseClick(page->ui->pushButton_nextPage, Qt::LeftButton);
    // boxTexts gives each recorded box as title, slash, text.
    QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/已经是最后一页了") });
    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("上一页")), Qt::LeftButton);
    QCOMPARE(TestHelpers::boxTexts().last(), QStringLiteral("温馨提示/已经是第一页了"));
    QCOMPARE(server.count(kList), 0);
}

// Walks from the last page back by one and then to an extreme count. Pages hold 20 orders: offset
// 40 is page 40 / 20 + 1 = 3, and 41 orders fill 3 pages.
void TestOrderList::pagingTexts()
{
    page = loadedPage(listReply({ order(41) }, 41, 40));
    QTableWidget *table = page->ui->tableWidget;
    QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("第3页，共3页，全部41条记录，更新时间：")));
    QCOMPARE(table->rowCount(), 1);
    // The row header shows the position in the whole list: offset 40 + row 0 + 1 = 41.
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("41"));
    QVERIFY(table->isEnabled());
    QVERIFY(!table->verticalHeader()->isHidden());

    QTest::mouseClick(page->ui->pushButton_nextPage, Qt::LeftButton);
    QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/已经是最后一页了") });
    QCOMPARE(server.count(kList), 0);

    // Back one page: offset 20; the page number follows the reply, not the click.
    server.scriptJson("POST", kList, listReply({ order(21), order(22) }, 41, 20));
    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("上一页")), Qt::LeftButton);
    // currentPage counts from 0 while the label counts from 1, so value 1 is shown as page 2.
    QTRY_COMPARE(page->currentPage, 1);
    const QJsonObject sent = server.requests(kList).first().json();
    QCOMPARE(sent.value("offset").toInt(), 20);
    QCOMPARE(sent.value("limit").toInt(), 20);
    QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
    QCOMPARE(server.requests(kList).first().header("username"), QStringLiteral("u-1"));
    QCOMPARE(server.requests(kList).first().header("password"), QStringLiteral("session-token"));
    // Offset 20 + row 1 + 1 = 22.
    QCOMPARE(table->verticalHeaderItem(1)->text(), QStringLiteral("22"));
    QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("第2页，共3页，全部41条记录")));

    // A count at the top of the integer range still gives a sane page count.
    server.scriptJson("POST", kList, listReply({ order(1) }, std::numeric_limits<int>::max(), 0));
    page->switchUpdate();
    // The request was made from page index 1, but the reply says offset 0, and the page follows
    // the reply.
    QTRY_COMPARE(page->currentPage, 0);
    QTRY_VERIFY(page->isEnabled());
    QVERIFY2(page->ui->label_msg->text().startsWith(QStringLiteral("第1页，共107374183页，全部2147483647条记录")),
        qPrintable(page->ui->label_msg->text()));
    // lastPage counts from 0 as well, so it is one less than the number in the label.
    QCOMPARE(page->lastPage, 107374182);
}

// Pairs each tab's caption with the filterMode value that a click on it must send.
void TestOrderList::filterTabs_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("mode");
    QTest::newRow("all") << "全部订单"
                         << "all";
    QTest::newRow("favorites") << "我的收藏"
                               << "favorites";
    QTest::newRow("todayRegistered") << "今日登记"
                                     << "todayRegistered";
    QTest::newRow("todayCreated") << "今日订单"
                                  << "todayCreated";
    QTest::newRow("monthCreated") << "本月订单"
                                  << "monthCreated";
    QTest::newRow("inProgress") << "正在生产"
                                << "inProgress";
    QTest::newRow("completed") << "已经完成"
                               << "completed";
}

// The page starts on its third page, so the offset check also proves that changing the filter goes
// back to the first page instead of keeping offset 40.
void TestOrderList::filterTabs()
{
    QFETCH(QString, tab);
    QFETCH(QString, mode);
    page = loadedPage(listReply({ order(41) }, 41, 40));
    if (mode == QLatin1String("all")) {
        // "all" is the starting tab: leave it first.
        page->setFilter(QStringLiteral("completed"));
        QTRY_COMPARE(server.count(kList), 1);
        // Waits until the page accepts input again, since Qt does not deliver a mouse click to a
        // disabled widget.
        QTRY_VERIFY(page->isEnabled());
        server.clearRequests();
    }
    QPushButton *button = buttonWithText(page.get(), tab);
    QVERIFY(button);
    QCOMPARE(button->objectName(), QStringLiteral("FilterTabButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(server.count(kList), 1);
    const QJsonObject sent = server.requests(kList).first().json();
    QCOMPARE(sent.value("filterMode").toString(), mode);
    QCOMPARE(sent.value("offset").toInt(), 0);
    QTRY_VERIFY(page->isEnabled());
    QVERIFY(button->isChecked());
    // Counts the checked buttons over the whole group, so a tab left checked next to the new one
    // is noticed.
    int checked = 0;
    for (QAbstractButton *b : page->filterTabs->buttons())
        checked += b->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);

    // The active tab again sends nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    // Makes sure no request is still on its way; otherwise the count could be read before an
    // unwanted request arrives.
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kList), 1);
    QVERIFY(button->isChecked());
}

void TestOrderList::searchAfterPageCountsFromOne()
{
    // The second page's numbers (21, 22) must not stay on the search results.
    page = loadedPage(listReply({ order(21), order(22) }, 41, 20));
    QCOMPARE(page->ui->tableWidget->verticalHeaderItem(1)->text(), QStringLiteral("22"));
    server.scriptJson("POST", kSearch, searchReply({ order(7), order(8), order(9) }));
    typeInto(page->ui->search, QStringLiteral("款"));
    QTest::mouseClick(page->ui->btnOrderSearch, Qt::LeftButton);
    // listMode takes the type of the last reply shown, so waiting for SEARCH means waiting for the
    // results to be in the table.
    QTRY_COMPARE(page->listMode, QStringLiteral("SEARCH"));
    QAbstractItemModel *model = page->ui->tableWidget->model();
    QCOMPARE(model->rowCount(), 3);
    // Read through the model, which falls back to row + 1 when no header item is set;
    // verticalHeaderItem would return nullptr in that case.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(model->headerData(row, Qt::Vertical).toString(), QString::number(row + 1));
}

// Leaving the results by a tab also empties the search line, and emptying it by hand is itself a
// reason to reload the list. The two must not add up to two requests.
void TestOrderList::tabLeavesSearchResults()
{
    page = loadedPage(listReply({ order(1) }, 1, 0));
    server.scriptJson("POST", kSearch, searchReply({ order(7), order(8) }));
    typeInto(page->ui->search, QStringLiteral("款7"));
    QTest::mouseClick(page->ui->btnOrderSearch, Qt::LeftButton);
    QTRY_COMPARE(page->listMode, QStringLiteral("SEARCH"));
    QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("共搜索到2条结果，更新时间：")));
    // Search results count from 1: the row number the header shows.
    QCOMPARE(page->ui->tableWidget->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));

    server.clearRequests();
    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("正在生产")), Qt::LeftButton);
    QTRY_COMPARE(server.count(kList), 1);
    QTRY_COMPARE(page->listMode, QStringLiteral("SUCCESS"));
    // Lets a possible second request finish before the count below is taken.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kList), 1); // clearing the search line sent nothing more
    QCOMPARE(server.count(kSearch), 0);
    QCOMPARE(server.requests(kList).first().json().value("filterMode").toString(), QStringLiteral("inProgress"));
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 0);
    QVERIFY(page->ui->search->text().isEmpty());
}

// The expected keywords are the trimmed text, a space, and the dates as start@end; a part that is
// not given leaves no space behind. Text made of blanks counts as no text.
void TestOrderList::searchTerms_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("dates");
    QTest::addColumn<QString>("keywords"); // empty: refused without a request

    QTest::newRow("dates only") << "" << true << "2024-03-01@2024-03-31";
    QTest::newRow("keyword and dates") << " 款A " << true << "款A 2024-03-01@2024-03-31";
    QTest::newRow("keyword only") << "王芳" << false << "王芳";
    QTest::newRow("nothing") << "" << false << "";
    QTest::newRow("blanks only") << "   " << false << "";
}

// Starts the search with the Return key, where other tests click the button. With no condition at
// all, the page must show a message, send nothing and keep its rows.
void TestOrderList::searchTerms()
{
    QFETCH(QString, typed);
    QFETCH(bool, dates);
    QFETCH(QString, keywords);
    page = loadedPage(listReply({ order(1) }, 1, 0));
    server.scriptJson("POST", kSearch, searchReply({ order(2) }));
    typeInto(page->ui->search, typed);
    if (dates) {
        // The date fields can only be used while the box is checked, so it is checked before the
        // dates are set.
        page->ui->chkDateFilter->setChecked(true);
        QVERIFY(page->ui->editSearchDateStart->isEnabled());
        page->ui->editSearchDateStart->setDate(QDate(2024, 3, 1));
        page->ui->editSearchDateEnd->setDate(QDate(2024, 3, 31));
    }
    QTest::keyClick(page->ui->search, Qt::Key_Return);
    if (keywords.isEmpty()) {
        QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/请输入至少1个搜索条件") });
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(kSearch), 0);
        // NO-1 comes from the first list; the scripted search reply with NO-2 must not have been
        // fetched.
        QCOMPARE(page->ui->tableWidget->item(0, 2)->text(), QStringLiteral("NO-1"));
        return;
    }
    QTRY_COMPARE(server.count(kSearch), 1);
    const QJsonObject sent = server.requests(kSearch).first().json();
    QCOMPARE(sent.value("keywords").toString(), keywords);
    QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
    QTRY_COMPARE(TestHelpers::cellText(page->ui->tableWidget, 0, 2), QStringLiteral("NO-2"));
    QVERIFY(TestHelpers::boxTexts().isEmpty());
}

// First checks which searched words are remembered, then when emptying the search line goes back
// to the list.
void TestOrderList::searchHistoryAndReturn()
{
    // Stored before the page is made, so the word is there whenever the page reads its history.
    SetInidate(QStringLiteral("COMPLETER/SEARCH"), QVariant(QStringList { QStringLiteral("Polo") }));
    page = loadedPage(listReply({ order(1) }, 1, 0));
    server.scriptJson("POST", kSearch, searchReply({ order(2) }));
    auto search = [&](const QString &text) {
        // Selects the old text so that typeInto replaces it instead of adding to it.
        page->ui->search->selectAll();
        typeInto(page->ui->search, text);
        // Compared with the count before the click, because the lambda runs several times without
        // clearing the requests.
        const int before = server.count(kSearch);
        QTest::mouseClick(page->ui->btnOrderSearch, Qt::LeftButton);
        QTRY_COMPARE(server.count(kSearch), before + 1);
        QTRY_VERIFY(page->isEnabled());
    };
    search(QStringLiteral("T")); // searched, too short to remember
    search(QStringLiteral("polo")); // already there in other letter case
    search(QStringLiteral("衬衫"));
    // One letter is too short to be kept, two characters are enough. The spelling stored first
    // wins, so polo adds nothing, and the new word goes to the end.
    const QStringList expected { QStringLiteral("Polo"), QStringLiteral("衬衫") };
    QCOMPARE(GetInidateVariant(QStringLiteral("COMPLETER/SEARCH")).toStringList(), expected);
    QCOMPARE(page->ui->search->completer()->model()->rowCount(), 2);
    QCOMPARE(page->ui->search->completer()->caseSensitivity(), Qt::CaseInsensitive);

    // Clearing the line with the date box checked keeps the results ...
    QTRY_COMPARE(page->listMode, QStringLiteral("SEARCH"));
    server.clearRequests();
    // A checked date box is a search condition of its own, so an empty line does not yet mean that
    // the search is over.
    page->ui->chkDateFilter->setChecked(true);
    page->ui->search->clear();
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.count(kList), 0);
    // ... without it, the list comes back with filter "all" at the same page.
    page->ui->chkDateFilter->setChecked(false);
    QTRY_COMPARE(server.count(kList), 1);
    QCOMPARE(server.requests(kList).first().json().value("filterMode").toString(), QStringLiteral("all"));
    QTRY_COMPARE(page->listMode, QStringLiteral("SUCCESS"));

    // Typed text cleared by hand while showing results returns as well.
    search(QStringLiteral("衬衫"));
    QTRY_COMPARE(page->listMode, QStringLiteral("SEARCH"));
    server.clearRequests();
    page->ui->search->clear();
    QTRY_COMPARE(server.count(kList), 1);
}

// Order 1 carries awkward values: a flag sent as the text "true", an empty count, a null count and
// a line break in the content. Order 2 has only locks, and order 3 is left at the defaults.
void TestOrderList::rowsShowOrders()
{
    const QJsonArray orders {
        order(1,
            { { "lockorder", true }, { "stopregister", "true" }, { "content", "S:1\nM:2" }, { "lastzgynum", "" },
                { "actualnum", QJsonValue() },
                { "bcpgy", QJsonArray { QJsonObject { { "measure", "计件方式" }, { "price", "2" } } } },
                { "printstatus", "已打印" }, { "settlestatus", "部分结算" } }),
        order(2, { { "lockcutting", true }, { "lockregister", true } }),
        order(3),
    };
    page = loadedPage(listReply(orders, 3, 0));
    QTableWidget *t = page->ui->tableWidget;
    QCOMPARE(t->rowCount(), 3);

    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("款1"));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("1"));
    QCOMPARE(t->item(0, 2)->text(), QStringLiteral("NO-1"));
    // The cell shows the order number but keeps the record id under UserRole; the two are
    // different values.
    QCOMPARE(t->item(0, 2)->data(Qt::UserRole).toString(), QStringLiteral("oid-1"));
    // An empty text and a JSON null both have to end up as 0 in the count columns.
    QCOMPARE(t->item(0, 3)->text(), QStringLiteral("0"));
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("0"));
    QCOMPARE(t->item(0, 5)->text(), QStringLiteral("100"));
    QCOMPARE(t->item(0, 6)->text(), QStringLiteral("S:1\nM:2"));
    QCOMPARE(t->item(0, 7)->text(), QStringLiteral("客户甲"));
    QCOMPARE(t->item(0, 8)->text(), QStringLiteral("王芳"));
    QCOMPARE(t->item(0, 9)->text(), QStringLiteral("2024-03-05"));

    // Lock words in their fixed order, and the two colour pairs.
    QCOMPARE(t->item(0, 10)->text(), QStringLiteral("订单, 暂停"));
    QCOMPARE(t->item(1, 10)->text(), QStringLiteral("裁床, 登记"));
    QCOMPARE(t->item(2, 10)->text(), QStringLiteral("正常"));
    QCOMPARE(t->item(0, 10)->background().color(), QColor(255, 200, 200));
    QCOMPARE(t->item(0, 10)->foreground().color(), QColor(200, 0, 0));
    QCOMPARE(t->item(2, 10)->background().color(), QColor(200, 255, 200));
    QCOMPARE(t->item(2, 10)->foreground().color(), QColor(0, 150, 0));

    // State colours on style, batch, number and date cells.
    QCOMPARE(t->item(0, 0)->background().color(), QColor(231, 248, 246));
    QCOMPARE(t->item(0, 1)->background().color(), QColor(248, 236, 250));
    QCOMPARE(t->item(0, 2)->background().color(), QColor(236, 245, 255));
    QCOMPARE(t->item(0, 9)->background().color(), QColor(252, 246, 236));
    // Order 2 has no bcpgy entry, so its tooltip reports that no process is set.
    QCOMPARE(t->item(1, 0)->toolTip(), QStringLiteral("款2\n\n无工序\n灰色：尚未设置工序"));
    QVERIFY(t->item(1, 2)->toolTip().isEmpty());

    // Empty counts show 0 and leave the cells uncoloured; 45 of 90 of 100 colours both.
    QVERIFY(!t->item(0, 3)->data(Qt::BackgroundRole).isValid());
    QCOMPARE(t->item(0, 3)->toolTip(), QStringLiteral("0\n\n成品数量：0\n实裁为0，暂不显示进度颜色"));
    // 45 / 90 is exactly 50.0%, so this also fixes that the 50% step includes its lower limit. The
    // next cell has 90 / 100 = 90%.
    QCOMPARE(t->item(1, 3)->background().color(), QColor(255, 255, 220));
    QCOMPARE(t->item(1, 4)->background().color(), QColor(240, 255, 240));
    QCOMPARE(
        t->item(1, 3)->toolTip(), QStringLiteral("45\n\n成品 45 / 实裁 90（完成度 50.0%）\n浅黄色：完成度50%以上"));
    QCOMPARE(t->item(2, 1)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(t->verticalHeaderItem(2)->text(), QStringLiteral("3"));
}

// Progress is limited to 0 to 100, and the green colour starts only at 100: 99 is still orange.
// The value 1e300 does not fit an int, so the limit has to be applied before the conversion.
// Numbers sent as text count as numbers.
void TestOrderList::progressBars_data()
{
    QTest::addColumn<QJsonValue>("progress");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("colour");
    QTest::newRow("150") << QJsonValue(150) << 100 << "#00A870";
    QTest::newRow("-5") << QJsonValue(-5) << 0 << "#FF9500";
    QTest::newRow("100 as text") << QJsonValue("100") << 100 << "#00A870";
    QTest::newRow("99") << QJsonValue(99) << 99 << "#FF9500";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0 << "#FF9500";
    QTest::newRow("beyond any integer") << QJsonValue(1e300) << 100 << "#00A870";
}

// Checks the bar in two steps: the data stored in the cell, then the pixels the delegate paints
// from that data.
void TestOrderList::progressBars()
{
    QFETCH(QJsonValue, progress);
    QFETCH(int, value);
    QFETCH(QString, colour);
    QJsonObject o = order(1);
    // An undefined value stands for an order without the key, so the default 45 has to be taken
    // out.
    if (progress.isUndefined())
        o.remove("progress");
    else
        o.insert("progress", progress);
    page = loadedPage(listReply({ o }, 1, 0));
    QTableWidget *t = page->ui->tableWidget;

    // The cell carries the value and colour, and no text (so no tooltip).
    const QTableWidgetItem *item = t->item(0, 11);
    QVERIFY(item);
    QCOMPARE(item->data(ProgressDelegate::ValueRole).toInt(), value);
    QCOMPARE(item->data(ProgressDelegate::ColourRole).value<QColor>(), QColor(colour));
    QVERIFY(item->text().isEmpty());
    QVERIFY(!t->cellWidget(0, 11));

    // The column's delegate draws it: chunk up to the value, grey groove after.
    auto *delegate = qobject_cast<ProgressDelegate *>(t->itemDelegateForColumn(11));
    QVERIFY(delegate);
    QImage image(200, 34, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(t->viewport());
        // initFrom also sets rect, to the size of the viewport, so the cell's own rectangle has to
        // be assigned after it.
        option.rect = image.rect();
        delegate->paint(&painter, option, t->model()->index(0, 11));
    }
    const QColor groove(0xF5, 0xF5, 0xF5);
    // In a bar 200 wide, x = 5 lies at 2.5% and x = 150 at 75%. Values 99 and 100 colour both
    // points and 0 colours neither.
    QCOMPARE(image.pixelColor(5, 17), value > 0 ? QColor(colour) : groove);
    QCOMPARE(image.pixelColor(150, 17), value >= 80 ? QColor(colour) : groove);
    QCOMPARE(ProgressDelegate::valueText(value), QStringLiteral("%1%").arg(value));
}

void TestOrderList::progressBarsDrawnAgainPerCell()
{
    // Bars are kept once drawn: cells of one size but another value or
    // colour, and cells elsewhere in the view, must still get their own.
    QTableWidget table(3, 1);
    // Rows 0 and 1 differ only in value, rows 1 and 2 only in colour. A kept picture looked up
    // without one of the two would show up as a wrong pixel.
    table.setItem(0, 0, ProgressDelegate::makeItem(30, QColor("#FF9500")));
    table.setItem(1, 0, ProgressDelegate::makeItem(80, QColor("#FF9500")));
    table.setItem(2, 0, ProgressDelegate::makeItem(80, QColor("#00A870")));
    // One delegate paints all six cells, so a bar kept from an earlier cell could be used again
    // for a later one.
    ProgressDelegate delegate;
    const QColor groove(0xF5, 0xF5, 0xF5);
    // The second position puts the 200 by 34 cell at 40, 20; it ends at 240, 54 and still fits the
    // 260 by 60 image.
    const QPoint offsets[] = { QPoint(0, 0), QPoint(40, 20) };
    for (const QPoint &offset : offsets) {
        for (int row = 0; row < 3; ++row) {
            QImage image(260, 60, QImage::Format_ARGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                QStyleOptionViewItem option;
                option.initFrom(table.viewport());
                option.rect = QRect(offset, QSize(200, 34));
                delegate.paint(&painter, option, table.model()->index(row, 0));
            }
            const QColor chunk = row == 2 ? QColor("#00A870") : QColor("#FF9500");
            // The vertical middle of the cell, 17 of 34 pixels down.
            const int y = offset.y() + 17;
            QCOMPARE(image.pixelColor(offset.x() + 5, y), chunk);
            // 70% along the bar, right of the text: chunk at 80, groove at 30.
            QCOMPARE(image.pixelColor(offset.x() + 140, y), row == 0 ? groove : chunk);
            // Nothing drawn outside the cell.
            if (offset.x() > 0)
                QCOMPARE(image.pixelColor(offset.x() - 2, y), QColor(Qt::white));
        }
    }
}

// Tries two kinds of failure in turn: a reply in which the server refuses with its own message,
// and a body that is not JSON. Neither may touch the rows already shown.
void TestOrderList::failedRepliesKeepRows()
{
    page = loadedPage(listReply({ order(1), order(2) }, 2, 0));
    const QString label = page->ui->label_msg->text();

    server.scriptJson("POST", kList, TestServer::refused(QStringLiteral("该工厂已停用")));
    page->switchUpdate();
    QTRY_COMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("温馨提示/该工厂已停用") });
    QCOMPARE(page->ui->tableWidget->rowCount(), 2);
    QTRY_VERIFY(page->isEnabled());

    server.script("POST", kList, { TestServer::Reply::raw("{not json") });
    page->switchUpdate();
    QTRY_COMPARE(server.count(kList), 2);
    QTRY_VERIFY(page->isEnabled());
    QTRY_VERIFY(logContains(QStringLiteral("JsonParseError")));
    QCOMPARE(page->ui->tableWidget->rowCount(), 2);
    // The label includes the update time, so a failed load must not pass itself off as a fresh
    // one.
    QCOMPARE(page->ui->label_msg->text(), label);
    // The user hears of it, in the words every request uses.
    QTRY_COMPARE(UiSeam::boxes().size(), 2);
    QCOMPARE(TestHelpers::boxTexts().last(), QStringLiteral("温馨提示/服务器返回的数据有误，请稍后再试"));
}

// The older reply arrives last. If it were applied, the page would show NO-50 and page 3 of 3
// (offset 40 of 60) under the completed filter.
void TestOrderList::supersededReplyIsDropped()
{
    page = loadedPage(listReply({ order(1) }, 1, 0));
    // The first load is slow (held until the second is shown); a filter
    // switch overtakes it.
    Service::setTestLimits(120000, 0);
    // A failed check leaves the function early; the guard calls setTestLimits again on that path
    // too, so the next tests do not inherit these limits.
    const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
    // Replies are handed out in the order of the requests: the held one to getListData, the
    // immediate one to the filter switch.
    server.script("POST", kList,
        { TestServer::Reply::held(listReply({ order(50) }, 60, 40)),
            TestServer::Reply::json(listReply({ order(9) }, 1, 0)) });
    clearLog();
    page->getListData(2);
    // The first request must have reached the server before the second is sent, or the two would
    // get each other's replies.
    QTRY_COMPARE(server.count(kList), 1);
    page->setFilter(QStringLiteral("completed"));
    QTRY_COMPARE(TestHelpers::cellText(page->ui->tableWidget, 0, 2), QStringLiteral("NO-9"));
    server.releaseDelayedReplies();
    // Both replies have reached the client (the network layer logs each body).
    QTRY_COMPARE(logCount(QStringLiteral("getListData reply")), 2);
    QCOMPARE(page->ui->tableWidget->item(0, 2)->text(), QStringLiteral("NO-9"));
    QCOMPARE(page->currentPage, 0);
    QVERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("第1页，共1页，全部1条记录")));
    QTRY_VERIFY(page->isEnabled());
}

// switchUpdate reloads the page being shown, here offset 20, but sends nothing at all while search
// results are on screen.
void TestOrderList::switchUpdateKeepsSearchResults()
{
    page = loadedPage(listReply({ order(21) }, 30, 20));
    page->switchUpdate();
    QTRY_COMPARE(server.count(kList), 1);
    QCOMPARE(server.requests(kList).first().json().value("offset").toInt(), 20);
    QTRY_VERIFY(page->isEnabled());

    server.scriptJson("POST", kSearch, searchReply({ order(3) }));
    page->getSearchData(QStringLiteral("款3"));
    QTRY_COMPARE(page->listMode, QStringLiteral("SEARCH"));
    server.clearRequests();
    page->switchUpdate();
    QVERIFY(TestHelpers::nothingInFlight());
    QCOMPARE(server.requests().size(), 0);
}

// Fields with a comma, a quote or a line break are put in quotes, with inner quotes doubled. A
// leading =, +, - or @ gets an apostrophe, because a spreadsheet would otherwise calculate the
// cell; the same sign further inside is left alone. When both apply, the apostrophe goes inside
// the quotes.
void TestOrderList::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "款A"
                           << "款A";
    QTest::newRow("comma") << "订单, 裁床"
                           << "\"订单, 裁床\"";
    QTest::newRow("quote") << "12\"寸"
                           << "\"12\"\"寸\"";
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::newRow("formula") << "=1+1"
                             << "'=1+1";
    QTest::newRow("plus") << "+86"
                          << "'+86";
    QTest::newRow("minus") << "-5"
                           << "'-5";
    QTest::newRow("at") << "@x"
                        << "'@x";
    QTest::newRow("formula with comma") << "=A1,B1"
                                        << "\"'=A1,B1\"";
    QTest::newRow("inner equals") << "a=b"
                                  << "a=b";
    QTest::newRow("empty") << ""
                           << "";
}

void TestOrderList::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
}

// Exports two orders with awkward texts and compares the whole file, so column order, quoting and
// line ends are all fixed by this test.
void TestOrderList::exportWritesQuotedCsv()
{
    const QJsonArray orders {
        order(1,
            { { "style", "=HYPERLINK(\"x\")" }, { "customer", "甲, 乙" }, { "content", "S:1\nM:2" },
                { "lockorder", true }, { "lockcutting", true } }),
        order(2, { { "customer", "12\"寸" }, { "batch", "" } }),
    };
    page = loadedPage(listReply(orders, 2, 0));
    const QString dir = TestEnv::home() + QStringLiteral("/exports");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/订单.csv");
    // Sets the answer of the next file dialog beforehand, as the click would otherwise wait for a
    // user.
    UiSeam::setNextFileName(path);
    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("导出保存")), Qt::LeftButton);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // Chinese text.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The header has 11 columns, one fewer than the table: the progress bar is not exported. Lines
    // end in CR LF, the line break in S:1 and M:2 is removed, and an empty batch stays an empty
    // field.
    const QString expected = QStringLiteral(
        "款式,床次,编号,成品,实裁,需裁,比例,客户,创建人,日期,锁定状态\r\n"
        "\"'=HYPERLINK(\"\"x\"\")\",1,NO-1,45,90,100,S:1M:2,\"甲, 乙\",王芳,2024-03-05,\"订单, 裁床\"\r\n"
        "款2,,NO-2,45,90,100,S:1 M:2,\"12\"\"寸\",王芳,2024-03-05,正常\r\n");
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), expected);
    // The shown table is not changed by exporting.
    QCOMPARE(page->ui->tableWidget->item(0, 6)->text(), QStringLiteral("S:1\nM:2"));
    // A successful export remembers the folder without the file name.
    QCOMPARE(GetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR")), dir);
    QVERIFY(UiSeam::boxes().isEmpty());
}

void TestOrderList::exportFailures()
{
    page = loadedPage(listReply({ order(1) }, 1, 0));
    QPushButton *exportButton = buttonWithText(page.get(), QStringLiteral("导出保存"));

    // Cancelled: nothing written, nothing asked. With no folder remembered
    // the dialog starts in the home folder, even when a documents folder
    // exists, as the program's other exports do.
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    // Clears the folder that an earlier export may have stored, since settings outlast a single
    // test.
    SetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR"), "");
    UiSeam::clearRecords();
    UiSeam::setNextFileName(QString());
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QCOMPARE(UiSeam::fileDialogStartPaths(), QStringList { QDir::homePath() + QStringLiteral("/订单导出.csv") });
    QVERIFY(UiSeam::boxes().isEmpty());
    // Cancelling must not store a folder either.
    QVERIFY(GetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR")).isEmpty());

    // A folder that does not exist.
    UiSeam::setNextFileName(TestEnv::home() + QStringLiteral("/missing/dir/订单.csv"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("警告/文件打开失败！") });

    // The empty-table row is not an order: header only.
    page = loadedPage(listReply(QJsonArray(), 0, 0));
    const QString path = TestEnv::home() + QStringLiteral("/empty.csv");
    UiSeam::setNextFileName(path);
    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("导出保存")), Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One line end is the header's; the placeholder row of the empty table would have made it two.
    QCOMPARE(file.readAll().count("\r\n"), 1);
}

void TestOrderList::tableTooltips()
{
    page = loadedPage(listReply({ order(1, { { "lockorder", true } }) }, 1, 0));
    QTableWidget *t = page->ui->tableWidget;
    t->resizeColumnsToContents();
    // Sends the tooltip event straight to the viewport instead of waiting for the mouse to rest,
    // then reads the text now shown. The QTRY checks evaluate the call again on each attempt, so
    // every attempt hovers anew.
    auto hoverCell = [&](int row, int col) {
        const QPoint pos = t->visualItemRect(t->item(row, col)).center();
        QHelpEvent event(QEvent::ToolTip, pos, t->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(t->viewport(), &event);
        return QToolTip::text();
    };
    // A cell with a state tooltip shows it; a cell without one shows its own text.
    QTRY_COMPARE(hoverCell(0, 4), t->item(0, 4)->toolTip());
    QVERIFY(hoverCell(0, 4).contains(QStringLiteral("实裁 90 / 需裁 100")));
    // Only lockorder is set, so the cell's own text is this single word.
    QTRY_COMPARE(hoverCell(0, 10), QStringLiteral("订单"));
}

// One fitting role among several is enough, as the order manager row shows; an empty list shows no
// button.
void TestOrderList::trashButtonByRole_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<bool>("shown");
    QTest::newRow("super administrator") << QStringList { "超级管理员" } << true;
    QTest::newRow("order manager") << QStringList { "员工", "业务跟单" } << true;
    QTest::newRow("cutter") << QStringList { "裁床" } << false;
    QTest::newRow("no role") << QStringList() << false;
}

// Uses a page of its own without a list reply, since the button depends only on the roles.
void TestOrderList::trashButtonByRole()
{
    QFETCH(QStringList, roles);
    QFETCH(bool, shown);
    UserStore &user = UserStore::current();
    const QJsonArray saved = user.permissionTexts;
    user.permissionTexts = QJsonArray::fromStringList(roles);
    allOrderForm p;
    // The page takes the roles in while it is constructed, so they can be put back right away,
    // before a failed check could leave them changed for later tests.
    user.permissionTexts = saved;
    p.show();
    QPushButton *trash = buttonWithText(&p, QStringLiteral("回收站"));
    QVERIFY(trash);
    // isVisible is true only when the parent is shown too, so the page has to be shown first.
    QCOMPARE(trash->isVisible(), shown);
    QCOMPARE(trash->objectName() == QLatin1String("TrashButton"), shown);
}

// The import opens as a modal dialog over the page. When it closes, the filter, the search text
// and the date box must all be reset with a single reload.
void TestOrderList::importButtonOpensTheImport()
{
    SetInidate(QStringLiteral("orderImporter/stepGuide"), QStringLiteral("false"));
    page = loadedPage(listReply({ order(1) }, 1, 0));
    // A filter and search inputs in force before the import ...
    page->setFilter(QStringLiteral("completed"));
    QTRY_COMPARE(server.count(kList), 1);
    QTRY_VERIFY(page->isEnabled());
    typeInto(page->ui->search, QStringLiteral("款7"));
    page->ui->chkDateFilter->setChecked(true);
    server.clearRequests();
    QPushButton *import = buttonWithText(page.get(), QStringLiteral("批量导入"));
    QVERIFY(import && import->isEnabled());
    QPointer<OrderImporter> seen;
    bool childOfPage = false;
    // The click below does not return while the dialog is open. The timer is therefore set
    // beforehand and fires inside the dialog's own event loop, where it notes the parent and
    // closes the dialog.
    QTimer::singleShot(0, [this, &seen, &childOfPage] {
        seen = qobject_cast<OrderImporter *>(QApplication::activeModalWidget());
        if (seen) {
            childOfPage = seen->parentWidget() == page.get();
            seen->close();
        }
    });
    QTest::mouseClick(import, Qt::LeftButton);
    // Must be checked before the pointer: seen is also null when no dialog was opened, so the next
    // check alone would pass without one.
    QVERIFY(childOfPage);
    QTRY_VERIFY(seen.isNull()); // deleted once closed
    // ... are dropped afterwards: the whole list, so the imported orders show.
    QTRY_COMPARE(server.count(kList), 1);
    QCOMPARE(server.requests(kList).first().json().value("filterMode").toString(), QStringLiteral("all"));
    QCOMPARE(server.count(kSearch), 0);
    QVERIFY(page->ui->search->text().isEmpty());
    QVERIFY(!page->ui->chkDateFilter->isChecked());
    QVERIFY(!page->ui->editSearchDateStart->isEnabled());
    QVERIFY(buttonWithText(page.get(), QStringLiteral("全部订单"))->isChecked());
    QVERIFY(!buttonWithText(page.get(), QStringLiteral("已经完成"))->isChecked());
}

TESS_TEST_MAIN(TestOrderList)
#include "tst_orderlist.moc"
