// Progress of one order by process: the summary of every process (registered
// against cut, today's registrations, registrations of processes the order
// does not have), one process bundle by bundle, and one process as a colour x
// size grid of done/planned; a page of processes with the state of every
// bundle, and every process of one bundle. Everything is computed from the
// stored bundles and registrations of the caller's factory; nothing is
// stored here (the bundle cards keep an order's figures by colour and size in
// memory between writes: bundlekinds.h).

#include "bundlecards.h"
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
    for (const OrderProcess &p : orderProcesses(order)) {
        known.insert(p.name);
        const Sums s = byName.value(p.name);
        const qint64 progress = cut > 0 ? std::llround(100.0 * double(s.total) / double(cut)) : 0;
        data.append(QJsonObject {
            { QStringLiteral("zgyname"), p.name },
            { QStringLiteral("progress"), progress },
            { QStringLiteral("totalNum"), s.total },
            { QStringLiteral("actualnum"), cut },
            { QStringLiteral("todayNum"), s.today },
            { QStringLiteral("bundletype"), p.bundletype },
        });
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
                TextOut record { &row, out, nullptr };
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

// The processes as one bound value: [[name, 1 when registered for the whole
// order], ...].
QString processesJson(const QVector<OrderProcess> &processes)
{
    QJsonArray array;
    for (const OrderProcess &p : processes)
        array.append(QJsonArray { p.name, p.wholeOrder ? 1 : 0 });
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// "/admin/getallbundlesprogress": bundlecards.h.
QJsonObject bundlesProgress(Call &call)
{
    const QString mainid = orderId(call);
    return bundleCards(call, mainid, [&] { return orderOf(call, mainid); });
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
        // A registration's bundle number, kept with its bundle's: the bundle
        // cards walk a process's registrations of the order in the bundles'
        // own order beside the bundles, one pass each, not a look-up per
        // bundle through entries that carry the process's name. Writers
        // store it with the row; the triggers see to every other write.
        QStringLiteral("ALTER TABLE registrations ADD COLUMN bundleno INTEGER"),
        // Filled in as the demo's dates are moved (demo_seed.cpp): no request
        // changed these rows, so the demo's own stay the demo's.
        QStringLiteral("INSERT OR REPLACE INTO standin_meta (key, value) VALUES ('demo_rebasing', '1')"),
        QStringLiteral("UPDATE registrations SET bundleno = (SELECT b.bundleno FROM bundles b"
                       " WHERE b._id = registrations.bundle_id) WHERE bundle_id IS NOT NULL"),
        QStringLiteral("DELETE FROM standin_meta WHERE key = 'demo_rebasing'"),
        QStringLiteral("CREATE TRIGGER registrations_bundleno_insert AFTER INSERT ON registrations"
                       " WHEN NEW.bundleno IS NOT (SELECT bundleno FROM bundles WHERE _id = NEW.bundle_id) BEGIN"
                       " UPDATE registrations SET bundleno = (SELECT bundleno FROM bundles WHERE _id = NEW.bundle_id)"
                       " WHERE rowid = NEW.rowid; END"),
        QStringLiteral("CREATE TRIGGER registrations_bundleno_update AFTER UPDATE OF bundle_id, bundleno"
                       " ON registrations"
                       " WHEN NEW.bundleno IS NOT (SELECT bundleno FROM bundles WHERE _id = NEW.bundle_id) BEGIN"
                       " UPDATE registrations SET bundleno = (SELECT bundleno FROM bundles WHERE _id = NEW.bundle_id)"
                       " WHERE rowid = NEW.rowid; END"),
        QStringLiteral("CREATE TRIGGER bundles_bundleno AFTER UPDATE OF bundleno ON bundles"
                       " WHEN NEW.bundleno IS NOT OLD.bundleno BEGIN"
                       " UPDATE registrations SET bundleno = NEW.bundleno WHERE bundle_id = NEW._id; END"),
        QStringLiteral("CREATE INDEX registrations_order_bundles ON registrations(mainid, belong_id, deleted, zgyname,"
                       " bundleno, bundle_id, num)"),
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
