/*
 * Builds the registration records of a batch entry, one for each pair of a process and a bundle.
 * batchPieceRateProcesses picks the processes out of an order and stamps the group name that
 * batchRecord later copies. batchTickRecords then pairs them with single bundle numbers for one
 * worker, and batchRangeRecords with number ranges that each name their own worker. Both find the
 * bundles through batchBundleIndex and skip numbers it doesn't hold. The functions share no
 * changing state; all they need is passed in.
 */
#include "batchrecords.h"

#include "zgyrecord.h"

#include <cmath>
#include <limits>

// Reads a number or a text holding one, and returns 0 for the rest, so a caller can't tell an
// unreadable value from a real 0. " 12 " gives 12, "12x" gives 0.
qint64 batchWholeNumber(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // Beyond what a bundle can hold, or not a number at all.
    if (!std::isfinite(number) || std::fabs(number) > 1e15)
        return 0;
    // The cast cuts toward zero, so 12.7 becomes 12. The range test must stay ahead of it, as
    // casting a double that qint64 can't hold is undefined.
    return static_cast<qint64>(number);
}

QString batchMoneyText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return QString();
    QString text = QString::number(number, 'f', 6);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // A tiny negative such as -0.0000001 is printed as "-0.000000" and stripped to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QJsonArray batchPieceRateProcesses(const QJsonObject &order)
{
    static const std::pair<const char *, const char *> lists[]
        = { { "bcpgy", "半成品工艺" }, { "cpgf", "车缝工坊" }, { "cpgy", "成品工艺" } };
    QJsonArray kept;
    for (const auto &list : lists) {
        const QJsonArray processes = order.value(QLatin1String(list.first)).toArray();
        for (const QJsonValue &v : processes) {
            QJsonObject p = v.toObject();
            const QString measure = JsonValue::string(p.value(QLatin1String("measure")));
            // A process without a measure counts as paid by piece; batchRecord fills in the same
            // default.
            if (!measure.isEmpty() && measure != kMeasureByPiece)
                continue;
            // Replaces a group name the process may already carry. p is a copy, so the order
            // itself stays as it was.
            p.insert(QStringLiteral("gyname"), QString::fromUtf8(list.second));
            kept.append(p);
        }
    }
    return kept;
}

QString batchBundleItemText(const QJsonObject &bundle)
{
    return QStringLiteral("第%1扎 %2码 %3件")
        .arg(batchWholeNumber(bundle.value(QLatin1String("bundle"))))
        .arg(JsonValue::string(bundle.value(QLatin1String("size"))))
        .arg(batchWholeNumber(bundle.value(QLatin1String("num")))
            - batchWholeNumber(bundle.value(QLatin1String("loss"))));
}

qint64 batchQuantity(const QJsonObject &bundle, bool fromCutting, int fixedQuantity)
{
    if (!fromCutting)
        return fixedQuantity;
    const qint64 num = batchWholeNumber(bundle.value(QLatin1String("num")));
    const qint64 n = num - batchWholeNumber(bundle.value(QLatin1String("loss")));
    // 20 pieces with a loss of 3 give 17. When the loss uses up the whole bundle, say 5 of 5, the
    // full 5 is returned instead of 0.
    return n > 0 ? n : num;
}

// Both ends belong to a range: next to 5-10, the range 10-12 overlaps and 11-12 does not. The
// third test catches a new range that encloses an old one, such as 3-12, where neither new end
// lies inside. Expects start <= end; the result is the first match, or -1.
int batchFindOverlap(const QList<BatchAssignment> &assignments, int start, int end)
{
    for (int i = 0; i < assignments.size(); ++i) {
        const BatchAssignment &a = assignments.at(i);
        if ((a.start <= start && start <= a.end) || (a.start <= end && end <= a.end)
            || (start <= a.start && a.end <= end))
            return i;
    }
    return -1;
}

QHash<qint64, int> batchBundleIndex(const QJsonArray &bundles)
{
    QHash<qint64, int> index;
    index.reserve(bundles.size());
    for (int i = 0; i < bundles.size(); ++i) {
        const qint64 number = batchWholeNumber(bundles.at(i).toObject().value(QLatin1String("bundle")));
        // The first bundle with a number wins. The index holds positions, so it fits only the
        // array it was built from.
        if (!index.contains(number))
            index.insert(number, i);
    }
    return index;
}

