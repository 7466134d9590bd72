#include "logfile.h"

#include "privatefiles.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const QString kSwitchKey = QStringLiteral("SETTING/SETTINGISLOGFILE");

// The log whose init() installed the handler; cleared by its destructor, so a
// message logged during static destruction finds no dangling log.
std::atomic<LogFile *> g_instance { nullptr };

// While the log is off every message is dropped, so debug and info messages
// are turned off at their categories: qCDebug() and qDebug() then skip
// building their text (a request's body and reply, masked, on every request).
// Whatever filter was installed before (Qt's rules) decides the rest.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

void logCategoryFilter(QLoggingCategory *category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    const LogFile *log = g_instance.load();
    if (log && !log->isEnabled()) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

// Runs the filter again over every category, after the switch moved.
void applyCategoryFilter()
{
    const QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(logCategoryFilter);
    if (previous != logCategoryFilter)
        g_previousFilter = previous;
}

} // namespace

LogFile *LogFile::instance()
{
    static LogFile log(defaultFilePath());
    return &log;
}

LogFile::LogFile(const QString &path, QObject *parent)
    : QThread(parent)
    , m_path(path)
{
}

LogFile::~LogFile()
{
    if (g_instance.load() == this) {
        // Leave whatever handler is current unless it is ours; ours goes
        // after its last line, so nothing logs into a log that is gone.
        const QtMessageHandler current = qInstallMessageHandler(nullptr);
        if (current == logMessageHandler) {
            qInstallMessageHandler(logMessageHandler);
            qDebug("LogFile::::~LogFile()");
            qInstallMessageHandler(nullptr);
        } else {
            qInstallMessageHandler(current);
        }
        g_instance.store(nullptr);
        // Messages go out again as Qt's rules say; not once the program is
        // ending, when Qt's registry of categories may be gone.
        if (QCoreApplication::instance())
            applyCategoryFilter();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_queued.wakeAll();
    }
    wait();
}

QString LogFile::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName() + QStringLiteral("log.txt");
}

void LogFile::init()
{
    g_instance.store(this);
    qInstallMessageHandler(logMessageHandler);
    const QString stored = GetInidate(kSwitchKey);
    m_enabled.store(stored == QLatin1String("1"));
    applyCategoryFilter();
    qDebug().noquote() << "InitLog isEnableLogfifle:" << stored;
}

void LogFile::setEnabled(bool on)
{
    m_enabled.store(on);
    if (g_instance.load() == this)
        applyCategoryFilter();
    SetInidate(kSwitchKey, on ? "1" : "0");
}

QString LogFile::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

void LogFile::setFilePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
}

QString LogFile::formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString level;
    switch (type) {
    case QtDebugMsg:
        level = QStringLiteral("Debug:");
        break;
    case QtWarningMsg:
        level = QStringLiteral("Warning:");
        break;
    case QtCriticalMsg:
        level = QStringLiteral("Critical:");
        break;
    case QtFatalMsg:
        level = QStringLiteral("Fatal:");
        break;
    case QtInfoMsg:
        break;
    }
    const QString time
        = QLocale::system().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"));
    const QString place = QStringLiteral("File:(%1) Line:(%2)")
                              .arg(QString::fromUtf8(context.file ? context.file : ""))
                              .arg(context.line);
    return QStringLiteral("%1 %2 %3 %4").arg(QStringLiteral("(%1)").arg(time), level, place, message);
}

void LogFile::append(const QString &line)
{
    if (!m_enabled.load())
        return;
    bool startNow = false;
    {
        QMutexLocker lock(&m_mutex);
        m_queue.append(line);
        if (!m_started) {
            m_started = true;
            startNow = true;
        }
        m_queued.wakeOne();
    }
    if (startNow)
        start(QThread::InheritPriority);
}

bool LogFile::waitUntilWritten(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (!m_queue.isEmpty() || m_writing) {
        if (!m_idle.wait(&m_mutex, deadline))
            return m_queue.isEmpty() && !m_writing;
    }
    return true;
}

void LogFile::run()
{
    // Checked once per run: a long session may grow the file past the limit.
    const QString startPath = filePath();
    if (QFileInfo(startPath).size() > maxSize)
        QFile::remove(startPath);

    for (;;) {
        QStringList batch;
        QString path;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty() && !m_stopping)
                m_queued.wait(&m_mutex);
            if (m_queue.isEmpty())
                return;
            batch.swap(m_queue);
            path = m_path;
            m_writing = true;
        }
        // Opened per batch and closed again, so the file can be read or
        // deleted while the program runs.
        makePrivateFile(path); // the log holds requests and replies
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream out(&file);
            out.setCodec("UTF-8");
            for (const QString &line : qAsConst(batch))
                out << line << "\r\n";
            out.flush();
            file.close();
        }
        QMutexLocker lock(&m_mutex);
        m_writing = false;
        if (m_queue.isEmpty())
            m_idle.wakeAll();
    }
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogFile *log = g_instance.load();
    if (!log)
        return;
    if (!log->isEnabled())
        return;
    log->append(LogFile::formatLine(type, context, message));
    // Qt aborts right after a fatal message: let its line reach the file.
    if (type == QtFatalMsg)
        log->waitUntilWritten(2000);
}
