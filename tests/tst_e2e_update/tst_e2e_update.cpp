// The update check against the real stand-in: a newer version in its update
// folder is offered, downloaded, verified and shown in its folder.

#include "downloader.h"
#include "standinprocess.h"
#include "testenv.h"
#include "updater.h"
#include "updatewindow.h"

#include "base/settings.h"
#include "common/uiseam.h"
#include "net/service.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

class tst_E2eUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20")); }

    void offeredDownloadedAndShown()
    {
        QTemporaryDir feedDir;
        const QByteArray installer = QByteArray("Tessaloom installer\n").repeated(5000);
        QFile file(feedDir.filePath("Tessaloom 8.26.07.21.tar.gz"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(installer);
        file.close();
        QFile settings(feedDir.filePath("update.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject { { "latestVersion", "8.26.07.21" }, { "changelog", "新增自动更新" },
                                         { "file", "Tessaloom 8.26.07.21.tar.gz" } })
                           .toJson());
        settings.close();

        StandinProcess standin(QStringLiteral(TESS_STANDIN_BIN), false, { "--update-dir", feedDir.path() });
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        qputenv("TESSALOOM_SERVICE_URL", standin.baseUrl().toUtf8());
        QString error;
        QVERIFY2(initServiceAddresses(&error), qPrintable(error));

        QTemporaryDir downloads;
        QSimpleUpdater::instance()->setDownloadDir(updateFeedUrl, downloads.path());
        Downloader *downloader = QSimpleUpdater::instance()->updaterFor(updateFeedUrl)->downloader();

        updateWindow *window = updateWindow::instance();
        window->show();
        UiSeam::setNextAnswer(true); // "确定" in the update prompt
        QTest::mouseClick(window->checkButton(), Qt::LeftButton);
        QTRY_VERIFY(!downloader->savedFilePath().isEmpty());

        QCOMPARE(UiSeam::boxes().size(), 1);
        QCOMPARE(UiSeam::boxes().first().text, QStringLiteral("<h3>最新版本 8.26.07.21 的 Tessaloom 已经推出!</h3>"));
        QCOMPARE(window->changelogText()->toPlainText(), QStringLiteral("新增自动更新"));
        const QString saved = QDir(downloads.path()).filePath("Tessaloom 8.26.07.21.tar.gz");
        QCOMPARE(downloader->savedFilePath(), saved);
        QFile got(saved);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), installer);
        QCOMPARE(QDir(downloads.path()).entryList(QDir::Files), QStringList { "Tessaloom 8.26.07.21.tar.gz" });
        QCOMPARE(UiSeam::openedUrls(), QList<QUrl> { QUrl::fromLocalFile(downloads.path()) });
        QCOMPARE(downloader->findChild<QLabel *>("downloadLabel")->text(), QStringLiteral("下载完成！"));
    }
};

TESS_TEST_MAIN(tst_E2eUpdate)

#include "tst_e2e_update.moc"
