// Crash dumps: a child program that links the crash layer crashes, and must
// leave a dump naming the signal and start the reporter with its path.

#include "testenv.h"

#include "platform/crashhandler.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class tst_Crash : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesDump_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("withReporter");
        QTest::newRow("raised SIGSEGV") << "raise"
                                        << "signal: 11 (SIGSEGV)" << true;
        QTest::newRow("null pointer") << "null"
                                      << "signal: 11 (SIGSEGV)" << true;
        // Only a handler on a stack of its own can write this one.
        QTest::newRow("stack exhausted") << "overflow"
                                         << "signal: 11 (SIGSEGV)" << true;
        QTest::newRow("abort") << "abort"
                               << "signal: 6 (SIGABRT)" << true;
        QTest::newRow("no reporter") << "raise"
                                     << "signal: 11 (SIGSEGV)" << false;
        // Before a first backtrace was run (the start-up runs one after the
        // login window's first paint): the dump still carries its stack.
        QTest::newRow("before a first backtrace") << "early-null"
                                                  << "signal: 11 (SIGSEGV)" << true;
        // The start-up makes the folder after the first paint; a crash
        // before makes it itself.
        QTest::newRow("folder not made yet") << "raise"
                                             << "signal: 11 (SIGSEGV)" << true;
    }

    void crashLeavesDump()
    {
        QFETCH(QString, how);
        QFETCH(QString, signal);
        QFETCH(bool, withReporter);
        QTemporaryDir dir;
        // A blank in the path: the reporter must still get it as one argument.
        const bool made = QByteArray(QTest::currentDataTag()) != "folder not made yet";
        const QString dumps = dir.path() + (made ? "/crash dumps" : "/cache dir/crash dumps");
        if (made)
            QVERIFY(QDir().mkpath(dumps));
        const QString reporterOut = dir.path() + "/reporter.txt";

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESS_REPORTER_OUT", reporterOut);
        env.insert("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0");
        child.setProcessEnvironment(env);
        QStringList args { how, dumps };
        if (!withReporter)
            args << dir.path() + "/no such reporter";
        child.start(QStringLiteral(TESS_CRASH_CHILD), args);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList files = QDir(dumps).entryList({ "*.dmp" }, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString dumpPath = QDir(dumps).filePath(files.first());
        QFile dump(dumpPath);
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(dump.readAll());
        QVERIFY2(text.contains(signal), qPrintable(text));
        QVERIFY2(text.contains("backtrace:\n"), qPrintable(text));
        QVERIFY2(text.count('\n') > 8, qPrintable(text));
        // Private to the user.
        QCOMPARE(QFileInfo(dumpPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (!made)
            QCOMPARE(QFileInfo(dumps).permissions() & others, QFileDevice::Permissions());

        if (withReporter) {
            QTRY_VERIFY(QFileInfo(reporterOut).size() > 0);
            QFile out(reporterOut);
            QVERIFY(out.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLocal8Bit(out.readAll()), QStringLiteral("1\n") + dumpPath + "\n");
        } else {
            QVERIFY(!QFile::exists(reporterOut));
        }
    }

    // The client itself, crashing before its login window's first paint:
    // the dump lands in the user's cache folder, with its stack.
    void crashBeforeTheFirstPaint()
    {
        const QString reporterOut = TestEnv::home() + "/reporter.txt";
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESS_REPORTER_OUT", reporterOut);
        env.insert("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0");
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral(TESS_CRASH_START), QStringList());
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);

        QStringList dumps;
        QDirIterator it(qEnvironmentVariable("XDG_CACHE_HOME"), { "*.dmp" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            dumps << it.next();
        QCOMPARE(dumps.size(), 1);
        QFile dump(dumps.first());
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(dump.readAll());
        QVERIFY2(text.contains("signal: 11 (SIGSEGV)"), qPrintable(text));
        QVERIFY2(text.contains("backtrace:\n"), qPrintable(text));
        // Frames of the program, its Qt libraries and the C library's start.
        QVERIFY2(text.contains("tst_crash_start("), qPrintable(text));
        QVERIFY2(text.contains("libQt5Widgets"), qPrintable(text));
        QVERIFY2(text.contains("libc.so"), qPrintable(text));
        QTRY_VERIFY(QFileInfo(reporterOut).size() > 0);
    }

    void reporterPath()
    {
        CrashHandler *handler = CrashHandler::instance();
        handler->setReporter("/opt/reporter/bin/report");
        QCOMPARE(handler->reporterPath(), QStringLiteral("/opt/reporter/bin/report"));
        handler->setReporter(QString::fromLatin1(CrashHandler::reporterName));
        QCOMPARE(handler->reporterPath(), QCoreApplication::applicationDirPath() + "/TessaloomCrashReporter");
        QVERIFY(!handler->isInstalled());
    }
};

TESS_TEST_MAIN(tst_Crash)

#include "tst_crash.moc"
