#pragma once

// SQLite behind a small wrapper whose only way in is a statement text with
// "?" placeholders plus a list of values. Values are always bound, never
// pasted into the text, so nothing a client sends can change what a
// statement does.
//
// Each connection keeps its statements prepared: the same text is prepared
// once and reused, so routes simply pass fixed statement texts. Build texts
// only from fixed pieces (never from values), or the cache fills with
// one-off statements.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "dberror.h"
#include "madefile.h"
#include "servinglock.h"
#include "writelock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class StandinFilesTestAccess;
class QueryWatchTestAccess;

namespace standin {

class WriteLock;

// The mark every database file of the service carries in its header
// (SQLite's application id, "TSLM"); files made before it are known by
// their tables and marked when the service opens them.
constexpr quint32 kApplicationId = 0x54534C4D;

class Db
{
public:
    Db() = default;
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    enum class Mode {
        // The service's own file: made (readable by its owner only) where
        // nothing is at the path, opened when it carries the mark or, made
        // before it, the service's tables (marked by moveOver()). Anything
        // else (a folder, an empty file, a text, another program's database)
        // and a file of the service marked read-only are refused and left as
        // they were: nothing written, created or chmod-ed.
        Service,
        // Reading an existing file of the service: nothing is written or
        // created beside it (no journal, no log, no log index), whatever its
        // mode; a log holding writes without its index is refused, as SQLite
        // reads it only by making the index.
        ReadOnly,
    };

