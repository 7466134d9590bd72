// What a bundle, a bed and an order may hold, whatever path changes their
// registrations, the rights of a member with two roles, and that what the
// service stores is found, listed and named back whole: against the real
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
// The value a process is sent with under a key of the test's.
const QString kKeyedValue = QStringLiteral("键的值");

} // namespace

class TstStandinBounds : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandinProcess> standin;
    QByteArray startedFor; // the test function the service was started for
    QHash<QString, QString> stored; // what the service holds: ids as it began, a field's value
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

    // A process added to the order's first list, as the process editor saves it.
    bool addProcess(const QString &style, const QString &name) const
    {
        const QJsonObject process { { "zgyname", name }, { "measure", "计件方式" }, { "price", "1" },
            { "bundletype", "整单登记" }, { "limit", "多次登记但不超总数" }, { "multiprices", QJsonArray() } };
        return status(post(QStringLiteral("/admin/updateorder"),
                   { { "_id", orderId(style) }, { "bcpgy", QJsonArray { process } } }, admin))
            == 1;
    }
    // Settles registrations; returns the settlement's id.
    QString settle(const QStringList &ids) const
    {
        const QJsonObject reply
            = post(QStringLiteral("/admin/settlerecords"), { { "recordIds", QJsonArray::fromStringList(ids) } }, admin);
        return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("settlementId")).toString();
    }
    qint64 piecesOf(const QString &registration) const
    {
        return scalar(QStringLiteral("SELECT num FROM registrations WHERE _id = ?"), { registration }).toLongLong();
    }
    // A registration as its detail shows it.
    QJsonObject detail(const QString &registration) const
    {
        return post(QStringLiteral("/admin/findzgybyid"), { { "_id", registration } }, manager)
            .value(QStringLiteral("data"))
            .toObject();
    }

    // The value a row stores in `field`: `length` characters of one letter of
    // its own, in `words` words of one length with a blank between each, so
    // that no stored value is part of another.
    static QString storedValue(const QString &field, int length, int words = 1)
    {
        static const QStringList fields { "process", "worker", "style", "customer", "number", "colour", "gynameArray",
            "selectedProcesses", "duplicate process", "badly priced process", "bed", "registration remark",
            "virtual name", "virtual tag1", "virtual company" };
        const QChar letter(0x4E00 + 3 * fields.indexOf(field) + (words > 1 ? 2 : length > 150 ? 1 : 0));
        QStringList parts;
        for (int i = 0; i < words; ++i)
            parts << QString((length + 1) / words - 1, letter);
        return parts.join(QLatin1Char(' '));
    }
    // One piece registered on bundle 3 of the order by 钱师傅 (ids as the
    // demo starts: a row may rename the order, the worker or the process).
    bool registerOne(const QString &process, const QString &price)
    {
        const QJsonObject record { { "mainid", storedId("mainid") }, { "zgyname", process }, { "gyname", "成品工艺" },
            { "price", price }, { "measure", "计件方式" }, { "bundletype", "分扎登记" }, { "bundle", "3" },
            { "num", "1" }, { "maincutid", storedId("maincutid") }, { "workid", storedId("workid") }, { "loss", "0" } };
        return status(postArray(QStringLiteral("/admin/addzgy"), { record }, manager)) == 1;
    }
    static QJsonObject pieceProcess(const QString &name, const QString &price)
    {
        return QJsonObject { { "zgyname", name }, { "measure", "计件方式" }, { "price", price },
            { "bundletype", "分扎登记" }, { "limit", "多次登记但不超总数" }, { "multiprices", QJsonArray() } };
    }
    // The ids of the order, bundle and worker the rows store in, as the demo
    // starts.
    QString storedId(const QString &key)
    {
        if (stored.isEmpty()) {
            stored.insert("mainid", orderId(kShirt));
            stored.insert("maincutid", bundleId(kShirt, 3));
            stored.insert("workid", workerId());
        }
        return stored.value(key);
    }
    // Stores `value` in `field` (once: the rows that look it up in other
    // routes share it); false when the service refused it.
    bool store(const QString &field, const QString &value)
    {
        if (stored.value(field) == value)
            return true;
        const QString order = storedId("mainid");
        bool done = false;
        if (field == QLatin1String("process")) {
            done = status(post(QStringLiteral("/admin/updateorder"),
                       { { "_id", order }, { "bcpgy", QJsonArray { pieceProcess(value, "1") } } }, admin))
                    == 1
                && registerOne(value, QStringLiteral("1"));
        } else if (field == QLatin1String("worker")) {
            done = status(post(QStringLiteral("/miniapps/updateuser"),
                       { { "_id", storedId("workid") }, { "name", value } }, admin))
                    == 1
                && registerOne(QStringLiteral("包装"), QStringLiteral("0.5"));
        } else if (field == QLatin1String("colour")) {
            done = status(post(QStringLiteral("/admin/updatecutting"),
                       { { "_id", storedId("maincutid") }, { "colour", value } }, cutter))
                    == 1
                && registerOne(QStringLiteral("包装"), QStringLiteral("0.5"));
        } else if (field == QLatin1String("bed")) {
            // A bed named at its longest, then its cutting work.
            done = status(post(QStringLiteral("/admin/updatecutting"),
                       { { "_id", storedId("maincutid") }, { "batch", value } }, cutter))
                    == 1
                && status(post(QStringLiteral("/admin/addzgymain"),
                       { { "mainid", order }, { "batch", value }, { "measure", "月薪人员" }, { "num", "1" } }, cutter))
                    == 1;
        } else if (field == QLatin1String("registration remark")) {
            // As the batch change of registrations writes it.
            const QString latest = scalar(QStringLiteral("SELECT _id FROM registrations WHERE mainid = ?"
                                                         " AND bundle_id IS NOT NULL AND deleted = 0 AND settled = 0"
                                                         " ORDER BY rowid DESC LIMIT 1"),
                { storedId("mainid") })
                                       .toString();
            done = status(post(QStringLiteral("/admin/batchupdatezgy"),
                       { { "ids", QJsonArray { latest } }, { "desc", value }, { "updatereason", "批量修改登记" } },
                       manager))
                == 1;
        } else if (field.startsWith(QLatin1String("virtual "))) {
            // A virtual member of staff holding it, as the staff page adds one.
            static int added = 0;
            QJsonObject body { { "name", "虚拟员工" }, { "permissions", QJsonArray() },
                { "wxphone", QStringLiteral("1390000%1").arg(++added, 4, 10, QLatin1Char('0')) } };
            body.insert(field.mid(8), value);
            const QJsonObject reply = post(QStringLiteral("/miniapps/adduserinfo"), body, admin);
            done = status(reply) == 1;
            stored.insert(QStringLiteral("member"),
                reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString());
        } else { // the order's own texts
            const QString key = field == QLatin1String("number") ? QStringLiteral("id") : field;
            done = status(post(QStringLiteral("/admin/updateorder"), { { "_id", order }, { key, value } }, admin)) == 1;
        }
        if (done)
            stored.insert(field, value);
        return done;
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
    // The rows of these share one service: the rights rows change one member
    // only, the stored values' rows each a value of their own.
    static bool sharesTheService()
    {
        return qstrcmp(QTest::currentTestFunction(), "twoRoles") == 0
            || qstrcmp(QTest::currentTestFunction(), "storedValuesAreFoundWhole") == 0
            || qstrcmp(QTest::currentTestFunction(), "noTextTakesANul") == 0
            || qstrcmp(QTest::currentTestFunction(), "loneSurrogateIsStoredInOneForm") == 0;
    }

    void init()
    {
        if (standin && sharesTheService() && startedFor == QTest::currentTestFunction())
            return;
        startedFor = QTest::currentTestFunction();
        stored.clear();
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

    // The batch edit sends the registrations' own process name unless the
    // user clears it: that name passes even where no order lists it (cutting
    // work, a process removed from the order); any other name must be one
    // of the order's processes, for every registration chosen.
    void batchEditTakesTheOwnName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("zgyname");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("cutting work, its own name") << "cut"
                                                    << "裁床" << true;
        QTest::newRow("removed process, its own name") << "removed"
                                                       << "包装" << true;
        QTest::newRow("removed process, a name no order lists") << "removed"
                                                                << "熨烫" << false;
        QTest::newRow("both, the name of one") << "both"
                                               << "包装" << false;
    }
    void batchEditTakesTheOwnName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, zgyname);
        QFETCH(bool, accepted);
        const QJsonObject added = cutWork(kShirt, QStringLiteral("1"), 5, QStringLiteral("计件方式"), "1");
        QCOMPARE(status(added), 1);
        const QString cut = added.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        QCOMPARE(status(postArray(QStringLiteral("/admin/addzgy"),
                     { batchRecord(kShirt, 3, QStringLiteral("包装"), QStringLiteral("0.5"), 4) }, manager)),
            1);
        const QString packing = registeredOn(kShirt, 3, QStringLiteral("包装"));
        // 包装 leaves the order; its registrations stay.
        QCOMPARE(status(post(QStringLiteral("/admin/updateorder"),
                     { { "_id", orderId(kShirt) }, { "cpgy", QJsonArray() } }, admin)),
            1);
        QStringList ids;
        if (chosen != QLatin1String("removed"))
            ids << cut;
        if (chosen != QLatin1String("cut"))
            ids << packing;
        const QJsonObject reply = post(QStringLiteral("/admin/batchupdatezgy"),
            { { "ids", QJsonArray::fromStringList(ids) }, { "zgyname", zgyname }, { "price", "2" },
                { "desc", "管理员统一改" }, { "updatereason", "批量修改登记" } },
            manager);
        QVERIFY2((status(reply) == 1) == accepted, qPrintable(message(reply)));
        for (const QString &id : qAsConst(ids)) {
            const QJsonObject r = detail(id);
            QCOMPARE(r.value(QStringLiteral("price")).toString(),
                accepted ? QStringLiteral("2") : r.value("oldprice").toString());
            QCOMPARE(r.value(QStringLiteral("zgyname")).toString(),
                id == cut ? QStringLiteral("裁床") : QStringLiteral("包装"));
        }
        if (accepted && ids.contains(cut))
            QCOMPARE(detail(cut).value(QStringLiteral("sumup")).toString(), QStringLiteral("10.00"));
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
    }

    // A rename never turns registrations into cutting work or out of it, not
    // even settled ones or those in the bin: cancelling the settlement or
    // restoring would bring them back as the other kind, above their bed or
    // with the bed free to be registered again.
    void renameNeverReopensCuttingPay_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("binned");
        QTest::newRow("from 裁床, settled") << kShirt << "裁床"
                                            << "裁剪" << false;
        QTest::newRow("from 裁床, in the bin") << kShirt << "裁床"
                                               << "裁剪" << true;
        QTest::newRow("to 裁床, settled") << kJeans << "整床裁剪"
                                          << "裁床" << false;
    }
    void renameNeverReopensCuttingPay()
    {
        QFETCH(QString, style);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, binned);
        QVERIFY(addProcess(style, from));
        QString id;
        if (from == QStringLiteral("裁床")) {
            // Bed 1 registered in full.
            const QJsonObject added = cutWork(style, QStringLiteral("1"), 155, QStringLiteral("计件方式"), "1");
            QCOMPARE(status(added), 1);
            id = added.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        } else {
            // The demo's whole-order registration of 230 on bed 1 (120 pieces).
            id = scalar(QStringLiteral("SELECT _id FROM registrations WHERE zgyname = ?"), { from }).toString();
        }
        QString settlement;
        if (binned)
            QCOMPARE(status(post(QStringLiteral("/admin/removezgy"), { { "_id", id } }, manager)), 1);
        else
            QVERIFY(!(settlement = settle({ id })).isEmpty());

        const QJsonObject renamed = post(QStringLiteral("/admin/renameordergy"),
            { { "_id", orderId(style) }, { "oldZgyName", from }, { "newZgyName", to } }, manager);
        QCOMPARE(status(renamed), 0);
        QVERIFY2(message(renamed).contains(QStringLiteral("裁床")), qPrintable(message(renamed)));
        QCOMPARE(scalar(QStringLiteral("SELECT zgyname FROM registrations WHERE _id = ?"), { id }).toString(), from);

        if (binned)
            QCOMPARE(status(post(QStringLiteral("/admin/restorezgy"), { { "_id", id } }, manager)), 1);
        else
            QCOMPARE(
                status(post(QStringLiteral("/admin/unsettlerecords"), { { "settlementId", settlement } }, admin)), 1);
        // Bed 1 stays registered in full.
        if (from == QStringLiteral("裁床"))
            QCOMPARE(status(cutWork(style, QStringLiteral("1"), 1, QStringLiteral("月薪人员"))), 0);
        QVERIFY2(overfull(style).isEmpty(), qPrintable(overfull(style).join(QStringLiteral("; "))));
    }

    // 同步 after a bundle gets fewer pieces or goes: each bed holds its
    // cutting work and the order its cut, not only each registration; the
    // earliest keep their pieces, settled ones are never changed.
    void syncKeepsBedsWithinTheirCut_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("settled"); // of bed 1's first and second registration
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<qint64>>("work"); // bed 1 first, bed 1 second, bed 2, the whole-order one
        QTest::newRow("bed 1 less 10") << "lower"
                                       << "" << true << QList<qint64> { 100, 10, 110, 220 };
        QTest::newRow("bed 1 less 10, the first settled") << "lower"
                                                          << "first" << true << QList<qint64> { 100, 10, 110, 220 };
        QTest::newRow("bed 1 less 10, the second settled") << "lower"
                                                           << "second" << true << QList<qint64> { 90, 20, 110, 220 };
        QTest::newRow("bed 1 less 10, both settled") << "lower"
                                                     << "both" << false << QList<qint64> { 100, 20, 110, 230 };
        QTest::newRow("a bundle of bed 2 removed") << "remove"
                                                   << "" << true << QList<qint64> { 100, 20, 90, 210 };
    }
    void syncKeepsBedsWithinTheirCut()
    {
        QFETCH(QString, change);
        QFETCH(QString, settled);
        QFETCH(bool, accepted);
        QFETCH(QList<qint64>, work);
        QStringList ids;
        for (const auto &[bed, pieces] : { std::pair { "1", 100 }, { "1", 20 }, { "2", 110 } }) {
            const QJsonObject added = cutWork(kJeans, QLatin1String(bed), pieces, QStringLiteral("计件方式"), "0.1");
            QCOMPARE(status(added), 1);
            ids << added.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        }
        ids << scalar(QStringLiteral("SELECT _id FROM registrations WHERE zgyname = '整床裁剪'")).toString();
        if (settled == QLatin1String("first") || settled == QLatin1String("second"))
            QVERIFY(!settle({ ids.at(settled == QLatin1String("first") ? 0 : 1) }).isEmpty());
        else if (settled == QLatin1String("both"))
            QVERIFY(!settle(ids.mid(0, 2)).isEmpty());

        // Bundles 11 (bed 1) and 12 (bed 2) hold 20 pieces and no registration.
        const QJsonObject reply = change == QLatin1String("lower")
            ? post(QStringLiteral("/admin/updatecutting"),
                { { "_id", bundleId(kJeans, 11) }, { "num", "10" }, { "isSyncZgy", true } }, cutter)
            : post(QStringLiteral("/admin/removecutting"), { { "_id", bundleId(kJeans, 12) }, { "isSyncZgy", true } },
                cutter);
        QVERIFY2((status(reply) == 1) == accepted, qPrintable(message(reply)));
        QList<qint64> now;
        for (const QString &id : qAsConst(ids))
            now << piecesOf(id);
        QCOMPARE(now, work);
        QVERIFY2(overfull(kJeans).isEmpty(), qPrintable(overfull(kJeans).join(QStringLiteral("; "))));
        // A lowered registration keeps its first figures and pays what it holds.
        for (int i = 0; i < ids.size(); ++i) {
            const QJsonObject r = detail(ids.at(i));
            const qint64 first = i == 3 ? 230 : QList<qint64> { 100, 20, 110 }.at(i);
            QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), QString::number(first));
            QCOMPARE(r.value(QStringLiteral("updatedate")).toString().isEmpty(), work.at(i) == first);
            if (i < 3)
                QCOMPARE(r.value(QStringLiteral("sumup")).toString(),
                    QStringLiteral("%1.%2").arg(work.at(i) / 10).arg(work.at(i) % 10 * 10, 2, 10, QLatin1Char('0')));
        }
    }

    // 同步 keeps each process of a bundle within its pieces less its loss,
    // a raised loss too: the latest registrations give way first, each as a
    // correction by the cutting room (the first figures stay, the stored
    // total follows the amount).
    void syncLowersAsACorrection()
    {
        // Bundle 10: 20 pieces less 1 lost.
        QCOMPARE(status(postArray(QStringLiteral("/admin/addzgy"),
                     { batchRecord(kShirt, 10, QStringLiteral("包装"), QStringLiteral("0.5"), 9),
                         batchRecord(kShirt, 10, QStringLiteral("包装"), QStringLiteral("0.5"), 5) },
                     manager)),
            1);
        const QString first = scalar(
            QStringLiteral("SELECT _id FROM registrations WHERE bundle_id = ? AND num = 9"), { bundleId(kShirt, 10) })
                                  .toString();
        const QString second = registeredOn(kShirt, 10, QStringLiteral("包装"));
        QVERIFY(!first.isEmpty() && first != second);
        QCOMPARE(status(post(QStringLiteral("/admin/updatezgy"),
                     { { "_id", second }, { "num", "10" }, { "price", "2.3" }, { "updatereason", "改价" } }, manager)),
            1);
        QCOMPARE(detail(second).value(QStringLiteral("sumup")).toString(), QStringLiteral("23.00"));

        // One piece fewer: the later registration gives it.
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"),
                     { { "_id", bundleId(kShirt, 10) }, { "num", "19" }, { "isSyncZgy", true } }, cutter)),
            1);
        QJsonObject r = detail(second);
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("9"));
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("20.70"));
        QCOMPARE(r.value(QStringLiteral("income")).toDouble(), 20.7);
        QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), QStringLiteral("5"));
        QCOMPARE(r.value(QStringLiteral("oldprice")).toString(), QStringLiteral("0.5"));
        QCOMPARE(piecesOf(first), 9);
        QVERIFY(detail(first).value(QStringLiteral("updatedate")).toString().isEmpty());

        // A raised loss syncs too: 19 less 11 leaves 8.
        QCOMPARE(status(post(QStringLiteral("/admin/updatecutting"),
                     { { "_id", bundleId(kShirt, 10) }, { "loss", 11 }, { "isSyncZgy", true } }, cutter)),
            1);
        r = detail(first);
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("8"));
        QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), QStringLiteral("9"));
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("4.00"));
        QCOMPARE(r.value(QStringLiteral("updatename")).toString(), QStringLiteral("王裁床"));
        QVERIFY(!r.value(QStringLiteral("updatereason")).toString().isEmpty());
        r = detail(second);
        QCOMPARE(r.value(QStringLiteral("num")).toString(), QStringLiteral("0"));
        QCOMPARE(r.value(QStringLiteral("sumup")).toString(), QStringLiteral("0.00"));
        QCOMPARE(r.value(QStringLiteral("oldnum")).toString(), QStringLiteral("5"));
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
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

    // Whatever the service stores is found by every search that matches
    // its field, listed back and named in a refusal whole: values of 150
    // and 500 characters (an order number and a bundle's colour at their
    // own longest), as a quick search copies a cell.
    void storedValuesAreFoundWhole_data()
    {
        QTest::addColumn<QString>("field"); // what is stored
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("path"); // where it is looked for
        QTest::addColumn<QString>("key"); // under which key of the request
        QTest::addColumn<QString>("shown"); // the key of each row found that holds it
        QTest::addColumn<int>("words"); // in how many words
        const char *const paged = "/admin/getzgylistpaged";
        const char *const registrations = "/admin/searchzgy";
        const char *const orders = "/admin/searchorder";
        const char *const account = "/miniapps/updateuser";
        const char *const order = "/admin/updateorder";
        struct Row
        {
            const char *field, *path, *key, *shown;
        };
        const Row rows[] = {
            { "process", paged, "searchZgyname", "zgyname" },
            { "process", paged, "keyword", "zgyname" },
            { "process", registrations, "keywords", "zgyname" },
            { "worker", paged, "searchWork", "work" },
            { "worker", paged, "keyword", "work" },
            { "worker", registrations, "keywords", "work" },
            { "worker", "/admin/searchUser", "keyword", "name" },
            { "style", registrations, "keywords", "style" },
            { "style", orders, "keywords", "style" },
            { "customer", orders, "keywords", "customer" },
            { "gynameArray", account, "gynameArray", "" },
            { "selectedProcesses", account, "selectedProcesses", "" },
            { "duplicate process", order, "bcpgy", "" },
            { "badly priced process", order, "bcpgy", "" },
            // What one route stores, every other route that takes the field
            // takes: a registration's remark as batch registration stores it,
            // a virtual member's texts as the staff editor does.
            { "registration remark", paged, "keyword", "desc" },
            { "virtual name", "/admin/searchUser", "keyword", "name" },
            { "virtual tag1", "/admin/searchUser", "keyword", "tag1" },
            { "virtual company", "/admin/getuserinfo", "_id", "company" },
        };
        for (int length : { 150, 500 }) {
            for (const Row &r : rows)
                QTest::addRow("%s of %d, %s %s", r.field, length, r.path, r.key)
                    << r.field << length << r.path << r.key << r.shown << 1;
        }
        QTest::addRow("number of 64, %s", registrations) << "number" << 64 << registrations << "keywords"
                                                         << "orderid" << 1;
        QTest::addRow("number of 64, %s", orders) << "number" << 64 << orders << "keywords"
                                                  << "id" << 1;
        QTest::addRow("colour of 100, %s searchColour", paged) << "colour" << 100 << paged << "searchColour"
                                                               << "colour" << 1;
        QTest::addRow("colour of 100, %s keyword", paged) << "colour" << 100 << paged << "keyword"
                                                          << "colour" << 1;
        // A bed as a cutting names it, its cutting work registered.
        QTest::addRow("bed of 100, %s searchBatch", paged) << "bed" << 100 << paged << "searchBatch"
                                                           << "batch" << 1;
        // Values of many words, as a quick search copies a cell, through the
        // searches that split what they are given into words; the order
        // list adds its range of days to what was typed.
        const Row wordy[] = {
            { "process", registrations, "keywords", "zgyname" },
            { "worker", registrations, "keywords", "work" },
            { "style", registrations, "keywords", "style" },
            { "style", orders, "keywords", "style" },
            { "style", orders, "keywords and days", "style" },
            { "customer", orders, "keywords", "customer" },
        };
        for (const Row &r : wordy)
            QTest::addRow("%s of 500 in 167 words, %s %s", r.field, r.path, r.key)
                << r.field << 500 << r.path << r.key << r.shown << 167;
        QTest::addRow("number of 64 in 13 words, %s", registrations) << "number" << 64 << registrations << "keywords"
                                                                     << "orderid" << 13;
        QTest::addRow("number of 64 in 13 words, %s", orders) << "number" << 64 << orders << "keywords"
                                                              << "id" << 13;
    }
    void storedValuesAreFoundWhole()
    {
        QFETCH(QString, field);
        QFETCH(int, length);
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(int, words);
        const QString value = storedValue(field, length, words);

        if (path.endsWith(QLatin1String("updateuser"))) {
            // A list of one's own account, or of a member's, kept whole.
            const bool own = key == QLatin1String("gynameArray");
            const QString who = own ? admin.userId : storedId("workid");
            QJsonObject body { { "_id", who }, { key, QJsonArray { value, QStringLiteral("车缝") } } };
            if (!own)
                body.insert(QStringLiteral("allowAllProcess"), false);
            const QJsonObject reply = post(path, body, admin);
            QVERIFY2(status(reply) == 1, qPrintable(message(reply)));
            const QJsonObject data = own ? standin->login().reply.value(QStringLiteral("data")).toObject()
                                         : post(QStringLiteral("/admin/getuserinfo"), { { "_id", who } }, admin)
                                               .value(QStringLiteral("data"))
                                               .toObject();
            QVERIFY(data.value(key).toArray().contains(value));
            return;
        }
        if (path.endsWith(QLatin1String("updateorder"))) {
            // A refusal names the process whole.
            const QJsonObject process = pieceProcess(value, field.startsWith(QLatin1String("badly")) ? "一元" : "1");
            QJsonArray list { process };
            if (field.startsWith(QLatin1String("duplicate")))
                list.append(process);
            const QJsonObject reply = post(path, { { "_id", orderId(kJeans) }, { "bcpgy", list } }, admin);
            QCOMPARE(status(reply), 0);
            QVERIFY2(message(reply).contains(value), qPrintable(message(reply).left(200)));
            return;
        }

        QVERIFY2(store(field, value), qPrintable(field));
        if (path.endsWith(QLatin1String("getuserinfo"))) {
            const QJsonObject reply = post(path, { { key, stored.value(QStringLiteral("member")) } }, admin);
            QCOMPARE(reply.value(QStringLiteral("data")).toObject().value(shown).toString(), value);
            return;
        }
        QString sent = value;
        if (key.endsWith(QLatin1String(" and days"))) {
            sent += QStringLiteral(" 2000-01-01@2099-12-31");
            key = QStringLiteral("keywords");
        }
        QJsonObject body { { key, sent }, { "limit", 100 }, { "offset", 0 } };
        if (path.endsWith(QLatin1String("paged")))
            body.insert(QStringLiteral("mainid"), storedId("mainid"));
        const QJsonObject reply = post(path, body, admin);
        QVERIFY2(status(reply) == 1, qPrintable(message(reply)));
        const QJsonArray found = reply.value(QStringLiteral("data")).toArray();
        QVERIFY(!found.isEmpty());
        for (const QJsonValue &row : found)
            QCOMPARE(row.toObject().value(shown).toString(), value);
    }

    // No route stores a text holding a NUL, wherever in its body it comes
    // (one search found such a value and another did not): each is refused
    // with the same text and nothing of it is stored; a search word holding
    // one is refused as well.
    void noTextTakesANul_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field"); // where the route would store it
        QTest::addColumn<QString>("holders"); // how many rows hold a NUL there
        const QString raw = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE instr(CAST(%2 AS BLOB), x'00') > 0");
        const QString inJson = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE instr(%2, '\\u0000') > 0");
        QTest::newRow("order style") << "/admin/updateorder" << "style" << raw.arg("orders", "style");
        QTest::newRow("order process") << "/admin/updateorder" << "bcpgy" << inJson.arg("orders", "bcpgy");
        QTest::newRow("member's name") << "/miniapps/updateuser" << "name" << raw.arg("users", "name");
        QTest::newRow("own process list") << "/miniapps/updateuser" << "gynameArray"
                                          << inJson.arg("users", "gynameArray");
        QTest::newRow("virtual member's tag") << "/miniapps/adduserinfo" << "tag1" << raw.arg("users", "tag1");
        QTest::newRow("bundle colour") << "/admin/updatecutting" << "colour" << raw.arg("bundles", "colour");
        QTest::newRow("new bundle's size") << "/admin/addcutting" << "size" << raw.arg("bundles", "size");
        QTest::newRow("bundle's bed") << "/admin/updatecutting" << "batch" << raw.arg("bundles", "batch");
        QTest::newRow("batch registration's remark") << "/admin/addzgy" << "desc" << raw.arg("registrations", "remark");
        QTest::newRow("batch change's remark") << "/admin/batchupdatezgy" << "desc"
                                               << raw.arg("registrations", "remark");
        QTest::newRow("order search word") << "/admin/searchorder" << "keywords" << QStringLiteral("SELECT 0");
        QTest::newRow("registration search word") << "/admin/searchzgy" << "keywords" << QStringLiteral("SELECT 0");
    }
    void noTextTakesANul()
    {
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(QString, holders);
        const QString value = QStringLiteral("灰") + QChar(0) + QStringLiteral("蓝");
        const QString order = storedId("mainid");
        QJsonObject reply;
        if (path == QLatin1String("/admin/updateorder")) {
            const QJsonValue v = field == QLatin1String("bcpgy") ? QJsonValue(QJsonArray { pieceProcess(value, "1") })
                                                                 : QJsonValue(value);
            reply = post(path, { { "_id", order }, { field, v } }, admin);
        } else if (path == QLatin1String("/miniapps/updateuser")) {
            const bool own = field == QLatin1String("gynameArray");
            reply = post(path,
                { { "_id", own ? admin.userId : storedId("workid") },
                    { field, own ? QJsonValue(QJsonArray { value }) : QJsonValue(value) } },
                admin);
        } else if (path == QLatin1String("/miniapps/adduserinfo")) {
            reply = post(path,
                { { "name", "虚拟员工" }, { "permissions", QJsonArray() }, { "wxphone", "13900001234" },
                    { field, value } },
                admin);
        } else if (path == QLatin1String("/admin/updatecutting")) {
            reply = post(path, { { "_id", storedId("maincutid") }, { field, value } }, cutter);
        } else if (path == QLatin1String("/admin/addcutting")) {
            reply = post(path,
                { { "mainid", order },
                    { "data",
                        QJsonArray { QJsonObject { { "bundle", 900 }, { "num", 10 }, { "size", value },
                            { "colour", "灰" }, { "sequence", "900" }, { "batch", "9" }, { "des", "" } } } } },
                cutter);
        } else if (path == QLatin1String("/admin/addzgy")) {
            const QJsonObject record { { "mainid", order }, { "zgyname", "包装" }, { "gyname", "成品工艺" },
                { "price", "0.5" }, { "measure", "计件方式" }, { "bundletype", "分扎登记" }, { "bundle", "3" },
                { "num", "1" }, { "maincutid", storedId("maincutid") }, { "workid", storedId("workid") },
                { "loss", "0" }, { field, value } };
            reply = postArray(path, { record }, manager);
        } else if (path == QLatin1String("/admin/batchupdatezgy")) {
            const QString latest = scalar(QStringLiteral("SELECT _id FROM registrations WHERE mainid = ?"
                                                         " AND bundle_id IS NOT NULL AND deleted = 0 AND settled = 0"
                                                         " ORDER BY rowid DESC LIMIT 1"),
                { order })
                                       .toString();
            QVERIFY(!latest.isEmpty());
            reply = post(path, { { "ids", QJsonArray { latest } }, { field, value }, { "updatereason", "批量修改登记" } },
                manager);
        } else {
            reply = post(path, { { field, value }, { "limit", 20 }, { "offset", 0 } }, admin);
        }
        QCOMPARE(message(reply), QStringLiteral("输入的内容含有空字符（NUL），请删除后重试"));
        QCOMPARE(status(reply), 0);
        QCOMPARE(scalar(holders).toLongLong(), 0);
    }

    // A lone surrogate ("\ud800" or "\udc00" alone) is stored in one form
    // whatever route stores it, in a value or in a key of a stored object (a
    // process's): the UTF-8 Qt writes of what its JSON reader gives. The
    // batch registration once stored the three bytes SQLite's own JSON
    // reading makes of it, no UTF-8 at all, and a list kept as JSON kept the
    // escape, which SQLite read the same way.
    void loneSurrogateIsStoredInOneForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("read"); // the stored value's bytes; "?" is the row written
        QTest::addColumn<int>("unit");
        const QString column = QStringLiteral("SELECT CAST(%2 AS BLOB) FROM %1 WHERE _id = ?");
        const QString newest = QStringLiteral("SELECT CAST(%2 AS BLOB) FROM %1 ORDER BY rowid DESC LIMIT 1");
        const QString inJson = QStringLiteral("SELECT CAST(json_extract(%2, '%3') AS BLOB) FROM %1 WHERE _id = ?");
        // The key of the first process's entry whose value is kKeyedValue.
        const QString asKey = QStringLiteral("SELECT CAST(e.key AS BLOB) FROM orders, json_each(orders.bcpgy, '$[0]') e"
                                             " WHERE orders._id = ? AND e.value = '%1'")
                                  .arg(kKeyedValue);
        const struct
        {
            const char *name, *path, *field;
            QString read;
        } routes[] = {
            { "order style", "/admin/updateorder", "style", column.arg("orders", "style") },
            { "order process", "/admin/updateorder", "bcpgy", inJson.arg("orders", "bcpgy", "$[0].zgyname") },
            // A process keeps the keys it was sent with, as the client named them.
            { "order process's key", "/admin/updateorder", "bcpgy key", asKey },
            { "member's name", "/miniapps/updateuser", "name", column.arg("users", "name") },
            { "own process list", "/miniapps/updateuser", "gynameArray", inJson.arg("users", "gynameArray", "$[0]") },
            { "virtual member's tag", "/miniapps/adduserinfo", "tag1", column.arg("users", "tag1") },
            { "bundle colour", "/admin/updatecutting", "colour", column.arg("bundles", "colour") },
            { "new bundle's size", "/admin/addcutting", "size", newest.arg("bundles", "size") },
            { "bundle's bed", "/admin/updatecutting", "batch", column.arg("bundles", "batch") },
            { "batch registration's remark", "/admin/addzgy", "desc", newest.arg("registrations", "remark") },
            { "batch registration's process", "/admin/addzgy", "zgyname", newest.arg("registrations", "zgyname") },
            { "batch change's remark", "/admin/batchupdatezgy", "desc", column.arg("registrations", "remark") },
        };
        for (const auto &r : routes) {
            for (const int unit : { 0xD800, 0xDC00 })
                QTest::addRow("%s, %s", r.name, unit == 0xD800 ? "high" : "low") << r.path << r.field << r.read << unit;
        }
    }
    void loneSurrogateIsStoredInOneForm()
    {
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(QString, read);
        QFETCH(int, unit);
        const QString value = QStringLiteral("灰") + QChar(ushort(unit)) + QStringLiteral("蓝");
        // Ids as the demo starts: a row renames the order.
        const QString order = storedId("mainid");
        if (!stored.contains(QStringLiteral("jeans"))) {
            stored.insert(QStringLiteral("jeans"), orderId(kJeans));
            stored.insert(QStringLiteral("jeans bundle"), bundleId(kJeans, 1));
        }
        static int made = 0; // a number of its own for each new bundle and member
        ++made;
        QString written; // the row the value went to, where the route names it
        QJsonObject reply;
        if (path == QLatin1String("/admin/updateorder")) {
            const bool process = field.startsWith(QLatin1String("bcpgy"));
            written = process ? stored.value(QStringLiteral("jeans")) : order;
            QJsonValue v = value;
            if (field == QLatin1String("bcpgy")) {
                v = QJsonArray { pieceProcess(value, "1") };
            } else if (process) {
                QJsonObject keyed = pieceProcess(QStringLiteral("键名工序"), "1");
                keyed.insert(value, kKeyedValue);
                v = QJsonArray { keyed };
            }
            reply = post(path, { { "_id", written }, { process ? QStringLiteral("bcpgy") : field, v } }, admin);
        } else if (path == QLatin1String("/miniapps/updateuser")) {
            const bool own = field == QLatin1String("gynameArray");
            written = own ? admin.userId : storedId("workid");
            reply = post(path, { { "_id", written }, { field, own ? QJsonValue(QJsonArray { value }) : QJsonValue(value) } },
                admin);
        } else if (path == QLatin1String("/miniapps/adduserinfo")) {
            reply = post(path,
                { { "name", "虚拟员工" }, { "permissions", QJsonArray() },
                    { "wxphone", QStringLiteral("1390000%1").arg(made, 4, 10, QLatin1Char('0')) }, { field, value } },
                admin);
            written = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        } else if (path == QLatin1String("/admin/updatecutting")) {
            written = storedId("maincutid");
            reply = post(path, { { "_id", written }, { field, value } }, cutter);
        } else if (path == QLatin1String("/admin/addcutting")) {
            reply = post(path,
                { { "mainid", order },
                    { "data",
                        QJsonArray { QJsonObject { { "bundle", 950 + made }, { "num", 10 }, { "size", value },
                            { "colour", "灰" }, { "sequence", QString::number(950 + made) }, { "batch", "9" },
                            { "des", "" } } } } },
                cutter);
        } else if (path == QLatin1String("/admin/addzgy")) {
            QJsonObject record { { "mainid", order }, { "zgyname", "包装" }, { "gyname", "成品工艺" }, { "price", "0.5" },
                { "measure", "计件方式" }, { "bundletype", "分扎登记" }, { "bundle", "3" }, { "num", "1" },
                { "maincutid", storedId("maincutid") }, { "workid", storedId("workid") }, { "loss", "0" },
                { "desc", "" } };
            if (field == QLatin1String("zgyname")) {
                // A process of the order named so, registered by the batch.
                const QJsonObject added = post(QStringLiteral("/admin/updateorder"),
                    { { "_id", stored.value(QStringLiteral("jeans")) },
                        { "bcpgy", QJsonArray { pieceProcess(value, "1") } } },
                    admin);
                QVERIFY2(status(added) == 1, qPrintable(message(added)));
                record.insert(QStringLiteral("mainid"), stored.value(QStringLiteral("jeans")));
                record.insert(QStringLiteral("maincutid"), stored.value(QStringLiteral("jeans bundle")));
                record.insert(QStringLiteral("bundle"), QStringLiteral("1"));
                record.insert(QStringLiteral("price"), QStringLiteral("1"));
            }
            record.insert(field, value);
            reply = postArray(path, { record }, manager);
        } else {
            written = scalar(QStringLiteral("SELECT _id FROM registrations WHERE mainid = ?"
                                            " AND bundle_id IS NOT NULL AND deleted = 0 AND settled = 0"
                                            " ORDER BY rowid DESC LIMIT 1"),
                { order })
                          .toString();
            QVERIFY(!written.isEmpty());
            reply = post(path, { { "ids", QJsonArray { written } }, { field, value }, { "updatereason", "批量修改登记" } },
                manager);
        }
        QVERIFY2(status(reply) == 1, qPrintable(message(reply)));
        const QByteArray bytes
            = scalar(read, read.contains(QLatin1Char('?')) ? QVariantList { written } : QVariantList()).toByteArray();
        QVERIFY2(QString::fromUtf8(bytes).toUtf8() == bytes, bytes.toHex(' ').constData());
        QCOMPARE(bytes, value.toUtf8());
    }

    // Batch registration, corrections, batch corrections, restores, bundle
    // moves, cutting work and bundle changes with 同步 on one order at once,
    // on connections of their own: whatever each was told, no bundle, bed or
    // order ends above its pieces.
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
        std::atomic<int> accepted[7] = {};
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
            // Bundles changed with 同步: fewer or more pieces, more or less
            // loss, and the registrations follow.
            [&](std::mt19937 &rng) {
                const qint64 pieces = 10 + qint64(rng() % 11);
                if (status(call(cutter, QStringLiteral("/admin/updatecutting"),
                        json({ { "_id", bundles.at(int(rng() % bundles.size())) }, { "num", QString::number(pieces) },
                            { "loss", int(rng() % 4) }, { "isSyncZgy", true } })))
                    == 1)
                    ++accepted[6];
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
        qInfo() << "accepted" << accepted[0] << accepted[1] << accepted[2] << accepted[3] << accepted[4] << accepted[5]
                << accepted[6];
        for (int k = 0; k < 7; ++k)
            QVERIFY2(accepted[k] > 0, qPrintable(QStringLiteral("nothing of kind %1 was accepted").arg(k)));
        QVERIFY2(overfull(kShirt).isEmpty(), qPrintable(overfull(kShirt).join(QStringLiteral("; "))));
    }
};

TESS_TEST_MAIN(TstStandinBounds)
#include "tst_standin_bounds.moc"
