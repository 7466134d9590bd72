// The recycle bins of bundles, registrations and staff: their lists, restore
// and delete for good. Bundles and registrations follow the order rights
// ("业务跟单" or the super administrator, as `rightsOf` reads them), their
// restore and delete also the right that adds, changes and removes them; the
// staff bin is the super administrator's. A bundle comes back only under a number
// no live bundle of its order holds. Every id is looked up in the caller's factory only, and a
// record comes back only into an order that is there and not locked.

#include "cuttingstore.h"
#include "lockrefusal.h"
#include "modules.h"
#include "pictureaddress.h"
#include "piecelimits.h"
#include "registrationstore.h"
#include "rights.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace standin {

namespace {

// Throws instead of returning a result, so a handler that calls it first stops there, before it
// has read any bin row. The rights are looked up by the session's user id on each call; nothing
// from the request body decides them.
void requireOrderRights(Call &call)
{
    if (!rightsOf(call.db, call.session.userId).manager)
        throw Refusal(QStringLiteral("你没有操作订单的权限，请联系管理员"));
}

// Stricter than the order check: a manager who is not the super administrator is refused. Both
// staff paths pass through here, the list directly and restore and delete by way of binnedUser.
void requireStaffRights(Call &call)
{
    if (!rightsOf(call.db, call.session.userId).super)
        throw Refusal(QStringLiteral("只有超级管理员可以管理员工回收站"));
}

// "limit" and "offset" of a bin page, kept to sane bounds.
struct Window
{
    // Rows on one page, 1 to 100 once pageWindow has bounded it.
    qint64 limit;
    // Rows skipped before the page starts, counted from the newest deletion.
    qint64 offset;
};

// Out-of-range values are pulled to the nearest bound, not refused: a limit of 500 becomes 100, a
// limit of 0 becomes 1, an offset of -5 becomes 0. The lower bound on the limit matters because
// SQLite reads a negative LIMIT as no limit at all, which would send the whole bin in one answer.
// A body without these fields gets the first 50 rows.
Window pageWindow(const QJsonObject &body)
{
    return { qBound<qint64>(1, intArg(body, QStringLiteral("limit"), 50), 100),
        qBound<qint64>(0, intArg(body, QStringLiteral("offset"), 0), 100000000) };
}

// Turns stored seconds into ISO text in UTC, so 86400 gives 1970-01-02T00:00:00Z. Zero stands for
// "no time recorded" and becomes an empty string; formatting it would show a false date in 1970.
QString whenText(const QVariant &secs)
{
    const qint64 at = secs.toLongLong();
    return at > 0 ? QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODate) : QString();
}

