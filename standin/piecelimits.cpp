/*
 * Bounds the pieces registered on a bundle, a bed and an order by comparing sums read from the
 * database with what was cut. The checks change nothing: they read the current sums, add the new
 * number and throw when it goes over, so a row being changed has to be left out of the sum. The
 * synchronisation works the other way round, bringing existing rows down to the same kind of caps
 * through a callback. Both take a process's limit from the order's process lists and the bundle's
 * room from its pieces and loss.
 */
#include "piecelimits.h"

#include "input.h"
#include "orderstore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace standin {

const QString kCutProcess = QStringLiteral("裁床");

// Maps the limit text, matched whole after trimming, to three flags. A missing, blank or unknown
// text falls through to the defaults of PieceLimit, the running total within the bundle, so a new
// kind of limit needs its own branch here.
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
    // The stored names are trimmed here but `process` is not, so the caller has to pass it trimmed
    // or nothing will match.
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

QHash<QString, Tally> storedTallies(Db &db, const QString &belongId, const QString &mainid, const QString &bundleId)
{
    QHash<QString, Tally> tallies;
    const QList<QVariantMap> rows
        = db.query(QStringLiteral("SELECT zgyname, COUNT(*) AS n, COALESCE(SUM(num), 0) AS pieces FROM registrations"
                                  " WHERE bundle_id = ? AND +mainid = ? AND +belong_id = ? AND deleted = 0"
                                  " GROUP BY zgyname"),
            { bundleId, mainid, belongId });
    for (const QVariantMap &t : rows) {
        // The statement groups by the name as stored, so names that differ only in outer blanks
        // arrive as separate rows. Adding instead of assigning merges them: "A" with 3 pieces and
        // "A " with 2 become one tally of 5 pieces and 2 registrations.
        Tally &tally = tallies[t.value(QStringLiteral("zgyname")).toString().trimmed()];
        tally.pieces += t.value(QStringLiteral("pieces")).toLongLong();
        tally.count += t.value(QStringLiteral("n")).toLongLong();
    }
    return tallies;
}

// Searches the lists in the order written and returns the first match, so a name found in two
// lists takes its limit from the earlier one. A list that is missing or does not parse gives an
// empty array and is passed over.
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

// Tests the once rule first, then the quantity. For a running total on a bundle of 100 pieces with
// a loss of 3, the room is 97: with 60 registered, 37 more just fit and 38 are refused.
void checkBundlePieces(const QJsonObject &process, const QString &name, const BundlePieces &bundle,
    const Tally &before, qint64 num, bool adding)
{
    const PieceLimit limit = pieceLimit(process);
    // Only a joining registration can break the once rule; correcting the number of an existing
    // one must stay possible.
    if (adding && limit.once && before.count > 0)
        throw Refusal(QStringLiteral("第%1扎的工序“%2”已登记过，该工序每扎只能登记一次").arg(bundle.number).arg(name));
    // Without a limit in the bundle neither its room nor `before` counts, only the size of this
    // one registration.
    if (!limit.withinBundle) {
        if (num > kMaxUnlimitedPieces)
            throw Refusal(
                QStringLiteral("第%1扎的数量%2太大（最多%3件）").arg(bundle.number).arg(num).arg(kMaxUnlimitedPieces));
        return;
    }
    // Limits without a running total compare `num` alone with the room, whatever else the bundle
    // already holds of the process.
    const qint64 registered = limit.runningTotal ? before.pieces : 0;
    if (registered + num <= bundle.room())
        return;
    const QString room = bundle.loss > 0
        ? QStringLiteral("该扎可登记的%1件（%2件减损耗%3件）").arg(bundle.room()).arg(bundle.pieces).arg(bundle.loss)
        : QStringLiteral("该扎的%1件").arg(bundle.pieces);
    if (registered > 0)
        throw Refusal(QStringLiteral("第%1扎的工序“%2”已登记%3件，再登记%4件将超过%5")
                          .arg(bundle.number)
                          .arg(name)
                          .arg(registered)
                          .arg(num)
                          .arg(room));
    throw Refusal(QStringLiteral("第%1扎的工序“%2”登记%3件，超过%4").arg(bundle.number).arg(name).arg(num).arg(room));
}

BundlePieces bundlePieces(const QVariantMap &row)
{
    BundlePieces b;
    b.number = row.value(QStringLiteral("bundleno")).toLongLong();
    b.pieces = row.value(QStringLiteral("num")).toLongLong();
    // The batch dialog reads the loss as a whole number, and so offers the
    // pieces less that; a part of a piece lost takes no piece away.
    const double loss = row.value(QStringLiteral("loss")).toDouble();
    // Capping the loss at the pieces keeps it from pushing the room below zero: a loss of 120 on
    // 100 pieces counts as 100 and leaves 0. A loss of 2.7 counts as 2; a negative, infinite or
    // NaN one counts as none.
    b.loss = std::isfinite(loss) && loss > 0 ? qMin<qint64>(b.pieces, static_cast<qint64>(std::floor(loss))) : 0;
    return b;
}

