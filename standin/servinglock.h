#pragma once

// One stand-in serves a database file at a time. Two serving one file would
// each keep figures in memory for their own writes only (bundlekinds.h) and
// show the other's writes late, and each would read the file without the
// other's log: what one acknowledged the other could overwrite. Two starting
// at once on a new path would see each other's half-made file. So a start
// holds the file's lock from before it touches the database until it ends.
//
// The lock is two flocks, which the system lets go when the process ends, a
// crash included. One on `<file>.lock` beside the file (the checked path),
// taken before anything else: it keeps starts on one path in turn, a path
// where nothing is yet included. The other on the database file itself,
// taken as soon as the file is there: a file has one lock whatever name
// reaches it, a hard link included. SQLite's own locks are of another kind
// (fcntl), apart from flocks on a local disk.
//
// A lock is decided by what the system reports: who holds it is read from
// /proc/locks (proclocks.h), never from a file; a number the holder wrote
// (its port) is named only beside that very holder (lockholders.h). The
// system lists the process that took a lock: when that one has ended (a
// child inherited its descriptor) the process that has the file open is
// named; one it does not list or lists as 0 (another process namespace) is
// said at once to be one it does not name. No file another user may open
// takes part in it: the lock file is its user's alone (mode 0600, one name;
// one readable by others is replaced as soon as it is taken, one of another
// user's is never taken), and the holder's address, which another user's
// refused start names, is published in `<file>.address`, which holds no
// lock. A file already at that name is replaced only when it is provably
// one a holder of this user's left (its first line, one name, its process
// holding no lock on the lock file); anything else there stays, nothing is
// published, and the start says so once.
//
// The path is resolved once and checked from the root down (checkedpath.h)
// before anything is made in the database's folder: that folder is its
// user's alone, and no other user may rename or replace a folder above it.
// The lock, and every connection (DbPool), then go by the checked path. A
// lock file this start did not make is taken only when it is provably one
// a holder of this user's left (the service's first line); an empty one of
// the user's is refused, neither written nor removed. Folders a start makes
// are made 0755.
//
// On a network file system (NFS, SMB/CIFS, 9P) the system makes each flock a
// record lock of SQLite's kind over the whole file: the one on the database
// file merges with SQLite's own and is gone when any descriptor of the file
// in the process closes (the start's examination closes one), so there a
// file is held only by its path (its lock file); whether that reaches
// another computer depends on the mount, and SQLite's log index (shared
// memory) never does. A start there says so (networkFileSystemNote): the
// database belongs on a local disk.
//
// A lock file is removed by its holder when it lets go (while that name is
// still its file), and a refused start removes the folders it made for it
// (so it leaves the folder as it found it); one of its user's left by a
// crash is taken over by the next start. What else a refused start made is
// removed as madefile.h says. `--check` takes no lock: it only reads.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace standin {

class ServingLock
{
public:
    ServingLock() = default;
    ~ServingLock() { release(); }
    ServingLock(const ServingLock &) = delete;
    ServingLock &operator=(const ServingLock &) = delete;

    // Takes the lock of the database at `path` for this process: the path
    // resolved and checked (checkedPath), then its lock file (in the file's
    // folder, made first if it is not there), then the file itself if it is
    // there. `port`: the one this process listens on already (0: not bound
    // yet). Throws DbError when a folder on the path fails the check, another
    // process holds either (naming what holds it and what to do), the lock
    // file cannot be made or is another user's or not provably the
    // service's, or the folder is a link to nothing; nothing is changed or
    // made then.
    void take(const QString &path, int port = 0);
    // Locks the database file itself once this start has made it (take()
    // found nothing at the path). Throws DbError saying what holds it (the
    // start that made it says what it left).
    void holdFile();
    bool holdsFile() const { return m_file >= 0; }
    // Closes its descriptor of the database file (its lock on the file goes
    // with it) and keeps the lock file: a refused start that made the file
    // removes it only when no descriptor of it is open anywhere.
    void letGoOfFile();
    // Records the port this process serves on, once it is bound.
    void setPort(int port);
    // Lets go: the lock file is removed, then both are closed.
    void release();
    // Lets go as a refused start does: release(), then the folders take()
    // made are removed (those still empty).
    void abandon();
    bool isHeld() const { return m_fd >= 0; }

    // The database's path as take() checked it (checkedpath.h), links
    // resolved: every connection opens the file by it. Empty when not held.
    const QString &path() const { return m_path; }

private:
    void takeLockFile(const QString &path, int port);
    void makeFolders(const QString &path);
    void removeMadeFolders();
    void lockFile(bool mayBeAbsent);
    void publishAddress();
    // Empty when nothing is at `name` or what is there was provably left by
    // a holder of this user's, and is now removed; else why it stays.
    QString removeStaleAddressFile(const QByteArray &name) const;
    void write(const QByteArray &lines);

    int m_fd = -1; // the lock file
    int m_file = -1; // the database file
    int m_address = -1; // the address published beside it, when it could be
    int m_port = 0;
    qint64 m_written = 0;
    QString m_path;
    QByteArray m_lockFile;
    QByteArray m_addressFile;
    QStringList m_madeFolders; // by take(), the outermost first
};

// The network file system statfs's `fsType` names ("NFS", "SMB", "CIFS",
// "SMB2", "9P"), or empty for any other.
QString networkFileSystem(qint64 fsType);
// What a start says on the terminal of a database at `path` whose folder is
// on a file system of type `fsType` (empty unless a network one), or of
// the type of its folder as it is.
QString networkFileSystemNote(const QString &path, qint64 fsType);
QString networkFileSystemNote(const QString &path);

} // namespace standin
