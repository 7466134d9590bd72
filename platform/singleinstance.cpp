#include "singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace {

QString currentUser()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? qEnvironmentVariable("USER") : user;
#endif
}

// A folder only this user writes to: the runtime folder where there is one.
QString instanceDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/tessaloom-") + currentUser();
    QDir().mkpath(dir);
    return dir;
}

// Unix socket paths are limited to about 100 bytes; a long runtime folder
// falls back to a plain name, which Qt puts in the temporary folder.
QString socketName(const QString &dir, const QString &key)
{
#ifdef Q_OS_UNIX
    const QString full = dir + QLatin1Char('/') + key + QStringLiteral(".sock");
    if (full.toLocal8Bit().size() < 100)
        return full;
#else
    Q_UNUSED(dir)
#endif
    return key;
}

#ifdef Q_OS_UNIX
// The state letter of a /proc stat line: after the name in parentheses.
char procState(const QString &statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

bool threadEnded(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}
#endif

// Whether a process with this id still exists. A process of another user
// counts as running (we may not signal it, but it is there).
bool processRunning(qint64 pid)
{
#ifdef Q_OS_UNIX
    if (::kill(pid_t(pid), 0) != 0)
        return errno == EPERM;
    // An ended process whose parent has not collected it yet still answers.
    // Its first thread can have ended while others are still on their way
    // out, holding the process's files (its lock among them): the process
    // has ended once every thread has.
    const QString procDir = QStringLiteral("/proc/%1").arg(pid);
    const QStringList threads = QDir(procDir + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty()) {
        const char state = procState(procDir + QStringLiteral("/stat"));
        return !threadEnded(state);
    }
    for (const QString &tid : threads) {
        const char state = procState(procDir + QStringLiteral("/task/") + tid + QStringLiteral("/stat"));
        // A thread gone between the listing and the read has ended too.
        if (state != 0 && !threadEnded(state))
            return true;
    }
    return false;
#else
    Q_UNUSED(pid)
    return false;
#endif
}

} // namespace

const char *SingleInstance::restartVariable()
{
    return "TESSALOOM_RESTART_PID";
}

QString SingleInstance::restartEnvironmentEntry()
{
    return QString::fromLatin1(restartVariable()) + QLatin1Char('=')
        + QString::number(QCoreApplication::applicationPid());
}

bool SingleInstance::waitForPreviousCopy(int timeoutMs)
{
    const QByteArray value = qgetenv(restartVariable());
    if (value.isEmpty())
        return false;
    // Children of this copy must not wait for it by mistake.
    qunsetenv(restartVariable());
    bool isNumber = false;
    const qint64 pid = value.trimmed().toLongLong(&isNumber);
    // Only another process can be waited for; 1 and below are never ours.
    if (!isNumber || pid <= 1 || pid == QCoreApplication::applicationPid())
        return false;
    QElapsedTimer clock;
    clock.start();
    if (processRunning(pid))
        qInfo("SingleInstance: waiting for the previous copy %lld to end", pid);
    while (processRunning(pid)) {
        if (clock.elapsed() >= timeoutMs) {
            qWarning("SingleInstance: previous copy %lld still runs after %d ms", pid, timeoutMs);
            return false;
        }
        QThread::msleep(20);
    }
    qInfo("SingleInstance: previous copy %lld has ended after %lld ms", pid, qint64(clock.elapsed()));
    return true;
}

QString SingleInstance::defaultKey()
{
    const QByteArray seed = (currentUser() + QLatin1Char('|') + QCoreApplication::applicationFilePath()).toUtf8();
    return QStringLiteral("tessaloom-")
        + QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(16));
}

SingleInstance::SingleInstance(const QString &key, QObject *parent, Listening listening)
    : QObject(parent)
{
    const QString name = key.isEmpty() ? defaultKey() : key;
    const QString dir = instanceDir();
    m_serverName = socketName(dir, name);

    m_lockPath = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_lock = new QLockFile(m_lockPath);
    // Only a lock whose owner is gone counts as stale (QLockFile checks the
    // process id), never one that is merely old.
    m_lock->setStaleLockTime(0);
    m_primary = m_lock->tryLock(0);
    if (!m_primary && m_lock->error() == QLockFile::LockFailedError) {
        // A lock left by a crash is taken over.
        if (m_lock->removeStaleLockFile())
            m_primary = m_lock->tryLock(0);
    }
    if (m_primary && listening == Listening::Now)
        listen();
}

void SingleInstance::listen()
{
    if (!m_primary || m_server)
        return;
    // The socket of a crashed copy would make listen() fail.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_serverName))
        qWarning() << "SingleInstance: cannot listen on" << m_serverName << m_server->errorString();
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_primary)
        m_lock->unlock();
    delete m_lock;
}

bool SingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    if (m_primary)
        return false;
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return qMax(0, timeoutMs - int(clock.elapsed())); };

    QLocalSocket socket;
    // The first copy may hold the lock but not listen yet: try again until
    // the time is up.
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(qMin(left(), 500)))
            break;
        if (left() == 0)
            return false;
        QThread::msleep(50);
    }
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(left()))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(left());
    return true;
}

void SingleInstance::deliver(const QString &message)
{
    qDebug() << "instance message:" << message;
    emit messageReceived(message);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // One message per line; a sender that goes away before its line
        // break still has its text delivered.
        auto readLines = [this, socket](bool final) {
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine();
                line.chop(1);
                deliver(QString::fromUtf8(line));
            }
            if (final && socket->bytesAvailable() > 0)
                deliver(QString::fromUtf8(socket->readAll()));
        };
        connect(socket, &QLocalSocket::readyRead, this, [readLines] { readLines(false); });
        connect(socket, &QLocalSocket::disconnected, this, [socket, readLines] {
            readLines(true);
            socket->deleteLater();
        });
        readLines(false);
    }
}
