#include "db.h"

#include "input.h"
#include "lockholders.h"
#include "money.h"
#include "textsearch.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// Statement texts in error messages are cut short: a failure is logged in
// one line of bounded length, never a whole (possibly huge) statement.
QString shortSql(const QString &sql)
{
    QString s = sql.simplified();
    if (s.size() > 80)
        s = s.left(80) + QStringLiteral("...");
    return s;
}

// The database holds password hashes and session tokens: owner only, the
// WAL files included (SQLite gives those the mode of the database file).
// Only for a file the service made or knows as its own, and only each name
// that is a plain file of this user's of one name: the mode is changed
// through the file itself (a descriptor of the name, never following a
// link), not through its path. The descriptor is one of those that holds
// no lock (O_PATH): closing any other would drop SQLite's locks on the file.
void makePrivate(const QByteArray &file)
{
    for (const char *suffix : { "", "-wal", "-shm", "-journal" }) {
        const int fd = ::open((file + suffix).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
            && (st.st_mode & 07777) != 0600)
            ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), 0600);
        ::close(fd);
    }
}

[[noreturn]] void refuse(const QString &path, const QString &what, const QString &instead = QString())
{
    throw DbError(QStringLiteral("%1 %2; it is left as it was. %3")
                      .arg(path, what,
                          instead.isEmpty() ? QStringLiteral("Name a database file of this service, or a path where "
                                                             "nothing is yet: the service makes its database there")
                                            : instead)
                      .toStdString());
}

QString stopName(Db::Stop stop)
{
    switch (stop) {
    case Db::Stop::TimeLimit:
        return QStringLiteral("time limit");
    case Db::Stop::ClientGone:
        return QStringLiteral("client gone");
    case Db::Stop::Stopping:
        return QStringLiteral("service stopping");
    case Db::Stop::None:
        break;
    }
    return QStringLiteral("not ended");
}

// What is at a path, found by stat() and the first bytes of the file: no
// write, no lock, no file made.
struct Found
{
    enum Kind { Nothing, Marked, Unmarked } kind = Nothing;
    mode_t mode = 0;
};

Found examine(const QString &path, const QByteArray &file)
{
    struct stat st = {};
    if (::stat(file.constData(), &st) != 0) {
        const int error = errno;
        struct stat link = {};
        if (error == ENOENT && ::lstat(file.constData(), &link) == 0)
            refuse(path, QStringLiteral("is a link to nothing"));
        if (error == ENOENT)
            return {};
        throw DbError(QStringLiteral("cannot open %1: %2").arg(path, systemError(error)).toStdString());
    }
    if (S_ISDIR(st.st_mode))
        refuse(path, QStringLiteral("is a folder, not a database file"));
    if (!S_ISREG(st.st_mode))
        refuse(path, QStringLiteral("is not a plain file"));
    // An empty file may be any program's (a lock, a log just begun): only a
    // path where nothing is makes a new database.
    if (st.st_size == 0)
        refuse(path, QStringLiteral("is an empty file, not a database of this service"));
    unsigned char header[100] = {};
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw DbError(QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)).toStdString());
    ssize_t got = 0;
    while (got < ssize_t(sizeof header)) {
        const ssize_t n = ::pread(fd, header + got, sizeof header - got, got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got < ssize_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        refuse(path, QStringLiteral("is not a database of this service (no SQLite database)"));
    const quint32 id = qFromBigEndian<quint32>(header + 68);
    if (id != 0 && id != kApplicationId)
        refuse(path,
            QStringLiteral("is another program's SQLite database (application id 0x%1), not this service's")
                .arg(id, 8, 16, QLatin1Char('0')));
    return { id == kApplicationId ? Found::Marked : Found::Unmarked, st.st_mode };
}

// What SQLite makes and uses beside a database under fixed names (its log,
// the log's index, its journal): nothing, or a plain file of this user's
// of one name, before it opens the file. Another user's there would be the
// database's log or journal, written by this service and read by that user;
// a link would have SQLite write, and the service chmod, what it names.
void checkBeside(const QString &path, bool there)
{
    for (const char *suffix : { "-wal", "-shm", "-journal" }) {
        const QString name = path + QLatin1String(suffix);
        const QString what = suffix == QByteArrayLiteral("-wal") ? QStringLiteral("its log")
            : suffix == QByteArrayLiteral("-shm")                ? QStringLiteral("its log's index")
                                                                 : QStringLiteral("its journal");
        struct stat st = {};
        QString why;
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            why = QStringLiteral("cannot be examined (%1)").arg(systemError(errno));
        } else if (S_ISLNK(st.st_mode)) {
            char text[4096];
            const ssize_t n = ::readlink(QFile::encodeName(name).constData(), text, sizeof text - 1);
            why = QStringLiteral("is a link (to %1)")
                      .arg(n > 0 ? QFile::decodeName(QByteArray(text, int(n))) : QString());
        } else if (!S_ISREG(st.st_mode)) {
            why = QStringLiteral("is not a plain file");
        } else if (st.st_uid != ::geteuid()) {
            why = QStringLiteral("belongs to user %1").arg(userName(st.st_uid));
        } else if (st.st_nlink != 1) {
            why = QStringLiteral("has another name too (a hard link)");
        }
        if (why.isEmpty())
            continue;
        throw DbError(QStringLiteral("cannot open %1: %2 beside it, where SQLite keeps %3, %4, not a file of this "
                                     "service's: through it another user could read or change what the database "
                                     "holds; %5. Remove that file (after finding out who made it), or start the "
                                     "service with another --db")
                          .arg(path, name, what, why,
                              there ? QStringLiteral("both are left as they were")
                                    : QStringLiteral("it is left as it was and nothing was made"))
                          .toStdString());
    }
}

