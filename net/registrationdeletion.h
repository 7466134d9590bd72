#pragma once

// Deleting registrations (/admin/removezgy), one request per registration,
// all sent at once. Every window that deletes registrations sends them here,
// so a run says its outcomes alike wherever it starts:
// - a deletion the service confirms runs `deleted` as its answer comes;
// - a request that fails shows the "网络错误" toast, a time-out "网络超时";
// - once every request has its final outcome, what the service refused (or
//   answered unreadably) is said in one "删除失败" box, then lost answers in
//   one box that says the outcome is unknown;
// - then `finished` runs once with what the run came to: a window reads the
//   service's state again there, once for the run, never once per row.

#include <QString>
#include <QStringList>

#include <functional>

class QProcessIndicator;
class QWidget;

struct RegistrationDeletion
{
    // What a run came to: every id sent is in one of the lists.
    struct Outcome
    {
        QStringList deleted; // confirmed by the service
        QStringList refused; // refused, or answered in a way the client cannot read
        QStringList failed; // not done: the request failed
        QStringList unknown; // may have been done: its answer was lost
        // The service answered at least one request or may have acted on
        // one: what it holds is worth reading again.
        bool answeredOrUnknown() const { return !deleted.isEmpty() || !refused.isEmpty() || !unknown.isEmpty(); }
    };

    QWidget *window = nullptr; // owner: nothing runs once it is gone
    QProcessIndicator *indicator = nullptr;
    // true: the window, its indicator and the main window stay busy until
    // the last request of the run has its final outcome.
    bool busyState = true;
    std::function<void(const QString &id)> deleted;
    std::function<void(const Outcome &outcome)> finished;

    // Sends one request per id (none for an empty list).
    void send(const QStringList &ids) const;
};
