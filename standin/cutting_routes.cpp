// Cutting records: the paged bundle list of an order and its statistics
// (the cut quantities as a colour x size table, counters, highest bundle
// number). The order is always looked up in the caller's factory: another
// factory's order id finds nothing.

#include "clock.h"
#include "cutsheet.h"
#include "cuttingstore.h"
#include "input.h"
#include "lockrefusal.h"
#include "modules.h"
#include "orderstore.h"
#include "recordtext.h"
#include "security.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

#include <cmath>
#include <limits>
#include <memory>

namespace standin {

namespace {

constexpr qint64 kMaxPage = 1000;
// The client generates at most 10000 bundles in one cutting.
constexpr int kMaxCuttingBundles = 10000;
const QString kNoBundles = QStringLiteral("查无裁床数据，请和管理员确认是否已录入");
const QString kTotal = QStringLiteral("合计");

QString dateText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The live bundles of one order of the caller's factory.
const QString kOfOrder = QStringLiteral(" FROM bundles WHERE mainid = ? AND belong_id = ? AND deleted = 0");

QJsonObject counters(qint64 total, qint64 printed)
{
    return QJsonObject { { QStringLiteral("totalCount"), total }, { QStringLiteral("printedCount"), printed },
        { QStringLiteral("unprintedCount"), total - printed } };
}

// The client shows this refusal as its empty table, without a box.
QJsonObject noBundles()
{
    QJsonObject reply = refuse(kNoBundles);
    const QJsonObject c = counters(0, 0);
    for (auto it = c.begin(); it != c.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

QJsonObject cuttingList(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单信息，请关闭裁床管理后重新打开"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 50), kMaxPage);
    const qint64 offset = qMax<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0));

    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    // An order of another factory reads like one without bundles, so that
    // nobody learns which ids exist elsewhere.
    if (order.isEmpty())
        return noBundles();
    const QVariantList scope { mainid, call.session.belongId };
    const QVariantMap count
        = call.db.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(printed), 0) AS printed") + kOfOrder, scope);
    const qint64 total = count.value(QStringLiteral("n")).toLongLong();
    const qint64 printed = count.value(QStringLiteral("printed")).toLongLong();
    if (total == 0)
        return noBundles();
    const QList<QVariantMap> rows = call.db.query(
        QStringLiteral("SELECT *") + kOfOrder + QStringLiteral(" ORDER BY bundleno, rowid LIMIT ? OFFSET ?"),
        scope + QVariantList { limit, offset });
    const QString style = order.value(QStringLiteral("style")).toString();
    const QString orderNo = order.value(QStringLiteral("id")).toString();
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(cutBundleRecord(row, style, orderNo));
    return ok(data, counters(total, printed));
}

// Headings of an order's colour x size table: its sizes (row 0 from the
// second cell) and colours (first cell of the other rows), without totals.
void orderHeadings(const QJsonArray &table, QStringList *sizes, QStringList *colours)
{
    const QJsonArray heading = table.at(0).toArray();
    for (int i = 1; i < heading.size(); ++i) {
        const QString s = heading.at(i).toString();
        if (!s.isEmpty() && s != kTotal && !sizes->contains(s))
            *sizes << s;
    }
    for (int r = 1; r < table.size(); ++r) {
        const QString c = table.at(r).toArray().at(0).toString();
        if (!c.isEmpty() && c != kTotal && !colours->contains(c))
            *colours << c;
    }
}

QJsonObject cuttingStats(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单信息，请关闭裁床管理后重新打开"));
    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));
    const QVariantList scope { mainid, call.session.belongId };

    const QVariantMap sums = call.db.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(num), 0) AS pieces,"
                                                        " COALESCE(SUM(loss), 0) AS loss,"
                                                        " COALESCE(SUM(printed), 0) AS printed,"
                                                        " COALESCE(MAX(bundleno), 0) AS maxno")
            + kOfOrder,
        scope);
    const qint64 bundles = sums.value(QStringLiteral("n")).toLongLong();
    const qint64 printed = sums.value(QStringLiteral("printed")).toLongLong();

    const QJsonObject sheet = cutSheet(call.db, call.session.belongId, order);
    const QJsonObject data {
        { QStringLiteral("ordertabledata"), sheet.value(QStringLiteral("ordertabledata")) },
        { QStringLiteral("num"), order.value(QStringLiteral("num")).toString() },
        { QStringLiteral("content"), order.value(QStringLiteral("content")).toString() },
        { QStringLiteral("tabledatacut"), sheet.value(QStringLiteral("tabledatacut")) },
        { QStringLiteral("batch"), sheet.value(QStringLiteral("batch")) },
        { QStringLiteral("cutdate"), sheet.value(QStringLiteral("cutdate")) },
        { QStringLiteral("totalBundles"), bundles },
        { QStringLiteral("totalNum"), sums.value(QStringLiteral("pieces")).toLongLong() },
        { QStringLiteral("totalLoss"), sums.value(QStringLiteral("loss")).toDouble() },
        { QStringLiteral("printedCount"), printed },
        { QStringLiteral("unprintedCount"), bundles - printed },
        { QStringLiteral("maxBundle"), sums.value(QStringLiteral("maxno")).toLongLong() },
    };
    return ok(data);
}