constexpr int kMaxCachedStatements = 256;

// A start's wait for a lock another program holds on the file.
constexpr int kStartBusyWaitMs = 1000;

// Once per process, before SQLite starts (its first open starts it). Its
// memory statistics, which nothing here reads, take one process-wide lock
// around every allocation and free of every connection: replies built side
// by side on their own connections queued there (a GROUP BY or DISTINCT
// over an order's bundles allocates per row in its sorter), and the
// processor time of a read of a large order grew fourfold with eight
// readers. Refused, and harmless, where SQLite was started already (by
// another part of a test program).
void configureSqlite()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

Db::~Db()
{
    close();
}

std::function<void(const QString &)> &Db::whenMade()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void Db::open(const QString &path, Mode mode)
{
    close();
    m_made = false;
    m_madeFile = MadeFile();
    m_writtenMeanwhile = false;
    const bool memory = path == QLatin1String(":memory:");
    if (memory) {
        if (mode == Mode::ReadOnly)
            throw DbError(":memory: holds no database to read: name a database file");
        openFile(path, mode);
        return;
    }
    const QByteArray file = path.toUtf8();
    const Found found = examine(path, file);
    if (mode == Mode::Service)
        checkBeside(path, found.kind != Found::Nothing);
    if (found.kind == Found::Nothing) {
        if (mode == Mode::ReadOnly)
            throw DbError(QStringLiteral("no database at %1").arg(path).toStdString());
        // Made here, owner only from its first byte. A start refused later
        // removes it only while it is still as made here and open nowhere
        // (DbPool::abandon): another program may have taken it meanwhile.
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw DbError(QStringLiteral("cannot make %1: %2").arg(path, systemError(errno)).toStdString());
        struct stat st = {};
        if (::fstat(fd, &st) == 0)
            m_madeFile.take(st);
        ::close(fd);
        m_made = true;
        m_madeName = file;
        try {
            if (whenMade())
                whenMade()(path);
            openFile(path, mode, Mark::Now);
        } catch (...) {
            close();
            throw;
        }
        return;
    }
    if (mode == Mode::ReadOnly) {
        const QFileInfo log(path + QStringLiteral("-wal"));
        if (log.exists() && log.size() > 0 && !QFileInfo::exists(path + QStringLiteral("-shm")))
            refuse(path,
                QStringLiteral("cannot be read without making a file beside it: its log %1-wal holds writes not yet "
                               "in the file, and the log's index %1-shm, which SQLite makes to read it, is not there")
                    .arg(path),
                QStringLiteral("Start the service on it once and stop it (the log then goes into the file), then "
                               "check it"));
    }
    if (found.kind == Found::Unmarked) {
        // Made before the mark: known by the service's own tables, read
        // without writing anything.
        bool ours = false;
        {
            Db probe;
            try {
                probe.openFile(path, Mode::ReadOnly);
                ours = probe.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name"
                                                   " IN ('schema_migrations', 'standin_meta', 'sessions',"
                                                   " 'request_replay')"))
                            .toLongLong()
                        == 4
                    && probe.scalar(QStringLiteral("SELECT COUNT(*) FROM schema_migrations WHERE module = 'core'"))
                            .toLongLong()
                        == 1;
            } catch (const DbError &) {
                ours = false; // no database SQLite reads, or tables of those names with other columns
            }
        }
        if (!ours)
            refuse(path, QStringLiteral("is an SQLite database without this service's tables, not this service's"));
    }
    if (mode == Mode::Service) {
        if (!(found.mode & S_IWUSR) || ::access(file.constData(), W_OK) != 0)
            refuse(path, QStringLiteral("is a database of this service that is read-only"),
                QStringLiteral("Check it with --check, or start the service on a writable copy"));
        // A file made before the mark stays as it is until it has moved
        // over whole (moveOver()).
        if (found.kind == Found::Unmarked) {
            openFile(path, mode, Mark::OnMoveOver);
            m_file = file;
            return;
        }
        makePrivate(file);
    }
    openFile(path, mode);
}

