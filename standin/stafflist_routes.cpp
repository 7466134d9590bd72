// The least staff list: the live accounts of the caller's factory with their
// names and roles, for choosing a worker.

#include "modules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace standin {

namespace {

// Upper end for the limit of one request: a larger value is cut down to it, not refused.
constexpr qint64 kMaxPage = 10000;

QJsonObject staffList(Call &call)
{
    // Out-of-range values are moved to the nearest bound: a limit of 0 becomes 1, 50000 becomes
    // 10000.
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 9999), kMaxPage);
    const qint64 offset
        = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());
    // Ordering by rowid gives the rows a fixed sequence, without which LIMIT and OFFSET could
    // repeat or skip accounts between two pages.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT _id, name, permissions FROM users WHERE belong_id = ? AND deleted = 0"
                                       " ORDER BY rowid LIMIT ? OFFSET ?"),
            { call.session.belongId, limit, offset });
    QJsonArray data;
    // permissions is stored as JSON text; text that doesn't parse to an array comes out as an
    // empty array, so the account is still listed.
    for (const QVariantMap &row : rows)
        data.append(QJsonObject {
            { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("name"), row.value(QStringLiteral("name")).toString() },
            { QStringLiteral("permissions"),
                QJsonDocument::fromJson(row.value(QStringLiteral("permissions")).toString().toUtf8()).array() },
        });
    return ok(data);
}

} // namespace

Module staffListModule()
{
    Module m;
    m.name = QStringLiteral("stafflist");
    m.routes
        = [](Router &r) { r.post(QStringLiteral("/admin/getuserlist"), staffList, Access::Session, Effect::ReadOnly); };
    return m;
}

} // namespace standin
