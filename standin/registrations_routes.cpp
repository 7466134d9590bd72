// Piece-work registrations of the caller's factory: the paged list, the
// search with its syntax and the deletion. Every statement is scoped to the
// session's factory; the body never names it.

#include "clock.h"
#include "input.h"
#include "jsontext.h"
#include "lockrefusal.h"
#include "modules.h"
#include "money.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "recordtext.h"
#include "registrationstore.h"
#include "rights.h"
#include "textsearch.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace standin {

namespace {

constexpr qint64 kMaxPage = 500;
// Found rows a search's page sorts at once rather than walking the
// factory's registrations newest first.
constexpr qint64 kSortedAtOnce = 5000;

qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

const QString kWorkerName = QStringLiteral("COALESCE(NULLIF(r.work, ''), u.name, '')");
const QString kScope = QStringLiteral(" WHERE r.belong_id = ? AND r.deleted = 0 AND o.deleted = 0");
const QString kNewestFirst = QStringLiteral(" ORDER BY r.created_at DESC, r.rowid DESC LIMIT ? OFFSET ?");

QJsonArray records(const QList<QVariantMap> &rows, const QString &servedAt)
{
    QJsonArray data;
    for (const QVariantMap &row : rows)
        data.append(registrationRecord(row, servedAt));
    return data;
}

void pageArgs(const QJsonObject &body, qint64 *limit, qint64 *offset)
{
    *limit = qBound<qint64>(1, intArg(body, QStringLiteral("limit"), 20), kMaxPage);
    *offset = qBound<qint64>(0, intArg(body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());
}

QJsonObject listRegistrations(Call &call)
{
    qint64 limit = 0;
    qint64 offset = 0;
    pageArgs(call.body, &limit, &offset);
    const QVariantList scope { call.session.belongId };
    const qint64 allCount
        = call.db
              .scalar(QStringLiteral("SELECT COUNT(*) FROM registrations r JOIN orders o ON o._id = r.mainid") + kScope,
                  scope)
              .toLongLong();
    const QList<QVariantMap> rows
        = call.db.query(registrationSelect() + kScope + kNewestFirst, scope + QVariantList { limit, offset });
    return ok(records(rows, servedAt(call.header)),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("SUCCESS") }, { QStringLiteral("allCount"), allCount },
            { QStringLiteral("limit"), limit }, { QStringLiteral("offset"), offset } });
}

