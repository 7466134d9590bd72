#include "registrationdeletion.h"

#include "service.h"

#include "common/messageboxstyle.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

QString refusalBoxText(QStringList reasons)
{
    const int count = reasons.size();
    if (count == 1)
        return reasons.first();
    // Rows refused for one reason (a settled month) say it once.
    reasons.removeDuplicates();
    return QStringLiteral("%1 条登记未能删除：%2").arg(count).arg(reasons.join(QLatin1Char('\n')));
}

struct Run
{
    RegistrationDeletion how;
    QStringList ids; // as sent
    RegistrationDeletion::Outcome outcome;
    QHash<QString, QString> reasons; // of refused ids
    int pending = 0;
};

} // namespace

void RegistrationDeletion::send(const QStringList &ids) const
{
    if (ids.isEmpty())
        return;
    auto run = std::make_shared<Run>();
    run->how = *this;
    run->ids = ids;
    run->pending = ids.size();
    const QPointer<QWidget> owner(window);
    auto finish = [run, owner] {
        if (owner && run->how.finished)
            run->how.finished(run->outcome);
    };
    // Lost answers are said once for the run, after the last outcome; the
    // run then finishes from there.
    auto lost = std::make_shared<Service::UnknownBatch>();
    lost->onUnknown = finish;
    auto settle = [run, owner, finish] {
        if (--run->pending > 0)
            return;
        if (owner && !run->reasons.isEmpty()) {
            // In the order sent, whatever the order of the answers.
            QStringList reasons;
            for (const QString &id : qAsConst(run->ids))
                if (run->reasons.contains(id))
                    reasons << run->reasons.value(id);
            MessageBoxStyle::information(owner, QStringLiteral("删除失败"), refusalBoxText(reasons));
        }
        if (run->outcome.unknown.isEmpty())
            finish();
    };
    for (const QString &id : ids) {
        // The convention ends each request in exactly one of the outcomes
        // below, so each id lands in one list.
        auto take = [run, id](QStringList RegistrationDeletion::Outcome::*list) { (run->outcome.*list) << id; };
        Service::Call call;
        call.path = QStringLiteral("/admin/removezgy");
        call.body = QJsonObject { { QStringLiteral("_id"), id } };
        call.window = window;
        call.indicator = indicator;
        call.busyState = busyState;
        call.logName = QStringLiteral("removezgy");
        // A reply that is not the service's readable answer is an unknown
        // outcome (onUnknown below).
        call.onData = [run, owner, take, settle, id](const QJsonObject &) {
            take(&Outcome::deleted);
            if (owner && run->how.deleted)
                run->how.deleted(id);
            settle();
        };
        call.onRefused = [run, take, settle, id](const QJsonObject &reply) {
            take(&Outcome::refused);
            run->reasons.insert(id, Service::refusalText(reply));
            settle();
        };
        call.onFailed = [take, settle](const QString &) {
            take(&Outcome::failed);
            settle();
        };
        call.onUnknown = [take, settle] {
            take(&Outcome::unknown);
            settle();
        };
        call.batch = lost;
        Service::send(call);
    }
}
