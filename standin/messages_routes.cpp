// The message centre: each account's own copies of the service's notices,
// listed by page and by type, counted, and marked read one by one or all at
// once. These replies are plain documents read at the top level ("list",
// "hasMore", "total", the record itself), with no envelope and no numeric
// "status"; a mark-read answers an empty object, which the client does not
// read. A refusal still carries "status" 0 and a "message".

#include "modules.h"
#include "security.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

// Serves each account its own rows of the messages table through three routes, and gives the rest
// of the service addMessage() to put rows there. The read and mark-read handlers tie their SQL to
// the session's user id, so an id in the path cannot by itself reach another account's row. list()
// builds one condition for both its count and its page, and it shares record() with detail() so
// that a message looks the same in both replies. Reading a message does not mark it read; only
// markRead() changes that flag.
constexpr int kMaxPageSize = 100;

// The words list() accepts as a type filter. addMessage() does not check against them, so a new
// type of notice must be added here too before clients can filter by it.
const QStringList kTypes { QStringLiteral("系统"), QStringLiteral("订单"), QStringLiteral("登记"),
    QStringLiteral("裁床"), QStringLiteral("员工") };

// Splits a row in two levels: id and read state outside, the text under "messageId". The stored
// seconds become UTC text with milliseconds, so 1700000000 is sent as 2023-11-14T22:13:20.000Z.
QJsonObject record(const QVariantMap &row)
{
    QJsonObject message { { QStringLiteral("title"), row.value(QStringLiteral("title")).toString() },
        { QStringLiteral("content"), row.value(QStringLiteral("content")).toString() },
        { QStringLiteral("type"), row.value(QStringLiteral("type")).toString() },
        { QStringLiteral("createdAt"),
            QDateTime::fromSecsSinceEpoch(row.value(QStringLiteral("created_at")).toLongLong(), Qt::UTC)
                .toString(Qt::ISODateWithMs) },
        { QStringLiteral("action"), row.value(QStringLiteral("action")).toString() } };
    return QJsonObject { { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
        { QStringLiteral("status"),
            row.value(QStringLiteral("read")).toInt() ? QStringLiteral("read") : QStringLiteral("unread") },
        { QStringLiteral("messageId"), message } };
}

// Reads a number that arrives as text. Missing or unreadable text gives the fallback, while a
// readable number is pulled into 1..max: with max 100, "500" gives 100 and "0" gives 1.
int pageArg(const QJsonObject &body, const QString &key, int fallback, int max)
{
    bool ok = false;
    const int value = body.value(key).toString().toInt(&ok);
    if (!ok)
        return fallback;
    return qBound(1, value, max);
}

// GET /messages/<userId>: the caller's own messages, newest first.
// Query: page, pageSize, status=unread, type=<word>, countOnly=true.
QJsonObject list(Call &call)
{
    if (call.pathTail != call.session.userId)
        return refuse(QStringLiteral("只能查看自己的消息"));
    // Only fixed fragments are joined to the condition; what the caller sent is bound through
    // values, which must grow in the same order as the question marks.
    QString where = QStringLiteral("user_id = ?");
    QVariantList values { call.session.userId };
    if (call.body.value(QStringLiteral("status")).toString() == QLatin1String("unread"))
        where += QStringLiteral(" AND read = 0");
    const QString type = call.body.value(QStringLiteral("type")).toString();
    if (!type.isEmpty()) {
        if (!kTypes.contains(type))
            return refuse(QStringLiteral("消息类型不正确"));
        where += QStringLiteral(" AND type = ?");
        values << type;
    }
    const qint64 total
        = call.db.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE ") + where, values).toLongLong();
    // Answered after the filters are applied, so a count of unread messages of one type needs no
    // rows read into records.
    if (call.body.value(QStringLiteral("countOnly")).toString() == QLatin1String("true"))
        return QJsonObject { { QStringLiteral("total"), total } };
    const int page = pageArg(call.body, QStringLiteral("page"), 1, 100000);
    const int pageSize = pageArg(call.body, QStringLiteral("pageSize"), 20, kMaxPageSize);
    QVariantList pageValues = values;
    // Bound in the order LIMIT, OFFSET: page 3 of 20 skips 40 rows.
    pageValues << pageSize << qint64(page - 1) * pageSize;
    // Messages made in the same second are ordered by _id; without that tie-break a row could show
    // up on two pages or on none.
    const QList<QVariantMap> rows = call.db.query(QStringLiteral("SELECT * FROM messages WHERE ") + where
            + QStringLiteral(" ORDER BY created_at DESC, _id LIMIT ? OFFSET ?"),
        pageValues);
    QJsonArray records;
    for (const QVariantMap &row : rows)
        records.append(record(row));
    // With 41 messages, page 2 of 20 ends at 40 and more remain; with 40 it is the last page.
    return QJsonObject { { QStringLiteral("list"), records }, { QStringLiteral("total"), total },
        { QStringLiteral("hasMore"), qint64(page) * pageSize < total } };
}

// GET /messages/detail/<recordId>: one of the caller's own messages.
QJsonObject detail(Call &call)
{
    // Another account's message gets the same refusal as one that does not exist.
    const QVariantMap row = call.db.one(
        QStringLiteral("SELECT * FROM messages WHERE _id = ? AND user_id = ?"), { call.pathTail, call.session.userId });
    if (row.isEmpty())
        return refuse(QStringLiteral("消息不存在"));
    return record(row);
}

// PUT /messages/<userId>/<recordId> and PUT /messages/<userId>/markAllAsRead.
QJsonObject markRead(Call &call)
{
    if (call.pathParts.size() != 2 || call.pathParts.first() != call.session.userId)
        return refuse(QStringLiteral("只能修改自己的消息"));
    const QString target = call.pathParts.at(1);
    if (target == QLatin1String("markAllAsRead")) {
        const qint64 changed = call.db.exec(
            QStringLiteral("UPDATE messages SET read = 1 WHERE user_id = ? AND read = 0"), { call.session.userId });
        return QJsonObject { { QStringLiteral("modified"), changed } };
    }
    // Looked up first so that an unknown id is refused, while marking an already read message
    // again still succeeds.
    if (!call.db
             .one(QStringLiteral("SELECT 1 FROM messages WHERE _id = ? AND user_id = ?"),
                 { target, call.session.userId })
             .isEmpty()) {
        call.db.exec(QStringLiteral("UPDATE messages SET read = 1 WHERE _id = ? AND user_id = ?"),
            { target, call.session.userId });
        return QJsonObject();
    }
    return refuse(QStringLiteral("消息不存在"));
}

} // namespace

