#pragma once

// One process of an order as the client and the service exchange it: a flat
// JSON object inside one of the order's three process arrays. Every value is
// a JSON string except "multiprices", an array of per-size price groups.
// Reading is lenient: a missing key or a value of another type reads as "",
// a "multiprices" that is no array as [].

#include "jsonvalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The three process lists of an order, walked always in this key order.
namespace ProcessCategory {
const QStringList &keys(); // "bcpgy", "cpgf", "cpgy"
// "半成品工艺", "车缝工坊", "成品工艺"; empty for an unknown key.
QString displayName(const QString &key);
// The key of a display name; empty for an unknown name.
QString keyOf(const QString &displayName);
// Where a category is missing.
inline QString defaultKey()
{
    return QStringLiteral("cpgf");
}
} // namespace ProcessCategory

// The closed sets, as the process dialog lists them.
namespace ProcessTexts {
const QStringList &measureTypes(); // "计件方式", "月薪人员", "计时方式"
const QStringList &bundleTypes(); // "分扎登记", "整单登记"
const QStringList &limitTypes(); // the six limits
const QStringList &autoNumTypes();
const QStringList &showAllBundleTypes();
const QStringList &hidePriceTypes();
// The explanation shown beside a limit; empty for an unknown text.
QString limitExplanation(const QString &limit);
inline QString pieceRate()
{
    return QStringLiteral("计件方式");
}
inline QString salaried()
{
    return QStringLiteral("月薪人员");
}
inline QString timeRate()
{
    return QStringLiteral("计时方式");
}
} // namespace ProcessTexts

// The sizes of a group are paid at its price instead of the process price.
struct MultiPriceGroup
{
    QStringList sizes;
    QString price;

    static MultiPriceGroup fromJson(const QJsonObject &o);
    QJsonObject toJson() const; // {"sizes": [...], "price": "..."}
};

struct ProcessEntry
{
    // The longest process name an order takes, in characters.
    static constexpr int kMaxNameLength = 500;

    QString zgyname;
    QString content;
    QString measure;
    QString price;
    QString secondprice;
    QString wage;
    QString bundletype;
    QString limit;
    QString autonum;
    QString showallbundle;
    QString hideprice;
    QJsonArray multiprices; // groups as stored; [] when there are none

    static ProcessEntry fromJson(const QJsonObject &o);
    // Every key, the placeholders as "" included.
    QJsonObject toJson() const;

    // Sets measure and pay as the process dialog hands them out: the price
    // goes to "price" for piece rate, to "wage" for time rate, nowhere for
    // another measure; second price and per-size groups are taken as given,
    // for every measure.
    void setPay(
        const QString &measureText, const QString &priceText, const QString &secondPriceText, const QJsonArray &groups);
};
