// The bins of bundles, registrations and staff: who may use them, another
// factory's ids, paging by limit and offset, and restore and delete for
// good with the rules of the order a record belongs to.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

// Drives the bin endpoints for bundles, registrations and staff over a server that init() starts
// afresh for each test and each data row. Two factories get like records that are already in the
// bin, so one request can be tried on an own id and on a foreign one. Requests go through post()
// with the headers of a logged-in caller. Outcomes are read from the reply's status and, where the
// reply isn't enough, from the tables through scalar(). exec() sets states such as a lock or a
// settled flag directly in the tables, which keeps a test to the one rule it is about.
class TstStandinBins : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller admin; // super administrator of A
    Caller merch; // "业务跟单" of A
    Caller cutter; // "裁床" of A
    Caller other; // super administrator of B
    // Filled by init(). When a test begins, the two orders are live, while the bundles,
    // registrations and staff members are in the bin. The last letter gives the factory a record
    // belongs to.
    QString orderA, orderB, bundleA, bundleB, regA, regB, staffA, staffB;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    // An empty id is sent as an empty string under _id, not left out, which is how the refusal of
    // an empty id is tried.
    QJsonObject byId(const QString &path, const QString &id, const Caller &who) const
    {
        return post(path, { { QStringLiteral("_id"), id } }, who);
    }
    // The ids keep the order of the reply, so comparing with a QStringList checks order and count
    // as well as content. A reply without a data array gives an empty list, so refusals are
    // checked through status() instead.
    QStringList listed(const QString &path, const Caller &who, int limit = 50, int offset = 0) const
    {
        const QJsonObject reply
            = post(path, { { QStringLiteral("limit"), limit }, { QStringLiteral("offset"), offset } }, who);
        QStringList ids;
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
            ids << v.toObject().value(QStringLiteral("_id")).toString();
        return ids;
    }
    // QVariant's toLongLong() gives 0 for a value it can't convert, so an expected 0 covers more
    // cases than an expected 1.
    qint64 scalar(const QString &sql, const QVariantList &values = {})
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toLongLong(); });
    }
    void exec(const QString &sql, const QVariantList &values)
    {
        // f.db() hands back what the lambda returns. Nothing is read back here, so the true is
        // dropped.
        f.db([&](standin::Db &d) {
            d.exec(sql, values);
            return true;
        });
    }
    // A bundle and a registration on it, both in the bin.
    QPair<QString, QString> binned(const QString &factory, const QString &order, int bundleNo)
    {
        // The bundle has to come first because the registration is booked on its id. Both rows are
        // put in the bin by plain updates, so no server rule about the order applies, and
        // deleted_by isn't set here.
        return f.db([&](standin::Db &d) {
            const QString b = standin::insertBundle(d, factory, order, QStringLiteral("1"), bundleNo,
                QStringLiteral("红"), QStringLiteral("M"), 12, false, 1000);
            const QString r = standin::insertRegistration(
                d, factory, order, b, QStringLiteral("锁边"), QString(), 12, QStringLiteral("0.5"), 1000, false);
            // The time is in seconds since 1970: 2000 is 33 minutes and 20 seconds, which the list
            // test expects back as 00:33:20Z.
            d.exec(QStringLiteral("UPDATE bundles SET deleted = 1, deleted_at = 2000 WHERE _id = ?"), { b });
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1, deleted_at = 2000 WHERE _id = ?"), { r });
            return qMakePair(b, r);
        });
    }

