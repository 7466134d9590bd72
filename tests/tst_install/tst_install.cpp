// cmake --install into a prefix under this test's home, then the installed
// copy runs from there: nothing of the build folder is compiled into it or
// reachable from it. The functional rows run in install_probe, copied into
// the prefix's bin/ beside the client so it finds modules as the client does.

#include "testenv.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsClientStandinAndModules();
    void installedFilesNameNoFolderOfTheBuild_data();
    void installedFilesNameNoFolderOfTheBuild();
    void installedClientPaintsItsLoginWindow();
    void installedCopyRunsFromItsPrefix_data();
    void installedCopyRunsFromItsPrefix();

private:
    // A prefix of its own: the installed bin/ with the probe beside the
    // client, and lib/tessaloom/ holding `modules` (file name -> source).
    QString makePrefix(const QString &name, const QMap<QString, QString> &modules);
    // The harness's environment less its module folder, with a home of its own.
    QProcessEnvironment childEnvironment(const QString &home) const;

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
        QStringList({ "bin/tessaloom", "bin/tessaloom-standin", "lib/tessaloom/tess-barcode.so",
            "lib/tessaloom/tess-keychain.so" }));
}

void TestInstall::installedFilesNameNoFolderOfTheBuild_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : { "bin/tessaloom", "bin/tessaloom-standin", "lib/tessaloom/tess-barcode.so",
             "lib/tessaloom/tess-keychain.so" })
        QTest::newRow(file) << QString::fromLatin1(file);
}

// Neither the build folder nor the sources (which hold it in a clean clone)
// appear in any text of an installed file: no module folder, no run path,
// no source file name of a log line.
void TestInstall::installedFilesNameNoFolderOfTheBuild()
{
    QFETCH(QString, file);
    // 8-bit texts, and the UTF-16 ones QStringLiteral compiles in.
    for (const char *encoding : { "s", "l" }) {
        QProcess strings;
        strings.start(QStringLiteral("strings"),
            { QStringLiteral("-a"), QStringLiteral("-e"), QLatin1String(encoding), m_prefix + QLatin1Char('/') + file });
        QVERIFY(strings.waitForFinished(60000));
        QCOMPARE(strings.exitCode(), 0);
        const QByteArray text = strings.readAllStandardOutput();
        if (qstrcmp(encoding, "s") == 0)
            QVERIFY(text.size() > 1000); // the right file, read
        for (const char *folder : { TESS_BUILD_DIR, TESS_SOURCE_DIR }) {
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
}

void TestInstall::installedCopyRunsFromItsPrefix_data()
{
    QTest::addColumn<QString>("expect");
    QTest::addColumn<QString>("logged");
    QTest::newRow("working") << "working" << "module tess-barcode loaded from";
    // The build folder's modules are still on disk: a copy without its own
    // must not reach them.
    QTest::newRow("missing") << "missing" << "module tess-barcode refused";
    QTest::newRow("otherbuild") << "otherbuild" << "comes from another build";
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

QString TestInstall::makePrefix(const QString &name, const QMap<QString, QString> &modules)
{
    const QString prefix = TestEnv::home() + QLatin1Char('/') + name;
    QDir(prefix).removeRecursively();
    if (!QDir().mkpath(prefix + "/bin") || !QDir().mkpath(prefix + "/lib/tessaloom"))
        return QString();
    const QStringList bin = { m_prefix + "/bin/tessaloom", m_prefix + "/bin/tessaloom-standin",
        QStringLiteral(TESS_INSTALL_PROBE) };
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

TESS_TEST_MAIN(TestInstall)
#include "tst_install.moc"
