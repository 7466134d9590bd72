#include "servinglock.h"

#include "db.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// The first line of every lock file: a file of that name that does not
// start so is not ours to take or remove.
constexpr char kFirstLine[] = "tessaloom-standin\n";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readAll(int fd)
{
    QByteArray text;
    char buffer[512];
    for (off_t at = 0; text.size() < 4096;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, int(n));
        at += n;
    }
    return text;
}

// Empty (just made), or being written (a part of the first line), or written.
bool isLockText(const QByteArray &text)
{
    return QByteArray(kFirstLine).startsWith(text) || text.startsWith(kFirstLine);
}

// Whether the holder has written its process number (a whole line).
bool hasPid(const QByteArray &text)
{
    return text.startsWith(kFirstLine) && text.indexOf("\npid ") >= 0
        && text.indexOf('\n', text.indexOf("\npid ") + 1) > 0;
}

// "another stand-in serves FILE (http://127.0.0.1:PORT, process N)" from
// what the holder wrote; only whole lines count (it may be writing).
QString holderText(const QString &path, const QByteArray &text)
{
    qint64 pid = 0;
    int port = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> words = lines.at(i).split(' ');
        if (words.size() != 2)
            continue;
        if (words.first() == "pid")
            pid = words.last().toLongLong();
        else if (words.first() == "port")
            port = words.last().toInt();
    }
    QString where;
    if (pid > 0 && port > 0)
        where = QStringLiteral(" (http://127.0.0.1:%1, process %2)").arg(port).arg(pid);
    else if (pid > 0)
        where = QStringLiteral(" (process %1, still starting)").arg(pid);
    return QStringLiteral("another stand-in serves %1%2; it is left as it was. Use that one, or stop it before "
                          "starting this one (or start this one with another --db)")
        .arg(path, where);
}

} // namespace

QString ServingLock::lockPath(const QString &path)
{
    const QFileInfo info(path);
    QString file = info.absoluteFilePath();
    const QString resolved = info.canonicalFilePath();
    if (!resolved.isEmpty()) {
        file = resolved;
    } else {
        // Not there yet: beside it in its folder, the folder's links resolved.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            file = folder + QLatin1Char('/') + info.fileName();
    }
    return file + QStringLiteral(".lock");
}

void ServingLock::take(const QString &path)
{
    release();
    const QString lock = lockPath(path);
    const QByteArray name = QFile::encodeName(lock);
    // A holder removes its lock file as it lets go: one opened just before
    // that is no longer the file of that name, and is given up for the new
    // one. Only a file changing hands on every attempt ends this.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw DbError(QStringLiteral("cannot open %1: its lock file %2 cannot be made: %3")
                              .arg(path, lock, systemError(errno))
                              .toStdString());
        struct stat held = {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || !isLockText(readAll(fd))) {
            ::close(fd);
            throw DbError(QStringLiteral("cannot open %1: %2 is not a lock file of this service; both are left as "
                                         "they were. Move that file away, or start the service with another --db")
                              .arg(path, lock)
                              .toStdString());
        }
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (rc != 0) {
            const int error = errno;
            QByteArray text = readAll(fd);
            // The holder writes its name just after it took the lock: a start
            // that lost the race by a moment waits a little for it.
            for (int wait = 0; error == EWOULDBLOCK && !hasPid(text) && wait < 100; ++wait) {
                ::usleep(10000);
                text = readAll(fd);
            }
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw DbError(holderText(path, text).toStdString());
            throw DbError(QStringLiteral("cannot open %1: its lock file %2 cannot be locked: %3")
                              .arg(path, lock, systemError(error))
                              .toStdString());
        }
        struct stat there = {};
        if (::stat(name.constData(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_lockFile = name;
        write(0);
        return;
    }
    throw DbError(QStringLiteral("cannot open %1: its lock file %2 keeps changing hands").arg(path, lock).toStdString());
}

void ServingLock::setPort(int port)
{
    if (m_fd >= 0)
        write(port);
}

void ServingLock::write(int port)
{
    QByteArray text = QByteArray(kFirstLine) + "pid " + QByteArray::number(qint64(::getpid())) + '\n';
    if (port > 0)
        text += "port " + QByteArray::number(port) + '\n';
    // Only ever longer than before, and its start unchanged: a reader sees
    // the old lines or the new ones, never a mix.
    for (off_t at = 0; at < text.size();) {
        const ssize_t n = ::pwrite(m_fd, text.constData() + at, size_t(text.size() - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the lock holds without the holder's name
        at += n;
    }
    if (::ftruncate(m_fd, text.size()) != 0) { }
}

void ServingLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a start that opened it meanwhile finds it
    // gone once it has it, and makes its own.
    ::unlink(m_lockFile.constData());
    ::close(m_fd);
    m_fd = -1;
    m_lockFile.clear();
}

} // namespace standin
