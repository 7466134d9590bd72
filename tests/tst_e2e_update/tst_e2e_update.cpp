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
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

// A blocking GET; the HTTP status and the body.
QPair<int, QByteArray> get(const QString &url)
{
    // The event loop must be connected before it runs, since it ends only on the finished signal.
    // A request that got no HTTP answer has no status attribute, so toInt gives 0, which matches
    // neither the 200 nor the 404 expected below.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return { status, body };
}

} // namespace

class tst_E2eUpdate : public QObject
{
    Q_OBJECT

private slots:
    // Without a usable installer the feed offers nothing to download and the
    // installer address answers 404; a file name never leaves the folder.
    void nothingToDownload_data()
    {
        QTest::addColumn<QString>("settings"); // update.json, empty: no folder given
        QTest::addColumn<QString>("latest");
        QTest::newRow("no update folder") << ""
                                          << "8.26.07.20";
        // From the feed folder this path resolves to secret.txt in the root, which the test really
        // creates. The 404 therefore cannot be explained by a file that does not exist.
        QTest::newRow("file outside the folder") << "{\"latestVersion\":\"9.0\",\"file\":\"../secret.txt\"}"
                                                 << "9.0";
        // Nothing creates gone.tar.gz. The feed is still expected to name 9.0 as the latest
        // version, only without a download address.
        QTest::newRow("missing file") << "{\"latestVersion\":\"9.0\",\"file\":\"gone.tar.gz\"}"
                                      << "9.0";
        QTest::newRow("not JSON") << "{{{"
                                  << "8.26.07.20";
    }

    void nothingToDownload()
    {
        QFETCH(QString, settings);
        QFETCH(QString, latest);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir("feed"));
        QFile secret(root.filePath("secret.txt"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("not for download");
        secret.close();
        QStringList args;
        if (!settings.isEmpty()) {
            QFile file(root.filePath("feed/update.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings.toUtf8());
            file.close();
            args << "--update-dir" << root.filePath("feed");
        }
        StandinProcess standin(QStringLiteral(TESS_STANDIN_BIN), false, args);
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));

        const auto feed = get(standin.baseUrl() + "/upgrade/getlatestupgrade");
        QCOMPARE(feed.first, 200);
        const QJsonObject entry
            = QJsonDocument::fromJson(feed.second).object().value("updates").toObject().value("linux").toObject();
        // A missing key anywhere on the way yields an empty object. This comparison proves the
        // linux entry was found; without it the two checks that follow would also pass on an empty
        // feed.
        QCOMPARE(entry.value("latestVersion").toString(), latest);
        QCOMPARE(entry.value("downloadUrl").toString(), QString());
        QVERIFY(!entry.contains("sha256"));
        const auto installer = get(standin.baseUrl() + "/upgrade/installer");
        QCOMPARE(installer.first, 404);
        QVERIFY(!installer.second.contains("not for download"));
    }

    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20")); }

    void offeredDownloadedAndShown()
    {
        QTemporaryDir feedDir;
        // 20 bytes repeated 5000 times make 100,000 bytes, compared in full with the saved file at
        // the end.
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
        // Set before the click, so the download lands in an empty folder of the test's own and its
        // listing can be compared exactly.
        QSimpleUpdater::instance()->setDownloadDir(updateFeedUrl, downloads.path());
        Downloader *downloader = QSimpleUpdater::instance()->updaterFor(updateFeedUrl)->downloader();

        updateWindow *window = updateWindow::instance();
        window->show();
        // The answer is queued before the click because the prompt appears as a result of it.
        UiSeam::setNextAnswer(true); // "确定" in the update prompt
        QTest::mouseClick(window->checkButton(), Qt::LeftButton);
        // The download runs through the event loop, so the test polls until a saved path is
        // reported; the file is read only after that.
        QTRY_VERIFY(!downloader->savedFilePath().isEmpty());

        QCOMPARE(UiSeam::boxes().size(), 1);
        QCOMPARE(UiSeam::boxes().first().text, QStringLiteral("<h3>最新版本 8.26.07.21 的 Tessaloom 已经推出!</h3>"));
        QCOMPARE(window->changelogText()->toPlainText(), QStringLiteral("新增自动更新"));
        const QString saved = QDir(downloads.path()).filePath("Tessaloom 8.26.07.21.tar.gz");
        QCOMPARE(downloader->savedFilePath(), saved);
        QFile got(saved);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), installer);
        // A visible partial or second file left beside the installer would make this list differ.
        QCOMPARE(QDir(downloads.path()).entryList(QDir::Files), QStringList { "Tessaloom 8.26.07.21.tar.gz" });
        QCOMPARE(UiSeam::openedUrls(), QList<QUrl> { QUrl::fromLocalFile(downloads.path()) });
        QCOMPARE(downloader->findChild<QLabel *>("downloadLabel")->text(), QStringLiteral("下载完成！"));
    }
};

TESS_TEST_MAIN(tst_E2eUpdate)

#include "tst_e2e_update.moc"
