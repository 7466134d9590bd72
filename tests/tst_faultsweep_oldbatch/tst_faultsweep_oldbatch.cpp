// The older batch dialog's cutting, and the lay dialog's, under every fault
// (see faultsweep.h). Their previews ask for ratios or layers in a modal
// dialog, which the harness cannot wait around; each row fills the table
// with the rows such a preview makes, and sends it as the user does.

#include "faultsweep.h"

#include "base/settings.h"
#include "cutting/batchcutdialog.h"
#include "cutting/layercutdialog.h"
#include "records/sizecolourgeneration.h"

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
    std::unique_ptr<layerCutDialog> layers;

    static QVector<GeneratedBundle> someBundles()
    {
        const SizeColourGeneration::Ratios ratios { QStringLiteral("10"), { "1", "2" }, { "2", "1" } };
        return SizeColourGeneration::generate(
            { "S", "M" }, { QStringLiteral("红"), QStringLiteral("黑") }, 2, QStringLiteral("8"), true, &ratios)
            .bundles;
    }

    QWidget *openDialog()
    {
        dialog
            = std::make_unique<batchCutDialog>(QStringLiteral("m-1"), QStringLiteral("款7"), QStringLiteral("D-007"));
        dialog->show();
        dialog->bundles()->fill(someBundles());
        return dialog.get();
    }

    // The lay dialog sends its bundles through the same table.
    QWidget *openLayers()
    {
        SetInidate(QStringLiteral("layerCutDialog/showGuide"), "false");
        layers
            = std::make_unique<layerCutDialog>(QStringLiteral("m-1"), QStringLiteral("款7"), QStringLiteral("D-007"));
        layers->show();
        layers->bundles()->fill(someBundles());
        return layers.get();
    }

    QList<SweepRow> rows()
    {
        return {
            // "6.确认添加".
            { "POST", "/admin/addcutting", true, [this] { return openDialog(); },
                [this] { QTest::mouseClick(dialog->ui->pushButton_addCut, Qt::LeftButton); }, false,
                [this] { return labelAfter(dialog ? dialog->ui->pushButton_addCut : nullptr, "6.确认添加"); } },
            // "6.确认添加" of the lay dialog.
            { "POST", "/admin/addcutting", true, [this] { return openLayers(); },
                [this] { QTest::mouseClick(layers->ui->pushButton_addCut, Qt::LeftButton); }, false,
                [this] { return labelAfter(layers ? layers->ui->pushButton_addCut : nullptr, "6.确认添加"); },
                "(lay dialog)" },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        dialog.reset();
        layers.reset();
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