QJsonObject batchRecord(const BatchContext &context, const QJsonObject &process, const QJsonObject &bundle,
    qint64 quantity, const QString &workerName, const QString &workerId)
{
    auto text = [](const QJsonObject &o, const char *key) { return JsonValue::string(o.value(QLatin1String(key))); };
    QString measure = text(process, "measure");
    if (measure.isEmpty())
        measure = kMeasureByPiece;
    // The bundle number and the quantity go out as text. "loss" is "0" whatever the bundle says,
    // since batchQuantity has already taken the loss off a quantity from cutting.
    return QJsonObject {
        { QStringLiteral("mainid"), context.mainid },
        { QStringLiteral("orderid"), context.orderid },
        { QStringLiteral("style"), context.style },
        { QStringLiteral("zgyname"), text(process, "zgyname") },
        { QStringLiteral("gyname"), text(process, "gyname") },
        // A price sent as a number keeps its value: a registration without
        // its price would pay nothing.
        { QStringLiteral("price"), batchMoneyText(process.value(QLatin1String("price"))) },
        { QStringLiteral("wage"), batchMoneyText(process.value(QLatin1String("wage"))) },
        { QStringLiteral("measure"), measure },
        { QStringLiteral("bundletype"), text(process, "bundletype") },
        { QStringLiteral("bundle"), QString::number(batchWholeNumber(bundle.value(QLatin1String("bundle")))) },
        { QStringLiteral("num"), QString::number(quantity) },
        { QStringLiteral("colour"), text(bundle, "colour") },
        { QStringLiteral("size"), text(bundle, "size") },
        { QStringLiteral("batch"), text(bundle, "batch") },
        { QStringLiteral("maincutid"), text(bundle, "_id") },
        { QStringLiteral("work"), workerName },
        { QStringLiteral("workid"), workerId },
        { QStringLiteral("loss"), QStringLiteral("0") },
        { QStringLiteral("desc"), QStringLiteral("批量登记") },
        { QStringLiteral("logo"), context.logo },
        { QStringLiteral("pushname"), context.pushname },
        { QStringLiteral("pushid"), context.pushid },
    };
}

QJsonArray batchTickRecords(const BatchContext &context, const QList<QJsonObject> &processes,
    const QList<qint64> &bundleNumbers, const QJsonArray &bundles, bool fromCutting, int fixedQuantity,
    const QString &workerName, const QString &workerId)
{
    const QHash<qint64, int> index = batchBundleIndex(bundles);
    QJsonArray records;
    for (const QJsonObject &process : processes) {
        for (qint64 number : bundleNumbers) {
            const auto it = index.constFind(number);
            // Unknown numbers are skipped without a sign, so the result can be shorter than
            // expected: two processes with numbers 1, 2 and 9, where 9 doesn't exist, give four
            // records.
            if (it == index.cend())
                continue;
            const QJsonObject bundle = bundles.at(*it).toObject();
            records.append(batchRecord(
                context, process, bundle, batchQuantity(bundle, fromCutting, fixedQuantity), workerName, workerId));
        }
    }
    return records;
}

QJsonArray batchRangeRecords(const BatchContext &context, const QList<QJsonObject> &processes,
    const QList<BatchAssignment> &assignments, const QJsonArray &bundles)
{
    const QHash<qint64, int> index = batchBundleIndex(bundles);
    QJsonArray records;
    for (const QJsonObject &process : processes) {
        for (const BatchAssignment &a : assignments) {
            // The end is included, and a range with start above end adds nothing. Overlapping
            // ranges would register a bundle once for each of them; batchFindOverlap is the means
            // to rule that out beforehand.
            for (qint64 number = a.start; number <= a.end; ++number) {
                const auto it = index.constFind(number);
                if (it == index.cend())
                    continue;
                const QJsonObject bundle = bundles.at(*it).toObject();
                // Ranges take the quantity from cutting; with true, batchQuantity doesn't read the
                // 0.
                records.append(
                    batchRecord(context, process, bundle, batchQuantity(bundle, true, 0), a.workerName, a.workerId));
            }
        }
    }
    return records;
}
