/*
 * Builds synthetic order data in memory and serialises it to JSON bytes. Each order is derived
 * from its row number alone by remainders with different divisors, so its states combine in many
 * ways and the same row count gives the same orders on every run. One function makes a single
 * order object; the other calls it for rows counted from 0 and wraps the result in the reply
 * envelope. No state is kept between calls.
 */
#pragma once

// An order list reply of any length, shaped as the service sends it: the
// same keys, process lists, counts, flags and texts, varied from row to row
// so that every colour and state of the list occurs.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The row number must not be negative, since its remainder is used as an index into the style
// list.
inline QJsonObject benchOrder(int i)
{
    const QStringList styles { QStringLiteral("T恤-2401"), QStringLiteral("卫衣-2402"), QStringLiteral("衬衫-2403"),
        QStringLiteral("POLO衫-2407") };
    QJsonArray processes;
    // Gives 0 to 4 processes. The fourth has an empty price, so just the rows with i % 5 == 4
    // carry an unpriced process, and these are the ones whose "hasprice" is false.
    const int processCount = i % 5;
    for (int p = 0; p < processCount; ++p) {
        processes.append(QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("工序%1").arg(p + 1) },
            { QStringLiteral("price"), p == 3 ? QString() : QStringLiteral("0.%1").arg(p + 2) } });
    }
    const qint64 num = 100 + (i % 7) * 50;
    // Every third row counts as not yet cut: actual is 0, and so are its finished count, batch and
    // progress. The others fall 0 to 30 short of num.
    const qint64 actual = (i % 3 == 0) ? 0 : num - (i % 4) * 10;
    // Finished work runs from none to the whole of actual in tenths. Row 5: num 350, actual 340,
    // finished 170, progress 17000 / 350 = 48.
    const qint64 finished = actual * (i % 11) / 10;
    // "completed" compares with the ordered num, not with actual. Row 10 finishes its 230 cut
    // pieces of 250 and stays open at 92; row 32 reaches 300 of 300 and is completed. "num" goes
    // out as a string, the other counts as numbers.
    QJsonObject o {
        { QStringLiteral("_id"), QStringLiteral("ord%1").arg(i, 8, 10, QLatin1Char('0')) },
        { QStringLiteral("belong_id"), QStringLiteral("factory-bench") },
        { QStringLiteral("id"), QStringLiteral("DD%1").arg(240000 + i) },
        { QStringLiteral("customerstyle"), QStringLiteral("KH-%1").arg(i % 97) },
        { QStringLiteral("customer"), QStringLiteral("客户%1").arg(i % 13) },
        { QStringLiteral("style"), styles.at(i % styles.size()) },
        { QStringLiteral("num"), QString::number(num) },
        { QStringLiteral("content"), QStringLiteral("S:1 M:2 L:2 XL:1") },
        { QStringLiteral("desc"), QStringLiteral("备注%1").arg(i) },
        { QStringLiteral("classid"), QString() },
        { QStringLiteral("deadline"), QStringLiteral("2026-12-31") },
        { QStringLiteral("logo"), QString() },
        { QStringLiteral("work"), QStringLiteral("跟单%1").arg(i % 5) },
        { QStringLiteral("workid"), QStringLiteral("u%1").arg(i % 5) },
        { QStringLiteral("ordertabledata"), QJsonArray {} },
        { QStringLiteral("bcpgy"), QJsonArray {} },
        { QStringLiteral("cpgf"), QJsonArray {} },
        { QStringLiteral("cpgy"), processes },
        { QStringLiteral("allzgynum"), 0 },
        { QStringLiteral("otherzgynum"), 1 },
        { QStringLiteral("lockorder"), i % 9 == 0 },
        { QStringLiteral("lockcutting"), i % 6 == 0 },
        { QStringLiteral("lockregister"), false },
        { QStringLiteral("stopregister"), i % 17 == 0 },
        { QStringLiteral("completed"), finished >= num },
        { QStringLiteral("belong_name"), QStringLiteral("演示服装厂") },
        { QStringLiteral("time"), QStringLiteral("2026-11-%1 08:30:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')) },
        { QStringLiteral("fabricmoney"), QString() },
        { QStringLiteral("accessorymoney"), QString() },
        { QStringLiteral("liningmoney"), QString() },
        { QStringLiteral("actualnum"), actual },
        { QStringLiteral("batch"), actual > 0 ? 1 + i % 3 : 0 },
        { QStringLiteral("printstatus"), i % 4 == 0 ? QStringLiteral("已打印") : QStringLiteral("未打印") },
        { QStringLiteral("hasgy"), processCount > 0 },
        { QStringLiteral("hasprice"), processCount < 4 },
        { QStringLiteral("lastzgynum"), finished },
        { QStringLiteral("progress"), num > 0 ? int(qBound<qint64>(0, finished * 100 / num, 100)) : 0 },
        { QStringLiteral("settlestatus"), i % 8 == 0 ? QStringLiteral("已结算") : QStringLiteral("未结算") },
        { QStringLiteral("settled"), i % 8 == 0 },
    };
    return o;
}

// A search reply (every row on one page) of the given number of orders.
inline QByteArray benchOrderReply(int rows)
{
    QJsonArray data;
    for (int i = 0; i < rows; ++i)
        data.append(benchOrder(i));
    // "allCount" equals the length of "data", so a reader sees no further page to ask for. Zero
    // rows give an empty array.
    const QJsonObject reply { { QStringLiteral("status"), 1 }, { QStringLiteral("message"), QStringLiteral("ok") },
        { QStringLiteral("type"), QStringLiteral("SEARCH") }, { QStringLiteral("allCount"), rows },
        { QStringLiteral("data"), data } };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
