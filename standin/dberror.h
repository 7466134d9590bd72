#pragma once

// What the database layer throws: the message for the log or the user and,
// for a statement SQLite refused, SQLite's own words without the statement
// and its result code.

#include <QString>

#include <stdexcept>
#include <string>

namespace standin {

class DbError : public std::runtime_error
{
public:
    explicit DbError(const std::string &what, const QString &cause = QString(), int code = 0)
        : std::runtime_error(what)
        , m_cause(cause)
        , m_code(code)
    {
    }
    explicit DbError(const char *what)
        : std::runtime_error(what)
    {
    }

    // SQLite's reason a statement failed ("no such column: user_id"); empty
    // for any other failure.
    const QString &cause() const { return m_cause; }
    // SQLite's result code for such a statement; 0 for any other failure.
    int code() const { return m_code; }
    // Another connection (another program's, on a file) held a lock this
    // statement needed for as long as it waited: SQLITE_BUSY.
    bool isBusy() const { return (m_code & 0xff) == 5; }
    // The statement was ended (a watch, Db::Watch): SQLITE_INTERRUPT.
    bool isInterrupt() const { return (m_code & 0xff) == 9; }

private:
    QString m_cause;
    int m_code = 0;
};

} // namespace standin
