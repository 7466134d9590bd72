// The wage routes of the stand-in: the totals of a range and settling it,
// never twice, only what the query showed, bonuses with their workers.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"
#include "wagestore.h"

#include <QDateTime>

namespace {

// Checks the wage totals of a date range and the settling of it, with money stored as cents or
// price texts and replied as amounts. init() gives factory A three registrations inside the range
// and one before it, written straight to the database at nine in the morning local time unless
// another hour is given. totals() and settle() send the same range, so a test can query, settle
// and query again, then compare the reply with counts read from the tables. The expected figures
// all rest on those four registrations plus the bonuses a test adds itself.
qint64 at(const QDate &day, int hour = 9)
{
    return QDateTime(day, QTime(hour, 0)).toSecsSinceEpoch();
}

} // namespace

class TstStandinWages : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    // order must be set before reg() is called, because reg() books its pieces on it.
    QString factoryA, factoryB, aliceId, workerId, order;
    Caller alice, bob;
    // Worked out once, when the test object is made, so the registrations and the queries share
    // one range of eleven days, both ends included.
    QDate first = standin::today().addDays(-10);
    QDate last = standin::today();

    // A default Caller has an empty userId and stands for alice, so only requests of another
    // member need to name one.
    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who = Caller()) const
    {
        return f.post(path, body, (who.userId.isEmpty() ? alice : who).headers());
    }
    QJsonObject totals(const Caller &who = Caller()) const
    {
        return post(QStringLiteral("/admin/getmonthsalarytotal"),
            { { "startDate", first.toString("yyyy-MM-dd") }, { "endDate", last.toString("yyyy-MM-dd") } }, who);
    }
    // Takes the body by value and adds the range and a remark, so a test passes only what narrows
    // the settlement, such as queryTime or workerIds. An empty body settles the whole range.
    QJsonObject settle(QJsonObject body) const
    {
        body.insert("startDate", first.toString("yyyy-MM-dd"));
        body.insert("endDate", last.toString("yyyy-MM-dd"));
        body.insert("desc", "x");
        return post(QStringLiteral("/admin/settlerecords"), body);
    }
    // Writes past the routes, which lets a test choose the time of entry freely, even after a
    // query. Returns the new registration's id.
    QString reg(const QString &user, qint64 when, int num, const QString &price)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(
                d, factoryA, order, QString(), QStringLiteral("上领"), user, num, price, when, false);
        });
    }
    // Gives an empty object when the worker has no row; its numbers then read as 0 and its texts
    // as empty.
    QJsonObject rowOf(const QJsonObject &reply, const QString &id) const
    {
        for (const QJsonValue &v : reply.value("data").toArray())
            if (v.toObject().value("_id").toString() == id)
                return v.toObject();
        return {};
    }
    // Counts over all factories and dates, so a registration settled by mistake outside the range
    // would raise the figure.
    qint64 settledCount()
    {
        return f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE settled <> 0")).toLongLong();
        });
    }
    qint64 settlementCount()
    {
        return f.db(
            [&](standin::Db &d) { return d.scalar(QStringLiteral("SELECT COUNT(*) FROM settlements")).toLongLong(); });
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        aliceId = f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person w = f.person(QStringLiteral("13900000003"), QStringLiteral("worker-pw"), factoryA);
        workerId = f.account(w, factoryA, QStringLiteral("赵小红"), { QStringLiteral("员工") });
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        order = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { "style", "风衣" }, { "id", "A-1" } });
        });
        // In the range the worker has 14 pieces for 10.00 and alice 2 pieces for 6.00, together 16
        // pieces for 16.00. Changing one of these changes the figures in all three tests.
        reg(workerId, at(first.addDays(1)), 10, "0.5"); // 5.00
        reg(workerId, at(first.addDays(2)), 4, "1.25"); // 5.00
        reg(aliceId, at(first.addDays(3)), 2, "3"); // 6.00
        reg(workerId, at(first.addDays(-1)), 100, "1"); // before the range
    }
    void cleanup() { f.server.reset(); }

    void totalsPerWorkerAndFactory()
    {
        // A bonus is in cents and may be negative: 10.00 less 2.50 gives the worker 7.50. It adds
        // to the unsettled count, 2 registrations and 1 bonus making 3, but not to the 14 pieces.
        f.db([&](standin::Db &d) {
            return standin::insertBonus(
                d, factoryA, workerId, -250, QStringLiteral("迟到"), first.addDays(4), at(first.addDays(4)));
        });
        const QJsonObject reply = totals();
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("data").toArray().size(), 2);
        const QJsonObject w = rowOf(reply, workerId);
        QCOMPARE(w.value("name").toString(), QStringLiteral("赵小红"));
        QCOMPARE(w.value("totalNum").toInt(), 14);
        QCOMPARE(w.value("totalSumup").toDouble(), 7.5);
        QCOMPARE(w.value("unsettledAmount").toDouble(), 7.5);
        QCOMPARE(w.value("unsettledCount").toInt(), 3);
        const QJsonObject stats = reply.value("stats").toObject();
        // The sum over both workers: 7.50 and 6.00 make 13.50, and 14 and 2 pieces make 16.
        QCOMPARE(stats.value("unsettledAmount").toDouble(), 13.5);
        QCOMPARE(stats.value("unsettledNum").toInt(), 16);
        QVERIFY(reply.value("queryTime").toDouble() > 0);
        // Another factory sees none of it.
        QCOMPARE(totals(bob).value("data").toArray().size(), 0);
        // A broken date is refused with a text under "msg".
        const QJsonObject bad
            = post("/admin/getmonthsalarytotal", { { "startDate", "2026-13-01" }, { "endDate", "x" } });
        QCOMPARE(status(bad), 0);
        QVERIFY(!bad.value("msg").toString().isEmpty());
    }

    void settlingTwiceBooksNothing()
    {
        // This local hides the date field of the same name inside the test only; settle() and
        // totals() still use the field.
        const QJsonObject first = settle({});
        QCOMPARE(status(first), 1);
        // Three of the four registrations are settled; the one dated a day before the range stays
        // open.
        QCOMPARE(settledCount(), 3);
        QCOMPARE(settlementCount(), 1);
        // With nothing left to settle the request is refused with a text, and no empty settlement
        // is stored.
        const QJsonObject again = settle({});
        QCOMPARE(status(again), 0);
        QVERIFY(!again.value("message").toString().isEmpty());
        QCOMPARE(settlementCount(), 1);
        const QJsonObject t = totals();
        QCOMPARE(t.value("stats").toObject().value("unsettledAmount").toDouble(), 0.0);
        // All that was open has moved over: 5.00, 5.00 and 6.00 make 16.00.
        QCOMPARE(t.value("stats").toObject().value("settledAmount").toDouble(), 16.0);
        QCOMPARE(rowOf(t, workerId).value("unsettledCount").toInt(), 0);
    }

    void onlyWhatTheQueryShowedAndTheChosenWorker()
    {
        // The service's own time of the query, sent back with the settlement to mark what the user
        // had seen.
        const qint64 queryTime = qint64(totals().value("queryTime").toDouble());
        // Entered after the query, dated inside the range.
        const QString late = reg(workerId, queryTime + 1, 1, "9");
        // Entered exactly at the query time, which still counts as shown, while the registration
        // one second later does not.
        f.db([&](standin::Db &d) {
            return standin::insertBonus(
                d, factoryA, workerId, 300, QStringLiteral("全勤"), first.addDays(5), queryTime);
        });
        // Differs from the bonus above in its worker, not in its day or time, so only the choice
        // of workers can keep it out.
        f.db([&](standin::Db &d) {
            return standin::insertBonus(d, factoryA, aliceId, 400, QStringLiteral("全勤"), first.addDays(5), queryTime);
        });
        const QJsonObject reply = settle({ { "queryTime", queryTime }, { "workerIds", QJsonArray { workerId } } });
        QCOMPARE(status(reply), 1);
        // Records counts the two registrations and not the bonus, whose money is in the amount:
        // 5.00, 5.00 and 3.00 make 13.00. The late one would have added 9.00.
        QCOMPARE(reply.value("data").toObject().value("records").toInt(), 2);
        QCOMPARE(reply.value("data").toObject().value("amount").toDouble(), 13.0);
        // In order: the late registration, the worker's bonus, alice's bonus, and how many of
        // alice's registrations are still open.
        const QList<qint64> flags = f.db([&](standin::Db &d) {
            return QList<qint64> { d.scalar("SELECT settled FROM registrations WHERE _id = ?", { late }).toLongLong(),
                d.scalar("SELECT settled FROM bonuses WHERE userid = ?", { workerId }).toLongLong(),
                d.scalar("SELECT settled FROM bonuses WHERE userid = ?", { aliceId }).toLongLong(),
                d.scalar("SELECT COUNT(*) FROM registrations WHERE userid = ? AND settled = 0", { aliceId })
                    .toLongLong() };
        });
        // The late registration and the other worker stay unsettled; the
        // chosen worker's bonus is settled with them.
        QCOMPARE(flags, (QList<qint64> { 0, 1, 0, 1 }));
    }
};

TESS_TEST_MAIN(TstStandinWages)
#include "tst_standin_wages.moc"
