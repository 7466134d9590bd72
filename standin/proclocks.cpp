/*
 * Finds which processes lock a file or have it open, from the text of /proc/locks and the links
 * under /proc/N/fd. Files are matched by device and inode, so a renamed or hard-linked file still
 * matches. Lock lookups read the list afresh, a millisecond apart, and stop at the first reading
 * that answers. Scanning descriptors is the fallback when the list names no living holder. Nothing
 * is kept between calls, so an answer can be stale once returned.
 */
#include "proclocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/sysmacros.h>
#include <unistd.h>

namespace standin {

bool isListedFile(const QByteArray &listed, const struct stat &st)
{
    const QList<QByteArray> parts = listed.split(':');
    bool ok = false;
    // "fd:01:1234" matches major 253, minor 1, inode 1234. A failed conversion yields 0, which
    // could equal a real device number, so ok is tested after each one.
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
        // The empty piece after the last newline has a single word and is dropped here too.
        if (words.size() < 7 || words.at(1) == "->")
            continue;
        locks->append({ words.at(1), words.at(3) == "WRITE", words.at(4).toLongLong(), words.at(5), words.at(6) });
    }
    return true;
}

qint64 lockHolder(const struct stat &st, const QByteArray &kind, int readings)
{
    QList<ListedLock> locks;
    for (int reading = 0; reading < readings; ++reading) {
        if (!readListedLocks(&locks))
            return -1;
        bool unnamed = false;
        for (const ListedLock &lock : qAsConst(locks)) {
            if ((!kind.isEmpty() && lock.kind != kind) || lock.pid == qint64(::getpid()) || lock.pid < 0
                || !isListedFile(lock.file, st))
                continue;
            // The first living holder wins at once; a match with pid 0 or an ended process is only
            // remembered, as a later line may name a living one.
            if (lock.pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(lock.pid)))
                return lock.pid;
            unnamed = true;
        }
        if (unnamed) {
            const qint64 opener = openerByDescriptor(st);
            return opener > 0 ? opener : kUnnamedHolder;
        }
        if (reading + 1 < readings)
            ::usleep(1000);
    }
    return 0;
}

// Unlike lockHolder(), this accepts the calling process's own pid, and an unreadable list gives
// the same false as no lock.
bool holdsLock(qint64 pid, const struct stat &st, int readings)
{
    QList<ListedLock> locks;
    for (int reading = 0; reading < readings; ++reading) {
        if (!readListedLocks(&locks))
            return false;
        for (const ListedLock &lock : qAsConst(locks)) {
            if (lock.pid == pid && isListedFile(lock.file, st))
                return true;
        }
        if (reading + 1 < readings)
            ::usleep(1000);
    }
    return false;
}

SqliteHold sqliteHold(const QString &path)
{
    SqliteHold hold;
    struct stat file = {};
    struct stat index = {};
    // stat() opens nothing: closing a descriptor of the database would drop this process's own
    // fcntl locks on it.
    const bool fileThere = ::stat(QFile::encodeName(path).constData(), &file) == 0;
    // In WAL mode the write lock is a byte of the log's index.
    const bool indexThere = ::stat(QFile::encodeName(path + QStringLiteral("-shm")).constData(), &index) == 0;
    QList<ListedLock> locks;
    // Stops after the first reading that finds either holder, so both fields come from the same
    // reading.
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
            if (fileThere && isListedFile(lock.file, file)) {
                if (lock.write)
                    hold.writer = lock.pid;
                else if (!hold.other)
                    hold.other = lock.pid;
            } else if (indexThere && isListedFile(lock.file, index)) {
                // The start is compared as text. A write lock starting at 123, or a read lock at
                // 120, counts as other.
                if (lock.write && lock.start == "120")
                    hold.writer = lock.pid;
                else if (!hold.other)
                    hold.other = lock.pid;
            }
        }
    }
    return hold;
}

QString openName(qint64 pid, const struct stat &st)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System keeps links to sockets, pipes and vanished targets in the listing. An
    // unreadable directory lists nothing, which ends in an empty name.
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QByteArray link = QFile::encodeName(fds.filePath(entry));
        struct stat open = {};
        if (::stat(link.constData(), &open) != 0 || open.st_dev != st.st_dev || open.st_ino != st.st_ino)
            continue;
        char name[4096];
        // readlink() adds no terminating zero, so n sets the length. A deleted file's link ends in
        // " (deleted)", and that stays in the name.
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
    // 0, -1 and kUnnamedHolder all fall through to the descriptor scan.
    if (const qint64 holder = lockHolder(st, QByteArray()); holder > 0)
        return holder;
    return openerByDescriptor(st);
}

qint64 openerByDescriptor(const struct stat &st)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool ok = false;
        const qint64 pid = process.toLongLong(&ok);
        // Entries such as "self" fail the number conversion and are skipped.
        if (ok && pid != qint64(::getpid()) && !openName(pid, st).isEmpty())
            return pid;
    }
    return 0;
}

} // namespace standin
