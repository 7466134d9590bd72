/*
 * Carries a bundle between its JSON form and the struct. Values are read through the JsonValue
 * rules, so a number and its text end up the same, and quantities stay text until quantity() is
 * asked for a count. The two directions are not mirror images: the record id, date and printed
 * flag are read but not written.
 */
#include "cuttingbundle.h"

#include "jsonvalue.h"

qint64 cuttingBundle::quantity() const
{
    // Rounds by the count rule: "12" gives 12, "2.5" gives 3 and "abc" gives 0.
    return JsonValue::whole(QJsonValue(num));
}

// Reports no failure: an empty object gives a bundle of empty texts, zero loss and cleared flags.
cuttingBundle cuttingBundle::fromJson(const QJsonObject &obj)
{
    cuttingBundle b;
    b.bundle = JsonValue::text(obj.value(QStringLiteral("bundle")));
    b.sequence = JsonValue::text(obj.value(QStringLiteral("sequence")));
    b.size = JsonValue::text(obj.value(QStringLiteral("size")));
    b.colour = JsonValue::text(obj.value(QStringLiteral("colour")));
    b.batch = JsonValue::text(obj.value(QStringLiteral("batch")));
    b.num = JsonValue::text(obj.value(QStringLiteral("num")));
    b.mainid = JsonValue::text(obj.value(QStringLiteral("mainid")));
    b.style = JsonValue::text(obj.value(QStringLiteral("style")));
    b.orderid = JsonValue::text(obj.value(QStringLiteral("orderid")));
    b.work = JsonValue::text(obj.value(QStringLiteral("work")));
    b.workid = JsonValue::text(obj.value(QStringLiteral("workid")));
    const QJsonValue loss = obj.value(QStringLiteral("loss"));
    // Tells a loss of 0 from no loss at all, since both leave 0 in the number; toJson relies on it
    // to write an explicit 0 back.
    b.hasLoss = !loss.isUndefined() && !loss.isNull();
    b.loss = JsonValue::whole(loss);
    b.des = JsonValue::text(obj.value(QStringLiteral("des")));
    b._id = JsonValue::text(obj.value(QStringLiteral("_id")));
    b.date = JsonValue::text(obj.value(QStringLiteral("date")));
    b.printed = JsonValue::flag(obj.value(QStringLiteral("printed")));
    return b;
}

QJsonObject cuttingBundle::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("bundle"), bundle);
    o.insert(QStringLiteral("sequence"), sequence);
    o.insert(QStringLiteral("size"), size);
    o.insert(QStringLiteral("colour"), colour);
    o.insert(QStringLiteral("batch"), batch);
    o.insert(QStringLiteral("num"), num);
    o.insert(QStringLiteral("mainid"), mainid);
    o.insert(QStringLiteral("style"), style);
    o.insert(QStringLiteral("orderid"), orderid);
    o.insert(QStringLiteral("work"), work);
    o.insert(QStringLiteral("workid"), workid);
    if (hasLoss)
        o.insert(QStringLiteral("loss"), static_cast<double>(loss));
    // An empty remark and a missing one read back alike, so the key is dropped.
    if (!des.isEmpty())
        o.insert(QStringLiteral("des"), des);
    return o;
}