void Db::moveOver(const std::function<void()> &steps)
{
    const bool marking = !m_file.isEmpty();
    transaction([&] {
        if (marking)
            exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        steps();
    });
    if (marking) {
        makePrivate(m_file);
        m_file.clear();
        useLog(true);
    }
}

void Db::openFile(const QString &path, Mode mode, Mark mark)
{
    configureSqlite();
    const bool memory = path == QLatin1String(":memory:");
    int rc = SQLITE_OK;
    if (mode == Mode::ReadOnly) {
        // A file in use by a service (its log and the log's index beside
        // it) is read through that log under SQLite's locks; any other is
        // read as it lies, so that SQLite makes no log or index beside it
        // (open() refuses a log holding writes without its index; the probe
        // of a file made before the mark only names its tables).
        const bool logBeside
            = QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo::exists(path + QStringLiteral("-shm"));
        const QByteArray uri = QByteArrayLiteral("file:")
            + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/")
            + (logBeside ? QByteArrayLiteral("?mode=ro") : QByteArrayLiteral("?mode=ro&immutable=1"));
        rc = sqlite3_open_v2(
            uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        // The file is there already (examined, or made by open()).
        rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
            SQLITE_OPEN_READWRITE | (memory ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        throw DbError(QStringLiteral("cannot open %1: %2").arg(path, msg).toStdString());
    }
    sqlite3_busy_timeout(m_db, m_busyMs);
    // A watched request's statements end where they stand (Watch): the
    // handler runs every few thousand steps of a statement.
    sqlite3_progress_handler(m_db, kProgressSteps, &Db::onProgress, this);
    // The amount triggers of the registrations table call the money rule:
    // without it no registration could be written.
    rc = registerMoneyFunctions(m_db);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw DbError(QStringLiteral("cannot open %1: the amount functions could not be registered: %2")
                          .arg(path, msg)
                          .toStdString());
    }
    // The registration searches look for words with has_text.
    rc = registerTextFunctions(m_db);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw DbError(QStringLiteral("cannot open %1: the search functions could not be registered: %2")
                          .arg(path, msg)
                          .toStdString());
    }
    // The file's schema is not trusted until it is found to be the one the
    // migrations made (trustSchema()), whatever this SQLite was built to
    // trust: until then its triggers and views may use no virtual table and
    // only innocuous functions. And no statement writes the schema's records
    // or corrupts the file by ordinary SQL.
    m_trusted = false;
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK
        || sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        throw DbError(QStringLiteral("cannot open %1: its schema could not be set untrusted: %2")
                          .arg(path, msg)
                          .toStdString());
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (mode == Mode::ReadOnly) {
        // A walk over the whole file (the amount check's sums by factory)
        // sorts more than memory should hold: past the cache its sorter
        // spills to SQLite's unnamed temporary files, never beside the file.
        exec(QStringLiteral("PRAGMA cache_size = -16000"));
        m_readOnly = true;
        return;
    }
    // The mark goes in before the log is switched on: a new file holds it in
    // its header from its first write. That write first makes sure, holding
    // the file's write lock, that the file is still as open() made it:
    // another program may have made a database of its own in it as it
    // appeared.
    if (mark == Mark::Now) {
        try {
            exec(QStringLiteral("BEGIN IMMEDIATE"));
            struct stat st = {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !madeFileChange(st, &m_madeFile).isEmpty()) {
                m_writtenMeanwhile = true;
                throw DbError(
                    QStringLiteral("another program wrote into %1 as this start made it").arg(path).toStdString());
            }
            // From here on what changes the file is this start's own.
            m_ownWrites = true;
            exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            if (!sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // A file made before the mark keeps its journal until it has moved over.
    if (!memory && mark != Mark::OnMoveOver)
        useLog(false);
}

void Db::useLog(bool markTaken)
{
    query(QStringLiteral("PRAGMA journal_mode = WAL"));
    // A save answered done is on disk: each commit syncs the log, so a power
    // cut or a crash of the machine cannot take it (NORMAL syncs only at a
    // checkpoint, safe against a crash of the service alone).
    exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // Room for the order list's indexes of a large factory.
    exec(QStringLiteral("PRAGMA cache_size = -16000"));
    exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // A file in WAL mode already took its mark in the log: into the file
    // with it, where the next open looks for it.
    if (markTaken)
        query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void Db::trustSchema()
{
    // The text indexes are virtual tables, kept by the schema's triggers.
    exec(QStringLiteral("PRAGMA trusted_schema = ON"));
    m_trusted = true;
}

void Db::takeMadeAgain()
{
    // Only the file it made: another at that name is not its own.
    struct stat st = {};
    if (::stat(m_madeName.constData(), &st) == 0 && quint64(st.st_dev) == m_madeFile.device
        && quint64(st.st_ino) == m_madeFile.inode)
        m_madeFile.take(st);
}

void Db::setBusyWait(int ms)
{
    m_busyMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void Db::close()
{
    m_file.clear();
    m_trusted = false;
    finalizeAll();
    // A refused start's file goes as its writes left it: not checkpointed on
    // the way out (the log beside it goes with it).
    if (m_db && m_ownWrites)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_ownWrites = false;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Db::finalizeAll()
{
    for (sqlite3_stmt *stmt : qAsConst(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
}

sqlite3_stmt *Db::prepared(const QString &sql)
{
    if (sqlite3_stmt *stmt = m_statements.value(sql)) {
        // Reset now, it would end the walk that is reading it.
        if (sqlite3_stmt_busy(stmt))
            throw DbError(
                QStringLiteral("statement run again inside its own walk: %1").arg(shortSql(sql)).toStdString());
        return stmt;
    }
    if (m_statements.size() >= kMaxCachedStatements)
        finalizeAll();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), text.size(), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        const QString cause = QString::fromUtf8(sqlite3_errmsg(m_db));
        throw DbError(QStringLiteral("prepare failed: %1 in: %2").arg(cause, shortSql(sql)).toStdString(), cause, rc);
    }
    if (!stmt) // only blanks or a comment
        throw DbError(QStringLiteral("empty statement: %1").arg(shortSql(sql)).toStdString());
    m_statements.insert(sql, stmt);
    return stmt;
}

QList<QVariantMap> Db::query(const QString &sql, const QVariantList &values)
{
    return rows(sql, values, nullptr);
}

QVariantMap Db::one(const QString &sql, const QVariantList &values)
{
    const QList<QVariantMap> found = rows(sql, values, nullptr);
    return found.isEmpty() ? QVariantMap() : found.first();
}

QVariant Db::scalar(const QString &sql, const QVariantList &values)
{
    const QList<QVariantMap> found = rows(sql, values, nullptr);
    if (found.isEmpty() || found.first().isEmpty())
        return QVariant();
    return found.first().first();
}

namespace {

// INTEGER as qlonglong, REAL as double, TEXT as QString, BLOB as QByteArray.
QVariant valueOf(sqlite3_stmt *stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return static_cast<qlonglong>(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
    default:
        return QVariant();
    }
}

// The current row's values by position.
QVariantList valuesOf(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row.append(valueOf(stmt, c));
    return row;
}

// A row's values by its columns' names.
QVariantMap named(sqlite3_stmt *stmt, const QVariantList &row)
{
    QVariantMap map;
    for (int c = 0; c < row.size(); ++c)
        map.insert(QString::fromUtf8(sqlite3_column_name(stmt, c)), row.at(c));
    return map;
}

} // namespace

qint64 Db::exec(const QString &sql, const QVariantList &values)
{
    qint64 changes = 0;
    rows(sql, values, &changes);
    return changes;
}

void Db::forEach(const QString &sql, const QVariantList &values, const std::function<void(const QVariantMap &)> &row)
{
    run(sql, values, nullptr, [&row](sqlite3_stmt *stmt) { row(named(stmt, valuesOf(stmt))); });
}

void Db::forEachByPosition(
    const QString &sql, const QVariantList &values, const std::function<void(const QVariantList &)> &row)
{
    run(sql, values, nullptr, [&row](sqlite3_stmt *stmt) { row(valuesOf(stmt)); });
}

void Db::forEachRow(const QString &sql, const QVariantList &values, const std::function<void(const RowView &)> &row)
{
    run(sql, values, nullptr, [&row](sqlite3_stmt *stmt) { row(RowView(stmt)); });
}

bool Db::RowView::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool Db::RowView::integer(int column, qint64 *value) const
{
    if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER)
        return false;
    *value = sqlite3_column_int64(m_stmt, column);
    return true;
}

bool Db::RowView::text(int column, const char **utf8, int *size) const
{
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return false;
    *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    *size = sqlite3_column_bytes(m_stmt, column);
    return true;
}

QVariant Db::RowView::value(int column) const
{
    return valueOf(m_stmt, column);
}

QList<QVariantMap> Db::rows(const QString &sql, const QVariantList &values, qint64 *changes)
{
    QList<QVariantMap> found;
    run(sql, values, changes, [&found](sqlite3_stmt *stmt) { found << named(stmt, valuesOf(stmt)); });
    return found;
}

void Db::run(const QString &sql, const QVariantList &values, qint64 *changes,
    const std::function<void(sqlite3_stmt *)> &take)
{
    if (!m_db)
        throw DbError("database not open");
    sqlite3_stmt *stmt = prepared(sql);
    // What a start's own statement did to the file it made is its own, once
    // the statement is reset (below), whatever it did.
    struct OwnWrite
    {
        Db *db;
        ~OwnWrite()
        {
            if (db)
                db->takeMadeAgain();
        }
    } ownWrite { m_ownWrites ? this : nullptr };
    // Back to its unbound start whatever happens below, ready for next time.
    struct Resetter
    {
        sqlite3_stmt *s;
        ~Resetter()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } resetter { stmt };

    checkWatch(sql);
    // A COMMIT runs to its end whatever the watch finds meanwhile (Watch).
    struct Committing
    {
        bool &flag;
        ~Committing() { flag = false; }
    } committing { m_committing };
    m_committing = sql == QLatin1String("COMMIT");
    if (m_readOnly && !sqlite3_stmt_readonly(stmt))
        throw DbError(QStringLiteral("write in a read-only request: %1").arg(shortSql(sql)).toStdString());

    if (sqlite3_bind_parameter_count(stmt) != values.size())
        throw DbError(QStringLiteral("wrong number of values for: %1").arg(shortSql(sql)).toStdString());

    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        const int idx = i + 1;
        int rc = SQLITE_OK;
        // A null QString is still a text (empty); only QVariant() means NULL.
        const bool isText = v.type() == QVariant::String || v.type() == QVariant::ByteArray;
        if (!v.isValid() || (v.isNull() && !isText)) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (static_cast<QMetaType::Type>(v.type())) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, idx, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, idx, s.constData(), s.size(), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DbError(QStringLiteral("bind failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
    }

    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            if (m_stop != Stop::None)
                throw DbError(QStringLiteral("ended (%1) in: %2").arg(stopName(m_stop), shortSql(sql)).toStdString(),
                    QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
            // A write past what a factory may hold is the caller's to hear.
            if (qstrcmp(sqlite3_errmsg(m_db), kFactoryBoundAbort) == 0)
                throw Refusal(factoryBoundRefusal());
            const QString cause = QString::fromUtf8(sqlite3_errmsg(m_db));
            throw DbError(QStringLiteral("step failed: %1 in: %2").arg(cause, shortSql(sql)).toStdString(), cause, rc);
        }
        ++m_rowsRead;
        take(stmt);
    }
    if (changes)
        *changes = sqlite3_changes(m_db);
}

DbPool::~DbPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.clear();
    m_all.clear();
}

void DbPool::open(const QString &path, int port, const std::function<void(Db &)> &prepare)
{
    m_path = path;
    m_single = path == QLatin1String(":memory:");
    m_trusted = false;
    m_made.clear();
    m_madeFile = MadeFile();
    auto first = std::make_unique<Db>();
    if (m_single) {
        first->open(path);
        if (prepare)
            prepare(*first);
    } else {
        // What is not there before this start and would be its own if it
        // makes the file: removed again if it is refused, as far as it is
        // its alone.
        QStringList absent;
        const auto keepMade = [&] {
            if (first->m_made) {
                m_made = absent;
                m_madeFile = first->m_madeFile;
            }
        };
        bool holding = false;
        try {
            m_serving.take(path, port);
            // The file it checked, its links resolved once: every connection
            // opens it by that path, never again through a link or folder
            // another user might change meanwhile.
            m_path = m_serving.path();
            for (const char *suffix : { "-wal", "-shm", "-journal" }) {
                struct stat st = {};
                const QString name = m_path + QLatin1String(suffix);
                if (::lstat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT)
                    absent << name;
            }
            // Another program holding the file in a write transaction would
            // have every statement wait its whole busy time: the start waits
            // a moment (a write of that program's ends in it), then is refused.
            first->setBusyWait(kStartBusyWaitMs);
            first->open(m_path);
            keepMade();
            // A file made just now is locked as soon as it is there.
            holding = true;
            m_serving.holdFile();
            holding = false;
            if (prepare)
                prepare(*first);
            m_trusted = first->trustsSchema();
            first->setBusyWait(Db::kBusyWaitMs);
            // Started: nothing is removed any more.
            first->m_ownWrites = false;
            first->m_madeFile = MadeFile();
        } catch (const DbError &e) {
            keepMade();
            const bool made = first->m_made;
            // Who holds it, read while this start still has the file open.
            bool writer = false;
            const QString holder = e.isBusy() ? busyHolder(m_path, &writer) : QString();
            const QString cause = !holder.isEmpty() ? holder
                : holding || first->m_writtenMeanwhile
                ? QString::fromStdString(e.what())
                : QStringLiteral("%1 cannot be made a database of this service: %2")
                      .arg(m_path, e.cause().isEmpty() ? QString::fromStdString(e.what()) : e.cause());
            first.reset();
            if (!made) {
                abandon();
                if (!holder.isEmpty())
                    throw DbError(busyRefusal(m_path, holder, writer).toStdString());
                throw;
            }
            const QString left = abandon();
            // What it left and, while it left the file to another program,
            // to start elsewhere.
            QString then = QStringLiteral("Start this one with another --db");
            if (left == QLatin1String("nothing was made") && !holder.isEmpty())
                then = writer ? QStringLiteral("End that program's transaction (or the program) before starting this "
                                               "one, or start this one with another --db")
                              : QStringLiteral("End what that program does with it (or the program) before starting "
                                               "this one, or start this one with another --db");
            else if (left == QLatin1String("nothing was made"))
                then.clear();
            throw DbError(QStringLiteral("%1; %2%3")
                              .arg(cause, left, then.isEmpty() ? QString() : QStringLiteral(". ") + then)
                              .toStdString());
        } catch (...) {
            keepMade();
            first.reset();
            abandon();
            throw;
        }
    }
    first->m_writes = &m_writeLock;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(first.get());
    m_all.push_back(std::move(first));
}

QString DbPool::abandon()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.clear();
        m_all.clear();
    }
    QString left;
    if (m_madeFile.isSet()) {
        // Every descriptor of this start's closed (the connections above and
        // its lock on the file), its lock file still held: the file goes only
        // while it is as made and open nowhere, and with it what the last
        // connection closed did not take away beside it (what a crash of
        // SQLite's would leave), only while open nowhere too.
        m_serving.letGoOfFile();
        const QString why = removeMadeFile(m_path, &m_madeFile);
        QStringList kept;
        if (why.isEmpty()) {
            for (const QString &name : qAsConst(m_made)) {
                const QString besideWhy = removeMadeFile(name);
                if (!besideWhy.isEmpty())
                    kept << QStringLiteral("%1, made meanwhile, is left as it is: %2").arg(name, besideWhy);
            }
        } else {
            kept << QStringLiteral("%1, which this start made, is left as it is: %2").arg(m_path, why);
        }
        left = kept.isEmpty() ? QStringLiteral("nothing was made") : kept.join(QStringLiteral("; "));
    }
    m_made.clear();
    m_madeFile = MadeFile();
    m_serving.abandon();
    return left;
}

DbPool::Lease DbPool::acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_all.empty())
        throw DbError("database not open");
    if (m_single)
        m_freed.wait(lock, [this] { return !m_free.empty(); });
    if (!m_free.empty()) {
        Db *db = m_free.back();
        m_free.pop_back();
        return Lease(this, db);
    }
    // Opened outside the pool's lock: opening a file takes a while. The
    // first connection examined the file; another look would open and close
    // it outside SQLite, and closing any descriptor of a file drops every
    // record lock this process holds on it, the other connections' SQLite
    // locks included.
    lock.unlock();
    auto db = std::make_unique<Db>();
    db->openFile(m_path, Db::Mode::Service);
    if (m_trusted)
        db->trustSchema();
    db->m_writes = &m_writeLock;
    Db *raw = db.get();
    lock.lock();
    m_all.push_back(std::move(db));
    return Lease(this, raw);
}

