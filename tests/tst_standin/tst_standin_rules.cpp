// Rules the stand-in applies after the session check: who may pass on which
// right, approval, money, order numbers, locks and reading routes that must
// stay reads. Every case goes over HTTP.

#include "fixture.h"
#include "querywatchtestaccess.h"
#include "testenv.h"

#include "cuttingstore.h"
#include "demo_seed.h"
#include "modules.h"
#include "orderstore.h"
#include "pictureaddress.h"
#include "platform/objectstore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QScopeGuard>

#include <atomic>
#include <thread>

class TstStandinRules : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run: it holds the server, its port, the options and the access to the
    // database. The server inside is replaced between cases, so the port has to be read from here
    // at the time of each request.
    Fixture f;
    // The _id of 甲厂, to which both callers, the worker, the orders and the bundle belong.
    QString factory;
    Caller admin; // 超级管理员
    Caller merch; // 业务跟单 with the order flags, without the wage right
    // Kept for its phone and password, since some cases log the worker in themselves. A person can
    // have accounts in several factories; workerId is the account in the first one.
    Person workerPerson;
    QString workerId; // 员工
    // These are the _id values of the rows, not the order numbers A-001 and A-002, which live in
    // the column id.
    QString orderId, otherOrderId, bundleId;

    // Sends the body with the caller's session headers. An empty request id leaves the
    // X-Request-Id header out altogether, so plain calls carry none.
    QJsonObject post(
        const QString &path, const QJsonObject &body, const Caller &who, const QString &requestId = QString()) const
    {
        // A local map, so a request id added for one call does not stay with the caller for the
        // next.
        QMap<QString, QString> headers = who.headers();
        if (!requestId.isEmpty())
            headers.insert(QStringLiteral("X-Request-Id"), requestId);
        return f.post(path, body, headers);
    }
    QJsonObject staff(const QString &id, const Caller &who)
    {
        return post(QStringLiteral("/admin/getuserinfo"), { { QStringLiteral("_id"), id } }, who)
            .value(QStringLiteral("data"))
            .toObject();
    }
    // Reads one column of a users row as text, so a flag that is set compares as "1". The column
    // name is joined into the statement because a placeholder can bind a value but not a name;
    // pass a literal from the test only.
    QString userColumn(const QString &id, const QString &column)
    {
        return f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM users WHERE _id = ?"), { id })
                .toString();
        });
    }
    // Inserts a registration of the worker on the first order's bundle directly, so the limits and
    // prices the route checks do not apply. With settled true it gives settled pay without going
    // through the settling route. Returns the new row's id.
    QString registration(int num, const QString &price, bool settled, const QString &process = QStringLiteral("锁边"))
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(
                d, factory, orderId, bundleId, process, workerId, num, price, 0, settled);
        });
    }

