// The batch order import, and the order form's check after a lost create,
// under every fault (see faultsweep.h).

#include "faultsweep.h"

#include "common/workbook.h"
#include "orders/neworderform.h"
#include "orders/orderimporter.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// Matches the whole text and returns the first such button, or null when there is none.
QPushButton *button(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// Sweeps two forms that share one harness. The importer is opened on a workbook written just
// before, and its submit request takes the faults itself. The order form is different: its create
// request is dropped in each run, and the faults fall on the search it then makes for the order
// number. unsureWithFreshNumber() reads the form afterwards and compares it with the number saved
// when it opened.
class FaultSweepOrderImport : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    // One directory serves the whole run. Each openImporter() writes orders.xlsx in it again, and
    // it is removed when this object is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<OrderImporter> importer;
    std::unique_ptr<newOrderForm> orderForm;
    // The number the form showed before it was submitted.
    QString sentNumber;

    QList<SweepRow> rows()
    {
        return {
            // "提交保存" on two imported rows, one of them changed.
            { "POST", "/admin/batchimportorders", true, [this] { return openImporter(); },
                [this] { QTest::mouseClick(button(importer.get(), QStringLiteral("提交保存")), Qt::LeftButton); },
                false, {}, "", true },
            // "确认提交" of a new order whose every answer is lost: the form
            // looks the number up. A check that fails leaves it unsure.
            { "POST", "/admin/searchorder", true, [this] { return openOrderFormLosingCreate(); },
                [this] {
                    // One click leads to two requests: the create, whose answer is dropped, and
                    // then the swept search.
                    QTest::mouseClick(orderForm->findChild<QPushButton *>("pushButton_comfirm"), Qt::LeftButton);
                },
                false, [this] { return unsureWithFreshNumber(); }, "the order form's check", false, true, "", true },
        };
    }

    QWidget *openOrderFormLosingCreate()
    {
        // Both settings are written before the form is built, so they already hold when it is
        // constructed and shown.
        SetInidate(QStringLiteral("newOrderForm/stepGuide"), QStringLiteral("false"));
        SetInidate(QStringLiteral("CONFIG/SHOW_NO_PIC_TIP"), QStringLiteral("false"));
        harness.server.script("POST", "/admin/basicinfo", { TestServer::Reply::dropped() });
        orderForm = std::make_unique<newOrderForm>(QString(), QStringLiteral("new"));
        orderForm->show();
        orderForm->findChild<QLineEdit *>("lineEdit_style")->setText(QStringLiteral("卫衣"));
        // Has to be read before the submit, because the form is expected to show another number
        // afterwards.
        sentNumber = orderForm->findChild<QLineEdit *>("line_orderid")->text();
        return orderForm.get();
    }

    // Returns an empty string when the form is as it should be, otherwise what is wrong with it.
    QString unsureWithFreshNumber()
    {
        const QString label = orderForm->findChild<QLabel *>("label_msg")->text();
        const QString number = orderForm->findChild<QLineEdit *>("line_orderid")->text();
        // All three must hold: the unsure message, a number other than the sent one, and no submit
        // still running. With the right message but the old number, for example, this still fails,
        // and the text shows both values.
        if (label != QStringLiteral("未能确认订单是否已创建") || number == sentNumber || orderForm->isSubmitting())
            return QStringLiteral("the form took a failed check for an answer: ") + label + QLatin1Char(' ') + number;
        if (orderForm->findChild<QLineEdit *>("lineEdit_style")->text() != QStringLiteral("卫衣"))
            return QStringLiteral("what was typed is lost");
        return QString();
    }

    // Goes through a real workbook: write it, import it, then edit the table. Null means that the
    // writing or the import failed.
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
        // Counted from zero, this is the second order's second cell. It exists only once the
        // import has filled the table, and the edit makes the two otherwise equal sample rows
        // differ.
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
        // A run opens only one of the two forms; resetting the empty pointer does nothing.
        importer.reset();
        orderForm.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        // rows() builds new lambdas here, but they work on the same members, so the form one of
        // them opens is the form the next one clicks.
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepOrderImport)

#include "tst_faultsweep_orderimport.moc"
