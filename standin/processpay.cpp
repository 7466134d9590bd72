#include "processpay.h"

#include "input.h"
#include "money.h"

#include <QJsonArray>

namespace standin {

namespace {

bool unset(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty());
}

// The refusal names the limit the value passes, or only what it should be.
Refusal badPay(const QString &what, const QJsonValue &value, const QString &name)
{
    const QString limit = moneyLimitPassed(value, money::kPrice);
    return Refusal(QStringLiteral("%1应为不小于0的数字%2：%3")
                       .arg(what, limit.isEmpty() ? QString() : QStringLiteral("（%1）").arg(limit), name));
}

} // namespace

void checkProcessPay(const QJsonObject &process)
{
    const QJsonValue nameValue = process.value(QStringLiteral("zgyname"));
    // Named whole: any name a process may have (longer ones are refused for
    // their length before the pay is looked at).
    const QString name = nameValue.isString() ? nameValue.toString().trimmed().left(bounds::kProcessName) : QString();
    for (const char *key : { "price", "secondprice", "wage" }) {
        const QJsonValue v = process.value(QLatin1String(key));
        if (!unset(v) && parseMoney(v, money::kPrice) < 0)
            throw badPay(QStringLiteral("工序单价"), v, name);
    }
    for (const QJsonValue &g : process.value(QStringLiteral("multiprices")).toArray()) {
        const QJsonValue price = g.toObject().value(QStringLiteral("price"));
        if (!unset(price) && parseMoney(price, money::kPrice) < 0)
            throw badPay(QStringLiteral("分码单价"), price, name);
    }
}

} // namespace standin
