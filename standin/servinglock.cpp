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
#include <signal.h>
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

// Empty (just made or emptied), or being written (a part of the first
// line), or written.
bool isLockText(const QByteArray &text)
{
    return QByteArray(kFirstLine).startsWith(text) || text.startsWith(kFirstLine);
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
    if (!text.startsWith(kFirstLine))
        return holder;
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

// " (http://127.0.0.1:PORT, process N)", or " (process N, not listening yet)".
QString whereText(qint64 pid, int port)
{
    if (port > 0)
        return QStringLiteral(" (http://127.0.0.1:%1, process %2)").arg(port).arg(pid);
    return QStringLiteral(" (process %1, not listening yet)").arg(pid);
}

QString useThatOne()
{
    return QStringLiteral("Use that one, or stop it before starting this one (or start this one with another --db)");
}

// A lock as /proc/locks lists it.
struct ListedLock
{
    QByteArray kind; // FLOCK, POSIX, OFDLCK, LEASE
    bool write = false;
    qint64 pid = 0;
    QByteArray file; // "MAJOR:MINOR:INODE", the numbers of the device in hex
    QByteArray start;
};

bool isFile(const QByteArray &listed, const struct stat &st)
{
    const QList<QByteArray> parts = listed.split(':');
    bool ok = false;
    return parts.size() == 3 && parts.at(2) == QByteArray::number(quint64(st.st_ino))
        && parts.at(0).toUInt(&ok, 16) == major(st.st_dev) && ok && parts.at(1).toUInt(&ok, 16) == minor(st.st_dev)
        && ok;
}

// One reading of /proc/locks, waiters left out; false when it cannot be read.
bool readListedLocks(QList<ListedLock> *locks)
{
    locks->clear();
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "1: POSIX  ADVISORY  WRITE 4242 fd:01:1234 1073741825 1073741825";
        // a waiter's line has "->" after the number.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 7 || words.at(1) == "->")
            continue;
        locks->append({ words.at(1), words.at(3) == "WRITE", words.at(4).toLongLong(), words.at(5), words.at(6) });
    }
    return true;
}

// The system lists its locks in pieces of a page, each read on its own: a
// lock listed before the piece being read that goes meanwhile moves the rest
// up, and one line is missed. So a lock that holds is looked for in a few
// readings before it is taken not to.
constexpr int kListReadings = 40;

