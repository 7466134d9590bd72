// The correction windows of registrations under every fault (see
// faultsweep.h): one registration corrected, its detail, several changed at
// once, the registrations of one process.

#include "faultsweep.h"

#include "progress/batcheditzgydialog.h"
#include "registrations/editregist.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "registrations/zgyrecordlistdialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {
// The waits below look for these values: openEdit() for the "20" of num, openList() for the "5" of
// bundle in the first cell. Changing them here means changing them there.
QJsonObject zgy(const QString &id)
{
    return { { "_id", id }, { "orderid", "NO-1" }, { "style", "衬衫" }, { "measure", "计件方式" },
        { "zgyname", "上领" }, { "work", "赵小红" }, { "bundle", "5" }, { "size", "M" }, { "price", "0.5" },
        { "num", "20" }, { "sumup", "10" } };
}
} // namespace

// Each window is swept for its own load, and all but the detail also for the change they send. The
// open functions take `loaded` to tell the two apart: false leaves the load to the fault, true
// answers it well and waits until the data shows, so that only the later request is faulted.
class FaultSweepCorrections : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;

    // A row fills one of these and its action reaches the window through it, so the window must
    // stay alive until cleanup().
    std::unique_ptr<editRegist> edit;
    std::unique_ptr<ZgyRecordDetailDialog> detail;
    std::unique_ptr<BatchEditZgyDialog> batch;
    std::unique_ptr<ZgyRecordListDialog> list;

    // Searches all descendants by type and object name and gives null when none fits. The callers
    // use the result at once, so the names must match those set in the windows.
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QLatin1String(name));
    }

    // When not loaded, the && below skips the wait and the window is returned at once, its request
    // possibly still under way. When loaded, null is returned if the number has not appeared
    // within 30 seconds.
    QWidget *openEdit(bool loaded)
    {
        if (loaded)
            server.scriptJson("POST", "/admin/getzgyone", TestServer::ok(QJsonArray { zgy("z-1") }));
        edit = std::make_unique<editRegist>(QStringLiteral("z-1"));
        edit->show();
        if (loaded
            && !QTest::qWaitFor(
                [&] { return edit->isEnabled() && child<QLineEdit>(edit.get(), "lineEdit_num")->text() == "20"; },
                30000))
            return nullptr;
        return edit.get();
    }
    QWidget *openBatch(bool loaded)
    {
        // Two registrations with the ids given to the dialog below; the wait for two table rows
        // depends on both being here.
        if (loaded)
            server.scriptJson("POST", "/admin/getzgybyids", TestServer::ok(QJsonArray { zgy("z-1"), zgy("z-2") }));
        batch = std::make_unique<BatchEditZgyDialog>(QStringList { "z-1", "z-2" }, QStringLiteral("o-1"));
        batch->show();
        if (loaded
            && !QTest::qWaitFor(
                [&] { return batch->isEnabled() && child<QTableWidget>(batch.get(), "tableWidget")->rowCount() == 2; },
                30000))
            return nullptr;
        return batch.get();
    }
    QWidget *openList(bool loaded)
    {
        if (loaded)
            server.scriptJson("POST", "/admin/getzgylist", TestServer::ok(QJsonArray { zgy("z-1") }));
        list = std::make_unique<ZgyRecordListDialog>(QStringLiteral("o-1"), QStringLiteral("上领"),
            QStringLiteral("全部"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
        list->show();
        if (loaded
            && !QTest::qWaitFor(
                [&] {
                    // The cell may not exist before the answer is in, so it is tested before its
                    // text is read. Comparing with "5" also keeps a row with other text from
                    // passing as the loaded registration.
                    QTableWidget *t = child<QTableWidget>(list.get(), "tableWidget");
                    return list->isEnabled() && t->item(0, 0) && t->item(0, 0)->text() == QStringLiteral("5");
                },
                30000))
            return nullptr;
        return list.get();
    }

    // The rows that sweep a load have an empty action, since opening the window is what sends the
    // request. sweep() finds a row by its position, so the list must come out the same on each
    // call.
    QList<SweepRow> rows()
    {
        return {
            // The correction loads its registration when it opens.
            { "POST", "/admin/getzgyone", true, [this] { return openEdit(false); }, [] {} },
            // "确定" on a loaded correction.
            { "POST", "/admin/updatezgy", true, [this] { return openEdit(true); },
                [this] { child<QPushButton>(edit.get(), "pushButton_ok")->click(); }, false, {}, "", true },
            // The detail loads when it opens.
            { "POST", "/admin/findzgybyid", true,
                [this]() -> QWidget * {
                    // Opened in place, without a `loaded` variant, because only the load of this
                    // window is swept.
                    detail = std::make_unique<ZgyRecordDetailDialog>(QStringLiteral("z-1"));
                    detail->show();
                    return detail.get();
                },
                [] {} },
            // The batch edit loads the chosen registrations when it opens.
            { "POST", "/admin/getzgybyids", true, [this] { return openBatch(false); }, [] {} },
            // "确认修改" with a price.
            { "POST", "/admin/batchupdatezgy", true, [this] { return openBatch(true); },
                [this] {
                    // Differs from the "0.5" that both loaded registrations carry, so the
                    // submission holds a real change.
                    child<QLineEdit>(batch.get(), "priceEdit")->setText(QStringLiteral("0.8"));
                    child<QPushButton>(batch.get(), "submitButton")->click();
                },
                false, {}, "", true },
            // The registrations of one process load when the list opens.
            { "POST", "/admin/getzgylist", true, [this] { return openList(false); }, [] {} },
            // "删除登记" on the list, confirmed.
            { "POST", "/admin/removezgy", true, [this] { return openList(true); },
                [this] {
                    // Makes the only registration the current one, so that the deletion has a row
                    // to work on.
                    child<QTableWidget>(list.get(), "tableWidget")->setCurrentCell(0, 1);
                    // Chosen by its text and set before the slot runs, because the question is
                    // asked during the call.
                    UiSeam::setNextButton(QStringLiteral("删除"));
                    // Called by name through Qt's meta-object, which also reaches a slot that is
                    // not public. The name is resolved at run time, so renaming the slot would not
                    // show up when compiling.
                    QMetaObject::invokeMethod(list.get(), "on_deleteRecord_clicked");
                },
                false, {}, "", true },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    // All four are reset whichever row ran, before the harness cleans up, so no window is carried
    // into the next test.
    void cleanup()
    {
        edit.reset();
        detail.reset();
        batch.reset();
        list.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        // The index refers to the list that sweep_data() registered; rows() is rebuilt here, and
        // its lambdas act on the members of this same object.
        QFETCH(int, row);
        QFETCH(int, fault);
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepCorrections)

#include "tst_faultsweep_corrections.moc"
