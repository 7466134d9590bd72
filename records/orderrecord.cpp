/*
 * Converts one order between its JSON object and typed fields, and derives the process counts and
 * lock wording from those fields. A full read goes through the shorter list read first, then adds
 * the form's keys and a snapshot of the whole object. Two writers go the other way: one lays the
 * current fields over that snapshot, the other builds a request body from the fields alone. The
 * process counts are stored values, so they have to be recounted after the process lists change
 * and before either writer runs.
 */
#include "orderrecord.h"


#include "jsonvalue.h"

#include <QStringList>
#include <climits>

QString orderCountText(const QJsonValue &value)
{
    const QString text = JsonValue::text(value);
    // The text is passed on unparsed, so a value that is not a number shows as it stands.
    return text.isEmpty() ? QStringLiteral("0") : text;
}

OrderRecord OrderRecord::fromJson(const QJsonObject &obj)
{
    // Has to come first: it returns a whole new record, which would overwrite any field set before
    // it.
    OrderRecord r = fromJsonFields(obj);
    // The order form's keys, not needed by the list rows.
    r.customerstyle = JsonValue::text(obj.value(QStringLiteral("customerstyle")));
    r.desc = JsonValue::text(obj.value(QStringLiteral("desc")));
    r.classid = JsonValue::text(obj.value(QStringLiteral("classid")));
    r.deadline = JsonValue::text(obj.value(QStringLiteral("deadline")));
    // toArray gives an empty array when the key is missing or holds something else.
    r.ordertabledata = obj.value(QStringLiteral("ordertabledata")).toArray();
    r.logo = JsonValue::text(obj.value(QStringLiteral("logo")));
    // Clamped while still 64 bits wide, so the cast to int cannot wrap: 3000000000 is stored as
    // 2147483647 and -4 as 0.
    r.allzgynum
        = static_cast<int>(qBound<qint64>(0, JsonValue::whole(obj.value(QStringLiteral("allzgynum"))), INT_MAX));
    // A missing key means 1, the count for an order without other processes; a key that is present
    // is taken as sent, so 0 stays 0.
    r.otherzgynum = obj.contains(QStringLiteral("otherzgynum"))
        ? static_cast<int>(qBound<qint64>(0, JsonValue::whole(obj.value(QStringLiteral("otherzgynum"))), INT_MAX))
        : 1;
    r.belong_name = JsonValue::text(obj.value(QStringLiteral("belong_name")));
    r.belong_id = JsonValue::text(obj.value(QStringLiteral("belong_id")));
    r.workid = JsonValue::text(obj.value(QStringLiteral("workid")));
    r.fabricmoney = JsonValue::text(obj.value(QStringLiteral("fabricmoney")));
    r.accessorymoney = JsonValue::text(obj.value(QStringLiteral("accessorymoney")));
    r.liningmoney = JsonValue::text(obj.value(QStringLiteral("liningmoney")));
    // A snapshot of the reply: later changes to the fields do not reach it, and toJson lays them
    // over it.
    r.raw = obj.toVariantMap();
    return r;
}

OrderRecord OrderRecord::fromJsonFields(const QJsonObject &obj)
{
    // Latin-1 keys: a reply's keys are compared as they are stored, without
    // a conversion per lookup, which counts in a list of thousands of rows.
    OrderRecord r;
    r._id = JsonValue::text(obj.value(QLatin1String("_id")));
    r.id = JsonValue::text(obj.value(QLatin1String("id")));
    r.style = JsonValue::text(obj.value(QLatin1String("style")));
    r.batch = JsonValue::text(obj.value(QLatin1String("batch")));
    r.customer = JsonValue::text(obj.value(QLatin1String("customer")));
    r.work = JsonValue::text(obj.value(QLatin1String("work")));
    r.time = JsonValue::text(obj.value(QLatin1String("time")));
    r.content = JsonValue::text(obj.value(QLatin1String("content")));
    r.num = JsonValue::whole(obj.value(QLatin1String("num")));
    r.actualnum = JsonValue::whole(obj.value(QLatin1String("actualnum")));
    r.lastzgynum = JsonValue::whole(obj.value(QLatin1String("lastzgynum")));
    // 120 is kept as 100 and -5 as 0.
    r.progress = static_cast<int>(qBound<qint64>(0, JsonValue::whole(obj.value(QLatin1String("progress"))), 100));
    r.lockorder = JsonValue::flag(obj.value(QLatin1String("lockorder")).toVariant());
    r.lockcutting = JsonValue::flag(obj.value(QLatin1String("lockcutting")).toVariant());
    r.lockregister = JsonValue::flag(obj.value(QLatin1String("lockregister")).toVariant());
    r.stopregister = JsonValue::flag(obj.value(QLatin1String("stopregister")).toVariant());
    r.bcpgy = obj.value(QLatin1String("bcpgy")).toArray();
    r.cpgf = obj.value(QLatin1String("cpgf")).toArray();
    r.cpgy = obj.value(QLatin1String("cpgy")).toArray();
    // Unlike the text fields above, toString does no conversion: a number or a missing key gives
    // an empty string.
    r.printstatus = obj.value(QLatin1String("printstatus")).toString();
    r.settlestatus = obj.value(QLatin1String("settlestatus")).toString();
    r.settled = JsonValue::flag(obj.value(QLatin1String("settled")).toVariant());
    return r;
}

// Starting from raw lets keys without a field here survive a round trip. The belong, workid and
// money keys are not inserted below, so they come out as raw holds them. After fromJsonFields raw
// is empty, and the form's keys are written with their defaults.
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
    // JSON numbers are doubles, exact for whole values up to 2^53.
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

// Begins with an empty object instead of raw, so _id, batch, the lock flags, progress and
// unmodelled keys stay out of the body.
QJsonObject OrderRecord::toOrderBody() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("customerstyle"), customerstyle);
    obj.insert(QStringLiteral("customer"), customer);
    obj.insert(QStringLiteral("style"), style);
    // Sent as text, 1200 as "1200", whereas toJson writes a number.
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
    // Pointers to const arrays: the loop reads the members in place, without detaching their
    // shared data.
    for (const QJsonArray *list : { &bcpgy, &cpgf, &cpgy }) {
        for (const QJsonValue &entry : *list) {
            // An entry that is no object, or has no bundletype, compares as an empty string and
            // counts among the others.
            if (entry.toObject().value(QStringLiteral("bundletype")).toString() == QStringLiteral("分扎登记"))
                ++perBundle;
            else
                ++others;
        }
    }
    allzgynum = perBundle;
    // Three per-bundle entries and two others give 3 and 3; empty lists give 0 and 1, the same as
    // the field defaults.
    otherzgynum = 1 + others;
}

QString OrderRecord::lockText() const
{
    // The order of the checks fixes the order of the words: lockorder with stopregister gives "订单,
    // 暂停".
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
