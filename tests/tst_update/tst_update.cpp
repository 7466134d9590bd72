// The update check, the installer download and the update window, against
// the loopback test server.

#include "downloader.h"
#include "systemtray.h"
#include "testenv.h"
#include "testserver.h"
#include "updater.h"
#include "updatewindow.h"

#include "base/settings.h"
#include "common/uiseam.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "testopener.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

namespace {

// 25 bytes repeated 2000 times, so 50,000 bytes. The feed states this size and the checksum of
// exactly these bytes.
const QByteArray kInstaller = QByteArray("#!/bin/sh\necho installer\n").repeated(2000);
// Its last segment is the name the file is saved under when the server sends none.
const char *const kInstallerPath = "/dl/Tessaloom-8.26.07.21.tar.gz";

QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Each case scripts the server's replies, sets the answer for the next message box, starts a check
// and waits for it to settle. It then looks at what the seam recorded and what lies in the
// download folder. Boxes, opened addresses and quit requests are recorded, so a case can count
// them. The updater and its downloader are shared by all cases, which is why init() puts back
// their folder, file name and mandatory flag.
class tst_Update : public QObject
{
    Q_OBJECT

    TestServer server;
    // Replaced for each case; assigning the new folder deletes the previous one with its files.
    std::unique_ptr<QTemporaryDir> downloads;

    // Looked up by the feed address, the same key init() uses for its settings, so both reach the
    // same updater.
    Updater *updater() const { return QSimpleUpdater::instance()->updaterFor(updateFeedUrl); }
    Downloader *downloader() const { return updater()->downloader(); }

    // Builds a feed with a single entry, for "linux". An empty sha is replaced by the installer's
    // real checksum, so a case that wants a bad one must pass some other text, such as "none". An
    // empty openUrl means download; a filled one sends the user to a page.
    QJsonObject feed(const QString &version, bool mandatory = false, const QString &sha = QString(),
        const QString &openUrl = QString())
    {
        const QJsonObject entry { { "latestVersion", version }, { "changelog", "修复了若干问题" },
            { "downloadUrl", server.baseUrl() + kInstallerPath },
            { "sha256", sha.isEmpty() ? sha256(kInstaller) : sha }, { "size", double(kInstaller.size()) },
            { "openUrl", openUrl }, { "mandatoryUpdate", mandatory } };
        return QJsonObject { { "updates", QJsonObject { { "linux", entry } } } };
    }

    // Clicks the real button, so the check takes the path that reports its result to the user,
    // unlike checkUpdateOnly().
    void handCheck() { QTest::mouseClick(updateWindow::instance()->checkButton(), Qt::LeftButton); }

    // Waits until the check and any download have come to rest.
    void settle()
    {
        // All three must hold at once: no request in flight at the client, nothing pending at the
        // server, no download running. Before the first request has started this is already true,
        // so most callers first wait for a request count or a box.
        QTRY_VERIFY(
            AeaQt::HttpClient::instance()->requestsInFlight() == 0 && server.idle() && !downloader()->isRunning());
        // Delivers events still queued when the last request ended, so that the checks after
        // settle() see their effects.
        QCoreApplication::processEvents();
    }