private slots:
    // Every case starts on a copy of one database: the people, their
    // logins, two orders and a bundle, made once. The cases send one
    // request at a time (the key hand-over's uploads too): a few workers
    // serve them, and a start and a stop of each case create and join fewer
    // threads (the thread sanitizer makes those slow).
    void initTestCase()
    {
        f.options.workers = 4;
        // When a check fails in initTestCase, Qt Test runs none of the cases, so nothing is tested
        // on a half-made database.
        QVERIFY(f.startSeed());
        factory = f.factory(QStringLiteral("甲厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factory);
        // No role list is given here, unlike the two accounts below. The cases rely on this
        // account being the super administrator.
        f.account(a, factory, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factory);
        const QString merchId = f.account(m, factory, QStringLiteral("梅"), { QStringLiteral("业务跟单") });
        workerPerson = f.person(QStringLiteral("13900000003"), QStringLiteral("w-pw"), factory);
        workerId = f.account(workerPerson, factory, QStringLiteral("吴"), { QStringLiteral("车缝工坊") });
        // The flags are written by SQL, before the login and before the seed is kept.
        // allowViewWageManagement is left out because removingARightNeedsIt needs a caller who
        // does not have it.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE users SET allowViewAllOrder = 1, allowEditAddOrder = 1,"
                                         " allowEditModifyCut = 1, allowEditModifyRegister = 1 WHERE _id = ?"),
                { merchId });
        });
        // Both logins happen before keepSeed because every case uses these tokens against a server
        // started on the copy. A session opened later would not be in it.
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty());

        // The first process is limited to the bundle's pieces and has three prices: 0.35 as a
        // rule, 0.4 as the second price and 0.5 for size XL. The second process costs 1 and has no
        // limit. The price and limit cases count on these figures.
        const QJsonArray processes {
            QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("锁边") },
                { QStringLiteral("measure"), QStringLiteral("计件方式") },
                { QStringLiteral("price"), QStringLiteral("0.35") },
                { QStringLiteral("secondprice"), QStringLiteral("0.4") },
                { QStringLiteral("limit"), QStringLiteral("多次登记但不超总数") },
                { QStringLiteral("multiprices"),
                    QJsonArray { QJsonObject { { QStringLiteral("sizes"), QJsonArray { QStringLiteral("XL") } },
                        { QStringLiteral("price"), QStringLiteral("0.5") } } } } },
            QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("钉扣") },
                { QStringLiteral("measure"), QStringLiteral("计件方式") },
                { QStringLiteral("price"), QStringLiteral("1") },
                { QStringLiteral("limit"), QStringLiteral("不限制") } }
        };
        // The processes are stored with the order under cpgf. Checks on a registration's price and
        // pieces start from this list.
        orderId = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factory,
                { { QStringLiteral("id"), QStringLiteral("A-001") },
                    { QStringLiteral("style"), QStringLiteral("卫衣") }, { QStringLiteral("cpgf"), processes } });
        });
        otherOrderId = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factory,
                { { QStringLiteral("id"), QStringLiteral("A-002") },
                    { QStringLiteral("style"), QStringLiteral("外套") } });
        });
        // Bundle 1, size M, 20 pieces. Size M makes the XL price of 0.5 a wrong one for this
        // bundle, and the 20 is the total the limit cases count against.
        bundleId = f.db([&](standin::Db &d) {
            return standin::insertBundle(d, factory, orderId, QStringLiteral("cut1"), 1, QStringLiteral("红"),
                QStringLiteral("M"), 20, false, 0);
        });
        // Has to stay the last step: a row made after it would be missing from the copies the
        // cases start on.
        QVERIFY(f.keepSeed());
    }

    // Qt Test calls this before each data row too, so the rows of one case do not see each other's
    // changes. If the start fails, the case is reported as failed and its body is not run.
    void init() { QVERIFY(f.startFromSeed()); }
    // Stops the server of the finished case, so that the next init can start one on a fresh copy.
    void cleanup() { f.server.reset(); }

    // Rights are granted on the staff page, a super administrator's: an
    // order manager passes on nothing, not even a right it holds, and the
    // wage right and the super administrator come from a super administrator.
    void grantingRights_data()
    {
        // Chooses the sender: admin when true, merch when false. The target is the worker in each
        // row.
        QTest::addColumn<bool>("bySuper");
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("accepted");
        const QJsonObject wage { { QStringLiteral("allowViewWageManagement"), true } };
        // A copy: inserting the role here leaves the object above with the wage flag alone, so the
        // two can be sent separately.
        QJsonObject managerWithWage = wage;
        managerWithWage.insert(QStringLiteral("permissions"), QJsonArray { QStringLiteral("业务跟单") });
        QTest::newRow("manager grants the wage right") << false << wage << false;
        QTest::newRow("manager grants 业务跟单 and the wage right") << false << managerWithWage << false;
        // The same body as in the row above with another sender, which shows that the refusal
        // depends on who asks and not on what is sent.
        QTest::newRow("super grants the wage right") << true << managerWithWage << true;
        QTest::newRow("manager grants super")
            << false << QJsonObject { { QStringLiteral("permissions"), QJsonArray { QStringLiteral("超级管理员") } } }
            << false;
        // Refused although merch has this very role. Holding a right is not enough to pass it on.
        QTest::newRow("manager grants 业务跟单 it holds")
            << false << QJsonObject { { QStringLiteral("permissions"), QJsonArray { QStringLiteral("业务跟单") } } }
            << false;
        // merch was given allowViewAllOrder in initTestCase, so this refusal is not for want of
        // the flag.
        QTest::newRow("manager grants a flag it holds")
            << false << QJsonObject { { QStringLiteral("allowViewAllOrder"), true } } << false;
        // A workshop role is refused as well, so the rule covers more than the rights of the
        // office.
        QTest::newRow("manager moves a worker between workshops")
            << false << QJsonObject { { QStringLiteral("permissions"), QJsonArray { QStringLiteral("成品工艺") } } }
            << false;
        QTest::newRow("super moves a worker between workshops")
            << true << QJsonObject { { QStringLiteral("permissions"), QJsonArray { QStringLiteral("成品工艺") } } }
            << true;
        // The editor sends every flag: unchanged ones pass with the rest.
        QTest::newRow("editor's whole record, wage right unchanged")
            << true
            << QJsonObject { { QStringLiteral("allowViewWageManagement"), false },
                   { QStringLiteral("allowViewAllOrder"), false }, { QStringLiteral("name"), QStringLiteral("吴二") } }
            << true;
    }
    // Sends the row's change with the worker's id added, then looks at the reply and at the stored
    // wage flag, so a refusal that still wrote the flag would be caught.
    void grantingRights()
    {
        QFETCH(bool, bySuper);
        QFETCH(QJsonObject, change);
        QFETCH(bool, accepted);
        QJsonObject body = change;
        body.insert(QStringLiteral("_id"), workerId);
        const QJsonObject reply = post(QStringLiteral("/miniapps/updateuser"), body, bySuper ? admin : merch);
        QCOMPARE(status(reply), accepted ? 1 : 0);
        // A refusal has to say something: the message may not be empty.
        if (!accepted)
            QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        // Both sides are booleans. A super administrator's true gives true && true, so the column
        // must be "1". The manager's true gives false && true, so it must not be. A change without
        // the flag, or with false, reads as false and expects the column unset even when the
        // change is accepted.
        QCOMPARE(userColumn(workerId, QStringLiteral("allowViewWageManagement")) == QLatin1String("1"),
            accepted && change.value(QStringLiteral("allowViewWageManagement")).toBool());
    }

    // Taking a right away needs it as much as giving it.
    void removingARightNeedsIt()
    {
        // The right must really be there first; otherwise the refusal below would prove nothing
        // about taking it away.
        QCOMPARE(
            status(post(QStringLiteral("/miniapps/updateuser"),
                { { QStringLiteral("_id"), workerId }, { QStringLiteral("allowViewWageManagement"), true } }, admin)),
            1);
        // Sent by merch, who lacks the wage right. Setting the flag to false is judged like
        // setting it to true.
        QCOMPARE(
            status(post(QStringLiteral("/miniapps/updateuser"),
                { { QStringLiteral("_id"), workerId }, { QStringLiteral("allowViewWageManagement"), false } }, merch)),
            0);
        // Reads the column as well as the reply: the flag granted above must still be stored.
        QCOMPARE(userColumn(workerId, QStringLiteral("allowViewWageManagement")), QStringLiteral("1"));
    }

    // "拒绝使用" and "等待审核" shut the member out: no login, and a live
    // session ends when the status is set.
    void approvalShutsOut_data()
    {
        QTest::addColumn<QString>("statusText");
        QTest::newRow("refused") << QStringLiteral("拒绝使用");
        QTest::newRow("waiting") << QStringLiteral("等待审核");
    }
    void approvalShutsOut()
    {
        QFETCH(QString, statusText);
        // The session is opened while the worker is still approved, so that the case can watch a
        // live token stop working.
        const Caller worker = Caller::from(f.login(workerPerson.phone, workerPerson.password));
        QVERIFY(!worker.token.isEmpty());
        const QJsonObject listBody { { QStringLiteral("ids"), orderId } };
        // The same request works before the change. That makes the status the reason when it fails
        // further down.
        QCOMPARE(status(post(QStringLiteral("/admin/getorderlistbyids"), listBody, worker)), 1);

        QCOMPARE(status(post(QStringLiteral("/miniapps/updateuser"),
                     { { QStringLiteral("_id"), workerId }, { QStringLiteral("status"), statusText } }, admin)),
            1);
        // Same token and same body as before. The reply must fail and leave out the data key
        // entirely, so no order slips out beside the refusal.
        const QJsonObject after = post(QStringLiteral("/admin/getorderlistbyids"), listBody, worker);
        QCOMPARE(status(after), 0);
        QVERIFY(!after.contains(QStringLiteral("data")));
        // A new login with the right password has to fail too, without data and with a message to
        // show the member.
        const QJsonObject login = f.login(workerPerson.phone, workerPerson.password);
        QCOMPARE(status(login), 0);
        QVERIFY(!login.contains(QStringLiteral("data")));
        QVERIFY(!login.value(QStringLiteral("message")).toString().isEmpty());

        // Approved again, the member is back.
        QCOMPARE(status(post(QStringLiteral("/miniapps/updateuser"),
                     { { QStringLiteral("_id"), workerId }, { QStringLiteral("status"), QStringLiteral("同意使用") } },
                     admin)),
            1);
        // Approval is checked with a new login; the token from before the refusal is not tried
        // again.
        QCOMPARE(status(f.login(workerPerson.phone, workerPerson.password)), 1);
    }

    // One factory's refusal shuts its own door only: the login goes to a
    // factory that approved the person, the switch back to the refusing one
    // says why, and without any approval the login names the status.
    void aRefusedFactoryLeavesTheOthers()
    {
        // The same person gets a second account in another factory, so one phone and password now
        // lead to two users rows with separate statuses.
        const QString factoryB = f.factory(QStringLiteral("乙厂"));
        const QString inB = f.account(workerPerson, factoryB, QStringLiteral("吴"), { QStringLiteral("车缝工坊") });
        // Writes the status straight into users. The route is not involved, so what follows is
        // decided from the stored status alone.
        auto setStatus = [&](const QString &id, const QString &text) {
            f.db([&](standin::Db &d) {
                return d.exec(QStringLiteral("UPDATE users SET status = ? WHERE _id = ?"), { text, id });
            });
        };
        setStatus(workerId, QStringLiteral("拒绝使用"));

        const QJsonObject login = f.login(workerPerson.phone, workerPerson.password);
        QCOMPARE(status(login), 1);
        // Both the account and the factory of the session are compared, since an account of one
        // factory paired with the other's id would be wrong as well.
        const Caller inFactoryB = Caller::from(login);
        QCOMPARE(inFactoryB.userId, inB);
        QCOMPARE(inFactoryB.belongId, factoryB);

        // Asks to change to the first factory, where the status is 拒绝使用. The message must contain
        // that status, not just report a failure.
        const QJsonObject toA
            = post(QStringLiteral("/admin/cloneuserifneed"), { { QStringLiteral("belong_id"), factory } }, inFactoryB);
        QCOMPARE(status(toA), 0);
        QVERIFY(toA.value(QStringLiteral("message")).toString().contains(QStringLiteral("拒绝使用")));
        // The refused switch must leave no trace: the next login still lands in the second
        // factory.
        QCOMPARE(Caller::from(f.login(workerPerson.phone, workerPerson.password)).belongId, factoryB);

        // Now no factory approves the person: the first refuses and the second waits. The login
        // has no place left to go, and of the two statuses the expected message names the refusal.
        setStatus(inB, QStringLiteral("等待审核"));
        const QJsonObject refused = f.login(workerPerson.phone, workerPerson.password);
        QCOMPARE(status(refused), 0);
        QCOMPARE(refused.value(QStringLiteral("message")).toString(),
            QStringLiteral("你的账号已被工厂管理员拒绝使用，请联系工厂管理员"));
    }

    // Reading routes answer without a replay row, whatever request id they carry.
    void readsAreReads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        // Ids such as "x" match no row. That is enough here, because the case looks at what a
        // route leaves behind and not at what it finds.
        QTest::newRow("findzgylistbyordermake")
            << "/admin/findzgylistbyordermake" << QJsonObject { { QStringLiteral("mainid"), QStringLiteral("x") } };
        QTest::newRow("searchzgy") << "/admin/searchzgy"
                                   << QJsonObject { { QStringLiteral("keyword"), QStringLiteral("吴") } };
        QTest::newRow("getorderlistbyids")
            << "/admin/getorderlistbyids" << QJsonObject { { QStringLiteral("ids"), QStringLiteral("x,y") } };
        QTest::newRow("getorderinfobyorderid")
            << "/admin/getorderinfobyorderid" << QJsonObject { { QStringLiteral("id"), QStringLiteral("A-001") } };
        QTest::newRow("getcuttingforprint")
            << "/admin/getcuttingforprint" << QJsonObject { { QStringLiteral("mainid"), QStringLiteral("x") } };
    }
    void readsAreReads()
    {
        // Each route is called three times with the ids read-0, read-1 and read-2. A route handled
        // as a write would keep a row in request_replay for them.
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject reply = post(path, body, admin, QStringLiteral("read-%1").arg(i));
            // Only the presence of a status is required, not its value: a lookup that finds
            // nothing still counts as an answered read.
            QVERIFY2(reply.contains(QStringLiteral("status")), qPrintable(path));
        }
        // Counts the whole table, so a single row stored for any of the three ids fails the case.
        const qint64 stored = f.db([](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM request_replay")).toLongLong();
        });
        QCOMPARE(stored, 0);
    }

    // Settled pay stays with its settlement: the order cannot go for good.
    void deletingAnOrderKeepsSettledPay()
    {
        // Written as settled without a settlement row, so the refusal tested here follows from the
        // registration itself.
        registration(10, QStringLiteral("0.35"), true);
        // The order is marked deleted first, so that the request below is about removing an order
        // for good that is already in the bin.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE orders SET deleted = 1 WHERE _id = ?"), { orderId });
        });
        const QJsonObject refused
            = post(QStringLiteral("/admin/harddeleteorder"), { { QStringLiteral("_id"), orderId } }, admin);
        QCOMPARE(status(refused), 0);
        QVERIFY(!refused.value(QStringLiteral("message")).toString().isEmpty());
        // The registration must still be there: a refusal after part of the rows had been deleted
        // would show here.
        QCOMPARE(f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE mainid = ?"), { orderId })
                .toLongLong();
        }),
            qint64(1));
        // Without settled pay the order goes.
        f.db([&](standin::Db &d) { return d.exec(QStringLiteral("UPDATE registrations SET settled = 0")); });
        // The same request succeeds once no registration is settled, so the settled flag alone
        // caused the refusal above.
        QCOMPARE(
            status(post(QStringLiteral("/admin/harddeleteorder"), { { QStringLiteral("_id"), orderId } }, admin)), 1);
    }

    // A rename carries every registration of the process, a paid one too:
    // its settlement keeps the same registrations and figures and lists
    // them under the new name, and the process's list holds them all.
    void renameCarriesSettledRegistrations()
    {
        // Both start unsettled, and only the first is settled, through the route, so that it gets
        // a real settlement. Together they are 9 pieces, within the bundle's 20.
        const QString paid = registration(5, QStringLiteral("0.35"), false);
        const QString open = registration(4, QStringLiteral("0.35"), false);
        const QJsonObject settled = post(
            QStringLiteral("/admin/settlerecords"), { { QStringLiteral("recordIds"), QJsonArray { paid } } }, admin);
        QCOMPARE(status(settled), 1);
        // The settlement's id comes from the reply; details() below asks for this one settlement.
        const QString settlementId
            = settled.value(QStringLiteral("data")).toObject().value(QStringLiteral("settlementId")).toString();
        // Gives the entry of the only worker in the settlement. With no worker or more than one it
        // returns an empty object, whose totalNum reads as 0, so the check for 5 below fails
        // instead of passing unnoticed.
        auto details = [&] {
            const QJsonArray workers = post(QStringLiteral("/admin/getsettlementdetails"),
                { { QStringLiteral("settlementId"), settlementId } }, admin)
                                           .value(QStringLiteral("worklist"))
                                           .toArray();
            return workers.size() == 1 ? workers.first().toObject() : QJsonObject();
        };
        // Taken before the rename, to compare the figures with afterwards.
        const QJsonObject before = details();
        // 5 and not 9: the open registration of 4 pieces is no part of the settlement.
        QCOMPARE(before.value(QStringLiteral("totalNum")).toInt(), 5);

        QCOMPARE(status(post(QStringLiteral("/admin/renameordergy"),
                     { { QStringLiteral("_id"), orderId }, { QStringLiteral("oldZgyName"), QStringLiteral("锁边") },
                         { QStringLiteral("newZgyName"), QStringLiteral("包边") } },
                     admin)),
            1);

        // Collects the ids the route lists for one process name. They are sorted because the order
        // of the list is not what is tested.
        auto listed = [&](const QString &process) {
            QStringList ids;
            for (const QJsonValue &v : post(QStringLiteral("/admin/getzgylist"),
                     { { QStringLiteral("mainid"), orderId }, { QStringLiteral("zgyname"), process } }, admin)
                                           .value(QStringLiteral("data"))
                                           .toArray())
                ids << v.toObject().value(QStringLiteral("_id")).toString();
            ids.sort();
            return ids;
        };
        // Sorted in the same way as listed(), since the ids need not sort in the order they were
        // made.
        QStringList both { paid, open };
        both.sort();
        QCOMPARE(listed(QStringLiteral("包边")), both);
        // The old name must list nothing. A registration left behind would be lost from the
        // process's list.
        QCOMPARE(listed(QStringLiteral("锁边")), QStringList {});
        // Looks at the paid registration by itself: it has the new name, and its status is still
        // "1" after the rename.
        const QJsonObject record
            = post(QStringLiteral("/admin/findzgybyid"), { { QStringLiteral("_id"), paid } }, admin)
                  .value(QStringLiteral("data"))
                  .toObject();
        QCOMPARE(record.value(QStringLiteral("zgyname")).toString(), QStringLiteral("包边"));
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("1"));

        const QJsonObject after = details();
        // Compared as JSON values, so a change from number to text would fail here as well as a
        // change of amount.
        QCOMPARE(after.value(QStringLiteral("totalNum")), before.value(QStringLiteral("totalNum")));
        QCOMPARE(after.value(QStringLiteral("totalIncome")), before.value(QStringLiteral("totalIncome")));
        const QJsonArray records = after.value(QStringLiteral("records")).toArray();
        // One record: the open registration now has the same process name but must not be drawn
        // into the settlement.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().toObject().value(QStringLiteral("_id")).toString(), paid);
        QCOMPARE(records.first().toObject().value(QStringLiteral("zgyname")).toString(), QStringLiteral("包边"));
    }

    // A batch registration pays what the order's process allows for the
    // bundle's size, for at most the pieces the bundle holds.
    void batchRegistrationMoney_data()
    {
        // Price and pieces are text, as the body sends them, so a row can hold forms a JSON number
        // could not express, such as nan.
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("num");
        QTest::addColumn<bool>("accepted");
        const QString p = QStringLiteral("锁边");
        // 20 is the whole bundle, the most this process allows, at the order's own price.
        QTest::newRow("process price") << p << "0.35"
                                       << "20" << true;
        // 0.350 and 0.35 are the same amount. Prices are compared by value, not letter by letter.
        QTest::newRow("same price, written longer") << p << "0.350"
                                                    << "1" << true;
        // 0.5 does stand in the order, but for size XL, and the bundle is size M.
        QTest::newRow("another size's price") << p << "0.5"
                                              << "1" << false;
        QTest::newRow("any other price") << p << "9"
                                         << "1" << false;
        // Qt's text to double conversion accepts nan and inf. NaN is neither below nor above any
        // limit, so a pair of range checks alone could let it pass.
        QTest::newRow("nan") << p << "nan"
                             << "1" << false;
        QTest::newRow("inf") << p << "inf"
                             << "1" << false;
        QTest::newRow("1e308") << p << "1e308"
                               << "1" << false;
        // One more than the largest unsigned 64-bit number, to show that a price too big for an
        // integer does not wrap round to a small one.
        QTest::newRow("2^64") << p << "18446744073709551616"
                              << "1" << false;
        QTest::newRow("negative") << p << "-0.35"
                                  << "1" << false;
        // One piece over the 20 of the bundle, the nearest number that must fail.
        QTest::newRow("more than the bundle") << p << "0.35"
                                              << "21" << false;
        QTest::newRow("a million pieces") << p << "0.35"
                                          << "1000000" << false;
        // Pieces are whole numbers: 1.5 is refused, not rounded or cut to 1.
        QTest::newRow("half a piece") << p << "0.35"
                                      << "1.5" << false;
        QTest::newRow("no pieces") << p << "0.35"
                                   << "0" << false;
        // This process has no limit, so 40 pieces pass on a bundle of 20.
        QTest::newRow("unlimited process, beyond the bundle") << QStringLiteral("钉扣") << "1"
                                                              << "40" << true;
        // No limit on the process still does not mean any number: somewhere between 40 and a
        // million pieces a general bound applies.
        QTest::newRow("unlimited process, a million") << QStringLiteral("钉扣") << "1"
                                                      << "1000000" << false;
    }
    // Sends a batch of one record on the empty registrations table, then checks the reply and the
    // number of rows stored.
    void batchRegistrationMoney()
    {
        QFETCH(QString, process);
        QFETCH(QString, price);
        QFETCH(QString, num);
        QFETCH(bool, accepted);
        // The record also claims a wage of its own, 1e308. No row may be stored with it, whatever
        // the price says.
        const QJsonArray records { QJsonObject { { QStringLiteral("mainid"), orderId },
            { QStringLiteral("workid"), workerId }, { QStringLiteral("work"), QStringLiteral("吴") },
            { QStringLiteral("maincutid"), bundleId }, { QStringLiteral("bundle"), QStringLiteral("1") },
            { QStringLiteral("zgyname"), process }, { QStringLiteral("price"), price }, { QStringLiteral("num"), num },
            { QStringLiteral("wage"), QStringLiteral("1e308") } } };
        // The route takes an array as its body, while post() sends an object, so the text is built
        // here and sent raw.
        const QJsonObject reply = standinPostRaw(f.port, QStringLiteral("/admin/addzgy"),
            QJsonDocument(records).toJson(QJsonDocument::Compact), merch.headers());
        QCOMPARE(status(reply), accepted ? 1 : 0);
        // MAX over no rows is NULL. COALESCE turns it into empty text, so the check on the wage
        // below also works after a refusal.
        const QVariantMap stored = f.db([&](standin::Db &d) {
            return d.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(MAX(wage), '') AS wage FROM registrations"));
        });
        QCOMPARE(stored.value(QStringLiteral("n")).toLongLong(), accepted ? 1 : 0);
        // The wage comes from the process, never from the body.
        QVERIFY(stored.value(QStringLiteral("wage")).toString() != QLatin1String("1e308"));
    }

    // The second price goes only to a worker set to prefer it.
    void secondPrice_data()
    {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("worker on the default price") << "默认单价" << false;
        // Empty text in pricepriority counts like the default price, not like a claim to the
        // second one.
        QTest::newRow("worker with no choice made") << "" << false;
        QTest::newRow("worker preferring the second price") << "第二单价" << true;
    }
    void secondPrice()
    {
        QFETCH(QString, priority);
        QFETCH(bool, accepted);
        // Set directly in the worker's row. The preference is the worker's, not that of merch, who
        // sends the batch.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE users SET pricepriority = ? WHERE _id = ?"), { priority, workerId });
        });
        // 0.4 is the second price of 锁边, and 20 pieces just fill the bundle, so a refusal can only
        // come from the price.
        const QJsonArray records { QJsonObject { { QStringLiteral("mainid"), orderId },
            { QStringLiteral("workid"), workerId }, { QStringLiteral("maincutid"), bundleId },
            { QStringLiteral("zgyname"), QStringLiteral("锁边") }, { QStringLiteral("price"), QStringLiteral("0.4") },
            { QStringLiteral("num"), QStringLiteral("20") } } };
        QCOMPARE(status(standinPostRaw(f.port, QStringLiteral("/admin/addzgy"),
                     QJsonDocument(records).toJson(QJsonDocument::Compact), merch.headers())),
            accepted ? 1 : 0);
    }

    // The pieces a process's limit leaves on a bundle of 20: what is
    // registered already counts (a removed registration does not), and so do
    // the batch's own earlier records.
    void batchRegistrationLimits_data()
    {
        // The limit is the text stored with the process. Each row combines it with what is already
        // on the bundle and what the batch brings.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("registered"); // pieces of one earlier registration, 0 for none
        QTest::addColumn<bool>("removed"); // that registration is in the bin
        QTest::addColumn<QList<int>>("batch");
        QTest::addColumn<bool>("accepted");
        const QString total = QStringLiteral("多次登记但不超总数");
        const QString once = QStringLiteral("登记一次且不超总数");
        const QString onceFree = QStringLiteral("只登记一次不限数量");
        // 12 + 8 = 20, exactly the bundle, so it passes. In the next row 12 + 9 = 21 is one too
        // many.
        QTest::newRow("running total fills the bundle") << total << 12 << false << QList<int> { 8 } << true;
        QTest::newRow("running total, one piece over") << total << 12 << false << QList<int> { 9 } << false;
        // Nothing is registered before, but 15 + 6 = 21. Each record would fit by itself, so the
        // second has to be checked with the first counted in.
        QTest::newRow("running total within the batch") << total << 0 << false << QList<int> { 15, 6 } << false;
        // The 12 pieces are in the bin, so the full 20 are free again.
        QTest::newRow("removed registration not counted") << total << 12 << true << QList<int> { 20 } << true;
        // A process without a limit text is held to the running total: 12 + 9 = 21 is refused just
        // as above.
        QTest::newRow("no limit set: running total") << QString() << 12 << false << QList<int> { 9 } << false;
        QTest::newRow("once, the first time") << once << 0 << false << QList<int> { 20 } << true;
        // 5 + 5 = 10 would fit the bundle. It is refused because a first registration exists, not
        // because of the pieces.
        QTest::newRow("once, again") << once << 5 << false << QList<int> { 5 } << false;
        // The first record of the batch already uses up the one registration allowed, so the
        // second record sinks both.
        QTest::newRow("once, twice in the batch") << once << 0 << false << QList<int> { 5, 5 } << false;
        QTest::newRow("once, beyond the bundle") << once << 0 << false << QList<int> { 21 } << false;
        // One more piece would easily fit beside the 5. As with the other limits of one
        // registration, the second is what is refused.
        QTest::newRow("once after the previous process")
            << QStringLiteral("一次且不超上工序数") << 5 << false << QList<int> { 1 } << false;
        // This limit counts registrations and not pieces: 40 on a bundle of 20 passes once, while
        // in the next row a single piece fails because one registration stands.
        QTest::newRow("once without bound, beyond the bundle") << onceFree << 0 << false << QList<int> { 40 } << true;
        QTest::newRow("once without bound, again") << onceFree << 5 << false << QList<int> { 1 } << false;
        // With no limit neither the count nor the sum matters: 20 are registered and two records
        // of 40 follow.
        QTest::newRow("unlimited, again and beyond")
            << QStringLiteral("不限制") << 20 << false << QList<int> { 40, 40 } << true;
    }
    // Builds the state of the row in the database, sends the whole batch in one request, and
    // compares the rows left with what was there plus what was accepted.
    void batchRegistrationLimits()
    {
        QFETCH(QString, limit);
        QFETCH(int, registered);
        QFETCH(bool, removed);
        QFETCH(QList<int>, batch);
        QFETCH(bool, accepted);
        // Replaces the order's process list by one process with the row's limit, at the usual
        // price, so that the price gives no reason for a refusal.
        const QJsonArray list { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("锁边") },
            { QStringLiteral("measure"), QStringLiteral("计件方式") },
            { QStringLiteral("price"), QStringLiteral("0.35") }, { QStringLiteral("limit"), limit } } };
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE orders SET cpgf = ? WHERE _id = ?"),
                { QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)), orderId });
        });
        // The earlier registration is inserted directly. Sent through the route, it would itself
        // be subject to the limit under test.
        if (registered > 0) {
            const QString earlier = registration(registered, QStringLiteral("0.35"), false);
            if (removed)
                f.db([&](standin::Db &d) {
                    return d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { earlier });
                });
        }
        // One record per number of the row, all for the same bundle, worker and process, so that
        // they compete for the same pieces.
        QJsonArray records;
        for (int num : batch)
            records.append(QJsonObject { { QStringLiteral("mainid"), orderId }, { QStringLiteral("workid"), workerId },
                { QStringLiteral("work"), QStringLiteral("吴") }, { QStringLiteral("maincutid"), bundleId },
                { QStringLiteral("bundle"), QStringLiteral("1") },
                { QStringLiteral("zgyname"), QStringLiteral("锁边") },
                { QStringLiteral("price"), QStringLiteral("0.35") }, { QStringLiteral("num"), QString::number(num) } });
        const QJsonObject reply = standinPostRaw(f.port, QStringLiteral("/admin/addzgy"),
            QJsonDocument(records).toJson(QJsonDocument::Compact), merch.headers());
        QCOMPARE(status(reply), accepted ? 1 : 0);
        // The message must name the bundle by its number, 1, so that the sender of a long batch
        // can find the record at fault.
        if (!accepted)
            QVERIFY(reply.value(QStringLiteral("message")).toString().contains(QStringLiteral("第1扎")));
        // A refused batch stores none of its records.
        const qint64 live = f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM registrations WHERE deleted = 0")).toLongLong();
        });
        // The earlier registration counts unless it is in the bin, and the batch counts whole or
        // not at all. For 12 pieces and an accepted {8} that is 1 + 1 = 2 rows; for a refused {15,
        // 6} it is 0 + 0; for 12 removed and an accepted {20} it is 0 + 1.
        QCOMPARE(live, qint64((registered > 0 && !removed ? 1 : 0) + (accepted ? batch.size() : 0)));
    }

    // A batch costs what it holds, not what the order holds already: its
    // records are checked one by one and stored in one statement, each
    // bundle's registrations read once, summed per process. A statement a
    // record made each record walk all the batch had changed so far (the
    // statement journal SQLite keeps in memory), which grows with the
    // order's indexes: 7,000 records took 1.5 s on an empty order, 8.4 s on
    // one of 100,000 registrations. Counted in the watch's looks (one before
    // each statement, one every 4,000 of SQLite's steps): 400 records on 40
    // bundles that hold 4,000 registrations took 486 looks, 94 now.
    void batchRegistrationIsOneWrite()
    {
        // The seed's bundle comes first, followed by numbers 2 to 40, so the bundle at index i has
        // the number i + 1. The batch below relies on that.
        QStringList bundles { bundleId };
        f.db([&](standin::Db &d) {
            for (int no = 2; no <= 40; ++no)
                bundles << standin::insertBundle(d, factory, orderId, QStringLiteral("cut1"), no,
                    QStringLiteral("红"), QStringLiteral("M"), 20, false, 0);
            // 100 registrations on each of 40 bundles. As 40 is even, a bundle at an even index
            // gets only " 锁边 " rows and one at an odd index only 钉扣. The 锁边 rows hold 0 pieces
            // apart from the first, which puts 15 on the first bundle; the spaces in the name are
            // there for the check at the end.
            for (int i = 0; i < 4000; ++i)
                standin::insertRegistration(d, factory, orderId, bundles.at(i % bundles.size()),
                    i % 2 ? QStringLiteral("钉扣") : QStringLiteral(" 锁边 "), workerId, i % 2 ? 1 : (i == 0 ? 15 : 0), QStringLiteral("1"),
                    0, false);
            return 0;
        });
        QJsonArray records;
        // The batch stays within the limits. Bundles at an index divisible by 4 get ten records of
        // 30 pieces of 钉扣, which has no limit; the others get ten records of one piece of 锁边, 10
        // of their 20. The first bundle thus gets no more 锁边 and stays at 15. The running number
        // goes into desc, so that stored rows can be matched to records.
        for (int i = 0; i < 400; ++i)
            records.append(QJsonObject { { QStringLiteral("mainid"), orderId }, { QStringLiteral("workid"), workerId },
                { QStringLiteral("maincutid"), bundles.at(i % bundles.size()) },
                { QStringLiteral("bundle"), QString::number(i % bundles.size() + 1) },
                { QStringLiteral("zgyname"), i % 4 ? QStringLiteral("锁边") : QStringLiteral("钉扣") },
                { QStringLiteral("price"), i % 4 ? QStringLiteral("0.35") : QStringLiteral("1") },
                { QStringLiteral("num"), QString::number(i % 4 ? 1 : 30) }, { QStringLiteral("desc"), QString::number(i) } });
        // Sets the count of looks back to zero, so that what the preparation above cost is not
        // counted.
        TestWatchClock::reset(0);
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        // Puts the usual clock back however the case ends. The checks below return early on
        // failure, and the test clock would otherwise stay in place for the cases that follow.
        const auto steadyAgain = qScopeGuard([] { QueryWatchTestAccess::setClock(nullptr); });
        const QJsonObject reply = standinPostRaw(f.port, QStringLiteral("/admin/addzgy"),
            QJsonDocument(records).toJson(QJsonDocument::Compact), merch.headers());
        // Shows the server's message when the batch is refused, since the count of looks means
        // nothing without a stored batch.
        QVERIFY2(status(reply) == 1, qPrintable(reply.value(QStringLiteral("message")).toString()));
        // 150 leaves room above the 94 looks of the single write and is far below the 486 of a
        // statement per record. The failure prints the count reached.
        QVERIFY2(TestWatchClock::looks <= 150, qPrintable(QString::number(TestWatchClock::looks)));

        // Stored in the batch's order, each record as it came.
        const QList<QVariantMap> stored = f.db([&](standin::Db &d) {
            // The remark holds the running number sent as desc, which tells the batch's rows from
            // the 4,000 made before. Ordering by rowid gives the order in which they were
            // inserted.
            return d.query(QStringLiteral("SELECT bundle_id, zgyname, num, price, remark, cents, work FROM registrations"
                                          " WHERE remark <> '' ORDER BY rowid"));
        });
        QCOMPARE(stored.size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            const QJsonObject r = records.at(i).toObject();
            const QVariantMap &s = stored.at(i);
            QCOMPARE(s.value(QStringLiteral("bundle_id")).toString(), r.value(QStringLiteral("maincutid")).toString());
            QCOMPARE(s.value(QStringLiteral("zgyname")).toString(), r.value(QStringLiteral("zgyname")).toString());
            QCOMPARE(s.value(QStringLiteral("num")).toLongLong(), r.value(QStringLiteral("num")).toString().toLongLong());
            QCOMPARE(s.value(QStringLiteral("price")).toString(), r.value(QStringLiteral("price")).toString());
            QCOMPARE(s.value(QStringLiteral("remark")).toString(), QString::number(i));
            // Pay is stored in whole cents: 0.35 for 1 piece is 35, and 1 for 30 pieces is 3000.
            // The product is rounded, not cut, because 0.35 has no exact binary form.
            QCOMPARE(s.value(QStringLiteral("cents")).toLongLong(),
                qRound64(r.value(QStringLiteral("price")).toString().toDouble()
                    * r.value(QStringLiteral("num")).toString().toDouble() * 100));
            // The records carry no work field, so the name has to come from the worker's account.
            QCOMPARE(s.value(QStringLiteral("work")).toString(), QStringLiteral("吴"));
        }

        // What the bundles hold counts, names compared trimmed: the first
        // bundle holds 15 pieces of " 锁边 ", so 6 more pass its 20.
        QJsonArray over;
        // Each record is one piece: the fifth brings the bundle to 20 and the sixth to 21, and the
        // whole batch falls with it. If the padded name were not matched with 锁边, the six would
        // pass as the first pieces on the bundle.
        for (int i = 0; i < 6; ++i)
            over.append(QJsonObject { { QStringLiteral("mainid"), orderId }, { QStringLiteral("workid"), workerId },
                { QStringLiteral("maincutid"), bundleId }, { QStringLiteral("bundle"), QStringLiteral("1") },
                { QStringLiteral("zgyname"), QStringLiteral("锁边") }, { QStringLiteral("price"), QStringLiteral("0.35") },
                { QStringLiteral("num"), QStringLiteral("1") } });
        const QJsonObject refused = standinPostRaw(f.port, QStringLiteral("/admin/addzgy"),
            QJsonDocument(over).toJson(QJsonDocument::Compact), merch.headers());
        QCOMPARE(status(refused), 0);
        // The message must name bundle 1 here as well, although the pieces that fill it were
        // stored under the padded name.
        QVERIFY2(refused.value(QStringLiteral("message")).toString().contains(QStringLiteral("第1扎")),
            qPrintable(refused.value(QStringLiteral("message")).toString()));
    }

    // Each registration a batch stores is an entry in every index of the
    // table, and the commit writes every page those entries land on: an
    // index whose columns another index begins with finds nothing the
    // longer one does not, and costs a batch on a large order its pages.
    // A unique or partial one says more than its columns and may stay.
    void registrationIndexesAreNotRepeated()
    {
        // One index of the table with its columns in index order, as the comparison below needs
        // them.
        struct Index
        {
            QString name;
            QStringList columns;
            // Set for a unique or partial index. Such an index is not reported when it is the
            // shorter one, but it may still be the longer one that makes a plain index needless.
            bool mayBePrefix = false;
        };
        const QList<Index> indexes = f.db([](standin::Db &d) {
            QList<Index> all;
            for (const QVariantMap &l : d.query(QStringLiteral("SELECT name, \"unique\" AS u, partial"
                                                               " FROM pragma_index_list('registrations')"))) {
                Index index { l.value(QStringLiteral("name")).toString(), {},
                    l.value(QStringLiteral("u")).toLongLong() != 0 || l.value(QStringLiteral("partial")).toLongLong() != 0 };
                // seqno is the position of a column within the index. Without this order two
                // indexes over the same columns could not be compared by how they begin.
                for (const QVariantMap &c : d.query(
                         QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), { index.name }))
                    index.columns << c.value(QStringLiteral("name")).toString();
                all << index;
            }
            return all;
        });
        // Guards against a check that passes because it saw nothing: a misspelt or missing table
        // would give an empty list and so no repeats.
        QVERIFY(indexes.size() > 5);
        QStringList repeated;
        // Compares each index with each other one. An index on (a) is repeated by one on (a, b),
        // but not by one on (b, a), which cannot serve a search by a alone. Two plain indexes with
        // equal columns are reported in both directions.
        for (const Index &shorter : indexes)
            for (const Index &longer : indexes)
                if (&shorter != &longer && !shorter.mayBePrefix && shorter.columns.size() <= longer.columns.size()
                    && longer.columns.mid(0, shorter.columns.size()) == shorter.columns)
                    repeated << shorter.name + QStringLiteral(" in ") + longer.name;
        // The failure lists the pairs as "shorter in longer", which names the index that could go.
        QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(QStringLiteral(", "))));
    }

    // Process pay stored with an order is a plain non-negative number.
    void processPrices_data()
    {
        // A JSON value and not text, because a price may arrive as either. These rows also serve
        // sizeGroupPrices and templatePrices, so a row added here has to hold for all three.
        QTest::addColumn<QJsonValue>("price");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text") << QJsonValue(QStringLiteral("1.2345")) << true;
        // An empty price is stored as it is: a process may be saved before its pay is known.
        QTest::newRow("empty") << QJsonValue(QStringLiteral("")) << true;
        QTest::newRow("number") << QJsonValue(0.5) << true;
        QTest::newRow("nan text") << QJsonValue(QStringLiteral("nan")) << false;
        // Exponent notation is refused in text, and the last row refuses the same amount as a
        // number, so neither form gets round the rule.
        QTest::newRow("exponent") << QJsonValue(QStringLiteral("1e308")) << false;
        QTest::newRow("negative") << QJsonValue(QStringLiteral("-1")) << false;
        QTest::newRow("huge number") << QJsonValue(1e308) << false;
    }
    // The same rule for a size group's price; a group without a price yet
    // is kept as the editor leaves it.
    void sizeGroupPrices_data() { processPrices_data(); }
    // Puts the row's price into the XL group and gives the process itself the plain price 1, so
    // that the group's price alone decides.
    void sizeGroupPrices()
    {
        QFETCH(QJsonValue, price);
        QFETCH(bool, accepted);
        const QJsonArray groups { QJsonObject {
            { QStringLiteral("sizes"), QJsonArray { QStringLiteral("XL") } }, { QStringLiteral("price"), price } } };
        const QJsonArray list { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("锁边") },
            { QStringLiteral("measure"), QStringLiteral("计件方式") }, { QStringLiteral("price"), QStringLiteral("1") },
            { QStringLiteral("multiprices"), groups } } };
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), orderId }, { QStringLiteral("cpgf"), list } }, admin)),
            accepted ? 1 : 0);
    }
    // The same rows with the price on the process itself and no size groups at all.
    void processPrices()
    {
        QFETCH(QJsonValue, price);
        QFETCH(bool, accepted);
        const QJsonArray list { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("锁边") },
            { QStringLiteral("measure"), QStringLiteral("计件方式") }, { QStringLiteral("price"), price } } };
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), orderId }, { QStringLiteral("cpgf"), list } }, admin)),
            accepted ? 1 : 0);
    }

    // A process template holds pay by the same rule, whether the price is
    // the process's own or a size group's.
    void templatePrices_data() { processPrices_data(); }
    // Saves two templates for each row, one with the price on the process and one with it in a
    // size group, and expects the same answer for both.
    void templatePrices()
    {
        QFETCH(QJsonValue, price);
        QFETCH(bool, accepted);
        const QJsonObject plain { { QStringLiteral("zgyname"), QStringLiteral("锁边") },
            { QStringLiteral("measure"), QStringLiteral("计件方式") }, { QStringLiteral("price"), price } };
        // The process's own price is a valid 1 here, so a refusal has to come from the group
        // inside it.
        const QJsonObject grouped { { QStringLiteral("zgyname"), QStringLiteral("钉扣") },
            { QStringLiteral("measure"), QStringLiteral("计件方式") }, { QStringLiteral("price"), QStringLiteral("1") },
            { QStringLiteral("multiprices"),
                QJsonArray { QJsonObject { { QStringLiteral("sizes"), QJsonArray { QStringLiteral("XL") } },
                    { QStringLiteral("price"), price } } } } };
        // Each process goes into a template of its own, named after it. The two names differ, so a
        // clash of names cannot be mistaken for a refused price.
        for (const QJsonObject &process : { plain, grouped }) {
            const QJsonObject reply = post(QStringLiteral("/admin/addprocesstemplate"),
                { { QStringLiteral("name"), process.value(QStringLiteral("zgyname")).toString() },
                    { QStringLiteral("processes"), QJsonArray { process } } },
                admin);
            QVERIFY2(
                status(reply) == (accepted ? 1 : 0), qPrintable(reply.value(QStringLiteral("message")).toString()));
        }
        // Both templates are stored or neither is, which also shows that a refused one leaves no
        // row.
        QCOMPARE(f.db([](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM process_templates")).toLongLong();
        }),
            qint64(accepted ? 2 : 0));
    }

    // Labels name an order by its number: it stays unique and non-empty.
    void orderNumberOnUpdate_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another order's number") << "A-002" << false;
        // The spaces are removed before the comparison, so padding does not make a number a
        // different one.
        QTest::newRow("another order's number, padded") << " A-002 " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
        // The form sends the number even when it has not changed, so the search for duplicates
        // must leave out the order being edited.
        QTest::newRow("its own number") << "A-001" << true;
        QTest::newRow("a new number") << "A-003" << true;
    }
    void orderNumberOnUpdate()
    {
        QFETCH(QString, number);
        QFETCH(bool, accepted);
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), orderId }, { QStringLiteral("id"), number } }, admin)),
            accepted ? 1 : 0);
        const QString stored = f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT id FROM orders WHERE _id = ?"), { orderId }).toString();
        });
        // An accepted number is stored without its padding, and after a refusal the order still
        // has A-001.
        QCOMPARE(stored, accepted ? number.trimmed() : QStringLiteral("A-001"));
    }

    // A number two orders came to share before numbers were checked does not
    // lock either out of the order form, which sends the number with every
    // change; moving to another order's number is still refused.
    void sharedNumberStaysEditable()
    {
        // Inserted directly, since the case needs two orders in one factory that already share
        // A-001.
        const QString twin = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factory,
                { { QStringLiteral("id"), QStringLiteral("A-001") },
                    { QStringLiteral("style"), QStringLiteral("卫衣") } });
        });
        // The number is sent unchanged with a new style. It passes although another order has the
        // same number, because this order is not moving to it.
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), twin }, { QStringLiteral("id"), QStringLiteral("A-001") },
                         { QStringLiteral("style"), QStringLiteral("卫衣二") } },
                     admin)),
            1);
        // A-002 belongs to the seed's second order. Sharing a number already gives no leave to
        // take another one that is in use.
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), twin }, { QStringLiteral("id"), QStringLiteral("A-002") } }, admin)),
            0);
        // A number nobody uses is accepted, which is the way out of the shared one.
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { QStringLiteral("_id"), twin }, { QStringLiteral("id"), QStringLiteral("A-009") } }, admin)),
            1);
    }

    // New bundles: not on a locked order, and never losing more than they hold.
    void addingBundles_data()
    {
        // The new bundle has 10 pieces in each row, so a loss of 10 is the highest that can pass
        // and 11 the lowest that is too much.
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QJsonValue>("loss");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("open order") << false << QJsonValue(2) << true;
        QTest::newRow("whole bundle lost") << false << QJsonValue(10) << true;
        QTest::newRow("locked order") << true << QJsonValue(0) << false;
        QTest::newRow("loss above quantity") << false << QJsonValue(11) << false;
        QTest::newRow("negative loss") << false << QJsonValue(-1) << false;
        // Text is read as a number too. Taken as no number and so as 0, this loss of 50 would slip
        // through.
        QTest::newRow("loss as text above quantity") << false << QJsonValue(QStringLiteral("50")) << false;
    }
    void addingBundles()
    {
        QFETCH(bool, locked);
        QFETCH(QJsonValue, loss);
        QFETCH(bool, accepted);
        // The lock is set through the route, and the bundle is then added by the same super
        // administrator, so the lock holds even for that role.
        if (locked)
            QCOMPARE(status(post(QStringLiteral("/admin/setlockstatus"),
                         { { QStringLiteral("_id"), orderId }, { QStringLiteral("lockorder"), true } }, admin)),
                1);
        // Number 7 does not meet the seed's bundle 1, so a repeated number plays no part in the
        // answer.
        const QJsonObject reply = post(QStringLiteral("/admin/addcutting"),
            { { QStringLiteral("mainid"), orderId },
                { QStringLiteral("data"),
                    QJsonArray { QJsonObject { { QStringLiteral("bundle"), 7 }, { QStringLiteral("num"), 10 },
                        { QStringLiteral("size"), QStringLiteral("M") }, { QStringLiteral("loss"), loss } } } } },
            admin);
        QCOMPARE(status(reply), accepted ? 1 : 0);
        // The seed has one bundle on this order: an accepted request makes it 2, a refused one
        // leaves 1.
        QCOMPARE(f.db([&](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE mainid = ?"), { orderId }).toLongLong();
        }),
            qint64(accepted ? 2 : 1));
    }

    // The picture store: a signature good for at most an hour, by the pair
    // handed over, for a key that names an order.
    void pictureStore_data()
    {
        // The start is given in seconds from now and the span in seconds from that start. The word
        // "order" in the first column stands for the seed order's id.
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("startOffset");
        QTest::addColumn<qint64>("span");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("httpStatus");
        const QString good = QStringLiteral("store-secret-for-tests");
        // Began a minute ago and runs for 3600 seconds, so it is in force and just as long as
        // allowed.
        QTest::newRow("signed as the client signs") << "order" << qint64(-60) << qint64(3600) << good << 200;
        // In force at this moment and correctly signed, but 86400 seconds is longer than an hour.
        // The length is judged apart from the expiry.
        QTest::newRow("good for a day") << "order" << qint64(-60) << qint64(86400) << good << 403;
        // Started two hours ago for one hour, so it ended an hour before the upload.
        QTest::newRow("expired") << "order" << qint64(-7200) << qint64(3600) << good << 403;
        QTest::newRow("wrong secret") << "order" << qint64(-60) << qint64(3600) << "store-secret-for-testX" << 403;
        // The signature itself is right here. The refusal comes from the key, which is not the id
        // of an order.
        QTest::newRow("key of no order") << "probe" << qint64(-60) << qint64(3600) << good << 403;
    }
    // Tries the same upload twice, first without a key pair and then with one. In the good row the
    // answer goes from 403 to 200, so it is the pair that opens the store.
    void pictureStore()
    {
        QFETCH(QString, key);
        QFETCH(qint64, startOffset);
        QFETCH(qint64, span);
        QFETCH(QString, secret);
        QFETCH(int, httpStatus);
        const QString objectKey = (key == QLatin1String("order") ? orderId : key) + QStringLiteral(".png");
        const qint64 start = QDateTime::currentSecsSinceEpoch() + startOffset;
        // Start and end in seconds since 1970, joined by a semicolon. The same text goes into the
        // signature.
        const QString keyTime = QStringLiteral("%1;%2").arg(start).arg(start + span);
        // Signs and sends one upload with the row's secret and gives back the HTTP status. The
        // status is what counts here, as the store does not answer with the JSON status of the
        // other routes.
        auto put = [&] {
            const QMap<QString, QString> headers { { QStringLiteral("Authorization"),
                ObjectStore::authorization(
                    QStringLiteral("PUT"), objectKey, keyTime, QStringLiteral("AKIDtests"), secret) } };
            int code = 0;
            standinSend(f.port, "PUT", QLatin1Char('/') + objectKey, "picture", "image/png", headers, &code);
            return code;
        };
        // Without a pair handed over (and none made for the database) every
        // upload is refused.
        standin::setObjectStoreKeys(QString(), QString());
        // After the pair is cleared an id may still be reported, when one was made for the
        // database. The refusal is expected only if there is none.
        if (standin::objectStoreKeyId().isEmpty())
            QCOMPARE(put(), 403);
        // The server now knows this pair, so the row's own secret, key and times decide the second
        // upload.
        standin::setObjectStoreKeys(QStringLiteral("AKIDtests"), QStringLiteral("store-secret-for-tests"));
        QCOMPARE(put(), httpStatus);
    }

    // The pair may be handed over again while workers check uploads with
    // it: every upload signed with it is taken. (Under the thread sanitizer
    // a worker reading the pair as it is written ends the test.)
    void pictureStoreKeysSetDuringUploads()
    {
        // One header is signed before the uploads start and used for all 20. It stays valid for
        // almost an hour, so time is no reason for a refusal.
        const QString objectKey = orderId + QStringLiteral(".png");
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 60;
        const QString keyTime = QStringLiteral("%1;%2").arg(start).arg(start + 3600);
        const QMap<QString, QString> headers { { QStringLiteral("Authorization"),
            ObjectStore::authorization(QStringLiteral("PUT"), objectKey, keyTime, QStringLiteral("AKIDtests"),
                QStringLiteral("store-secret-for-tests")) } };
        // Read by the second thread and written by this one, so it has to be atomic; a plain bool
        // would be a data race of the test itself.
        std::atomic<bool> uploading { true };
        std::thread handOver([&uploading] {
            // New strings each time, as a start reading them would have.
            while (uploading) {
                // fromLatin1 allocates a new string on each call, while a QStringLiteral would
                // share constant data, and the pair would then hardly change in memory.
                standin::setObjectStoreKeys(
                    QString::fromLatin1("AKIDtests"), QString::fromLatin1("store-secret-for-tests"));
                std::this_thread::yield();
            }
        });
        // The codes are collected and compared after the join. A check failing inside the loop
        // would leave the function with the thread still running, and destroying a std::thread
        // that has not been joined ends the program.
        QList<int> codes;
        for (int i = 0; i < 20; ++i) {
            int code = 0;
            standinSend(f.port, "PUT", QLatin1Char('/') + objectKey, "picture", "image/png", headers, &code);
            codes << code;
        }
        // The flag has to fall before the join; the other thread loops until it does.
        uploading = false;
        handOver.join();
        // Twenty times 200. Comparing the whole list shows which upload failed and with what code.
        QCOMPARE(codes, QVector<int>(20, 200).toList());
    }

    // The demo's settled pay each belongs to a settlement whose record
    // count and amount are its registrations'.
    void demoSettledPayHasItsSettlement()
    {
        // The demo is made only in a database without factories.
        f.server.reset();
        // start() and not startFromSeed(), because the seed already has a factory.
        QVERIFY(f.start());
        QVERIFY(f.db([](standin::Db &d) { return standin::seedDemo(d); }));
        // Three counts in one row. AND binds tighter than OR, so orphans are settled registrations
        // with an empty settlement id or with one that names no settlement. The COALESCE is needed
        // because NULL NOT IN (...) is itself NULL, and such rows would go uncounted. miscounted
        // compares the record count of each settlement with its registrations.
        const QVariantMap facts = f.db([](standin::Db &d) {
            return d.one(QStringLiteral(
                "SELECT (SELECT COUNT(*) FROM registrations WHERE settled = 1 AND COALESCE(settlement_id, '') = ''"
                "        OR settled = 1 AND settlement_id NOT IN (SELECT _id FROM settlements)) AS orphans,"
                " (SELECT COUNT(*) FROM registrations WHERE settled = 1) AS settled,"
                " (SELECT COUNT(*) FROM settlements s WHERE s.records <>"
                "   (SELECT COUNT(*) FROM registrations r WHERE r.settlement_id = s._id)) AS miscounted"));
        });
        // Without any settled pay the two zeros below would hold for nothing.
        QVERIFY(facts.value(QStringLiteral("settled")).toLongLong() > 0);
        QCOMPARE(facts.value(QStringLiteral("orphans")).toLongLong(), 0);
        QCOMPARE(facts.value(QStringLiteral("miscounted")).toLongLong(), 0);
    }

    // The demo holds nothing the service would refuse to store: no bundle
    // loses more than it holds, no process has more pieces on a bundle than
    // the bundle holds less its whole pieces lost, and every price is a plain
    // non-negative number.
    void demoKeepsTheDataRules()
    {
        // init has started a server on the seed, which must go before one is started on an empty
        // database.
        f.server.reset();
        QVERIFY(f.start());
        QVERIFY(f.db([](standin::Db &d) { return standin::seedDemo(d); }));
        const QVariantMap facts = f.db([](standin::Db &d) {
            // overfull adds up the live registrations per bundle and process. The cast drops the
            // fraction of the loss, so a bundle of 20 that loses 1.5 still allows 19. oddprices
            // takes a price as plain when it begins with a digit and holds nothing but digits and
            // dots: "-1" and "1e3" are counted, empty text is not.
            return d.one(
                QStringLiteral("SELECT (SELECT COUNT(*) FROM bundles WHERE loss < 0 OR loss > num) AS overlost,"
                               " (SELECT COUNT(*) FROM (SELECT r.bundle_id, r.zgyname FROM registrations r"
                               "   JOIN bundles b ON b._id = r.bundle_id WHERE r.deleted = 0"
                               "   GROUP BY r.bundle_id, r.zgyname HAVING SUM(r.num) > MAX(b.num - CAST(b.loss AS "
                               "INTEGER)))) AS overfull,"
                               " (SELECT COUNT(*) FROM registrations WHERE price <> '' AND NOT (price GLOB '[0-9]*'"
                               "   AND price NOT GLOB '*[^0-9.]*')) AS oddprices,"
                               " (SELECT COUNT(*) FROM registrations WHERE bundle_id IS NOT NULL) AS onbundles"));
        });
        // Makes sure the demo has registrations on bundles at all, since overfull would otherwise
        // be zero without having compared anything.
        QVERIFY(facts.value(QStringLiteral("onbundles")).toLongLong() > 0);
        QCOMPARE(facts.value(QStringLiteral("overlost")).toLongLong(), 0);
        QCOMPARE(facts.value(QStringLiteral("overfull")).toLongLong(), 0);
        QCOMPARE(facts.value(QStringLiteral("oddprices")).toLongLong(), 0);
    }

    // A style picture of the own store is kept as its path and given back at
    // the address the caller reached the stand-in on; any other address is
    // kept and given back as sent.
    void pictureAddresses_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("servedAt"); // where the sender reached the stand-in
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownLater"); // to a caller on localhost:9000
        // Host and port as the sender used them. An address counts as the own store's when it
        // matches these.
        const QString here = QStringLiteral("127.0.0.1:8260");
        // Letters, digits, an underscore and a hyphen in the name, and a query, all of which are
        // kept in the stored path.
        QTest::newRow("own store") << "http://127.0.0.1:8260/ab_1-c.png?t=17" << here << "/ab_1-c.png?t=17"
                                   << "http://localhost:9000/ab_1-c.png?t=17";
        QTest::newRow("own store, no query") << "http://127.0.0.1:8260/abc.png" << here << "/abc.png"
                                             << "http://localhost:9000/abc.png";
        // Host names are compared without regard to case, and the stored path has no host at all.
        QTest::newRow("own store by name") << "http://LocalHost:8260/abc.png"
                                           << "localhost:8260"
                                           << "/abc.png"
                                           << "http://localhost:9000/abc.png";
        // The address leaves out the port and the host states 80, the default for http, so the two
        // mean the same place.
        QTest::newRow("own store, default port") << "http://127.0.0.1/abc.png"
                                                 << "127.0.0.1:80"
                                                 << "/abc.png"
                                                 << "http://localhost:9000/abc.png";
        // Addresses close to the own store's but not equal to it: another port, scheme or host, a
        // user name, a folder, another ending, a fragment. After these come a foreign site, a bare
        // file name and empty text.
        const char *const others[] = { "http://127.0.0.1:8261/abc.png", "https://127.0.0.1:8260/abc.png",
            "http://127.0.0.2:8260/abc.png", "http://u:p@127.0.0.1:8260/abc.png", "http://127.0.0.1:8260/a/abc.png",
            "http://127.0.0.1:8260/abc.jpg", "http://127.0.0.1:8260/abc.png#x", "https://pictures.example.com/abc.png",
            "abc.png", "" };
        // Stored and shown are both the text that was sent, so these addresses pass through
        // unchanged in both directions.
        for (const char *other : others)
            QTest::addRow("kept: %s", other) << other << here << other << other;
        // Without a known host the address cannot be recognised as the own store's, so it is kept
        // in full.
        QTest::newRow("no usable Host") << "http://127.0.0.1:8260/abc.png" << QString()
                                        << "http://127.0.0.1:8260/abc.png"
                                        << "http://127.0.0.1:8260/abc.png";
    }
    // Calls the two functions directly, first for storing and then for showing, and gives the
    // second what the first is expected to return.
    void pictureAddresses()
    {
        QFETCH(QString, sent);
        QFETCH(QString, servedAt);
        QFETCH(QString, stored);
        QFETCH(QString, shownLater);
        QCOMPARE(standin::storedPictureAddress(sent, servedAt), stored);
        QCOMPARE(standin::shownPictureAddress(stored, QStringLiteral("localhost:9000")), shownLater);
        // When the reader's host is unknown there is nothing to put in front, so the stored text
        // is given back as it stands.
        QCOMPARE(standin::shownPictureAddress(stored, QString()), stored);
    }
    void servedAtIsAPlainHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("servedAt");
        // A host with or without a port and an IPv6 address in brackets come back exactly as sent.
        for (const char *plain : { "127.0.0.1:8260", "localhost", "tess-01.example.com:80", "[::1]:8260" })
            QTest::addRow("%s", plain) << plain << plain;
        // Each of these gives empty text: nothing at all, a path, a space, a user name, two ports,
        // a port of six digits, an open bracket and a quotation mark. pictureAddresses covers what
        // an empty result leads to.
        for (const char *odd : { "", "evil.com/x", "a b:1", "u@host:1", "host:1:2", "host:123456", "[::1", "h\"x" })
            QTest::addRow("refused: %s", odd) << odd << QString();
    }
    // servedAt is given a function that looks up a header. This one answers for Host alone, so a
    // result taken from another header would come out empty and fail the plain rows.
    void servedAtIsAPlainHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, servedAt);
        QCOMPARE(standin::servedAt(
                     [&](const char *name) { return QLatin1String(name) == QLatin1String("Host") ? host : QString(); }),
            servedAt);
    }

    // Bonus dates lie within the years a factory can have pay for.
    void bonusDates_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("accepted");
        // The same four dates go to the route for one worker and to the one for many, so the two
        // cannot drift apart in what they accept.
        for (const char *path : { "/admin/addbonusrecord", "/admin/addbonusbatch" }) {
            // Years 1 and 9999 are well-formed dates, so it is the year and not the format that
            // gets them refused.
            QTest::addRow("%s year 1", path) << path << "0001-01-01 08:00" << false;
            QTest::addRow("%s year 9999", path) << path << "9999-12-31 08:00" << false;
            QTest::addRow("%s 1999", path) << path << "1999-12-31 08:00" << false;
            QTest::addRow("%s this year", path) << path << "2026-03-01 08:00" << true;
        }
    }
    // Builds one bonus that is valid apart from its date, so the date decides the answer.
    void bonusDates()
    {
        QFETCH(QString, path);
        QFETCH(QString, date);
        QFETCH(bool, accepted);
        QJsonObject body { { QStringLiteral("type"), QStringLiteral("bonus") }, { QStringLiteral("amount"), 10 },
            { QStringLiteral("date"), date }, { QStringLiteral("reason"), QStringLiteral("全勤") } };
        // The batch route wants a list of employees with one object per worker, the other route a
        // single workid beside the remaining fields.
        if (path.endsWith(QLatin1String("batch")))
            body.insert(
                QStringLiteral("employees"), QJsonArray { QJsonObject { { QStringLiteral("workid"), workerId } } });
        else
            body.insert(QStringLiteral("workid"), workerId);
        QCOMPARE(status(post(path, body, admin)), accepted ? 1 : 0);
    }
};

// Creates a QCoreApplication, so the test runs without a display. The moc file has to be included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstStandinRules)
#include "tst_standin_rules.moc"
