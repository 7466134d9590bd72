// Process templates on the stand-in: kept per factory, ids of another
// factory unknown everywhere, writes only for those who may create orders,
// and only templates whose processes can be used.

#include "fixture.h"
#include "testenv.h"

#include "modules.h"

class TstStandinTemplates : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    // Set again by init() for each test; ids kept from an earlier test would belong to a server
    // that cleanup() has dropped.
    QString factoryA, factoryB;
    Caller admin; // super administrator of A
    Caller merch; // "业务跟单" of A, without the right to create orders
    Caller other; // super administrator of B
    // The id of factory B's template, which otherFactoryUnknown() sends as a caller of factory A.
    QString templateB;

    // The caller decides which factory and which rights the request has, since only the headers
    // differ between admin, merch and other.
    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    // Builds a process with exactly the four keys that the detail is later compared with as a
    // whole object. The price is a text and the group prices are an empty array; changing either
    // type here also changes what the comparisons expect to come back.
    static QJsonObject proc(const QString &name, const QString &category = QStringLiteral("车缝工坊"))
    {
        return { { QStringLiteral("zgyname"), name }, { QStringLiteral("gyname"), category },
            { QStringLiteral("price"), QStringLiteral("0.5") }, { QStringLiteral("multiprices"), QJsonArray() } };
    }
    // Returns the names in the order of the reply. A row that carries processes adds the marker
    // "!processes", so a comparison with plain names then fails without a check of its own in each
    // test.
    QStringList listedNames(const Caller &who) const
    {
        QStringList out;
        const QJsonObject reply = post(QStringLiteral("/admin/getprocesstemplatelist"), {}, who);
        for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray()) {
            out << v.toObject().value(QStringLiteral("name")).toString();
            // The list leaves the processes to the detail.
            if (v.toObject().contains(QStringLiteral("processes")))
                out << QStringLiteral("!processes");
        }
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        // No role list is given here, unlike the account of merch below; this is how the fixture
        // gets the super administrator that the tests use as admin.
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factoryA);
        f.account(m, factoryA, QStringLiteral("梅"), { QStringLiteral("业务跟单") });
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("b-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        // Logging in comes after the accounts are made, and each reply is turned into the headers'
        // source for later requests.
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        other = Caller::from(f.login(b.phone, b.password));
        // Stops a test at its start when a login gave no token; otherwise the refusals expected
        // later could come from a failed login rather than from the rule under test.
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty() && !other.token.isEmpty());
        // Written through the database and not the add route, so the test of foreign ids doesn't
        // depend on that route working for factory B.
        templateB = f.db([&](standin::Db &d) {
            return standin::insertProcessTemplate(d, factoryB, QStringLiteral("乙厂模板"), QJsonArray { proc("B") });
        });
    }

    // Dropping the server ends the state of this test; f itself lives as long as the test object
    // and is started again by init().
    void cleanup() { f.server.reset(); }

    void roundTrip()
    {
        // The name is sent with a blank on both sides and must be listed as "卫衣", so the route
        // trims before it stores.
        const QJsonObject added = post(QStringLiteral("/admin/addprocesstemplate"),
            { { QStringLiteral("name"), QStringLiteral(" 卫衣 ") },
                { QStringLiteral("processes"),
                    QJsonArray { proc("合肩"), proc("包装", QStringLiteral("成品工艺")) } } },
            admin);
        QCOMPARE(status(added), 1);
        const QString id = added.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        QCOMPARE(listedNames(admin), QStringList({ "卫衣" }));

        // The detail is asked for with the id from the add reply. It must give a count of 2 and
        // return the second process, at index 1, with its own category and all other keys
        // unchanged.
        const QJsonObject detail
            = post(QStringLiteral("/admin/getprocesstemplatedetail"), { { QStringLiteral("template_id"), id } }, admin);
        const QJsonObject data = detail.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("count")).toInt(), 2);
        QCOMPARE(data.value(QStringLiteral("processes")).toArray().at(1).toObject(),
            proc("包装", QStringLiteral("成品工艺")));
        QVERIFY(data.value(QStringLiteral("createdAt")).toDouble() > 0);

        // An update replaces the whole process list and does not merge: two processes were stored,
        // one is sent, and the count read back is 1.
        QCOMPARE(status(post(QStringLiteral("/admin/updateprocesstemplate"),
                     { { QStringLiteral("template_id"), id }, { QStringLiteral("name"), QStringLiteral("卫衣2") },
                         { QStringLiteral("processes"), QJsonArray { proc("合肩") } } },
                     admin)),
            1);
        const QJsonObject changed
            = post(QStringLiteral("/admin/getprocesstemplatedetail"), { { QStringLiteral("template_id"), id } }, admin)
                  .value(QStringLiteral("data"))
                  .toObject();
        QCOMPARE(changed.value(QStringLiteral("name")).toString(), QStringLiteral("卫衣2"));
        QCOMPARE(changed.value(QStringLiteral("count")).toInt(), 1);

        QCOMPARE(status(post(
                     QStringLiteral("/admin/removeprocesstemplate"), { { QStringLiteral("template_id"), id } }, admin)),
            1);
        QCOMPARE(listedNames(admin), QStringList());
    }

    void otherFactoryUnknown()
    {
        const QJsonObject id { { QStringLiteral("template_id"), templateB } };
        QCOMPARE(listedNames(admin), QStringList());
        QCOMPARE(status(post(QStringLiteral("/admin/getprocesstemplatedetail"), id, admin)), 0);
        // The update carries a valid name and a valid process, so the foreign id is the only
        // reason left for a refusal.
        QJsonObject update = id;
        update.insert(QStringLiteral("name"), QStringLiteral("改掉"));
        update.insert(QStringLiteral("processes"), QJsonArray { proc("X") });
        QCOMPARE(status(post(QStringLiteral("/admin/updateprocesstemplate"), update, admin)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/removeprocesstemplate"), id, admin)), 0);
        // Untouched for its own factory.
        QCOMPARE(listedNames(other), QStringList({ "乙厂模板" }));
        // Reading as the owner shows that neither the refused update nor the refused removal
        // changed the processes.
        QCOMPARE(post(QStringLiteral("/admin/getprocesstemplatedetail"), id, other)
                     .value(QStringLiteral("data"))
                     .toObject()
                     .value(QStringLiteral("processes"))
                     .toArray(),
            QJsonArray { proc("B") });
    }

    // Each row breaks one rule and keeps the rest of the body valid, so the message belongs to
    // that rule. An empty expected message means that refusals() asks for some text but not for a
    // certain one.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
        const QJsonArray one { proc("A") };
        QTest::newRow("blank name") << QJsonObject { { "name", "  " }, { "processes", one } } << "请输入模板名称";
        QTest::newRow("no processes") << QJsonObject { { "name", "甲" }, { "processes", QJsonArray() } }
                                      << "请至少添加一个工序";
        QTest::newRow("processes not a list")
            << QJsonObject { { "name", "甲" }, { "processes", "A" } } << "工序数据格式不正确，请更新客户端后重试";
        QTest::newRow("empty process name")
            << QJsonObject { { "name", "甲" }, { "processes", QJsonArray { proc("A"), proc(" ") } } }
            << "工序名称不能为空";
        // "A" and " A" differ as sent but are equal once trimmed, so names are compared after
        // trimming, and the message shows the trimmed form.
        QTest::newRow("repeated trimmed name")
            << QJsonObject { { "name", "甲" }, { "processes", QJsonArray { proc("A"), proc(" A") } } }
            << "工序名称「A」重复";
        QTest::newRow("long name") << QJsonObject { { "name", QString(600, QLatin1Char('x')) }, { "processes", one } }
                                   << "";
        // The names run from "0" to "500", all different, so the 501 processes are refused for
        // their number and not as repeated names.
        QJsonArray many;
        for (int i = 0; i < 501; ++i)
            many.append(proc(QString::number(i)));
        QTest::newRow("too many processes") << QJsonObject { { "name", "甲" }, { "processes", many } } << "";
        QJsonObject groups = proc("A");
        // Replaces the empty array with the text "[]", which looks like a list but has the wrong
        // JSON type.
        groups.insert(QStringLiteral("multiprices"), "[]");
        QTest::newRow("groups not a list") << QJsonObject { { "name", "甲" }, { "processes", QJsonArray { groups } } }
                                           << "分码单价格式不正确，请更新客户端后重试";
    }

    void refusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        const QJsonObject reply = post(QStringLiteral("/admin/addprocesstemplate"), body, admin);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        // The two rows without a fixed text, the long name and the 501 processes, skip this
        // comparison and rest on the check for a non-empty message above.
        if (!message.isEmpty())
            QCOMPARE(reply.value(QStringLiteral("message")).toString(), message);
        // A refused template must leave nothing behind, not even a part of it.
        QCOMPARE(listedNames(admin), QStringList());
    }

    // The process editor, which reaches the templates, is every order
    // manager's: no extra right is asked; a cutter allowed to create orders
    // has no window that reaches them.
    void writesNeedTheOrderManager()
    {
        const QJsonObject body { { QStringLiteral("name"), QStringLiteral("甲") },
            { QStringLiteral("processes"), QJsonArray { proc("A") } } };
        QCOMPARE(status(post(QStringLiteral("/admin/addprocesstemplate"), body, merch)), 1);
        QCOMPARE(listedNames(merch), QStringList({ "甲" }));
        // The id is read from the database by factory and name, as listedNames() returns names
        // only.
        const QString id = f.db(
            [&](standin::Db &d) {
                return d
                    .scalar(QStringLiteral("SELECT _id FROM process_templates WHERE belong_id = ? AND name = ?"),
                        { factoryA, QStringLiteral("甲") })
                    .toString();
            });
        // Starts from the add body, so the processes stay the same; the second insert of "name"
        // overwrites 甲 with 乙.
        QJsonObject renamed = body;
        renamed.insert(QStringLiteral("template_id"), id);
        renamed.insert(QStringLiteral("name"), QStringLiteral("乙"));
        QCOMPARE(status(post(QStringLiteral("/admin/updateprocesstemplate"), renamed, merch)), 1);
        QCOMPARE(listedNames(admin), QStringList({ "乙" }));

        const Person c = f.person(QStringLiteral("13900000009"), QStringLiteral("c-pw"), factoryA);
        const QString cutterId = f.account(c, factoryA, QStringLiteral("陈"), { QStringLiteral("裁床") });
        // The right to create orders is set in the database before the cutter logs in. With it in
        // place, the refusals below show that this right alone does not open the template routes.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE users SET allowEditAddOrder = 1 WHERE _id = ?"), { cutterId });
        });
        const Caller cutter = Caller::from(f.login(c.phone, c.password));
        QCOMPARE(status(post(QStringLiteral("/admin/addprocesstemplate"), body, cutter)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/removeprocesstemplate"), { { QStringLiteral("template_id"), id } },
                     cutter)),
            0);
        // The same id that the cutter could not remove is removed here, which also shows that the
        // template was still there after that refusal.
        QCOMPARE(status(post(
                     QStringLiteral("/admin/removeprocesstemplate"), { { QStringLiteral("template_id"), id } }, merch)),
            1);
        QCOMPARE(listedNames(admin), QStringList());
    }
};

TESS_TEST_MAIN(TstStandinTemplates)
#include "tst_standin_templates.moc"
