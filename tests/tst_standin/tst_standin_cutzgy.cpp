// The cutting work of a bed on the stand-in: one registration stored with
// the caller as operator and the caller's factory, the existence check that
// follows it, and the refusals (another factory's order, a locked or paused
// order, a caller without the cutting right, a bad quantity, a measure
// without the price or total it needs, a price in exponent form).

#include "fixture.h"
#include "testenv.h"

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
    void init()
    {
        QVERIFY(f.start());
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
    }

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
        QCOMPARE(r.value("sumup").toString(), QStringLiteral("80.5"));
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