// One bundle value sent as text (or a number): a whole number of at most
// nine digits, else -1.
qint64 wholeNumber(const QJsonValue &v)
{
    QString text = v.isDouble() ? QString::number(v.toDouble(), 'f', 0) : v.toString().trimmed();
    if (v.isDouble() && v.toDouble() != std::floor(v.toDouble()))
        return -1;
    if (text.isEmpty() || text.size() > 9)
        return -1;
    for (const QChar ch : text) {
        if (!ch.isDigit())
            return -1;
    }
    return text.toLongLong();
}

// One cutting: every bundle of it stored, or none. Bundles from the bundle
// dialogs carry numbers counted after the order's highest one; a bundle
// with "loss" (the single add) carries its own number.
QJsonObject addCutting(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单信息，请关闭裁床管理后重新打开"));
    const QJsonValue dataValue = call.body.value(QStringLiteral("data"));
    if (!dataValue.isArray() || dataValue.toArray().isEmpty())
        return refuse(QStringLiteral("没有要添加的扎"));
    const QJsonArray data = dataValue.toArray();
    checkListSize(data, kMaxCuttingBundles);
    requireCutRights(call);

    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));
    refuseIfLocked(order, { OrderLock::Order, OrderLock::Cutting }, LockedAction::AddBundle);

    const QVariantList scope { mainid, call.session.belongId };
    const qint64 highest = call.db.one(QStringLiteral("SELECT COALESCE(MAX(bundleno), 0) AS maxno") + kOfOrder, scope)
                               .value(QStringLiteral("maxno"))
                               .toLongLong();

    const QString operatorName
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();
    QSet<qint64> taken;
    QList<CutBundle> bundles;
    const QString cutId = newId();
    for (int i = 0; i < data.size(); ++i) {
        if (!data.at(i).isObject())
            return refuse(QStringLiteral("第%1扎的数据无效").arg(i + 1));
        const QJsonObject b = data.at(i).toObject();
        const qint64 given = wholeNumber(b.value(QStringLiteral("bundle")));
        if (given < 0)
            return refuse(QStringLiteral("第%1扎的扎号无效").arg(i + 1));
        const qint64 num = wholeNumber(b.value(QStringLiteral("num")));
        if (num < 1)
            return refuse(QStringLiteral("第%1扎的数量无效").arg(i + 1));
        CutBundle c;
        c.cutId = cutId;
        const bool single = b.contains(QStringLiteral("loss"));
        const qint64 number = single ? given : highest + given;
        if (number < 1 || number > std::numeric_limits<int>::max())
            return refuse(QStringLiteral("第%1扎的扎号无效").arg(i + 1));
        if (taken.contains(number))
            return refuse(QStringLiteral("扎号%1重复，请重排扎序号后再添加").arg(number));
        taken.insert(number);
        c.bundleNo = int(number);
        c.num = int(num);
        c.sequence = boundedText(b, QStringLiteral("sequence"), bounds::kBundleText);
        c.size = boundedText(b, QStringLiteral("size"), bounds::kBundleText);
        c.colour = boundedText(b, QStringLiteral("colour"), bounds::kBundleText);
        c.batch = boundedText(b, QStringLiteral("batch"), bounds::kBundleText);
        c.des = boundedText(b, QStringLiteral("des"));
        if (single) {
            const QJsonValue lossValue = b.value(QStringLiteral("loss"));
            const double loss = lossValue.isString() ? lossValue.toString().trimmed().toDouble() : lossValue.toDouble();
            if (!std::isfinite(loss) || loss < 0 || loss > double(num))
                return refuse(QStringLiteral("第%1扎的损耗无效：应在0到该扎数量之间").arg(i + 1));
            c.loss = loss;
        }
        // The operator is the caller, whatever the body names.
        c.work = operatorName;
        c.workid = call.session.userId;
        if (c.size.isEmpty())
            return refuse(QStringLiteral("第%1扎未填写尺码").arg(i + 1));
        bundles << c;
    }
    // A number already used in the order refuses the whole cutting.
    for (const CutBundle &c : bundles) {
        const QVariantMap hit
            = call.db.one(QStringLiteral("SELECT COUNT(*) AS n") + kOfOrder + QStringLiteral(" AND bundleno = ?"),
                scope + QVariantList { c.bundleNo });
        if (hit.value(QStringLiteral("n")).toLongLong() > 0)
            return refuse(QStringLiteral("扎号%1已存在，请重排扎序号后再添加").arg(c.bundleNo));
    }
    for (const CutBundle &c : bundles)
        insertCutBundle(call.db, call.session.belongId, mainid, c);
    return ok(QJsonValue(), QJsonObject { { QStringLiteral("count"), bundles.size() } });
}

} // namespace

