// The row actions of an order: its four locks, completion, the progress
// refresh, removal to the recycle bin, and the bin's list, restore and
// delete for good. Only "业务跟单" or the super administrator change
// anything here; only the super administrator lifts a lock, as every lock
// question tells the user; a locked order is never removed, nor one locked
// for registration while it holds submitted registrations (removing it takes
// their pay off the wage pages, deleting it for good takes them). Every id
// is looked up in the caller's factory only.

#include "clock.h"
#include "lockrefusal.h"
#include "modules.h"
#include "orderstore.h"
#include "rights.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

const QString kNoOrder = QStringLiteral("订单不存在或已被删除");
const char *const kLockKeys[] = { "lockorder", "lockcutting", "lockregister", "stopregister" };

bool isSuper(const MemberRights &rights)
{
    return rights.super;
}

bool mayChangeOrders(const MemberRights &rights)
{
    return rights.manager;
}

// The caller's order named by "_id" (not in the bin), or a refusal.
QVariantMap liveOrder(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    const QVariantMap row = id.isEmpty() ? QVariantMap() : findOrder(call.db, call.session.belongId, id);
    if (row.isEmpty())
        throw Refusal(kNoOrder);
    return row;
}

void requireOrderRights(Call &call)
{
    if (!mayChangeOrders(rightsOf(call.db, call.session.userId)))
        throw Refusal(QStringLiteral("你没有操作订单的权限，请联系管理员"));
}

QJsonObject setLockStatus(Call &call)
{
    requireOrderRights(call);
    const QVariantMap order = liveOrder(call);
    // Only explicit values: a key that is not a JSON boolean is refused, a
    // missing key leaves its flag alone.
    QStringList sets;
    QVariantList values;
    bool unlocks = false;
    for (const char *key : kLockKeys) {
        const QJsonValue v = call.body.value(QLatin1String(key));
        if (v.isUndefined())
            continue;
        if (!v.isBool())
            return refuse(QStringLiteral("锁状态无效"));
        sets << QLatin1String(key) + QStringLiteral(" = ?");
        values << (v.toBool() ? 1 : 0);
        unlocks = unlocks || !v.toBool();
    }
    if (sets.isEmpty())
        return refuse(QStringLiteral("没有要更新的锁状态"));
    // Any lock set to false is a lift, whether it was set or not and
    // whatever "锁定全部" left: the questions promise the super administrator
    // alone lifts them (the home list's "管理员可以恢复" for a pause too).
    if (unlocks && !isSuper(rightsOf(call.db, call.session.userId)))
        return refuse(QStringLiteral("仅超级管理员可以解锁，请联系超级管理员"));
    values << order.value(QStringLiteral("_id")) << call.session.belongId;
    call.db.exec(QStringLiteral("UPDATE orders SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE _id = ? AND belong_id = ? AND deleted = 0"),
        values);
    return ok();
}

QJsonObject setOrderCompleted(Call &call)
{
    requireOrderRights(call);
    const QVariantMap order = liveOrder(call);
    refuseIfLocked(order, { OrderLock::Order }, LockedAction::CompleteOrder);
    call.db.exec(QStringLiteral("UPDATE orders SET completed = 1 WHERE _id = ? AND belong_id = ?"),
        { order.value(QStringLiteral("_id")), call.session.belongId });
    return ok();
}

// The figures of an order are worked out from its bundles and registrations
// whenever it is read; a refresh only checks that the order is there.
QJsonObject refreshOrderProgress(Call &call)
{
    liveOrder(call);
    return ok();
}

// A registration lock keeps what was submitted: an order locked for
// registration goes neither to the bin nor out of it for good while any of
// its registrations is live (those in the registration bin were removed
// before the lock and go with it).
void noteRegistrationLock(Call &call, const QVariantMap &order, LockedAction action, HeldLocks &held)
{
    if (order.value(QStringLiteral("lockregister")).toLongLong() == 0)
        return;
    if (call.db
            .scalar(QStringLiteral("SELECT 1 FROM registrations WHERE mainid = ? AND belong_id = ? AND deleted = 0"
                                   " LIMIT 1"),
                { order.value(QStringLiteral("_id")), call.session.belongId })
            .isValid())
        held.note(OrderLock::Registration, action);
}

QJsonObject removeOrder(Call &call)
{
    requireOrderRights(call);
    const QVariantMap order = liveOrder(call);
    HeldLocks held;
    held.note(order, { OrderLock::Order }, LockedAction::RemoveOrder);
    noteRegistrationLock(call, order, LockedAction::RemoveOrder, held);
    held.refuseIfAny();
    call.db.exec(QStringLiteral("UPDATE orders SET deleted = 1, deleted_at = ?,"
                                " deleted_by = COALESCE((SELECT name FROM users WHERE _id = ?), '')"
                                " WHERE _id = ? AND belong_id = ?"),
        { standin::nowSecs(), call.session.userId, order.value(QStringLiteral("_id")), call.session.belongId });
    return ok();
}

