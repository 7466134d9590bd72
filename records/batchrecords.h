#pragma once

// What the batch registration turns the user's choices into: the piece-rate
// processes of an order, the bundle texts, the quantity rule, the overlap of
// worker ranges and the registration records sent in one request. No widgets,
// no network.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One worker's inclusive range of bundle numbers (range mode).
struct BatchAssignment
{
    int start = 0;
    int end = 0;
    QString workerName;
    QString workerId;
};

// The order-wide values every record of one batch carries.
struct BatchContext
{
    QString mainid;
    QString orderid;
    QString style;
    QString logo;
    QString pushname;
    QString pushid;
};

// A JSON number, or a text holding a number, as a whole number (truncated);
// anything else 0.
qint64 batchWholeNumber(const QJsonValue &value);

// A price or wage as the text a record carries: a string as it is, a JSON
// number as plain decimal text (never exponent form), anything else empty.
QString batchMoneyText(const QJsonValue &value);

// The order's piece-rate processes (measure empty or "计件方式") of its lists
// "bcpgy", "cpgf", "cpgy" in that order, each with "gyname" set to its
// list's category name.
QJsonArray batchPieceRateProcesses(const QJsonObject &order);

// "第%1扎 %2码 %3件" of one bundle (quantity = num - loss, shown as computed).
QString batchBundleItemText(const QJsonObject &bundle);

// The quantity of one bundle: from the cutting, num - loss, or num alone when
// that is 0 or less; otherwise the fixed per-bundle quantity.
qint64 batchQuantity(const QJsonObject &bundle, bool fromCutting, int fixedQuantity);

// Index of the first assignment that overlaps start..end, or -1.
int batchFindOverlap(const QList<BatchAssignment> &assignments, int start, int end);

// Bundle number -> index of its first bundle in the array.
QHash<qint64, int> batchBundleIndex(const QJsonArray &bundles);

// One record of exactly the keys the service takes, every value a text.
QJsonObject batchRecord(const BatchContext &context, const QJsonObject &process, const QJsonObject &bundle,
    qint64 quantity, const QString &workerName, const QString &workerId);

// Tick mode: every process on every bundle number, process-major, in the
// given orders; numbers without a bundle are skipped.
QJsonArray batchTickRecords(const BatchContext &context, const QList<QJsonObject> &processes,
    const QList<qint64> &bundleNumbers, const QJsonArray &bundles, bool fromCutting, int fixedQuantity,
    const QString &workerName, const QString &workerId);

// Range mode: for each process, each assignment in order, each existing
// bundle of its range ascending; quantities from the cutting.
QJsonArray batchRangeRecords(const BatchContext &context, const QList<QJsonObject> &processes,
    const QList<BatchAssignment> &assignments, const QJsonArray &bundles);
