// The progress routes of the stand-in: one order's registrations summed by
// process, by bundle and by colour x size, from stored bundles and
// registrations; a page of processes with the state of every bundle (and no
// more of the order's other bundles than their count) and the
// processes of one bundle; deleted rows, other orders and other factories
// count for nothing; bad input is refused.

#include "fixture.h"
#include "querywatchtestaccess.h"
#include "standinroutertestaccess.h"
#include "testenv.h"

#include "orderstore.h"
#include "router.h"

#include <QDateTime>
#include <QScopeGuard>

#include <sqlite3.h>

namespace {

// Builds one entry of an order's process list. The default type means registered by bundle;
// passing 整单登记 makes it a whole-order process, which the routes count against the whole cut and
// show without bundle states.
QJsonObject process(const QString &name, const QString &bundletype = QStringLiteral("分扎登记"))
{
    return QJsonObject { { "zgyname", name }, { "bundletype", bundletype }, { "measure", "计件方式" } };
}

} // namespace

// Each case starts from the small order that setUp stores, posts to a route as one of two
// administrators and compares the reply with figures worked out from those rows. The cases on
// large orders add rows through addBundles or SQL of their own. The expected... methods compute a
// reply a second way, by plain statements, so the route's text can be compared byte for byte. A
// change to the rows in setUp changes the numbers expected in nearly every case.
class TstStandinProgress : public QObject
{
    Q_OBJECT

private:
    // Owns the server and gives access to its database. Shared by all cases, so whatever a case
    // stores lasts until setUp starts the server again.
    Fixture f;
    Caller alice; // administrator of A
    Caller bob; // administrator of B
    // The account id stored as userid in registrations, not the login. Where a reply names the
    // worker, the name expected is the one this account was created with.
    QString aliceId;
    QString factoryA, factoryB;
    // Ids of three orders: order carries the figures tested, otherOrder is in the same factory to
    // show that sums do not cross orders, and orderB belongs to factory B.
    QString order, otherOrder, orderB;
    int bigBundles = 0; // added by addBundles()

