#include "servinglock.h"

#include "dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

[[noreturn]] void refuse(const QString &text)
{
    throw DbError(text.toStdString());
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

// What a lock file holds, or empty when it cannot be read.
QByteArray readLockFile(const QString &lock)
{
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return QByteArray();
    const QByteArray text = readAll(fd);
    ::close(fd);
    return text;
}

// Empty (just made or emptied), or being written (a part of the first
// line), or written.
bool isLockText(const QByteArray &text)
{
    return QByteArray(kFirstLine).startsWith(text) || text.startsWith(kFirstLine);
}

// Whether the holder has written its process number (a whole line). Its
// port, when it has one as it takes the lock, is written before it.
bool hasPid(const QByteArray &text)
{
    return text.startsWith(kFirstLine) && text.indexOf("\npid ") >= 0
        && text.indexOf('\n', text.indexOf("\npid ") + 1) > 0;
}

struct Holder
{
    qint64 pid = 0;
    int port = 0;
};

// What the holder wrote; only whole lines count (it may be writing).
Holder holderIn(const QByteArray &text)
{
    Holder holder;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> words = lines.at(i).split(' ');
        if (words.size() != 2)
            continue;
        if (words.first() == "pid")
            holder.pid = words.last().toLongLong();
        else if (words.first() == "port")
            holder.port = words.last().toInt();
    }
    return holder;
}

// " (http://127.0.0.1:PORT, process N)", as far as it is known.
QString whereText(const Holder &holder)
{
    if (holder.pid > 0 && holder.port > 0)
        return QStringLiteral(" (http://127.0.0.1:%1, process %2)").arg(holder.port).arg(holder.pid);
    if (holder.pid > 0)
        return QStringLiteral(" (process %1, not listening yet)").arg(holder.pid);
    return QString();
}

QString useThatOne()
{
    return QStringLiteral("Use that one, or stop it before starting this one (or start this one with another --db)");
}

// The process holding an flock on the file `st` is (/proc/locks); 0 when
// none does or it cannot be told.
qint64 flockHolder(const struct stat &st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray file = QByteArray::number(quint64(st.st_ino));
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"; a waiter's
        // line has "->" after the number.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 6 || words.at(1) != "FLOCK")
            continue;
        const QList<QByteArray> id = words.at(5).split(':');
        bool ok = false;
        if (id.size() == 3 && id.at(2) == file && id.at(0).toUInt(&ok, 16) == major(st.st_dev) && ok
            && id.at(1).toUInt(&ok, 16) == minor(st.st_dev) && ok)
            return words.at(4).toLongLong();
    }
    return 0;
}

// The name under which process `pid` has the file `st` open; empty when
// it cannot be told (another user's process, say).
QString openName(qint64 pid, const struct stat &st)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QByteArray link = QFile::encodeName(fds.filePath(entry));
        struct stat open = {};
        if (::stat(link.constData(), &open) != 0 || open.st_dev != st.st_dev || open.st_ino != st.st_ino)
            continue;
        char name[4096];
        const ssize_t n = ::readlink(link.constData(), name, sizeof name - 1);
        if (n > 0 && name[0] == '/')
            return QFile::decodeName(QByteArray(name, int(n)));
    }
    return QString();
}

QString userName(uid_t uid)
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// The refusal for a lock file that cannot be opened: another user's, say.
[[noreturn]] void refuseClosedLockFile(const QString &path, const QString &lock, int error)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(lock).constData(), &st) != 0) {
        refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be made: %3; %1 is left as it was. Start the "
                              "service with a --db in a folder you may write to")
                   .arg(path, lock, systemError(error)));
    }
    if (!S_ISREG(st.st_mode) || (error != EACCES && error != EPERM))
        refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be opened: %3; both are left as they were. "
                              "Move that file away, or start the service with another --db")
                   .arg(path, lock, systemError(error)));
    const QString owner = st.st_uid == ::getuid() ? QString() : QStringLiteral(" of user %1").arg(userName(st.st_uid));
    if (const qint64 pid = flockHolder(st)) {
        refuse(QStringLiteral("another stand-in%1 serves %2 (process %3; its lock file %4 cannot be opened by this "
                              "user: %5); it is left as it was. %6")
                   .arg(owner, path)
                   .arg(pid)
                   .arg(lock, systemError(error), useThatOne()));
    }
    refuse(QStringLiteral("cannot open %1: its lock file %2 is held by nobody (a stand-in%3 that ended left it) but "
                          "cannot be opened by this user: %4; %1 is left as it was. Nothing uses that lock file: "
                          "remove it and start again (or start with another --db)")
               .arg(path, lock, owner, systemError(error)));
}

