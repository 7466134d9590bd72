// cmake --install into a prefix under this test's home, then the installed
// copy runs from there: nothing of the build folder is compiled into it or
// reachable from it. The functional rows run in install_probe, copied into
// the prefix's bin/ beside the client so it finds modules as the client does.

#include "testenv.h"
#include "testserver.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsClientStandinAndModules();
    void installedMenuEntryStartsTheClientWithItsIcon();
    void installedClientLinksWhatTheMapSays();
    void installedFilesNameNoFolderOfTheBuild_data();
    void installedFilesNameNoFolderOfTheBuild();
    void installedClientPaintsItsLoginWindow();
    void installedCopyRunsFromItsPrefix_data();
    void installedCopyRunsFromItsPrefix();
    void readmeLinesRunTheInstalledPairFromAMovedPrefix();

private:
    // README.md's lines for the installed pair: the indented block after
    // the paragraph that starts "Run the installed pair by hand".
    static QString readmeInstalledPairLines();
    // The processes whose parent is `parent`.
    static QList<qint64> childrenOf(qint64 parent);
    // A prefix of its own: the installed bin/ with the probe beside the
    // client, and lib/tessaloom/ holding `modules` (file name -> source).
    QString makePrefix(const QString &name, const QMap<QString, QString> &modules);
    // The harness's environment less its module folder, with a home of its own.
    QProcessEnvironment childEnvironment(const QString &home) const;
    // The keys of a desktop entry's [Desktop Entry] group.
    static QMap<QString, QString> readDesktopEntry(const QString &path);
    // The program an Exec value starts (its first argument, unquoted).
    static QString execProgram(const QString &exec);
    // The file an Icon value names: an absolute path, or a name found in
    // the prefix's hicolor theme; empty when there is none.
    QString iconFile(const QString &icon) const;

    QString m_prefix;
};

void TestInstall::initTestCase()
{
    m_prefix = TestEnv::home() + QStringLiteral("/prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(TESS_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(TESS_BUILD_DIR), QStringLiteral("--prefix"), m_prefix });
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

void TestInstall::installsClientStandinAndModules()
{
    QStringList files;
    QDirIterator it(m_prefix, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_prefix).relativeFilePath(it.next()));
    files.sort();
    QCOMPARE(files,
        QStringList({ "bin/tessaloom", "bin/tessaloom-standin", "bin/tessaloom-storekey",
            "lib/tessaloom/tess-barcode.so", "lib/tessaloom/tess-keychain.so", "share/applications/tessaloom.desktop",
            "share/icons/hicolor/128x128/apps/tessaloom.png" }));
}

// The menu entry starts the installed client and names an installed icon,
// a picture of the size its folder says.
void TestInstall::installedMenuEntryStartsTheClientWithItsIcon()
{
    const QString path = m_prefix + QStringLiteral("/share/applications/tessaloom.desktop");
    const QMap<QString, QString> entry = readDesktopEntry(path);
    QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
    QCOMPARE(entry.value("Name"), QStringLiteral("Tessaloom"));
    QCOMPARE(entry.value("Terminal"), QStringLiteral("false"));
    const QString client = QFileInfo(m_prefix + QStringLiteral("/bin/tessaloom")).absoluteFilePath();
    QCOMPARE(execProgram(entry.value("Exec")), client);
    QCOMPARE(entry.value("TryExec"), client);
    QVERIFY(QFileInfo(client).isExecutable());

    const QString icon = iconFile(entry.value("Icon"));
    QVERIFY2(!icon.isEmpty(), qPrintable(entry.value("Icon")));
    const QImage picture(icon);
    QVERIFY2(!picture.isNull(), qPrintable(icon));
    const QString size = QFileInfo(icon).dir().absolutePath().section(QLatin1Char('/'), -2, -2);
    QCOMPARE(size, QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()));
}

// What the program links is the list the map gives (ARCHITECTURE.md); the
// rest loads on first use. A sanitizer build adds its own runtime.
void TestInstall::installedClientLinksWhatTheMapSays()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), m_prefix + QStringLiteral("/bin/tessaloom") });
    QVERIFY(readelf.waitForFinished(60000));
    QCOMPARE(readelf.exitCode(), 0);
    QStringList needed;
    const QRegularExpression line(QStringLiteral("\\(NEEDED\\).*\\[(lib[^.\\]]+)"));
    for (const QString &l : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && !m.captured(1).contains(QLatin1String("san")))
            needed << m.captured(1);
    }
    needed.sort();
    QCOMPARE(needed,
        QStringList({ "libQt5Core", "libQt5Gui", "libQt5Network", "libQt5PrintSupport", "libQt5Widgets", "libc",
            "libgcc_s", "libm", "libstdc++", "libz" }));
}

