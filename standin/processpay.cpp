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

} // namespace

void checkProcessPay(const QJsonObject &process)
{
    const QJsonValue nameValue = process.value(QStringLiteral("zgyname"));
    const QString name = nameValue.isString() ? nameValue.toString().trimmed().left(bounds::kListItem) : QString();
    for (const char *key : { "price", "secondprice", "wage" }) {
        const QJsonValue v = process.value(QLatin1String(key));
        if (!unset(v) && parseMoney(v, money::kPrice) < 0)
            throw Refusal(QStringLiteral("工序单价应为不小于0的数字（最多6位小数）：%1").arg(name));
    }
    for (const QJsonValue &g : process.value(QStringLiteral("multiprices")).toArray()) {
        const QJsonValue price = g.toObject().value(QStringLiteral("price"));
        if (!unset(price) && parseMoney(price, money::kPrice) < 0)
            throw Refusal(QStringLiteral("分码单价应为不小于0的数字（最多6位小数）：%1").arg(name));
    }
}

} // namespace standin
