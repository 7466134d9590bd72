#include "db.h"

#include <sqlite3.h>

namespace standin {

Db::~Db()
{
    close();
}

void Db::open(const QString &path)
{
    close();
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(
        file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        throw DbError(QStringLiteral("cannot open %1: %2").arg(path, msg).toStdString());
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (path != QLatin1String(":memory:"))
        query(QStringLiteral("PRAGMA journal_mode = WAL"));
}

void Db::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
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
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK) {
        throw DbError(QStringLiteral("prepare failed: %1 in: %2")
                          .arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql)
                          .toStdString());
    }
    struct Finalizer
    {
        sqlite3_stmt *s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer { stmt };

    if (sqlite3_bind_parameter_count(stmt) != values.size())
        throw DbError(QStringLiteral("wrong number of values for: %1").arg(sql).toStdString());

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
            throw DbError(QStringLiteral("step failed: %1 in: %2")
                              .arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql)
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

} // namespace standin
