#include "bundlecards.h"

#include "records/jsonvalue.h"

#include <QJsonArray>
#include <QJsonValue>

BundleState BundleState::fromJson(const QJsonObject &object)
{
    BundleState s;
    // Read for every bundle of a page: Latin-1 keys are looked up without
    // a conversion.
    s.bundle = JsonValue::text(object.value(QLatin1String("bundle")));
    const qint64 code = JsonValue::whole(object.value(QLatin1String("color")));
    s.color = code >= 0 && code <= 4 ? static_cast<int>(code) : 0;
    s.finishedNum = JsonValue::whole(object.value(QLatin1String("finishedNum")));
    s.targetNum = JsonValue::whole(object.value(QLatin1String("targetNum")));
    return s;
}

BundleProcessEntry BundleProcessEntry::fromJson(const QJsonObject &object)
{
    BundleProcessEntry e;
    e.zgyname = object.value(QStringLiteral("zgyname")).toString();
    e.bundletype = object.value(QStringLiteral("bundletype")).toString();
    e.totalFinished = JsonValue::whole(object.value(QStringLiteral("totalFinished")));
    e.totalTarget = JsonValue::whole(object.value(QStringLiteral("totalTarget")));
    const QJsonArray states = object.value(QStringLiteral("bundleStates")).toArray();
    e.bundleStates.reserve(states.size());
    for (const QJsonValue &v : states)
        e.bundleStates.append(BundleState::fromJson(v.toObject()));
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
    return QStringLiteral("<b>第 %1 扎</b><br/>工序：%2<br/>裁床数：%3<br/>已登记：%4<br/>%5")
        .arg(state.bundle.toHtmlEscaped(), process.toHtmlEscaped(), QString::number(state.targetNum),
            QString::number(state.finishedNum), bundleStateLook(state.color).text);
}

QString bundleTotalColour(qint64 finished, qint64 target)
{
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
    if (finished == 0)
        return QStringLiteral("#dddddd");
    if (finished < target)
        return QStringLiteral("#FA9D3B");
    return finished == target ? QStringLiteral("#07C160") : QStringLiteral("#FA5151");
}
