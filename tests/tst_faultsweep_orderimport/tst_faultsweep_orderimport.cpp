// The batch order import under every fault (see faultsweep.h).

#include "faultsweep.h"

#include "common/workbook.h"
#include "orders/orderimporter.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

QPushButton *button(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class FaultSweepOrderImport : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    QTemporaryDir dir;
    std::unique_ptr<OrderImporter> importer;

    QList<SweepRow> rows()
    {
        return {
            // "提交保存" on two imported rows, one of them changed.
            { "POST", "/admin/batchimportorders", true, [this] { return openImporter(); },
                [this] { QTest::mouseClick(button(importer.get(), QStringLiteral("提交保存")), Qt::LeftButton); },
                false, {}, "", true },
        };
    }

    QWidget *openImporter()
    {
        const QString path = dir.filePath(QStringLiteral("orders.xlsx"));
        QVector<QStringList> orders { OrderImportTemplate::sampleRow(), OrderImportTemplate::sampleRow() };
        if (!OrderImportTemplate::write(path, orders))
            return nullptr;
        importer = std::make_unique<OrderImporter>();
        importer->show();
        if (!importer->importFile(path))
            return nullptr;
        importer->findChild<QTableWidget *>("tableWidget")->item(1, 1)->setText(QStringLiteral("新款"));
        UiSeam::clearRecords();
        return importer.get();
    }

private slots:
    void initTestCase()
    {
        SetInidate(QStringLiteral("orderImporter/stepGuide"), QStringLiteral("false"));
        harness.initHarness();
    }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        importer.reset();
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

TESS_TEST_MAIN(FaultSweepOrderImport)

#include "tst_faultsweep_orderimport.moc"
