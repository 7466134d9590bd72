// Progress of one order by process: the summary of every process (registered
// against cut, today's registrations, registrations of processes the order
// does not have), one process bundle by bundle, and one process as a colour x
// size grid of done/planned; a page of processes with the state of every
// bundle, and every process of one bundle. Everything is computed from the
// stored bundles and registrations of the caller's factory; nothing is
// stored here (the bundle cards keep an order's figures by colour and size in
// memory between writes: bundlekinds.h).

#include "bundlekinds.h"
#include "clock.h"
#include "cutsheet.h"
#include "input.h"
#include "modules.h"
#include "money.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "registrationstore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVector>

#include <cmath>

namespace standin {

namespace {

const QString kNoOrder = QStringLiteral("订单不存在或已被删除");
const char *const kProcessLists[] = { "bcpgy", "cpgf", "cpgy" };
const QString kWholeOrder = QStringLiteral("整单登记");
// Processes of one page of bundle cards, and the values one filter may hold.
constexpr qint64 kMaxProcessPage = 50;
constexpr int kMaxFilterValues = 200;

// Registrations of one order that count: not deleted, in the caller's factory.
const QString kRegsOfOrder
    = QStringLiteral(" FROM registrations r WHERE r.mainid = ? AND r.belong_id = ? AND r.deleted = 0");

QString orderId(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        throw Refusal(QStringLiteral("缺少订单信息，请关闭后重新打开"));
    return mainid;
}

QString processName(Call &call)
{
    const QString name = boundedText(call.body, QStringLiteral("zgyname")).trimmed();
    if (name.isEmpty())
        throw Refusal(QStringLiteral("缺少工序名称，请关闭后重新打开"));
    return name;
}

QVariantMap orderOf(Call &call, const QString &mainid)
{
    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        throw Refusal(kNoOrder);
    return order;
}

qint64 cutTotal(Call &call, const QString &mainid)
{
    return call.db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM bundles WHERE mainid = ? AND belong_id = ?"
                               " AND deleted = 0"),
            { mainid, call.session.belongId })
        .toLongLong();
}

QJsonObject summaryByOrder(Call &call)
{
    const QString mainid = orderId(call);
    const QVariantMap order = orderOf(call, mainid);
    const qint64 cut = cutTotal(call, mainid);
    const qint64 midnight = QDateTime(standin::today(), QTime(0, 0)).toSecsSinceEpoch();

    struct Sums
    {
        qint64 total = 0;
        qint64 today = 0;
    };
    QHash<QString, Sums> byName;
    QStringList names; // registration order, for the abnormal rows
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT r.zgyname AS name, COALESCE(SUM(r.num), 0) AS total,"
                                       " COALESCE(SUM(CASE WHEN r.created_at >= ? THEN r.num ELSE 0 END), 0) AS today")
                + kRegsOfOrder + QStringLiteral(" GROUP BY r.zgyname ORDER BY MIN(r.created_at)"),
            { midnight, mainid, call.session.belongId });
    for (const QVariantMap &row : rows) {
        const QString name = row.value(QStringLiteral("name")).toString();
        byName.insert(name,
            Sums { row.value(QStringLiteral("total")).toLongLong(), row.value(QStringLiteral("today")).toLongLong() });
        names << name;
    }

    QJsonArray data;
    QSet<QString> known;
    for (const char *list : kProcessLists) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(list)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QJsonObject p = v.toObject();
            const QString name = p.value(QStringLiteral("zgyname")).toString().trimmed();
            if (name.isEmpty() || known.contains(name))
                continue;
            known.insert(name);
            const Sums s = byName.value(name);
            const qint64 progress = cut > 0 ? std::llround(100.0 * double(s.total) / double(cut)) : 0;
            data.append(QJsonObject {
                { QStringLiteral("zgyname"), name },
                { QStringLiteral("progress"), progress },
                { QStringLiteral("totalNum"), s.total },
                { QStringLiteral("actualnum"), cut },
                { QStringLiteral("todayNum"), s.today },
                { QStringLiteral("bundletype"), p.value(QStringLiteral("bundletype")).toString() },
            });
        }
    }
    QJsonArray abnormal;
    for (const QString &name : names) {
        if (known.contains(name.trimmed()))
            continue;
        const Sums s = byName.value(name);
        abnormal.append(QJsonObject {
            { QStringLiteral("_id"), name },
            { QStringLiteral("zgyname"), name },
            { QStringLiteral("todayNum"), s.today },
            { QStringLiteral("totalNum"), s.total },
        });
    }
    return ok(data, QJsonObject { { QStringLiteral("abnormalProcesses"), abnormal } });
}

