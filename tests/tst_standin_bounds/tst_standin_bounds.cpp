// What a bundle, a bed and an order may hold, whatever path changes their
// registrations, and the rights of a member with two roles: against the real
// service on a fresh demo database, every step over HTTP.

#include "standinprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace {

const QString kShirt = QStringLiteral("衬衫-2403");
const QString kJeans = QStringLiteral("牛仔裤-2405");
const char *const kPlainManagerPhone = "13800000009"; // 周跟单 of the demo
const QString kPolo = QStringLiteral("POLO衫-2407"); // the demo's order with all four locks
// Refusals for want of a role, of each extra right (named as the staff
// editor names it) and of the super administrator's lift of a lock.
const QString kDenied = QStringLiteral("你没有使用该功能的权限，请联系管理员");
const QString kNoCut = QStringLiteral("你没有编辑修改裁床的权限，请联系管理员");
const QString kNoRegister = QStringLiteral("你没有编辑修改登记的权限，请联系管理员");
const QString kNoWage = QStringLiteral("你没有查看工资管理的权限，请联系管理员");
const QString kSuperUnlocks = QStringLiteral("仅超级管理员可以解锁，请联系超级管理员");
const char *const kLocks[] = { "lockorder", "lockcutting", "lockregister", "stopregister" };

} // namespace

