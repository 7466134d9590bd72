// The older wage page under every fault (see faultsweep.h): the staff list,
// a worker's registrations, both settlements and the deletion, each sent
// from a page whose first staff list and registrations came in well.

#include "faultsweep.h"

#include "wages/allwageform.h"
#include "wages/settlementrecord.h"
#include "wages/zgypagemodel.h"

#include <memory>

// Drives the older wage page through the sweep's rows, each pairing a way to open the page with a
// way to send one request. loadedPage() scripts good replies, builds the page and waits until it
// settles; the row's second lambda then presses a button or calls a slot. rows() is rebuilt for
// each test run, so what the two lambdas share lives in the members, not in the row. The timer
// runs beside all of this and closes the settlement list when it opens modally.
class FaultSweepOldWage : public QObject
{
    Q_OBJECT

public:
    // Declared first and so destroyed last: the timer and the page go before the harness does.
    FaultSweepHarness harness;
    std::unique_ptr<allWageForm> page;
    QTimer listCloser;

    // Returns a pointer that `page` still owns, or null when the first load has not come in within
    // 30 seconds.
    QWidget *loadedPage()
    {
        const QJsonObject member { { "_id", "w-1" }, { "name", "赵小红" }, { "totalTodaySalary", 1 },
            { "totalMonthlySalary", 5 } };
        const QJsonObject reg { { "_id", "r-1" }, { "mainid", "o-1" }, { "measure", "计件方式" }, { "price", "1" },
            { "num", "2" }, { "date", "2026-12-01 08:00:00" }, { "settled", false } };
        // Both replies must be scripted before the page is built, since it asks for them while it
        // loads.
        harness.server.scriptJson("POST", "/admin/getuserwagelist", TestServer::ok(QJsonArray { member }));
        harness.server.scriptJson("POST", "/admin/getuserzgybydate",
            TestServer::ok(QJsonArray { reg }, { { "type", "SUCCESS" }, { "allCount", 1 }, { "offset", 0 } }));
        page = std::make_unique<allWageForm>();
        page->show();
        const bool ready = QTest::qWaitFor(
            [this] {
                // The count only shows that the request reached the server. The idle client, the
                // enabled page and the records in the model show that its answer was taken in too.
                return harness.server.count("/admin/getuserzgybydate") >= 1 && FaultSweepHarness::clientIdle()
                    && page->isEnabled() && page->pageModel()->hasRecords();
            },
            30000);
        if (!ready)
            return nullptr;
        // The first load's requests are forgotten here, so that what is counted later comes from
        // the row's own action.
        harness.server.clearRequests();
        UiSeam::clearRecords();
        return page.get();
    }

    // Presses the first button whose text matches exactly. QFAIL returns from this method only, so
    // a calling lambda still runs to its end.
    void click(const QString &text)
    {
        for (QPushButton *b : page->findChildren<QPushButton *>()) {
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button ") + text));
    }

    void tickFirst()
    {
        ZgyPageModel *m = page->pageModel();
        // Ticks through the model, not the view. Row 0 is r-1, the one registration loadedPage()
        // scripted.
        m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    }

    QList<SweepRow> rows()
    {
        auto open = [this] { return loadedPage(); };
        return {
            // "确定/刷新": the staff with their wages.
            { "POST", "/admin/getuserwagelist", true, open,
                [this] {
                    // loadedPage() scripted a good list for this same path, so the fault's reply
                    // can only go in now, after the load and before the click.
                    harness.server.script("POST", "/admin/getuserwagelist", { harness.currentReply() });
                    click(QStringLiteral("确定/刷新"));
                } },
            // "首页": the chosen worker's registrations.
            { "POST", "/admin/getuserzgybydate", true, open,
                [this] {
                    harness.server.script("POST", "/admin/getuserzgybydate", { harness.currentReply() });
                    click(QStringLiteral("首页"));
                } },
            // "结算月工资", confirmed.
            { "POST", "/admin/settlerecords", true, open,
                [this] {
                    // The click runs the page's handler before it returns, so the answer has to be
                    // waiting before it.
                    UiSeam::setNextAnswer(true);
                    click(QStringLiteral("结算月工资"));
                },
                false, {}, "period", true },
            // "结算选中" with one ticked registration, confirmed.
            { "POST", "/admin/settlerecords", true, open,
                [this] {
                    // The tick comes first, because the settlement covers what is ticked at the
                    // moment of the click. The label "ticked" tells this row from "period", which
                    // has the same path.
                    tickFirst();
                    UiSeam::setNextAnswer(true);
                    click(QStringLiteral("结算选中"));
                },
                false, {}, "ticked", true },
            // "删除登记" with one ticked registration, confirmed.
            { "POST", "/admin/removezgy", true, open,
                [this] {
                    tickFirst();
                    UiSeam::setNextAnswer(true);
                    page->on_pushButton_delete_clicked();
                },
                false, {}, "", true },
        };
    }

private slots:
    void initTestCase()
    {
        harness.initHarness();
        // A settlement read as done opens the settlement list: close it as
        // the user does.
        listCloser.setInterval(20);
        // A modal window runs its own event loop, in which this timer still fires. The cast leaves
        // other modal windows open.
        connect(&listCloser, &QTimer::timeout, [] {
            if (auto *list = qobject_cast<SettlementRecord *>(QApplication::activeModalWidget()))
                list->close();
        });
        listCloser.start();
    }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        // The page goes before the harness cleans up, so no page from this run is left to send or
        // receive anything.
        page.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase()
    {
        listCloser.stop();
        harness.finishHarness();
    }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        // `row` is an index into rows(), so the list must come out in the same order here as in
        // sweep_data(). The temporary list lives until runRow() returns.
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepOldWage)
#include "tst_faultsweep_oldwage.moc"
