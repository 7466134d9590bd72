// The staff page, the staff editor and a worker's bonuses and deductions
// under every fault (see faultsweep.h).

#include "faultsweep.h"

#include "staff/usereditform.h"
#include "staff/userform.h"
#include "wages/bonusdialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// Serves both as the one entry of the staff list and as the record the editor loads. It is still
// waiting for approval, which is what the approve row acts on.
QJsonObject member()
{
    return QJsonObject { { "_id", "s-1" }, { "name", "赵小红" }, { "permissions", QJsonArray { "车缝工坊" } },
        { "status", "等待审核" } };
}

// A single unsettled bonus, so that the removal has something to select.
QJsonObject bonusList()
{
    return TestServer::ok(QJsonArray { QJsonObject { { "_id", "b-1" }, { "date", "2026-12-01 00:00" },
                              { "style", "增项" }, { "income", 10 }, { "zgyname", "全勤奖" }, { "settled", false } } },
        { { "stats", QJsonObject() } });
}

} // namespace

// Sweeps three windows, each with its own opener. staffPage() and staffEditor() take a flag: true
// loads good data first, so the fault falls on a later action; false returns at once, so the fault
// falls on the opening load itself. bonusDialog() always loads first. The rows reach into the
// windows' own widgets and slots to act, after the opener has made any selection they need.
class FaultSweepStaff : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;

    std::unique_ptr<userForm> page;
    std::unique_ptr<userEditForm> editor;
    std::unique_ptr<BonusDialog> bonuses;

    // The staff page with one member listed (unless the list itself is swept).
    QWidget *staffPage(bool waitForList = true)
    {
        // Written before the page is built, so it already holds when the page starts.
        SetInidate("userForm/stepGuide", "false");
        // When the list itself is swept, nothing is scripted here, as a good reply would take the
        // place of the fault's.
        if (waitForList)
            server.scriptJson("POST", "/admin/getuserlist", TestServer::ok(QJsonArray { member() }));
        page = std::make_unique<userForm>();
        page->show();
        if (waitForList) {
            // Waits for rows as well as for an enabled page, since the selection below needs a row
            // to select. Null tells the caller that the list never came.
            if (!QTest::qWaitFor([this] { return page->showingRows() && page->isEnabled(); }, 30000))
                return nullptr;
            // Approving and removing act on the selected member, so the selection is part of
            // opening the page.
            page->ui->tableWidget->selectRow(0);
            UiSeam::clearRecords();
            server.clearRequests();
        }
        return page.get();
    }
    QWidget *staffEditor(bool waitForRecord = true)
    {
        // The same choice as in staffPage(): with false the editor's first read is left to meet
        // the fault.
        if (waitForRecord)
            server.scriptJson("POST", "/admin/getuserinfo", TestServer::ok(member()));
        // The id is that of member(), so the record that comes back is the one asked for.
        editor = std::make_unique<userEditForm>("s-1");
        editor->show();
        if (waitForRecord) {
            // Waits for the record itself; confirming sends what the editor has loaded.
            if (!QTest::qWaitFor([this] { return editor->isLoaded(); }, 30000))
                return nullptr;
            server.clearRequests();
        }
        return editor.get();
    }
    QWidget *bonusDialog()
    {
        // The good list goes in for every row, even the one that sweeps this path; that row
        // changes the reply after the dialog has loaded.
        server.scriptJson("POST", "/admin/getbonuslist", bonusList());
        bonuses = std::make_unique<BonusDialog>("w-1", "赵小红", "2026-11-26", "2026-12-25");
        bonuses->show();
        if (!QTest::qWaitFor([this] { return bonuses->table->isEnabled() && bonuses->isEnabled(); }, 30000))
            return nullptr;
        // Selects the bonus b-1, which the removal row deletes. The row that adds a bonus does not
        // depend on it.
        bonuses->table->selectRow(0);
        UiSeam::clearRecords();
        server.clearRequests();
        return bonuses.get();
    }

    // A row whose second lambda is empty has nothing to press: opening the window already sends
    // the request.
    QList<SweepRow> rows()
    {
        return {
            // The page loads the whole list 100 ms after it is built.
            { "POST", "/admin/getuserlist", true, [this] { return staffPage(false); }, [] {} },
            { "POST", "/admin/searchUser", true, [this] { return staffPage(); },
                [this] { QTest::mouseClick(page->ui->waitingButton, Qt::LeftButton); } },
            { "POST", "/miniapps/updateuser", true, [this] { return staffPage(); },
                [this] { QTest::mouseClick(page->ui->agreeButton, Qt::LeftButton); }, false, {}, "(approve)", true },
            { "POST", "/miniapps/removeuser", true, [this] { return staffPage(); },
                [this] {
                    // Two answers are queued, one for each confirmation of a removal, and both
                    // must be there before the slot runs.
                    UiSeam::setNextAnswer(true);
                    UiSeam::setNextAnswer(true);
                    page->tableDeleteRow();
                },
                false, {}, "", true },
            // The editor loads its record as it opens.
            { "POST", "/admin/getuserinfo", true, [this] { return staffEditor(false); }, [] {} },
            { "POST", "/miniapps/updateuser", true, [this] { return staffEditor(); },
                [this] { QTest::mouseClick(editor->ui->confirmButton, Qt::LeftButton); }, false, {}, "(editor)", true },
            // The list as it opens is the same request as "刷新", which the
            // user presses on an open dialog.
            // Its time-out ends the read (the last field): one attempt.
            { "POST", "/admin/getbonuslist", true,
                [this] {
                    QWidget *w = bonusDialog();
                    // Changed in the opener, once the good list is in, so the second lambda has
                    // only to press the button. Any earlier, and the opening load would take the
                    // fault.
                    server.script("POST", "/admin/getbonuslist", { harness.currentReply() });
                    return w;
                },
                [this] { QTest::mouseClick(bonuses->refreshButton, Qt::LeftButton); }, false, {}, "", false, true, "",
                true },
            { "POST", "/admin/addbonusrecord", true, [this] { return bonusDialog(); },
                [this] {
                    // An amount is typed first, so that there is a bonus to send.
                    bonuses->amountEdit->setText("10");
                    QTest::mouseClick(bonuses->addButton, Qt::LeftButton);
                },
                false, {}, "", true },
            { "POST", "/admin/removebonusrecord", true, [this] { return bonusDialog(); },
                [this] {
                    // Queued first, because the slot asks its question before it returns.
                    UiSeam::setNextAnswer(true);
                    bonuses->onDeleteClicked();
                },
                false, {}, "", true },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        // All three windows are destroyed before the harness cleans up; those the run did not open
        // are null, and resetting them does nothing.
        bonuses.reset();
        editor.reset();
        page.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        // Each run opens a new window through its row, so nothing done under one fault carries
        // over to the next through the window.
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepStaff)
#include "tst_faultsweep_staff.moc"
