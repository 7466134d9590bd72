// A worker's registration details, the settlement list with its export, and
// one settlement's details and confirmations under every fault (see
// faultsweep.h).

#include "faultsweep.h"

#include "base/settings.h"
#include "testhelpers.h"
#include "wages/employeedetaildialog.h"
#include "wages/settlementconfirmstatusdialog.h"
#include "wages/settlementdetail.h"
#include "wages/settlementrecord.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// Each path is used to script the reply, to count requests and to name the swept row, so the three
// have to agree.
const QString kLoad = QStringLiteral("/admin/getuserzgybydate");
const QString kList = QStringLiteral("/admin/getsettlements");

// Two registrations from here differ only in their `_id`. Both are unsettled, which suits the rows
// that settle or remove them.
QJsonObject registration(const QString &id)
{
    return QJsonObject { { "_id", id }, { "mainid", "o-1" }, { "orderid", "NO-1" }, { "style", "款1" },
        { "measure", "计件方式" }, { "zgyname", "车缝" }, { "bundle", "1" }, { "num", "20" }, { "price", "0.5" },
        { "date", "2026-03-05 10:11:12" }, { "settled", false } };
}

// Gives at most ten rows but reports the full total. With 25 it returns s-0 to s-9 and a total of
// 25, which makes three pages of ten; with 3 it returns three rows.
QJsonObject settlementPage(int total)
{
    QJsonArray rows;
    for (int i = 0; i < qMin(total, 10); ++i)
        rows.append(QJsonObject { { "_id", QStringLiteral("s-%1").arg(i) }, { "settledAt", 1767225900 },
            { "work", "陈厂长" }, { "totalAmount", 10 }, { "desc", "赵小红选择结算" } });
    return QJsonObject { { "status", 1 }, { "message", "" }, { "settlements", rows }, { "total", total } };
}

} // namespace