// What the order has earned each worker: per worker and process today and
// over all dates, and one total per worker. The registrations are summed in
// the order of `registrations_order_sums` (by process, price, worker, the
// name registered under and category: no sort, whatever the order holds);
// those few sums are then summed again by worker and process with the
// worker's name, in the reply's order. The other two lists are summed from
// its rows.
QJsonObject wagesByWorker(Call &call)
{
    const QString mainid = orderId(call);
    const QVariantMap order = orderOf(call, mainid);
    const qint64 midnight = QDateTime(standin::today(), QTime(0, 0)).toSecsSinceEpoch();
    const QString amount = registrationCentsSql();
    // The name the registration was made under, else the worker's own.
    const QString nameSql = QStringLiteral("COALESCE(NULLIF(g.work, ''), u.name, '')");
    const QList<QVariantMap> rows = call.db.query(
        QStringLiteral("WITH g AS MATERIALIZED (SELECT r.userid AS userid, r.work AS work, r.gyname AS gyname,"
                       " r.zgyname AS zgyname, SUM(r.num) AS total, SUM(")
            + amount
            + QStringLiteral(") AS income, SUM(CASE WHEN r.created_at >= ?1 THEN 1 ELSE 0 END) AS todaycount,"
                             " SUM(CASE WHEN r.created_at >= ?1 THEN r.num ELSE 0 END) AS todaytotal,"
                             " SUM(CASE WHEN r.created_at >= ?1 THEN ")
            + amount
            + QStringLiteral(" ELSE 0 END) AS todayincome"
                             " FROM registrations r WHERE r.mainid = ?2 AND r.belong_id = ?3 AND r.deleted = 0"
                             " GROUP BY r.zgyname, r.price, r.userid, r.work, r.gyname)"
                             " SELECT g.userid AS userid, ")
            + nameSql
            + QStringLiteral(" AS work, g.gyname AS gyname, g.zgyname AS zgyname, SUM(g.total) AS total,"
                             " SUM(g.income) AS income, SUM(g.todaycount) AS todaycount,"
                             " SUM(g.todaytotal) AS todaytotal, SUM(g.todayincome) AS todayincome"
                             " FROM g LEFT JOIN users u ON u._id = g.userid GROUP BY g.userid, ")
            + nameSql + QStringLiteral(", g.gyname, g.zgyname ORDER BY ") + nameSql
            + QStringLiteral(", g.userid, g.gyname, g.zgyname"),
        { midnight, mainid, call.session.belongId });
    if (rows.isEmpty())
        return ok(QJsonArray());

    const QString style = order.value(QStringLiteral("style")).toString();
    const QString number = order.value(QStringLiteral("id")).toString();
    auto entry = [&](const QString &work, const QString &gyname, const QString &zgyname, bool perProcess, qint64 total,
                     qint64 cents) {
        QJsonObject id { { QStringLiteral("style"), style }, { QStringLiteral("orderid"), number },
            { QStringLiteral("work"), work } };
        if (perProcess) {
            id.insert(QStringLiteral("gyname"), gyname);
            id.insert(QStringLiteral("zgyname"), zgyname);
        }
        return QJsonObject { { QStringLiteral("_id"), id }, { QStringLiteral("totalNum"), total },
            { QStringLiteral("totalIncome"), centsNumber(cents) } };
    };

    QJsonArray today, processes, workers;
    QString worker, workerName;
    qint64 workerTotal = 0;
    qint64 workerIncome = 0; // cents
    bool first = true;
    for (const QVariantMap &row : rows) {
        const QString userid = row.value(QStringLiteral("userid")).toString();
        const QString work = row.value(QStringLiteral("work")).toString();
        const QString gyname = row.value(QStringLiteral("gyname")).toString();
        const QString zgyname = row.value(QStringLiteral("zgyname")).toString();
        const qint64 total = row.value(QStringLiteral("total")).toLongLong();
        const qint64 income = row.value(QStringLiteral("income")).toLongLong();
        processes.append(entry(work, gyname, zgyname, true, total, income));
        if (row.value(QStringLiteral("todaycount")).toLongLong() > 0)
            today.append(entry(work, gyname, zgyname, true, row.value(QStringLiteral("todaytotal")).toLongLong(),
                row.value(QStringLiteral("todayincome")).toLongLong()));
        // Rows come ordered by worker: a new worker closes the last one's total.
        if (!first && (userid != worker || work != workerName)) {
            workers.append(entry(workerName, QString(), QString(), false, workerTotal, workerIncome));
            workerTotal = 0;
            workerIncome = 0;
        }
        first = false;
        worker = userid;
        workerName = work;
        workerTotal += total;
        workerIncome += income;
    }
    workers.append(entry(workerName, QString(), QString(), false, workerTotal, workerIncome));
    return ok(QJsonArray { QJsonObject { { QStringLiteral("todayData"), today },
        { QStringLiteral("zgyData"), processes }, { QStringLiteral("allData"), workers } } });
}

