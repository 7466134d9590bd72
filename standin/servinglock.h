#pragma once

// One stand-in serves a database file at a time. Two serving one file would
// each keep figures in memory for their own writes only (bundlekinds.h) and
// show the other's writes late; two starting at once on a new path would see
// each other's half-made file. So a start holds the file's lock, `<file>.lock`
// beside it, from before it touches the database until it ends: an flock,
// which the system lets go when the process ends, a crash included. The lock
// file names the holder (its process and, once bound, its port), so a second
// start is refused at once with a message saying where the file is served.
//
// A lock file is removed by its holder when it lets go (so a refused or
// ended start leaves the folder as it found it); one left by a crash is
// taken over by the next start. `--check` takes no lock: it only reads.

#include <QString>

namespace standin {

class ServingLock
{
public:
    ServingLock() = default;
    ~ServingLock() { release(); }
    ServingLock(const ServingLock &) = delete;
    ServingLock &operator=(const ServingLock &) = delete;

    // Takes the lock of the database at `path` for this process. Throws
    // DbError when another process holds it (naming it) or the lock file
    // cannot be made; nothing is changed then.
    void take(const QString &path);
    // Records the port this process serves on (0: not bound yet).
    void setPort(int port);
    // Lets go: the lock file is removed, then closed.
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // The lock file of the database at `path`: beside the file it names,
    // links resolved, so two names of one file share it.
    static QString lockPath(const QString &path);

private:
    void write(int port);

    int m_fd = -1;
    QByteArray m_lockFile;
};

} // namespace standin