// Sweeps four windows in two ways. The registration details and the settlement list are loaded
// with good replies first, and the row then acts on them. The settlement's details and
// confirmations send their request as they open, so hostWindow() only prepares a button and the
// row's click creates the dialog. Each run fills just the members its row needs, and cleanup()
// empties them all.
class FaultSweepSettlements : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    // Bound when the object is constructed, so `harness` has to stay declared above it.
    TestServer &server = harness.server;

    std::unique_ptr<EmployeeDetailDialog> details;
    std::unique_ptr<SettlementRecord> records;
    // The details and the confirmations load as they open: a host window
    // stands for the list that opens them, and they open in `send`.
    std::unique_ptr<QWidget> host;
    // The host window owns the dialog. This pointer turns null if the dialog is deleted, which
    // lets viewUsable() report that instead of reading a dead object.
    QPointer<QDialog> view;
    QPointer<QPushButton> m_open;

    QList<SweepRow> rows()
    {
        return {
            // "刷新" once the first load is in.
            { "POST", kLoad, true, [this] { return detailsPage(); },
                [this] {
                    // The first load used this path with a good reply. The fault's reply replaces
                    // it only now, so that it meets the refresh and not the opening.
                    server.script("POST", kLoad, { harness.currentReply() });
                    QTest::mouseClick(TestHelpers::buttonByText(details.get(), QStringLiteral("刷新")), Qt::LeftButton);
                } },
            // "结算选中" with one row ticked, confirmed.
            { "POST", "/admin/settlerecords", true, [this] { return detailsPage(); },
                [this] {
                    // Column 0 carries the tick. It is set before the click, which settles what is
                    // ticked.
                    tableOf(details.get())->item(0, 0)->setCheckState(Qt::Checked);
                    UiSeam::setNextAnswer(true);
                    QTest::mouseClick(
                        TestHelpers::buttonByText(details.get(), QStringLiteral("结算选中")), Qt::LeftButton);
                    // Dropped so that the expected question is not taken for a message about the
                    // fault.
                    UiSeam::clearRecords(); // the question
                },
                false, {}, "", true },
            // "删除登记" on the current row, confirmed.
            { "POST", "/admin/removezgy", true, [this] { return detailsPage(); },
                [this] {
                    // Nothing is ticked here, so the removal has only the current row to go by.
                    // The column does not matter for that; the row is 0.
                    tableOf(details.get())->setCurrentCell(0, 2);
                    UiSeam::setNextAnswer(true);
                    details->onDeleteRecord();
                    UiSeam::clearRecords();
                },
                false, {}, "current row", true },
            // "删除登记" on two ticked rows, confirmed.
            { "POST", "/admin/removezgy", true, [this] { return detailsPage(); },
                [this] {
                    // Two ticks but a single answer: one question covers both registrations.
                    tableOf(details.get())->item(0, 0)->setCheckState(Qt::Checked);
                    tableOf(details.get())->item(1, 0)->setCheckState(Qt::Checked);
                    UiSeam::setNextAnswer(true);
                    details->onDeleteRecord();
                    UiSeam::clearRecords();
                },
                false, {}, "ticked rows", true },
            // "裁床管理" on the current row: the order's figures.
            { "POST", "/admin/getorderinfo", true, [this] { return detailsPage(); },
                [this] {
                    // The slot works on the current row, so a row must be made current before it
                    // is called.
                    tableOf(details.get())->setCurrentCell(0, 2);
                    details->onCuttingManage();
                } },
            // "下一页" once the first page is in.
            { "POST", kList, true, [this] { return recordsPage(); },
                [this] {
                    // Paging asks on the same path as the first load, hence the late change of
                    // reply. The total of 25 from recordsPage() is what gives the list a next
                    // page.
                    server.script("POST", kList, { harness.currentReply() });
                    QTest::mouseClick(
                        TestHelpers::buttonByText(records.get(), QStringLiteral("下一页")), Qt::LeftButton);
                } },
            // "取消结算" on the first settlement, confirmed.
            { "POST", "/admin/unsettlerecords", true, [this] { return recordsPage(); },
                [this] {
                    UiSeam::setNextAnswer(true);
                    // The button sits inside a holder widget in the table cell, so it is found by
                    // its place, row 0 and column 8, and not by its text. A change in the column
                    // order has to be followed here and in the export row, which uses column 7.
                    QWidget *holder = tableOf(records.get())->cellWidget(0, 8);
                    QTest::mouseClick(holder->findChild<QPushButton *>(), Qt::LeftButton);
                    UiSeam::clearRecords();
                },
                false, {}, "", true },
            // "导出Excel" on the first settlement, every sheet, a file chosen.
            { "POST", "/admin/getsettlementdetails", true, [this] { return recordsPage(); },
                [this] {
                    SetInidate("EXPORT/SUMMARY", "1");
                    // The file name is queued before the click, as the export asks for it while
                    // the click is being handled.
                    UiSeam::setNextFileName(QDir::temp().filePath(QStringLiteral("tess-sweep-settlement.xlsx")));
                    // Has to be set before the click. The options window is modal and holds the
                    // click up until it closes, so only a timer that fires in its event loop can
                    // press its button. With no modal window open it does nothing.
                    QTimer::singleShot(0, records.get(), [] {
                        if (QWidget *options = QApplication::activeModalWidget())
                            TestHelpers::buttonByText(options, QStringLiteral("导出"))->click();
                    });
                    QWidget *holder = tableOf(records.get())->cellWidget(0, 7);
                    QTest::mouseClick(holder->findChild<QPushButton *>(), Qt::LeftButton);
                },
                false, [this] { return records->isExporting() ? QStringLiteral("still exporting") : QString(); },
                "export", false, true, "", true },
            // "查看结算": the details load as the dialog opens.
            { "POST", "/admin/getsettlementdetails", true,
                [this] {
                    // Only stored here: the dialog is built when the host's button is clicked, and
                    // `host` is read at that time, after hostWindow() has set it.
                    return hostWindow([this] { view = new SettlementDetail(QStringLiteral("s-0"), host.get()); });
                },
                [this] { m_open->click(); }, false, [this] { return viewUsable(); }, "details" },
            // "查询确认": the confirmations load as the dialog opens.
            { "POST", "/admin/getsalaryconfirmstatus", true,
                [this] {
                    // Works as the row above, with the other dialog. Both go through `view`, so
                    // viewUsable() serves for either.
                    return hostWindow(
                        [this] { view = new SettlementConfirmStatusDialog(QStringLiteral("s-0"), host.get()); });
                },
                [this] { m_open->click(); }, false, [this] { return viewUsable(); } },
        };
    }

    // The list's row button that opens the dialog (as "查看结算" does); the
    // dialog loads as it opens.
    QWidget *hostWindow(std::function<void()> makeView)
    {
        // The host is created before the button and the dialog because it is the parent of both,
        // and deleting it deletes them.
        host = std::make_unique<QWidget>();
        m_open = new QPushButton(QStringLiteral("查看"), host.get());
        // makeView is captured by copy, since the click comes after this method has returned. With
        // the host as context, the connection ends when the host does.
        QObject::connect(m_open, &QPushButton::clicked, host.get(), [this, makeView] {
            makeView();
            view->show();
        });
        host->show();
        return host.get();
    }

    // The dialog is up, enabled, and every control of its own usable.
    QString viewUsable() const
    {
        // Checked first, as everything below reads the dialog.
        if (!view)
            return QStringLiteral("the dialog is gone");
        if (!view->isEnabled())
            return QStringLiteral("the dialog is left disabled");
        for (QWidget *w : view->findChildren<QWidget *>()) {
            bool inView = false;
            // Climbs from the control to the dialog and notes any item view on the way. A button
            // in a table cell has the table among its parents and is passed over; a button placed
            // straight in the dialog has none and must be enabled.
            for (QWidget *p = w->parentWidget(); p && p != view; p = p->parentWidget())
                inView |= qobject_cast<QAbstractItemView *>(p) != nullptr;
            // Only buttons and line edits are held to this; other disabled widgets do not count.
            if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)) && !inView && !w->isEnabled())
                return QStringLiteral("%1 \"%2\" of the dialog is left disabled")
                    .arg(QLatin1String(w->metaObject()->className()), w->objectName());
        }
        return QString();
    }

    // Takes the first table found under the widget, or null when it has none.
    static QTableWidget *tableOf(QWidget *w) { return w->findChild<QTableWidget *>(); }

    // The details of one worker with two registrations, loaded.
    QWidget *detailsPage()
    {
        // Scripted before the dialog exists, because the dialog loads without being asked. The
        // reply's allCount of 2 agrees with its two registrations.
        server.scriptJson("POST", kLoad,
            TestServer::ok(QJsonArray { registration("z-1"), registration("z-2") }, { { "allCount", 2 } }));
        details = std::make_unique<EmployeeDetailDialog>("w-1", "赵小红", "2026-03-01", "2026-03-31");
        details->show();
        // A request that has arrived is not yet a filled table, so both the dialog and its table
        // must be enabled as well. The rows read cells such as item(1, 0) directly and need them
        // to exist.
        const bool ready = QTest::qWaitFor(
            [&] { return server.count(kLoad) >= 1 && details->isEnabled() && tableOf(details.get())->isEnabled(); },
            30000);
        if (!ready)
            return nullptr;
        // Forgets the first load's request; the good reply stays scripted for any reload that
        // follows.
        server.clearRequests();
        UiSeam::clearRecords();
        return details.get();
    }

    // The settlement list on its first page of three.
    QWidget *recordsPage()
    {
        // The same ten rows answer whatever page is asked for.
        server.scriptJson("POST", kList, settlementPage(25));
        records = std::make_unique<SettlementRecord>();
        records->show();
        const bool ready = QTest::qWaitFor([&] { return server.count(kList) >= 1 && records->isEnabled(); }, 30000);
        if (!ready)
            return nullptr;
        server.clearRequests();
        UiSeam::clearRecords();
        return records.get();
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        details.reset();
        records.reset();
        // Takes the open button and any dialog opened from it along.
        host.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }
    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        // The index from the test data picks the row, so rows() must keep a fixed order between
        // calls.
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepSettlements)
#include "tst_faultsweep_settlements.moc"
