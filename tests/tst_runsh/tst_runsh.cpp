#include "platform/launcherpipe.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testserver.h"
#include "usergroups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The stand-in run.sh started answers a login without credentials with its
// JSON refusal; nothing answers once it has been stopped.
bool standinAnswers(int port)
{
    int status = 0;
    const QJsonObject reply = standinPost(port, QStringLiteral("/admin/login"), QJsonObject(), {}, &status);
    return status > 0 && reply.contains(QLatin1String("status"));
}

bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

qint64 pidIn(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

QList<qint64> childrenOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> pids;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &word : f.readAll().split(' '))
            if (word.trimmed().toLongLong() > 0)
                pids << word.trimmed().toLongLong();
    return pids;
}

QString logText()
{
    QFile f(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tessaloom/tessaloomlog.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// scripts/run.sh with this build's programs on a port of the test's own (no
// test beside it is handed it meanwhile, so the stand-in that answers there
// is the one run.sh started); what it and its children leave running is
// ended with the test, passed or failed.
class RunScript
{
public:
    RunScript(const QString &client, const QProcessEnvironment &extra = {})
        : m_port(TestServer::refusedPort())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESS_STANDIN_PORT"), QString::number(m_port));
        env.insert(QStringLiteral("TESS_RUN_CLIENT"), client);
        env.insert(QStringLiteral("TESS_RUN_STANDIN"), QStringLiteral(TESS_STANDIN_BIN));
        env.insert(extra);
        m_shell.setProcessEnvironment(env);
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_shell.start(QStringLiteral("bash"), { QStringLiteral(TESS_SOURCE_DIR "/scripts/run.sh") });
        m_shell.waitForStarted(60000);
    }
    ~RunScript()
    {
        if (m_shell.state() != QProcess::NotRunning)
            m_others += childrenOf(m_shell.processId());
        for (qint64 pid : qAsConst(m_others))
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        if (m_shell.state() != QProcess::NotRunning) {
            m_shell.kill();
            m_shell.waitForFinished(30000);
        }
    }
    RunScript(const RunScript &) = delete;
    RunScript &operator=(const RunScript &) = delete;

    QProcess &shell() { return m_shell; }
    bool running() const { return m_shell.state() == QProcess::Running; }
    int port() const { return m_port; }
    // Ended with the test whatever happens.
    void own(qint64 pid) { m_others << pid; }
    QByteArray said()
    {
        m_output += m_shell.readAll();
        return m_output;
    }

private:
    int m_port;
    QProcess m_shell;
    QList<qint64> m_others;
    QByteArray m_output;
};

} // namespace

class tst_RunSh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standinOutlivesASlowRestart();
    void clientKeepsThePipeToItself();
    void secondStandinOnTheDemoIsRefused();
    void theLogIsTheUsersAlone();
    void anEarlierDemoFoldersModeIsMadePrivate();
    void aSlowStartIsWaitedFor();
    void adoptTakesOnlyAPipe_data();
    void adoptTakesOnlyAPipe();
};

void tst_RunSh::initTestCase()
{
    // The real client logs its start; no desktop shortcut.
    const QString config
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tessaloom");
    QDir().mkpath(config);
    QSettings ini(config + QStringLiteral("/tessaloom.ini"), QSettings::IniFormat);
    ini.setValue("HASSETTING", "init");
    ini.setValue("SETTING/SETTINGISLOGFILE", "1");
    ini.setValue("SETTING/IsShortcut", "0");
}

