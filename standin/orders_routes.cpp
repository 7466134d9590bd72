// The order list: paged with filters, and the free-text search.

#include "clock.h"
#include "modules.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "rights.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace standin {

namespace {

constexpr qint64 kMaxPage = 200;
constexpr qint64 kMaxSearchResults = 200;
// Found orders sorted at once for the search's page; more are walked in the
// list's order.
constexpr qint64 kSortedAtOnce = 5000;
// Letters of a search word looked up in the text index; has_all_words decides.
constexpr int kIndexedLetters = 50;

qint64 startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

struct Condition
{
    QString sql;
    QVariantList values;
    // The filter names a few orders by id: they are looked up by id and
    // sorted, rather than found by walking the whole list in its order.
    bool byId = false;
    // The count of the list from the kept counts (see order_counts), or
    // empty when the filter's rows must be counted.
    QString countSql;
};

const QString kKeptCount = QStringLiteral("SELECT COALESCE(SUM(n), 0) FROM order_counts WHERE belong_id = ?");

// Each filter is a fixed piece of SQL; the mode text only picks one.
bool filterCondition(Call &call, const QString &mode, Condition *c)
{
    const QDate today = standin::today();
    if (mode.isEmpty() || mode == QLatin1String("all")) {
        c->sql = QStringLiteral("1");
        c->countSql = kKeptCount;
    } else if (mode == QLatin1String("favorites")) {
        c->sql = QStringLiteral("o._id IN (SELECT value FROM json_each(?))");
        c->byId = true;
        c->values << call.db.scalar(
            QStringLiteral("SELECT favoriteOrders FROM users WHERE _id = ?"), { call.session.userId });
    } else if (mode == QLatin1String("todayRegistered")) {
        c->sql = QStringLiteral("o._id IN (SELECT r.mainid FROM registrations r WHERE r.belong_id = ?"
                                " AND r.deleted = 0 AND r.created_at >= ?)");
        c->values << call.session.belongId << startOf(today);
        c->byId = true;
    } else if (mode == QLatin1String("todayCreated")) {
        c->sql = QStringLiteral("o.created_at >= ?");
        c->values << startOf(today);
    } else if (mode == QLatin1String("monthCreated")) {
        c->sql = QStringLiteral("o.created_at >= ?");
        c->values << startOf(QDate(today.year(), today.month(), 1));
    } else if (mode == QLatin1String("inProgress")) {
        c->sql = QStringLiteral("o.completed = 0");
        c->countSql = kKeptCount + QStringLiteral(" AND completed = 0");
    } else if (mode == QLatin1String("completed")) {
        c->sql = QStringLiteral("o.completed = 1");
        c->countSql = kKeptCount + QStringLiteral(" AND completed = 1");
    } else {
        return false;
    }
    return true;
}

// Without "allowViewAllOrder" a member sees the orders they created only.
// The search also serves settlement by order, whose date list holds every
// order of the factory: there the wage right finds them all as well.
bool onlyVisible(Call &call, QString *where, QVariantList *values, bool wageRightSeesAll = false)
{
    const MemberRights rights = rightsOf(call.db, call.session.userId);
    if (rights.viewAllOrders || (wageRightSeesAll && rights.viewWage))
        return false;
    *where += QStringLiteral(" AND o.workid = ?");
    *values << call.session.userId;
    return true;
}

QJsonObject orderList(Call &call)
{
    Condition filter;
    if (!filterCondition(call, boundedId(call.body, QStringLiteral("filterMode")), &filter))
        return refuse(QStringLiteral("未知的订单筛选方式"));
    const qint64 limit = qBound<qint64>(1, intArg(call.body, QStringLiteral("limit"), 20), kMaxPage);
    const qint64 offset = qMax<qint64>(0, intArg(call.body, QStringLiteral("offset"), 0));

    // "+" keeps the list's index out of the way of the lookup by id.
    QString where = (filter.byId ? QStringLiteral("+o.belong_id = ? AND +o.deleted = 0 AND ")
                                 : QStringLiteral("o.belong_id = ? AND o.deleted = 0 AND "))
        + filter.sql;
    QVariantList values = QVariantList { call.session.belongId } + filter.values;
    // The kept counts are the factory's; a member who sees only their own
    // orders gets their rows counted.
    const bool restricted = onlyVisible(call, &where, &values);
    const qint64 allCount = (filter.countSql.isEmpty() || restricted)
        ? call.db.scalar(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ") + where, values).toLongLong()
        : call.db.scalar(filter.countSql, { call.session.belongId }).toLongLong();
    return ok(orderPage(call.db, servedAt(call.header), where, values, limit, offset),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("SUCCESS") }, { QStringLiteral("allCount"), allCount },
            { QStringLiteral("offset"), offset } });
}

