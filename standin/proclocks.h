#pragma once

// What the system lists of a file's locks (/proc/locks) and of who has it
// open (/proc/N/fd). Both change while they are read: a lock that holds is
// looked for in a few readings before it is taken not to.

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace standin {

// A lock as /proc/locks lists it.
struct ListedLock
{
    QByteArray kind; // FLOCK, POSIX, OFDLCK, LEASE
    bool write = false;
    qint64 pid = 0;
    QByteArray file; // "MAJOR:MINOR:INODE", the numbers of the device in hex
    QByteArray start;
};

// Whether `listed` (a ListedLock's file) names the file `st` is.
bool isListedFile(const QByteArray &listed, const struct stat &st);

// One reading of /proc/locks, waiters left out; false when it cannot be read.
bool readListedLocks(QList<ListedLock> *locks);

// The system lists its locks in pieces of a page, each read on its own: a
// lock listed before the piece being read that goes meanwhile moves the rest
// up, and one line is missed. So a lock that holds is looked for in a few
// readings before it is taken not to.
constexpr int kListReadings = 40;

// What lockHolder() returns for a lock the system lists with process 0: a
// holder in another process namespace (a container, say), which it does
// not name.
constexpr qint64 kUnnamedHolder = -2;

// The first process other than this one holding a lock of `kind` on the
// file `st` is (any kind when empty), as the system lists it in up to
// `readings` readings; 0 when none does, -1 when the system does not tell.
// The system lists the process that took the lock: when that one has ended
// (a child that inherited its descriptor holds it now), a process that has
// the file open; kUnnamedHolder when none is found, or the system lists 0.
qint64 lockHolder(const struct stat &st, const QByteArray &kind, int readings = kListReadings);

// Whether the system lists process `pid` holding any lock on the file `st`
// is, in up to `readings` readings.
bool holdsLock(qint64 pid, const struct stat &st, int readings = kListReadings);

// What SQLite's own locks (fcntl record locks, /proc/locks) tell of the
// processes other than this one that hold the database at `path`.
struct SqliteHold
{
    qint64 writer = 0; // holds its write lock: a write transaction
    qint64 other = 0; // holds another of its locks (it has the file open)
};
SqliteHold sqliteHold(const QString &path);

// The name under which process `pid` has the file `st` open; empty when
// it cannot be told (another user's process, say).
QString openName(qint64 pid, const struct stat &st);

// A process other than this one that has the file `st` open: one holding a
// lock on it, or one whose descriptors this user may read naming it; 0 when
// none is found.
qint64 openerOf(const struct stat &st);
// A process other than this one whose descriptors this user may read
// naming the file `st`; 0 when none is found.
qint64 openerByDescriptor(const struct stat &st);

} // namespace standin