    // Hidden files are listed too, so a leftover under a dotted name would also fail the
    // comparison.
    QStringList downloadedFiles() const
    {
        return QDir(downloads->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    // The order matters: the service address goes into the environment before
    // initServiceAddresses() reads it, and the version is set before any check compares against it
    // or sends it.
    void initTestCase()
    {
        TestOpener::installApp();
        QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20"));
        settingsFilePath = TestEnv::home() + "/tessaloom.ini";
        qputenv("TESSALOOM_SERVICE_URL", server.baseUrl().toUtf8());
        QString error;
        QVERIFY2(initServiceAddresses(&error), qPrintable(error));
        // The tray's own start-up check must not run in the middle of a case.
        for (QTimer *timer : SystemTray::instance()->findChildren<QTimer *>())
            timer->stop();
    }

    // The folder must exist before its path is handed to the updater. The mandatory flag and the
    // file name would otherwise carry over from the previous case, since the updater lives on.
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        clearUpdateQuitRequests();
        downloads = std::make_unique<QTemporaryDir>();
        QSimpleUpdater::instance()->setDownloadDir(updateFeedUrl, downloads->path() + "/");
        QSimpleUpdater::instance()->setMandatoryUpdate(updateFeedUrl, false);
        downloader()->setFileName(QString());
    }

    void cleanup()
    {
        // A download still running here would write into the next case's folder, so it counts as a
        // failure of this case.
        QVERIFY(!downloader()->isRunning());
        downloader()->hide();
    }

    // Versions are compared part by part as numbers, and the first part that differs decides. The
    // result is true only when the feed's version is strictly newer; text that cannot be read as a
    // version is not newer.
    void compareVersions_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("last part up") << "8.26.07.21"
                                      << "8.26.07.20" << true;
        QTest::newRow("equal") << "8.26.07.20"
                               << "8.26.07.20" << false;
        // 27 against 26 in the second part settles it, so the shorter length plays no role.
        QTest::newRow("shorter but larger") << "8.27"
                                            << "8.26.07.20" << true;
        // All four shared parts are equal, so the extra part makes it newer; the next row is the
        // reverse, where the shorter one is older.
        QTest::newRow("one part more") << "8.26.07.20.1"
                                       << "8.26.07.20" << true;
        QTest::newRow("one part less") << "8.26.07"
                                       << "8.26.07.20" << false;
        // 7 and 07 are the same number, so these two versions are equal in both directions.
        QTest::newRow("leading zero") << "8.26.7.20"
                                      << "8.26.07.20" << false;
        QTest::newRow("leading zero, other way") << "8.26.07.20"
                                                 << "8.26.7.20" << false;
        // As text "10" sorts before "9"; as numbers 10 is larger.
        QTest::newRow("numbers, not text") << "8.26.10"
                                           << "8.26.9" << true;
        QTest::newRow("older") << "8.25.99.99"
                               << "8.26.07.20" << false;
        QTest::newRow("empty") << ""
                               << "8.26.07.20" << false;
        QTest::newRow("not a number") << "8.x.07.21"
                                      << "8.26.07.20" << false;
    }

    void compareVersions()
    {
        QFETCH(QString, latest);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(Updater::compareVersions(latest, installed), newer);
    }

    void labelTexts()
    {
        // Sizes are cut, not rounded: 5000 / 1024 is 4.88 and shows as 4 KB, and 3000000 / 1048576
        // is 2.86 and shows as 2 MB. 1023 is one short of a KB and stays in bytes.
        QCOMPARE(downloadSizeText(5000), QStringLiteral("4 KB"));
        QCOMPARE(downloadSizeText(3000000), QStringLiteral("2 MB"));
        QCOMPARE(downloadSizeText(1023), QStringLiteral("1023 bytes"));
        // Times are rounded to the nearest unit: 90 s is 1.5 and gives 2 minutes, 75 s is 1.25 and
        // gives 1, 10000 s is 2.78 hours and gives 3, 7300 s is 2.03 and gives 2. Zero is lifted
        // to one second.
        const QList<QPair<double, QString>> times { { 90, "2 分钟" }, { 75, "1 分钟" }, { 45, "45 秒" },
            { 10000, "预计 3 小时" }, { 7300, "预计 2 小时" }, { 0, "1 秒" } };
        for (const auto &t : times)
            QCOMPARE(remainingTimeText(t.first), t.second);

        // The window's labels as a download reports its progress.
        Downloader *d = downloader();
        auto *label = d->findChild<QLabel *>("downloadLabel");
        auto *time = d->findChild<QLabel *>("timeLabel");
        auto *bar = d->findChild<QProgressBar *>("progressBar");
        // Called by name through the meta-object; invokeMethod() returns false when no slot has
        // this name with two qlonglong arguments, so a changed signature fails here.
        QVERIFY(QMetaObject::invokeMethod(d, "updateProgress", Q_ARG(qlonglong, 5000), Q_ARG(qlonglong, 3000000)));
        QCOMPARE(label->text(), QStringLiteral("正在下载 (4 KB / 2 MB)"));
        QCOMPARE(bar->maximum(), 100);
        // Qt reports a total of -1 when the length of a download is unknown. Neither a size nor a
        // remaining time can be worked out then.
        QVERIFY(QMetaObject::invokeMethod(d, "updateProgress", Q_ARG(qlonglong, 5000), Q_ARG(qlonglong, -1)));
        QCOMPARE(label->text(), QStringLiteral("正在下载..."));
        QCOMPARE(time->text(), QStringLiteral("剩余时间: 未知"));
        // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator.
        QCOMPARE(bar->maximum(), 0); // busy
    }