// Terms separated by blanks, all of which must match: a "yyyy-MM-dd@yyyy-MM-dd"
// term is a range of creation days (both included), any other term is looked
// for in style, order number, customer, creator and remark.
QJsonObject searchOrders(Call &call)
{
    const QStringList terms = searchTerms(textArg(call.body, QStringLiteral("keywords")));

    static const QRegularExpression range(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})@(\\d{4}-\\d{2}-\\d{2})$"));
    QString where;
    QVariantList values;
    bool byText = false;
    QStringList words; // looked for in the texts
    QVector<uint> narrowingLetters;
    for (const QString &term : terms) {
        const QRegularExpressionMatch m = range.match(term);
        if (m.hasMatch()) {
            const QDate from = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
            const QDate to = QDate::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd"));
            if (!from.isValid() || !to.isValid())
                return refuse(QStringLiteral("日期格式不正确：%1").arg(term));
            where += QStringLiteral(" AND o.created_at >= ? AND o.created_at < ?");
            values << startOf(from) << startOf(to.addDays(1));
            continue;
        }
        // The longest word of three characters or more first narrows the
        // orders through the text index (every three characters of the five
        // columns, folded); has_all_words below decides every word on its
        // rows. Narrowing by every such word cost more than it saved where
        // each matched many orders (86 words of three letters in every one of
        // 100,000 orders: 14 s).
        if (const QVector<uint> letters = term.toUcs4(); letters.size() > narrowingLetters.size())
            narrowingLetters = letters;
        words << term;
    }
    if (narrowingLetters.size() >= 3) {
        // Its first letters narrow enough: the index costs each of a
        // phrase's trigrams, and a word may be as long as a style.
        QString phrase
            = QString::fromUcs4(narrowingLetters.constData(), qMin(narrowingLetters.size(), kIndexedLetters));
        phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
        where += QStringLiteral(" AND o.rowid IN (SELECT rowid FROM orders_text WHERE orders_text MATCH ?)");
        values << QLatin1Char('"') + phrase + QLatin1Char('"');
        byText = true;
    }
    // Every word at once, each value read once: a LIKE per word and column
    // read every value again for each word (261 one-letter words on 100,000
    // orders: 17.8 s). Words hold no blank.
    if (!words.isEmpty()) {
        where += QStringLiteral(" AND has_all_words(?, o.style, o.id, o.customer, o.work, o.remark)");
        values << words.join(QLatin1Char(' '));
    }
    // "+" keeps the list's index out of the way of the text index's rows: the
    // count walks those alone, and so does the page while they are few
    // (sorted at once); where they are many, the page walks the list newest
    // first and stops at its end (86 three-letter words in every one of
    // 100,000 orders: 1.37 s sorted, 0.66 s so).
    values.prepend(call.session.belongId);
    onlyVisible(call, &where, &values, true);
    const QString listed = QStringLiteral("o.belong_id = ? AND o.deleted = 0") + where;
    where = (byText ? QStringLiteral("+o.belong_id = ? AND +o.deleted = 0")
                    : QStringLiteral("o.belong_id = ? AND o.deleted = 0"))
        + where;
    const qint64 allCount
        = call.db.scalar(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ") + where, values).toLongLong();
    return ok(
        orderPage(call.db, servedAt(call.header), allCount > kSortedAtOnce ? listed : where, values, kMaxSearchResults),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("SEARCH") }, { QStringLiteral("allCount"), allCount } });
}

} // namespace

