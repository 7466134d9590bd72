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
#include <sys/statfs.h>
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

// What SQLite's own locks (fcntl record locks, /proc/locks) tell of the
// processes other than this one that hold the database at `path`.
struct SqliteHold
{
    qint64 writer = 0; // holds its write lock: a write transaction
    qint64 other = 0; // holds another of its locks (it has the file open)
};

SqliteHold sqliteHold(const QString &path)
{
    SqliteHold hold;
    struct stat file = {};
    struct stat index = {};
    const bool fileThere = ::stat(QFile::encodeName(path).constData(), &file) == 0;
    // In WAL mode the write lock is a byte of the log's index.
    const bool indexThere = ::stat(QFile::encodeName(path + QStringLiteral("-shm")).constData(), &index) == 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return hold;
    const auto is = [](const QByteArray &id, const struct stat &st) {
        const QList<QByteArray> parts = id.split(':');
        bool ok = false;
        return parts.size() == 3 && parts.at(2) == QByteArray::number(quint64(st.st_ino))
            && parts.at(0).toUInt(&ok, 16) == major(st.st_dev) && ok && parts.at(1).toUInt(&ok, 16) == minor(st.st_dev)
            && ok;
    };
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "1: POSIX  ADVISORY  WRITE 4242 fd:01:1234 1073741825 1073741825";
        // a waiter's line has "->" after the number.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 8 || words.at(1) != "POSIX")
            continue;
        const qint64 pid = words.at(4).toLongLong();
        if (pid <= 0 || pid == qint64(::getpid()))
            continue;
        const bool write = words.at(3) == "WRITE";
        // Any write lock on the file itself (rollback journal: reserved,
        // pending, exclusive), the log's write lock at byte 120 of its index.
        if (fileThere && is(words.at(5), file)) {
            if (write)
                hold.writer = pid;
            else if (!hold.other)
                hold.other = pid;
        } else if (indexThere && is(words.at(5), index)) {
            if (write && words.at(6) == "120")
                hold.writer = pid;
            else if (!hold.other)
                hold.other = pid;
        }
    }
    return hold;
}

// "process N, NAME" (NAME as the system lists the program).
QString processText(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("process %1, %2").arg(pid).arg(name);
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

bool isThere(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// What a refusal says of the database at `path`: `there` (that it is left
// as it was) when something is at the path; a start where nothing is yet
// made nothing.
QString leftText(const QString &path, const QString &there)
{
    return isThere(path) ? there : QStringLiteral("nothing was made");
}

// "PATH is left as it was", or that nothing was made.
QString pathLeft(const QString &path)
{
    return leftText(path, path + QStringLiteral(" is left as it was"));
}

// Of the database at `path` and its lock file, which was named just before.
QString bothLeft(const QString &path)
{
    return isThere(path) ? QStringLiteral("both are left as they were") : QStringLiteral("it is left as it was");
}

// The refusal for a lock file that cannot be opened: another user's, say.
// Its holder's lines (readable by all) give the holder's address.
[[noreturn]] void refuseClosedLockFile(const QString &path, const QString &lock, int error)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(lock).constData(), &st) != 0) {
        refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be made: %3; %4. Start the service with a "
                              "--db in a folder you may write to")
                   .arg(path, lock, systemError(error), pathLeft(path)));
    }
    if (!S_ISREG(st.st_mode) || (error != EACCES && error != EPERM))
        refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be opened: %3; %4. Move that file away, or "
                              "start the service with another --db")
                   .arg(path, lock, systemError(error), bothLeft(path)));
    QByteArray text = readLockFile(lock);
    if (!isLockText(text))
        refuse(QStringLiteral("cannot open %1: %2 is not a lock file of this service; %3. Move that file away, or "
                              "start the service with another --db")
                   .arg(path, lock, bothLeft(path)));
    const QString owner = st.st_uid == ::getuid() ? QString() : QStringLiteral(" of user %1").arg(userName(st.st_uid));
    if (const qint64 pid = flockHolder(st)) {
        // A holder that took it a moment ago is writing its lines.
        for (int wait = 0; !text.isEmpty() && !hasPid(text) && wait < 300; ++wait) {
            ::usleep(10000);
            text = readLockFile(lock);
        }
        const Holder holder = holderIn(text);
        QString where;
        if (holder.pid == pid) {
            where = holder.port > 0 ? QStringLiteral("http://127.0.0.1:%1; ").arg(holder.port)
                                    : QStringLiteral("not listening yet; ");
        }
        refuse(QStringLiteral("another stand-in%1 serves %2 (process %3; %4its lock file %5 cannot be opened by this "
                              "user: %6); %7. %8")
                   .arg(owner, path)
                   .arg(pid)
                   .arg(where, lock, systemError(error), leftText(path, QStringLiteral("it is left as it was")),
                       useThatOne()));
    }
    refuse(QStringLiteral("cannot open %1: its lock file %2 is held by nobody (a stand-in%3 that ended left it) but "
                          "cannot be opened by this user: %4; %5. Nothing uses that lock file: remove it and start "
                          "again (or start with another --db)")
               .arg(path, lock, owner, systemError(error), pathLeft(path)));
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
    makeFolders(path);
    try {
        takeLockFile(path, port);
    } catch (...) {
        removeMadeFolders();
        throw;
    }
}

