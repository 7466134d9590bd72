#pragma once

// One running copy of the client per user and program file. The first copy
// holds a lock file and listens on a local socket; a later copy finds the
// lock taken and hands its message to the first one over that socket.

#include <QObject>
#include <QString>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Whether the first copy listens for later copies at once or from its
    // call of listen(). A later copy's sendMessage() keeps trying to reach
    // a copy that holds the lock but does not listen yet.
    enum class Listening { Now, Later };

    // `key` names the instance; empty = derived from the user and the
    // application's file path (needs the application object).
    explicit SingleInstance(
        const QString &key = QString(), QObject *parent = nullptr, Listening listening = Listening::Now);
    ~SingleInstance() override;

    // Starts listening (the first copy only; once).
    void listen();

    // True when another copy holds the instance.
    bool isRunning() const { return !m_primary; }

    // Sends `message` to the running copy; false when it could not be
    // delivered within `timeoutMs`.
    bool sendMessage(const QString &message, int timeoutMs);

    QString serverName() const { return m_serverName; }
    QString lockFilePath() const { return m_lockPath; }

    static QString defaultKey();

    // A restart starts the new copy while the old one is still ending. The
    // old copy hands its process id to the new one through the environment
    // (restartEnvironmentEntry(), "NAME=pid"); the new copy calls
    // waitForPreviousCopy() before it builds its SingleInstance, so it is not
    // refused by the instance the old copy still holds. Returns true when a
    // previous copy was named and has ended (or was gone already); false when
    // none was named or it still runs after timeoutMs. The variable is
    // removed from the environment either way.
    static QString restartEnvironmentEntry();
    static bool waitForPreviousCopy(int timeoutMs = 5000);
    static const char *restartVariable();

signals:
    void messageReceived(const QString &message);

private:
    void onNewConnection();
    void deliver(const QString &message);

    QString m_serverName;
    QString m_lockPath;
    QLockFile *m_lock = nullptr;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};
