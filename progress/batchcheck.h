#pragma once

// The batch dialog's sends of one order and what a send whose answer was
// lost left on the service.
//
// The service answers a repeated "X-Request-Id" with its first outcome and
// refuses the same id with another body, and it stores a batch whole or not
// at all. So while a lost send is not resolved, its records that are still
// wanted go again under its id: whichever of the two reaches the service
// first is stored and the other books nothing. Records added since go under
// a new id. What is stored is learnt by reading this user's batch
// registrations of the order for the records' workers: one of a worker,
// bundle and process that was not there before the first send since the last
// answered one is taken as one of the batches'.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcessIndicator;
class QWidget;

// Worker, bundle and process of a registration -> the ids of this user's
// batch registrations of them.
using BatchStored = QHash<QString, QSet<QString>>;

// Reads the order's registrations of the workers given (id, name), page
// after page of "/admin/getzgylistpaged" (by the worker's name, oldest
// first, so a registration made meanwhile cannot shift one out of a page),
// keeping this user's batch registrations of those workers. `done` runs once
// with whether every page came and, if not, the service's refusal (or an
// empty text). Nothing runs once `window` is gone.
void readBatchRegistrations(QWidget *window, QProcessIndicator *indicator, const QString &mainid,
    const QList<QPair<QString, QString>> &workers,
    std::function<void(bool ok, const QString &refusal, const BatchStored &found)> done);

// The sends of one order by the current user. The dialog asks it what to send
// under which id, tells it each send's outcome and shows what it reports.
// While a lost send is not resolved the object outlives the dialog: the
// dialog opened again for the order takes it over (forOrder). It also
// outlives the program: each unresolved lost send (its id, its records, when
// it was lost) and what the reads since the first send learnt are kept in
// the user's settings under the user and the order, taken back by forOrder
// after a restart and dropped once resolved, or kKeepDays after the send was
// lost.
class BatchSends : public std::enable_shared_from_this<BatchSends>
{
public:
    struct Send
    {
        QString requestId;
        QJsonArray records;
    };

    // What the dialog says after a round of sends, or when a check before
    // one finds everything stored.
    struct Report
    {
        bool done = false; // every record asked for is stored: the dialog closes
        QString title;
        QString text; // the box
        QString line; // the dialog's line under its banner (empty: hidden)
        // Something was stored (answered so, or found by a read): the list
        // behind shows the service's registrations again.
        bool stored = false;
    };

    // What goes, after the read before a send.
    struct Plan
    {
        bool readOk = false;
        QList<Send> sends; // one request each, in this order; none: say report
        int toSend = 0; // records in the sends
        int stored = 0; // records asked for found stored: not sent
        // Nothing to send (the read failed, or every record is stored); or
        // the line after a read in doubt.
        Report report;
    };

    // The object of the current user and this order: the one a lost send
    // left, else a new one.
    static std::shared_ptr<BatchSends> forOrder(const QString &mainid);
    // What a restart of the program does: the objects held in memory go,
    // what the user's settings keep stays.
    static void clearMemory();
    // How long an unresolved lost send is kept after it was lost.
    static constexpr int kKeepDays = 30;

    // A send's answer was lost since the last batch the dialog closed on: a
    // send first reads what is stored, and every round ends in a read.
    bool inDoubt() const { return m_inDoubt; }
    // A lost send neither found stored nor answered under its id.
    bool unresolved() const { return !m_lost.isEmpty(); }
    // The dialog's line for a dialog that takes this over.
    QString line() const;

    // Reads what is stored and plans the send of `records`.
    void plan(QWidget *window, QProcessIndicator *indicator, const QJsonArray &records,
        std::function<void(const Plan &)> done);

    // The outcome of each send of a plan, then finishRound once all are in.
    // A reply (parsed, with its status) is an answer; failed is a send the
    // service surely did not get; lost is an unknown outcome.
    void answered(const Send &send, const QJsonObject &reply);
    void badReply(const Send &send);
    void failed(const Send &send);
    void lost(const Send &send);
    bool roundLost() const { return m_roundLost; }

    // The round's report for the records the plan was asked for: from the
    // answer itself for one plain send; otherwise after reading what is
    // stored.
    void finishRound(QWidget *window, QProcessIndicator *indicator, std::function<void(const Report &)> done);

private:
    BatchSends(const QString &userId, const QString &mainid);

    struct Lost
    {
        QString requestId;
        QJsonArray records; // every record it held, wanted or not
        qint64 lostAt = 0; // ms since the epoch, by Clock
    };

    // Reads the workers of `records` and of the lost sends; `then` runs with
    // whether the read came, its refusal and the registrations new since the
    // first send (counts per key).
    void read(QWidget *window, QProcessIndicator *indicator, const QJsonArray &records,
        std::function<void(bool ok, const QString &refusal, const QHash<QString, int> &added)> then);
    // Drops the lost sends whose records are all among `added`.
    void resolveFound(const QHash<QString, int> &added);
    void dropLost(const QString &requestId);
    Report reportAfterRead(const QJsonArray &records, const QHash<QString, int> &added);
    Report reportUnread(const QString &refusal);
    // The records of `records` the service answered as stored since the
    // first send.
    int confirmedOf(const QJsonArray &records) const;
    void keep();
    void release();
    // The user's settings hold what the object holds while a lost send is
    // unresolved, and nothing of it once none is.
    void persist();
    bool restore();

    QString m_userId;
    QString m_mainid;
    QString m_key;
    bool m_persisted = false;
    bool m_inDoubt = false;
    // This user's batch registrations of the order, of the workers in
    // m_readWorkers, as they were before the first send since the last
    // batch the dialog closed on (read before each send while not in doubt).
    BatchStored m_before;
    QSet<QString> m_readWorkers;
    QList<Lost> m_lost;
    // Records of sends the service answered with success since the first
    // send (counts per key): stored, whatever a read after them shows.
    QHash<QString, int> m_confirmed;

    // The round: its sends and what came of them.
    QJsonArray m_wanted; // the records asked for
    int m_roundSends = 0;
    QList<Lost> m_lostAtStart; // the lost sends as the round began
    bool m_roundLost = false;
    bool m_roundOk = false; // every send of the round answered with success
    QStringList m_refusals;
    QString m_shownLine;
};
