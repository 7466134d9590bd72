// One bundle changed or removed on the stand-in: what a lower quantity does
// to the registrations with and without synchronisation, the stored sequence
// kept, the bin, the lookup by number, and the refusals (another factory's
// bundle, a key no change may carry, a locked cutting, a caller without the
// cutting right, a settled registration).

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

// Changes and removes bundles through the server and follows the effect on the registrations.
// init() gives order A two bundles of 30 and 20, a cut total of 50, and factory B one bundle of
// 10. Registrations are of two kinds: those on a bundle, which follow that bundle's quantity, and
// those for the whole order, which are capped at the cut total. Both happen only when isSyncZgy is
// true, so the tests send each change with and without it and read num back from the tables. The
// refusals are one table of requests that must leave the bundles as they were.
class TstStandinBundleEdit : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, orderA, orderB, bundle7, bundle8, bundleB;
    Caller admin, merch, other;

    // A caller without a user id is replaced by admin, so most tests can leave the argument out. A
    // request without a login can't be sent through this helper.
    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who = Caller()) const
    {
        return f.post(path, body, (who.userId.isEmpty() ? admin : who).headers());
    }
    qint64 scalar(const QString &sql, const QVariantList &values = {})
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toLongLong(); });
    }
    QString text(const QString &sql, const QVariantList &values = {})
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toString(); });
    }
    void exec(const QString &sql, const QVariantList &values = {})
    {
        f.db([&](standin::Db &d) {
            d.exec(sql, values);
            return true;
        });
    }
    // An empty bundleId makes a registration for the whole order. The row is written straight to
    // the table, so its quantity isn't checked against the bundle.
    QString registration(const QString &bundleId, int num, bool settled = false)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(d, factoryA, orderA, bundleId, QStringLiteral("锁边"), QString(), num,
                QStringLiteral("0.5"), 1000, settled);
        });
    }
    qint64 regNum(const QString &id)
    {
        return scalar(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { id });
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
        // Without this check a failed login would make the refusal tests pass for the wrong
        // reason. For post() the caller's user id matters as well, since an empty one means admin.
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty() && !other.token.isEmpty());
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { QStringLiteral("style"), QStringLiteral("卫衣") } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
        // Numbers 7 and 8 are in the same order, which the test of a repeated number needs.
        // Factory B also has a number 7, so a lookup that ignored the factory would find
        // something.
        f.db([&](standin::Db &d) {
            bundle7 = standin::insertBundle(d, factoryA, orderA, QStringLiteral("c"), 7, QStringLiteral("红"),
                QStringLiteral("M"), 30, false, 1000);
            bundle8 = standin::insertBundle(d, factoryA, orderA, QStringLiteral("c"), 8, QStringLiteral("红"),
                QStringLiteral("L"), 20, false, 1000);
            bundleB = standin::insertBundle(d, factoryB, orderB, QStringLiteral("c"), 7, QStringLiteral("蓝"),
                QStringLiteral("S"), 10, false, 1000);
            // insertBundle() is given no sequence, so one is set here for the test that an update
            // keeps it.
            d.exec(QStringLiteral("UPDATE bundles SET sequence = 'S7' WHERE _id = ?"), { bundle7 });
            return true;
        });
    }

    void cleanup() { f.server.reset(); }

    // The steps build on each other: bundle 7 goes from 30 to 25 to 12, and the last part works on
    // the state the earlier ones left.
    void lowerQuantityWithAndWithoutSync()
    {
        const QString onBundle = registration(bundle7, 30);
        const QString onOther = registration(bundle8, 20);
        const QString whole = registration(QString(), 50); // whole order, above the cut total once lowered

        // Without sync only the bundle changes.
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"),
                     { { "_id", bundle7 }, { "num", "25" }, { "isSyncZgy", false } })),
            1);
        // The cut total is now 25 + 20 = 45, below the 50 of the whole-order registration, which
        // still stays as it is because no synchronisation was asked for.
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM bundles WHERE _id = ?"), { bundle7 }), 25);
        QCOMPARE(regNum(onBundle), 30);
        QCOMPARE(regNum(whole), 50);

        // With sync the bundle's registrations follow and the whole-order
        // ones are kept at the cut total (12 + 20).
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"),
                     { { "_id", bundle7 }, { "num", "12" }, { "isSyncZgy", true } })),
            1);
        QCOMPARE(regNum(onBundle), 12);
        // Bundle 8 wasn't changed, so its registration keeps its 20 even though it belongs to the
        // same order.
        QCOMPARE(regNum(onOther), 20);
        // Lowered from 50 to the new cut total of 32. The cap counts both bundles, not just the
        // changed one.
        QCOMPARE(regNum(whole), 32);

        // A settled registration that would change refuses the whole change.
        const QString settled = registration(bundle8, 20, true);
        // Bundle 8 now has an open and a settled registration of 20 each, and lowering it to 10
        // would touch both. The checks below show that the bundle and the open registration aren't
        // changed either.
        const QJsonObject refused = post(
            QStringLiteral("/admin/updatecutting"), { { "_id", bundle8 }, { "num", "10" }, { "isSyncZgy", true } });
        QCOMPARE(status(refused), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM bundles WHERE _id = ?"), { bundle8 }), 20);
        QCOMPARE(regNum(onOther), 20);
        QCOMPARE(regNum(settled), 20);
        QCOMPARE(scalar(QStringLiteral("SELECT settled FROM registrations WHERE _id = ?"), { settled }), 1);
    }

    void fullUpdateKeepsSequenceAndTakesTheCaller()
    {
        // A body with all the fields of a bundle, as a full form would send them. The empty
        // sequence must not wipe the stored S7, and the worker named here must not replace the
        // caller.
        const QJsonObject body { { "_id", bundle7 }, { "batch", "3" }, { "bundle", "9" }, { "colour", "黑" },
            { "des", "补" }, { "isSyncZgy", false }, { "loss", 1.5 }, { "mainid", orderA }, { "num", "30" },
            { "orderid", "NO-1" }, { "sequence", "" }, { "size", "XL" }, { "style", "卫衣" }, { "work", "冒名" },
            { "workid", "someone-else" } };
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"), body)), 1);
        const QVariantMap row = f.db(
            [&](standin::Db &d) { return d.one(QStringLiteral("SELECT * FROM bundles WHERE _id = ?"), { bundle7 }); });
        QCOMPARE(row.value("sequence").toString(), QStringLiteral("S7"));
        QCOMPARE(row.value("bundleno").toInt(), 9);
        QCOMPARE(row.value("size").toString(), QStringLiteral("XL"));
        QCOMPARE(row.value("loss").toDouble(), 1.5);
        // Name and id both come from the session of admin, not from work and workid in the body.
        QCOMPARE(row.value("work").toString(), QStringLiteral("爱丽丝"));
        QCOMPARE(row.value("workid").toString(), admin.userId);

        // The lookup ignores leading zeros and finds the new number.
        const QJsonObject found
            = post(QStringLiteral("/admin/searchbundle"), { { "mainid", orderA }, { "bundle", "009" } });
        QCOMPARE(status(found), 1);
        QCOMPARE(found.value("data").toObject().value("_id").toString(), bundle7);
        // Number 7 was changed to 9 above, so the old number finds nothing in this order.
        QCOMPARE(status(post(QStringLiteral("/admin/searchbundle"), { { "mainid", orderA }, { "bundle", "7" } })), 0);
        // Order B does have a bundle 7, but it belongs to the other factory, so admin gets a
        // refusal.
        QCOMPARE(status(post(QStringLiteral("/admin/searchbundle"), { { "mainid", orderB }, { "bundle", "7" } })), 0);
    }

    void removalGoesToTheBin()
    {
        // 45 lies under the cut total of 50 at first, but above the 30 that remain once bundle 8
        // is gone.
        const QString whole = registration(QString(), 45);
        QCOMPARE(
            status(post(QStringLiteral("/admin/removecutting"), { { "_id", bundle8 }, { "isSyncZgy", false } })), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM bundles WHERE _id = ?"), { bundle8 }), 1);
        // The bin stores the remover's display name, not the user id.
        QCOMPARE(text(QStringLiteral("SELECT deleted_by FROM bundles WHERE _id = ?"), { bundle8 }),
            QStringLiteral("爱丽丝"));
        // Without synchronisation the registration keeps its 45, although only 30 pieces are still
        // cut.
        QCOMPARE(regNum(whole), 45);
        const QJsonArray bin = post(QStringLiteral("/admin/getdeletedcuttinglist"), {}).value("data").toArray();
        QCOMPARE(bin.size(), 1);
        QCOMPARE(bin.at(0).toObject().value("_id").toString(), bundle8);
        // Synchronised: whole-order registrations down to the cut total left.
        const QJsonObject synced
            = post(QStringLiteral("/admin/removecutting"), { { "_id", bundle7 }, { "isSyncZgy", true } });
        QCOMPARE(status(synced), 1);
        QVERIFY(!synced.value("message").toString().isEmpty());
        // Both bundles are gone now, so the cut total is 0 and the registration goes from 45 down
        // to 0.
        QCOMPARE(regNum(whole), 0);
        // Gone bundles are neither changed nor removed again.
        QCOMPARE(
            status(post(QStringLiteral("/admin/removecutting"), { { "_id", bundle7 }, { "isSyncZgy", false } })), 0);
    }

    void refusals_data()
    {
        // Qt Test calls this slot before init(), when the bundles don't exist yet. The ids are
        // therefore written as 7, B and A, and refusals() replaces them with the real ones.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("lock");
        const QString upd = QStringLiteral("/admin/updatecutting");
        const QString rem = QStringLiteral("/admin/removecutting");
        QTest::newRow("another factory's bundle, update")
            << upd << QJsonObject { { "_id", "B" }, { "num", "5" } } << "admin" << false;
        QTest::newRow("another factory's bundle, remove")
            << rem << QJsonObject { { "_id", "B" }, { "isSyncZgy", false } } << "admin" << false;
        // The id and the caller are fine. The request is refused for a key that an update may not
        // carry, and not just stripped of it.
        QTest::newRow("unlisted key") << upd << QJsonObject { { "_id", "7" }, { "printed", true } } << "admin" << false;
        QTest::newRow("remove with more keys")
            << rem << QJsonObject { { "_id", "7" }, { "isSyncZgy", false }, { "num", "1" } } << "admin" << false;
        QTest::newRow("repeated bundle number")
            << upd << QJsonObject { { "_id", "7" }, { "bundle", "8" } } << "admin" << false;
        // The bundle has 30 pieces, so a loss of 30 is the smallest whole number that is refused:
        // the loss must stay below the quantity.
        QTest::newRow("loss not below quantity")
            << upd << QJsonObject { { "_id", "7" }, { "loss", 30 } } << "admin" << false;
        // The same change as in the row without the cutting right, but sent by admin. Here the
        // lock on the order is what refuses it.
        QTest::newRow("locked cutting, update")
            << upd << QJsonObject { { "_id", "7" }, { "num", "5" } } << "admin" << true;
        QTest::newRow("locked cutting, remove")
            << rem << QJsonObject { { "_id", "7" }, { "isSyncZgy", false } } << "admin" << true;
        QTest::newRow("no cutting right") << upd << QJsonObject { { "_id", "7" }, { "num", "5" } } << "merch" << false;
        QTest::newRow("other factory caller")
            << rem << QJsonObject { { "_id", "7" }, { "isSyncZgy", false } } << "other" << false;
        QTest::newRow("add without cutting right")
            << QStringLiteral("/admin/addcutting")
            << QJsonObject { { "mainid", "A" },
                   { "data", QJsonArray { QJsonObject { { "bundle", "1" }, { "num", "5" }, { "size", "M" } } } } }
            << "merch" << false;
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, who);
        QFETCH(bool, lock);
        // An id that isn't in this map would become an empty string, so a new placeholder in the
        // table has to be added here too.
        const QMap<QString, QString> ids { { "7", bundle7 }, { "B", bundleB } };
        if (body.contains("_id"))
            body.insert("_id", ids.value(body.value("_id").toString()));
        if (body.value("mainid").toString() == QLatin1String("A"))
            body.insert("mainid", orderA);
        // Set after init() and before the request, on order A alone, the order of bundles 7 and 8.
        if (lock)
            exec(QStringLiteral("UPDATE orders SET lockcutting = 1 WHERE _id = ?"), { orderA });
        // Any name other than merch and other means admin, so a mistyped name in the table would
        // run with full rights.
        const Caller caller = who == QLatin1String("merch") ? merch : who == QLatin1String("other") ? other : admin;
        const QJsonObject reply = post(path, body, caller);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
        // Nothing changed.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE deleted = 0")), 3);
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM bundles WHERE _id = ?"), { bundle7 }), 30);
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM bundles WHERE _id = ?"), { bundleB }), 10);
        // The loss was never set, so it must still be 0 after the row that sends 30.
        QCOMPARE(scalar(QStringLiteral("SELECT loss FROM bundles WHERE _id = ?"), { bundle7 }), 0);
    }
};

TESS_TEST_MAIN(TstStandinBundleEdit)
#include "tst_standin_bundleedit.moc"