void TestInstall::installedFilesNameNoFolderOfTheBuild_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file :
        { "bin/tessaloom", "bin/tessaloom-standin", "lib/tessaloom/tess-barcode.so", "lib/tessaloom/tess-keychain.so" })
        QTest::newRow(file) << QString::fromLatin1(file);
}

// Neither the build folder nor the sources (which hold it in a clean clone)
// appear in any text of an installed file: no module folder, no run path,
// no source file name of a log line. Nor does the variable the test harness
// names the module folder with: the program reads none.
void TestInstall::installedFilesNameNoFolderOfTheBuild()
{
    QFETCH(QString, file);
    // 8-bit texts, and the UTF-16 ones QStringLiteral compiles in.
    for (const char *encoding : { "s", "l" }) {
        QProcess strings;
        strings.start(QStringLiteral("strings"),
            { QStringLiteral("-a"), QStringLiteral("-e"), QLatin1String(encoding),
                m_prefix + QLatin1Char('/') + file });
        QVERIFY(strings.waitForFinished(60000));
        QCOMPARE(strings.exitCode(), 0);
        const QByteArray text = strings.readAllStandardOutput();
        if (qstrcmp(encoding, "s") == 0)
            QVERIFY(text.size() > 1000); // the right file, read
        for (const char *folder : { TESS_BUILD_DIR, TESS_SOURCE_DIR, "TESS_MODULE_DIR" }) {
            const int at = text.indexOf(folder);
            QVERIFY2(at < 0, text.mid(qMax(0, at - 100), 300).constData());
        }
    }
}

void TestInstall::installedClientPaintsItsLoginWindow()
{
    const QString home = TestEnv::home() + QStringLiteral("/client");
    QProcessEnvironment env = childEnvironment(home);
    env.insert(QStringLiteral("TESSALOOM_SERVICE_URL"), QStringLiteral("http://127.0.0.1:1"));
    // The libraries the installed client links come from the system.
    QProcess trace;
    QProcessEnvironment traceEnv = env;
    traceEnv.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(traceEnv);
    trace.start(m_prefix + QStringLiteral("/bin/tessaloom"), QStringList());
    QVERIFY(trace.waitForFinished(30000));
    const QByteArray linked = trace.readAllStandardOutput();
    QVERIFY2(linked.contains("libQt5Network") && linked.contains("libQt5PrintSupport"), linked.constData());
    QVERIFY2(!linked.contains("not found") && !linked.contains(TESS_SOURCE_DIR), linked.constData());

    // A first start makes its desktop shortcut once the login window is painted.
    const QString shortcut = home + QStringLiteral("/Desktop/Tessaloom.desktop");
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(m_prefix + QStringLiteral("/bin/tessaloom"), QStringList());
    QVERIFY(client.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shortcut) || client.state() == QProcess::NotRunning, 60000);
    QVERIFY2(client.state() == QProcess::Running, "the installed client ended before its first paint");
    QVERIFY(QFile::exists(shortcut));
    client.kill();
    QVERIFY(client.waitForFinished(60000));
    // It starts the installed client and names the installed icon.
    const QMap<QString, QString> entry = readDesktopEntry(shortcut);
    QCOMPARE(
        execProgram(entry.value("Exec")), QFileInfo(m_prefix + QStringLiteral("/bin/tessaloom")).canonicalFilePath());
    const QString icon = entry.value("Icon");
    QCOMPARE(icon,
        QFileInfo(m_prefix + QStringLiteral("/share/icons/hicolor/128x128/apps/tessaloom.png")).canonicalFilePath());
    QVERIFY(!QImage(icon).isNull());
}

void TestInstall::installedCopyRunsFromItsPrefix_data()
{
    QTest::addColumn<QString>("expect");
    QTest::addColumn<QString>("logged");
    QTest::newRow("working") << "working"
                             << "module tess-barcode loaded from";
    // The build folder's modules are still on disk: a copy without its own
    // must not reach them.
    QTest::newRow("missing") << "missing"
                             << "module tess-barcode refused";
    QTest::newRow("otherbuild") << "otherbuild"
                                << "comes from another build";
}

