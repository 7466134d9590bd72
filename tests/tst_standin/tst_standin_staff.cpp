// The staff routes: who may change a member, factory scope, the waiting
// list, removal to the staff recycle bin, and the account's own updates
// still going their own way.

#include "fixture.h"
#include "testenv.h"

// Exercises the staff routes by posting JSON as different callers and comparing the replies with
// what later reads, or the database itself, show. Before each test function and each data row,
// init() builds the same small world: two factories, four logged-in callers and two workers who
// serve only as targets; cleanup() then drops the server. The tests share that state through the
// members, so none depends on what another one changed. Requests pass through post() and its thin
// wrappers, while f.db() is used where a reply alone could not prove that a row was changed or
// left alone.
class TstStandinStaff : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller admin; // super administrator of A
    Caller merch; // "业务跟单" of A
    Caller cutter; // "裁床" of A
    Caller other; // super administrator of B
    // Account ids only: the workers never log in here, they are the records others act on.
    QString workerA, workerB;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    // The record is picked by the _id in the body and the caller by the headers, so the two may be
    // different people.
    QJsonObject update(const QJsonObject &body, const Caller &who) const
    {
        return post(QStringLiteral("/miniapps/updateuser"), body, who);
    }
    QJsonObject info(const QString &id, const Caller &who) const
    {
        return post(QStringLiteral("/admin/getuserinfo"), { { "_id", id } }, who);
    }
    // An empty keyword takes the plain list, any other the search. A reply without "data" gives an
    // empty list, so an empty result does not tell a refusal from a search with no match; check
    // the status as well where that matters.
    QStringList listedNames(const Caller &who, const QString &keyword = QString()) const
    {
        const QJsonObject reply = keyword.isEmpty()
            ? post(QStringLiteral("/admin/getuserlist"), { { "limit", 10000 }, { "offset", 0 } }, who)
            : post(QStringLiteral("/admin/searchUser"), { { "keyword", keyword }, { "limit", 10000 }, { "offset", 0 } },
                who);
        QStringList names;
        for (const QJsonValue &v : reply.value("data").toArray())
            names << v.toObject().value("name").toString();
        return names;
    }

