// The batch registration's loads and its submission under every fault (see
// faultsweep.h).

#include "faultsweep.h"

#include "progress/batchregisterdialog.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>

#include <memory>

namespace {

// Shared by rows() and openDialog(), which compares these paths to decide what gets a good answer,
// so a row and its opener must name the same constant.
const QString kOrder = QStringLiteral("/admin/getorderinfobyorderid");
const QString kCutting = QStringLiteral("/admin/getcuttinglistforbatch");
const QString kStaff = QStringLiteral("/admin/getuserlist");
// The worker's registrations, read before the batch goes (and after a lost
// answer).
const QString kList = QStringLiteral("/admin/getzgylistpaged");

QJsonObject orderReply()
{
    return TestServer::ok(QJsonObject { { "_id", "o-1" }, { "logo", "" },
        { "cpgf",
            QJsonArray { QJsonObject { { "zgyname", "车缝" }, { "measure", "计件方式" }, { "price", "2.5" } } } } });
}

// One bundle, matching the bundleList count of 1 that loadedDialog() waits for; with more bundles
// here that wait would run out.
QJsonObject cuttingReply()
{
    return TestServer::ok(QJsonArray {
        QJsonObject { { "_id", "b-1" }, { "bundle", "1" }, { "size", "M" }, { "num", "20" }, { "loss", 0 } } });
}

// One user here goes with a staffCombo count of 2 in loadedDialog(), so the combo holds one entry
// besides those of the reply.
QJsonObject staffReply()
{
    return TestServer::ok(QJsonArray { QJsonObject { { "_id", "u-2" }, { "name", "张三" } } });
}

} // namespace

// sweep_data() registers rows(), and sweep() fetches a row index and a fault and hands both to the
// harness. A row opens the dialog through openDialog() when a load is under test, or through
// loadedDialog() when the submission is, and submit() then plays the user.
class FaultSweepBatchRegister : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    // Bound to a member of harness, so harness stays declared above it; dialog, declared last, is
    // destroyed first.
    TestServer &server = harness.server;
    std::unique_ptr<BatchRegisterDialog> dialog;

    // The dialog as "批量登记" opens it; its loads start 100 ms later. The
    // paths other than `faulty` answer well.
    QWidget *openDialog(const QString &faulty)
    {
        const QList<QPair<QString, QJsonObject>> good { { kOrder, orderReply() }, { kCutting, cuttingReply() },
            { kStaff, staffReply() }, { kList, TestServer::ok(QJsonArray(), QJsonObject { { "total", 0 } }) } };
        for (const auto &g : good) {
            // With kStaff as `faulty` the other three paths are scripted; with an empty string
            // nothing matches and all four are.
            if (g.first != faulty)
                server.scriptJson("POST", g.first, g.second);
        }
        dialog = std::make_unique<BatchRegisterDialog>(
            QStringLiteral("NO-1"), QStringLiteral("衬衫"), QStringLiteral("o-1"), mainView::instance());
        dialog->show();
        return dialog.get();
    }

    // Built anew on every call and picked by position in sweep(), so the order must not vary
    // between calls. The load rows have an empty action because opening the dialog already sends
    // their request.
    QList<SweepRow> rows()
    {
        return {
            { "POST", kOrder, true, [this] { return openDialog(kOrder); }, [] {} },
            { "POST", kStaff, true, [this] { return openDialog(kStaff); }, [] {} },
            { "POST", kCutting, true, [this] { return openDialog(kCutting); }, [] {} },
            // Tick a process and a bundle, "确认登记", confirm.
            { "POST", "/admin/addzgy", true, [this] { return loadedDialog(QString()); }, [this] { submit(); }, false,
                [this] { return submitRestored(); }, "", true },
            // The same click: the worker's registrations read before the send.
            { "POST", kList, true, [this] { return loadedDialog(kList); }, [this] { submit(); }, false,
                [this] { return submitRestored(); }, "before the send", false, true, "", true },
        };
    }

    // The dialog with its loads in, `faulty` answered with the row's fault.
    QWidget *loadedDialog(const QString &faulty)
    {
        openDialog(faulty);
        auto *bundles = dialog->findChild<QListWidget *>("bundleList");
        auto *staff = dialog->findChild<QComboBox *>("staffCombo");
        // The loads start late, so an idle client alone could mean that nothing has been sent yet;
        // the list counts prove that the answers arrived. After 30 seconds without them the opener
        // returns null.
        if (!QTest::qWaitFor(
                [&] {
                    return bundles->count() == 1 && staff->count() == 2 && server.idle()
                        && AeaQt::HttpClient::instance()->requestsInFlight() == 0 && dialog->isEnabled();
                },
                30000))
            return nullptr;
        // Drops what was recorded while loading, leaving the records to the submission.
        UiSeam::clearRecords();
        return dialog.get();
    }

    void submit()
    {
        dialog->findChild<QListWidget *>("processList")->item(0)->setCheckState(Qt::Checked);
        dialog->findChild<QListWidget *>("bundleList")->item(0)->setCheckState(Qt::Checked);
        // Set before the click, because the click is what brings up the confirmation.
        UiSeam::setNextAnswer(true);
        dialog->findChild<QPushButton *>("submitBtn")->click();
    }

    // An empty string means the button shows its normal text again; anything else is the
    // complaint.
    QString submitRestored()
    {
        auto *submit = dialog->findChild<QPushButton *>("submitBtn");
        return submit->text() == QStringLiteral("确认登记") ? QString() : QStringLiteral("submit button not restored");
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        // The dialog goes before the harness cleans up, so it does not outlive the test's server
        // state.
        dialog.reset();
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

TESS_TEST_MAIN(FaultSweepBatchRegister)
#include "tst_faultsweep_batchregister.moc"