// A column the query did not select reads as an empty string, without an error, so a mistyped key
// shows up only as a blank field in the answer.
QString text(const QVariantMap &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

// Wraps one page of rows with the size of the whole bin: with 120 binned rows and a limit of 50,
// data holds 50 and allCount is 120. The SQL passed in must have exactly one placeholder, the
// factory's id, because that is the single value bound here.
QJsonObject page(Call &call, const QJsonArray &data, const QString &countSql)
{
    const qint64 total = call.db.scalar(countSql, { call.session.belongId }).toLongLong();
    return ok(data, { { QStringLiteral("allCount"), total } });
}

// Trims before testing, so an id of blanks is refused like a missing one and the lookups below do
// not run with an empty id.
QString requiredId(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    if (id.isEmpty())
        throw Refusal(QStringLiteral("缺少要操作的记录"));
    return id;
}

// The order a bundle or registration belongs to must be there, and not
// locked against the change.
void requireOpenOrder(const QVariantMap &row, OrderLock lock, LockedAction action)
{
    // The row must come from a query that selects orderdeleted: a missing column would read as 0
    // and pass for an order that is still there. This test comes before the locks, so the user
    // first learns that the order itself has to be restored.
    if (row.value(QStringLiteral("orderdeleted")).toLongLong() != 0)
        throw Refusal(QStringLiteral("所属订单已被删除，请先恢复订单"));
    // Two locks are tested, the one on the whole order and the one for the kind of record coming
    // back. The binned queries select lockorder together with lockcutting or lockregister for
    // this.
    refuseIfLocked(row, { OrderLock::Order, lock }, action);
}

// Bundles -------------------------------------------------------------------

QJsonObject deletedBundles(Call &call)
{
    requireOrderRights(call);
    const Window w = pageWindow(call.body);
    // The join does not test o.deleted, so a bundle whose order is itself in the bin is still
    // listed with its order number and style. Many bundles can be removed within one second; the
    // rowid settles their order, so that rows with equal times do not change places between pages.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT b._id, b.batch, b.bundleno, b.colour, b.size, b.num, b.deleted_at,"
                                       " b.deleted_by, o.id AS orderno, o.style"
                                       " FROM bundles b JOIN orders o ON o._id = b.mainid"
                                       " WHERE b.belong_id = ? AND b.deleted = 1"
                                       " ORDER BY b.deleted_at DESC, b.rowid DESC LIMIT ? OFFSET ?"),
            { call.session.belongId, w.limit, w.offset });
    QJsonArray data;
    // The orderid sent here is orders.id, the number people see, not the _id key that the tables
    // are joined on. The bundle number goes out as text, unlike num.
    for (const QVariantMap &row : rows) {
        data.append(QJsonObject { { QStringLiteral("_id"), text(row, "_id") },
            { QStringLiteral("orderid"), text(row, "orderno") }, { QStringLiteral("style"), text(row, "style") },
            { QStringLiteral("batch"), text(row, "batch") },
            { QStringLiteral("bundle"), QString::number(row.value(QStringLiteral("bundleno")).toLongLong()) },
            { QStringLiteral("colour"), text(row, "colour") }, { QStringLiteral("size"), text(row, "size") },
            // A number, as the service's own list sends it.
            { QStringLiteral("num"), row.value(QStringLiteral("num")).toLongLong() },
            { QStringLiteral("deletedAt"), whenText(row.value(QStringLiteral("deleted_at"))) },
            { QStringLiteral("deletedBy"), text(row, "deleted_by") } });
    }
    return page(call, data, QStringLiteral("SELECT COUNT(*) FROM bundles WHERE belong_id = ? AND deleted = 1"));
}

// Shared first step of restoring and deleting a bundle: rights first, then the row. A live bundle,
// an unknown id and a bundle of another factory all end in the same refusal, so the answer does
// not tell them apart. The returned row also carries the order's state, which saves restoreBundle
// a second query.
QVariantMap binnedBundle(Call &call)
{
    requireOrderRights(call);
    // The second right, needed on top of the order right. The list does without it, so someone may
    // see the bin and still be unable to change it.
    requireCutRights(call);
    const QVariantMap row = call.db.one(QStringLiteral("SELECT b._id, b.mainid, b.bundleno, o.deleted AS orderdeleted,"
                                                       " o.lockorder, o.lockcutting"
                                                       " FROM bundles b JOIN orders o ON o._id = b.mainid"
                                                       " WHERE b._id = ? AND b.belong_id = ? AND b.deleted = 1"),
        { requiredId(call), call.session.belongId });
    if (row.isEmpty())
        throw Refusal(QStringLiteral("回收站中没有该裁床记录"));
    return row;
}

// The checks run from the outside in: the bundle is in the bin, its order is present and unlocked,
// its number is free. The update comes last because a live bundle takes part in its order again at
// once.
QJsonObject restoreBundle(Call &call)
{
    const QVariantMap row = binnedBundle(call);
    requireOpenOrder(row, OrderLock::Cutting, LockedAction::RestoreBundle);
    // Two live bundles of one number would carry the same label.
    checkBundleNumberFree(call.db, call.session.belongId, row.value(QStringLiteral("mainid")).toString(),
        row.value(QStringLiteral("bundleno")).toLongLong(), row.value(QStringLiteral("_id")).toString());
    // All three bin columns go back to their defaults together, so that a later removal does not
    // start from an old time or name.
    call.db.exec(QStringLiteral("UPDATE bundles SET deleted = 0, deleted_at = 0, deleted_by = ''"
                                " WHERE _id = ? AND belong_id = ?"),
        { row.value(QStringLiteral("_id")), call.session.belongId });
    return ok();
}