// The first process other than this one holding a lock of `kind` on the
// file `st` is (any kind when empty), as the system lists it in up to
// `readings` readings; 0 when none does, -1 when the system does not tell.
qint64 lockHolder(const struct stat &st, const QByteArray &kind, int readings = kListReadings)
{
    QList<ListedLock> locks;
    for (int reading = 0; reading < readings; ++reading) {
        if (!readListedLocks(&locks))
            return -1;
        for (const ListedLock &lock : qAsConst(locks)) {
            if ((kind.isEmpty() || lock.kind == kind) && lock.pid > 0 && lock.pid != qint64(::getpid())
                && isFile(lock.file, st))
                return lock.pid;
        }
        if (reading + 1 < readings)
            ::usleep(1000);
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
    QList<ListedLock> locks;
    for (int reading = 0; reading < kListReadings && !hold.writer && !hold.other; ++reading) {
        if (reading > 0)
            ::usleep(1000);
        if (!readListedLocks(&locks))
            return hold;
        for (const ListedLock &lock : qAsConst(locks)) {
            if (lock.kind != "POSIX" || lock.pid <= 0 || lock.pid == qint64(::getpid()))
                continue;
            // Any write lock on the file itself (rollback journal: reserved,
            // pending, exclusive), the log's write lock at byte 120 of its index.
            if (fileThere && isFile(lock.file, file)) {
                if (lock.write)
                    hold.writer = lock.pid;
                else if (!hold.other)
                    hold.other = lock.pid;
            } else if (indexThere && isFile(lock.file, index)) {
                if (lock.write && lock.start == "120")
                    hold.writer = lock.pid;
                else if (!hold.other)
                    hold.other = lock.pid;
            }
        }
    }
    return hold;
}

// The program's name as the system lists it; empty when it cannot be told.
QString programName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// The user a process runs as (its effective user); -1 when it cannot be told.
qint64 processUser(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 user = ids.size() >= 2 ? ids.at(1).toLongLong(&ok) : -1;
        return ok ? user : -1;
    }
    return -1;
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

// " of user U" for a process of another user than this one's.
QString ofUser(qint64 user)
{
    return user >= 0 && uid_t(user) != ::geteuid() ? QStringLiteral(" of user %1").arg(userName(uid_t(user)))
                                                   : QString();
}

// "process N, NAME" (NAME as the system lists the program), with its user
// when it is another than this one's.
QString processText(qint64 pid)
{
    const QString name = programName(pid);
    const QString text
        = name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("process %1, %2").arg(pid).arg(name);
    return text + ofUser(processUser(pid));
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

// A process other than this one that has the file `st` open: one holding a
// lock on it, or one whose descriptors this user may read naming it; 0 when
// none is found.
qint64 openerOf(const struct stat &st)
{
    if (const qint64 holder = lockHolder(st, QByteArray()); holder > 0)
        return holder;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool ok = false;
        const qint64 pid = process.toLongLong(&ok);
        if (ok && pid != qint64(::getpid()) && !openName(pid, st).isEmpty())
            return pid;
    }
    return 0;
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

// The port process `pid` (of user `user`) published beside the database at
// `path`, in its lock file or its address file: only a file of that user's
// naming that very process counts, since a number in a file alone names
// nobody. -1 when none does; 0 when it names the process without a port
// (not listening yet).
int publishedPort(const QString &path, qint64 pid, qint64 user)
{
    if (pid <= 0 || user < 0)
        return -1;
    for (const QString &name : { ServingLock::lockPath(path), ServingLock::addressPath(path) }) {
        const int fd
            = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st = {};
        const bool theirs = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid_t(user);
        const Holder holder = theirs ? holderIn(readAll(fd)) : Holder();
        ::close(fd);
        if (holder.pid == pid)
            return holder.port;
    }
    return -1;
}

// The refusal for a lock file this start does not take: one this user
// cannot open, or another user's (`why` says which). Who holds it is what
// the system lists; the address only what that holder published.
[[noreturn]] void refuseOthersLockFile(
    const QString &path, const QString &lock, const struct stat &st, const QString &why)
{
    const QString owner = ofUser(st.st_uid);
    qint64 pid = lockHolder(st, "FLOCK");
    if (pid > 0) {
        qint64 user = processUser(pid);
        if (user < 0)
            user = st.st_uid;
        // A holder that took it a moment ago is publishing its address (a
        // moment only for a holder that is another program).
        int port = publishedPort(path, pid, user);
        const int waits = programName(pid) == programName(::getpid()) ? 300 : 50;
        for (int wait = 0; port < 0 && wait < waits && lockHolder(st, "FLOCK", 1) != 0; ++wait) {
            ::usleep(10000);
            port = publishedPort(path, pid, user);
        }
        const QString left = leftText(path, QStringLiteral("it is left as it was"));
        if (port >= 0) {
            refuse(QStringLiteral("another stand-in%1 serves %2 (process %3; %4its lock file %5 %6); %7. %8")
                       .arg(ofUser(user), path)
                       .arg(pid)
                       .arg(port > 0 ? QStringLiteral("http://127.0.0.1:%1; ").arg(port)
                                     : QStringLiteral("not listening yet; "),
                           lock, why, left, useThatOne()));
        }
        refuse(QStringLiteral("the lock file %1 of %2 is held by another program (%3), and %4; %5. End that "
                              "program (or have its user end it) before starting this one, or start this one with "
                              "another --db")
                   .arg(lock, path, processText(pid), why, left));
    }
    if (pid < 0)
        refuse(QStringLiteral("cannot open %1: its lock file %2 %3, and whether a program holds it this system does "
                              "not tell; %4. Start this one with another --db")
                   .arg(path, lock, why, pathLeft(path)));
    refuse(
        QStringLiteral("cannot open %1: its lock file %2 is held by nobody (a stand-in%3 that ended left it) but %4; "
                       "%5. Nothing uses that lock file: remove it and start again (or start with another --db)")
            .arg(path, lock, owner, why, pathLeft(path)));
}

// The refusal for a lock file that cannot be opened: another user's, say.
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
    const int fd
        = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        const bool ours = isLockText(readAll(fd));
        ::close(fd);
        if (!ours)
            refuse(QStringLiteral("cannot open %1: %2 is not a lock file of this service; %3. Move that file away, "
                                  "or start the service with another --db")
                       .arg(path, lock, bothLeft(path)));
    }
    refuseOthersLockFile(path, lock, st, QStringLiteral("cannot be opened by this user: %1").arg(systemError(error)));
}

