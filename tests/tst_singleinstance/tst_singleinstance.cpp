#include "platform/singleinstance.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The client's own folders under this test's home.
QString appConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tessaloom");
}

QString appLog()
{
    return appConfigDir() + QStringLiteral("/tessaloomlog.txt");
}

QString readLog()
{
    QFile f(appLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceHandsOverItsMessage();
    void messageWaitsForAFirstCopyThatListensLater();
    void secondStartOfTheClientReturnsMinusOne();
    void firstStartWritesItsDefaultsOnceItsWindowIsUp();
    void startLoadsNoLibraryOnlyLaterWindowsUse();
};

void tst_SingleInstance::secondInstanceHandsOverItsMessage()
{
    const QString key = QStringLiteral("tst-single");
    auto first = std::make_unique<SingleInstance>(key);
    QVERIFY(!first->isRunning());
    QSignalSpy received(first.get(), &SingleInstance::messageReceived);

    {
        SingleInstance second(key);
        QVERIFY(second.isRunning());
        QVERIFY(second.sendMessage(QStringLiteral("raise_window_noop"), 5000));
    }
    QVERIFY(received.wait(30000) || received.count() == 1);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toString(), QStringLiteral("raise_window_noop"));

    // Another key is another program.
    SingleInstance other(QStringLiteral("tst-single-other"));
    QVERIFY(!other.isRunning());

    // Once the first copy is gone the next one runs by itself.
    first.reset();
    SingleInstance next(key);
    QVERIFY(!next.isRunning());
    // Nobody listens for a copy that runs by itself.
    QVERIFY(!next.sendMessage(QStringLiteral("raise_window_noop"), 100));
}

void tst_SingleInstance::messageWaitsForAFirstCopyThatListensLater()
{
    const QString key = QStringLiteral("tst-single-later");
    SingleInstance first(key, nullptr, SingleInstance::Listening::Later);
    QVERIFY(!first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    // The lock alone makes a second copy a second copy.
    SingleInstance second(key);
    QVERIFY(second.isRunning());
    QVERIFY(!second.sendMessage(QStringLiteral("before"), 100));

    first.listen();
    first.listen(); // once is enough
    QVERIFY(second.sendMessage(QStringLiteral("after"), 5000));
    QVERIFY(received.wait(30000) || received.count() == 1);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toString(), QStringLiteral("after"));
    // A second copy never takes the socket over from the first.
    second.listen();
    SingleInstance third(key);
    QVERIFY(third.sendMessage(QStringLiteral("third"), 5000));
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received.last().first().toString(), QStringLiteral("third"));
}

void tst_SingleInstance::secondStartOfTheClientReturnsMinusOne()
{
    // Logging on, so the copies tell what they did.
    QDir().mkpath(appConfigDir());
    {
        QSettings ini(appConfigDir() + QStringLiteral("/tessaloom.ini"), QSettings::IniFormat);
        ini.setValue("HASSETTING", "init");
        ini.setValue("SETTING/SETTINGISLOGFILE", "1");
        ini.setValue("SETTING/IsShortcut", "0");
    }
    const QString program = QStringLiteral(TESS_APP_BIN);

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, QStringList());
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY(readLog().contains(QStringLiteral("crashDir: ")));

    QProcess second;
    second.start(program, QStringList());
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255); // main returned -1
    QTRY_VERIFY(readLog().contains(QStringLiteral("instance message: \"raise_window_noop\"")));
    QCOMPARE(readLog().count(QStringLiteral("APP started")), 1); // the second copy logged nothing
    QCOMPARE(first.state(), QProcess::Running);

    // A crash leaves the lock file behind; it must not block the next start.
    const QStringList locks
        = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList({ QStringLiteral("tessaloom-*.lock") }, QDir::Files);
    QCOMPARE(locks.size(), 1);
    first.kill();
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(QFile::exists(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(locks.first())));

    QProcess third;
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(program, QStringList());
    QVERIFY(third.waitForStarted());
    QTRY_COMPARE(readLog().count(QStringLiteral("crashDir: ")), 2);

    QProcess fourth;
    fourth.start(program, QStringList());
    QVERIFY(fourth.waitForFinished(60000));
    QCOMPARE(fourth.exitCode(), 255);
    QTRY_COMPARE(readLog().count(QStringLiteral("instance message: \"raise_window_noop\"")), 2);

    third.kill();
    QVERIFY(third.waitForFinished(60000));
}

void tst_SingleInstance::firstStartWritesItsDefaultsOnceItsWindowIsUp()
{
    // A first start: no settings file. Its defaults come after the login
    // window, and before the desktop shortcut that one of them asks for.
    QDir().mkpath(appConfigDir());
    QFile::remove(appConfigDir() + QStringLiteral("/tessaloom.ini"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(QDir().mkpath(desktop));
    const QString shortcut = desktop + QStringLiteral("/Tessaloom.desktop");
    QFile::remove(shortcut);

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(TESS_APP_BIN), QStringList());
    QVERIFY(app.waitForStarted());
    QTRY_VERIFY(QFile::exists(shortcut));
    QSettings ini(appConfigDir() + QStringLiteral("/tessaloom.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("HASSETTING").toString(), QStringLiteral("init"));
    QCOMPARE(ini.value("SETTING/IsShortcut").toString(), QStringLiteral("2"));
    QCOMPARE(ini.value("SETTING/SETTINGISLOGFILE").toString(), QStringLiteral("0"));
    QCOMPARE(ini.value("CUT/ISZGYSHOWDATE").toString(), QStringLiteral("1"));
    QCOMPARE(ini.value("CUT/ISZGYSHOWWAGE").toString(), QStringLiteral("0"));
    app.kill();
    QVERIFY(app.waitForFinished(60000));
}

// Every library the program links is loaded and relocated at every start;
// those only later windows use are loaded on their first use.
void tst_SingleInstance::startLoadsNoLibraryOnlyLaterWindowsUse()
{
    QDir().mkpath(appConfigDir());
    QFile::remove(appConfigDir() + QStringLiteral("/tessaloom.ini"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(QDir().mkpath(desktop));
    const QString shortcut = desktop + QStringLiteral("/Tessaloom.desktop");
    QFile::remove(shortcut);

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(TESS_APP_BIN), QStringList());
    QVERIFY(app.waitForStarted());
    // The shortcut comes after the login window's first paint.
    QTRY_VERIFY(QFile::exists(shortcut));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt5Widgets")); // the right process
    for (const char *library :
        { "qt5keychain", "tess-keychain", "ZXing", "tess-barcode", "minizip", "xlsxwriter", "qrcodegen" })
        QVERIFY2(!mapped.contains(library), library);
    app.kill();
    QVERIFY(app.waitForFinished(60000));
}

TESS_TEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
