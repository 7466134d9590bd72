// The registration routes of the stand-in: the factory's list, the search
// syntax term by term and combined, deletion with its refusals, and that a
// caller never sees or touches another factory's registrations.

#include "fixture.h"
#include "querywatchtestaccess.h"
#include "testenv.h"

#include "cuttingstore.h"
#include "orderstore.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

namespace {

qint64 at(int month, int day, int hour = 9)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0)).toSecsSinceEpoch();
}

} // namespace

class TstStandinRegistrations : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller alice; // administrator of A
    Caller bob; // administrator of B
    Caller worker; // a worker of A
    QString aliceId, workerId, bobId;
    QString coat, shirt, outside; // orders
    QHash<QString, QString> ids; // label -> registration _id

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    QJsonObject search(const QString &keywords, const Caller &who, int offset = 0, int limit = 20) const
    {
        return post(QStringLiteral("/admin/searchzgy"),
            { { QStringLiteral("keywords"), keywords }, { QStringLiteral("limit"), limit },
                { QStringLiteral("offset"), offset } },
            who);
    }
    QString bundle(const QString &factory, const QString &order, int no)
    {
        return f.db([&](standin::Db &d) {
            standin::CutBundle b;
            b.cutId = QStringLiteral("1");
            b.batch = QStringLiteral("1");
            b.bundleNo = no;
            b.colour = QStringLiteral("白");
            b.size = QStringLiteral("M");
            b.num = 10;
            b.createdAtSecs = at(3, 1);
            return standin::insertCutBundle(d, factory, order, b);
        });
    }
    void reg(const QString &label, const QString &factory, const QString &order, const QString &bundleId,
        const QString &process, const QString &user, qint64 when, const QString &price = QStringLiteral("0.5"),
        bool settled = false)
    {
        ids.insert(label, f.db([&](standin::Db &d) {
            return standin::insertRegistration(d, factory, order, bundleId, process, user, 10, price, when, settled);
        }));
    }
    QSet<QString> labelsOf(const QJsonObject &reply) const
    {
        QSet<QString> out;
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            out.insert(ids.key(v.toObject().value(QStringLiteral("_id")).toString(), QStringLiteral("?")));
        return out;
    }

    // Registrations of `order` made in one statement: `rows` of them, the
    // workers alternating, the bundles too where the order has two, a second
    // apart.
    void manyRegistrations(const QString &order, int rows, const QString &process, const QString &remark)
    {
        f.db([&](standin::Db &d) {
            return d.exec(
                QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num,"
                               " price, remark, created_at) WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1"
                               " FROM k WHERE n < ?) SELECT 'many' || n, ?, ?, CASE n % 2 WHEN 0 THEN (SELECT MIN(_id)"
                               " FROM bundles WHERE mainid = ?) ELSE (SELECT MAX(_id) FROM bundles WHERE mainid = ?)"
                               " END, ?, CASE n % 2 WHEN 0 THEN ? ELSE ? END, 1, '0.5', ?, ? + n FROM k"),
                { rows, factoryA, order, order, order, process, aliceId, workerId, remark, at(5, 1) });
        });
    }

    // SQLite's own memory at its highest while `request` ran, above what it
    // held when it began (its statistics are on in this program).
    static qint64 sqlitePeakDuring(const std::function<void()> &request)
    {
        sqlite3_int64 current = 0;
        sqlite3_int64 highest = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 1);
        request();
        sqlite3_int64 after = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &after, &highest, 0);
        return highest - current;
    }

    // The people, orders and registrations every case starts from, on a
    // database in memory or in a file (where the service's settings for a
    // file hold: sorts and temporary tables in memory).
    void setUp(const QString &dbPath)
    {
        f.server.reset();
        QVERIFY(f.start(dbPath));
        ids.clear();
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        aliceId = f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person w = f.person(QStringLiteral("13900000003"), QStringLiteral("worker-pw"), factoryA);
        workerId = f.account(w, factoryA, QStringLiteral("赵小红"), { QStringLiteral("员工") });
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        bobId = f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        worker = Caller::from(f.login(w.phone, w.password));
        bob = Caller::from(f.login(q.phone, q.password));
        QVERIFY(!alice.token.isEmpty() && !bob.token.isEmpty() && !worker.token.isEmpty());

        auto order = [&](const QString &factory, const QString &style, const QString &no) {
            return f.db([&](standin::Db &d) {
                return standin::insertOrder(
                    d, factory, { { QStringLiteral("style"), style }, { QStringLiteral("id"), no } });
            });
        };
        coat = order(factoryA, QStringLiteral("风衣"), QStringLiteral("A-100"));
        shirt = order(factoryA, QStringLiteral("衬衫"), QStringLiteral("A-200"));
        outside = order(factoryB, QStringLiteral("风衣"), QStringLiteral("B-100"));
        const QString coat5 = bundle(factoryA, coat, 5);
        const QString coat6 = bundle(factoryA, coat, 6);
        const QString shirt5 = bundle(factoryA, shirt, 5);
        const QString out5 = bundle(factoryB, outside, 5);

        reg("coat5-sew", factoryA, coat, coat5, QStringLiteral("上领"), workerId, at(3, 5));
        reg("coat6-sew", factoryA, coat, coat6, QStringLiteral("上领"), workerId, at(3, 6));
        reg("coat5-iron", factoryA, coat, coat5, QStringLiteral("整烫"), aliceId, at(3, 20), QStringLiteral("1.2"));
        reg("shirt5-sew", factoryA, shirt, shirt5, QStringLiteral("上领"), aliceId, at(4, 2));
        reg("shirt-feb", factoryA, shirt, shirt5, QStringLiteral("锁眼"), workerId, at(2, 28, 23), QStringLiteral("2"),
            true);
        reg("outside5", factoryB, outside, out5, QStringLiteral("上领"), bobId, at(3, 5));
    }