// Every bundle of the order with what the process registered on it.
QJsonObject summaryByBundle(Call &call)
{
    const QString mainid = orderId(call);
    const QString name = processName(call);
    orderOf(call, mainid);
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT b.bundleno, b.size, b.colour, b.num,"
                                       " COALESCE((SELECT SUM(r.num) FROM registrations r WHERE r.bundle_id = b._id"
                                       "   AND r.deleted = 0 AND r.zgyname = ?), 0) AS done"
                                       " FROM bundles b WHERE b.mainid = ? AND b.belong_id = ? AND b.deleted = 0"
                                       " ORDER BY b.bundleno, b.rowid"),
            { name, mainid, call.session.belongId });
    QJsonArray data;
    for (const QVariantMap &row : rows) {
        const QString num = QString::number(row.value(QStringLiteral("num")).toLongLong());
        data.append(QJsonObject {
            { QStringLiteral("bundle"), QString::number(row.value(QStringLiteral("bundleno")).toLongLong()) },
            { QStringLiteral("size"), row.value(QStringLiteral("size")).toString() },
            { QStringLiteral("colour"), row.value(QStringLiteral("colour")).toString() },
            { QStringLiteral("num"), num },
            { QStringLiteral("show"),
                QString::number(row.value(QStringLiteral("done")).toLongLong()) + QLatin1Char('/') + num },
        });
    }
    return ok(data);
}

// Colour x size of done/planned for one process, with a total column and a
// total row; colours and sizes in the order their first bundle was cut.
QJsonArray doneGrid(Call &call, const QString &mainid, const QString &name)
{
    const QList<QVariantMap> rows
        = call.db.query(QStringLiteral("SELECT b.colour, b.size, SUM(b.num) AS planned, MIN(b.bundleno) AS first,"
                                       " COALESCE(SUM((SELECT SUM(r.num) FROM registrations r WHERE r.bundle_id = b._id"
                                       "   AND r.deleted = 0 AND r.zgyname = ?)), 0) AS done"
                                       " FROM bundles b WHERE b.mainid = ? AND b.belong_id = ? AND b.deleted = 0"
                                       " GROUP BY b.colour, b.size ORDER BY first"),
            { name, mainid, call.session.belongId });
    if (rows.isEmpty())
        return QJsonArray();

    QStringList colours, sizes;
    QHash<QString, QPair<qint64, qint64>> cells; // colour + '\n' + size -> done, planned
    for (const QVariantMap &row : rows) {
        const QString colour = row.value(QStringLiteral("colour")).toString();
        const QString size = row.value(QStringLiteral("size")).toString();
        if (!colours.contains(colour))
            colours << colour;
        if (!sizes.contains(size))
            sizes << size;
        cells.insert(colour + QLatin1Char('\n') + size,
            { row.value(QStringLiteral("done")).toLongLong(), row.value(QStringLiteral("planned")).toLongLong() });
    }
    auto cellText = [](qint64 done, qint64 planned) { return QStringLiteral("%1/%2").arg(done).arg(planned); };

    QJsonArray grid;
    QJsonArray titles { QStringLiteral("颜色/尺码") };
    for (const QString &s : sizes)
        titles.append(s);
    titles.append(QStringLiteral("合计"));
    grid.append(titles);
    QVector<qint64> sizeDone(sizes.size(), 0), sizePlanned(sizes.size(), 0);
    for (const QString &colour : colours) {
        QJsonArray line { colour };
        qint64 done = 0, planned = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const QPair<qint64, qint64> c = cells.value(colour + QLatin1Char('\n') + sizes.at(i));
            line.append(cellText(c.first, c.second));
            done += c.first;
            planned += c.second;
            sizeDone[i] += c.first;
            sizePlanned[i] += c.second;
        }
        line.append(cellText(done, planned));
        grid.append(line);
    }
    QJsonArray totals { QStringLiteral("合计") };
    qint64 done = 0, planned = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        totals.append(cellText(sizeDone.at(i), sizePlanned.at(i)));
        done += sizeDone.at(i);
        planned += sizePlanned.at(i);
    }
    totals.append(cellText(done, planned));
    grid.append(totals);
    return grid;
}

