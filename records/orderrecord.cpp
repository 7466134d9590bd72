#include "orderrecord.h"


#include "jsonvalue.h"

#include <QStringList>
#include <climits>

QString orderValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return jsonNumberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString orderCountText(const QJsonValue &value)
{
    const QString text = orderValueText(value);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

qint64 orderCountValue(const QJsonValue &value)
{
    return jsonWholeNumber(value);
}

OrderRecord OrderRecord::fromJson(const QJsonObject &obj)
{
    OrderRecord r = fromJsonFields(obj);
    // The order form's keys, not needed by the list rows.
    r.customerstyle = orderValueText(obj.value(QStringLiteral("customerstyle")));
    r.desc = orderValueText(obj.value(QStringLiteral("desc")));
    r.classid = orderValueText(obj.value(QStringLiteral("classid")));
    r.deadline = orderValueText(obj.value(QStringLiteral("deadline")));
    r.ordertabledata = obj.value(QStringLiteral("ordertabledata")).toArray();
    r.logo = orderValueText(obj.value(QStringLiteral("logo")));
    r.allzgynum = static_cast<int>(qBound<qint64>(0, orderCountValue(obj.value(QStringLiteral("allzgynum"))), INT_MAX));
    r.otherzgynum = obj.contains(QStringLiteral("otherzgynum"))
        ? static_cast<int>(qBound<qint64>(0, orderCountValue(obj.value(QStringLiteral("otherzgynum"))), INT_MAX))
        : 1;
    r.belong_name = orderValueText(obj.value(QStringLiteral("belong_name")));
    r.belong_id = orderValueText(obj.value(QStringLiteral("belong_id")));
    r.workid = orderValueText(obj.value(QStringLiteral("workid")));
    r.fabricmoney = orderValueText(obj.value(QStringLiteral("fabricmoney")));
    r.accessorymoney = orderValueText(obj.value(QStringLiteral("accessorymoney")));
    r.liningmoney = orderValueText(obj.value(QStringLiteral("liningmoney")));
    r.raw = obj.toVariantMap();
    return r;
}

OrderRecord OrderRecord::fromJsonFields(const QJsonObject &obj)
{
    // Latin-1 keys: a reply's keys are compared as they are stored, without
    // a conversion per lookup, which counts in a list of thousands of rows.
    OrderRecord r;
    r._id = orderValueText(obj.value(QLatin1String("_id")));
    r.id = orderValueText(obj.value(QLatin1String("id")));
    r.style = orderValueText(obj.value(QLatin1String("style")));
    r.batch = orderValueText(obj.value(QLatin1String("batch")));
    r.customer = orderValueText(obj.value(QLatin1String("customer")));
    r.work = orderValueText(obj.value(QLatin1String("work")));
    r.time = orderValueText(obj.value(QLatin1String("time")));
    r.content = orderValueText(obj.value(QLatin1String("content")));
    r.num = orderCountValue(obj.value(QLatin1String("num")));
    r.actualnum = orderCountValue(obj.value(QLatin1String("actualnum")));
    r.lastzgynum = orderCountValue(obj.value(QLatin1String("lastzgynum")));
    r.progress = static_cast<int>(qBound<qint64>(0, orderCountValue(obj.value(QLatin1String("progress"))), 100));
    r.lockorder = readServiceBool(obj.value(QLatin1String("lockorder")).toVariant());
    r.lockcutting = readServiceBool(obj.value(QLatin1String("lockcutting")).toVariant());
    r.lockregister = readServiceBool(obj.value(QLatin1String("lockregister")).toVariant());
    r.stopregister = readServiceBool(obj.value(QLatin1String("stopregister")).toVariant());
    r.bcpgy = obj.value(QLatin1String("bcpgy")).toArray();
    r.cpgf = obj.value(QLatin1String("cpgf")).toArray();
    r.cpgy = obj.value(QLatin1String("cpgy")).toArray();
    r.printstatus = obj.value(QLatin1String("printstatus")).toString();
    r.settlestatus = obj.value(QLatin1String("settlestatus")).toString();
    r.settled = readServiceBool(obj.value(QLatin1String("settled")).toVariant());
    return r;
}

QJsonObject OrderRecord::toJson() const
{
    QJsonObject obj = QJsonObject::fromVariantMap(raw);
    obj.insert(QStringLiteral("_id"), _id);
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("style"), style);
    obj.insert(QStringLiteral("batch"), batch);
    obj.insert(QStringLiteral("customer"), customer);
    obj.insert(QStringLiteral("work"), work);
    obj.insert(QStringLiteral("time"), time);
    obj.insert(QStringLiteral("content"), content);
    obj.insert(QStringLiteral("num"), double(num));
    obj.insert(QStringLiteral("actualnum"), double(actualnum));
    obj.insert(QStringLiteral("lastzgynum"), double(lastzgynum));
    obj.insert(QStringLiteral("progress"), progress);
    obj.insert(QStringLiteral("lockorder"), lockorder);
    obj.insert(QStringLiteral("lockcutting"), lockcutting);
    obj.insert(QStringLiteral("lockregister"), lockregister);
    obj.insert(QStringLiteral("stopregister"), stopregister);
    obj.insert(QStringLiteral("bcpgy"), bcpgy);
    obj.insert(QStringLiteral("cpgf"), cpgf);
    obj.insert(QStringLiteral("cpgy"), cpgy);
    obj.insert(QStringLiteral("printstatus"), printstatus);
    obj.insert(QStringLiteral("settlestatus"), settlestatus);
    obj.insert(QStringLiteral("settled"), settled);
    obj.insert(QStringLiteral("customerstyle"), customerstyle);
    obj.insert(QStringLiteral("desc"), desc);
    obj.insert(QStringLiteral("classid"), classid);
    obj.insert(QStringLiteral("deadline"), deadline);
    obj.insert(QStringLiteral("ordertabledata"), ordertabledata);
    obj.insert(QStringLiteral("logo"), logo);
    obj.insert(QStringLiteral("allzgynum"), allzgynum);
    obj.insert(QStringLiteral("otherzgynum"), otherzgynum);
    return obj;
}