namespace {

// The bundles of a bed: its number, or no number at all for bed "0".
const QString kBedOfBundle = QStringLiteral("(TRIM(batch) = ? OR (? = '0' AND TRIM(batch) = ''))");

} // namespace

// The bed is bound twice because kBedOfBundle has two placeholders for it. A bed without live
// bundles sums to 0 through COALESCE.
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

// Sums only rows without a bundle, so a process of the same name registered on a bundle does not
// count towards the bed. `exceptId` keeps the old pieces of a corrected row out: when 30 becomes
// 40, the sum must not still hold the 30.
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

namespace {

// Pieces of the order's live bundles, whatever their beds.
qint64 orderCutPieces(Db &db, const QString &belongId, const QString &mainid)
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM bundles"
                               " WHERE mainid = ? AND belong_id = ? AND deleted = 0"),
            { mainid, belongId })
        .toLongLong();
}

// The cutting work of the order on every bed, leaving out `exceptId`.
qint64 orderCutWork(Db &db, const QString &belongId, const QString &mainid, const QString &exceptId)
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM registrations"
                               " WHERE mainid = ? AND belong_id = ? AND deleted = 0 AND bundle_id IS NULL"
                               " AND TRIM(zgyname) = ? AND _id <> ?"),
            { mainid, belongId, kCutProcess, exceptId })
        .toLongLong();
}

} // namespace

// Both bounds have to hold, the bed's first. With 100 pieces cut on the bed and 60 registered, 40
// more pass the first test and 41 do not.
void checkBedPieces(
    Db &db, const QString &belongId, const QString &mainid, const QString &batch, qint64 num, const QString &exceptId)
{
    const QString bed = batch.trimmed();
    const qint64 cut = bedCutPieces(db, belongId, mainid, bed);
    const qint64 registered = bedRegisteredPieces(db, belongId, mainid, bed, exceptId);
    if (registered + num > cut) {
        if (registered > 0)
            throw Refusal(QStringLiteral("床号%1共裁%2件，已登记裁床%3件，再登记%4件将超过裁床数量")
                              .arg(bed)
                              .arg(cut)
                              .arg(registered)
                              .arg(num));
        throw Refusal(QStringLiteral("床号%1共裁%2件，裁床总量%3件超过裁床数量").arg(bed).arg(cut).arg(num));
    }
    // Bundles moved between beds leave each bed's figures as they stand
    // now; the order's cut bounds the cutting work of all its beds.
    const qint64 orderCut = orderCutPieces(db, belongId, mainid);
    const qint64 orderWork = orderCutWork(db, belongId, mainid, exceptId);
    // Can refuse even when the bed has room: with 200 pieces cut in the order and 180 registered
    // over its beds, 30 more would make 210.
    if (orderWork + num > orderCut)
        throw Refusal(QStringLiteral("订单共裁%1件，已登记裁床%2件，再登记%3件将超过订单的裁床数量")
                          .arg(orderCut)
                          .arg(orderWork)
                          .arg(num));
}

// Compares the figures as the tables hold them at the call, so the bundle's move must already be
// written; called earlier, it would still count the bundle on its old bed. Work equal to what is
// left passes.
void checkBedKeepsItsWork(
    Db &db, const QString &belongId, const QString &mainid, const QString &batch, qint64 bundleNumber)
{
    const QString bed = batch.trimmed();
    const qint64 registered = bedRegisteredPieces(db, belongId, mainid, bed);
    const qint64 cut = bedCutPieces(db, belongId, mainid, bed);
    if (registered > cut)
        throw Refusal(QStringLiteral("床号%1已登记裁床%2件，第%3扎移出后该床只剩%4件，请先修改该床的裁床登记")
                          .arg(bed.isEmpty() ? QStringLiteral("0") : bed)
                          .arg(registered)
                          .arg(bundleNumber)
                          .arg(cut));
}

bool isCutWork(const QVariantMap &registration)
{
    // A NULL bundle_id reads as an empty string, so this agrees with the "bundle_id IS NULL" of
    // the statements.
    return registration.value(QStringLiteral("bundle_id")).toString().isEmpty()
        && registration.value(QStringLiteral("zgyname")).toString().trimmed() == kCutProcess;
}

