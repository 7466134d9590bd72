// The home list's routes of the stand-in: recent orders by ids, one order by
// its number, the unread count and the order update, each limited to the
// caller's factory and rights.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

#include <QJsonDocument>

#include <httplib.h>

// Each case talks to a server that init() starts afresh and cleanup() drops, so a change made by
// one case cannot reach the next. init() writes two factories, two members of A and four orders
// straight into the database, then logs both members in; the cases send requests with those logins
// and compare replies with the ids stored in a1, a2, aDeleted and b1. Refusals are checked by
// status, and the order update also by reading the style back from the database.
class TstStandinHome : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller alice; // administrator of A
    Caller carl; // cutting-room lead of A, without the order role
    QString a1, a2, aDeleted, b1;

    // Goes straight to the store, past every route and right. The number is stored under "id",
    // while the text returned is the order's own "_id", which the list and update routes take.
    QString order(const QString &factory, const QString &number, const QString &style)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertOrder(
                d, factory, { { QStringLiteral("id"), number }, { QStringLiteral("style"), style } });
        });
    }
    // Takes a JSON value rather than text so that a case can also send the ids in a type the route
    // refuses.
    QJsonObject byIds(const QJsonValue &ids, const Caller &who) const
    {
        return f.post(QStringLiteral("/admin/getorderlistbyids"), { { QStringLiteral("ids"), ids } }, who.headers());
    }
    // A reply without "data" gives an empty list, so an expected empty list would not tell a
    // refusal from a reply without orders.
    static QStringList styles(const QJsonObject &reply)
    {
        QStringList s;
        for (const QJsonValue &o : reply.value(QStringLiteral("data")).toArray())
            s << o.toObject().value(QStringLiteral("style")).toString();
        return s;
    }
    // A failed connection or any HTTP status but 200 gives an empty object. The login travels as
    // two headers, the user id and the token, not the password.
    QJsonObject get(const QString &pathAndQuery, const Caller &who) const
    {
        httplib::Client client("127.0.0.1", f.port);
        httplib::Headers headers { { "username", who.userId.toStdString() }, { "password", who.token.toStdString() } };
        auto res = client.Get(pathAndQuery.toStdString(), headers);
        if (!res || res->status != 200)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000003"), QStringLiteral("carl-pw"), factoryA);
        // 裁床 is the only role given here; orderUpdateNeedsTheRight() counts on it not being enough
        // to change an order.
        f.account(q, factoryA, QStringLiteral("卡尔"), { QStringLiteral("裁床") });
        alice = Caller::from(f.login(QStringLiteral("13900000001"), QStringLiteral("alice-pw")));
        carl = Caller::from(f.login(QStringLiteral("13900000003"), QStringLiteral("carl-pw")));
        // With an empty token the later refusals would still come, but for want of a login rather
        // than for the reason under test.
        QVERIFY(!alice.token.isEmpty() && !carl.token.isEmpty());
        a1 = order(factoryA, QStringLiteral("2401010001"), QStringLiteral("甲一"));
        a2 = order(factoryA, QStringLiteral("2401010002"), QStringLiteral("甲二"));
        aDeleted = order(factoryA, QStringLiteral("2401010003"), QStringLiteral("甲删"));
        // Marks the row instead of removing it, so the routes have a stored order to leave out.
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET deleted = 1 WHERE _id = ?"), { aDeleted });
        });
        b1 = order(factoryB, QStringLiteral("2401010009"), QStringLiteral("乙一"));
    }
    void cleanup() { f.server.reset(); }

    void ordersByIds()
    {
        QJsonObject reply = byIds(QString(), alice);
        QCOMPARE(status(reply), 1);
        // Checked apart from the size, because toArray() on a missing value would give size 0 as
        // well.
        QVERIFY(reply.value(QStringLiteral("data")).isArray());
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().size(), 0);

        // In the order of the list; another factory's, deleted, unknown and
        // repeated ids are left out.
        reply = byIds(QStringList { a2, b1, aDeleted, QStringLiteral("nope"), a1, a2 }.join(QLatin1Char(',')), alice);
        QCOMPARE(status(reply), 1);
        // a2 stands before a1 in the request, so 甲二 comes first although it was stored second; the
        // a2 at the end adds nothing.
        QCOMPARE(styles(reply), (QStringList { QStringLiteral("甲二"), QStringLiteral("甲一") }));

        // A quote in an id is only text.
        reply = byIds(a1 + QStringLiteral(",') OR 1=1 --"), alice);
        // The part after the comma counts as one more unknown id. Read as SQL, its OR 1=1 would
        // match further orders.
        QCOMPARE(styles(reply), QStringList { QStringLiteral("甲一") });

        // The id is valid and the caller may read it: only the array in place of text is refused.
        QCOMPARE(status(byIds(QJsonArray { a1 }, alice)), 0);
        QCOMPARE(status(f.post(QStringLiteral("/admin/getorderlistbyids"), { { QStringLiteral("ids"), a1 } })), 0);
    }

    void orderByNumber()
    {
        auto find = [&](const QString &number) {
            return f.post(
                QStringLiteral("/admin/getorderinfobyorderid"), { { QStringLiteral("id"), number } }, alice.headers());
        };
        QJsonObject reply = find(QStringLiteral("2401010001"));
        QCOMPARE(status(reply), 1);
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("_id")).toString(), a1);
        QCOMPARE(data.value(QStringLiteral("style")).toString(), QStringLiteral("甲一"));

        // In turn another factory's order, the deleted one and an empty number. Each must be
        // refused with a message, not answered with empty data.
        for (const QString &number : { QStringLiteral("2401010009"), QStringLiteral("2401010003"), QString() }) {
            reply = find(number);
            QCOMPARE(status(reply), 0);
            QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        }
    }

    void unreadCountOwnOnly()
    {
        QJsonObject reply = get(QStringLiteral("/messages/%1?status=unread&countOnly=true").arg(alice.userId), alice);
        // The default of -1 keeps a reply without a total from passing as a count of 0.
        QCOMPARE(reply.value(QStringLiteral("total")).toInt(-1), 0);
        // Carl belongs to the same factory, and Alice administers it, yet his count is refused
        // her.
        reply = get(QStringLiteral("/messages/%1?status=unread&countOnly=true").arg(carl.userId), alice);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.contains(QStringLiteral("total")));
        reply = get(QStringLiteral("/messages/%1?status=unread&countOnly=true").arg(alice.userId), Caller());
        QCOMPARE(status(reply), 0);
    }

    void orderUpdateNeedsTheRight()
    {
        auto update = [&](const QString &id, const Caller &who) {
            return f.post(QStringLiteral("/admin/updateorder"),
                { { QStringLiteral("_id"), id }, { QStringLiteral("style"), QStringLiteral("改") },
                    { QStringLiteral("bcpgy"), QJsonArray() }, { QStringLiteral("allzgynum"), QStringLiteral("0") } },
                who.headers());
        };
        // Reads the store with the factory given, since Alice could not see B's order through a
        // route.
        auto styleOf = [&](const QString &id, const QString &factory) {
            return f.db([&](standin::Db &d) {
                return standin::findOrder(d, factory, id).value(QStringLiteral("style")).toString();
            });
        };
        QCOMPARE(status(update(a1, carl)), 0);
        QCOMPARE(styleOf(a1, factoryA), QStringLiteral("甲一"));
        // Alice has the right here but not the factory; with Carl above it is the other way round.
        QCOMPARE(status(update(b1, alice)), 0);
        QCOMPARE(styleOf(b1, factoryB), QStringLiteral("乙一"));
        const QJsonObject accepted = update(a1, alice);
        QVERIFY2(status(accepted) == 1, qPrintable(accepted.value(QStringLiteral("message")).toString()));
        QCOMPARE(styleOf(a1, factoryA), QStringLiteral("改"));

        // The processes come as text instead of an array, on an order Alice may otherwise change.
        const QJsonObject badType = f.post(QStringLiteral("/admin/updateorder"),
            { { QStringLiteral("_id"), a2 }, { QStringLiteral("bcpgy"), QStringLiteral("x") } }, alice.headers());
        QCOMPARE(status(badType), 0);
    }
};

TESS_TEST_MAIN(TstStandinHome)
#include "tst_standin_home.moc"
