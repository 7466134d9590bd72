// Virtual staff and the batch bonus in the stand-in: who may add a virtual
// member and grant what, that it never logs in, and a batch booked for the
// caller's own workers only, whole, and once per request id.

#include "fixture.h"
#include "testenv.h"

class TstStandinStaffExtra : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, workerA, workerA2, workerB;
    Caller admin, manager, cutter, other;

    QJsonObject post(
        const QString &path, const QJsonObject &body, const Caller &who, const QString &requestId = QString()) const
    {
        QMap<QString, QString> headers = who.headers();
        if (!requestId.isEmpty())
            headers.insert(QStringLiteral("X-Request-Id"), requestId);
        return f.post(path, body, headers);
    }
    QJsonObject addFake(const QJsonObject &change, const Caller &who) const
    {
        QJsonObject body { { "isfakeuser", true }, { "belong_id", who.belongId }, { "name", "虚拟甲" },
            { "wxname", "虚拟甲" }, { "wxsex", "女士" }, { "wxphone", "13700000001" }, { "wxemail", "" },
            { "wxaddress", "" }, { "wxbirthday", "" }, { "idcard", "" }, { "company", "" }, { "department", "车缝" },
            { "position", "" }, { "permissions", QJsonArray { "车缝工坊" } }, { "status", "同意使用" },
            { "tag1", "虚拟用户" }, { "belong_name", "甲厂" }, { "wximg", "" } };
        for (auto it = change.begin(); it != change.end(); ++it)
            body.insert(it.key(), it.value());
        return post(QStringLiteral("/miniapps/adduserinfo"), body, who);
    }
    QJsonObject batch(const QJsonObject &change, const Caller &who, const QString &requestId = QString()) const
    {
        QJsonObject body { { "belong_id", who.belongId },
            { "employees",
                QJsonArray { QJsonObject { { "workid", workerA }, { "work", "小周" } },
                    QJsonObject { { "workid", workerA2 }, { "work", "小郑" } } } },
            { "type", "bonus" }, { "amount", 12.5 }, { "reason", "全勤奖" }, { "date", "2026-12-01 00:00" },
            { "operatorId", "someone-else" }, { "operatorName", "别人" } };
        for (auto it = change.begin(); it != change.end(); ++it)
            body.insert(it.key(), it.value());
        return post(QStringLiteral("/admin/addbonusbatch"), body, who, requestId);
    }
    int count(const QString &sql)
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql).toInt(); });
    }

