// Corrections of registrations in the stand-in: who may correct, what is
// refused (settled, locked order, foreign id, values out of range, a process
// the order does not have), the first registration's values kept across
// corrections, totals recomputed, and a batch changed whole or not at all.

#include "fixture.h"
#include "testenv.h"

#include "cuttingstore.h"
#include "orderstore.h"

#include <QDateTime>
#include <QJsonDocument>

class TstStandinCorrections : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller alice; // super administrator of A
    Caller manager; // order manager of A
    Caller cutter; // cutting room of A
    Caller bob; // of B
    QString coat, outside;
    // Bundles 5 and 6 of the order `coat`, 50 pieces each. `first` lies on the one, `second` and
    // `settledOne` on the other, which is what lets a case tell them apart by bundle.
    QString coat5, coat6;
    // Seeded registrations: `first` is 10 and `second` 20 pieces of 上领 at 0.5, `settledOne` is 20
    // settled pieces of 整烫 at 1, and `foreign` copies the figures of `first` in factory B.
    // Expected totals below are worked from these numbers.
    QString first, second, settledOne, foreign;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    // Changes the database behind the server's back, for states the routes refuse to make or would
    // record as a correction. The 0 only gives the lambda a result; nobody reads it.
    void exec(const QString &sql, const QVariantList &values)
    {
        f.db([&](standin::Db &d) {
            d.exec(sql, values);
            return 0;
        });
    }
    // Hands back the whole reply, so a case can check the status of a refused read; record() keeps
    // only the data.
    QJsonObject detail(const QString &id, const Caller &who)
    {
        return post(QStringLiteral("/admin/findzgybyid"), { { QStringLiteral("_id"), id } }, who);
    }
    // Reads as alice whoever made the change, so the view does not depend on the caller under
    // test. A reply without a data object comes out as an empty object whose fields read as empty
    // strings, so this suits only registrations of factory A.
    QJsonObject record(const QString &id) { return detail(id, alice).value(QStringLiteral("data")).toObject(); }
    // The body of a single correction of a piece-rate registration, all values as text. The total
    // is always sent as 5, which matches none of the terms used here, so a total read back as 7.20
    // can only have been computed by the server. Hourly cases overwrite the empty duration and
    // wage.
    QJsonObject correction(
        const QString &id, const QString &num, const QString &price, const QString &reason = QStringLiteral("改正"))
    {
        return { { QStringLiteral("_id"), id }, { QStringLiteral("num"), num }, { QStringLiteral("price"), price },
            { QStringLiteral("duration"), QString() }, { QStringLiteral("wage"), QString() },
            { QStringLiteral("sumup"), QStringLiteral("5") }, { QStringLiteral("updatereason"), reason } };
    }
    // Puts a cut bundle straight into the store and returns its id. The 50 pieces are the bound
    // that everyPathKeepsABundleWithinItsPieces counts against, and batch 3 is what
    // readsStayInTheFactory expects to see on a registration of the bundle.
    QString bundle(const QString &factory, const QString &order, int no)
    {
        return f.db([&](standin::Db &d) {
            standin::CutBundle b;
            b.cutId = QStringLiteral("1");
            b.batch = QStringLiteral("3");
            b.bundleNo = no;
            b.colour = QStringLiteral("白");
            b.size = QStringLiteral("M");
            b.num = 50;
            b.createdAtSecs = standin::nowSecs();
            return standin::insertCutBundle(d, factory, order, b);
        });
    }
    // Registers through the store and not through the route, so no request check stands in the
    // way: a case can put 45 pieces beside the 10 of `first` on a bundle of 50. Returns the new
    // registration's id.
    QString reg(const QString &factory, const QString &order, const QString &bundleId, const QString &process, int num,
        const QString &price, bool settled = false)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(
                d, factory, order, bundleId, process, QString(), num, price, standin::nowSecs(), settled);
        });
    }

