// The progress routes of the stand-in: one order's registrations summed by
// process, by bundle and by colour x size, from stored bundles and
// registrations; deleted rows, other orders and other factories count for
// nothing; bad input is refused.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

#include <QDateTime>

namespace {

QJsonObject process(const QString &name, const QString &bundletype = QStringLiteral("分扎登记"))
{
    return QJsonObject { { "zgyname", name }, { "bundletype", bundletype }, { "measure", "计件方式" } };
}

} // namespace

class TstStandinProgress : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    Caller alice; // administrator of A
    Caller bob; // administrator of B
    QString aliceId;
    QString factoryA, factoryB;
    QString order, otherOrder, orderB;

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        aliceId = f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 yesterday = now - 2 * 86400;
        f.db([&](standin::Db &d) {
            order = standin::insertOrder(d, factoryA,
                { { "style", "卫衣" }, { "cpgf", QJsonArray { process("车缝"), process("整烫", "整单登记") } },
                    { "cpgy", QJsonArray { process("包装") } } });
            otherOrder = standin::insertOrder(d, factoryA, { { "cpgf", QJsonArray { process("车缝") } } });
            orderB = standin::insertOrder(d, factoryB, { { "cpgf", QJsonArray { process("车缝") } } });
            // Cut 45: white M 10 + 10, white L 10, black M 15.
            const QString b1 = standin::insertBundle(d, factoryA, order, "1", 1, "白", "M", 10, false, now);
            const QString b2 = standin::insertBundle(d, factoryA, order, "1", 2, "白", "M", 10, false, now);
            const QString b3 = standin::insertBundle(d, factoryA, order, "1", 3, "白", "L", 10, false, now);
            const QString b4 = standin::insertBundle(d, factoryA, order, "1", 4, "黑", "M", 15, false, now);
            const QString gone = standin::insertBundle(d, factoryA, order, "1", 5, "黑", "L", 99, false, now);
            d.exec(QStringLiteral("UPDATE bundles SET deleted = 1 WHERE _id = ?"), { gone });
            standin::insertBundle(d, factoryA, otherOrder, "1", 1, "白", "M", 500, false, now);

            standin::insertRegistration(d, factoryA, order, b1, "车缝", aliceId, 10, "1", now, false);
            standin::insertRegistration(d, factoryA, order, b2, "车缝", aliceId, 4, "1", yesterday, false);
            standin::insertRegistration(d, factoryA, order, b4, "车缝", aliceId, 20, "1", yesterday, false);
            standin::insertRegistration(d, factoryA, order, b3, "包装", aliceId, 10, "1", yesterday, false);
            const QString deleted
                = standin::insertRegistration(d, factoryA, order, b3, "车缝", aliceId, 10, "1", now, false);
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { deleted });
            standin::insertRegistration(d, factoryA, order, QString(), "整床裁剪", aliceId, 45, "", now, false);
            standin::insertRegistration(d, factoryA, otherOrder, QString(), "车缝", aliceId, 500, "1", now, false);
            return 0;
        });
    }

    void summaryByProcess()
    {
        const QJsonObject reply = post(QStringLiteral("/admin/getzgysumbyorder"), { { "mainid", order } }, alice);
        QCOMPARE(status(reply), 1);
        const QJsonArray data = reply.value("data").toArray();
        QCOMPARE(data.size(), 3);
        const QJsonObject sewing = data.at(0).toObject();
        QCOMPARE(sewing.value("zgyname").toString(), QStringLiteral("车缝"));
        QCOMPARE(sewing.value("totalNum").toInt(), 34);
        QCOMPARE(sewing.value("todayNum").toInt(), 10);
        QCOMPARE(sewing.value("actualnum").toInt(), 45);
        QCOMPARE(sewing.value("progress").toInt(), 76); // 34 / 45, rounded
        QCOMPARE(data.at(1).toObject().value("bundletype").toString(), QStringLiteral("整单登记"));
        QCOMPARE(data.at(1).toObject().value("totalNum").toInt(), 0);
        QCOMPARE(data.at(2).toObject().value("zgyname").toString(), QStringLiteral("包装"));
        QCOMPARE(data.at(2).toObject().value("progress").toInt(), 22);

        const QJsonArray abnormal = reply.value("abnormalProcesses").toArray();
        QCOMPARE(abnormal.size(), 1);
        QCOMPARE(abnormal.at(0).toObject().value("zgyname").toString(), QStringLiteral("整床裁剪"));
        QCOMPARE(abnormal.at(0).toObject().value("totalNum").toInt(), 45);
        QCOMPARE(abnormal.at(0).toObject().value("todayNum").toInt(), 45);
    }

    void summaryByBundle()
    {
        const QJsonObject reply = post(
            QStringLiteral("/admin/getzgyjggsumbybundle"), { { "mainid", order }, { "zgyname", "车缝" } }, alice);
        QCOMPARE(status(reply), 1);
        QStringList shown;
        for (const QJsonValue &v : reply.value("data").toArray()) {
            const QJsonObject b = v.toObject();
            shown << QStringList { b.value("bundle").toString(), b.value("colour").toString(),
                b.value("size").toString(), b.value("num").toString(), b.value("show").toString() }
                         .join('|');
        }
        QCOMPARE(shown, QStringList({ "1|白|M|10|10/10", "2|白|M|10|4/10", "3|白|L|10|0/10", "4|黑|M|15|20/15" }));
    }

    void summaryByGrid()
    {
        const QJsonObject reply
            = post(QStringLiteral("/admin/getzgyjggsumbyzgy"), { { "mainid", order }, { "zgyname", "车缝" } }, alice);
        QCOMPARE(status(reply), 1);
        const QJsonArray grid = reply.value("data").toArray();
        QCOMPARE(grid.size(), 4);
        QCOMPARE(grid.at(0).toArray(), QJsonArray({ "颜色/尺码", "M", "L", "合计" }));
        QCOMPARE(grid.at(1).toArray(), QJsonArray({ "白", "14/20", "0/10", "14/30" }));
        QCOMPARE(grid.at(2).toArray(), QJsonArray({ "黑", "20/15", "0/0", "20/15" }));
        QCOMPARE(grid.at(3).toArray(), QJsonArray({ "合计", "34/35", "0/10", "34/45" }));
    }

    void finishedGridOfTheLastBundleProcess()
    {
        // "包装" is the last process registered by bundle ("整烫" is whole-order).
        const QJsonObject reply = post(QStringLiteral("/admin/getfinishedjgg"), { { "mainid", order } }, alice);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value("zgyname").toString(), QStringLiteral("包装"));
        const QJsonArray grid = reply.value("data").toArray();
        QCOMPARE(grid.size(), 4);
        QCOMPARE(grid.at(1).toArray(), QJsonArray({ "白", "0/20", "10/10", "10/30" }));
        QCOMPARE(grid.at(3).toArray(), QJsonArray({ "合计", "0/35", "10/10", "10/45" }));
        const QJsonObject o = reply.value("order").toObject();
        QCOMPARE(o.value("style").toString(), QStringLiteral("卫衣"));
        QCOMPARE(o.value("allcuttingnum").toString(), QStringLiteral("4"));
        QCOMPARE(o.value("actualnum").toInt(), 45);
        const QJsonArray cut = o.value("tabledatacut").toArray();
        QCOMPARE(cut.size(), 4);
        QCOMPARE(cut.at(2).toArray(), QJsonArray({ "黑", 15, 0, 15 }));
        QVERIFY(o.value("ordertabledata").isArray());

        // A registration without a bundle counts for nothing in the grid.
        const QJsonObject other = post(QStringLiteral("/admin/getfinishedjgg"), { { "mainid", otherOrder } }, alice);
        QCOMPARE(status(other), 1);
        QCOMPARE(other.value("zgyname").toString(), QStringLiteral("车缝"));
        QCOMPARE(other.value("data").toArray().at(1).toArray(), QJsonArray({ "白", "0/500", "0/500" }));
    }

    void wagesByWorker()
    {
        // A second worker and pieces at prices with cents, on an order of its own.
        const Person p = f.person(QStringLiteral("13900000003"), QStringLiteral("carol-pw"), factoryA);
        const QString carol = f.account(p, factoryA, QStringLiteral("卡罗尔"));
        QString wageOrder;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        f.db([&](standin::Db &d) {
            wageOrder = standin::insertOrder(d, factoryA, { { "style", "夹克" }, { "id", "JK-7" } });
            const QString b = standin::insertBundle(d, factoryA, wageOrder, "1", 1, "白", "M", 50, false, now);
            standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", aliceId, 10, "0.35", now, false);
            standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", aliceId, 4, "0.35", now - 2 * 86400, true);
            standin::insertRegistration(d, factoryA, wageOrder, b, "包装", aliceId, 3, "1.2", now - 2 * 86400, false);
            standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", carol, 7, "0.35", now, false);
            const QString gone
                = standin::insertRegistration(d, factoryA, wageOrder, b, "车缝", carol, 99, "1", now, false);
            d.exec(QStringLiteral("UPDATE registrations SET deleted = 1 WHERE _id = ?"), { gone });
            return 0;
        });
        auto rows = [](const QJsonArray &a) {
            QStringList out;
            for (const QJsonValue &v : a) {
                const QJsonObject r = v.toObject();
                const QJsonObject id = r.value("_id").toObject();
                QStringList parts { id.value("style").toString(), id.value("orderid").toString(),
                    id.value("work").toString() };
                if (id.contains("zgyname"))
                    parts << id.value("zgyname").toString();
                parts << QString::number(r.value("totalNum").toInt())
                      << QString::number(r.value("totalIncome").toDouble(), 'f', 2);
                out << parts.join('|');
            }
            return out;
        };
        const QJsonObject reply = post(QStringLiteral("/admin/getzgysumbyuser"), { { "mainid", wageOrder } }, alice);
        QCOMPARE(status(reply), 1);
        const QJsonObject first = reply.value("data").toArray().first().toObject();
        QCOMPARE(rows(first.value("todayData").toArray()),
            QStringList({ "夹克|JK-7|卡罗尔|车缝|7|2.45", "夹克|JK-7|爱丽丝|车缝|10|3.50" }));
        QCOMPARE(rows(first.value("zgyData").toArray()),
            QStringList(
                { "夹克|JK-7|卡罗尔|车缝|7|2.45", "夹克|JK-7|爱丽丝|包装|3|3.60", "夹克|JK-7|爱丽丝|车缝|14|4.90" }));
        QCOMPARE(rows(first.value("allData").toArray()),
            QStringList({ "夹克|JK-7|卡罗尔|7|2.45", "夹克|JK-7|爱丽丝|17|8.50" }));

        // The totals are those of the stored registrations.
        const QVariantMap stored = f.db([&](standin::Db &d) {
            return d.one(QStringLiteral("SELECT SUM(num) AS n, SUM(CAST(price AS REAL) * num) AS a FROM registrations"
                                        " WHERE mainid = ? AND deleted = 0"),
                { wageOrder });
        });
        qint64 pieces = 0;
        double income = 0;
        for (const QJsonValue &v : first.value("allData").toArray()) {
            pieces += v.toObject().value("totalNum").toInt();
            income += v.toObject().value("totalIncome").toDouble();
        }
        QCOMPARE(pieces, stored.value("n").toLongLong());
        QCOMPARE(qRound64(income * 100), qRound64(stored.value("a").toDouble() * 100));

        // An order without registrations: nothing to show.
        const QJsonObject none = post(QStringLiteral("/admin/getzgysumbyuser"), { { "mainid", orderB } }, bob);
        QCOMPARE(status(none), 1);
        QCOMPARE(none.value("data").toArray(), QJsonArray());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("asBob");
        for (const char *path : { "/admin/getzgysumbyorder", "/admin/getzgyjggsumbybundle", "/admin/getzgyjggsumbyzgy",
                 "/admin/getfinishedjgg", "/admin/getzgysumbyuser" }) {
            const QString p = QLatin1String(path);
            QTest::newRow(qPrintable(p + " without order")) << p << QJsonObject { { "zgyname", "车缝" } } << false;
            QTest::newRow(qPrintable(p + " order as number"))
                << p << QJsonObject { { "mainid", 5 }, { "zgyname", "车缝" } } << false;
            QTest::newRow(qPrintable(p + " another factory's order"))
                << p << QJsonObject { { "mainid", "ORDER" }, { "zgyname", "车缝" } } << true;
        }
        for (const char *path : { "/admin/getzgyjggsumbybundle", "/admin/getzgyjggsumbyzgy" }) {
            QTest::newRow(qPrintable(QLatin1String(path) + " without process"))
                << QString::fromLatin1(path) << QJsonObject { { "mainid", "ORDER" } } << false;
            QTest::newRow(qPrintable(QLatin1String(path) + " overlong process"))
                << QString::fromLatin1(path)
                << QJsonObject { { "mainid", "ORDER" }, { "zgyname", QString(100000, QLatin1Char('x')) } } << false;
        }
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(bool, asBob);
        if (body.value("mainid").toString() == QLatin1String("ORDER"))
            body.insert("mainid", order);
        int http = 0;
        const QJsonObject reply = f.post(path, body, (asBob ? bob : alice).headers(), &http);
        QCOMPARE(http, 200);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
        QVERIFY(!reply.contains("data") || reply.value("data").toArray().isEmpty());
    }

    void sessionRequired()
    {
        const QJsonObject reply = f.post(QStringLiteral("/admin/getzgysumbyorder"), { { "mainid", order } });
        QVERIFY(status(reply) != 1);
    }
};

TESS_TEST_MAIN(TstStandinProgress)
#include "tst_standin_progress.moc"
