#pragma once

// What a batch registration whose answer was lost left on the service. The
// batch dialog reads this user's batch registrations of the order for the
// batch's workers before it sends; after a lost answer it reads them again,
// and a registration of a worker, bundle and process that was not there
// before is one of the batch's, stored. Only those are left out of the next
// send, so a batch on a process without a limit is never booked twice.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

class QProcessIndicator;
class QWidget;

// Worker, bundle and process of a registration -> the ids of this user's
// batch registrations of them.
using BatchStored = QHash<QString, QSet<QString>>;

// The worker, bundle and process of a record as sent or as listed.
QString batchRecordKey(const QJsonObject &record);

// Adds a registration of a list reply to *stored when `pushId` entered it
// with the batch dialog (its remark is the batch's); others are left out.
void batchCollect(const QJsonObject &registration, const QString &pushId, BatchStored *stored);

// The worker id of a key.
QString batchKeyWorker(const QString &key);

// The records not stored: of each key's records, as many as `now` holds
// registrations that `before` did not are taken as stored (the first ones).
QJsonArray batchUnstored(const QJsonArray &records, const BatchStored &before, const BatchStored &now);

// The workers of the records (id, name), each once, in the order first met.
QList<QPair<QString, QString>> batchWorkers(const QJsonArray &records);

// Reads the order's registrations of the workers given (id, name), page
// after page of "/admin/getzgylistpaged" (by the worker's name, oldest
// first, so a registration made meanwhile cannot shift one out of a page),
// keeping this user's batch registrations of those workers. `done` runs once
// with whether every page came and, if not, the service's refusal (or an
// empty text). Nothing runs once `window` is gone.
void readBatchRegistrations(QWidget *window, QProcessIndicator *indicator, const QString &mainid,
    const QList<QPair<QString, QString>> &workers,
    std::function<void(bool ok, const QString &refusal, const BatchStored &found)> done);
