#include "lockholders.h"

#include "dberror.h"
#include "proclocks.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace standin {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void refuseStart(const QString &text)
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
namespace {

QString whereText(qint64 pid, int port)
{
    if (port > 0)
        return QStringLiteral(" (http://127.0.0.1:%1, process %2)").arg(port).arg(pid);
    return QStringLiteral(" (process %1, not listening yet)").arg(pid);
}

// A holder the system lists as process 0, or does not list, and that has
// the file open in no process this one can see.
QString unnamedHolder()
{
    return QStringLiteral("a process this system does not name (one in another process namespace: a container, say)");
}

QString useThatOne()
{
    return QStringLiteral("Use that one, or stop it before starting this one (or start this one with another --db)");
}

// What a refusal says of the database at `path`: `there` (that it is left
// as it was) when something is at the path; a start where nothing is yet
// made nothing.
QString leftText(const QString &path, const QString &there)
{
    return isThere(path) ? there : QStringLiteral("nothing was made");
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
    for (const QString &name : { lockFileOf(path), addressFileOf(path) }) {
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

} // namespace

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

QString lockFileOf(const QString &path)
{
    return path + QStringLiteral(".lock");
}

QString addressFileOf(const QString &path)
{
    return path + QStringLiteral(".address");
}

bool isThere(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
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
            refuseStart(QStringLiteral("another stand-in%1 serves %2 (process %3; %4its lock file %5 %6); %7. %8")
                            .arg(ofUser(user), path)
                            .arg(pid)
                            .arg(port > 0 ? QStringLiteral("http://127.0.0.1:%1; ").arg(port)
                                          : QStringLiteral("not listening yet; "),
                                lock, why, left, useThatOne()));
        }
        refuseStart(QStringLiteral("the lock file %1 of %2 is held by another program (%3), and %4; %5. End that "
                                   "program (or have its user end it) before starting this one, or start this one with "
                                   "another --db")
                        .arg(lock, path, processText(pid), why, left));
    }
    if (pid == kUnnamedHolder)
        refuseStart(QStringLiteral("the lock file %1 of %2 is held by %3, and %4; %5. End it before starting this "
                                   "one, or start this one with another --db")
                        .arg(lock, path, unnamedHolder(), why, pathLeft(path)));
    if (pid < 0)
        refuseStart(
            QStringLiteral("cannot open %1: its lock file %2 %3, and whether a program holds it this system does "
                           "not tell; %4. Start this one with another --db")
                .arg(path, lock, why, pathLeft(path)));
    refuseStart(
        QStringLiteral("cannot open %1: its lock file %2 is held by nobody (a stand-in%3 that ended left it) but %4; "
                       "%5. Nothing uses that lock file: remove it and start again (or start with another --db)")
            .arg(path, lock, owner, why, pathLeft(path)));
}

// The refusal for a lock file that cannot be opened: another user's, say.
[[noreturn]] void refuseClosedLockFile(const QString &path, const QString &lock, int error)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(lock).constData(), &st) != 0) {
        refuseStart(QStringLiteral("cannot open %1: its lock file %2 cannot be made: %3; %4. Start the service with a "
                                   "--db in a folder you may write to")
                        .arg(path, lock, systemError(error), pathLeft(path)));
    }
    if (!S_ISREG(st.st_mode) || (error != EACCES && error != EPERM))
        refuseStart(QStringLiteral("cannot open %1: its lock file %2 cannot be opened: %3; %4. Move that file away, or "
                                   "start the service with another --db")
                        .arg(path, lock, systemError(error), bothLeft(path)));
    const int fd
        = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        const bool ours = isLockText(readAll(fd));
        ::close(fd);
        if (!ours)
            refuseStart(
                QStringLiteral("cannot open %1: %2 is not a lock file of this service; %3. Move that file away, "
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
        refuseStart(QStringLiteral("another stand-in serves %1%2; %3. %4")
                        .arg(path, whereText(pid, lines.port), left, useThatOne()));
    if (pid > 0) {
        // Readable by other users (an older version made it so), it may be
        // held by any of them.
        const QString readable = (st.st_mode & 077)
            ? QStringLiteral(" (other users may open that lock file: an older version made it readable by all)")
            : QString();
        refuseStart(
            QStringLiteral("the lock file %1 of %2 is held by another program (%3), not by a stand-in%4; %5. End "
                           "that program, or remove that lock file, before starting this one (or start this one "
                           "with another --db)")
                .arg(lock, path, processText(pid), readable, left));
    }
    if (pid == kUnnamedHolder)
        refuseStart(QStringLiteral("the lock file %1 of %2 is held by %3; %4. End it before starting this one, or "
                                   "start this one with another --db")
                        .arg(lock, path, unnamedHolder(), left));
    refuseStart(
        QStringLiteral("the lock file %1 of %2 is held by another process (which one, this system does not tell); "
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
            refuseStart(QStringLiteral("another stand-in serves %1 under another name, %2%3; it is left as it was. %4")
                            .arg(path, other, whereText(pid, port), useThatOne()));
    }
    if (pid > 0)
        refuseStart(
            QStringLiteral("another program (%1) holds %2 under another name%3 (a stand-in serving a hard link of "
                           "it, say); it is left as it was. Stop that program before starting this one, or start "
                           "this one with another --db")
                .arg(processText(pid), path, other.isEmpty() ? QString() : QStringLiteral(", ") + other));
    refuseStart(
        QStringLiteral("another process holds %1 under another name (a stand-in serving a hard link of it, say); it "
                       "is left as it was. Stop it before starting this one, or start this one with another --db")
            .arg(path));
}

QString busyHolder(const QString &path, bool *writer)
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

QString busyRefusal(const QString &path, const QString &holder, bool writer)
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

} // namespace standin
