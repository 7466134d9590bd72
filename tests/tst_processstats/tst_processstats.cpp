// Process statistics: the order's process check from the registration list
// ("核查工序") and one worker's statistics per grouping with its CSV export,
// against the loopback test server.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "moneyfigures.h"
#include "net/service.h"
#include "progress/processcheck.h"
#include "progress/processstatsdialog.h"
#include "progress/progressform.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"
#include "testserver.h"
#include "wages/monthsettleform.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Drives the dialogs and forms against a test server: a case scripts the reply for one of these
// paths, acts on widgets found by object name, waits for a request count or a widget state, then
// checks cells, labels, sent JSON and recorded message boxes. The free helpers build reply objects
// and read tables back as string lists. The server and the box records are shared by the cases and
// cleared before each one; base address and login are set once. Within a case the reply has to be
// scripted before the action that asks for it, and the file name set before the export click.
const QString kCheck = QStringLiteral("/admin/getorderprocessstats");
const QString kWorker = QStringLiteral("/admin/getprocessstats");
const QString kList = QStringLiteral("/admin/getzgylistpaged");

QJsonObject proc(const QString &name, const QString &price)
{
    return { { "zgyname", name }, { "price", price } };
}

// The name travels under "_id" here but under "zgyname" in proc(), so the join under test matches
// across two keys. The default of one price keeps a process out of the several-prices warning.
QJsonObject stat(const QString &name, double total, const QJsonArray &prices = { "1" })
{
    return { { "_id", name }, { "totalNum", total }, { "prices", prices } };
}

// Status 1 marks success. Without the last argument the abnormal list is empty, which the dialog
// case relies on to see no abnormal table.
QJsonObject checkReply(
    double actual, const QJsonArray &processes, const QJsonArray &stats, const QJsonArray &abnormal = {})
{
    return { { "status", 1 }, { "actualnum", actual }, { "zgyArray", processes }, { "processStats", stats },
        { "abnormalProcesses", abnormal } };
}

QJsonObject group(const QString &name, qint64 total, qint64 settled, double settledAmount, const QString &price = "",
    const QString &style = "")
{
    return { { "zgyname", name }, { "price", price }, { "style", style }, { "totalQuantity", total },
        { "settledQuantity", settled }, { "settledAmount", settledAmount }, { "unsettledQuantity", total - settled },
        { "unsettledAmount", 1.5 } };
}

// Runs act, which opens a modal dialog, and hands the dialog to inspect
// before closing it. False when no dialog came.
bool withModal(const std::function<void()> &act, const std::function<void(QDialog *)> &inspect)
{
    // Tells whether the dialog appeared, not whether its checks passed: a failed check inside
    // inspect returns from inspect alone. Callers therefore keep a flag of their own, set as the
    // last step of their inspection.
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d->objectName() != QLatin1String("processCheckDialog"))
            return;
        // Stopped before inspect runs, so that an event loop turning during the inspection can't
        // enter this handler a second time for the same dialog.
        poll.stop();
        seen = true;
        inspect(d);
        // Ends the modal loop that act is blocked in. It is reached even when a check in inspect
        // failed, so a failure doesn't leave the run hanging.
        d->accept();
    });
    // Has to start before act: act blocks while the modal dialog is up, and the timer then fires
    // from the dialog's own event loop.
    poll.start();
    act();
    return seen;
}

// A cell without an item yields an empty string, so the index in the list stays equal to the row
// number.
QStringList columnTexts(QTableWidget *t, int column)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, column) ? t->item(r, column)->text() : QString());
    return out;
}

// Names come in logical column order with hidden columns left out, so a position in this list is
// not a column number: by process alone, the total is second here but sits in column 3.
QStringList visibleHeaders(QTableWidget *t)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        if (!t->isColumnHidden(c))
            out << t->horizontalHeaderItem(c)->text();
    return out;
}

} // namespace