void DbPool::release(Db *db)
{
    db->setReadOnly(false);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(db);
    }
    m_freed.notify_one();
}

void Db::releaseMemory()
{
    if (m_db)
        sqlite3_db_release_memory(m_db);
}

quint64 Db::writeGeneration() const
{
    return m_writes ? m_writes->generation() : 1;
}

bool Db::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

std::atomic<Db::Clock> Db::s_watchClock { nullptr };
std::atomic<int> Db::s_stops[4] {};

std::chrono::steady_clock::time_point Db::watchNow()
{
    const Clock clock = s_watchClock.load();
    return clock ? clock() : std::chrono::steady_clock::now();
}

Db::Watch::Watch(
    Db &db, int limitMs, std::function<bool()> clientThere, const std::atomic<bool> *stopping, std::chrono::milliseconds used)
    : m_db(db)
{
    m_db.m_clientThere = std::move(clientThere);
    m_db.m_stopping = stopping;
    m_db.m_stop = Stop::None;
    m_db.m_watched = true;
    const auto now = watchNow();
    m_db.m_deadline = limitMs > 0 ? now + std::chrono::milliseconds(limitMs) - used
                                  : std::chrono::steady_clock::time_point::max();
    m_db.m_limitMs = limitMs;
    m_db.m_nextClientCheck = now;
}

