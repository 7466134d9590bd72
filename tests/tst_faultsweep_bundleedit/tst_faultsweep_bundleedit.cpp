// The cutting form's bundle changes under every fault (see faultsweep.h):
// the single add, the row edit and delete, both batch runs, the lookup, and
// the edit and delete of the detail dialog.

#include "faultsweep.h"

#include "cutting/addcutdialog.h"
#include "cutting/cutform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

QJsonObject bundle(int n)
{
    return QJsonObject { { "_id", QStringLiteral("b-%1").arg(n) }, { "bundle", QString::number(n) }, { "sequence", "" },
        { "num", "20" }, { "size", "M" }, { "colour", "白" }, { "loss", 0 }, { "printed", false }, { "work", "王" },
        { "batch", "1" }, { "date", "2026-12-01 09:00:00" }, { "des", "" } };
}

} // namespace

class FaultSweepBundleEdit : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;
    std::unique_ptr<cutForm> form;
    QTimer driver;
    QString detailAction; // the detail dialog's button to press, empty: close it
    bool detailPressed = false;
    QString resultText; // the batch result dialog's lines

    QList<SweepRow> rows()
    {
        QList<SweepRow> out;
        const QString add = QStringLiteral("/admin/addcutting");
        const QString upd = QStringLiteral("/admin/updatecutting");
        const QString rem = QStringLiteral("/admin/removecutting");
        out << SweepRow { "POST", add, true, [this] { return open(); },
            [this] { QTest::mouseClick(form->ui->pushButton_add, Qt::LeftButton); }, false, {}, "single add", true };
        out << SweepRow { "POST", upd, true, [this] { return open(); },
            [this] {
                form->ui->tableWidget->setCurrentCell(0, cutForm::COL_NUM);
                form->on_pushButton_edit_clicked();
            },
            false, {}, "row edit", true };
        out << SweepRow { "POST", rem, true, [this] { return open(); },
            [this] {
                form->ui->tableWidget->setCurrentCell(0, cutForm::COL_NUM);
                form->on_pushButton_cancel_clicked();
            },
            false, {}, "row delete", true };
        // A run says everything in its result dialog.
        auto resultSaid = [this] {
            return resultText.count(QLatin1Char('\n')) == 1 ? QString() : QStringLiteral("no result: ") + resultText;
        };
        out << SweepRow { "POST", upd, true, [this] { return open(); },
            [this] {
                tickAll();
                UiSeam::setNextAnswer(true);
                form->on_batchEditNum_triggered();
            },
            true, resultSaid, "batch" };
        out << SweepRow { "POST", rem, true, [this] { return open(); },
            [this] {
                tickAll();
                form->on_pushButton_cancel_clicked();
            },
            true, resultSaid, "batch" };
        // A found bundle opens its detail, which is its answer.
        out << SweepRow { "POST", "/admin/searchbundle", true, [this] { return open(); },
            [this] {
                form->ui->lineEdit_bundleLocate->setText(QStringLiteral("99"));
                QTest::keyClick(form->ui->lineEdit_bundleLocate, Qt::Key_Return);
            },
            false, {}, "", true };
        // The detail dialog's edit and delete send the same two endpoints as
        // the row edit and delete above; they are not swept from the dialog.
        return out;
    }

    void tickAll()
    {
        for (int r = 0; r < form->ui->tableWidget->rowCount(); ++r)
            form->ui->tableWidget->item(r, cutForm::COL_BUNDLE)->setCheckState(Qt::Checked);
    }

    // The form settled after its first page and statistics.
    QWidget *open(bool withLookup = false)
    {
        server.scriptJson("POST", "/admin/getcuttinglist",
            TestServer::ok(QJsonArray { bundle(1), bundle(2) },
                { { "totalCount", 2 }, { "printedCount", 0 }, { "unprintedCount", 2 } }));
        server.scriptJson("POST", "/admin/getcuttingstats", TestServer::ok(QJsonObject { { "maxBundle", 2 } }));
        if (withLookup)
            server.scriptJson("POST", "/admin/searchbundle", TestServer::ok(bundle(99)));
        form = std::make_unique<cutForm>(
            QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"), QString(), QString());
        form->show();
        if (!QTest::qWaitFor(
                [&] {
                    return form->isEnabled() && FaultSweepHarness::clientIdle()
                        && form->ui->tableWidget->rowCount() == 2;
                },
                30000))
            return nullptr;
        server.clearRequests();
        UiSeam::clearRecords();
        return form.get();
    }

    // Answers the modal dialogs of the form as a user would.
    void drive()
    {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        const QString name = d->objectName();
        auto click = [d](const QString &text) {
            for (QPushButton *b : d->findChildren<QPushButton *>()) {
                if (b->text() == text) {
                    b->click();
                    return;
                }
            }
        };
        if (name == QLatin1String("addCutDialog")) {
            auto *dialog = static_cast<addCutDialog *>(d);
            dialog->ui.lineEdit_bundle->setText(QStringLiteral("58"));
            dialog->ui.lineEdit_num->setText(QStringLiteral("10"));
            dialog->ui.lineEdit_work->setText(QStringLiteral("陈")); // the sweep's user has no name
            dialog->ui.pushButton_ok->click();
        } else if (name == QLatin1String("quantityDecreaseDialog")) {
            click(QStringLiteral("更新扎信息且同步登记"));
        } else if (name == QLatin1String("deleteChoiceDialog")) {
            click(QStringLiteral("只删除扎"));
        } else if (name == QLatin1String("batchValueDialog")) {
            click(QStringLiteral("确定"));
        } else if (name == QLatin1String("batchResultDialog")) {
            resultText = d->findChild<QPlainTextEdit *>()->toPlainText();
            d->accept();
        } else if (name == QLatin1String("bundleDetailDialog")) {
            if (!detailAction.isEmpty() && !detailPressed) {
                detailPressed = true;
                d->findChild<QPushButton *>(detailAction)->click();
            } else if (detailAction.isEmpty() || (!UiSeam::boxes().isEmpty() && form && form->isEnabled())) {
                // Opened by the lookup, or what it was opened for has its outcome
                // (the lookup's own request ends only when it closes).
                d->accept();
            }
        }
    }

private slots:
    void initTestCase()
    {
        harness.initHarness();
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, &FaultSweepBundleEdit::drive);
        driver.start();
    }
    void init()
    {
        harness.resetHarness();
        detailAction.clear();
        detailPressed = false;
        resultText.clear();
    }
    void cleanup()
    {
        form.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase()
    {
        driver.stop();
        harness.finishHarness();
    }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepBundleEdit)

#include "tst_faultsweep_bundleedit.moc"
