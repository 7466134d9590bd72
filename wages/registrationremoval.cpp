/*
 * Removes worker registrations, one request per id, and gathers the outcomes of the whole batch.
 * The requests are all started in one loop without waiting for each other, so their callbacks
 * share a counter and a list of reasons. Each confirmed removal is passed on at once, while done
 * and a single failure box follow the last outcome.
 */
#include "registrationremoval.h"

#include "common/messageboxstyle.h"
#include "net/service.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>

// Gives 1 for removed, 0 for refused and -1 for an unreadable reply. The reason is written only
// for the last two, so it must not be null.
int registrationRemovalOutcome(const QByteArray &body, QString *reason)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("removezgy"))) {
        *reason = Service::badReplyText();
        return -1;
    }
    if (reply.value(QStringLiteral("status")).toInt() == 1)
        return 1;
    *reason = Service::refusalText(reply);
    return 0;
}

void removeRegistrations(QWidget *window, const QStringList &ids, std::function<void(const QString &id)> removed,
    std::function<void()> done, std::function<void()> reload)
{
    struct Batch
    {
        int pending = 0;
        QStringList reasons;
    };
    auto batch = std::make_shared<Batch>();
    // Set to the full number before anything is sent, so an early outcome can't end the batch.
    // With no ids nothing is sent and done is not called.
    batch->pending = ids.size();
    const QPointer<QWidget> owner(window);
    auto finish = [owner, batch, done] {
        if (--batch->pending > 0)
            return;
        // Runs even if the window is gone; only the box needs the owner.
        done();
        if (!owner || batch->reasons.isEmpty())
            return;
        const QString text = batch->reasons.size() == 1
            ? batch->reasons.first()
            : QStringLiteral("%1 条登记未能删除：%2").arg(batch->reasons.size()).arg(batch->reasons.first());
        MessageBoxStyle::information(owner, QStringLiteral("删除失败"), text);
    };
    auto lost = std::make_shared<Service::UnknownBatch>();
    lost->onUnknown = std::move(reload);
    for (const QString &id : ids) {
        // A time-out may be followed by the retry's reply: each request
        // counts once, and a confirmed deletion still takes its row away.
        auto counted = std::make_shared<bool>(false);
        auto settle = [finish, batch, counted](const QString &reason) {
            if (*counted)
                return;
            *counted = true;
            if (!reason.isEmpty())
                batch->reasons << reason;
            finish();
        };
        Service::Call call;
        call.path = QStringLiteral("/admin/removezgy");
        call.body = QJsonObject { { QStringLiteral("_id"), id } };
        call.window = window;
        call.busyState = false;
        call.logName = QStringLiteral("removezgy");
        call.failedToast.clear();
        call.timeoutToast.clear();
        call.onBody = [id, settle, removed](const QByteArray &body) {
            QString reason;
            // Outside the check in settle, so a late confirmation still reports its id.
            if (registrationRemovalOutcome(body, &reason) == 1)
                removed(id);
            settle(reason);
        };
        call.onFailed = [settle](const QString &) { settle(QStringLiteral("网络错误")); };
        // Said by the batch once all have their outcome.
        call.onUnknown = [settle] { settle(QString()); };
        call.batch = lost;
        Service::send(call);
    }
}
