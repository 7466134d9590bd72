// Settlement by order on the stand-in: the orders of a range (whole days,
// strict dates, the caller's factory) and settling by "orderIds" (the
// caller's live orders only, never an empty id, settled registrations left
// as they were).

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

#include <QDateTime>

namespace {

// The clock time is read in the process's local time zone, so hour 0 and 23:59 mark the edges of a
// local day, not of a UTC one.
qint64 at(const QDate &day, int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute)).toSecsSinceEpoch();
}

// Collects the "id" of each order in the reply's "data". Sorting makes comparisons independent of
// the order in which the service lists them, while duplicates stay in, so an order returned twice
// fails the comparison. A reply without a "data" array gives an empty list.
QStringList numbers(const QJsonObject &reply)
{
    QStringList out;
    for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
        out << v.toObject().value(QStringLiteral("id")).toString();
    out.sort();
    return out;
}

} // namespace

// Alice has her account in factory A and Bob in factory B, so each rule can be checked from both
// sides of the factory border. Orders and registrations are written straight into the store; only
// listing and settling go through HTTP.
class TstStandinOrderSettle : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, workerId;
    Caller alice, bob;
    // The tests also spell this range out as "2025-03-01" and "2025-03-31", so the two must change
    // together.
    const QDate first { 2025, 3, 1 };
    const QDate last { 2025, 3, 31 };

    // Returns the stored order's _id, which settling and the SQL below use; number is the "id"
    // field that numbers() reads back. createdAt is what places the order inside or outside a
    // range.
    QString orderOf(const QString &factory, const QString &number, qint64 createdAt)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factory, { { "style", "风衣" }, { "id", number } }, createdAt);
        });
    }
    // Books num pieces at a price of 0.5 to the worker that init() created, so the amount due is
    // num / 2. Returns the registration's _id.
    QString reg(const QString &factory, const QString &order, int num, bool settled)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(d, factory, order, QString(), QStringLiteral("上领"), workerId, num,
                QStringLiteral("0.5"), at(standin::today(), 8), settled);
        });
    }
    // An undefined value leaves its key out of the body altogether, which lets a data row tell a
    // missing date from an empty string.
    QJsonObject range(const QJsonValue &start, const QJsonValue &end, const Caller &who) const
    {
        QJsonObject body;
        if (!start.isUndefined())
            body.insert("startDate", start);
        if (!end.isUndefined())
            body.insert("endDate", end);
        return f.post(QStringLiteral("/admin/getorderforsettle"), body, who.headers());
    }
    // The factory and user ids come from the same caller as the session headers, so the tests vary
    // nothing but the order ids.
    QJsonObject settle(const QJsonArray &orderIds, const Caller &who) const
    {
        return f.post(QStringLiteral("/admin/settlerecords"),
            { { "belong_id", who.belongId }, { "orderIds", orderIds }, { "work", "x" }, { "workid", who.userId },
                { "desc", "" } },
            who.headers());
    }
    // Reads the store itself, so a test can check what was really written and not just what the
    // reply claims.
    qint64 scalar(const QString &sql)
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql).toLongLong(); });
    }