void tst_RunSh::standinOutlivesASlowRestart()
{
    const QString dir = TestEnv::home() + QStringLiteral("/restarts");
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir));
    const auto step = [&dir](const char *name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TESS_CLIENT_FIXTURE_DIR"), dir);
    RunScript run(QStringLiteral(TESS_RESTARTING_CLIENT_BIN), extra);

    // The first copy has started an unrelated program and restarted itself;
    // the new copy has not started anything yet.
    QTRY_VERIFY2_WITH_TIMEOUT(
        (QFile::exists(step("held")) && QFile::exists(step("first-other"))) || !run.running(), run.said(), 60000);
    const qint64 first = pidIn(step("first"));
    const qint64 firstOther = pidIn(step("first-other"));
    const qint64 held = pidIn(step("held"));
    run.own(firstOther);
    run.own(held);
    QVERIFY2(first > 0 && firstOther > 0 && held > 0, run.said());

    // The first copy has ended (run.sh collected it) while the new one is
    // still held at its start: no copy runs, yet the stand-in serves and
    // run.sh waits.
    QTRY_VERIFY2(!processExists(first), run.said());
    QVERIFY2(standinAnswers(run.port()), run.said());
    QVERIFY2(run.running(), run.said());

    // The new copy comes up, as the single instance, with the stand-in there.
    QFile go(step("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QTRY_VERIFY2(
        (QFile::exists(step("up")) && QFile::exists(step("up-other"))) || QFile::exists(step("refused")), run.said());
    QCOMPARE(pidIn(step("up")), held);
    const qint64 upOther = pidIn(step("up-other"));
    run.own(upOther);
    QVERIFY2(standinAnswers(run.port()), run.said());
    QVERIFY2(run.running(), run.said());

    // The last copy ends: so does run.sh, with the stand-in it started, while
    // the unrelated programs run on (they never held the pipe).
    ::kill(pid_t(held), SIGTERM);
    QVERIFY2(run.shell().waitForFinished(60000), run.said());
    QCOMPARE(run.shell().exitCode(), 0);
    QVERIFY(!standinAnswers(run.port()));
    QVERIFY(processExists(firstOther));
    QVERIFY(processExists(upOther));
}

void tst_RunSh::clientKeepsThePipeToItself()
{
    RunScript run(QStringLiteral(TESS_APP_BIN));
    QTRY_VERIFY2_WITH_TIMEOUT(logText().contains(QStringLiteral("crashDir: ")) || !run.running(), run.said(), 60000);
    QVERIFY2(run.running(), run.said());
    qint64 client = 0;
    const QString appFile = QFileInfo(QStringLiteral(TESS_APP_BIN)).canonicalFilePath();
    for (qint64 pid : childrenOf(run.shell().processId()))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == appFile)
            client = pid;
    QVERIFY2(client > 0, run.said());
    run.own(client);

    // The client holds the pipe, closed on exec: no program it starts gets it.
    struct stat held
    {
    };
    QVERIFY(::stat(qPrintable(QStringLiteral("/proc/%1/fd/3").arg(client)), &held) == 0 && S_ISFIFO(held.st_mode));
    QFile info(QStringLiteral("/proc/%1/fdinfo/3").arg(client));
    QVERIFY(info.open(QIODevice::ReadOnly));
    qint64 flags = -1;
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.startsWith("flags:"))
            flags = line.mid(6).trimmed().toLongLong(nullptr, 8);
    QVERIFY2(flags >= 0 && (flags & O_CLOEXEC), qPrintable(QString::number(flags, 8)));
    QVERIFY(standinAnswers(run.port()));

    ::kill(pid_t(client), SIGTERM);
    QVERIFY2(run.shell().waitForFinished(60000), run.said());
    QCOMPARE(run.shell().exitCode(), 128 + SIGTERM);
    QVERIFY(!standinAnswers(run.port()));
}

// Beside a stand-in serving the demo's database on another port (as the
// installed pair's lines start it), run.sh starts no second stand-in on that
// file and no client: it says which one serves it.
void tst_RunSh::secondStandinOnTheDemoIsRefused()
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral(TESS_STANDIN_BIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo") });
    QByteArray demoSaid;
    const QRegularExpression listening(QStringLiteral("listening on (http://127.0.0.1:(\\d+))"));
    QTRY_VERIFY2_WITH_TIMEOUT((demoSaid += demo.readAll(), listening.match(QString::fromUtf8(demoSaid)).hasMatch())
            || demo.state() == QProcess::NotRunning,
        demoSaid, 120000);
    const QRegularExpressionMatch url = listening.match(QString::fromUtf8(demoSaid));
    QVERIFY2(url.hasMatch(), demoSaid);
    const int demoPort = url.captured(2).toInt();

    // A client that only leaves a note that it ran.
    const QString client = TestEnv::home() + QStringLiteral("/noting-client");
    const QString note = TestEnv::home() + QStringLiteral("/client-ran");
    QFile::remove(note);
    {
        QFile script(client);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(note).toUtf8());
    }
    QVERIFY(QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    RunScript run(client);
    QVERIFY2(run.shell().waitForFinished(60000), run.said());
    QVERIFY2(run.shell().exitCode() == 1, run.said());
    const QString said = QString::fromUtf8(run.said());
    QVERIFY2(said.contains(QStringLiteral("another stand-in serves")) && said.contains(url.captured(1)), run.said());
    QVERIFY2(!QFile::exists(note), run.said());
    QVERIFY(!standinAnswers(run.port()));
    QVERIFY(standinAnswers(demoPort));

    demo.terminate();
    QVERIFY(demo.waitForFinished(60000));
    QCOMPARE(demo.exitCode(), 0);
}