class TstStandinBounds : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login admin, manager, cutter, plain;

    QJsonObject post(const QString &path, const QJsonObject &body, const StandinProcess::Login &who) const
    {
        return standin->post(path, body, who.userId, who.token);
    }
    QJsonObject postArray(const QString &path, const QJsonArray &body, const StandinProcess::Login &who) const
    {
        return standinPostRaw(standin->port(), path, QJsonDocument(body).toJson(QJsonDocument::Compact),
            { { QStringLiteral("username"), who.userId }, { QStringLiteral("password"), who.token } });
    }
    static int status(const QJsonObject &reply) { return reply.value(QStringLiteral("status")).toInt(); }
    static QString message(const QJsonObject &reply) { return reply.value(QStringLiteral("message")).toString(); }

    // One value read from the service's database on a connection of its own.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const
    {
        QVariant result;
        QString name;
        {
            QSqlDatabase db = standin->readDatabase();
            name = db.connectionName();
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            if (q.exec() && q.next())
                result = q.value(0);
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }
    QString orderId(const QString &style) const
    {
        return scalar(
            QStringLiteral("SELECT _id FROM orders WHERE style = ? AND deleted = 0 ORDER BY rowid LIMIT 1"), { style })
            .toString();
    }
    QString bundleId(const QString &style, int number) const
    {
        return scalar(QStringLiteral("SELECT _id FROM bundles WHERE mainid = ? AND bundleno = ? AND deleted = 0"),
            { orderId(style), number })
            .toString();
    }
    QString workerId() const
    {
        return scalar(QStringLiteral("SELECT _id FROM users WHERE name = '钱师傅'")).toString();
    }

    // The cutting work of a bed, as the cutting form's dialog sends it.
    QJsonObject cutWork(const QString &style, const QString &bed, qint64 pieces, const QString &measure,
        const QString &price = QString()) const
    {
        return post(QStringLiteral("/admin/addzgymain"),
            { { "mainid", orderId(style) }, { "batch", bed }, { "orderid", "" }, { "style", style },
                { "work", "王裁床" }, { "workid", cutter.userId }, { "gyname", "裁床" }, { "zgyname", "裁床" },
                { "measure", measure }, { "num", QString::number(pieces) }, { "price", price }, { "sumup", "" },
                { "bundle", "全部" }, { "colour", "全部" }, { "size", "全部" } },
            cutter);
    }
    // One record of batch registration, as the batch dialog sends it.
    QJsonObject batchRecord(
        const QString &style, int bundle, const QString &process, const QString &price, qint64 pieces) const
    {
        return QJsonObject { { "mainid", orderId(style) }, { "orderid", "" }, { "style", style },
            { "zgyname", process }, { "gyname", "成品工艺" }, { "price", price }, { "wage", "" },
            { "measure", "计件方式" }, { "bundletype", "分扎登记" }, { "bundle", QString::number(bundle) },
            { "num", QString::number(pieces) }, { "colour", "" }, { "size", "" }, { "batch", "" },
            { "maincutid", bundleId(style, bundle) }, { "work", "钱师傅" }, { "workid", workerId() }, { "loss", "0" },
            { "desc", "批量登记" }, { "logo", "" }, { "pushname", "" }, { "pushid", "" } };
    }
    QString registeredOn(const QString &style, int bundle, const QString &process) const
    {
        return scalar(QStringLiteral("SELECT _id FROM registrations WHERE bundle_id = ? AND zgyname = ?"
                                     " AND deleted = 0 ORDER BY rowid DESC LIMIT 1"),
            { bundleId(style, bundle), process })
            .toString();
    }

    // Live bundles of an order above what they may hold of one process, beds
    // and the order above what they cut: each row one fault. Cutting work is
    // known by its category too, which a change of its process leaves.
    QStringList overfull(const QString &style) const
    {
        QStringList faults;
        const QString order = orderId(style);
        QString name;
        {
            QSqlDatabase db = standin->readDatabase();
            name = db.connectionName();
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "SELECT '第' || b.bundleno || '扎 ' || r.zgyname || ' ' || SUM(r.num) || '/' || (b.num - CAST(b.loss "
                "AS INTEGER))"
                " FROM registrations r JOIN bundles b ON b._id = r.bundle_id"
                " WHERE r.mainid = ? AND r.deleted = 0 AND b.deleted = 0"
                " GROUP BY r.bundle_id, TRIM(r.zgyname) HAVING SUM(r.num) > MAX(b.num - CAST(b.loss AS INTEGER))"
                " UNION ALL"
                " SELECT '床号' || r.batch || ' ' || SUM(r.num) || '/' || (SELECT COALESCE(SUM(b.num), 0) FROM bundles "
                "b"
                "   WHERE b.mainid = r.mainid AND b.deleted = 0 AND TRIM(b.batch) = TRIM(r.batch))"
                " FROM registrations r WHERE r.mainid = ? AND r.deleted = 0 AND r.bundle_id IS NULL"
                "   AND (TRIM(r.zgyname) = '裁床' OR r.gyname = '裁床')"
                " GROUP BY TRIM(r.batch) HAVING SUM(r.num) > (SELECT COALESCE(SUM(b.num), 0) FROM bundles b"
                "   WHERE b.mainid = r.mainid AND b.deleted = 0 AND TRIM(b.batch) = TRIM(r.batch))"
                " UNION ALL"
                " SELECT '订单 ' || SUM(r.num) FROM registrations r WHERE r.mainid = ? AND r.deleted = 0"
                "   AND r.bundle_id IS NULL AND (TRIM(r.zgyname) = '裁床' OR r.gyname = '裁床')"
                " HAVING SUM(r.num) > (SELECT COALESCE(SUM(num), 0) FROM bundles WHERE mainid = ? AND deleted = 0)"));
            for (int i = 0; i < 4; ++i)
                q.addBindValue(order);
            if (!q.exec())
                faults << QStringLiteral("query failed");
            while (q.next())
                faults << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return faults;
    }

