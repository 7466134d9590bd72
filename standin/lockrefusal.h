#pragma once

// The refusal of a request an order's lock holds back. It names the lock
// that holds (every one, when several do), the action refused, and what
// lifts it: only the super administrator unlocks (orderactions_routes.cpp),
// and an order in the bin cannot be unlocked at all, so one there must be
// restored, unlocked, removed and deleted again.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <initializer_list>

namespace standin {

// The order's locks, by their columns.
enum class OrderLock {
    Order, // "lockorder"
    Cutting, // "lockcutting"
    Registration, // "lockregister"
    Paused, // "stopregister"
};

enum class LockedAction {
    ChangeOrder,
    CompleteOrder,
    RenameProcess,
    RemoveOrder, // to the bin
    DeleteOrderForGood, // out of the bin
    AddBundle,
    ChangeBundle,
    RemoveBundle,
    RestoreBundle,
    SyncRegistrations, // a bundle change or removal that lowers submitted registrations
    Register,
    ChangeRegistration,
    RemoveRegistration,
    RestoreRegistration,
};

// The text for these locks (at least one) and that action. orderNo, when
// given, names the order ("订单NO-7"), else "该订单".
QString lockRefusal(const QList<OrderLock> &holding, LockedAction action, const QString &orderNo = QString());

// The locks among `relevant` that `row` (an order row, or a row carrying
// the order's lock columns under their own names) has set.
QList<OrderLock> locksHolding(const QVariantMap &row, std::initializer_list<OrderLock> relevant);

// Throws Refusal with lockRefusal when any lock of `relevant` holds on `row`.
void refuseIfLocked(const QVariantMap &row, std::initializer_list<OrderLock> relevant, LockedAction action,
    const QString &orderNo = QString());

} // namespace standin
