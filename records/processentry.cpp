/*
 * Holds the fixed wording of an order's processes and converts process entries between JSON and
 * structs. Two parallel lists tie category keys to display names, and another pair ties limits to
 * their explanations: a lookup finds a text in one list and takes the same position in the other.
 * The lists are built on first use and live until the program ends, so the references handed out
 * stay valid while it runs.
 */
#include "processentry.h"

namespace ProcessCategory {

const QStringList &keys()
{
    static const QStringList k { QStringLiteral("bcpgy"), QStringLiteral("cpgf"), QStringLiteral("cpgy") };
    return k;
}

// Positions must match keys(): displayName and keyOf pass an index from one list straight to at()
// on the other, so an entry added, removed or moved here needs the same change there.
static const QStringList &names()
{
    static const QStringList n { QStringLiteral("半成品工艺"), QStringLiteral("车缝工坊"), QStringLiteral("成品工艺") };
    return n;
}

QString displayName(const QString &key)
{
    // The match is exact: "cpgf" is found at 1 and gives "车缝工坊", while an unknown key gives -1,
    // which must not reach at().
    const int i = keys().indexOf(key);
    return i < 0 ? QString() : names().at(i);
}

QString keyOf(const QString &displayName)
{
    const int i = names().indexOf(displayName);
    return i < 0 ? QString() : keys().at(i);
}

} // namespace ProcessCategory

namespace ProcessTexts {

const QStringList &measureTypes()
{
    // Built from the same functions setPay compares with, so the list and that comparison cannot
    // differ in spelling.
    static const QStringList l { pieceRate(), salaried(), timeRate() };
    return l;
}

const QStringList &bundleTypes()
{
    static const QStringList l { QStringLiteral("分扎登记"), QStringLiteral("整单登记") };
    return l;
}

const QStringList &limitTypes()
{
    static const QStringList l { QStringLiteral("多次登记但不超总数"), QStringLiteral("登记一次且不超总数"),
        QStringLiteral("只登记一次不限数量"), QStringLiteral("一次且不超上工序数"),
        QStringLiteral("一次且同步最后数量"), QStringLiteral("不限制") };
    return l;
}

const QStringList &autoNumTypes()
{
    static const QStringList l { QStringLiteral("自动填入裁床数量"), QStringLiteral("员工手动计算填入") };
    return l;
}

const QStringList &showAllBundleTypes()
{
    static const QStringList l { QStringLiteral("只显示扫码扎"), QStringLiteral("显示所有扎号") };
    return l;
}

const QStringList &hidePriceTypes()
{
    static const QStringList l { QStringLiteral("不隐藏工价"), QStringLiteral("登记前隐藏") };
    return l;
}

QString limitExplanation(const QString &limit)
{
    // In the order of limitTypes(), since the index found there is used here: "不限制" is at 5 and so
    // is its text. A limit added there needs its explanation at the same position.
    static const QStringList texts {
        QStringLiteral("一包货允许多次登记，但是累计登记数不超过这一包裁床数量。"),
        QStringLiteral("登记一次，登记数量不能超过这一包的裁床数。"),
        QStringLiteral("登记一次，不校验数量是否超过裁床数。"),
        QStringLiteral("登记一次，数量不超上一工序。需保证首个工序数量要准确。"),
        QStringLiteral("登记一次，最后一道登记会同步到同一包其它工序数量。"),
        QStringLiteral("不限制：登记数量不做上限校验，可能出现多次超数登记。"),
    };
    const int i = limitTypes().indexOf(limit);
    return i < 0 ? QString() : texts.at(i);
}

} // namespace ProcessTexts

MultiPriceGroup MultiPriceGroup::fromJson(const QJsonObject &o)
{
    MultiPriceGroup g;
    for (const QJsonValue &s : o.value(QStringLiteral("sizes")).toArray())
        g.sizes << JsonValue::string(s);
    g.price = JsonValue::string(o.value(QStringLiteral("price")));
    return g;
}

QJsonObject MultiPriceGroup::toJson() const
{
    return QJsonObject { { QStringLiteral("sizes"), QJsonArray::fromStringList(sizes) },
        { QStringLiteral("price"), price } };
}

ProcessEntry ProcessEntry::fromJson(const QJsonObject &o)
{
    ProcessEntry e;
    e.zgyname = JsonValue::string(o.value(QStringLiteral("zgyname")));
    e.content = JsonValue::string(o.value(QStringLiteral("content")));
    e.measure = JsonValue::string(o.value(QStringLiteral("measure")));
    e.price = JsonValue::string(o.value(QStringLiteral("price")));
    e.secondprice = JsonValue::string(o.value(QStringLiteral("secondprice")));
    e.wage = JsonValue::string(o.value(QStringLiteral("wage")));
    e.bundletype = JsonValue::string(o.value(QStringLiteral("bundletype")));
    e.limit = JsonValue::string(o.value(QStringLiteral("limit")));
    e.autonum = JsonValue::string(o.value(QStringLiteral("autonum")));
    e.showallbundle = JsonValue::string(o.value(QStringLiteral("showallbundle")));
    e.hideprice = JsonValue::string(o.value(QStringLiteral("hideprice")));
    // Kept as raw JSON rather than as MultiPriceGroup values, so whatever the groups hold goes
    // back out through toJson unchanged.
    e.multiprices = o.value(QStringLiteral("multiprices")).toArray();
    return e;
}

QJsonObject ProcessEntry::toJson() const
{
    QJsonObject o {
        { QStringLiteral("zgyname"), zgyname },
        { QStringLiteral("content"), content },
        { QStringLiteral("measure"), measure },
        { QStringLiteral("price"), price },
        { QStringLiteral("secondprice"), secondprice },
        { QStringLiteral("wage"), wage },
        { QStringLiteral("bundletype"), bundletype },
        { QStringLiteral("limit"), limit },
        { QStringLiteral("autonum"), autonum },
        { QStringLiteral("showallbundle"), showallbundle },
        { QStringLiteral("hideprice"), hideprice },
        { QStringLiteral("multiprices"), multiprices },
    };
    // fromJson does not read these keys, so whatever the source object held under them goes out as
    // "". None of them repeats a key above, whose value insert would overwrite.
    for (const char *key : { "date", "desc", "duration", "loss", "num", "status", "work", "workerid" })
        o.insert(QLatin1String(key), QString());
    return o;
}

void ProcessEntry::setPay(
    const QString &measureText, const QString &priceText, const QString &secondPriceText, const QJsonArray &groups)
{
    measure = measureText;
    // Both are cleared first so that a change of measure leaves no pay from the earlier one: going
    // from piece rate with price "2" to time rate with "20" ends with price "" and wage "20". A
    // salaried process ends with both empty.
    price.clear();
    wage.clear();
    if (measure == ProcessTexts::pieceRate())
        price = priceText;
    else if (measure == ProcessTexts::timeRate())
        wage = priceText;
    // As handed in, whatever the measure: the dialog hands back no second
    // price for a measure without piece prices, and the groups a stored
    // process came with (a time-rate process may hold some), which an edit
    // must not delete behind the user's back.
    secondprice = secondPriceText;
    multiprices = groups;
}
