// An order's whole record for the order form and the process editor, and
// the partial update they both write with: only the keys sent change. Both
// look the order up in the caller's factory only.

#include "cutsheet.h"
#include "lockrefusal.h"
#include "modules.h"
#include "orderstore.h"
#include "orderupdate.h"
#include "pictureaddress.h"
#include "processpay.h"
#include "rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

constexpr int kMaxGroups = 20; // per-size price groups of one process
constexpr int kMaxTableRows = 200; // colours of the quantity table (plus heading and totals)
constexpr int kMaxTableCells = 200; // sizes of one row

const QString kNoOrder = QStringLiteral("订单不存在或已被删除");

// One fixed statement for every partial update: a column whose value is
// bound as NULL keeps what it holds.
const QString kUpdateSql = QStringLiteral(
    "UPDATE orders SET id = COALESCE(?, id), customerstyle = COALESCE(?, customerstyle),"
    " customer = COALESCE(?, customer), style = COALESCE(?, style), num = COALESCE(?, num),"
    " content = COALESCE(?, content), remark = COALESCE(?, remark), classid = COALESCE(?, classid),"
    " deadline = COALESCE(?, deadline), logo = COALESCE(?, logo),"
    " ordertabledata = COALESCE(?, ordertabledata), bcpgy = COALESCE(?, bcpgy), cpgf = COALESCE(?, cpgf),"
    " cpgy = COALESCE(?, cpgy), allzgynum = COALESCE(?, allzgynum), otherzgynum = COALESCE(?, otherzgynum)"
    " WHERE _id = ? AND belong_id = ? AND deleted = 0");

QString compact(const QJsonArray &a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

void refuseIf(bool bad, const QString &message)
{
    if (bad)
        throw Refusal(message);
}

// One process as the client writes it: text values of bounded length and
// the per-size price groups.
void checkProcess(const QJsonValue &v)
{
    refuseIf(!v.isObject(), QStringLiteral("工序数据格式不正确，请更新客户端后重试"));
    const QJsonObject p = v.toObject();
    refuseIf(p.size() > 40, QStringLiteral("工序数据格式不正确，请更新客户端后重试"));
    for (auto it = p.begin(); it != p.end(); ++it) {
        refuseIf(it.key().size() > bounds::kId, QStringLiteral("工序数据格式不正确，请更新客户端后重试"));
        if (it.key() == QLatin1String("multiprices")) {
            refuseIf(!it.value().isArray(), QStringLiteral("分码单价格式不正确，请更新客户端后重试"));
            const QJsonArray groups = it.value().toArray();
            refuseIf(groups.size() > kMaxGroups, QStringLiteral("分码单价太多（最多%1组）").arg(kMaxGroups));
            for (const QJsonValue &g : groups) {
                refuseIf(!g.isObject(), QStringLiteral("分码单价格式不正确，请更新客户端后重试"));
                const QJsonObject group = g.toObject();
                const QJsonValue sizes = group.value(QStringLiteral("sizes"));
                if (!sizes.isUndefined())
                    boundedTextList(group, QStringLiteral("sizes"), bounds::kListItem, bounds::kBundleText);
            }
            continue;
        }
        refuseIf(!it.value().isString() && !it.value().isDouble() && !it.value().isNull(),
            QStringLiteral("工序数据格式不正确，请更新客户端后重试"));
        boundedText(p, it.key(), it.key() == QLatin1String("zgyname") ? bounds::kProcessName : bounds::kText);
    }
    checkProcessPay(p);
}

QString processName(const QJsonValue &v)
{
    const QJsonValue name = v.toObject().value(QStringLiteral("zgyname"));
    return name.isString() ? name.toString().trimmed() : QString();
}

QJsonObject orderInfo(Call &call)
{
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    if (id.isEmpty())
        return refuse(kNoOrder);
    const QVariantMap row = findOrder(call.db, call.session.belongId, id);
    if (row.isEmpty())
        return refuse(kNoOrder);
    // With its cutting sheet, as the dashboard's cut overview shows it.
    return ok(orderWithCutSheet(call.db, servedAt(call.header), call.session.belongId, row));
}

// Only those who may edit orders change one.
bool canEditOrders(Call &call)
{
    return rightsOf(call.db, call.session.userId).manager;
}

// The picture update that follows a create: "_id" and "logo", nothing else.
bool isPictureOnly(const QJsonObject &body)
{
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1String("_id") && it.key() != QLatin1String("logo"))
            return false;
    return body.contains(QStringLiteral("logo"));
}

QJsonObject updateOrder(Call &call)
{
    const QString noRight = QStringLiteral("你没有修改订单的权限，请联系管理员");
    const bool mayEdit = canEditOrders(call);
    // Whoever may create an order but not edit one still sets the picture of
    // an order they created; that is the second half of creating it.
    if (!mayEdit && !isPictureOnly(call.body))
        return refuse(noRight);
    const QString id = boundedId(call.body, QStringLiteral("_id")).trimmed();
    if (id.isEmpty())
        return refuse(kNoOrder);
    const QVariantMap row = findOrder(call.db, call.session.belongId, id);
    if (row.isEmpty())
        return refuse(kNoOrder);
    if (!mayEdit && row.value(QStringLiteral("workid")).toString() != call.session.userId)
        return refuse(noRight);
    refuseIfLocked(row, { OrderLock::Order }, LockedAction::ChangeOrder);
    applyOrderKeys(call, row);
    return ok();
}

} // namespace