    // Posts as the given caller and returns the parsed reply. The HTTP code, the headers and the
    // exact bytes are not available from it; cases that check those call f.post or standinSend
    // themselves.
    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }

    // The people, orders, bundles and registrations every case starts
    // from, on a database in memory (one connection: a list is built
    // whole) or in a file (a list is sent in pieces).
    void setUp(const QString &dbPath)
    {
        // A case that needs a file calls setUp a second time after init has already started a
        // server in memory, so the running one has to go before the next is started.
        f.server.reset();
        // A failed check leaves setUp only, not the function that called it; the members set below
        // then keep their old values.
        QVERIFY(f.start(dbPath));
        // Goes with the fresh database: ids and numbers of added bundles count on from this value,
        // and the cases name ids such as big7-0 that exist only when the first batch starts at 0.
        bigBundles = 0;
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        aliceId = f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));

        const qint64 now = standin::nowSecs();
        // Two full days back in spite of the name, so that registrations at this time stay out of
        // today's figures at whatever hour the test runs.
        const qint64 yesterday = now - 2 * 86400;
        f.db([&](standin::Db &d) {
            // The replies list the processes of cpgf first and then those of cpgy: 车缝, 整烫, 包装.
            // Page tests rely on that order, and on 整烫 being the only whole-order process between
            // two that are registered by bundle.
            order = standin::insertOrder(d, factoryA,
                { { "style", "卫衣" }, { "cpgf", QJsonArray { process("车缝"), process("整烫", "整单登记") } },
                    { "cpgy", QJsonArray { process("包装") } } });
            otherOrder = standin::insertOrder(d, factoryA, { { "cpgf", QJsonArray { process("车缝") } } });
            orderB = standin::insertOrder(d, factoryB, { { "cpgf", QJsonArray { process("车缝") } } });
            // Cut 45: white M 10 + 10, white L 10, black M 15.
            const QString b1 = standin::insertBundle(d, factoryA, order, "1", 1, "白", "M", 10, false, now);
            const QString b2 = standin::insertBundle(d, factoryA, order, "1", 2, "白", "M", 10, false, now);
            const QString b3 = standin::insertBundle(d, factoryA, order, "1", 3, "白", "L", 10, false, now);
            const QString b4 = standin::insertBundle(d, factoryA, order, "1", 4, "黑", "M", 15, false, now);
            // The only black L of the order, with a quantity that would stand out: counted by
            // mistake it would turn the cut of 45 into 144 and the 0/0 cell of the grid into 0/99.
            const QString gone = standin::insertBundle(d, factoryA, order, "1", 5, "黑", "L", 99, false, now);
            d.exec(QStringLiteral("UPDATE bundles SET deleted = 1 WHERE _id = ?"), { gone });
            // Same number, colour and size as the first bundle of the tested order, so a sum that
            // matched on those and not on the order would be 500 too high.
            standin::insertBundle(d, factoryA, otherOrder, "1", 1, "白", "M", 500, false, now);

            // With the next two lines this gives 车缝 one complete bundle (10 of 10), one short (4
            // of 10) and one over (20 of 15), 34 in all, of which only these 10 are from today.
            standin::insertRegistration(d, factoryA, order, b1, "车缝", aliceId, 10, "1", now, false);
            standin::insertRegistration(d, factoryA, order, b2, "车缝", aliceId, 4, "1", yesterday, false);
            standin::insertRegistration(d, factoryA, order, b4, "车缝", aliceId, 20, "1", yesterday, false);
            standin::insertRegistration(d, factoryA, order, b3, "包装", aliceId, 10, "1", yesterday, false);
            // Bundle 3 would be complete for 车缝 with this row. Since it is deleted, the bundle
            // must show 0/10 and the process total must stay at 34, not 44.
            const QString deleted
                = standin::insertRegistration(d, factoryA, order, b3, "车缝", aliceId, 10, "1", now, false);
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { deleted });
            // A process the order does not list, registered without a bundle: the summary has to
            // report it apart from the listed processes, and no grid or bundle figure may include
            // it.
            standin::insertRegistration(d, factoryA, order, QString(), "整床裁剪", aliceId, 45, "", now, false);
            // The same process name as in the tested order but on another one, and without a
            // bundle, so it must add nothing to the 34 there nor to the grid of its own order.
            standin::insertRegistration(d, factoryA, otherOrder, QString(), "车缝", aliceId, 500, "1", now, false);
            return 0;
        });
    }

    // `count` more bundles of the order in one statement, from number 100,
    // two of them sharing a number at each 500th, with values of every kind
    // a record writes: texts to escape and bytes that are no UTF-8, losses
    // with fractions, a quantity stored as a fraction, dates outside the C
    // library's years; and registrations on most of them.
    void addBundles(int count)
    {
        // Both statements run on the same connection, and the second picks up the bundles the
        // first has just stored. The count must be at least 1: the recursive list yields its first
        // row before the limit is looked at.
        f.db([&](standin::Db &d) {
            // Parameter 4 is the number of bundles added before and goes into both id and number.
            // In a first batch n = 499 and n = 500 both get number 599 (100 + 500 - 1). After
            // 2,000 bundles the next batch starts with id big1-2000 and number 2101, so batches do
            // not collide.
            d.exec(QStringLiteral(
                       "INSERT INTO bundles (_id, belong_id, mainid, cutid, bundleno, sequence, size, colour, batch,"
                       " num, loss, des, printed, work, workid, created_at)"
                       " WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?3)"
                       " SELECT 'big' || n || '-' || ?4, ?1, ?2, 'c', 100 + ?4 + n - (n % 500 = 0), n,"
                       " CASE n % 3 WHEN 0 THEN 'M' WHEN 1 THEN 'L' ELSE 'XL' END,"
                       " CASE n % 5 WHEN 0 THEN '白' WHEN 1 THEN '黑\"\\' WHEN 2 THEN CAST(x'e4b8' AS TEXT)"
                       "   WHEN 3 THEN 'ctl' || char(1) || char(9) ELSE '灰' END,"
                       " '第' || (n % 7) || '床', CASE WHEN n % 101 = 0 THEN 2.5 ELSE n % 17 END,"
                       " CASE n % 4 WHEN 0 THEN 0 WHEN 1 THEN 0.5 WHEN 2 THEN 1.25 ELSE 1e-7 END,"
                       " CASE n % 6 WHEN 0 THEN 'x' || char(10) || '\u00e9' ELSE '' END, n % 2, '裁床一', 'w1',"
                       " CASE n % 7 WHEN 0 THEN -34560000 WHEN 1 THEN 2200000000 ELSE 1780000000 + n END FROM k"),
                { factoryA, order, count, bigBundles });
            // Bundles whose rowid is not divisible by 3 get a 车缝 registration and those divisible
            // by 4 one of 包装, so some have both and some none. NOT IN leaves out bundles an
            // earlier call served, whose registration ids would repeat. Its IS NOT NULL is needed:
            // NOT IN over a set that contains NULL is never true, so one registration without a
            // bundle could stop the insert.
            d.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num,"
                                  " price, created_at)"
                                  " SELECT 'r' || rowid, belong_id, mainid, _id, '车缝', ?2, rowid % 20, '1', 0"
                                  " FROM bundles WHERE mainid = ?1 AND _id LIKE 'big%' AND rowid % 3 <> 0"
                                  " AND _id NOT IN (SELECT bundle_id FROM registrations WHERE bundle_id IS NOT NULL)"
                                  " UNION ALL SELECT 'p' || rowid, belong_id, mainid, _id, '包装', ?2, 5, '1', 0"
                                  " FROM bundles WHERE mainid = ?1 AND _id LIKE 'big%' AND rowid % 4 = 0"
                                  " AND _id NOT IN (SELECT bundle_id FROM registrations WHERE bundle_id IS NOT NULL)"),
                { order, aliceId });
            return 0;
        });
        // Raised only after both statements, since the first one reads the old value as the offset
        // of its ids and numbers.
        bigBundles += count;
    }

    // The replies as the routes built them before they were written as
    // text, from the rows by plain statements: what the client reads.
    static QJsonObject bundleObject(const QVariantMap &row, const QString &style, const QString &orderNo)
    {
        // The JSON types are part of the contract: number and quantity are texts, loss is a
        // number, printed is a boolean and the date is local time. QJsonObject keeps its keys
        // sorted, so the order written here does not matter, but the route has to write them in
        // sorted order to match.
        return QJsonObject {
            { QStringLiteral("_id"), row.value(QStringLiteral("_id")).toString() },
            { QStringLiteral("mainid"), row.value(QStringLiteral("mainid")).toString() },
            { QStringLiteral("style"), style },
            { QStringLiteral("orderid"), orderNo },
            { QStringLiteral("bundle"), QString::number(row.value(QStringLiteral("bundleno")).toLongLong()) },
            { QStringLiteral("sequence"), row.value(QStringLiteral("sequence")).toString() },
            { QStringLiteral("size"), row.value(QStringLiteral("size")).toString() },
            { QStringLiteral("colour"), row.value(QStringLiteral("colour")).toString() },
            { QStringLiteral("batch"), row.value(QStringLiteral("batch")).toString() },
            { QStringLiteral("num"), QString::number(row.value(QStringLiteral("num")).toLongLong()) },
            { QStringLiteral("loss"), row.value(QStringLiteral("loss")).toDouble() },
            { QStringLiteral("des"), row.value(QStringLiteral("des")).toString() },
            { QStringLiteral("printed"), row.value(QStringLiteral("printed")).toLongLong() != 0 },
            { QStringLiteral("work"), row.value(QStringLiteral("work")).toString() },
            { QStringLiteral("workid"), row.value(QStringLiteral("workid")).toString() },
            { QStringLiteral("date"),
                QDateTime::fromSecsSinceEpoch(row.value(QStringLiteral("created_at")).toLongLong())
                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) },
        };
    }
    // Wraps the data as a successful reply in compact form. Sorted keys put data first, then
    // message and status, and the byte comparison holds the routes to that order.
    static QByteArray replyText(const QJsonValue &data)
    {
        return QJsonDocument(QJsonObject { { QStringLiteral("status"), 1 }, { QStringLiteral("message"), QString() },
                                 { QStringLiteral("data"), data } })
            .toJson(QJsonDocument::Compact);
    }
    // The filter is appended to the WHERE clause after the order and factory, so it must begin
    // with AND and its values follow those two. It is only ever text from the test itself.
    QByteArray expectedBundles(const QString &filter, const QVariantList &values = {})
    {
        QJsonArray data;
        f.db([&](standin::Db &d) {
            // Style and order number are stored with the order, not the bundle, yet are repeated
            // in each bundle's object; they are read once for the whole list.
            const QVariantMap o = d.one(QStringLiteral("SELECT style, id FROM orders WHERE _id = ?"), { order });
            for (const QVariantMap &row :
                d.query(QStringLiteral("SELECT * FROM bundles WHERE mainid = ? AND belong_id = ?"
                                       " AND deleted = 0")
                        + filter + QStringLiteral(" ORDER BY bundleno, rowid"),
                    QVariantList { order, factoryA } + values))
                data.append(bundleObject(row, o.value("style").toString(), o.value("id").toString()));
            return 0;
        });
        return replyText(data);
    }
    // The figures of one process on each live bundle, looked up by bundle id. The name is bound
    // first because the subselect stands before the WHERE clause in the text.
    QByteArray expectedSums(const QString &name)
    {
        QJsonArray data;
        f.db([&](standin::Db &d) {
            for (const QVariantMap &row :
                d.query(QStringLiteral("SELECT b.bundleno, b.size, b.colour, b.num,"
                                       " COALESCE((SELECT SUM(r.num) FROM registrations r"
                                       " WHERE r.bundle_id = b._id AND r.deleted = 0"
                                       " AND r.zgyname = ?), 0) AS done FROM bundles b"
                                       " WHERE b.mainid = ? AND b.belong_id = ? AND b.deleted = 0"
                                       " ORDER BY b.bundleno, b.rowid"),
                    { name, order, factoryA })) {
                // The quantity is turned into a whole number before it is written, and the same
                // text serves as the field and as the second half of show, for example 4/10.
                const QString num = QString::number(row.value("num").toLongLong());
                data.append(QJsonObject { { "bundle", QString::number(row.value("bundleno").toLongLong()) },
                    { "size", row.value("size").toString() }, { "colour", row.value("colour").toString() },
                    { "num", num }, { "show", QString::number(row.value("done").toLongLong()) + "/" + num } });
            }
            return 0;
        });
        return replyText(data);
    }
    // A page of bundle cards: the order's processes 车缝 (by bundle), 整烫
    // (the whole order), 包装 and 质检 (by bundle, nobody has registered it;
    // orderListsWriteTheTextOfTheirObjects adds it).
    QByteArray expectedCards(const QJsonObject &body)
    {
        // A filter missing from the body becomes an empty list, which below means that nothing is
        // filtered out, not that nothing matches.
        const QStringList colours = body.value("filterColours").toVariant().toStringList();
        const QStringList sizes = body.value("filterSizes").toVariant().toStringList();
        // Written by hand and not read from the order, so it has to agree with the processes
        // stored there, in the same order. The second value is true for a process registered for
        // the whole order.
        const QList<QPair<QString, bool>> all { { "车缝", false }, { "整烫", true }, { "包装", false },
            { "质检", false } };
        const int size = body.value("pageSize").toInt();
        const int page = body.value("page").toInt();
        QJsonObject data;
        f.db([&](standin::Db &d) {
            QStringList allColours, allSizes;
            qint64 total = 0, cut = 0, matched = 0;
            // One row for each pair of colour and size, ordered by the lowest bundle number in it
            // and then by the earliest row. The choices of the filter therefore appear in the
            // order in which the bundles first use them: for the order of setUp 白 黑 and M L.
            for (const QVariantMap &k : d.query(QStringLiteral("SELECT colour, size, MIN(bundleno) AS first,"
                                                               " MIN(rowid) AS seq, SUM(num) AS pieces, COUNT(*) AS n"
                                                               " FROM bundles WHERE mainid = ? AND belong_id = ?"
                                                               " AND deleted = 0 GROUP BY colour, size"
                                                               " ORDER BY first, seq"),
                     { order, factoryA })) {
                const QString c = k.value("colour").toString();
                const QString s = k.value("size").toString();
                if (!allColours.contains(c))
                    allColours << c;
                if (!allSizes.contains(s))
                    allSizes << s;
                // Total and cut take in each group whatever the filter says; only matched depends
                // on it. In the order of setUp, filtering on 白 gives a total of 4, a cut of 45 and
                // matched 3.
                total += k.value("n").toLongLong();
                cut += k.value("pieces").toLongLong();
                // Colours and sizes narrow each other: a group is kept only if it passes both
                // lists, and an empty list passes everything.
                if ((colours.isEmpty() || colours.contains(c)) && (sizes.isEmpty() || sizes.contains(s)))
                    matched += k.value("n").toLongLong();
            }
            QString filter;
            QVariantList values { order, factoryA };
            if (!colours.isEmpty()) {
                // The whole list is bound as one JSON text, so the statement has a single
                // placeholder however many colours are chosen. The size filter adds its value
                // second, in the order of the placeholders.
                filter += " AND b.colour IN (SELECT value FROM json_each(?))";
                values << QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(colours)).toJson());
            }
            if (!sizes.isEmpty()) {
                filter += " AND b.size IN (SELECT value FROM json_each(?))";
                values << QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sizes)).toJson());
            }
            QJsonArray cards;
            // Page 1 with a size of 2 covers entries 2 and 3. A page beyond the end makes the loop
            // run zero times and gives an empty list.
            for (int i = page * size; i < all.size() && i < (page + 1) * size; ++i) {
                const QString name = all.at(i).first;
                qint64 done = 0, target = 0;
                QJsonArray states;
                if (all.at(i).second) {
                    // Counts each live registration of the process in the order, with or without a
                    // bundle, against the whole cut. The filter is left aside and the states stay
                    // empty, as a whole-order process has no figure for a single bundle.
                    done = d.scalar("SELECT COALESCE(SUM(num), 0) FROM registrations WHERE mainid = ? AND belong_id = ?"
                                    " AND deleted = 0 AND zgyname = ?",
                                { order, factoryA, name })
                               .toLongLong();
                    target = cut;
                } else {
                    // Starts from the bundles, not the registrations, so a bundle nobody
                    // registered still appears with 0, and a registration without a bundle or on a
                    // deleted one is left out.
                    for (const QVariantMap &b :
                        d.query("SELECT b.bundleno, b.num, COALESCE((SELECT SUM(r.num) FROM registrations r"
                                " WHERE r.bundle_id = b._id AND r.zgyname = ? AND r.deleted = 0), 0) AS done"
                                " FROM bundles b WHERE b.mainid = ? AND b.belong_id = ? AND b.deleted = 0"
                                + filter + " ORDER BY b.bundleno, b.rowid",
                            QVariantList { name } + values)) {
                        const qint64 got = b.value("done").toLongLong();
                        const qint64 num = b.value("num").toLongLong();
                        // The order of the tests matters. Nothing registered is 0 even on a bundle
                        // cut 0; a registration on a bundle cut 0 or less is 4 before any
                        // comparison; then 10 of 10 is 1, 4 of 10 is 2 and 20 of 15 is 3.
                        const int state = got == 0 ? 0 : num <= 0 ? 4 : got == num ? 1 : got < num ? 2 : 3;
                        states.append(QJsonObject { { "bundle", QString::number(b.value("bundleno").toLongLong()) },
                            { "color", state }, { "finishedNum", got }, { "targetNum", num } });
                        done += got;
                        target += num;
                    }
                }
                cards.append(
                    QJsonObject { { "zgyname", name }, { "bundletype", all.at(i).second ? "整单登记" : "分扎登记" },
                        { "totalFinished", done }, { "totalTarget", target }, { "bundleStates", states } });
            }
            // The list carries information only by its length: one zero for each bundle the filter
            // keeps.
            QJsonArray zeros;
            for (qint64 i = 0; i < matched; ++i)
                zeros.append(0);
            // The bundle total and the choices are those of the unfiltered order, so a client can
            // widen its filter again from a filtered reply. hasMore is about processes, not
            // bundles.
            data = QJsonObject { { "bundleProgressList", cards }, { "cuttingList", zeros },
                { "allColours", QJsonArray::fromStringList(allColours) },
                { "allSizes", QJsonArray::fromStringList(allSizes) }, { "totalBundles", total },
                { "hasMore", (page + 1) * size < all.size() } };
            return 0;
        });
        return replyText(data);
    }