// The refusal for a lock file of this user's held by another process:
// another stand-in when that process named itself in it, else whatever the
// system lists as its holder.
[[noreturn]] void refuseHeldLockFile(
    const QString &path, const QString &lock, const struct stat &st, qint64 pid, const Holder &lines)
{
    const QString left = leftText(path, QStringLiteral("it is left as it was"));
    if (pid > 0 && lines.pid == pid)
        refuse(QStringLiteral("another stand-in serves %1%2; %3. %4")
                   .arg(path, whereText(pid, lines.port), left, useThatOne()));
    if (pid > 0) {
        // Readable by other users (an older version made it so), it may be
        // held by any of them.
        const QString readable = (st.st_mode & 077)
            ? QStringLiteral(" (other users may open that lock file: an older version made it readable by all)")
            : QString();
        refuse(QStringLiteral("the lock file %1 of %2 is held by another program (%3), not by a stand-in%4; %5. End "
                              "that program, or remove that lock file, before starting this one (or start this one "
                              "with another --db)")
                   .arg(lock, path, processText(pid), readable, left));
    }
    refuse(QStringLiteral("the lock file %1 of %2 is held by another process (which one, this system does not tell); "
                          "%3. End it before starting this one, or start this one with another --db")
               .arg(lock, path, left));
}

// The refusal for a database file process `pid` holds locked (0: not
// known) while this start's lock file is its own or another's that does not
// serve it: that process reached the file by another name, whose lock file
// names it.
[[noreturn]] void refuseFileHeld(const QString &path, const struct stat &st, qint64 pid)
{
    const QString other = pid > 0 ? openName(pid, st) : QString();
    if (!other.isEmpty()) {
        const int port = publishedPort(other, pid, processUser(pid));
        if (port >= 0)
            refuse(QStringLiteral("another stand-in serves %1 under another name, %2%3; it is left as it was. %4")
                       .arg(path, other, whereText(pid, port), useThatOne()));
    }
    if (pid > 0)
        refuse(QStringLiteral("another program (%1) holds %2 under another name%3 (a stand-in serving a hard link of "
                              "it, say); it is left as it was. Stop that program before starting this one, or start "
                              "this one with another --db")
                   .arg(processText(pid), path, other.isEmpty() ? QString() : QStringLiteral(", ") + other));
    refuse(QStringLiteral("another process holds %1 under another name (a stand-in serving a hard link of it, say); it "
                          "is left as it was. Stop it before starting this one, or start this one with another --db")
               .arg(path));
}

// Whether the folder a start would make its database's folder in is a
// link to nothing (where it names, the link's text).
bool isLinkToNothing(const QString &folder, QString *names)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat link = {};
    struct stat target = {};
    if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode) || ::stat(name.constData(), &target) == 0
        || errno != ENOENT)
        return false;
    char text[4096];
    const ssize_t n = ::readlink(name.constData(), text, sizeof text - 1);
    *names = n > 0 ? QFile::decodeName(QByteArray(text, int(n))) : QString();
    return true;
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

