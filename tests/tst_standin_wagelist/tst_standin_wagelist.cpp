// The staff wage list of the stand-in: per member the amounts of a day and
// of a period, equal to what the stored registrations add up to by the
// amount rule, within the caller's factory only.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

#include <QDateTime>

namespace {

// Registration times are stored in epoch seconds. The hour is in local time, and the default of 9
// keeps a registration well inside its day.
qint64 at(const QDate &day, int hour = 9)
{
    return QDateTime(day, QTime(hour, 0)).toSecsSinceEpoch();
}

} // namespace

// Registrations are written straight into the store by reg() and setMeasure(), then read back
// through the endpoint by wages(), so the expected amounts can be worked out by hand. init()
// rebuilds factories, members, sessions and the order for each test function and data row.
class TstStandinWageList : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, aliceId, workerId, idleId, order;
    Caller alice, bob;
    // Set once when the test object is created, not in init(). With both ends included the period
    // covers 11 days, the last one being today.
    QDate first = standin::today().addDays(-10);
    QDate last = standin::today();

    // The body always names a factory that is not the caller's, so each correct answer also shows
    // that the field has no effect. Taking QDate means that only well-formed dates are meant to go
    // through here; badDatesRefused() posts its own text.
    QJsonObject wages(const Caller &who, const QDate &start, const QDate &end, const QDate &day) const
    {
        return f.post(QStringLiteral("/admin/getuserwagelist"),
            { { "belong_id", "someone-else" }, { "startDate", start.toString("yyyy-MM-dd") },
                { "endDate", end.toString("yyyy-MM-dd") }, { "today", day.toString("yyyy-MM-dd") } },
            who.headers());
    }
    // Registers work on the order made in init(), which must therefore exist first. The returned
    // id lets a test change or delete that registration later.
    QString reg(const QString &user, qint64 when, int num, const QString &price, bool settled = false)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(
                d, factoryA, order, QString(), QStringLiteral("上领"), user, num, price, when, settled);
        });
    }
    // Overwrites the way of charging and the stored total after insertion, because reg() sets
    // neither. The amount rule depends on both.
    void setMeasure(const QString &id, const QString &measure, const QString &sumup)
    {
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE registrations SET measure = ?, sumup = ? WHERE _id = ?"),
                { measure, sumup, id });
            return 0;
        });
    }
    // An id that is not in the reply gives an empty object, whose amounts read as 0. A check for 0
    // therefore needs a separate check that the member is listed.
    static QJsonObject rowOf(const QJsonObject &reply, const QString &id)
    {
        for (const QJsonValue &v : reply.value("data").toArray())
            if (v.toObject().value("_id").toString() == id)
                return v.toObject();
        return {};
    }