private slots:
    // The order matters: a person needs the factory's id, an account needs the person, and a login
    // needs both. Accounts made without a list of roles serve as the super administrators.
    void init()
    {
        QVERIFY(f.start());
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
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        other = Caller::from(f.login(b.phone, b.password));
        // A failed login would leave an empty token, and the tests that expect a refusal would
        // then pass for the wrong reason. When this check fails, Qt Test doesn't run the test
        // function.
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty() && !cutter.token.isEmpty() && !other.token.isEmpty());
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { QStringLiteral("style"), QStringLiteral("卫衣") } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
        // Both factories get bundle number 1 with the same colour, size and quantity, so a mix-up
        // between factories can show only in the ids.
        const auto a1 = binned(factoryA, orderA, 1);
        bundleA = a1.first;
        regA = a1.second;
        const auto b2 = binned(factoryB, orderB, 1);
        bundleB = b2.first;
        regB = b2.second;
        // These two never log in during init(). Their accounts exist to be put in the bin below.
        const Person sa = f.person(QStringLiteral("13900000005"), QStringLiteral("s-pw"), factoryA);
        staffA = f.account(sa, factoryA, QStringLiteral("离职甲"), { QStringLiteral("员工") });
        const Person sb = f.person(QStringLiteral("13900000006"), QStringLiteral("s-pw"), factoryB);
        staffB = f.account(sb, factoryB, QStringLiteral("离职乙"), { QStringLiteral("员工") });
        // The early time 3000 makes staff removed through the server during a test newer than
        // these two. deleted_by holds a display name, and the list is expected to return it
        // unchanged.
        exec(QStringLiteral(
                 "UPDATE users SET deleted = 1, deleted_at = 3000, deleted_by = '爱丽丝' WHERE _id IN (?, ?)"),
            { staffA, staffB });
    }

    // Runs after each test and each data row, so no record changed by one of them reaches the
    // next.
    void cleanup() { f.server.reset(); }

    // Whole lists are compared, so a foreign record would show up as an extra id. The staff bin is
    // read as admin because the merchandiser has no right to it.
    void listsShowOnlyTheCallersFactory()
    {
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedcuttinglist"), merch), QStringList { bundleA });
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedzgylist"), merch), QStringList { regA });
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedusers"), admin), QStringList { staffA });
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedcuttinglist"), other), QStringList { bundleB });

        // The empty body has neither limit nor offset, and the row is still expected.
        const QJsonObject bundles = post(QStringLiteral("/admin/getdeletedcuttinglist"), {}, merch);
        QCOMPARE(bundles.value(QStringLiteral("allCount")).toInt(), 1);
        const QJsonObject b = bundles.value(QStringLiteral("data")).toArray().first().toObject();
        // The style was given to insertOrder() and not to the bundle, so the list has to take it
        // from the order.
        QCOMPARE(b.value(QStringLiteral("style")).toString(), QStringLiteral("卫衣"));
        QCOMPARE(b.value(QStringLiteral("bundle")).toString(), QStringLiteral("1"));
        QCOMPARE(b.value(QStringLiteral("num")).toInt(), 12);
        QCOMPARE(b.value(QStringLiteral("deletedAt")).toString(), QStringLiteral("1970-01-01T00:33:20Z"));
        const QJsonObject user = post(QStringLiteral("/admin/getdeletedusers"), {}, admin)
                                     .value(QStringLiteral("data"))
                                     .toArray()
                                     .first()
                                     .toObject();
        QCOMPARE(user.value(QStringLiteral("name")).toString(), QStringLiteral("离职甲"));
        // The phone was given to the person and not to the account, so this field shows that the
        // two are joined.
        QCOMPARE(user.value(QStringLiteral("wxphone")).toString(), QStringLiteral("13900000005"));
        QCOMPARE(user.value(QStringLiteral("permissions")).toArray(), QJsonArray { QStringLiteral("员工") });
        QCOMPARE(user.value(QStringLiteral("deletedBy")).toString(), QStringLiteral("爱丽丝"));
    }

    // With the bundle from init() there are five in the bin. Limit 2 at offset 0 gives two, and
    // limit 2 at offset 4 gives the single one left.
    void pagesByLimitAndOffset()
    {
        for (int i = 0; i < 4; ++i)
            binned(factoryA, orderA, 10 + i);
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedcuttinglist"), merch, 2, 0).size(), 2);
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedcuttinglist"), merch, 2, 4).size(), 1);
        // binned() adds one registration per bundle, so there are five of these too. An offset
        // equal to the count is past the last row and gives an empty page.
        QCOMPARE(listed(QStringLiteral("/admin/getdeletedzgylist"), merch, 50, 5).size(), 0);
        // The order bin reads the same keys.
        QCOMPARE(status(byId(QStringLiteral("/admin/removeorder"), orderA, merch)), 1);
        const QJsonObject orders = post(QStringLiteral("/admin/getdeletedorders"),
            { { QStringLiteral("limit"), 50 }, { QStringLiteral("offset"), 0 } }, merch);
        QCOMPARE(orders.value(QStringLiteral("allCount")).toInt(), 1);
        QCOMPARE(orders.value(QStringLiteral("data")).toArray().first().toObject().value(QStringLiteral("deletedBy")),
            QJsonValue(QStringLiteral("梅")));
    }

    void rightsAndFactoryAreChecked_data()
    {
        // Each row is one endpoint with the kind of record it takes. Restoring and deleting for
        // good share one test because both end with the record out of the bin.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind"); // which of the test's records
        QTest::newRow("bundle restore") << "/admin/restorecutting"
                                        << "bundle";
        QTest::newRow("bundle delete") << "/admin/harddeletecutting"
                                       << "bundle";
        QTest::newRow("registration restore") << "/admin/restorezgy"
                                              << "reg";
        QTest::newRow("registration delete") << "/admin/harddeletezgy"
                                             << "reg";
        QTest::newRow("staff restore") << "/admin/restoreuser"
                                       << "staff";
        QTest::newRow("staff delete") << "/admin/harddeleteuser"
                                      << "staff";
    }

    void rightsAndFactoryAreChecked()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        // Any kind other than bundle and reg counts as staff. The same choice is made for the
        // foreign id and for the table, so a new kind has to be added to all three lines.
        const QString mine = kind == "bundle" ? bundleA : kind == "reg" ? regA : staffA;
        const QString theirs = kind == "bundle" ? bundleB : kind == "reg" ? regB : staffB;
        const QString table = kind == "bundle" ? "bundles" : kind == "reg" ? "registrations" : "users";
        // Gives 1 while the row is in the bin and 0 once it is either restored or gone, which lets
        // one check serve both endpoints. The table name goes in through arg() because an SQL
        // placeholder can stand for a value but not for a table.
        auto inBin = [&](const QString &id) {
            return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE _id = ? AND deleted = 1").arg(table), { id });
        };
        // A cutting-room user; for staff also the merchandiser.
        QCOMPARE(status(byId(path, mine, cutter)), 0);
        // The merchandiser can read the bins of bundles and registrations, so this refusal is
        // expected for staff alone.
        if (kind == "staff")
            QCOMPARE(status(byId(path, mine, merch)), 0);
        // Another factory's id, from the administrator of this one.
        QCOMPARE(status(byId(path, theirs, admin)), 0);
        // Checked before the request that succeeds: the refusals above must have left both records
        // where they were.
        QCOMPARE(inBin(mine), 1);
        QCOMPARE(inBin(theirs), 1);
        // An empty id.
        QCOMPARE(status(byId(path, QString(), admin)), 0);

        // A registration comes back only with its bundle.
        if (path == "/admin/restorezgy")
            exec(QStringLiteral("UPDATE bundles SET deleted = 0 WHERE _id = ?"), { bundleA });
        // The same path and id that were refused to the cutter now work for the administrator, so
        // the earlier refusal was about the caller and not the record.
        QCOMPARE(status(byId(path, mine, admin)), 1);
        QCOMPARE(inBin(mine), 0);
        // Done once: the bin no longer holds it.
        QCOMPARE(status(byId(path, mine, admin)), 0);
        QCOMPARE(inBin(theirs), 1);
    }

    // A caller without the right gets status 0, not an empty list with status 1.
    void listsNeedRights()
    {
        QCOMPARE(status(post(QStringLiteral("/admin/getdeletedcuttinglist"), {}, cutter)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/getdeletedzgylist"), {}, cutter)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/getdeletedusers"), {}, merch)), 0);
    }

    // The obstacles are removed one at a time: first the removed order, then the bundle still in
    // the bin, then the two locks. A refusal between two steps therefore points to the obstacle
    // that is left.
    void restoreNeedsAnOpenOrder()
    {
        // A removed order keeps its bundles and registrations in the bin.
        QCOMPARE(status(byId(QStringLiteral("/admin/removeorder"), orderA, admin)), 1);
        QCOMPARE(status(byId(QStringLiteral("/admin/restorecutting"), bundleA, admin)), 0);
        QCOMPARE(status(byId(QStringLiteral("/admin/restorezgy"), regA, admin)), 0);
        // Restoring the order leaves its bundle in the bin, so the next refusal comes from the
        // bundle and no longer from the order.
        QCOMPARE(status(byId(QStringLiteral("/admin/restoreorder"), orderA, admin)), 1);

        // A registration waits for its bundle.
        QCOMPARE(status(byId(QStringLiteral("/admin/restorezgy"), regA, admin)), 0);

        // A locked cutting refuses its bundles, a locked registration its registrations.
        exec(QStringLiteral("UPDATE orders SET lockcutting = 1, lockregister = 1 WHERE _id = ?"), { orderA });
        QCOMPARE(status(byId(QStringLiteral("/admin/restorecutting"), bundleA, admin)), 0);
        // Only the cutting lock is lifted. The bundle then comes back although lockregister is
        // still 1, so each lock holds back its own kind of record.
        exec(QStringLiteral("UPDATE orders SET lockcutting = 0 WHERE _id = ?"), { orderA });
        QCOMPARE(status(byId(QStringLiteral("/admin/restorecutting"), bundleA, admin)), 1);
        // The bundle is live by now, which leaves the registration lock as the reason for this
        // refusal.
        QCOMPARE(status(byId(QStringLiteral("/admin/restorezgy"), regA, admin)), 0);
        exec(QStringLiteral("UPDATE orders SET lockregister = 0 WHERE _id = ?"), { orderA });
        QCOMPARE(status(byId(QStringLiteral("/admin/restorezgy"), regA, admin)), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM registrations WHERE _id = ?"), { regA }), 0);
    }

    void hardDeleteKeepsWhatOthersNeed()
    {
        // A bundle with a live registration stays; a settled registration stays.
        exec(QStringLiteral("UPDATE registrations SET deleted = 0 WHERE _id = ?"), { regA });
        QCOMPARE(status(byId(QStringLiteral("/admin/harddeletecutting"), bundleA, admin)), 0);
        // Puts the registration back in the bin, now settled. On its own it can't be deleted, yet
        // it doesn't hold back the bundle, whose deletion below takes it along.
        exec(QStringLiteral("UPDATE registrations SET deleted = 1, settled = 1 WHERE _id = ?"), { regA });
        QCOMPARE(status(byId(QStringLiteral("/admin/harddeletezgy"), regA, admin)), 0);
        // The bundle goes, and with it its registration from the bin.
        QCOMPARE(status(byId(QStringLiteral("/admin/harddeletecutting"), bundleA, admin)), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE _id = ?"), { bundleA }), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE _id = ?"), { regA }), 0);
    }

    // Removed from the staff page, a member is in the bin with the time and
    // the remover, newest first, with display name and phone; a virtual
    // member (no person behind it) keeps its own phone there and after a
    // restore.
    void staffRemovedFromTheStaffPage()
    {
        // Gives this member a display name that differs from the account name 离职甲, so the check at
        // the end can tell which of the two the bin shows.
        exec(QStringLiteral("UPDATE users SET wxname = '小甲' WHERE _id = ?"), { staffA });
        const QJsonObject added = post(QStringLiteral("/miniapps/adduserinfo"),
            { { QStringLiteral("name"), QStringLiteral("虚拟工") },
                { QStringLiteral("wxphone"), QStringLiteral("13711112222") },
                { QStringLiteral("permissions"), QJsonArray { QStringLiteral("车缝工坊") } } },
            admin);
        QCOMPARE(status(added), 1);
        // The server chooses the id of the new member, so it is read from the reply and used for
        // the rest of the test.
        const QString fake = added.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        QCOMPARE(status(byId(QStringLiteral("/miniapps/removeuser"), fake, admin)), 1);

        const QJsonArray bin
            = post(QStringLiteral("/admin/getdeletedusers"), {}, admin).value(QStringLiteral("data")).toArray();
        QCOMPARE(bin.size(), 2);
        // The new member was removed just now and staffA at second 3000, so newest first puts the
        // new one at index 0.
        const QJsonObject removed = bin.at(0).toObject();
        QCOMPARE(removed.value(QStringLiteral("_id")).toString(), fake);
        QCOMPARE(removed.value(QStringLiteral("deletedBy")).toString(), QStringLiteral("爱丽丝"));
        // The Z at the end makes the parsed time UTC. QDateTime compares moments, so the time zone
        // of testMoment() doesn't matter.
        const QDateTime at = QDateTime::fromString(removed.value(QStringLiteral("deletedAt")).toString(), Qt::ISODate);
        QVERIFY2(at.isValid() && at >= testMoment(), qPrintable(removed.value(QStringLiteral("deletedAt")).toString()));
        // No wxname was sent when the member was added, so the name is expected in its place.
        QCOMPARE(removed.value(QStringLiteral("wxname")).toString(), QStringLiteral("虚拟工"));
        QCOMPARE(removed.value(QStringLiteral("wxphone")).toString(), QStringLiteral("13711112222"));
        const QJsonObject older = bin.at(1).toObject();
        QCOMPARE(older.value(QStringLiteral("_id")).toString(), staffA);
        QCOMPARE(older.value(QStringLiteral("wxname")).toString(), QStringLiteral("小甲"));

        QCOMPARE(status(byId(QStringLiteral("/admin/restoreuser"), fake, admin)), 1);
        const QJsonObject back = byId(QStringLiteral("/admin/getuserinfo"), fake, admin);
        QCOMPARE(status(back), 1);
        QCOMPARE(back.value(QStringLiteral("data")).toObject().value(QStringLiteral("wxphone")).toString(),
            QStringLiteral("13711112222"));
    }

    // Restored, the member waits for approval again: no login until then.
    void restoredStaffNeedsRightsAgain()
    {
        // The flag is set beforehand so that the 0 expected below proves that the restore cleared
        // it.
        exec(QStringLiteral("UPDATE users SET allowViewAllOrder = 1 WHERE _id = ?"), { staffA });
        QCOMPARE(status(byId(QStringLiteral("/admin/restoreuser"), staffA, admin)), 1);
        // The sum of two flags is 0 only if both are 0. A member still in the bin, or one that
        // kept the flag, would give 1.
        QCOMPARE(scalar(QStringLiteral("SELECT deleted + allowViewAllOrder FROM users WHERE _id = ?"), { staffA }), 0);
        // The permissions are stored as JSON text. The member had 员工 before, so '[]' means the
        // restore emptied the list.
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE _id = ? AND permissions = '[]'"), { staffA }), 1);
        QCOMPARE(status(f.login(QStringLiteral("13900000005"), QStringLiteral("s-pw"))), 0);
        // Only the status is sent, without permissions, and that is enough for the same phone and
        // password to log in again.
        QCOMPARE(status(post(QStringLiteral("/miniapps/updateuser"),
                     { { QStringLiteral("_id"), staffA }, { QStringLiteral("status"), QStringLiteral("同意使用") } },
                     admin)),
            1);
        QCOMPARE(status(f.login(QStringLiteral("13900000005"), QStringLiteral("s-pw"))), 1);
    }
};

TESS_TEST_MAIN(TstStandinBins)
#include "tst_standin_bins.moc"
