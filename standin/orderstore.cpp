/*
 * Stores orders, bundles and registrations, and turns stored orders into the records the client
 * reads. A record is built in one pass: orderPage puts the caller's condition into the page
 * statement, which picks the orders and sums their cutting and registration figures, and recordOf
 * turns each resulting row into JSON, deriving the print, progress and settlement states.
 * orderRecord takes the same path for a single order, so lists and single records agree. The
 * insert functions make the ids themselves and return them, and the field tables below drive both
 * writing and reading of an order.
 */
#include "orderstore.h"

#include "clock.h"
#include "input.h"
#include "money.h"
#include "pictureaddress.h"

#include "security.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

// Each name in these three tables is both the JSON key and the column of orders, so a name added
// here needs a column of the same name. The text fields differ: kOrderTextFields maps key to
// column, as "desc" is kept in "remark".
const char *const kArrayFields[] = { "ordertabledata", "bcpgy", "cpgf", "cpgy" };
const char *const kIntFields[] = { "allzgynum", "otherzgynum" };
const char *const kFlags[] = { "lockorder", "lockcutting", "lockregister", "stopregister", "completed" };

QJsonArray array(const QVariant &stored)
{
    // Text that isn't a JSON array, an empty one included, gives an empty array rather than an
    // error, so a record always carries a list under these keys.
    return QJsonDocument::fromJson(stored.toString().toUtf8()).array();
}

bool priceAboveZero(const QJsonValue &v)
{
    return parseMoney(v, money::kStored) > 0;
}

} // namespace

// Decides from the way the process is measured, then from its per-size prices, and from the single
// price only when there are none of those. recordOf asks this for the processes of an order to set
// "hasprice".
bool processHasPrice(const QJsonObject &process)
{
    // Only piece-rate processes need a price here; with any other measure, or none, the process
    // counts as priced.
    if (process.value(QStringLiteral("measure")).toString() != QStringLiteral("计件方式"))
        return true;
    const QJsonArray groups = process.value(QStringLiteral("multiprices")).toArray();
    // The single price matters only without per-size prices. With sizes at 1.2 and 0 the process
    // is unpriced, even if "price" itself is 3.
    if (groups.isEmpty())
        return priceAboveZero(process.value(QStringLiteral("price")));
    for (const QJsonValue &g : groups) {
        if (!priceAboveZero(g.toObject().value(QStringLiteral("price"))))
            return false;
    }
    return true;
}

// Builds the column list and the value list side by side, so each column added needs its value at
// the same position. Only constant names are joined into the statement; what the client sent is
// bound. No check is made here for a number already taken or for the caller's rights: createOrder
// does that before calling.
QString insertOrder(Db &db, const QString &belongId, const QJsonObject &record, qint64 createdAtSecs)
{
    QStringList columns { QStringLiteral("_id"), QStringLiteral("belong_id"), QStringLiteral("created_at") };
    const QString id = newId();
    QVariantList values { id, belongId, createdAtSecs > 0 ? createdAtSecs : standin::nowSecs() };
    for (const OrderTextField &f : kOrderTextFields) {
        columns << QLatin1String(f.column);
        values << jsonText(record.value(QLatin1String(f.key)));
    }
    // A missing key or a value that isn't an array is stored as "[]". The page statement runs
    // SQLite's JSON functions on the process lists, and those fail on malformed text.
    for (const char *key : kArrayFields) {
        columns << QLatin1String(key);
        values << QString::fromUtf8(
            QJsonDocument(record.value(QLatin1String(key)).toArray()).toJson(QJsonDocument::Compact));
    }
    for (const char *key : kIntFields) {
        columns << QLatin1String(key);
        // Anything but a JSON number becomes 0, and a fraction is cut off: 3.7 is stored as 3.
        values << static_cast<qint64>(record.value(QLatin1String(key)).toDouble());
    }
    for (const char *key : kFlags) {
        columns << QLatin1String(key);
        // Only a JSON true sets a flag; a number 1 or a text "true" is stored as 0.
        values << (record.value(QLatin1String(key)).toBool() ? 1 : 0);
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO orders (%1) VALUES (%2)")
                .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        values);
    return id;
}

QVariantMap findOrder(Db &db, const QString &belongId, const QString &orderId)
{
    return db.one(
        QStringLiteral("SELECT * FROM orders WHERE _id = ? AND belong_id = ? AND deleted = 0"), { orderId, belongId });
}

