// The batch bundle dialog's cutting under every fault (see faultsweep.h).
// The dialog runs its preview modally, which the harness cannot wait
// around; the row builds the preview the dialog builds, from the dialog's
// own grid expanded by sets, and sends it as the user does.

#include "faultsweep.h"

#include "common/quantitygrid.h"
#include "records/factorexpansion.h"
#include "cutting/jggcutpreviewdialog.h"
#include "cutting/newbatchcutdialog.h"

#include <QLineEdit>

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

class FaultSweepBatchCutting : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    std::unique_ptr<newBatchCutDialog> batch;
    std::unique_ptr<jggCutPreviewDialog> preview;

    QWidget *openPreview()
    {
        SetInidate(QStringLiteral("newBatchCutDialog/stepGuide"), "false");
        SetInidate(QStringLiteral("CUT/ISCLEARCHECKED"), "0");
        batch = std::make_unique<newBatchCutDialog>(
            QStringLiteral("m-1"), QStringLiteral("款7"), QStringLiteral("D-007"));
        QuantityGrid *g = batch->grid();
        g->factorEdit(0)->setText(QStringLiteral("2"));
        const FactorExpansion e
            = FactorExpansion::expand(g->colourNames(), g->sizeNames(), g->quantities(), g->factors(), true);
        preview = std::make_unique<jggCutPreviewDialog>(
            QStringLiteral("m-1"), QStringLiteral("款7"), QStringLiteral("D-007"), batch.get());
        preview->show();
        preview->startPreview(g->colourNames(), e.sizes, e.contents, QStringLiteral("1"), QString(), QString(), false);
        return preview.get();
    }

    QList<SweepRow> rows()
    {
        return {
            // "确认添加" of the batch dialog's preview.
            { "POST", "/admin/addcutting", true, [this] { return openPreview(); },
                [this] { QTest::mouseClick(preview->ui->pushButton_addCut, Qt::LeftButton); }, false,
                [this] { return labelAfter(preview ? preview->ui->pushButton_addCut : nullptr, "确认添加"); } },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        preview.reset();
        batch.reset();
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

TESS_TEST_MAIN(FaultSweepBatchCutting)
#include "tst_faultsweep_batchcutting.moc"