Db::Watch::~Watch()
{
    m_db.m_watched = false;
    m_db.m_clientThere = nullptr;
    m_db.m_stopping = nullptr;
    m_db.m_stop = Stop::None;
}

bool Db::Watch::holds()
{
    return m_db.watchHolds();
}

std::chrono::steady_clock::time_point Db::Watch::deadline() const
{
    return m_db.m_deadline;
}

void Db::Watch::endBy(std::chrono::steady_clock::time_point deadline)
{
    m_db.m_deadline = std::min(m_db.m_deadline, deadline);
}

void Db::lookAtWatch()
{
    if (m_watched && !watchHolds())
        throw DbError(QStringLiteral("ended (%1) between statements").arg(stopName(m_stop)).toStdString(), QString(),
            SQLITE_INTERRUPT);
}

int Db::onProgress(void *self)
{
    Db *db = static_cast<Db *>(self);
    return db->m_watched && !db->m_committing && !db->watchHolds() ? 1 : 0;
}

bool Db::watchHolds()
{
    if (m_stop != Stop::None)
        return false;
    const auto stop = [this](Stop why) {
        m_stop = why;
        ++s_stops[int(why)];
        return false;
    };
    const auto now = watchNow();
    if (m_stopping && m_stopping->load(std::memory_order_relaxed))
        return stop(Stop::Stopping);
    if (now >= m_deadline)
        return stop(Stop::TimeLimit);
    // The client is asked now and then: a poll() is a system call.
    if (m_clientThere && now >= m_nextClientCheck) {
        m_nextClientCheck = now + std::chrono::milliseconds(kClientCheckMs);
        if (!m_clientThere())
            return stop(Stop::ClientGone);
    }
    return true;
}

