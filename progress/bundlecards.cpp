/*
 * Turns one process object of the service's reply into a card entry and holds the rules that give
 * a count or state code its colour and text. BundleProcessEntry::fromJson takes the names and
 * totals from the JSON object, then passes the bundle list on in CBOR form, where
 * BundleState::fromMap reads each element through textOf and wholeOf. The look, tooltip and colour
 * functions depend on their arguments alone, so a caller may use them in any order.
 */
#include "bundlecards.h"

#include "records/jsonvalue.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// A page holds thousands of bundles, each read whole: its values are taken
// through the reply's CBOR form (a JSON array shares its storage with it),
// whose key lookups cost a third less than the JSON object's, and read by
// the reply value rules of JsonValue.
QJsonValue plainValue(const QCborValue &v)
{
    // Arrays and maps are passed on empty: only their kind reaches JsonValue. A key missing from
    // the map comes as an undefined value and takes the default branch.
    switch (v.type()) {
    case QCborValue::Integer:
        return QJsonValue(v.toInteger());
    case QCborValue::Double:
        return QJsonValue(v.toDouble());
    case QCborValue::False:
    case QCborValue::True:
        return QJsonValue(v.toBool());
    case QCborValue::String:
        return QJsonValue(v.toString());
    case QCborValue::Null:
        return QJsonValue(QJsonValue::Null);
    case QCborValue::Array:
        return QJsonValue(QJsonValue::Array);
    case QCborValue::Map:
        return QJsonValue(QJsonValue::Object);
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

QString textOf(const QCborValue &v)
{
    // A text as it is, without a detour.
    return v.isString() ? v.toString() : JsonValue::text(plainValue(v));
}

qint64 wholeOf(const QCborValue &v)
{
    // A whole JSON number is its own count.
    return v.isInteger() ? v.toInteger() : JsonValue::whole(plainValue(v));
}

} // namespace

BundleState BundleState::fromMap(const QCborMap &map)
{
    BundleState s;
    s.bundle = textOf(map.value(QLatin1String("bundle")));
    const qint64 code = wholeOf(map.value(QLatin1String("color")));
    // The range is checked on the 64-bit value before the cast, so a huge number cannot shrink
    // into a valid code. A code of 7 or -1 becomes 0, not registered.
    s.color = code >= 0 && code <= 4 ? static_cast<int>(code) : 0;
    s.finishedNum = wholeOf(map.value(QLatin1String("finishedNum")));
    s.targetNum = wholeOf(map.value(QLatin1String("targetNum")));
    return s;
}

BundleState BundleState::fromJson(const QJsonObject &object)
{
    return fromMap(QCborMap::fromJsonObject(object));
}

BundleProcessEntry BundleProcessEntry::fromJson(const QJsonObject &object)
{
    BundleProcessEntry e;
    e.zgyname = object.value(QStringLiteral("zgyname")).toString();
    e.bundletype = object.value(QStringLiteral("bundletype")).toString();
    e.totalFinished = JsonValue::whole(object.value(QStringLiteral("totalFinished")));
    e.totalTarget = JsonValue::whole(object.value(QStringLiteral("totalTarget")));
    // A missing key or a value that is no array gives an empty list here, and so an entry without
    // bundles.
    const QCborArray states = QCborArray::fromJsonArray(object.value(QStringLiteral("bundleStates")).toArray());
    e.bundleStates.reserve(int(states.size()));
    // An element that is no object is read as an empty map and still adds a state, so positions
    // match the received array.
    for (const QCborValue &v : states)
        e.bundleStates.append(BundleState::fromMap(v.toMap()));
    return e;
}

BundleStateLook bundleStateLook(int code)
{
    switch (code) {
    case 1:
        return { QStringLiteral("已登记完成"), QColor(0x07, 0xC1, 0x60), QColor(0xDC, 0xF5, 0xDC),
            QColor(0x07, 0xC1, 0x60) };
    case 2:
        return { QStringLiteral("登记小于裁床数"), QColor(0xFA, 0x9D, 0x3B), QColor(0xFF, 0xE9, 0xC9),
            QColor(0xFA, 0x9D, 0x3B) };
    case 3:
    case 4:
        return { QStringLiteral("登记大于裁床数"), QColor(0xFA, 0x51, 0x51), QColor(0xFF, 0xD6, 0xD6),
            QColor(0xFA, 0x51, 0x51) };
    default:
        return { QStringLiteral("尚未登记"), QColor(0x66, 0x66, 0x66), QColor(0xf0, 0xf0, 0xf0),
            QColor(0xcc, 0xcc, 0xcc) };
    }
}

QString bundleSquareToolTip(const BundleState &state, const QString &process)
{
    // One arg() call fills the five markers in a single pass, so a process name that contains "%3"
    // is not taken for a marker.
    return QStringLiteral("<b>第 %1 扎</b><br/>工序：%2<br/>裁床数：%3<br/>已登记：%4<br/>%5")
        .arg(state.bundle.toHtmlEscaped(), process.toHtmlEscaped(), QString::number(state.targetNum),
            QString::number(state.finishedNum), bundleStateLook(state.color).text);
}

QString bundleTotalColour(qint64 finished, qint64 target)
{
    // With 5 cut, 0 registered is grey, 3 orange, 5 green and 6 red.
    if (target <= 0)
        return QStringLiteral("#666");
    if (finished == 0)
        return QStringLiteral("#999");
    if (finished < target)
        return QStringLiteral("#FA9D3B");
    return finished == target ? QStringLiteral("#07C160") : QStringLiteral("#FA5151");
}

QString bundleChunkColour(qint64 finished, qint64 target)
{
    // Zero is tested first, so 0 of 0 is grey and does not reach the equal case, which would make
    // it green.
    if (finished == 0)
        return QStringLiteral("#dddddd");
    if (finished < target)
        return QStringLiteral("#FA9D3B");
    return finished == target ? QStringLiteral("#07C160") : QStringLiteral("#FA5151");
}
