// The dashboard's wage tab against the loopback test server: the three
// sections it shows, the workbook its export writes (read back from the
// file), the export's outcomes, and "统计工序" of an order's registrations
// opening the dashboard on this tab.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/workbook.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "net/service.h"
#include "progress/dashboard.h"
#include "progress/progressform.h"
#include "progress/wagesummary.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Each path is used both to script a reply and to count the requests that reached the server.
const QString kSummary = QStringLiteral("/admin/getzgysumbyorder");
const QString kWages = QStringLiteral("/admin/getzgysumbyuser");
const QString kRegistrations = QStringLiteral("/admin/getzgylistpaged");

// Without a process name the two name keys are left out, which is the form of a worker's total.
// Quantity and income are plain JSON values, so a case can pass a string or a fraction.
QJsonObject row(const QString &work, const QString &process, const QJsonValue &num, const QJsonValue &income)
{
    QJsonObject id { { "style", "衬衫" }, { "orderid", "NO-1" }, { "work", work } };
    if (!process.isEmpty()) {
        id.insert("gyname", "车缝工坊");
        id.insert("zgyname", process);
    }
    return QJsonObject { { "_id", id }, { "totalNum", num }, { "totalIncome", income } };
}

// Row i is distinct in every varying field: processRows(2) gives 员工0 with 10 and 12.5, then 员工1
// with 11 and 13.5. A swapped or lost row therefore shows in the texts.
QJsonArray processRows(int n)
{
    QJsonArray rows;
    for (int i = 0; i < n; ++i)
        rows.append(row(QStringLiteral("员工%1").arg(i), QStringLiteral("工序%1").arg(i), 10 + i, 12.5 + i));
    return rows;
}

// All three lists travel in one object, the single element of "data". An empty list is still sent
// under its key, unlike the "no data" replies, where that object is absent.
QJsonObject wages(const QJsonArray &today, const QJsonArray &processes, const QJsonArray &workers)
{
    return TestServer::ok(
        QJsonArray { QJsonObject { { "todayData", today }, { "zgyData", processes }, { "allData", workers } } });
}

QStringList rowTexts(QTableWidget *table, int r)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
    return out;
}

// Needs a header item in each column; it is used on tables whose headers have been set.
QStringList headerTexts(QTableWidget *table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << table->horizontalHeaderItem(c)->text();
    return out;
}

// Workbook columns count from 1, table columns from 0, so the loop runs up to and including the
// last column.
QStringList sheetRow(const Workbook &book, int r, int columns)
{
    QStringList out;
    for (int c = 1; c <= columns; ++c)
        out << book.text(r, c);
    return out;
}

// The page's tables and the exported sheet are compared with the same two lists, so a header
// changed in one place only makes a test fail.
const QStringList kProcessHeaders { "款式", "订单号", "员工姓名", "工艺名称", "工序名称", "数量", "收入(元)" };
const QStringList kWorkerHeaders { "款式", "订单号", "员工姓名", "总数量", "总收入(元)", "签名" };

} // namespace

// The server, main window and folder serve all cases, while the dashboard is made anew by
// openOnWages. Members are destroyed in reverse order, so a dashboard still open goes before the
// server it talks to.
class TestWageSummary : public QObject
{
    Q_OBJECT

    TestServer server;
    QWidget mainWindow;
    // Shared by all cases and removed with its files at the end. Cases that export delete their
    // target first, so a file from an earlier row cannot be mistaken for their own.
    QTemporaryDir dir;
    std::unique_ptr<Dashboard> dashboard;

