// Corrections of registrations of the caller's factory: one registration read
// for its correction and its detail, several read for a batch change, the
// registrations of one process of an order, the correction of one and the
// batch change of several. Only a member holding "允许编辑修改登记" (a super
// administrator, or an order manager allowed to) corrects; settled
// registrations and orders locked for registration stay as they are. The
// first correction keeps the first registration's values.

#include "input.h"
#include "lockrefusal.h"
#include "modules.h"
#include "money.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "piecelimits.h"
#include "registrationchange.h"
#include "registrationstore.h"
#include "rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace standin {

namespace {

constexpr int kMaxIds = 1000; // far above what one order's list lets a user tick
constexpr qint64 kMaxProcessList = 1000;
constexpr qint64 kMaxPieces = 99999;
constexpr int kReasonLength = 200;
constexpr int kNumberText = 20;

const QString kScope = QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0");

// "允许编辑修改登记", as the route table asks it.
bool mayCorrect(Db &db, const QString &userId)
{
    return rightsOf(db, userId).editRegister;
}

QJsonObject recordOf(Call &call, const QString &id)
{
    const QVariantMap row
        = call.db.one(registrationSelect() + kScope + QStringLiteral(" AND r._id = ?"), { call.session.belongId, id });
    return row.isEmpty() ? QJsonObject() : registrationRecord(row, servedAt(call.header));
}

// "/admin/getzgyone": the registration named by "mainid", as a list of one.
QJsonObject oneForCorrection(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (id.isEmpty())
        return refuse(QStringLiteral("缺少要修改的登记"));
    const QJsonObject record = recordOf(call, id);
    if (record.isEmpty())
        return refuse(QStringLiteral("登记不存在或已被删除"));
    return ok(QJsonArray { record });
}

// "/admin/findzgybyid": the registration for its detail.
QJsonObject oneForDetail(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    if (id.isEmpty())
        return refuse(QStringLiteral("缺少要查看的登记"));
    const QJsonObject record = recordOf(call, id);
    if (record.isEmpty())
        return refuse(QStringLiteral("登记不存在或已被删除"));
    return ok(record);
}

QString idsJson(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

// "/admin/getzgybyids": the chosen registrations of one order, in the order asked.
QJsonObject byIds(Call &call)
{
    const QStringList ids = boundedTextList(call.body, QStringLiteral("ids"), kMaxIds, bounds::kId);
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单信息"));
    const QList<QVariantMap> rows
        = call.db.query(registrationSelect() + QStringLiteral(" JOIN json_each(?) j ON j.value = r._id") + kScope
                + QStringLiteral(" AND r.mainid = ? ORDER BY j.key"),
            { idsJson(ids), call.session.belongId, mainid });
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(registrationRecord(row, servedAt(call.header)));
    return ok(data);
}

// "/admin/getzgylist": the registrations of one process of an order, of one
// bundle when "bundle" is sent, newest first.
QJsonObject processList(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    const QString zgyname = boundedText(call.body, QStringLiteral("zgyname"), bounds::kProcessName);
    if (mainid.isEmpty() || zgyname.isEmpty())
        return refuse(QStringLiteral("缺少订单或工序"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 100), kMaxProcessList);
    const qint64 offset
        = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());
    QString where = kScope + QStringLiteral(" AND r.mainid = ? AND r.zgyname = ?");
    QVariantList values { call.session.belongId, mainid, zgyname };
    if (call.body.contains(QStringLiteral("bundle"))) {
        const QString bundle = boundedText(call.body, QStringLiteral("bundle"), kNumberText).trimmed();
        bool isNumber = false;
        const qint64 no = bundle.toLongLong(&isNumber);
        if (!isNumber || no < 0)
            return refuse(QStringLiteral("扎号应为数字"));
        where += QStringLiteral(" AND b.bundleno = ?");
        values << no;
    }
    const qint64 allCount = call.db
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM registrations r"
                                                       " JOIN orders o ON o._id = r.mainid"
                                                       " LEFT JOIN bundles b ON b._id = r.bundle_id")
                                        + where,
                                    values)
                                .toLongLong();
    const QList<QVariantMap> rows = call.db.query(
        registrationSelect() + where + QStringLiteral(" ORDER BY r.created_at DESC, r.rowid DESC LIMIT ? OFFSET ?"),
        values + QVariantList { limit, offset });
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(registrationRecord(row, servedAt(call.header)));
    return ok(data, QJsonObject { { QStringLiteral("allCount"), allCount } });
}

