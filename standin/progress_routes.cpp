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
#include "recordtext.h"
#include "registrationstore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVector>

#include <cmath>
#include <limits>
#include <memory>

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

// Bundles of one piece of a process's list by bundle.
constexpr qint64 kSumsPiece = 1000;

// Every bundle of the order with what the process registered on it, read
// and sent in pieces along the order's bundle numbers, each going on after
// the last one's bundle.
QJsonObject summaryByBundle(Call &call)
{
    const QString mainid = orderId(call);
    const QString name = processName(call);
    orderOf(call, mainid);
    static const QString kPiece
        = QStringLiteral("SELECT b.bundleno, b.rowid, b.size, b.colour, b.num,"
                         " COALESCE((SELECT SUM(r.num) FROM registrations r WHERE r.bundle_id = b._id"
                         "   AND r.deleted = 0 AND r.zgyname = ?), 0) AS done"
                         " FROM bundles b INDEXED BY bundles_order_number"
                         " WHERE b.mainid = ? AND b.belong_id = ? AND b.deleted = 0"
                         " AND (b.bundleno, b.rowid) > (?, ?) ORDER BY b.bundleno, b.rowid LIMIT ?");
    struct Place
    {
        qint64 bundle = std::numeric_limits<qint64>::min();
        qint64 row = std::numeric_limits<qint64>::min();
        bool done = false;
    };
    auto place = std::make_shared<Place>();
    const QVariantList scope { name, mainid, call.session.belongId };
    call.nextItems = [place, scope](Db &db, std::string *out) {
        if (place->done)
            return 0;
        int read = 0;
        db.forEachRow(
            kPiece, QVariantList(scope) << place->bundle << place->row << kSumsPiece, [&](const Db::RowView &view) {
                const StoredRow row { view };
                if (read > 0)
                    out->push_back(',');
                TextOut record { row, out, nullptr };
                const qint64 number = row.integer(0);
                const qint64 num = row.integer(4);
                record.decimal("bundle", number);
                record.copy("colour", 3);
                record.decimal("num", num);
                record.key("show");
                out->push_back('"');
                appendDecimal(out, row.integer(5));
                out->push_back('/');
                appendDecimal(out, num);
                out->push_back('"');
                record.copy("size", 2);
                record.end();
                place->bundle = number;
                place->row = row.integer(1);
                ++read;
            });
        place->done = read < kSumsPiece;
        return read;
    };
    return ok(QJsonArray());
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

// A whole number as QJsonDocument writes it, as replies carry numbers.
void appendNumber(std::string *out, qint64 value)
{
    appendJsonNumber(out, double(value));
}

// States of one card a piece at a time; zeros of "cuttingList" so too.
constexpr qint64 kStatesPiece = 1000;
constexpr qint64 kZerosPiece = 16384;

// "/admin/getallbundlesprogress": a page of the order's processes, each with
// the state of every bundle the filter keeps and its totals over them; a
// process registered for the whole order counts the whole order. Of all the
// order's bundles the page needs only their figures by colour and size (the
// total, the count the filter keeps, the filter's choices in the order the
// bundles first show them): those come from bundlekinds.h, kept in memory
// between writes. The cards are written in pieces, as the reply's text
// has them: each card's states, read along the order's bundle numbers a
// piece after the last one's, then its totals summed on the way (they come
// after the states in the text); "cuttingList" carries the kept bundles'
// count alone, as that many 0s.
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

    // The filter's values as SQLite compares them with a bundle's (so the
    // count and the cards keep the same bundles).
    const QString colourJson = jsonText(colours);
    const QString sizeJson = jsonText(sizes);
    auto valuesOf = [&](const QString &json) {
        QSet<QString> values;
        call.db.forEachRow(QStringLiteral("SELECT value FROM json_each(?)"), { json },
            [&](const Db::RowView &row) { values.insert(row.value(0).toString()); });
        return values;
    };
    const QSet<QString> keptColours = valuesOf(colourJson);
    const QSet<QString> keptSizes = valuesOf(sizeJson);

    // A colour or size comes where its first bundle does; the filter keeps
    // what the statement keeps.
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

    // A card's states: the kept bundles in number order with what the
    // process registered on each. A filter keeping a few bundles finds them
    // through `bundles_order_kinds` by its values and sorts them (at most a
    // piece's worth); otherwise the walk goes along `bundles_order_number`,
    // which holds each bundle's colour and size: it leaves the bundles the
    // filter does not keep without reading their rows, and no piece sorts.
    const bool few = (!colours.isEmpty() || !sizes.isEmpty()) && matched <= kStatesPiece;
    // A process nobody has registered on the order yet reads no
    // registration per bundle: its states are the bundles alone.
    const QString doneSql = QStringLiteral("COALESCE((SELECT SUM(r.num) FROM registrations r"
                                           " WHERE r.bundle_id = b._id AND r.zgyname = ?1 AND r.deleted = 0), 0)");
    const QString noneSql = QStringLiteral("0");
    const QString states = QStringLiteral(" FROM bundles b INDEXED BY ")
        + (few ? QStringLiteral("bundles_order_kinds") : QStringLiteral("bundles_order_number"))
        + QStringLiteral(" WHERE b.mainid = ?2 AND b.belong_id = ?3 AND b.deleted = 0")
        + (colours.isEmpty() ? QString() : QStringLiteral(" AND b.colour IN (SELECT value FROM json_each(?4))"))
        + (sizes.isEmpty() ? QString() : QStringLiteral(" AND b.size IN (SELECT value FROM json_each(?5))"))
        + QStringLiteral(" AND (b.bundleno, b.rowid) > (?6, ?7) ORDER BY b.bundleno, b.rowid LIMIT ?8");

    // Where the reply's text stands between pieces.
    struct Place
    {
        int card = 0;
        bool headWritten = false;
        bool inCard = false; // its states begun
        qint64 states = 0; // written of the card
        bool registered = false; // the card's process has registrations on the order
        qint64 bundle = 0;
        qint64 row = 0;
        qint64 done = 0;
        qint64 cut = 0;
        bool cardsDone = false;
        qint64 zerosLeft = 0;
        bool finished = false;
    };
    auto place = std::make_shared<Place>();
    place->zerosLeft = matched;
    std::string head = "{\"allColours\":[";
    for (int i = 0; i < allColours.size(); ++i) {
        if (i > 0)
            head.push_back(',');
        appendJsonString(&head, allColours.at(i));
    }
    head.append("],\"allSizes\":[");
    for (int i = 0; i < allSizes.size(); ++i) {
        if (i > 0)
            head.push_back(',');
        appendJsonString(&head, allSizes.at(i));
    }
    head.append("],\"bundleProgressList\":[");
    std::string tail = "],\"hasMore\":";
    tail.append(more ? "true" : "false");
    tail.append(",\"totalBundles\":");
    appendNumber(&tail, totalBundles);
    tail.push_back('}');
    const QVariantList scope { mainid, call.session.belongId, colourJson, sizeJson };

    call.itemsAreData = true;
    call.nextItems = [=](Db &db, std::string *out) -> int {
        Place &at = *place;
        if (at.finished)
            return 0;
        if (!at.headWritten) {
            at.headWritten = true;
            out->append(head);
        }
        if (!at.cardsDone) {
            if (at.card >= processes.size()) {
                at.cardsDone = true;
                out->append("],\"cuttingList\":[");
                return 1;
            }
            const OrderProcess &p = processes.at(at.card);
            if (at.card > 0 && !at.inCard)
                out->push_back(',');
            if (!at.inCard) {
                out->append("{\"bundleStates\":[");
                at.inCard = true;
                at.bundle = std::numeric_limits<qint64>::min();
                at.row = std::numeric_limits<qint64>::min();
                at.states = 0;
                at.done = 0;
                at.cut = 0;
                if (!p.wholeOrder)
                    at.registered = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1") + kRegsOfOrder
                                              + QStringLiteral(" AND r.zgyname = ?)"),
                                          { scope.at(0), scope.at(1), p.name })
                                        .toLongLong()
                        != 0;
            }
            bool cardDone = true;
            if (p.wholeOrder) {
                at.done = db.scalar(QStringLiteral("SELECT COALESCE(SUM(r.num), 0)") + kRegsOfOrder
                                    + QStringLiteral(" AND r.zgyname = ?"),
                                { scope.at(0), scope.at(1), p.name })
                              .toLongLong();
                at.cut = orderCut;
            } else {
                qint64 read = 0;
                db.forEachRow(QStringLiteral("SELECT b.bundleno, b.rowid, b.num, ")
                        + (at.registered ? doneSql : noneSql) + states,
                    { p.name, scope.at(0), scope.at(1), scope.at(2), scope.at(3), at.bundle, at.row, kStatesPiece },
                    [&](const Db::RowView &view) {
                        const StoredRow row { view };
                        const qint64 number = row.integer(0);
                        const qint64 num = row.integer(2);
                        const qint64 done = row.integer(3);
                        if (at.states++ > 0)
                            out->push_back(',');
                        out->append("{\"bundle\":\"");
                        appendDecimal(out, number);
                        out->append("\",\"color\":");
                        appendNumber(out, bundleState(done, num));
                        out->append(",\"finishedNum\":");
                        appendNumber(out, done);
                        out->append(",\"targetNum\":");
                        appendNumber(out, num);
                        out->push_back('}');
                        at.done += done;
                        at.cut += num;
                        at.bundle = number;
                        at.row = row.integer(1);
                        ++read;
                    });
                cardDone = read < kStatesPiece;
            }
            if (cardDone) {
                out->append("],\"bundletype\":");
                appendJsonString(out, p.bundletype);
                out->append(",\"totalFinished\":");
                appendNumber(out, at.done);
                out->append(",\"totalTarget\":");
                appendNumber(out, at.cut);
                out->append(",\"zgyname\":");
                appendJsonString(out, p.name);
                out->push_back('}');
                at.inCard = false;
                ++at.card;
            }
            return 1;
        }
        const qint64 zeros = qMin(at.zerosLeft, kZerosPiece);
        for (qint64 i = 0; i < zeros; ++i) {
            if (i > 0 || at.zerosLeft < matched)
                out->push_back(',');
            out->push_back('0');
        }
        at.zerosLeft -= zeros;
        if (at.zerosLeft == 0) {
            out->append(tail);
            at.finished = true;
        }
        return 1;
    };
    return ok(QJsonArray());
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
        QStringLiteral("DROP INDEX IF EXISTS registrations_bundle_process"),
        QStringLiteral("CREATE INDEX registrations_bundle_sums ON registrations(bundle_id, zgyname, deleted, num,"
                       " mainid, belong_id)"),
        // It begins with the bundle, so the registrations module's index of
        // the bundle alone finds nothing this one does not (a read by
        // bundle, the bundles' foreign key): every registration stored paid
        // for an entry there, and a batch over many bundles read and wrote
        // every page of it.
        QStringLiteral("DROP INDEX IF EXISTS registrations_bundle"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getzgysumbyorder"), summaryByOrder, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getzgysumbyuser"), wagesByWorker, Access::Session, Effect::ReadOnly);
        r.postList(QStringLiteral("/admin/getzgyjggsumbybundle"), summaryByBundle);
        r.post(QStringLiteral("/admin/getzgyjggsumbyzgy"), summaryByGrid, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getfinishedjgg"), finishedGrid, Access::Session, Effect::ReadOnly);
        r.postList(QStringLiteral("/admin/getallbundlesprogress"), bundlesProgress);
        r.post(QStringLiteral("/admin/getbundlezgysumbyzgyname"), bundleProcesses, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
