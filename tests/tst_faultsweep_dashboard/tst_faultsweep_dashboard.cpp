// The order dashboard and its process detail dialogs under every fault (see
// faultsweep.h). Each asks as it opens, so the row's window is the opener
// whose button opens it, and the check holds the opened dialog to the same
// rules: enabled again, its controls usable.

#include "faultsweep.h"
#include "testopener.h"

#include "cutting/bundleprogressdialog.h"
#include "progress/dashboard.h"
#include "progress/zgydetaildialog.h"

#include <QDir>
#include <QTabWidget>

#include <functional>
#include <memory>

// The program's windows, with a plain widget for the order editor.
class SweepOpener : public AppWindowOpener
{
public:
    QWidget *makeOrderEditor(const QString &, QWidget *parent) override { return new QWidget(parent); }
};

class FaultSweepDashboard : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    SweepOpener editorOpener;

    std::unique_ptr<QWidget> opener;
    std::unique_ptr<QDialog> opened;

    // An opener window whose button builds and shows the dialog.
    QWidget *openerFor(const std::function<QDialog *()> &make)
    {
        opener = std::make_unique<QWidget>();
        auto *button = new QPushButton(QStringLiteral("打开"), opener.get());
        connect(button, &QPushButton::clicked, [this, make] {
            opened.reset(make());
            opened->show();
        });
        opener->show();
        return opener.get();
    }

    // A dashboard whose first tab has its (empty) figures.
    QWidget *dashboardOnSummary(const QString &id)
    {
        harness.server.scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/getzgysumbyorder"),
            TestServer::ok(QJsonArray(), QJsonObject { { "abnormalProcesses", QJsonArray() } }));
        auto *d = new Dashboard(id, QStringLiteral("款1"), QStringLiteral("NO-1"), QStringLiteral("100"), QString());
        opened.reset(d);
        d->show();
        const bool ready = QTest::qWaitFor(
            [this, d] {
                return harness.server.count(QStringLiteral("/admin/getzgysumbyorder")) == 1
                    && FaultSweepHarness::clientIdle() && d->isEnabled();
            },
            30000);
        return ready ? d : nullptr;
    }

    // A dashboard showing its wage tab, the figures in (the row's fault is
    // kept for the export that follows).
    QWidget *dashboardOnWages(const QString &id)
    {
        const QString path = QStringLiteral("/admin/getzgysumbyuser");
        harness.server.script(QStringLiteral("POST"), path,
            { TestServer::Reply::json(TestServer::ok(QJsonArray { QJsonObject { { "zgyData", QJsonArray() } } })),
                harness.currentReply() });
        QWidget *d = dashboardOnSummary(id);
        if (!d)
            return nullptr;
        showTab(Dashboard::WageSummaryTab);
        const bool ready = QTest::qWaitFor(
            [this, d, path] {
                return harness.server.count(path) == 1 && FaultSweepHarness::clientIdle() && d->isEnabled()
                    && exportButton();
            },
            30000);
        return ready ? d : nullptr;
    }

    QPushButton *exportButton() const
    {
        for (QPushButton *b : opened->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("导出Excel"))
                return b;
        }
        return nullptr;
    }

    void showTab(int tab) { opened->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab); }

    // A dashboard on the bundle tab with a first page that has more after it;
    // the next page gets the fault.
    QWidget *dashboardOnBundles(const QString &id)
    {
        QJsonArray cards;
        for (int i = 0; i < 10; ++i)
            cards.append(QJsonObject { { "zgyname", QStringLiteral("工序%1").arg(i) }, { "totalFinished", 1 },
                { "totalTarget", 2 },
                { "bundleStates",
                    QJsonArray { QJsonObject {
                        { "bundle", "1" }, { "color", 2 }, { "finishedNum", 1 }, { "targetNum", 2 } } } } });
        harness.server.script(QStringLiteral("POST"), QStringLiteral("/admin/getallbundlesprogress"),
            { TestServer::Reply::json(TestServer::ok(QJsonObject {
                  { "bundleProgressList", cards }, { "allColours", QJsonArray { "红" } }, { "hasMore", true } })),
                harness.currentReply() });
        QWidget *d = dashboardOnSummary(id);
        if (!d)
            return nullptr;
        showTab(Dashboard::BundleProgressTab);
        const bool ready = QTest::qWaitFor(
            [this, d] {
                auto *more = d->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore"));
                return harness.server.count(QStringLiteral("/admin/getallbundlesprogress")) == 1
                    && FaultSweepHarness::clientIdle() && d->isEnabled() && more && !more->isHidden();
            },
            30000);
        return ready ? d : nullptr;
    }

    QString openedIsUsable() const
    {
        if (!opened)
            return QStringLiteral("nothing opened");
        if (!opened->isEnabled())
            return QStringLiteral("%1 left disabled").arg(QLatin1String(opened->metaObject()->className()));
        // Push buttons and the tabs; the tab bar's scroll arrows are off by
        // design while there is nothing to scroll.
        for (QWidget *w : opened->findChildren<QWidget *>()) {
            if ((qobject_cast<QPushButton *>(w) || qobject_cast<QTabWidget *>(w)) && !w->isEnabled())
                return QStringLiteral("%1 %2 left disabled")
                    .arg(QLatin1String(w->metaObject()->className()), w->objectName());
        }
        return QString();
    }

    QList<SweepRow> rows()
    {
        const QString id = QStringLiteral("oid-1");
        auto click = [this] { QTest::mouseClick(opener->findChild<QPushButton *>(), Qt::LeftButton); };
        auto check = [this] { return openedIsUsable(); };
        return {
            // "进度仪表盘" of an order row: the first tab asks as the dashboard opens.
            { "POST", "/admin/getzgysumbyorder", true,
                [this, id] {
                    return openerFor([id] {
                        return new Dashboard(
                            id, QStringLiteral("款1"), QStringLiteral("NO-1"), QStringLiteral("100"), QString());
                    });
                },
                click, false, check },
            // "成品/裁床/下单对比" and "裁床表单总览": each tab asks the first time it is shown.
            { "POST", "/admin/getfinishedjgg", true, [this, id] { return dashboardOnSummary(id); },
                [this] { showTab(Dashboard::ComparisonTab); }, false, check, "comparison" },
            { "POST", "/admin/getorderinfo", true, [this, id] { return dashboardOnSummary(id); },
                [this] { showTab(Dashboard::CutOverviewTab); }, false, check, "cut overview" },
            // "各扎进度": the first page of cards as the tab is first shown, and
            // "加载更多工序" for the next one.
            { "POST", "/admin/getallbundlesprogress", true, [this, id] { return dashboardOnSummary(id); },
                [this] { showTab(Dashboard::BundleProgressTab); }, false, check, "first page" },
            { "POST", "/admin/getallbundlesprogress", true, [this, id] { return dashboardOnBundles(id); },
                [this] {
                    QTest::mouseClick(opened->findChild<QPushButton *>(QStringLiteral("Tab5LoadMore")), Qt::LeftButton);
                },
                false, check, "next page" },
            // A bundle square (or the cutting form's "扎的进度") opens one bundle's processes.
            { "POST", "/admin/getbundlezgysumbyzgyname", true,
                [this, id] {
                    return openerFor([id] {
                        return new BundleProgressDialog(
                            id, QStringLiteral("7"), QStringLiteral("款1"), QStringLiteral("NO-1"));
                    });
                },
                click, false, check },
            // "工序工资总览" asks the first time it is shown; its "导出Excel" asks again.
            { "POST", "/admin/getzgysumbyuser", true, [this, id] { return dashboardOnSummary(id); },
                [this] { showTab(Dashboard::WageSummaryTab); }, false, check, "wage tab" },
            { "POST", "/admin/getzgysumbyuser", true, [this, id] { return dashboardOnWages(id); },
                [this] {
                    UiSeam::setNextFileName(QDir::home().filePath(QStringLiteral("工资.xlsx")));
                    exportButton()->click();
                },
                // Its time-out ends the export.
                false, check, "wage export", false, true, "", true },
            // "按各扎查看明细" of a process block.
            { "POST", "/admin/getzgyjggsumbybundle", true,
                [this, id] {
                    return openerFor([id] {
                        return new ZgyBundleDetailDialog(
                            id, QStringLiteral("款1"), QStringLiteral("NO-1"), QStringLiteral("车缝"));
                    });
                },
                click, false, check },
            // "按尺码颜色查看" of a process block.
            { "POST", "/admin/getzgyjggsumbyzgy", true,
                [this, id] {
                    return openerFor([id] {
                        return new ZgyDetailDialog(
                            id, QStringLiteral("款1"), QStringLiteral("NO-1"), QStringLiteral("车缝"));
                    });
                },
                click, false, check },
        };
    }

private slots:
    void initTestCase()
    {
        harness.initHarness();
        // As the program has it: "编辑订单" of the comparison tab is on.
        WindowOpener::install(&editorOpener);
    }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        opened.reset();
        opener.reset();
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

TESS_TEST_MAIN(FaultSweepDashboard)
#include "tst_faultsweep_dashboard.moc"
