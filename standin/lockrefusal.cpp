/*
 * Turns the locks set on an order into one Chinese sentence that says which locks hold, what they
 * prevent and how to get past them, and throws it as a Refusal. A single-action check goes from
 * the row's lock columns through locksHolding to lockRefusal, while HeldLocks gathers lock and
 * action pairs over a whole route first. Both end in refusalText, so the wording is the same
 * either way. The kLocks table ties each lock to its column and its words, and its order sets the
 * order of the locks in the text.
 */
#include "lockrefusal.h"

#include "input.h"

#include <QStringList>

namespace standin {

namespace {

struct LockWords
{
    OrderLock lock;
    const char *column;
    const char *held; // as the lock menu sets it
    const char *lift; // as the lock menu lifts it
};
// Each OrderLock value needs a row here: refusalText finds the locks of an action by walking this
// table, so a lock without one would drop out of the sentence.
const LockWords kLocks[] = {
    { OrderLock::Order, "lockorder", "锁定订单", "解锁订单" },
    { OrderLock::Cutting, "lockcutting", "锁定裁床", "解锁裁床" },
    { OrderLock::Registration, "lockregister", "锁定登记", "解锁登记" },
    { OrderLock::Paused, "stopregister", "暂停登记", "恢复登记" },
};

const LockWords &wordsOf(OrderLock lock)
{
    for (const LockWords &w : kLocks)
        if (w.lock == lock)
            return w;
    // Reached only for a value without a row, which would then be read and named as the order
    // lock.
    return kLocks[0];
}

QString actionText(LockedAction action)
{
    // There is no default case, so a compiler that checks enum switches can report an action that
    // has no words yet.
    switch (action) {
    case LockedAction::ChangeOrder:
        return QStringLiteral("修改订单");
    case LockedAction::CompleteOrder:
        return QStringLiteral("设为已完成");
    case LockedAction::RenameProcess:
        return QStringLiteral("修改工序名称");
    case LockedAction::RemoveOrder:
        return QStringLiteral("删除订单");
    case LockedAction::DeleteOrderForGood:
        return QStringLiteral("彻底删除订单");
    case LockedAction::AddBundle:
        return QStringLiteral("添加扎");
    case LockedAction::ChangeBundle:
        return QStringLiteral("修改扎");
    case LockedAction::RemoveBundle:
        return QStringLiteral("删除扎");
    case LockedAction::RestoreBundle:
        return QStringLiteral("恢复扎");
    case LockedAction::SyncRegistrations:
        return QStringLiteral("同步修改已提交的登记");
    case LockedAction::Register:
        return QStringLiteral("登记");
    case LockedAction::ChangeRegistration:
        return QStringLiteral("修改登记");
    case LockedAction::RemoveRegistration:
        return QStringLiteral("删除登记");
    case LockedAction::RestoreRegistration:
        return QStringLiteral("恢复登记");
    }
    return QString();
}

// Why this lock keeps this action, where the lock alone does not say it.
QString reasonText(OrderLock lock, LockedAction action)
{
    // Each reason starts with its own full-width colon, because refusalText appends it straight
    // after the action.
    if (lock == OrderLock::Registration
        && (action == LockedAction::RemoveOrder || action == LockedAction::DeleteOrderForGood))
        return QStringLiteral("：订单有已提交的登记");
    if (lock == OrderLock::Registration && action == LockedAction::RenameProcess)
        return QStringLiteral("：该工序已有登记");
    if (lock == OrderLock::Cutting && action == LockedAction::ChangeBundle)
        return QStringLiteral("：锁定裁床后只能增加损耗");
    return QString();
}

// "锁定订单", "锁定订单并锁定裁床", "锁定订单、锁定登记并暂停登记".
QString listed(const QStringList &words)
{
    // Also covers the empty list, on which last() below must not be called.
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral("、")) + QStringLiteral("并") + words.last();
}

// One sentence part per action held back, in the order first met, each
// naming its locks in the menu's order; then what lifts each.
QString refusalText(const QList<std::pair<OrderLock, LockedAction>> &held, const QString &orderNo)
{
    // For NO-7 with Order holding RemoveBundle and Registration holding SyncRegistrations, the
    // result is "订单NO-7已锁定订单，不能删除扎；已锁定登记，不能同步修改已提交的登记。超级管理员解锁订单后才能删除扎，解锁登记后才能同步修改已提交的登记".
    QList<LockedAction> actions;
    for (const auto &h : held)
        if (!actions.contains(h.second))
            actions << h.second;
    QStringList heads;
    QStringList ways;
    for (const LockedAction action : actions) {
        QStringList words;
        QStringList lifts;
        QString reasons;
        for (const LockWords &w : kLocks) {
            if (!held.contains({ w.lock, action }))
                continue;
            words << QString::fromUtf8(w.held);
            lifts << QString::fromUtf8(w.lift);
            reasons += reasonText(w.lock, action);
        }
        heads << QStringLiteral("已") + listed(words) + QStringLiteral("，不能") + actionText(action) + reasons;
        ways << lifts.join(QStringLiteral("、")) + QStringLiteral("后才能") + actionText(action);
    }
    const QString subject = orderNo.isEmpty() ? QStringLiteral("该订单") : QStringLiteral("订单") + orderNo;
    const QString head = subject + heads.join(QStringLiteral("；")) + QStringLiteral("。");
    // The bin's orders take no lock changes: the way on goes through a restore.
    if (actions == QList<LockedAction> { LockedAction::DeleteOrderForGood }) {
        // Taken only when the final deletion is the sole action; mixed with others it gets the
        // ordinary ending.
        QStringList lifts;
        for (const LockWords &w : kLocks)
            if (held.contains({ w.lock, LockedAction::DeleteOrderForGood }))
                lifts << QString::fromUtf8(w.lift);
        return head + QStringLiteral("回收站中的订单不能解锁，请先恢复订单，由超级管理员")
            + lifts.join(QStringLiteral("、")) + QStringLiteral("后再删除订单，然后才能彻底删除");
    }
    return head + QStringLiteral("超级管理员") + ways.join(QStringLiteral("，"));
}

} // namespace

