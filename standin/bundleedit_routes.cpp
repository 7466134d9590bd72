// Single bundles of a cutting: lookup by number, change and removal to the
// bundle bin. Every bundle is looked up in the caller's factory; changes need
// the cutting right and an order that is not locked, and the operator is the
// caller. A locked cutting takes more loss on a bundle and nothing else: a
// change that raises the loss and leaves every other field as stored.
// "isSyncZgy" carries a change over to the registrations: afterwards the
// bundle (its pieces less its loss), its bed and the order hold what is
// registered on them (`syncRegistrations`), each lowered registration keeping
// its first figures and its total following its amount. A settled
// registration is never changed, nor one of an order locked for
// registration: such a change is refused whole.

#include "clock.h"
#include "cuttingstore.h"
#include "input.h"
#include "lockrefusal.h"
#include "modules.h"
#include "orderstore.h"
#include "piecelimits.h"
#include "registrationchange.h"
#include "rights.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <limits>

namespace standin {

namespace {

const QString kNoBundle = QStringLiteral("该扎不存在或已被删除，请刷新后再试");

// A whole number of at most nine digits sent as text or number, else -1.
qint64 wholeValue(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) && d == std::floor(d) && d >= 0 && d < 1e9 ? static_cast<qint64>(d) : -1;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty() || text.size() > 9)
        return -1;
    for (const QChar ch : text) {
        if (!ch.isDigit())
            return -1;
    }
    return text.toLongLong();
}

// The live bundle of the caller's factory with its order's locks; those of
// `locks` that hold for the action are noted in `held` (a cutting lock that
// lets more loss pass is the change's own to check).
QVariantMap liveBundle(
    Call &call, const QString &id, std::initializer_list<OrderLock> locks, LockedAction action, HeldLocks &held)
{
    if (id.isEmpty())
        throw Refusal(QStringLiteral("缺少要操作的扎"));
    const QVariantMap row
        = call.db.one(QStringLiteral("SELECT b.*, o.lockorder, o.lockcutting, o.lockregister,"
                                     " o.deleted AS orderdeleted, o.style AS orderstyle, o.id AS orderno"
                                     " FROM bundles b JOIN orders o ON o._id = b.mainid"
                                     " WHERE b._id = ? AND b.belong_id = ? AND b.deleted = 0"),
            { id, call.session.belongId });
    if (row.isEmpty() || row.value(QStringLiteral("orderdeleted")).toLongLong() != 0)
        throw Refusal(kNoBundle);
    held.note(row, locks, action);
    return row;
}

bool isLocked(const QVariantMap &row, const char *lock)
{
    return row.value(QLatin1String(lock)).toLongLong() != 0;
}

QString callerName(Call &call)
{
    return call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
}

// 同步: after the change the bundle, its bed and the order hold their
// registrations again (`syncRegistrations`), each one lowered as a
// correction by the caller; returns how many were lowered. On an order
// locked for registration nothing submitted may change: a change that would
// lower one, settled or not, is refused whole, naming the locks `held` has
// found besides; one that lowers none passes. A settled one over is refused
// for its settlement only once no lock holds.
int syncAfter(Call &call, const QVariantMap &bundle, const SyncScope &scope, const QString &reason, HeldLocks &held)
{
    const QString who = callerName(call);
    const bool locked = isLocked(bundle, "lockregister");
    QSet<QString> lowered; // a bed's cutting work may be lowered again for the order
    try {
        syncRegistrations(call.db, call.session.belongId, scope, [&](const QVariantMap &row, qint64 num) {
            if (locked) {
                held.note(OrderLock::Registration, LockedAction::SyncRegistrations);
                held.refuseIfAny();
            }
            RegistrationFigures figures = figuresOf(row);
            figures.num = num;
            storeRegistrationFigures(call.db, call.session.belongId, row, figures, who, reason);
            lowered.insert(row.value(QStringLiteral("_id")).toString());
        });
    } catch (const SettledOver &) {
        if (locked)
            held.note(OrderLock::Registration, LockedAction::SyncRegistrations);
        throw; // the route's HeldLocks answers with the locks while any holds
    }
    return lowered.size();
}

QJsonObject searchBundle(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    const QString text = boundedText(call.body, QStringLiteral("bundle"), bounds::kBundleText).trimmed();
    const qint64 number = wholeValue(text);
    if (mainid.isEmpty() || number < 0)
        return refuse(QStringLiteral("未找到该扎号"));
    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        return refuse(QStringLiteral("未找到该扎号"));
    const QVariantMap row = call.db.one(QStringLiteral("SELECT * FROM bundles WHERE mainid = ? AND belong_id = ?"
                                                       " AND deleted = 0 AND bundleno = ? ORDER BY rowid LIMIT 1"),
        { mainid, call.session.belongId, number });
    if (row.isEmpty())
        return refuse(QStringLiteral("未找到该扎号"));
    return ok(cutBundleRecord(
        row, order.value(QStringLiteral("style")).toString(), order.value(QStringLiteral("id")).toString()));
}