// Only the name changes while the bundle stays, so a registration on a bundle is cutting work
// neither before nor after and passes under any name.
void checkSameKind(const QVariantMap &registration, const QString &zgyname)
{
    const bool was = isCutWork(registration);
    const bool becomes
        = registration.value(QStringLiteral("bundle_id")).toString().isEmpty() && zgyname.trimmed() == kCutProcess;
    if (was && !becomes)
        throw Refusal(
            QStringLiteral("裁床登记不能改为其他工序（“%1”），登记有误请删除后重新登记").arg(zgyname.trimmed()));
    if (!was && becomes)
        throw Refusal(QStringLiteral("整单登记不能改为裁床，裁床请在裁床管理中按床号登记"));
}

// Picks one of three bounds: the bed and order for cutting work, the order's cut for other work
// without a bundle, the process's limit for work on a bundle. `num` is the row's full number after
// the change, not the difference.
void checkRegistrationPieces(Db &db, const QString &belongId, const QVariantMap &row, const QString &zgyname,
    qint64 num, bool adding, const QSet<QString> &except)
{
    const QString id = row.value(QStringLiteral("_id")).toString();
    const QString mainid = row.value(QStringLiteral("mainid")).toString();
    const QString bundleId = row.value(QStringLiteral("bundle_id")).toString();
    const QString name = zgyname.trimmed();
    if (bundleId.isEmpty()) {
        if (name == kCutProcess) {
            checkBedPieces(db, belongId, mainid, row.value(QStringLiteral("batch")).toString(), num, id);
            return;
        }
        // A whole-order registration of a process: at most what the order
        // cut, as a bundle change's synchronisation keeps it.
        const qint64 cut = orderCutPieces(db, belongId, mainid);
        // Registrations are not added up here: with 100 pieces cut, two of 100 for the same
        // process each pass.
        if (num > cut)
            throw Refusal(
                QStringLiteral("整单登记的工序“%1”登记%2件，超过订单的裁床总数%3件").arg(name).arg(num).arg(cut));
        return;
    }
    const QVariantMap bundle
        = db.one(QStringLiteral("SELECT bundleno, num, loss FROM bundles WHERE _id = ? AND belong_id = ?"),
            { bundleId, belongId });
    if (bundle.isEmpty())
        return;
    QSet<QString> left = except;
    // The row's own stored pieces must not count besides its new number. Raising 30 to 40 beside
    // 60 others is thus tested as 60 + 40, and under a once rule the row does not count as its own
    // predecessor.
    left.insert(id);
    const Tally before = storedTally(db, belongId, mainid, bundleId, name, left);
    checkBundlePieces(
        orderProcess(findOrder(db, belongId, mainid), name), name, bundlePieces(bundle), before, num, adding);
}

namespace {

using Lower = std::function<void(const QVariantMap &row, qint64 num)>;

bool isSettled(const QVariantMap &row)
{
    return row.value(QStringLiteral("settled")).toLongLong() != 0;
}

qint64 piecesOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("num")).toLongLong();
}

// Registrations (in the order they were made) holding at most `cap` pieces
// together: settled ones keep theirs, then the earliest keep theirs first.
void fitTogether(const QList<QVariantMap> &rows, qint64 cap, const QString &settledOver, const Lower &lower)
{
    // Settled rows are taken off the cap first, wherever they stand in the list. With a cap of
    // 100, 30 settled and then open rows of 50 and 40, 70 are left: the first keeps 50, the second
    // is lowered to 20, and any later open row gets 0.
    qint64 left = cap;
    for (const QVariantMap &r : rows) {
        if (isSettled(r))
            left -= piecesOf(r);
    }
    // Has to come before the second loop: a negative rest would make qMin hand out negative
    // pieces, and throwing here means no row of this list has been lowered yet.
    if (left < 0)
        throw SettledOver(settledOver);
    for (const QVariantMap &r : rows) {
        if (isSettled(r))
            continue;
        const qint64 keep = qMin(piecesOf(r), left);
        if (keep < piecesOf(r))
            lower(r, keep);
        left -= keep;
    }
}

// Each registration at most `cap` pieces.
void fitEach(const QList<QVariantMap> &rows, qint64 cap, const QString &settledOver, const Lower &lower)
{
    // A pass of its own, so that a settled row over the cap is found before `lower` is called for
    // any row of the list.
    for (const QVariantMap &r : rows) {
        if (piecesOf(r) <= cap)
            continue;
        if (isSettled(r))
            throw SettledOver(settledOver);
    }
    for (const QVariantMap &r : rows) {
        if (piecesOf(r) > cap)
            lower(r, cap);
    }
}

// Ends the SettledOver messages; the part before it names the bundle, bed or order concerned.
const QString kUnsettleFirst = QStringLiteral("，不能同步减少，请先取消结算或选择不同步登记");