    // A name is reduced to its last path part, loses leading dots and characters with a meaning to
    // a shell or terminal, and falls back to a fixed name when nothing is left. Spaces and Chinese
    // characters stay.
    void plainFileNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("plain");
        QTest::newRow("climbs out") << "../../x.sh"
                                    << "x.sh";
        // Backslashes separate path parts on Linux too, since the name comes from a server and not
        // from the local file system.
        QTest::newRow("windows path") << "..\\..\\Setup 2.exe"
                                      << "Setup 2.exe";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "passwd";
        QTest::newRow("dots only") << ".."
                                   << "QSU_Update.bin";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        QTest::newRow("empty") << ""
                               << "QSU_Update.bin";
        // The characters ; | $ ( ) and ` are dropped one by one and the letters between them stay,
        // which leaves abcde.sh.
        QTest::newRow("shell characters") << "a;b|c$(d)`e`.sh"
                                          << "abcde.sh";
        QTest::newRow("chinese") << "升级包 8.26.tar.gz"
                                 << "升级包 8.26.tar.gz";
        QTest::newRow("control characters") << "a\nb\tc.bin"
                                            << "abc.bin";
    }

    void plainFileNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, plain);
        QCOMPARE(plainFileName(given), plain);
    }

    // A silent check tells nothing unless there is an update; a hand check
    // always answers, and a failure never reads as "up to date".
    void checks_data()
    {
        // The expected text is empty for all silent rows, even on a fault. By hand, a lost
        // connection and an HTTP error share one text, while an unreadable reply has its own.
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("fault"); // 0 no update, 1 dropped, 2 not JSON, 3 HTTP 500
        QTest::addColumn<QString>("shown"); // the text of the one box, empty for none
        QTest::newRow("silent, no update") << true << 0 << "";
        QTest::newRow("silent, dropped") << true << 1 << "";
        QTest::newRow("silent, not JSON") << true << 2 << "";
        QTest::newRow("silent, HTTP 500") << true << 3 << "";
        QTest::newRow("hand, no update") << false << 0 << "<h3>你安装的程序已是最新版本的 Tessaloom</h3>";
        QTest::newRow("hand, dropped") << false << 1 << "检查更新失败，请检查网络后重试。";
        QTest::newRow("hand, not JSON") << false << 2 << Service::badReplyText();
        QTest::newRow("hand, HTTP 500") << false << 3 << "检查更新失败，请检查网络后重试。";
    }

    void checks()
    {
        QFETCH(bool, silent);
        QFETCH(int, fault);
        QFETCH(QString, shown);
        // Every reply comes at once: a long limit, no retry, so a fault is
        // met once.
        Service::setTestLimits(120000, 0);
        // The order follows the fault numbers of the data table, because fault is the index into
        // this list.
        const QList<TestServer::Reply> replies { TestServer::Reply::json(feed("8.26.07.20")),
            TestServer::Reply::dropped(), TestServer::Reply::raw("<html>502</html>"), TestServer::Reply::error(500) };
        server.script("GET", "/upgrade/getlatestupgrade", { replies.at(fault) });
        if (silent)
            SystemTray::instance()->checkUpdateOnly();
        else
            handCheck();
        // Waits for the request to arrive first; settle() alone could return before the check has
        // sent anything.
        QTRY_COMPARE(server.count("/upgrade/getlatestupgrade"), 1);
        settle();
        // Undoes the limits set above before the checks that follow, because a failing one returns
        // from the method at once.
        Service::setTestLimits(-1, -1);

        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxes();
        if (shown.isEmpty()) {
            QVERIFY(boxes.isEmpty());
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().text, shown);
        }
        // Also holds for the faults: a check that failed must not leave an update on offer.
        QVERIFY(!updater()->updateAvailable());

        // Public, without the login's headers; named by the agent.
        const TestServer::Request request = server.requests("/upgrade/getlatestupgrade").first();
        // The service's ordinary calls identify the user in these headers; the update check has to
        // work without a login.
        QVERIFY(!request.hasHeader("password"));
        QVERIFY(!request.hasHeader("username"));
        // Built from the application version set in initTestCase().
        QCOMPARE(request.header("User-Agent"), QStringLiteral("Tessaloom/8.26.07.20 (Qt; QSimpleUpdater)"));
    }

    // The notes of the silent check fill the window, shown or not, as plain
    // text.
    void changelogShown()
    {
        // The same version as the installed one, so the notes have to arrive although there is no
        // update and no prompt.
        QJsonObject f = feed("8.26.07.20");
        QJsonObject updates = f.value("updates").toObject();
        QJsonObject entry = updates.value("linux").toObject();
        entry.insert("changelog", "<img src='file:///etc/passwd'>新版本说明");
        // Values taken out of a QJsonObject are copies, so the changed entry has to be put back at
        // each level up to the feed.
        updates.insert("linux", entry);
        f.insert("updates", updates);
        server.scriptJson("GET", "/upgrade/getlatestupgrade", f);
        updateWindow *window = updateWindow::instance();
        QVERIFY(!window->isVisible());
        SystemTray::instance()->checkUpdateOnly();
        // Had the notes been read as HTML, the img tag would be gone from the plain text. Finding
        // it letter for letter shows that it was not interpreted.
        QTRY_COMPARE(
            window->changelogText()->toPlainText(), QStringLiteral("<img src='file:///etc/passwd'>新版本说明"));
        QVERIFY(UiSeam::boxes().isEmpty());
    }

    // Declining an update: a mandatory one ends the program, another does not.
    void declined_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("optional") << false;
        QTest::newRow("mandatory") << true;
    }

    void declined()
    {
        QFETCH(bool, mandatory);
        server.scriptJson("GET", "/upgrade/getlatestupgrade", feed("8.26.07.21", mandatory));
        // Has to be set before the check starts, since the box takes its answer at the moment it
        // comes up.
        UiSeam::setNextAnswer(false);
        SystemTray::instance()->checkUpdateOnly();
        QTRY_COMPARE(UiSeam::boxes().size(), 1);
        settle();
        const UiSeam::BoxRecord prompt = UiSeam::boxes().first();
        QCOMPARE(prompt.text, QStringLiteral("<h3>最新版本 8.26.07.21 的 Tessaloom 已经推出!</h3>"));
        // Both kinds share the headline; only this second text warns that declining closes the
        // program.
        QCOMPARE(prompt.informative,
            mandatory ? QStringLiteral("这是一个强制更新，退出更新将关闭当前应用")
                      : QStringLiteral("立即下载最新版本?"));
        // Quitting is counted as a request here, so the test program itself keeps running.
        QCOMPARE(updateQuitRequests(), mandatory ? 1 : 0);
        QCOMPARE(server.count(kInstallerPath), 0);
        QVERIFY(downloadedFiles().isEmpty());
        // A hand check puts the mandatory flag back.
        QSimpleUpdater::instance()->setMandatoryUpdate(updateFeedUrl, false);
    }

    // Accepted: the installer is downloaded, verified, kept under its plain
    // name and its folder opened; nothing is run.
    void downloadCompletes_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("savedAs");
        // An empty value means that the header is not sent at all, so the name comes from the
        // address.
        QTest::newRow("name of the address") << QByteArray() << "Tessaloom-8.26.07.21.tar.gz";
        QTest::newRow("server's name") << QByteArray("attachment; filename=\"Setup 2.tar.gz\"") << "Setup 2.tar.gz";
        QTest::newRow("server's name climbs out") << QByteArray("attachment; filename=\"../../x.sh\"") << "x.sh";
        QTest::newRow("encoded climb") << QByteArray("attachment; filename=\"..%2F..%2Fy.sh\"") << "y.sh";
    }

    void downloadCompletes()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, savedAs);
        server.scriptJson("GET", "/upgrade/getlatestupgrade", feed("8.26.07.21"));
        TestServer::Reply file = TestServer::Reply::raw(kInstaller);
        file.contentType = "application/octet-stream";
        if (!disposition.isEmpty())
            file.headers.append({ "Content-Disposition", disposition });
        server.script("GET", kInstallerPath, { file });
        // The answer accepts the prompt, and that alone starts the download; the case makes no
        // call to the downloader.
        UiSeam::setNextAnswer(true);
        handCheck();
        QTRY_COMPARE(server.count(kInstallerPath), 1);
        settle();

        const QString saved = QDir(downloads->path()).filePath(savedAs);
        // Exactly one file: this also shows that no partial file is left beside the finished one.
        QCOMPARE(downloadedFiles(), QStringList { savedAs });
        QCOMPARE(downloader()->savedFilePath(), saved);
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kInstaller);
        // Nothing landed beside the download folder.
        QVERIFY(!QFile::exists(QDir(downloads->path()).filePath("../x.sh")));
        // The folder is opened, not the file, so the installer is not launched by opening it.
        QCOMPARE(UiSeam::openedUrls(), QList<QUrl> { QUrl::fromLocalFile(downloads->path()) });
        QVERIFY(UiSeam::startedProcesses().isEmpty());
        QVERIFY(downloader()->isVisible());
        QCOMPARE(downloader()->findChild<QLabel *>("downloadLabel")->text(), QStringLiteral("下载完成！"));
        // The label has zero-width spaces (U+200B) in the path, where a long line may break. They
        // are taken out so that the path can be found as one piece.
        QVERIFY(downloader()->findChild<QLabel *>("timeLabel")->text().remove(QChar(0x200B)).contains(saved));
        QCOMPARE(server.requests(kInstallerPath).first().header("User-Agent"),
            QStringLiteral("Tessaloom/8.26.07.20 (Qt; QSimpleUpdater)"));

        // "关闭" hides it; the program goes on.
        QTest::mouseClick(downloader()->findChild<QPushButton *>("stopButton"), Qt::LeftButton);
        // The same button asks about cancelling while a download runs, as downloadCancelled()
        // shows, and only closes the window once it is done.
        QVERIFY(!downloader()->isVisible());
        QCOMPARE(updateQuitRequests(), 0);
    }

    // A failed, a wrong and a refused download leave no file and offer
    // nothing; the user is told.
    void downloadFails_data()
    {
        QTest::addColumn<int>("fault"); // 0 HTTP 500, 1 dropped, 2 other bytes, 3 longer than the feed said
        QTest::addColumn<QString>("shown");
        QTest::newRow("HTTP 500") << 0 << "升级包下载失败，未保存任何文件，请检查网络后重试。";
        QTest::newRow("dropped") << 1 << "升级包下载失败，未保存任何文件，请检查网络后重试。";
        QTest::newRow("checksum mismatch") << 2 << "升级包校验失败，文件已删除，请稍后重试。";
        // The feed states 50,000 bytes and this reply has four more. It is reported as a failed
        // download, not as a checksum error.
        QTest::newRow("too long") << 3 << "升级包下载失败，未保存任何文件，请检查网络后重试。";
    }

    void downloadFails()
    {
        QFETCH(int, fault);
        QFETCH(QString, shown);
        server.scriptJson("GET", "/upgrade/getlatestupgrade", feed("8.26.07.21"));
        QByteArray tampered = kInstaller;
        // Changes the first letter of "echo" and keeps the length, so a size check cannot notice
        // it and only the checksum can. tampered is its own copy, so kInstaller stays as it was.
        tampered[10] = 'X';
        // Indexed by fault, in the order given in the data table.
        const QList<TestServer::Reply> replies { TestServer::Reply::error(500), TestServer::Reply::dropped(),
            TestServer::Reply::raw(tampered), TestServer::Reply::raw(kInstaller + "more") };
        server.script("GET", kInstallerPath, { replies.at(fault) });
        UiSeam::setNextAnswer(true);
        handCheck();
        QTRY_COMPARE(server.count(kInstallerPath), 1);
        settle();

        QCOMPARE(downloadedFiles(), QStringList());
        // No path may remain either, as it would point to a file that does not exist.
        QVERIFY(downloader()->savedFilePath().isEmpty());
        QVERIFY(!downloader()->isVisible());
        QVERIFY(UiSeam::openedUrls().isEmpty());
        QVERIFY(UiSeam::startedProcesses().isEmpty());
        QCOMPARE(UiSeam::boxes().size(), 2); // the prompt, then what went wrong
        QCOMPARE(UiSeam::boxes().last().text, shown);
    }

    // Cancelling a running download: "取消" in the box keeps it going,
    // "确定" stops it and leaves no file; a second start is refused.
    void downloadCancelled()
    {
        server.scriptJson("GET", "/upgrade/getlatestupgrade", feed("8.26.07.21"));
        // The installer is held while the download is cancelled.
        server.script("GET", kInstallerPath, { TestServer::Reply::held(TestServer::Reply::raw(kInstaller)) });
        UiSeam::setNextAnswer(true);
        handCheck();
        QTRY_COMPARE(server.count(kInstallerPath), 1);
        // The request has reached the server but its reply is held, so the download stays open for
        // the steps below.
        QVERIFY(downloader()->isRunning());
        QVERIFY(!downloader()->startDownload(QUrl(server.baseUrl() + kInstallerPath)));

        auto *stop = downloader()->findChild<QPushButton *>("stopButton");
        // Each click brings up one box and uses up one answer, so the answer is set anew before
        // each click.
        UiSeam::setNextAnswer(false);
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(downloader()->isRunning());
        UiSeam::setNextAnswer(true);
        QTest::mouseClick(stop, Qt::LeftButton);
        // Checked without waiting: the download has stopped by the time the click returns.
        QVERIFY(!downloader()->isRunning());
        QVERIFY(!downloader()->isVisible());
        // The held reply is ended only after the cancel, so nothing that still arrives may create
        // a file. settle() also needs the server to be idle.
        server.endDelayedReplies(); // given up by the client
        settle();
        QCOMPARE(downloadedFiles(), QStringList());
        QVERIFY(UiSeam::openedUrls().isEmpty());
        QCOMPARE(UiSeam::boxes().last().text, QStringLiteral("已取消下载，未保存任何文件。"));
        QCOMPARE(server.count(kInstallerPath), 1); // no second request
    }

    // Addresses of the feed that are not safe are never opened or fetched;
    // a feed without a checksum offers nothing to download.
    void unsafeFeedRefused_data()
    {
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("sha");
        QTest::addColumn<QString>("openUrl");
        // The test server's own address is plain http as well and is accepted in the other cases;
        // this one differs in its host.
        QTest::newRow("plain http elsewhere") << "http://example.com/x.tar.gz" << sha256(kInstaller) << "";
        QTest::newRow("file address") << "file:///etc/passwd" << sha256(kInstaller) << "";
        // The empty address keeps the one feed() fills in, so the checksum is the only thing
        // wrong. It reads "none" because feed() would replace an empty one by the right checksum.
        QTest::newRow("no checksum") << ""
                                     << "none"
                                     << "";
        // Address and checksum are good here, yet nothing is downloaded: a refused page does not
        // fall back to the installer.
        QTest::newRow("page over http") << "" << sha256(kInstaller) << "http://example.com/update";
    }

    void unsafeFeedRefused()
    {
        QFETCH(QString, downloadUrl);
        QFETCH(QString, sha);
        QFETCH(QString, openUrl);
        QJsonObject f = feed("8.26.07.21", false, sha, openUrl);
        QJsonObject updates = f.value("updates").toObject();
        QJsonObject entry = updates.value("linux").toObject();
        // The address is replaced only when the row gives one; otherwise the server's own
        // installer stays on offer.
        if (!downloadUrl.isEmpty())
            entry.insert("downloadUrl", downloadUrl);
        updates.insert("linux", entry);
        f.insert("updates", updates);
        server.scriptJson("GET", "/upgrade/getlatestupgrade", f);
        UiSeam::setNextAnswer(true);
        handCheck();
        // The first box is the prompt, accepted above, and the second follows it in place of a
        // download. Waiting for both makes sure that the acceptance has been handled before the
        // checks.
        QTRY_COMPARE(UiSeam::boxes().size(), 2);
        settle();
        QVERIFY(UiSeam::openedUrls().isEmpty());
        QVERIFY(!downloader()->isVisible());
        // The last row but one offers an address this server would answer, so a count of 0 shows
        // that it was not even asked.
        QCOMPARE(server.count(kInstallerPath), 0);
        QVERIFY(downloadedFiles().isEmpty());
    }

    // A safe page is opened instead of a download.
    void pageOpened()
    {
        // The feed also carries a valid installer address and checksum; the page takes precedence
        // over them. The update is mandatory, and since it is accepted the program is not asked to
        // quit.
        server.scriptJson(
            "GET", "/upgrade/getlatestupgrade", feed("8.26.07.21", true, QString(), "https://example.com/update"));
        UiSeam::setNextAnswer(true);
        handCheck();
        QTRY_COMPARE(UiSeam::openedUrls(), QList<QUrl> { QUrl("https://example.com/update") });
        settle();
        QCOMPARE(server.count(kInstallerPath), 0);
        QCOMPARE(updateQuitRequests(), 0);
    }
};

// The class is declared in this .cpp file with Q_OBJECT, so its moc output has to be included
// below, after the class.
TESS_TEST_MAIN(tst_Update)

#include "tst_update.moc"