// The keys a bundle change may carry; the order's and the operator's are
// read but never stored from the body.
const QSet<QString> &updateKeys()
{
    static const QSet<QString> keys { QStringLiteral("_id"), QStringLiteral("bundle"), QStringLiteral("sequence"),
        QStringLiteral("size"), QStringLiteral("colour"), QStringLiteral("batch"), QStringLiteral("num"),
        QStringLiteral("loss"), QStringLiteral("des"), QStringLiteral("isSyncZgy"), QStringLiteral("mainid"),
        QStringLiteral("style"), QStringLiteral("orderid"), QStringLiteral("work"), QStringLiteral("workid") };
    return keys;
}

bool syncFlag(const QJsonObject &body)
{
    const QJsonValue v = body.value(QStringLiteral("isSyncZgy"));
    if (!v.isUndefined() && !v.isBool())
        throw Refusal(QStringLiteral("同步登记的选择无效"));
    return v.toBool();
}

// The change of `row` the request asks for, past the locks `held` has
// found: the cutting and registration locks it meets are noted there too.
QJsonObject changeBundle(Call &call, const QVariantMap &row, HeldLocks &held)
{
    const QString id = row.value(QStringLiteral("_id")).toString();
    const QString mainid = row.value(QStringLiteral("mainid")).toString();
    if (call.body.contains(QStringLiteral("mainid"))
        && boundedId(call.body, QStringLiteral("mainid")).trimmed() != mainid)
        return refuse(QStringLiteral("该扎不属于这个订单，请刷新后再试"));
    const bool sync = syncFlag(call.body);

    qint64 bundleNo = row.value(QStringLiteral("bundleno")).toLongLong();
    if (call.body.contains(QStringLiteral("bundle"))) {
        bundleNo = wholeValue(call.body.value(QStringLiteral("bundle")));
        if (bundleNo < 1)
            return refuse(QStringLiteral("扎号无效，请输入正整数"));
    }
    qint64 num = row.value(QStringLiteral("num")).toLongLong();
    if (call.body.contains(QStringLiteral("num"))) {
        num = wholeValue(call.body.value(QStringLiteral("num")));
        if (num < 1)
            return refuse(QStringLiteral("数量无效，请输入正整数"));
    }
    double loss = row.value(QStringLiteral("loss")).toDouble();
    if (call.body.contains(QStringLiteral("loss"))) {
        const QJsonValue v = call.body.value(QStringLiteral("loss"));
        loss = v.isString() ? v.toString().toDouble() : v.toDouble();
        if (!std::isfinite(loss) || loss < 0)
            return refuse(QStringLiteral("损耗不能为负数"));
    }
    if (loss >= num)
        return refuse(QStringLiteral("损耗不能大于或等于裁床数量"));
    auto textOr = [&](const char *key, int limit) {
        const QString k = QLatin1String(key);
        return call.body.contains(k) ? boundedText(call.body, k, limit) : row.value(k).toString();
    };
    QString sequence = textOr("sequence", bounds::kBundleText);
    if (sequence.trimmed().isEmpty())
        sequence = row.value(QStringLiteral("sequence")).toString(); // empty keeps the stored one
    const QString size = textOr("size", bounds::kBundleText);
    if (size.trimmed().isEmpty())
        return refuse(QStringLiteral("尺码不能为空"));
    const QString colour = textOr("colour", bounds::kBundleText);
    const QString batch = textOr("batch", bounds::kBundleText);
    const QString des = textOr("des", bounds::kText);

    // A locked cutting takes more loss, nothing else: every other field as
    // stored (the client sends them all, unchanged).
    if (isLocked(row, "lockcutting")) {
        auto stored = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
        const bool onlyLossRaised = bundleNo == row.value(QStringLiteral("bundleno")).toLongLong()
            && num == row.value(QStringLiteral("num")).toLongLong() && sequence == stored("sequence")
            && size == stored("size") && colour == stored("colour") && batch == stored("batch") && des == stored("des")
            && loss > row.value(QStringLiteral("loss")).toDouble();
        if (!onlyLossRaised)
            held.note(OrderLock::Cutting, LockedAction::ChangeBundle);
    }
    if (call.body.contains(QStringLiteral("bundle")))
        checkBundleNumberFree(call.db, call.session.belongId, mainid, bundleNo, id);

    // The operator is the caller, except under a cutting lock: the loss is
    // all that changes there, and the bundle keeps who recorded it.
    const bool keepRecorder = isLocked(row, "lockcutting");
    const QVariant work = keepRecorder ? row.value(QStringLiteral("work")) : QVariant(callerName(call));
    const QVariant workid = keepRecorder ? row.value(QStringLiteral("workid")) : QVariant(call.session.userId);
    call.db.exec(QStringLiteral("UPDATE bundles SET bundleno = ?, sequence = ?, size = ?, colour = ?, batch = ?,"
                                " num = ?, loss = ?, des = ?, work = ?, workid = ? WHERE _id = ? AND belong_id = ?"),
        { bundleNo, sequence, size, colour, batch, num, loss, des, work, workid, id, call.session.belongId });
    // A bundle moved to another bed takes its pieces along: the bed it left
    // must still hold its cutting work, synchronised or not (the cutting
    // was done; only fewer pieces lower its pay).
    const QString oldBed = row.value(QStringLiteral("batch")).toString().trimmed();
    auto bedKey = [](const QString &bed) { return bed.trimmed().isEmpty() ? QStringLiteral("0") : bed.trimmed(); };
    if (bedKey(oldBed) != bedKey(batch))
        checkBedKeepsItsWork(call.db, call.session.belongId, mainid, bedKey(oldBed), bundleNo);
    // Whatever changed (fewer pieces, more loss), the bundle, its bed and
    // the order hold their registrations again.
    if (sync)
        syncAfter(call, row, { mainid, id, bedKey(batch) }, QStringLiteral("第%1扎修改后同步登记").arg(bundleNo), held);
    return ok(QJsonValue(), { { QStringLiteral("message"), QStringLiteral("修改成功") } });
}