private slots:
    // A failed QVERIFY here makes Qt Test skip the test function, so no test runs against a
    // half-built world.
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        // No permissions are passed here or for b below: both accounts rely on the default of
        // account() for the super administrator's rights the tests count on.
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factoryA);
        f.account(m, factoryA, QStringLiteral("梅"), { QStringLiteral("业务跟单") });
        const Person c = f.person(QStringLiteral("13900000003"), QStringLiteral("c-pw"), factoryA);
        f.account(c, factoryA, QStringLiteral("陈"), { QStringLiteral("裁床") });
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("b-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        const Person w = f.person(QStringLiteral("13900000005"), QStringLiteral("w-pw"), factoryA);
        workerA = f.account(w, factoryA, QStringLiteral("小周"), { QStringLiteral("车缝工坊") });
        const Person v = f.person(QStringLiteral("13900000006"), QStringLiteral("v-pw"), factoryB);
        workerB = f.account(v, factoryB, QStringLiteral("小吴"), { QStringLiteral("车缝工坊") });
        // Only worker A is put on the waiting list. The search by status can then expect exactly
        // one name, and approving that worker really changes the row. The returned 0 is not used.
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE users SET status = '等待审核' WHERE _id = ?"), { workerA });
            return 0;
        });
        // Logins come after all persons and accounts are stored; each Caller keeps the headers and
        // the userId that the tests use later.
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        other = Caller::from(f.login(b.phone, b.password));
    }
    // Qt Test calls this after a failed test too, so the next init() does not meet the old server.
    void cleanup() { f.server.reset(); }

    void listsStayInTheFactory()
    {
        // QCOMPARE on lists also checks the order, which here is the order in which init() adds
        // the accounts. The waiting worker is listed with the rest.
        QCOMPARE(listedNames(admin), (QStringList { "爱丽丝", "梅", "陈", "小周" }));
        QCOMPARE(listedNames(other), (QStringList { "鲍勃", "小吴" }));
        // The keyword is found in the status, as the worker's name does not contain it.
        QCOMPARE(listedNames(admin, QStringLiteral("等待审核")), QStringList { "小周" });
        const QJsonObject waiting = post(QStringLiteral("/admin/searchUser"), { { "keyword", "等待审核" } }, admin);
        QCOMPARE(waiting.value("type").toString(), QStringLiteral("等待审核"));
        QCOMPARE(waiting.value("data").toArray().first().toObject().value("wxphone").toString(),
            QStringLiteral("13900000005"));
        // All six phones begin with these ten digits, 13900000001 to 13900000006, but only the
        // four of factory A may come back. This shows both that part of a phone matches and that
        // the search stays in the factory.
        QCOMPARE(listedNames(admin, QStringLiteral("1390000000")).size(), 4);
        // Staff data is for those who manage staff.
        QVERIFY(listedNames(cutter).isEmpty());
        // The empty list above could also mean no match; status 0 shows that the route refused.
        QCOMPARE(::status(post(QStringLiteral("/admin/getuserlist"), {}, cutter)), 0);
        // Knowing the id of another factory's member is not enough to read the record.
        QCOMPARE(::status(info(workerB, admin)), 0);
        QCOMPARE(::status(info(workerA, admin)), 1);
    }

    // Qt Test calls this before init() runs for the rows, so the ids and callers of the coming run
    // do not exist yet. Rows therefore name them as text, and the test function looks them up.
    void whoMayChangeAMember_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("allowed");
        const QJsonObject approve { { "status", "同意使用" } };
        const QJsonObject grantSuper { { "permissions", QJsonArray { "超级管理员" } } };
        const QJsonObject grantManager { { "permissions", QJsonArray { "业务跟单" } } };
        QTest::newRow("super approves") << "admin"
                                        << "workerA" << approve << true;
        // The staff page is a super administrator's: an order manager
        // changes nobody, not even within rights of its own.
        QTest::newRow("manager approves") << "merch"
                                          << "workerA" << approve << false;
        QTest::newRow("cutter approves") << "cutter"
                                         << "workerA" << approve << false;
        QTest::newRow("other factory approves") << "other"
                                                << "workerA" << approve << false;
        QTest::newRow("super of A on B's worker") << "admin"
                                                  << "workerB" << approve << false;
        QTest::newRow("super grants super") << "admin"
                                            << "workerA" << grantSuper << true;
        QTest::newRow("manager grants super") << "merch"
                                              << "workerA" << grantSuper << false;
        QTest::newRow("manager grants manager") << "merch"
                                                << "workerA" << grantManager << false;
        QTest::newRow("manager changes the super") << "merch"
                                                   << "admin" << QJsonObject { { "tag1", "x" } } << false;
        // This row and the next two are sent by a caller who may change worker A, so the refusal
        // comes from the body and not from the caller.
        QTest::newRow("unknown status") << "admin"
                                        << "workerA" << QJsonObject { { "status", "暂停" } } << false;
        QTest::newRow("flag as text") << "admin"
                                      << "workerA" << QJsonObject { { "allowViewAllOrder", "1" } } << false;
        // The status alone would be accepted, as in the first row. Together with the list key the
        // whole update is refused, and the unchanged row shows that the status was not stored
        // either.
        QTest::newRow("a list key of another")
            << "admin"
            << "workerA" << QJsonObject { { "status", "同意使用" }, { "gynameArray", QJsonArray() } } << false;
        QTest::newRow("locking oneself out") << "admin"
                                             << "admin" << QJsonObject { { "status", "拒绝使用" } } << false;
        // The permissions sent replace the stored ones, so a list without the super
        // administrator's entry would take that right away.
        QTest::newRow("dropping one's own super") << "admin"
                                                  << "admin" << grantManager << false;
    }
    void whoMayChangeAMember()
    {
        QFETCH(QString, who);
        QFETCH(QString, target);
        QFETCH(QJsonObject, change);
        QFETCH(bool, allowed);
        // Every name used in a row must be a key of these maps: value() answers an unknown one
        // with a default instead of failing, and a row that expects a refusal could then pass for
        // the wrong reason.
        const QMap<QString, Caller> callers { { "admin", admin }, { "merch", merch }, { "cutter", cutter },
            { "other", other } };
        const QMap<QString, QString> ids { { "workerA", workerA }, { "workerB", workerB }, { "admin", admin.userId } };
        QJsonObject body = change;
        body.insert("_id", ids.value(target));
        // The whole row is read from the database, not through a route, so a change to any column
        // of it is noticed.
        const QJsonObject before = f.db([&](standin::Db &d) {
            return QJsonObject::fromVariantMap(
                d.one(QStringLiteral("SELECT * FROM users WHERE _id = ?"), { ids.value(target) }));
        });
        const QJsonObject reply = update(body, callers.value(who));
        QCOMPARE(::status(reply), allowed ? 1 : 0);
        const QJsonObject after = f.db([&](standin::Db &d) {
            return QJsonObject::fromVariantMap(
                d.one(QStringLiteral("SELECT * FROM users WHERE _id = ?"), { ids.value(target) }));
        });
        // A refusal must give a message and leave every column as it was; a success must change at
        // least one.
        if (!allowed) {
            QVERIFY(!reply.value("message").toString().isEmpty());
            QCOMPARE(after, before);
        } else {
            QVERIFY(after != before);
        }
    }

    void oneCanSaveOneselfButNotOnesRights()
    {
        // The staff editor sends every right with every save: saving one's
        // own record unchanged in its rights goes through; a changed right
        // does not.
        const QJsonObject stored = info(admin.userId, admin).value("data").toObject();
        // With an empty record the loop below would copy nothing, and the save would no longer
        // test unchanged rights.
        QVERIFY(!stored.isEmpty());
        QJsonObject own { { "_id", admin.userId } };
        // A key missing from the stored record stays out of the body, because inserting an
        // undefined value into a QJsonObject adds nothing.
        for (const char *key : { "name", "wxname", "wxsex", "wxphone", "wxemail", "wxaddress", "wxbirthday", "idcard",
                 "company", "department", "position", "permissions", "status", "pricepriority", "tag1",
                 "allowAllProcess", "selectedProcesses", "allowViewAllOrder", "allowEditAddOrder", "allowEditModifyCut",
                 "allowEditModifyRegister", "allowViewWageManagement" })
            own.insert(QLatin1String(key), stored.value(QLatin1String(key)));
        own.insert("tag1", "自己改的");
        const QJsonObject saved = update(own, admin);
        QVERIFY2(::status(saved) == 1, qPrintable(saved.value("message").toString()));
        QCOMPARE(
            info(admin.userId, admin).value("data").toObject().value("tag1").toString(), QStringLiteral("自己改的"));
        // Each pass starts from a fresh copy and flips one flag, so that single right is the only
        // difference from the save that just succeeded.
        for (const QString &flag : { QStringLiteral("allowViewWageManagement"), QStringLiteral("allowViewAllOrder") }) {
            QJsonObject changed = own;
            changed.insert(flag, !own.value(flag).toBool());
            QCOMPARE(::status(update(changed, admin)), 0);
        }
        // The super administrator's entry is kept here, so the refusal is for the added permission
        // and not for losing one's own access.
        QJsonObject morePermissions = own;
        morePermissions.insert("permissions", QJsonArray { "超级管理员", "裁床" });
        QCOMPARE(::status(update(morePermissions, admin)), 0);
    }

    void theEditorsWholeRecordReadsBack()
    {
        // The values mix empty texts, lists and both booleans. The comparison below is by JSON
        // type as well as value, so a false that came back as 0 or as text would fail.
        const QJsonObject body { { "_id", workerA }, { "name", "小周" }, { "wxname", "周" }, { "wxsex", "先生" },
            { "wxphone", "10000000000" }, { "wxemail", "" }, { "wxaddress", "佛山" }, { "wxbirthday", "" },
            { "idcard", "" }, { "company", "" }, { "department", "车缝" }, { "position", "" },
            { "permissions", QJsonArray { "裁床", "车缝工坊" } }, { "status", "同意使用" },
            { "pricepriority", "第二单价" }, { "tag1", "老员工" }, { "allowAllProcess", false },
            { "selectedProcesses", QJsonArray { "印花" } }, { "allowViewAllOrder", true },
            { "allowEditAddOrder", false }, { "allowEditModifyCut", false }, { "allowEditModifyRegister", false },
            { "allowViewWageManagement", false } };
        QCOMPARE(::status(update(body, admin)), 1);
        const QJsonObject data = info(workerA, admin).value("data").toObject();
        for (const QString &key : body.keys()) {
            // The update is accepted although it carries another phone; that value is ignored, and
            // the number the person was created with still reads back.
            if (key == "wxphone")
                QCOMPARE(data.value(key).toString(), QStringLiteral("13900000005")); // not the body's
            else
                QVERIFY2(data.value(key) == body.value(key), qPrintable(key));
        }
    }

    void removalMovesToTheBin()
    {
        // The refused calls come first, while worker A is still there, so each is turned down for
        // who asks or whom it concerns and not for a missing record.
        QCOMPARE(::status(post(QStringLiteral("/miniapps/removeuser"), { { "_id", workerA } }, cutter)), 0);
        QCOMPARE(::status(post(QStringLiteral("/miniapps/removeuser"), { { "_id", workerA } }, other)), 0);
        QCOMPARE(::status(post(QStringLiteral("/miniapps/removeuser"), { { "_id", admin.userId } }, admin)), 0);
        QCOMPARE(::status(post(QStringLiteral("/miniapps/removeuser"), { { "_id", admin.userId } }, merch)), 0);
        QCOMPARE(::status(post(QStringLiteral("/miniapps/removeuser"), { { "_id", workerA } }, merch)), 0);
        // Confirms that none of the refusals above removed the worker after all.
        QVERIFY(listedNames(admin).contains("小周"));
        QCOMPARE(::status(post(QStringLiteral("/miniapps/removeuser"), { { "_id", workerA } }, admin)), 1);
        QCOMPARE(listedNames(admin), (QStringList { "爱丽丝", "梅", "陈" }));
        // The row stays in the table with its deleted mark set, yet the routes below no longer
        // read or change it.
        QCOMPARE(f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT deleted FROM users WHERE _id = ?"), { workerA }).toInt();
        }),
            1);
        QCOMPARE(::status(info(workerA, admin)), 0);
        QCOMPARE(::status(update({ { "_id", workerA }, { "status", "同意使用" } }, admin)), 0);
    }

    void ownListsStillGoTheirWay()
    {
        // The cutter is refused as an editor of staff but may store a list on its own record; the
        // administrator, who may edit worker A, may not set that worker's list.
        QCOMPARE(::status(update({ { "_id", cutter.userId }, { "gynameArray", QJsonArray { "印花" } } }, cutter)), 1);
        QCOMPARE(::status(update({ { "_id", workerA }, { "gynameArray", QJsonArray { "印花" } } }, admin)), 0);
    }

    // One's own record read back holds the account's lists as they were
    // last stored (a client that lost an update's answer reads them there);
    // a list never set is absent, as in the login reply. Another member's
    // record, read by the administrator, holds none.
    void ownRecordHoldsTheAccountsLists()
    {
        const QJsonObject before = info(cutter.userId, cutter).value("data").toObject();
        QVERIFY(!before.contains("gynameArray"));
        QVERIFY(!before.contains("markArray"));
        // The favourites differ from the other two lists: never set, they read back as an empty
        // array instead of being absent.
        QCOMPARE(before.value("favoriteOrders"), QJsonValue(QJsonArray()));

        // One update stores all three lists. The empty entry after the first process must survive,
        // so lists are kept as sent, without dropping blanks.
        QCOMPARE(
            ::status(update({ { "_id", cutter.userId }, { "gynameArray", QJsonArray { "印花", "" } },
                                { "markArray", QJsonArray { "加急" } }, { "favoriteOrders", QJsonArray { "o-1" } } },
                cutter)),
            1);
        const QJsonObject own = info(cutter.userId, cutter).value("data").toObject();
        QCOMPARE(own.value("_id").toString(), cutter.userId);
        QCOMPARE(own.value("gynameArray"), QJsonValue(QJsonArray { "印花", "" }));
        QCOMPARE(own.value("markArray"), QJsonValue(QJsonArray { "加急" }));
        QCOMPARE(own.value("favoriteOrders"), QJsonValue(QJsonArray { "o-1" }));

        // Read after the lists were stored, so their absence means they are withheld and not
        // merely unset. The _id check rules out an empty reply, which would lack the keys as well.
        const QJsonObject theirs = info(cutter.userId, admin).value("data").toObject();
        QCOMPARE(theirs.value("_id").toString(), cutter.userId);
        for (const char *key : { "gynameArray", "markArray", "favoriteOrders" })
            QVERIFY2(!theirs.contains(key), key);
    }
};

// Q_OBJECT stands in a .cpp file here, so the generated .moc has to be included after the class;
// without it the meta-object code would be missing at link time.
TESS_TEST_MAIN(TstStandinStaff)
#include "tst_standin_staff.moc"