private slots:
    // Every case starts on a copy of one database: the factories, the
    // members and their logins, the orders, bundles and registrations, made
    // once. The cases send one request at a time: a few workers serve them.
    void initTestCase()
    {
        f.options.workers = 4;
        QVERIFY(f.startSeed());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("manager-pw"), factoryA);
        const QString managerId = f.account(m, factoryA, QStringLiteral("孙经理"), { QStringLiteral("业务跟单") });
        // The flag is set for the manager alone. The cutter gets neither it nor the manager's
        // role, and the cases expect the cutter's corrections to be refused.
        exec(QStringLiteral("UPDATE users SET allowEditModifyRegister = 1 WHERE _id = ?"), { managerId });
        const Person c = f.person(QStringLiteral("13900000003"), QStringLiteral("cutter-pw"), factoryA);
        f.account(c, factoryA, QStringLiteral("钱裁床"), { QStringLiteral("裁床") });
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("bob-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        // Logging in belongs to the seed: these callers are used in each case without another
        // login, so the logins have to be in the database before it is kept.
        alice = Caller::from(f.login(a.phone, a.password));
        manager = Caller::from(f.login(m.phone, m.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        bob = Caller::from(f.login(b.phone, b.password));

        // Two piece-rate processes, neither with a limit of its own, so a bundle may take several
        // registrations of one process as long as their pieces fit. A case that needs a once-only
        // process adds it itself.
        const QJsonArray processes { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("上领") },
                                         { QStringLiteral("measure"), QStringLiteral("计件方式") },
                                         { QStringLiteral("price"), QStringLiteral("0.5") } },
            QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("整烫") },
                { QStringLiteral("measure"), QStringLiteral("计件方式") },
                { QStringLiteral("price"), QStringLiteral("1") } } };
        coat = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA,
                { { QStringLiteral("style"), QStringLiteral("风衣") }, { QStringLiteral("id"), QStringLiteral("A-1") },
                    { QStringLiteral("cpgy"), processes } });
        });
        // Factory B's order has the same processes as A's. A request that mixes the two is then
        // refused for the factory and not for an unknown process name.
        outside = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB,
                { { QStringLiteral("style"), QStringLiteral("风衣") }, { QStringLiteral("id"), QStringLiteral("B-1") },
                    { QStringLiteral("cpgy"), processes } });
        });
        coat5 = bundle(factoryA, coat, 5);
        coat6 = bundle(factoryA, coat, 6);
        first = reg(factoryA, coat, coat5, QStringLiteral("上领"), 10, QStringLiteral("0.5"));
        second = reg(factoryA, coat, coat6, QStringLiteral("上领"), 20, QStringLiteral("0.5"));
        settledOne = reg(factoryA, coat, coat6, QStringLiteral("整烫"), 20, QStringLiteral("1"), true);
        // Same bundle number, process, quantity and price as `first`, so only the factory sets the
        // two apart.
        foreign
            = reg(factoryB, outside, bundle(factoryB, outside, 5), QStringLiteral("上领"), 10, QStringLiteral("0.5"));
        // Has to come last: what is written after this point belongs to no copy that the cases
        // start from.
        QVERIFY(f.keepSeed());
    }
    // Runs before each data row as well as before each plain case, so a row may bin, move or
    // reprice `first` without putting it back.
    void init() { QVERIFY(f.startFromSeed()); }
    // Drops the case's server, so that init can start the next one on a fresh copy.
    void cleanup() { f.server.reset(); }

    // Every path that raises what a bundle holds keeps it within the
    // bundle's pieces by the process's limit, as batch registration does:
    // a correction, a batch correction moving registrations to another
    // process, a restore from the bin. `first` holds 10 of 上领 on a bundle
    // of 50; "besides" is registered there too ("process:pieces").
    void everyPathKeepsABundleWithinItsPieces_data()
    {
        QTest::addColumn<QString>("besides");
        QTest::addColumn<bool>("binned"); // `first` lies in the bin
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body"); // `first` is added as "_id" or "ids"
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("after"); // live pieces on the bundle by process
        // A correction replaces the 10 pieces of `first` and does not add to them: 50 on a bundle
        // of 50 fits, though 10 + 50 would not, and 51 is the first quantity that is refused.
        const QJsonObject to50 { { "num", "50" }, { "price", "0.5" }, { "sumup", "" } };
        const QJsonObject to51 { { "num", "51" }, { "price", "0.5" }, { "sumup", "" } };
        const QJsonObject to1000 { { "num", "1000" }, { "price", "0.5" }, { "sumup", "" } };
        // One beyond the room left beside a registration of 30: 30 + 21 = 51. The refusal leaves
        // 30 + 10 = 40.
        const QJsonObject to21 { { "num", "21" }, { "price", "0.5" }, { "sumup", "" } };
        // Used on a bundle that already holds 45 + 10 = 55, more than its 50 pieces. Taking
        // `first` down to 5 has to be possible, and leaves 45 + 5 = 50.
        const QJsonObject to5 { { "num", "5" }, { "price", "0.5" }, { "sumup", "" } };
        const QString correct = QStringLiteral("/admin/updatezgy");
        const QString move = QStringLiteral("/admin/batchupdatezgy");
        const QString restore = QStringLiteral("/admin/restorezgy");
        QTest::newRow("correction up to the bundle") << "" << false << correct << to50 << 1 << "上领:50";
        QTest::newRow("correction one beyond") << "" << false << correct << to51 << 0 << "上领:10";
        QTest::newRow("correction to a thousand") << "" << false << correct << to1000 << 0 << "上领:10";
        QTest::newRow("correction beside another registration")
            << "上领:30" << false << correct << to21 << 0 << "上领:40";
        QTest::newRow("correction down on an over-full bundle")
            << "上领:45" << false << correct << to5 << 1 << "上领:50";
        // Each process is counted on its own: 整烫 goes from 40 to 50 and fits, and 上领 drops out of
        // the expected text because nothing live is left under it. The 20 settled pieces of 整烫 lie
        // on bundle 6 and do not count here.
        QTest::newRow("moved into a process with room")
            << "整烫:40" << false << move << QJsonObject { { "zgyname", "整烫" } } << 1 << "整烫:50";
        // 41 + 10 = 51, one beyond, so `first` stays where it was.
        QTest::newRow("moved into a full process")
            << "整烫:41" << false << move << QJsonObject { { "zgyname", "整烫" } } << 0 << "上领:10,整烫:41";
        // The pieces would fit, 1 + 10 of 50; it is the second registration of a once-only process
        // that is refused.
        QTest::newRow("moved into a once-only process registered already")
            << "钉扣:1" << false << move << QJsonObject { { "zgyname", "钉扣" } } << 0 << "上领:10,钉扣:1";
        // A binned registration holds nothing, so the bundle has 40 before and 40 + 10 = 50 after.
        // With 41 in the next row the restore would make 51, and `first` stays in the bin.
        QTest::newRow("restored where it fits") << "上领:40" << true << restore << QJsonObject() << 1 << "上领:50";
        QTest::newRow("restored onto a full bundle") << "上领:41" << true << restore << QJsonObject() << 0 << "上领:41";
        // `first` is binned under 钉扣 and one live piece of 钉扣 was registered meanwhile. Restoring
        // would make two registrations of a once-only process, whatever the pieces.
        QTest::newRow("restored into a once-only process registered again")
            << "钉扣:1" << true << restore << QJsonObject() << 0 << "钉扣:1";
    }
    // Builds the row's state on bundle 5, sends one request as the manager, and compares what the
    // bundle then holds with the expected text. The held pieces are checked after a refusal too,
    // so a request that answers 0 but still writes fails the case.
    void everyPathKeepsABundleWithinItsPieces()
    {
        QFETCH(QString, besides);
        QFETCH(bool, binned);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, httpStatus);
        QFETCH(QString, after);
        // A third process: one registration per bundle, any number of pieces.
        exec(QStringLiteral("UPDATE orders SET cpgy = json_insert(cpgy, '$[#]', json(?)) WHERE _id = ?"),
            { QStringLiteral("{\"zgyname\":\"钉扣\",\"measure\":\"计件方式\",\"price\":\"0.5\","
                             "\"limit\":\"只登记一次不限数量\"}"),
                coat });
        if (binned) {
            // The binned registration takes the process of the one registered besides it, so that
            // the restore meets it in the same count. For 上领 this changes nothing; for 钉扣 it makes
            // the once-only clash.
            exec(QStringLiteral("UPDATE registrations SET zgyname = ? WHERE _id = ?"),
                { besides.section(QLatin1Char(':'), 0, 0), first });
            exec(QStringLiteral("UPDATE registrations SET deleted = 1, deleted_at = 1 WHERE _id = ?"), { first });
        }
        // "整烫:40" splits at the colon into the process and its pieces. An empty text leaves
        // `first` alone on the bundle.
        if (!besides.isEmpty())
            reg(factoryA, coat, coat5, besides.section(QLatin1Char(':'), 0, 0),
                besides.section(QLatin1Char(':'), 1).toInt(), QStringLiteral("0.5"));
        // The batch route takes an array of ids and the other two a single one; the rest of the
        // body comes from the row.
        if (path.endsWith(QLatin1String("batchupdatezgy")))
            body.insert(QStringLiteral("ids"), QJsonArray { first });
        else
            body.insert(QStringLiteral("_id"), first);
        body.insert(QStringLiteral("updatereason"), QStringLiteral("改正"));
        const QJsonObject reply = post(path, body, manager);
        // The server's message is printed when the status is not the expected one, since the
        // number alone would not tell which rule refused the request.
        QVERIFY2(reply.value(QStringLiteral("status")).toInt() == httpStatus,
            qPrintable(reply.value(QStringLiteral("message")).toString()));
        // The refusal has to name bundle 5, which tells it from a refusal for another reason, such
        // as a missing right or a value out of range.
        if (httpStatus == 0)
            QVERIFY(reply.value(QStringLiteral("message")).toString().contains(QStringLiteral("第5扎")));
        // Sums the live rows of the bundle per process, straight from the table. The sorting
        // matters: the expected text lists 上领 before 整烫 and 钉扣. A process whose only registration
        // is binned yields no part at all.
        const QString held = f.db([&](standin::Db &d) {
            QStringList parts;
            for (const QVariantMap &row :
                d.query(QStringLiteral("SELECT zgyname, SUM(num) AS n FROM registrations WHERE bundle_id = ?"
                                       " AND deleted = 0 GROUP BY zgyname ORDER BY zgyname"),
                    { coat5 }))
                parts << row.value(QStringLiteral("zgyname")).toString() + QLatin1Char(':')
                        + row.value(QStringLiteral("n")).toString();
            return parts.join(QLatin1Char(','));
        });
        QCOMPARE(held, after);
    }

    void readsStayInTheFactory()
    {
        // This route takes the registration's id under "mainid", the key that carries an order's
        // id in the list routes, and answers with an array even for one record; findzgybyid takes
        // "_id" and answers with an object.
        const QJsonObject one
            = post(QStringLiteral("/admin/getzgyone"), { { QStringLiteral("mainid"), first } }, alice);
        QCOMPARE(one.value(QStringLiteral("status")).toInt(), 1);
        const QJsonObject r = one.value(QStringLiteral("data")).toArray().at(0).toObject();
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("10"));
        // The batch was given to the bundle only; the registration shows it through its bundle.
        QCOMPARE(r.value(QStringLiteral("batch")).toString(), QStringLiteral("3"));
        // The record has a "status" of its own, text "1" for a settled registration, not to be
        // confused with the reply's numeric status.
        QCOMPARE(record(settledOne).value(QStringLiteral("status")).toString(), QStringLiteral("1"));
        QCOMPARE(detail(foreign, alice).value(QStringLiteral("status")).toInt(), 0);
        QCOMPARE(post(QStringLiteral("/admin/getzgyone"), { { QStringLiteral("mainid"), foreign } }, alice)
                     .value(QStringLiteral("status"))
                     .toInt(),
            0);
        // A foreign id among the chosen ones is simply not there.
        const QJsonObject some = post(QStringLiteral("/admin/getzgybyids"),
            { { QStringLiteral("ids"), QJsonArray { second, foreign, first } }, { QStringLiteral("mainid"), coat } },
            alice);
        // The records come in the order the ids were sent, `second` before `first`, and the
        // foreign id between them leaves no gap.
        const QJsonArray data = some.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0).toObject().value(QStringLiteral("_id")).toString(), second);
        QCOMPARE(data.at(1).toObject().value(QStringLiteral("_id")).toString(), first);
    }

    void processListByBundle()
    {
        // Starts from a request for all 上领 registrations of the order and lets the caller add keys
        // or replace the ones given, since inserting an existing key overwrites its value.
        auto list = [&](const QJsonObject &extra) {
            QJsonObject body { { QStringLiteral("mainid"), coat },
                { QStringLiteral("zgyname"), QStringLiteral("上领") }, { QStringLiteral("limit"), 1000000 },
                { QStringLiteral("offset"), 0 } };
            for (auto it = extra.begin(); it != extra.end(); ++it)
                body.insert(it.key(), it.value());
            return post(QStringLiteral("/admin/getzgylist"), body, alice);
        };
        // Both 上领 registrations, one on each bundle; `settledOne` is of 整烫 and stays out. The
        // count sent beside the rows has to agree with them.
        const QJsonObject all = list({});
        QCOMPARE(all.value(QStringLiteral("data")).toArray().size(), 2);
        QCOMPARE(all.value(QStringLiteral("allCount")).toInt(), 2);
        // The filter is the bundle's number as text, not its id: 5 leaves `first` only.
        const QJsonArray five
            = list({ { QStringLiteral("bundle"), QStringLiteral("5") } }).value(QStringLiteral("data")).toArray();
        QCOMPARE(five.size(), 1);
        QCOMPARE(five.at(0).toObject().value(QStringLiteral("_id")).toString(), first);
        // A bundle that is not a number is refused, and not taken for a request without the
        // filter, which would list everything.
        QCOMPARE(
            list({ { QStringLiteral("bundle"), QStringLiteral("x") } }).value(QStringLiteral("status")).toInt(), 0);
        // Another factory's order shows nothing.
        const QJsonObject theirs = post(QStringLiteral("/admin/getzgylist"),
            { { QStringLiteral("mainid"), outside }, { QStringLiteral("zgyname"), QStringLiteral("上领") } }, alice);
        // That order does hold a 上领 registration, `foreign`, so the empty list comes from the
        // factory and not from a lack of rows.
        QCOMPARE(theirs.value(QStringLiteral("data")).toArray().size(), 0);
    }

    // Each row departs from an acceptable correction in one respect, so that the refusal has one
    // cause: 12 pieces fit the bundle, and where the right is not the point the caller is alice.
    // Bob's account is made the same way as hers, only in factory B.
    void refusals_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("price");
        QTest::newRow("cutting room") << "cutter"
                                      << "first"
                                      << "12"
                                      << "0.5";
        QTest::newRow("settled") << "alice"
                                 << "settled"
                                 << "12"
                                 << "1";
        QTest::newRow("foreign id") << "alice"
                                    << "foreign"
                                    << "12"
                                    << "0.5";
        QTest::newRow("other factory's caller") << "bob"
                                                << "first"
                                                << "12"
                                                << "0.5";
        QTest::newRow("quantity too big") << "alice"
                                          << "first"
                                          << "100000"
                                          << "0.5";
        QTest::newRow("quantity not whole") << "alice"
                                            << "first"
                                            << "12.5"
                                            << "0.5";
        QTest::newRow("negative price") << "alice"
                                        << "first"
                                        << "12"
                                        << "-1";
        QTest::newRow("price not a number") << "alice"
                                            << "first"
                                            << "12"
                                            << "abc";
        // An empty price is refused for a piece-rate registration only; hourlyTotalRecomputed
        // sends one for an hourly registration and has it taken.
        QTest::newRow("empty piece price") << "alice"
                                           << "first"
                                           << "12"
                                           << "";
    }
    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(QString, target);
        QFETCH(QString, num);
        QFETCH(QString, price);
        // Names other than the ones listed fall back to alice, and below to `first`, so a mistyped
        // name in a row would quietly test those.
        const Caller &caller = who == "cutter" ? cutter : who == "bob" ? bob : alice;
        const QString id = target == "settled" ? settledOne : target == "foreign" ? foreign : first;
        const QJsonObject reply = post(QStringLiteral("/admin/updatezgy"), correction(id, num, price), caller);
        QCOMPARE(reply.value(QStringLiteral("status")).toInt(), 0);
        // A refusal has to tell the user something: status 0 with no message fails.
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        // An empty correction date shows that the record was never corrected. The foreign record
        // is left out because record() reads as alice, who is not shown it.
        if (target != "foreign") {
            const QJsonObject r = record(id);
            QCOMPARE(r.value(QStringLiteral("updatedate")).toString(), QString());
        }
    }

    // A typed price has at most the three decimals the correction dialogs
    // take; anything that is not a plain number is refused by both
    // corrections. (A stored price of more decimals goes back unchanged:
    // storedPriceGoesBackUnchanged.)
    void correctionPrices_data()
    {
        // The rows from "nan" on hold texts that common number parsers would accept or that
        // overflow an integer. "1e2" would be 100, a price of ordinary size, so it is the way of
        // writing that is refused there, not the value.
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three decimals") << "0.125" << true;
        QTest::newRow("whole number") << "3" << true;
        QTest::newRow("four decimals typed") << "0.0125" << false;
        QTest::newRow("six decimals typed") << "0.123456" << false;
        QTest::newRow("seven decimals") << "0.1234567" << false;
        QTest::newRow("nan") << "nan" << false;
        QTest::newRow("inf") << "inf" << false;
        QTest::newRow("1e308") << "1e308" << false;
        QTest::newRow("exponent within range") << "1e2" << false;
        QTest::newRow("2^64") << "18446744073709551616" << false;
        QTest::newRow("signed") << "+1" << false;
    }
    // Sends the same price through both corrections, the single one on `first` and the batch on
    // `second`, so that the two cannot drift apart in what they accept.
    void correctionPrices()
    {
        QFETCH(QString, price);
        QFETCH(bool, accepted);
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), correction(first, "8", price), manager)
                     .value(QStringLiteral("status"))
                     .toInt(),
            accepted ? 1 : 0);
        // A price that is taken is kept as it was typed: "3" comes back as "3", not as "3.00". A
        // refused one leaves the seeded 0.5.
        QCOMPARE(record(first).value(QStringLiteral("price")).toString(), accepted ? price : QStringLiteral("0.5"));
        QCOMPARE(post(QStringLiteral("/admin/batchupdatezgy"),
                     { { QStringLiteral("ids"), QJsonArray { second } }, { QStringLiteral("price"), price },
                         { QStringLiteral("updatereason"), QStringLiteral("批量修改登记") } },
                     manager)
                     .value(QStringLiteral("status"))
                     .toInt(),
            accepted ? 1 : 0);
        QCOMPARE(record(second).value(QStringLiteral("price")).toString(), accepted ? price : QStringLiteral("0.5"));
    }

    // A process's price may have up to six decimals: the correction dialog
    // sends it back as loaded with a new quantity.
    void storedPriceGoesBackUnchanged()
    {
        // Written into the table, because the correction route would refuse six decimals that are
        // not already stored.
        exec(QStringLiteral("UPDATE registrations SET price = '0.123456' WHERE _id = ?"), { first });
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), correction(first, "8", QStringLiteral("0.123456")), manager)
                     .value(QStringLiteral("status"))
                     .toInt(),
            1);
        const QJsonObject r = record(first);
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("8"));
        QCOMPARE(r.value(QStringLiteral("price")).toString(), QStringLiteral("0.123456"));
        // The stored price is still 0.123456 after the correction above. This one has as many
        // decimals and differs in the last digit only: what lets a long price through is being the
        // same as the stored one, not its length.
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), correction(first, "8", QStringLiteral("0.123457")), manager)
                     .value(QStringLiteral("status"))
                     .toInt(),
            0);
    }

    void lockedOrderRefused()
    {
        // The manager may correct and 12 pieces fit the bundle, so the lock is the only thing in
        // the way of either request.
        exec(QStringLiteral("UPDATE orders SET lockregister = 1 WHERE _id = ?"), { coat });
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), correction(first, "12", "0.5"), manager)
                     .value(QStringLiteral("status"))
                     .toInt(),
            0);
        QCOMPARE(
            post(QStringLiteral("/admin/batchupdatezgy"),
                { { QStringLiteral("ids"), QJsonArray { first } }, { QStringLiteral("price"), QStringLiteral("1") } },
                manager)
                .value(QStringLiteral("status"))
                .toInt(),
            0);
        // The batch correction would have made it 1.
        QCOMPARE(record(first).value(QStringLiteral("price")).toString(), QStringLiteral("0.5"));
    }

    // The detail's first figures are there from a registration's first
    // moment: one just registered, an older row that never saw a
    // correction (by the piece and by the hour), every route that sends the
    // record; the first correction then keeps exactly what was shown.
    void firstFiguresBeforeAnyCorrection()
    {
        // Registers through the route and not through reg(), to see what a real registration shows
        // from the start. The body is a bare array, which post() does not send, hence the raw
        // request. Bundle 5 then holds 10 + 3 = 13 of its 50 pieces.
        const QJsonArray batch { QJsonObject { { QStringLiteral("mainid"), coat },
            { QStringLiteral("workid"), alice.userId }, { QStringLiteral("work"), QStringLiteral("爱丽丝") },
            { QStringLiteral("maincutid"), coat5 }, { QStringLiteral("bundle"), QStringLiteral("5") },
            { QStringLiteral("zgyname"), QStringLiteral("上领") }, { QStringLiteral("price"), QStringLiteral("0.5") },
            { QStringLiteral("num"), QStringLiteral("3") } } };
        QCOMPARE(status(standinPostRaw(f.port, QStringLiteral("/admin/addzgy"),
                     QJsonDocument(batch).toJson(QJsonDocument::Compact), alice.headers())),
            1);
        // The 3 pieces identify the new row: the seed has registrations of 10 and 20 only.
        const QString fresh = f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT _id FROM registrations WHERE num = 3")).toString();
        });
        // Turns `second` into an hourly registration in the table, so that no correction is
        // recorded and it still counts as never corrected. Its 20 pieces stay.
        exec(QStringLiteral("UPDATE registrations SET measure = '计时方式', price = '', wage = '20', duration = '2.5'"
                            " WHERE _id = ?"),
            { second });
        // A registration's current figures, which the old ones have to repeat as long as nothing
        // has been corrected. Those that do not apply, such as the price of an hourly row, are
        // empty on both sides.
        struct Expected
        {
            QString id, price, num, wage, duration;
        };
        const QList<Expected> cases { { fresh, QStringLiteral("0.5"), QStringLiteral("3"), QString(), QString() },
            { first, QStringLiteral("0.5"), QStringLiteral("10"), QString(), QString() },
            { second, QString(), QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("2.5") } };
        const QJsonArray listed = post(QStringLiteral("/admin/getzgylist"),
            { { QStringLiteral("mainid"), coat }, { QStringLiteral("zgyname"), QStringLiteral("上领") } }, alice)
                                      .value(QStringLiteral("data"))
                                      .toArray();
        QCOMPARE(listed.size(), 3);
        for (const Expected &e : cases) {
            // Looked up by id, as the order of the list is not part of the case. An id missing
            // from the list leaves an empty object, which then fails on the old quantity, since no
            // expected one is empty.
            QJsonObject fromList;
            for (const QJsonValue &v : listed)
                if (v.toObject().value(QStringLiteral("_id")).toString() == e.id)
                    fromList = v.toObject();
            for (const QJsonObject &r : { record(e.id), fromList }) {
                // The old figures are filled while the correction date is empty, so it is the
                // date, and not the presence of old figures, that tells whether a registration was
                // corrected.
                QCOMPARE(r.value(QStringLiteral("updatedate")).toString(), QString());
                QCOMPARE(r.value(QStringLiteral("oldprice")).toString(), e.price);
                QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), e.num);
                QCOMPARE(r.value(QStringLiteral("oldwage")).toString(), e.wage);
                QCOMPARE(r.value(QStringLiteral("oldduration")).toString(), e.duration);
            }
        }

        // From 3 pieces at 0.5 to 2 at 0.4; the checks below want 3 and 0.5 as the old figures,
        // the very values shown before the correction.
        QCOMPARE(status(post(QStringLiteral("/admin/updatezgy"), correction(fresh, "2", "0.4", "数错了"), alice)), 1);
        const QJsonObject corrected = record(fresh);
        QCOMPARE(corrected.value(QStringLiteral("num")).toString(), QStringLiteral("2"));
        QCOMPARE(corrected.value(QStringLiteral("oldnum")).toString(), QStringLiteral("3"));
        QCOMPARE(corrected.value(QStringLiteral("oldprice")).toString(), QStringLiteral("0.5"));
    }

    // Two corrections by two people: the old figures stay those of the registration itself, while
    // the name and the reason are those of the latest correction.
    void secondCorrectionKeepsTheFirstValues()
    {
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), correction(first, "12", "0.6", "数错了"), manager)
                     .value(QStringLiteral("status"))
                     .toInt(),
            1);
        QJsonObject r = record(first);
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("12"));
        QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), QStringLiteral("10"));
        QCOMPARE(r.value(QStringLiteral("oldprice")).toString(), QStringLiteral("0.5"));
        QCOMPARE(r.value(QStringLiteral("updatename")).toString(), QStringLiteral("孙经理"));
        QCOMPARE(r.value(QStringLiteral("updatereason")).toString(), QStringLiteral("数错了"));
        QVERIFY(!r.value(QStringLiteral("updatedate")).toString().isEmpty());
        // The piece-rate total follows the new terms, not the total sent.
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("7.20"));
        // 12 pieces at 0.6 make 7.2, although the request said 5. The total is text with two
        // decimals, the income a number.
        QCOMPARE(r.value(QStringLiteral("income")).toDouble(), 7.2);

        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), correction(first, "15", "0.7", QString()), alice)
                     .value(QStringLiteral("status"))
                     .toInt(),
            1);
        r = record(first);
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("15"));
        // Still 10 and 0.5 from the registration, not the 12 and 0.6 that the first correction
        // left.
        QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), QStringLiteral("10"));
        QCOMPARE(r.value(QStringLiteral("oldprice")).toString(), QStringLiteral("0.5"));
        QCOMPARE(r.value(QStringLiteral("updatename")).toString(), QStringLiteral("爱丽丝"));
        // A correction sent without a reason clears the earlier one; the 数错了 of the manager must
        // not appear under alice's name.
        QCOMPARE(r.value(QStringLiteral("updatereason")).toString(), QString());
    }

    void hourlyTotalRecomputed()
    {
        // The stored duration of 2 is the value that has to turn up as the old one at the end,
        // after a refused and an accepted request for 2.5.
        exec(QStringLiteral("UPDATE registrations SET measure = '计时方式', duration = '2', wage = '20' WHERE _id = ?"),
            { first });
        QJsonObject body = correction(first, "1", "");
        body.insert(QStringLiteral("duration"), QStringLiteral("2.5"));
        // An hourly registration needs its wage: with it empty the request is refused, though the
        // empty price is no hindrance.
        body.insert(QStringLiteral("wage"), QString());
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), body, alice).value(QStringLiteral("status")).toInt(), 0);
        body.insert(QStringLiteral("wage"), QStringLiteral("20"));
        QCOMPARE(post(QStringLiteral("/admin/updatezgy"), body, alice).value(QStringLiteral("status")).toInt(), 1);
        const QJsonObject r = record(first);
        // 2.5 hours at 20 make 50.00; the quantity of 1 and the 5 sent as the total play no part.
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("50.00"));
        // The refused request before did not count as a first correction: the old duration is the
        // one that was in the table.
        QCOMPARE(r.value(QStringLiteral("oldduration")).toString(), QStringLiteral("2"));
    }

    // A process name is as long as the order takes it: the batch edit sends
    // a registration's own name back with a new price and moves another
    // registration to it, and the process's list finds them by it.
    void longProcessNames_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        // 500 is the last length taken and 501 the first refused, so the two rows pin the bound
        // from both sides.
        QTest::newRow("150") << 150 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("501") << 501 << false;
    }
    void longProcessNames()
    {
        QFETCH(int, length);
        QFETCH(bool, taken);
        // One character less than the length, then an x. At 500 that is 499 three-byte characters
        // and one of a single byte, 1498 bytes in UTF-8, so the bound has to count characters and
        // not bytes.
        const QString name = QString(length - 1, QChar(0x5DE5)) + QLatin1Char('x');
        const QJsonObject process { { QStringLiteral("zgyname"), name },
            { QStringLiteral("measure"), QStringLiteral("计件方式") },
            { QStringLiteral("price"), QStringLiteral("1") } };
        // The order is sent a whole process list: 上领, which `first` and `second` carry, and the
        // long name.
        const QJsonArray processes { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("上领") },
                                         { QStringLiteral("measure"), QStringLiteral("计件方式") },
                                         { QStringLiteral("price"), QStringLiteral("0.5") } },
            process };
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), coat }, { QStringLiteral("cpgy"), processes } }, manager)),
            taken ? 1 : 0);
        // Gives `second` the long name in the table, so that the batch edit below sends back the
        // registration's own process along with a new price.
        if (taken)
            exec(QStringLiteral("UPDATE registrations SET zgyname = ? WHERE _id = ?"), { name, second });
        const QJsonObject reprice = post(QStringLiteral("/admin/batchupdatezgy"),
            { { QStringLiteral("ids"), QJsonArray { second } }, { QStringLiteral("zgyname"), name },
                { QStringLiteral("price"), QStringLiteral("0.8") },
                { QStringLiteral("updatereason"), QStringLiteral("批量修改登记") } },
            manager);
        QCOMPARE(status(reprice), taken ? 1 : 0);
        if (!taken) {
            // The order has no such process either at this length, so the message is checked: the
            // refusal has to be about the length and not about an unknown process. What follows
            // needs the name on the order and is skipped.
            QCOMPARE(reprice.value(QStringLiteral("message")).toString(),
                QStringLiteral("输入的内容太长（最多500个字），请删减后重试"));
            return;
        }
        QCOMPARE(record(second).value(QStringLiteral("price")).toString(), QStringLiteral("0.8"));
        // The move proper: `first` goes from 上领 to the long name, with no price sent.
        QCOMPARE(status(post(QStringLiteral("/admin/batchupdatezgy"),
                     { { QStringLiteral("ids"), QJsonArray { first } }, { QStringLiteral("zgyname"), name },
                         { QStringLiteral("updatereason"), QStringLiteral("批量修改登记") } },
                     manager)),
            1);
        QCOMPARE(record(first).value(QStringLiteral("zgyname")).toString(), name);
        const QJsonObject listed = post(QStringLiteral("/admin/getzgylist"),
            { { QStringLiteral("mainid"), coat }, { QStringLiteral("zgyname"), name } }, alice);
        QCOMPARE(status(listed), 1);
        // `second`, named so in the table, and `first`, moved by the batch edit, are both found by
        // the full name.
        QCOMPARE(listed.value(QStringLiteral("data")).toArray().size(), 2);

        // The order's other routes that name a process take it at the same bound.
        const QJsonObject exists = post(QStringLiteral("/admin/iszgyexist"),
            { { QStringLiteral("mainid"), coat }, { QStringLiteral("zgyname"), name } }, alice);
        QCOMPARE(status(exists), 1);
        QCOMPARE(exists.value(QStringLiteral("isexist")).toBool(), true);
        // A y in front and the trailing x cut off: a different name of the same length, so at 500
        // the rename is tried at the bound as well.
        const QString renamedTo = QStringLiteral("y") + name.left(length - 1);
        QCOMPARE(status(post(QStringLiteral("/admin/renameordergy"),
                     { { QStringLiteral("_id"), coat }, { QStringLiteral("oldZgyName"), name },
                         { QStringLiteral("newZgyName"), renamedTo } },
                     manager)),
            1);
        // Renaming the order's process renames it on the registrations made under it.
        QCOMPARE(record(first).value(QStringLiteral("zgyname")).toString(), renamedTo);
    }

    void batchIsAllOrNothing()
    {
        // Each batch carries the same reason, and the extra keys say what is to change. Keys that
        // are not sent, such as the process or the price, stay as they are on the registrations.
        auto batch = [&](const QJsonArray &ids, const QJsonObject &extra, const Caller &who) {
            QJsonObject body { { QStringLiteral("ids"), ids },
                { QStringLiteral("updatereason"), QStringLiteral("批量修改登记") } };
            for (auto it = extra.begin(); it != extra.end(); ++it)
                body.insert(it.key(), it.value());
            return post(QStringLiteral("/admin/batchupdatezgy"), body, who);
        };
        const QJsonObject price { { QStringLiteral("price"), QStringLiteral("0.8") } };
        // One foreign id, one settled, a process the order does not have, a
        // cutting-room caller: nothing changes.
        QCOMPARE(batch({ first, second, foreign }, price, alice).value(QStringLiteral("status")).toInt(), 0);
        // `first` alone could be corrected; the settled one beside it holds back the whole batch.
        QCOMPARE(batch({ first, settledOne }, price, alice).value(QStringLiteral("status")).toInt(), 0);
        QCOMPARE(batch({ first, second }, { { QStringLiteral("zgyname"), QStringLiteral("不存在") } }, alice)
                     .value(QStringLiteral("status"))
                     .toInt(),
            0);
        QCOMPARE(batch({ first, second }, price, cutter).value(QStringLiteral("status")).toInt(), 0);
        QCOMPARE(batch({ first, second }, { { QStringLiteral("price"), QStringLiteral("100000") } }, alice)
                     .value(QStringLiteral("status"))
                     .toInt(),
            0);
        // Read after all the refusals together: a single one that had written either registration
        // would show here as a new price or a correction date.
        for (const QString &id : { first, second }) {
            QCOMPARE(record(id).value(QStringLiteral("price")).toString(), QStringLiteral("0.5"));
            QCOMPARE(record(id).value(QStringLiteral("updatedate")).toString(), QString());
        }

        // `first` is named twice and must be changed and counted once, hence the count of 2. The
        // move fits both bundles: 10 pieces of 整烫 on bundle 5, and on bundle 6 the 20 settled ones
        // plus the 20 of `second`, 40 of 50.
        const QJsonObject done = batch({ first, second, first },
            { { QStringLiteral("price"), QStringLiteral("0.8") },
                { QStringLiteral("zgyname"), QStringLiteral("整烫") } },
            manager);
        QCOMPARE(done.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(done.value(QStringLiteral("count")).toInt(), 2);
        const QJsonObject r = record(second);
        QCOMPARE(r.value(QStringLiteral("price")).toString(), QStringLiteral("0.8"));
        QCOMPARE(r.value(QStringLiteral("zgyname")).toString(), QStringLiteral("整烫"));
        // 20 pieces at the new 0.8: the batch recomputes each total from the registration's own
        // quantity, as the single correction does.
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("16.00"));
        // The refused batches left no trace in the old figures: the first correction that was
        // taken keeps the registered 0.5.
        QCOMPARE(r.value(QStringLiteral("oldprice")).toString(), QStringLiteral("0.5"));
        QCOMPARE(r.value(QStringLiteral("updatereason")).toString(), QStringLiteral("批量修改登记"));
        // Nothing sent for the remark keeps it.
        QCOMPARE(r.value(QStringLiteral("desc")).toString(), QString());
    }
};

TESS_TEST_MAIN(TstStandinCorrections)

#include "tst_standin_corrections.moc"
