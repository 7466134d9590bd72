/*
 * Checks how LogFile formats a line, switches on and off, drops an oversized file and keeps lines
 * from several threads whole. Four tests work on the shared LogFile::instance(), which also
 * receives what qDebug and its relatives log, and point it at a file of their own under
 * TestEnv::home(); the size test builds a LogFile itself. Writing goes on apart from the logging
 * call, so a test calls waitUntilWritten before it reads the file back. The switch carries over
 * from one test to the next through the instance and the settings, so tests that log set it first.
 */
#include "base/logfile.h"
#include "base/settings.h"
#include "testenv.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

namespace {

// The closing \S+ takes a run of non-blank characters, so the tests do not depend on what follows
// the seconds.
const QString kTime = QStringLiteral(R"(\(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+\))");
// The file part may be empty, because Qt fills in the place of a message only when
// QT_MESSAGELOGCONTEXT is in force, which release builds leave out by default.
const QString kPlace = QStringLiteral(R"(File:\([^)]*\) Line:\(\d+\))");

// Splits at CRLF only, so a lone "\n" stays inside its line and makes a later match fail. A file
// that can't be opened gives an empty list; one without a final CRLF, an empty file included,
// gives a single marked entry.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    if (!text.endsWith(QLatin1String("\r\n")))
        return { QStringLiteral("<no CRLF at end>") + text };
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The final CRLF leaves an empty last piece: "a\r\nb\r\n" splits into "a", "b" and "".
    lines.removeLast();
    return lines;
}

QString logPath(const QString &name)
{
    return TestEnv::home() + QLatin1Char('/') + name;
}

} // namespace

class tst_LogFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lineFormat_data();
    void lineFormat();
    void offWritesNoFile();
    void switchingOnWritesTheNextMessage();
    void offSkipsBuildingMessages();
    void sizeRuleAtWriterStart_data();
    void sizeRuleAtWriterStart();
    void linesFromManyThreadsStayWhole();

private:
    QString m_threadsPath;
};

void tst_LogFile::initTestCase()
{
    IniSettingFlie();
}

void tst_LogFile::cleanupTestCase()
{
    LogFile::instance()->setEnabled(false);
}

void tst_LogFile::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug:";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning:";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical:";
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal:";
    // Info messages carry no level word, so the blank before the level and the blank after it
    // stand side by side.
    QTest::newRow("info: two blanks") << int(QtInfoMsg) << "";
}

void tst_LogFile::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, level);
    const QMessageLogContext withPlace("orders/orderlist.cpp", 42, "f()", "default");
    const QString line = LogFile::formatLine(QtMsgType(type), withPlace, QStringLiteral("订单 loaded"));
    QRegularExpression re(QStringLiteral("^") + kTime + QLatin1Char(' ') + QRegularExpression::escape(level)
        + QStringLiteral(" File:\\(orders/orderlist.cpp\\) Line:\\(42\\) 订单 loaded$"));
    QVERIFY2(re.match(line).hasMatch(), qPrintable(line));

    const QMessageLogContext noPlace;
    QVERIFY(LogFile::formatLine(QtMsgType(type), noPlace, QStringLiteral("x"))
                .endsWith(QStringLiteral(" File:() Line:(0) x")));
}

void tst_LogFile::offWritesNoFile()
{
    const QString path = logPath(QStringLiteral("off.txt"));
    LogFile *log = LogFile::instance();
    log->setFilePath(path);
    // The switch has to be in the settings before init(), which reads it from there.
    SetInidate("SETTING/SETTINGISLOGFILE", "0");
    log->init();
    QVERIFY(!log->isEnabled());
    for (int i = 0; i < 200; ++i) {
        qDebug("message %d", i);
        qWarning("warning %d", i);
        qInfo("info %d", i);
    }
    // With nothing to write the wait must still succeed, and no writer may have been started by
    // the 600 messages.
    QVERIFY(log->waitUntilWritten(5000));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!log->isRunning());
}

void tst_LogFile::switchingOnWritesTheNextMessage()
{
    const QString path = logPath(QStringLiteral("on.txt"));
    LogFile *log = LogFile::instance();
    log->setFilePath(path);
    log->setEnabled(true);
    QCOMPARE(GetInidate("SETTING/SETTINGISLOGFILE"), QStringLiteral("1"));

    qDebug("hello %d", 7);
    qWarning() << "watch" << 3;
    qInfo("plain");
    QVERIFY(log->waitUntilWritten(5000));
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 4);
    const QString pre = QStringLiteral("^") + kTime;
    // setEnabled's own settings line is the first one written.
    QVERIFY2(lines[0].endsWith(QStringLiteral(" SetInidate key = SETTING/SETTINGISLOGFILE, value = 1")),
        qPrintable(lines[0]));
    QVERIFY2(QRegularExpression(pre + QStringLiteral(" Debug: ") + kPlace + QStringLiteral(" hello 7$"))
                 .match(lines[1])
                 .hasMatch(),
        qPrintable(lines[1]));
    QVERIFY2(QRegularExpression(pre + QStringLiteral(" Warning: ") + kPlace + QStringLiteral(" watch 3$"))
                 .match(lines[2])
                 .hasMatch(),
        qPrintable(lines[2]));
    QVERIFY2(
        QRegularExpression(pre + QStringLiteral("  ") + kPlace + QStringLiteral(" plain$")).match(lines[3]).hasMatch(),
        qPrintable(lines[3]));

    // The switch is read again at the next start.
    log->init();
    QVERIFY(log->isEnabled());
    // Of what follows the four lines checked above, only init()'s line reaches the file, so 4
    // becomes 5; switching off leaves no settings line there.
    log->setEnabled(false);
    qDebug("dropped");
    QVERIFY(log->waitUntilWritten(5000));
    QCOMPARE(readLines(path).size(), 5); // the InitLog line, not "dropped"
    QVERIFY(readLines(path).last().endsWith(QStringLiteral(" InitLog isEnableLogfifle: 1")));
}

