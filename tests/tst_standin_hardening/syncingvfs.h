/*
 * Puts a counting layer between SQLite and its default file layer. The constructor registers a
 * copy of the default layer whose open places a small record in front of each real file, and the
 * method tables then pass every file call on to that real file. Only a sync does more: it adds to
 * one of two counts first. The real layer and the counts are static, so one instance may live at a
 * time, and its connections must be closed before it ends.
 */
#pragma once

// SQLite's default file layer with a count of the syncs to disk asked of
// each kind of file, made the default while it lives: every connection
// opened meanwhile goes through it. Declare it before what opens the
// connections, so it outlives them.

#include <sqlite3.h>

#include <array>
#include <atomic>

class SyncingVfs
{
public:
    SyncingVfs()
    {
        s_real = sqlite3_vfs_find(nullptr);
        // Copying keeps the real layer's other entries, such as deleting files or telling the
        // time, so only opening needs replacing.
        m_vfs = *s_real;
        m_vfs.zName = "tess-syncing";
        // SQLite allocates this many bytes per open file: the record, then the real layer's own.
        // With a record of 24 bytes and a real size of 120, it is 144.
        m_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        m_vfs.xOpen = &open;
        m_vfs.pNext = nullptr;
        s_logSyncs = 0;
        s_otherSyncs = 0;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncingVfs()
    {
        sqlite3_vfs_unregister(&m_vfs);
        // Registering a layer already in the list only makes it the default again.
        sqlite3_vfs_register(s_real, 1);
    }
    // SQLite keeps the address of m_vfs, so the object must stay where it was made.
    SyncingVfs(const SyncingVfs &) = delete;
    SyncingVfs &operator=(const SyncingVfs &) = delete;

    // Syncs of write-ahead logs, and of every other file.
    static int logSyncs() { return s_logSyncs; }
    static int otherSyncs() { return s_otherSyncs; }

private:
    struct File
    {
        // Must come first: SQLite's pointer to this member is cast back to the whole record.
        sqlite3_file base;
        sqlite3_file *real;
        bool log;
    };
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

    static int open(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        File *file = reinterpret_cast<File *>(f);
        // The real file begins just past the record, in the room added to szOsFile.
        file->real = reinterpret_cast<sqlite3_file *>(file + 1);
        file->log = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = s_real->xOpen(s_real, name, file->real, flags, outFlags);
        // SQLite closes a file whose methods are set, even after a failed open, so null has to
        // stay null here.
        file->base.pMethods = file->real->pMethods ? methods(file->real->pMethods->iVersion) : nullptr;
        return rc;
    }

    // One table per version of the real file's methods, made once.
    static const sqlite3_io_methods *methods(int version)
    {
        static const std::array<sqlite3_io_methods, 4> tables { forwarding(0), forwarding(1), forwarding(2),
            forwarding(3) };
        // The version is the index, so it must be 0 to 3. Files keep this pointer, hence the
        // static tables.
        return &tables[size_t(version)];
    }
    static sqlite3_io_methods forwarding(int version)
    {
        sqlite3_io_methods io {};
        // SQLite calls the shared memory methods only from version 2 and xFetch and xUnfetch from
        // 3, so entries the real file lacks are never reached.
        io.iVersion = version;
        io.xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); };
        io.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xRead(real(f), b, n, at);
        };
        io.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xWrite(real(f), b, n, at);
        };
        io.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
        io.xSync = [](sqlite3_file *f, int flags) {
            // Counted before the real sync runs, so a failed one counts too.
            ++(reinterpret_cast<File *>(f)->log ? s_logSyncs : s_otherSyncs);
            return real(f)->pMethods->xSync(real(f), flags);
        };
        io.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); };
        io.xLock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); };
        io.xUnlock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
        io.xCheckReservedLock
            = [](sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
        io.xFileControl
            = [](sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
        io.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
        io.xDeviceCharacteristics = [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        io.xShmMap = [](sqlite3_file *f, int region, int size, int extend, void volatile **p) {
            return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
        };
        io.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        io.xShmBarrier = [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); };
        io.xShmUnmap = [](sqlite3_file *f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); };
        io.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **p) {
            return real(f)->pMethods->xFetch(real(f), at, n, p);
        };
        io.xUnfetch
            = [](sqlite3_file *f, sqlite3_int64 at, void *p) { return real(f)->pMethods->xUnfetch(real(f), at, p); };
        return io;
    }

    sqlite3_vfs m_vfs {};
    static inline sqlite3_vfs *s_real = nullptr;
    // Atomic, as connections on several threads may sync at once.
    static inline std::atomic<int> s_logSyncs { 0 };
    static inline std::atomic<int> s_otherSyncs { 0 };
};