QJsonObject hardDeleteBundle(Call &call)
{
    const QVariantMap row = binnedBundle(call);
    // The same two values, bundle id then factory id, are bound to all three statements below, so
    // each of them must keep its placeholders in that order.
    const QVariantList values { row.value(QStringLiteral("_id")), call.session.belongId };
    // Registrations still counted on the bundle keep it.
    if (call.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE bundle_id = ? AND belong_id = ?"
                                   " AND deleted = 0"),
                values)
            .toLongLong()
        > 0)
        return refuse(QStringLiteral("该扎号还有登记记录，无法彻底删除"));
    // The count above was zero, so what is left on this bundle is in the bin. These rows go before
    // the bundle does; left behind, they would name a bundle that no longer exists, and
    // binnedRegistration would read that absence as a bundle that is not deleted.
    call.db.exec(
        QStringLiteral("DELETE FROM registrations WHERE bundle_id = ? AND belong_id = ? AND deleted = 1"), values);
    // Repeating deleted = 1 in the statement means that it cannot remove a live row, whatever was
    // read earlier.
    call.db.exec(QStringLiteral("DELETE FROM bundles WHERE _id = ? AND belong_id = ? AND deleted = 1"), values);
    return ok();
}

// Registrations -------------------------------------------------------------

QJsonObject deletedRegistrations(Call &call)
{
    requireOrderRights(call);
    const Window w = pageWindow(call.body);
    // The conditions are appended to a shared SELECT, so they rely on its alias r for
    // registrations, and the leading space keeps the two pieces of SQL apart.
    const QList<QVariantMap> rows = call.db.query(registrationSelect()
            + QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 1"
                             " ORDER BY r.deleted_at DESC, r.rowid DESC LIMIT ? OFFSET ?"),
        { call.session.belongId, w.limit, w.offset });
    QJsonArray data;
    for (const QVariantMap &row : rows) {
        // Starts from the shared registration record and adds the two bin fields to it, so a
        // binned registration has the same fields as that record plus who removed it and when.
        QJsonObject record = registrationRecord(row, servedAt(call.header));
        record.insert(QStringLiteral("deletedAt"), whenText(row.value(QStringLiteral("deleted_at"))));
        record.insert(QStringLiteral("deletedBy"), text(row, "deleted_by"));
        data.append(record);
    }
    return page(call, data, QStringLiteral("SELECT COUNT(*) FROM registrations WHERE belong_id = ? AND deleted = 1"));
}

QVariantMap binnedRegistration(Call &call)
{
    requireOrderRights(call);
    // The bundle is joined with LEFT JOIN so that a registration without a bundle row is still
    // found; COALESCE then turns its missing flag into 0, meaning nothing to restore first.
    // Restoring uses the order, bundle, process, batch and piece columns, and deleting for good
    // uses settled.
    const QVariantMap row
        = call.db.one(QStringLiteral("SELECT r._id, r.mainid, r.bundle_id, r.zgyname, r.batch, r.num, r.settled,"
                                     " o.deleted AS orderdeleted, o.lockorder, o.lockregister,"
                                     " COALESCE(b.deleted, 0) AS bundledeleted"
                                     " FROM registrations r JOIN orders o ON o._id = r.mainid"
                                     " LEFT JOIN bundles b ON b._id = r.bundle_id"
                                     " WHERE r._id = ? AND r.belong_id = ? AND r.deleted = 1"),
            { requiredId(call), call.session.belongId });
    if (row.isEmpty())
        throw Refusal(QStringLiteral("回收站中没有该登记记录"));
    return row;
}

