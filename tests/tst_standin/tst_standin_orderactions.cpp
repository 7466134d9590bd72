// Order locks, completion, removal to the recycle bin and back: who may,
// what a lock forbids, and that another factory's ids change nothing.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

// Drives the order endpoints over the fixture's server as four callers and checks both the reply
// status and the stored row, since a refusal counts only if nothing was written. Qt Test runs
// init() before and cleanup() after every private slot that is a test, so each test starts from
// two new factories with one order apiece and may leave its order locked, binned or erased. The
// helpers send requests or read columns and hand back plain values, leaving the QCOMPAREs to the
// slots. Status 1 stands for accepted and 0 for refused throughout.
class TstStandinOrderActions : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; init() starts it and refills the ids and callers below, so no value
    // here carries over from one test to the next.
    Fixture f;
    QString factoryA, factoryB;
    Caller admin; // super administrator of A
    Caller merch; // "业务跟单" of A
    Caller cutter; // "裁床" of A
    Caller other; // super administrator of B
    QString orderA, orderB;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    QJsonObject lock(const QString &id, const QJsonObject &flags, const Caller &who) const
    {
        // Works on a copy, so a flags object such as cut can be sent several times unchanged. Only
        // the flags given are sent, which lets a test set one lock and see that the others stay.
        QJsonObject body = flags;
        body.insert(QStringLiteral("_id"), id);
        return post(QStringLiteral("/admin/setlockstatus"), body, who);
    }
    // Reads the row directly instead of asking an endpoint, so a wrong reply cannot hide a wrong
    // write. The column name is joined into the SQL because a placeholder can bind only values;
    // pass fixed names from the tests.
    qint64 column(const QString &id, const QString &name)
    {
        return f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM orders WHERE _id = ?"), { id })
                .toLongLong();
        });
    }
    static QJsonObject all(bool on)
    {
        return { { QStringLiteral("lockorder"), on }, { QStringLiteral("lockcutting"), on },
            { QStringLiteral("lockregister"), on }, { QStringLiteral("stopregister"), on } };
    }
    // Returns the ids of the first 20 orders in the server's order. A reply without a data array
    // gives an empty list, because toArray() yields an empty array for a missing value.
    QStringList listed(const Caller &who) const
    {
        const QJsonObject reply = post(QStringLiteral("/admin/getorderlist"),
            { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 } }, who);
        QStringList ids;
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            ids << v.toObject().value(QStringLiteral("_id")).toString();
        return ids;
    }
    QStringList binned(const Caller &who) const
    {
        const QJsonObject reply
            = post(QStringLiteral("/admin/getdeletedorders"), { { QStringLiteral("page"), 1 } }, who);
        QStringList ids;
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            ids << v.toObject().value(QStringLiteral("_id")).toString();
        return ids;
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        // No role list here, unlike the two accounts below: this makes the super administrator
        // that onlySuperUnlocks() relies on.
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factoryA);
        f.account(m, factoryA, QStringLiteral("梅"), { QStringLiteral("业务跟单") });
        const Person c = f.person(QStringLiteral("13900000003"), QStringLiteral("c-pw"), factoryA);
        f.account(c, factoryA, QStringLiteral("陈"), { QStringLiteral("裁床") });
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("b-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        other = Caller::from(f.login(b.phone, b.password));
        // An empty token would make later requests fail for want of a login, and the tests
        // expecting status 0 would then pass for the wrong reason.
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty() && !cutter.token.isEmpty() && !other.token.isEmpty());
        // Both orders are inserted through the store, not an endpoint, so these tests do not
        // depend on who may create orders.
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { QStringLiteral("style"), QStringLiteral("卫衣") } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
    }

    void cleanup() { f.server.reset(); }

    void rolesAndExplicitValues()
    {
        const QJsonObject cut { { QStringLiteral("lockcutting"), true } };
        QCOMPARE(status(lock(orderA, cut, cutter)), 0);
        QCOMPARE(
            status(post(QStringLiteral("/admin/setordercompleted"), { { QStringLiteral("_id"), orderA } }, cutter)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/removeorder"), { { QStringLiteral("_id"), orderA } }, cutter)), 0);
        // Three refusals, then three columns still at 0: the cutter's requests must not have
        // written anything before being turned down.
        QCOMPARE(column(orderA, QStringLiteral("lockcutting")), 0);
        QCOMPARE(column(orderA, QStringLiteral("completed")), 0);
        QCOMPARE(column(orderA, QStringLiteral("deleted")), 0);

        QCOMPARE(status(lock(orderA, cut, merch)), 1);
        QCOMPARE(column(orderA, QStringLiteral("lockcutting")), 1);
        // Sent again, the value stays: never a toggle.
        QCOMPARE(status(lock(orderA, cut, merch)), 1);
        QCOMPARE(column(orderA, QStringLiteral("lockcutting")), 1);
        // The request named lockcutting alone, so lockorder must be untouched.
        QCOMPARE(column(orderA, QStringLiteral("lockorder")), 0);
        // Not a boolean: refused.
        QCOMPARE(status(lock(orderA, { { QStringLiteral("lockorder"), 1 } }, merch)), 0);
        // The order still has lockcutting set from above, so this also shows that a cutting lock
        // does not stop completion.
        QCOMPARE(
            status(post(QStringLiteral("/admin/setordercompleted"), { { QStringLiteral("_id"), orderA } }, merch)), 1);
        QCOMPARE(column(orderA, QStringLiteral("completed")), 1);
    }

    // Completion promises 100 %: the list shows it, whatever was registered.
    void completionSetsProgressToFull()
    {
        const QString planned = f.db([&](standin::Db &d) {
            return standin::insertOrder(
                d, factoryA, { { QStringLiteral("style"), QStringLiteral("夹克") }, { QStringLiteral("num"), "200" } });
        });
        auto progressOf = [&](const QString &id) {
            const QJsonObject reply = post(QStringLiteral("/admin/getorderlist"),
                { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 } }, admin);
            for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
                if (v.toObject().value(QStringLiteral("_id")).toString() == id)
                    return v.toObject().value(QStringLiteral("progress")).toInt();
            // -1 keeps an order missing from the list apart from one listed at progress 0, so the
            // check for 100 also proves that a completed order stays listed.
            return -1;
        };
        QCOMPARE(progressOf(planned), 0);
        QCOMPARE(
            status(post(QStringLiteral("/admin/setordercompleted"), { { QStringLiteral("_id"), planned } }, admin)), 1);
        QCOMPARE(progressOf(planned), 100);
        QCOMPARE(progressOf(orderA), 0); // the others keep theirs
    }

    // The merchandiser locks; only the super administrator lifts a lock,
    // one set alone as well as one of "锁定全部".
    void onlySuperUnlocks()
    {
        QCOMPARE(status(lock(orderA, all(true), merch)), 1);
        QCOMPARE(status(lock(orderA, { { QStringLiteral("lockcutting"), false } }, merch)), 0);
        // Neither a single false nor all four together gets through for the merchandiser, and
        // lockcutting still reads 1 afterwards.
        QCOMPARE(status(lock(orderA, all(false), merch)), 0);
        QCOMPARE(column(orderA, QStringLiteral("lockcutting")), 1);
        QCOMPARE(status(lock(orderA, all(false), admin)), 1);
        QCOMPARE(column(orderA, QStringLiteral("lockorder")), 0);
        // Setting a lock again is open to the merchandiser even after the super administrator
        // lifted it; only the step from 1 to 0 is restricted.
        QCOMPARE(status(lock(orderA, { { QStringLiteral("lockorder"), true } }, merch)), 1);
        const QJsonObject refused = lock(orderA, { { QStringLiteral("lockorder"), false } }, merch);
        QCOMPARE(status(refused), 0);
        QCOMPARE(refused.value(QStringLiteral("message")).toString(),
            QStringLiteral("仅超级管理员可以解锁，请联系超级管理员"));
        QCOMPARE(column(orderA, QStringLiteral("lockorder")), 1);
        QCOMPARE(status(lock(orderA, { { QStringLiteral("lockorder"), false } }, admin)), 1);
        QCOMPARE(column(orderA, QStringLiteral("lockorder")), 0);
    }

    void lockedOrderIsNotRemoved()
    {
        QCOMPARE(status(lock(orderA, { { QStringLiteral("lockorder"), true } }, admin)), 1);
        // The caller is the super administrator, whose removal of an unlocked order succeeds in
        // binRoundTrip(), so the refusal here comes from the lock and not from the role.
        QCOMPARE(status(post(QStringLiteral("/admin/removeorder"), { { QStringLiteral("_id"), orderA } }, admin)), 0);
        QCOMPARE(column(orderA, QStringLiteral("deleted")), 0);
    }

    void otherFactoryRefusedEverywhere()
    {
        const QJsonObject id { { QStringLiteral("_id"), orderB } };
        QCOMPARE(status(lock(orderB, all(true), admin)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/setordercompleted"), id, admin)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/refreshorderprogress"), id, admin)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/removeorder"), id, admin)), 0);
        QCOMPARE(column(orderB, QStringLiteral("lockorder")), 0);
        QCOMPARE(column(orderB, QStringLiteral("deleted")), 0);
        // Nor from the bin.
        QCOMPARE(status(post(QStringLiteral("/admin/removeorder"), id, other)), 1);
        // The bin now holds orderB, put there by its own factory, so an empty list for admin shows
        // that the bin is filtered by factory.
        QCOMPARE(binned(admin), QStringList());
        QCOMPARE(status(post(QStringLiteral("/admin/restoreorder"), id, admin)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/harddeleteorder"), id, admin)), 0);
        // Still 1 means neither call took effect: a restore would have cleared the flag, and a
        // hard delete would have removed the row.
        QCOMPARE(column(orderB, QStringLiteral("deleted")), 1);
    }

    void binRoundTrip()
    {
        // orderB exists in the same database, so the exact one-element list also checks that the
        // other factory's order is left out.
        QCOMPARE(listed(admin), QStringList { orderA });
        QCOMPARE(status(post(QStringLiteral("/admin/removeorder"), { { QStringLiteral("_id"), orderA } }, merch)), 1);
        QCOMPARE(listed(admin), QStringList());
        QCOMPARE(binned(admin), QStringList { orderA });
        QCOMPARE(status(post(QStringLiteral("/admin/restoreorder"), { { QStringLiteral("_id"), orderA } }, admin)), 1);
        QCOMPARE(binned(admin), QStringList());
        QCOMPARE(listed(admin), QStringList { orderA });

        // Binned a second time, because the restore above took the order out and the hard delete
        // is tried on a binned order.
        QCOMPARE(status(post(QStringLiteral("/admin/removeorder"), { { QStringLiteral("_id"), orderA } }, admin)), 1);
        QCOMPARE(
            status(post(QStringLiteral("/admin/harddeleteorder"), { { QStringLiteral("_id"), orderA } }, admin)), 1);
        QCOMPARE(binned(admin), QStringList());
        // An empty bin alone proves little, as it was also empty after the restore. Counting rows
        // tells an erased order from one merely out of the bin.
        QCOMPARE(f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE _id = ?"), { orderA }).toLongLong();
        }),
            0);
    }
};

// The moc include follows because the Q_OBJECT class is defined in this .cpp; without it the
// class's meta-object code would be missing at link time.
TESS_TEST_MAIN(TstStandinOrderActions)
#include "tst_standin_orderactions.moc"
