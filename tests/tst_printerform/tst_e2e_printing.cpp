// A new user prints the labels of a demo order: the real stand-in with its
// demo factory, the cutting form opened from the order list, "打印菲票二维码"
// with the choice it offers, the preview, a print to PDF whose QR codes are
// read back, and the printed bundles reported to the service.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "fixtures.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "pdfcodes.h"
#include "printing/labelprintchoice.h"
#include "printing/printerform.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testopener.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <memory>

// Everything hangs on one service process: initTestCase starts it, points the global addresses at
// it and logs in, and the test drives the windows through those globals. The login is kept as a
// member because the last check asks the service directly, with the user's id and token, what is
// left unprinted.
class TestE2ePrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsTheUnprintedLabelsOfADemoOrder();

private:
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;
};

// The order matters: the QR prefix is built from serviceBaseUrl, so the process must run and its
// address be stored first. A failed check here makes Qt Test skip the print test.
void TestE2ePrinting::initTestCase()
{
    TestOpener::installApp();
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    orderQrPrefix = serviceBaseUrl + QStringLiteral("/qrcode/o/");
    login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
}

void TestE2ePrinting::printsTheUnprintedLabelsOfADemoOrder()
{
    allOrderForm orders;
    orders.show();
    orders.switchUpdate();
    QTRY_VERIFY(orders.ui->tableWidget->rowCount() > 1);
    QTableWidget *t = orders.ui->tableWidget;
    // The row is looked up by the style name in column 0, and -1 catches a miss before item() is
    // asked for a row that does not exist.
    int row = -1;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() == QStringLiteral("风衣-2409"))
            row = r;
    }
    QVERIFY(row >= 0);
    // The order's id is not on screen: it sits in the user data of column 2, whose text goes to
    // the cutting form separately.
    const QString mainid = t->item(row, 2)->data(Qt::UserRole).toString();
    cutForm form(mainid, t->item(row, 0)->text(), t->item(row, 2)->text(), t->item(row, 5)->text(),
        t->item(row, 6)->text(), &orders);
    form.show();
    QTRY_VERIFY(form.isMaxBundleKnown());
    QTRY_VERIFY(form.ui->pushButton_printQrcode->isEnabled());

    // The choice offers the unprinted bundles first.
    QString offered;
    // Queued before the click because the click opens a modal dialog and returns only when that
    // closes. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto *choice = qobject_cast<LabelPrintChoiceDialog *>(QApplication::activeModalWidget());
        QVERIFY(choice);
        auto *unprinted = choice->findChild<QRadioButton *>(QStringLiteral("radioButton_unprinted"));
        QVERIFY(unprinted->isChecked());
        offered = unprinted->text();
        choice->findChild<QPushButton *>(QStringLiteral("pushButton_start"))->click();
    });
    QTest::mouseClick(form.ui->pushButton_printQrcode, Qt::LeftButton);
    QCOMPARE(offered, QStringLiteral("仅打印未打印的 (75 扎)"));
    QPointer<printerform> labels = form.findChild<printerform *>();
    QVERIFY(labels);

    const QString pdf = QDir(TestEnv::home()).filePath(QStringLiteral("labels.pdf"));
    QList<QVariantMap> fetched;
    int previewPages = 0;
    UiSeam::setNextAnswer(true); // "已打印成功"
    // Records and page count are copied out while the preview is open, since the label window is
    // gone by the time they are compared.
    whenPreviewShown(labels, [&](QPrintPreviewDialog *preview) {
        fetched = labels->records();
        previewPages = labels->previewWidget()->pageCount();
        QPrinter *printer = labels->labelPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        // One label fills one page, so pages 1 to 3 are the first three of the 75 fetched records.
        printer->setFromTo(1, 3);
        labels->previewWidget()->print();
        preview->reject();
    });
    QTRY_VERIFY(labels.isNull());
    QCOMPARE(fetched.size(), 75);
    QCOMPARE(previewPages, 75);

    // The labels on paper carry the codes the workers' phones read.
    QString error;
    const QStringList codes = pdfPageCodes(pdf, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList expected;
    QJsonArray printedIds;
    // Each expected code is the prefix, the order number, an underscore and the bundle number,
    // listed in page order.
    for (int i = 0; i < 3; ++i) {
        expected << orderQrPrefix + fetched.at(i).value("orderid").toString() + QLatin1Char('_')
                + fetched.at(i).value("bundle").toString();
        printedIds.append(fetched.at(i).value("_id").toString());
    }
    QCOMPARE(codes, expected);

    // Exactly those three are printed now; the rest are still there for
    // the next "仅打印未打印的".
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).first().text, QStringLiteral("已标记 3 条为已打印"));
    // Asked of the service itself, not read from a window: 75 unprinted less the 3 reported leaves
    // 72, and none of the three ids may be among them.
    const QJsonObject left = standin->post(QStringLiteral("/admin/getcuttingforprint"),
        { { "mainid", mainid }, { "filterType", "unprinted" } }, login.userId, login.token);
    QCOMPARE(left.value("data").toArray().size(), 72);
    for (const QJsonValue &b : left.value("data").toArray())
        QVERIFY(!printedIds.contains(b.toObject().value("_id")));
}

TESS_TEST_MAIN(TestE2ePrinting)
#include "tst_e2e_printing.moc"