void TestInstall::installedCopyRunsFromItsPrefix()
{
    QFETCH(QString, expect);
    QFETCH(QString, logged);
    QMap<QString, QString> modules;
    if (expect == QLatin1String("working")) {
        modules.insert("tess-barcode.so", m_prefix + "/lib/tessaloom/tess-barcode.so");
        modules.insert("tess-keychain.so", m_prefix + "/lib/tessaloom/tess-keychain.so");
    } else if (expect == QLatin1String("otherbuild")) {
        modules.insert("tess-barcode.so", QStringLiteral(TESS_OTHERBUILD_BARCODE));
        modules.insert("tess-keychain.so", m_prefix + "/lib/tessaloom/tess-keychain.so");
    }
    const QString prefix = makePrefix(expect, modules);
    QVERIFY(!prefix.isEmpty());
    QProcessEnvironment env = childEnvironment(TestEnv::home() + QStringLiteral("/probe-") + expect);
    env.insert(QStringLiteral("TESS_PROBE_EXPECT"), expect);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(prefix + QStringLiteral("/bin/install_probe"), QStringList());
    QVERIFY(probe.waitForFinished(240000));
    const QByteArray output = probe.readAll();
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, output.constData());
    QVERIFY2(output.contains(", 0 failed"), output.constData());
    QVERIFY2(output.contains(logged.toUtf8()), output.constData());
    // Whatever was loaded came from the copy's own lib/tessaloom/, never
    // from the build's module folder.
    const QByteArray own = (prefix + QStringLiteral("/lib/tessaloom/")).toUtf8();
    for (int at = output.indexOf("loaded from "); at >= 0; at = output.indexOf("loaded from ", at + 1))
        QVERIFY2(output.mid(at + 12, own.size()) == own, output.mid(at, 300).constData());
}

// README's lines for the installed pair run as written, from a prefix moved
// after its install and with no checkout in reach (the shell starts in the
// home): the key pair made, both sides given it, the client up. Only the
// port is another one, free on this machine.
void TestInstall::readmeLinesRunTheInstalledPairFromAMovedPrefix()
{
    QString lines = readmeInstalledPairLines();
    QVERIFY2(lines.contains(QLatin1String("\"$P/bin/tessaloom\"")), qPrintable(lines));
    QVERIFY2(lines.contains(QLatin1String("8260")), qPrintable(lines));
    const QString port = QString::number(TestServer::refusedPort());
    lines.replace(QLatin1String("8260"), port);

    const QString home = TestEnv::home() + QStringLiteral("/readme");
    QProcessEnvironment env = childEnvironment(home);
    env.remove(QStringLiteral("TESSALOOM_STORE_KEY_ID"));
    env.remove(QStringLiteral("TESSALOOM_STORE_SECRET"));
    env.remove(QStringLiteral("TESSALOOM_SERVICE_URL"));
    // The README's P: the installed prefix, moved there; back afterwards for
    // the other rows.
    const QString moved = home + QStringLiteral("/tessaloom");
    QDir(moved).removeRecursively();
    QVERIFY(QDir().rename(m_prefix, moved));
    const auto moveBack = qScopeGuard([&] { QDir().rename(moved, m_prefix); });

    QProcess shell;
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(home);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    QList<qint64> started;
    // Whatever the lines started ends with the test, passed or failed.
    const auto stop = qScopeGuard([&] {
        if (shell.state() != QProcess::NotRunning)
            started += childrenOf(shell.processId());
        for (qint64 pid : qAsConst(started))
            ::kill(pid_t(pid), SIGKILL);
        if (shell.state() != QProcess::NotRunning) {
            shell.kill();
            shell.waitForFinished(30000);
        }
    });
    shell.start(QStringLiteral("bash"), { QStringLiteral("-c"), lines });
    QVERIFY(shell.waitForStarted());
    QByteArray output;
    const QString shortcut = home + QStringLiteral("/Desktop/Tessaloom.desktop");
    // The stand-in listens and the client has painted its login window.
    QTRY_VERIFY_WITH_TIMEOUT(((output += shell.readAll()).contains("listening on") && QFile::exists(shortcut))
            || shell.state() == QProcess::NotRunning,
        60000);
    QVERIFY2(shell.state() == QProcess::Running, output.constData());

    // The pair was made where the lines keep it, readable by its owner only.
    QFile keyFile(home + QStringLiteral("/.local/share/tessaloom-standin/store-key"));
    QVERIFY2(keyFile.open(QIODevice::ReadOnly), output.constData());
    const QList<QByteArray> pair = keyFile.readAll().split('\n');
    QVERIFY(pair.size() >= 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^AKID[0-9a-f]{32}$")).match(QString::fromLatin1(pair.at(0))).hasMatch(),
        pair.at(0).constData());
    QCOMPARE(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The stand-in checks with it, and the client has it.
    QVERIFY2(output.contains("picture store key id " + pair.at(0)), output.constData());

    const QString client = moved + QStringLiteral("/bin/tessaloom");
    qint64 clientPid = 0;
    started = childrenOf(shell.processId());
    for (qint64 pid : qAsConst(started))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == client)
            clientPid = pid;
    QVERIFY2(clientPid > 0, output.constData());
    QFile environ(QStringLiteral("/proc/%1/environ").arg(clientPid));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    const QList<QByteArray> clientEnv = environ.readAll().split('\0');
    QVERIFY(clientEnv.contains("TESSALOOM_STORE_KEY_ID=" + pair.at(0)));
    QVERIFY(clientEnv.contains("TESSALOOM_STORE_SECRET=" + pair.at(1)));
    QVERIFY(clientEnv.contains("TESSALOOM_SERVICE_URL=http://127.0.0.1:" + port.toLatin1()));

    // The client ends: the last line stops the stand-in and the lines end.
    ::kill(pid_t(clientPid), SIGTERM);
    QVERIFY(shell.waitForFinished(60000));
    output += shell.readAll();
    QCOMPARE(shell.exitCode(), 0);
    // Whatever the lines call is there: no complaint of the shell or of the
    // key pair maker.
    for (const char *fault : { "bash: ", "usage: " })
        QVERIFY2(!output.contains(fault), output.constData());
    for (qint64 pid : qAsConst(started)) {
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid))
                || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().isEmpty(),
            30000);
    }
    started.clear();
}