private slots:
    // Qt Test runs this before each test function and again for each data row. The tests compare
    // absolute row counts, so they depend on starting without orders, registrations or settlements
    // from an earlier run. Accounts must exist before the logins at the end.
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person w = f.person(QStringLiteral("13900000003"), QStringLiteral("worker-pw"), factoryA);
        // The worker never logs in; the account only supplies the id that registrations are booked
        // to.
        workerId = f.account(w, factoryA, QStringLiteral("赵小红"), { QStringLiteral("员工") });
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
    }
    void cleanup() { f.server.reset(); }

    void rangeHoldsWholeDaysOfTheCallersOrders()
    {
        // Four orders sit on either side of the two edges: 23:59 on 28 February and 00:00 on 1
        // April must stay out, 00:00 on 1 March and 23:59 on 31 March must be in. An end date
        // taken as midnight would lose "last".
        orderOf(factoryA, "before", at(first.addDays(-1), 23, 59));
        orderOf(factoryA, "first", at(first, 0));
        orderOf(factoryA, "last", at(last, 23, 59));
        orderOf(factoryA, "after", at(last.addDays(1), 0));
        orderOf(factoryB, "other", at(first.addDays(3), 9));
        // Dated 4 March in Alice's own factory, so nothing but the deleted flag can keep it out of
        // the reply.
        const QString removed = orderOf(factoryA, "removed", at(first.addDays(3), 9));
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET deleted = 1 WHERE _id = ?"), { removed });
            return 0;
        });
        const QJsonObject reply = range("2025-03-01", "2025-03-31", alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(numbers(reply), QStringList({ "first", "last" }));
        const QJsonObject o = reply.value("data").toArray().first().toObject();
        for (const char *key : { "_id", "id", "style", "content", "work", "time" })
            QVERIFY2(o.value(QLatin1String(key)).isString(), key);
        // Only the presence of this key is checked; its type is left open.
        QVERIFY(o.contains("actualnum"));
        // One day is a whole day.
        QCOMPARE(numbers(range("2025-03-31", "2025-03-31", alice)), QStringList { "last" });
        // The other factory sees only its own.
        QCOMPARE(numbers(range("2025-03-01", "2025-03-31", bob)), QStringList { "other" });
    }

    void datesAreStrict_data()
    {
        QTest::addColumn<QJsonValue>("start");
        QTest::addColumn<QJsonValue>("end");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue("2025-03-31");
        QTest::newRow("empty") << QJsonValue("") << QJsonValue("2025-03-31");
        QTest::newRow("single digits") << QJsonValue("2025-3-1") << QJsonValue("2025-03-31");
        // Well formed but not in the calendar, so a check of the pattern alone would let it
        // through.
        QTest::newRow("no such day") << QJsonValue("2025-02-30") << QJsonValue("2025-03-31");
        QTest::newRow("a number") << QJsonValue(20250301) << QJsonValue("2025-03-31");
        QTest::newRow("a month") << QJsonValue("2025-03") << QJsonValue("2025-03-31");
        QTest::newRow("with a time") << QJsonValue("2025-03-01 00:00") << QJsonValue("2025-03-31");
        // Both dates are valid by themselves; only their order is wrong.
        QTest::newRow("start after end") << QJsonValue("2025-04-01") << QJsonValue("2025-03-31");
    }
    void datesAreStrict()
    {
        QFETCH(QJsonValue, start);
        QFETCH(QJsonValue, end);
        // With an order present on 1 March, the refusal cannot be put down to an empty store.
        orderOf(factoryA, "first", at(first, 9));
        const QJsonObject reply = range(start, end, alice);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
    }

    void settlesTheOrdersUnsettledRegistrationsOnly()
    {
        const QString mine = orderOf(factoryA, "A-1", at(first, 9));
        const QString untouched = orderOf(factoryA, "A-2", at(first, 9));
        const QString open1 = reg(factoryA, mine, 10, false);
        reg(factoryA, mine, 4, false);
        const QString done = reg(factoryA, mine, 6, true); // settled before
        reg(factoryA, untouched, 8, false);
        // Gives the settled registration a recognisable settlement id, so that settling it a
        // second time would show as an overwritten value.
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE registrations SET settlement_id = 'earlier' WHERE _id = ?"), { done });
            return 0;
        });
        const QJsonObject reply = settle({ mine }, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("data").toObject().value("records").toInt(), 2);
        // 10 and 4 pieces at 0.5 make 5 + 2 = 7. Had the 6 settled pieces been counted again, the
        // amount would be 10.
        QCOMPARE(reply.value("data").toObject().value("amount").toDouble(), 7.0);
        const QString settlement = reply.value("data").toObject().value("settlementId").toString();
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE settlement_id = '%1'").arg(settlement)),
            qint64(2));
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE settlement_id = 'earlier'")), qint64(1));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = '%1' AND settled = 0")
                            .arg(untouched)),
            qint64(1));
        QVERIFY(!open1.isEmpty());
        // Nothing left to settle on that order: refused, nothing booked.
        QCOMPARE(status(settle({ mine }, alice)), 0);
        // The one row is the first settlement; the refused second call added none.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM settlements")), qint64(1));
    }

    void foreignEmptyOrRemovedOrdersRefuseTheWhole_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("another factory's order") << "foreign";
        QTest::newRow("an empty id") << "empty";
        QTest::newRow("a removed order") << "removed";
        QTest::newRow("an unknown id") << "unknown";
    }
    void foreignEmptyOrRemovedOrdersRefuseTheWhole()
    {
        QFETCH(QString, which);
        const QString mine = orderOf(factoryA, "A-1", at(first, 9));
        const QString theirs = orderOf(factoryB, "B-1", at(first, 9));
        const QString removed = orderOf(factoryA, "A-9", at(first, 9));
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET deleted = 1 WHERE _id = ?"), { removed });
            return 0;
        });
        // This order could be settled on its own, so the refusal must come from the extra id
        // beside it.
        reg(factoryA, mine, 10, false);
        // The foreign order has open work too, so it is not refused merely for having nothing to
        // settle.
        reg(factoryB, theirs, 10, false);
        const QString extra = which == "foreign" ? theirs
            : which == "empty"                   ? QString()
            : which == "removed"                 ? removed
                                                 : QStringLiteral("no-such-order");
        const QJsonObject reply = settle({ mine, extra }, alice);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
        // Counts over both factories, so settling just the valid order of the pair would be caught
        // as well.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE settled <> 0")), qint64(0));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM settlements")), qint64(0));
    }
};

TESS_TEST_MAIN(TstStandinOrderSettle)
#include "tst_standin_ordersettle.moc"
