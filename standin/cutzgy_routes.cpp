// The cutting work of a bed as one registration: "/admin/addzgymain" stores
// it in the registration store as a whole-order record of the process "裁床"
// (no bundle: bundle, size and colour read "全部"), and "/admin/iszgyexist"
// tells whether an order of the caller's factory has one. The factory and
// the operator come from the session, never from the body.

#include "clock.h"
#include "cuttingstore.h"
#include "input.h"
#include "lockrefusal.h"
#include "modules.h"
#include "money.h"
#include "orderstore.h"
#include "piecelimits.h"

#include <QDateTime>
#include <QRegularExpression>

namespace standin {

namespace {

const QString kSalaried = QStringLiteral("月薪人员");
const QString kPerBed = QStringLiteral("按床收费");
const QString kPieceRate = QStringLiteral("计件方式");
constexpr int kNumberText = 20;
// Far above the pieces of any real bed; the bed's own cut bounds it first.
constexpr qint64 kMaxPieces = 10000000;
// A money value above 0, bounded as an order's price is (money::kPrice), in
// millionths; 0 when there is none.
qint64 positiveMoney(const QJsonObject &body, const QString &key)
{
    boundedText(body, key, kNumberText); // measured before it is read
    return qMax<qint64>(0, parseMoney(body.value(key), money::kPrice));
}
// The limit a refused value passes, as a refusal's note: "（最多6位小数）".
QString limitNote(const QJsonObject &body, const QString &key)
{
    const QString limit = moneyLimitPassed(body.value(key), money::kPrice);
    return limit.isEmpty() ? QString() : QStringLiteral("（%1）").arg(limit);
}

QVariantMap orderOfFactory(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        throw Refusal(QStringLiteral("缺少订单信息，请关闭窗口后重新打开"));
    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        throw Refusal(QStringLiteral("订单不存在或已被删除"));
    return order;
}

QJsonObject addCutRegistration(Call &call)
{
    requireCutRights(call);
    const QVariantMap order = orderOfFactory(call);
    const QString orderNo = order.value(QStringLiteral("id")).toString();
    refuseIfLocked(
        order, { OrderLock::Order, OrderLock::Registration, OrderLock::Paused }, LockedAction::Register, orderNo);

    const QString numText = boundedText(call.body, QStringLiteral("num"), kNumberText).trimmed();
    static const QRegularExpression whole(QStringLiteral("^\\d{1,8}$"));
    const qint64 num = whole.match(numText).hasMatch() ? numText.toLongLong() : 0;
    if (num <= 0 || num > kMaxPieces)
        return refuse(QStringLiteral("裁床总量必须是大于0的整数"));

    const QString measure = boundedText(call.body, QStringLiteral("measure"), kNumberText).trimmed();
    QString price;
    qint64 cents = 0; // the amount, stored in whole cents
    if (measure == kPerBed) {
        cents = centsOfMicros(positiveMoney(call.body, QStringLiteral("sumup")));
        if (cents <= 0)
            return refuse(
                QStringLiteral("按床收费需要填写大于0的总价") + limitNote(call.body, QStringLiteral("sumup")));
    } else if (measure == kPieceRate) {
        const qint64 micros = positiveMoney(call.body, QStringLiteral("price"));
        if (micros <= 0)
            return refuse(
                QStringLiteral("计件方式需要填写大于0的单价") + limitNote(call.body, QStringLiteral("price")));
        price = moneyText(call.body.value(QStringLiteral("price"))).trimmed();
        cents = pieceCents(micros, num);
    } else if (measure != kSalaried) {
        return refuse(QStringLiteral("请先选择计件方式"));
    }
    if (cents < 0 || cents > kMaxAmountCents)
        return refuse(QStringLiteral("登记金额超过上限%1元，请检查单价和数量").arg(centsText(kMaxAmountCents)));

    // The pieces of every cutting registration of the bed, at most what it cut.
    const QString batch = boundedText(call.body, QStringLiteral("batch"), bounds::kBundleText).trimmed();
    checkBedPieces(call.db, call.session.belongId, order.value(QStringLiteral("_id")).toString(), batch, num);

    const QString callerName
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
    const QString id = insertRegistration(call.db, call.session.belongId, order.value(QStringLiteral("_id")).toString(),
        QString(), kCutProcess, call.session.userId, static_cast<int>(num), price, standin::nowSecs(), false);
    call.db.exec(QStringLiteral("UPDATE registrations SET measure = ?, bundletype = ?, gyname = ?, sumup = ?,"
                                " loss = '0', work = ?, batch = ?, pushname = ?, pushid = ?, logo = ?"
                                " WHERE _id = ? AND belong_id = ?"),
        { measure, QStringLiteral("整单登记"), kCutProcess, measure == kSalaried ? QString() : centsText(cents),
            callerName, batch, callerName, call.session.userId, order.value(QStringLiteral("logo")).toString(), id,
            call.session.belongId });
    return ok(QJsonObject { { QStringLiteral("_id"), id } });
}

QJsonObject cutRegistrationExists(Call &call)
{
    const QVariantMap order = orderOfFactory(call);
    QString process = boundedText(call.body, QStringLiteral("zgyname"), bounds::kProcessName).trimmed();
    if (process.isEmpty())
        process = kCutProcess;
    const bool exists = call.db
                            .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM registrations WHERE mainid = ?"
                                                   " AND belong_id = ? AND zgyname = ? AND deleted = 0)"),
                                { order.value(QStringLiteral("_id")), call.session.belongId, process })
                            .toLongLong()
        != 0;
    return ok(QJsonValue(), QJsonObject { { QStringLiteral("isexist"), exists } });
}

} // namespace

Module cutZgyModule()
{
    Module m;
    m.name = QStringLiteral("cutzgy");
    // No tables of its own: the registrations table, found through its
    // (mainid, created_at) index.
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/addzgymain"), addCutRegistration);
        r.post(QStringLiteral("/admin/iszgyexist"), cutRegistrationExists, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
