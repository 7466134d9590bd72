#include "platform/singleinstance.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

namespace {

QString appConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tessaloom");
}

QString readLog()
{
    QFile f(appConfigDir() + QStringLiteral("/tessaloomlog.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The copy holding the single instance takes messages: its socket accepts a
// connection (it listens only after its first paint; a socket a killed copy
// left behind refuses). A connection that sends nothing delivers nothing.
bool instanceListens()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QStringList locks = QDir(dir).entryList({ QStringLiteral("tessaloom-*.lock") }, QDir::Files);
    if (locks.size() != 1)
        return false;
    const QString key = locks.first().chopped(int(sizeof ".lock") - 1);
    const QString path = dir + QLatin1Char('/') + key + QStringLiteral(".sock");
    QLocalSocket socket;
    // A runtime folder too long for a socket path leaves the bare name.
    socket.connectToServer(QFile::exists(path) ? path : key);
    const bool up = socket.waitForConnected(30000);
    socket.abort();
    return up;
}

// A copy of the client as a restart starts it: no arguments, the old copy's
// process id in the environment.
void startNewCopy(QProcess &process, qint64 oldPid)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SingleInstance::restartVariable()), QString::number(oldPid));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(TESS_APP_BIN), QStringList());
}

} // namespace

class tst_Restart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newCopyWaitsForTheOldOneToEnd();
    void waitIsBoundedWhenTheOldCopyStays();
    void waitForPreviousCopyRules();
    void copyEndingThreadByThreadIsWaitedFor();
};

void tst_Restart::initTestCase()
{
    // Logging on, so the copies tell what they did; no desktop shortcut.
    QDir().mkpath(appConfigDir());
    QSettings ini(appConfigDir() + QStringLiteral("/tessaloom.ini"), QSettings::IniFormat);
    ini.setValue("HASSETTING", "init");
    ini.setValue("SETTING/SETTINGISLOGFILE", "1");
    ini.setValue("SETTING/IsShortcut", "0");
}

void tst_Restart::newCopyWaitsForTheOldOneToEnd()
{
    QProcess oldCopy;
    oldCopy.setProcessChannelMode(QProcess::ForwardedChannels);
    oldCopy.start(QStringLiteral(TESS_APP_BIN), QStringList());
    QVERIFY(oldCopy.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(readLog().count(QStringLiteral("crashDir: ")), 1, 30000);

    // The restart: the new copy starts while the old one still holds the
    // single instance, and the old one ends a moment later.
    QProcess newCopy;
    startNewCopy(newCopy, oldCopy.processId());
    QVERIFY(newCopy.waitForStarted());
    QByteArray newErr;
    QTRY_VERIFY((newErr += newCopy.readAllStandardError()).contains("waiting for the previous copy"));
    QCOMPARE(newCopy.state(), QProcess::Running);

    oldCopy.terminate();
    QVERIFY(oldCopy.waitForFinished(60000));

    // The new copy was not refused: it went through the whole start-up and
    // keeps running, and nobody sent the old copy a message.
    // Should it not, the new copy's own words say why.
    const auto newCopyState = [&] {
        newErr += newCopy.readAllStandardError();
        const QString state = newCopy.state() == QProcess::Running
            ? QStringLiteral("running")
            : QStringLiteral("ended with %1").arg(newCopy.exitCode());
        return QStringLiteral("new copy %1; it said: %2").arg(state, QString::fromUtf8(newErr.right(3000)));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        readLog().count(QStringLiteral("crashDir: ")) == 2, qPrintable(newCopyState()), 30000);
    QCOMPARE(newCopy.state(), QProcess::Running);
    QVERIFY(!readLog().contains(QStringLiteral("instance message:")));

    // And it is the single instance now: a plain second start is refused.
    // Its message waits a bounded time for the new copy to listen, so the
    // second start comes once it does.
    QTRY_VERIFY(instanceListens());
    QProcess second;
    second.start(QStringLiteral(TESS_APP_BIN), QStringList());
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 255);
    QTRY_VERIFY(readLog().contains(QStringLiteral("instance message: \"raise_window_noop\"")));

    newCopy.kill();
    QVERIFY(newCopy.waitForFinished(60000));
}

