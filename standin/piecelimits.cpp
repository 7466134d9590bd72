#include "piecelimits.h"

#include "input.h"
#include "orderstore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

const QString kCutProcess = QStringLiteral("裁床");

PieceLimit pieceLimit(const QJsonObject &process)
{
    const QString limit = process.value(QStringLiteral("limit")).toString().trimmed();
    if (limit == QStringLiteral("不限制"))
        return { false, false, false };
    if (limit == QStringLiteral("只登记一次不限数量"))
        return { true, false, false };
    if (limit == QStringLiteral("登记一次且不超总数") || limit == QStringLiteral("一次且不超上工序数")
        || limit == QStringLiteral("一次且同步最后数量"))
        return { true, true, false };
    return {};
}

// Read through the bundle's index: the "+" keeps the planner off the
// order's index, whose rows grow with every batch.
Tally storedTally(Db &db, const QString &belongId, const QString &mainid, const QString &bundleId,
    const QString &process, const QSet<QString> &except)
{
    Tally tally;
    const QList<QVariantMap> rows
        = db.query(QStringLiteral("SELECT _id, zgyname, num FROM registrations"
                                  " WHERE bundle_id = ? AND +mainid = ? AND +belong_id = ? AND deleted = 0"),
            { bundleId, mainid, belongId });
    for (const QVariantMap &t : rows) {
        if (t.value(QStringLiteral("zgyname")).toString().trimmed() != process
            || except.contains(t.value(QStringLiteral("_id")).toString()))
            continue;
        tally.pieces += t.value(QStringLiteral("num")).toLongLong();
        ++tally.count;
    }
    return tally;
}

QJsonObject orderProcess(const QVariantMap &order, const QString &name)
{
    for (const char *list : { "bcpgy", "cpgf", "cpgy" }) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(list)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QJsonObject p = v.toObject();
            if (p.value(QStringLiteral("zgyname")).toString().trimmed() == name)
                return p;
        }
    }
    return QJsonObject();
}

void checkBundlePieces(const QJsonObject &process, const QString &name, const BundlePieces &bundle,
    const Tally &before, qint64 num, bool adding)
{
    const PieceLimit limit = pieceLimit(process);
    if (adding && limit.once && before.count > 0)
        throw Refusal(QStringLiteral("第%1扎的工序“%2”已登记过，该工序每扎只能登记一次").arg(bundle.number).arg(name));
    if (!limit.withinBundle) {
        if (num > kMaxUnlimitedPieces)
            throw Refusal(
                QStringLiteral("第%1扎的数量%2太大（最多%3件）").arg(bundle.number).arg(num).arg(kMaxUnlimitedPieces));
        return;
    }
    const qint64 registered = limit.runningTotal ? before.pieces : 0;
    if (registered + num <= bundle.pieces)
        return;
    if (registered > 0)
        throw Refusal(QStringLiteral("第%1扎的工序“%2”已登记%3件，再登记%4件将超过该扎的%5件")
                          .arg(bundle.number)
                          .arg(name)
                          .arg(registered)
                          .arg(num)
                          .arg(bundle.pieces));
    throw Refusal(QStringLiteral("第%1扎的工序“%2”登记%3件，超过该扎的%4件")
                      .arg(bundle.number)
                      .arg(name)
                      .arg(num)
                      .arg(bundle.pieces));
}

namespace {

// The bundles of a bed: its number, or no number at all for bed "0".
const QString kBedOfBundle = QStringLiteral("(TRIM(batch) = ? OR (? = '0' AND TRIM(batch) = ''))");

} // namespace

qint64 bedCutPieces(Db &db, const QString &belongId, const QString &mainid, const QString &batch)
{
    const QString bed = batch.trimmed();
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM bundles"
                               " WHERE mainid = ? AND belong_id = ? AND deleted = 0 AND ")
                + kBedOfBundle,
            { mainid, belongId, bed, bed })
        .toLongLong();
}

qint64 bedRegisteredPieces(
    Db &db, const QString &belongId, const QString &mainid, const QString &batch, const QString &exceptId)
{
    const QString bed = batch.trimmed();
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM registrations"
                               " WHERE mainid = ? AND belong_id = ? AND deleted = 0 AND bundle_id IS NULL"
                               " AND TRIM(zgyname) = ? AND _id <> ? AND ")
                + kBedOfBundle,
            { mainid, belongId, kCutProcess, exceptId, bed, bed })
        .toLongLong();
}

void checkBedPieces(
    Db &db, const QString &belongId, const QString &mainid, const QString &batch, qint64 num, const QString &exceptId)
{
    const QString bed = batch.trimmed();
    const qint64 cut = bedCutPieces(db, belongId, mainid, bed);
    const qint64 registered = bedRegisteredPieces(db, belongId, mainid, bed, exceptId);
    if (registered + num <= cut)
        return;
    if (registered > 0)
        throw Refusal(QStringLiteral("床号%1共裁%2件，已登记裁床%3件，再登记%4件将超过裁床数量")
                          .arg(bed)
                          .arg(cut)
                          .arg(registered)
                          .arg(num));
    throw Refusal(QStringLiteral("床号%1共裁%2件，裁床总量%3件超过裁床数量").arg(bed).arg(cut).arg(num));
}

bool isCutWork(const QVariantMap &registration)
{
    return registration.value(QStringLiteral("bundle_id")).toString().isEmpty()
        && registration.value(QStringLiteral("zgyname")).toString().trimmed() == kCutProcess;
}

void checkRegistrationPieces(Db &db, const QString &belongId, const QVariantMap &row, const QString &zgyname,
    qint64 num, bool adding, const QSet<QString> &except)
{
    const QString id = row.value(QStringLiteral("_id")).toString();
    const QString mainid = row.value(QStringLiteral("mainid")).toString();
    const QString bundleId = row.value(QStringLiteral("bundle_id")).toString();
    const QString name = zgyname.trimmed();
    if (bundleId.isEmpty()) {
        if (name == kCutProcess)
            checkBedPieces(db, belongId, mainid, row.value(QStringLiteral("batch")).toString(), num, id);
        return;
    }
    const QVariantMap bundle = db.one(
        QStringLiteral("SELECT bundleno, num FROM bundles WHERE _id = ? AND belong_id = ?"), { bundleId, belongId });
    if (bundle.isEmpty())
        return;
    QSet<QString> left = except;
    left.insert(id);
    const Tally before = storedTally(db, belongId, mainid, bundleId, name, left);
    checkBundlePieces(orderProcess(findOrder(db, belongId, mainid), name), name,
        { bundle.value(QStringLiteral("bundleno")).toLongLong(), bundle.value(QStringLiteral("num")).toLongLong() },
        before, num, adding);
}

} // namespace standin