// The refusal for a database file process `pid` holds locked (0: not
// known) while this start's lock file is its own or another's that does not
// serve it: that process reached the file by another name, whose lock file
// names it.
[[noreturn]] void refuseFileHeld(const QString &path, const struct stat &st, qint64 pid)
{
    const QString other = pid > 0 ? openName(pid, st) : QString();
    if (!other.isEmpty()) {
        const QByteArray text = readLockFile(ServingLock::lockPath(other));
        if (hasPid(text))
            refuse(QStringLiteral("another stand-in serves %1 under another name, %2%3; it is left as it was. %4")
                       .arg(path, other, whereText(holderIn(text)), useThatOne()));
    }
    if (pid > 0)
        refuse(QStringLiteral("process %1 holds %2 under another name%3 (a stand-in serving a hard link of it); it "
                              "is left as it was. Stop that process before starting this one, or start this one "
                              "with another --db")
                   .arg(pid)
                   .arg(path, other.isEmpty() ? QString() : QStringLiteral(", ") + other));
    refuse(QStringLiteral("another process holds %1 under another name (a stand-in serving a hard link of it); it "
                          "is left as it was. Stop it before starting this one, or start this one with another --db")
               .arg(path));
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

void ServingLock::take(const QString &path, int port)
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
            refuseClosedLockFile(path, lock, errno);
        struct stat held = {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || !isLockText(readAll(fd))) {
            ::close(fd);
            refuse(QStringLiteral("cannot open %1: %2 is not a lock file of this service; both are left as they "
                                  "were. Move that file away, or start the service with another --db")
                       .arg(path, lock));
        }
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (rc != 0) {
            const int error = errno;
            QByteArray text = readAll(fd);
            // The holder writes its name just after it took the lock, then
            // locks the file itself, if it is there: a start that lost the
            // race by a moment waits a little for both. A holder that finds
            // the file served under another name is refused: that one is named.
            struct stat file = {};
            bool there = false;
            qint64 fileHolder = 0;
            for (int wait = 0; error == EWOULDBLOCK && wait < 300; ++wait) {
                there = ::stat(QFile::encodeName(path).constData(), &file) == 0 && S_ISREG(file.st_mode);
                fileHolder = there ? flockHolder(file) : 0;
                if (hasPid(text) && (!there || fileHolder != 0))
                    break;
                ::usleep(10000);
                text = readAll(fd);
            }
            ::close(fd);
            if (error == EWOULDBLOCK) {
                const Holder holder = holderIn(text);
                if (fileHolder != 0 && fileHolder != holder.pid)
                    refuseFileHeld(path, file, fileHolder);
                refuse(QStringLiteral("another stand-in serves %1%2; it is left as it was. %3")
                           .arg(path, whereText(holder), useThatOne()));
            }
            refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be locked: %3; %1 is left as it was. Keep "
                                  "the database on a local disk")
                       .arg(path, lock, systemError(error)));
        }
        struct stat there = {};
        if (::stat(name.constData(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_lockFile = name;
        m_path = path;
        // A crashed holder's lines go first, so that none is read as this one's.
        if (::ftruncate(fd, 0) != 0) { }
        m_written = 0;
        m_port = port > 0 ? port : 0;
        QByteArray lines = kFirstLine;
        if (m_port > 0)
            lines += "port " + QByteArray::number(m_port) + '\n';
        write(lines + "pid " + QByteArray::number(qint64(::getpid())) + '\n');
        try {
            lockFile(true);
        } catch (...) {
            release();
            throw;
        }
        return;
    }
    refuse(
        QStringLiteral("cannot open %1: its lock file %2 keeps changing hands; %1 is left as it was").arg(path, lock));
}

void ServingLock::holdFile()
{
    if (m_fd >= 0 && m_file < 0)
        lockFile(false);
}

void ServingLock::lockFile(bool mayBeAbsent)
{
    const QByteArray file = QFile::encodeName(m_path);
    // Not blocking on a pipe of that name; what is not a plain file is
    // refused by the database's own open.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (mayBeAbsent)
            return;
        refuse(QStringLiteral("cannot lock %1: %2").arg(m_path, systemError(errno)));
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (mayBeAbsent)
            return;
        refuse(QStringLiteral("cannot lock %1: not a plain file").arg(m_path));
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (rc == 0) {
        m_file = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK)
        refuse(QStringLiteral("cannot lock %1: %2; it is left as it was. Keep the database on a local disk")
                   .arg(m_path, systemError(error)));
    refuseFileHeld(m_path, st, flockHolder(st));
}

void ServingLock::setPort(int port)
{
    if (m_fd < 0 || m_port > 0 || port <= 0)
        return;
    m_port = port;
    write("port " + QByteArray::number(port) + '\n');
}

void ServingLock::write(const QByteArray &lines)
{
    // Only ever lengthened, its start unchanged (the file was emptied as the
    // lock was taken): a reader sees a beginning of this holder's text, of
    // which it takes whole lines only.
    for (qint64 at = 0; at < lines.size();) {
        const ssize_t n = ::pwrite(m_fd, lines.constData() + at, size_t(lines.size() - at), off_t(m_written + at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the lock holds without the holder's name
        at += n;
    }
    m_written += lines.size();
}

void ServingLock::release()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    if (m_fd < 0)
        return;
    // Removed while still held: a start that opened it meanwhile finds it
    // gone once it has it, and makes its own.
    ::unlink(m_lockFile.constData());
    ::close(m_fd);
    m_fd = -1;
    m_port = 0;
    m_written = 0;
    m_path.clear();
    m_lockFile.clear();
}

} // namespace standin