void tst_Restart::waitIsBoundedWhenTheOldCopyStays()
{
    // An old copy that never ends: the new one gives up waiting after about
    // five seconds and is then refused as a second start.
    // Counted before the start: the copy may log its start before the test
    // reads the log.
    const int startsBefore = readLog().count(QStringLiteral("crashDir: "));
    QProcess stays;
    stays.setProcessChannelMode(QProcess::ForwardedChannels);
    stays.start(QStringLiteral(TESS_APP_BIN), QStringList());
    QVERIFY(stays.waitForStarted());
    QTRY_COMPARE(readLog().count(QStringLiteral("crashDir: ")), startsBefore + 1);

    QProcess newCopy;
    startNewCopy(newCopy, stays.processId());
    QVERIFY(newCopy.waitForFinished(60000));
    QCOMPARE(newCopy.exitCode(), 255);
    // It waited its whole bound, and said so, before it gave up.
    const QString said = QString::fromUtf8(newCopy.readAllStandardError()) + readLog();
    QVERIFY2(said.contains(QStringLiteral("previous copy %1 still runs after 5000 ms").arg(stays.processId())),
        qPrintable(said.right(2000)));
    QCOMPARE(stays.state(), QProcess::Running);

    stays.kill();
    QVERIFY(stays.waitForFinished(60000));
}

void tst_Restart::waitForPreviousCopyRules()
{
    const char *name = SingleInstance::restartVariable();
    // None named: no wait.
    qunsetenv(name);
    QVERIFY(!SingleInstance::waitForPreviousCopy(5000));

    // Gone already (a finished process), not a number, or this process
    // itself: no wait, and the variable is gone afterwards.
    QProcess finished;
    finished.start(QStringLiteral("true"), QStringList());
    QVERIFY(finished.waitForFinished(30000));
    const qint64 gonePid = finished.processId() > 0 ? finished.processId() : 999999999;
    struct Case
    {
        QByteArray value;
        bool result;
    };
    const Case cases[] = {
        { QByteArray::number(gonePid), true },
        { "12abc", false },
        { "1", false },
        { QByteArray::number(QCoreApplication::applicationPid()), false },
    };
    // Each value is refused or stands for a copy already gone: the outcome
    // and the entry taken out say so; a wait that ran on would only be slow.
    for (const Case &c : cases) {
        qputenv(name, c.value);
        QCOMPARE(SingleInstance::waitForPreviousCopy(60000), c.result);
        QVERIFY(!qEnvironmentVariableIsSet(name));
    }

    // The entry a restart hands over names this process.
    QCOMPARE(SingleInstance::restartEnvironmentEntry(),
        QStringLiteral("TESSALOOM_RESTART_PID=%1").arg(QCoreApplication::applicationPid()));
}

void tst_Restart::copyEndingThreadByThreadIsWaitedFor()
{
    // A copy on its way out can show its first thread ended while another
    // still runs and still holds the lock: it has not ended yet.
    QProcess leaving;
    leaving.start(QStringLiteral(TESS_LEADER_EXITS_BIN), QStringList());
    QVERIFY(leaving.waitForStarted());
    const qint64 pid = leaving.processId();
    const auto firstThreadState = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return '?';
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
    };
    QTRY_COMPARE_WITH_TIMEOUT(firstThreadState(), 'Z', 30000);
    QCOMPARE(leaving.state(), QProcess::Running);

    const char *name = SingleInstance::restartVariable();
    QTest::ignoreMessage(
        QtInfoMsg, qPrintable(QStringLiteral("SingleInstance: waiting for the previous copy %1 to end").arg(pid)));
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable(QStringLiteral("SingleInstance: previous copy %1 still runs after 100 ms").arg(pid)));
    qputenv(name, QByteArray::number(pid));
    QVERIFY(!SingleInstance::waitForPreviousCopy(100));

    // Once the last thread has gone, the same copy has ended, whether or
    // not it has been collected yet.
    ::kill(pid_t(pid), SIGKILL);
    qputenv(name, QByteArray::number(pid));
    QVERIFY(SingleInstance::waitForPreviousCopy(60000));
    QVERIFY(leaving.waitForFinished(30000));
}

TESS_TEST_MAIN(tst_Restart)
#include "tst_restart.moc"