// The stand-in's log goes where only the user makes names, made afresh, and
// run.sh says where: another user's link at the old fixed name in the
// shared temporary folder had run.sh truncate the file it named.
void tst_RunSh::theLogIsTheUsersAlone()
{
    const QString victim = TestEnv::home() + QStringLiteral("/kept.txt");
    {
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("mine\n");
    }
    // Where the log went before, whatever the test's environment says.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    const QString client = TestEnv::home() + QStringLiteral("/quiet-client");
    {
        QFile script(client);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
    }
    QVERIFY(QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const int port = TestServer::refusedPort();
    env.insert(QStringLiteral("TESS_STANDIN_PORT"), QString::number(port));
    const QByteArray planted = QFile::encodeName(QStringLiteral("/tmp/tessaloom-standin-%1.log").arg(port));
    QVERIFY(::symlink(QFile::encodeName(victim).constData(), planted.constData()) == 0);
    const auto unplant = qScopeGuard([&] { ::unlink(planted.constData()); });
    // Another user's link, where the test may hand it to one.
    if (::geteuid() == 0)
        if (const struct passwd *nobody = ::getpwnam("nobody"))
            QVERIFY(::lchown(planted.constData(), nobody->pw_uid, nobody->pw_gid) == 0);

    RunScript run(client, env);
    QVERIFY2(run.shell().waitForFinished(120000), run.said());
    QVERIFY2(run.shell().exitCode() == 0, run.said());
    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("mine\n"));
    const QRegularExpressionMatch where
        = QRegularExpression(QStringLiteral("\\(log: ([^)]+)\\)")).match(QString::fromUtf8(run.said()));
    QVERIFY2(where.hasMatch(), run.said());
    const QString log = where.captured(1);
    QFile written(log);
    QVERIFY2(written.open(QIODevice::ReadOnly) && written.readAll().contains("listening on"), qPrintable(log));
    // A file of the user's alone, in a folder no other user writes into.
    struct stat file = {};
    struct stat folder = {};
    QVERIFY(::lstat(QFile::encodeName(log).constData(), &file) == 0);
    QVERIFY(::stat(QFile::encodeName(QFileInfo(log).absolutePath()).constData(), &folder) == 0);
    QVERIFY(S_ISREG(file.st_mode) && file.st_uid == ::geteuid() && (file.st_mode & 077) == 0);
    QVERIFY2(folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0, qPrintable(log));
}

// A user whose umask is 002 ran the demo with an earlier run.sh, which left
// the demo's folder 0775: the stand-in refuses a folder a group holding
// another user may write into, and says it is its default folder and how to
// close it; run.sh makes the folder private again, and the demo starts.
void tst_RunSh::anEarlierDemoFoldersModeIsMadePrivate()
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tessaloom-standin");
    QVERIFY(QDir().mkpath(folder));
    QProcess key;
    key.start(QStringLiteral("bash"),
        { QStringLiteral(TESS_SOURCE_DIR "/scripts/storekey.sh"), folder + QStringLiteral("/store-key") });
    QVERIFY(key.waitForFinished(30000) && key.exitCode() == 0);
    const gid_t shared = UserGroups::shared();
    if (shared == gid_t(-1))
        QSKIP("no group here that holds another user and may be given to a folder");
    QVERIFY(::chown(QFile::encodeName(folder).constData(), uid_t(-1), shared) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0775) == 0);

    QProcess standin;
    standin.setProcessChannelMode(QProcess::MergedChannels);
    standin.start(QStringLiteral(TESS_STANDIN_BIN), { QStringLiteral("--port"), QStringLiteral("0") });
    QVERIFY(standin.waitForFinished(60000));
    const QString refused = QString::fromUtf8(standin.readAll());
    QVERIFY2(standin.exitCode() == 1, qPrintable(refused));
    QVERIFY2(refused.contains(QStringLiteral("its folder %1 may be written by other users: its group may write into "
                                             "it (mode 0775; the group ")
                                  .arg(folder))
            && refused.contains(QStringLiteral("%1 is this service's default folder: take the others' write "
                                               "permission away (chmod go-w %1)")
                                    .arg(folder)),
        qPrintable(refused));

    const QString client = TestEnv::home() + QStringLiteral("/quiet-client");
    {
        QFile script(client);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
    }
    QVERIFY(QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const mode_t before = ::umask(002);
    RunScript run(client);
    ::umask(before);
    QVERIFY2(run.shell().waitForFinished(120000), run.said());
    QVERIFY2(run.shell().exitCode() == 0 && run.said().contains("Stand-in service started"), run.said());
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
}

