// Settlement by order under every fault (see faultsweep.h): the range list,
// the keyword search, the settlement and the batch removal.

#include "faultsweep.h"

#include "testhelpers.h"
#include "wages/ordersettlementform.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

const QString kList = QStringLiteral("/admin/getorderforsettle");

QJsonObject twoOrders()
{
    QJsonArray rows;
    for (int i = 1; i <= 2; ++i)
        rows.append(QJsonObject { { "_id", QStringLiteral("o-%1").arg(i) }, { "id", QStringLiteral("A-%1").arg(i) },
            { "style", "风衣" }, { "batch", "1" }, { "actualnum", 100 }, { "content", "M:1" }, { "work", "陈厂长" },
            { "time", "2026-03-02 10:00:00" } });
    return TestServer::ok(rows);
}

} // namespace

class FaultSweepOrderSettle : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;
    std::unique_ptr<OrderSettlementForm> form;
    QTimer modalCloser;

    QList<SweepRow> rows()
    {
        return {
            // "查询订单" once the first list is in.
            { "POST", kList, true, [this] { return openForm(); },
                [this] {
                    server.script("POST", kList, { harness.currentReply() });
                    QTest::mouseClick(
                        TestHelpers::buttonByText(form.get(), QStringLiteral("查询订单")), Qt::LeftButton);
                } },
            // A keyword and Return.
            { "POST", "/admin/searchorder", true, [this] { return openForm(); },
                [this] {
                    auto *search = form->findChild<QLineEdit *>(QStringLiteral("lineEdit_search"));
                    search->setText(QStringLiteral("2026-03"));
                    QTest::keyClick(search, Qt::Key_Return);
                } },
            // "结算选中订单" with every row ticked, confirmed.
            { "POST", "/admin/settlerecords", true, [this] { return openForm(); },
                [this] {
                    UiSeam::setNextAnswer(true);
                    QTest::mouseClick(
                        TestHelpers::buttonByText(form.get(), QStringLiteral("结算选中订单")), Qt::LeftButton);
                    UiSeam::clearRecords(); // the question
                },
                false, {}, "", true },
            // "删除选中" on both rows, confirmed twice.
            { "POST", "/admin/removeorder", true, [this] { return openForm(); },
                [this] {
                    UiSeam::setNextAnswer(true);
                    UiSeam::setNextAnswer(true);
                    form->batchDeleteSelectedOrders();
                    UiSeam::clearRecords(); // the questions
                },
                false,
                [this] {
                    // Both orders were tried, one after the other.
                    return server.count(QStringLiteral("/admin/removeorder")) >= 2
                        ? QString()
                        : QStringLiteral("the batch stopped at its first order");
                } },
        };
    }

    // The window with its range list of two orders loaded.
    QWidget *openForm()
    {
        server.scriptJson("POST", kList, twoOrders());
        form = std::make_unique<OrderSettlementForm>();
        form->show();
        const bool ready = QTest::qWaitFor(
            [&] { return server.count(kList) >= 1 && form->isEnabled() && form->orders().size() == 2; }, 30000);
        if (!ready)
            return nullptr;
        // Later reloads (after a settlement or a removal) get the same list.
        server.clearRequests();
        UiSeam::clearRecords();
        return form.get();
    }

private slots:
    void initTestCase()
    {
        harness.initHarness();
        // A settlement read as done opens the settlement list modally.
        modalCloser.setInterval(20);
        connect(&modalCloser, &QTimer::timeout, this, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->inherits("SettlementRecord"))
                modal->close();
        });
        modalCloser.start();
    }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        form.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase()
    {
        modalCloser.stop();
        harness.finishHarness();
    }
    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepOrderSettle)
#include "tst_faultsweep_ordersettle.moc"
