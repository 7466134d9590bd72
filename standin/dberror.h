#pragma once

// What the database layer throws: the message for the log or the user and,
// for a statement SQLite refused, SQLite's own words without the statement.

#include <QString>

#include <stdexcept>
#include <string>

namespace standin {

class DbError : public std::runtime_error
{
public:
    explicit DbError(const std::string &what, const QString &cause = QString())
        : std::runtime_error(what)
        , m_cause(cause)
    {
    }
    explicit DbError(const char *what)
        : std::runtime_error(what)
    {
    }

    // SQLite's reason a statement failed ("no such column: user_id"); empty
    // for any other failure.
    const QString &cause() const { return m_cause; }

private:
    QString m_cause;
};

} // namespace standin