    // ":memory:" gives a private in-memory database (refused to ReadOnly).
    // Throws DbError, with a message for the user when the path is refused.
    // A file it made and could not make a database of is left where it is:
    // whether it is this start's alone to remove is DbPool's to tell.
    void open(const QString &path, Mode mode = Mode::Service);

    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement; returns the rows as column name -> value.
    // INTEGER comes back as qlonglong, REAL as double, TEXT as QString.
    // Failures throw DbError, but a write past what a factory may hold
    // (money.h's kFactoryBoundAbort) throws Refusal with the user's message.
    QList<QVariantMap> query(const QString &sql, const QVariantList &values = {});
    // The first row, or an empty map.
    QVariantMap one(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Runs one statement; returns the number of changed rows.
    qint64 exec(const QString &sql, const QVariantList &values = {});
    // Runs one statement and hands each row to `row` as it is read, so a walk
    // over a large table holds one row at a time. `row` must not run the
    // same statement text again.
    void forEach(const QString &sql, const QVariantList &values, const std::function<void(const QVariantMap &)> &row);
    // As forEach, each row's values by position (the statement's columns in
    // order, the same values query() names): no name per value, for a list
    // whose every row costs.
    void forEachByPosition(
        const QString &sql, const QVariantList &values, const std::function<void(const QVariantList &)> &row);
    // One row of forEachRow, good only inside its call: each column's value
    // without a QVariant where it is a plain integer or text.
    class RowView
    {
    public:
        explicit RowView(sqlite3_stmt *stmt)
            : m_stmt(stmt)
        {
        }
        bool isNull(int column) const;
        // True with the value when the column holds an INTEGER.
        bool integer(int column, qint64 *value) const;
        // True with SQLite's own UTF-8 bytes when the column holds TEXT.
        bool text(int column, const char **utf8, int *size) const;
        // The value as query() gives it.
        QVariant value(int column) const;

    private:
        sqlite3_stmt *m_stmt;
    };
    // As forEachByPosition, each row as SQLite holds it: for a list whose
    // every row costs and that writes its values as they are.
    void forEachRow(const QString &sql, const QVariantList &values, const std::function<void(const RowView &)> &row);
    // Rows this connection's statements have read since it was opened: how
    // far a walk has come.
    qint64 rowsRead() const { return m_rowsRead; }

    // Runs the function in a transaction; rolls back and rethrows on error.
    // Returns once the transaction has committed: a COMMIT is never ended by
    // a watch (Watch), and one that returned SQLITE_INTERRUPT with the
    // connection back in autocommit had committed before it was told (SQLite
    // may call the progress handler once more at the end of the statement);
    // one that failed with the transaction still open is rolled back here,
    // and after any other failure SQLite has rolled it back itself.
    template <typename F> void transaction(F &&f)
    {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            f();
        } catch (...) {
            // An ended write (Watch) has rolled the transaction back already.
            if (inTransaction())
                exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        try {
            exec(QStringLiteral("COMMIT"));
        } catch (const DbError &e) {
            if (!inTransaction() && e.isInterrupt())
                return;
            if (inTransaction())
                exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
    bool inTransaction() const;

    // Runs the steps that move the file over to this version (migrate())
    // in one transaction. A file made before the mark takes it inside that
    // transaction, and only once it has committed is the file made its
    // owner's only and switched to its log (WAL): steps that fail leave such
    // a file byte for byte and mode for mode as it was.
    void moveOver(const std::function<void()> &steps);

    // The schema's own code (its triggers' writes into the text indexes,
    // virtual tables) runs only on a connection that trusts the schema:
    // every connection opens trusting none (and defensive: no statement
    // writes the schema's records or a virtual table's shadow tables
    // directly). Only for a schema the migrations made (trustOwnSchema(),
    // modules.h; a pool's later connections once its first was).
    void trustSchema();
    bool trustsSchema() const { return m_trusted; }

    // While set, a statement that would change the database throws DbError:
    // read-only routes run so, and a write slipped into one is caught at once.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // Frees what the connection's page cache holds unused.
    void releaseMemory();

    // What ended a watched request's statements (Watch).
    enum class Stop {
        None,
        TimeLimit, // its time was up
        ClientGone, // the client that asked has closed its connection
        Stopping, // the service is stopping
    };
    // Bounds the statements of one request on this connection while it
    // lives: past `limitMs` of work (0: no limit), once `clientThere` says no
    // (asked every few milliseconds) or once `*stopping` is set, the running
    // statement ends (SQLite's progress handler) and throws DbError, and so
    // does every later one but the end of a transaction that wrote nothing,
    // or its rollback; stopped() says why. A COMMIT is never looked at nor
    // ended: the work it ends is done, and it may have committed already
    // when SQLite asks the handler at its end. One at a time per connection.
    class Watch
    {
    public:
        // `used`: of the time, what the request spent before its watch began.
        Watch(Db &db, int limitMs, std::function<bool()> clientThere = {}, const std::atomic<bool> *stopping = nullptr,
            std::chrono::milliseconds used = std::chrono::milliseconds(0));
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
        // False once the request is to end (its time up, its client gone,
        // the service stopping; stopped() says why): asked by a write that
        // waits for the write lock, so that it leaves the queue in time.
        bool holds();
        // When the request's time is up, and a watch of a later part of the
        // same request (a list's next piece) ending by then: a request's
        // time is one, from its start to its last byte.
        std::chrono::steady_clock::time_point deadline() const;
        void endBy(std::chrono::steady_clock::time_point deadline);

    private:
        Db &m_db;
    };
    Stop stopped() const { return m_stop; }
    // Looks at the watch between statements, as each statement does: throws
    // the same DbError once it has ended the request (or ends it now). Work
    // that builds a reply without SQLite (a loop over many rows, the reply's
    // text) calls it, so its time counts as its statements' does.
    void lookAtWatch();

    // The generation of the writes of this connection's pool
    // (WriteLock::generation); 1, never a settled one, outside a pool.
    quint64 writeGeneration() const;
    // In a transaction whose snapshot its next read fixes (none read yet).
    bool snapshotPending() const;

private:
    friend class DbPool;
    // Tests reach whenMade() through it (tests/support/standinfilestestaccess.h).
    friend class ::StandinFilesTestAccess;
    friend class ::QueryWatchTestAccess;

    // Hands each row to `row` as (names, values by position).
    void run(const QString &sql, const QVariantList &values, qint64 *changes,
        const std::function<void(sqlite3_stmt *)> &row);
    QList<QVariantMap> rows(const QString &sql, const QVariantList &values, qint64 *changes);
    sqlite3_stmt *prepared(const QString &sql);
    void finalizeAll();
    // How a file opened for the service comes by its mark.
    enum class Mark {
        Carried, // it has it (or is in memory)
        Now, // made here: marked before anything else is written
        OnMoveOver, // made before the mark: by moveOver(), with the log and the mode
    };
    void openFile(const QString &path, Mode mode, Mark mark = Mark::Carried);
    // Runs with the path of every file open() makes, as soon as it is made
    // and before its first write, the moment in which another program may
    // take the new file (a busy machine widens it): tests hand the file to
    // another program there. Unset in the service.
    static std::function<void(const QString &)> &whenMade();
    void useLog(bool markTaken);
    void takeMadeAgain();
    // How long a statement waits for a lock another connection holds (the
    // next open's, or this one's if open).
    void setBusyWait(int ms);
    static int onProgress(void *self);
    // The watches' clock: the steady clock, or a test's. And how many
    // watched requests each reason ended, for tests to wait on.
    using Clock = std::chrono::steady_clock::time_point (*)();
    static std::chrono::steady_clock::time_point watchNow();
    static std::atomic<Clock> s_watchClock;
    static std::atomic<int> s_stops[4];
    // Throws when a watch has ended this request's statements, or ends them
    // now.
    void checkWatch(const QString &sql);
    // False once the watch has ended them (m_stop says why).
    bool watchHolds();

    // A statement's wait for another connection's lock: writes of the
    // service's own come in turn (WriteLock), so only another program's last.
    static constexpr int kBusyWaitMs = 5000;

    sqlite3 *m_db = nullptr;
    int m_busyMs = kBusyWaitMs;
    bool m_made = false; // open() made the file
    MadeFile m_madeFile; // as it was made
    bool m_writtenMeanwhile = false; // another program wrote into it before its first write
    QByteArray m_madeName; // the file open() made
    bool m_ownWrites = false; // a start's own writes into the file it made: each taken again in m_madeFile
    QByteArray m_file; // the file, while its mark waits for moveOver()
    QHash<QString, sqlite3_stmt *> m_statements;
    bool m_readOnly = false;
    bool m_trusted = false;
    qint64 m_rowsRead = 0;
    const WriteLock *m_writes = nullptr;
    // The request's watch (Watch); read by the progress handler, on the
    // thread that runs the statement.
    bool m_watched = false;
    bool m_committing = false; // a COMMIT runs: the watch lets it be
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_nextClientCheck;
    std::function<bool()> m_clientThere;
    const std::atomic<bool> *m_stopping = nullptr;
    Stop m_stop = Stop::None;
    int m_limitMs = 0;
    // Steps of a statement between looks at its watch, and the time between
    // asking whether its client is still there.
    static constexpr int kProgressSteps = 4000;
    static constexpr int kClientCheckMs = 5;
};

// Connections to one database for the server's worker threads. A request
// leases a connection of its own, so reads run side by side (the file is in
// WAL mode); writes take the one write lock, which keeps them in turn
// without SQLite's busy waiting. An in-memory database is one connection,
// shared in turn.
class DbPool
{
public:
    DbPool() = default;
    ~DbPool();
    DbPool(const DbPool &) = delete;
    DbPool &operator=(const DbPool &) = delete;

    // Opens the first connection and readies the database with `prepare`
    // (the migrations), or throws DbError. A file is first taken for this
    // process (ServingLock), before it is touched: a file another process
    // serves is refused, unchanged, and so is one another program holds
    // locked through SQLite (a write transaction, say) after a moment's wait.
    // A refused start removes what it made as far as it is provably its own
    // alone (abandon()), and its refusal says what it left.
    // `port`: the one the service has bound already (0: not bound yet), named
    // to a start refused beside it.
    void open(const QString &path, int port = 0, const std::function<void(Db &)> &prepare = {});
    // Closes every connection and lets the file go as a start refused after
    // open() does: its lock file and the folders it needed (those still
    // empty) are removed; the database file, if this start made it, with the
    // files beside it that were not there before, only while it is this
    // start's alone (removeMadeFile: unchanged, and open nowhere). What it
    // left of a file it made: "nothing was made", or which file is left and
    // why; empty when it made no file.
    QString abandon();
    // The port the service has bound, for a start refused beside it.
    void setServingPort(int port) { m_serving.setPort(port); }

    class Lease
    {
    public:
        Lease(DbPool *pool, Db *db)
            : m_pool(pool)
            , m_db(db)
        {
        }
        Lease(Lease &&other) noexcept
            : m_pool(other.m_pool)
            , m_db(other.m_db)
        {
            other.m_db = nullptr;
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        Db &db() { return *m_db; }

    private:
        DbPool *m_pool;
        Db *m_db;
    };

    // A connection no other thread uses until the lease ends.
    Lease acquire();

    // An in-memory database: one connection, shared in turn.
    bool sharesOneConnection() const { return m_single; }

    // Held around every transaction that writes; taken after a lease.
    WriteLock &writeLock() { return m_writeLock; }

    // Set once the service stops: watched statements end (Db::Watch).
    const std::atomic<bool> *stopping() const { return &m_stopping; }
    void stopQueries()
    {
        m_stopping = true;
        m_writeLock.wake();
    }

    // Gives back the page caches of the connections nobody holds (after a
    // burst of reads, when the service is idle).
    void releaseIdleMemory();

private:
    void release(Db *db);

    ServingLock m_serving; // first made, last gone: held while any connection is open
    QString m_path; // the file the lock checked (links resolved once): every connection opens it so
    QStringList m_made; // the files this start made, removed if it is refused and they are its alone
    MadeFile m_madeFile; // the database file, when this start made it
    bool m_single = true;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Db>> m_all;
    std::vector<Db *> m_free;
    WriteLock m_writeLock;
    std::atomic<bool> m_stopping { false };
    bool m_trusted = false; // the first connection found the schema the migrations' own
};

} // namespace standin