private slots:
    void initTestCase()
    {
        // Memory statistics on before any connection starts SQLite (the
        // stand-in turns them off, which is refused once it runs).
        QCOMPARE(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_OK);
        // Started here at once, because a later attempt to switch the statistics off is then
        // refused. Without them the memory figures read in orderListsHoldAPieceNotTheOrder would
        // stay at 0 and its bound would hold for any code.
        QCOMPARE(sqlite3_initialize(), SQLITE_OK);
    }

    // Runs before each data row as well, so no row sees what another has written. Cases that need
    // a file replace this database with their own by calling setUp again.
    void init() { setUp(QStringLiteral(":memory:")); }

    void cleanup() { f.server.reset(); }

    // The lists of a whole order's bundles, its bundle sums and its bundle
    // cards are written as text as they are read: the very text of the
    // objects the routes built before, sent in pieces (a file: every list
    // several pieces long, a number shared across a piece's end) or whole
    // (one in-memory connection).
    void orderListsWriteTheTextOfTheirObjects_data()
    {
        // The flag chooses the kind of database and, at the end, says whether the reply must have
        // come in chunks; the expected text is the same for both.
        QTest::addColumn<bool>("inPieces");
        QTest::newRow("in pieces") << true;
        QTest::newRow("whole") << false;
    }
    void orderListsWriteTheTextOfTheirObjects()
    {
        QFETCH(bool, inPieces);
        // Declared outside the condition so that the directory, and the database file in it, lasts
        // until the last request of the case.
        QTemporaryDir dir;
        if (inPieces)
            setUp(dir.filePath(QStringLiteral("lists.sqlite")));
        // Gives the bundles big1-0 to big2400-0 with numbers from 101 to 2500, on top of the four
        // of setUp.
        addBundles(2400);
        f.db([&](standin::Db &d) {
            // Cards read a process's registrations by bundle number: a bundle
            // registered several times, a deleted bundle of a live one's
            // number with registrations of its own, registrations without a
            // bundle (the whole order's, and one of a process by bundle), and
            // bundles renumbered after their registrations, one to the end
            // and one onto another's number.
            const qint64 now = standin::nowSecs();
            // Adds 2, 3 and 4 to one bundle, so its figure has to be a sum over several
            // registrations and not the first one found.
            for (int i = 0; i < 3; ++i)
                standin::insertRegistration(d, factoryA, order, "big7-0", "车缝", aliceId, 2 + i, "1", now, false);
            // Number 110 is also that of the live bundle big10-0. The two registrations of 7 below
            // belong to the bundle deleted after them, and matching by number alone would credit
            // them to the live one.
            const QString gone = standin::insertBundle(d, factoryA, order, "1", 110, "白", "M", 10, false, now);
            standin::insertRegistration(d, factoryA, order, gone, "车缝", aliceId, 7, "1", now, false);
            standin::insertRegistration(d, factoryA, order, gone, "包装", aliceId, 7, "1", now, false);
            d.exec(QStringLiteral("UPDATE bundles SET deleted = 1 WHERE _id = ?"), { gone });
            // A by-bundle process registered without a bundle: these 9 pieces may not appear in
            // any bundle state nor in the total of the card.
            standin::insertRegistration(d, factoryA, order, QString(), "车缝", aliceId, 9, "1", now, false);
            standin::insertRegistration(d, factoryA, order, QString(), "整烫", aliceId, 30, "1", now, false);
            // A whole-order process registered on a bundle does count: with the 30 above, the card
            // of 整烫 must show 32.
            standin::insertRegistration(d, factoryA, order, "big8-0", "整烫", aliceId, 2, "1", now, false);
            standin::insertRegistration(d, factoryA, order, "big1000-0", "包装", aliceId, 6, "1", now, false);
            // Moves the bundle from 107 to the very end, after its registrations were stored. The
            // next line moves big1000-0 from 1099, which it shared with big999-0, to 130, the
            // number of big30-0. Figures must follow the bundle's present number and still go to
            // the right one of two that share it.
            d.exec(QStringLiteral("UPDATE bundles SET bundleno = 99999 WHERE _id = 'big7-0'"));
            d.exec(QStringLiteral("UPDATE bundles SET bundleno = 130 WHERE _id = 'big1000-0'"));
            // Adds 质检 behind 包装, which completes the four processes that expectedCards has in its
            // list. Nobody has registered it, so its card shows each bundle with nothing done.
            return d.exec(QStringLiteral("UPDATE orders SET cpgy = ? WHERE _id = ?"),
                { QString::fromUtf8(QJsonDocument(QJsonArray { process("包装"), process("质检") }).toJson()), order });
        });
        // Holds an id that does not exist, which must be ignored, and one bundle outside the steps
        // of 3. The loop then adds 800 more from the highest down, so the reply can only be in
        // order if the route sorts by number and not by the selection.
        QStringList chosen { QStringLiteral("nobody"), QStringLiteral("big7-0") };
        for (int n = 2400; n > 0; n -= 3)
            chosen << QStringLiteral("big%1-0").arg(n);
        const QJsonObject cardsBody { { "mainid", order }, { "page", 0 }, { "pageSize", 4 } };
        // Lays the given keys over the common body. Both the request and its expected reply are
        // built through it, so they ask for the same page and filter.
        auto cards = [&](const QJsonObject &extra) {
            QJsonObject body = cardsBody;
            for (auto it = extra.begin(); it != extra.end(); ++it)
                body.insert(it.key(), it.value());
            return body;
        };
        // The expected texts are all computed here, before the first request is sent. The range
        // starts at 599 because two bundles share that number, and its end is sent as a text to
        // show that the route takes numbers in both forms.
        const struct
        {
            const char *label;
            QString path;
            QJsonObject body;
            QByteArray expected;
        } asks[] = {
            { "batch list", "/admin/getcuttinglistforbatch", { { "mainid", order } }, expectedBundles(QString()) },
            { "print all", "/admin/getcuttingforprint", { { "mainid", order }, { "filterType", "all" } },
                expectedBundles(QString()) },
            { "print unprinted", "/admin/getcuttingforprint", { { "mainid", order }, { "filterType", "unprinted" } },
                expectedBundles(" AND printed = 0") },
            { "print range", "/admin/getcuttingforprint",
                { { "mainid", order }, { "filterType", "range" }, { "bundleStart", 599 }, { "bundleEnd", "1700" } },
                expectedBundles(" AND bundleno BETWEEN 599 AND 1700") },
            { "print chosen", "/admin/getcuttingforprint",
                { { "mainid", order }, { "filterType", "selected" },
                    { "selectedIds", QJsonArray::fromStringList(chosen) } },
                expectedBundles(" AND _id IN (SELECT value FROM json_each(?))",
                    { QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(chosen)).toJson()) }) },
            { "sums by bundle", "/admin/getzgyjggsumbybundle", { { "mainid", order }, { "zgyname", "车缝" } },
                expectedSums("车缝") },
            { "every card", "/admin/getallbundlesprogress", cardsBody, expectedCards(cardsBody) },
            { "second page", "/admin/getallbundlesprogress", cards({ { "page", 1 }, { "pageSize", 2 } }),
                expectedCards(cards({ { "page", 1 }, { "pageSize", 2 } })) },
            { "a few kept", "/admin/getallbundlesprogress", cards({ { "filterColours", QJsonArray { "白" } } }),
                expectedCards(cards({ { "filterColours", QJsonArray { "白" } } })) },
            { "most kept", "/admin/getallbundlesprogress",
                cards({ { "filterColours", QJsonArray { "白", "灰", "黑\"\\", "ctl\x01\t" } },
                    { "filterSizes", QJsonArray { "M", "XL", "L" } } }),
                expectedCards(cards({ { "filterColours", QJsonArray { "白", "灰", "黑\"\\", "ctl\x01\t" } },
                    { "filterSizes", QJsonArray { "M", "XL", "L" } } })) },
            { "none kept", "/admin/getallbundlesprogress", cards({ { "filterSizes", QJsonArray { "XXL" } } }),
                expectedCards(cards({ { "filterSizes", QJsonArray { "XXL" } } })) },
        };
        for (const auto &a : asks) {
            int http = 0;
            QMap<QString, QString> headers;
            // Sent without the fixture's parsing: two texts that differ in key order, escapes or
            // number format can parse to equal objects, and here the bytes themselves must agree.
            const QByteArray text
                = standinSend(f.port, "POST", a.path, QJsonDocument(a.body).toJson(QJsonDocument::Compact),
                    "application/json", alice.headers(), &http, &headers);
            QVERIFY2(http == 200, a.label);
            QVERIFY2(text == a.expected,
                qPrintable(QStringLiteral("%1: %2 bytes, %3 expected; first difference at %4")
                               .arg(QLatin1String(a.label))
                               .arg(text.size())
                               .arg(a.expected.size())
                               .arg([&] {
                                   // Finds the first position where the texts differ, for the
                                   // failure message. If one is the beginning of the other, it is
                                   // the length of the shorter.
                                   int i = 0;
                                   while (i < text.size() && i < a.expected.size() && text.at(i) == a.expected.at(i))
                                       ++i;
                                   return i;
                               }())));
            // Makes sure that each row tests what it is named for: a file database must give a
            // chunked reply and the single connection in memory must not. Without this both rows
            // could take the same path unnoticed.
            QVERIFY2(
                (headers.value(QStringLiteral("Transfer-Encoding")) == QLatin1String("chunked")) == inPieces, a.label);
        }
    }

    // What one of these requests holds at once does not grow with the
    // order: the longest text built at once (a piece, or a whole reply)
    // and SQLite's memory, on an order of 2,000 more bundles and of 8,000.
    // Built whole, the reply of 8,000 bundles was one text of 0.5-2.2 MB
    // (now pieces of 58-140 KB on both), and the cards sorted every kept
    // bundle with each process of the page (SQLite 214 KB, 599 KB; now 2 KB).
    void orderListsHoldAPieceNotTheOrder()
    {
        QTemporaryDir dir;
        setUp(dir.filePath(QStringLiteral("large.sqlite")));
        const QList<QPair<QString, QJsonObject>> asks {
            { "/admin/getcuttinglistforbatch", { { "mainid", order } } },
            { "/admin/getcuttingforprint", { { "mainid", order }, { "filterType", "unprinted" } } },
            { "/admin/getzgyjggsumbybundle", { { "mainid", order }, { "zgyname", "车缝" } } },
            { "/admin/getallbundlesprogress", { { "mainid", order }, { "page", 0 }, { "pageSize", 3 } } },
        };
        // Lies above the longest piece and below the whole reply of the large order, so it tells
        // the two apart. The check on the size of the reply further down keeps that true.
        constexpr qint64 kTextBound = 256 * 1024;
        constexpr qint64 kSqliteBound = 512 * 1024;
        // Counted only once a test has switched the count on.
        standin::Router &router = f.server->router();
        // A request made before counting is on must leave a length of 0, which shows that the
        // routes do not keep count in ordinary use.
        post(asks.first().first, asks.first().second, alice);
        QCOMPARE(StandinRouterTestAccess::takeLongestText(router), size_t(0));
        StandinRouterTestAccess::countTexts(router, true);
        // Filled in the order of the loops: first one value for each request on the smaller order,
        // then the same requests on the larger one. The last loop relies on this when it compares
        // entry i with entry asks.size() + i.
        QList<qint64> longest;
        // The second batch comes on top of the first, so the requests are measured at 2,000 and at
        // 8,000 added bundles, four times as many.
        for (const int added : { 2000, 6000 }) {
            addBundles(added);
            for (const auto &a : asks) {
                // Asked once before it is measured: a connection's page cache
                // fills once with the order's pages.
                post(a.first, a.second, alice);
                QByteArray text;
                qint64 held = 0;
                qint64 grew = 0;
                // The request may still land on a pooled connection that has
                // not read the order (the warming ask's still leased): its
                // page cache filling (up to its size, not with the order) is
                // not counted, and a connection opened for it is warm the
                // next time. Growth with the order shows every time.
                for (int tries = 0; tries < 3; ++tries) {
                    sqlite3_int64 current = 0;
                    sqlite3_int64 highest = 0;
                    sqlite3_int64 cacheBefore = 0;
                    sqlite3_int64 unused = 0;
                    // The last argument resets the high-water mark to the present use. The mark
                    // read after the request is then the peak reached during the request, and not
                    // one left by an earlier statement.
                    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 1);
                    // Memory for cached pages that comes from the general heap is counted here. It
                    // is part of the memory used above, so its growth has to be known to take it
                    // out again.
                    sqlite3_status64(SQLITE_STATUS_PAGECACHE_OVERFLOW, &cacheBefore, &unused, 0);
                    // The result is dropped: the text built for the warming request must not count
                    // for the one measured next.
                    StandinRouterTestAccess::takeLongestText(router);
                    int http = 0;
                    text = standinSend(f.port, "POST", a.first, QJsonDocument(a.second).toJson(QJsonDocument::Compact),
                        "application/json", alice.headers(), &http);
                    held = qint64(StandinRouterTestAccess::takeLongestText(router));
                    sqlite3_int64 after = 0;
                    sqlite3_int64 cacheAfter = 0;
                    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &after, &highest, 0);
                    sqlite3_status64(SQLITE_STATUS_PAGECACHE_OVERFLOW, &cacheAfter, &unused, 0);
                    // The peak above the starting use, less what the page cache took. A rise of
                    // 700 KB with 650 KB of new cache counts as 50 KB. A cache that shrank counts
                    // as 0, or it would be added to the growth.
                    grew = highest - current - qMax<sqlite3_int64>(0, cacheAfter - cacheBefore);
                    // One good try is enough, because filling a cache happens once for a
                    // connection while growth with the order would show in all three. If none is
                    // below the bound, the figures of the last try fail the check below.
                    if (grew < kSqliteBound)
                        break;
                }
                // Gives the bundles added so far, not those of this batch: 6,000 more after 2,000
                // makes 8,000.
                const QString label = QStringLiteral("%1 on %2 more bundles: reply %3 bytes, %4 held at once,"
                                                     " SQLite %5")
                                          .arg(a.first)
                                          .arg(added == 2000 ? 2000 : 8000)
                                          .arg(text.size())
                                          .arg(held)
                                          .arg(grew);
                QVERIFY2(status(QJsonDocument::fromJson(text).object()) == 1, qPrintable(label));
                // The reply of the large order must itself be longer than the bound. Otherwise a
                // reply built whole would pass the next check and the case would prove nothing.
                if (added > 2000)
                    QVERIFY2(text.size() > kTextBound, qPrintable(label));
                // The lower limit matters too: 0 would mean that no text was counted, and every
                // bound would seem to hold.
                QVERIFY2(held > 0 && held <= kTextBound, qPrintable(label));
                QVERIFY2(grew < kSqliteBound, qPrintable(label));
                longest << held;
            }
        }
        // A piece is as long on the larger order as on the smaller one.
        for (int i = 0; i < asks.size(); ++i)
            QVERIFY2(longest.at(asks.size() + i) <= longest.at(i) + longest.at(i) / 10,
                qPrintable(QStringLiteral("%1: %2 -> %3")
                               .arg(asks.at(i).first)
                               .arg(longest.at(i))
                               .arg(longest.at(asks.size() + i))));
    }

    // A listed process appears in the order of the list even with nothing registered, while a
    // registered process the order does not list goes into a separate array.
    void summaryByProcess()
    {
        const QJsonObject reply = post(QStringLiteral("/admin/getzgysumbyorder"), { { "mainid", order } }, alice);
        QCOMPARE(status(reply), 1);
        const QJsonArray data = reply.value("data").toArray();
        QCOMPARE(data.size(), 3);
        const QJsonObject sewing = data.at(0).toObject();
        QCOMPARE(sewing.value("zgyname").toString(), QStringLiteral("车缝"));
        // 10 + 4 + 20 from the live registrations. The deleted 10 and the 500 of the other order
        // are out.
        QCOMPARE(sewing.value("totalNum").toInt(), 34);
        QCOMPARE(sewing.value("todayNum").toInt(), 10);
        // The target is the cut of the live bundles, 10 + 10 + 10 + 15, and not a quantity stored
        // for the process. It serves the whole-order process as well.
        QCOMPARE(sewing.value("actualnum").toInt(), 45);
        QCOMPARE(sewing.value("progress").toInt(), 76); // 34 / 45, rounded
        QCOMPARE(data.at(1).toObject().value("bundletype").toString(), QStringLiteral("整单登记"));
        QCOMPARE(data.at(1).toObject().value("totalNum").toInt(), 0);
        QCOMPARE(data.at(2).toObject().value("zgyname").toString(), QStringLiteral("包装"));
        // 10 of 45 is 22.2, rounded down here, whereas the 75.6 of 车缝 is rounded up; together they
        // pin ordinary rounding.
        QCOMPARE(data.at(2).toObject().value("progress").toInt(), 22);

        // Holds 整床裁剪 alone. Its pieces all date from today, so the total and today's number are
        // equal.
        const QJsonArray abnormal = reply.value("abnormalProcesses").toArray();
        QCOMPARE(abnormal.size(), 1);
        QCOMPARE(abnormal.at(0).toObject().value("zgyname").toString(), QStringLiteral("整床裁剪"));
        QCOMPARE(abnormal.at(0).toObject().value("totalNum").toInt(), 45);
        QCOMPARE(abnormal.at(0).toObject().value("todayNum").toInt(), 45);
    }

    void summaryByBundle()
    {
        const QJsonObject reply = post(
            QStringLiteral("/admin/getzgyjggsumbybundle"), { { "mainid", order }, { "zgyname", "车缝" } }, alice);
        QCOMPARE(status(reply), 1);
        QStringList shown;
        for (const QJsonValue &v : reply.value("data").toArray()) {
            const QJsonObject b = v.toObject();
            // Each bundle becomes one text, so a single comparison checks the values, the order of
            // the bundles and that the deleted bundle 5 is absent.
            shown << QStringList { b.value("bundle").toString(), b.value("colour").toString(),
                b.value("size").toString(), b.value("num").toString(), b.value("show").toString() }
                         .join('|');
        }
        QCOMPARE(shown, QStringList({ "1|白|M|10|10/10", "2|白|M|10|4/10", "3|白|L|10|0/10", "4|黑|M|15|20/15" }));
    }

    void summaryByGrid()
    {
        const QJsonObject reply
            = post(QStringLiteral("/admin/getzgyjggsumbyzgy"), { { "mainid", order }, { "zgyname", "车缝" } }, alice);
        QCOMPARE(status(reply), 1);
        const QJsonArray grid = reply.value("data").toArray();
        // A header, one line for each colour and the sums. Each cell reads pieces done over pieces
        // cut.
        QCOMPARE(grid.size(), 4);
        QCOMPARE(grid.at(0).toArray(), QJsonArray({ "颜色/尺码", "M", "L", "合计" }));
        // White M joins two bundles: 10 + 4 done of 10 + 10 cut. White L has only a deleted
        // registration and stays at 0/10.
        QCOMPARE(grid.at(1).toArray(), QJsonArray({ "白", "14/20", "0/10", "14/30" }));
        // No live bundle is black L, so the cell is 0/0 and not missing, which keeps the columns
        // aligned. More done than cut is shown as it is and not capped.
        QCOMPARE(grid.at(2).toArray(), QJsonArray({ "黑", "20/15", "0/0", "20/15" }));
        QCOMPARE(grid.at(3).toArray(), QJsonArray({ "合计", "34/35", "0/10", "34/45" }));
    }

    void finishedGridOfTheLastBundleProcess()
    {
        // "包装" is the last process registered by bundle ("整烫" is whole-order).
        const QJsonObject reply = post(QStringLiteral("/admin/getfinishedjgg"), { { "mainid", order } }, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("zgyname").toString(), QStringLiteral("包装"));
        const QJsonArray grid = reply.value("data").toArray();
        QCOMPARE(grid.size(), 4);
        // Only bundle 3, white L, has 包装 registered, so its cell is complete while both white M
        // bundles are still open.
        QCOMPARE(grid.at(1).toArray(), QJsonArray({ "白", "0/20", "10/10", "10/30" }));
        QCOMPARE(grid.at(3).toArray(), QJsonArray({ "合计", "0/35", "10/10", "10/45" }));
        const QJsonObject o = reply.value("order").toObject();
        QCOMPARE(o.value("style").toString(), QStringLiteral("卫衣"));
        // This is the number of live bundles, sent as a text, while actualnum beside it is the
        // number of pieces.
        QCOMPARE(o.value("allcuttingnum").toString(), QStringLiteral("4"));
        QCOMPARE(o.value("actualnum").toInt(), 45);
        // The cut alone in the same layout of colours and sizes, with plain numbers in place of
        // the done/cut texts.
        const QJsonArray cut = o.value("tabledatacut").toArray();
        QCOMPARE(cut.size(), 4);
        QCOMPARE(cut.at(2).toArray(), QJsonArray({ "黑", 15, 0, 15 }));
        QVERIFY(o.value("ordertabledata").isArray());

        // A registration without a bundle counts for nothing in the grid.
        const QJsonObject other = post(QStringLiteral("/admin/getfinishedjgg"), { { "mainid", otherOrder } }, alice);
        QCOMPARE(status(other), 1);
        QCOMPARE(other.value("zgyname").toString(), QStringLiteral("车缝"));
        // The order's one bundle of 500 has a single column of size. The 500 registered without a
        // bundle would fill the cell exactly if they were counted, so 0 shows that they are not.
        QCOMPARE(other.value("data").toArray().at(1).toArray(), QJsonArray({ "白", "0/500", "0/500" }));
    }

    void bundleCardsPagesAndStates()
    {
        f.db([&](standin::Db &d) {
            // A whole-order registration, and a bundle cut 0 that has one.
            standin::insertRegistration(d, factoryA, order, QString(), "整烫", QString(), 30, "1", 0, false);
            // A colour and size of its own and a quantity of 0: it lengthens the choices and the
            // bundle count but leaves the cut at 45.
            const QString empty = standin::insertBundle(d, factoryA, order, "1", 6, "红", "S", 0, false, 0);
            standin::insertRegistration(d, factoryA, order, empty, "车缝", QString(), 3, "1", 0, false);
            return 0;
        });
        auto states = [](const QJsonObject &card) {
            QStringList list;
            for (const QJsonValue &v : card.value("bundleStates").toArray()) {
                const QJsonObject b = v.toObject();
                // The check macros return without a value, which a lambda that returns a list
                // cannot do, so they sit in an inner lambda. A failure is recorded and the outer
                // one goes on.
                [&] {
                    QVERIFY2(b.value("color").isDouble() && b.value("finishedNum").isDouble()
                            && b.value("targetNum").isDouble(),
                        "counts are numbers");
                }();
                list << QStringLiteral("%1:%2 %3/%4")
                            .arg(b.value("bundle").toString())
                            .arg(b.value("color").toInt())
                            .arg(b.value("finishedNum").toInt())
                            .arg(b.value("targetNum").toInt());
            }
            return list;
        };
        // Keys given by a test replace the defaults, the order included, which is how the last
        // part asks for a different order.
        auto ask = [&](const QJsonObject &body) {
            QJsonObject full { { "mainid", order }, { "page", 0 }, { "pageSize", 2 }, { "filterColours", QJsonArray() },
                { "filterSizes", QJsonArray() } };
            for (auto it = body.begin(); it != body.end(); ++it)
                full.insert(it.key(), it.value());
            const QJsonObject reply = post(QStringLiteral("/admin/getallbundlesprogress"), full, alice);
            return reply.value("data").toObject();
        };

        const QJsonObject first = ask({});
        QCOMPARE(first.value("totalBundles").toInt(), 5);
        QCOMPARE(first.value("cuttingList").toArray().size(), 5);
        QCOMPARE(first.value("allColours").toArray(), QJsonArray({ "白", "黑", "红" }));
        QCOMPARE(first.value("allSizes").toArray(), QJsonArray({ "M", "L", "S" }));
        QCOMPARE(first.value("hasMore").toBool(), true);
        const QJsonArray cards = first.value("bundleProgressList").toArray();
        QCOMPARE(cards.size(), 2);
        const QJsonObject sewing = cards.at(0).toObject();
        QCOMPARE(sewing.value("zgyname").toString(), QStringLiteral("车缝"));
        // 34 as in setUp plus the 3 on the bundle cut 0. That bundle adds nothing to the target,
        // which stays at 45.
        QCOMPARE(sewing.value("totalFinished").toInt(), 37);
        QCOMPARE(sewing.value("totalTarget").toInt(), 45);
        // Complete, short, nothing (its registration is deleted), over, and
        // registered on a bundle cut 0.
        QCOMPARE(states(sewing), QStringList({ "1:1 10/10", "2:2 4/10", "3:0 0/10", "4:3 20/15", "6:4 3/0" }));
        const QJsonObject pressing = cards.at(1).toObject();
        QCOMPARE(pressing.value("bundletype").toString(), QStringLiteral("整单登记"));
        QCOMPARE(pressing.value("totalFinished").toInt(), 30);
        QCOMPARE(pressing.value("totalTarget").toInt(), 45);
        QVERIFY(pressing.value("bundleStates").toArray().isEmpty());

        const QJsonObject second = ask({ { "page", 1 } });
        QCOMPARE(second.value("hasMore").toBool(), false);
        QCOMPARE(second.value("bundleProgressList").toArray().size(), 1);
        QCOMPARE(second.value("bundleProgressList").toArray().at(0).toObject().value("zgyname").toString(),
            QStringLiteral("包装"));
        // A page beyond the last process is an empty list and not an error.
        QVERIFY(ask({ { "page", 7 } }).value("bundleProgressList").toArray().isEmpty());

        // The filter keeps white M: the totals are those of its bundles; the
        // choices and the total stay the order's.
        const QJsonObject white
            = ask({ { "filterColours", QJsonArray { "白", "紫" } }, { "filterSizes", QJsonArray { "M" } } });
        // No bundle is 紫, so that value adds nothing and does no harm. White and M together keep
        // bundles 1 and 2; white L is dropped by the size.
        QCOMPARE(white.value("cuttingList").toArray().size(), 2);
        QCOMPARE(white.value("totalBundles").toInt(), 5);
        QCOMPARE(white.value("allColours").toArray().size(), 3);
        const QJsonObject whiteSewing = white.value("bundleProgressList").toArray().at(0).toObject();
        QCOMPARE(states(whiteSewing), QStringList({ "1:1 10/10", "2:2 4/10" }));
        QCOMPARE(whiteSewing.value("totalFinished").toInt(), 14);
        QCOMPARE(whiteSewing.value("totalTarget").toInt(), 20);
        // A value that is SQL text is only a colour no bundle has.
        const QJsonObject none = ask({ { "filterColours", QJsonArray { "' OR 1=1 --" } } });
        QCOMPARE(none.value("cuttingList").toArray().size(), 0);
        QVERIFY(none.value("bundleProgressList").toArray().at(0).toObject().value("bundleStates").toArray().isEmpty());

        // A page is at most 50 processes, however many are asked for.
        QString many;
        f.db([&](standin::Db &d) {
            QJsonArray list;
            for (int i = 0; i < 60; ++i)
                list.append(process(QStringLiteral("工序%1").arg(i)));
            many = standin::insertOrder(d, factoryA, { { "cpgf", list } });
            return 0;
        });
        // 60 processes are stored and 100,000 are asked for. hasMore must be worked out from the
        // 50 delivered, or a client would never ask for the other 10.
        const QJsonObject capped = ask({ { "mainid", many }, { "pageSize", 100000 } });
        QCOMPARE(capped.value("bundleProgressList").toArray().size(), 50);
        QCOMPARE(capped.value("hasMore").toBool(), true);
    }

    // A page carries its processes' bundles: the order's other bundles add
    // their count and nothing more, whether the page's processes are
    // registered for the whole order or the filter leaves them out.
    void bundlePageCarriesOnlyItsProcesses_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("matchedBefore");
        QTest::addColumn<int>("matchedAfter");
        QTest::addColumn<int>("bytesPerAddedBundle");
        // Page 1 of size 1 is 整烫. With no filter each new bundle lengthens cuttingList by a zero
        // and a comma, the 2 bytes allowed.
        QTest::newRow("whole-order process") << QJsonObject { { "page", 1 } } << 4 << 2004 << 2;
        // The new bundles are 灰 and the filter keeps 白, so the page must not grow with them at
        // all: 3 white bundles before and after.
        QTest::newRow("by bundle, filtered") << QJsonObject { { "filterColours", QJsonArray { "白" } } } << 3 << 3 << 0;
    }
    void bundlePageCarriesOnlyItsProcesses()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, matchedBefore);
        QFETCH(int, matchedAfter);
        QFETCH(int, bytesPerAddedBundle);
        body.insert("mainid", order);
        body.insert("pageSize", 1);
        auto page = [&] {
            const QJsonObject reply = post(QStringLiteral("/admin/getallbundlesprogress"), body, alice);
            [&] { QCOMPARE(status(reply), 1); }();
            return reply;
        };
        // Measures the parsed reply written again in compact form, so spaces or chunking in the
        // transfer do not enter the comparison.
        auto size = [](const QJsonObject &reply) { return QJsonDocument(reply).toJson(QJsonDocument::Compact).size(); };
        const QJsonObject before = page();
        QCOMPARE(before.value("data").toObject().value("cuttingList").toArray().size(), matchedBefore);
        constexpr int added = 2000;
        f.db([&](standin::Db &d) {
            for (int i = 0; i < added; ++i)
                standin::insertBundle(d, factoryA, order, "2", 100 + i, "灰", "XL", 10, false, 0);
            return 0;
        });
        const QJsonObject after = page();
        const QJsonObject data = after.value("data").toObject();
        // The total follows the order even when the filter hides the new bundles, so a reply that
        // merely ignored them would fail here.
        QCOMPARE(data.value("totalBundles").toInt(), 4 + added);
        QCOMPARE(data.value("cuttingList").toArray().size(), matchedAfter);
        QCOMPARE(data.value("allColours").toArray().last().toString(), QStringLiteral("灰"));
        // Beyond their count: the digits of the total and the new choices.
        QVERIFY2(size(after) - size(before) <= bytesPerAddedBundle * added + 32,
            qPrintable(QStringLiteral("%1 -> %2 bytes").arg(size(before)).arg(size(after))));
    }

    // The order's figures by colour and size are kept between writes: a page
    // asked again answers what it answered, and after a write that changes
    // the bundles (through a route or not) it answers the new figures. The
    // page keeps white; "整烫" counts the whole order.
    void bundleCardsFollowWrites_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("after");
        // Four bundles with three white ones kept, then the choices, the whole-order process and
        // the white bundles' numbers.
        const QString before = QStringLiteral("4/3, 白 黑 | M L, 整烫 30/45, 车缝 1 2 3");
        QTest::newRow("nothing") << QString() << before;
        // Bundle 5 is white S with 5 pieces and bundle 6 is 蓝 M with 6: the total rises by 2, the
        // kept ones by 1 and the cut from 45 to 56.
        QTest::newRow("a cutting added") << "add" << QStringLiteral("6/4, 白 黑 蓝 | M L S, 整烫 30/56, 车缝 1 2 3 5");
        // Bundle 2 held 10 pieces, so the cut falls to 35. Bundle 1 keeps white M among the
        // choices, which therefore do not change.
        QTest::newRow("a bundle removed") << "remove" << QStringLiteral("3/2, 白 黑 | M L, 整烫 30/35, 车缝 1 3");
        // Bundle 1 has the lowest number, so its new colour moves to the front of the choices. The
        // number of bundles and the cut stay the same, so figures checked only by count or sum
        // would look current.
        QTest::newRow("the first bundle recoloured")
            << "recolour" << QStringLiteral("4/2, 红 白 黑 | M L, 整烫 30/45, 车缝 2 3");
    }
    void bundleCardsFollowWrites()
    {
        QFETCH(QString, write);
        QFETCH(QString, after);
        f.db([&](standin::Db &d) {
            standin::insertRegistration(d, factoryA, order, QString(), "整烫", QString(), 30, "1", 0, false);
            return 0;
        });
        auto page = [&] {
            const QJsonObject reply = post(QStringLiteral("/admin/getallbundlesprogress"),
                { { "mainid", order }, { "page", 0 }, { "pageSize", 3 }, { "filterColours", QJsonArray { "白" } },
                    { "filterSizes", QJsonArray() } },
                alice);
            [&] { QCOMPARE(status(reply), 1); }();
            return reply.value("data").toObject();
        };
        auto texts = [](const QJsonArray &a) {
            QStringList list;
            for (const QJsonValue &v : a)
                list << v.toString();
            return list.join(' ');
        };
        // "<bundles>/<kept>, <colours> | <sizes>, 整烫 done/target, 车缝 <its
        // bundles>"
        auto summary = [&](const QJsonObject &data) {
            const QJsonArray cards = data.value("bundleProgressList").toArray();
            QStringList sewing;
            for (const QJsonValue &v : cards.at(0).toObject().value("bundleStates").toArray())
                sewing << v.toObject().value("bundle").toString();
            const QJsonObject pressing = cards.at(1).toObject();
            return QStringLiteral("%1/%2, %3 | %4, 整烫 %5/%6, 车缝 %7")
                .arg(data.value("totalBundles").toInt())
                .arg(data.value("cuttingList").toArray().size())
                .arg(texts(data.value("allColours").toArray()), texts(data.value("allSizes").toArray()))
                .arg(pressing.value("totalFinished").toInt())
                .arg(pressing.value("totalTarget").toInt())
                .arg(sewing.join(' '));
        };

        const QJsonObject first = page();
        QCOMPARE(page(), first); // asked again between writes: the same answer
        QCOMPARE(summary(first), QStringLiteral("4/3, 白 黑 | M L, 整烫 30/45, 车缝 1 2 3"));

        // Finds the id of the order's live bundle with that number. The numbers of the order in
        // setUp are unique, so at most one row fits.
        auto bundleId = [&](int number) {
            return f.db([&](standin::Db &d) {
                return d
                    .scalar(QStringLiteral("SELECT _id FROM bundles WHERE mainid = ? AND bundleno = ? AND deleted = 0"),
                        { order, number })
                    .toString();
            });
        };
        // The row without a write enters none of the branches and only asks again.
        if (write == QLatin1String("add")) {
            // Numbered on from the order's highest: 5 and 6.
            const QJsonObject cut = post(QStringLiteral("/admin/addcutting"),
                { { "mainid", order },
                    { "data",
                        QJsonArray { QJsonObject { { "bundle", 1 }, { "num", 5 }, { "size", "S" }, { "colour", "白" } },
                            QJsonObject { { "bundle", 2 }, { "num", 6 }, { "size", "M" }, { "colour", "蓝" } } } } },
                alice);
            QVERIFY2(status(cut) == 1, qPrintable(cut.value("message").toString()));
        } else if (write == QLatin1String("remove")) {
            const QJsonObject removed = post(
                QStringLiteral("/admin/removecutting"), { { "_id", bundleId(2) }, { "isSyncZgy", false } }, alice);
            QVERIFY2(status(removed) == 1, qPrintable(removed.value("message").toString()));
        } else if (write == QLatin1String("recolour")) {
            // Written straight to the table, past the routes, so kept figures cannot rely on a
            // route to announce the change.
            const QString id = bundleId(1);
            f.db([&](standin::Db &d) {
                return d.exec(QStringLiteral("UPDATE bundles SET colour = '红' WHERE _id = ?"), { id });
            });
        }
        const QJsonObject next = page();
        QCOMPARE(summary(next), after);
        // Once more after the write: the figures kept anew must give the same answer as the page
        // that first computed them.
        QCOMPARE(page(), next);
    }

    void processesOfOneBundle()
    {
        f.db([&](standin::Db &d) {
            // Exactly the cut of the order, so 整烫 counts as done for whichever bundle is asked
            // about.
            standin::insertRegistration(d, factoryA, order, QString(), "整烫", QString(), 45, "1", 0, false);
            return 0;
        });
        auto rows = [&](const QString &bundle) {
            const QJsonObject reply = post(QStringLiteral("/admin/getbundlezgysumbyzgyname"),
                { { "mainid", order }, { "bundle", bundle } }, alice);
            [&] { QCOMPARE(status(reply), 1); }();
            QStringList list;
            for (const QJsonValue &v : reply.value("data").toArray()) {
                const QJsonObject p = v.toObject();
                [&] {
                    QVERIFY(p.value("totalNum").isDouble() && p.value("cutnum").isDouble());
                    QVERIFY(p.value("completed").isBool());
                }();
                // Name, done/cut, state, worker and type. With no worker the empty text leaves two
                // spaces in a row, and the expected texts below contain them.
                list << QStringLiteral("%1 %2/%3 %4 %5 %6")
                            .arg(p.value("zgyname").toString())
                            .arg(p.value("totalNum").toInt())
                            .arg(p.value("cutnum").toInt())
                            .arg(p.value("completed").toBool() ? QStringLiteral("done") : QStringLiteral("open"),
                                p.value("work").toString(), p.value("bundletype").toString());
            }
            return list;
        };
        // The whole-order process counts the whole order.
        QCOMPARE(rows(QStringLiteral("4")),
            QStringList(
                { "车缝 20/15 done 爱丽丝 分扎登记", "整烫 45/45 done  整单登记", "包装 0/15 open  分扎登记" }));
        // 整烫 gives the same figures as for bundle 4, while the other two processes are those of
        // this bundle. The deleted 车缝 registration shows neither its pieces nor its worker.
        QCOMPARE(rows(QStringLiteral("3")),
            QStringList(
                { "车缝 0/10 open  分扎登记", "整烫 45/45 done  整单登记", "包装 10/10 done 爱丽丝 分扎登记" }));
        // A bundle the order does not have (the deleted one included).
        for (const char *bundle : { "5", "99" }) {
            const QJsonObject reply = post(QStringLiteral("/admin/getbundlezgysumbyzgyname"),
                { { "mainid", order }, { "bundle", QLatin1String(bundle) } }, alice);
            QCOMPARE(status(reply), 0);
        }
    }

    void wagesByWorker()
    {
        // A second worker and pieces at prices with cents, on an order of its own.
        const Person p = f.person(QStringLiteral("13900000003"), QStringLiteral("carol-pw"), factoryA);
        const QString carol = f.account(p, factoryA, QStringLiteral("卡罗尔"));
        QString wageOrder;
        const qint64 now = standin::nowSecs();
        f.db([&](standin::Db &d) {
            // No process list is stored, so the wages have to come from the registrations alone.
            wageOrder = standin::insertOrder(d, factoryA, { { "style", "夹克" }, { "id", "JK-7" } });
            const QString b = standin::insertBundle(d, factoryA, wageOrder, "1", 1, "白", "M", 50, false, now);
            // Worth 3.50. The next row adds 4 pieces for 1.40 two days earlier, so today's sum and
            // the sum of all days differ for the same worker and process.
            standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", aliceId, 10, "0.35", now, false);
            standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", aliceId, 4, "0.35", now - 2 * 86400, true);
            standin::insertRegistration(d, factoryA, wageOrder, b, "包装", aliceId, 3, "1.2", now - 2 * 86400, false);
            standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", carol, 7, "0.35", now, false);
            const QString gone
                = standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", carol, 99, "1", now, false);
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { gone });
            return 0;
        });
        // One text for each group. The process is included only if the group has one, so the same
        // helper serves the lists by process and the list by worker alone.
        auto rows = [](const QJsonArray &a) {
            QStringList out;
            for (const QJsonValue &v : a) {
                const QJsonObject r = v.toObject();
                const QJsonObject id = r.value("_id").toObject();
                QStringList parts { id.value("style").toString(), id.value("orderid").toString(),
                    id.value("work").toString() };
                if (id.contains("zgyname"))
                    parts << id.value("zgyname").toString();
                parts << QString::number(r.value("totalNum").toInt())
                      << QString::number(r.value("totalIncome").toDouble(), 'f', 2);
                out << parts.join('|');
            }
            return out;
        };
        const QJsonObject reply = post(QStringLiteral("/admin/getzgysumbyuser"), { { "mainid", wageOrder } }, alice);
        QCOMPARE(status(reply), 1);
        const QJsonObject first = reply.value("data").toArray().first().toObject();
        QCOMPARE(rows(first.value("todayData").toArray()),
            QStringList({ "夹克|JK-7|卡罗尔|车缝|7|2.45", "夹克|JK-7|爱丽丝|车缝|10|3.50" }));
        // 爱丽丝's 车缝 is 10 + 4 pieces for 3.50 + 1.40. The deleted 99 pieces of 卡罗尔 are in none of
        // the three lists.
        QCOMPARE(rows(first.value("zgyData").toArray()),
            QStringList(
                { "夹克|JK-7|卡罗尔|车缝|7|2.45", "夹克|JK-7|爱丽丝|包装|3|3.60", "夹克|JK-7|爱丽丝|车缝|14|4.90" }));
        // Joins the processes of a worker: 14 + 3 pieces and 4.90 + 3.60 for 爱丽丝.
        QCOMPARE(rows(first.value("allData").toArray()),
            QStringList({ "夹克|JK-7|卡罗尔|7|2.45", "夹克|JK-7|爱丽丝|17|8.50" }));

        // The totals are those of the stored registrations.
        const QVariantMap stored = f.db([&](standin::Db &d) {
            return d.one(QStringLiteral("SELECT SUM(num) AS n, SUM(CAST(price AS REAL) * num) AS a FROM registrations"
                                        " WHERE mainid = ? AND deleted = 0"),
                { wageOrder });
        });
        qint64 pieces = 0;
        double income = 0;
        for (const QJsonValue &v : first.value("allData").toArray()) {
            pieces += v.toObject().value("totalNum").toInt();
            income += v.toObject().value("totalIncome").toDouble();
        }
        QCOMPARE(pieces, stored.value("n").toLongLong());
        // Compared as whole cents, here 1095 on both sides, because sums of fractions added in a
        // different order can differ in their last bits.
        QCOMPARE(qRound64(income * 100), qRound64(stored.value("a").toDouble() * 100));

        // An order without registrations: nothing to show.
        const QJsonObject none = post(QStringLiteral("/admin/getzgysumbyuser"), { { "mainid", orderB } }, bob);
        QCOMPARE(status(none), 1);
        QCOMPARE(none.value("data").toArray(), QJsonArray());
    }

    // An order's sums read each registration's entry of one index once, in
    // the index's order: no row of the table, no sort of the registrations
    // and no worker looked up per registration. Counted in the watch's looks
    // (one before each statement, one every 4,000 of SQLite's steps) over
    // 20,000 registrations: the sums by worker took 279 looks and the
    // process figures 137 while each registration was read from the table
    // and sorted, 144 and 72 now.
    void orderSumsReadOneIndexEntryPerRegistration_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("budget");
        // The budget lies between the looks of the two ways of reading, 144 and 279, with some
        // room for other statements of the request. The next row does the same between 72 and 137.
        QTest::newRow("what each worker earned") << QStringLiteral("/admin/getzgysumbyuser") << 180;
        QTest::newRow("each process and price") << QStringLiteral("/admin/getorderprocessstats") << 95;
    }
    void orderSumsReadOneIndexEntryPerRegistration()
    {
        QFETCH(QString, path);
        QFETCH(int, budget);
        const int rows = 20000;
        const qint64 now = standin::nowSecs();
        f.db([&](standin::Db &d) {
            // Rows spread over three processes, two stored worker names and five days, so there
            // are real groups to build. The row count is bound first because the recursive list
            // stands first in the text.
            return d.exec(QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, zgyname, userid, work, num,"
                                         " price, created_at) WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL"
                                         " SELECT n + 1 FROM k WHERE n < ?) SELECT 'many' || n, ?, ?,"
                                         " CASE n % 3 WHEN 0 THEN '车缝' WHEN 1 THEN '包装' ELSE '锁边' END, ?,"
                                         " CASE n % 2 WHEN 0 THEN '' ELSE '阿丽' END, 1, '0.35', ? - n % 5 * 86400"
                                         " FROM k"),
                { rows, factoryA, order, aliceId, now });
        });
        const QJsonObject body { { "mainid", order } };
        // Reset after the rows are stored, so that the long insert's own looks are not counted
        // against the request.
        TestWatchClock::reset(0);
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        // Gives the watch its ordinary clock back however the case ends; a failed check returns
        // early and would otherwise leave the test clock in place for the cases that follow.
        const auto steadyAgain = qScopeGuard([] { QueryWatchTestAccess::setClock(nullptr); });
        const QJsonObject reply = post(path, body, alice);
        QCOMPARE(status(reply), 1);
        QVERIFY2(TestWatchClock::looks <= budget, qPrintable(QString::number(TestWatchClock::looks)));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("asBob");
        // Each of these routes gets the same three bad requests. The process name is present in
        // all of them, so the refusal must be about the order.
        for (const char *path : { "/admin/getzgysumbyorder", "/admin/getzgyjggsumbybundle", "/admin/getzgyjggsumbyzgy",
                 "/admin/getfinishedjgg", "/admin/getallbundlesprogress", "/admin/getbundlezgysumbyzgyname",
                 "/admin/getzgysumbyuser" }) {
            const QString p = QLatin1String(path);
            QTest::newRow(qPrintable(p + " without order")) << p << QJsonObject { { "zgyname", "车缝" } } << false;
            QTest::newRow(qPrintable(p + " order as number"))
                << p << QJsonObject { { "mainid", 5 }, { "zgyname", "车缝" } } << false;
            // The data rows are built before init has stored the order they are to use, so its id
            // is not known here. The text ORDER marks the place and refusals puts the id in.
            QTest::newRow(qPrintable(p + " another factory's order"))
                << p << QJsonObject { { "mainid", "ORDER" }, { "zgyname", "车缝" } } << true;
        }
        // The two routes that sum a single process need its name. The overlong one must be refused
        // and not answered as a process nobody has registered.
        for (const char *path : { "/admin/getzgyjggsumbybundle", "/admin/getzgyjggsumbyzgy" }) {
            QTest::newRow(qPrintable(QLatin1String(path) + " without process"))
                << QString::fromLatin1(path) << QJsonObject { { "mainid", "ORDER" } } << false;
            QTest::newRow(qPrintable(QLatin1String(path) + " overlong process"))
                << QString::fromLatin1(path)
                << QJsonObject { { "mainid", "ORDER" }, { "zgyname", QString(100000, QLatin1Char('x')) } } << false;
        }
        const QString bundles = QStringLiteral("/admin/getallbundlesprogress");
        // Far more values than a filter may hold; the request has to be refused as a whole and not
        // cut down to a shorter list.
        QJsonArray huge;
        for (int i = 0; i < 100000; ++i)
            huge.append(QStringLiteral("色%1").arg(i));
        QTest::newRow("100,000 colours") << bundles << QJsonObject { { "mainid", "ORDER" }, { "filterColours", huge } }
                                         << false;
        QTest::newRow("100,000 sizes") << bundles << QJsonObject { { "mainid", "ORDER" }, { "filterSizes", huge } }
                                       << false;
        QTest::newRow("colours not texts")
            << bundles << QJsonObject { { "mainid", "ORDER" }, { "filterColours", QJsonArray { 1, 2 } } } << false;
        QTest::newRow("colours as one text")
            << bundles << QJsonObject { { "mainid", "ORDER" }, { "filterColours", "红" } } << false;
        const QString one = QStringLiteral("/admin/getbundlezgysumbyzgyname");
        QTest::newRow("bundle not a number")
            << one << QJsonObject { { "mainid", "ORDER" }, { "bundle", "abc" } } << false;
        QTest::newRow("without bundle") << one << QJsonObject { { "mainid", "ORDER" } } << false;
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(bool, asBob);
        // A mainid sent as a number reads as an empty text here, so that row keeps its bad value.
        if (body.value("mainid").toString() == QLatin1String("ORDER"))
            body.insert("mainid", order);
        int http = 0;
        // Calls the fixture directly because the HTTP code is wanted too: a refusal travels as 200
        // and is told only by status 0 and its message.
        const QJsonObject reply = f.post(path, body, (asBob ? bob : alice).headers(), &http);
        QCOMPARE(http, 200);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
        // The data may be missing or an empty list, but a refusal must not hand out rows along
        // with its message.
        QVERIFY(!reply.contains("data") || reply.value("data").toArray().isEmpty());
    }

    void sessionRequired()
    {
        // Sent without a caller's headers, so there is no session. Only success is ruled out; the
        // exact refusal is left open.
        const QJsonObject reply = f.post(QStringLiteral("/admin/getzgysumbyorder"), { { "mainid", order } });
        QVERIFY(status(reply) != 1);
    }
};

TESS_TEST_MAIN(TstStandinProgress)
#include "tst_standin_progress.moc"
