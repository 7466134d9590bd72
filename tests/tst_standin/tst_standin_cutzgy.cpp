// The cutting work of a bed on the stand-in: one registration stored with
// the caller as operator and the caller's factory, the existence check that
// follows it, and the refusals (another factory's order, a locked or paused
// order, a caller without the cutting right, a bad quantity, more pieces than
// the bed cut, a measure without the price or total it needs, a price in
// exponent form or beyond an order's price). Amounts are whole cents and a
// settlement adds them up exactly.

#include "fixture.h"
#include "testenv.h"

#include "cuttingstore.h"
#include "orderstore.h"

class TstStandinCutZgy : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, orderA, orderB;
    Caller admin, merch, other;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who = Caller()) const
    {
        return f.post(path, body, (who.userId.isEmpty() ? admin : who).headers());
    }
    qint64 scalar(const QString &sql, const QVariantList &values = {})
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toLongLong(); });
    }
    void exec(const QString &sql, const QVariantList &values = {})
    {
        f.db([&](standin::Db &d) {
            d.exec(sql, values);
            return true;
        });
    }
    qint64 registrations() { return scalar(QStringLiteral("SELECT COUNT(*) FROM registrations")); }

    // The body the client sends, with the given changes.
    static QJsonObject body(const QString &mainid, const QJsonObject &changes = {})
    {
        QJsonObject b { { "mainid", mainid }, { "batch", "3" }, { "orderid", "NO-1" }, { "style", "卫衣" },
            { "work", "别人" }, { "workid", "someone-else" }, { "gyname", "裁床" }, { "zgyname", "裁床" },
            { "measure", "按床收费" }, { "num", "120" }, { "price", "" }, { "sumup", "80.5" }, { "bundle", "全部" },
            { "colour", "全部" }, { "size", "全部" } };
        for (auto it = changes.begin(); it != changes.end(); ++it)
            b.insert(it.key(), it.value());
        return b;
    }
    bool exists(const QString &mainid, const Caller &who = Caller())
    {
        const QJsonObject reply = post(QStringLiteral("/admin/iszgyexist"),
            { { "mainid", mainid }, { "gyname", "裁床" }, { "zgyname", "裁床" } }, who);
        [&] { QCOMPARE(status(reply), 1); }();
        return reply.value(QStringLiteral("isexist")).toBool();
    }