QString insertCutBundle(Db &db, const QString &belongId, const QString &orderId, const CutBundle &b)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO bundles (_id, belong_id, mainid, cutid, bundleno, sequence, size, colour,"
                           " batch, num, loss, des, printed, work, workid, created_at)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { id, belongId, orderId, b.cutId, b.bundleNo, b.sequence, b.size, b.colour, b.batch, b.num, b.loss, b.des,
            b.printed ? 1 : 0, b.work, b.workid, b.createdAtSecs > 0 ? b.createdAtSecs : standin::nowSecs() });
    return id;
}

namespace {

// A bundle's record by position: its columns, and rowid after them in a
// list read in pieces.
enum BundleColumn {
    BId,
    BMainid,
    BBundleno,
    BSequence,
    BSize,
    BColour,
    BBatch,
    BNum,
    BLoss,
    BDes,
    BPrinted,
    BWork,
    BWorkid,
    BCreatedAt,
    BundleColumns
};
const char *const kBundleColumns[BundleColumns] = { "_id", "mainid", "bundleno", "sequence", "size", "colour", "batch",
    "num", "loss", "des", "printed", "work", "workid", "created_at" };

// The SELECT list of a record over the bundles as "b", then the row.
QString bundleColumnList()
{
    QStringList columns;
    for (const char *c : kBundleColumns)
        columns << QStringLiteral("b.") + QLatin1String(c);
    columns << QStringLiteral("b.rowid");
    return columns.join(QStringLiteral(", "));
}

// The order's style and number, the same in every record of a list: their
// JSON text written once.
struct OrderTexts
{
    QString style;
    QString orderNo;
    std::string styleJson;
    std::string orderNoJson;
    OrderTexts(const QString &s, const QString &no)
        : style(s)
        , orderNo(no)
    {
        appendJsonString(&styleJson, style);
        appendJsonString(&orderNoJson, orderNo);
    }
};

// The record's shape, one for the object and the text: keys in the order a
// QJsonObject keeps them.
template <typename Row, typename Out> void writeBundle(const Row &row, Out &out, const OrderTexts &order)
{
    out.copy("_id", BId);
    out.copy("batch", BBatch);
    out.decimal("bundle", row.integer(BBundleno));
    out.copy("colour", BColour);
    out.date("date", row.integer(BCreatedAt));
    out.copy("des", BDes);
    out.number("loss", row.real(BLoss));
    out.copy("mainid", BMainid);
    out.decimal("num", row.integer(BNum));
    out.json("orderid", order.orderNo, order.orderNoJson);
    out.boolean("printed", row.integer(BPrinted) != 0);
    out.copy("sequence", BSequence);
    out.copy("size", BSize);
    out.json("style", order.style, order.styleJson);
    out.copy("work", BWork);
    out.copy("workid", BWorkid);
}

// Appends the records of a statement's rows (bundleColumnList), a comma
// between them; how many.
int appendBundles(Db &db, const QString &sql, const QVariantList &values, const OrderTexts &order, std::string *out,
    qint64 *lastNumber = nullptr, qint64 *lastRow = nullptr)
{
    int read = 0;
    LocalDateText dates;
    db.forEachRow(sql, values, [&](const Db::RowView &view) {
        const StoredRow row { view };
        if (read > 0)
            out->push_back(',');
        TextOut record { &row, out, &dates };
        writeBundle(row, record, order);
        record.end();
        if (lastNumber) {
            *lastNumber = row.integer(BBundleno);
            *lastRow = row.integer(BundleColumns);
        }
        ++read;
    });
    return read;
}

} // namespace

QJsonObject cutBundleRecord(const QVariantMap &row, const QString &style, const QString &orderNo)
{
    QVariantList fields;
    fields.reserve(BundleColumns);
    for (const char *c : kBundleColumns)
        fields << row.value(QLatin1String(c));
    const VariantRow read { fields };
    ObjectOut out { read, QJsonObject() };
    writeBundle(read, out, OrderTexts(style, orderNo));
    return out.object;
}