    // A shown dashboard on its wage tab, with the tab's reply filled in.
    void openOnWages(const QJsonObject &reply)
    {
        // The dashboard's first tab sends its own request, so that one needs a reply too, or the
        // wait below would not settle.
        server.scriptJson(QStringLiteral("POST"), kSummary, TestServer::ok(QJsonArray()));
        server.scriptJson(QStringLiteral("POST"), kWages, reply);
        dashboard = std::make_unique<Dashboard>(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"),
            QStringLiteral("500"), QString(), nullptr);
        dashboard->onTabChanged(Dashboard::WageSummaryTab);
        dashboard->show();
        // The request count is part of the condition because nothing is in flight before the
        // request is sent either. The count of 1 relies on init() having cleared the server.
        QTRY_VERIFY(server.count(kWages) == 1 && TestHelpers::requestsInFlight() == 0 && dashboard->isEnabled());
    }
    // Valid only between openOnWages and cleanup, which destroys the dashboard.
    QWidget *page() const { return dashboard->page(Dashboard::WageSummaryTab); }
    // Searched by its text and not by its object name. Gives null when the page has no such
    // button, which callers either check or rule out by loading successfully first.
    QPushButton *exportButton() const
    {
        for (QPushButton *b : page()->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("导出Excel"))
                return b;
        }
        return nullptr;
    }
    // A label that does not exist and one that is blank both give an empty string, so an expected
    // "" also covers an absent label.
    QString labelText(const char *name) const
    {
        auto *label = page()->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The address and the login come before any dashboard, since its requests use both; the
        // export case checks that "session-token" is sent as a header.
        serviceBaseUrl = server.baseUrl();
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
            { "permissions", QJsonArray { "超级管理员" } } });
        UserStore::setMainWindow(&mainWindow);
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
    }
    // Request counts and recorded boxes start from zero in each case; the exact counts below
    // depend on it.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
    }
    void cleanup()
    {
        // The dashboard goes first, so that no window can send anything more while the server is
        // awaited. The main window must then be enabled, or a request has left it locked for the
        // next case.
        dashboard.reset();
        QTRY_VERIFY(server.idle());
        QVERIFY(mainWindow.isEnabled());
    }

    void sectionsShown_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("labels"); // today, per process, per worker; "-" for none
        QTest::addColumn<QStringList>("tables"); // object names of the tables shown
        QTest::addColumn<bool>("empty"); // "暂无员工工序数据"
        // Only fills the column: when "empty" is set, sectionsShown compares with three empty
        // strings instead of these dashes.
        const QStringList none { "-", "-", "-" };
        QTest::newRow("no data") << TestServer::ok(QJsonArray()) << none << QStringList() << true;
        QTest::newRow("no data key") << TestServer::ok() << none << QStringList() << true;
        // A section without rows keeps its label, with "暂无数据" added, but gets no table. Only when
        // the reply has no data object at all does the single empty label replace the three
        // sections.
        QTest::newRow("only workers") << wages({}, {}, { row("张三", QString(), 3, 1.5) })
                                      << QStringList { "<b>今日工序数据</b>：暂无数据", "<b>工序明细数据</b>：暂无数据",
                                             "<b>员工总数据</b>" }
                                      << QStringList { "wageWorkerTable" } << false;
        QTest::newRow("all three") << wages(processRows(1), processRows(2), { row("张三", QString(), 3, 1.5) })
                                   << QStringList { "<b>今日工序数据</b>", "<b>工序明细数据</b>", "<b>员工总数据</b>" }
                                   << QStringList { "wageTodayTable", "wageProcessTable", "wageWorkerTable" } << false;
    }
    void sectionsShown()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, tables);
        QFETCH(bool, empty);
        openOnWages(reply);
        // The literal position and not the enum value, so that a tab put in front of this one is
        // noticed.
        QCOMPARE(dashboard->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentIndex(), 4);
        QCOMPARE(labelText("wageTitle"), QStringLiteral("工序工资总览"));
        QVERIFY(exportButton());
        QCOMPARE(exportButton()->objectName(), QStringLiteral("SmallButton"));
        QCOMPARE(labelText("wageEmptyLabel"), empty ? QStringLiteral("暂无员工工序数据") : QString());
        const QStringList shown { labelText("wageTodayTableLabel"), labelText("wageProcessTableLabel"),
            labelText("wageWorkerTableLabel") };
        QCOMPARE(shown, empty ? QStringList({ "", "", "" }) : labels);
        QStringList present;
        // The names are collected in this fixed order, which the expected lists follow; the order
        // on the page is not tested.
        for (const char *name : { "wageTodayTable", "wageProcessTable", "wageWorkerTable" }) {
            if (page()->findChild<QTableWidget *>(QLatin1String(name)))
                present << QLatin1String(name);
        }
        QCOMPARE(present, tables);
    }

    void cellsAndLayout()
    {
        // The values sit on the edges of the formatting: "7" is a string, 2.6 pieces round to 3,
        // 1234567.891 is cut to two decimals, and -0.001 must come out as "0.00" without a minus
        // sign. The last worker has an empty id and no figures.
        openOnWages(wages({ row("李四", "上领", "7", 1.05) },
            { row("李四", "上领", 1234567, 12.5), row("王五", "锁边", 2.6, 1234567.891), row("赵六", "", 0, -0.001) },
            { row("李四", QString(), 1234567, 12.5), QJsonObject { { "_id", QJsonObject() } } }));
        auto *today = page()->findChild<QTableWidget *>(QStringLiteral("wageTodayTable"));
        auto *processes = page()->findChild<QTableWidget *>(QStringLiteral("wageProcessTable"));
        auto *workers = page()->findChild<QTableWidget *>(QStringLiteral("wageWorkerTable"));
        QVERIFY(today && processes && workers);
        QCOMPARE(headerTexts(processes), kProcessHeaders);
        QCOMPARE(headerTexts(workers), kWorkerHeaders);
        // Whole quantities, incomes with two decimals, never in exponent form.
        QCOMPARE(rowTexts(today, 0), QStringList({ "衬衫", "NO-1", "李四", "车缝工坊", "上领", "7", "1.05" }));
        QCOMPARE(
            rowTexts(processes, 0), QStringList({ "衬衫", "NO-1", "李四", "车缝工坊", "上领", "1234567", "12.50" }));
        // mid(5) keeps only the last two columns, quantity and income.
        QCOMPARE(rowTexts(processes, 1).mid(5), QStringList({ "3", "1234567.89" }));
        QCOMPARE(rowTexts(processes, 2).mid(5), QStringList({ "0", "0.00" }));
        QCOMPARE(rowTexts(workers, 0), QStringList({ "衬衫", "NO-1", "李四", "1234567", "12.50", "" }));
        // Missing values read as empty and 0.
        QCOMPARE(rowTexts(workers, 1), QStringList({ "", "", "", "0", "0.00", "" }));
        // Figures to the right, the rest centred.
        QCOMPARE(processes->item(0, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(processes->item(0, 6)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(processes->item(0, 4)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(workers->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(workers->item(0, 5)->textAlignment(), int(Qt::AlignCenter));
        QVERIFY(processes->editTriggers() == QAbstractItemView::NoEditTriggers);
        // The page scrolls, not the tables: each is as tall as all its rows.
        for (QTableWidget *t : { today, processes, workers }) {
            QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QVERIFY(!t->verticalHeader()->isHidden()); // row numbers shown
            // The height of the first row stands for all of them: three process rows need at least
            // the header plus three times that height.
            QVERIFY(t->height() >= t->horizontalHeader()->sizeHint().height() + t->rowCount() * t->rowHeight(0));
        }
        QVERIFY(page()->findChild<QScrollArea *>(QStringLiteral("wageScroll")));
    }

    void refusedLoadLeavesThePageEmpty()
    {
        server.scriptJson(QStringLiteral("POST"), kSummary, TestServer::ok(QJsonArray()));
        server.scriptJson(QStringLiteral("POST"), kWages, TestServer::refused(QStringLiteral("订单不存在")));
        // Opened by hand and not through openOnWages, because a refusal also raises a message box,
        // and the wait has to include it.
        Dashboard d(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"), QString(), QString());
        d.onTabChanged(Dashboard::WageSummaryTab);
        d.show();
        QTRY_VERIFY(server.count(kWages) == 1 && TestHelpers::requestsInFlight() == 0 && d.isEnabled()
            && !UiSeam::boxes().isEmpty());
        QCOMPARE(TestHelpers::boxTexts().last(), QStringLiteral("温馨提示/订单不存在"));
        // A refused load builds none of the page's content, so there is no button that could
        // export from an empty page.
        QVERIFY(!d.page(Dashboard::WageSummaryTab)->findChild<QPushButton *>());
    }

    void exportWritesTwoSections_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("workerTitleRow"); // 0: no worker section
        QTest::addColumn<QStringList>("merges");
        const QJsonArray workers { row("张三", QString(), 40, 62.5), row("李四", QString(), 1, 0.35) };
        // Title in row 1, a blank row, headers in row 3, five processes in rows 4 to 8, three
        // blank rows, then the workers' title in row 12. The titles span seven and six columns,
        // hence G and F. The row for today is in the reply but not in the sheet.
        QTest::newRow("five process rows, then the workers") << wages(processRows(1), processRows(5), workers) << "工资"
                                                             << "工资.xlsx" << 12 << QStringList { "A1:G1", "A12:F12" };
        // An extension already there is kept in its own letter case, while a name without one, as
        // in the row above, gets ".xlsx". With no processes the workers' section moves up to row
        // 1.
        QTest::newRow("only the workers") << wages({}, {}, workers) << "工资.XLSX"
                                          << "工资.XLSX" << 1 << QStringList { "A1:F1" };
        QTest::newRow("only the processes") << wages({}, processRows(2), {}) << "b.xlsx"
                                            << "b.xlsx" << 0 << QStringList { "A1:G1" };
        QTest::newRow("no data: an empty workbook") << TestServer::ok(QJsonArray()) << "empty"
                                                    << "empty.xlsx" << 0 << QStringList();
    }
    void exportWritesTwoSections()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(int, workerTitleRow);
        QFETCH(QStringList, merges);
        openOnWages(reply);
        const QString file = dir.filePath(written);
        QFile::remove(file);
        // The export fetches the data again instead of using what the page holds, so it needs a
        // reply of its own; hence the count of 2 below.
        server.scriptJson(QStringLiteral("POST"), kWages, reply);
        // Set before the click, because the file dialog takes its answer while the click is being
        // handled.
        UiSeam::setNextFileName(dir.filePath(chosen));
        exportButton()->click();
        QTRY_VERIFY(!UiSeam::boxes().isEmpty());
        // The message names the file as written, including an extension the user did not type.
        QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("导出成功/数据已成功导出到:\n") + file });
        QCOMPARE(UiSeam::fileDialogCaptions().last(), QStringLiteral("保存Excel文件"));
        QCOMPARE(server.count(kWages), 2);
        const TestServer::Request sent = server.requests(kWages).last();
        QCOMPARE(sent.json(), QJsonObject({ { "mainid", "oid-1" } }));
        QCOMPARE(sent.header("password"), QStringLiteral("session-token"));
        QVERIFY(dashboard->isEnabled() && exportButton()->isEnabled());
        QCOMPARE(QDir(dir.path()).entryList({ "*.xlsx", "*.XLSX" }, QDir::Files).count(written), 1);

        Workbook book;
        QVERIFY2(book.load(file), qPrintable(book.errorString()));
        QCOMPARE(book.sheetNames(), QStringList { Workbook::defaultSheetName() });
        QCOMPARE(book.mergedRanges(), merges);
        // The expected section is derived from the reply itself. For the reply without data each
        // step yields an empty value, so the list is empty and the block is skipped.
        const QJsonArray processes = reply.value("data").toArray().first().toObject().value("zgyData").toArray();
        if (!processes.isEmpty()) {
            QCOMPARE(book.text(1, 1), QStringLiteral("工序明细数据"));
            QVERIFY(book.text(2, 1).isEmpty());
            QCOMPARE(sheetRow(book, 3, 7), kProcessHeaders);
            // The income reads "12.5" here and "12.50" on the page, because the sheet holds the
            // number and not the page's text.
            QCOMPARE(sheetRow(book, 4, 7), QStringList({ "衬衫", "NO-1", "员工0", "车缝工坊", "工序0", "10", "12.5" }));
            // Headers end at row 3, so five processes end at row 8. The three rows after that must
            // hold nothing, which is the gap before the workers' title.
            const int last = 3 + processes.size();
            QCOMPARE(book.text(last, 5), QStringLiteral("工序%1").arg(processes.size() - 1));
            // Numbers stay numbers, the income whole.
            QCOMPARE(book.read(4, 6).type(), QVariant::Double);
            QCOMPARE(book.read(4, 7).toDouble(), 12.5);
            for (int r = last + 1; r < last + 4; ++r)
                QVERIFY(!book.read(r, 1).isValid());
        }
        if (workerTitleRow > 0) {
            QCOMPARE(book.text(workerTitleRow, 1), QStringLiteral("员工总数据"));
            QCOMPARE(sheetRow(book, workerTitleRow + 2, 6), kWorkerHeaders);
            QCOMPARE(sheetRow(book, workerTitleRow + 3, 6), QStringList({ "衬衫", "NO-1", "张三", "40", "62.5", "" }));
            // The second worker is four rows below the title: title, blank, headers, first worker,
            // second worker. With the title in row 12 that is row 16, which must also be the last
            // row of the sheet.
            QCOMPARE(book.read(workerTitleRow + 4, 5).toDouble(), 0.35);
            QCOMPARE(book.lastRow(), workerTitleRow + 4);
        }
        if (processes.isEmpty() && workerTitleRow == 0)
            QCOMPARE(book.lastRow(), 0);
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("expected");
        // Follows from the fixed time in suggestedNames: the day and the time of day as digits,
        // each part padded with zeros.
        const QString stamp = QStringLiteral("_工序工资数据_20260305_093007.xlsx");
        QTest::newRow("plain, home folder") << ""
                                            << "衬衫"
                                            << "NO-1" << QDir::homePath() + "/衬衫_NO-1" + stamp;
        QTest::newRow("chosen folder") << "/data/导出"
                                       << "衬衫"
                                       << "NO-1"
                                       << "/data/导出/衬衫_NO-1" + stamp;
        // Slashes and colons become underscores and leading dots go, in each part separately:
        // "../春/款" gives "_春_款" and ".NO:1" gives "NO_1". The result stays one file name inside
        // the folder.
        QTest::newRow("separators and dots") << ""
                                             << "../春/款"
                                             << ".NO:1" << QDir::homePath() + "/_春_款_NO_1" + stamp;
    }
    void suggestedNames()
    {
        QFETCH(QString, folder);
        QFETCH(QString, style);
        QFETCH(QString, order);
        QFETCH(QString, expected);
        const QDateTime when(QDate(2026, 3, 5), QTime(9, 30, 7));
        // The time is an argument, so the result does not depend on the clock.
        QCOMPARE(wageWorkbookSuggestion(folder, style, order, when), expected);
    }

    void cancelledExportSendsNothing()
    {
        openOnWages(wages({}, processRows(1), {}));
        // An empty name is what a cancelled file dialog returns.
        UiSeam::setNextFileName(QString());
        exportButton()->click();
        QVERIFY(TestHelpers::nothingInFlight());
        // The one request is the page's own load. The export asks for the file name before it
        // sends anything, so cancelling costs no request.
        QCOMPARE(server.count(kWages), 1);
        QVERIFY(UiSeam::boxes().isEmpty());
        QVERIFY(exportButton()->isEnabled());
    }

    void exportFailures_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<QString>("target"); // relative to the temporary folder
        QTest::addColumn<QString>("box");
        // Held, and timed out once the server has it; sent once the outcome
        // is shown.
        QTest::newRow("stalled reply") << TestServer::Reply::held(wages({}, processRows(1), {})) << "a.xlsx"
                                       << "导出失败/网络超时，无法获取数据";
        QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << "a.xlsx"
                                  << "导出失败/网络错误，无法获取数据";
        // The server's own words, "无权限", are not shown; the export puts its general text in their
        // place.
        QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused(QStringLiteral("无权限"))) << "a.xlsx"
                                 << "导出失败/获取数据失败";
        // Valid JSON with a success status, but "data" is a number and not a list, so it must be
        // turned down like a reply that cannot be parsed.
        QTest::newRow("wrong shape") << TestServer::Reply::json(QJsonObject { { "status", 1 }, { "data", 5 } })
                                     << "a.xlsx"
                                     << "导出失败/" + Service::badReplyText();
        QTest::newRow("not JSON") << TestServer::Reply::raw("<html>502</html>") << "a.xlsx"
                                  << "导出失败/" + Service::badReplyText();
        // The reply is good here; saving fails because the subfolder does not exist.
        QTest::newRow("folder missing") << TestServer::Reply::json(wages({}, processRows(1), {})) << "gone/a.xlsx"
                                        << "导出失败/无法保存文件，请检查文件路径和权限";
    }
    void exportFailures()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(QString, target);
        QFETCH(QString, box);
        openOnWages(wages({}, processRows(1), {}));
        const QString file = dir.filePath(target);
        // Several rows use the same name, and the check at the end needs the file to be absent
        // beforehand.
        QFile::remove(file);
        // In place before the export is started, so that it is there when the held request
        // arrives.
        const HeldRepliesTimeOut timeOut(server);
        server.script(QStringLiteral("POST"), kWages, { reply });
        UiSeam::setNextFileName(file);
        exportButton()->click();
        // Busy until the outcome: a second click cannot start a second export.
        QVERIFY(!exportButton()->isEnabled());
        QTRY_VERIFY(!UiSeam::boxes().isEmpty());
        QCOMPARE(TestHelpers::boxTexts(), QStringList { box });
        QVERIFY(dashboard->isEnabled() && exportButton()->isEnabled());
        QVERIFY(mainWindow.isEnabled());
        // A reply that comes after the time-out writes nothing: the client
        // holds no request it could still finish.
        QVERIFY(TestHelpers::nothingInFlight());
        server.releaseDelayedReplies();
        QTRY_VERIFY(server.idle());
        // Gives a late reply the chance to be handled before the checks; without it a file or a
        // second box could appear only after they have passed.
        TestHelpers::drainEvents();
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(UiSeam::boxes().size(), 1);
    }

    // Where retries are allowed, the export's time-out is still its one
    // outcome: nothing is sent again, so no later answer can write a file
    // or say a second thing.
    void exportEndsAtItsTimeout()
    {
        Service::setTestLimits(120000, 2);
        // Restores the limits on every way out, including a failed check that returns early;
        // otherwise later cases would run with retries.
        const auto limits = qScopeGuard([] { Service::setTestLimits(120000, 0); });
        openOnWages(wages({}, processRows(1), {}));
        const QString file = dir.filePath(QStringLiteral("late.xlsx"));
        QFile::remove(file);
        const HeldRepliesTimeOut timeOut(server, 1);
        // The second reply would succeed. If the export did ask again, the file, the request count
        // or a second box would show it.
        server.script(QStringLiteral("POST"), kWages,
            { TestServer::Reply::held(wages({}, processRows(1), {})),
                TestServer::Reply::json(wages({}, processRows(1), {})) });
        UiSeam::setNextFileName(file);
        const int before = server.count(kWages);
        exportButton()->click();
        // Waits longer than the default five seconds, as the outcome here comes from a time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!UiSeam::boxes().isEmpty(), 30000);
        QCOMPARE(TestHelpers::boxTexts(), QStringList { QStringLiteral("导出失败/网络超时，无法获取数据") });
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(kWages), before + 1);
        QVERIFY(exportButton()->isEnabled());
        QVERIFY(!QFileInfo::exists(file));
    }

    void statsButtonOpensTheWageTab()
    {
        // The form itself asks for the registrations; the other two replies are for the dashboard
        // it opens.
        server.scriptJson(QStringLiteral("POST"), kRegistrations, TestServer::ok(QJsonArray()));
        server.scriptJson(QStringLiteral("POST"), kSummary, TestServer::ok(QJsonArray()));
        server.scriptJson(QStringLiteral("POST"), kWages, wages({}, processRows(1), {}));
        progressForm form(QStringLiteral("oid-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
        form.show();
        QTRY_VERIFY(server.count(kRegistrations) == 1 && form.isEnabled());
        auto *button = form.findChild<QPushButton *>(QStringLiteral("pushButton_dashboard_3"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("统计工序"));
        QVERIFY(button->isEnabled());

        // Starting values that fail the checks, in case the timer finds no dashboard.
        int tab = -1;
        bool filled = false;
        // Set before the click, which returns only when the modal dashboard closes. The wait, the
        // reading of the tab and the closing all take place inside the dashboard's event loop.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<Dashboard *>(QApplication::activeModalWidget());
            if (!d)
                return;
            filled = QTest::qWaitFor(
                [&] {
                    return TestHelpers::requestsInFlight() == 0 && d->isEnabled()
                        && d->page(Dashboard::WageSummaryTab)
                               ->findChild<QTableWidget *>(QStringLiteral("wageProcessTable"));
                },
                30000);
            tab = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentIndex();
            // Lets button->click() return; the variables captured by reference are compared only
            // after that.
            d->reject();
        });
        button->click();
        QCOMPARE(tab, int(Dashboard::WageSummaryTab));
        QVERIFY(filled);
        // The first tab's and this tab's requests, each once; nothing reloads afterwards.
        QCOMPARE(server.count(kSummary), 1);
        QCOMPARE(server.count(kWages), 1);
        QCOMPARE(server.count(kRegistrations), 1);
    }
};

TESS_TEST_MAIN(TestWageSummary)
#include "tst_wagesummary.moc"