// A value of a correction: empty, or money text as the correction dialogs
// take it (money::kTyped: 0 to 99999, at most three decimals), or exactly the
// value the registration holds (a process's price of up to six decimals, sent
// back unchanged); kept as the text sent.
QString amountArg(const QJsonObject &body, const char *key, const QString &caption, const QString &stored = QString())
{
    boundedText(body, QLatin1String(key), kNumberText); // measured before it is read
    const QString text = moneyText(body.value(QLatin1String(key))).trimmed();
    if (text.isEmpty() || (text == stored.trimmed() && parseMoney(text, money::kStored) >= 0))
        return text;
    if (parseMoney(text, money::kTyped) < 0)
        throw Refusal(
            QStringLiteral("%1应为0到99999之间的数字（最多%2位小数）").arg(caption).arg(money::kTyped.decimals));
    return text;
}

struct Target
{
    QVariantMap row;
    QString measure;
};

// The registration of the factory, live, its order neither locked nor
// locked for registration. The locks refuse before its settlement does, so
// that lifting the locks a refusal names leaves no lock refusal behind.
Target unlocked(Call &call, const QString &id)
{
    const QVariantMap row = call.db.one(QStringLiteral("SELECT r.*, o.lockorder, o.lockregister"
                                                       " FROM registrations r JOIN orders o ON o._id = r.mainid")
            + kScope + QStringLiteral(" AND r._id = ?"),
        { call.session.belongId, id });
    if (row.isEmpty())
        throw Refusal(QStringLiteral("登记不存在或已被删除"));
    refuseIfLocked(row, { OrderLock::Order, OrderLock::Registration }, LockedAction::ChangeRegistration);
    return { row, row.value(QStringLiteral("measure")).toString() };
}

void refuseIfSettled(const Target &t)
{
    if (t.row.value(QStringLiteral("settled")).toLongLong() != 0)
        throw Refusal(QStringLiteral("该登记已结算，不能修改"));
}

// The registration, checked for a change: unlocked, then unsettled.
Target changeable(Call &call, const QString &id)
{
    Target t = unlocked(call, id);
    refuseIfSettled(t);
    return t;
}

// Stores a correction: the first one keeps the values of the registration as
// first made; the total follows the pay terms for piece and hourly work.
void storeCorrection(Call &call, const Target &t, const QString &zgyname, qint64 num, const QString &price,
    const QString &duration, const QString &wage, const QString &sumup, const QString &remark, const QString &reason)
{
    const QString who
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
    storeRegistrationFigures(
        call.db, call.session.belongId, t.row, { zgyname, num, price, duration, wage, sumup, remark }, who, reason);
}

// "/admin/updatezgy": one registration's quantity and pay terms.
QJsonObject correctOne(Call &call)
{
    if (!mayCorrect(call.db, call.session.userId))
        return refuse(QStringLiteral("没有修改登记的权限，请联系管理员"));
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    if (id.isEmpty())
        return refuse(QStringLiteral("缺少要修改的登记"));
    const QString numText = boundedText(call.body, QStringLiteral("num"), kNumberText).trimmed();
    if (numText.isEmpty())
        return refuse(QStringLiteral("数量不能为空"));
    static const QRegularExpression whole(QStringLiteral("^\\d{1,5}(\\.0*)?$"));
    if (!whole.match(numText).hasMatch() || numText.section(QLatin1Char('.'), 0, 0).toLongLong() > kMaxPieces)
        return refuse(QStringLiteral("数量应为0到99999之间的整数"));
    const Target t = changeable(call, id);
    auto stored = [&t](const char *key) { return t.row.value(QLatin1String(key)).toString(); };
    const QString price = amountArg(call.body, "price", QStringLiteral("单价"), stored("price"));
    const QString duration = amountArg(call.body, "duration", QStringLiteral("时长"), stored("duration"));
    const QString wage = amountArg(call.body, "wage", QStringLiteral("时薪"), stored("wage"));
    const QString sumup = amountArg(call.body, "sumup", QStringLiteral("总价"), stored("sumup"));
    const QString reason = boundedText(call.body, QStringLiteral("updatereason"), kReasonLength);
    if (t.measure == QStringLiteral("计件方式") && price.isEmpty())
        return refuse(QStringLiteral("单价不能为空"));
    if (t.measure == QStringLiteral("计时方式") && (duration.isEmpty() || wage.isEmpty()))
        return refuse(QStringLiteral("时长和时资不能为空"));
    if (t.measure == QStringLiteral("按床收费") && sumup.isEmpty())
        return refuse(QStringLiteral("床价不能为空"));
    // More pieces than stored must still fit the bundle (or the bed); fewer
    // always may, even where older data holds too many.
    const qint64 num = numText.section(QLatin1Char('.'), 0, 0).toLongLong();
    if (num > t.row.value(QStringLiteral("num")).toLongLong())
        checkRegistrationPieces(
            call.db, call.session.belongId, t.row, t.row.value(QStringLiteral("zgyname")).toString(), num, false);
    storeCorrection(call, t, t.row.value(QStringLiteral("zgyname")).toString(), num, price, duration, wage, sumup,
        t.row.value(QStringLiteral("remark")).toString(), reason);
    return ok();
}

