#include "db.h"

#include "input.h"
#include "money.h"

#include <sqlite3.h>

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
void makePrivate(const QByteArray &file)
{
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const char *suffix : { "", "-wal", "-shm", "-journal" })
        ::chmod((file + suffix).constData(), 0600);
}

constexpr int kMaxCachedStatements = 256;

} // namespace

Db::~Db()
{
    close();
}

void Db::open(const QString &path)
{
    close();
    const QByteArray file = path.toUtf8();
    if (path != QLatin1String(":memory:"))
        makePrivate(file);
    int rc = sqlite3_open_v2(
        file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        throw DbError(QStringLiteral("cannot open %1: %2").arg(path, msg).toStdString());
    }
    sqlite3_busy_timeout(m_db, 5000);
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
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (path != QLatin1String(":memory:")) {
        query(QStringLiteral("PRAGMA journal_mode = WAL"));
        // In WAL mode a commit is safe against a crash of the service
        // without waiting for the disk on every write.
        exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        // Room for the order list's indexes of a large factory.
        exec(QStringLiteral("PRAGMA cache_size = -16000"));
        exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    }
}

void Db::close()
{
    finalizeAll();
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
    if (sqlite3_stmt *stmt = m_statements.value(sql))
        return stmt;
    if (m_statements.size() >= kMaxCachedStatements)
        finalizeAll();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, text.constData(), text.size(), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(QStringLiteral("prepare failed: %1 in: %2")
                          .arg(QString::fromUtf8(sqlite3_errmsg(m_db)), shortSql(sql))
                          .toStdString());
    }
    if (!stmt) // only blanks or a comment
        throw DbError(QStringLiteral("empty statement: %1").arg(shortSql(sql)).toStdString());
    m_statements.insert(sql, stmt);
    return stmt;
}

QList<QVariantMap> Db::query(const QString &sql, const QVariantList &values)
{
    return run(sql, values, nullptr);
}

QVariantMap Db::one(const QString &sql, const QVariantList &values)
{
    const QList<QVariantMap> rows = run(sql, values, nullptr);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QVariant Db::scalar(const QString &sql, const QVariantList &values)
{
    const QList<QVariantMap> rows = run(sql, values, nullptr);
    if (rows.isEmpty() || rows.first().isEmpty())
        return QVariant();
    return rows.first().first();
}

qint64 Db::exec(const QString &sql, const QVariantList &values)
{
    qint64 changes = 0;
    run(sql, values, &changes);
    return changes;
}

QList<QVariantMap> Db::run(const QString &sql, const QVariantList &values, qint64 *changes)
{
    if (!m_db)
        throw DbError("database not open");
    sqlite3_stmt *stmt = prepared(sql);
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

    QList<QVariantMap> rows;
    const int columns = sqlite3_column_count(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // A write past what a factory may hold is the caller's to hear.
            if (qstrcmp(sqlite3_errmsg(m_db), kFactoryBoundAbort) == 0)
                throw Refusal(factoryBoundRefusal());
            throw DbError(QStringLiteral("step failed: %1 in: %2")
                              .arg(QString::fromUtf8(sqlite3_errmsg(m_db)), shortSql(sql))
                              .toStdString());
        }
        QVariantMap row;
        for (int c = 0; c < columns; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.insert(name, static_cast<qlonglong>(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.insert(name, sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                row.insert(name,
                    QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c)));
                break;
            case SQLITE_BLOB:
                row.insert(name,
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c)));
                break;
            default:
                row.insert(name, QVariant());
                break;
            }
        }
        rows << row;
    }
    if (changes)
        *changes = sqlite3_changes(m_db);
    return rows;
}

DbPool::~DbPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.clear();
    m_all.clear();
}

void DbPool::open(const QString &path)
{
    m_path = path;
    m_single = path == QLatin1String(":memory:");
    auto first = std::make_unique<Db>();
    first->open(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(first.get());
    m_all.push_back(std::move(first));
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
    // Opened outside the pool's lock: opening a file takes a while.
    lock.unlock();
    auto db = std::make_unique<Db>();
    db->open(m_path);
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