void Db::checkWatch(const QString &sql)
{
    if (!m_watched)
        return;
    // What ends the transaction still runs: a rollback, or the end of one
    // that wrote nothing (a read's snapshot), so the connection goes back
    // to the pool clean. A write's COMMIT is not looked at: its work is
    // done. Only one whose request was ended already is refused (the
    // transaction is then rolled back).
    if (sql.startsWith(QLatin1String("ROLLBACK"))
        || (sql == QLatin1String("COMMIT")
            && (m_stop == Stop::None || sqlite3_txn_state(m_db, nullptr) != SQLITE_TXN_WRITE)))
        return;
    // Looked at before each statement too: a request of many small ones
    // never runs one long enough for the progress handler.
    if (!watchHolds())
        throw DbError(QStringLiteral("ended (%1) before: %2").arg(stopName(m_stop), shortSql(sql)).toStdString(),
            QString(), SQLITE_INTERRUPT);
}

bool Db::snapshotPending() const
{
    return m_db && !sqlite3_get_autocommit(m_db) && sqlite3_txn_state(m_db, nullptr) == SQLITE_TXN_NONE;
}

quint64 WriteLock::nextGeneration()
{
    static std::atomic<quint64> last { 0 };
    return last += 2;
}

void DbPool::releaseIdleMemory()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Db *db : m_free)
        db->releaseMemory();
}

DbPool::Lease::~Lease()
{
    if (m_db)
        m_pool->release(m_db);
}

} // namespace standin