namespace {

// A page of orders with everything its records need: the factory's name,
// the cutting and registration figures, and the name of the last process
// (the last of cpgy, else of cpgf, else of bcpgy), whose registrations count
// as finished pieces. The registration figures come from the sums kept per
// order and process (registration_sums), not from the registrations. The page is chosen first, from the index alone where
// the filter allows, so the figures are summed for its orders only.
const QString kPageSql = QStringLiteral(
    "WITH page AS MATERIALIZED ("
    " SELECT o.*, o.rowid AS page_rowid,"
    "  CASE WHEN json_array_length(o.cpgy) > 0 THEN COALESCE(json_extract(o.cpgy, '$[#-1].zgyname'), '')"
    "   WHEN json_array_length(o.cpgf) > 0 THEN COALESCE(json_extract(o.cpgf, '$[#-1].zgyname'), '')"
    "   WHEN json_array_length(o.bcpgy) > 0 THEN COALESCE(json_extract(o.bcpgy, '$[#-1].zgyname'), '')"
    "  END AS last_process"
    " FROM orders o WHERE o.rowid IN ("
    "  SELECT o.rowid FROM orders o WHERE %1 ORDER BY o.created_at DESC, o.rowid DESC LIMIT ? OFFSET ?)),"
    "cut AS ("
    " SELECT b.mainid, SUM(b.num) AS pieces, COUNT(DISTINCT b.cutid) AS cuts, COUNT(*) AS bundles,"
    "  SUM(b.printed) AS printed"
    " FROM page p CROSS JOIN bundles b ON b.mainid = p._id AND +b.belong_id = p.belong_id AND b.deleted = 0"
    " GROUP BY b.mainid),"
    "reg AS ("
    " SELECT s.mainid, SUM(s.n) AS n, SUM(s.settled) AS settled,"
    "  SUM(CASE WHEN s.zgyname = p.last_process THEN s.num ELSE 0 END) AS finished"
    " FROM page p CROSS JOIN registration_sums s ON s.mainid = p._id AND s.belong_id = p.belong_id"
    " GROUP BY s.mainid) "
    "SELECT p.*, f.name AS belong_name,"
    " COALESCE(cut.pieces, 0) AS cut_pieces, COALESCE(cut.cuts, 0) AS cut_cuts,"
    " COALESCE(cut.bundles, 0) AS cut_bundles, COALESCE(cut.printed, 0) AS cut_printed,"
    " COALESCE(reg.n, 0) AS reg_n, COALESCE(reg.settled, 0) AS reg_settled, COALESCE(reg.finished, 0) AS reg_finished "
    "FROM page p LEFT JOIN factories f ON f._id = p.belong_id"
    " LEFT JOIN cut ON cut.mainid = p._id LEFT JOIN reg ON reg.mainid = p._id "
    "ORDER BY p.created_at DESC, p.page_rowid DESC");

// Expects a row of kPageSql, not a plain row of orders: the cut_ and reg_ figures exist only
// there, and without them the states would silently be worked out from zeros.
QJsonObject recordOf(const QVariantMap &row, const QString &servedAt)
{
    QJsonObject o;
    o.insert(QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString());
    o.insert(QStringLiteral("belong_id"), row.value(QStringLiteral("belong_id")).toString());
    for (const OrderTextField &f : kOrderTextFields)
        o.insert(QLatin1String(f.key), row.value(QLatin1String(f.column)).toString());
    // Replaces the stored logo, which the text fields loop has just inserted, with the address to
    // show to this caller, so it has to come after that loop.
    o.insert(QStringLiteral("logo"), shownPictureAddress(row.value(QStringLiteral("logo")).toString(), servedAt));
    for (const char *key : kArrayFields)
        o.insert(QLatin1String(key), array(row.value(QLatin1String(key))));
    for (const char *key : kIntFields)
        o.insert(QLatin1String(key), row.value(QLatin1String(key)).toLongLong());
    for (const char *key : kFlags)
        o.insert(QLatin1String(key), row.value(QLatin1String(key)).toLongLong() != 0);
    o.insert(QStringLiteral("belong_name"), row.value(QStringLiteral("belong_name")).toString());
    // The stored seconds are shown in the server's local time zone.
    o.insert(QStringLiteral("time"),
        QDateTime::fromSecsSinceEpoch(row.value(QStringLiteral("created_at")).toLongLong())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    for (const char *key : { "fabricmoney", "accessorymoney", "liningmoney" })
        o.insert(QLatin1String(key), QString());

    // Cutting: pieces cut, number of cuttings, labels printed.
    const qint64 actual = row.value(QStringLiteral("cut_pieces")).toLongLong();
    const qint64 bundles = row.value(QStringLiteral("cut_bundles")).toLongLong();
    const qint64 printed = row.value(QStringLiteral("cut_printed")).toLongLong();
    o.insert(QStringLiteral("actualnum"), actual);
    o.insert(QStringLiteral("batch"), row.value(QStringLiteral("cut_cuts")).toLongLong());
    // The counts compare labels with bundles: of 10 bundles, 0 printed gives the first state, 10
    // the second and 4 the third. An order without bundles counts as not printed.
    o.insert(QStringLiteral("printstatus"),
        bundles == 0 || printed == 0 ? QStringLiteral("未打印")
            : printed >= bundles     ? QStringLiteral("已打印")
                                     : QStringLiteral("部分打印"));

    // Processes, in the order the client lists them.
    bool any = false;
    // Stays true for an order without processes, so "hasprice" says something only together with
    // "hasgy". One unpriced process makes it false for the whole order.
    bool priced = true;
    for (const char *key : { "bcpgy", "cpgf", "cpgy" }) {
        for (const QJsonValue &p : o.value(QLatin1String(key)).toArray()) {
            any = true;
            if (priced && !processHasPrice(p.toObject()))
                priced = false;
        }
    }
    o.insert(QStringLiteral("hasgy"), any);
    o.insert(QStringLiteral("hasprice"), priced);

    // Finished pieces: what the last process has registered.
    const qint64 finished = row.value(QStringLiteral("reg_finished")).toLongLong();
    o.insert(QStringLiteral("lastzgynum"), finished);
    // The ordered quantity is stored as text. If it is empty or not a whole number it reads as 0,
    // and the pieces cut serve as the base instead.
    const qint64 needed = row.value(QStringLiteral("num")).toString().trimmed().toLongLong();
    const qint64 base = needed > 0 ? needed : actual;
    // A completed order is done, whatever was registered: completion promises 100 %.
    const bool completed = row.value(QStringLiteral("completed")).toLongLong() != 0;
    // Multiplied before dividing, as whole-number division would otherwise drop the fraction: 100
    // finished of 300 gives 10000 / 300 = 33. 350 of 300 gives 116, held at 100. With neither a
    // quantity nor pieces cut the base is 0 and the division is skipped.
    o.insert(QStringLiteral("progress"),
        completed    ? 100
            : base > 0 ? static_cast<int>(qBound<qint64>(0, finished * 100 / base, 100))
                       : 0);

    const qint64 n = row.value(QStringLiteral("reg_n")).toLongLong();
    const qint64 settled = row.value(QStringLiteral("reg_settled")).toLongLong();
    o.insert(QStringLiteral("settlestatus"),
        n == 0 || settled == 0 ? QStringLiteral("未结算")
            : settled >= n     ? QStringLiteral("已结算")
                               : QStringLiteral("部分结算"));
    // Needs at least one registration, since 0 settled of 0 would otherwise pass as settled.
    o.insert(QStringLiteral("settled"), n > 0 && settled >= n);
    return o;
}

} // namespace

// The condition is pasted into the statement as text, so it must be fixed wording with a "?" for
// each value and columns named through "o". It has to exclude deleted orders itself, as nothing
// else in the statement does.
QJsonArray orderPage(
    Db &db, const QString &servedAt, const QString &where, const QVariantList &values, qint64 limit, qint64 offset)
{
    QJsonArray data;
    // Limit and offset are bound last because their marks follow the condition in the statement.
    const QList<QVariantMap> rows = db.query(kPageSql.arg(where), values + QVariantList { limit, offset });
    for (const QVariantMap &row : rows)
        data.append(recordOf(row, servedAt));
    return data;
}

// Uses only the _id and belong_id of the row and reads the order again, so a row fetched before an
// update still gives the current record. A deleted order is found too, as the condition doesn't
// test for it; an order no longer in the table gives an empty object.
QJsonObject orderRecord(Db &db, const QString &servedAt, const QVariantMap &row)
{
    const QJsonArray one = orderPage(db, servedAt, QStringLiteral("o._id = ? AND o.belong_id = ?"),
        { row.value(QStringLiteral("_id")), row.value(QStringLiteral("belong_id")) }, 1);
    return one.isEmpty() ? QJsonObject() : one.first().toObject();
}

// belongId must be the order's own factory, or the page statement leaves the bundle out of the
// order's cutting figures. Bundles sharing a cutId count as one cutting. Unlike in insertOrder, a
// time of 0 is stored as it is.
QString insertBundle(Db &db, const QString &belongId, const QString &orderId, const QString &cutId, int bundleNo,
    const QString &colour, const QString &size, int num, bool printed, qint64 createdAtSecs)
{
    const QString id = newId();
    db.exec(QStringLiteral("INSERT INTO bundles (_id, belong_id, mainid, cutid, bundleno, colour, size, num, printed,"
                           " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { id, belongId, orderId, cutId, bundleNo, colour, size, num, printed ? 1 : 0, createdAtSecs });
    return id;
}

// process has to match the name in the order's process list exactly to be counted as that process.
// An empty bundleId is stored as NULL, which marks a registration for the whole order.
QString insertRegistration(Db &db, const QString &belongId, const QString &orderId, const QString &bundleId,
    const QString &process, const QString &userId, int num, const QString &price, qint64 createdAtSecs, bool settled)
{
    const QString id = newId();
    // The marks are numbered because the bundle's id is used twice, once as a value and once to
    // look up its number. The bundle must therefore be stored first; without one, bundleno is
    // NULL.
    db.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num, price,"
                           " created_at, settled, bundleno) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                           " (SELECT bundleno FROM bundles WHERE _id = ?4))"),
        { id, belongId, orderId, bundleId.isEmpty() ? QVariant() : QVariant(bundleId), process, userId, num, price,
            createdAtSecs, settled ? 1 : 0 });
    return id;
}

} // namespace standin