class TestProcessStats : public QObject
{
    Q_OBJECT

    TestServer server;
    // Lives as long as the test object, so files written by one case or data row are still there
    // for the next.
    QTemporaryDir dir;

    // Returns the dialog once its first reply has been handled. The request count shows that the
    // server was asked; the wait for the export button covers the time until the reply has been
    // worked through.
    std::unique_ptr<ProcessStatsDialog> openWorker(const QJsonObject &reply)
    {
        server.scriptJson("POST", kWorker, reply);
        // Taken before the dialog exists, so a request sent from the constructor or from show() is
        // counted as new either way.
        const int before = server.count(kWorker);
        // The markup in the name lets callers check where it is escaped and where it stays as
        // typed.
        auto d = std::make_unique<ProcessStatsDialog>(QStringLiteral("w-1"), QStringLiteral("<b>赵</b>小红"),
            QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
        d->show();
        // The QTRY macros leave the function with a plain return on failure, which doesn't compile
        // in one that returns a value. The void lambda takes that return; a time-out is recorded
        // as a failure and the dialog is still handed back.
        [&] { QTRY_COMPARE(server.count(kWorker), before + 1); }();
        [&] { QTRY_VERIFY(d->findChild<QPushButton *>("SmallBlackButton")->isEnabled()); }();
        return d;
    }

private slots:
    void initTestCase()
    {
        TestOpener::installApp();
        serviceBaseUrl = server.baseUrl();
        // No case here waits for a time-out: a reply held until released
        // must outlast the client's limit on any machine.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
    }
    // Qt Test runs this before every test function and every data row. Clearing the server
    // restarts its request counts, so a case may wait for an absolute count of 1.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
    }