std::function<int(Db &, std::string *)> bundlePieces(const QString &belongId, const QString &mainid,
    const QString &style, const QString &orderNo, const QString &filter, const QVariantList &values)
{
    // Named: a filter on a column of another index must not turn the walk
    // into a sort of every bundle it keeps, once per piece.
    const QString sql = QStringLiteral("SELECT ") + bundleColumnList()
        + QStringLiteral(" FROM bundles b INDEXED BY bundles_order_number"
                         " WHERE b.mainid = ? AND b.belong_id = ? AND b.deleted = 0")
        + filter
        + QStringLiteral(" AND (b.bundleno, b.rowid) > (?, ?) ORDER BY b.bundleno, b.rowid LIMIT %1").arg(kBundlePiece);
    struct Place
    {
        qint64 bundle = std::numeric_limits<qint64>::min();
        qint64 row = std::numeric_limits<qint64>::min();
        bool done = false;
    };
    auto place = std::make_shared<Place>();
    const QVariantList bound = QVariantList { mainid, belongId } + values;
    const auto order = std::make_shared<const OrderTexts>(style, orderNo);
    return [sql, bound, place, order](Db &db, std::string *out) {
        if (place->done)
            return 0;
        const int read = appendBundles(
            db, sql, QVariantList(bound) << place->bundle << place->row, *order, out, &place->bundle, &place->row);
        place->done = read < kBundlePiece;
        return read;
    };
}

std::function<int(Db &, std::string *)> chosenBundlePieces(
    const QStringList &rows, const QString &style, const QString &orderNo)
{
    const QString sql = QStringLiteral("SELECT ") + bundleColumnList()
        + QStringLiteral(" FROM bundles b WHERE b.rowid IN (SELECT value FROM json_each(?))"
                         " ORDER BY b.bundleno, b.rowid");
    auto at = std::make_shared<int>(0);
    const auto order = std::make_shared<const OrderTexts>(style, orderNo);
    return [sql, rows, at, order](Db &db, std::string *out) {
        const QStringList part = rows.mid(*at, int(kBundlePiece));
        *at += part.size();
        if (part.isEmpty())
            return 0;
        return appendBundles(
            db, sql, { QStringLiteral("[") + part.join(QLatin1Char(',')) + QLatin1Char(']') }, *order, out);
    };
}