QString TestInstall::readmeInstalledPairLines()
{
    QFile readme(QStringLiteral(TESS_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QStringList text = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    int at = 0;
    while (at < text.size() && !text.at(at).startsWith(QLatin1String("Run the installed pair by hand")))
        ++at;
    while (at < text.size() && !text.at(at).startsWith(QLatin1String("    ")))
        ++at;
    QStringList block;
    for (; at < text.size() && (text.at(at).startsWith(QLatin1String("    ")) || text.at(at).isEmpty()); ++at)
        block << text.at(at).mid(4);
    return block.join(QLatin1Char('\n')).trimmed() + QLatin1Char('\n');
}

QList<qint64> TestInstall::childrenOf(qint64 parent)
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            pids << pid;
    }
    return pids;
}

QString TestInstall::makePrefix(const QString &name, const QMap<QString, QString> &modules)
{
    const QString prefix = TestEnv::home() + QLatin1Char('/') + name;
    QDir(prefix).removeRecursively();
    if (!QDir().mkpath(prefix + "/bin") || !QDir().mkpath(prefix + "/lib/tessaloom"))
        return QString();
    const QStringList bin
        = { m_prefix + "/bin/tessaloom", m_prefix + "/bin/tessaloom-standin", QStringLiteral(TESS_INSTALL_PROBE) };
    for (const QString &file : bin)
        if (!QFile::copy(file, prefix + "/bin/" + QFileInfo(file).fileName()))
            return QString();
    for (auto it = modules.cbegin(); it != modules.cend(); ++it)
        if (!QFile::copy(it.value(), prefix + "/lib/tessaloom/" + it.key()))
            return QString();
    // As the program reads its own folder.
    return QFileInfo(prefix).canonicalFilePath();
}

QProcessEnvironment TestInstall::childEnvironment(const QString &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TESS_MODULE_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("TESS_TEST_HOME"), home);
    env.insert(QStringLiteral("HOME"), home);
    for (const char *sub : { "config", "data", "cache", "run", "tmp", "Desktop" })
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/data");
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/cache");
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + "/run");
    env.insert(QStringLiteral("TMPDIR"), home + "/tmp");
    return env;
}

QMap<QString, QString> TestInstall::readDesktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

QString TestInstall::execProgram(const QString &exec)
{
    // The value is a string first (\\ stands for \), then a command line:
    // a quoted argument takes \ before ", `, $ and \; %% is a literal %.
    QString value;
    for (int i = 0; i < exec.size(); ++i) {
        if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('\\'))
            ++i;
        value += exec.at(i);
    }
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        for (int i = 1; i < value.size() && value.at(i) != QLatin1Char('"'); ++i) {
            if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            program += value.at(i);
        }
    } else {
        program = value.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

QString TestInstall::iconFile(const QString &icon) const
{
    if (icon.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? icon : QString();
    QDirIterator it(m_prefix + QStringLiteral("/share/icons/hicolor"), { icon + QStringLiteral(".png") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.section(QLatin1Char('/'), -2, -2) == QLatin1String("apps"))
            return file;
    }
    return QString();
}

TESS_TEST_MAIN(TestInstall)
#include "tst_install.moc"