void applyOrderKeys(Call &call, const QVariantMap &row)
{
    const QString id = row.value(QStringLiteral("_id")).toString();
    QVariantList values;
    for (const OrderTextField &f : kOrderTextFields) {
        if (!f.editable)
            continue;
        const QJsonValue v = call.body.value(QLatin1String(f.key));
        if (v.isUndefined()) {
            values << QVariant();
            continue;
        }
        refuseIf(!v.isString() && !v.isDouble(), QStringLiteral("%1 格式不正确").arg(QLatin1String(f.key)));
        if (qstrcmp(f.key, "id") == 0) {
            // Labels and QR codes name an order by its number: it stays
            // unique in the factory and never empty. An order keeps the number
            // it has (the form sends it with every change), even one shared
            // from before numbers were checked.
            const QString number = boundedId(call.body, QStringLiteral("id")).trimmed();
            refuseIf(number.isEmpty(), QStringLiteral("订单编号不能为空"));
            refuseIf(number != row.value(QStringLiteral("id")).toString()
                    && call.db
                           .scalar(QStringLiteral("SELECT 1 FROM orders WHERE belong_id = ? AND id = ? AND _id <> ?"
                                                  " LIMIT 1"),
                               { call.session.belongId, number, id })
                           .isValid(),
                QStringLiteral("订单编号%1已被其他订单使用，请换一个编号").arg(number));
            values << number;
            continue;
        }
        if (qstrcmp(f.key, "logo") == 0) {
            // A picture of this stand-in's own store is kept as its path
            // alone: the address it was reached on may change.
            values << storedPictureAddress(boundedText(call.body, QStringLiteral("logo")), servedAt(call.header));
            continue;
        }
        values << boundedText(call.body, QLatin1String(f.key));
    }

    const QJsonValue table = call.body.value(QStringLiteral("ordertabledata"));
    if (table.isUndefined()) {
        values << QVariant();
    } else {
        refuseIf(!table.isArray(), QStringLiteral("数量表格式不正确，请更新客户端后重试"));
        const QJsonArray rows = table.toArray();
        refuseIf(rows.size() > kMaxTableRows, QStringLiteral("颜色太多（最多%1行）").arg(kMaxTableRows));
        for (const QJsonValue &r : rows) {
            refuseIf(!r.isArray(), QStringLiteral("数量表格式不正确，请更新客户端后重试"));
            const QJsonArray cells = r.toArray();
            refuseIf(cells.size() > kMaxTableCells, QStringLiteral("尺码太多（最多%1个）").arg(kMaxTableCells));
            for (const QJsonValue &c : cells) {
                refuseIf(!c.isString() && !c.isDouble(), QStringLiteral("数量表格式不正确，请更新客户端后重试"));
                refuseIf(c.isString() && c.toString().size() > bounds::kListItem,
                    QStringLiteral("数量表中有内容太长（每格最多%1个字）").arg(bounds::kListItem));
            }
        }
        values << compact(rows);
    }

    // The lists as they will stand: those sent replace the stored ones.
    QSet<QString> names;
    for (const char *key : kOrderProcessLists) {
        const QJsonValue sent = call.body.value(QLatin1String(key));
        QJsonArray list;
        if (sent.isUndefined()) {
            values << QVariant();
            list = QJsonDocument::fromJson(row.value(QLatin1String(key)).toString().toUtf8()).array();
        } else {
            refuseIf(!sent.isArray(), QStringLiteral("工序数据格式不正确，请更新客户端后重试"));
            list = sent.toArray();
            checkListSize(list);
            for (const QJsonValue &p : list)
                checkProcess(p);
            values << compact(list);
        }
        for (const QJsonValue &p : list) {
            const QString name = processName(p);
            refuseIf(name.isEmpty(), QStringLiteral("工序名称不能为空"));
            refuseIf(names.contains(name), QStringLiteral("工序名称重复：%1").arg(name));
            names.insert(name);
        }
    }

    // The counters are kept as the writer counted them.
    for (const char *key : { "allzgynum", "otherzgynum" }) {
        const QJsonValue v = call.body.value(QLatin1String(key));
        if (v.isUndefined()) {
            values << QVariant();
            continue;
        }
        bool okNumber = false;
        qint64 n = 0;
        if (v.isDouble()) {
            const double d = v.toDouble();
            okNumber = d >= 0 && d <= 1e9 && d == static_cast<double>(static_cast<qint64>(d));
            n = static_cast<qint64>(d);
        } else if (v.isString() && v.toString().size() <= 10) {
            n = v.toString().trimmed().toLongLong(&okNumber);
            okNumber = okNumber && n >= 0;
        }
        refuseIf(!okNumber, QStringLiteral("%1 必须是数字").arg(QLatin1String(key)));
        values << n;
    }

    values << id << call.session.belongId;
    call.db.exec(kUpdateSql, values);
}

Module processesModule()
{
    Module m;
    m.name = QStringLiteral("processes");
    // The orders module keeps the process lists and their counters.
    m.migrations = QStringList {};
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getorderinfo"), orderInfo, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/updateorder"), updateOrder);
    };
    return m;
}

} // namespace standin
