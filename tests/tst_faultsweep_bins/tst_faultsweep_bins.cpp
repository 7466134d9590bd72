// The recycle bins under every fault (see faultsweep.h): each list, restore
// and delete for good of the order bin's three tabs and of the staff bin.

#include "faultsweep.h"

#include "net/deletedlist.h"
#include "orders/trashbindialog.h"
#include "staff/usertrashdialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

namespace {

// Both arrays are indexed by tab number, as is `actions` in rows(): index 1 is the cutting list,
// its table and its two endpoints. Reordering one means reordering all.
const char *const kLists[] = { "/admin/getdeletedorders", "/admin/getdeletedcuttinglist", "/admin/getdeletedzgylist" };
const char *const kTables[] = { "tableWidget_order", "tableWidget_cut", "tableWidget_zgy" };

// One reply serves the three tabs and the staff bin, so its single record mixes the fields of all
// of them. orderBin() and userBin() insist on exactly one table row, which ties them to this page.
QJsonObject onePage()
{
    return TestServer::ok(QJsonArray { QJsonObject { { "_id", "r-1" }, { "style", "款1" }, { "bundle", "3" },
                              { "zgyname", "锁边" }, { "name", "张三" } } },
        { { "allCount", 1 } });
}

} // namespace

// A row's opener, orderBin() or userBin(), scripts good lists, waits for the bin to settle and
// clears the records; its action then sends the request under test. The bins live in members
// because the actions run after the opener has returned.
class FaultSweepBins : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;
    std::unique_ptr<TrashBinDialog> bin;
    std::unique_ptr<UserTrashDialog> staffBin;

    // Yields twelve rows: three order bin lists, six restores and deletes, and three for the staff
    // bin. sweep() picks them by position, so the order must be the same on every call.
    QList<SweepRow> rows()
    {
        QList<SweepRow> out;
        // The orders' first page comes on opening; "刷新" asks again.
        out << SweepRow { "POST", kLists[0], true, [this] { return orderBin(-1, kLists[0]); },
            [this] { bin->findChild<QPushButton *>("pushButton_refresh")->click(); } };
        // The other tabs load when first shown.
        for (int tab = 1; tab < 3; ++tab)
            out << SweepRow { "POST", kLists[tab], true, [this, tab] { return orderBin(-1, kLists[tab]); },
                [this, tab] { bin->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(tab); } };
        // Restore and delete for good of a loaded row, confirmed.
        const char *const actions[][2] = { { "/admin/restoreorder", "/admin/harddeleteorder" },
            { "/admin/restorecutting", "/admin/harddeletecutting" }, { "/admin/restorezgy", "/admin/harddeletezgy" } };
        for (int tab = 0; tab < 3; ++tab) {
            for (int restore = 0; restore < 2; ++restore) {
                // Tab and restore are captured by value, since the lambdas run after the loops
                // have ended. Tab 1 with restore 0, for example, takes "/admin/harddeletecutting"
                // and later calls hardDelete() on cutList().
                out << SweepRow { "POST", actions[tab][restore ? 0 : 1], true,
                    [this, tab] { return orderBin(tab, ""); },
                    [this, tab, restore] {
                        // Looked up when the action runs, as no bin exists yet while the rows are
                        // being built.
                        DeletedList *list = tab == 0 ? bin->orderList() : tab == 1 ? bin->cutList() : bin->zgyList();
                        act(list, restore);
                    },
                    false, {}, "", true };
            }
        }
        out << SweepRow { "POST", "/admin/getdeletedusers", true, [this] { return userBin(false); },
            [this] { staffBin->findChild<QPushButton *>("pushButton_refresh")->click(); } };
        out << SweepRow { "POST", "/admin/restoreuser", true, [this] { return userBin(true); },
            [this] { act(staffBin->userList(), true); }, false, {}, "", true };
        out << SweepRow { "POST", "/admin/harddeleteuser", true, [this] { return userBin(true); },
            [this] { act(staffBin->userList(), false); }, false, {}, "", true };
        return out;
    }

    // The answer is set first because the question comes up inside the call. Clearing afterwards
    // removes that question from the records, so it cannot be taken for the outcome of the
    // request.
    static void act(DeletedList *list, bool restore)
    {
        UiSeam::setNextAnswer(true);
        restore ? list->restore() : list->hardDelete();
        UiSeam::clearRecords(); // the question
    }

    // The bin settled after its first load; with a tab, that tab shown with
    // one selected row. The list under test keeps its fault.
    QWidget *orderBin(int tab, const char *faulty)
    {
        // An empty `faulty` matches no path, so all three lists answer well; kLists[1] leaves only
        // the cutting list unscripted.
        for (const char *path : kLists) {
            if (qstrcmp(path, faulty) != 0)
                server.scriptJson("POST", QLatin1String(path), onePage());
        }
        bin = std::make_unique<TrashBinDialog>();
        bin->show();
        // With -1 the bin stays on its opening tab, and a row that sweeps another tab's load
        // switches to it in its own action.
        if (tab > 0)
            bin->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(tab);
        // qMax turns -1 into 0 to keep the index in range; the table is read only when a tab was
        // given.
        QTableWidget *table = bin->findChild<QTableWidget *>(QLatin1String(kTables[qMax(tab, 0)]));
        // The bin could look enabled and idle before its first request has gone out, so the server
        // must also have seen the orders' list asked for.
        if (!QTest::qWaitFor(
                [&] { return bin->isEnabled() && FaultSweepHarness::clientIdle() && server.count(kLists[0]) >= 1; },
                30000))
            return nullptr;
        if (tab >= 0) {
            // Any other count means the scripted page did not end up in the table, and there would
            // be no known row to act on.
            if (table->rowCount() != 1)
                return nullptr;
            table->selectRow(0);
        }
        // Forgets the loads of the opening, so that the requests counted from here on belong to
        // the action.
        server.clearRequests();
        UiSeam::clearRecords();
        return bin.get();
    }

    // With `answered` false the list stays unscripted and nothing is selected, which suits the
    // refresh row. With true it loads one user and selects it for restore or delete.
    QWidget *userBin(bool answered)
    {
        if (answered)
            server.scriptJson("POST", "/admin/getdeletedusers", onePage());
        staffBin = std::make_unique<UserTrashDialog>();
        staffBin->show();
        if (!QTest::qWaitFor([&] { return staffBin->isEnabled() && FaultSweepHarness::clientIdle(); }, 30000))
            return nullptr;
        if (answered) {
            QTableWidget *table = staffBin->findChild<QTableWidget *>("tableWidget");
            if (table->rowCount() != 1)
                return nullptr;
            table->selectRow(0);
        }
        server.clearRequests();
        UiSeam::clearRecords();
        return staffBin.get();
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        // Only one of the two is set in a test; resetting the empty one does nothing.
        bin.reset();
        staffBin.reset();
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

TESS_TEST_MAIN(FaultSweepBins)

#include "tst_faultsweep_bins.moc"