// Blank-separated terms, all of which must hold:
//   "yyyy-MM-dd@yyyy-MM-dd"  registered on one of those days (both included)
//   "@5"                     registrations of bundle 5
//   "yyyy-MM-dd", "yyyy-MM"  registered on that day, in that month
//   any other word           in the style, worker, order number or process
QJsonObject searchRegistrations(Call &call)
{
    // A word takes any value a registration's searched fields hold, a
    // process name of its longest included (a quick search sends it whole).
    const QStringList terms
        = searchTerms(textArg(call.body, QStringLiteral("keywords")).replace(QChar(0x3000), QLatin1Char(' ')));
    qint64 limit = 0;
    qint64 offset = 0;
    pageArgs(call.body, &limit, &offset);

    static const QRegularExpression range(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})@(\\d{4}-\\d{2}-\\d{2})$"));
    static const QRegularExpression bundle(QStringLiteral("^@(.*)$"));
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression month(QStringLiteral("^\\d{4}-\\d{2}$"));
    const QString dayFormat = QStringLiteral("yyyy-MM-dd");

    QString where; // after the factory's scope
    QVariantList values { call.session.belongId };
    auto between = [&](const QDate &from, const QDate &toIncluded) {
        where += QStringLiteral(" AND r.created_at >= ? AND r.created_at < ?");
        values << startOf(from) << startOf(toIncluded.addDays(1));
    };
    // A word given twice narrows nothing more.
    QSet<QString> seen;
    QString narrowing; // the text index's query of the word that narrows best
    QString narrowingWord;
    QStringList shortWords; // the words of one or two letters (no blank in any)
    for (const QString &term : terms) {
        if (seen.contains(term))
            continue;
        seen.insert(term);
        if (const QRegularExpressionMatch m = range.match(term); m.hasMatch()) {
            QDate from = QDate::fromString(m.captured(1), dayFormat);
            QDate to = QDate::fromString(m.captured(2), dayFormat);
            if (!from.isValid() || !to.isValid())
                return refuse(QStringLiteral("日期格式不正确：%1").arg(term));
            if (to < from)
                std::swap(from, to);
            between(from, to);
        } else if (const QRegularExpressionMatch b = bundle.match(term); b.hasMatch()) {
            bool isNumber = false;
            const qint64 no = b.captured(1).toLongLong(&isNumber);
            if (!isNumber || no < 0)
                return refuse(QStringLiteral("扎号应为数字，如 @5"));
            where += QStringLiteral(" AND b.bundleno = ?");
            values << no;
        } else if (day.match(term).hasMatch()) {
            const QDate d = QDate::fromString(term, dayFormat);
            if (!d.isValid())
                return refuse(QStringLiteral("日期格式不正确：%1").arg(term));
            between(d, d);
        } else if (month.match(term).hasMatch()) {
            const QDate first = QDate::fromString(term + QStringLiteral("-01"), dayFormat);
            if (!first.isValid())
                return refuse(QStringLiteral("日期格式不正确：%1").arg(term));
            between(first, first.addMonths(1).addDays(-1));
        } else if (term.toUcs4().size() <= 2) {
            shortWords << term;
        } else {
            where += QStringLiteral(" AND (has_text(o.style, ?) OR has_text(") + kWorkerName
                + QStringLiteral(", ?) OR has_text(o.id, ?) OR has_text(r.zgyname, ?))");
            values << term << term << term << term;
            // The word of the most pieces narrows best.
            const QString pieces = trigramQuery(term);
            if (pieces.count(QLatin1Char('"')) > narrowing.count(QLatin1Char('"'))) {
                narrowing = pieces;
                narrowingWord = term;
            }
        }
    }
    // Words of one or two letters, which no index narrows, are all looked
    // for in one read of each row's values (a has_text per word and value
    // read them again for every word: 249 one-letter words ran past the
    // time limit on one order of 100,000 registrations).
    if (!shortWords.isEmpty()) {
        where += QStringLiteral(" AND has_all_words(?, o.style, ") + kWorkerName + QStringLiteral(", o.id, r.zgyname)");
        values << shortWords.join(QLatin1Char(' '));
    }
    // One word of three letters or more first narrows the rows through the
    // text indexes (the registrations' own texts, the orders', the workers'
    // names, few); has_text decides every word on those rows. Narrowing by
    // every word cost more than it saved where each one matched many rows.
    if (!narrowing.isEmpty()) {
        where += QStringLiteral(
            " AND r.rowid IN (SELECT rowid FROM registrations_text WHERE registrations_text MATCH ?"
            " UNION ALL SELECT x.rowid FROM registrations x WHERE x.mainid IN (SELECT t._id FROM orders t"
            "  WHERE t.belong_id = ? AND t.rowid IN (SELECT rowid FROM orders_text WHERE orders_text MATCH ?))"
            " UNION ALL SELECT x.rowid FROM registrations x WHERE x.belong_id = ? AND x.userid IN"
            "  (SELECT _id FROM users WHERE belong_id = ? AND has_text(name, ?)))");
        values << narrowing << call.session.belongId << narrowing << call.session.belongId << call.session.belongId
               << narrowingWord;
    }
    const QString from = QStringLiteral(" FROM registrations r JOIN orders o ON o._id = r.mainid"
                                        " LEFT JOIN bundles b ON b._id = r.bundle_id"
                                        " LEFT JOIN users u ON u._id = r.userid");
    // "+" keeps the factory's index out of the way of the rows the text index
    // found: the totals walk those alone. So does the page while they are
    // few (sorted at once); where they are many, it walks the factory's
    // newest first and stops at the page's end.
    const QString narrowed = QStringLiteral(" WHERE +r.belong_id = ? AND +r.deleted = 0 AND o.deleted = 0") + where;
    const QVariantMap totals = call.db.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(r.num), 0) AS pieces,"
                                                          " COALESCE(SUM(")
            + registrationCentsSql() + QStringLiteral("), 0) AS cents") + from
            + (narrowing.isEmpty() ? kScope + where : narrowed),
        values);
    const qint64 found = totals.value(QStringLiteral("n")).toLongLong();
    const QList<QVariantMap> rows = found == 0
        ? QList<QVariantMap>()
        : call.db.query(registrationSelect()
                + (narrowing.isEmpty() || found > kSortedAtOnce ? kScope + where : narrowed) + kNewestFirst,
            values + QVariantList { limit, offset });
    return ok(records(rows, servedAt(call.header)),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("SEARCH") },
            { QStringLiteral("allCount"), totals.value(QStringLiteral("n")).toLongLong() },
            { QStringLiteral("limit"), limit }, { QStringLiteral("offset"), offset },
            { QStringLiteral("allnum"), totals.value(QStringLiteral("pieces")).toLongLong() },
            { QStringLiteral("allprice"), centsNumber(totals.value(QStringLiteral("cents")).toLongLong()) } });
}

