// The cutting routes of the stand-in: the paged bundle list with its
// counters, the statistics with the cut table, bad input, and that a caller
// never sees the bundles of another factory's order.

#include "fixture.h"
#include "testenv.h"

#include "cuttingstore.h"
#include "demo_seed.h"
#include "orderstore.h"

#include <QDateTime>

// Qt Test calls init() before and cleanup() after each test function and each data row, so every
// case starts with two factories, one administrator and one order in each, and no bundles. Tests
// write bundles directly through addBundle() and read them back over the HTTP routes. Factory A is
// the side under test, while B's rows are there to show up as wrong totals if the scoping fails.
class TstStandinCutting : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller alice; // administrator of A
    Caller bob; // administrator of B
    QString orderA, orderB;

    // Sends the body with the session headers of the given caller. Checks that need a missing or
    // wrong session call f.post() directly instead.
    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    QJsonObject list(const QJsonObject &body, const Caller &who) const
    {
        return post(QStringLiteral("/admin/getcuttinglist"), body, who);
    }
    QJsonObject stats(const QString &mainid, const Caller &who) const
    {
        return post(QStringLiteral("/admin/getcuttingstats"), { { QStringLiteral("mainid"), mainid } }, who);
    }
    // Writes a bundle straight into the database, bypassing the routes. The batch text fills both
    // cutId and batch. The creation time is 09:30:00 plus the bundle number in seconds, so a later
    // number is also a later time and the expected dates can be worked out: bundle 7 gives
    // 09:30:07.
    void addBundle(const QString &factory, const QString &orderId, int no, const QString &colour, const QString &size,
        int num, bool printed, double loss = 0, const QString &batch = QStringLiteral("1"))
    {
        f.db([&](standin::Db &d) {
            standin::CutBundle b;
            b.cutId = batch;
            b.batch = batch;
            b.bundleNo = no;
            b.colour = colour;
            b.size = size;
            b.num = num;
            b.printed = printed;
            b.loss = loss;
            b.work = QStringLiteral("王裁床");
            // This is local time, so the date texts expected below hold only while the reply is
            // formatted in the same time zone.
            b.createdAtSecs = QDateTime(QDate(2026, 3, 5), QTime(9, 30)).toSecsSinceEpoch() + no;
            standin::insertCutBundle(d, factory, orderId, b);
        });
    }