// The process names of an order's three lists, trimmed.
QSet<QString> processNames(Db &db, const QString &belongId, const QString &mainid)
{
    QSet<QString> names;
    const QVariantMap order = findOrder(db, belongId, mainid);
    for (const char *list : { "bcpgy", "cpgf", "cpgy" }) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(list)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QString name = v.toObject().value(QStringLiteral("zgyname")).toString().trimmed();
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    return names;
}

// "/admin/batchupdatezgy": the process name, piece price and remark of
// several registrations, all of them or none.
QJsonObject correctBatch(Call &call)
{
    if (!mayCorrect(call.db, call.session.userId))
        return refuse(QStringLiteral("没有修改登记的权限，请联系管理员"));
    QStringList ids = boundedTextList(call.body, QStringLiteral("ids"), kMaxIds, bounds::kId);
    ids.removeDuplicates();
    ids.removeAll(QString());
    if (ids.isEmpty())
        return refuse(QStringLiteral("请先选择要修改的登记"));
    const bool hasName = call.body.contains(QStringLiteral("zgyname"));
    const bool hasPrice = call.body.contains(QStringLiteral("price"));
    const bool hasDesc = call.body.contains(QStringLiteral("desc"));
    const QString zgyname = boundedText(call.body, QStringLiteral("zgyname"), bounds::kProcessName).trimmed();
    const QString price = amountArg(call.body, "price", QStringLiteral("单价"));
    const QString desc = boundedText(call.body, QStringLiteral("desc")); // a remark, as registration stores it
    const QString reason = boundedText(call.body, QStringLiteral("updatereason"), kReasonLength);
    if ((!hasName || zgyname.isEmpty()) && (!hasPrice || price.isEmpty()) && !hasDesc)
        return refuse(QStringLiteral("请至少填写一项要修改的内容"));

    // Every registration is checked before any is changed, the locks of
    // all first.
    QList<Target> targets;
    for (const QString &id : qAsConst(ids))
        targets << unlocked(call, id);
    QHash<QString, QSet<QString>> names; // order -> its process names
    for (const Target &t : qAsConst(targets)) {
        refuseIfSettled(t);
        const QString mainid = t.row.value(QStringLiteral("mainid")).toString();
        // The batch dialog sends the registrations' own name unless the user
        // cleared it: a name a registration holds already passes, even one
        // no order lists (cutting work, a process removed from the order).
        if (hasName && !zgyname.isEmpty() && t.row.value(QStringLiteral("zgyname")).toString().trimmed() != zgyname) {
            if (!names.contains(mainid))
                names.insert(mainid, processNames(call.db, call.session.belongId, mainid));
            if (!names.value(mainid).contains(zgyname))
                throw Refusal(QStringLiteral("工序“%1”不是该订单的工序").arg(zgyname));
            // Cutting work is bounded by its bed, the others by their bundle:
            // a registration keeps its kind.
            checkSameKind(t.row, zgyname);
        }
    }
    for (const Target &t : qAsConst(targets)) {
        auto stored = [&t](const char *key) { return t.row.value(QLatin1String(key)).toString(); };
        // A registration moved to another process joins that process on its
        // bundle: checked against what the bundle holds by then, the ones
        // moved before it included (a refusal undoes them).
        const bool moves = hasName && !zgyname.isEmpty() && stored("zgyname").trimmed() != zgyname;
        if (moves)
            checkRegistrationPieces(
                call.db, call.session.belongId, t.row, zgyname, t.row.value(QStringLiteral("num")).toLongLong(), true);
        storeCorrection(call, t, moves ? zgyname : stored("zgyname"), t.row.value(QStringLiteral("num")).toLongLong(),
            hasPrice && !price.isEmpty() ? price : stored("price"), stored("duration"), stored("wage"), stored("sumup"),
            hasDesc ? desc : stored("remark"), reason);
    }
    return ok(QJsonValue(), QJsonObject { { QStringLiteral("count"), targets.size() } });
}

} // namespace

Module correctionsModule()
{
    Module m;
    m.name = QStringLiteral("corrections");
    // A registration's own order and process, for the list of one process.
    m.migrations << QStringLiteral(
        "CREATE INDEX registrations_order_process ON registrations(mainid, zgyname, deleted, created_at)");
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getzgyone"), oneForCorrection, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/findzgybyid"), oneForDetail, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getzgybyids"), byIds, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getzgylist"), processList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/updatezgy"), correctOne);
        r.post(QStringLiteral("/admin/batchupdatezgy"), correctBatch);
    };
    return m;
}

} // namespace standin