// The registrations of one order, a page at a time, for the order's own list:
// a keyword over the process, worker, batch, bundle, size, colour and remark,
// or the combined search keys (each narrows the result); the sort from a
// fixed list of fields; the totals of the whole result and the order's
// quantity, size ratio, cut pieces, bundle count and cutting progress.
QJsonObject orderRegistrationsPaged(Call &call)
{
    constexpr qint64 kMaxOrderPage = 3000;
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 100), kMaxOrderPage);
    const qint64 offset
        = qBound<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0), std::numeric_limits<int>::max());

    static const QHash<QString, QString> sortColumns {
        { QStringLiteral("date"), QStringLiteral("r.created_at") },
        { QStringLiteral("work"), kWorkerName },
        { QStringLiteral("bundle"), QStringLiteral("b.bundleno") },
        { QStringLiteral("zgyname"), QStringLiteral("r.zgyname") },
    };
    const QString sortColumn
        = sortColumns.value(boundedText(call.body, QStringLiteral("sortField"), 20), QStringLiteral("r.created_at"));
    const QString direction = boundedText(call.body, QStringLiteral("sortOrder"), 10) == QLatin1String("asc")
        ? QStringLiteral("ASC")
        : QStringLiteral("DESC");

    const QVariantMap order = call.db.one(QStringLiteral("SELECT num, content FROM orders"
                                                         " WHERE _id = ? AND belong_id = ? AND deleted = 0"),
        { mainid, call.session.belongId });
    if (order.isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));

    const QString batchExpr = QStringLiteral("COALESCE(b.batch, r.batch)");
    // Whether a filter reads the bundle or the worker: without one, the
    // totals leave both joins out (they were two lookups per registration).
    bool joined = false;
    // The order's registrations through its own index (registrations_order_page),
    // never by walking every registration of the factory.
    QString where = QStringLiteral(" WHERE r.mainid = ? AND r.deleted = 0 AND r.belong_id = ?");
    QVariantList values { mainid, call.session.belongId };
    auto like = [&](const QString &expr, const QString &text) {
        where += QStringLiteral(" AND has_text(") + expr + QStringLiteral(", ?)");
        values << text;
        joined = joined || !expr.startsWith(QLatin1String("r."));
    };
    const QString keyword = boundedText(call.body, QStringLiteral("keyword"), bounds::kSearchTerm).trimmed();
    if (!keyword.isEmpty()) {
        joined = true;
        where += QStringLiteral(" AND (has_text(r.zgyname, ?) OR has_text(") + kWorkerName
            + QStringLiteral(", ?) OR has_text(") + batchExpr
            + QStringLiteral(", ?) OR CAST(b.bundleno AS TEXT) = ? OR has_text(b.size, ?)"
                             " OR has_text(b.colour, ?) OR has_text(r.remark, ?))");
        values << keyword << keyword << keyword << keyword << keyword << keyword << keyword;
    }
    auto field
        = [&](const char *key) { return boundedText(call.body, QLatin1String(key), bounds::kSearchTerm).trimmed(); };
    if (const QString v = field("searchZgyname"); !v.isEmpty())
        like(QStringLiteral("r.zgyname"), v);
    if (const QString v = field("searchBatch"); !v.isEmpty())
        like(batchExpr, v);
    if (const QString v = field("searchWork"); !v.isEmpty())
        like(kWorkerName, v);
    if (const QString v = field("searchBundle"); !v.isEmpty()) {
        joined = true;
        where += QStringLiteral(" AND CAST(b.bundleno AS TEXT) = ?");
        values << v;
    }
    if (const QString v = field("searchSize"); !v.isEmpty())
        like(QStringLiteral("b.size"), v);
    if (const QString v = field("searchColour"); !v.isEmpty())
        like(QStringLiteral("b.colour"), v);
    if (const QString v = field("searchPrice"); !v.isEmpty()) {
        const qint64 micros = parseMoney(call.body.value(QStringLiteral("searchPrice")), money::kStored);
        if (micros < 0)
            return refuse(QStringLiteral("单价应为数字"));
        where += QStringLiteral(" AND money_micros(r.price) = ?");
        values << micros;
    }
    const QString dayFormat = QStringLiteral("yyyy-MM-dd");
    if (const QString v = field("searchDateStart"); !v.isEmpty()) {
        const QDate d = QDate::fromString(v, dayFormat);
        if (!d.isValid())
            return refuse(QStringLiteral("日期格式不正确：%1").arg(v));
        where += QStringLiteral(" AND r.created_at >= ?");
        values << startOf(d);
    }
    if (const QString v = field("searchDateEnd"); !v.isEmpty()) {
        const QDate d = QDate::fromString(v, dayFormat);
        if (!d.isValid())
            return refuse(QStringLiteral("日期格式不正确：%1").arg(v));
        where += QStringLiteral(" AND r.created_at < ?");
        values << startOf(d.addDays(1));
    }

    // The order was found above: every registration of it joins one order
    // row, so the walks below leave the orders table out.
    const QString joins = joined
        ? QStringLiteral(" LEFT JOIN bundles b ON b._id = r.bundle_id LEFT JOIN users u ON u._id = r.userid")
        : QString();
    const QString totalsSql = QStringLiteral("COUNT(*) AS n, COALESCE(SUM(r.num), 0) AS pieces, COALESCE(SUM(")
        + registrationCentsSql() + QStringLiteral("), 0) AS cents");
    // The page in two steps: which rows, by their sort key and row number
    // alone (a sort the index does not give holds those, never whole
    // records), then the records of those rows in that order.
    const bool keyJoined = sortColumn.startsWith(QLatin1String("b.")) || sortColumn == kWorkerName;
    const QString keyJoins = joined || !keyJoined ? joins
        : sortColumn == kWorkerName               ? QStringLiteral(" LEFT JOIN users u ON u._id = r.userid")
                                                  : QStringLiteral(" LEFT JOIN bundles b ON b._id = r.bundle_id");
    // Unfiltered, the totals come from the order's index alone; a filter
    // reads every row of the order, and so does a sort that is not by day:
    // then the page's own walk counts the totals too (over all the rows it
    // found, before its sort takes the page), one read of each row, not two.
    const bool filtered = values.size() > 2 || where.contains(QLatin1String(" AND 0"));
    const bool countedOnTheWay = filtered && sortColumn != QLatin1String("r.created_at");
    QVariantMap totals;
    if (!countedOnTheWay) {
        totals = call.db.one(
            QStringLiteral("SELECT ") + totalsSql + QStringLiteral(" FROM registrations r") + joins + where, values);
    }
    QByteArray picked;
    call.db.forEach(QStringLiteral("SELECT r.rowid AS id")
            + (countedOnTheWay ? QStringLiteral(", COUNT(*) OVER () AS n, SUM(r.num) OVER () AS pieces, SUM(")
                        + registrationCentsSql() + QStringLiteral(") OVER () AS cents")
                               : QString())
            + QStringLiteral(" FROM registrations r") + keyJoins + where + QStringLiteral(" ORDER BY ") + sortColumn
            + QLatin1Char(' ') + direction + QStringLiteral(", r.created_at DESC, r.rowid DESC LIMIT ? OFFSET ?"),
        values + QVariantList { limit, offset }, [&](const QVariantMap &row) {
            if (picked.isEmpty() && countedOnTheWay)
                totals = row;
            picked += (picked.isEmpty() ? '[' : ',') + QByteArray::number(row.value(QStringLiteral("id")).toLongLong());
        });
    // A page past the end found no row to count on.
    if (totals.isEmpty()) {
        totals = call.db.one(
            QStringLiteral("SELECT ") + totalsSql + QStringLiteral(" FROM registrations r") + joins + where, values);
    }
    const QList<QVariantMap> rows = picked.isEmpty()
        ? QList<QVariantMap>()
        : call.db.query(
            registrationSelect() + QStringLiteral(" JOIN json_each(?) p ON r.rowid = p.value ORDER BY p.key"),
            { QString::fromLatin1(picked + ']') });
    const QVariantMap cut
        = call.db.one(QStringLiteral("SELECT COUNT(*) AS bundles, COALESCE(SUM(num), 0) AS pieces"
                                     " FROM bundles WHERE mainid = ? AND belong_id = ? AND deleted = 0"),
            { mainid, call.session.belongId });
    const qint64 cutPieces = cut.value(QStringLiteral("pieces")).toLongLong();
    // The order's progress as its list row shows it (finished pieces against
    // the pieces to make), not how much of it is cut.
    const QJsonArray listed = orderPage(call.db, servedAt(call.header), QStringLiteral("o._id = ? AND o.belong_id = ?"),
        { mainid, call.session.belongId }, 1);
    const qint64 progress = listed.isEmpty() ? 0 : listed.first().toObject().value(QStringLiteral("progress")).toInt();
    return ok(records(rows, servedAt(call.header)),
        QJsonObject {
            { QStringLiteral("total"), totals.value(QStringLiteral("n")).toLongLong() },
            { QStringLiteral("limit"), limit },
            { QStringLiteral("offset"), offset },
            { QStringLiteral("sumTotalNum"), totals.value(QStringLiteral("pieces")).toLongLong() },
            { QStringLiteral("sumTotalIncome"), centsNumber(totals.value(QStringLiteral("cents")).toLongLong()) },
            { QStringLiteral("num"), order.value(QStringLiteral("num")).toString() },
            { QStringLiteral("content"), order.value(QStringLiteral("content")).toString() },
            { QStringLiteral("allcuttingnum"), QString::number(cut.value(QStringLiteral("bundles")).toLongLong()) },
            { QStringLiteral("actualnum"), cutPieces },
            { QStringLiteral("progress"), progress },
        });
}

