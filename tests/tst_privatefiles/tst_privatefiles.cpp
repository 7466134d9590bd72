// The settings file, the log and the crash folder hold the user's data (the
// phone number, requests and replies, memory dumps): no other user of the
// computer may read them.

#include "base/logfile.h"
#include "base/privatefiles.h"
#include "base/settings.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class tst_PrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void settingsFileAndFolder_data();
    void settingsFileAndFolder();
    void nothingIsCreatedBeforeTheFirstWrite();
    void logFile();
    void crashFolderIsTheUsersOwn();
};

void tst_PrivateFiles::init()
{
    // A permissive umask, as on many desktops: the modes must not depend on it.
    ::umask(022);
}

void tst_PrivateFiles::settingsFileAndFolder_data()
{
    QTest::addColumn<bool>("existedOpen");
    QTest::newRow("first start") << false;
    QTest::newRow("file left open by an older version") << true;
}

void tst_PrivateFiles::settingsFileAndFolder()
{
    QFETCH(bool, existedOpen);
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(configDir).removeRecursively();
    settingsFilePath.clear();
    if (existedOpen) {
        QDir().mkpath(configDir);
        QFile::setPermissions(configDir, QFileDevice::Permissions(0x7755));
        QFile old(configDir + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".ini"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[General]\nHASSETTING=init\n[LOGIN]\nPHONE=13800000001\n");
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::Permissions(0x6644)));
    }

    IniSettingFlie();
    QVERIFY(settingsFilePath.startsWith(configDir));
    QCOMPARE(modeOf(settingsFilePath), 0600);
    QCOMPARE(modeOf(configDir), 0700);
    if (existedOpen)
        QCOMPARE(GetInidate(QStringLiteral("LOGIN/PHONE")), QStringLiteral("13800000001"));

    // Every later write replaces the file; it stays private.
    SetInidate(QStringLiteral("SETTING/SOMETHING"), "值");
    QCOMPARE(GetInidate(QStringLiteral("SETTING/SOMETHING")), QStringLiteral("值"));
    QCOMPARE(modeOf(settingsFilePath), 0600);
}

// The start-up sets the file's place before the login window and writes its
// defaults after the window's first paint: only the write creates anything.
void tst_PrivateFiles::nothingIsCreatedBeforeTheFirstWrite()
{
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(configDir).removeRecursively();
    settingsFilePath.clear();
    prepareSettingsFile();
    QVERIFY(settingsFilePath.startsWith(configDir));
    QVERIFY(GetInidate(QStringLiteral("LOGIN/PHONE")).isEmpty());
    QVERIFY(!QFileInfo::exists(configDir));

    SetInidate(QStringLiteral("LOGIN/PHONE"), "13800000001");
    QCOMPARE(modeOf(configDir), 0700);
    QCOMPARE(modeOf(settingsFilePath), 0600);
    QCOMPARE(GetInidate(QStringLiteral("LOGIN/PHONE")), QStringLiteral("13800000001"));
}

void tst_PrivateFiles::logFile()
{
    const QString path = TestEnv::home() + QStringLiteral("/private-log.txt");
    QFile::remove(path);
    LogFile log(path);
    log.setEnabled(true);
    log.append(QStringLiteral("a line with a reply in it"));
    QVERIFY(log.waitUntilWritten(5000));
    QVERIFY(QFile::exists(path));
    QCOMPARE(modeOf(path), 0600);

    // A log written open by an older version is narrowed at the next line.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
    log.append(QStringLiteral("another line"));
    QVERIFY(log.waitUntilWritten(5000));
    QCOMPARE(modeOf(path), 0600);
    log.setEnabled(false);
}

void tst_PrivateFiles::crashFolderIsTheUsersOwn()
{
    const QString dir = crashDumpDir();
    QVERIFY(!dir.isEmpty());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY2(dir.startsWith(cache + QLatin1Char('/')), qPrintable(dir));
    QVERIFY(!dir.startsWith(QDir::tempPath()));
    QCOMPARE(modeOf(dir), 0700);

    // Made open by someone else's tool: narrowed again at the next start.
    QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
    QCOMPARE(crashDumpDir(), dir);
    QCOMPARE(modeOf(dir), 0700);
}

TESS_TEST_MAIN(tst_PrivateFiles)

#include "tst_privatefiles.moc"