private slots:
    // Every case starts on a copy of one database: the factories, the
    // members and their logins, made once. The cases send one request at a
    // time: a few workers serve them.
    void initTestCase()
    {
        f.options.workers = 4;
        QVERIFY(f.startSeed());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factoryA);
        f.account(m, factoryA, QStringLiteral("梅"), { QStringLiteral("业务跟单") });
        const Person c = f.person(QStringLiteral("13900000003"), QStringLiteral("c-pw"), factoryA);
        f.account(c, factoryA, QStringLiteral("陈"), { QStringLiteral("裁床") });
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("b-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        const Person w = f.person(QStringLiteral("13900000005"), QStringLiteral("w-pw"), factoryA);
        workerA = f.account(w, factoryA, QStringLiteral("小周"), { QStringLiteral("车缝工坊") });
        const Person w2 = f.person(QStringLiteral("13900000007"), QStringLiteral("w2-pw"), factoryA);
        workerA2 = f.account(w2, factoryA, QStringLiteral("小郑"), { QStringLiteral("车缝工坊") });
        const Person v = f.person(QStringLiteral("13900000006"), QStringLiteral("v-pw"), factoryB);
        workerB = f.account(v, factoryB, QStringLiteral("小吴"), { QStringLiteral("车缝工坊") });
        admin = Caller::from(f.login(a.phone, a.password));
        manager = Caller::from(f.login(m.phone, m.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        other = Caller::from(f.login(b.phone, b.password));
        QVERIFY(f.keepSeed());
    }
    void init() { QVERIFY(f.startFromSeed()); }
    void cleanup() { f.server.reset(); }

    void virtualMemberIsChecked_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("added");
        QTest::newRow("by a super administrator") << QJsonObject() << "admin" << true;
        // Virtual staff are added on the staff page, a super administrator's.
        QTest::newRow("by an order manager") << QJsonObject() << "manager" << false;
        QTest::newRow("no category") << QJsonObject { { "permissions", QJsonArray() } } << "admin" << true;
        QTest::newRow("super granted by a super")
            << QJsonObject { { "permissions", QJsonArray { "超级管理员" } } } << "admin" << true;
        QTest::newRow("super granted by a manager")
            << QJsonObject { { "permissions", QJsonArray { "超级管理员" } } } << "manager" << false;
        QTest::newRow("by a cutting-room user") << QJsonObject() << "cutter" << false;
        QTest::newRow("another factory's id") << QJsonObject { { "belong_id", "elsewhere" } } << "admin" << false;
        QTest::newRow("unknown category")
            << QJsonObject { { "permissions", QJsonArray { "老板" } } } << "admin" << false;
        QTest::newRow("empty name") << QJsonObject { { "name", "" } } << "admin" << false;
        QTest::newRow("ten digits") << QJsonObject { { "wxphone", "1370000000" } } << "admin" << false;
        QTest::newRow("letters") << QJsonObject { { "wxphone", "1370000000a" } } << "admin" << false;
    }
    void virtualMemberIsChecked()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, who);
        QFETCH(bool, added);
        const QMap<QString, Caller> callers { { "admin", admin }, { "manager", manager }, { "cutter", cutter } };
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM users"));
        const QJsonObject reply = addFake(change, callers.value(who));
        QCOMPARE(status(reply), added ? 1 : 0);
        if (!added)
            QVERIFY(!reply.value("message").toString().isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM users")), before + (added ? 1 : 0));
        if (added) {
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE isfakeuser = 1 AND openid IS NULL "
                                          "AND status = '同意使用' AND wxname = name")),
                1);
        }
    }

    void virtualMemberIsListedAndNeverLogsIn()
    {
        QCOMPARE(status(addFake({}, admin)), 1);
        const QJsonArray list = post(QStringLiteral("/admin/getuserlist"), { { "limit", 100 }, { "offset", 0 } }, admin)
                                    .value("data")
                                    .toArray();
        bool found = false;
        for (const QJsonValue &v : list)
            found = found
                || (v.toObject().value("name") == "虚拟甲" && v.toObject().value("tag1") == "虚拟用户"
                    && v.toObject().value("belong_id") == factoryA);
        QVERIFY(found);
        QCOMPARE(status(f.login(QStringLiteral("13700000001"), QString())), 0);
        QCOMPARE(status(f.login(QStringLiteral("13700000001"), QStringLiteral("123456"))), 0);
    }

    void batchIsChecked_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("ok");
        QTest::newRow("a batch") << QJsonObject() << "admin" << true;
        QTest::newRow("a deduction") << QJsonObject { { "type", "deduct" } } << "admin" << true;
        QTest::newRow("the largest amount") << QJsonObject { { "amount", 999999 } } << "admin" << true;
        QTest::newRow("a cent above the largest") << QJsonObject { { "amount", 999999.01 } } << "admin" << false;
        QTest::newRow("too large") << QJsonObject { { "amount", 1000000 } } << "admin" << false;
        QTest::newRow("zero") << QJsonObject { { "amount", 0 } } << "admin" << false;
        QTest::newRow("amount as text") << QJsonObject { { "amount", "12.5" } } << "admin" << false;
        QTest::newRow("unknown type") << QJsonObject { { "type", "gift" } } << "admin" << false;
        QTest::newRow("loose date") << QJsonObject { { "date", "2026-12-1 0:00" } } << "admin" << false;
        QTest::newRow("no date") << QJsonObject { { "date", "" } } << "admin" << false;
        QTest::newRow("nobody") << QJsonObject { { "employees", QJsonArray() } } << "admin" << false;
        QTest::newRow("without wage rights") << QJsonObject() << "cutter" << false;
    }
    void batchIsChecked()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, who);
        QFETCH(bool, ok);
        const QMap<QString, Caller> callers { { "admin", admin }, { "cutter", cutter } };
        const QJsonObject reply = batch(change, callers.value(who));
        QCOMPARE(status(reply), ok ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses")), ok ? 2 : 0);
        if (ok) {
            QCOMPARE(reply.value("data").toObject().value("successCount").toInt(), 2);
            QCOMPARE(
                count(QStringLiteral("SELECT COUNT(*) FROM bonuses WHERE operator_id = '%1'").arg(admin.userId)), 2);
        }
    }

    void aForeignWorkerFailsAlone()
    {
        QJsonArray people { QJsonObject { { "workid", workerA }, { "work", "小周" } },
            QJsonObject { { "workid", workerB }, { "work", "小吴" } },
            QJsonObject { { "workid", workerA }, { "work", "小周" } }, QJsonObject { { "workid", 7 } } };
        const QJsonObject reply = batch({ { "employees", people } }, admin);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("data").toObject().value("successCount").toInt(), 1);
        QCOMPARE(reply.value("data").toObject().value("failCount").toInt(), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses WHERE belong_id = '%1'").arg(factoryB)), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses")), 1);
        // The other factory's administrator books nothing for factory A.
        const QJsonObject foreign = batch({}, other);
        QCOMPARE(foreign.value("data").toObject().value("successCount").toInt(), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses")), 1);
    }

    void workerRangeIsChecked_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("ok");
        QTest::newRow("own worker") << QJsonObject() << "admin" << true;
        QTest::newRow("one day") << QJsonObject { { "enddate", "2026-12-01" } } << "admin" << true;
        QTest::newRow("another factory's worker") << QJsonObject { { "workid", "B" } } << "admin" << false;
        QTest::newRow("from another factory") << QJsonObject() << "other" << false;
        QTest::newRow("loose date") << QJsonObject { { "startdate", "2026-12-1" } } << "admin" << false;
        QTest::newRow("end before start") << QJsonObject { { "enddate", "2026-11-30" } } << "admin" << false;
        QTest::newRow("no rights") << QJsonObject() << "cutter" << false;
    }
    void workerRangeIsChecked()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, who);
        QFETCH(bool, ok);
        QJsonObject body { { "limit", 50000000 }, { "offset", 0 }, { "workid", workerA }, { "startdate", "2026-12-01" },
            { "enddate", "2026-12-31" } };
        for (auto it = change.begin(); it != change.end(); ++it)
            body.insert(it.key(), it.value() == QJsonValue("B") ? QJsonValue(workerB) : it.value());
        const QMap<QString, Caller> callers { { "admin", admin }, { "other", other }, { "cutter", cutter } };
        const QJsonObject reply = post(QStringLiteral("/admin/zgybyworkiddate"), body, callers.value(who));
        QCOMPARE(status(reply), ok ? 1 : 0);
        if (ok)
            QVERIFY(reply.value("data").isArray());
        else
            QVERIFY(!reply.value("message").toString().isEmpty());
    }

    void aRepeatedRequestIdBooksOnce()
    {
        QCOMPARE(status(batch({}, admin, "batch-1")), 1);
        const QJsonObject again = batch({}, admin, "batch-1");
        QCOMPARE(status(again), 1);
        QCOMPARE(again.value("data").toObject().value("successCount").toInt(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM bonuses")), 2);
    }
};

TESS_TEST_MAIN(TstStandinStaffExtra)
#include "tst_standin_staffextra.moc"