QJsonObject updateCutting(Call &call)
{
    for (auto it = call.body.begin(); it != call.body.end(); ++it) {
        if (!updateKeys().contains(it.key()))
            return refuse(QStringLiteral("不能修改扎的字段：%1").arg(it.key().left(40)));
    }
    requireCutRights(call);
    HeldLocks held;
    const QVariantMap row = liveBundle(call, boundedId(call.body, QStringLiteral("_id")).trimmed(),
        { OrderLock::Order }, LockedAction::ChangeBundle, held);
    return held.past([&] { return changeBundle(call, row, held); });
}

QJsonObject removeCutting(Call &call)
{
    for (auto it = call.body.begin(); it != call.body.end(); ++it) {
        if (it.key() != QLatin1String("_id") && it.key() != QLatin1String("isSyncZgy"))
            return refuse(QStringLiteral("删除扎只接受扎的编号和同步选择"));
    }
    requireCutRights(call);
    // The order and cutting locks are named with the registration lock when
    // 同步 would meet that too.
    HeldLocks held;
    const QVariantMap row = liveBundle(call, boundedId(call.body, QStringLiteral("_id")).trimmed(),
        { OrderLock::Order, OrderLock::Cutting }, LockedAction::RemoveBundle, held);
    return held.past([&]() -> QJsonObject {
        const bool sync = syncFlag(call.body);
        const QString id = row.value(QStringLiteral("_id")).toString();
        call.db.exec(QStringLiteral("UPDATE bundles SET deleted = 1, deleted_at = ?, deleted_by = ?"
                                    " WHERE _id = ? AND belong_id = ?"),
            { standin::nowSecs(), callerName(call), id, call.session.belongId });
        const QString bundle = QString::number(row.value(QStringLiteral("bundleno")).toLongLong());
        if (!sync)
            return ok(QJsonValue(), { { QStringLiteral("message"), QStringLiteral("删除成功") } });
        const int lowered = syncAfter(call, row,
            { row.value(QStringLiteral("mainid")).toString(), QString(),
                row.value(QStringLiteral("batch")).toString() },
            QStringLiteral("删除第%1扎后同步登记").arg(bundle), held);
        // Says whether 同步 changed any registration: when every one already
        // fits, none did (on an order locked for registration none may).
        return ok(QJsonValue(),
            { { QStringLiteral("message"),
                lowered > 0
                    ? QStringLiteral("已删除 第%1扎，%2条整单登记已同步减少至不超过订单总裁数").arg(bundle).arg(lowered)
                    : QStringLiteral("已删除 第%1扎，整单登记都未超过订单总裁数，登记没有改动").arg(bundle) } });
    });
}

} // namespace

void requireCutRights(Call &call)
{
    if (!rightsOf(call.db, call.session.userId).editCut)
        throw Refusal(missingRightText(ExtraRight::EditCut));
}

void checkBundleNumberFree(Db &db, const QString &belongId, const QString &mainid, qint64 number, const QString &id)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE mainid = ? AND belong_id = ?"
                                 " AND deleted = 0 AND bundleno = ? AND _id <> ?"),
              { mainid, belongId, number, id })
            .toLongLong()
        > 0)
        throw Refusal(QStringLiteral("扎号%1已存在，请换一个扎号").arg(number));
}

Module bundleEditModule()
{
    Module m;
    m.name = QStringLiteral("bundleedit");
    // No tables of its own: the bundles and registrations of the orders
    // module, found through their existing indexes.
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/searchbundle"), searchBundle, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/updatecutting"), updateCutting);
        r.post(QStringLiteral("/admin/removecutting"), removeCutting);
    };
    return m;
}

} // namespace standin