void syncBundle(Db &db, const QString &belongId, const SyncScope &scope, const Lower &lower)
{
    const QVariantMap bundle = db.one(QStringLiteral("SELECT bundleno, num, loss FROM bundles"
                                                     " WHERE _id = ? AND belong_id = ? AND deleted = 0"),
        { scope.bundleId, belongId });
    if (bundle.isEmpty())
        return;
    const BundlePieces pieces = bundlePieces(bundle);
    // The order decides who keeps pieces, since fitTogether serves earlier rows first; rowid
    // settles equal creation times.
    const QList<QVariantMap> rows
        = db.query(QStringLiteral("SELECT * FROM registrations WHERE bundle_id = ? AND +mainid = ? AND +belong_id = ?"
                                  " AND deleted = 0 ORDER BY created_at, rowid"),
            { scope.bundleId, scope.mainid, belongId });
    // Keeps the processes in the order of their first registration. Iterating the hash instead
    // would give an arbitrary order, and with it an arbitrary choice of which refusal is thrown
    // first.
    QStringList names;
    QHash<QString, QList<QVariantMap>> byProcess;
    for (const QVariantMap &r : rows) {
        const QString name = r.value(QStringLiteral("zgyname")).toString().trimmed();
        if (!byProcess.contains(name))
            names << name;
        byProcess[name] << r;
    }
    const QVariantMap order = findOrder(db, belongId, scope.mainid);
    // Processes are fitted one after another, so a SettledOver for a later one can come after rows
    // of an earlier one were lowered. The caller must be able to roll all of it back.
    for (const QString &name : qAsConst(names)) {
        const PieceLimit limit = pieceLimit(orderProcess(order, name));
        const QString settledOver
            = QStringLiteral("第%1扎的工序“%2”有已结算的登记").arg(pieces.number).arg(name) + kUnsettleFirst;
        // For a bundle of 100 pieces with a loss of 3, a process without a limit keeps up to 100
        // in each registration, a once process up to 97 in each, and a running total 97 over all
        // of them together.
        if (!limit.withinBundle)
            fitEach(byProcess.value(name), pieces.pieces, settledOver, lower);
        else if (limit.runningTotal)
            fitTogether(byProcess.value(name), pieces.room(), settledOver, lower);
        else
            fitEach(byProcess.value(name), pieces.room(), settledOver, lower);
    }
}

} // namespace

// Works from the narrowest bound to the widest: bundle, bed, order, then the other registrations
// without a bundle. `lower` has to store its number at once, because the order's step reads the
// rows the bed's step may just have lowered and would otherwise cut them by too much.
void syncRegistrations(Db &db, const QString &belongId, const SyncScope &scope, const Lower &lower)
{
    if (!scope.bundleId.isEmpty())
        syncBundle(db, belongId, scope, lower);

    // The cutting work of the bed, then of the order; read again after each
    // step, which may have lowered some.
    const QString bed = scope.bed.trimmed().isEmpty() ? QStringLiteral("0") : scope.bed.trimmed();
    const QString cutWork = QStringLiteral("SELECT * FROM registrations WHERE mainid = ? AND belong_id = ?"
                                           " AND deleted = 0 AND bundle_id IS NULL AND TRIM(zgyname) = ?");
    fitTogether(
        db.query(cutWork + QStringLiteral(" AND ") + kBedOfBundle + QStringLiteral(" ORDER BY created_at, rowid"),
            { scope.mainid, belongId, kCutProcess, bed, bed }),
        bedCutPieces(db, belongId, scope.mainid, bed),
        QStringLiteral("床号%1的裁床登记有已结算的记录").arg(bed) + kUnsettleFirst, lower);
    // Read once for both remaining steps, as it sums bundles while those steps lower
    // registrations.
    const qint64 orderCut = orderCutPieces(db, belongId, scope.mainid);
    fitTogether(
        db.query(cutWork + QStringLiteral(" ORDER BY created_at, rowid"), { scope.mainid, belongId, kCutProcess }),
        orderCut, QStringLiteral("订单的裁床登记有已结算的记录") + kUnsettleFirst, lower);
    // The statement already leaves out rows within the cut, so each row fetched is either lowered
    // to it or, when settled, refuses the whole synchronisation.
    fitEach(db.query(QStringLiteral("SELECT * FROM registrations WHERE mainid = ? AND belong_id = ? AND deleted = 0"
                                    " AND bundle_id IS NULL AND TRIM(zgyname) <> ? AND num > ?"
                                    " ORDER BY created_at, rowid"),
                { scope.mainid, belongId, kCutProcess, orderCut }),
        orderCut, QStringLiteral("整单登记中有已结算的记录") + kUnsettleFirst, lower);
}

} // namespace standin