Module ordersModule()
{
    Module m;
    m.name = QStringLiteral("orders");
    m.migrations = QStringList {
        // Text keys are kept as the client sent them ("num" included);
        // arrays as JSON text; the figures are computed on reading.
        QStringLiteral("CREATE TABLE orders ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL REFERENCES factories(_id),"
                       " id TEXT NOT NULL DEFAULT '',"
                       " customerstyle TEXT NOT NULL DEFAULT '',"
                       " customer TEXT NOT NULL DEFAULT '',"
                       " style TEXT NOT NULL DEFAULT '',"
                       " num TEXT NOT NULL DEFAULT '',"
                       " content TEXT NOT NULL DEFAULT '',"
                       " remark TEXT NOT NULL DEFAULT '',"
                       " classid TEXT NOT NULL DEFAULT '',"
                       " deadline TEXT NOT NULL DEFAULT '',"
                       " logo TEXT NOT NULL DEFAULT '',"
                       " work TEXT NOT NULL DEFAULT '',"
                       " workid TEXT NOT NULL DEFAULT '',"
                       " ordertabledata TEXT NOT NULL DEFAULT '[]',"
                       " bcpgy TEXT NOT NULL DEFAULT '[]',"
                       " cpgf TEXT NOT NULL DEFAULT '[]',"
                       " cpgy TEXT NOT NULL DEFAULT '[]',"
                       " allzgynum INTEGER NOT NULL DEFAULT 0,"
                       " otherzgynum INTEGER NOT NULL DEFAULT 1,"
                       " lockorder INTEGER NOT NULL DEFAULT 0,"
                       " lockcutting INTEGER NOT NULL DEFAULT 0,"
                       " lockregister INTEGER NOT NULL DEFAULT 0,"
                       " stopregister INTEGER NOT NULL DEFAULT 0,"
                       " completed INTEGER NOT NULL DEFAULT 0,"
                       " deleted INTEGER NOT NULL DEFAULT 0,"
                       " created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX orders_factory ON orders(belong_id, created_at)"),
        // The least that the order figures need of cutting and registration;
        // their own modules extend these tables with migrations of their own.
        QStringLiteral("CREATE TABLE bundles ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL REFERENCES factories(_id),"
                       " mainid TEXT NOT NULL REFERENCES orders(_id),"
                       " cutid TEXT NOT NULL DEFAULT '',"
                       " bundleno INTEGER NOT NULL DEFAULT 0,"
                       " colour TEXT NOT NULL DEFAULT '',"
                       " size TEXT NOT NULL DEFAULT '',"
                       " num INTEGER NOT NULL DEFAULT 0,"
                       " printed INTEGER NOT NULL DEFAULT 0,"
                       " deleted INTEGER NOT NULL DEFAULT 0,"
                       " created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX bundles_order ON bundles(mainid)"),
        QStringLiteral("CREATE TABLE registrations ("
                       " _id TEXT PRIMARY KEY,"
                       " belong_id TEXT NOT NULL REFERENCES factories(_id),"
                       " mainid TEXT NOT NULL REFERENCES orders(_id),"
                       " bundle_id TEXT REFERENCES bundles(_id),"
                       " zgyname TEXT NOT NULL DEFAULT '',"
                       " userid TEXT NOT NULL DEFAULT '',"
                       " num INTEGER NOT NULL DEFAULT 0,"
                       " price TEXT NOT NULL DEFAULT '',"
                       " settled INTEGER NOT NULL DEFAULT 0,"
                       " deleted INTEGER NOT NULL DEFAULT 0,"
                       " created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX registrations_order ON registrations(mainid, created_at)"),
        // The list's own order, with the deleted flag inside: a page far down
        // the list and its count are read from the index alone.
        QStringLiteral("CREATE INDEX orders_list ON orders(belong_id, deleted, created_at)"),
        QStringLiteral("DROP INDEX IF EXISTS orders_factory"),
        QStringLiteral("CREATE INDEX orders_completed ON orders(belong_id, deleted, completed, created_at)"),
        QStringLiteral("CREATE INDEX registrations_factory_day ON registrations(belong_id, created_at)"),
        // The live orders of each factory by completion, kept by triggers:
        // counting the index entries of a factory of 100,000 orders took
        // longer than the whole page.
        QStringLiteral("CREATE TABLE order_counts (belong_id TEXT NOT NULL, completed INTEGER NOT NULL,"
                       " n INTEGER NOT NULL, PRIMARY KEY (belong_id, completed)) WITHOUT ROWID"),
        QStringLiteral("INSERT INTO order_counts (belong_id, completed, n)"
                       " SELECT belong_id, completed, COUNT(*) FROM orders WHERE deleted = 0 GROUP BY belong_id, completed"),
        QStringLiteral("CREATE TRIGGER order_counts_insert AFTER INSERT ON orders WHEN NEW.deleted = 0 BEGIN"
                       " INSERT INTO order_counts (belong_id, completed, n) VALUES (NEW.belong_id, NEW.completed, 1)"
                       " ON CONFLICT (belong_id, completed) DO UPDATE SET n = n + 1; END"),
        QStringLiteral("CREATE TRIGGER order_counts_delete AFTER DELETE ON orders WHEN OLD.deleted = 0 BEGIN"
                       " UPDATE order_counts SET n = n - 1 WHERE belong_id = OLD.belong_id AND completed = OLD.completed;"
                       " END"),
        QStringLiteral("CREATE TRIGGER order_counts_update AFTER UPDATE OF belong_id, deleted, completed ON orders BEGIN"
                       " UPDATE order_counts SET n = n - 1"
                       "  WHERE OLD.deleted = 0 AND belong_id = OLD.belong_id AND completed = OLD.completed;"
                       " INSERT INTO order_counts (belong_id, completed, n)"
                       "  SELECT NEW.belong_id, NEW.completed, 1 WHERE NEW.deleted = 0"
                       "  ON CONFLICT (belong_id, completed) DO UPDATE SET n = n + 1; END"),
        // The search's text index: every three characters of the searched
        // columns, kept by triggers. It holds no text of its own; it refers
        // to orders by rowid (so the database is never VACUUMed without a
        // 'rebuild' of it after).
        QStringLiteral("CREATE VIRTUAL TABLE orders_text USING fts5(style, id, customer, work, remark,"
                       " content='orders', content_rowid='rowid', tokenize='trigram')"),
        QStringLiteral("CREATE TRIGGER orders_text_insert AFTER INSERT ON orders BEGIN"
                       " INSERT INTO orders_text (rowid, style, id, customer, work, remark)"
                       " VALUES (NEW.rowid, NEW.style, NEW.id, NEW.customer, NEW.work, NEW.remark); END"),
        QStringLiteral("CREATE TRIGGER orders_text_delete AFTER DELETE ON orders BEGIN"
                       " INSERT INTO orders_text (orders_text, rowid, style, id, customer, work, remark)"
                       " VALUES ('delete', OLD.rowid, OLD.style, OLD.id, OLD.customer, OLD.work, OLD.remark); END"),
        QStringLiteral("CREATE TRIGGER orders_text_update AFTER UPDATE OF style, id, customer, work, remark ON orders"
                       " BEGIN"
                       " INSERT INTO orders_text (orders_text, rowid, style, id, customer, work, remark)"
                       " VALUES ('delete', OLD.rowid, OLD.style, OLD.id, OLD.customer, OLD.work, OLD.remark);"
                       " INSERT INTO orders_text (rowid, style, id, customer, work, remark)"
                       " VALUES (NEW.rowid, NEW.style, NEW.id, NEW.customer, NEW.work, NEW.remark); END"),
        QStringLiteral("INSERT INTO orders_text (orders_text) VALUES ('rebuild')"),
        // The live registrations of each order and process summed, kept by
        // triggers: an order of 7,500 registrations made its page of the list
        // several times slower than the others.
        QStringLiteral("CREATE TABLE registration_sums (mainid TEXT NOT NULL, belong_id TEXT NOT NULL,"
                       " zgyname TEXT NOT NULL, n INTEGER NOT NULL, settled INTEGER NOT NULL, num INTEGER NOT NULL,"
                       " PRIMARY KEY (mainid, belong_id, zgyname)) WITHOUT ROWID"),
        QStringLiteral("INSERT INTO registration_sums (mainid, belong_id, zgyname, n, settled, num)"
                       " SELECT mainid, belong_id, zgyname, COUNT(*), SUM(settled), SUM(num) FROM registrations"
                       " WHERE deleted = 0 GROUP BY mainid, belong_id, zgyname"),
        QStringLiteral("CREATE TRIGGER registration_sums_insert AFTER INSERT ON registrations WHEN NEW.deleted = 0"
                       " BEGIN"
                       " INSERT INTO registration_sums (mainid, belong_id, zgyname, n, settled, num)"
                       " VALUES (NEW.mainid, NEW.belong_id, NEW.zgyname, 1, NEW.settled, NEW.num)"
                       " ON CONFLICT (mainid, belong_id, zgyname)"
                       " DO UPDATE SET n = n + 1, settled = settled + excluded.settled, num = num + excluded.num; END"),
        QStringLiteral("CREATE TRIGGER registration_sums_delete AFTER DELETE ON registrations WHEN OLD.deleted = 0"
                       " BEGIN"
                       " UPDATE registration_sums SET n = n - 1, settled = settled - OLD.settled, num = num - OLD.num"
                       " WHERE mainid = OLD.mainid AND belong_id = OLD.belong_id AND zgyname = OLD.zgyname; END"),
        QStringLiteral("CREATE TRIGGER registration_sums_update"
                       " AFTER UPDATE OF mainid, belong_id, zgyname, deleted, settled, num ON registrations BEGIN"
                       " UPDATE registration_sums SET n = n - 1, settled = settled - OLD.settled, num = num - OLD.num"
                       "  WHERE OLD.deleted = 0 AND mainid = OLD.mainid AND belong_id = OLD.belong_id"
                       "  AND zgyname = OLD.zgyname;"
                       " INSERT INTO registration_sums (mainid, belong_id, zgyname, n, settled, num)"
                       "  SELECT NEW.mainid, NEW.belong_id, NEW.zgyname, 1, NEW.settled, NEW.num WHERE NEW.deleted = 0"
                       "  ON CONFLICT (mainid, belong_id, zgyname)"
                       "  DO UPDATE SET n = n + 1, settled = settled + excluded.settled, num = num + excluded.num; END"),
    };
    m.routes = [](Router &r) {
        r.post(QStringLiteral("/admin/getorderlist"), orderList, Access::Session, Effect::ReadOnly);
        r.post(QStringLiteral("/admin/searchorder"), searchOrders, Access::Session, Effect::ReadOnly);
    };
    return m;
}

} // namespace standin
