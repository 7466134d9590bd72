// What an order's registration and cutting locks keep, whichever route would
// get past them: a bundle change or removal with 同步, a process rename and
// removing the order or deleting it for good under a registration lock, a
// bundle change under a cutting lock (more loss passes, nothing else does,
// not even its recorder); every lock that holds is named in one refusal,
// before a settlement's. Members of each role that reaches these routes,
// over HTTP.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

namespace {

// The refusals are compared as whole texts, so a reworded one has to be changed here too, and
// again in the rows further down that spell the same texts out.
const QString kSyncLocked
    = QStringLiteral("该订单已锁定登记，不能同步修改已提交的登记。超级管理员解锁登记后才能同步修改已提交的登记");
const QString kRenameLocked
    = QStringLiteral("该订单已锁定登记，不能修改工序名称：该工序已有登记。超级管理员解锁登记后才能修改工序名称");
const QString kCorrectionLocked = QStringLiteral("该订单已锁定登记，不能修改登记。超级管理员解锁登记后才能修改登记");
const QString kCuttingLocked
    = QStringLiteral("该订单已锁定裁床，不能修改扎：锁定裁床后只能增加损耗。超级管理员解锁裁床后才能修改扎");
const QString kOrderLockedBundle = QStringLiteral("该订单已锁定订单，不能修改扎。超级管理员解锁订单后才能修改扎");
const QString kCuttingLockedRemoval = QStringLiteral("该订单已锁定裁床，不能删除扎。超级管理员解锁裁床后才能删除扎");
const QString kBothLockedRemoval
    = QStringLiteral("该订单已锁定订单并锁定裁床，不能删除扎。超级管理员解锁订单、解锁裁床后才能删除扎");
// Two clauses, because the locks refuse two different things: the cutting lock the removal itself,
// the registration lock only its 同步. What lifts each lock follows in the same order.
const QString kCuttingAndSyncLockedRemoval = QStringLiteral(
    "该订单已锁定裁床，不能删除扎；已锁定登记，不能同步修改已提交的登记。超级管理员解锁裁床后才能删除扎，"
    "解锁登记后才能同步修改已提交的登记");
const QString kOrderRemovalLocked
    = QStringLiteral("该订单已锁定登记，不能删除订单：订单有已提交的登记。超级管理员解锁登记后才能删除订单");
const QString kDeletionLocked
    = QStringLiteral("该订单已锁定登记，不能彻底删除订单：订单有已提交的登记。回收站中的订单不能解锁，请先恢复订单，"
                     "由超级管理员解锁登记后再删除订单，然后才能彻底删除");

// The default type registers a process bundle by bundle; 整单登记 makes it one registered on the order
// as a whole, without a bundle.
QJsonObject process(const QString &name, const QString &bundletype = QStringLiteral("分扎登记"))
{
    return { { "zgyname", name }, { "measure", "计件方式" }, { "price", "0.5" }, { "bundletype", bundletype },
        { "limit", "多次登记但不超总数" } };
}

} // namespace

// Each case sets the lock columns by SQL, sends a request over HTTP and compares the whole
// message, then reads the database. After a refusal state() must equal what it was before the
// request; after an accepted change the new values are read back. initTestCase() builds one
// database and init() starts each data row on a copy of it, so the ids and logins held in the
// members stay valid while the changes of a row are gone by the next. The rows name stored things
// by short keys such as "7" or "O", which the test body swaps for real ids before posting.
class TstStandinLocks : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factory, order, bundle7, bundle8;
    // 锁边 on bundle 7 (20 of its 30 pieces), 钉扣 on the whole order (40 of
    // the 50 cut), 打包 only in the bin; 整烫 has none.
    QString onBundle, wholeOrder, binned;
    // Keyed "admin", "manager" and "cutter". A key that is not there yields a default Caller, so a
    // mistyped name in a row posts without a login instead of stopping the test.
    QMap<QString, Caller> callers;

    // A NULL reads as 0 here. A query that must tell a missing row from a 0 has to say so in its
    // SQL, as the one on the order's deletion does with COALESCE.
    qint64 scalar(const QString &sql, const QVariantList &values = {})
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toLongLong(); });
    }
    // A NULL, such as group_concat() over no rows, reads as empty text.
    QString text(const QString &sql, const QVariantList &values = {})
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toString(); });
    }
    // Writes past the routes, so it can set up a locked or settled order that no request could
    // bring about in one step.
    void exec(const QString &sql, const QVariantList &values = {})
    {
        f.db([&](standin::Db &d) { return d.exec(sql, values); });
    }
    QJsonObject post(const QString &path, const QJsonObject &body, const QString &who)
    {
        return f.post(path, body, callers.value(who).headers());
    }
    // Every registration of the order (name, pieces, bin, last change) and
    // every bundle (number, pieces, loss, bin, size, bed).
    QString registrations()
    {
        // The date of the last change is part of the text, so a registration written again with
        // the same pieces but a new date counts as changed. Rows in the bin are read as well,
        // which shows a registration that was removed or restored. The subquery sorts by rowid to
        // keep two readings comparable.
        return text(QStringLiteral("SELECT group_concat(x, '; ') FROM"
                                   " (SELECT zgyname || ' ' || num || ' ' || deleted || ' ' || updatedate AS x"
                                   "  FROM registrations WHERE mainid = ? ORDER BY rowid)"),
            { order });
    }
    // One text of all that a refused request could have touched among registrations, bundles and
    // process names, compared before and after. A bundle's sequence is not in it; cuttingLock()
    // reads that one itself.
    QString state()
    {
        return registrations() + QStringLiteral(" | ")
            + text(QStringLiteral("SELECT group_concat(x, '; ') FROM"
                                  " (SELECT bundleno || ' ' || num || ' ' || loss || ' ' || deleted || ' ' || size"
                                  "  || ' ' || batch AS x FROM bundles WHERE mainid = ? ORDER BY rowid)"),
                { order })
            + QStringLiteral(" | ") + processNames();
    }
    QString processNames()
    {
        // The order keeps its processes in three JSON columns. json() turns each stored text back
        // into an array; without it json_array() would hold three strings and the inner
        // json_each() would find no processes in them. The seeded order gives "锁边 整烫 钉扣 打包", in
        // the order of the columns and then of each array.
        return text(QStringLiteral("SELECT group_concat(json_extract(p.value, '$.zgyname'), ' ') FROM orders o,"
                                   " json_each(json_array(json(o.bcpgy), json(o.cpgf), json(o.cpgy))) g,"
                                   " json_each(g.value) p WHERE o._id = ?"),
            { order });
    }
    // What an accepted change of a route leaves stored, read back: empty
    // when it is there.
    QString notLanded(const QString &path, const QJsonObject &body, const QString &namesBefore)
    {
        // The body must already hold the real id, not the key a row uses, since the rows are
        // looked up by it.
        const QString id = body.value("_id").toString();
        QString stored, wanted;
        if (path == QLatin1String("/admin/updatecutting")) {
            stored = text(QStringLiteral("SELECT num FROM bundles WHERE _id = ?"), { id });
            // Compared as text: the rows send the pieces as "25" or "2", and a JSON number would
            // come out of toString() empty.
            wanted = body.value("num").toString();
        } else if (path == QLatin1String("/admin/removecutting")) {
            stored = text(QStringLiteral("SELECT deleted FROM bundles WHERE _id = ?"), { id });
            wanted = QStringLiteral("1");
        } else if (path == QLatin1String("/admin/renameordergy")) {
            stored = processNames();
            // Builds the expected list from the names read before the request, so the other
            // processes must be untouched and the renamed one must keep its place: "锁边 整烫 钉扣 打包"
            // becomes "锁边 熨烫 钉扣 打包". Splitting at spaces holds only while no process name contains
            // one.
            QStringList names = namesBefore.split(QLatin1Char(' '));
            for (QString &name : names) {
                if (name == body.value("oldZgyName").toString())
                    name = body.value("newZgyName").toString();
            }
            wanted = names.join(QLatin1Char(' '));
        } else {
            // A route added to the rows without a check here fails the case instead of passing
            // unread.
            return QStringLiteral("nothing to read back for ") + path;
        }
        return stored == wanted ? QString() : QStringLiteral("stored \"%1\", not \"%2\"").arg(stored, wanted);
    }
    // The cutting form's edit of bundle 7 as stored: every field sent, its
    // sequence empty (the stored one is kept).
    QJsonObject editAsStored()
    {
        // Reads the row at the time of the call, so a case has to make its own SQL changes to
        // bundle 7 first; otherwise the form would carry outdated values, and the request would
        // count as changing them.
        const QVariantMap row = f.db(
            [&](standin::Db &d) { return d.one(QStringLiteral("SELECT * FROM bundles WHERE _id = ?"), { bundle7 }); });
        auto t = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
        // The loss goes out as a number and the pieces as text. 同步 is off, and the operator is
        // left empty; a case that wants either inserts it over this body.
        return { { "_id", bundle7 }, { "batch", t("batch") }, { "bundle", t("bundleno") }, { "colour", t("colour") },
            { "des", t("des") }, { "isSyncZgy", false }, { "loss", row.value("loss").toDouble() }, { "mainid", order },
            { "num", t("num") }, { "orderid", "" }, { "sequence", "" }, { "size", t("size") }, { "style", "T恤" },
            { "work", "" }, { "workid", "" } };
    }

