// The order's process check and a worker's process statistics under every
// fault (see faultsweep.h).

#include "faultsweep.h"

#include "progress/processstatsdialog.h"
#include "progress/progressform.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>

#include <memory>

// Sweeps the faults over two statistics requests: one order's process check, opened from its
// progress page, and the refresh of a worker's statistics dialog. Both windows load data when they
// open, so each opener scripts a good answer, waits for that load to end and clears the recorded
// requests before handing the window over. The click that follows is then the request that meets
// the fault.
class FaultSweepStats : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;

    std::unique_ptr<progressForm> progress;
    std::unique_ptr<ProcessStatsDialog> stats;

    QList<SweepRow> rows()
    {
        return {
            // The registrations of one order, "核查工序".
            { "POST", "/admin/getorderprocessstats", true,
                [this]() -> QWidget * {
                    // The page loads its registrations on opening; an empty list with total 0 lets
                    // that load finish cleanly.
                    server.scriptJson(
                        "POST", "/admin/getzgylistpaged", TestServer::ok(QJsonArray(), { { "total", 0 } }));
                    progress = std::make_unique<progressForm>(
                        QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
                    progress->show();
                    // Both conditions are needed: the page could also be enabled before its
                    // request has gone out. On a timeout the opener returns nullptr instead of a
                    // window.
                    if (!QTest::qWaitFor(
                            [&] { return progress->isEnabled() && server.count("/admin/getzgylistpaged") == 1; }, 30000))
                        return nullptr;
                    server.clearRequests();
                    return progress.get();
                },
                [this] {
                    if (auto *b = progress->findChild<QPushButton *>(QStringLiteral("pushButton_processStats")))
                        b->click();
                } },
            // A worker's statistics (from the wage page's row menu), "刷新".
            { "POST", "/admin/getprocessstats", true,
                [this]() -> QWidget * {
                    // The first load and the refresh use the same path, so the good answer is
                    // scripted here and the faulty one only after the load.
                    server.scriptJson("POST", "/admin/getprocessstats", TestServer::ok(QJsonArray()));
                    stats = std::make_unique<ProcessStatsDialog>(QStringLiteral("w-1"), QStringLiteral("赵小红"),
                        QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
                    stats->show();
                    if (!QTest::qWaitFor(
                            [&] {
                                // The combo box is waited for as well, so the click comes only
                                // after the dialog has opened up its controls again.
                                return stats->isEnabled() && server.count("/admin/getprocessstats") == 1
                                    && stats->findChild<QComboBox *>()->isEnabled();
                            },
                            30000))
                        return nullptr;
                    server.clearRequests();
                    // The first load took an answer; "刷新" meets the fault.
                    server.script("POST", "/admin/getprocessstats", { harness.currentReply() });
                    return stats.get();
                },
                [this] {
                    for (QPushButton *b : stats->findChildren<QPushButton *>())
                        if (b->text() == QStringLiteral("刷新"))
                            b->click();
                } },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        // The windows go before the harness cleans up, so none is left alive from one case to the
        // next.
        progress.reset();
        stats.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepStats)

#include "tst_faultsweep_stats.moc"
