#pragma once

// The log file: Qt's message functions go through logMessageHandler into a
// queue that one writer thread empties into the file. While logging is off
// (SETTING/SETTINGISLOGFILE not "1") messages are dropped, console included,
// and debug and info messages are turned off at their categories (init() and
// setEnabled() apply it), so they are not even built.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class LogFile : public QThread
{
    Q_OBJECT

public:
    // The process-wide log. Its file is the configuration folder's
    // "<application name>log.txt".
    static LogFile *instance();

    // A log of its own on `path` (tests); the program uses instance().
    explicit LogFile(const QString &path, QObject *parent = nullptr);
    ~LogFile() override;

    // Installs the message handler and takes the on/off switch from the
    // settings. May be called again to re-read the switch.
    void init();

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled.load(); }

    QString filePath() const;
    void setFilePath(const QString &path);

    // Queues one formatted line; starts the writer on the first one.
    void append(const QString &line);

    // Waits until every queued line is in the file; false on time-out.
    bool waitUntilWritten(int timeoutMs);

    static QString defaultFilePath();
    static QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Files larger than this are deleted when the writer starts.
    static constexpr qint64 maxSize = 0x300000;

protected:
    void run() override;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_queued;
    QWaitCondition m_idle;
    QStringList m_queue;
    QString m_path;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_started = false;
    std::atomic<bool> m_enabled { false };
};

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