// A stand-in that is alive and still starting is waited for, and run.sh
// says so once: on a busy machine its start took past the fixed 10 s run.sh
// gave it, and run.sh gave up while it was starting. Here it is held at its
// start until run.sh has said it is still starting.
void tst_RunSh::aSlowStartIsWaitedFor()
{
    const QString go = TestEnv::home() + QStringLiteral("/standin-go");
    QFile::remove(go);
    const QString slow = TestEnv::home() + QStringLiteral("/slow-standin");
    const QString client = TestEnv::home() + QStringLiteral("/quiet-client");
    const auto script = [](const QString &name, const QString &text) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    };
    script(slow,
        QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexec '%2' \"$@\"\n")
            .arg(go, QStringLiteral(TESS_STANDIN_BIN)));
    script(client, QStringLiteral("#!/bin/sh\nexit 0\n"));
    if (QTest::currentTestFailed())
        return;
    QProcessEnvironment env;
    env.insert(QStringLiteral("TESS_RUN_STANDIN"), slow);
    RunScript run(client, env);

    QTRY_VERIFY2_WITH_TIMEOUT(run.said().contains("still starting") || !run.running(), run.said(), 60000);
    QVERIFY2(run.running() && run.said().contains("The stand-in service is still starting (log: "), run.said());
    QFile made(go);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    QVERIFY2(run.shell().waitForFinished(120000), run.said());
    QVERIFY2(run.shell().exitCode() == 0 && run.said().contains("Stand-in service started"), run.said());
    QCOMPARE(run.said().count("still starting"), 1);
}

void tst_RunSh::adoptTakesOnlyAPipe_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");
    QTest::newRow("not set") << "unset" << false;
    QTest::newRow("not a number") << "text" << false;
    QTest::newRow("standard error") << "stderr" << false;
    QTest::newRow("closed") << "closed" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("a pipe") << "pipe" << true;
}

void tst_RunSh::adoptTakesOnlyAPipe()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    int pipeEnds[2] = { -1, -1 };
    QVERIFY(::pipe(pipeEnds) == 0);
    // Opened as a launcher's shell would, without close-on-exec.
    const int file = ::open(qPrintable(TestEnv::home() + QStringLiteral("/plain")), O_WRONLY | O_CREAT, 0600);
    QVERIFY(file > 2);
    const int closed = ::dup(pipeEnds[0]);
    ::close(closed);
    const QMap<QString, QByteArray> values { { "text", "three" }, { "stderr", "2" },
        { "closed", QByteArray::number(closed) }, { "file", QByteArray::number(file) },
        { "pipe", QByteArray::number(pipeEnds[1]) } };
    const int before = LauncherPipe::descriptor();
    if (kind == QLatin1String("unset"))
        qunsetenv(LauncherPipe::variable());
    else
        qputenv(LauncherPipe::variable(), values.value(kind));

    QCOMPARE(LauncherPipe::adopt(), taken);
    QVERIFY(!qEnvironmentVariableIsSet(LauncherPipe::variable()));
    if (!taken) {
        QCOMPARE(LauncherPipe::descriptor(), before);
        // What was refused is left as it was.
        QCOMPARE(::fcntl(file, F_GETFD) & FD_CLOEXEC, 0);
        QCOMPARE(::fcntl(2, F_GETFD) & FD_CLOEXEC, 0);
        ::close(pipeEnds[1]);
    } else {
        QCOMPARE(LauncherPipe::descriptor(), pipeEnds[1]);
        QVERIFY(::fcntl(pipeEnds[1], F_GETFD) & FD_CLOEXEC);
        // The restart's duplicate: inherited by the new copy, gone afterwards.
        int handed = -1;
        {
            const LauncherPipe::HandOver handOver;
            const QStringList entries = handOver.environment();
            QCOMPARE(entries.size(), 1);
            QVERIFY(entries.first().startsWith(QLatin1String("TESSALOOM_LAUNCHER_FD=")));
            handed = entries.first().section(QLatin1Char('='), 1).toInt();
            QVERIFY(handed > 2 && handed != pipeEnds[1]);
            QCOMPARE(::fcntl(handed, F_GETFD) & FD_CLOEXEC, 0);
        }
        QCOMPARE(::fcntl(handed, F_GETFD), -1);
    }
    ::close(pipeEnds[0]);
    ::close(file);
}

TESS_TEST_MAIN(tst_RunSh)
#include "tst_runsh.moc"