// "允许编辑修改登记", as the route table asks it.
bool mayChangeRegistrations(Db &db, const QString &userId)
{
    return rightsOf(db, userId).editRegister;
}

// A settled registration has been paid and stays; a locked order keeps its
// registrations as they are.
QJsonObject removeRegistration(Call &call)
{
    const QString id = textArg(call.body, QStringLiteral("_id")).trimmed();
    if (id.isEmpty() || id.size() > 64)
        return refuse(QStringLiteral("缺少要删除的登记"));
    if (!mayChangeRegistrations(call.db, call.session.userId))
        return refuse(QStringLiteral("没有删除登记的权限，请联系管理员"));
    const QVariantMap row = call.db.one(QStringLiteral("SELECT r.settled, o.lockorder, o.lockregister"
                                                       " FROM registrations r JOIN orders o ON o._id = r.mainid"
                                                       " WHERE r._id = ? AND r.belong_id = ? AND r.deleted = 0"
                                                       " AND o.deleted = 0"),
        { id, call.session.belongId });
    if (row.isEmpty())
        return refuse(QStringLiteral("登记不存在或已被删除"));
    // The locks first: lifting those a refusal names leaves no lock refusal behind.
    refuseIfLocked(row, { OrderLock::Order, OrderLock::Registration }, LockedAction::RemoveRegistration);
    if (row.value(QStringLiteral("settled")).toLongLong() != 0)
        return refuse(QStringLiteral("该登记已结算，不能删除"));
    call.db.exec(QStringLiteral("UPDATE registrations SET deleted = 1, deleted_at = ?,"
                                " deleted_by = COALESCE((SELECT name FROM users WHERE _id = ?), '')"
                                " WHERE _id = ? AND belong_id = ?"),
        { standin::nowSecs(), call.session.userId, id, call.session.belongId });
    return ok();
}

