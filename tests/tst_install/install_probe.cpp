// Run by tst_install from inside an installed prefix (copied to bin/ beside
// the installed client), so it finds the modules exactly as the client does:
// relative to its own file, with no folder of the build in reach.
// TESS_PROBE_EXPECT says what the prefix holds:
//   "working":    the installed modules; the stand-in is bin/tessaloom-standin
//   "missing":    no modules at all
//   "otherbuild": a barcode module of another build

#include "loginform.h"
#include "mainview.h"
#include "pdfcodes.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testopener.h"

#include "base/settings.h"
#include "common/qrcodeimage.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "messages/screenwidget.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "platform/credentialstore.h"
#include "platform/lazymodule.h"
#include "printing/printerform.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <memory>

class InstallProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logsInAndReadsTheOrderList();
    void opensAPrintPreview();
    void decodesAQrCode();
    void keychainJobEndsCleanly();
    void screenScanSaysCodeScanningDoesNotWork();

private:
    bool expect(const char *mode) const { return m_mode == QLatin1String(mode); }

    QString m_mode;
    std::unique_ptr<StandinProcess> m_standin;
    QString m_orderId; // mainid of the demo order 风衣-2409
};

void InstallProbe::initTestCase()
{
    m_mode = qEnvironmentVariable("TESS_PROBE_EXPECT");
    QVERIFY2(QStringList({ "working", "missing", "otherbuild" }).contains(m_mode), qPrintable(m_mode));
    // Nothing points the loader anywhere: it looks beside this program only.
    QVERIFY(qEnvironmentVariableIsEmpty("TESS_MODULE_DIR"));
    QCOMPARE(LazyModule::folder(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/tessaloom"));
    TestOpener::installApp();
    settingsFilePath = TestEnv::home() + "/tessaloom.ini";
}

void InstallProbe::logsInAndReadsTheOrderList()
{
    if (!expect("working"))
        QSKIP("the stand-in runs with the installed modules only");
    m_standin = std::make_unique<StandinProcess>(QCoreApplication::applicationDirPath() + "/tessaloom-standin");
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    qputenv("TESSALOOM_SERVICE_URL", m_standin->baseUrl().toUtf8());
    QString error;
    QVERIFY2(initServiceAddresses(&error), qPrintable(error));

    // The success card after the login is answered as a user would.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible())
                if (auto *ok = w->findChild<QPushButton *>("OkButton"))
                    ok->click();
    });
    closer.start(50);
    loginForm form;
    QSignalSpy success(&form, &loginForm::loginSuccess);
    form.show();
    QTest::keyClicks(form.findChild<QLineEdit *>("lineEdit_phone"), StandinProcess::kAdminPhone);
    QTest::keyClicks(form.findChild<QLineEdit *>("lineEdit_password"), StandinProcess::kAdminPassword);
    QTest::mouseClick(form.findChild<QPushButton *>("pushButton_login"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 30000);
    QVERIFY(mainView::instance()->isVisible());

    allOrderForm orders;
    orders.show();
    orders.switchUpdate();
    QTableWidget *t = orders.ui->tableWidget;
    QTRY_VERIFY(t->rowCount() > 1);
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == QStringLiteral("风衣-2409"))
            m_orderId = t->item(r, 2)->data(Qt::UserRole).toString();
    QVERIFY(!m_orderId.isEmpty());
    // The remembered password had no keychain to go to (no session bus):
    // that is a desktop without one, not a broken installation.
    QTRY_VERIFY(CredentialStore::current()->notWorkingText().isEmpty());
    QVERIFY(UiSeam::boxesOfKind("information").isEmpty());
    mainView::instance()->hide();
}

void InstallProbe::opensAPrintPreview()
{
    if (!expect("working"))
        QSKIP("needs the stand-in");
    QVERIFY(!m_orderId.isEmpty());
    QPointer<printerform> labels = new printerform(m_orderId);
    int pages = 0;
    whenPreviewShown(labels, [&](QPrintPreviewDialog *preview) {
        pages = labels->previewWidget()->pageCount();
        preview->reject();
    });
    labels->requestCuttingForPrint();
    QTRY_VERIFY_WITH_TIMEOUT(labels.isNull(), 30000);
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
}

void InstallProbe::decodesAQrCode()
{
    const QString text = QStringLiteral("https://example.com/qrcode/o/2024000001");
    const QImage code = QrCodeImage::encode(text, Qt::black);
    QImage picture(code.width() * 6 + 80, code.height() * 6 + 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).drawImage(QRect(40, 40, code.width() * 6, code.height() * 6), code);

    QString notWorking;
    const QString read = ScreenWidget::decode(picture, &notWorking);
    if (expect("working")) {
        QCOMPARE(notWorking, QString());
        QCOMPARE(read, text);
    } else {
        QCOMPARE(read, QString());
        QVERIFY2(notWorking.contains(QStringLiteral("无法识别二维码")), qPrintable(notWorking));
    }
}

void InstallProbe::keychainJobEndsCleanly()
{
    KeychainCredentialStore store;
    bool done = false, ok = true;
    QString error;
    store.store(QStringLiteral("13800000001"), QStringLiteral("probe-secret"), [&](bool success, const QString &why) {
        ok = success;
        error = why;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY(!ok); // no session bus in the harness
    if (expect("missing")) {
        QVERIFY2(store.notWorkingText().contains(QStringLiteral("无法记住登录密码")), qPrintable(store.notWorkingText()));
    } else {
        // The module loaded and the keychain library answered: no keychain.
        QCOMPARE(store.notWorkingText(), QString());
        QVERIFY2(error.startsWith(QLatin1String("no keychain")), qPrintable(error));
        qInfo().noquote() << "keychain job:" << error;
    }
}

void InstallProbe::screenScanSaysCodeScanningDoesNotWork()
{
    if (expect("working"))
        QSKIP("the module is there");
    UiSeam::clearRecords();
    ScreenWidget *w = ScreenWidget::instance();
    w->show();
    w->scanQRcode();
    const auto boxes = UiSeam::boxesOfKind("information");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("无法识别二维码")), qPrintable(boxes.first().text));
    QVERIFY(!boxes.first().text.contains(QStringLiteral("不存在")));
    QVERIFY(!boxes.first().text.contains(QLatin1Char('/')));
    QVERIFY(!w->isVisible());
}

TESS_TEST_MAIN(InstallProbe)
#include "install_probe.moc"
