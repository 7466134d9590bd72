// The order record and its partial update: every key the order form and the
// process editor read, only the keys sent change, the factory scope, the
// lock, and what the update refuses.

#include "fixture.h"
#include "testenv.h"

#include "demo_seed.h"
#include "orderstore.h"

// Writes an order with known content into the store, then reads and changes it over HTTP through
// info and update. Every refusal is judged by the reply, and most of them also by reading the
// record again, since a refused update must leave it as it was. Qt Test runs init before each test
// function and each data row, so changes and locks never carry over to the next case. The _data
// functions run before that, when orderA has no id yet, so updateRefuses puts the id into its rows
// itself.
class TstStandinProcesses : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller alice; // administrator of A
    Caller bob; // administrator of B
    // orderA carries the full record most tests work on; orderB has only a style and serves to
    // test access across factories.
    QString orderA, orderB;

    QJsonObject info(const QString &id, const Caller &who) const
    {
        return f.post(QStringLiteral("/admin/getorderinfo"), { { QStringLiteral("_id"), id } }, who.headers());
    }
    QJsonObject update(const QJsonObject &body, const Caller &who) const
    {
        return f.post(QStringLiteral("/admin/updateorder"), body, who.headers());
    }
    // Builds one entry of a process list, with its price as text and no size groups. It is static
    // and needs no server, so the _data functions can use it before init has run.
    static QJsonObject process(const QString &name, const QString &price)
    {
        return { { QStringLiteral("zgyname"), name }, { QStringLiteral("measure"), QStringLiteral("计件方式") },
            { QStringLiteral("price"), price }, { QStringLiteral("multiprices"), QJsonArray() } };
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        // Without a session every request has status 0, so a failed login would let the refusal
        // tests pass for the wrong reason. It is caught here instead.
        QVERIFY(!alice.token.isEmpty() && !bob.token.isEmpty());
        // Three rows: the header, one colour and the totals. The tests count these rows to see
        // that the table was kept.
        const QJsonArray table { QJsonArray {
                                     QStringLiteral("颜色/尺码"), QStringLiteral("S"), QStringLiteral("合计") },
            QJsonArray { QStringLiteral("白"), 10, 10 }, QJsonArray { QStringLiteral("合计"), 10, 10 } };
        // Two of the three process lists are filled, with one entry each, and "cpgy" is left out.
        // The tests rely on both: on the missing list reading as an array, and on 裁片 in "bcpgy"
        // for the clash with a kept list.
        orderA = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA,
                { { QStringLiteral("style"), QStringLiteral("卫衣") }, { QStringLiteral("id"), QStringLiteral("NO-1") },
                    { QStringLiteral("customer"), QStringLiteral("森林") },
                    { QStringLiteral("customerstyle"), QStringLiteral("KH-1") },
                    { QStringLiteral("num"), QStringLiteral("10") },
                    { QStringLiteral("content"), QStringLiteral("S:1") },
                    { QStringLiteral("desc"), QStringLiteral("加急") },
                    { QStringLiteral("classid"), QStringLiteral("上衣") },
                    { QStringLiteral("deadline"), QStringLiteral("2027-01-01") },
                    { QStringLiteral("logo"), QStringLiteral("http://pic/1.png") },
                    { QStringLiteral("ordertabledata"), table },
                    { QStringLiteral("bcpgy"), QJsonArray { process(QStringLiteral("裁片"), QStringLiteral("1")) } },
                    { QStringLiteral("cpgf"), QJsonArray { process(QStringLiteral("车缝"), QStringLiteral("2")) } },
                    { QStringLiteral("allzgynum"), 2 }, { QStringLiteral("otherzgynum"), 1 } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { QStringLiteral("style"), QStringLiteral("外厂") } });
        });
    }

    void cleanup() { f.server.reset(); }

    void recordHasEveryKey()
    {
        const QJsonObject reply = info(orderA, alice);
        QCOMPARE(status(reply), 1);
        const QJsonObject d = reply.value(QStringLiteral("data")).toObject();
        // The values are compared together with their JSON type, so "num" must come back as the
        // text "10" and not as a number.
        const QList<QPair<const char *, QJsonValue>> expected { { "_id", orderA }, { "id", QStringLiteral("NO-1") },
            { "customerstyle", QStringLiteral("KH-1") }, { "customer", QStringLiteral("森林") },
            { "style", QStringLiteral("卫衣") }, { "num", QStringLiteral("10") }, { "content", QStringLiteral("S:1") },
            { "desc", QStringLiteral("加急") }, { "classid", QStringLiteral("上衣") },
            { "deadline", QStringLiteral("2027-01-01") }, { "logo", QStringLiteral("http://pic/1.png") } };
        // The key is the failure message, as the position in the loop would not tell which one
        // differed.
        for (const auto &e : expected)
            QVERIFY2(d.value(QLatin1String(e.first)) == e.second, e.first);
        QCOMPARE(d.value(QStringLiteral("ordertabledata")).toArray().size(), 3);
        QCOMPARE(d.value(QStringLiteral("bcpgy")).toArray().size(), 1);
        QCOMPARE(d.value(QStringLiteral("cpgf")).toArray().size(), 1);
        // This list was never given for the order, yet it must read as an array and not as null or
        // a missing key.
        QVERIFY(d.value(QStringLiteral("cpgy")).isArray());
    }

    void partialUpdate()
    {
        // Fills the list that was missing, while the same request empties "cpgf". An empty array
        // is a value to store; only a key left out of the body means that the old value stays.
        const QJsonArray cpgy { process(QStringLiteral("包装"), QStringLiteral("0.5")) };
        QJsonObject reply
            = update({ { QStringLiteral("_id"), orderA }, { QStringLiteral("cpgy"), cpgy },
                         { QStringLiteral("cpgf"), QJsonArray() }, { QStringLiteral("allzgynum"), QStringLiteral("2") },
                         { QStringLiteral("otherzgynum"), 1 } },
                alice);
        QCOMPARE(status(reply), 1);
        const QJsonObject d = info(orderA, alice).value(QStringLiteral("data")).toObject();
        QCOMPARE(d.value(QStringLiteral("cpgy")).toArray(), cpgy);
        QCOMPARE(d.value(QStringLiteral("cpgf")).toArray(), QJsonArray());
        QCOMPARE(d.value(QStringLiteral("bcpgy")).toArray().size(), 1); // not sent: kept
        QCOMPARE(d.value(QStringLiteral("style")), QJsonValue(QStringLiteral("卫衣")));
        QCOMPARE(d.value(QStringLiteral("ordertabledata")).toArray().size(), 3);
        // The counter was sent as the text "2". toInt() gives 0 for a JSON string, so reading 2
        // shows that it comes back as a number.
        QCOMPARE(d.value(QStringLiteral("allzgynum")).toInt(), 2);

        // Text keys alone.
        QCOMPARE(status(update({ { QStringLiteral("_id"), orderA }, { QStringLiteral("desc"), QStringLiteral("") },
                                   { QStringLiteral("style"), QStringLiteral("卫衣2") } },
                     alice)),
            1);
        const QJsonObject e = info(orderA, alice).value(QStringLiteral("data")).toObject();
        // An empty text clears the field, and the key stays in the record: a missing key would be
        // an undefined value, which does not equal an empty string.
        QCOMPARE(e.value(QStringLiteral("desc")), QJsonValue(QString()));
        QCOMPARE(e.value(QStringLiteral("style")), QJsonValue(QStringLiteral("卫衣2")));
        // The list stored by the first update survives an update that names only text keys.
        QCOMPARE(e.value(QStringLiteral("cpgy")).toArray(), cpgy);
    }

    void factoryScope()
    {
        // Tried in both directions, so neither factory can read the other's order by knowing its
        // id.
        QCOMPARE(status(info(orderB, alice)), 0);
        QCOMPARE(status(info(orderA, bob)), 0);
        QCOMPARE(status(update(
                     { { QStringLiteral("_id"), orderA }, { QStringLiteral("style"), QStringLiteral("x") } }, bob)),
            0);
        // Bob's refused update must also have written nothing, which only a read by Alice can
        // show.
        QCOMPARE(info(orderA, alice).value(QStringLiteral("data")).toObject().value(QStringLiteral("style")),
            QJsonValue(QStringLiteral("卫衣")));
        // A factory id in the body changes nothing.
        QCOMPARE(
            status(f.post(QStringLiteral("/admin/getorderinfo"),
                { { QStringLiteral("_id"), orderB }, { QStringLiteral("belong_id"), factoryB } }, alice.headers())),
            0);
        // No session, no record.
        QCOMPARE(status(f.post(QStringLiteral("/admin/getorderinfo"), { { QStringLiteral("_id"), orderA } })), 0);
    }

    void updateRefuses_data()
    {
        QTest::addColumn<QJsonObject>("body");
        const QJsonObject p = process(QStringLiteral("车缝"), QStringLiteral("1"));
        // The only row that is meant to go out without "_id"; updateRefuses knows it by its tag.
        QTest::newRow("no id") << QJsonObject { { "style", "x" } };
        QTest::newRow("unknown id") << QJsonObject { { "_id", "nope" }, { "style", "x" } };
        // The text "[]" looks like a list but is a JSON string, and is not parsed into one.
        QTest::newRow("list not an array") << QJsonObject { { "cpgf", "[]" } };
        QTest::newRow("process not an object") << QJsonObject { { "cpgf", QJsonArray { "车缝" } } };
        QTest::newRow("same name in two lists")
            << QJsonObject { { "bcpgy", QJsonArray { p } }, { "cpgf", QJsonArray { p } } };
        // The clash is with the stored record, not within the body: "bcpgy" is not sent and still
        // holds 裁片 from init. Names must be unique over the lists as they would stand after the
        // update.
        QTest::newRow("same name as a kept list") << QJsonObject { { "cpgy", QJsonArray { process("裁片", "1") } } };
        // Two spaces count as no name.
        QTest::newRow("blank name") << QJsonObject { { "cpgf", QJsonArray { process("  ", "1") } } };
        QTest::newRow("counter not a number") << QJsonObject { { "allzgynum", "abc" } };
        QTest::newRow("counter negative") << QJsonObject { { "otherzgynum", -1 } };
        QTest::newRow("text too long") << QJsonObject { { "style", QString(600, QLatin1Char('x')) } };
        QTest::newRow("text of the wrong kind") << QJsonObject { { "style", QJsonArray() } };
        QTest::newRow("price too long") << QJsonObject { { "cpgf",
            QJsonArray { process("车缝", QString(600, QLatin1Char('9'))) } } };
        QJsonArray many;
        // Gives 501 entries, p0 to p500, all with different names, so that the refusal cannot come
        // from the check for repeated names.
        for (int i = 0; i < 501; ++i)
            many.append(process(QStringLiteral("p%1").arg(i), "1"));
        QTest::newRow("too many processes") << QJsonObject { { "cpgf", many } };
        // The process itself is well named; the fault lies one level down, in its size groups.
        QTest::newRow("groups not an array")
            << QJsonObject { { "cpgf", QJsonArray { QJsonObject { { "zgyname", "车缝" }, { "multiprices", "x" } } } } };
        QTest::newRow("table not an array") << QJsonObject { { "ordertabledata", "x" } };
    }

    void updateRefuses()
    {
        QFETCH(QJsonObject, body);
        // Adds the id of the order made by init to the rows that lack one. The row with an unknown
        // id keeps its own, and the "no id" row is left without.
        if (!body.contains(QStringLiteral("_id")) && QByteArray(QTest::currentDataTag()) != "no id")
            body.insert(QStringLiteral("_id"), orderA);
        // The snapshot is taken right before the request and compared whole afterwards, so a
        // partly applied update would show in any key, not just in the one that was refused.
        const QJsonObject before = info(orderA, alice).value(QStringLiteral("data")).toObject();
        const QJsonObject reply = update(body, alice);
        QCOMPARE(status(reply), 0);
        // The refusal must give a reason; the exact text is checked only for pay and for locked
        // orders, in their own tests.
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        QCOMPARE(info(orderA, alice).value(QStringLiteral("data")).toObject(), before);
    }

    // A process's pay refused names the limit it passes: its size or its
    // decimals, not one it keeps.
    void payRefusalNamesTheLimit_data()
    {
        QTest::addColumn<QJsonObject>("process");
        QTest::addColumn<QString>("message");
        QJsonObject tooLarge = process(QStringLiteral("车缝"), QStringLiteral("1234567890123456"));
        // Sixteen digits before the point pass the limit of seven. There are no decimals, so the
        // message must not mention them.
        QTest::newRow("sixteen digits") << tooLarge << "工序单价应为不小于0的数字（最多7位整数）：车缝";
        // The same price as a JSON number. It is below 2 to the power of 53, so a double holds it
        // exactly and the same limit must be named.
        tooLarge.insert(QStringLiteral("price"), 1234567890123456.0);
        QTest::newRow("sixteen digits as a number") << tooLarge << "工序单价应为不小于0的数字（最多7位整数）：车缝";
        // One digit before the point is within its limit and seven decimals are one too many, so
        // only the decimals are named.
        QTest::newRow("seven decimals") << process(QStringLiteral("车缝"), QStringLiteral("0.1234567"))
                                        << "工序单价应为不小于0的数字（最多6位小数）：车缝";
        // Eight digits and seven decimals each pass their limit by one, so the message names both.
        QTest::newRow("both") << process(QStringLiteral("车缝"), QStringLiteral("12345678.1234567"))
                              << "工序单价应为不小于0的数字（最多7位整数、6位小数）：车缝";
        // A negative price breaks no limit of length, so the message stops at the general rule.
        QTest::newRow("no number") << process(QStringLiteral("车缝"), QStringLiteral("-1"))
                                   << "工序单价应为不小于0的数字：车缝";
        QJsonObject group = process(QStringLiteral("车缝"), QStringLiteral("1"));
        // The process's own price of 1 is valid, which leaves the group's price as the cause. It
        // has exactly seven digits before the point, still allowed, and nine decimals; the message
        // therefore names the decimals alone and speaks of the size group's price.
        group.insert(QStringLiteral("multiprices"),
            QJsonArray { QJsonObject { { "sizes", QJsonArray { "S" } }, { "price", "1234567.123456789" } } });
        QTest::newRow("a size group's nine decimals") << group << "分码单价应为不小于0的数字（最多6位小数）：车缝";
    }
    void payRefusalNamesTheLimit()
    {
        // This local object hides the static function of the same name for the rest of the test.
        QFETCH(QJsonObject, process);
        QFETCH(QString, message);
        const QJsonObject reply
            = update({ { QStringLiteral("_id"), orderA }, { QStringLiteral("cpgf"), QJsonArray { process } } }, alice);
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), message);
    }

    void lockedOrderIsRefused()
    {
        // The lock is set in the store itself, so the test depends on no other request to put it
        // there.
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET lockorder = 1 WHERE _id = ?"), { orderA });
            return 0;
        });
        // Sent by the factory's administrator with a body that is valid in partialUpdate, so the
        // lock is the only reason to refuse.
        const QJsonObject reply
            = update({ { QStringLiteral("_id"), orderA }, { QStringLiteral("cpgf"), QJsonArray() } }, alice);
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(),
            QStringLiteral("该订单已锁定订单，不能修改订单。超级管理员解锁订单后才能修改订单"));
        // The request would have emptied this list; its one process must still be there.
        QCOMPARE(
            info(orderA, alice).value(QStringLiteral("data")).toObject().value(QStringLiteral("cpgf")).toArray().size(),
            1);
    }

    // A cutting lead allowed to create orders but not to edit them sets the
    // picture of the order they created, and nothing more.
    void creatorSetsThePictureOfTheirOrder()
    {
        const Person p = f.person(QStringLiteral("13900000003"), QStringLiteral("carl-pw"), factoryA);
        // Takes the account's id, which is needed to grant the single right below. The position
        // given here is what sets this account apart from the administrators made in init.
        const QString carlId = f.account(p, factoryA, QStringLiteral("卡尔"), { QStringLiteral("裁床") });
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE users SET allowEditAddOrder = 1 WHERE _id = ?"), { carlId });
            return 0;
        });
        const Caller carl = Caller::from(f.login(p.phone, p.password));
        QVERIFY(!carl.token.isEmpty());
        // Created over HTTP with Carl's session and not with insertOrder, because the test turns
        // on who created the order.
        const QJsonObject created = f.post(QStringLiteral("/admin/basicinfo"),
            { { QStringLiteral("style"), QStringLiteral("夹克") }, { QStringLiteral("id"), QStringLiteral("NO-9") } },
            carl.headers());
        QCOMPARE(status(created), 1);
        const QString own = created.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
        const QString logo = QStringLiteral("http://pic/9.png");

        QCOMPARE(status(update({ { QStringLiteral("_id"), own }, { QStringLiteral("logo"), logo } }, carl)), 1);
        // Read back by Alice, so the check does not depend on what Carl may see.
        QCOMPARE(
            info(own, alice).value(QStringLiteral("data")).toObject().value(QStringLiteral("logo")).toString(), logo);

        const QString noRight = QStringLiteral("你没有修改订单的权限，请联系管理员");
        // Anything besides the picture, or someone else's order: refused.
        const QJsonObject other = update({ { QStringLiteral("_id"), own }, { QStringLiteral("logo"), logo },
                                             { QStringLiteral("style"), QStringLiteral("改") } },
            carl);
        // The picture alone was accepted a moment ago; one further key makes the whole request
        // fail, not just that key.
        QCOMPARE(status(other), 0);
        QCOMPARE(other.value(QStringLiteral("message")).toString(), noRight);
        // The body holds only the picture, so the refusal can come only from the order, which Carl
        // did not create.
        const QJsonObject foreign
            = update({ { QStringLiteral("_id"), orderA }, { QStringLiteral("logo"), logo } }, carl);
        QCOMPARE(status(foreign), 0);
        QCOMPARE(foreign.value(QStringLiteral("message")).toString(), noRight);
        // Both refused requests are checked in the store's record: orderA keeps the picture from
        // init, and Carl's order keeps the style it was created with.
        QCOMPARE(info(orderA, alice).value(QStringLiteral("data")).toObject().value(QStringLiteral("logo")).toString(),
            QStringLiteral("http://pic/1.png"));
        QCOMPARE(info(own, alice).value(QStringLiteral("data")).toObject().value(QStringLiteral("style")).toString(),
            QStringLiteral("夹克"));
    }
};

TESS_TEST_MAIN(TstStandinProcesses)
#include "tst_standin_processes.moc"