// When everything is in the bin, records come back from the top down: the order, then the bundle,
// then the registration. Each earlier step has its own refusal here, which names what to restore
// first. The piece check comes after these and before the update, while the registration is still
// outside the live ones.
QJsonObject restoreRegistration(Call &call)
{
    const QVariantMap row = binnedRegistration(call);
    requireOpenOrder(row, OrderLock::Registration, LockedAction::RestoreRegistration);
    if (row.value(QStringLiteral("bundledeleted")).toLongLong() != 0)
        return refuse(QStringLiteral("所属扎号已被删除，请先恢复裁床"));
    // Back among the live ones, it counts on its bundle (or bed) again.
    checkRegistrationPieces(call.db, call.session.belongId, row, row.value(QStringLiteral("zgyname")).toString(),
        row.value(QStringLiteral("num")).toLongLong(), true);
    call.db.exec(QStringLiteral("UPDATE registrations SET deleted = 0, deleted_at = 0, deleted_by = ''"
                                " WHERE _id = ? AND belong_id = ?"),
        { row.value(QStringLiteral("_id")), call.session.belongId });
    return ok();
}

QJsonObject hardDeleteRegistration(Call &call)
{
    const QVariantMap row = binnedRegistration(call);
    // A paid registration is part of a settlement and stays.
    if (row.value(QStringLiteral("settled")).toLongLong() != 0)
        return refuse(QStringLiteral("该登记已结算，不能彻底删除"));
    // The row was read as unsettled and binned just above; the factory id and deleted = 1 are
    // repeated so that the statement by itself reaches no other factory's row and no live one.
    call.db.exec(QStringLiteral("DELETE FROM registrations WHERE _id = ? AND belong_id = ? AND deleted = 1"),
        { row.value(QStringLiteral("_id")), call.session.belongId });
    return ok();
}

// Staff ---------------------------------------------------------------------

QJsonObject deletedUsers(Call &call)
{
    requireStaffRights(call);
    const Window w = pageWindow(call.body);
    // The phone is the member's own if it is not empty, else that of the linked person, else an
    // empty string: NULLIF turns '' into NULL so that COALESCE moves on. The LEFT JOIN keeps
    // members who have no row in people.
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT u._id, u.name, u.wxname, u.permissions, u.deleted_at, u.deleted_by,"
                                       // A virtual member has no person: the phone is the member's own.
                                       " COALESCE(NULLIF(u.wxphone, ''), p.wxphone, '') AS wxphone"
                                       " FROM users u LEFT JOIN people p ON p.openid = u.openid"
                                       " WHERE u.belong_id = ? AND u.deleted = 1"
                                       " ORDER BY u.deleted_at DESC, u.rowid DESC LIMIT ? OFFSET ?"),
            { call.session.belongId, w.limit, w.offset });
    QJsonArray data;
    for (const QVariantMap &row : rows) {
        // Permissions are stored as JSON text and sent as a real array; text that does not parse
        // gives an empty array, not an error.
        data.append(
            QJsonObject { { QStringLiteral("_id"), text(row, "_id") }, { QStringLiteral("name"), text(row, "name") },
                { QStringLiteral("wxname"), text(row, "wxname") }, { QStringLiteral("wxphone"), text(row, "wxphone") },
                { QStringLiteral("permissions"), QJsonDocument::fromJson(text(row, "permissions").toUtf8()).array() },
                { QStringLiteral("deletedAt"), whenText(row.value(QStringLiteral("deleted_at"))) },
                { QStringLiteral("deletedBy"), text(row, "deleted_by") } });
    }
    return page(call, data, QStringLiteral("SELECT COUNT(*) FROM users WHERE belong_id = ? AND deleted = 1"));
}