private slots:
    // Every case starts on a copy of one database: the members, their
    // logins, the order, its bundles and registrations, made once. The cases
    // send one request at a time: a few workers serve them.
    void initTestCase()
    {
        f.options.workers = 4;
        // When a check fails in here, Qt Test runs none of the cases, so they need not look again
        // whether the seed is there.
        QVERIFY(f.startSeed());
        factory = f.factory(QStringLiteral("甲厂"));
        // One member for each role that the rows ask for, told apart by phone at login and by key
        // in the callers.
        const struct
        {
            const char *key, *phone;
            QString role;
        } members[] = { { "admin", "13900000001", QStringLiteral("超级管理员") },
            { "manager", "13900000002", QStringLiteral("业务跟单") },
            { "cutter", "13900000003", QStringLiteral("裁床") } };
        for (const auto &m : members) {
            const Person p = f.person(QLatin1String(m.phone), QStringLiteral("pw"), factory);
            const QString id = f.account(p, factory, QLatin1String(m.key), { m.role });
            // Grants both editing rights to each member, so that a refusal in the cases comes from
            // a lock or a settlement and not from a right the role lacks.
            exec(QStringLiteral("UPDATE users SET allowEditModifyCut = 1, allowEditModifyRegister = 1 WHERE _id = ?"),
                { id });
            callers.insert(QLatin1String(m.key), Caller::from(f.login(p.phone, p.password)));
            QVERIFY(!callers.value(QLatin1String(m.key)).token.isEmpty());
        }
        f.db([&](standin::Db &d) {
            // No number is given to the order. The cases whose refusal quotes one set it to NO-1
            // by SQL.
            order = standin::insertOrder(d, factory,
                { { "style", "T恤" },
                    { "bcpgy", QJsonArray { process(QStringLiteral("锁边")), process(QStringLiteral("整烫")) } },
                    { "cpgf", QJsonArray { process(QStringLiteral("钉扣"), QStringLiteral("整单登记")) } },
                    { "cpgy", QJsonArray { process(QStringLiteral("打包")) } } });
            // Bundle 7 has 30 pieces and bundle 8 has 20, which makes 50 cut. The limits in the
            // rows come from these: 30 stay without bundle 8, and 20 without bundle 7.
            bundle7 = standin::insertBundle(
                d, factory, order, QStringLiteral("c"), 7, QStringLiteral("红"), QStringLiteral("M"), 30, false, 1000);
            bundle8 = standin::insertBundle(
                d, factory, order, QStringLiteral("c"), 8, QStringLiteral("红"), QStringLiteral("L"), 20, false, 1000);
            // 20 of bundle 7's 30 pieces: an edit with 同步 has to lower this registration once
            // pieces less loss fall below 20.
            onBundle = standin::insertRegistration(
                d, factory, order, bundle7, QStringLiteral("锁边"), QString(), 20, QStringLiteral("0.5"), 1000, false);
            // The empty bundle id makes it a whole-order registration. Its 40 pieces fit the 50
            // cut but not the 30 left without bundle 8, so removing that bundle with 同步 has to
            // lower it.
            wholeOrder = standin::insertRegistration(d, factory, order, QString(), QStringLiteral("钉扣"), QString(),
                40, QStringLiteral("0.5"), 1000, false);
            binned = standin::insertRegistration(
                d, factory, order, bundle8, QStringLiteral("打包"), QString(), 5, QStringLiteral("0.5"), 1000, false);
            // Stored live and then put in the bin, so that 打包 has a registration, but none that is
            // live.
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { binned });
            return true;
        });
        // Comes last: what is written after the seed is kept would be missing from the copies the
        // cases start on.
        QVERIFY(f.keepSeed());
    }
    // Qt Test calls this before each data row, not once for a test function, so rows may change
    // the order freely.
    void init() { QVERIFY(f.startFromSeed()); }
    void cleanup() { f.server.reset(); }

    // On an order locked for registration nothing submitted changes, by
    // whatever route; a change that touches no registration passes, and is
    // made.
    void registrationLock_data()
    {
        // The "_id" in these bodies is a key that registrationLock() swaps for a stored id: 7 and
        // 8 are the bundles, O the order, R the registration on bundle 7.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("accepted");
        const QString upd = QStringLiteral("/admin/updatecutting");
        const QString rem = QStringLiteral("/admin/removecutting");
        const QString ren = QStringLiteral("/admin/renameordergy");
        // 2 pieces are fewer than the 20 registered on the bundle, so 同步 would have to cut the
        // registration down.
        QTest::newRow("同步 lowers the bundle's registrations")
            << upd << QJsonObject { { "_id", "7" }, { "num", "2" }, { "isSyncZgy", true } } << "manager" << false;
        // The cutter's right to change bundles does not carry over to registrations under the
        // lock.
        QTest::newRow("同步 lowers them, cutter")
            << upd << QJsonObject { { "_id", "7" }, { "num", "2" }, { "isSyncZgy", true } } << "cutter" << false;
        // The pieces stay at 30, but a loss of 15 leaves 15, which is below the 20 registered.
        QTest::newRow("同步 after more loss lowers them")
            << upd << QJsonObject { { "_id", "7" }, { "loss", 15 }, { "isSyncZgy", true } } << "admin" << false;
        // Bundle 8 has no live registration of its own. Without its 20 pieces the order has 30
        // cut, fewer than the 40 registered for 钉扣.
        QTest::newRow("removal with 同步 lowers the whole-order one")
            << rem << QJsonObject { { "_id", "8" }, { "isSyncZgy", true } } << "manager" << false;
        QTest::newRow("rename carrying registrations")
            << ren << QJsonObject { { "_id", "O" }, { "oldZgyName", "锁边" }, { "newZgyName", "包边" } } << "manager"
            << false;
        QTest::newRow("rename carrying whole-order registrations")
            << ren << QJsonObject { { "_id", "O" }, { "oldZgyName", "钉扣" }, { "newZgyName", "钉纽扣" } } << "admin"
            << false;
        // 打包 has its only registration in the bin. The rename would rewrite that one too, so it is
        // refused like a live one.
        QTest::newRow("rename carrying registrations in the bin")
            << ren << QJsonObject { { "_id", "O" }, { "oldZgyName", "打包" }, { "newZgyName", "包装" } } << "admin"
            << false;
        QTest::newRow("correction") << QStringLiteral("/admin/updatezgy")
                                    << QJsonObject { { "_id", "R" }, { "num", "10" }, { "updatereason", "x" } }
                                    << "admin" << false;
        // Nothing registered changes.
        QTest::newRow("同步 with room to spare")
            << upd << QJsonObject { { "_id", "7" }, { "num", "25" }, { "isSyncZgy", true } } << "manager" << true;
        // The 20 registered pieces stay although the bundle now has 2. Without 同步 such an excess
        // is accepted, as no registration is written.
        QTest::newRow("fewer pieces without 同步")
            << upd << QJsonObject { { "_id", "7" }, { "num", "2" }, { "isSyncZgy", false } } << "cutter" << true;
        // 钉扣 keeps its 40 pieces with 30 left cut, again because nothing asks for the
        // registrations to follow.
        QTest::newRow("removal without 同步")
            << rem << QJsonObject { { "_id", "8" }, { "isSyncZgy", false } } << "manager" << true;
        // 整烫 is the one process of the order without a registration, so only the order's own list
        // of processes changes.
        QTest::newRow("rename of a process nobody registered")
            << ren << QJsonObject { { "_id", "O" }, { "oldZgyName", "整烫" }, { "newZgyName", "熨烫" } } << "manager"
            << true;
    }
    void registrationLock()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, who);
        QFETCH(bool, accepted);
        const QMap<QString, QString> ids { { "7", bundle7 }, { "8", bundle8 }, { "O", order }, { "R", onBundle } };
        // A key missing from the map becomes an empty id, so a new key in the rows needs an entry
        // above.
        body.insert("_id", ids.value(body.value("_id").toString()));
        exec(QStringLiteral("UPDATE orders SET lockregister = 1 WHERE _id = ?"), { order });
        // Read after the lock is set and before the request, so the comparisons below cover the
        // request alone.
        const QString registrationsBefore = registrations();
        const QString namesBefore = processNames();
        const QString before = state();

        const QJsonObject reply = post(path, body, who);
        if (accepted) {
            QVERIFY2(status(reply) == 1, qPrintable(reply.value("message").toString()));
            // The status alone would not show that the change was made, so it is read back; the
            // names before the request are needed to work out a rename.
            const QString wrong = notLanded(path, body, namesBefore);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            // Holds for the accepted rows too: with 25 pieces and 同步 the 20 registered still fit,
            // and not even their date of change may move.
            QCOMPARE(registrations(), registrationsBefore);
        } else {
            QCOMPARE(status(reply), 0);
            // Both bundle routes share the last text, since under this lock alone they are refused
            // only for their 同步.
            QCOMPARE(reply.value("message").toString(),
                path == QLatin1String("/admin/renameordergy")   ? kRenameLocked
                    : path == QLatin1String("/admin/updatezgy") ? kCorrectionLocked
                                                                : kSyncLocked);
            QCOMPARE(state(), before);
        }
    }

    // A locked cutting takes more loss on a bundle, within its pieces, and
    // nothing else, from every member with the cutting right; 同步 then
    // lowers what the bundle no longer holds, unless registration is locked
    // too.
    void cuttingLock_data()
    {
        // Each row lists only what differs from the stored bundle; cuttingLock() lays it over the
        // complete form. The two last columns are checked after refusals as well, where they hold
        // the starting values of 2 lost and 20 registered.
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("registrationLocked");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::addColumn<double>("loss"); // stored afterwards
        QTest::addColumn<qint64>("registered"); // 锁边 on the bundle afterwards
        // Bundle 7 holds 30 pieces with 2 lost, 20 of them registered.
        QTest::newRow("more loss") << QJsonObject { { "loss", 3 } } << "manager" << false << QString() << 3.0 << 20LL;
        // The loss is sent as text here and as a number in the other rows; both forms have to be
        // read as the same value.
        QTest::newRow("more loss, cutter")
            << QJsonObject { { "loss", "4" } } << "cutter" << false << QString() << 4.0 << 20LL;
        // Sending the sequence that is already stored changes nothing, so the lock lets it pass.
        // The loss need not be whole either.
        QTest::newRow("more loss, its stored sequence sent")
            << QJsonObject { { "loss", 2.5 }, { "sequence", "S7" } } << "admin" << false << QString() << 2.5 << 20LL;
        // 30 pieces less 12 lost leave 18, so the registration of 20 comes down to 18. The cutting
        // lock does not stand in the way of that.
        QTest::newRow("more loss with 同步")
            << QJsonObject { { "loss", 12 }, { "isSyncZgy", true } } << "admin" << false << QString() << 12.0 << 18LL;
        // The same request as above. As the registration may not be lowered, the loss is not
        // stored either: the request is refused as a whole.
        QTest::newRow("more loss with 同步, registration locked")
            << QJsonObject { { "loss", 12 }, { "isSyncZgy", true } } << "admin" << true << kSyncLocked << 2.0 << 20LL;
        // The loss has to stay below the 30 pieces. This is more loss, so the lock does not refuse
        // it, and the message is the ordinary one about the amount.
        QTest::newRow("loss up to the pieces") << QJsonObject { { "loss", 30 } } << "admin" << false
                                               << QStringLiteral("损耗不能大于或等于裁床数量") << 2.0 << 20LL;
        // An edit that changes nothing is refused too: under this lock the loss must really grow.
        QTest::newRow("loss as stored") << QJsonObject {} << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        QTest::newRow("less loss") << QJsonObject { { "loss", 1 } } << "admin" << false << kCuttingLocked << 2.0
                                   << 20LL;
        // From here on the loss grows as it may, and one further field changes with it. That field
        // alone must be enough to refuse the whole edit.
        QTest::newRow("more loss and fewer pieces")
            << QJsonObject { { "loss", 3 }, { "num", "29" } } << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        QTest::newRow("more loss and another size")
            << QJsonObject { { "loss", 3 }, { "size", "XL" } } << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        QTest::newRow("more loss and another number")
            << QJsonObject { { "loss", 3 }, { "bundle", "9" } } << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        QTest::newRow("more loss and another bed")
            << QJsonObject { { "loss", 3 }, { "batch", "2" } } << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        QTest::newRow("more loss and another sequence")
            << QJsonObject { { "loss", 3 }, { "sequence", "S8" } } << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        QTest::newRow("more loss and a remark")
            << QJsonObject { { "loss", 3 }, { "des", "补" } } << "admin" << false << kCuttingLocked << 2.0 << 20LL;
        // "lockorder" is no field of the form: cuttingLock() takes it out of the changes and sets
        // the order lock with it. That lock refuses even the loss that the cutting lock lets
        // through.
        QTest::newRow("more loss, order locked") << QJsonObject { { "loss", 3 }, { "lockorder", true } } << "admin"
                                                 << false << kOrderLockedBundle << 2.0 << 20LL;
    }
    void cuttingLock()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, who);
        QFETCH(bool, registrationLocked);
        QFETCH(QString, refusal);
        QFETCH(double, loss);
        QFETCH(qint64, registered);
        // Sets the bundle from which the rows count, before editAsStored() reads it, so that the
        // form carries a loss of 2.
        exec(QStringLiteral("UPDATE bundles SET loss = 2, sequence = 'S7' WHERE _id = ?"), { bundle7 });
        // take() also removes the key, which keeps it out of the request body.
        const bool orderLocked = changes.take("lockorder").toBool();
        exec(QStringLiteral("UPDATE orders SET lockcutting = 1, lockregister = ?, lockorder = ? WHERE _id = ?"),
            { registrationLocked ? 1 : 0, orderLocked ? 1 : 0, order });
        QJsonObject body = editAsStored();
        // insert() replaces a field the form already has, so the row's value wins over the stored
        // one.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            body.insert(it.key(), it.value());
        const QString before = state();

        const QJsonObject reply = post(QStringLiteral("/admin/updatecutting"), body, who);
        if (refusal.isEmpty()) {
            QVERIFY2(status(reply) == 1, qPrintable(reply.value("message").toString()));
        } else {
            QCOMPARE(status(reply), 0);
            QCOMPARE(reply.value("message").toString(), refusal);
            QCOMPARE(state(), before);
        }
        // scalar() reads whole numbers, so the loss is compared in tenths: 2.5 is stored as 2.5
        // and compared as 25.
        QCOMPARE(
            scalar(QStringLiteral("SELECT loss * 10 FROM bundles WHERE _id = ?"), { bundle7 }), qRound64(loss * 10));
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { onBundle }), registered);
        // These three stay as they were in accepted rows too, since more loss is the only change
        // that gets through.
        QCOMPARE(text(QStringLiteral("SELECT sequence || ' ' || num || ' ' || size FROM bundles WHERE _id = ?"),
                     { bundle7 }),
            QStringLiteral("S7 30 M"));
        // Removing a bundle of a locked cutting stays refused, 同步 or not;
        // 同步 lowering the whole-order registration names a registration
        // lock too.
        for (const bool sync : { false, true }) {
            // Sent after the edit, on the same locked order. Without bundle 7 only 20 pieces stay
            // cut, fewer than the 40 of 钉扣, so with 同步 the registration lock holds as well.
            const QJsonObject removal
                = post(QStringLiteral("/admin/removecutting"), { { "_id", bundle7 }, { "isSyncZgy", sync } }, who);
            // No row sets the order lock together with the registration lock, so these three texts
            // cover the combinations that occur. Without 同步 the registration lock goes unnamed
            // even when it is set.
            QCOMPARE(removal.value("message").toString(),
                orderLocked                      ? kBothLockedRemoval
                    : sync && registrationLocked ? kCuttingAndSyncLockedRemoval
                                                 : kCuttingLockedRemoval);
        }
        // The texts above say only what was answered; this shows that neither attempt put the
        // bundle in the bin.
        QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM bundles WHERE _id = ?"), { bundle7 }), 0);
    }

    // Removing an order locked for registration, or deleting it for good
    // from the bin, would take its submitted registrations (and their pay)
    // with it: refused while any is live, whoever asks; without live ones
    // the order goes as any other.
    void registrationLockKeepsTheOrder_data()
    {
        // The rows go through both routes with the lock and the live registrations varied, so that
        // an accepted row differs from a refused one in just one of the two.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("live"); // the order holds live registrations
        QTest::addColumn<bool>("accepted");
        const QString rem = QStringLiteral("/admin/removeorder");
        const QString hard = QStringLiteral("/admin/harddeleteorder");
        QTest::newRow("removal") << rem << "manager" << true << true << false;
        QTest::newRow("removal, super administrator") << rem << "admin" << true << true << false;
        QTest::newRow("deletion for good") << hard << "manager" << true << true << false;
        QTest::newRow("deletion for good, super administrator") << hard << "admin" << true << true << false;
        // The lock is still set here. It protects submitted registrations, and those in the bin do
        // not count for this, unlike for a process rename.
        QTest::newRow("removal, only binned registrations") << rem << "manager" << true << false << true;
        QTest::newRow("deletion for good, only binned registrations") << hard << "manager" << true << false << true;
        QTest::newRow("removal, not locked") << rem << "manager" << false << true << true;
        QTest::newRow("deletion for good, not locked") << hard << "manager" << false << true << true;
    }
    void registrationLockKeepsTheOrder()
    {
        QFETCH(QString, path);
        QFETCH(QString, who);
        QFETCH(bool, locked);
        QFETCH(bool, live);
        QFETCH(bool, accepted);
        const bool forGood = path.endsWith(QLatin1String("harddeleteorder"));
        // Deletion for good starts from an order that is already in the bin, so the column is set
        // beforehand for that route and cleared for the other.
        exec(QStringLiteral("UPDATE orders SET lockregister = ?, deleted = ? WHERE _id = ?"),
            { locked ? 1 : 0, forGood ? 1 : 0, order });
        if (!live)
            exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE mainid = ?"), { order });
        // Taken after the setup, so that registrations binned by the lines above are not mistaken
        // for a change of the request.
        const QString before = state();

        const QJsonObject reply = post(path, { { "_id", order } }, who);
        // MAX() without grouping gives one row even when the order is gone, with NULL in it, which
        // COALESCE turns into -1. So -1 means deleted for good, 1 in the bin and 0 live.
        const qint64 orderDeleted
            = scalar(QStringLiteral("SELECT COALESCE(MAX(deleted), -1) FROM orders WHERE _id = ?"), { order });
        if (accepted) {
            QVERIFY2(status(reply) == 1, qPrintable(reply.value("message").toString()));
            QCOMPARE(orderDeleted, forGood ? -1LL : 1LL);
        } else {
            QCOMPARE(status(reply), 0);
            QCOMPARE(reply.value("message").toString(), forGood ? kDeletionLocked : kOrderRemovalLocked);
            // A refused order stays where it was: still in the bin for the deletion, still live
            // for the removal.
            QCOMPARE(orderDeleted, forGood ? 1LL : 0LL);
            QCOMPARE(state(), before);
        }
    }

    // A refusal names every lock that holds, the action it refuses, and
    // what lifts it: only the super administrator unlocks, and an order in
    // the bin takes no lock change, so it goes back out of the bin first.
    void refusalNamesLockActionAndWayOn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QStringList>("locks"); // columns set on the order
        QTest::addColumn<QString>("refusal");
        // Bodies that several rows share, again with keys for the stored ids. The edit to 29
        // pieces stays above the 20 registered and sends no 同步, so the registration lock has no
        // part in it.
        const QJsonObject theOrder { { "_id", "O" } };
        const QJsonObject edit { { "_id", "7" }, { "num", "29" } };
        const QJsonObject removal { { "_id", "7" }, { "isSyncZgy", false } };
        const QJsonObject correction { { "_id", "R" }, { "num", "10" }, { "updatereason", "x" } };
        const QJsonObject rename { { "_id", "O" }, { "oldZgyName", "锁边" }, { "newZgyName", "包边" } };
        // Column names of the orders table, set to 1 by the test body. Within this function the
        // name hides the member that holds the order's id.
        const QStringList order { "lockorder" };
        const QStringList cutting { "lockcutting" };
        const QStringList registration { "lockregister" };
        QTest::newRow("order removal, registration lock")
            << "/admin/removeorder" << theOrder << registration
            << "该订单已锁定登记，不能删除订单：订单有已提交的登记。超级管理员解锁登记后才能删除订单";
        // "deleted" is no lock, but it is a column set the same way, and it puts the order in the
        // bin before the request.
        QTest::newRow("deletion for good from the bin, registration lock")
            << "/admin/harddeleteorder" << theOrder << QStringList { "lockregister", "deleted" }
            << "该订单已锁定登记，不能彻底删除订单：订单有已提交的登记。回收站中的订单不能解锁，请先恢复订单，"
               "由超级管理员解锁登记后再删除订单，然后才能彻底删除";
        QTest::newRow("order removal, order lock")
            << "/admin/removeorder" << theOrder << order
            << "该订单已锁定订单，不能删除订单。超级管理员解锁订单后才能删除订单";
        QTest::newRow("completion, order lock")
            << "/admin/setordercompleted" << theOrder << order
            << "该订单已锁定订单，不能设为已完成。超级管理员解锁订单后才能设为已完成";
        QTest::newRow("order edit, order lock")
            << "/admin/updateorder" << QJsonObject { { "_id", "O" }, { "style", "衬衫" } } << order
            << "该订单已锁定订单，不能修改订单。超级管理员解锁订单后才能修改订单";
        QTest::newRow("process rename, order lock")
            << "/admin/renameordergy" << rename << order
            << "该订单已锁定订单，不能修改工序名称。超级管理员解锁订单后才能修改工序名称";
        QTest::newRow("process rename, registration lock")
            << "/admin/renameordergy" << rename << registration
            << "该订单已锁定登记，不能修改工序名称：该工序已有登记。超级管理员解锁登记后才能修改工序名称";
        QTest::newRow("bundle edit, order lock only") << "/admin/updatecutting" << edit << order
                                                      << "该订单已锁定订单，不能修改扎。超级管理员解锁订单后才能修改扎";
        QTest::newRow("bundle edit, cutting lock")
            << "/admin/updatecutting" << edit << cutting
            << "该订单已锁定裁床，不能修改扎：锁定裁床后只能增加损耗。超级管理员解锁裁床后才能修改扎";
        // 2 pieces against 20 registered, with 同步: the edit itself would pass, and the text speaks
        // only of the registrations.
        QTest::newRow("bundle edit with 同步, registration lock")
            << "/admin/updatecutting" << QJsonObject { { "_id", "7" }, { "num", "2" }, { "isSyncZgy", true } }
            << registration
            << "该订单已锁定登记，不能同步修改已提交的登记。超级管理员解锁登记后才能同步修改已提交的登记";
        QTest::newRow("bundle removal, order lock only")
            << "/admin/removecutting" << removal << order
            << "该订单已锁定订单，不能删除扎。超级管理员解锁订单后才能删除扎";
        // The locks are named in a fixed order, the order lock before the cutting lock, and so is
        // what lifts them.
        QTest::newRow("bundle removal, order and cutting locks")
            << "/admin/removecutting" << removal << QStringList { "lockorder", "lockcutting" }
            << "该订单已锁定订单并锁定裁床，不能删除扎。超级管理员解锁订单、解锁裁床后才能删除扎";
        // The new bundle is an empty object. The refusal expected is still the lock's, not one
        // about its fields.
        QTest::newRow("new bundles, cutting lock")
            << "/admin/addcutting" << QJsonObject { { "mainid", "O" }, { "data", QJsonArray { QJsonObject() } } }
            << cutting << "该订单已锁定裁床，不能添加扎。超级管理员解锁裁床后才能添加扎";
        QTest::newRow("correction, order lock") << "/admin/updatezgy" << correction << order
                                                << "该订单已锁定订单，不能修改登记。超级管理员解锁订单后才能修改登记";
        QTest::newRow("correction, registration lock")
            << "/admin/updatezgy" << correction << registration
            << "该订单已锁定登记，不能修改登记。超级管理员解锁登记后才能修改登记";
        QTest::newRow("registration removal, both locks")
            << "/admin/removezgy" << QJsonObject { { "_id", "R" } } << QStringList { "lockorder", "lockregister" }
            << "该订单已锁定订单并锁定登记，不能删除登记。超级管理员解锁订单、解锁登记后才能删除登记";
        // B is the registration of 打包, the only one that is in the bin and can be asked back.
        QTest::newRow("registration restore, registration lock")
            << "/admin/restorezgy" << QJsonObject { { "_id", "B" } } << registration
            << "该订单已锁定登记，不能恢复登记。超级管理员解锁登记后才能恢复登记";
        // A pause counts like a lock here, with its own words for what lifts it. This route's
        // refusal opens with the order's number, which is why the test body stores NO-1.
        QTest::newRow("cutting work, paused")
            << "/admin/addzgymain" << QJsonObject { { "mainid", "O" } } << QStringList { "stopregister" }
            << "订单NO-1已暂停登记，不能登记。超级管理员恢复登记后才能登记";
        QTest::newRow("cutting work, order lock and paused")
            << "/admin/addzgymain" << QJsonObject { { "mainid", "O" } } << QStringList { "lockorder", "stopregister" }
            << "订单NO-1已锁定订单并暂停登记，不能登记。超级管理员解锁订单、恢复登记后才能登记";
    }
    void refusalNamesLockActionAndWayOn()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, locks);
        QFETCH(QString, refusal);
        const QMap<QString, QString> ids { { "7", bundle7 }, { "O", order }, { "R", onBundle }, { "B", binned } };
        // Most routes name the stored thing in "_id", while new bundles and cutting work name the
        // order in "mainid".
        for (const QString &key : { QStringLiteral("_id"), QStringLiteral("mainid") })
            if (body.contains(key))
                body.insert(key, ids.value(body.value(key).toString()));
        exec(QStringLiteral("UPDATE orders SET id = 'NO-1' WHERE _id = ?"), { order });
        // A column name cannot be bound as a value, so it is put into the SQL text; the names come
        // from the rows above and nowhere else.
        for (const QString &column : locks)
            exec(QStringLiteral("UPDATE orders SET %1 = 1 WHERE _id = ?").arg(column), { order });
        const QString before = state();

        const QJsonObject reply = post(path, body, QStringLiteral("admin"));
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value("message").toString(), refusal);
        QCOMPARE(state(), before);
    }

    // With every lock set, a refusal names each lock that holds for the
    // request, with what lifts it, in one text: lifting those (the others
    // left set) leaves no lock refusal behind.
    void everyLockThatHoldsIsNamed_data()
    {
        // Here all locks are set for each row, and "holding" lists those that the refusal has to
        // name. A lock that is set but does not apply to the request must stay out of the text.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body"); // "asStored": bundle 7's edit as the form sends it
        QTest::addColumn<QStringList>("holding");
        QTest::addColumn<QString>("refusal");
        const QStringList order { "lockorder" };
        const QStringList orderCutting { "lockorder", "lockcutting" };
        const QStringList orderRegistration { "lockorder", "lockregister" };
        const QStringList orderCuttingRegistration { "lockorder", "lockcutting", "lockregister" };
        // The cutting lock is set too, but it has no say in removing an order, so neither the text
        // nor the list has it.
        QTest::newRow("order removal") << "/admin/removeorder" << QJsonObject { { "_id", "O" } } << orderRegistration
                                       << "该订单已锁定订单并锁定登记，不能删除订单：订单有已提交的登记。超级管理员解锁"
                                          "订单、解锁登记后才能删除订单";
        QTest::newRow("completion") << "/admin/setordercompleted" << QJsonObject { { "_id", "O" } } << order
                                    << "该订单已锁定订单，不能设为已完成。超级管理员解锁订单后才能设为已完成";
        QTest::newRow("order edit") << "/admin/updateorder" << QJsonObject { { "_id", "O" }, { "style", "衬衫" } }
                                    << order << "该订单已锁定订单，不能修改订单。超级管理员解锁订单后才能修改订单";
        // 锁边 has a registration, which brings in the registration lock; the next row renames a
        // process without one, and only the order lock is left.
        QTest::newRow("rename of a registered process")
            << "/admin/renameordergy"
            << QJsonObject { { "_id", "O" }, { "oldZgyName", "锁边" }, { "newZgyName", "包边" } } << orderRegistration
            << "该订单已锁定订单并锁定登记，不能修改工序名称：该工序已有登记。超级管理员解锁订单、解锁登记后才能"
               "修改工序名称";
        QTest::newRow("rename of a process nobody registered")
            << "/admin/renameordergy"
            << QJsonObject { { "_id", "O" }, { "oldZgyName", "整烫" }, { "newZgyName", "熨烫" } } << order
            << "该订单已锁定订单，不能修改工序名称。超级管理员解锁订单后才能修改工序名称";
        // All three apply: the order and cutting locks refuse the edit, the registration lock the
        // 同步 from 20 down to 2. The text joins the first two in one clause and gives the third its
        // own.
        QTest::newRow("bundle edit, fewer pieces with 同步")
            << "/admin/updatecutting" << QJsonObject { { "_id", "7" }, { "num", "2" }, { "isSyncZgy", true } }
            << orderCuttingRegistration
            << "该订单已锁定订单并锁定裁床，不能修改扎：锁定裁床后只能增加损耗；已锁定登记，不能同步修改已提交的登记。"
               "超级管理员解锁订单、解锁裁床后才能修改扎，解锁登记后才能同步修改已提交的登记";
        QTest::newRow("bundle edit, fewer pieces")
            << "/admin/updatecutting" << QJsonObject { { "_id", "7" }, { "num", "29" } } << orderCutting
            << "该订单已锁定订单并锁定裁床，不能修改扎：锁定裁床后只能增加损耗。超级管理员解锁订单、解锁裁床后才能修改"
               "扎";
        // More loss is what the cutting lock allows, so it is not named although it is set. The
        // loss of 15 leaves 15 of 30 pieces, below the 20 registered, so the registration lock is.
        QTest::newRow("bundle edit, more loss with 同步")
            << "/admin/updatecutting" << QJsonObject { { "asStored", true }, { "loss", 15 }, { "isSyncZgy", true } }
            << orderRegistration
            << "该订单已锁定订单，不能修改扎；已锁定登记，不能同步修改已提交的登记。超级管理员解锁订单后才能修改扎，"
               "解锁登记后才能同步修改已提交的登记";
        QTest::newRow("bundle edit, more loss")
            << "/admin/updatecutting" << QJsonObject { { "asStored", true }, { "loss", 15 } } << order
            << "该订单已锁定订单，不能修改扎。超级管理员解锁订单后才能修改扎";
        // Bundle 8 leaves 30 pieces cut against the 40 of 钉扣, so 同步 would have to lower a
        // registration; in the next row, without 同步, the registration lock drops out.
        QTest::newRow("bundle removal with 同步")
            << "/admin/removecutting" << QJsonObject { { "_id", "8" }, { "isSyncZgy", true } }
            << orderCuttingRegistration
            << "该订单已锁定订单并锁定裁床，不能删除扎；已锁定登记，不能同步修改已提交的登记。"
               "超级管理员解锁订单、解锁裁床后才能删除扎，解锁登记后才能同步修改已提交的登记";
        QTest::newRow("bundle removal")
            << "/admin/removecutting" << QJsonObject { { "_id", "8" }, { "isSyncZgy", false } } << orderCutting
            << "该订单已锁定订单并锁定裁床，不能删除扎。超级管理员解锁订单、解锁裁床后才能删除扎";
        QTest::newRow("new bundles")
            << "/admin/addcutting" << QJsonObject { { "mainid", "O" }, { "data", QJsonArray { QJsonObject() } } }
            << orderCutting << "该订单已锁定订单并锁定裁床，不能添加扎。超级管理员解锁订单、解锁裁床后才能添加扎";
        QTest::newRow("correction")
            << "/admin/updatezgy" << QJsonObject { { "_id", "R" }, { "num", "10" }, { "updatereason", "x" } }
            << orderRegistration
            << "该订单已锁定订单并锁定登记，不能修改登记。超级管理员解锁订单、解锁登记后才能修改登记";
        QTest::newRow("registration removal")
            << "/admin/removezgy" << QJsonObject { { "_id", "R" } } << orderRegistration
            << "该订单已锁定订单并锁定登记，不能删除登记。超级管理员解锁订单、解锁登记后才能删除登记";
        QTest::newRow("registration restore")
            << "/admin/restorezgy" << QJsonObject { { "_id", "B" } } << orderRegistration
            << "该订单已锁定订单并锁定登记，不能恢复登记。超级管理员解锁订单、解锁登记后才能恢复登记";
        // With three to name, the first two are separated by 、 and the last is joined with 并.
        // Lifting is listed in the same order, the pause last.
        QTest::newRow("cutting work")
            << "/admin/addzgymain" << QJsonObject { { "mainid", "O" } }
            << QStringList { "lockorder", "lockregister", "stopregister" }
            << "订单NO-1已锁定订单、锁定登记并暂停登记，不能登记。超级管理员解锁订单、解锁登记、恢复登记后才能登记";
    }
    void everyLockThatHoldsIsNamed()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, holding);
        QFETCH(QString, refusal);
        // "asStored" is a mark for this function only, and take() keeps it out of the request.
        if (body.take("asStored").toBool()) {
            // Copied first, because the next line replaces the body. Without the complete form the
            // row would not show that the loss alone differs.
            const QJsonObject changes = body;
            body = editAsStored();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                body.insert(it.key(), it.value());
        }
        const QMap<QString, QString> ids { { "7", bundle7 }, { "8", bundle8 }, { "O", order }, { "R", onBundle },
            { "B", binned } };
        // The second argument of value() keeps an id that is no key: editAsStored() has already
        // put the real ids in both fields, and a lookup without it would empty them.
        for (const QString &key : { QStringLiteral("_id"), QStringLiteral("mainid") })
            if (body.contains(key))
                body.insert(key, ids.value(body.value(key).toString(), body.value(key).toString()));
        // Sets the three locks and the pause together, and the number that the refusal of cutting
        // work quotes.
        exec(QStringLiteral("UPDATE orders SET id = 'NO-1', lockorder = 1, lockcutting = 1, lockregister = 1,"
                            " stopregister = 1 WHERE _id = ?"),
            { order });
        const QString before = state();

        const QJsonObject reply = post(path, body, QStringLiteral("admin"));
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value("message").toString(), refusal);
        QCOMPARE(state(), before);

        // The same request once the named locks are lifted: no lock of the
        // others refuses it.
        for (const QString &column : holding)
            exec(QStringLiteral("UPDATE orders SET %1 = 0 WHERE _id = ?").arg(column), { order });
        // The status is not checked, as some of these requests may still be refused for another
        // reason, such as the empty new bundle. Only the words that tell of a lock or a pause must
        // be gone.
        const QString again = post(path, body, QStringLiteral("admin")).value("message").toString();
        QVERIFY2(
            !again.contains(QStringLiteral("已锁定")) && !again.contains(QStringLiteral("已暂停")), qPrintable(again));
    }

    // On an order with every lock set and every registration settled, the
    // first refusal names each lock that holds, the registration lock
    // included; lifting exactly those leaves the settlement's refusal, and
    // once the settlement is cancelled the request passes.
    void settledOrderNamesEveryLockFirst_data()
    {
        // Each row holds two refusals for the same request: the one while the locks are set, and
        // the one that comes when only the settlement is left.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body"); // "asStored": bundle 7's edit as the form sends it
        QTest::addColumn<QStringList>("holding");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("settledRefusal");
        const QStringList orderRegistration { "lockorder", "lockregister" };
        const QStringList orderCuttingRegistration { "lockorder", "lockcutting", "lockregister" };
        // The shared end of the refusals for bundle changes with 同步; what stands before it says
        // which registration is settled.
        const QString unsettleFirst = QStringLiteral("，不能同步减少，请先取消结算或选择不同步登记");
        QTest::newRow("bundle edit, fewer pieces with 同步")
            << "/admin/updatecutting" << QJsonObject { { "_id", "7" }, { "num", "2" }, { "isSyncZgy", true } }
            << orderCuttingRegistration
            << "该订单已锁定订单并锁定裁床，不能修改扎：锁定裁床后只能增加损耗；已锁定登记，不能同步修改已提交的登记。"
               "超级管理员解锁订单、解锁裁床后才能修改扎，解锁登记后才能同步修改已提交的登记"
            << QStringLiteral("第7扎的工序“锁边”有已结算的登记") + unsettleFirst;
        // Sent as the complete form, so that once the order and registration locks are lifted the
        // cutting lock, which stays set, lets the larger loss through.
        QTest::newRow("bundle edit, more loss with 同步")
            << "/admin/updatecutting" << QJsonObject { { "asStored", true }, { "loss", 15 }, { "isSyncZgy", true } }
            << orderRegistration
            << "该订单已锁定订单，不能修改扎；已锁定登记，不能同步修改已提交的登记。超级管理员解锁订单后才能修改扎，"
               "解锁登记后才能同步修改已提交的登记"
            << QStringLiteral("第7扎的工序“锁边”有已结算的登记") + unsettleFirst;
        // Bundle 8 has no live registration of its own, so the settled one that stands in the way
        // is 钉扣 on the whole order, and the text names the 整单登记 instead of a bundle.
        QTest::newRow("bundle removal with 同步")
            << "/admin/removecutting" << QJsonObject { { "_id", "8" }, { "isSyncZgy", true } }
            << orderCuttingRegistration
            << "该订单已锁定订单并锁定裁床，不能删除扎；已锁定登记，不能同步修改已提交的登记。"
               "超级管理员解锁订单、解锁裁床后才能删除扎，解锁登记后才能同步修改已提交的登记"
            << QStringLiteral("整单登记中有已结算的记录") + unsettleFirst;
        // The price sent is the one stored, 0.5, so the pieces, from 20 down to 10, are what the
        // correction changes.
        QTest::newRow("correction")
            << "/admin/updatezgy"
            << QJsonObject { { "_id", "R" }, { "num", "10" }, { "price", "0.5" }, { "updatereason", "x" } }
            << orderRegistration
            << "该订单已锁定订单并锁定登记，不能修改登记。超级管理员解锁订单、解锁登记后才能修改登记"
            << "该登记已结算，不能修改";
        // R and W are the two live registrations, one on a bundle and one on the whole order. The
        // batch gives the same refusals as a single correction.
        QTest::newRow("batch correction")
            << "/admin/batchupdatezgy"
            << QJsonObject { { "ids", QJsonArray { "R", "W" } }, { "desc", "返工" }, { "updatereason", "x" } }
            << orderRegistration
            << "该订单已锁定订单并锁定登记，不能修改登记。超级管理员解锁订单、解锁登记后才能修改登记"
            << "该登记已结算，不能修改";
        QTest::newRow("registration removal")
            << "/admin/removezgy" << QJsonObject { { "_id", "R" } } << orderRegistration
            << "该订单已锁定订单并锁定登记，不能删除登记。超级管理员解锁订单、解锁登记后才能删除登记"
            << "该登记已结算，不能删除";
    }
    void settledOrderNamesEveryLockFirst()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, holding);
        QFETCH(QString, refusal);
        QFETCH(QString, settledRefusal);
        if (body.take("asStored").toBool()) {
            const QJsonObject changes = body;
            body = editAsStored();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                body.insert(it.key(), it.value());
        }
        const QMap<QString, QString> ids { { "7", bundle7 }, { "8", bundle8 }, { "R", onBundle }, { "W", wholeOrder } };
        // As above, an id that editAsStored() has filled in is no key and is kept as it is.
        if (body.contains("_id"))
            body.insert("_id", ids.value(body.value("_id").toString(), body.value("_id").toString()));
        // The batch carries its keys in an array, which has to be rebuilt: toArray() gives a copy,
        // and changing that would leave the body as it was.
        if (body.contains("ids")) {
            QJsonArray list;
            for (const QJsonValue &v : body.value("ids").toArray())
                list.append(ids.value(v.toString()));
            body.insert("ids", list);
        }
        exec(QStringLiteral("UPDATE orders SET lockorder = 1, lockcutting = 1, lockregister = 1,"
                            " stopregister = 1 WHERE _id = ?"),
            { order });
        // Settles the registrations only after the locks are set up, by SQL. All of the order's
        // are settled, so whichever one the request reaches is.
        exec(QStringLiteral("UPDATE registrations SET settled = 1 WHERE mainid = ?"), { order });
        const QString before = state();

        QJsonObject reply = post(path, body, QStringLiteral("admin"));
        QCOMPARE(status(reply), 0);
        // The settlement would refuse this request as well, but it must not be mentioned while a
        // lock holds.
        QCOMPARE(reply.value("message").toString(), refusal);
        QCOMPARE(state(), before);

        // Exactly the named locks lifted, the pause left set: the settlement
        // refuses, no lock.
        for (const QString &column : holding)
            exec(QStringLiteral("UPDATE orders SET %1 = 0 WHERE _id = ?").arg(column), { order });
        // The body is the same throughout, so a different answer can only come from what was
        // lifted in between.
        reply = post(path, body, QStringLiteral("admin"));
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value("message").toString(), settledRefusal);
        QCOMPARE(state(), before);

        // The settlement cancelled: nothing else holds it back.
        exec(QStringLiteral("UPDATE registrations SET settled = 0 WHERE mainid = ?"), { order });
        reply = post(path, body, QStringLiteral("admin"));
        // The pause is still set, and the cutting lock too where the row does not list it, which
        // shows that neither applied to the request.
        QVERIFY2(status(reply) == 1, qPrintable(reply.value("message").toString()));
    }

    // A bundle removal with 同步 says whether it changed any registration:
    // on an order locked for registration it passes only when none has to.
    void removalWithSyncSaysWhatChanged_data()
    {
        // The rows vary the pieces of 钉扣 around the 30 that stay cut. A locked order with more
        // than that is refused, and registrationLock() covers it.
        QTest::addColumn<bool>("registrationLocked");
        QTest::addColumn<int>("pieces"); // 钉扣's pieces before; 30 stay cut without bundle 8
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("after"); // 钉扣's pieces afterwards
        const QString none = QStringLiteral("已删除 第8扎，整单登记都未超过订单总裁数，登记没有改动");
        QTest::newRow("locked, nothing over") << true << 10 << none << 10;
        // 30 registered against 30 cut is not over, so nothing has to be lowered and the lock does
        // not refuse the removal.
        QTest::newRow("locked, at the cut left") << true << 30 << none << 30;
        QTest::newRow("not locked, nothing over") << false << 10 << none << 10;
        // 40 is over by 10 and comes down to 30. The message counts the registrations that were
        // lowered, here 1, not the pieces.
        QTest::newRow("not locked, one over")
            << false << 40 << QStringLiteral("已删除 第8扎，1条整单登记已同步减少至不超过订单总裁数") << 30;
    }
    void removalWithSyncSaysWhatChanged()
    {
        QFETCH(bool, registrationLocked);
        QFETCH(int, pieces);
        QFETCH(QString, message);
        QFETCH(int, after);
        // Written by SQL, which goes past the lock, so the amount can differ from the seeded 40 in
        // locked rows too.
        exec(QStringLiteral("UPDATE registrations SET num = ? WHERE _id = ?"), { pieces, wholeOrder });
        exec(QStringLiteral("UPDATE orders SET lockregister = ? WHERE _id = ?"), { registrationLocked ? 1 : 0, order });

        const QJsonObject reply
            = post(QStringLiteral("/admin/removecutting"), { { "_id", bundle8 }, { "isSyncZgy", true } }, "manager");
        QVERIFY2(status(reply) == 1, qPrintable(reply.value("message").toString()));
        QCOMPARE(reply.value("message").toString(), message);
        QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM bundles WHERE _id = ?"), { bundle8 }), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { wholeOrder }), qint64(after));
        // The registration on bundle 7 has nothing to do with bundle 8, so 同步 leaves its 20 pieces
        // alone.
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { onBundle }), 20);
    }

    // More loss under a cutting lock changes the loss alone: the bundle
    // keeps who recorded it. Without the lock the caller becomes its
    // operator, as for every other change.
    void lossUnderCuttingLockKeepsTheRecorder_data()
    {
        // The same edit is sent in both rows, and the lock alone decides whose name the bundle
        // carries afterwards.
        QTest::addColumn<bool>("cuttingLocked");
        QTest::addColumn<bool>("keepsRecorder");
        QTest::newRow("cutting locked") << true << true;
        QTest::newRow("not locked") << false << false;
    }
    void lossUnderCuttingLockKeepsTheRecorder()
    {
        QFETCH(bool, cuttingLocked);
        QFETCH(bool, keepsRecorder);
        // A recorder unlike the caller in both name and id; otherwise keeping and replacing would
        // look the same.
        exec(QStringLiteral("UPDATE bundles SET loss = 2, work = '王裁床', workid = 'w-1' WHERE _id = ?"), { bundle7 });
        exec(QStringLiteral("UPDATE orders SET lockcutting = ? WHERE _id = ?"), { cuttingLocked ? 1 : 0, order });
        const Caller manager = callers.value("manager");
        QJsonObject body = editAsStored();
        // One more than the 2 stored above, which is the one change the cutting lock accepts.
        body.insert("loss", 3);
        // The cutting form sends its own user as the operator.
        body.insert("work", "manager");
        // Together with the name this asks for a new operator. Under the lock it must neither
        // refuse the edit nor be stored.
        body.insert("workid", manager.userId);

        const QJsonObject reply = post(QStringLiteral("/admin/updatecutting"), body, "manager");
        QVERIFY2(status(reply) == 1, qPrintable(reply.value("message").toString()));
        // Read back as the bundle's detail shows it.
        const QJsonObject found
            = post(QStringLiteral("/admin/searchbundle"), { { "mainid", order }, { "bundle", "7" } }, "manager")
                  .value("data")
                  .toObject();
        // Goes through QVariant so that the loss is read the same whether the reply holds it as a
        // number or as text.
        QCOMPARE(found.value("loss").toVariant().toDouble(), 3.0);
        // Name and id are checked separately, so that a bundle with one person's name and
        // another's id would not pass.
        QCOMPARE(found.value("work").toString(), keepsRecorder ? QStringLiteral("王裁床") : QStringLiteral("manager"));
        QCOMPARE(found.value("workid").toString(), keepsRecorder ? QStringLiteral("w-1") : manager.userId);
    }
};

TESS_TEST_MAIN(TstStandinLocks)
#include "tst_standin_locks.moc"
