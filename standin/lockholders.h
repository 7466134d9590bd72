#pragma once

// Who holds a database's lock, in words: what a holder writes in its lock
// file, the processes the system names, and the refusals of a start that
// does not take the lock (what holds it, what was left, what to do). The
// refusal texts are the service operator's, in English; none carries SQL.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace standin {

// The first line of every lock file and address file: a file of that name
// that does not start so is not the service's to take or remove.
constexpr char kFirstLine[] = "tessaloom-standin\n";

QString systemError(int error);
[[noreturn]] void refuseStart(const QString &text);

// Up to 4 KB of what the file `fd` holds, from its start.
QByteArray readAll(int fd);
// Empty (just made or emptied), or being written (a part of the first
// line), or written.
bool isLockText(const QByteArray &text);

struct Holder
{
    qint64 pid = 0;
    int port = 0;
};
// What the holder wrote; only whole lines count (it may be writing).
Holder holderIn(const QByteArray &text);

// The program's name as the system lists it; empty when it cannot be told.
QString programName(qint64 pid);
// The user a process runs as (its effective user); -1 when it cannot be told.
qint64 processUser(qint64 pid);
QString userName(uid_t uid);
// " of user U" for a process of another user than this one's.
QString ofUser(qint64 user);
// "process N, NAME" (NAME as the system lists the program), with its user
// when it is another than this one's.
QString processText(qint64 pid);

// The lock file of the database at `path` and the file beside it where its
// holder publishes its address for other users (the lock file is its user's
// alone). `path` is the one a start checked (checkedpath.h: its links
// resolved), so every name of the file shares them.
QString lockFileOf(const QString &path);
QString addressFileOf(const QString &path);

// Which program holds the database at `path` through SQLite's own locks
// (SQLITE_BUSY), as far as the system tells: "another program holds PATH in
// a write transaction (process N, NAME)" (`writer`), or "... holds PATH
// locked ...".
QString busyHolder(const QString &path, bool *writer = nullptr);
// The refusal of a start that found the database at `path` (there before
// it) held so: who (`holder`, busyHolder's), that it is left as it was, and
// what to do.
QString busyRefusal(const QString &path, const QString &holder, bool writer);

bool isThere(const QString &path);
// "PATH is left as it was", or that nothing was made.
QString pathLeft(const QString &path);
// Of the database at `path` and its lock file, named just before.
QString bothLeft(const QString &path);

// The refusals of a start that does not take the lock of the database at
// `path` (its lock file `lock`, the file `st` is): one this user cannot
// open or another user's (`why` says which); one that cannot be opened
// (`error`); one of this user's that process `pid` holds (`lines`: what the
// lock file says); a database file process `pid` holds under another name.
[[noreturn]] void refuseOthersLockFile(
    const QString &path, const QString &lock, const struct stat &st, const QString &why);
[[noreturn]] void refuseClosedLockFile(const QString &path, const QString &lock, int error);
[[noreturn]] void refuseHeldLockFile(
    const QString &path, const QString &lock, const struct stat &st, qint64 pid, const Holder &lines);
[[noreturn]] void refuseFileHeld(const QString &path, const struct stat &st, qint64 pid);

} // namespace standin
