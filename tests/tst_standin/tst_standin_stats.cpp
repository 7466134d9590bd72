// Process statistics of the stand-in: an order's registrations per process
// against its process list, and one worker's registrations of a period per
// grouping, split by settlement; both only within the caller's factory.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

#include <QDateTime>

namespace {

qint64 at(const QDate &day, int hour = 9)
{
    return QDateTime(day, QTime(hour, 0)).toSecsSinceEpoch();
}

QJsonObject process(const QString &name, const QString &price)
{
    return { { "zgyname", name }, { "price", price } };
}

QJsonObject byName(const QJsonArray &list, const QString &key, const QString &name)
{
    for (const QJsonValue &v : list)
        if (v.toObject().value(key).toString() == name)
            return v.toObject();
    return {};
}

} // namespace

class TstStandinStats : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, workerId, otherWorker, order, order2;
    Caller alice, bob;
    QDate first = standin::today().addDays(-10);
    QDate last = standin::today();

    void reg(const QString &o, const QString &process, const QString &user, qint64 when, int num, const QString &price,
        bool settled = false)
    {
        f.db([&](standin::Db &d) {
            return standin::insertRegistration(d, factoryA, o, QString(), process, user, num, price, when, settled);
        });
    }
    QJsonObject workerStats(const QString &mode, const Caller &who, const QString &worker = QString()) const
    {
        return f.post("/admin/getprocessstats",
            { { "workid", worker.isEmpty() ? workerId : worker }, { "startDate", first.toString("yyyy-MM-dd") },
                { "endDate", last.toString("yyyy-MM-dd") }, { "groupMode", mode } },
            who.headers());
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person w = f.person(QStringLiteral("13900000003"), QStringLiteral("worker-pw"), factoryA);
        workerId = f.account(w, factoryA, QStringLiteral("赵小红"), { QStringLiteral("员工") });
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        const Person w2 = f.person(QStringLiteral("13900000004"), QStringLiteral("worker2-pw"), factoryB);
        otherWorker = f.account(w2, factoryB, QStringLiteral("乙厂工人"), { QStringLiteral("员工") });
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        order = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA,
                { { "style", "风衣" }, { "id", "A-1" },
                    { "bcpgy", QJsonArray { process("裁片", "0.5"), process("锁边", "1.25") } },
                    { "cpgy", QJsonArray { process("包装", "0.2") } } });
        });
        order2 = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { "style", "衬衫" }, { "id", "A-2" } });
        });
        f.db([&](standin::Db &d) {
            standin::insertBundle(d, factoryA, order, QString(), 1, "红", "M", 30, false, at(first));
            return standin::insertBundle(d, factoryA, order, QString(), 2, "红", "L", 20, false, at(first));
        });
        reg(order, "裁片", workerId, at(first.addDays(1)), 10, "0.5");
        reg(order, "裁片", workerId, at(first.addDays(2)), 4, "0.6", true);
        reg(order, "锁边", workerId, at(first.addDays(2)), 3, "1.25");
        reg(order, "绣花", workerId, at(first.addDays(3)), 2, "3");
        reg(order2, "裁片", workerId, at(first.addDays(3)), 5, "0.5");
        reg(order, "裁片", workerId, at(first.addDays(-1)), 100, "0.5"); // before the period
    }
    void cleanup() { f.server.reset(); }

    void orderStatsJoinTheProcessList()
    {
        const QJsonObject reply = f.post("/admin/getorderprocessstats", { { "mainid", order } }, alice.headers());
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("actualnum").toInt(), 50);
        const QJsonArray processes = reply.value("zgyArray").toArray();
        QCOMPARE(processes.size(), 3);
        QCOMPARE(processes.at(1).toObject().value("zgyname").toString(), QStringLiteral("锁边"));
        QCOMPARE(processes.at(1).toObject().value("price").toString(), QStringLiteral("1.25"));
        const QJsonArray stats = reply.value("processStats").toArray();
        const QJsonObject cut = byName(stats, "_id", "裁片");
        QCOMPARE(cut.value("totalNum").toInt(), 114); // every day, settled or not; not the other order's
        QCOMPARE(cut.value("prices").toArray().size(), 2);
        QCOMPARE(byName(stats, "_id", "锁边").value("prices").toArray(), QJsonArray { "1.25" });
        const QJsonArray abnormal = reply.value("abnormalProcesses").toArray();
        QCOMPARE(abnormal.size(), 1);
        QCOMPARE(abnormal.at(0).toObject().value("_id").toString(), QStringLiteral("绣花"));
        QCOMPARE(abnormal.at(0).toObject().value("totalNum").toInt(), 2);

        // Another factory's caller learns nothing of the order.
        const QJsonObject foreign = f.post("/admin/getorderprocessstats", { { "mainid", order } }, bob.headers());
        QCOMPARE(status(foreign), 0);
        QVERIFY(!foreign.value("message").toString().isEmpty());
        QVERIFY(!foreign.contains("processStats"));
        QCOMPARE(status(f.post("/admin/getorderprocessstats", { { "mainid", "" } }, alice.headers())), 0);
    }

    void workerStatsByGrouping()
    {
        const QJsonObject byProcess = workerStats("process", alice);
        QCOMPARE(status(byProcess), 1);
        const QJsonArray groups = byProcess.value("data").toArray();
        QCOMPARE(groups.size(), 3);
        const QJsonObject cut = byName(groups, "zgyname", "裁片");
        QCOMPARE(cut.value("totalQuantity").toInt(), 19); // both orders, the period only
        QCOMPARE(cut.value("settledQuantity").toInt(), 4);
        QCOMPARE(cut.value("settledAmount").toDouble(), 2.4);
        QCOMPARE(cut.value("unsettledQuantity").toInt(), 15);
        QCOMPARE(cut.value("unsettledAmount").toDouble(), 7.5);
        // The totals equal the stored registrations of the period.
        qint64 sum = 0;
        for (const QJsonValue &g : groups)
            sum += g.toObject().value("totalQuantity").toInt();
        QCOMPARE(sum, qint64(24));

        const QJsonArray byPrice = workerStats("processPrice", alice).value("data").toArray();
        QCOMPARE(byPrice.size(), 4); // 裁片 at 0.5 and at 0.6
        QVERIFY(!byPrice.at(0).toObject().value("price").toString().isEmpty());
        const QJsonArray byStyle = workerStats("processStyle", alice).value("data").toArray();
        QCOMPARE(byStyle.size(), 4); // 裁片 of 风衣 and of 衬衫
        QStringList styles;
        for (const QJsonValue &g : byStyle)
            styles << g.toObject().value("style").toString();
        QVERIFY(styles.contains("衬衫"));
    }

    void workerStatsRefusals()
    {
        QCOMPARE(status(workerStats("x", alice)), 0);
        QCOMPARE(status(workerStats("process' OR 1=1 --", alice)), 0);
        // A worker of another factory, asked by this factory and the other way round.
        QCOMPARE(status(workerStats("process", alice, otherWorker)), 0);
        const QJsonObject foreign = workerStats("process", bob);
        QCOMPARE(status(foreign), 0);
        QVERIFY(!foreign.value("message").toString().isEmpty());
        for (const QString &day : { QString("2025-1-01"), QString("2025-02-30"), QString("20250101"), QString() }) {
            const QJsonObject bad = f.post("/admin/getprocessstats",
                { { "workid", workerId }, { "startDate", day }, { "endDate", "2025-03-01" },
                    { "groupMode", "process" } },
                alice.headers());
            QVERIFY2(status(bad) == 0, qPrintable(day));
        }
    }
};

TESS_TEST_MAIN(TstStandinStats)
#include "tst_standin_stats.moc"
