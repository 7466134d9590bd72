// One worker's registration details against the loopback test server: the
// amounts and totals it shows, the filter and ticks, the CSV it writes, what
// it settles and deletes, and the row menu by the user's rights.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "deletionrun.h"
#include "fixtures.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "progress/processstatsdialog.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/employeedetaildialog.h"
#include "wages/monthsettleform.h"
#include "wages/periodread.h"
#include "wages/settlementrecord.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Each path serves both to script a reply and to count or read the requests sent, so the two uses
// must share one string.
const QString kLoad = QStringLiteral("/admin/getuserzgybydate");
const QString kSettle = QStringLiteral("/admin/settlerecords");
const QString kRemove = QStringLiteral("/admin/removezgy");
const QString kOrder = QStringLiteral("/admin/getorderinfo");

// Builds one registration the way the service sends it, with piece count and price as strings. The
// order id is derived from the record id, so "r1" belongs to order "o-r1", which later cases look
// for in the table and in requests.
QJsonObject reg(const QString &id, const QString &num, const QString &price, bool settled = false,
    const QString &date = QStringLiteral("2026-12-01 08:00:00"))
{
    return QJsonObject { { "_id", id }, { "mainid", "o-" + id }, { "orderid", "A-" + id }, { "style", "风衣" },
        { "measure", "计件方式" }, { "work", "赵小红" }, { "zgyname", "上领" }, { "bundle", "3" }, { "price", price },
        { "num", num }, { "date", date }, { "settled", settled }, { "desc", "" } };
}

// Wraps the records with an allCount equal to their number, so the count and the list always agree
// in these replies.
QJsonObject loadReply(const QJsonArray &records)
{
    return TestServer::ok(records, { { "allCount", records.size() } });
}

// Reads a column from top to bottom in the current sort order. A cell without an item gives an
// empty string, so list positions stay equal to row numbers.
QStringList columnTexts(QTableWidget *t, int column)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, column) ? t->item(r, column)->text() : QString());
    return out;
}

// Returns the recorded message boxes as "title/text", so one comparison checks both. An empty kind
// takes the boxes of every kind.
QStringList boxTexts(const QString &kind = QString())
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : kind.isEmpty() ? UiSeam::boxes() : UiSeam::boxesOfKind(kind))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

} // namespace

// Each case scripts the shared loopback server, opens a fresh dialog on it through open(), drives
// the real buttons or slots, then checks the table, the recorded boxes and the requests sent.
// init() resets what cases share: the login, the server's scripts and counts, the box records and
// one stored setting. Rows are found by record id through rowOf(), since the table sorts itself.
class TestEmployeeDetail : public QObject
{
    Q_OBJECT

    TestServer server;
    // Declared after the server, so if it still exists at the end it is destroyed first, while the
    // server is alive.
    std::unique_ptr<EmployeeDetailDialog> dialog;

    void open(const QJsonObject &first) { open(TestServer::Reply::json(first)); }
    // The reply has to be scripted before the dialog asks for it. The wait is for exactly one
    // read, so this works once per case, after init() has cleared the counts. Waiting until the
    // dialog is enabled again means the reply has been dealt with before a case looks at the
    // table.
    void open(const TestServer::Reply &first)
    {
        server.script("POST", kLoad, { first });
        dialog = std::make_unique<EmployeeDetailDialog>("w-1", "赵小红", "2026-11-26", "2026-12-25");
        dialog->show();
        QTRY_COMPARE(server.count(kLoad), 1);
        QTRY_VERIFY(dialog->isEnabled());
    }
    QTableWidget *table() { return dialog->findChild<QTableWidget *>("tableWidget"); }
    QString summary() { return dialog->findChild<QLabel *>("summaryLabel")->text(); }
    // Finds a row by the record id kept under Qt::UserRole in column 1. Row numbers change with
    // sorting, reloading and deleting, so look the row up again after each of these. Returns -1
    // when no row carries the id, as with a deleted record.
    int rowOf(const QString &id)
    {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (table()->item(r, 1) && table()->item(r, 1)->data(Qt::UserRole).toString() == id)
                return r;
        return -1;
    }
    // The id must be in the table: for an unknown one rowOf() gives -1 and there is no item to
    // tick.
    void check(const QString &id) { table()->item(rowOf(id), 0)->setCheckState(Qt::Checked); }
    // Typing and clicking are both done here because the button is what applies the text. An empty
    // text brings hidden rows back.
    void filter(const QString &text)
    {
        auto *search = dialog->findChild<QLineEdit *>("searchEdit");
        search->setText(text);
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("筛选"))->click();
    }

    // The ids given here turn up in requests: "f-1" as belong_id of the read, and "u-1" with the
    // name as the person who settles. The roles decide what the row menu offers.
    static void logIn(const QStringList &roles)
    {
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" },
            { "permissions", QJsonArray::fromStringList(roles) } });
    }