private slots:
    // A failed check in here makes Qt Test skip the test function, so the tests can rely on both
    // logins and both orders being there.
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        // Many checks below expect status 0. With an empty token those would pass because the
        // login failed, not because the order belongs to someone else.
        QVERIFY(!alice.token.isEmpty() && !bob.token.isEmpty());

        // The first row holds the sizes, the last row and column hold the sums: 40 + 40 = 80 for
        // the first colour, 20 + 20 = 40 for the second, 120 in all. The row and column order
        // matters too, since the cut tables expected below follow it.
        const QJsonArray table { QJsonArray { QStringLiteral("颜色/尺码"), QStringLiteral("S"), QStringLiteral("M"),
                                     QStringLiteral("合计") },
            QJsonArray { QStringLiteral("白"), 40, 40, 80 }, QJsonArray { QStringLiteral("黑"), 20, 20, 40 },
            QJsonArray { QStringLiteral("合计"), 60, 60, 120 } };
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA,
                { { QStringLiteral("style"), QStringLiteral("卫衣") }, { QStringLiteral("id"), QStringLiteral("NO-1") },
                    { QStringLiteral("num"), QStringLiteral("120") },
                    { QStringLiteral("content"), QStringLiteral("S:1 M:1") },
                    { QStringLiteral("ordertabledata"), table } });
        });
        // This order has no table and no quantity; it only has to exist and belong to B.
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
    }

    void cleanup() { f.server.reset(); }

    void pagesInBundleOrder()
    {
        // Stored out of order; a deleted bundle counts nowhere.
        for (int no = 120; no >= 1; --no)
            addBundle(factoryA, orderA, no, QStringLiteral("白"), QStringLiteral("M"), 10, no <= 30, no == 7 ? 2.5 : 0);
        // The statement names no order, which works because only order A has bundles here. Bundle
        // 120 was stored unprinted, so the counters drop from 120 to 119 in total and from 90 to
        // 89 unprinted, while the 30 printed ones stay.
        f.db([&](standin::Db &d) { d.exec(QStringLiteral("UPDATE bundles SET deleted = 1 WHERE bundleno = 120")); });

        QStringList seen;
        // The three pages hold 50, 50 and 19 bundles.
        for (int offset : { 0, 50, 100 }) {
            const QJsonObject reply = list({ { QStringLiteral("mainid"), orderA }, { QStringLiteral("limit"), 50 },
                                               { QStringLiteral("offset"), offset } },
                alice);
            QCOMPARE(status(reply), 1);
            // The counters describe the whole order, not the page, so they must be the same at
            // every offset, including the short last page.
            QCOMPARE(reply.value(QStringLiteral("totalCount")).toInt(), 119);
            QCOMPARE(reply.value(QStringLiteral("printedCount")).toInt(), 30);
            QCOMPARE(reply.value(QStringLiteral("unprintedCount")).toInt(), 89);
            for (const QJsonValue &b : reply.value(QStringLiteral("data")).toArray())
                seen << b.toObject().value(QStringLiteral("bundle")).toString();
        }
        QCOMPARE(seen.size(), 119);
        QCOMPARE(seen.first(), QStringLiteral("1"));
        // Shows that the sort is by number. Sorted as text, the last bundle would be 99, and in
        // the order of storing it would be 1.
        QCOMPARE(seen.last(), QStringLiteral("119"));

        // The record as the form and the labels read it.
        const QJsonObject first = list(
            { { QStringLiteral("mainid"), orderA }, { QStringLiteral("limit"), 10 }, { QStringLiteral("offset"), 6 } },
            alice)
                                      .value(QStringLiteral("data"))
                                      .toArray()
                                      .first()
                                      .toObject();
        // Offset 6 skips bundles 1 to 6, which makes this bundle 7, the only one with a loss.
        // Comparing whole QJsonValues checks the JSON type as well: bundle and num must be texts,
        // loss a number and printed a boolean.
        QCOMPARE(first.value(QStringLiteral("bundle")), QJsonValue(QStringLiteral("7")));
        QCOMPARE(first.value(QStringLiteral("num")), QJsonValue(QStringLiteral("10")));
        QCOMPARE(first.value(QStringLiteral("loss")), QJsonValue(2.5));
        QCOMPARE(first.value(QStringLiteral("printed")), QJsonValue(true));
        QCOMPARE(first.value(QStringLiteral("style")), QJsonValue(QStringLiteral("卫衣")));
        QCOMPARE(first.value(QStringLiteral("orderid")), QJsonValue(QStringLiteral("NO-1")));
        QCOMPARE(first.value(QStringLiteral("mainid")), QJsonValue(orderA));
        QCOMPARE(first.value(QStringLiteral("work")), QJsonValue(QStringLiteral("王裁床")));
        QCOMPARE(first.value(QStringLiteral("date")), QJsonValue(QStringLiteral("2026-03-05 09:30:07")));
        // For these fields only the type is fixed: each must be present as a text. The key is
        // passed as the message so that a failure names the field.
        for (const char *key : { "_id", "sequence", "size", "colour", "batch", "des" })
            QVERIFY2(first.value(QLatin1String(key)).isString(), key);

        // The order list's figures follow the same bundles.
        const QJsonObject orderRow = f.post(QStringLiteral("/admin/getorderlist"), {}, alice.headers())
                                         .value(QStringLiteral("data"))
                                         .toArray()
                                         .first()
                                         .toObject();
        // 119 bundles of 10 pieces make 1190; counting the deleted one would give 1200.
        QCOMPARE(orderRow.value(QStringLiteral("actualnum")).toInt(), 1190);
        // With 30 of 119 bundles printed, the order is neither unprinted nor finished.
        QCOMPARE(orderRow.value(QStringLiteral("printstatus")).toString(), QStringLiteral("部分打印"));
    }

    // Whatever a client sends, a page holds 1 to 1000 bundles from the first on.
    void pagingValuesOutOfRange_data()
    {
        // The columns are QJsonValue rather than int so that a row can also hold a text, a number
        // too large for an int, or no value.
        QTest::addColumn<QJsonValue>("limit");
        QTest::addColumn<QJsonValue>("offset");
        QTest::addColumn<int>("rows");
        QTest::newRow("limit as text") << QJsonValue(QStringLiteral("5")) << QJsonValue(0) << 5;
        // A null value stands for a key that is left out of the body; the page size then falls
        // back to 50.
        QTest::newRow("limit missing") << QJsonValue() << QJsonValue(0) << 50;
        QTest::newRow("limit zero") << QJsonValue(0) << QJsonValue(0) << 1;
        // 1e300 fits no integer type, so the value has to be limited before or while it is
        // converted.
        QTest::newRow("limit huge") << QJsonValue(1e300) << QJsonValue(0) << 1000;
        QTest::newRow("offset negative") << QJsonValue(3) << QJsonValue(-40) << 3;
        // A page past the end is still a success with an empty list, unlike an unknown order,
        // which gets status 0.
        QTest::newRow("offset huge") << QJsonValue(3) << QJsonValue(1e300) << 0;
    }
    void pagingValuesOutOfRange()
    {
        QFETCH(QJsonValue, limit);
        QFETCH(QJsonValue, offset);
        QFETCH(int, rows);
        f.db([&](standin::Db &d) {
            // One transaction around all inserts, because this setup is repeated for every data
            // row.
            d.transaction([&] {
                // 1200 bundles are more than the largest page, so the row expecting 1000 is
                // stopped by the limit and not by running out of data.
                for (int no = 1; no <= 1200; ++no) {
                    standin::CutBundle b;
                    b.bundleNo = no;
                    b.num = 1;
                    standin::insertCutBundle(d, factoryA, orderA, b);
                }
            });
        });
        QJsonObject body { { QStringLiteral("mainid"), orderA }, { QStringLiteral("offset"), offset } };
        if (!limit.isNull())
            body.insert(QStringLiteral("limit"), limit);
        const QJsonObject reply = list(body, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().size(), rows);
    }

    void otherFactoryAndBadInput()
    {
        // Both orders get a bundle, so an empty answer to alice comes from the ownership check and
        // not from an order without bundles.
        addBundle(factoryB, orderB, 1, QStringLiteral("红"), QStringLiteral("L"), 10, true);
        addBundle(factoryA, orderA, 1, QStringLiteral("白"), QStringLiteral("S"), 10, false);

        // Another factory's order: no bundles, no counters, no statistics;
        // the same answer as an order that does not exist.
        const QJsonObject foreign
            = list({ { QStringLiteral("mainid"), orderB }, { QStringLiteral("limit"), 50 } }, alice);
        QCOMPARE(status(foreign), 0);
        QVERIFY(!foreign.contains(QStringLiteral("data")));
        // The default of -1 tells a missing counter from one that is really 0.
        QCOMPARE(foreign.value(QStringLiteral("totalCount")).toInt(-1), 0);
        QCOMPARE(foreign.value(QStringLiteral("message")).toString(),
            QStringLiteral("查无裁床数据，请和管理员确认是否已录入"));
        // Whole replies are compared, so no field may give away that the order exists in another
        // factory.
        QCOMPARE(list({ { QStringLiteral("mainid"), QStringLiteral("no-such-order") } }, alice), foreign);
        QCOMPARE(status(stats(orderB, alice)), 0);
        QVERIFY(!stats(orderB, alice).contains(QStringLiteral("data")));
        // Its own factory sees it.
        QCOMPARE(list({ { QStringLiteral("mainid"), orderB } }, bob).value(QStringLiteral("totalCount")).toInt(), 1);
        // A factory id in the body changes nothing.
        QCOMPARE(
            status(list({ { QStringLiteral("mainid"), orderB }, { QStringLiteral("belong_id"), factoryB } }, alice)),
            0);

        // Missing or mistyped order ids are refused with a message.
        for (const QJsonValue &bad :
            { QJsonValue(), QJsonValue(QString()), QJsonValue(12), QJsonValue(QJsonArray()) }) {
            QJsonObject body;
            // Null marks the missing key, so the first round sends a body without mainid; the
            // other values are sent as they are.
            if (!bad.isNull())
                body.insert(QStringLiteral("mainid"), bad);
            const QJsonObject l = list(body, alice);
            QCOMPARE(status(l), 0);
            QVERIFY(!l.value(QStringLiteral("message")).toString().isEmpty());
            QCOMPARE(status(post(QStringLiteral("/admin/getcuttingstats"), body, alice)), 0);
        }
        // An order id that tries to widen the query finds nothing.
        QCOMPARE(status(list({ { QStringLiteral("mainid"), QStringLiteral("' OR 1=1 --") } }, alice)), 0);

        // Without a session nothing is answered.
        QCOMPARE(status(f.post(QStringLiteral("/admin/getcuttinglist"), { { QStringLiteral("mainid"), orderA } })), 0);
        // Here the user id is real and the order is alice's own, so only the wrong password header
        // can cause the refusal.
        QCOMPARE(
            status(f.post(QStringLiteral("/admin/getcuttingstats"), { { QStringLiteral("mainid"), orderA } },
                { { QStringLiteral("username"), alice.userId }, { QStringLiteral("password"), QStringLiteral("x") } })),
            0);
    }

    void statisticsOfAnOrder()
    {
        // Nothing cut yet: bundle 1 comes next.
        QJsonObject s = stats(orderA, alice);
        // An order of one's own without bundles is a success with zeros, whereas another factory's
        // order gets status 0.
        QCOMPARE(status(s), 1);
        QJsonObject d = s.value(QStringLiteral("data")).toObject();
        QCOMPARE(d.value(QStringLiteral("tabledatacut")).toArray(), QJsonArray());
        QCOMPARE(d.value(QStringLiteral("totalBundles")).toInt(-1), 0);
        QCOMPARE(d.value(QStringLiteral("maxBundle")).toInt(-1), 0);
        QCOMPARE(d.value(QStringLiteral("cutdate")).toString(), QString());
        QCOMPARE(d.value(QStringLiteral("num")).toString(), QStringLiteral("120"));
        QCOMPARE(d.value(QStringLiteral("content")).toString(), QStringLiteral("S:1 M:1"));
        QCOMPARE(d.value(QStringLiteral("ordertabledata")).toArray().size(), 4);

        // Two lays; a size that was not ordered goes after the ordered ones;
        // an ordered colour without bundles is left out.
        addBundle(factoryA, orderA, 1, QStringLiteral("白"), QStringLiteral("M"), 20, true, 1);
        addBundle(factoryA, orderA, 2, QStringLiteral("白"), QStringLiteral("S"), 20, false, 0.5);
        addBundle(factoryA, orderA, 3, QStringLiteral("白"), QStringLiteral("XL"), 5, false, 0, QStringLiteral("2"));
        addBundle(factoryA, orderA, 9, QStringLiteral("白"), QStringLiteral("S"), 10, true, 0, QStringLiteral("2"));
        // If this bundle leaked in, the total would be 154 instead of 55 and the highest bundle
        // number 40 instead of 9.
        addBundle(factoryB, orderB, 40, QStringLiteral("白"), QStringLiteral("S"), 99, true);
        s = stats(orderA, alice);
        d = s.value(QStringLiteral("data")).toObject();
        // S adds up bundles 2 and 9, 20 + 10 = 30; M is bundle 1 and XL is bundle 3.
        const QJsonArray expected {
            QJsonArray { QStringLiteral("颜色/尺码"), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("XL"),
                QStringLiteral("合计") },
            QJsonArray { QStringLiteral("白"), 30, 20, 5, 55 },
            QJsonArray { QStringLiteral("合计"), 30, 20, 5, 55 },
        };
        QCOMPARE(d.value(QStringLiteral("tabledatacut")).toArray(), expected);
        QCOMPARE(d.value(QStringLiteral("totalBundles")).toInt(), 4);
        QCOMPARE(d.value(QStringLiteral("totalNum")).toInt(), 55);
        QCOMPARE(d.value(QStringLiteral("totalLoss")).toDouble(), 1.5);
        QCOMPARE(d.value(QStringLiteral("printedCount")).toInt(), 2);
        QCOMPARE(d.value(QStringLiteral("unprintedCount")).toInt(), 2);
        // The highest number, not the count: four bundles exist, but the numbers 4 to 8 are
        // unused.
        QCOMPARE(d.value(QStringLiteral("maxBundle")).toInt(), 9);
        // Each batch is named once, although two bundles belong to each.
        QCOMPARE(d.value(QStringLiteral("batch")).toString(), QStringLiteral("1、2"));
        // The time of the latest bundle, number 9.
        QCOMPARE(d.value(QStringLiteral("cutdate")).toString(), QStringLiteral("2026-03-05 09:30:09"));
    }

    void orderRecordCarriesItsCutSheet()
    {
        // This route takes the order id as _id, while the cutting routes take it as mainid.
        auto info = [this](const QString &id, const Caller &who) {
            return post(QStringLiteral("/admin/getorderinfo"), { { QStringLiteral("_id"), id } }, who);
        };
        QJsonObject d = info(orderA, alice).value(QStringLiteral("data")).toObject();
        QCOMPARE(d.value(QStringLiteral("tabledatacut")).toArray(), QJsonArray());
        QCOMPARE(d.value(QStringLiteral("allcuttingnum")).toString(), QStringLiteral("0"));

        // The second colour of the order is cut first, so rows in the order of cutting would come
        // out the wrong way round.
        addBundle(factoryA, orderA, 1, QStringLiteral("黑"), QStringLiteral("S"), 20, true);
        addBundle(factoryA, orderA, 2, QStringLiteral("白"), QStringLiteral("M"), 15, false, 0, QStringLiteral("2"));
        addBundle(factoryB, orderB, 1, QStringLiteral("白"), QStringLiteral("S"), 99, true);
        d = info(orderA, alice).value(QStringLiteral("data")).toObject();
        // The same sheet as the cutting statistics, in the order's colour order.
        QCOMPARE(d.value(QStringLiteral("tabledatacut")).toArray(),
            stats(orderA, alice)
                .value(QStringLiteral("data"))
                .toObject()
                .value(QStringLiteral("tabledatacut"))
                .toArray());
        // A colour and size without bundles shows 0 as long as its row and column are needed by
        // others. The bundle of order B would put 99 into the first of these zeros.
        const QJsonArray expected {
            QJsonArray {
                QStringLiteral("颜色/尺码"), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("合计") },
            QJsonArray { QStringLiteral("白"), 0, 15, 15 },
            QJsonArray { QStringLiteral("黑"), 20, 0, 20 },
            QJsonArray { QStringLiteral("合计"), 20, 15, 35 },
        };
        QCOMPARE(d.value(QStringLiteral("tabledatacut")).toArray(), expected);
        // This counts bundles and is a text, while actualnum below counts pieces, 20 + 15 = 35,
        // and is a number.
        QCOMPARE(d.value(QStringLiteral("allcuttingnum")).toString(), QStringLiteral("2"));
        QCOMPARE(d.value(QStringLiteral("cutwork")).toString(), QStringLiteral("王裁床"));
        QCOMPARE(d.value(QStringLiteral("batch")).toString(), QStringLiteral("1、2"));
        QCOMPARE(d.value(QStringLiteral("actualnum")).toInt(), 35);

        // Another factory's order is not found, and its bundles stay out of ours.
        QCOMPARE(status(info(orderA, bob)), 0);
        QCOMPARE(info(orderA, bob).value(QStringLiteral("data")).toObject(), QJsonObject());
        d = info(orderB, bob).value(QStringLiteral("data")).toObject();
        QCOMPARE(d.value(QStringLiteral("allcuttingnum")).toString(), QStringLiteral("1"));
    }

    void demoHasCuttings()
    {
        // A database of its own: the demo is made only where no factory is.
        f.server.reset();
        // Starting again drops what init() set up, so alice, bob and the order ids must not be
        // used from here on.
        QVERIFY(f.start());
        QVERIFY(f.db([](standin::Db &d) { return standin::seedDemo(d); }));
        const Caller admin = Caller::from(
            f.login(QLatin1String(standin::demo::kAdminPhone), QLatin1String(standin::demo::kAdminPassword)));
        const QJsonArray orders
            = f.post(QStringLiteral("/admin/getorderlist"), { { QStringLiteral("limit"), 50 } }, admin.headers())
                  .value(QStringLiteral("data"))
                  .toArray();
        int withBundles = 0;
        int largest = 0;
        for (const QJsonValue &o : orders) {
            const QString id = o.toObject().value(QStringLiteral("_id")).toString();
            const QJsonObject l = list({ { QStringLiteral("mainid"), id }, { QStringLiteral("limit"), 50 } }, admin);
            const int total = l.value(QStringLiteral("totalCount")).toInt();
            // Compares two yes/no answers: an order has pieces in the order list exactly when it
            // has bundles in the cutting list.
            QCOMPARE(total > 0, o.toObject().value(QStringLiteral("actualnum")).toInt() > 0);
            withBundles += total > 0 ? 1 : 0;
            largest = qMax(largest, total);
            if (total > 0) {
                const QJsonObject b = l.value(QStringLiteral("data")).toArray().first().toObject();
                QVERIFY(!b.value(QStringLiteral("batch")).toString().isEmpty());
                QVERIFY(!b.value(QStringLiteral("work")).toString().isEmpty());
            }
        }
        QVERIFY(withBundles > 3);
        QVERIFY(withBundles < orders.size()); // and some orders have none
        // At 50 bundles a page, more than 100 need at least three pages.
        QVERIFY2(largest > 100, "one order pages through several pages of bundles");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// below, after the definition; without it the test would not link.
TESS_TEST_MAIN(TstStandinCutting)
#include "tst_standin_cutting.moc"