QJsonObject OrderRecord::toOrderBody() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("customerstyle"), customerstyle);
    obj.insert(QStringLiteral("customer"), customer);
    obj.insert(QStringLiteral("style"), style);
    obj.insert(QStringLiteral("num"), QString::number(num));
    obj.insert(QStringLiteral("content"), content);
    obj.insert(QStringLiteral("desc"), desc);
    obj.insert(QStringLiteral("classid"), classid);
    obj.insert(QStringLiteral("deadline"), deadline);
    obj.insert(QStringLiteral("ordertabledata"), ordertabledata);
    obj.insert(QStringLiteral("bcpgy"), bcpgy);
    obj.insert(QStringLiteral("cpgf"), cpgf);
    obj.insert(QStringLiteral("cpgy"), cpgy);
    obj.insert(QStringLiteral("logo"), logo);
    obj.insert(QStringLiteral("allzgynum"), allzgynum);
    obj.insert(QStringLiteral("otherzgynum"), otherzgynum);
    return obj;
}

void OrderRecord::countProcesses()
{
    int perBundle = 0;
    int others = 0;
    for (const QJsonArray *list : { &bcpgy, &cpgf, &cpgy }) {
        for (const QJsonValue &entry : *list) {
            if (entry.toObject().value(QStringLiteral("bundletype")).toString() == QStringLiteral("分扎登记"))
                ++perBundle;
            else
                ++others;
        }
    }
    allzgynum = perBundle;
    otherzgynum = 1 + others;
}

QString OrderRecord::lockText() const
{
    QStringList words;
    if (lockorder)
        words << QStringLiteral("订单");
    if (lockcutting)
        words << QStringLiteral("裁床");
    if (lockregister)
        words << QStringLiteral("登记");
    if (stopregister)
        words << QStringLiteral("暂停");
    return words.isEmpty() ? QStringLiteral("正常") : words.join(QStringLiteral(", "));
}