QString lockRefusal(const QList<OrderLock> &holding, LockedAction action, const QString &orderNo)
{
    QList<std::pair<OrderLock, LockedAction>> held;
    for (const OrderLock lock : holding)
        held << std::make_pair(lock, action);
    return refusalText(held, orderNo);
}

QList<OrderLock> locksHolding(const QVariantMap &row, std::initializer_list<OrderLock> relevant)
{
    QList<OrderLock> out;
    // Any nonzero number counts as set. A missing or null column converts to 0 and reads as not
    // locked, so the row must carry the column of each relevant lock.
    for (const OrderLock lock : relevant)
        if (row.value(QLatin1String(wordsOf(lock).column)).toLongLong() != 0)
            out << lock;
    return out;
}

void refuseIfLocked(
    const QVariantMap &row, std::initializer_list<OrderLock> relevant, LockedAction action, const QString &orderNo)
{
    const QList<OrderLock> holding = locksHolding(row, relevant);
    if (!holding.isEmpty())
        throw Refusal(lockRefusal(holding, action, orderNo));
}

HeldLocks::HeldLocks(const QString &orderNo)
    : m_orderNo(orderNo)
{
}

void HeldLocks::note(OrderLock lock, LockedAction action)
{
    // The pair is compared, so one lock can be noted again for a different action and then appears
    // in both parts of the sentence.
    if (!m_held.contains({ lock, action }))
        m_held << std::make_pair(lock, action);
}

void HeldLocks::note(const QVariantMap &row, std::initializer_list<OrderLock> relevant, LockedAction action)
{
    for (const OrderLock lock : locksHolding(row, relevant))
        note(lock, action);
}

void HeldLocks::refuseIfAny() const
{
    if (!m_held.isEmpty())
        throw Refusal(refusalText(m_held, m_orderNo));
}

QJsonObject HeldLocks::past(const std::function<QJsonObject()> &rest) const
{
    // The rest runs even when locks are already noted, since it may note more on this same object;
    // its reply is dropped if any is noted by the end.
    QJsonObject reply;
    try {
        reply = rest();
    } catch (const Refusal &) {
        // With a lock noted this throws the lock refusal in place of the caught one; otherwise it
        // returns and the original is rethrown. Exceptions of other types pass through untouched.
        refuseIfAny();
        throw;
    }
    refuseIfAny();
    return reply;
}

} // namespace standin