private slots:
    void initTestCase()
    {
        // Memory statistics on before any connection starts SQLite (the
        // stand-in turns them off, which is refused once it runs).
        QCOMPARE(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_OK);
        QCOMPARE(sqlite3_initialize(), SQLITE_OK);
    }

    void init() { setUp(QStringLiteral(":memory:")); }

    void cleanup() { f.server.reset(); }

    void listIsTheFactorysNewestFirst()
    {
        const QJsonObject reply = post(QStringLiteral("/admin/findzgylistbyordermake"),
            { { QStringLiteral("limit"), 2 }, { QStringLiteral("offset"), 1 } }, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("type")).toString(), QStringLiteral("SUCCESS"));
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), 5);
        QCOMPARE(reply.value(QStringLiteral("offset")).toInt(), 1);
        const QJsonArray data = reply.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0).toObject().value(QStringLiteral("_id")).toString(), ids.value("coat5-iron"));
        QCOMPARE(data.at(1).toObject().value(QStringLiteral("_id")).toString(), ids.value("coat6-sew"));

        // Every value a text, "settled" a boolean, "income" a number.
        const QJsonObject r = data.at(1).toObject();
        QCOMPARE(r.value(QStringLiteral("style")).toString(), QStringLiteral("风衣"));
        QCOMPARE(r.value(QStringLiteral("orderid")).toString(), QStringLiteral("A-100"));
        QCOMPARE(r.value(QStringLiteral("mainid")).toString(), coat);
        QCOMPARE(r.value(QStringLiteral("bundle")).toString(), QStringLiteral("6"));
        QCOMPARE(r.value(QStringLiteral("work")).toString(), QStringLiteral("赵小红"));
        QCOMPARE(r.value(QStringLiteral("measure")).toString(), QStringLiteral("计件方式"));
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("10"));
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("5.00"));
        QVERIFY(r.value(QStringLiteral("date")).toString().startsWith(QStringLiteral("2026-03-06")));
        QVERIFY(r.value(QStringLiteral("settled")).isBool());
        QVERIFY(r.value(QStringLiteral("income")).isDouble());
        for (auto it = r.begin(); it != r.end(); ++it) {
            if (it.key() != QLatin1String("settled") && it.key() != QLatin1String("income"))
                QVERIFY2(it.value().isString(), qPrintable(it.key()));
        }

        const QJsonObject other = post(QStringLiteral("/admin/findzgylistbyordermake"), {}, bob);
        QCOMPARE(other.value(QStringLiteral("allCount")).toInt(), 1);
        QCOMPARE(labelsOf(other), QSet<QString> { "outside5" });
    }

    void searchSyntax_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("style") << "风衣" << QStringList { "coat5-sew", "coat6-sew", "coat5-iron" };
        QTest::newRow("worker") << "赵小红" << QStringList { "coat5-sew", "coat6-sew", "shirt-feb" };
        QTest::newRow("order number") << "A-200" << QStringList { "shirt5-sew", "shirt-feb" };
        QTest::newRow("process") << "整烫" << QStringList { "coat5-iron" };
        QTest::newRow("month") << "2026-03" << QStringList { "coat5-sew", "coat6-sew", "coat5-iron" };
        QTest::newRow("day") << "2026-03-05" << QStringList { "coat5-sew" };
        QTest::newRow("bundle") << "@5" << QStringList { "coat5-sew", "coat5-iron", "shirt5-sew", "shirt-feb" };
        QTest::newRow("range, both days included")
            << "2026-02-28@2026-03-06" << QStringList { "shirt-feb", "coat5-sew", "coat6-sew" };
        QTest::newRow("range given backwards")
            << "2026-03-06@2026-02-28" << QStringList { "shirt-feb", "coat5-sew", "coat6-sew" };
        QTest::newRow("words are and-ed") << "风衣 上领" << QStringList { "coat5-sew", "coat6-sew" };
        QTest::newRow("word, bundle and month") << "上领  @5 2026-03" << QStringList { "coat5-sew" };
        QTest::newRow("bundle and range")
            << "@5 2026-03-01@2026-04-30" << QStringList { "coat5-sew", "coat5-iron", "shirt5-sew" };
        QTest::newRow("full-width blank separates") << QStringLiteral("风衣\u3000整烫") << QStringList { "coat5-iron" };
        QTest::newRow("wildcards are plain text") << "%" << QStringList {};
        QTest::newRow("other factory's order number") << "B-100" << QStringList {};
    }

    void searchSyntax()
    {
        QFETCH(QString, keywords);
        QFETCH(QStringList, expected);
        const QJsonObject reply = search(keywords, alice);
        QCOMPARE(status(reply), 1);
        QVERIFY(reply.value(QStringLiteral("type")).toString() != QLatin1String("SUCCESS"));
        QCOMPARE(labelsOf(reply), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), expected.size());
    }

    void searchTotalsAndPaging()
    {
        const QJsonObject reply = search(QStringLiteral("风衣"), alice, 1, 2);
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), 3);
        QCOMPARE(reply.value(QStringLiteral("limit")).toInt(), 2);
        QCOMPARE(reply.value(QStringLiteral("offset")).toInt(), 1);
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().size(), 2);
        QCOMPARE(reply.value(QStringLiteral("allnum")).toInt(), 30);
        QCOMPARE(reply.value(QStringLiteral("allprice")).toDouble(), 22.0); // 5 + 5 + 12
    }

    void searchRefusesBadTerms_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::newRow("empty") << "   ";
        QTest::newRow("bundle not a number") << "@abc";
        QTest::newRow("impossible day") << "2026-02-30";
        QTest::newRow("impossible month") << "2026-13";
        QTest::newRow("impossible range") << "2026-01-01@2026-02-31";
        QTest::newRow("a word longer than any stored value") << QString(501, QLatin1Char('x'));
        QTest::newRow("longer in all than a stored value and a range of days") << QStringLiteral("x ").repeated(262);
        // No stored text holds a NUL (LIKE ended a word there, "%" alone
        // matching all): a word holding one is refused.
        QTest::newRow("NUL before a word") << QChar(0) + QStringLiteral("风衣");
        QTest::newRow("NUL as a word of its own") << QStringLiteral("风衣 ") + QChar(0);
    }

    void searchRefusesBadTerms()
    {
        QFETCH(QString, keywords);
        const QJsonObject reply = search(keywords, alice);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        if (keywords.contains(QChar(0)))
            QCOMPARE(reply.value(QStringLiteral("message")).toString(), standin::kNulRefusal);
    }

    void searchIsScopedToTheCallersFactory()
    {
        QCOMPARE(labelsOf(search(QStringLiteral("风衣 @5"), bob)), QSet<QString> { "outside5" });
        QCOMPARE(labelsOf(search(QStringLiteral("A-100"), bob)), QSet<QString> {});
        // A factory id in the body changes nothing.
        const QJsonObject reply = post(QStringLiteral("/admin/searchzgy"),
            { { QStringLiteral("keywords"), QStringLiteral("@5") }, { QStringLiteral("belong_id"), factoryA } }, bob);
        QCOMPARE(labelsOf(reply), QSet<QString> { "outside5" });
        // No session, no answer.
        QCOMPARE(status(f.post(QStringLiteral("/admin/searchzgy"), { { QStringLiteral("keywords"), "@5" } })), 0);
    }

    // The search's text index follows every write: a renamed process is
    // found by its new name only, a row deleted for good is gone, and a word
    // is matched as LIKE matched it (ASCII letters in either case, other
    // letters as they are; words of fewer than three letters, which the
    // index cannot narrow, alike).
    void searchFollowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new name") << "翻领车" << QStringList { "coat5-sew" };
        QTest::newRow("old name") << "上领" << QStringList { "shirt5-sew" };
        QTest::newRow("two letters") << "翻领" << QStringList { "coat5-sew" };
        QTest::newRow("ASCII in another case") << "cOLLAR-abc" << QStringList { "coat5-iron" };
        QTest::newRow("ASCII, part of it") << "LAR-A" << QStringList { "coat5-iron" };
        QTest::newRow("other letters as they are") << QStringLiteral("ärmel") << QStringList {};
        QTest::newRow("other letters, same case") << QStringLiteral("Ärmel") << QStringList { "shirt-feb" };
        QTest::newRow("quote in a word") << "\"x\"" << QStringList {};
    }

    void searchFollowsWhatIsStored()
    {
        QFETCH(QString, keywords);
        QFETCH(QStringList, expected);
        f.db([&](standin::Db &d) {
            const auto rename = [&](const char *label, const QString &name) {
                d.exec(QStringLiteral("UPDATE registrations SET zgyname = ? WHERE _id = ?"),
                    { name, ids.value(QLatin1String(label)) });
            };
            rename("coat5-sew", QStringLiteral("翻领车缝"));
            rename("coat5-iron", QStringLiteral("Collar-ABC"));
            rename("shirt-feb", QStringLiteral("Ärmel"));
            d.exec(QStringLiteral("DELETE FROM registrations WHERE _id = ?"), { ids.value("coat6-sew") });
            return 0;
        });
        const QJsonObject reply = search(keywords, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(labelsOf(reply), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), expected.size());
    }

    // A long word costs the rows that hold its pieces, not every row the
    // factory has: 20,000 registrations of a process of 100 letters "a",
    // and a word of 99 of them and a "b", are searched within 50 looks of
    // the request's watch (its statements and every 4,000 steps of one),
    // a clock that moves a millisecond a look and a limit of 50 ms. Looked
    // for row by row, the search ran past it.
    void aLongWordCostsOnlyTheRowsHoldingIt()
    {
        const int rows = 20000;
        const QString process(100, QLatin1Char('a'));
        f.db([&](standin::Db &d) {
            return d.exec(
                QStringLiteral("INSERT INTO registrations (_id, belong_id, mainid, zgyname, userid, num, price,"
                               " created_at) WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k"
                               " WHERE n < ?) SELECT 'many' || n, ?, ?, ?, ?, 1, '0.5', ? FROM k"),
                { rows, factoryA, shirt, process, workerId, at(5, 1) });
        });
        const QString nearly = QString(99, QLatin1Char('a')) + QLatin1Char('b');
        {
            f.server->router().setQueryTimeLimit(50);
            TestWatchClock::reset(1);
            QueryWatchTestAccess::setClock(&TestWatchClock::now);
            const auto steadyAgain = qScopeGuard([&] {
                QueryWatchTestAccess::setClock(nullptr);
                f.server->router().setQueryTimeLimit(standin::Router::kQueryTimeLimitMs);
            });
            const QJsonObject reply = search(nearly, alice);
            QCOMPARE(reply.value(QStringLiteral("message")).toString(), QString());
            QCOMPARE(status(reply), 1);
            QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), 0);
        }
        // What holds it is found whole, in either case.
        QCOMPARE(search(QString(60, QLatin1Char('A')), alice).value(QStringLiteral("allCount")).toInt(), rows);
        QCOMPARE(search(process + QStringLiteral(" 上领"), alice).value(QStringLiteral("allCount")).toInt(), 0);
        QCOMPARE(search(nearly.toUpper(), alice).value(QStringLiteral("allCount")).toInt(), 0);
    }

    // Many words of one or two letters cost one read of each row's values,
    // not a read per word: counted in looks of the request's watch (before
    // each statement and every 4,000 steps of one) on a clock that moves a
    // millisecond a look, against a limit of 100 ms. Looked for word by word
    // (four values each), the search ran past it.
    void manyShortWordsCostOneReadOfEachRow()
    {
        const int rows = 2000;
        QStringList letters;
        for (int i = 0; i < 60; ++i)
            letters << QString(QChar(0x4E00 + 7 * i));
        QStringList pairs;
        for (int i = 0; i + 1 < letters.size(); i += 2)
            pairs << letters.at(i) + letters.at(i + 1);
        manyRegistrations(coat, rows, letters.join(QString()), QString());
        const QString all = letters.join(QLatin1Char(' '));
        const struct
        {
            const char *label;
            QString keywords;
            int found;
        } searches[] = {
            { "one-letter words, all in every row", all, rows },
            { "two-letter words, all in every row", pairs.join(QLatin1Char(' ')), rows },
            { "one-letter words and a longer one", all + QLatin1Char(' ') + letters.mid(3, 4).join(QString()), rows },
            { "one-letter words, the last in no row", QStringList(letters.mid(1)).join(QLatin1Char(' ')) + " 林", 0 },
            // Each word in any of the values: the order's style, the worker's name.
            { "one-letter words and one of the style", all + QStringLiteral(" 风"), rows },
            { "one-letter words and one of a worker", all + QStringLiteral(" 赵"), rows / 2 },
        };
        f.server->router().setQueryTimeLimit(100);
        const auto steadyAgain = qScopeGuard([&] {
            QueryWatchTestAccess::setClock(nullptr);
            f.server->router().setQueryTimeLimit(standin::Router::kQueryTimeLimitMs);
        });
        for (const auto &s : searches) {
            TestWatchClock::reset(1);
            QueryWatchTestAccess::setClock(&TestWatchClock::now);
            const QJsonObject reply = search(s.keywords, alice);
            QueryWatchTestAccess::setClock(nullptr);
            QVERIFY2(status(reply) == 1,
                qPrintable(
                    QLatin1String(s.label) + QStringLiteral(": ") + reply.value(QStringLiteral("message")).toString()));
            QVERIFY2(reply.value(QStringLiteral("allCount")).toInt() == s.found, s.label);
        }
    }

    // One order's page holds its own rows, not the order's: the last page of
    // 20,000 registrations with a remark of 400 letters each, in every sort,
    // with and without a keyword every one of them holds, within 4 MB of
    // SQLite's memory (statistics on in this program; 0.2-1.1 MB). Sorted as
    // whole records, the first took 27.8 MB, growing with the order.
    void orderPageHoldsItsPageNotTheOrder()
    {
        QTemporaryDir dir;
        const auto closedFirst = qScopeGuard([&] { f.server.reset(); });
        setUp(dir.filePath(QStringLiteral("page.sqlite")));
        const int rows = 20000;
        manyRegistrations(coat, rows, QStringLiteral("上领"), QString(400, QLatin1Char('a')));
        const struct
        {
            const char *field;
            const char *order;
            const char *keyword;
        } pages[] = { { "work", "asc", "" }, { "work", "desc", "A" }, { "bundle", "asc", "" },
            { "bundle", "desc", "a" }, { "zgyname", "desc", "" }, { "date", "asc", "" }, { "date", "desc", "a" } };
        for (const auto &p : pages) {
            const QString label = QStringLiteral("%1 %2 \"%3\"").arg(p.field, p.order, p.keyword);
            // Without the keyword the three registrations made first are there too.
            const int total = rows + (*p.keyword ? 0 : 3);
            const QJsonObject ask { { QStringLiteral("mainid"), coat }, { QStringLiteral("limit"), 10 },
                { QStringLiteral("offset"), total - 10 }, { QStringLiteral("sortField"), p.field },
                { QStringLiteral("sortOrder"), p.order }, { QStringLiteral("keyword"), p.keyword } };
            // Asked once before it is measured: a connection's page cache
            // (up to 16 MB) counts in SQLite's memory too, and fills once
            // with the order's pages on whichever connection reads them
            // first; what is measured is what the page itself holds.
            post(QStringLiteral("/admin/getzgylistpaged"), ask, alice);
            QJsonObject reply;
            const qint64 peak = sqlitePeakDuring(
                [&] { reply = post(QStringLiteral("/admin/getzgylistpaged"), ask, alice); });
            QVERIFY2(status(reply) == 1, qPrintable(label));
            QVERIFY2(reply.value(QStringLiteral("total")).toInt() == total, qPrintable(label));
            QVERIFY2(peak < 4 * 1024 * 1024, qPrintable(label + QStringLiteral(": %1 bytes").arg(peak)));
            // The page's rows come in the sort's order, the newest first
            // among equal keys.
            const QJsonArray data = reply.value(QStringLiteral("data")).toArray();
            QVERIFY2(data.size() == 10, qPrintable(label));
            const QString key = QLatin1String(p.field) == QLatin1String("date") ? QStringLiteral("date")
                : QLatin1String(p.field) == QLatin1String("bundle")             ? QStringLiteral("bundle")
                                                                                : QLatin1String(p.field);
            const int direction = QLatin1String(p.order) == QLatin1String("asc") ? 1 : -1;
            for (int i = 1; i < data.size(); ++i) {
                const QJsonObject a = data.at(i - 1).toObject();
                const QJsonObject b = data.at(i).toObject();
                const int order = key == QLatin1String("bundle")
                    ? a.value(key).toString().toInt() - b.value(key).toString().toInt()
                    : QString::compare(a.value(key).toString(), b.value(key).toString());
                QVERIFY2(order * direction <= 0, qPrintable(label));
                if (order == 0)
                    QVERIFY2(a.value(QStringLiteral("date")).toString() >= b.value(QStringLiteral("date")).toString(),
                        qPrintable(label));
            }
        }
    }

    void removal()
    {
        auto remove = [&](const QString &id, const Caller &who) {
            return post(QStringLiteral("/admin/removezgy"), { { QStringLiteral("_id"), id } }, who);
        };
        // Settled registrations stay.
        QJsonObject reply = remove(ids.value("shirt-feb"), alice);
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), QStringLiteral("该登记已结算，不能删除"));
        // Another factory's registration is not found.
        QCOMPARE(status(remove(ids.value("coat5-sew"), bob)), 0);
        // A worker may not delete.
        QCOMPARE(status(remove(ids.value("coat5-sew"), worker)), 0);
        // A locked order keeps its registrations.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE orders SET lockregister = 1 WHERE _id = ?"), { shirt });
        });
        QCOMPARE(status(remove(ids.value("shirt5-sew"), alice)), 0);

        QCOMPARE(status(remove(ids.value("coat5-sew"), alice)), 1);
        QCOMPARE(status(remove(ids.value("coat5-sew"), alice)), 0); // gone already
        const QJsonObject list = post(QStringLiteral("/admin/findzgylistbyordermake"), {}, alice);
        QCOMPARE(list.value(QStringLiteral("allCount")).toInt(), 4);
        QVERIFY(!labelsOf(list).contains("coat5-sew"));
        QCOMPARE(labelsOf(search(QStringLiteral("@5"), bob)), QSet<QString> { "outside5" });
    }
    void orderPageSearchesSortsAndStaysInTheFactory()
    {
        const QString path = QStringLiteral("/admin/getzgylistpaged");
        auto page = [&](const QJsonObject &extra, const Caller &who = Caller()) {
            QJsonObject body { { QStringLiteral("mainid"), coat }, { QStringLiteral("limit"), 2 },
                { QStringLiteral("offset"), 0 } };
            for (auto it = extra.begin(); it != extra.end(); ++it)
                body.insert(it.key(), it.value());
            return post(path, body, who.token.isEmpty() ? alice : who);
        };
        QJsonObject reply = page({});
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("total")).toInt(), 3);
        QCOMPARE(reply.value(QStringLiteral("limit")).toInt(), 2);
        QCOMPARE(reply.value(QStringLiteral("sumTotalNum")).toInt(), 30);
        QCOMPARE(reply.value(QStringLiteral("sumTotalIncome")).toDouble(), 22.0);
        QCOMPARE(reply.value(QStringLiteral("allcuttingnum")).toString(), QStringLiteral("2"));
        QCOMPARE(reply.value(QStringLiteral("actualnum")).toInt(), 20);
        QVERIFY(reply.value(QStringLiteral("num")).isString());
        QVERIFY(reply.value(QStringLiteral("content")).isString());
        QVERIFY(reply.value(QStringLiteral("progress")).isDouble());
        QJsonArray data = reply.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0).toObject().value(QStringLiteral("_id")).toString(), ids.value("coat5-iron"));

        // Sorted by worker name; a field outside the list sorts by date.
        reply = page({ { QStringLiteral("sortField"), QStringLiteral("work") },
            { QStringLiteral("sortOrder"), QStringLiteral("desc") }, { QStringLiteral("limit"), 10 } });
        data = reply.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.last().toObject().value(QStringLiteral("_id")).toString(), ids.value("coat5-iron"));
        reply = page({ { QStringLiteral("sortField"), QStringLiteral("r.price--") },
            { QStringLiteral("sortOrder"), QStringLiteral("asc, 1") } });
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().at(0).toObject().value(QStringLiteral("_id")).toString(),
            ids.value("coat5-iron"));

        // Each search key narrows the result.
        QCOMPARE(labelsOf(page({ { QStringLiteral("searchZgyname"), QStringLiteral("上领") } })),
            (QSet<QString> { "coat5-sew", "coat6-sew" }));
        QCOMPARE(
            labelsOf(page({ { QStringLiteral("searchBundle"), QStringLiteral("6") } })), QSet<QString> { "coat6-sew" });
        QCOMPARE(labelsOf(page({ { QStringLiteral("searchPrice"), QStringLiteral("1.2") } })),
            QSet<QString> { "coat5-iron" });
        QCOMPARE(labelsOf(page({ { QStringLiteral("searchDateStart"), QStringLiteral("2026-03-06") },
                     { QStringLiteral("searchDateEnd"), QStringLiteral("2026-03-06") } })),
            QSet<QString> { "coat6-sew" });
        QCOMPARE(labelsOf(page({ { QStringLiteral("searchWork"), QStringLiteral("赵") },
                     { QStringLiteral("searchBundle"), QStringLiteral("5") } })),
            QSet<QString> { "coat5-sew" });
        QCOMPARE(
            labelsOf(page({ { QStringLiteral("keyword"), QStringLiteral("整烫") } })), QSet<QString> { "coat5-iron" });
        QCOMPARE(labelsOf(page({ { QStringLiteral("keyword"), QStringLiteral("%") } })), QSet<QString> {});
        for (const char *key : { "keyword", "searchZgyname", "searchWork", "searchSize" }) {
            const QJsonObject nul = page({ { QLatin1String(key), QChar(0) + QStringLiteral("上") } });
            QCOMPARE(status(nul), 0);
            QCOMPARE(nul.value(QStringLiteral("message")).toString(), standin::kNulRefusal);
        }
        QCOMPARE(status(page({ { QStringLiteral("searchDateStart"), QStringLiteral("2026-13-01") } })), 0);
        QCOMPARE(status(page({ { QStringLiteral("searchWork"), QString(600, QLatin1Char('x')) } })), 0);

        // Another factory's order is refused; the caller's own is listed.
        QCOMPARE(status(page({}, bob)), 0);
        QCOMPARE(labelsOf(page({ { QStringLiteral("mainid"), outside } }, bob)), QSet<QString> { "outside5" });
        QCOMPARE(status(page({ { QStringLiteral("mainid"), outside } })), 0);
        // The order's progress is the one its list row shows (finished pieces
        // against those to make), not the share of it that is cut.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE orders SET num = '40' WHERE _id = ?"), { coat });
        });
        const QJsonObject listed = post(QStringLiteral("/admin/getorderlist"),
            { { QStringLiteral("belong_id"), factoryA }, { QStringLiteral("limit"), 50 },
                { QStringLiteral("offset"), 0 } },
            alice);
        int listedProgress = -1;
        for (const QJsonValue &v : listed.value(QStringLiteral("data")).toArray()) {
            if (v.toObject().value(QStringLiteral("_id")).toString() == coat)
                listedProgress = v.toObject().value(QStringLiteral("progress")).toInt();
        }
        QVERIFY(listedProgress >= 0);
        QCOMPARE(page({}).value(QStringLiteral("progress")).toInt(), listedProgress);
        QVERIFY(listedProgress != 50); // 20 of 40 pieces are cut

        // Page sizes are bounded.
        QCOMPARE(page({ { QStringLiteral("limit"), 0 } }).value(QStringLiteral("limit")).toInt(), 1);
        QCOMPARE(page({ { QStringLiteral("limit"), 1e9 } }).value(QStringLiteral("limit")).toInt(), 3000);
    }
};

TESS_TEST_MAIN(TstStandinRegistrations)
#include "tst_standin_registrations.moc"