QJsonObject summaryByGrid(Call &call)
{
    const QString mainid = orderId(call);
    const QString name = processName(call);
    orderOf(call, mainid);
    return ok(doneGrid(call, mainid, name));
}

// The finished grid: done/cut of the order's last process registered by
// bundle, with the order's cut sheet and ordered grid to compare against.
QJsonObject finishedGrid(Call &call)
{
    const QString mainid = orderId(call);
    const QVariantMap order = orderOf(call, mainid);
    QString last;
    for (const char *list : kProcessLists) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(list)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QJsonObject p = v.toObject();
            const QString name = p.value(QStringLiteral("zgyname")).toString().trimmed();
            if (!name.isEmpty() && p.value(QStringLiteral("bundletype")).toString() != QStringLiteral("整单登记"))
                last = name;
        }
    }
    const QJsonObject record = orderWithCutSheet(call.db, servedAt(call.header), call.session.belongId, order);
    return ok(last.isEmpty() ? QJsonArray() : doneGrid(call, mainid, last),
        QJsonObject { { QStringLiteral("zgyname"), last }, { QStringLiteral("order"), record } });
}

// The order's processes in the order of its three lists, each name once,
// with how it is registered.
struct OrderProcess
{
    QString name;
    bool wholeOrder = false;
    QString bundletype;
};

QVector<OrderProcess> orderProcesses(const QVariantMap &order)
{
    QVector<OrderProcess> list;
    QSet<QString> known;
    for (const char *key : kProcessLists) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(key)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QJsonObject p = v.toObject();
            const QString name = p.value(QStringLiteral("zgyname")).toString().trimmed();
            if (name.isEmpty() || known.contains(name))
                continue;
            known.insert(name);
            const QString type = p.value(QStringLiteral("bundletype")).toString();
            list.append({ name, type == kWholeOrder, type });
        }
    }
    return list;
}