private slots:
    // Factory A gets three members, Alice and two 员工, and factory B gets only Bob. The row counts
    // 3 and 1 in the tests follow from this.
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        aliceId = f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person w = f.person(QStringLiteral("13900000003"), QStringLiteral("worker-pw"), factoryA);
        workerId = f.account(w, factoryA, QStringLiteral("赵小红"), { QStringLiteral("员工") });
        const Person i = f.person(QStringLiteral("13900000004"), QStringLiteral("idle-pw"), factoryA);
        idleId = f.account(i, factoryA, QStringLiteral("孙丽"), { QStringLiteral("员工") });
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        order = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { "style", "风衣" }, { "id", "A-1" } });
        });
    }
    // Runs after each test function and data row, so the server of one case does not last into the
    // next.
    void cleanup() { f.server.reset(); }

    // Each registration stands for one branch of the amount rule: by piece, settled, by stored
    // total, salaried, on the chosen day and outside the period.
    void totalsEqualTheStoredRegistrations()
    {
        reg(workerId, at(first.addDays(1)), 10, "0.5"); // 5.00
        reg(workerId, at(first.addDays(2)), 4, "1.25", true); // 5.00, settled
        // Quantity times price is 0 here, so the 45.5 in the sum can come only from the stored
        // total.
        const QString bed = reg(workerId, at(first.addDays(3)), 1, "0");
        setMeasure(bed, QStringLiteral("按床收费"), QStringLiteral("45.5")); // the stored total
        // Neither 7 × 9 = 63 nor the stored 99 may count, since this measure earns nothing by
        // registration.
        const QString salaried = reg(workerId, at(first.addDays(3)), 7, "9");
        setMeasure(salaried, QStringLiteral("月薪人员"), QStringLiteral("99")); // 0
        // Lies on the end date, so it also shows that the last day belongs to the period.
        reg(workerId, at(last, 8), 3, "0.35"); // 1.05, on the chosen day
        reg(workerId, at(first.addDays(-1)), 100, "1"); // before the period
        reg(aliceId, at(first.addDays(4)), 2, "3"); // 6.00

        const QJsonObject reply = wages(alice, first, last, last);
        QCOMPARE(status(reply), 1);
        QVERIFY(reply.value("queryTime").toDouble() > 0);
        // Every member, also one without registrations.
        QCOMPARE(reply.value("data").toArray().size(), 3);
        const QJsonObject w = rowOf(reply, workerId);
        QCOMPARE(w.value("name").toString(), QStringLiteral("赵小红"));
        // 5.00 + 5.00 + 45.50 + 0 + 1.05 = 56.55. The 100 from the day before the period is left
        // out.
        QCOMPARE(w.value("totalMonthlySalary").toDouble(), 56.55);
        QCOMPARE(w.value("totalTodaySalary").toDouble(), 1.05);
        // The settled 5.00 is taken off: 56.55 − 5.00 = 51.55.
        QCOMPARE(w.value("totalUnsettled").toDouble(), 51.55);
        QCOMPARE(rowOf(reply, aliceId).value("totalMonthlySalary").toDouble(), 6.0);
        // The row count of 3 above is what shows that this member is listed; the 0 alone would
        // not.
        QCOMPARE(rowOf(reply, idleId).value("totalMonthlySalary").toDouble(), 0.0);

        // The same amounts as the worker's own registration list.
        const QJsonObject list = f.post(QStringLiteral("/admin/getuserzgybydate"),
            { { "workid", workerId }, { "startDate", first.toString("yyyy-MM-dd") },
                { "endDate", last.toString("yyyy-MM-dd") }, { "limit", 50000 }, { "offset", 0 } },
            alice.headers());
        QCOMPARE(status(list), 1);
        QCOMPARE(list.value("type").toString(), QStringLiteral("SUCCESS"));
        // Five of the worker's six registrations fall in the period. The salaried one is counted
        // although it adds no money.
        QCOMPARE(list.value("allCount").toInt(), 5);

        // A deleted registration counts no more.
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { bed });
            return 0;
        });
        // Without the 45.50 of the deleted registration, 56.55 falls to 11.05.
        QCOMPARE(rowOf(wages(alice, first, last, last), workerId).value("totalMonthlySalary").toDouble(), 11.05);
    }

    // The registration in A gives a wrong scope something to show: Bob must see one row, his own,
    // with 0.
    void scopedToTheCallersFactory()
    {
        reg(workerId, at(first.addDays(1)), 10, "0.5");
        // The body's factory is ignored: the session names it.
        const QJsonObject reply = wages(bob, first, last, last);
        QCOMPARE(status(reply), 1);
        const QJsonArray rows = reply.value("data").toArray();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("name").toString(), QStringLiteral("鲍勃"));
        QCOMPARE(rows.first().toObject().value("totalMonthlySalary").toDouble(), 0.0);

        // No session, no list.
        QCOMPARE(status(f.post(QStringLiteral("/admin/getuserwagelist"), { { "startDate", "2026-01-01" } })), 0);
    }

    // In the last three rows a single thing is wrong: an empty day with a valid period, valid
    // dates in the wrong order, or a start that is no date at all.
    void badDatesRefused_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("day");
        QTest::newRow("no month 13") << "2026-13-01"
                                     << "2026-12-31"
                                     << "2026-12-01";
        QTest::newRow("no day") << "2026-01-01"
                                << "2026-01-31"
                                << "";
        QTest::newRow("start after end") << "2026-02-01"
                                         << "2026-01-31"
                                         << "2026-01-15";
        QTest::newRow("not a date") << "1' OR '1'='1"
                                    << "2026-01-31"
                                    << "2026-01-15";
    }
    // Sent with Alice's session, so that the dates are the reason for the refusal. The message
    // must be present, but its wording is left open.
    void badDatesRefused()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, day);
        const QJsonObject reply = f.post(QStringLiteral("/admin/getuserwagelist"),
            { { "startDate", start }, { "endDate", end }, { "today", day } }, alice.headers());
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
    }
};

// As the class is declared in this .cpp file, its moc code has to be included after it.
TESS_TEST_MAIN(TstStandinWageList)
#include "tst_standin_wagelist.moc"