// What a record is made of, by position: the names registrationSelect's
// rows give them, and what a list read by position selects for each.
enum Field {
    FId, FMainid, FOrderno, FOrderstyle, FBatch, FBundlebatch, FBundleId, FBundleno, FBundlesize, FBundlecolour,
    FZgyname, FGyname, FMeasure, FBundletype, FPrice, FNum, FLoss, FDuration, FWage, FSumup, FCents, FWorkername,
    FUserid, FCreatedAt, FRemark, FSettled, FLogo, FOrderlogo, FPushname, FPushid, FOldprice, FOldnum, FOldwage,
    FOldduration, FUpdatename, FUpdatedate, FUpdatereason, FieldCount
};

struct FieldSource
{
    const char *name;
    const char *expression; // nullptr: the registration's own column of that name
};

const FieldSource kFields[FieldCount] = { { "_id", nullptr }, { "mainid", nullptr }, { "orderno", "o.id" },
    { "orderstyle", "o.style" }, { "batch", nullptr }, { "bundlebatch", "b.batch" }, { "bundle_id", nullptr },
    { "bundleno", "b.bundleno" }, { "bundlesize", "b.size" }, { "bundlecolour", "b.colour" }, { "zgyname", nullptr },
    { "gyname", nullptr }, { "measure", nullptr }, { "bundletype", nullptr }, { "price", nullptr }, { "num", nullptr },
    { "loss", nullptr }, { "duration", nullptr }, { "wage", nullptr }, { "sumup", nullptr }, { "cents", nullptr },
    { "workername", "" }, { "userid", nullptr }, { "created_at", nullptr }, { "remark", nullptr },
    { "settled", nullptr }, { "logo", nullptr }, { "orderlogo", "o.logo" }, { "pushname", nullptr },
    { "pushid", nullptr }, { "oldprice", nullptr }, { "oldnum", nullptr }, { "oldwage", nullptr },
    { "oldduration", nullptr }, { "updatename", nullptr }, { "updatedate", nullptr }, { "updatereason", nullptr } };