QJsonObject cutSheet(Db &db, const QString &belongId, const QVariantMap &order)
{
    const QVariantList scope { order.value(QStringLiteral("_id")), belongId };
    // The count, the last cutting, the lays and the cutters in one walk over
    // the bundles (by lay and cutter, each pair with its first bundle): a
    // walk each read every bundle of a large order three times more.
    qint64 bundles = 0;
    QVariant last;
    QHash<QString, qint64> batchFirst;
    QHash<QString, qint64> cutterFirst;
    auto keepFirst = [](QHash<QString, qint64> *firsts, const QString &name, qint64 first) {
        if (name.isEmpty())
            return;
        const auto it = firsts->find(name);
        if (it == firsts->end())
            firsts->insert(name, first);
        else if (first < *it)
            *it = first;
    };
    for (const QVariantMap &p : db.query(QStringLiteral("SELECT batch, work, MIN(rowid) AS first, COUNT(*) AS n,"
                                                        " MAX(created_at) AS last")
                 + kOfOrder + QStringLiteral(" GROUP BY batch, work"),
             scope)) {
        bundles += p.value(QStringLiteral("n")).toLongLong();
        const QVariant pairLast = p.value(QStringLiteral("last"));
        if (last.isNull() || pairLast.toLongLong() > last.toLongLong())
            last = pairLast;
        const qint64 first = p.value(QStringLiteral("first")).toLongLong();
        keepFirst(&batchFirst, p.value(QStringLiteral("batch")).toString(), first);
        keepFirst(&cutterFirst, p.value(QStringLiteral("work")).toString(), first);
    }
    auto inOrder = [](const QHash<QString, qint64> &firsts) {
        QMap<qint64, QString> byFirst;
        for (auto it = firsts.cbegin(); it != firsts.cend(); ++it)
            byFirst.insert(it.value(), it.key());
        return byFirst.values();
    };

    // The cut table in the order's own shape: its sizes and colours first,
    // in its order, then any that were cut without being ordered.
    const QJsonArray orderTable
        = QJsonDocument::fromJson(order.value(QStringLiteral("ordertabledata")).toString().toUtf8()).array();
    QStringList sizes;
    QStringList colours;
    orderHeadings(orderTable, &sizes, &colours);
    const QList<QVariantMap> cells
        = db.query(QStringLiteral("SELECT colour, size, SUM(num) AS pieces, MIN(rowid) AS first") + kOfOrder
                + QStringLiteral(" GROUP BY colour, size ORDER BY first"),
            scope);
    QSet<QString> cutSizes;
    QSet<QString> cutColours;
    QHash<QString, qint64> pieces;
    for (const QVariantMap &c : cells) {
        const QString colour = c.value(QStringLiteral("colour")).toString();
        const QString size = c.value(QStringLiteral("size")).toString();
        cutSizes.insert(size);
        cutColours.insert(colour);
        pieces.insert(colour + QLatin1Char('\n') + size, c.value(QStringLiteral("pieces")).toLongLong());
        if (!sizes.contains(size))
            sizes << size;
        if (!colours.contains(colour))
            colours << colour;
    }
    QJsonArray cutTable;
    if (bundles > 0) {
        // Only what was cut: ordered sizes or colours without bundles stay out.
        QStringList shownSizes;
        for (const QString &s : sizes) {
            if (cutSizes.contains(s))
                shownSizes << s;
        }
        QStringList shownColours;
        for (const QString &c : colours) {
            if (cutColours.contains(c))
                shownColours << c;
        }
        QJsonArray heading { QStringLiteral("颜色/尺码") };
        for (const QString &s : shownSizes)
            heading.append(s);
        heading.append(kTotal);
        cutTable.append(heading);
        QVector<qint64> sizeTotals(shownSizes.size(), 0);
        qint64 all = 0;
        for (const QString &c : shownColours) {
            QJsonArray row { c };
            qint64 rowTotal = 0;
            for (int i = 0; i < shownSizes.size(); ++i) {
                const qint64 q = pieces.value(c + QLatin1Char('\n') + shownSizes.at(i));
                row.append(q);
                rowTotal += q;
                sizeTotals[i] += q;
            }
            row.append(rowTotal);
            all += rowTotal;
            cutTable.append(row);
        }
        QJsonArray totals { kTotal };
        for (qint64 t : sizeTotals)
            totals.append(t);
        totals.append(all);
        cutTable.append(totals);
    }

    // The lays cut so far and the cutters, each in the order of its first
    // bundle.
    const QStringList batches = inOrder(batchFirst);
    const QStringList cutters = inOrder(cutterFirst);
    return QJsonObject {
        { QStringLiteral("ordertabledata"), orderTable },
        { QStringLiteral("tabledatacut"), cutTable },
        { QStringLiteral("batch"), batches.join(QStringLiteral("、")) },
        { QStringLiteral("cutdate"), last.isNull() ? QString() : dateText(last.toLongLong()) },
        { QStringLiteral("cutwork"), cutters.join(QStringLiteral("、")) },
        { QStringLiteral("allcuttingnum"), QString::number(bundles) },
    };
}

QJsonObject orderWithCutSheet(Db &db, const QString &servedAt, const QString &belongId, const QVariantMap &order)
{
    QJsonObject record = orderRecord(db, servedAt, order);
    const QJsonObject sheet = cutSheet(db, belongId, order);
    for (const char *key : { "tabledatacut", "batch", "cutdate", "cutwork", "allcuttingnum" })
        record.insert(QLatin1String(key), sheet.value(QLatin1String(key)));
    return record;
}

Module cuttingModule()
{
    Module m;
    m.name = QStringLiteral("cutting");
    m.migrations = QStringList {
        // The orders module keeps the least of a bundle; the cutting record
        // adds the rest.
        QStringLiteral("ALTER TABLE bundles ADD COLUMN sequence TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN batch TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN loss REAL NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN des TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN work TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE bundles ADD COLUMN workid TEXT NOT NULL DEFAULT ''"),
        // Pages in bundle-number order.
        QStringLiteral("CREATE INDEX bundles_order_number ON bundles(mainid, belong_id, deleted, bundleno)"),
        // With each bundle's colour and size: a walk in number order that a
        // colour or size narrows (the bundle cards) passes the bundles it
        // leaves without reading their rows.
        QStringLiteral("DROP INDEX IF EXISTS bundles_order_number"),
        QStringLiteral(
            "CREATE INDEX bundles_order_number ON bundles(mainid, belong_id, deleted, bundleno, colour, size)"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getcuttinglist"), cuttingList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/getcuttingstats"), cuttingStats, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/addcutting"), addCutting, Access::Session);
    };
    return m;
}

} // namespace standin