QString ServingLock::addressPath(const QString &path)
{
    QString file = lockPath(path);
    file.chop(5);
    return file + QStringLiteral(".address");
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
        // Another user's (made in a shared folder, say) is never this
        // user's lock: whoever holds it is named, nothing is taken.
        if (held.st_uid != ::geteuid()) {
            ::close(fd);
            refuseOthersLockFile(path, lock, held,
                QStringLiteral("belongs to user %1 (this service takes no other user's file as its lock)")
                    .arg(userName(held.st_uid)));
        }
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (rc != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK) {
                ::close(fd);
                refuse(QStringLiteral("cannot open %1: its lock file %2 cannot be locked: %3; %4. Keep the database "
                                      "on a local disk")
                           .arg(path, lock, systemError(error), pathLeft(path)));
            }
            // Who holds it is what the system lists. A stand-in writes its
            // lines just after it took the lock, then locks the file itself,
            // if it is there: a start that lost the race by a moment waits a
            // little for both (a moment only for a holder that is another
            // program). A holder that finds the file served under another
            // name is refused: that one is named.
            qint64 pid = 0;
            Holder lines;
            struct stat file = {};
            qint64 fileHolder = 0;
            for (int wait = 0; wait < 300; ++wait) {
                pid = lockHolder(held, "FLOCK", 1);
                if (pid == 0)
                    pid = lockHolder(held, "FLOCK");
                lines = holderIn(readAll(fd));
                const bool there = ::stat(QFile::encodeName(path).constData(), &file) == 0 && S_ISREG(file.st_mode);
                fileHolder = there ? lockHolder(file, "FLOCK", 1) : 0;
                if (pid != 0 && (pid < 0 || lines.pid == pid) && (!there || fileHolder != 0))
                    break;
                if (pid == 0)
                    break; // let go meanwhile
                if (pid > 0 && wait >= 50 && programName(pid) != programName(::getpid()))
                    break;
                ::usleep(10000);
            }
            ::close(fd);
            if (pid == 0)
                continue;
            if (fileHolder > 0 && fileHolder != pid)
                refuseFileHeld(path, file, fileHolder);
            refuseHeldLockFile(path, lock, held, pid, lines);
        }
        struct stat there = {};
        if (::stat(name.constData(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        // One other users may open (an older version made it readable by
        // all) may be open in one of their processes, which could hold it
        // once this one lets go: held now, it is replaced by one of this
        // user's alone. A start that opened it meanwhile finds it gone once
        // it has it, and makes its own.
        if (held.st_mode & 077) {
            if (::unlink(name.constData()) == 0) {
                ::close(fd);
                continue;
            }
            if (::fchmod(fd, 0600) != 0) { }
        }
        m_fd = fd;
        m_lockFile = name;
        m_path = path;
        // A crashed holder's lines go first, so that none is read as this one's.
        if (::ftruncate(fd, 0) != 0) { }
        m_written = 0;
        m_port = port > 0 ? port : 0;
        publishAddress();
        QByteArray text = kFirstLine;
        if (m_port > 0)
            text += "port " + QByteArray::number(m_port) + '\n';
        write(text + "pid " + QByteArray::number(qint64(::getpid())) + '\n');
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

void ServingLock::publishAddress()
{
    // For another user's start refused beside this one, which may not open
    // the lock file: readable by all, holding no lock. One of this user's
    // left by a crash is replaced; one another user put there stays (its
    // lines name no holder of this user's) and nothing is published.
    const QByteArray name = QFile::encodeName(addressPath(m_path));
    struct stat st = {};
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return;
        ::unlink(name.constData());
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    if (::fchmod(fd, 0644) != 0) { }
    m_address = fd;
    m_addressFile = name;
}

void ServingLock::makeFolders(const QString &path)
{
    m_madeFolders.clear();
    QStringList missing;
    QString folder = QFileInfo(path).absolutePath();
    while (!isThere(folder)) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    // The first folder that is there, followed: a link to nothing is named
    // as such (whatever it names is not made here).
    QString names;
    if (isLinkToNothing(folder, &names))
        refuse(QStringLiteral("cannot open %1: its folder %2 is a link to nothing (it names %3); nothing was made. "
                              "Make the folder it names, or start the service with a --db in a folder that is there")
                   .arg(path, folder, names));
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

void ServingLock::letGoOfFile()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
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
    // Of a file this start made, the start says what it left.
    if (!mayBeAbsent) {
        if (error != EWOULDBLOCK)
            refuse(QStringLiteral("cannot lock %1: %2").arg(m_path, systemError(error)));
        const qint64 pid = lockHolder(st, "FLOCK");
        refuse(QStringLiteral("another program holds %1 locked%2")
                   .arg(m_path, pid > 0 ? QStringLiteral(" (%1)").arg(processText(pid)) : QString()));
    }
    if (error != EWOULDBLOCK)
        refuse(QStringLiteral("cannot lock %1: %2; it is left as it was. Keep the database on a local disk")
                   .arg(m_path, systemError(error)));
    refuseFileHeld(m_path, st, lockHolder(st, "FLOCK"));
}

QString ServingLock::busyHolder(const QString &path, bool *writer)
{
    const SqliteHold hold = sqliteHold(path);
    if (writer)
        *writer = hold.writer != 0;
    if (hold.writer)
        return QStringLiteral("another program holds %1 in a write transaction (%2)")
            .arg(path, processText(hold.writer));
    return QStringLiteral("another program holds %1 locked%2")
        .arg(path, hold.other ? QStringLiteral(" (%1)").arg(processText(hold.other)) : QString());
}

QString ServingLock::busyRefusal(const QString &path, const QString &holder, bool writer)
{
    const QString left = leftText(path, QStringLiteral("it is left as it was"));
    if (writer)
        return QStringLiteral("%1; %2. End that program's transaction (or the program) before starting this one, or "
                              "start this one with another --db")
            .arg(holder, left);
    return QStringLiteral("%1; %2. End what that program does with it (or the program) before starting this one, or "
                          "start this one with another --db")
        .arg(holder, left);
}

QString removeMadeFile(const QString &name, const MadeFile *made)
{
    const QByteArray file = QFile::encodeName(name);
    // Not waiting for another program's lease on it: that program has it.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return QString();
        if (error == EWOULDBLOCK)
            return QStringLiteral("another program holds a lease on it");
        return QStringLiteral("it cannot be examined (%1)").arg(systemError(error));
    }
    struct stat st = {};
    const auto unchanged = [&] {
        if (::fstat(fd, &st) != 0)
            return QStringLiteral("it cannot be examined (%1)").arg(systemError(errno));
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || (made && (st.st_dev != made->device || st.st_ino != made->inode)))
            return QStringLiteral("it is not the file this start made");
        if (st.st_nlink != 1)
            return QStringLiteral("it has another name now (a hard link)");
        if (made
            && (st.st_size != made->size
                || qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != made->modifiedNs
                || qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec != made->changedNs))
            return QStringLiteral("it has been written to since");
        return QString();
    };
    QString why = unchanged();
    if (!why.isEmpty()) {
        ::close(fd);
        return why;
    }
    // The system grants a write lease only while no other descriptor of the
    // file is open, in any process; while it is held an open of the file
    // waits for it, and tells its holder with a signal (SIGIO, which would
    // end this process: ignored meanwhile).
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGIO, &ignore, &before);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        const int error = errno;
        ::close(fd);
        ::sigaction(SIGIO, &before, nullptr);
        if (error == EAGAIN || error == EWOULDBLOCK || error == EBUSY) {
            const qint64 pid = openerOf(st);
            return pid > 0 ? QStringLiteral("another program has it open (%1)").arg(processText(pid))
                           : QStringLiteral("another program has it open");
        }
        return QStringLiteral("whether another program has it open cannot be told here (%1)").arg(systemError(error));
    }
    // Written and closed by another before the lease, or now at that name
    // no longer: left. An open begun meanwhile has broken the lease.
    why = unchanged();
    struct stat at = {};
    if (why.isEmpty() && (::stat(file.constData(), &at) != 0 || at.st_dev != st.st_dev || at.st_ino != st.st_ino))
        why = QStringLiteral("it is not the file this start made");
    if (why.isEmpty() && ::fcntl(fd, F_GETLEASE) != F_WRLCK)
        why = QStringLiteral("another program is opening it");
    // Only a process that looked the name up before it goes and opens it
    // after is not told apart: no call removes a name only while nobody is
    // opening it.
    if (why.isEmpty() && ::unlink(file.constData()) != 0)
        why = QStringLiteral("it cannot be removed (%1)").arg(systemError(errno));
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    ::sigaction(SIGIO, &before, nullptr);
    return why;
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
    // lock was taken, the address file made new): a reader sees a beginning
    // of this holder's text, of which it takes whole lines only.
    for (const int fd : { m_fd, m_address }) {
        for (qint64 at = 0; fd >= 0 && at < lines.size();) {
            const ssize_t n = ::pwrite(fd, lines.constData() + at, size_t(lines.size() - at), off_t(m_written + at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the lock holds without the holder's address
            at += n;
        }
    }
    m_written += lines.size();
}

void ServingLock::release()
{
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    if (m_address >= 0) {
        // Still the one this holder published (nobody else removes it).
        struct stat published = {};
        struct stat there = {};
        if (::fstat(m_address, &published) == 0 && ::lstat(m_addressFile.constData(), &there) == 0
            && published.st_dev == there.st_dev && published.st_ino == there.st_ino)
            ::unlink(m_addressFile.constData());
        ::close(m_address);
        m_address = -1;
        m_addressFile.clear();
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