// The SELECT list of a record's fields in kFields' order.
QString fieldList()
{
    QStringList columns;
    for (const FieldSource &f : kFields) {
        if (!f.expression)
            columns << QStringLiteral("r.") + QLatin1String(f.name);
        else if (!*f.expression)
            columns << kWorkerName;
        else
            columns << QLatin1String(f.expression);
    }
    return columns.join(QStringLiteral(", "));
}

// The order's picture as shown, once per distinct stored address.
using PictureCache = QHash<QString, QString>;

// The record's shape, one for both: its fields in the order of their keys'
// text (a QJsonObject sorts its keys).
template <typename Row, typename Out>
void writeRecord(const Row &row, Out &out, const QString &servedAt, PictureCache *pictures)
{
    const bool whole = row.isNull(FBundleId);
    static const QString all = QStringLiteral("全部");
    const qint64 cents = row.integer(FCents);
    const bool settled = row.integer(FSettled) != 0;
    // The first correction keeps the figures it replaces in "old*"; until
    // then the figures of the first registration are the current ones.
    const bool corrected = !row.isEmpty(FUpdatedate);
    const qint64 num = row.integer(FNum);
    out.copy("_id", FId);
    out.copy("batch", whole ? FBatch : FBundlebatch);
    if (whole)
        out.text("bundle", all);
    else
        out.decimal("bundle", row.integer(FBundleno));
    out.copy("bundletype", FBundletype);
    if (whole)
        out.text("colour", all);
    else
        out.copy("colour", FBundlecolour);
    out.date("date", row.integer(FCreatedAt));
    out.copy("desc", FRemark);
    out.copy("duration", FDuration);
    out.copy("gyname", FGyname);
    out.number("income", centsNumber(cents));
    QString logo = row.text(FLogo);
    if (logo.isEmpty())
        logo = row.text(FOrderlogo);
    auto known = pictures->constFind(logo);
    if (known == pictures->constEnd())
        known = pictures->insert(logo, shownPictureAddress(logo, servedAt));
    out.text("logo", *known);
    out.copy("loss", FLoss);
    out.copy("maincutid", FBundleId);
    out.copy("mainid", FMainid);
    out.copy("measure", FMeasure);
    out.decimal("num", num);
    out.copy("oldduration", corrected ? FOldduration : FDuration);
    if (corrected)
        out.copy("oldnum", FOldnum);
    else
        out.decimal("oldnum", num);
    out.copy("oldprice", corrected ? FOldprice : FPrice);
    out.copy("oldwage", corrected ? FOldwage : FWage);
    out.copy("orderid", FOrderno);
    out.copy("price", FPrice);
    out.copy("pushid", FPushid);
    out.copy("pushname", FPushname);
    out.boolean("settled", settled);
    if (whole)
        out.text("size", all);
    else
        out.copy("size", FBundlesize);
    out.text("status", settled ? QStringLiteral("1") : QStringLiteral("0"));
    out.copy("style", FOrderstyle);
    if (row.isEmpty(FSumup))
        out.text("sumup", centsText(cents));
    else
        out.copy("sumup", FSumup);
    out.copy("updatedate", FUpdatedate);
    out.copy("updatename", FUpdatename);
    out.copy("updatereason", FUpdatereason);
    out.copy("wage", FWage);
    out.copy("work", FWorkername);
    out.copy("workid", FUserid);
    out.copy("zgyname", FZgyname);
}

} // namespace

QString registrationSelect()
{
    return QStringLiteral("SELECT r.*, ") + kWorkerName
        + QStringLiteral(" AS workername, o.style AS orderstyle, o.id AS orderno, o.logo AS orderlogo,"
                         " b.bundleno AS bundleno, b.size AS bundlesize, b.colour AS bundlecolour,"
                         " b.batch AS bundlebatch"
                         " FROM registrations r JOIN orders o ON o._id = r.mainid"
                         " LEFT JOIN bundles b ON b._id = r.bundle_id"
                         " LEFT JOIN users u ON u._id = r.userid");
}

