// Many orders created at once from the order workbook. The body holds only
// texts of each order; the factory, the creator and the order numbers come
// from here, and the processes and style picture of each order are taken
// over from the factory's latest order of the same 款式分类.

#include "input.h"
#include "modules.h"
#include "orderstore.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace standin {

namespace {

constexpr int kMaxOrders = 1000;

// The texts of one order, with how long each may be.
struct TextKey
{
    const char *key;
    int maxChars;
};
const TextKey kTextKeys[] = {
    { "classid", bounds::kText },
    { "style", bounds::kText },
    { "num", bounds::kText },
    { "content", bounds::kText },
    { "deadline", bounds::kText },
    { "customer", bounds::kText },
    { "customerstyle", bounds::kText },
};

// "2024-05-01", "2024/5/1" or "2024.05.01" as "2024-05-01"; empty when it
// is no date.
QString normalDate(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    const auto m = form.match(value);
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

bool isQuantity(const QString &value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return value.isEmpty() || digits.match(value).hasMatch();
}

// One checked order of the body; refuses naming its row (counted from 1).
QJsonObject checkedOrder(const QJsonValue &value, int row)
{
    if (!value.isObject())
        throw Refusal(QStringLiteral("第 %1 行的订单数据无效").arg(row));
    const QJsonObject in = value.toObject();
    QJsonObject out;
    for (const TextKey &k : kTextKeys) {
        const QJsonValue v = in.value(QLatin1String(k.key));
        if (!v.isUndefined() && !v.isNull() && !v.isString() && !v.isDouble())
            throw Refusal(QStringLiteral("第 %1 行的订单数据无效").arg(row));
        const QString t = jsonText(v).trimmed();
        if (t.size() > k.maxChars)
            throw Refusal(
                QStringLiteral("第 %1 行的内容太长（每项最多%2个字），请删减后重试").arg(row).arg(k.maxChars));
        out.insert(QLatin1String(k.key), t);
    }
    if (out.value(QStringLiteral("style")).toString().isEmpty())
        throw Refusal(QStringLiteral("第 %1 行的款式不能为空").arg(row));
    if (!isQuantity(out.value(QStringLiteral("num")).toString()))
        throw Refusal(QStringLiteral("第 %1 行的数量必须是数字").arg(row));
    const QString deadline = out.value(QStringLiteral("deadline")).toString();
    if (!deadline.isEmpty()) {
        const QString date = normalDate(deadline);
        if (date.isEmpty())
            throw Refusal(QStringLiteral("第 %1 行的货期不是有效日期，请填写如 2024-05-01 的日期").arg(row));
        out.insert(QStringLiteral("deadline"), date);
    }
    return out;
}

// A ten-digit order number no order of the factory carries yet.
QString newOrderNumber(Db &db, const QString &belongId)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString number
            = QString::number(1000000000ULL + QRandomGenerator::system()->generate64() % 9000000000ULL);
        const bool taken = db.scalar(QStringLiteral("SELECT 1 FROM orders WHERE belong_id = ? AND id = ? LIMIT 1"),
                                 { belongId, number })
                               .isValid();
        if (!taken)
            return number;
    }
    throw Refusal(QStringLiteral("订单编号生成失败，请稍后重试"));
}

// What a new order takes over from the latest order of its 款式分类.
struct Borrowed
{
    QJsonArray lists[3]; // bcpgy, cpgf, cpgy
    QString logo;
};
const char *const kLists[] = { "bcpgy", "cpgf", "cpgy" };

Borrowed borrowedFrom(Db &db, const QString &belongId, const QString &classId)
{
    Borrowed b;
    const QVariantMap row = db.one(QStringLiteral("SELECT bcpgy, cpgf, cpgy, logo FROM orders"
                                                  " WHERE belong_id = ? AND classid = ? AND deleted = 0"
                                                  " ORDER BY created_at DESC, rowid DESC LIMIT 1"),
        { belongId, classId });
    if (row.isEmpty())
        return b;
    for (int i = 0; i < 3; ++i)
        b.lists[i] = QJsonDocument::fromJson(row.value(QLatin1String(kLists[i])).toString().toUtf8()).array();
    b.logo = row.value(QStringLiteral("logo")).toString();
    return b;
}

QJsonObject batchImport(Call &call)
{
    if (!canCreateOrders(call))
        return refuse(QStringLiteral("你没有新增订单的权限，请联系管理员"));
    const QJsonValue ordersValue = call.body.value(QStringLiteral("orders"));
    if (!ordersValue.isArray())
        return refuse(QStringLiteral("没有订单数据可提交"));
    const QJsonArray orders = ordersValue.toArray();
    if (orders.isEmpty())
        return refuse(QStringLiteral("没有订单数据可提交"));
    if (orders.size() > kMaxOrders)
        return refuse(QStringLiteral("一次最多导入%1条订单，请分批导入").arg(kMaxOrders));

    // Every row is checked before anything is written.
    QVector<QJsonObject> checked;
    checked.reserve(orders.size());
    for (int i = 0; i < orders.size(); ++i)
        checked.append(checkedOrder(orders.at(i), i + 1));

    const QString belongId = call.session.belongId;
    // The creator is the caller, whatever the body names.
    const QString name
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();

    // Looked up before this batch adds orders of the same 款式分类.
    QHash<QString, Borrowed> borrowed;
    for (const QJsonObject &o : qAsConst(checked)) {
        const QString classId = o.value(QStringLiteral("classid")).toString();
        if (!classId.isEmpty() && !borrowed.contains(classId))
            borrowed.insert(classId, borrowedFrom(call.db, belongId, classId));
    }

    QJsonArray created;
    for (QJsonObject o : qAsConst(checked)) {
        const QString classId = o.value(QStringLiteral("classid")).toString();
        const Borrowed b = classId.isEmpty() ? Borrowed() : borrowed.value(classId);
        int perBundle = 0;
        int others = 0;
        for (int i = 0; i < 3; ++i) {
            o.insert(QLatin1String(kLists[i]), b.lists[i]);
            for (const QJsonValue &p : b.lists[i]) {
                if (p.toObject().value(QStringLiteral("bundletype")).toString() == QStringLiteral("分扎登记"))
                    ++perBundle;
                else
                    ++others;
            }
        }
        o.insert(QStringLiteral("allzgynum"), perBundle);
        o.insert(QStringLiteral("otherzgynum"), 1 + others);
        o.insert(QStringLiteral("logo"), b.logo);
        o.insert(QStringLiteral("work"), name);
        o.insert(QStringLiteral("workid"), call.session.userId);
        const QString number = newOrderNumber(call.db, belongId);
        o.insert(QStringLiteral("id"), number);
        const QString orderId = insertOrder(call.db, belongId, o);
        created.append(QJsonObject { { QStringLiteral("_id"), orderId }, { QStringLiteral("id"), number } });
    }
    return ok(created, { { QStringLiteral("message"), QStringLiteral("已导入 %1 条订单").arg(created.size()) } });
}

} // namespace

Module orderImportModule()
{
    Module m;
    m.name = QStringLiteral("orderimport");
    m.migrations = QStringList {
        // The latest order of a 款式分类 is found through this index.
        QStringLiteral("CREATE INDEX orders_classid ON orders(belong_id, classid, created_at)"),
    };
    m.routes = [](Router &r) { r.post(QStringLiteral("/admin/batchimportorders"), batchImport); };
    return m;
}

} // namespace standin