// The bin: removed orders of the caller's factory, the newest removal first,
// by "limit" and "offset" ("page" and "pageSize" are still read).
QJsonObject deletedOrders(Call &call)
{
    requireOrderRights(call);
    qint64 size = qBound<qint64>(1, intArg(call.body, QStringLiteral("pageSize"), 50), 100);
    qint64 offset = qBound<qint64>(0, intArg(call.body, QStringLiteral("page"), 1) - 1, 1000000) * size;
    if (call.body.contains(QStringLiteral("limit")) || call.body.contains(QStringLiteral("offset"))) {
        size = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 50), 100);
        offset = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), 100000000);
    }
    const QList<QVariantMap> rows = call.db.query(
        QStringLiteral("SELECT _id, id, style, num, customer, deleted_at, deleted_by FROM orders"
                       " WHERE belong_id = ? AND deleted = 1 ORDER BY deleted_at DESC, rowid DESC LIMIT ? OFFSET ?"),
        { call.session.belongId, size, offset });
    QJsonArray data;
    for (const QVariantMap &row : rows) {
        data.append(QJsonObject { { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("id"), row.value(QStringLiteral("id")).toString() },
            { QStringLiteral("style"), row.value(QStringLiteral("style")).toString() },
            { QStringLiteral("num"), row.value(QStringLiteral("num")).toString() },
            { QStringLiteral("customer"), row.value(QStringLiteral("customer")).toString() },
            { QStringLiteral("deletedAt"),
                QDateTime::fromSecsSinceEpoch(row.value(QStringLiteral("deleted_at")).toLongLong(), Qt::UTC)
                    .toString(Qt::ISODate) },
            { QStringLiteral("deletedBy"), row.value(QStringLiteral("deleted_by")).toString() } });
    }
    const qint64 total = call.db
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND deleted = 1"),
                                 { call.session.belongId })
                             .toLongLong();
    return ok(data, { { QStringLiteral("total"), total }, { QStringLiteral("allCount"), total } });
}

// The binned order named by "_id": its id and its registration lock.
QVariantMap binnedOrder(Call &call)
{
    requireOrderRights(call);
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    const QVariantMap row = id.isEmpty()
        ? QVariantMap()
        : call.db.one(QStringLiteral("SELECT _id, lockregister FROM orders WHERE _id = ? AND belong_id = ?"
                                     " AND deleted = 1"),
            { id, call.session.belongId });
    if (row.isEmpty())
        throw Refusal(QStringLiteral("回收站中没有该订单"));
    return row;
}

QJsonObject restoreOrder(Call &call)
{
    const QString id = binnedOrder(call).value(QStringLiteral("_id")).toString();
    call.db.exec(QStringLiteral("UPDATE orders SET deleted = 0, deleted_at = 0, deleted_by = ''"
                                " WHERE _id = ? AND belong_id = ?"),
        { id, call.session.belongId });
    return ok();
}

QJsonObject hardDeleteOrder(Call &call)
{
    const QVariantMap order = binnedOrder(call);
    const QString id = order.value(QStringLiteral("_id")).toString();
    // One binned while locked by an older build keeps them all the same.
    HeldLocks held;
    noteRegistrationLock(call, order, LockedAction::DeleteOrderForGood, held);
    held.refuseIfAny();
    const QVariantList values { id, call.session.belongId };
    // Settled pay stays with its settlement: deleting it would leave the
    // settlement's amount without its records.
    if (call.db
            .scalar(QStringLiteral("SELECT 1 FROM registrations WHERE mainid = ? AND belong_id = ? AND settled = 1"
                                   " LIMIT 1"),
                values)
            .isValid())
        return refuse(QStringLiteral("该订单有已结算的登记，不能彻底删除；请先取消相关结算"));
    call.db.exec(QStringLiteral("DELETE FROM registrations WHERE mainid = ? AND belong_id = ?"), values);
    call.db.exec(QStringLiteral("DELETE FROM bundles WHERE mainid = ? AND belong_id = ?"), values);
    call.db.exec(QStringLiteral("DELETE FROM orders WHERE _id = ? AND belong_id = ? AND deleted = 1"), values);
    return ok();
}

} // namespace

Module orderActionsModule()
{
    Module m;
    m.name = QStringLiteral("orderactions");
    m.migrations = QStringList {
        // Once set by "锁定全部"; no longer read: every lock is the super
        // administrator's to lift.
        QStringLiteral("ALTER TABLE orders ADD COLUMN lockall INTEGER NOT NULL DEFAULT 0"),
        // When the order went to the recycle bin (seconds), 0 while it is not there.
        QStringLiteral("ALTER TABLE orders ADD COLUMN deleted_at INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("CREATE INDEX orders_bin ON orders(belong_id, deleted, deleted_at)"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/setlockstatus"), setLockStatus);
        r.post(QStringLiteral("/admin/setordercompleted"), setOrderCompleted);
        r.post(QStringLiteral("/admin/refreshorderprogress"), refreshOrderProgress);
        r.post(QStringLiteral("/admin/removeorder"), removeOrder);
        r.post(QStringLiteral("/admin/getdeletedorders"), deletedOrders, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/restoreorder"), restoreOrder);
        r.post(QStringLiteral("/admin/harddeleteorder"), hardDeleteOrder);
    };
    return m;
}

} // namespace standin