// Returns just the id, since restoring or deleting a member needs nothing else from the row. The
// rights are checked before the id is read.
QString binnedUser(Call &call)
{
    requireStaffRights(call);
    const QString id = requiredId(call);
    if (call.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE _id = ? AND belong_id = ? AND deleted = 1"),
                { id, call.session.belongId })
            .toLongLong()
        == 0)
        throw Refusal(QStringLiteral("回收站中没有该员工"));
    return id;
}

QJsonObject restoreUser(Call &call)
{
    // Rights are held in two places, the permissions list and the five allow columns, and the
    // update clears both. A new column of that kind has to be added to it, or a restored member
    // would come back still holding that right.
    const QString id = binnedUser(call);
    // Back without rights and waiting for approval: the administrator
    // authorises the person again before they can log in.
    call.db.exec(QStringLiteral("UPDATE users SET deleted = 0, deleted_at = 0, deleted_by = '', permissions = '[]',"
                                " status = '等待审核',"
                                " allowViewAllOrder = 0, allowEditAddOrder = 0, allowEditModifyCut = 0,"
                                " allowEditModifyRegister = 0, allowViewWageManagement = 0"
                                " WHERE _id = ? AND belong_id = ?"),
        { id, call.session.belongId });
    return ok();
}

QJsonObject hardDeleteUser(Call &call)
{
    const QString id = binnedUser(call);
    // Sessions are removed by user id alone; that is enough because binnedUser has already matched
    // the id to this factory. They go first, so that no session is left pointing to a user who is
    // gone.
    call.db.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), { id });
    call.db.exec(QStringLiteral("DELETE FROM users WHERE _id = ? AND belong_id = ? AND deleted = 1"),
        { id, call.session.belongId });
    return ok();
}

} // namespace

// Gathers the name, the schema changes and the routes of the bins. The schema part must be in
// place before the routes run, since their SQL reads and resets the columns added here.
Module binsModule()
{
    Module m;
    m.name = QStringLiteral("bins");
    // The order matters: each index names a deleted_at column that an earlier statement adds. Rows
    // that already exist get the defaults, so a record binned before then shows no time and sorts
    // last in its list. The indexes follow the list queries: factory and deleted flag are matched
    // exactly, then deleted_at gives the sort. The statements fail if run a second time on one
    // database, as the columns and indexes would already exist.
    m.migrations = QStringList {
        // Who removed a record and when (seconds; 0 while it is not in a bin).
        QStringLiteral("ALTER TABLE orders ADD COLUMN deleted_by TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN deleted_at INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN deleted_by TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE registrations ADD COLUMN deleted_at INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE registrations ADD COLUMN deleted_by TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE users ADD COLUMN deleted_at INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE users ADD COLUMN deleted_by TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("CREATE INDEX bundles_bin ON bundles(belong_id, deleted, deleted_at)"),
        QStringLiteral("CREATE INDEX registrations_bin ON registrations(belong_id, deleted, deleted_at)"),
        QStringLiteral("CREATE INDEX users_bin ON users(belong_id, deleted, deleted_at)"),
    };
    // The three lists are registered as read-only, while the routes that restore or delete keep
    // the default settings of post because they write. A session is all that the lists ask for
    // here; the finer rights are checked inside the handlers, so a new handler must make its own
    // check.
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getdeletedcuttinglist"), deletedBundles, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/restorecutting"), restoreBundle);
        r.post(QStringLiteral("/admin/harddeletecutting"), hardDeleteBundle);
        r.post(QStringLiteral("/admin/getdeletedzgylist"), deletedRegistrations, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/restorezgy"), restoreRegistration);
        r.post(QStringLiteral("/admin/harddeletezgy"), hardDeleteRegistration);
        r.post(QStringLiteral("/admin/getdeletedusers"), deletedUsers, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/restoreuser"), restoreUser);
        r.post(QStringLiteral("/admin/harddeleteuser"), hardDeleteUser);
    };
    return m;
}

} // namespace standin