private slots:
    // The rights rows share one service: they change one member only.
    static bool sharesTheService() { return qstrcmp(QTest::currentTestFunction(), "twoRoles") == 0; }

    void init()
    {
        if (standin && sharesTheService())
            return;
        standin = std::make_unique<StandinProcess>();
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        admin = standin->login();
        manager = standin->login(
            QLatin1String(StandinProcess::kManagerPhone), QLatin1String(StandinProcess::kStaffPassword));
        cutter = standin->login(
            QLatin1String(StandinProcess::kCutterPhone), QLatin1String(StandinProcess::kStaffPassword));
        plain = standin->login(QLatin1String(kPlainManagerPhone), QLatin1String(StandinProcess::kStaffPassword));
        QVERIFY(admin.ok && manager.ok && cutter.ok && plain.ok);
    }
    void cleanup()
    {
        if (!sharesTheService())
            standin.reset();
    }

    // The demo holds no bundle, bed or order above its pieces to begin with.
    void demoStartsWithinItsPieces()
    {
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
        QVERIFY2(overfull(kJeans).isEmpty(), qPrintable(overfull(kJeans).join(QStringLiteral("; "))));
    }

    // Cutting work stays cutting work: a batch correction that would make it
    // a bundle process (with no bundle, so no bound) is refused, and so is
    // raising it beyond its bed.
    void cuttingWorkKeepsItsKind()
    {
        const QJsonObject added = cutWork(kShirt, QStringLiteral("1"), 5, QStringLiteral("计件方式"), "1");
        QCOMPARE(status(added), 1);
        const QString id = added.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        const QJsonObject renamed = post(QStringLiteral("/admin/batchupdatezgy"),
            { { "ids", QJsonArray { id } }, { "zgyname", "车缝" }, { "updatereason", "x" } }, manager);
        QCOMPARE(status(renamed), 0);
        QVERIFY2(message(renamed).contains(QStringLiteral("裁床")), qPrintable(message(renamed)));
        const QJsonObject raised = post(QStringLiteral("/admin/updatezgy"),
            { { "_id", id }, { "num", "99999" }, { "price", "99999" }, { "updatereason", "x" } }, manager);
        QCOMPARE(status(raised), 0);
        QCOMPARE(
            scalar(QStringLiteral("SELECT zgyname || ' ' || num FROM registrations WHERE _id = ?"), { id }).toString(),
            QStringLiteral("裁床 5"));
        // The bed is not free to be registered in full again.
        QCOMPARE(status(cutWork(kShirt, QStringLiteral("1"), 155, QStringLiteral("月薪人员"))), 0);
        QCOMPARE(status(cutWork(kShirt, QStringLiteral("1"), 150, QStringLiteral("月薪人员"))), 1);
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
    }

    // Renaming an order's process renames its registrations: not into
    // cutting work, whose bound is its bed.
    void processRenameKeepsTheKind()
    {
        const QString id
            = scalar(QStringLiteral("SELECT _id FROM registrations WHERE zgyname = '整床裁剪'")).toString();
        QCOMPARE(status(post(QStringLiteral("/admin/batchupdatezgy"),
                     { { "ids", QJsonArray { id } }, { "zgyname", "质检" }, { "updatereason", "x" } }, manager)),
            1);
        const QJsonObject renamed = post(QStringLiteral("/admin/renameordergy"),
            { { "_id", orderId(kJeans) }, { "oldZgyName", "质检" }, { "newZgyName", "裁床" } }, manager);
        QCOMPARE(status(renamed), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT zgyname FROM registrations WHERE _id = ?"), { id }).toString(),
            QStringLiteral("质检"));
        // Without a whole-order registration the process takes the name.
        QCOMPARE(status(post(QStringLiteral("/admin/batchupdatezgy"),
                     { { "ids", QJsonArray { id } }, { "zgyname", "车缝" }, { "updatereason", "x" } }, manager)),
            1);
        QCOMPARE(status(post(QStringLiteral("/admin/renameordergy"),
                     { { "_id", orderId(kJeans) }, { "oldZgyName", "质检" }, { "newZgyName", "裁床" } }, manager)),
            1);
        QVERIFY2(overfull(kJeans).isEmpty(), qPrintable(overfull(kJeans).join(QStringLiteral("; "))));
    }

    // A whole-order registration of another process holds at most what the
    // order cut, as the bundle change's synchronisation keeps it.
    void wholeOrderRegistrationStaysWithinTheOrder()
    {
        const QString id
            = scalar(QStringLiteral("SELECT _id FROM registrations WHERE zgyname = '整床裁剪'")).toString();
        QVERIFY(!id.isEmpty());
        auto correct = [&](const char *num) {
            return status(post(QStringLiteral("/admin/updatezgy"),
                { { "_id", id }, { "num", num }, { "sumup", "120" }, { "updatereason", "x" } }, manager));
        };
        QCOMPARE(correct("231"), 0);
        QCOMPARE(correct("99999"), 0);
        QCOMPARE(correct("200"), 1);
        QCOMPARE(correct("230"), 1);
    }

    // Moving a bundle to another bed does not open the cutting pay again.
    void movingABundleKeepsCuttingPay()
    {
        QCOMPARE(status(cutWork(kJeans, QStringLiteral("1"), 120, QStringLiteral("月薪人员"))), 1);
        const QJsonObject moved = post(
            QStringLiteral("/admin/updatecutting"), { { "_id", bundleId(kJeans, 1) }, { "batch", "77" } }, cutter);
        QCOMPARE(status(moved), 0);
        QVERIFY2(message(moved).contains(QStringLiteral("床号1")), qPrintable(message(moved)));
        QCOMPARE(status(cutWork(kJeans, QStringLiteral("77"), 20, QStringLiteral("月薪人员"))), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT SUM(num) FROM registrations WHERE mainid = ? AND zgyname = '裁床'"
                                       " AND deleted = 0"),
                     { orderId(kJeans) })
                     .toLongLong(),
            120);

        // With room left on its bed the bundle moves, and the new bed holds
        // what the bundle brought, within the order's cut.
        QCOMPARE(status(cutWork(kJeans, QStringLiteral("2"), 90, QStringLiteral("月薪人员"))), 1);
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"),
                     { { "_id", bundleId(kJeans, 2) }, { "batch", "77" } }, cutter)),
            1);
        QCOMPARE(status(cutWork(kJeans, QStringLiteral("77"), 21, QStringLiteral("月薪人员"))), 0);
        QCOMPARE(status(cutWork(kJeans, QStringLiteral("77"), 20, QStringLiteral("月薪人员"))), 1);
        QCOMPARE(status(cutWork(kJeans, QStringLiteral("2"), 1, QStringLiteral("月薪人员"))), 0);
        QVERIFY2(overfull(kJeans).isEmpty(), qPrintable(overfull(kJeans).join(QStringLiteral("; "))));
    }

    // A bundle holds its pieces less its loss for each process (the loss
    // read as a whole number, as the batch dialog reads it).
    void lossBoundsWhatABundleHolds_data()
    {
        QTest::addColumn<int>("bundle");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("20 less 1, 20 pieces") << 10 << 20 << false;
        QTest::newRow("20 less 1, 19 pieces") << 10 << 19 << true;
        QTest::newRow("15 less 0.5, 15 pieces") << 5 << 15 << true;
        QTest::newRow("15 less 0.5, 16 pieces") << 5 << 16 << false;
    }
    void lossBoundsWhatABundleHolds()
    {
        QFETCH(int, bundle);
        QFETCH(int, pieces);
        QFETCH(bool, accepted);
        const QJsonObject reply = postArray(QStringLiteral("/admin/addzgy"),
            { batchRecord(kShirt, bundle, QStringLiteral("包装"), QStringLiteral("0.5"), pieces) }, manager);
        QCOMPARE(status(reply) == 1, accepted);
        // A correction raising a registration meets the same bound.
        QCOMPARE(status(postArray(QStringLiteral("/admin/addzgy"),
                     { batchRecord(kShirt, bundle, QStringLiteral("钉扣"), QStringLiteral("1.5"), 1) }, manager)),
            1);
        const QString id = registeredOn(kShirt, bundle, QStringLiteral("钉扣"));
        QCOMPARE(status(post(QStringLiteral("/admin/updatezgy"),
                     { { "_id", id }, { "num", QString::number(pieces) }, { "price", "1.5" }, { "updatereason", "x" } },
                     manager))
                == 1,
            accepted);
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
    }

    // A bundle comes back from the bin only under a number no live bundle of
    // its order holds, refused as add and update refuse a number in use.
    void restoredBundleKeepsItsNumber()
    {
        const QString old = bundleId(kShirt, 10);
        QCOMPARE(
            status(post(QStringLiteral("/admin/removecutting"), { { "_id", old }, { "isSyncZgy", false } }, cutter)),
            1);
        const QJsonObject bundle { { "bundle", "10" }, { "num", "20" }, { "size", "M" }, { "colour", "白" },
            { "batch", "1" }, { "loss", 0 }, { "des", "" }, { "mainid", orderId(kShirt) }, { "orderid", "" },
            { "style", kShirt }, { "work", "王裁床" }, { "workid", cutter.userId }, { "sequence", "" } };
        QCOMPARE(status(post(QStringLiteral("/admin/addcutting"),
                     { { "mainid", orderId(kShirt) }, { "data", QJsonArray { bundle } } }, cutter)),
            1);
        const QJsonObject restored = post(QStringLiteral("/admin/restorecutting"), { { "_id", old } }, manager);
        QCOMPARE(status(restored), 0);
        QCOMPARE(message(restored), QStringLiteral("扎号10已存在，请换一个扎号"));
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM bundles WHERE mainid = ? AND bundleno = 10 AND deleted = 0"),
                { orderId(kShirt) })
                .toLongLong(),
            1);
        // Once the new bundle has another number, the old one comes back.
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"),
                     { { "_id", bundleId(kShirt, 10) }, { "bundle", "11" } }, cutter)),
            1);
        QCOMPARE(status(post(QStringLiteral("/admin/restorecutting"), { { "_id", old } }, manager)), 1);
        QCOMPARE(bundleId(kShirt, 10), old);
    }

    // A member with several roles has the rights of the first of 超级管理员,
    // 业务跟单 and 裁床 present, with that role's flags; the cutting,
    // registration, wage, lock, template and bundle bin routes all ask the
    // same, and a refusal names what is missing.
    void twoRoles_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QJsonObject>("flags");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("refusal"); // empty: allowed
        const QStringList both { QStringLiteral("业务跟单"), QStringLiteral("裁床") };
        const QStringList cutterFirst { QStringLiteral("裁床"), QStringLiteral("业务跟单") };
        const QStringList superCutter { QStringLiteral("裁床"), QStringLiteral("超级管理员") };
        const QStringList cutterOnly { QStringLiteral("裁床") };
        const QJsonObject none { { "allowEditModifyCut", false }, { "allowEditModifyRegister", false },
            { "allowViewWageManagement", false } };
        const QJsonObject all { { "allowEditModifyCut", true }, { "allowEditModifyRegister", true },
            { "allowViewWageManagement", true } };
        const char *const cutting[]
            = { "/admin/addcutting", "/admin/updatecutting", "/admin/removecutting", "/admin/addzgymain" };
        const char *const correcting[]
            = { "/admin/updatezgy", "/admin/batchupdatezgy", "/admin/removezgy", "/admin/restorezgy" };
        const char *const wages[] = { "/admin/getmonthsalarytotal", "/admin/settlerecords", "/admin/addbonusrecord",
            "/admin/getuserwagelist", "/admin/zgybyworkiddate", "/admin/getsettlements" };
        const char *const templates[]
            = { "/admin/addprocesstemplate", "/admin/updateprocesstemplate", "/admin/removeprocesstemplate" };
        const char *const bundleBin[] = { "/admin/restorecutting", "/admin/harddeletecutting" };
        // Each kind of route: allowed (empty) or the refusal the member gets.
        struct Member
        {
            const char *name;
            QStringList roles;
            QJsonObject flags;
            QString cut, register_, correct, wage, lock, unlock, templates, bin;
        };
        const QString yes;
        const Member members[] = {
            { "跟单+裁床 without flags", both, none, kNoCut, yes, kNoRegister, kNoWage, yes, kSuperUnlocks, yes,
                kNoCut },
            { "裁床+跟单 without flags", cutterFirst, none, kNoCut, yes, kNoRegister, kNoWage, yes, kSuperUnlocks, yes,
                kNoCut },
            { "跟单+裁床 with flags", both, all, yes, yes, yes, yes, yes, kSuperUnlocks, yes, yes },
            { "裁床+超管", superCutter, none, yes, yes, yes, yes, yes, yes, yes, yes },
            { "裁床 with the manager's flags", cutterOnly, all, yes, kDenied, kNoRegister, kNoWage, kDenied, kDenied,
                kDenied, kDenied },
        };
        auto row
            = [](const Member &m, const char *what, const char *path, const QJsonObject &body, const QString &refusal) {
                  QTest::addRow("%s: %s%s", m.name, path, what)
                      << m.roles << m.flags << QString::fromLatin1(path) << body << refusal;
              };
        const QJsonObject allOn { { "lockorder", true }, { "lockcutting", true }, { "lockregister", true },
            { "stopregister", true } };
        const QJsonObject allOff { { "lockorder", false }, { "lockcutting", false }, { "lockregister", false },
            { "stopregister", false } };
        for (const Member &m : members) {
            for (const char *path : cutting)
                row(m, "", path, {}, m.cut);
            row(m, "", "/admin/addzgy", {}, m.register_);
            for (const char *path : correcting)
                row(m, "", path, {}, m.correct);
            for (const char *path : wages)
                row(m, "", path, {}, m.wage);
            row(m, " lock all", "/admin/setlockstatus", allOn, m.lock);
            for (const char *key : kLocks)
                row(m, qPrintable(QStringLiteral(" %1 off").arg(QLatin1String(key))), "/admin/setlockstatus",
                    { { key, false } }, m.unlock);
            row(m, " unlock all", "/admin/setlockstatus", allOff, m.unlock);
            for (const char *path : templates)
                row(m, "", path, {}, m.templates);
            for (const char *path : bundleBin)
                row(m, "", path, {}, m.bin);
        }
    }
    void twoRoles()
    {
        QFETCH(QStringList, roles);
        QFETCH(QJsonObject, flags);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, refusal);
        const bool allowed = refusal.isEmpty();
        QJsonObject change = flags;
        change.insert(QStringLiteral("_id"), plain.userId);
        change.insert(QStringLiteral("permissions"), QJsonArray::fromStringList(roles));
        QCOMPARE(status(post(QStringLiteral("/miniapps/updateuser"), change, admin)), 1);
        const QString polo = orderId(kPolo);
        auto locks = [&] {
            QString set;
            for (const char *key : kLocks)
                set += scalar(QStringLiteral("SELECT %1 FROM orders WHERE _id = ?").arg(QLatin1String(key)), { polo })
                           .toString();
            return set;
        };
        bool lifts = false;
        for (const char *key : kLocks)
            lifts = lifts || body.value(QLatin1String(key)) == QJsonValue(false);
        if (path == QLatin1String("/admin/setlockstatus")) {
            // The locks a lift would take off are on, whoever set them.
            if (lifts)
                QCOMPARE(status(post(path,
                             { { "_id", polo }, { "lockorder", true }, { "lockcutting", true },
                                 { "lockregister", true }, { "stopregister", true } },
                             admin)),
                    1);
            body.insert(QStringLiteral("_id"), polo);
        }
        // A real change where the route has one at hand, else the emptiest
        // body: past the right, a route refuses it for want of data.
        QJsonObject reply;
        if (path == QLatin1String("/admin/updatecutting"))
            reply = post(path, { { "_id", bundleId(kShirt, 9) }, { "des", "改" } }, plain);
        else if (path == QLatin1String("/admin/addzgy"))
            reply = postArray(path, QJsonArray(), plain);
        else if (path == QLatin1String("/admin/addprocesstemplate"))
            reply = post(path,
                { { "name", QTest::currentDataTag() },
                    { "processes",
                        QJsonArray { QJsonObject { { "zgyname", "锁边" }, { "gyname", "车缝工坊" }, { "price", "0.5" },
                            { "multiprices", QJsonArray() } } } } },
                plain);
        else
            reply = post(path, body, plain);
        QVERIFY2(reply.contains(QStringLiteral("status")), qPrintable(path));
        if (allowed) {
            // Whatever else it says, no refusal for want of a right.
            QVERIFY2(!message(reply).contains(QStringLiteral("权限"))
                    && !message(reply).contains(QStringLiteral("超级管理员")),
                qPrintable(message(reply)));
        } else {
            QCOMPARE(status(reply), 0);
            QCOMPARE(message(reply), refusal);
        }
        if (path == QLatin1String("/admin/updatecutting"))
            QCOMPARE(scalar(QStringLiteral("SELECT des FROM bundles WHERE _id = ?"), { bundleId(kShirt, 9) }).toString()
                    == QStringLiteral("改"),
                allowed);
        if (path == QLatin1String("/admin/addprocesstemplate"))
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE name = ?"),
                         { QString::fromUtf8(QTest::currentDataTag()) })
                         .toLongLong(),
                allowed ? 1 : 0);
        if (path == QLatin1String("/admin/setlockstatus") && !lifts && allowed)
            QCOMPARE(locks(), QStringLiteral("1111"));
        if (lifts) {
            QString expected = QStringLiteral("1111");
            if (allowed)
                for (int i = 0; i < 4; ++i)
                    if (body.contains(QLatin1String(kLocks[i])))
                        expected[i] = QLatin1Char('0');
            QCOMPARE(locks(), expected);
        }
    }

    // Batch registration, corrections, batch corrections, restores, bundle
    // moves and cutting work on one order at once, on connections of their
    // own: whatever each was told, no bundle, bed or order ends above its
    // pieces.
    void concurrentChangesStayWithinPieces()
    {
        const QString order = orderId(kShirt);
        const int port = standin->port();
        QVector<QString> bundles;
        for (int n = 1; n <= 10; ++n)
            bundles << bundleId(kShirt, n);
        QVector<QJsonObject> records;
        for (int n = 1; n <= 10; ++n) {
            records << batchRecord(kShirt, n, QStringLiteral("包装"), QStringLiteral("0.5"), 1);
            records << batchRecord(kShirt, n, QStringLiteral("钉扣"), QStringLiteral("1.5"), 1);
        }
        QStringList binned;
        for (const char *no : { "901", "902", "903" })
            binned << scalar(QStringLiteral("SELECT _id FROM bundles WHERE mainid = ? AND bundleno = ?"), { order, no })
                          .toString();
        std::atomic<int> accepted[6] = {};
        auto call = [port](const StandinProcess::Login &who, const QString &path, const QByteArray &body) {
            return standinPostRaw(port, path, body,
                { { QStringLiteral("username"), who.userId }, { QStringLiteral("password"), who.token } });
        };
        auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        auto listOf = [&](const QString &process) {
            QStringList ids;
            const QJsonObject reply = call(manager, QStringLiteral("/admin/getzgylist"),
                json({ { "mainid", order }, { "zgyname", process }, { "limit", 1000 } }));
            for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray())
                ids << v.toObject().value(QStringLiteral("_id")).toString();
            return ids;
        };
        const int rounds = 40;
        std::vector<std::function<void(std::mt19937 &)>> jobs {
            // Batch registration of a few bundles at a time.
            [&](std::mt19937 &rng) {
                QJsonArray batch;
                for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) {
                    QJsonObject r = records.at(int(rng() % records.size()));
                    r.insert(QStringLiteral("num"), QString::number(1 + rng() % 12));
                    batch << r;
                }
                if (status(call(manager, QStringLiteral("/admin/addzgy"), QJsonDocument(batch).toJson())) == 1)
                    ++accepted[0];
            },
            // Corrections raising a registration, the cutting work among them.
            [&](std::mt19937 &rng) {
                const QString process = rng() % 3 == 0 ? QStringLiteral("裁床")
                    : rng() % 2                        ? QStringLiteral("包装")
                                                       : QStringLiteral("钉扣");
                const QStringList ids = listOf(process);
                if (ids.isEmpty())
                    return;
                const QString id = ids.at(int(rng() % ids.size()));
                const QString price = process == QStringLiteral("包装") ? QStringLiteral("0.5") : QStringLiteral("1.5");
                if (status(call(manager, QStringLiteral("/admin/updatezgy"),
                        json({ { "_id", id }, { "num", QString::number(1 + rng() % 40) }, { "price", price },
                            { "updatereason", "x" } })))
                    == 1)
                    ++accepted[1];
            },
            // Batch corrections moving registrations between processes, and
            // cutting work to a process.
            [&](std::mt19937 &rng) {
                const int from = int(rng() % 3);
                const QString process = QStringList { "包装", "钉扣", "裁床" }.at(from);
                QStringList ids = listOf(process);
                std::shuffle(ids.begin(), ids.end(), rng);
                if (ids.isEmpty())
                    return;
                // Now and then only a remark, which always passes: the kind
                // runs beside the others whatever the bounds refuse.
                const QJsonObject change = rng() % 3 == 0
                    ? QJsonObject { { "ids", QJsonArray::fromStringList(ids.mid(0, 3)) }, { "desc", "返工" },
                          { "updatereason", "x" } }
                    : QJsonObject { { "ids", QJsonArray { ids.first() } },
                          { "zgyname", from == 1 ? QStringLiteral("包装") : QStringLiteral("钉扣") },
                          { "updatereason", "x" } };
                if (status(call(manager, QStringLiteral("/admin/batchupdatezgy"), json(change))) == 1)
                    ++accepted[2];
            },
            // Removal and restore of registrations, restore of binned bundles.
            [&](std::mt19937 &rng) {
                const QStringList ids = listOf(rng() % 2 ? QStringLiteral("包装") : QStringLiteral("钉扣"));
                if (!ids.isEmpty()) {
                    const QString id = ids.at(int(rng() % ids.size()));
                    if (status(call(manager, QStringLiteral("/admin/removezgy"), json({ { "_id", id } }))) == 1
                        && status(call(manager, QStringLiteral("/admin/restorezgy"), json({ { "_id", id } }))) == 1)
                        ++accepted[3];
                }
                if (!binned.isEmpty() && rng() % 8 == 0) {
                    const QString bundle = binned.at(int(rng() % binned.size()));
                    if (status(call(admin, QStringLiteral("/admin/restorecutting"), json({ { "_id", bundle } }))) == 1)
                        ++accepted[3];
                }
            },
            // Bundles moving between beds.
            [&](std::mt19937 &rng) {
                const QString bed = QString::number(1 + rng() % 3);
                if (status(call(cutter, QStringLiteral("/admin/updatecutting"),
                        json({ { "_id", bundles.at(int(rng() % bundles.size())) }, { "batch", bed } })))
                    == 1)
                    ++accepted[4];
            },
            // The cutting work of a bed.
            [&](std::mt19937 &rng) {
                const QString bed = QStringList { "1", "2", "3", "9" }.at(int(rng() % 4));
                if (status(call(cutter, QStringLiteral("/admin/addzgymain"),
                        json({ { "mainid", order }, { "batch", bed }, { "measure", "月薪人员" },
                            { "num", QString::number(1 + rng() % 40) }, { "zgyname", "裁床" } })))
                    == 1)
                    ++accepted[5];
            },
        };
        std::vector<std::thread> threads;
        for (size_t j = 0; j < jobs.size(); ++j) {
            threads.emplace_back([&, j] {
                std::mt19937 rng(unsigned(17 + j));
                for (int i = 0; i < rounds; ++i)
                    jobs[j](rng);
            });
        }
        for (std::thread &t : threads)
            t.join();
        qInfo() << "accepted" << accepted[0] << accepted[1] << accepted[2] << accepted[3] << accepted[4] << accepted[5];
        for (int k = 0; k < 6; ++k)
            QVERIFY2(accepted[k] > 0, qPrintable(QStringLiteral("nothing of kind %1 was accepted").arg(k)));
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
    }
};

TESS_TEST_MAIN(TstStandinBounds)
#include "tst_standin_bounds.moc"