std::function<int(Db &, std::string *)> registrationPieces(const QString &scope, const QVariantList &values,
    qint64 from, qint64 until, bool newestFirst, qint64 limit, qint64 offset, const QString &servedAt)
{
    // Named, as the factory's index by date looks as good to the planner once
    // the date is bounded twice, and reads every worker's rows of the period.
    // Each row's fields by position (kFields), then its row, read without a
    // name per value.
    const QString head = QStringLiteral("SELECT ") + fieldList()
        + QStringLiteral(", r.rowid"
                         " FROM registrations r INDEXED BY registrations_worker_day JOIN orders o ON o._id = r.mainid"
                         " LEFT JOIN bundles b ON b._id = r.bundle_id"
                         " LEFT JOIN users u ON u._id = r.userid")
        + scope;
    const QString order = newestFirst ? QStringLiteral(" ORDER BY r.created_at DESC, r.rowid DESC LIMIT ?")
                                      : QStringLiteral(" ORDER BY r.created_at, r.rowid LIMIT ?");
    // The first piece skips the offset; the next go on after the last row,
    // that bound alone on their side of the period.
    const QString first
        = head + QStringLiteral(" AND r.created_at >= ? AND r.created_at < ?") + order + QStringLiteral(" OFFSET ?");
    const QString next = head
        + (newestFirst ? QStringLiteral(" AND r.created_at >= ? AND (r.created_at, r.rowid) < (?, ?)")
                       : QStringLiteral(" AND (r.created_at, r.rowid) > (?, ?) AND r.created_at < ?"))
        + order;
    struct Place
    {
        bool started = false;
        qint64 left = 0;
        qint64 date = 0;
        qint64 row = 0;
        PictureCache pictures;
    };
    auto place = std::make_shared<Place>();
    place->left = limit;
    return [values, from, until, newestFirst, offset, servedAt, first, next, place](Db &db, std::string *out) {
        if (place->left <= 0)
            return 0;
        const qint64 size = qMin(place->left, kRegistrationPiece);
        QVariantList bound = values;
        if (!place->started)
            bound << from << until << size << offset;
        else if (newestFirst)
            bound << from << place->date << place->row << size;
        else
            bound << place->date << place->row << until << size;
        qint64 read = 0;
        LocalDateText dates;
        db.forEachRow(place->started ? next : first, bound, [&](const Db::RowView &view) {
            const StoredRow row { view };
            if (read > 0)
                out->push_back(',');
            TextOut record { &row, out, &dates };
            writeRecord(row, record, servedAt, &place->pictures);
            record.end();
            place->date = row.integer(FCreatedAt);
            place->row = row.integer(Field(FieldCount));
            ++read;
        });
        place->started = true;
        place->left = read < size ? 0 : place->left - read;
        return int(read);
    };
}

QString registrationCentsSql()
{
    // Kept by the table's triggers through money.h on every write.
    return QStringLiteral("r.cents");
}

QJsonObject registrationRecord(const QVariantMap &row, const QString &servedAt)
{
    QVariantList fields;
    fields.reserve(FieldCount);
    for (const FieldSource &f : kFields)
        fields << row.value(QLatin1String(f.name));
    PictureCache pictures;
    const VariantRow read { fields };
    ObjectOut out { read, QJsonObject() };
    writeRecord(read, out, servedAt, &pictures);
    return out.object;
}

