// The printing routes of the stand-in: the bundles to print per choice, the
// report of printed bundles, bad input, and that a caller neither sees nor
// changes the bundles of another factory.

#include "fixture.h"
#include "testenv.h"

#include "cuttingstore.h"
#include "orderstore.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QTemporaryDir>

// Drives the print endpoints of a running server and compares the replies with bundles written
// straight into its store. Qt Test calls init and cleanup around each test function and each data
// row, so every case starts from two new factories, one administrator and one order in each, and
// unchanged print marks. The _data functions run before init, when no order or bundle id exists
// yet; their rows therefore hold plain filters, and the tests add the ids. Requests go through
// post and fetch, and bundlesOf reduces a reply to its bundle numbers for comparison.
class TstStandinPrinting : public QObject
{
    Q_OBJECT

private:
    // Holds the database files of all the tests and is removed with this object. It is declared
    // before the fixture, so it is destroyed after it and the files outlive whatever the fixture
    // still holds.
    QTemporaryDir m_dir;
    // Counts the calls of init to give each one its own file name; a reused name would bring in
    // the rows of an earlier test.
    int m_starts = 0;
    Fixture f;
    QString factoryA, factoryB;
    Caller alice; // administrator of A
    Caller bob; // administrator of B
    QString orderA, orderB;
    // The position is the number less one: idsA.at(0) is bundle 1, idsA.at(4) is bundle 5.
    QStringList idsA; // bundles 1..12 of orderA, in number order
    // Bundle 1 of orderB. It shares its number with idsA.at(0), so only the id and the order tell
    // the two apart.
    QString idB;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    // Fills in orderA only when the filter has no "mainid" key at all. An empty or foreign
    // "mainid" given by a test is sent as it stands, which the bad input cases depend on.
    QJsonObject fetch(const QJsonObject &filter, const Caller &who) const
    {
        QJsonObject body = filter;
        if (!body.contains(QStringLiteral("mainid")))
            body.insert(QStringLiteral("mainid"), orderA);
        return post(QStringLiteral("/admin/getcuttingforprint"), body, who);
    }
    // Keeps the order of the reply, so comparing the result also checks the sorting. A reply
    // without "data" gives an empty list, and a bundle number sent as a JSON number would read as
    // an empty string and fail the comparison.
    static QStringList bundlesOf(const QJsonObject &reply)
    {
        QStringList out;
        for (const QJsonValue &b : reply.value(QStringLiteral("data")).toArray())
            out << b.toObject().value(QStringLiteral("bundle")).toString();
        return out;
    }
    // Writes to the store directly, without a session or a request, and returns the new bundle's
    // id. Only the number and the print mark vary; the other fields are the same for every bundle.
    QString insert(const QString &factory, const QString &order, int no, bool printed)
    {
        return f.db([&](standin::Db &d) {
            standin::CutBundle b;
            b.cutId = QStringLiteral("1");
            b.bundleNo = no;
            b.size = QStringLiteral("M");
            b.colour = QStringLiteral("白");
            b.num = 10;
            b.printed = printed;
            return standin::insertCutBundle(d, factory, order, b);
        });
    }

private slots:
    void init()
    {
        // A database file, as the service has: over one in-memory
        // connection the long list is built whole.
        QVERIFY(f.start(m_dir.filePath(QStringLiteral("printing-%1.sqlite").arg(++m_starts))));
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA,
                { { QStringLiteral("style"), QStringLiteral("卫衣") },
                    { QStringLiteral("id"), QStringLiteral("NO-1") } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
        idsA.clear();
        // Stored out of order; 3, 6, 9 and 12 are printed.
        QMap<int, QString> byNumber;
        // The map sorts by number while the rows are stored from 12 down to 1, so a reply in
        // storage order would fail. With every third bundle printed, 4 are printed and 8 are not.
        for (int no = 12; no >= 1; --no)
            byNumber.insert(no, insert(factoryA, orderA, no, no % 3 == 0));
        idsA = byNumber.values();
        idB = insert(factoryB, orderB, 1, false);
    }

    // Drops the server after each test, so that the next init starts a new one on a new file.
    void cleanup() { f.server.reset(); }

    void filters_data()
    {
        QTest::addColumn<QJsonObject>("filter");
        QTest::addColumn<QStringList>("bundles");
        QStringList all;
        for (int i = 1; i <= 12; ++i)
            all << QString::number(i);
        QTest::newRow("all") << QJsonObject { { "filterType", "all" } } << all;
        // Twelve bundles less the printed 3, 6, 9 and 12.
        QTest::newRow("unprinted") << QJsonObject { { "filterType", "unprinted" } }
                                   << QStringList { "1", "2", "4", "5", "7", "8", "10", "11" };
        // Compared as text, "9" sorts after "11" and the range would hold nothing; compared as
        // numbers it holds 9, 10 and 11, both ends included.
        QTest::newRow("range compares numbers") << QJsonObject { { "filterType", "range" }, { "bundleStart", 9 },
            { "bundleEnd", 11 } } << QStringList { "9", "10", "11" };
        // The ends may also come as text, and equal ends select that one bundle.
        QTest::newRow("range as text") << QJsonObject { { "filterType", "range" }, { "bundleStart", "2" },
            { "bundleEnd", "2" } } << QStringList { "2" };
        // A start above the end is no error: filters expects status 1 here, with an empty list.
        QTest::newRow("range upside down")
            << QJsonObject { { "filterType", "range" }, { "bundleStart", 5 }, { "bundleEnd", 4 } } << QStringList();
        // A choice of selected bundles that names none must give none, not fall back to the whole
        // order. Leaving the key out counts the same as an empty list, whereas a value that is not
        // a list is refused in badInputAndScope.
        QTest::newRow("selected without ids") << QJsonObject { { "filterType", "selected" } } << QStringList();
        QTest::newRow("selected with an empty list")
            << QJsonObject { { "filterType", "selected" }, { "selectedIds", QJsonArray() } } << QStringList();
    }

    void filters()
    {
        QFETCH(QJsonObject, filter);
        QFETCH(QStringList, bundles);
        const QJsonObject reply = fetch(filter, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(bundlesOf(reply), bundles);
    }

    void selectedAndRecord()
    {
        // Order of bundle numbers whatever order the ids come in; another
        // factory's id is not found.
        const QJsonObject reply = fetch(
            { { "filterType", "selected" }, { "selectedIds", QJsonArray { idsA.at(4), idB, idsA.at(1), "nope" } } },
            alice);
        // Positions 4 and 1 are bundles 5 and 2. The foreign id and the unknown one are left out
        // without failing the request. This comparison also guards the next step, since first()
        // must not be called on an empty array.
        QCOMPARE(bundlesOf(reply), (QStringList { "2", "5" }));
        const QJsonObject first = reply.value(QStringLiteral("data")).toArray().first().toObject();
        QCOMPARE(first.value(QStringLiteral("_id")).toString(), idsA.at(1));
        // The printed "orderid" is the order's own "id" text, not the "_id" the request names in
        // "mainid".
        QCOMPARE(first.value(QStringLiteral("orderid")).toString(), QStringLiteral("NO-1"));
        QCOMPARE(first.value(QStringLiteral("style")).toString(), QStringLiteral("卫衣"));
        // The count is stored as the number 10 but is sent as text; toString() would give an empty
        // string for a JSON number.
        QCOMPARE(first.value(QStringLiteral("num")).toString(), QStringLiteral("10"));
    }

    // A list longer than the pieces it is sent in (bundles stored out of
    // order, one deleted, one of another order between them) comes over HTTP
    // as the very text of the whole reply, every bundle once, in number
    // order, for each choice.
    void longListComesWholeInPieces_data()
    {
        // The rows carry only the name of the choice. The limits and ids that go with it depend on
        // bundles stored later, in the test itself.
        QTest::addColumn<QString>("filter");
        QTest::newRow("all") << QStringLiteral("all");
        QTest::newRow("unprinted") << QStringLiteral("unprinted");
        QTest::newRow("range") << QStringLiteral("range");
        QTest::newRow("selected") << QStringLiteral("selected");
    }

    void longListComesWholeInPieces()
    {
        QFETCH(QString, filter);
        const int count = 333;
        const QString order = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { QStringLiteral("style"), QStringLiteral("长单") } });
        });
        QStringList ids;
        // Bundles get the even numbers from 666 down to 2, so ids.at(0) is bundle 666 and every
        // seventh is printed.
        for (int no = count; no >= 1; --no) {
            ids << insert(factoryA, order, no * 2, no % 7 == 0);
            // Halfway, at 333 / 2 = 166, bundle 332 is marked deleted and orderA gets bundle 333.
            // That odd number would fall between 332 and 334 if the query let another order's
            // bundles in.
            if (no == count / 2) {
                insert(factoryA, orderA, no * 2 + 1, false);
                f.db([&](standin::Db &d) {
                    return d.exec(QStringLiteral("UPDATE bundles SET deleted = 1 WHERE _id = ?"), { ids.last() });
                });
            }
        }
        QJsonObject body { { "mainid", order }, { "filterType", filter } };
        if (filter == QLatin1String("range")) {
            body.insert(QStringLiteral("bundleStart"), 20);
            body.insert(QStringLiteral("bundleEnd"), 600);
        } else if (filter == QLatin1String("selected")) {
            // The ids are in descending order of number, so mid(3) leaves out bundles 666, 664 and
            // 662. The id of the deleted bundle 332 stays in the list and must still yield
            // nothing.
            body.insert(QStringLiteral("selectedIds"), QJsonArray::fromStringList(ids.mid(3)));
        }
        // One text serves both the HTTP request and the direct dispatch below, so any difference
        // between the replies comes from the way they are sent.
        const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);

        const QMap<QString, QString> sent = alice.headers();
        int httpStatus = 0;
        QMap<QString, QString> replyHeaders;
        const QByteArray received = standinSend(f.port, "POST", QStringLiteral("/admin/getcuttingforprint"), text,
            "application/json", sent, &httpStatus, &replyHeaders);
        QCOMPARE(httpStatus, 200);
        // Shows that the reply really was sent in chunks; without this, a reply sent in one piece
        // would pass the comparison as well.
        QCOMPARE(replyHeaders.value(QStringLiteral("Transfer-Encoding")), QStringLiteral("chunked"));
        // Asks the router directly, past HTTP, for the same reply as one object. The session
        // headers are handed over through the lookup function, where an absent header reads as an
        // empty string.
        const QByteArray whole = QJsonDocument(f.server->router().dispatch(QStringLiteral("/admin/getcuttingforprint"),
                                                   text, [&](const char *name) { return sent.value(QLatin1String(name)); }))
                                     .toJson(QJsonDocument::Compact);
        // Compares bytes, not parsed values, so a missing comma, a different key order or a bundle
        // repeated where two pieces meet would show.
        QCOMPARE(received, whole);

        const QJsonObject reply = QJsonDocument::fromJson(whole).object();
        QCOMPARE(status(reply), 1);
        const QStringList got = bundlesOf(reply);
        QStringList expected;
        for (int no = 1; no <= count; ++no) {
            const bool printed = no % 7 == 0;
            // The deleted bundle is missing from every choice. The rest follows the request: 20 to
            // 600 keeps positions 10 to 300, and the three ids left out are positions 331 to 333.
            // This leaves 332 bundles for "all", 285 for "unprinted", 290 for "range" and 329 for
            // "selected".
            if (no == count / 2 || (filter == QLatin1String("unprinted") && printed)
                || (filter == QLatin1String("range") && (no * 2 < 20 || no * 2 > 600))
                || (filter == QLatin1String("selected") && no > count - 3))
                continue;
            expected << QString::number(no * 2);
        }
        QCOMPARE(got, expected);
    }

    void badInputAndScope()
    {
        // An unknown choice is refused, not read as "all".
        QCOMPARE(status(fetch({ { "filterType", "everything" } }, alice)), 0);
        // A range needs its ends: without them the request fails, unlike a range that is merely
        // upside down.
        QCOMPARE(status(fetch({ { "filterType", "range" } }, alice)), 0);
        QCOMPARE(status(fetch({ { "filterType", "selected" }, { "selectedIds", "x" } }, alice)), 0);
        // The empty "mainid" reaches the server because fetch replaces only a missing key.
        QCOMPARE(status(fetch({ { "filterType", "all" }, { "mainid", "" } }, alice)), 0);
        // Another factory's order reads as missing.
        const QJsonObject other = fetch({ { "filterType", "all" }, { "mainid", orderB } }, alice);
        QCOMPARE(status(other), 0);
        QVERIFY(bundlesOf(other).isEmpty());
        // No session, no bundles.
        QCOMPARE(status(f.post(
                     QStringLiteral("/admin/getcuttingforprint"), { { "mainid", orderA }, { "filterType", "all" } })),
            0);
    }

    void reportMarksOnlyTheCallersBundles()
    {
        const QString path = QStringLiteral("/admin/updateprintstatus");
        // An empty list is refused here, although the same list is a valid choice when fetching.
        // The count of 8 unprinted bundles further down also shows that none of these three
        // refused calls marked anything.
        QCOMPARE(status(post(path, { { "ids", QJsonArray() }, { "printed", true } }, alice)), 0);
        // The id is a real one of Alice's, so the text in place of a boolean is the only reason
        // left to refuse.
        QCOMPARE(status(post(path, { { "ids", QJsonArray { idsA.at(0) } }, { "printed", "yes" } }, alice)), 0);
        QCOMPARE(status(post(path, { { "ids", QJsonArray { 1, 2 } }, { "printed", true } }, alice)), 0);

        // Bob names Alice's bundles: nothing changes.
        QJsonObject reply = post(path, { { "ids", QJsonArray { idsA.at(0), idsA.at(1) } }, { "printed", true } }, bob);
        QCOMPARE(status(reply), 1);
        // Foreign ids are passed over, not reported as an error: the call succeeds and the count
        // of changed bundles tells the caller that none was reached.
        QCOMPARE(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("updated")).toInt(), 0);
        QCOMPARE(bundlesOf(fetch({ { "filterType", "unprinted" } }, alice)).size(), 8);

        // Alice's own, with Bob's bundle among them: only hers change.
        reply = post(path, { { "ids", QJsonArray { idsA.at(0), idsA.at(1), idB } }, { "printed", true } }, alice);
        QCOMPARE(status(reply), 1);
        // Three ids were sent and two bundles changed; the third belongs to the other factory.
        QCOMPARE(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("updated")).toInt(), 2);
        QCOMPARE(bundlesOf(fetch({ { "filterType", "unprinted" } }, alice)),
            (QStringList { "4", "5", "7", "8", "10", "11" }));
        // Read with Bob's own session, since Alice cannot see orderB: his bundle must still be
        // unprinted after her report.
        QCOMPARE(bundlesOf(post(QStringLiteral("/admin/getcuttingforprint"),
                     { { "mainid", orderB }, { "filterType", "unprinted" } }, bob)),
            QStringList { "1" });

        // The order list's print state follows.
        const QJsonObject unprint = post(path, { { "ids", QJsonArray { idsA.at(0) } }, { "printed", false } }, alice);
        // A report with false takes the mark back, so bundle 1 leads the unprinted list again,
        // ahead of 4.
        QCOMPARE(status(unprint), 1);
        QCOMPARE(bundlesOf(fetch({ { "filterType", "unprinted" } }, alice)).first(), QStringLiteral("1"));
    }

    // The label window's "打印机教程" opens this address on the service by
    // default: a page, served to a browser without a session.
    void printerTutorialPage()
    {
        httplib::Client client("127.0.0.1", f.port);
        auto res = client.Get("/help/labelprinter");
        // The result is empty when no reply arrived, so it must be tested before it is
        // dereferenced.
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        // Only the start is compared, because a charset may follow the media type.
        QVERIFY(QString::fromStdString(res->get_header_value("Content-Type")).startsWith(QStringLiteral("text/html")));
        const QString page = QString::fromUtf8(res->body.c_str());
        QVERIFY(page.contains(QStringLiteral("<title>标签打印机安装与使用教程</title>")));
        QVERIFY(page.contains(QStringLiteral("开始打印")));
    }
};

TESS_TEST_MAIN(TstStandinPrinting)
#include "tst_standin_printing.moc"
