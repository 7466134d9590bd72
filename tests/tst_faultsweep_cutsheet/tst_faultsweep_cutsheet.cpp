// The cutting form's cut-sheet request under every fault (see faultsweep.h):
// the form loads its page first, then "打印裁床单" with "打印全部" sends it.

#include "faultsweep.h"

#include "cutting/cutform.h"
#include "printing/labelprintchoice.h"

#include <QRadioButton>

#include <memory>

// Loads a cutting form from scripted answers, then presses its cut-sheet button and answers the
// choice dialog that follows, once for each fault number the harness supplies. The form is kept in
// a member because the opening closure creates it and the triggering closure presses its button
// later. sweep() looks its row up by index in a freshly built list, and cleanup() destroys the
// form before the harness cleans up.
class FaultSweepCutSheet : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    std::unique_ptr<cutForm> form;

    QList<SweepRow> rows()
    {
        return {
            { "POST", "/admin/getcuttingforprint", true,
                [this]() -> QWidget * {
                    const QJsonObject b { { "_id", "b-1" }, { "bundle", "1" }, { "num", "10" }, { "size", "M" },
                        { "colour", "白" }, { "batch", "1" } };
                    // The same bundle is sent twice and totalCount is 2 to match; the wait below
                    // looks for exactly that number in m_totalCount.
                    harness.server.scriptJson("POST", "/admin/getcuttinglist",
                        TestServer::ok(QJsonArray { b, b },
                            { { "totalCount", 2 }, { "printedCount", 0 }, { "unprintedCount", 2 } }));
                    harness.server.scriptJson(
                        "POST", "/admin/getcuttingstats", TestServer::ok(QJsonObject { { "maxBundle", 1 } }));
                    form = std::make_unique<cutForm>(QStringLiteral("m-1"), QStringLiteral("卫衣"),
                        QStringLiteral("NO-1"), QStringLiteral("20"), QString(), nullptr);
                    form->show();
                    if (!QTest::qWaitFor([this] { return form->m_totalCount == 2 && form->isEnabled(); }, 30000))
                        return nullptr;
                    // The form's own reads must be over, or a late one would
                    // land in the row that follows.
                    if (!QTest::qWaitFor([] { return FaultSweepHarness::clientIdle(); }, 30000))
                        return nullptr;
                    UiSeam::clearRecords();
                    return form.get();
                },
                [this] {
                    // Queued before the click because the choice dialog is modal: click() does not
                    // return while it is open, and its own event loop runs this timer. With the
                    // form as context, the call is dropped if the form goes first.
                    QTimer::singleShot(0, form.get(), [] {
                        auto *choice = qobject_cast<LabelPrintChoiceDialog *>(QApplication::activeModalWidget());
                        if (!choice)
                            return;
                        // Both controls are found by object name and used directly, so these names
                        // must match the ones in the dialog.
                        choice->findChild<QRadioButton *>(QStringLiteral("radioButton_all"))->setChecked(true);
                        choice->findChild<QPushButton *>(QStringLiteral("pushButton_start"))->click();
                    });
                    form->ui->pushButton_printCutSheet->click();
                },
                false, {}, "cut sheet" },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        form.reset();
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

TESS_TEST_MAIN(FaultSweepCutSheet)
#include "tst_faultsweep_cutsheet.moc"