// createdAt is in seconds since the epoch, as record() reads it. Nothing looks for an equal
// notice, so calling twice stores two.
void addMessage(Db &db, const QString &userId, const QString &type, const QString &title, const QString &content,
    qint64 createdAt, bool read)
{
    db.exec(QStringLiteral("INSERT INTO messages (_id, user_id, type, title, content, action, created_at, read)"
                           " VALUES (?, ?, ?, ?, ?, '', ?, ?)"),
        { newId(), userId, type, title, content, createdAt, read ? 1 : 0 });
}

Module messagesModule()
{
    Module m;
    m.name = QStringLiteral("messages");
    // migrate() counts these steps by position and strangeSchema() compares the resulting schema
    // text, so a change goes in as a new step at the end; editing a step would make existing files
    // be refused.
    m.migrations = QStringList {
        QStringLiteral("CREATE TABLE messages ("
                       " _id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL,"
                       " type TEXT NOT NULL,"
                       " title TEXT NOT NULL,"
                       " content TEXT NOT NULL,"
                       " action TEXT NOT NULL DEFAULT '',"
                       " created_at INTEGER NOT NULL,"
                       " read INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX messages_user ON messages(user_id, created_at)"),
    };
    m.routes = [](Router &r) {
        r.get(QStringLiteral("/messages/"), list);
        r.get(QStringLiteral("/messages/detail/"), detail);
        r.put(QStringLiteral("/messages/"), markRead);
    };
    return m;
}

} // namespace standin