Module registrationsModule()
{
    Module m;
    m.name = QStringLiteral("registrations");
    QStringList migrations;
    // The orders module keeps the least of a registration; the rest is here.
    migrations << QStringLiteral("ALTER TABLE registrations ADD COLUMN measure TEXT NOT NULL DEFAULT '计件方式'");
    migrations << QStringLiteral("ALTER TABLE registrations ADD COLUMN bundletype TEXT NOT NULL DEFAULT '分扎登记'");
    for (const char *column :
        { "gyname", "duration", "wage", "sumup", "loss", "remark", "work", "batch", "pushname", "pushid", "logo",
            "oldprice", "oldnum", "oldwage", "oldduration", "updatename", "updatedate", "updatereason" })
        migrations << QStringLiteral("ALTER TABLE registrations ADD COLUMN %1 TEXT NOT NULL DEFAULT ''")
                          .arg(QLatin1String(column));
    // The factory's list, newest first, and its date searches.
    migrations << QStringLiteral("CREATE INDEX registrations_factory ON registrations(belong_id, deleted, created_at)");
    // Dropped by the progress module beside its registrations_bundle_sums.
    migrations << QStringLiteral("CREATE INDEX registrations_bundle ON registrations(bundle_id)");
    // The amount in whole cents, worked out by money.h (registration_cents)
    // whenever a term changes; older files get theirs now, and a per-bed or
    // corrected total typed with more decimals is stored as what it pays.
    migrations << QStringLiteral("ALTER TABLE registrations ADD COLUMN cents INTEGER NOT NULL DEFAULT 0");
    migrations << QStringLiteral(
        "UPDATE registrations SET cents = COALESCE(registration_cents(measure, price, num, wage, duration, sumup), 0)");
    migrations << QStringLiteral("UPDATE registrations SET sumup = printf('%d.%02d', cents / 100, cents % 100)"
                                 " WHERE sumup <> '' AND measure <> '月薪人员'");
    const std::pair<const char *, const char *> triggers[]
        = { { "insert", "INSERT" }, { "update", "UPDATE OF measure, price, num, wage, duration, sumup" } };
    for (const auto &t : triggers)
        migrations << QStringLiteral("CREATE TRIGGER registrations_cents_%1 AFTER %2 ON registrations BEGIN"
                                     " UPDATE registrations SET cents = registration_cents(NEW.measure, NEW.price,"
                                     " NEW.num, NEW.wage, NEW.duration, NEW.sumup) WHERE rowid = NEW.rowid;"
                                     " SELECT RAISE(ABORT, 'registration amount over the cap')"
                                     " FROM registrations WHERE rowid = NEW.rowid AND cents > %3;"
                                     " END")
                          .arg(QLatin1String(t.first), QLatin1String(t.second), QString::number(kMaxAmountCents));
    // A writer that stores the amount it worked out (batch registration)
    // leaves the row as it is: the trigger writes only an amount that
    // differs, so a registration costs one write, not two.
    for (const auto &t : triggers) {
        migrations << QStringLiteral("DROP TRIGGER IF EXISTS registrations_cents_%1").arg(QLatin1String(t.first));
        migrations << QStringLiteral("CREATE TRIGGER registrations_cents_%1 AFTER %2 ON registrations BEGIN"
                                     " UPDATE registrations SET cents = registration_cents(NEW.measure, NEW.price,"
                                     " NEW.num, NEW.wage, NEW.duration, NEW.sumup) WHERE rowid = NEW.rowid"
                                     " AND cents IS NOT registration_cents(NEW.measure, NEW.price, NEW.num, NEW.wage,"
                                     " NEW.duration, NEW.sumup);"
                                     " SELECT RAISE(ABORT, 'registration amount over the cap')"
                                     " FROM registrations WHERE rowid = NEW.rowid AND cents > %3;"
                                     " END")
                          .arg(QLatin1String(t.first), QLatin1String(t.second), QString::number(kMaxAmountCents));
    }
    // One order's list (/admin/getzgylistpaged): its rows by day without
    // reading them, and its totals from the index alone.
    migrations << QStringLiteral("CREATE INDEX registrations_order_page"
                                 " ON registrations(mainid, deleted, belong_id, created_at, num, cents)");
    m.migrations = migrations;
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/findzgylistbyordermake"), listRegistrations, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/searchzgy"), searchRegistrations, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/removezgy"), removeRegistration);
        r.post(QStringLiteral("/admin/getzgylistpaged"), orderRegistrationsPaged, Access::Session, Effect::ReadOnly);
    };
    return m;
}

Module registrationSearchModule()
{
    Module m;
    m.name = QStringLiteral("registrationsearch");
    // The factory's search's text index: every three characters of the
    // process and worker a registration holds itself, kept by triggers (no
    // positions: a search asks it for pieces, has_text decides). It refers to
    // registrations by rowid, as orders_text to orders (a VACUUM needs its
    // 'rebuild').
    m.migrations = QStringList {
        QStringLiteral("CREATE VIRTUAL TABLE registrations_text USING fts5(zgyname, work,"
                       " content='registrations', content_rowid='rowid', tokenize='trigram', detail='none')"),
        QStringLiteral(
            "CREATE TRIGGER registrations_text_insert AFTER INSERT ON registrations BEGIN"
            " INSERT INTO registrations_text (rowid, zgyname, work) VALUES (NEW.rowid, NEW.zgyname, NEW.work);"
            " END"),
        QStringLiteral("CREATE TRIGGER registrations_text_delete AFTER DELETE ON registrations BEGIN"
                       " INSERT INTO registrations_text (registrations_text, rowid, zgyname, work)"
                       " VALUES ('delete', OLD.rowid, OLD.zgyname, OLD.work); END"),
        QStringLiteral(
            "CREATE TRIGGER registrations_text_update AFTER UPDATE OF zgyname, work ON registrations BEGIN"
            " INSERT INTO registrations_text (registrations_text, rowid, zgyname, work)"
            " VALUES ('delete', OLD.rowid, OLD.zgyname, OLD.work);"
            " INSERT INTO registrations_text (rowid, zgyname, work) VALUES (NEW.rowid, NEW.zgyname, NEW.work);"
            " END"),
        QStringLiteral("INSERT INTO registrations_text (registrations_text) VALUES ('rebuild')"),
    };
    return m;
}

} // namespace standin
