// The older batch dialog's cutting under every fault (see faultsweep.h).
// Its preview asks for ratios in a modal dialog, which the harness cannot
// wait around; the row fills the table with the rows that preview makes
// from the same ratios, and sends it as the user does.

#include "faultsweep.h"

#include "cutting/batchcutdialog.h"
#include "cutting/sizecolourgeneration.h"

#include <QPushButton>

#include <memory>

namespace {

// Whatever the outcome, the submit button reads its own text again.
QString labelAfter(const QPushButton *button, const char *text)
{
    if (!button || button->text() == QString::fromUtf8(text))
        return QString();
    return QStringLiteral("the button still reads \"%1\"").arg(button->text());
}

} // namespace

class FaultSweepOldBatch : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    std::unique_ptr<batchCutDialog> dialog;

    QWidget *openDialog()
    {
        dialog
            = std::make_unique<batchCutDialog>(QStringLiteral("m-1"), QStringLiteral("款7"), QStringLiteral("D-007"));
        dialog->show();
        const SizeColourGeneration::Ratios ratios { QStringLiteral("10"), { "1", "2" }, { "2", "1" } };
        const SizeColourGeneration g = SizeColourGeneration::generate(
            { "S", "M" }, { QStringLiteral("红"), QStringLiteral("黑") }, 2, QStringLiteral("8"), true, &ratios);
        dialog->bundles()->fill(g.bundles);
        return dialog.get();
    }

    QList<SweepRow> rows()
    {
        return {
            // "6.确认添加".
            { "POST", "/admin/addcutting", true, [this] { return openDialog(); },
                [this] { QTest::mouseClick(dialog->ui->pushButton_addCut, Qt::LeftButton); }, false,
                [this] { return labelAfter(dialog ? dialog->ui->pushButton_addCut : nullptr, "6.确认添加"); } },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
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

TESS_TEST_MAIN(FaultSweepOldBatch)
#include "tst_faultsweep_oldbatch.moc"