// The processes as one bound value: [[name, 1 when registered for the whole
// order], ...].
QString processesJson(const QVector<OrderProcess> &processes)
{
    QJsonArray array;
    for (const OrderProcess &p : processes)
        array.append(QJsonArray { p.name, p.wholeOrder ? 1 : 0 });
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString jsonText(const QStringList &values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// 0 nothing registered, 1 complete, 2 short, 3 over, 4 registered on a
// bundle whose cut quantity is 0.
int bundleState(qint64 done, qint64 cut)
{
    if (done == 0)
        return 0;
    if (cut <= 0)
        return 4;
    return done == cut ? 1 : done < cut ? 2 : 3;
}

// "/admin/getallbundlesprogress": a page of the order's processes, each with
// the state of every bundle the filter keeps and its totals over them; a
// process registered for the whole order counts the whole order. Of all the
// order's bundles the page needs only their figures by colour and size (the
// total, the count the filter keeps, the filter's choices in the order the
// bundles first show them): those come from bundlekinds.h, kept in memory
// between writes. The rest is one statement whose rows are what the page
// shows: each kept bundle joined with the page's processes that are
// registered by bundle and what they registered on it, the whole-order
// totals of the page's processes, and the filter's values as the statement
// compares them. "cuttingList" carries the kept bundles' count alone.
QJsonObject bundlesProgress(Call &call)
{
    const QString mainid = orderId(call);
    QVariantMap order;
    // Reading the order fixes the page's snapshot.
    const quint64 generation = snapshotGeneration(call.db, [&] { order = orderOf(call, mainid); });
    const qint64 pageSize = qBound<qint64>(1, intArg(call.body, QStringLiteral("pageSize"), 10), kMaxProcessPage);
    const qint64 page = qBound<qint64>(0, intArg(call.body, QStringLiteral("page"), 0), 100000);
    QStringList colours, sizes;
    if (call.body.contains(QStringLiteral("filterColours")))
        colours = boundedTextList(call.body, QStringLiteral("filterColours"), kMaxFilterValues, bounds::kBundleText);
    if (call.body.contains(QStringLiteral("filterSizes")))
        sizes = boundedTextList(call.body, QStringLiteral("filterSizes"), kMaxFilterValues, bounds::kBundleText);

    const QVector<OrderProcess> all = orderProcesses(order);
    const QVector<OrderProcess> processes = page * pageSize < all.size()
        ? all.mid(static_cast<int>(page * pageSize), static_cast<int>(pageSize))
        : QVector<OrderProcess>();
    const bool more = (page + 1) * pageSize < all.size();
    const BundleKinds kinds = orderKinds(call.db, call.session.belongId, mainid, generation);

    // Kinds: 0 a kept bundle x a by-bundle process, 1 a whole-order
    // process's total, 3 and 4 a colour and a size of the filter. Kind 0
    // reads the kept bundles only (through `bundles_order_kinds`), and only
    // when the page has processes registered by bundle (CROSS JOIN keeps
    // that order: left to itself the planner read every bundle once per
    // process). A filter that is given narrows by IN, one statement text per
    // combination, so that the index is searched by colour.
    static const QString kHead
        = QStringLiteral("WITH procs AS (SELECT CAST(key AS INTEGER) AS pos, json_extract(value, '$[0]') AS name,"
                         "   json_extract(value, '$[1]') AS whole FROM json_each(?1))"
                         " SELECT 0 AS kind, b.bundleno AS k1, b.rowid AS k2, p.pos, b.num,"
                         "   COALESCE((SELECT SUM(r.num) FROM registrations r"
                         "     WHERE r.bundle_id = b._id AND r.zgyname = p.name AND r.deleted = 0), 0) AS done,"
                         "   NULL AS value"
                         " FROM bundles b CROSS JOIN procs p ON p.whole = 0"
                         " WHERE b.mainid = ?4 AND b.belong_id = ?5 AND b.deleted = 0"
                         "   AND EXISTS (SELECT 1 FROM procs WHERE whole = 0)");
    static const QString kByColour = QStringLiteral(" AND b.colour IN (SELECT value FROM json_each(?2))");
    static const QString kBySize = QStringLiteral(" AND b.size IN (SELECT value FROM json_each(?3))");
    static const QString kTail
        = QStringLiteral(" UNION ALL"
                         " SELECT 1, 0, 0, p.pos, 0, COALESCE((SELECT SUM(r.num) FROM registrations r"
                         "   WHERE r.mainid = ?4 AND r.belong_id = ?5 AND r.zgyname = p.name AND r.deleted = 0), 0),"
                         "   NULL"
                         " FROM procs p WHERE p.whole = 1"
                         " UNION ALL SELECT 3, 0, 0, 0, 0, 0, value FROM json_each(?2)"
                         " UNION ALL SELECT 4, 0, 0, 0, 0, 0, value FROM json_each(?3)"
                         " ORDER BY kind, k1, k2, pos");
    const QList<QVariantMap> rows = call.db.query(
        kHead + (colours.isEmpty() ? QString() : kByColour) + (sizes.isEmpty() ? QString() : kBySize) + kTail,
        { processesJson(processes), jsonText(colours), jsonText(sizes), mainid, call.session.belongId });

    struct Card
    {
        qint64 done = 0;
        qint64 cut = 0;
        QJsonArray states;
    };
    QVector<Card> cards(processes.size());
    QSet<QString> keptColours, keptSizes;
    for (const QVariantMap &row : rows) {
        call.db.lookAtWatch();
        const qint64 kind = row.value(QStringLiteral("kind")).toLongLong();
        if (kind == 3 || kind == 4) {
            (kind == 3 ? keptColours : keptSizes).insert(row.value(QStringLiteral("value")).toString());
            continue;
        }
        const qint64 pos = row.value(QStringLiteral("pos")).toLongLong();
        if (pos < 0 || pos >= cards.size())
            continue;
        Card &card = cards[static_cast<int>(pos)];
        const qint64 done = row.value(QStringLiteral("done")).toLongLong();
        if (kind == 1) {
            card.done = done;
            continue;
        }
        const qint64 num = row.value(QStringLiteral("num")).toLongLong();
        const QString bundle = QString::number(row.value(QStringLiteral("k1")).toLongLong());
        card.done += done;
        card.cut += num;
        card.states.append(
            QJsonObject { { QStringLiteral("bundle"), bundle }, { QStringLiteral("color"), bundleState(done, num) },
                { QStringLiteral("finishedNum"), done }, { QStringLiteral("targetNum"), num } });
    }

    // A colour or size comes where its first bundle does; the filter keeps
    // what the statement kept, compared with the values as it read them.
    QStringList allColours, allSizes;
    QSet<QString> colourSeen, sizeSeen;
    qint64 totalBundles = 0;
    qint64 matched = 0;
    qint64 orderCut = 0;
    for (const BundleKind &k : kinds) {
        totalBundles += k.bundles;
        orderCut += k.pieces;
        if ((colours.isEmpty() || keptColours.contains(k.colour)) && (sizes.isEmpty() || keptSizes.contains(k.size)))
            matched += k.bundles;
        if (!colourSeen.contains(k.colour)) {
            colourSeen.insert(k.colour);
            allColours << k.colour;
        }
        if (!sizeSeen.contains(k.size)) {
            sizeSeen.insert(k.size);
            allSizes << k.size;
        }
    }

    QJsonArray list;
    for (int i = 0; i < processes.size(); ++i) {
        const OrderProcess &p = processes.at(i);
        const Card &card = cards.at(i);
        list.append(QJsonObject {
            { QStringLiteral("zgyname"), p.name },
            { QStringLiteral("bundletype"), p.bundletype },
            { QStringLiteral("totalFinished"), card.done },
            { QStringLiteral("totalTarget"), p.wholeOrder ? orderCut : card.cut },
            { QStringLiteral("bundleStates"), p.wholeOrder ? QJsonArray() : card.states },
        });
    }
    // The dashboard reads "cuttingList" for its length alone (the bundles
    // the filter keeps); their content is the service's, so each is a 0.
    QJsonArray cutting;
    for (qint64 i = 0; i < matched; ++i)
        cutting.append(0);
    return ok(QJsonObject {
        { QStringLiteral("bundleProgressList"), list },
        { QStringLiteral("cuttingList"), cutting },
        { QStringLiteral("allColours"), QJsonArray::fromStringList(allColours) },
        { QStringLiteral("allSizes"), QJsonArray::fromStringList(allSizes) },
        { QStringLiteral("totalBundles"), totalBundles },
        { QStringLiteral("hasMore"), more },
    });
}

// "/admin/getbundlezgysumbyzgyname": every process of the order with what is
// registered for it on one bundle (a process registered for the whole order:
// on the whole order), the cut quantity it counts against, whether that is
// reached and who registered it. One statement over the order's processes.
QJsonObject bundleProcesses(Call &call)
{
    const QString mainid = orderId(call);
    const QVariantMap order = orderOf(call, mainid);
    const QString bundle = boundedText(call.body, QStringLiteral("bundle"), 20).trimmed();
    bool isNumber = false;
    const qint64 number = bundle.toLongLong(&isNumber);
    if (!isNumber || number < 0)
        throw Refusal(QStringLiteral("扎号应为数字"));
    const QVector<OrderProcess> processes = orderProcesses(order);

    const QString worker = QStringLiteral("NULLIF(COALESCE(NULLIF(r.work, ''), u.name, ''), '')");
    const QList<QVariantMap> rows = call.db.query(
        QStringLiteral("WITH procs AS (SELECT CAST(key AS INTEGER) AS pos, json_extract(value, '$[0]') AS name,"
                       "   json_extract(value, '$[1]') AS whole FROM json_each(?1)),"
                       " b AS (SELECT _id, num FROM bundles WHERE mainid = ?2 AND belong_id = ?3 AND deleted = 0"
                       "   AND bundleno = ?4 ORDER BY rowid LIMIT 1)"
                       " SELECT p.pos, p.whole, b.num AS cut,"
                       "   CASE WHEN p.whole = 1 THEN (SELECT COALESCE(SUM(num), 0) FROM bundles"
                       "     WHERE mainid = ?2 AND belong_id = ?3 AND deleted = 0) ELSE b.num END AS target,"
                       "   CASE WHEN p.whole = 1 THEN (SELECT COALESCE(SUM(r.num), 0) FROM registrations r"
                       "     WHERE r.mainid = ?2 AND r.belong_id = ?3 AND r.zgyname = p.name AND r.deleted = 0)"
                       "   ELSE (SELECT COALESCE(SUM(r.num), 0) FROM registrations r"
                       "     WHERE r.bundle_id = b._id AND r.zgyname = p.name AND r.deleted = 0) END AS done,"
                       "   CASE WHEN p.whole = 1 THEN (SELECT group_concat(DISTINCT ")
            + worker
            + QStringLiteral(") FROM registrations r LEFT JOIN users u ON u._id = r.userid"
                             "     WHERE r.mainid = ?2 AND r.belong_id = ?3 AND r.zgyname = p.name AND r.deleted = 0)"
                             "   ELSE (SELECT group_concat(DISTINCT ")
            + worker
            + QStringLiteral(") FROM registrations r LEFT JOIN users u ON u._id = r.userid"
                             "     WHERE r.bundle_id = b._id AND r.zgyname = p.name AND r.deleted = 0) END AS work"
                             " FROM procs p JOIN b ORDER BY p.pos"),
        { processesJson(processes), mainid, call.session.belongId, number });
    if (rows.isEmpty() && !processes.isEmpty())
        throw Refusal(QStringLiteral("未找到该扎号"));

    QJsonArray data;
    for (const QVariantMap &row : rows) {
        const qint64 pos = row.value(QStringLiteral("pos")).toLongLong();
        if (pos < 0 || pos >= processes.size())
            continue;
        const OrderProcess &p = processes.at(static_cast<int>(pos));
        const qint64 target = row.value(QStringLiteral("target")).toLongLong();
        const qint64 done = row.value(QStringLiteral("done")).toLongLong();
        data.append(QJsonObject {
            { QStringLiteral("zgyname"), p.name },
            { QStringLiteral("totalNum"), done },
            { QStringLiteral("cutnum"), target },
            { QStringLiteral("completed"), target > 0 && done >= target },
            { QStringLiteral("work"),
                row.value(QStringLiteral("work")).toString().replace(QLatin1Char(','), QStringLiteral("、")) },
            { QStringLiteral("bundletype"), p.bundletype },
        });
    }
    return ok(data);
}

} // namespace

Module progressModule()
{
    Module m;
    m.name = QStringLiteral("progress");
    m.migrations = QStringList {
        // The summaries read one process's registrations of one bundle.
        QStringLiteral("CREATE INDEX registrations_bundle_process ON registrations(bundle_id, zgyname, deleted)"),
        // The bundle cards read an order's bundles by colour and size (count,
        // pieces, first number) from the index alone, as does the cut table.
        QStringLiteral("CREATE INDEX bundles_order_kinds ON bundles(mainid, belong_id, deleted, colour, size,"
                       " bundleno, num)"),
        // An order's sums (what each worker earned, each process and price)
        // are read from this index alone and in its order: no sort and no
        // row of the table, however many registrations the order holds.
        QStringLiteral("CREATE INDEX registrations_order_sums ON registrations(mainid, belong_id, deleted, zgyname,"
                       " price, userid, work, gyname, created_at, num, cents)"),
        // A bundle's registrations by process with their pieces, order and
        // factory, from the index alone: the summaries by bundle and what a
        // batch registration finds on a bundle read no row of the table.
        QStringLiteral("DROP INDEX registrations_bundle_process"),
        QStringLiteral("CREATE INDEX registrations_bundle_sums ON registrations(bundle_id, zgyname, deleted, num,"
                       " mainid, belong_id)"),
        // It begins with the bundle, so the registrations module's index of
        // the bundle alone finds nothing this one does not (a read by
        // bundle, the bundles' foreign key): every registration stored paid
        // for an entry there, and a batch over many bundles read and wrote
        // every page of it.
        QStringLiteral("DROP INDEX registrations_bundle"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getzgysumbyorder"), summaryByOrder, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getzgysumbyuser"), wagesByWorker, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getzgyjggsumbybundle"), summaryByBundle, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getzgyjggsumbyzgy"), summaryByGrid, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getfinishedjgg"), finishedGrid, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getallbundlesprogress"), bundlesProgress, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getbundlezgysumbyzgyname"), bundleProcesses, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
