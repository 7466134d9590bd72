#pragma once

// The refusal of a request an order's lock holds back. It names the lock
// that holds (every one, when several do), the action refused, and what
// lifts it: only the super administrator unlocks (orderactions_routes.cpp),
// and an order in the bin cannot be unlocked at all, so one there must be
// restored, unlocked, removed and deleted again.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <utility>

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

// The locks a request meets on its way through a route, each with the
// action it keeps back. A route whose locks are not all known from the
// order row (a rename that finds registrations, a bundle change or removal
// whose 同步 would lower some) notes those it has found and goes on to find
// the rest, so that one refusal names them all and lifting one lock is not
// followed by a refusal for the next. What the route wrote on the way goes
// with the refusal (the router rolls a refused request back).
class HeldLocks
{
public:
    explicit HeldLocks(const QString &orderNo = QString());

    void note(OrderLock lock, LockedAction action);
    // Notes the locks among `relevant` that `row` has set.
    void note(const QVariantMap &row, std::initializer_list<OrderLock> relevant, LockedAction action);
    // Throws the refusal naming every lock noted; nothing when none is.
    void refuseIfAny() const;
    // Runs the rest of the route: while any lock is noted, the request is
    // refused for the locks, whatever the rest answered or refused.
    QJsonObject past(const std::function<QJsonObject()> &rest) const;

private:
    QString m_orderNo;
    QList<std::pair<OrderLock, LockedAction>> m_held;
};

} // namespace standin
