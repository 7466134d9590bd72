/*
 * Fills an empty database with a demo that looks lived-in, and later moves the demo's dates
 * forward so that it still looks recent. seedDemo() does the first in one transaction: factories,
 * people and accounts, then orders with their bundles and registrations, then passes that enrich
 * those rows or build on them, so their order matters. The rows are finally listed in demo_rows,
 * and triggers take a row off that list once it is updated. rebaseDemoDates() reads the day noted
 * in standin_meta and shifts the rows still listed, holding a flag there that keeps the triggers
 * quiet meanwhile.
 */
#include "demo_seed.h"
#include "clock.h"

#include "accounts.h"
#include "cuttingstore.h"
#include "orderstore.h"
#include "registrationstore.h"
#include "modules.h"
#include "security.h"
#include "settlementstore.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace standin {

namespace {
// Set while the demo's dates move, so the triggers below keep the marks
// (a migration that fills a column of these tables sets it too).
const QString kRebasingKey = QStringLiteral("demo_rebasing");
// The tables whose demo rows follow the calendar.
const char *const kDatedTables[] = { "orders", "bundles", "registrations" };
} // namespace

// The first statement makes the table and the rest make one trigger for each entry of
// kDatedTables. markDemoRows() relies on that order, as it runs first() before it writes the marks
// and mid(1) after them, so a new statement must not go in front of the table's.
QStringList demoSchema()
{
    // The pair is the key because one table holds the marks of all the dated tables. It also makes
    // writing a mark twice harmless under INSERT OR IGNORE.
    QStringList schema { QStringLiteral("CREATE TABLE IF NOT EXISTS demo_rows (tbl TEXT NOT NULL, row_id TEXT NOT NULL,"
                                        " PRIMARY KEY (tbl, row_id)) WITHOUT ROWID") };
    // The trigger fires on an update of whatever column, so settling a registration or putting an
    // order in the bin takes the row out of the demo just as editing it does. The test on
    // standin_meta runs for each updated row, so the flag works from the moment its row is
    // written, inside the same transaction too.
    for (const char *table : kDatedTables)
        schema << QStringLiteral("CREATE TRIGGER IF NOT EXISTS demo_rows_%1 AFTER UPDATE ON %1"
                                 " WHEN NOT EXISTS (SELECT 1 FROM standin_meta WHERE key = '%2')"
                                 " BEGIN DELETE FROM demo_rows WHERE tbl = '%1' AND row_id = OLD._id; END")
                      .arg(QLatin1String(table), kRebasingKey);
    return schema;
}

