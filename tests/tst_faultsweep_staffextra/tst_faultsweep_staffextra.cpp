// Virtual staff, the batch bonus and the all-staff export under every fault
// (see faultsweep.h).

#include "faultsweep.h"

#include "staff/newfakeuser.h"
#include "wages/batchbonusdialog.h"
#include "wages/wageform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

// Runs four staff requests through the fault sweep: adding a virtual worker, adding a batch bonus,
// and the two requests behind the all-staff export. Each row joins a function that opens the
// window to one that clicks the button sending the request, and sweep() passes the row with a
// fault number to the harness. The windows are held in members, so a row's click and end check act
// on the window its opener built. cleanup() destroys them before the harness cleans up.
class FaultSweepStaffExtra : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    // Must stay declared after harness: members are initialised in declaration order, and this
    // reference binds to a part of it.
    TestServer &server = harness.server;

    std::unique_ptr<newFakeUser> fake;
    std::unique_ptr<BatchBonusDialog> batch;
    std::unique_ptr<wageForm> exporter;
    QTemporaryDir dir;

    QWidget *fakeUser()
    {
        fake = std::make_unique<newFakeUser>();
        fake->show();
        fake->ui->lineEdit_name->setText("李四");
        fake->ui->lineEdit_phone->setText("13912345678");
        return fake.get();
    }
    QWidget *batchBonus()
    {
        batch = std::make_unique<BatchBonusDialog>(QJsonArray { QJsonObject { { "_id", "w-1" }, { "name", "赵小红" } },
                                                       QJsonObject { { "_id", "w-2" }, { "name", "钱多多" } } },
            "2026-11-26", "2026-12-25");
        batch->show();
        batch->onSelectAllClicked();
        batch->amountEdit->setText("20");
        return batch.get();
    }

    // The export window; with a staff list scripted when its members'
    // registrations are swept.
    QWidget *allStaffExport(bool withStaff)
    {
        SetInidate("WAGE/DIR", dir.path());
        // With the list answered by one worker the export gets as far as that worker's
        // registrations; without it, the list request itself is the one that meets the fault.
        if (withStaff)
            server.scriptJson("POST", "/admin/getuserlist",
                TestServer::ok(QJsonArray { QJsonObject { { "_id", "w-1" }, { "name", "赵小红" } } }));
        exporter = std::make_unique<wageForm>();
        exporter->show();
        return exporter.get();
    }

    QString exportEnded()
    {
        // An empty string means the export stopped within 30 seconds; otherwise the text says what
        // went wrong.
        return QTest::qWaitFor([this] { return !exporter->isRunning(); }, 30000) ? QString()
                                                                                : QStringLiteral("still running");
    }

    QList<SweepRow> rows()
    {
        return {
            { "POST", "/miniapps/adduserinfo", true, [this] { return fakeUser(); },
                [this] { QTest::mouseClick(fake->ui->confirmButton, Qt::LeftButton); }, false, {}, "", true },
            { "POST", "/admin/addbonusbatch", true, [this] { return batchBonus(); },
                [this] {
                    // Set before the click, because the confirming question comes up while the
                    // click is being handled.
                    UiSeam::setNextAnswer(true);
                    QTest::mouseClick(batch->addButton, Qt::LeftButton);
                },
                false, {}, "", true },
            { "POST", "/admin/getuserlist", true, [this] { return allStaffExport(false); },
                [this] { QTest::mouseClick(exporter->pushButton_ok, Qt::LeftButton); }, false,
                [this] { return exportEnded(); }, "(all-staff export)" },
            { "POST", "/admin/zgybyworkiddate", true, [this] { return allStaffExport(true); },
                [this] { QTest::mouseClick(exporter->pushButton_ok, Qt::LeftButton); }, false,
                [this] { return exportEnded(); } },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        exporter.reset();
        batch.reset();
        fake.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        // rows() builds the same list in the same order on each call, so the index stored by
        // sweep_data() finds the same row here.
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepStaffExtra)
#include "tst_faultsweep_staffextra.moc"