private slots:
    // Every case starts on a copy of one database: the factories, the
    // members and their logins, the orders and their beds, made once. The
    // cases send one request at a time: a few workers serve them.
    void initTestCase()
    {
        f.options.workers = 4;
        QVERIFY(f.startSeed());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factoryA);
        f.account(m, factoryA, QStringLiteral("梅"), { QStringLiteral("业务跟单") }); // without the cutting right
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("b-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        other = Caller::from(f.login(b.phone, b.password));
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty() && !other.token.isEmpty());
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(
                d, factoryA, { { QStringLiteral("style"), QStringLiteral("卫衣") }, { "id", "NO-1" } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
        // Bed 3 of order A cut 300 pieces, bed 4 cut 50.
        for (const auto &b :
            { std::make_pair(1, "3"), std::make_pair(2, "3"), std::make_pair(3, "3"), std::make_pair(4, "4") }) {
            f.db([&](standin::Db &d) {
                standin::CutBundle c;
                c.cutId = QStringLiteral("1");
                c.batch = QString::fromLatin1(b.second);
                c.bundleNo = b.first;
                c.size = QStringLiteral("M");
                c.num = b.first == 4 ? 50 : 100;
                c.createdAtSecs = standin::nowSecs();
                return standin::insertCutBundle(d, factoryA, orderA, c);
            });
        }
        QVERIFY(f.keepSeed());
    }
    void init() { QVERIFY(f.startFromSeed()); }
    void cleanup() { f.server.reset(); }

    void registeredThenExists()
    {
        QVERIFY(!exists(orderA));
        const QJsonObject reply = post(QStringLiteral("/admin/addzgymain"), body(orderA));
        QCOMPARE(status(reply), 1);
        QVERIFY(exists(orderA));
        // Another factory never learns of it, nor of its own order through this one.
        QVERIFY(!exists(orderB, other));
        QCOMPARE(
            status(post(QStringLiteral("/admin/iszgyexist"), { { "mainid", orderA }, { "zgyname", "裁床" } }, other)),
            0);

        // Stored as one whole-order record of the caller, not of the worker
        // the body names, and read back through the registration list.
        const QJsonObject list = post(QStringLiteral("/admin/findzgylistbyordermake"), { { "limit", 20 } });
        const QJsonArray data = list.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 1);
        const QJsonObject r = data.first().toObject();
        QCOMPARE(r.value("zgyname").toString(), QStringLiteral("裁床"));
        QCOMPARE(r.value("gyname").toString(), QStringLiteral("裁床"));
        QCOMPARE(r.value("measure").toString(), QStringLiteral("按床收费"));
        QCOMPARE(r.value("num").toString(), QStringLiteral("120"));
        QCOMPARE(r.value("sumup").toString(), QStringLiteral("80.50"));
        QCOMPARE(r.value("price").toString(), QString());
        QCOMPARE(r.value("income").toDouble(), 80.5);
        QCOMPARE(r.value("batch").toString(), QStringLiteral("3"));
        QCOMPARE(r.value("bundle").toString(), QStringLiteral("全部"));
        QCOMPARE(r.value("colour").toString(), QStringLiteral("全部"));
        QCOMPARE(r.value("workid").toString(), admin.userId);
        QCOMPARE(r.value("work").toString(), QStringLiteral("爱丽丝"));
        QCOMPARE(r.value("pushid").toString(), admin.userId);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE belong_id = ?"), { factoryA }), 1);

        // A deleted registration no longer counts.
        exec(QStringLiteral("UPDATE registrations SET deleted = 1"));
        QVERIFY(!exists(orderA));
    }

    void pieceRateAndSalaried()
    {
        QCOMPARE(status(post(QStringLiteral("/admin/addzgymain"),
                     body(orderA, { { "measure", "计件方式" }, { "price", "0.35" }, { "sumup", "" } }))),
            1);
        QCOMPARE(status(post(QStringLiteral("/admin/addzgymain"),
                     body(orderA, { { "measure", "月薪人员" }, { "price", "" }, { "sumup", "" } }))),
            1);
        const QJsonArray data
            = post(QStringLiteral("/admin/findzgylistbyordermake"), { { "limit", 20 } }).value("data").toArray();
        QCOMPARE(data.size(), 2);
        double income = 0;
        for (const QJsonValue &v : data)
            income += v.toObject().value("income").toDouble();
        QCOMPARE(income, 42.0); // 120 x 0.35, and nothing for a salaried cutter
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("which"); // "other factory", "locked" ... or a body change
        QTest::addColumn<QJsonObject>("changes");
        QTest::addRow("another factory's order") << "other factory" << QJsonObject();
        QTest::addRow("order locked") << "lockorder" << QJsonObject();
        QTest::addRow("registration locked") << "lockregister" << QJsonObject();
        QTest::addRow("registration paused") << "stopregister" << QJsonObject();
        QTest::addRow("no cutting right") << "merch" << QJsonObject();
        QTest::addRow("unknown order") << "" << QJsonObject { { "mainid", "nope" } };
        QTest::addRow("quantity 0") << "" << QJsonObject { { "num", "0" } };
        QTest::addRow("quantity negative") << "" << QJsonObject { { "num", "-5" } };
        QTest::addRow("quantity fraction") << "" << QJsonObject { { "num", "2.5" } };
        QTest::addRow("quantity text") << "" << QJsonObject { { "num", "abc" } };
        QTest::addRow("quantity empty") << "" << QJsonObject { { "num", "" } };
        QTest::addRow("per bed without total") << "" << QJsonObject { { "sumup", "" } };
        QTest::addRow("per bed total 0") << "" << QJsonObject { { "sumup", "0" } };
        QTest::addRow("per bed total in exponent form") << "" << QJsonObject { { "sumup", "1e2" } };
        QTest::addRow("piece rate without price") << "" << QJsonObject { { "measure", "计件方式" }, { "price", "" } };
        QTest::addRow("piece rate negative price")
            << "" << QJsonObject { { "measure", "计件方式" }, { "price", "-1" } };
        QTest::addRow("more pieces than the bed cut") << "" << QJsonObject { { "num", "301" } };
        QTest::addRow("ten million pieces at the highest price")
            << "" << QJsonObject { { "measure", "计件方式" }, { "num", "10000000" }, { "price", "999999999.999999" } };
        QTest::addRow("a bed that cut nothing") << "" << QJsonObject { { "batch", "9" } };
        QTest::addRow("price beyond an order's price")
            << "" << QJsonObject { { "measure", "计件方式" }, { "price", "10000000" } };
        QTest::addRow("price with seven decimals")
            << "" << QJsonObject { { "measure", "计件方式" }, { "price", "0.1234567" } };
        QTest::addRow("per bed total beyond an order's price") << "" << QJsonObject { { "sumup", "999999999.999999" } };
        QTest::addRow("per bed total below a cent") << "" << QJsonObject { { "sumup", "0.004" } };
        QTest::addRow("unknown measure") << "" << QJsonObject { { "measure", "计时方式" } };
    }

    void refusals()
    {
        QFETCH(QString, which);
        QFETCH(QJsonObject, changes);
        Caller who = admin;
        QString mainid = orderA;
        if (which == QLatin1String("other factory"))
            mainid = orderB;
        else if (which == QLatin1String("merch"))
            who = merch;
        else if (!which.isEmpty())
            exec(QStringLiteral("UPDATE orders SET %1 = 1 WHERE _id = ?").arg(which), { orderA });
        const QJsonObject reply = post(QStringLiteral("/admin/addzgymain"), body(mainid, changes), who);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        QCOMPARE(registrations(), 0);
    }

    // A price or per-bed total refused names the limit it passes.
    void moneyRefusalNamesTheLimit_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("message");
        QTest::addRow("per-bed total of nine decimals")
            << QJsonObject { { "sumup", "1234567.123456789" } } << "按床收费需要填写大于0的总价（最多6位小数）";
        QTest::addRow("per-bed total of eight digits")
            << QJsonObject { { "sumup", "12345678" } } << "按床收费需要填写大于0的总价（最多7位整数）";
        QTest::addRow("per-bed total 0") << QJsonObject { { "sumup", "0" } } << "按床收费需要填写大于0的总价";
        QTest::addRow("price of sixteen digits") << QJsonObject { { "measure", "计件方式" },
            { "price", "1234567890123456" } } << "计件方式需要填写大于0的单价（最多7位整数）";
        QTest::addRow("price of seven decimals") << QJsonObject { { "measure", "计件方式" }, { "price", "0.1234567" } }
                                                 << "计件方式需要填写大于0的单价（最多6位小数）";
        QTest::addRow("price past both") << QJsonObject { { "measure", "计件方式" }, { "price", "99999999.9999999" } }
                                         << "计件方式需要填写大于0的单价（最多7位整数、6位小数）";
        QTest::addRow("price no number") << QJsonObject { { "measure", "计件方式" }, { "price", "abc" } }
                                         << "计件方式需要填写大于0的单价";
    }
    void moneyRefusalNamesTheLimit()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, message);
        const QJsonObject reply = post(QStringLiteral("/admin/addzgymain"), body(orderA, changes));
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(registrations(), 0);
    }

    // The registrations of a bed together hold at most what it cut; other
    // beds and removed registrations do not count.
    void bedHoldsAtMostWhatItCut()
    {
        auto add = [&](const char *batch, const char *num) {
            return status(
                post(QStringLiteral("/admin/addzgymain"), body(orderA, { { "batch", batch }, { "num", num } })));
        };
        QCOMPARE(add("3", "200"), 1);
        QCOMPARE(add("3", "101"), 0);
        QCOMPARE(add("4", "50"), 1);
        QCOMPARE(add("3", "100"), 1);
        QCOMPARE(add("3", "1"), 0);
        exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE num = 200"));
        QCOMPARE(add("3", "200"), 1);
        QCOMPARE(registrations(), 4);

        // A correction or a restore from the bin keeps the bed within its cut.
        const QString hundred = f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT _id FROM registrations WHERE num = 100 AND deleted = 0")).toString();
        });
        auto correct = [&](const char *num) {
            return status(post(QStringLiteral("/admin/updatezgy"),
                { { "_id", hundred }, { "num", num }, { "price", "" }, { "duration", "" }, { "wage", "" },
                    { "sumup", "80.50" }, { "updatereason", "改正" } }));
        };
        QCOMPARE(correct("101"), 0);
        QCOMPARE(correct("60"), 1);
        QCOMPARE(add("3", "40"), 1);
        const QString binned = f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT _id FROM registrations WHERE deleted = 1")).toString();
        });
        QCOMPARE(status(post(QStringLiteral("/admin/restorezgy"), { { "_id", binned } })), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT SUM(num) FROM registrations WHERE deleted = 0 AND batch = '3'")), 300);
    }

    // Each registration's amount is whole cents, rounded half up from the
    // exact product; a settlement is the exact sum of them (a binary
    // product of 1.005 x 1 reads 1.00499999...).
    void amountsAreWholeCentsAndSettleExactly_data()
    {
        QTest::addColumn<QJsonArray>("registrations"); // bodies' changes
        QTest::addColumn<QStringList>("incomes");
        QTest::addColumn<double>("settled");
        QTest::addRow("piece rate rounds half up")
            << QJsonArray { QJsonObject { { "measure", "计件方式" }, { "price", "1.005" }, { "num", "1" } } }
            << QStringList { "1.01" } << 1.01;
        QTest::addRow("per bed rounds half up")
            << QJsonArray { QJsonObject { { "sumup", "80.505" } } } << QStringList { "80.51" } << 80.51;
        QTest::addRow("six decimals times pieces")
            << QJsonArray { QJsonObject { { "measure", "计件方式" }, { "price", "0.333333" }, { "num", "3" } },
                   QJsonObject { { "measure", "计件方式" }, { "price", "2.675" }, { "num", "1" }, { "batch", "4" } } }
            << QStringList { "1.00", "2.68" } << 3.68;
        QTest::addRow("highest price on a whole bed")
            << QJsonArray { QJsonObject { { "measure", "计件方式" }, { "price", "9999999.999999" }, { "num", "300" } },
                   QJsonObject { { "sumup", "9999999.995" }, { "num", "50" }, { "batch", "4" } } }
            << QStringList { "3000000000.00", "10000000.00" } << 3010000000.0;
    }
    void amountsAreWholeCentsAndSettleExactly()
    {
        QFETCH(QJsonArray, registrations);
        QFETCH(QStringList, incomes);
        QFETCH(double, settled);
        QStringList ids;
        for (const QJsonValue &v : registrations) {
            const QJsonObject reply = post(QStringLiteral("/admin/addzgymain"), body(orderA, v.toObject()));
            QCOMPARE(status(reply), 1);
            ids << reply.value("data").toObject().value("_id").toString();
        }
        const QJsonArray data
            = post(QStringLiteral("/admin/findzgylistbyordermake"), { { "limit", 20 } }).value("data").toArray();
        QStringList found;
        for (const QString &id : ids)
            for (const QJsonValue &v : data)
                if (v.toObject().value("_id").toString() == id)
                    found << QString::number(v.toObject().value("income").toDouble(), 'f', 2);
        QCOMPARE(found, incomes);
        const QString today = TestEnv::moment().date().toString(QStringLiteral("yyyy-MM-dd"));
        const QJsonObject reply = post(QStringLiteral("/admin/settlerecords"),
            { { "recordIds", QJsonArray::fromStringList(ids) }, { "startDate", today }, { "endDate", today },
                { "desc", "x" } });
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("data").toObject().value("amount").toDouble(), settled);
    }

    void repeatedRequestIdStoresOnce()
    {
        QMap<QString, QString> headers = admin.headers();
        headers.insert(QStringLiteral("X-Request-Id"), QStringLiteral("r-1"));
        QCOMPARE(status(f.post(QStringLiteral("/admin/addzgymain"), body(orderA), headers)), 1);
        QCOMPARE(status(f.post(QStringLiteral("/admin/addzgymain"), body(orderA), headers)), 1);
        QCOMPARE(registrations(), 1);
    }
};

TESS_TEST_MAIN(TstStandinCutZgy)
#include "tst_standin_cutzgy.moc"