private slots:
    void initTestCase()
    {
        TestOpener::installApp();
        // Set before any dialog exists, so that requests go to the loopback server from the first
        // one on.
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
    }
    void init()
    {
        // Restores full rights, because rowMenuFollowsTheRight() logs in with lesser roles.
        logIn({ QStringLiteral("超级管理员") });
        server.clear();
        UiSeam::clearRecords();
        // hiddenColumnCountedButNotWritten() stores "0" here, which hides the piece column.
        // Without this reset the value would carry over into the cases that run after it.
        SetInidate(QStringLiteral("CUT/ISZGYSHOWNUM"), QString());
    }
    // The dialog goes before the next init() clears the server, so it cannot add requests to the
    // next case's counts.
    void cleanup() { dialog.reset(); }

    void loadAmountsAndSummary()
    {
        // r1 is 10 × 2.5 = 25.00 and unsettled, r2 is 4 × 1.5 = 6.00 and settled. The summary must
        // therefore read 14 pieces in total, split into 4 and 10.
        open(loadReply({ reg("r1", "10", "2.5"), reg("r2", "4", "1.5", true) }));
        const QJsonObject sent = server.requests(kLoad).first().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w-1"));
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(sent.value("startDate").toString(), QStringLiteral("2026-11-26"));
        QCOMPARE(sent.value("endDate").toString(), QStringLiteral("2026-12-25"));
        QCOMPARE(sent.value("limit").toInt(), 50000);
        QCOMPARE(table()->item(rowOf("r1"), 16)->text(), QStringLiteral("25.00"));
        QCOMPARE(table()->item(rowOf("r1"), 18)->text(), QStringLiteral("未结算"));
        QCOMPARE(table()->item(rowOf("r2"), 18)->text(), QStringLiteral("已结算"));
        // Column 3 carries the order's id under Qt::UserRole. The order windows depend on it, as
        // refusedOrderOpensNoCuttingForm() shows.
        QCOMPARE(table()->item(rowOf("r1"), 3)->data(Qt::UserRole).toString(), QStringLiteral("o-r1"));
        QCOMPARE(summary(),
            QStringLiteral("总计：<b>14件</b>  |  已结算：<b>4件 (6.00元)</b>  |  未结算：<b "
                           "style='color:#FF5733;'>10件 (25.00元)</b>"));
        // Compares only the beginning, since the update time that follows differs from run to run.
        QVERIFY(
            dialog->findChild<QLabel *>("countLabel")->text().startsWith(QStringLiteral("共 2 条记录，更新时间：")));
    }

    // As many registrations as one read brings, with names of 150
    // characters: past the HTTP kit's own cap, read and shown whole.
    void largestPeriodIsShownWhole()
    {
        static const QByteArray body = Fixtures::periodReply(kPeriodRegistrationLimit, 150);
        // Guards the case itself: a body within the kit's own cap would pass without showing that
        // this read allows more.
        QVERIFY(body.size() > AeaQt::maxReplyBytes);
        open(TestServer::Reply::raw(body));
        QCOMPARE(boxTexts(), QStringList());
        QCOMPARE(table()->rowCount(), kPeriodRegistrationLimit);
        QVERIFY(table()->isEnabled());
        // The row is looked up by the id of record 50000, so this also shows that the end of the
        // reply was read and not just its beginning.
        QCOMPARE(table()->item(rowOf("r00000000000000000050000"), 6)->text(), QString(150, QChar(0x7EA2)));
        QCOMPARE(table()->item(0, 8)->text(), QString(150, QChar(0x9886)));
        QVERIFY(summary().startsWith(QStringLiteral("总计：<b>50000件</b>")));
        QVERIFY(dialog->findChild<QLabel *>("countLabel")->text().startsWith(QStringLiteral("共 50000 条记录")));
    }

    // A period past even the read's own cap says so, not "网络错误", and
    // leaves the table as it was.
    void periodPastTheCapSaysSo_data()
    {
        // The two rows differ in when the excess can be noticed: from the length announced up
        // front, or only once too many bytes have arrived.
        QTest::addColumn<bool>("declared");
        QTest::newRow("length declared") << true;
        QTest::newRow("sent in pieces") << false;
    }
    void periodPastTheCapSaysSo()
    {
        QFETCH(bool, declared);
        open(loadReply({ reg("r1", "10", "2.5") }));
        const QString before = summary();
        // One byte past the cap is the smallest reply that must be turned down. The first, good
        // read stays in the table for the comparison below.
        server.script("POST", kLoad, { TestServer::Reply::huge(periodReplyCap() + 1, declared) });
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("刷新"))->click();
        // The count alone rises as soon as the request arrives. The dialog must also be enabled
        // again before its box and table can be judged.
        QTRY_VERIFY(server.count(kLoad) == 2 && dialog->isEnabled());
        // Comparing the complete list also rules out a second box beside the expected one.
        QCOMPARE(boxTexts(), QStringList { QStringLiteral("提示/") + periodTooLargeText() });
        QCOMPARE(server.count(kLoad), 2); // the same read would bring the same reply
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(rowOf("r1"), 0);
        QCOMPARE(summary(), before);
    }

    // "settled" reads yes by the common rule, whatever shape it comes in.
    void settledValues()
    {
        // Each case becomes one record whose id is its index, because the sorted table does not
        // keep the order of the list. The case name goes into both lists, so a mismatch tells
        // which form of the value was misread.
        const QList<Fixtures::YesNoCase> cases = Fixtures::yesNoCases();
        QJsonArray records;
        QStringList expected;
        for (int i = 0; i < cases.size(); ++i) {
            records.append(Fixtures::withYesNo(reg(QString::number(i), "1", "1"), "settled", cases.at(i)));
            expected << cases.at(i).name + (cases.at(i).yes ? QStringLiteral(" 已结算") : QStringLiteral(" 未结算"));
        }
        open(loadReply(records));
        QStringList shown;
        for (int i = 0; i < cases.size(); ++i)
            shown << cases.at(i).name + QLatin1Char(' ') + table()->item(rowOf(QString::number(i)), 18)->text();
        QCOMPARE(shown, expected);
    }

    void emptyPeriod()
    {
        open(loadReply({}));
        // The single row is the placeholder, so the row count is 1 although the count label below
        // says 0 records.
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("------暂无登记数据------"));
        // The placeholder stretches over the table's 19 columns, numbered 0 to 18, of which the
        // last holds the settled state.
        QCOMPARE(table()->columnSpan(0, 0), 19);
        QVERIFY(!table()->isEnabled());
        QCOMPARE(summary(), employeeDetailZeroSummary());
        QVERIFY(dialog->findChild<QLabel *>("countLabel")->text().startsWith(QStringLiteral("共 0 条记录")));
        // The placeholder is no registration: nothing to tick, settle or filter.
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("全选/取消"))->click();
        QVERIFY(dialog->checkedRecordIds().isEmpty());
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("结算选中"))->click();
        QCOMPARE(boxTexts(), QStringList { QStringLiteral("提示/请至少选择一条记录进行结算") });
        // The click was answered by the box alone, and no settle request went out for the
        // placeholder.
        QCOMPARE(server.count(kSettle), 0);
    }

    void numbersSortAsNumbers()
    {
        QJsonArray records;
        // Piece counts are 10 for r1, 9 for r2 and 103 to 111 for the rest. Compared as text, "10"
        // and "103" would both come before "9", so the order shows which comparison is used.
        for (int i = 1; i <= 11; ++i)
            records.append(reg(QStringLiteral("r%1").arg(i), QString::number(i == 1 ? 10 : i == 2 ? 9 : 100 + i), "1"));
        open(loadReply(records));
        // Before any header click: "选择" descending, as numbers (11, 10, 9).
        QCOMPARE(table()->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(columnTexts(table(), 0).mid(0, 3), (QStringList { "11", "10", "9" }));
        // Rows are numbered in the order they were read, so the eleventh record stands on top and
        // the first at the bottom.
        QCOMPARE(table()->item(0, 1)->data(Qt::UserRole).toString(), QStringLiteral("r11"));
        QCOMPARE(table()->item(10, 1)->data(Qt::UserRole).toString(), QStringLiteral("r1"));
        table()->sortItems(13, Qt::AscendingOrder);
        QCOMPARE(columnTexts(table(), 13).mid(0, 2), (QStringList { "9", "10" }));
    }

    // Half pieces add up before the total is shown whole.
    void fractionalPiecesAreSummed()
    {
        // Unsettled is 1.5 + 1.75 = 3.25, shown as 3, and settled is 0.75, shown as 1. The total
        // is exactly 4. Rounding each row first would give 2 + 2 + 1 = 5. The money comes from the
        // unrounded pieces: 3.25 × 2 = 6.50.
        open(loadReply({ reg("r1", "1.5", "2"), reg("r2", "1.75", "2"), reg("r3", "0.75", "2", true) }));
        QCOMPARE(summary(),
            QStringLiteral("总计：<b>4件</b>  |  已结算：<b>1件 (1.50元)</b>  |  未结算：<b "
                           "style='color:#FF5733;'>3件 (6.50元)</b>"));
    }

    void hiddenColumnCountedButNotWritten()
    {
        // Stored before open() builds the dialog, and after init() has emptied it.
        SetInidate(QStringLiteral("CUT/ISZGYSHOWNUM"), QStringLiteral("0"));
        QJsonObject withComma = reg("r2", "4", "1");
        withComma.insert("desc", "返工,二次");
        open(loadReply({ reg("r1", "10", "2.5"), withComma }));
        QVERIFY(table()->isColumnHidden(13));
        // Hiding column 13 changes only what is seen: 10 + 4 pieces still add up to 14.
        QVERIFY(summary().startsWith(QStringLiteral("总计：<b>14件</b>")));
        // The filter still finds the hidden column's text.
        filter(QStringLiteral("10"));
        // In r1 only the piece count contains "10"; its date, price and amount do not. The match
        // can therefore come only from the hidden column.
        QVERIFY(!table()->isRowHidden(rowOf("r1")));
        QVERIFY(table()->isRowHidden(rowOf("r2")));
        // Shows both rows again, since the file is expected to hold a header and two records.
        filter(QString());

        const QString path = TestEnv::home() + QStringLiteral("/out.csv");
        // Must be set before the click, because the export asks for its file name while the click
        // is still being handled.
        UiSeam::setNextFileName(path);
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("导出数据"))->click();
        QCOMPARE(boxTexts().last(), QStringLiteral("成功/导出成功！"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Lines end in CRLF. Skipping empty parts drops the piece after the last line end, which
        // would otherwise count as a fourth line.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(!lines.first().contains(QStringLiteral("数量")));
        QVERIFY(lines.first().contains(QStringLiteral("小计")));
        // 17 commas separate 18 fields: the 19 columns less the hidden one.
        QCOMPARE(lines.first().count(QLatin1Char(',')), 17);
        // A comma inside a text stays within its field.
        QVERIFY(lines.at(rowOf("r2") + 1).contains(QStringLiteral("\"返工,二次\"")));
        // The folder of the exported file is stored as the last one used.
        QCOMPARE(GetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR")), TestEnv::home());
    }

    void selectAllTicksOnlyVisibleRows()
    {
        QJsonObject other = reg("r3", "1", "1");
        // The other two rows keep "上领". Filtering for "abc" must find this one, so case is
        // ignored.
        other.insert("zgyname", "ABC");
        open(loadReply({ reg("r1", "1", "1"), reg("r2", "1", "1"), other }));
        filter(QStringLiteral("abc"));
        QVERIFY(!table()->isRowHidden(rowOf("r3")));
        QVERIFY(table()->isRowHidden(rowOf("r1")));
        // The totals follow the visible rows: r3 alone gives 1 piece, not 3. The count label
        // further down keeps counting the records read.
        QVERIFY(summary().startsWith(QStringLiteral("总计：<b>1件</b>")));
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("全选/取消"))->click();
        QCOMPARE(dialog->checkedRecordIds(), QStringList { "r3" });
        // With the visible row already ticked, the same button takes the tick away again.
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("全选/取消"))->click();
        QVERIFY(dialog->checkedRecordIds().isEmpty());
        // Nothing matches: every row hidden, the totals read zero.
        filter(QStringLiteral("没有这个"));
        QCOMPARE(boxTexts().last(), QStringLiteral("提示/没有筛选到相关内容"));
        QVERIFY(summary().startsWith(QStringLiteral("总计：<b>0件</b>")));
        QVERIFY(dialog->findChild<QLabel *>("countLabel")->text().startsWith(QStringLiteral("共 3 条记录")));
    }

    void hiddenCheckedRowIsSettledAndCounted()
    {
        QJsonObject other = reg("r3", "1", "1", true);
        other.insert("zgyname", "ABC");
        open(loadReply({ reg("r1", "1", "1"), reg("r2", "1", "1"), other }));
        check("r1");
        check("r3"); // already settled: sent like any other
        filter(QStringLiteral("abc"));
        // The tick on r1 was set before the filter hid the row. It must still count, which is why
        // the question below speaks of 2 records.
        QVERIFY(table()->isRowHidden(rowOf("r1")));
        server.scriptJson("POST", kSettle, TestServer::ok(QJsonObject { { "settlementId", "s-1" } }));
        // The answer has to be waiting before the click, since the question comes up while the
        // click is handled.
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("结算选中"))->click();
        QTRY_COMPARE(server.count(kSettle), 1);
        const QJsonObject sent = server.requests(kSettle).first().json();
        // In the order the rows are shown: "选择" descending.
        QCOMPARE(sent.value("recordIds").toArray(), (QJsonArray { "r3", "r1" }));
        QCOMPARE(sent.value("desc").toString(), QStringLiteral("赵小红选择结算"));
        // Here work and workid name the logged-in user who settles. In the read request, workid is
        // the worker whose registrations are shown.
        QCOMPARE(sent.value("work").toString(), QStringLiteral("陈厂长"));
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("u-1"));
        QCOMPARE(UiSeam::boxesOfKind("question").first().text, QStringLiteral("确定要结算选中的 2 条记录吗？"));
        // A successful settlement reads the period again: the opening read plus this one make 2.
        QTRY_COMPARE(server.count(kLoad), 2);
        QVERIFY(boxTexts().contains(QStringLiteral("成功/选中记录结算成功！")));

        // A refusal says why and reloads nothing.
        QTRY_VERIFY(dialog->isEnabled());
        // Ticked only after the reload has ended, because the row is looked up in the table that
        // reload leaves behind.
        check("r2");
        server.scriptJson("POST", kSettle, TestServer::refused("没有需要结算的登记，可能已经结算过了"));
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("结算选中"))->click();
        QTRY_VERIFY(boxTexts().contains(QStringLiteral("错误/没有需要结算的登记，可能已经结算过了")));
        QTRY_VERIFY(dialog->isEnabled());
        // Checked once the dialog is enabled again, when a reload after the refusal would already
        // have been counted.
        QCOMPARE(server.count(kLoad), 2);
    }

    // The dialog's wiring of the one deletion sender (its outcomes are
    // tested in tst_registrationdeletion): three ticked rows go through it
    // while the dialog stays usable, a confirmed row leaves, each outcome is
    // said once for the run, and the rows are read again only after a lost
    // answer, once.
    void deletionRunSaysEachOutcomeOnce_data()
    {
        using Reply = TestServer::Reply;
        const DeletionRun::Replies r;
        QTest::addColumn<QList<Reply>>("replies"); // of r1, r2, r3
        QTest::addColumn<QStringList>("left"); // after the run (and the service's, when read again)
        QTest::addColumn<QStringList>("boxes"); // "unknown": the lost answers' box
        QTest::addColumn<int>("toasts"); // "网络错误"
        QTest::addColumn<int>("reads");
        // r1 is refused and stays, and r3 failed and stays. The answer for r2 is lost, but the
        // service has in fact deleted it, so r2 disappears only through the one re-read. The box
        // for the refusal comes before the one for the lost answer.
        QTest::newRow("refused, lost and failed")
            << QList<Reply> { r.settled, r.lost, r.failed } << QStringList { "r1", "r3", "r4" }
            << QStringList { QStringLiteral("删除失败/该登记已结算，不能删除"), "unknown" } << 1 << 1;
        // Its own part: confirmed rows leave, nothing is read.
        QTest::newRow("all confirmed") << QList<Reply> { r.ok, r.ok, r.ok } << QStringList { "r4" } << QStringList()
                                       << 0 << 0;
    }

    // One body serves each data row: three of four records are ticked, each gets its own reply,
    // and the end state is compared with the row's expectations.
    void deletionRunSaysEachOutcomeOnce()
    {
        QFETCH(QList<TestServer::Reply>, replies);
        QFETCH(QStringList, left);
        QFETCH(QStringList, boxes);
        QFETCH(int, toasts);
        QFETCH(int, reads);
        const QJsonArray all { reg("r1", "1", "1"), reg("r2", "2", "1"), reg("r3", "4", "1"), reg("r4", "8", "1") };
        open(loadReply(all));
        // Replies are tied to the record id and not to the order of arrival, so each outcome lands
        // on its intended row however the run walks the table.
        server.scriptByField("POST", kRemove, QStringLiteral("_id"),
            { { "r1", { replies.at(0) } }, { "r2", { replies.at(1) } }, { "r3", { replies.at(2) } } });
        // What the service still holds after the run, which is what a re-read would bring. It is
        // scripted even where no re-read is expected, so that a wrong one shows up in the count.
        QJsonArray stored;
        for (const QJsonValue &v : all)
            if (left.contains(v.toObject().value("_id").toString()))
                stored << v;
        server.scriptJson("POST", kLoad, loadReply(stored));
        for (const char *id : { "r1", "r2", "r3" })
            check(id);
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        dialog->onDeleteRecord();
        // Checked straight after the call, with no wait: the run must not lock the dialog while
        // its requests are on their way.
        QVERIFY(dialog->isEnabled());
        // Three requests sent do not end the run. Their answers, and a re-read after a lost one,
        // still follow, so nothing may be in flight either.
        QTRY_VERIFY(server.count(kRemove) >= 3 && TestHelpers::requestsInFlight() == 0);

        // Takes off the read made by open().
        QCOMPARE(server.count(kLoad) - 1, reads);
        QStringList shown;
        for (int r = 0; r < table()->rowCount(); ++r)
            shown << table()->item(r, 1)->data(Qt::UserRole).toString();
        // The table stands in descending number order while the expected ids are listed ascending,
        // so both need the same order before comparing.
        shown.sort();
        QCOMPARE(shown, left);
        QCOMPARE(DeletionRun::boxesSaid(), boxes);
        QCOMPARE(DeletionRun::toastsShown(), DeletionRun::failureToasts(toasts));
    }

    void checkedDeletesKeepRefusedRows()
    {
        // The piece counts 1, 2, 4 and 8 give a different sum for each set of rows, so the total
        // alone tells which rows are left.
        open(loadReply({ reg("r1", "1", "1"), reg("r2", "2", "1"), reg("r3", "4", "1"), reg("r4", "8", "1") }));
        for (const char *id : { "r1", "r2", "r3" })
            check(id);
        // The current row is one without a tick. With ticks present the ticked rows are deleted
        // and the current row is left alone.
        table()->setCurrentCell(rowOf("r4"), 2);
        // The second request sent (r2: rows are walked from the last) is refused.
        server.script("POST", kRemove,
            { TestServer::Reply::json(TestServer::ok()),
                TestServer::Reply::json(TestServer::refused("该登记已结算，不能删除")),
                TestServer::Reply::json(TestServer::ok()) });
        UiSeam::setNextAnswer(true);
        dialog->onDeleteRecord();
        QTRY_COMPARE(server.count(kRemove), 3);
        QCOMPARE(UiSeam::boxesOfKind("question").first().text,
            QStringLiteral("确定删除选中的 3 条登记吗？删除后无法恢复！"));
        QTRY_COMPARE(table()->rowCount(), 2);
        QTRY_VERIFY(boxTexts().contains(QStringLiteral("删除失败/该登记已结算，不能删除")));
        QStringList sent;
        for (const TestServer::Request &r : server.requests(kRemove))
            sent << r.json().value("_id").toString();
        QCOMPARE(sent.size(), 3);
        // Compared as sets, so the case needs each ticked id to be sent once but does not depend
        // on the order.
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()), (QSet<QString> { "r1", "r2", "r3" }));
        // The row the service refused stays, with the untouched r4.
        const QString refusedId = sent.at(1);
        // The refused id is taken from the second request actually received. If that is r2, the
        // total left is 8 + 2 = 10.
        QVERIFY(rowOf(refusedId) >= 0);
        QVERIFY(rowOf("r4") >= 0);
        QVERIFY(summary().startsWith(QStringLiteral("总计：<b>%1件</b>")
                                         .arg(8
                                             + (refusedId == "r1"        ? 1
                                                     : refusedId == "r2" ? 2
                                                                         : 4))));

        // One row without ticks: a refusal keeps it and says why.
        UiSeam::clearRecords();
        // The refused row may still be ticked. Without clearing the ticks, the deletion would go
        // for it and not for the current row.
        for (int r = 0; r < table()->rowCount(); ++r)
            table()->item(r, 0)->setCheckState(Qt::Unchecked);
        table()->setCurrentCell(rowOf("r4"), 2);
        server.scriptJson("POST", kRemove, TestServer::refused("该订单已锁定，不能删除登记"));
        UiSeam::setNextAnswer(true);
        dialog->onDeleteRecord();
        QTRY_VERIFY(boxTexts().contains(QStringLiteral("删除失败/该订单已锁定，不能删除登记")));
        QVERIFY(rowOf("r4") >= 0);
        QTRY_VERIFY(dialog->isEnabled());
    }

    void rowMenuFollowsTheRight_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("entries");
        // The lists hold the entries in menu order, so a moved entry fails the case just as a
        // missing one does.
        QTest::newRow("worker") << QStringList { "员工" } << QStringList { "刷新", "登记明细" };
        QTest::newRow("manager") << QStringList { "业务跟单" }
                                 << QStringList { "刷新", "登记明细", "编辑登记", "导出保存", "删除登记", "编辑订单",
                                        "裁床管理", "该订单的登记", "全选/取消" };
    }
    void rowMenuFollowsTheRight()
    {
        QFETCH(QStringList, roles);
        QFETCH(QStringList, entries);
        // Replaces the login made by init(), and has to come before the dialog is opened and its
        // menu built.
        logIn(roles);
        open(loadReply({ reg("r1", "1", "1") }));
        QStringList texts;
        // Separators are actions too, but carry no entry text, so they are left out.
        for (QAction *a : dialog->rowMenu()->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts, entries);
    }

    void editOpensTheCorrectionWithoutParent()
    {
        // "编辑登记" runs the correction as a window of its own, not as a
        // child of this dialog.
        open(loadReply({ reg("r1", "10", "2.5") }));
        table()->setCurrentCell(0, 2);
        QString opened;
        bool parentless = false;
        // onEditRecord() does not return while the correction window is open. The timer runs
        // inside that window's event loop, inspects it and closes it, which lets the call below
        // come back.
        auto *poll = new QTimer(dialog.get());
        connect(poll, &QTimer::timeout, this, [&opened, &parentless, poll] {
            QWidget *w = QApplication::activeModalWidget();
            // Keeps polling while there is no modal window yet or a different one is active.
            // Comparing the class name avoids needing the window's own header.
            if (!w || QLatin1String(w->metaObject()->className()) != QLatin1String("editRegist"))
                return;
            // Stopped before the window is closed, so no further tick can act on it.
            poll->stop();
            opened = QLatin1String(w->metaObject()->className());
            parentless = !w->parentWidget();
            w->close();
        });
        poll->start(20);
        dialog->onEditRecord();
        // Stays empty if the correction never came up, so this check fails before the parent is
        // judged.
        QCOMPARE(opened, QStringLiteral("editRegist"));
        QVERIFY(parentless);
        QTRY_VERIFY(dialog->isEnabled());
    }

    void refusedOrderOpensNoCuttingForm()
    {
        open(loadReply({ reg("r1", "1", "1") }));
        table()->setCurrentCell(0, 2);
        server.scriptJson("POST", kOrder, TestServer::refused("订单不存在或已删除"));
        dialog->onCuttingManage();
        QTRY_COMPARE(server.count(kOrder), 1);
        // The order is asked for by the id kept in column 3, not by the registration's own id
        // "r1".
        QCOMPARE(server.requests(kOrder).first().json().value("_id").toString(), QStringLiteral("o-r1"));
        QTRY_VERIFY(boxTexts().contains(QStringLiteral("温馨提示/订单不存在或已删除")));
        QTRY_VERIFY(dialog->isEnabled());
        // Gives a window opened by a queued event the chance to appear before its absence is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(server.count(kLoad), 1);
        // Without a current row the order windows say so.
        table()->setCurrentCell(-1, -1);
        dialog->onCuttingManage();
        QCOMPARE(boxTexts().last(), QStringLiteral("提示/请先选择一条登记"));
    }

    void processStatsOfTheWorkerAndPeriod()
    {
        open(loadReply({ reg("r1", "10", "2.5") }));
        // Scripted before the click, because the statistics window asks for its data as it opens.
        server.scriptJson("POST", QStringLiteral("/admin/getprocessstats"), TestServer::ok(QJsonArray()));
        QPushButton *stats = TestHelpers::buttonByText(dialog.get(), QStringLiteral("工序统计"));
        QVERIFY(stats && stats->isEnabled());
        stats->click();
        QTRY_COMPARE(server.count(QStringLiteral("/admin/getprocessstats")), 1);
        const QJsonObject sent = server.requests(QStringLiteral("/admin/getprocessstats")).first().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w-1"));
        QCOMPARE(sent.value("startDate").toString(), QStringLiteral("2026-11-26"));
        QCOMPARE(sent.value("endDate").toString(), QStringLiteral("2026-12-25"));
        auto *opened = dialog->findChild<ProcessStatsDialog *>();
        QVERIFY(opened);
        QCOMPARE(opened->windowTitle(), QStringLiteral("工序统计 - 赵小红"));
        QVERIFY(opened->isModal() && opened->testAttribute(Qt::WA_DeleteOnClose));
        // Lets the window finish its own read before it is closed.
        QTRY_VERIFY(opened->isEnabled());
        // The pointer turns null when the window is deleted. Deletion on close happens later from
        // the event loop, hence the wait after close().
        QPointer<ProcessStatsDialog> guard(opened);
        opened->close();
        QTRY_VERIFY(!guard);
        QVERIFY(dialog->isVisible());
    }

    void settlementRecordsOpenModallyOverTheDialog()
    {
        open(loadReply({ reg("r1", "10", "2.5") }));
        server.scriptJson("POST", QStringLiteral("/admin/getsettlements"),
            QJsonObject { { "status", 1 }, { "settlements", QJsonArray() }, { "total", 0 } });
        TestHelpers::buttonByText(dialog.get(), QStringLiteral("结算记录"))->click();
        auto *opened = dialog->findChild<SettlementRecord *>();
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        // Window modality blocks this dialog but not unrelated windows of the program.
        QCOMPARE(opened->windowModality(), Qt::WindowModal);
        QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
        QTRY_COMPARE(server.count(QStringLiteral("/admin/getsettlements")), 1);
        // A settlement cancelled there shows here at once.
        emit opened->settlementCancelled();
        // The signal is sent by hand, so the second read shows that this dialog listens to it,
        // without a real cancellation.
        QTRY_COMPARE(server.count(kLoad), 2);
        QPointer<SettlementRecord> guard(opened);
        QTRY_VERIFY(opened->isEnabled());
        opened->close();
        QTRY_VERIFY(!guard);
        QVERIFY(dialog->isVisible());
    }

    void monthPageOpensDetailsAndRecords()
    {
        server.scriptJson("POST", QStringLiteral("/admin/getmonthsalarytotal"),
            TestServer::ok(QJsonArray { QJsonObject {
                               { "_id", "w-9" }, { "name", "钱师傅" }, { "totalNum", 1 }, { "unsettledCount", 1 } } },
                { { "queryTime", 1700000000 } }));
        // The details window opened from the page reads its period at once, so an empty period is
        // scripted for it beforehand.
        server.scriptJson("POST", kLoad, loadReply({}));
        server.scriptJson("POST", QStringLiteral("/admin/getsettlements"),
            QJsonObject { { "status", 1 }, { "settlements", QJsonArray() }, { "total", 0 } });
        // Switches off the page's step guide before the page is built, so it cannot get in the way
        // of the steps below.
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), QStringLiteral("false"));
        monthSettleForm page;
        page.show();
        QTRY_VERIFY(page.isEnabled() && server.count(QStringLiteral("/admin/getmonthsalarytotal")) == 1);
        auto *t = page.findChild<QTableWidget *>("tableWidget");
        QTRY_COMPARE(t->rowCount(), 1);
        page.onRowDoubleClicked(0, 1);
        QTRY_COMPARE(server.count(kLoad), 1);
        const QJsonObject sent = server.requests(kLoad).first().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w-9"));
        // The details must take over the period shown on the page. Its dates are read from the
        // page, so the case does not depend on the current day.
        QCOMPARE(sent.value("startDate").toString(), page.startDate().toString("yyyy-MM-dd"));
        QCOMPARE(sent.value("endDate").toString(), page.endDate().toString("yyyy-MM-dd"));
        auto *details = page.findChild<EmployeeDetailDialog *>();
        QVERIFY(details);
        QCOMPARE(details->windowTitle(), QStringLiteral("员工登记明细 - 钱师傅"));
        QVERIFY(details->testAttribute(Qt::WA_DeleteOnClose));

        // The records are opened from the page itself here, not from the details window, which is
        // still open.
        QPushButton *records = TestHelpers::buttonByText(&page, QStringLiteral("结算记录"));
        QVERIFY(records->isEnabled());
        records->click();
        QTRY_COMPARE(server.count(QStringLiteral("/admin/getsettlements")), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here as well.
TESS_TEST_MAIN(TestEmployeeDetail)
#include "tst_employeedetail.moc"