// A message the log drops is not built either: its arguments (a request's
// masked body, say) are never evaluated while the log is off.
Q_LOGGING_CATEGORY(lcEarly, "tess.test.early")
Q_LOGGING_CATEGORY(lcLate, "tess.test.late") // first made after the switch was read

void tst_LogFile::offSkipsBuildingMessages()
{
    lcEarly(); // made before the switch is read
    LogFile *log = LogFile::instance();
    log->setFilePath(logPath(QStringLiteral("skip.txt")));
    SetInidate("SETTING/SETTINGISLOGFILE", "0");
    log->init();
    int built = 0;
    // The logging macros skip the whole stream expression when their category is off, so this
    // counter shows whether the arguments were evaluated.
    const auto build = [&built] { return ++built; };
    qCDebug(lcEarly) << build();
    qCInfo(lcEarly) << build();
    qCDebug(lcLate) << build();
    qCInfo(lcLate) << build();
    QCOMPARE(built, 0);
    // Switching the log off silences debug and info only; warnings stay enabled for both
    // categories.
    QVERIFY(lcEarly().isWarningEnabled());
    QVERIFY(lcLate().isWarningEnabled());

    log->setEnabled(true);
    qCDebug(lcEarly) << build();
    qCInfo(lcEarly) << build();
    qCDebug(lcLate) << build();
    qCInfo(lcLate) << build();
    QCOMPARE(built, 4);
    log->setEnabled(false);
    qCDebug(lcEarly) << build();
    QCOMPARE(built, 4);
    QVERIFY(log->waitUntilWritten(5000));
}

void tst_LogFile::sizeRuleAtWriterStart_data()
{
    QTest::addColumn<qint64>("oldSize");
    QTest::addColumn<bool>("kept");
    // The limit is 3 * 1024 * 1024 = 3145728 bytes, and a file of exactly that size is kept.
    QTest::newRow("3145729 bytes: deleted") << qint64(3145729) << false;
    QTest::newRow("3145728 bytes: kept") << qint64(3145728) << true;
    QTest::newRow("small: kept") << qint64(10) << true;
}

void tst_LogFile::sizeRuleAtWriterStart()
{
    QFETCH(qint64, oldSize);
    QFETCH(bool, kept);
    const QString path = logPath(QStringLiteral("size.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.resize(oldSize));
    }
    const QString line = QStringLiteral("first line of this run");
    {
        // A LogFile of its own in a block, so that its destructor has run before the size is
        // measured.
        LogFile log(path);
        log.setEnabled(true);
        log.append(line);
        QVERIFY(log.waitUntilWritten(5000));
        // Only checked when the writer starts: later lines never delete it.
        log.append(line);
        QVERIFY(log.waitUntilWritten(5000));
    }
    // The line is 22 ASCII characters, and CRLF makes it 24 bytes, so two of them add 48; the
    // 10-byte file ends at 58.
    const qint64 written = 2 * (line.size() + 2);
    QCOMPARE(QFileInfo(path).size(), kept ? oldSize + written : written);
}

void tst_LogFile::linesFromManyThreadsStayWhole()
{
    const QString path = logPath(QStringLiteral("threads.txt"));
    LogFile *log = LogFile::instance();
    log->setFilePath(path);
    log->setEnabled(true);
    // setEnabled logs a settings line; it is waited for and its file removed, so that the count
    // below sees the threads' lines alone.
    QVERIFY(log->waitUntilWritten(5000));
    QFile::remove(path);

    const int threads = 8;
    const int perThread = 400;
    const QString filler(300, QLatin1Char('x'));
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it; perThread is a constant and needs no
        // capture.
        workers << QThread::create([t, filler] {
            for (int i = 0; i < perThread; ++i)
                qDebug("T%d-%d-%s-end", t, i, qPrintable(filler));
        });
    }
    for (QThread *w : workers)
        w->start();
    for (QThread *w : workers) {
        // A QThread must have finished before it is deleted, or Qt aborts the program.
        QVERIFY(w->wait(30000));
        delete w;
    }
    QVERIFY(log->waitUntilWritten(10000));

    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), threads * perThread);
    const QRegularExpression re(QStringLiteral("^") + kTime + QStringLiteral(" Debug: ") + kPlace
        + QStringLiteral(" T(\\d+)-(\\d+)-") + filler + QStringLiteral("-end$"));
    // next[t] is the number expected next from thread t; lines of different threads may mix
    // freely.
    QVector<int> next(threads, 0);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = re.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line.left(200)));
        const int t = m.captured(1).toInt();
        // Each thread's lines arrive in the order it logged them.
        QCOMPARE(m.captured(2).toInt(), next[t]);
        ++next[t];
    }
}

TESS_TEST_MAIN(tst_LogFile)
#include "tst_logfile.moc"