namespace {

// The local day, as an ISO date, to which the demo's dates currently belong. seedDemo() writes it
// and rebaseDemoDates() both measures from it and moves it on.
const QString kDemoDayKey = QStringLiteral("demo_day");

// Notes every order, bundle and registration the seed made as the demo's
// own; a request that changes one of them makes it the user's (the
// triggers drop its mark), as is every row a request creates.
void markDemoRows(Db &db)
{
    // Running the schema here again does no harm where it exists already, since its statements all
    // say IF NOT EXISTS.
    const QStringList schema = demoSchema();
    db.exec(schema.first());
    // This marks whatever the tables hold, whoever made it, so it may run only while the seed's
    // rows are the sole ones. seedDemo() sees to that by refusing a database that has a factory
    // and by calling this inside its own transaction.
    for (const char *table : kDatedTables) {
        const QString t = QLatin1String(table);
        db.exec(QStringLiteral("INSERT OR IGNORE INTO demo_rows (tbl, row_id) SELECT '%1', _id FROM %1").arg(t));
    }
    // The triggers come after the marks and after the seed's own updates. An update made by the
    // seed after this point would drop the mark of the row it touches, and that row would then
    // stay behind when the dates move.
    for (const QString &trigger : schema.mid(1))
        db.exec(trigger);
}

// Builds one process as an order's lists hold it. The measure decides which pay field survives:
// 计件方式 keeps the price, 计时方式 keeps the wage, and another measure such as 月薪人员 leaves both empty. A
// caller may therefore pass both, as addDemoTemplates() does.
QJsonObject process(const QString &name, const QString &measure, const QString &price,
    const QJsonArray &multiprices = QJsonArray(), const QString &wage = QString())
{
    QJsonObject p {
        { QStringLiteral("zgyname"), name },
        { QStringLiteral("content"), QString() },
        { QStringLiteral("measure"), measure },
        { QStringLiteral("price"), measure == QStringLiteral("计件方式") ? price : QString() },
        { QStringLiteral("secondprice"), QString() },
        { QStringLiteral("wage"), measure == QStringLiteral("计时方式") ? wage : QString() },
        { QStringLiteral("bundletype"), QStringLiteral("分扎登记") },
        { QStringLiteral("limit"), QStringLiteral("多次登记但不超总数") },
        { QStringLiteral("autonum"), QStringLiteral("自动填入裁床数量") },
        { QStringLiteral("showallbundle"), QStringLiteral("只显示扫码扎") },
        { QStringLiteral("hideprice"), QStringLiteral("不隐藏工价") },
        { QStringLiteral("multiprices"), multiprices },
    };
    // These keys are present but empty in an order's process. addDemoTemplates() takes the same
    // ones out again, so the two lists of keys must be kept alike.
    for (const char *key : { "date", "desc", "duration", "loss", "num", "status", "work", "workerid" })
        p.insert(QLatin1String(key), QString());
    return p;
}

// One entry of a process's multiprices: the sizes that share a price. An empty price stands for
// sizes whose price is still missing, as L and XL have in set 1 of processSet().
QJsonObject sizeGroup(const QStringList &sizes, const QString &price)
{
    return QJsonObject { { QStringLiteral("sizes"), QJsonArray::fromStringList(sizes) },
        { QStringLiteral("price"), price } };
}

// The three process lists of an order, named as the order's columns are. addOrder() joins them in
// this sequence, which decides which process counts as the earlier one when registrations are
// shared out.
struct ProcessSet
{
    QJsonArray bcpgy, cpgf, cpgy;
};

// Three sets: all priced, some prices missing, and one with a salaried step.
ProcessSet processSet(int kind)
{
    const QString piece = QStringLiteral("计件方式");
    ProcessSet s;
    switch (kind) {
    // Set 0 has five processes in all three lists. Its first is paid by time, so it carries the
    // wage 25 and no price, while the other four carry a piece price.
    case 0:
        s.bcpgy
            = { process(QStringLiteral("裁片检验"), QStringLiteral("计时方式"), QString(), {}, QStringLiteral("25")) };
        s.cpgf = { process(QStringLiteral("车缝"), piece, QStringLiteral("2.5")),
            process(QStringLiteral("锁边"), piece, QStringLiteral("0.8")) };
        s.cpgy = { process(QStringLiteral("整烫"), piece, QStringLiteral("1.2")),
            process(QStringLiteral("包装"), piece, QStringLiteral("0.5")) };
        break;
    // Set 1 leaves bcpgy empty and has two kinds of gap: 车缝 has no price at all, and 钉扣 has one of
    // its own but none for its L and XL group.
    case 1:
        s.cpgf = { process(QStringLiteral("车缝"), piece, QString()),
            process(QStringLiteral("钉扣"), piece, QStringLiteral("1.5"),
                { sizeGroup({ QStringLiteral("S"), QStringLiteral("M") }, QStringLiteral("1.5")),
                    sizeGroup({ QStringLiteral("L"), QStringLiteral("XL") }, QString()) }) };
        s.cpgy = { process(QStringLiteral("包装"), piece, QStringLiteral("0.5")) };
        break;
    // Kind 2 lands here, and so would an unknown number. The caller must keep -1 away, since that
    // stands for an order without processes.
    default:
        s.cpgf = { process(QStringLiteral("车缝"), piece, QStringLiteral("3")),
            process(QStringLiteral("质检"), QStringLiteral("月薪人员"), QString()) };
        s.cpgy = { process(QStringLiteral("包装"), piece, QStringLiteral("0.6")) };
        break;
    }
    return s;
}

// One order's quantities in three forms made from the same numbers: the table and the ratio text
// are stored with the order, and the flat cells are what addOrder() cuts into bundles.
struct Grid
{
    QJsonArray table;
    QString ratio;
    int total = 0;
    QList<QPair<QString, QPair<QString, int>>> cells; // colour, size, quantity
};

// The colour x size table in the shape the order form writes it.
Grid grid(const QStringList &colours, const QStringList &sizes, int base)
{
    Grid g;
    // The heading row and the totals row frame the colours, and each colour row starts with its
    // name and ends with its sum. addDemoCuttings() reads the stored table back by these
    // positions, so a further row or column would shift what it takes for quantities.
    QJsonArray header { QStringLiteral("颜色/尺码") };
    for (const QString &s : sizes)
        header.append(s);
    header.append(QStringLiteral("合计"));
    g.table.append(header);
    QVector<int> sizeTotals(sizes.size(), 0);
    QStringList colourTotals;
    for (int c = 0; c < colours.size(); ++c) {
        QJsonArray row { colours.at(c) };
        int rowTotal = 0;
        for (int s = 0; s < sizes.size(); ++s) {
            // The remainder spreads the cells over base, base + 10 and base + 20 without chance,
            // so each seeding gives the same numbers. With base 20, the first colour gets 20, 40,
            // 30 for three sizes and the second gets 30, 20, 40.
            const int q = base + 10 * ((c + 2 * s) % 3);
            row.append(q);
            rowTotal += q;
            sizeTotals[s] += q;
            // Cells are kept colour by colour and, within a colour, size by size. Bundle numbers
            // later follow this sequence.
            g.cells.append({ colours.at(c), { sizes.at(s), q } });
        }
        row.append(rowTotal);
        g.table.append(row);
        colourTotals << QString::number(rowTotal);
        g.total += rowTotal;
    }
    // The totals row sums each size, and its last cell is the whole order. In the example with
    // base 20, two colours and three sizes it holds 50, 60, 70 and 180.
    QJsonArray totals { QStringLiteral("合计") };
    QStringList sizeTotalTexts;
    for (int t : sizeTotals) {
        totals.append(t);
        sizeTotalTexts << QString::number(t);
    }
    totals.append(g.total);
    g.table.append(totals);
    // Sizes and their totals come first, then colours and theirs, each pair joined by an equals
    // sign. For order index 0 this gives M:L:XL=50:60:70 红:卡其=90:90.
    g.ratio = sizes.join(QLatin1Char(':')) + QLatin1Char('=') + sizeTotalTexts.join(QLatin1Char(':')) + QLatin1Char(' ')
        + colours.join(QLatin1Char(':')) + QLatin1Char('=') + colourTotals.join(QLatin1Char(':'));
    return g;
}

// How long ago an order was made, relative to the day of seeding. whenToSecs() turns it into a
// time, using the order's index to spread the orders.
enum class When { Today, ThisMonth, LastMonth, Earlier };

// What sets one demo order apart; addOrder() derives the rest from the order's index. The
// initialisers in seedDemo() give the fields by position, so a field added or moved here must be
// added or moved in all of them.
struct DemoOrder
{
    QString style;
    QString customer;
    QString remark;
    When created;
    int processKind; // -1: no processes yet
    double cut; // share of the ordered pieces cut
    int printed; // 0 none, 1 some, 2 all bundles
    double done; // share of the cut bundles registered by the first process
    // True puts the registrations within the last three hours of today. False keeps each of them
    // before today's midnight.
    bool registeredToday;
    int settled; // 0 none, 1 some, 2 all registrations
    bool completed;
    // Names of keys that addOrder() sets to true in the order's record, such as lockcutting or
    // stopregister.
    QStringList locks;
};

// Gives an order's creation time in seconds, counted from the local day on which the demo is
// seeded. The same index on the same day gives the same result, except that for today's orders the
// current time also plays a part.
qint64 whenToSecs(When when, int index)
{
    const QDate today = standin::today();
    QDate day = today;
    switch (when) {
    case When::Today:
        break;
    case When::ThisMonth:
        // Goes back two to four days but no further than the first of the month. On the 2nd just
        // one day is available, so every index gives the 1st.
        day = today.addDays(-qMin(today.day() - 1, 2 + index % 3));
        break;
    case When::LastMonth:
        // QDate::addMonths() falls back to the last day of a shorter month, so 31 March leads to
        // the end of February before the zero to four days are taken off.
        day = today.addMonths(-1).addDays(-(index % 5));
        break;
    case When::Earlier:
        day = today.addMonths(-3).addDays(-index);
        break;
    }
    QDateTime at(day, QTime(8, 0));
    // Spreads the orders over the four hours from 08:00, in steps of 17 minutes that wrap at 240.
    // Index 3 gives 08:51, and index 20 gives 340 % 240 = 100 minutes, so 09:40.
    at = at.addSecs(60 * (17 * index % 240));
    if (when != When::Today)
        return at.toSecsSinceEpoch();
    // An order of today never lies in the future, nor before midnight.
    const qint64 midnight = QDateTime(today, QTime(0, 0)).toSecsSinceEpoch();
    // The inner bound keeps the order at least index + 1 minutes in the past, and the outer one
    // keeps it on today's date. Seeded at 00:10 with index 20, the inner bound gives 23:49 of the
    // day before, so midnight is used.
    return qMax(midnight, qMin(at.toSecsSinceEpoch(), standin::nowSecs() - 60 * (index + 1)));
}

// Writes one order, the bundles cut from it and the registrations made on them, in that sequence,
// as each needs the ids of the one before. The workers list must not be empty, because
// registrations are dealt out by a remainder over its size.
void addOrder(Db &db, const QString &belongId, const QString &creatorId, const QString &creatorName,
    const QStringList &workers, const DemoOrder &d, int index)
{
    // The index alone picks the grid: odd ones have three colours, multiples of three drop size S,
    // and the base runs through 20, 25, 30 and 35. Index 0 thus has two colours, three sizes and
    // base 20, which makes 180 pieces.
    const Grid g = grid(index % 2 ? QStringList { QStringLiteral("白"), QStringLiteral("黑"), QStringLiteral("蓝") }
                                  : QStringList { QStringLiteral("红"), QStringLiteral("卡其") },
        index % 3 ? QStringList { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL") }
                  : QStringList { QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL") },
        20 + 5 * (index % 4));
    const qint64 created = whenToSecs(d.created, index);
    // The id adds the index to the creation second. Orders of today that were all pulled to
    // midnight by whenToSecs() share that second, and the index still keeps their ids apart.
    QJsonObject record {
        { QStringLiteral("id"), QString::number(created + index) },
        { QStringLiteral("style"), d.style },
        { QStringLiteral("customer"), d.customer },
        { QStringLiteral("customerstyle"), QStringLiteral("KH-%1").arg(100 + index) },
        { QStringLiteral("num"), QString::number(g.total) },
        { QStringLiteral("content"), g.ratio },
        { QStringLiteral("desc"), d.remark },
        { QStringLiteral("classid"), index % 2 ? QStringLiteral("上衣") : QStringLiteral("裤装") },
        { QStringLiteral("deadline"), standin::today().addDays(20 + index).toString(QStringLiteral("yyyy-MM-dd")) },
        { QStringLiteral("ordertabledata"), g.table },
        { QStringLiteral("work"), creatorName },
        { QStringLiteral("workid"), creatorId },
        { QStringLiteral("completed"), d.completed },
    };
    QJsonArray processes;
    // With kind -1 the record has no process lists and no process counts, and the empty array
    // below makes the registration loop do nothing.
    if (d.processKind >= 0) {
        const ProcessSet s = processSet(d.processKind);
        record.insert(QStringLiteral("bcpgy"), s.bcpgy);
        record.insert(QStringLiteral("cpgf"), s.cpgf);
        record.insert(QStringLiteral("cpgy"), s.cpgy);
        // The joined list keeps the sequence of the three lists, and its position becomes k
        // further down, where a later process gets a smaller share of registrations.
        for (const QJsonArray &list : { s.bcpgy, s.cpgf, s.cpgy }) {
            for (const QJsonValue &p : list)
                processes.append(p);
        }
        record.insert(QStringLiteral("allzgynum"), processes.size());
        record.insert(QStringLiteral("otherzgynum"), 1);
    }
    for (const QString &lock : d.locks)
        record.insert(lock, true);
    const QString orderId = insertOrder(db, belongId, record, created);

    // Bundles of at most 20 pieces, in one or two cuttings.
    struct Bundle
    {
        QString id;
        int num;
    };
    QList<Bundle> bundles;
    // Cutting follows an hour after the order. For an order made within the last hour it is held
    // at the present time, so no bundle lies in the future.
    const qint64 cutAt = qMin(created + 3600, standin::nowSecs());
    int bundleNo = 0;
    for (const auto &cell : g.cells) {
        // Rounds the cut share of each cell to whole pieces. For index 2, the first colour's M has
        // 50 pieces and half is cut, so 25 are left to split into a bundle of 20 and one of 5. A
        // share of 0 makes no bundles.
        int left = static_cast<int>(std::lround(cell.second.second * d.cut));
        while (left > 0) {
            const int n = qMin(20, left);
            left -= n;
            ++bundleNo;
            // With printed set to 1, the odd bundle numbers count as printed, so an order shows
            // both states as soon as it has two bundles.
            const bool printed = d.printed == 2 || (d.printed == 1 && bundleNo % 2 == 1);
            // An order cut in full has its even bundles in cutting 2, and one cut in part has them
            // all in cutting 1. addDemoCuttings() numbers the bundles of cutting 2 on the strength
            // of this.
            const QString cutId = d.cut >= 1.0 && bundleNo % 2 == 0 ? QStringLiteral("2") : QStringLiteral("1");
            bundles.append({ insertBundle(db, belongId, orderId, cutId, bundleNo, cell.first, cell.second.first, n,
                                 printed, cutAt),
                n });
        }
    }

    // Each later process has registered a little less than the one before;
    // only orders marked so have registrations of today.
    const qint64 now = standin::nowSecs();
    const qint64 midnight = QDateTime(standin::today(), QTime(0, 0)).toSecsSinceEpoch();
    // Counts registrations across all processes of the order. It drives both the time and the
    // worker, so these keep changing from one process to the next.
    int regNo = 0;
    for (int k = 0; k < processes.size(); ++k) {
        const QJsonObject p = processes.at(k).toObject();
        // Each process after the first loses a tenth of the bundles, down to none: a done of 0.6
        // gives 0.6, then 0.5, then 0.4. A completed order ignores this and has every bundle
        // registered by every process.
        const double share = d.completed ? 1.0 : qMax(0.0, d.done - 0.1 * k);
        const int count = static_cast<int>(std::floor(bundles.size() * share));
        for (int b = 0; b < count; ++b) {
            ++regNo;
            // Today's registrations lie one minute apart and wrap after 180, but not before
            // midnight. The others start a day after cutting, one minute apart, and stop at 23:59
            // of yesterday, so a recent order cannot leak registrations into today's figures.
            const qint64 at = d.registeredToday ? qMax(midnight, now - 60 * (regNo % 180))
                                                : qMin(cutAt + 86400 + 60 * regNo, midnight - 60);
            // With settled set to 1, every second bundle of a process counts as settled. Such rows
            // have no settlement yet; addDemoSettlements() gives them one.
            const bool settled = d.settled == 2 || (d.settled == 1 && b % 2 == 0);
            // A registration covers its whole bundle. Counting starts at 1 before the remainder is
            // taken, so with three workers the first registration goes to the second of them.
            insertRegistration(db, belongId, orderId, bundles.at(b).id, p.value(QStringLiteral("zgyname")).toString(),
                workers.at(regNo % workers.size()), bundles.at(b).num, p.value(QStringLiteral("price")).toString(), at,
                settled);
        }
    }
}

// The cutting records of the demo: every bundle gets its lay, its recorder
// (the factory's cutter), a sequence on second lays and a few losses and
// remarks; the trench coat gets a large lay-based cutting of small bundles,
// so that its cutting form has several pages.
void addDemoCuttings(Db &db)
{
    // The permissions are stored as JSON text, so the quotes in the pattern make it match the
    // entire entry 裁床 and no longer name that contains it. A factory without a cutter falls back
    // to whoever is noted on the order. The empty batch limits this to bundles that have no lay
    // yet.
    db.exec(QStringLiteral("UPDATE bundles SET batch = cutid,"
                           " work = COALESCE((SELECT u.name FROM users u WHERE u.belong_id = bundles.belong_id"
                           "   AND u.permissions LIKE '%\"裁床\"%' ORDER BY u.rowid LIMIT 1),"
                           "   (SELECT o.work FROM orders o WHERE o._id = bundles.mainid), ''),"
                           " workid = COALESCE((SELECT u._id FROM users u WHERE u.belong_id = bundles.belong_id"
                           "   AND u.permissions LIKE '%\"裁床\"%' ORDER BY u.rowid LIMIT 1),"
                           "   (SELECT o.workid FROM orders o WHERE o._id = bundles.mainid), '')"
                           " WHERE batch = ''"));
    // Cutting 2 holds the even bundle numbers, so halving them counts without gaps: bundles 2, 4
    // and 6 become 1, 2 and 3. It has to run before the coat's bundles are added, as those have a
    // cutting 2 with a sequence of its own.
    db.exec(QStringLiteral("UPDATE bundles SET sequence = CAST(bundleno / 2 AS TEXT) WHERE cutid = '2'"));
    // A whole piece lost leaves the processes one piece less on the bundle:
    // only bundles whose registrations leave that room lose one.
    db.exec(QStringLiteral("UPDATE bundles SET loss = 1 WHERE bundleno % 7 = 3 AND NOT EXISTS (SELECT 1"
                           " FROM registrations r WHERE r.bundle_id = bundles._id AND r.deleted = 0"
                           " GROUP BY r.zgyname HAVING SUM(r.num) > bundles.num - 1)"));
    // This comes after the whole-piece losses and wins where both match: bundle 38 leaves 3 when
    // divided by 7 and 5 when divided by 11, so it ends with 0.5.
    db.exec(QStringLiteral("UPDATE bundles SET loss = 0.5 WHERE bundleno % 11 = 5"));
    db.exec(QStringLiteral("UPDATE bundles SET des = ? WHERE bundleno % 9 = 4"), { QStringLiteral("换片") });

    // The coat is seeded with a cut share of 0, so it arrives here without bundles. The NOT EXISTS
    // test keeps this part from numbering bundles a second time on an order that has some.
    const QVariantMap coat
        = db.one(QStringLiteral("SELECT o._id, o.belong_id, o.ordertabledata, o.created_at FROM orders o"
                                " WHERE o.style = ? AND NOT EXISTS (SELECT 1 FROM bundles b WHERE b.mainid = o._id)"),
            { QStringLiteral("风衣-2409") });
    if (coat.isEmpty())
        return;
    const QString belongId = coat.value(QStringLiteral("belong_id")).toString();
    const QVariantMap cutter = db.one(QStringLiteral("SELECT _id, name FROM users WHERE belong_id = ?"
                                                     " AND permissions LIKE '%\"裁床\"%' ORDER BY rowid LIMIT 1"),
        { belongId });
    // The grid is read back from the stored text instead of being computed again, so the bundles
    // add up to what the order itself shows.
    const QJsonArray table
        = QJsonDocument::fromJson(coat.value(QStringLiteral("ordertabledata")).toString().toUtf8()).array();
    const QJsonArray sizes = table.at(0).toArray();
    // Two hours after the order was made, or now if that is still to come.
    const qint64 at = qMin(coat.value(QStringLiteral("created_at")).toLongLong() + 7200, standin::nowSecs());
    int bundleNo = 0;
    // Colours are the rows between the heading and the totals; the last
    // column holds the row's total.
    for (int r = 1; r + 1 < table.size(); ++r) {
        const QJsonArray row = table.at(r).toArray();
        // The sequence starts again for each colour, while the bundle number runs on through the
        // entire order.
        int sequence = 0;
        for (int c = 1; c + 1 < row.size() && c < sizes.size(); ++c) {
            // The pieces of one colour and size, taken two at a time. The coat has index 8, so its
            // rows hold 110 and 120 pieces, which become 55 and 60 bundles.
            int left = row.at(c).toInt();
            while (left > 0) {
                CutBundle b;
                // Each colour row is a lay of its own, numbered by the row: the first colour is
                // cutting 1 and the second is cutting 2, with the batch the same as the cutting.
                b.cutId = QString::number(r);
                b.batch = b.cutId;
                b.bundleNo = ++bundleNo;
                b.sequence = QString::number(++sequence);
                b.size = sizes.at(c).toString();
                b.colour = row.at(0).toString();
                b.num = qMin(2, left);
                left -= b.num;
                b.loss = bundleNo % 13 == 0 ? 1 : 0;
                // The first 40 bundles count as printed and the rest do not, so both states
                // appear. Every 13th bundle has lost one piece.
                b.printed = bundleNo <= 40;
                b.work = cutter.value(QStringLiteral("name")).toString();
                b.workid = cutter.value(QStringLiteral("_id")).toString();
                // Each lay is stamped a minute after the one before it, starting at the time
                // worked out above.
                b.createdAtSecs = at + 60 * (r - 1);
                insertCutBundle(db, belongId, coat.value(QStringLiteral("_id")).toString(), b);
            }
        }
    }
}

// The registration details the minimal demo rows lack: the process
// category, measure and pay terms of each one's process, who entered it, a
// few remarks, and a whole-cutting registration charged per bed.
void addDemoRegistrations(Db &db)
{
    // The details are copied from each order's process lists to the registrations of the same
    // order and process name. This works because a name occurs once within a set of processSet();
    // with a name in two lists, the later list would win.
    const QList<QVariantMap> orders = db.query(QStringLiteral("SELECT _id, bcpgy, cpgf, cpgy FROM orders"));
    for (const QVariantMap &o : orders) {
        // Pairs each order column with the category name that its processes carry in a
        // registration's gyname. An order's own process does not say its category, so the column
        // it stands in is the source.
        const std::pair<const char *, const char *> lists[]
            = { { "bcpgy", "半成品工艺" }, { "cpgf", "车缝工坊" }, { "cpgy", "成品工艺" } };
        for (const auto &list : lists) {
            const QJsonArray processes
                = QJsonDocument::fromJson(o.value(QLatin1String(list.first)).toString().toUtf8()).array();
            for (const QJsonValue &v : processes) {
                const QJsonObject p = v.toObject();
                const QString measure = p.value(QStringLiteral("measure")).toString();
                // Processes paid by time get a duration of 2 and the others an empty one. An order
                // whose lists are empty is not touched, as there is no process to loop over.
                db.exec(QStringLiteral("UPDATE registrations SET gyname = ?, measure = ?, wage = ?, duration = ?"
                                       " WHERE mainid = ? AND zgyname = ?"),
                    { QString::fromUtf8(list.second), measure.isEmpty() ? QStringLiteral("计件方式") : measure,
                        p.value(QStringLiteral("wage")).toString(),
                        measure == QStringLiteral("计时方式") ? QStringLiteral("2") : QString(),
                        o.value(QStringLiteral("_id")), p.value(QStringLiteral("zgyname")).toString() });
            }
        }
    }
    // Says that each worker entered the registration personally. It covers the rows that exist
    // now, which is why the registration per bed further down sets the same two fields itself.
    db.exec(QStringLiteral("UPDATE registrations SET pushid = userid,"
                           " pushname = COALESCE((SELECT u.name FROM users u WHERE u._id = registrations.userid), '')"));
    db.exec(QStringLiteral("UPDATE registrations SET remark = ? WHERE rowid % 17 = 3"), { QStringLiteral("返工") });

    const QVariantMap jeans = db.one(QStringLiteral("SELECT o._id, o.belong_id, o.created_at FROM orders o"
                                                    " WHERE o.style = ? ORDER BY o.rowid LIMIT 1"),
        { QStringLiteral("牛仔裤-2405") });
    if (jeans.isEmpty())
        return;
    const QString belongId = jeans.value(QStringLiteral("belong_id")).toString();
    const QString orderId = jeans.value(QStringLiteral("_id")).toString();
    const QString cutterId = db.scalar(QStringLiteral("SELECT _id FROM users WHERE belong_id = ?"
                                                      " AND permissions LIKE '%\"裁床\"%' ORDER BY rowid LIMIT 1"),
                                  { belongId })
                                 .toString();
    // Two days after the order, but at least an hour ago, so the registration does not lie in the
    // future.
    const qint64 at
        = qMin(jeans.value(QStringLiteral("created_at")).toLongLong() + 2 * 86400, standin::nowSecs() - 3600);
    // The registration covers all pieces cut for the order. COALESCE turns the empty sum of an
    // order without bundles into 0.
    const qint64 pieces
        = db.scalar(QStringLiteral("SELECT COALESCE(SUM(num), 0) FROM bundles WHERE mainid = ?"), { orderId })
              .toLongLong();
    // Not one of the order's processes, so the order's figures stay as they are.
    const QString bed = insertRegistration(db, belongId, orderId, QString(), QStringLiteral("整床裁剪"), cutterId,
        static_cast<int>(pieces), QString(), at, false);
    // insertRegistration() was given neither a bundle nor a price, so the charge per bed is filled
    // in afterwards: the measure, a fixed sum of 120.00 and the lay it belongs to.
    db.exec(QStringLiteral("UPDATE registrations SET measure = ?, sumup = '120.00', batch = '1', gyname = ?,"
                           " bundletype = ?, pushid = userid,"
                           " pushname = COALESCE((SELECT u.name FROM users u WHERE u._id = registrations.userid), '')"
                           " WHERE _id = ?"),
        { QStringLiteral("按床收费"), QStringLiteral("半成品工艺"), QStringLiteral("整单登记"), bed });
}

// Past settlements: each worker's registrations made before this month, and
// those seeded as settled, are settled, one settlement per worker, so the
// settlement list has rows and this month still waits.
void addDemoSettlements(Db &db)
{
    // Local midnight on the first of the month. Unsettled registrations from this moment on are
    // left for the user to settle.
    const qint64 monthStart
        = QDateTime(QDate(standin::today().year(), standin::today().month(), 1), QTime(0, 0)).toSecsSinceEpoch();
    // One row for each worker within a factory, with the count, pieces and cents that go into the
    // settlement. The condition here and the one in the UPDATE at the end of the loop must choose
    // the same registrations, or a settlement's totals would differ from the rows that carry its
    // id.
    const QList<QVariantMap> workers = db.query(
        QStringLiteral("SELECT r.belong_id AS belong_id, r.userid AS userid, COALESCE(MAX(u.name), '') AS name,"
                       " COUNT(*) AS c, SUM(r.num) AS n, SUM(")
            + registrationCentsSql()
            + QStringLiteral(") AS a, MIN(r.created_at) AS first, MAX(r.created_at) AS last"
                             " FROM registrations r LEFT JOIN users u ON u._id = r.userid"
                             " WHERE r.deleted = 0 AND ((r.settled = 0 AND r.created_at < ?)"
                             " OR (r.settled = 1 AND COALESCE(r.settlement_id, '') = ''))"
                             " GROUP BY r.belong_id, r.userid ORDER BY MIN(r.rowid)"),
        { monthStart });
    int i = 0;
    for (const QVariantMap &w : workers) {
        const QString belongId = w.value(QStringLiteral("belong_id")).toString();
        // The settlement is recorded as made by the first account of the factory that holds 超级管理员.
        const QVariantMap admin = db.one(QStringLiteral("SELECT _id, name FROM users WHERE belong_id = ?"
                                                        " AND permissions LIKE '%超级管理员%' ORDER BY rowid LIMIT 1"),
            { belongId });
        const QString id = newId();
        const qint64 last = w.value(QStringLiteral("last")).toLongLong();
        // A day after the worker's last registration, staggered by zero to four hours so that the
        // settlements differ in time, and at least ten minutes ago. The fifth worker gets four
        // extra hours and the sixth none.
        const qint64 at = qMin(last + 86400 + 3600 * (i++ % 5), standin::nowSecs() - 600);
        const QString start = QDateTime::fromSecsSinceEpoch(w.value(QStringLiteral("first")).toLongLong())
                                  .date()
                                  .toString(QStringLiteral("yyyy-MM-dd"));
        const QString end = QDateTime::fromSecsSinceEpoch(last).date().toString(QStringLiteral("yyyy-MM-dd"));
        // The same time is stored as both query_time and created_at, and the money is a whole
        // number of cents. The period runs from the day of the first registration to the day of
        // the last one, in local time.
        db.exec(QStringLiteral("INSERT INTO settlements (_id, belong_id, work, workid, remark, startDate, endDate,"
                               " query_time, num, cents, records, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
            { id, belongId, admin.value(QStringLiteral("name")), admin.value(QStringLiteral("_id")),
                w.value(QStringLiteral("name")).toString() + QStringLiteral("选择结算"), start, end, at,
                w.value(QStringLiteral("n")), w.value(QStringLiteral("a")).toLongLong(), w.value(QStringLiteral("c")),
                at });
        // Registrations the orders were seeded with as settled join their
        // worker's settlement: no settled pay without one.
        db.exec(QStringLiteral("UPDATE registrations SET settled = 1, settlement_id = ?"
                               " WHERE belong_id = ? AND userid = ? AND deleted = 0 AND ((settled = 0 AND created_at < ?)"
                               " OR (settled = 1 AND COALESCE(settlement_id, '') = ''))"),
            { id, belongId, w.value(QStringLiteral("userid")), monthStart });
    }
}
// Wage confirmations: the workers of every other settlement confirmed their
// wage the morning after it was made, so the confirmation view shows both.
void addDemoConfirmations(Db &db)
{
    // The sort makes the choice of every other settlement repeatable, and rowid settles ties
    // between those made in the same second.
    const QList<QVariantMap> settlements = db.query(
        QStringLiteral("SELECT s._id AS _id, s.belong_id AS belong_id, s.created_at AS created_at FROM settlements s"
                       " ORDER BY s.created_at, s.rowid"));
    int i = 0;
    for (const QVariantMap &s : settlements) {
        // Positions 0, 2, 4 and so on go through and the odd ones are skipped, so with two or more
        // settlements there is one of each kind.
        if (i++ % 2 != 0)
            continue;
        const QString id = s.value(QStringLiteral("_id")).toString();
        const QString belongId = s.value(QStringLiteral("belong_id")).toString();
        // Sixteen hours after the settlement, held back to a minute ago when that time has not
        // come yet.
        const qint64 at = qMin(s.value(QStringLiteral("created_at")).toLongLong() + 16 * 3600, standin::nowSecs() - 60);
        // The workers are found through the registrations carrying the settlement's id, and
        // DISTINCT makes that one confirmation for each worker however many registrations there
        // are.
        for (const QVariantMap &w : db.query(QStringLiteral("SELECT DISTINCT userid FROM registrations"
                                                            " WHERE belong_id = ? AND settlement_id = ?"),
                 { belongId, id }))
            confirmSalary(db, belongId, id, w.value(QStringLiteral("userid")).toString(), at);
    }
}

// Something in each recycle bin: two removed orders, a few removed bundles
// and registrations of a live order (counted by none of its figures), and a
// former member of staff.
void addDemoBins(Db &db, const QString &belongId, const QString &deleterName)
{
    const qint64 now = standin::nowSecs();
    // The orders for the bin, with the hours since their removal. The assertion below stops the
    // build when a row is added or taken away without the count in demo::kFactoryBinnedOrders
    // following.
    const struct
    {
        const char *style;
        const char *customer;
        int hoursAgo;
    } removed[] = { { "旧款外套-2390", "优衣坊", 30 }, { "样衣-2391", "蓝海贸易", 5 } };
    static_assert(sizeof(removed) / sizeof(removed[0]) == demo::kFactoryBinnedOrders, "binned orders");
    for (const auto &r : removed) {
        // Both orders were made at the same second forty days ago, so their ids add the differing
        // hours, 30 and 5, to stay apart.
        const qint64 created = now - 40 * 86400;
        const QString id = insertOrder(db, belongId,
            QJsonObject { { QStringLiteral("id"), QString::number(created + r.hoursAgo) },
                { QStringLiteral("style"), QString::fromUtf8(r.style) },
                { QStringLiteral("customer"), QString::fromUtf8(r.customer) }, { QStringLiteral("num"), QStringLiteral("120") },
                { QStringLiteral("work"), deleterName } },
            created);
        // Rows for the bin are first inserted as live ones and then marked with a time and a name,
        // here and for the bundles, registrations and account below. Nothing is deleted from the
        // tables.
        db.exec(QStringLiteral("UPDATE orders SET deleted = 1, deleted_at = ?, deleted_by = ? WHERE _id = ?"),
            { now - r.hoursAgo * 3600, deleterName, id });
    }

    // The live order that lends its bundles and registrations to the bin is found by its style.
    // Without it the function ends here, and the former member of staff further down is not made
    // either.
    const QVariantMap shirt = db.one(
        QStringLiteral("SELECT _id FROM orders WHERE belong_id = ? AND style = ? LIMIT 1"), { belongId, QStringLiteral("衬衫-2403") });
    if (shirt.isEmpty())
        return;
    const QString orderId = shirt.value(QStringLiteral("_id")).toString();
    const QString worker = db.scalar(QStringLiteral("SELECT _id FROM users WHERE belong_id = ? AND permissions LIKE"
                                                    " '%\"员工\"%' ORDER BY rowid LIMIT 1"),
                                 { belongId })
                               .toString();
    // Numbers 901 to 903 in cutting 9 stay clear of the order's live bundles, which count up from
    // 1. They hold 10, 11 and 12 pieces and were removed two, four and six hours ago.
    for (int i = 0; i < 3; ++i) {
        const QString bundle = insertBundle(db, belongId, orderId, QStringLiteral("9"), 901 + i,
            i % 2 ? QStringLiteral("白") : QStringLiteral("黑"), QStringLiteral("M"), 10 + i, false, now - 3 * 86400);
        db.exec(QStringLiteral("UPDATE bundles SET batch = '9', deleted = 1, deleted_at = ?, deleted_by = ?"
                               " WHERE _id = ?"),
            { now - (i + 1) * 7200, deleterName, bundle });
    }
    // Takes the two live bundles with the lowest numbers. The deleted test is needed because the
    // three bundles just removed belong to the same order.
    const QList<QVariantMap> live = db.query(QStringLiteral("SELECT _id, num FROM bundles WHERE mainid = ?"
                                                            " AND deleted = 0 ORDER BY bundleno LIMIT 2"),
        { orderId });
    int n = 0;
    for (const QVariantMap &b : live) {
        // The process 锁边 is not in the shirt's process set, so these two removed rows cannot be
        // mistaken for ones that addOrder() made.
        const QString reg = insertRegistration(db, belongId, orderId, b.value(QStringLiteral("_id")).toString(),
            QStringLiteral("锁边"), worker, b.value(QStringLiteral("num")).toInt(), QStringLiteral("0.35"),
            now - 2 * 86400, false);
        // The counter rises before it is used, so the removals lie one and a half and three hours
        // back.
        db.exec(QStringLiteral("UPDATE registrations SET deleted = 1, deleted_at = ?, deleted_by = ? WHERE _id = ?"),
            { now - (++n) * 5400, deleterName, reg });
    }

    // The former colleague gets an account but no person, as createPerson() is not called and no
    // openid is set. The account is then marked as removed 26 hours ago.
    NewAccount former;
    former.belongId = belongId;
    former.name = QStringLiteral("周离职");
    former.permissions = QStringList { QStringLiteral("员工") };
    const QString formerId = createAccount(db, former);
    db.exec(QStringLiteral("UPDATE users SET deleted = 1, deleted_at = ?, deleted_by = ? WHERE _id = ?"),
        { now - 26 * 3600, deleterName, formerId });
}

} // namespace

// Notices of every type for the demo administrator, three of them unread.
void addDemoMessages(Db &db, const QString &userId)
{
    // One notice, with its age in hours instead of a time, so the notices look equally fresh on
    // whichever day the demo is made.
    struct Notice
    {
        const char *type;
        const char *title;
        const char *content;
        int hoursAgo;
        bool read;
    };
    const Notice notices[] = {
        { "系统", "欢迎使用Tessaloom", "系统已为您开通演示工厂，可以先新建一个订单试试。", 72, true },
        { "订单", "新订单已创建", "订单 T恤-2401 已由管理员创建，请及时安排裁床。", 30, false },
        { "登记", "登记待确认", "钱师傅今天登记了 3 道工序，请核对数量。", 6, false },
        { "裁床", "裁床完成", "订单 连衣裙-2404 的裁床已全部完成。", 20, true },
        { "员工", "新员工加入", "孙阿姨已加入本工厂。", 2, false },
    };
    const qint64 now = standin::nowSecs();
    // The times come from the ages and not from the sequence of the list, so the notice inserted
    // last, two hours old, is the newest.
    for (const Notice &n : notices)
        addMessage(db, userId, QString::fromUtf8(n.type), QString::fromUtf8(n.title), QString::fromUtf8(n.content),
            now - qint64(n.hoursAgo) * 3600, n.read);
}

// Two process templates of the demo factory, one with a process in each
// category.
static void addDemoTemplates(Db &db, const QString &factory)
{
    // Makes a template's process out of an order's. The one amount is passed as price and as wage,
    // and process() keeps whichever suits the measure: 整烫 at 22 is paid by time and ends with a
    // wage and an empty price.
    auto tp = [](const char *name, const char *category, const char *measure, const char *price) {
        QJsonObject p = process(QString::fromUtf8(name), QString::fromUtf8(measure), QString::fromUtf8(price),
            QJsonArray(), QString::fromUtf8(price));
        // A template describes the work and not its execution, so the fields for that go. The
        // category is added because a template is one flat list, whereas an order shows it by the
        // column a process stands in.
        for (const char *key : { "date", "desc", "duration", "loss", "num", "status", "work", "workerid" })
            p.remove(QLatin1String(key));
        p.insert(QStringLiteral("gyname"), QString::fromUtf8(category));
        return p;
    };
    insertProcessTemplate(db, factory, QStringLiteral("针织T恤标准工序"),
        QJsonArray { tp("裁片", "半成品工艺", "计件方式", "0.3"), tp("合肩", "车缝工坊", "计件方式", "0.4"),
            tp("上领", "车缝工坊", "计件方式", "0.8"), tp("锁边", "车缝工坊", "计件方式", "0.5"),
            tp("剪线", "成品工艺", "计件方式", "0.2"), tp("包装", "成品工艺", "计件方式", "0.3") });
    insertProcessTemplate(db, factory, QStringLiteral("衬衫后整"),
        QJsonArray { tp("锁眼", "成品工艺", "计件方式", "0.6"), tp("钉扣", "成品工艺", "计件方式", "0.5"),
            tp("整烫", "成品工艺", "计时方式", "22") });
}

// The staff page's details: contact data and price priorities of the demo
// staff, one worker waiting for approval and one refused.
void addDemoStaff(Db &db, const QString &factory)
{
    struct Details
    {
        const char *name;
        const char *wxname;
        const char *address;
        const char *price;
        const char *tag;
    };
    // Rows are matched to accounts by name within the factory, so a name changed in seedDemo() has
    // to be changed here too; otherwise its update finds no row and raises no error.
    const Details details[] = {
        { "陈厂长", "陈总", "广州", "默认单价", "" },
        { "李跟单", "小李", "广州", "默认单价", "跟单组" },
        { "周跟单", "小周", "广州", "默认单价", "跟单组" },
        { "王裁床", "王师傅", "佛山", "默认单价", "" },
        { "赵小红", "小红", "佛山", "第二单价", "车缝一组" },
        { "钱师傅", "老钱", "东莞", "默认单价", "" },
        { "孙阿姨", "孙姐", "东莞", "默认单价", "尾部" },
    };
    for (const Details &d : details)
        db.exec(QStringLiteral("UPDATE users SET wxname = ?, wxaddress = ?, pricepriority = ?, tag1 = ?, wxsex = ?"
                               " WHERE belong_id = ? AND name = ?"),
            { QString::fromUtf8(d.wxname), QString::fromUtf8(d.address), QString::fromUtf8(d.price),
                QString::fromUtf8(d.tag), QStringLiteral("女士"), factory, QString::fromUtf8(d.name) });
    struct Newcomer
    {
        const char *phone;
        const char *name;
        const char *status;
    };
    const Newcomer newcomers[] = {
        { "13800000007", "周新人", "等待审核" },
        { "13800000008", "吴离职", "拒绝使用" },
    };
    // These two have a login and an account like the rest of the staff but are made after the
    // orders, so none of the demo's registrations are theirs. Their status is written after
    // createAccount(), which is given none.
    for (const Newcomer &n : newcomers) {
        NewAccount a;
        a.belongId = factory;
        a.openid = createPerson(db, QLatin1String(n.phone), md5Hex(QLatin1String(demo::kStaffPassword)), factory);
        a.name = QString::fromUtf8(n.name);
        a.permissions = QStringList { QStringLiteral("车缝工坊") };
        const QString id = createAccount(db, a);
        db.exec(QStringLiteral("UPDATE users SET status = ?, wxname = ?, wxaddress = ? WHERE _id = ?"),
            { QString::fromUtf8(n.status), a.name, QStringLiteral("佛山"), id });
    }
}

// Returns true when it made the demo and false when the database already had a factory. The work
// is one transaction, so a failure halfway leaves no factory behind and a later call can start
// afresh.
bool seedDemo(Db &db)
{
    // Any factory counts here, the user's own included. This is also what lets markDemoRows()
    // treat all orders, bundles and registrations as the demo's.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM factories")).toLongLong() > 0)
        return false;

    db.transaction([&] {
        const QString factory
            = createFactory(db, QString::fromUtf8(demo::kFactoryName), true, QStringLiteral("演示服装"));
        const QString second = createFactory(db, QString::fromUtf8(demo::kSecondFactoryName));

        const QString adminPerson
            = createPerson(db, QLatin1String(demo::kAdminPhone), md5Hex(QLatin1String(demo::kAdminPassword)), factory);
        // The administrator is one person with an account in each factory. The same NewAccount is
        // used twice with the same openid, and only the factory is changed in between.
        NewAccount admin;
        admin.belongId = factory;
        admin.openid = adminPerson;
        admin.name = QString::fromUtf8(demo::kAdminName);
        admin.permissions = QStringList { QStringLiteral("超级管理员") };
        const QString adminId = createAccount(db, admin);
        admin.belongId = second;
        const QString secondAdminId = createAccount(db, admin);

        struct Staff
        {
            const char *phone;
            const char *name;
            const char *role;
            const char *password;
        };
        const Staff staff[] = {
            { demo::kManagerPhone, "李跟单", "业务跟单", demo::kStaffPassword },
            { demo::kPlainManagerPhone, "周跟单", "业务跟单", demo::kStaffPassword },
            { demo::kCutterPhone, "王裁床", "裁床", demo::kStaffPassword },
            { demo::kInitialPhone, "赵小红", "员工", demo::kInitialPassword },
            { "13800000005", "钱师傅", "员工", demo::kStaffPassword },
            { "13800000006", "孙阿姨", "员工", demo::kStaffPassword },
        };
        // Collects the accounts whose role is 员工, and addOrder() shares the registrations among
        // them. With no such entry in the staff table the list would be empty, which addOrder()
        // cannot take.
        QStringList workers;
        for (const Staff &s : staff) {
            NewAccount a;
            a.belongId = factory;
            a.openid = createPerson(db, QLatin1String(s.phone), md5Hex(QLatin1String(s.password)), factory);
            a.name = QString::fromUtf8(s.name);
            a.permissions = QStringList { QString::fromUtf8(s.role) };
            // Every role except 员工 may see all orders of the factory.
            a.allowViewAllOrder = a.permissions.first() != QStringLiteral("员工");
            // 李跟单 runs the demo's orders: creates them, edits cutting and
            // corrects registrations. 周跟单 follows orders without those rights.
            a.allowEditAddOrder = QLatin1String(s.phone) == QLatin1String(demo::kManagerPhone);
            // The cutting and registration rights follow the right to edit orders, so a single
            // comparison of the phone grants all three or none.
            a.allowEditModifyCut = a.allowEditAddOrder;
            a.allowEditModifyRegister = a.allowEditAddOrder;
            const QString id = createAccount(db, a);
            if (a.permissions.first() == QStringLiteral("员工"))
                workers << id;
        }

        const QString kNone;
        // Position matters as well as content, because the index decides colours, sizes,
        // quantities and times. Three styles are looked up again by their text: 衬衫-2403 for the
        // bins, 牛仔裤-2405 for the registration per bed and 风衣-2409 for the large cutting. Renaming
        // one of them silently skips its step.
        const QList<DemoOrder> orders = {
            { QStringLiteral("T恤-2401"), QStringLiteral("优衣坊"), QStringLiteral("加急，月底交货"), When::Today, 0,
                1.0, 2, 0.6, true, 0, false, {} },
            { QStringLiteral("卫衣-2402"), QStringLiteral("森林服饰"), kNone, When::Today, -1, 0.0, 0, 0.0, false, 0,
                false, {} },
            { QStringLiteral("衬衫-2403"), QStringLiteral("蓝海贸易"), QStringLiteral("面料已到"), When::Today, 1, 0.5,
                1, 0.4, true, 0, false, {} },
            { QStringLiteral("连衣裙-2404"), QStringLiteral("优衣坊"), kNone, When::ThisMonth, 0, 1.0, 1, 0.9, true, 1,
                false, { QStringLiteral("lockcutting") } },
            { QStringLiteral("牛仔裤-2405"), QStringLiteral("北方制衣"), QStringLiteral("水洗后包装"), When::ThisMonth,
                2, 1.0, 2, 0.8, false, 1, false, {} },
            { QStringLiteral("夹克-2406"), QStringLiteral("森林服饰"), kNone, When::ThisMonth, 1, 0.3, 0, 0.2, false, 0,
                false, { QStringLiteral("stopregister") } },
            { QStringLiteral("POLO衫-2407"), QStringLiteral("蓝海贸易"), kNone, When::LastMonth, 0, 1.0, 2, 1.0, false,
                2, true,
                { QStringLiteral("lockorder"), QStringLiteral("lockcutting"), QStringLiteral("lockregister"),
                    QStringLiteral("stopregister") } },
            { QStringLiteral("运动裤-2408"), QStringLiteral("北方制衣"), QStringLiteral("客户指定吊牌"),
                When::LastMonth, 2, 1.0, 2, 0.7, false, 1, false, { QStringLiteral("lockregister") } },
            { QStringLiteral("风衣-2409"), QStringLiteral("优衣坊"), kNone, When::LastMonth, 0, 0.0, 0, 0.0, false, 0,
                false, {} },
            { QStringLiteral("马甲-2410"), QStringLiteral("南方服饰"), kNone, When::Earlier, 2, 1.0, 2, 1.0, false, 2,
                true, {} },
            { QStringLiteral("短裤-2411"), QStringLiteral("南方服饰"), QStringLiteral("返单"), When::Earlier, 0, 1.0, 2,
                1.0, false, 2, true, { QStringLiteral("lockorder") } },
            { QStringLiteral("半身裙-2412"), QStringLiteral("森林服饰"), kNone, When::Earlier, 1, 0.6, 1, 0.5, false, 0,
                false, {} },
        };
        for (int i = 0; i < orders.size(); ++i)
            addOrder(db, factory, adminId, admin.name, workers, orders.at(i), i);

        const QList<DemoOrder> secondOrders = {
            { QStringLiteral("针织衫-B01"), QStringLiteral("东湖针织"), kNone, When::Today, 0, 1.0, 2, 0.5, true, 0,
                false, {} },
            { QStringLiteral("毛衣-B02"), QStringLiteral("东湖针织"), kNone, When::ThisMonth, 2, 0.5, 1, 0.3, false, 0,
                false, {} },
        };
        // The index starts at 20 so that these orders get times and grids of their own, apart from
        // the first factory's. Their administrator is also the sole worker.
        for (int i = 0; i < secondOrders.size(); ++i)
            addOrder(db, second, secondAdminId, admin.name, { secondAdminId }, secondOrders.at(i), 20 + i);

        // Each step builds on the ones before. The cuttings look at registrations to place losses,
        // the registration per bed sums the bundles, the settlements add up registrations, and the
        // confirmations need settlements. The bins come last so that the earlier steps do not
        // process removed rows.
        addDemoCuttings(db);
        addDemoRegistrations(db);
        addDemoSettlements(db);
        addDemoConfirmations(db);
        addDemoMessages(db, adminId);
        addDemoTemplates(db, factory);
        addDemoStaff(db, factory);
        addDemoBins(db, factory, admin.name);

        // Two favourites, so the favourites filter shows something.
        const QList<QVariantMap> firstTwo = db.query(
            QStringLiteral("SELECT _id FROM orders WHERE belong_id = ? ORDER BY created_at DESC LIMIT 2 OFFSET 3"),
            { factory });
        // The ids are kept as a JSON array in the administrator's account. The query passes over
        // the three newest orders and takes the next two.
        QJsonArray favourites;
        for (const QVariantMap &row : firstTwo)
            favourites.append(row.value(QStringLiteral("_id")).toString());
        db.exec(QStringLiteral("UPDATE users SET favoriteOrders = ? WHERE _id = ?"),
            { QString::fromUtf8(QJsonDocument(favourites).toJson(QJsonDocument::Compact)), adminId });
        // Noting the day in the same transaction ties it to the rows, so the demo cannot exist
        // without the day its dates refer to.
        db.exec(QStringLiteral("INSERT OR REPLACE INTO standin_meta (key, value) VALUES (?, ?)"),
            { kDemoDayKey, standin::today().toString(Qt::ISODate) });
        markDemoRows(db);
    });
    return true;
}

// Returns by how many days the demo moved, or 0 when nothing was done. It moves the creation times
// of marked orders, bundles and registrations and the deadlines of marked orders; settlements,
// confirmations, notices and removal times keep theirs.
int rebaseDemoDates(Db &db)
{
    const QDate today = standin::today();
    // A missing key gives an empty text, which does not parse and so leads to the fallback below,
    // just as an unreadable date does.
    QDate madeOn = QDate::fromString(
        db.scalar(QStringLiteral("SELECT value FROM standin_meta WHERE key = ?"), { kDemoDayKey }).toString(),
        Qt::ISODate);
    if (!madeOn.isValid()) {
        // A demo made before its day was noted: its newest orders were
        // made on that day.
        if (!db.scalar(
                   QStringLiteral("SELECT 1 FROM factories WHERE name = ?"), { QString::fromUtf8(demo::kFactoryName) })
                 .isValid())
            return 0;
        const QVariant newest = db.scalar(QStringLiteral("SELECT MAX(created_at) FROM orders"));
        if (!newest.isValid())
            return 0;
        // Taken as a local date, to match today(), so that the difference counts calendar days and
        // not spans of 24 hours.
        madeOn = QDateTime::fromSecsSinceEpoch(newest.toLongLong()).date();
    }
    const qint64 days = madeOn.daysTo(today);
    // Zero means the demo was moved or made today already. A negative number comes from a clock
    // set back, and the rows then stay where they are instead of moving into the past.
    if (days <= 0)
        return 0;

    // A demo made before its rows were marked cannot tell them from the
    // user's: nothing moves.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'demo_rows'")).isValid())
        return 0;

    // Whole local days, so a row keeps its time of day across a change of
    // summer time; a row of the demo's day later than now stays at now.
    const QString shift = QStringLiteral("+%1 days").arg(days);
    // Read once, so every row that would pass the present is held at the same second.
    const qint64 now = standin::nowSecs();
    // The flag is written and removed inside the transaction. If a step fails, the rollback takes
    // the flag away with the moved dates, so the triggers cannot be left switched off and a later
    // call starts from the old day.
    db.transaction([&] {
        db.exec(QStringLiteral("INSERT OR REPLACE INTO standin_meta (key, value) VALUES (?, '1')"), { kRebasingKey });
        for (const char *table : kDatedTables) {
            const QString t = QLatin1String(table);
            // The time is turned into local time, shifted by the days and turned back, so 08:17
            // three days ago becomes 08:17 today, or the present moment if it is still earlier
            // than that. QString::arg() replaces %1 and leaves %s alone, since a place marker
            // needs a digit.
            db.exec(QStringLiteral("UPDATE %1 SET created_at = MIN(?, CAST(strftime('%s', created_at, 'unixepoch',"
                                   " 'localtime', ?, 'utc') AS INTEGER))"
                                   " WHERE _id IN (SELECT row_id FROM demo_rows WHERE tbl = '%1')")
                        .arg(t),
                { now, shift });
        }
        // Deadlines may lie ahead, so they are not held at the present. The test on date() leaves
        // out those that SQLite cannot read as a date, which would otherwise become NULL.
        db.exec(QStringLiteral("UPDATE orders SET deadline = date(deadline, ?) WHERE date(deadline) IS NOT NULL"
                               " AND _id IN (SELECT row_id FROM demo_rows WHERE tbl = 'orders')"),
            { shift });
        // The flag goes once the last marked row has been updated. Removed any earlier, the
        // triggers would drop the marks of the rows still to be moved.
        db.exec(QStringLiteral("DELETE FROM standin_meta WHERE key = ?"), { kRebasingKey });
        // With today noted, a second call on the same day finds a difference of 0 and does
        // nothing, so the shift is not applied twice.
        db.exec(QStringLiteral("INSERT OR REPLACE INTO standin_meta (key, value) VALUES (?, ?)"),
            { kDemoDayKey, today.toString(Qt::ISODate) });
    });
    return static_cast<int>(days);
}

} // namespace standin