    // Equal to the cut quantity gives the first colour and above it the second; below it, or with
    // either figure zero, no colour is expected.
    void doneColour_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<QString>("colour");
        QTest::newRow("reached") << qint64(500) << qint64(500) << "#28b8a1";
        QTest::newRow("passed") << qint64(520) << qint64(500) << "#ff4444";
        QTest::newRow("below") << qint64(480) << qint64(500) << "";
        QTest::newRow("none registered") << qint64(0) << qint64(500) << "";
        // 10 is more than 0 and would count as passed by comparison alone; a cut quantity of zero
        // has to switch the colouring off.
        QTest::newRow("nothing cut") << qint64(10) << qint64(0) << "";
    }
    void doneColour()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, cut);
        QFETCH(QString, colour);
        const QColor c = processDoneColour(done, cut);
        // An invalid QColor still answers name() with "#000000", so validity is tested first and
        // "no colour" becomes the empty string used in the rows.
        QCOMPARE(c.isValid() ? c.name() : QString(), colour);
    }

    void checkJoinsByNameAndWarnsOfPrices()
    {
        // Five list entries give the rows 裁片, 锁边, 裁片, 包装 in list order. Both 裁片 rows look up price
        // and quantity by name, so they show the same values although the list gives 0.5 and then
        // 0.6.
        const ProcessCheck c = processCheckFromReply(checkReply(1234567,
            { proc("裁片", "0.5"), proc("锁边", "1"), proc("裁片", "0.6"), proc("", "9"), proc("包装", "0.2") },
            { stat("裁片", 1234567, { "0.5", "0.6" }), stat("锁边", 3), stat("Lock", 2, { "1", "2" }) }));
        QCOMPARE(c.cut, qint64(1234567));
        QCOMPARE(c.rows.size(), 4); // the nameless process has no row; the repeated one has two
        QCOMPARE(c.rows.at(0).price, QStringLiteral("0.6")); // the last occurrence's price
        QCOMPARE(c.rows.at(2).price, QStringLiteral("0.6"));
        QCOMPARE(c.rows.at(0).done, qint64(1234567));
        QCOMPARE(c.rows.at(3).done, qint64(0)); // 包装: no registrations
        // One entry per row, not per name: 裁片 was registered at two prices and fills rows 0 and 2,
        // so it appears twice. 锁边 has a single price and stays out.
        QCOMPARE(c.multiPrice, QStringList({ "裁片", "裁片" })); // "Lock" is not in the list
    }

    void checkDialogFromTheRegistrationList()
    {
        server.scriptJson("POST", kList, TestServer::ok(QJsonArray(), { { "total", 0 } }));
        progressForm form(QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
        form.show();
        QTRY_COMPARE(server.count(kList), 1);
        // A click on a button inside a disabled window does nothing, so the list has to finish
        // loading before the check is started.
        QTRY_VERIFY(form.isEnabled());
        auto *button = form.findChild<QPushButton *>("pushButton_processStats");
        QVERIFY(button->isEnabled());

        // Two abnormal processes, one process at two prices.
        server.scriptJson("POST", kCheck,
            checkReply(500, { proc("裁片", "0.5"), proc("锁边", "1"), proc("包装", "0.2"), proc("<i>x</i>", "1") },
                { stat("裁片", 500), stat("锁边", 520, { "1", "1.1" }), stat("<i>x</i>", 480), stat("绣花", 7),
                    stat("熨烫", 1234567) },
                { stat("绣花", 7), stat("熨烫", 1234567) }));
        // Set at the very end of the inspection, so it stays false when any check before it fails,
        // and the wait on it then fails the case.
        bool inspected = false;
        QVERIFY(withModal(
            [&] {
                button->click();
                // The click can return before the reply is in. This wait turns the event loop, in
                // which the reply arrives and the dialog opens, is inspected and closes.
                QTRY_VERIFY(inspected);
            },
            [&](QDialog *d) {
                auto *t = d->findChild<QTableWidget *>("processTable");
                // The rows follow the order's process list. 绣花 and 熨烫 have registrations but are
                // not in that list, so they turn up in the abnormal table instead.
                QCOMPARE(columnTexts(t, 0), QStringList({ "裁片", "锁边", "包装", "<i>x</i>" }));
                QCOMPARE(columnTexts(t, 2), QStringList({ "500", "500", "500", "500" }));
                // 包装 has no statistics entry and reads "0" rather than an empty cell. Against 500
                // cut, 500 is reached, 520 is passed, and 0 and 480 stay uncoloured.
                QCOMPARE(columnTexts(t, 3), QStringList({ "500", "520", "0", "480" }));
                QCOMPARE(t->item(0, 3)->background().color().name(), QStringLiteral("#28b8a1"));
                QCOMPARE(t->item(1, 3)->background().color().name(), QStringLiteral("#ff4444"));
                QCOMPARE(t->item(2, 3)->background().style(), Qt::NoBrush);
                QCOMPARE(t->item(3, 3)->background().style(), Qt::NoBrush);
                QCOMPARE(t->height(), 320);
                auto *abnormal = d->findChild<QTableWidget *>("abnormalTable");
                QVERIFY(abnormal);
                // The seven-digit total must come out in plain digits; default number formatting
                // with six significant digits would give 1.23457e+06.
                QCOMPARE(columnTexts(abnormal, 1), QStringList({ "7", "1234567" }));
                QCOMPARE(abnormal->item(1, 1)->background().color().name(), QStringLiteral("#ffebee"));
                QVERIFY(d->findChild<QLabel *>("abnormalTitle"));
                auto *warning = d->findChild<QLabel *>("multiPriceWarning");
                QVERIFY(warning);
                // Process names come from the reply, and one here is "<i>x</i>". Plain text format
                // keeps the label from reading such a name as markup.
                QCOMPARE(warning->textFormat(), Qt::PlainText);
                QVERIFY(warning->text().endsWith(QStringLiteral("锁边")));
                inspected = true;
            }));
        QCOMPARE(server.requests(kCheck).last().json().value("mainid").toString(), QStringLiteral("o-1"));
        QTRY_VERIFY(form.isEnabled());

        // Nothing abnormal, one price each: the taller table, no warning.
        server.scriptJson("POST", kCheck, checkReply(0, { proc("裁片", "0.5") }, { stat("裁片", 3) }));
        // Without this reset the wait in the next block would be satisfied at once, act would
        // return before the reply came, and withModal would report that no dialog appeared.
        inspected = false;
        QVERIFY(withModal(
            [&] {
                button->click();
                QTRY_VERIFY(inspected);
            },
            [&](QDialog *d) {
                auto *t = d->findChild<QTableWidget *>("processTable");
                QCOMPARE(t->height(), 480);
                QCOMPARE(t->item(0, 3)->background().style(), Qt::NoBrush); // nothing cut: no colour
                QVERIFY(!d->findChild<QTableWidget *>("abnormalTable"));
                QVERIFY(!d->findChild<QLabel *>("multiPriceWarning"));
                inspected = true;
            }));

        // No statistics, a refusal, a reply that is not JSON: a box with text, no dialog.
        struct Case
        {
            QList<TestServer::Reply> reply;
            QString text;
        };
        // The first case has a process and even an abnormal entry, but an empty statistics list;
        // that alone decides for the "no data" text.
        const QList<Case> cases {
            { { TestServer::Reply::json(checkReply(5, { proc("a", "1") }, {}, { stat("b", 1) })) },
                QStringLiteral("暂无登记数据") },
            { { TestServer::Reply::json(TestServer::refused(QStringLiteral("订单不存在或已删除"))) },
                QStringLiteral("订单不存在或已删除") },
            { { TestServer::Reply::raw("<html>") }, Service::badReplyText() },
        };
        for (const Case &c : cases) {
            // Cleared per round so that a size of 1 means the box of this round.
            UiSeam::clearRecords();
            server.script("POST", kCheck, c.reply);
            button->click();
            QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
            QCOMPARE(UiSeam::boxesOfKind("information").first().text, c.text);
            // The next round clicks the same button, which ignores clicks while its window is
            // disabled.
            QTRY_VERIFY(form.isEnabled());
        }
        // A dropped connection: the toast, the window usable again.
        UiSeam::clearRecords();
        server.script("POST", kCheck, { TestServer::Reply::dropped() });
        button->click();
        QTRY_VERIFY(!UiSeam::boxesOfKind("toast").isEmpty());
        QCOMPARE(UiSeam::boxesOfKind("toast").first().text, QStringLiteral("获取统计数据失败"));
        QTRY_VERIFY(form.isEnabled());
        QTRY_VERIFY(button->isEnabled());
    }

    void workerColumnsFollowTheGrouping()
    {
        // The second group has an empty name, to see the substitute text, and an amount with a
        // fraction, to see two decimals.
        auto d = openWorker(TestServer::ok(QJsonArray { group("裁片", 120, 80, 240), group("", 95, 5, 12.5) }));
        const QJsonObject sent = server.requests(kWorker).last().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w-1"));
        QCOMPARE(sent.value("startDate").toString(), QStringLiteral("2025-01-01"));
        QCOMPARE(sent.value("endDate").toString(), QStringLiteral("2025-01-31"));
        QCOMPARE(sent.value("groupMode").toString(), QStringLiteral("process"));
        auto *t = d->findChild<QTableWidget *>("tableWidget");
        QCOMPARE(visibleHeaders(t), QStringList({ "工序名称", "总数", "已结算", "未结算" }));
        auto *label = d->findChild<QLabel *>("label_dateRange");
        QVERIFY(label->text().contains("&lt;b&gt;赵&lt;/b&gt;小红")); // the name is shown, not read as markup
        // A window title is plain text, so the name stays unescaped here, unlike in the label
        // above.
        QCOMPARE(d->windowTitle(), QStringLiteral("工序统计 - <b>赵</b>小红"));

        const QString summary = d->findChild<QLabel *>("label_summary")->text();
        // The summary adds up the rows: 120 + 95 = 215 pieces, 80 + 5 = 85 settled, and 240 + 12.5
        // = 252.50 for the amount.
        QVERIFY2(summary.startsWith(QStringLiteral("总计：<b>215件</b>")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("已结算：<b>85件 (252.50元)</b>")));

        // Sorting has to go by number, not by cell text: as text "120件" comes before "95件",
        // because 1 sorts before 9. The name and settled columns are checked too, to see that
        // whole rows moved.
        t->sortItems(3, Qt::AscendingOrder);
        QCOMPARE(columnTexts(t, 3), QStringList({ "95件", "120件" }));
        QCOMPARE(columnTexts(t, 0), QStringList({ "未命名工序", "裁片" }));
        QCOMPARE(columnTexts(t, 4), QStringList({ "5件 (12.50元)", "80件 (240.00元)" }));

        auto *combo = d->findChild<QComboBox *>("comboBox_groupMode");
        struct Mode
        {
            int index;
            QString mode;
            QStringList headers;
        };
        // Index 0, grouping by process alone, is what the dialog opens with and was checked above.
        const QList<Mode> modes {
            { 1, "processPrice", { "工序名称", "单价", "总数", "已结算", "未结算" } },
            { 2, "processStyle", { "工序名称", "款式", "总数", "已结算", "未结算" } },
        };
        for (const Mode &m : modes) {
            // Each mode's reply has a total of its own, so the wait below
            // ends with this mode's reply, not with the one before.
            const qint64 total = 1234560 + m.index;
            server.scriptJson("POST", kWorker, TestServer::ok(QJsonArray { group("裁片", total, 0, 0, "", "风衣") }));
            const int before = server.count(kWorker);
            combo->setCurrentIndex(m.index);
            QTRY_COMPARE(server.count(kWorker), before + 1);
            QCOMPARE(server.requests(kWorker).last().json().value("groupMode").toString(), m.mode);
            QTRY_COMPARE(TestHelpers::cellText(t, 0, 3), QStringLiteral("%1件").arg(total));
            QCOMPARE(visibleHeaders(t), m.headers);
            // The reply's price is empty, which shows as a dash. Column 1 is the unit price and
            // exists in both modes; when grouping by style it is hidden, yet its item is still
            // filled.
            QCOMPARE(t->item(0, 1)->text(), QStringLiteral("-"));
        }
    }

    void workerBeforeTheFirstReply()
    {
        // While the first reply is on its way the summary reads its first
        // text and the table holds no row, not the "no data" line.
        server.script(
            "POST", kWorker, { TestServer::Reply::held(TestServer::ok(QJsonArray { group("裁片", 3, 0, 0) })) });
        // Built directly, because openWorker() waits until the first reply has been handled, and
        // this case looks at the time before that.
        auto d = std::make_unique<ProcessStatsDialog>(QStringLiteral("w-1"), QStringLiteral("赵小红"),
            QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
        d->show();
        auto *t = d->findChild<QTableWidget *>("tableWidget");
        auto *summary = d->findChild<QLabel *>("label_summary");
        QTRY_COMPARE(server.count(kWorker), 1);
        // The first text is told apart from the summary of an empty reply by its form: amounts
        // with ¥ and no bold figures, where a handled reply gives "<b>0件</b>".
        QCOMPARE(summary->text(), QStringLiteral("总计：0件  |  已结算：0件 (¥0.00)  |  未结算：0件 (¥0.00)"));
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(visibleHeaders(t), QStringList({ "工序名称", "总数", "已结算", "未结算" }));
        server.releaseDelayedReplies();
        QTRY_COMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("3件"));
        QVERIFY(summary->text().startsWith(QStringLiteral("总计：<b>3件</b>")));
    }

    void workerEmptyFailedAndBadReplies()
    {
        auto d = openWorker(TestServer::ok(QJsonArray()));
        auto *t = d->findChild<QTableWidget *>("tableWidget");
        // The "no data" line is itself a table row, spanning the six columns including the hidden
        // ones. A row count of 1 therefore doesn't mean there is data, and the export below has to
        // refuse all the same.
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("------暂无统计数据------"));
        QCOMPARE(t->columnSpan(0, 0), 6);
        // The disabled table also serves as a signal: after the next refresh, its becoming enabled
        // shows that real rows have replaced the line.
        QVERIFY(!t->isEnabled());
        QVERIFY(d->findChild<QLabel *>("label_summary")->text().startsWith(QStringLiteral("总计：<b>0件</b>")));
        d->findChild<QPushButton *>("SmallBlackButton")->click();
        QCOMPARE(UiSeam::boxesOfKind("information").last().text, QStringLiteral("暂无数据可导出"));

        QPushButton *refresh = nullptr;
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("刷新"))
                refresh = b;
        QVERIFY(refresh);
        server.scriptJson("POST", kWorker, TestServer::ok(QJsonArray { group("裁片", 3, 0, 0) }));
        refresh->click();
        QTRY_VERIFY(t->isEnabled());
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("3件"));

        // Not JSON, then a dropped connection: the table stays, the controls come back.
        UiSeam::clearRecords();
        server.script("POST", kWorker, { TestServer::Reply::raw("not json") });
        refresh->click();
        // The records were cleared just before, so this counts 1; they are not cleared again for
        // the next bad reply, which therefore waits for 2.
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").first().title, QStringLiteral("错误"));
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("3件"));
        // Status 1 without a list: a box, the table stays.
        server.scriptJson("POST", kWorker, QJsonObject { { "status", 1 }, { "data", "x" } });
        refresh->click();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 2);
        QCOMPARE(UiSeam::boxesOfKind("information").last().text, Service::badReplyText());
        QTRY_VERIFY(refresh->isEnabled());
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("3件"));
        server.script("POST", kWorker, { TestServer::Reply::dropped() });
        const int before = server.count(kWorker);
        refresh->click();
        // The server counts the request even though it drops the connection. The count shows that
        // the refresh went out, and the wait on the button that its failure was handled.
        QTRY_COMPARE(server.count(kWorker), before + 1);
        QTRY_VERIFY(refresh->isEnabled());
        QVERIFY(d->findChild<QComboBox *>("comboBox_groupMode")->isEnabled());
        QVERIFY(d->isEnabled());
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("3件"));
    }

    void openedFromTheWagePage()
    {
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), QStringLiteral("false"));
        server.scriptJson("POST", "/admin/getmonthsalarytotal",
            TestServer::ok(QJsonArray { QJsonObject { { "_id", "w-9" }, { "name", "钱师傅" }, { "totalNum", 3 } } }));
        server.scriptJson("POST", kWorker, TestServer::ok(QJsonArray()));
        monthSettleForm page;
        page.show();
        QTRY_COMPARE(server.count("/admin/getmonthsalarytotal"), 1);
        auto *table = page.findChild<QTableWidget *>("tableWidget");
        QTRY_COMPARE(table->rowCount(), 1);
        // The menu entry works on the current row, so a row is chosen first; its "_id", w-9, is
        // what has to arrive as the worker id.
        table->setCurrentCell(0, 1);
        QAction *entry = nullptr;
        // The entry is looked up by its text through all menus of the page, so the case doesn't
        // depend on which menu holds it.
        for (QMenu *menu : page.findChildren<QMenu *>())
            for (QAction *a : menu->actions())
                if (a->text() == QStringLiteral("工序统计"))
                    entry = a;
        QVERIFY(entry && entry->isEnabled());
        const int before = server.count(kWorker);
        entry->trigger();
        QTRY_COMPARE(server.count(kWorker), before + 1);
        const QJsonObject sent = server.requests(kWorker).last().json();
        QCOMPARE(sent.value("workid").toString(), QStringLiteral("w-9"));
        auto *dialog = page.findChild<ProcessStatsDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("工序统计 - 钱师傅"));
        // The dates come from the page's own period, so the length alone is checked: ten
        // characters, as in 2025-01-01.
        QCOMPARE(sent.value("startDate").toString().size(), 10);
        QTRY_VERIFY(page.isEnabled());
    }

    // An amount a service added up in floating point shows its cents, in the
    // cell, the summary and the export.
    void workerAmountWithFloatingResidue_data() { addReplyFigureRows(); }
    // Runs once per row of the shared figure table, which gives the raw amount and the text
    // expected for it. The same text must appear in three places, so they can't round differently.
    void workerAmountWithFloatingResidue()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        auto d = openWorker(TestServer::ok(QJsonArray { group("裁片", 120, 80, value) }));
        auto *t = d->findChild<QTableWidget *>("tableWidget");
        QCOMPARE(TestHelpers::cellText(t, 0, 4), QStringLiteral("80件 (%1元)").arg(shown));
        const QString summary = d->findChild<QLabel *>("label_summary")->text();
        QVERIFY2(summary.contains(QStringLiteral("已结算：<b>80件 (%1元)</b>").arg(shown)), qPrintable(summary));
        const QString path = dir.filePath("residue.csv");
        // The data rows share one path. Removing the old file keeps a row from passing on what the
        // row before it wrote.
        QFile::remove(path);
        // Stands in for the user's answer to the file dialog and has to be set before the click
        // that asks for it.
        UiSeam::setNextFileName(path);
        d->findChild<QPushButton *>("SmallBlackButton")->click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Skips the three bytes of the UTF-8 byte order mark, which would otherwise stick to the
        // first header.
        const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.value(1), QStringLiteral("裁片,120件,80件 (%1元),40件 (1.50元)").arg(shown));
    }

    void workerExportThroughTheSharedWriter()
    {
        // Emptied first, so that an empty value after the cancelled export proves that the cancel
        // stored nothing.
        SetInidate("FILE/PROGRESSSELECTDIR", QString());
        auto d = openWorker(TestServer::ok(QJsonArray { group("裁片,锁边", 120, 80, 240), group("=1+1", 95, 0, 0) }));
        QCOMPARE(d->exportFileName(), QStringLiteral("2025-01-01-2025-01-31工序统计.csv"));
        auto *exportButton = d->findChild<QPushButton *>("SmallBlackButton");

        // Cancelled: nothing written, nothing remembered.
        UiSeam::setNextFileName(QString());
        exportButton->click();
        QVERIFY(GetInidate("FILE/PROGRESSSELECTDIR").isEmpty());

        const QString path = dir.filePath("out.csv");
        UiSeam::setNextFileName(path);
        exportButton->click();
        QCOMPARE(UiSeam::boxesOfKind("information").last().text, QStringLiteral("导出成功！"));
        // The folder is remembered, not the full path of the file.
        QCOMPARE(GetInidate("FILE/PROGRESSSELECTDIR"), dir.path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        // One header line and two data rows; the empty piece after the last line break is dropped
        // by the split.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("工序名称,总数,已结算,未结算"));
        // A comma inside a name would split the field, so that field is quoted. The rows are
        // looked up with contains(), which leaves their order open.
        QVERIFY(lines.contains(QStringLiteral("\"裁片,锁边\",120件,80件 (240.00元),40件 (1.50元)")));
        // A leading "=" would make a spreadsheet evaluate the name as a formula; the apostrophe
        // put before it keeps it text.
        QVERIFY(lines.contains(QStringLiteral("'=1+1,95件,0件 (0.00元),95件 (1.50元)")));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included below, after the class; without it the program doesn't link.
TESS_TEST_MAIN(TestProcessStats)
#include "tst_processstats.moc"