void ServingLock::takeLockFile(const QString &path, int port)
{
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
            refuse(QStringLiteral("cannot open %1: %2 is not a lock file of this service; %3. Move that file away, "
                                  "or start the service with another --db")
                       .arg(path, lock, bothLeft(path)));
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
                refuse(QStringLiteral("another stand-in serves %1%2; %3. %4")
                           .arg(path, whereText(holder), leftText(path, QStringLiteral("it is left as it was")),
                               useThatOne()));
            }
            refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be locked: %3; %4. Keep the database on a "
                                  "local disk")
                       .arg(path, lock, systemError(error), pathLeft(path)));
        }
        struct stat there = {};
        if (::stat(name.constData(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_lockFile = name;
        m_path = path;
        // Readable by all, so that another user's start refused beside this
        // one can name its address: it holds the holder's port and process
        // number only.
        if (::fchmod(fd, 0644) != 0) { }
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
    refuse(QStringLiteral("cannot open %1: its lock file %2 keeps changing hands; %3").arg(path, lock, pathLeft(path)));
}

void ServingLock::makeFolders(const QString &path)
{
    m_madeFolders.clear();
    QStringList missing;
    for (QString folder = QFileInfo(path).absolutePath(); !isThere(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &folder : qAsConst(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) {
            m_madeFolders.append(folder);
            continue;
        }
        const int error = errno;
        if (error == EEXIST)
            continue; // made by another start meanwhile: its own
        removeMadeFolders();
        refuse(QStringLiteral("cannot make the folder %1 for %2: %3; nothing was made. Start the service with a --db "
                              "in a folder you may write to")
                   .arg(folder, path, systemError(error)));
    }
}

void ServingLock::removeMadeFolders()
{
    // The deepest first; one that holds something now is not this start's
    // alone and stays, with those above it.
    while (!m_madeFolders.isEmpty()) {
        if (::rmdir(QFile::encodeName(m_madeFolders.takeLast()).constData()) != 0)
            break;
    }
    m_madeFolders.clear();
}

void ServingLock::abandon()
{
    release();
    removeMadeFolders();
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

QString ServingLock::busyRefusal(const QString &path)
{
    const SqliteHold hold = sqliteHold(path);
    const QString left = leftText(path, QStringLiteral("it is left as it was"));
    if (hold.writer)
        return QStringLiteral("another program holds %1 in a write transaction (%2); %3. End that program's "
                              "transaction (or the program) before starting this one, or start this one with "
                              "another --db")
            .arg(path, processText(hold.writer), left);
    return QStringLiteral("another program holds %1 locked%2; %3. End what that program does with it (or the "
                          "program) before starting this one, or start this one with another --db")
        .arg(path, hold.other ? QStringLiteral(" (%1)").arg(processText(hold.other)) : QString(), left);
}

QString networkFileSystem(qint64 fsType)
{
    switch (quint32(fsType)) {
    case 0x6969:
        return QStringLiteral("NFS");
    case 0x517B:
        return QStringLiteral("SMB");
    case 0xFF534D42:
        return QStringLiteral("CIFS");
    case 0xFE534D42:
        return QStringLiteral("SMB2");
    case 0x01021997:
        return QStringLiteral("9P");
    default:
        return QString();
    }
}

QString networkFileSystemNote(const QString &path, qint64 fsType)
{
    const QString name = networkFileSystem(fsType);
    if (name.isEmpty())
        return QString();
    return QStringLiteral("%1 is on a network file system (%2): there one stand-in per file holds only by its path "
                          "(a start on another name of the file, a hard link, is not refused), and whether one on "
                          "another computer is refused depends on how the folder is mounted. Keep the database on a "
                          "local disk")
        .arg(path, name);
}

QString networkFileSystemNote(const QString &path)
{
    if (path == QLatin1String(":memory:"))
        return QString();
    struct statfs fs = {};
    if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
        return QString();
    return networkFileSystemNote(path, qint64(fs.f_type));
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
