#pragma once

// SQLite behind a small wrapper whose only way in is a statement text with
// "?" placeholders plus a list of values. Values are always bound, never
// pasted into the text, so nothing a client sends can change what a
// statement does.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <stdexcept>

struct sqlite3;

namespace standin {

class DbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Db
{
public:
    Db() = default;
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // ":memory:" gives a private in-memory database. Throws DbError.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement; returns the rows as column name -> value.
    // INTEGER comes back as qlonglong, REAL as double, TEXT as QString.
    QList<QVariantMap> query(const QString &sql, const QVariantList &values = {});
    // The first row, or an empty map.
    QVariantMap one(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Runs one statement; returns the number of changed rows.
    qint64 exec(const QString &sql, const QVariantList &values = {});

    // Runs the function in a transaction; rolls back and rethrows on error.
    template <typename F> void transaction(F &&f)
    {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            f();
        } catch (...) {
            exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        exec(QStringLiteral("COMMIT"));
    }

private:
    QList<QVariantMap> run(const QString &sql, const QVariantList &values, qint64 *changes);

    sqlite3 *m_db = nullptr;
};

} // namespace standin
