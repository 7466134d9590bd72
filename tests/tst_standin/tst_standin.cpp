// The stand-in's login, sessions, factory scope, request replay and storage,
// over HTTP on loopback.

#include "fixture.h"
#include "testenv.h"

#include "demo_seed.h"
#include "modules.h"
#include "security.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

class TstStandin : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Person alice; // administrator of A, also has an account in B
    Person bob; // worker of B only
    // An account is one person in one factory, so Alice has two account ids but a single openid.
    // The `_id` in requests and replies is the account's, and a login belongs to one account.
    QString aliceInA, aliceInB, bobInB;

    QJsonObject updateUser(const Caller &c, const QJsonObject &body, const QString &requestId = QString())
    {
        // Starts from a copy of the caller's session headers. Without a request id the header is
        // left out rather than sent empty.
        QMap<QString, QString> headers = c.headers();
        if (!requestId.isEmpty())
            headers.insert(QStringLiteral("X-Request-Id"), requestId);
        return f.post(QStringLiteral("/miniapps/updateuser"), body, headers);
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        // The order follows the ids: a person needs the id of the active factory, and an account
        // needs the person's openid and the factory's id. Alice is active in A, so her login
        // answers with aliceInA until she switches.
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        alice = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        bob = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        aliceInA = f.account(alice, factoryA, QStringLiteral("爱丽丝"));
        aliceInB = f.account(alice, factoryB, QStringLiteral("爱丽丝"));
        bobInB = f.account(bob, factoryB, QStringLiteral("鲍勃"), { QStringLiteral("员工") });
    }

    void cleanup() { f.server.reset(); }

    void login_data()
    {
        // The refused rows differ from the right one in one respect where they can: one letter of
        // the password, a password that is valid but Bob's, or a phone that nobody here has. The
        // last row sends both fields empty.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "13900000001"
                               << "alice-pw" << true;
        QTest::newRow("wrong password") << "13900000001"
                                        << "alice-pX" << false;
        QTest::newRow("another person's password") << "13900000001"
                                                   << "bob-pw" << false;
        QTest::newRow("unknown phone") << "13900000009"
                                       << "alice-pw" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }
    void login()
    {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        int http = 0;
        // An empty password goes out as an empty string, not as the MD5 of one. The machine fields
        // that f.login() adds are left out here, so the accepted row also shows that phone and
        // password are enough.
        const QJsonObject reply = f.post(QStringLiteral("/admin/login"),
            QJsonObject { { QStringLiteral("wxphone"), phone },
                { QStringLiteral("password"), password.isEmpty() ? QString() : clientPasswordMd5(password) } },
            {}, &http);
        QCOMPARE(http, 200); // refusals too: the client reads other codes as network errors
        QCOMPARE(status(reply), accepted ? 1 : 0);
        if (!accepted) {
            QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
            QVERIFY(!reply.contains(QStringLiteral("data")));
            return;
        }
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        // The phone names a person, but the reply describes an account: the one in the active
        // factory, which init() set to A for Alice.
        QCOMPARE(data.value(QStringLiteral("_id")).toString(), aliceInA);
        QCOMPARE(data.value(QStringLiteral("wxphone")).toString(), phone);
        QCOMPARE(data.value(QStringLiteral("belong_id")).toString(), factoryA);
        QCOMPARE(data.value(QStringLiteral("belong_name")).toString(), QStringLiteral("甲厂"));
        QCOMPARE(data.value(QStringLiteral("openid")).toString(), alice.openid);
        QCOMPARE(data.value(QStringLiteral("permissions")).toArray(), QJsonArray { QStringLiteral("超级管理员") });
        // A missing key gives an undefined value, which is neither bool, array nor double, so
        // these checks prove presence as well as type. JSON has one kind of number, so isDouble()
        // holds for whole numbers too.
        QVERIFY(data.value(QStringLiteral("allowViewAllOrder")).isBool());
        QVERIFY(data.value(QStringLiteral("favoriteOrders")).isArray());
        // Unset preset lists stay absent, so the client uses its defaults.
        QVERIFY(!data.contains(QStringLiteral("gynameArray")));
        QVERIFY(!data.contains(QStringLiteral("markArray")));
        QVERIFY(reply.value(QStringLiteral("company")).toObject().value(QStringLiteral("isshowprintname")).isDouble());
        const QString token = data.value(QStringLiteral("password")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch());
        // The reply carries the session token under the key password. It must differ from the MD5
        // the client sent, or later requests would go on carrying the hash of the password itself.
        QVERIFY(token != clientPasswordMd5(password));
        // Each login gets its own token.
        QVERIFY(Caller::from(f.login(phone, password)).token != token);
    }

    void secretsAreNotStoredInTheClear()
    {
        const Caller c = Caller::from(f.login(alice.phone, alice.password));
        const QString md5 = clientPasswordMd5(alice.password);
        // QVERIFY contains a bare return, so a lambda that uses it must return nothing. A failure
        // leaves the lambda only, but the case is still recorded as failed.
        f.db([&](standin::Db &d) {
            const QString stored
                = d.scalar(QStringLiteral("SELECT password_hash FROM people WHERE openid = ?"), { alice.openid })
                      .toString();
            QVERIFY(!stored.isEmpty());
            // Compared without regard to case, since the same hex digits could be stored in
            // capitals.
            QVERIFY(!stored.contains(md5, Qt::CaseInsensitive));
            // The stored hash is made from the client's MD5, not from the typed password, so the
            // MD5 is what has to be verified against it.
            QVERIFY(standin::verifyPassword(md5, stored));
            // Salted: the same password of another person hashes differently.
            QVERIFY(standin::hashPassword(md5) != stored);
            const QList<QVariantMap> sessions = d.query(QStringLiteral("SELECT * FROM sessions"));
            QVERIFY(!sessions.isEmpty());
            // Looks through every column of every session, so a column added later that holds the
            // token as text fails here without a change to this case.
            for (const QVariantMap &row : sessions) {
                for (const QVariant &v : row)
                    QVERIFY(!v.toString().contains(c.token));
            }
        });
    }

    void sessionIsChecked_data()
    {
        // Each row but the last spoils one part of a good session. The valid row sends the same
        // calls with nothing spoiled, which shows that the others are refused for the session and
        // not for a faulty body.
        QTest::addColumn<QString>("kind");
        QTest::newRow("no headers") << "none";
        QTest::newRow("no token") << "noToken";
        QTest::newRow("wrong token") << "wrongToken";
        QTest::newRow("token of another user") << "otherUser";
        QTest::newRow("expired") << "expired";
        QTest::newRow("the login's md5 instead of the token") << "md5";
        QTest::newRow("account removed since the login") << "removed";
        QTest::newRow("valid") << "valid";
    }
    void sessionIsChecked()
    {
        QFETCH(QString, kind);
        const Caller a = Caller::from(f.login(alice.phone, alice.password));
        const Caller b = Caller::from(f.login(bob.phone, bob.password));
        // Begins as Alice's good headers, and the branches below spoil them or the database. The
        // wrong token is 64 zeros, which has the length and digits of a real one, so it has to be
        // refused by value and not by its form.
        QMap<QString, QString> headers = a.headers();
        if (kind == QLatin1String("none"))
            headers.clear();
        else if (kind == QLatin1String("noToken"))
            headers.remove(QStringLiteral("password"));
        else if (kind == QLatin1String("wrongToken"))
            headers[QStringLiteral("password")] = QString(64, QLatin1Char('0'));
        else if (kind == QLatin1String("otherUser"))
            headers[QStringLiteral("username")] = b.userId;
        else if (kind == QLatin1String("md5"))
            headers[QStringLiteral("password")] = clientPasswordMd5(alice.password);
        else if (kind == QLatin1String("removed"))
            f.db([&](standin::Db &d) {
                // The account is marked as deleted while its session row stays, so the check has
                // to look at the account as well as the session.
                d.exec(QStringLiteral("UPDATE users SET deleted = 1 WHERE _id = ?"), { a.userId });
            });
        else if (kind == QLatin1String("expired"))
            f.db([](standin::Db &d) { d.exec(QStringLiteral("UPDATE sessions SET expires_at = 1")); });

        // Five routes that need a session, four of them reading or switching and one writing. The
        // bodies fit Alice's own account, so a refusal can come only from the headers or the
        // changed database.
        const QList<QPair<QString, QJsonObject>> calls {
            { QStringLiteral("/admin/userbyopenid"), { { QStringLiteral("openid"), alice.openid } } },
            { QStringLiteral("/admin/cloneuserifneed"),
                { { QStringLiteral("openid"), alice.openid }, { QStringLiteral("belong_id"), factoryA } } },
            { QStringLiteral("/miniapps/updateuser"),
                { { QStringLiteral("_id"), a.userId },
                    { QStringLiteral("markArray"), QJsonArray { QStringLiteral("改了") } } } },
            { QStringLiteral("/admin/getorderlist"),
                { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 } } },
            { QStringLiteral("/admin/searchorder"), { { QStringLiteral("keywords"), QStringLiteral("x") } } },
        };
        for (const auto &call : calls) {
            const QString &path = call.first;
            int http = 0;
            const QJsonObject reply = f.post(path, call.second, headers, &http);
            QCOMPARE(http, 200);
            if (kind == QLatin1String("valid")) {
                QVERIFY2(status(reply) == 1, qPrintable(path));
            } else {
                QVERIFY2(status(reply) == 0, qPrintable(path));
                QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
            }
        }
        // A refused reply alone does not prove that nothing was written. The column starts as NULL
        // and the update above would have filled it, so NULL means the call was stopped before it
        // acted.
        if (kind != QLatin1String("valid")) {
            const QVariant marks = f.db([&](standin::Db &d) {
                return d.scalar(QStringLiteral("SELECT markArray FROM users WHERE _id = ?"), { a.userId });
            });
            QVERIFY(marks.isNull());
        }
    }

    void badRequests()
    {
        const Caller a = Caller::from(f.login(alice.phone, alice.password));
        int http = 0;
        // Sent as raw bytes, since a QJsonObject cannot hold malformed JSON. The session is good,
        // so the status 0 is about the body.
        QJsonObject reply
            = standinPostRaw(f.port, QStringLiteral("/admin/getorderlist"), "{not json", a.headers(), &http);
        QCOMPARE(http, 200);
        QCOMPARE(status(reply), 0);
        // An unknown route is told apart from a refused request: it answers 404, where the
        // malformed body above still got 200.
        reply = f.post(QStringLiteral("/admin/nosuchroute"), QJsonObject(), a.headers(), &http);
        QCOMPARE(http, 404);
    }

    void factoryAccountsAndSwitch()
    {
        Caller a = Caller::from(f.login(alice.phone, alice.password));
        QJsonObject reply = f.post(
            QStringLiteral("/admin/userbyopenid"), { { QStringLiteral("openid"), alice.openid } }, a.headers());
        QCOMPARE(status(reply), 1);
        const QJsonArray accounts = reply.value(QStringLiteral("data")).toArray();
        // The list covers the person, not the caller's factory: the session belongs to the account
        // in A, and the one in B is listed too. Just one of the two is marked active.
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts.at(0).toObject().value(QStringLiteral("belong_id")).toString(), factoryA);
        QCOMPARE(accounts.at(0).toObject().value(QStringLiteral("isactive")), QJsonValue(true));
        QCOMPARE(accounts.at(1).toObject().value(QStringLiteral("belong_name")).toString(), QStringLiteral("乙厂"));
        QCOMPARE(accounts.at(1).toObject().value(QStringLiteral("isactive")), QJsonValue(false));

        // Someone else's accounts are not for listing.
        reply
            = f.post(QStringLiteral("/admin/userbyopenid"), { { QStringLiteral("openid"), bob.openid } }, a.headers());
        QCOMPARE(status(reply), 0);

        // A factory the person does not belong to is refused, and nothing moves.
        const QString factoryC = f.factory(QStringLiteral("丙厂"));
        // Factory C exists, having been made just before, so the refusal is about membership and
        // not about an unknown id.
        reply = f.post(QStringLiteral("/admin/cloneuserifneed"),
            { { QStringLiteral("belong_id"), factoryC }, { QStringLiteral("openid"), alice.openid } }, a.headers());
        QCOMPARE(status(reply), 0);
        // Switching somebody else is refused too.
        reply = f.post(QStringLiteral("/admin/cloneuserifneed"),
            { { QStringLiteral("belong_id"), factoryA }, { QStringLiteral("openid"), bob.openid } }, a.headers());
        QCOMPARE(status(reply), 0);
        // The active factory is read through a new login, whose belong_id follows it. Bob still
        // lands in B and Alice in A, so neither refused call moved anyone.
        QCOMPARE(Caller::from(f.login(bob.phone, bob.password)).belongId, factoryB);
        QCOMPARE(Caller::from(f.login(alice.phone, alice.password)).belongId, factoryA);

        // The switch: the next login answers with the account of B.
        reply = f.post(QStringLiteral("/admin/cloneuserifneed"),
            { { QStringLiteral("belong_id"), factoryB }, { QStringLiteral("openid"), alice.openid } }, a.headers());
        QCOMPARE(status(reply), 1);
        // The phone and password are the same as before, and yet the login now answers with the
        // other account.
        const QJsonObject again = f.login(alice.phone, alice.password);
        QCOMPARE(again.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString(), aliceInB);
        QCOMPARE(again.value(QStringLiteral("data")).toObject().value(QStringLiteral("belong_name")).toString(),
            QStringLiteral("乙厂"));
        // The account id is part of the headers, so after the switch the caller has to be built
        // again from the new login; the old one still speaks for the account in A.
        a = Caller::from(again);
        reply = f.post(
            QStringLiteral("/admin/userbyopenid"), { { QStringLiteral("openid"), alice.openid } }, a.headers());
        // Index 1 was factory B in the first list too. The switch moves the active mark, not the
        // position.
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().at(1).toObject().value(QStringLiteral("isactive")),
            QJsonValue(true));
    }

    void ownListsAreStoredVerbatim()
    {
        const Caller a = Caller::from(f.login(alice.phone, alice.password));
        // Quotes, a statement end, LIKE wildcards, a backslash and an empty text. Pasted into an
        // SQL statement, the quotes would end the literal early; bound as values, they come back
        // unchanged, including the empty last entry.
        const QJsonArray marks { QStringLiteral("O'Brien"), QStringLiteral("\"引号\""),
            QStringLiteral("x'); DROP TABLE users; --"), QStringLiteral("100%_\\"), QString() };
        const QJsonArray names { QStringLiteral("车缝"), QStringLiteral("' OR '1'='1") };
        const QJsonArray favourites { QStringLiteral("o1"), QStringLiteral("o2") };
        // Each list goes in a request of its own and the three are read back together afterwards,
        // so an update that reset the keys it was not given would show up.
        QCOMPARE(
            status(updateUser(a, { { QStringLiteral("_id"), a.userId }, { QStringLiteral("markArray"), marks } })), 1);
        QCOMPARE(
            status(updateUser(a, { { QStringLiteral("_id"), a.userId }, { QStringLiteral("gynameArray"), names } })),
            1);
        QCOMPARE(status(updateUser(
                     a, { { QStringLiteral("_id"), a.userId }, { QStringLiteral("favoriteOrders"), favourites } })),
            1);
        // Read through a new login, so the lists come from the database and not from an echo of
        // the update.
        const QJsonObject data = f.login(alice.phone, alice.password).value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("markArray")).toArray(), marks);
        QCOMPARE(data.value(QStringLiteral("gynameArray")).toArray(), names);
        QCOMPARE(data.value(QStringLiteral("favoriteOrders")).toArray(), favourites);
        // The same person's account in the other factory is another record.
        f.db([&](standin::Db &d) {
            QVERIFY(d.scalar(QStringLiteral("SELECT markArray FROM users WHERE _id = ?"), { aliceInB }).isNull());
        });
    }

    void updateUserRefuses_data()
    {
        // The texts beginning with @ stand for ids. Qt Test calls this function before init() has
        // run for a row, so the ids of that row's accounts do not exist yet; the test function
        // puts them in.
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("another account's _id") << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@bob") },
            { QStringLiteral("markArray"), QJsonArray { QStringLiteral("x") } } };
        QTest::newRow("own account in the other factory")
            << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@aliceInB") },
                   { QStringLiteral("markArray"), QJsonArray { QStringLiteral("x") } } };
        QTest::newRow("no _id") << QJsonObject { { QStringLiteral("markArray"), QJsonArray { QStringLiteral("x") } } };
        // (Alice is a super administrator: her own rights, changed.)
        QTest::newRow("a key not for the client to change")
            << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@self") },
                   { QStringLiteral("permissions"), QJsonArray { QStringLiteral("超级管理员"), QStringLiteral("裁床") } } };
        QTest::newRow("factory moved by body") << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@self") },
            { QStringLiteral("belong_id"), QStringLiteral("@factoryB") } };
        QTest::newRow("list of numbers") << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@self") },
            { QStringLiteral("markArray"), QJsonArray { 1, 2 } } };
        QTest::newRow("list as text") << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@self") },
            { QStringLiteral("markArray"), QStringLiteral("a,b") } };
        QTest::newRow("nothing to change") << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@self") } };
        // A valid list beside a refused key is not stored either.
        QTest::newRow("half valid") << QJsonObject { { QStringLiteral("_id"), QStringLiteral("@self") },
            { QStringLiteral("markArray"), QJsonArray { QStringLiteral("x") } },
            { QStringLiteral("name"), QStringLiteral("新名字") } };
    }
    void updateUserRefuses()
    {
        QFETCH(QJsonObject, body);
        const QMap<QString, QString> ids { { QStringLiteral("@bob"), bobInB },
            { QStringLiteral("@aliceInB"), aliceInB }, { QStringLiteral("@factoryB"), factoryB } };
        const Caller a = Caller::from(f.login(alice.phone, alice.password));
        // keys() returns a list of its own, so the body may be changed inside the loop. Arrays
        // give an empty string from toString() and match no placeholder, so just the plain text
        // values are replaced.
        for (const QString &key : body.keys()) {
            const QString v = body.value(key).toString();
            if (v == QLatin1String("@self"))
                body.insert(key, a.userId);
            else if (ids.contains(v))
                body.insert(key, ids.value(v));
        }
        const QJsonObject reply = updateUser(a, body);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        f.db([&](standin::Db &d) {
            // Counts over all accounts, not just the one addressed, so a list stored under the
            // wrong account is found too.
            QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE markArray IS NOT NULL")).toInt(), 0);
            QCOMPARE(d.scalar(QStringLiteral("SELECT belong_id FROM users WHERE _id = ?"), { aliceInA }).toString(),
                factoryA);
            // The column holds the roles as compact JSON text, so the expected value is written
            // out with brackets and quotes.
            QCOMPARE(d.scalar(QStringLiteral("SELECT permissions FROM users WHERE _id = ?"), { bobInB }).toString(),
                QStringLiteral("[\"员工\"]"));
        });
    }

    void passwordChange()
    {
        const Caller a = Caller::from(f.login(alice.phone, alice.password));
        const Caller other = Caller::from(f.login(alice.phone, alice.password)); // a second client
        const QString newMd5 = clientPasswordMd5(QStringLiteral("new-secret"));
        // The base of the attempts below. Each copies it and changes as little as it can: no old
        // password, a wrong one, then a right one beside a new password that is no MD5.
        const QJsonObject noOld { { QStringLiteral("_id"), a.userId }, { QStringLiteral("password"), newMd5 } };
        QCOMPARE(status(updateUser(a, noOld)), 0);
        QJsonObject wrongOld = noOld;
        wrongOld.insert(QStringLiteral("oldpassword"), clientPasswordMd5(QStringLiteral("guess")));
        QCOMPARE(status(updateUser(a, wrongOld)), 0);
        QJsonObject notMd5 = noOld;
        notMd5.insert(QStringLiteral("password"), QStringLiteral("plain-text"));
        // The old password is right here, so the refusal can be about the form of the new one
        // alone.
        notMd5.insert(QStringLiteral("oldpassword"), clientPasswordMd5(alice.password));
        QCOMPARE(status(updateUser(a, notMd5)), 0);
        QCOMPARE(status(f.login(alice.phone, alice.password)), 1); // nothing changed so far

        QJsonObject right = noOld;
        right.insert(QStringLiteral("oldpassword"), clientPasswordMd5(alice.password));
        // The one attempt with both parts right. The three refusals before it left the old login
        // working, so the change seen below comes from this request.
        QCOMPARE(status(updateUser(a, right)), 1);
        QCOMPARE(status(f.login(alice.phone, alice.password)), 0);
        // f.login() hashes what it is given, so it takes the new password as typed, while the
        // update above had to send the MD5.
        QCOMPARE(status(f.login(alice.phone, QStringLiteral("new-secret"))), 1);
        f.db([&](standin::Db &d) {
            const QString stored
                = d.scalar(QStringLiteral("SELECT password_hash FROM people WHERE openid = ?"), { alice.openid })
                      .toString();
            QVERIFY(!stored.contains(newMd5, Qt::CaseInsensitive));
        });
        // The caller stays logged in; the other client holding the old password does not.
        const QJsonObject probe { { QStringLiteral("openid"), alice.openid } };
        // Both callers send the same harmless request. They logged in with the same old password,
        // so the different answers show that the change ends the person's other sessions and
        // spares the one that asked.
        QCOMPARE(status(f.post(QStringLiteral("/admin/userbyopenid"), probe, a.headers())), 1);
        QCOMPARE(status(f.post(QStringLiteral("/admin/userbyopenid"), probe, other.headers())), 0);
    }

    void repeatedRequestIdDoesNotActTwice()
    {
        const Caller a = Caller::from(f.login(alice.phone, alice.password));
        const Caller b = Caller::from(f.login(bob.phone, bob.password));
        // Reads the stored list directly, because a replayed reply looks the same as one for a
        // request that was carried out.
        auto favourites = [&](const QString &userId) {
            return f.db([&](standin::Db &d) {
                return d.scalar(QStringLiteral("SELECT favoriteOrders FROM users WHERE _id = ?"), { userId })
                    .toString();
            });
        };
        // The account in the body is given apart from the caller who sends it, so a case can
        // address somebody else's account.
        auto body = [](const Caller &c, const QStringList &ids) {
            return QJsonObject { { QStringLiteral("_id"), c.userId },
                { QStringLiteral("favoriteOrders"), QJsonArray::fromStringList(ids) } };
        };
        const QString id = QStringLiteral("req-1");
        QCOMPARE(status(updateUser(a, body(a, { QStringLiteral("first") }), id)), 1);
        QCOMPARE(favourites(a.userId), QStringLiteral("[\"first\"]"));
        // The retry of the same request is answered, but not carried out again.
        QCOMPARE(status(updateUser(a, body(a, { QStringLiteral("first") }), id)), 1);
        QCOMPARE(favourites(a.userId), QStringLiteral("[\"first\"]"));
        // The same id with another body is no retry: refused, and not carried out.
        const QJsonObject reused = updateUser(a, body(a, { QStringLiteral("second") }), id);
        // The number alone does not make a retry. A client that used it again for another change
        // would otherwise be told of a success that never happened, so the message has to name the
        // request number.
        QCOMPARE(status(reused), 0);
        QVERIFY(reused.value(QStringLiteral("message")).toString().contains(QStringLiteral("请求编号")));
        QCOMPARE(favourites(a.userId), QStringLiteral("[\"first\"]"));
        // A refusal is replayed as a refusal.
        QCOMPARE(status(updateUser(a, body(b, { QStringLiteral("x") }), QStringLiteral("req-2"))), 0);
        QCOMPARE(status(updateUser(a, body(a, { QStringLiteral("x") }), QStringLiteral("req-2"))), 0);
        QCOMPARE(favourites(a.userId), QStringLiteral("[\"first\"]"));
        // Another caller's id space is its own.
        QCOMPARE(status(updateUser(b, body(b, { QStringLiteral("bob's") }), id)), 1);
        // Bob used the same number, req-1, that Alice had used, with another body. It acts because
        // numbers are kept apart by caller.
        QCOMPARE(favourites(b.userId), QStringLiteral("[\"bob's\"]"));
        // A new id acts.
        QCOMPARE(status(updateUser(a, body(a, { QStringLiteral("third") }), QStringLiteral("req-3"))), 1);
        QCOMPARE(favourites(a.userId), QStringLiteral("[\"third\"]"));
        // After ten minutes the id is forgotten.
        f.db([](standin::Db &d) {
            // Moves the noted requests into the past instead of waiting: one second more than
            // kReplaySeconds puts them just over the limit.
            d.exec(QStringLiteral("UPDATE request_replay SET created_at = created_at - ?"),
                { standin::Router::kReplaySeconds + 1 });
        });
        // The number is req-1 once more, with yet another body. Before the shift this was refused
        // as a reuse; now it counts as new and the list changes.
        QCOMPARE(status(updateUser(a, body(a, { QStringLiteral("fourth") }), id)), 1);
        QCOMPARE(favourites(a.userId), QStringLiteral("[\"fourth\"]"));
    }

    void databaseSurvivesRestart()
    {
        // The database has to be a file: one in memory ends with its connection and would leave
        // nothing to open again.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("standin.sqlite"));
        {
            // The inner block ends the first server, and with it its hold on the file, before the
            // second opens the same path. It is never started on a port, as withDb() needs none.
            standin::StandinServer first(path);
            QVERIFY(first.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        }
        // Opening it again applies no migration twice and seeds nothing twice.
        standin::StandinServer second(path);
        // seedDemo() tells whether it made the demo: true on the empty database above, false now
        // that factories are there.
        QVERIFY(!second.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        second.withDb([](standin::Db &d) {
            QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM factories")).toInt(), 2);
            // The sum includes the binned orders, since the query counts rows without looking at
            // their deleted mark. A second seeding would double it.
            QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM orders")).toInt(),
                standin::demo::kFactoryOrders + standin::demo::kSecondFactoryOrders
                    + standin::demo::kFactoryBinnedOrders);
        });
        // The login proves that the stored password hash still verifies after the restart, not
        // just that the rows are there.
        const int port = second.start(0);
        QVERIFY(port > 0);
        const QJsonObject reply = standinPost(port, QStringLiteral("/admin/login"),
            { { QStringLiteral("wxphone"), QLatin1String(standin::demo::kAdminPhone) },
                { QStringLiteral("password"), clientPasswordMd5(QLatin1String(standin::demo::kAdminPassword)) } });
        QCOMPARE(status(reply), 1);
    }

    void keptDemoIsMovedToToday()
    {
        // A database of its own: the demo is made only where no factory is.
        f.server.reset();
        standin::setClockStart(testMoment());
        QVERIFY(f.start());
        QVERIFY(f.db([](standin::Db &d) { return standin::seedDemo(d); }));
        const Caller admin = Caller::from(
            f.login(QLatin1String(standin::demo::kAdminPhone), QLatin1String(standin::demo::kAdminPassword)));
        // Takes the number of orders each filter finds. A reply without a count becomes -1, so a
        // refused request cannot pass for a filter that finds nothing.
        auto counts = [&] {
            QMap<QString, int> n;
            for (const char *mode : { "all", "todayRegistered", "todayCreated", "monthCreated", "completed" }) {
                const QJsonObject reply = f.post(QStringLiteral("/admin/getorderlist"),
                    { { QStringLiteral("filterMode"), QLatin1String(mode) } }, admin.headers());
                n.insert(QLatin1String(mode), reply.value(QStringLiteral("allCount")).toInt(-1));
            }
            return n;
        };
        // The service started again `days` later.
        auto later = [&](int days) { standin::setClockStart(standin::now().addDays(days)); };
        auto rebase = [&] { return f.db([](standin::Db &d) { return standin::rebaseDemoDates(d); }); };

        const QMap<QString, int> fresh = counts();
        // Without an order made today in the fresh demo, the zero expected after three days would
        // prove nothing.
        QVERIFY(fresh.value(QStringLiteral("todayCreated")) > 0);
        // rebaseDemoDates() returns the days it moved the demo by, so on the day of the seeding it
        // has nothing to do.
        QCOMPARE(rebase(), 0);

        later(3);
        // Three days on, the demo's orders are no longer from today. After the move by 3 every
        // filter gives its first count again, and a second call finds the demo up to date and
        // returns 0.
        QCOMPARE(counts().value(QStringLiteral("todayCreated")), 0);
        QCOMPARE(rebase(), 3);
        QCOMPARE(counts(), fresh);
        QCOMPARE(rebase(), 0);

        // A demo made before its day was noted is dated by its newest order.
        later(2);
        // Removes the noted day, so the distance has to come from the orders themselves. The
        // newest one was brought to the current day above, and two days have passed since, hence
        // 2.
        f.db([](standin::Db &d) { d.exec(QStringLiteral("DELETE FROM standin_meta")); });
        QCOMPARE(rebase(), 2);
        QCOMPARE(counts(), fresh);
        // The move must not carry a row past the present: the newest registration may be as late
        // as now but no later.
        const qint64 now = standin::nowSecs();
        QVERIFY(f.db([](standin::Db &d) {
            return d.scalar(QStringLiteral("SELECT MAX(created_at) FROM registrations")).toLongLong();
        }) <= now);

        // Databases without the demo are never touched.
        f.db([](standin::Db &d) {
            d.exec(QStringLiteral("DELETE FROM standin_meta"));
            d.exec(QStringLiteral("UPDATE factories SET name = 'x'"));
        });
        // Another day passes first, so the 0 below means that the renamed factories are not taken
        // for the demo, and not that there was no day to catch up.
        later(1);
        QCOMPARE(rebase(), 0);
        standin::setClockStart(testMoment());
    }

    // What a user made or changed keeps its dates when the service starts
    // again on a later day; only the demo's untouched rows move.
    void userRowsKeepTheirDatesAcrossARestart()
    {
        // A file again, since the second server has to find what the first one wrote.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("standin.sqlite"));
        // Made a minute before midnight, restarted just after the next one.
        standin::setClockStart(QDateTime(QDate(2026, 5, 31), QTime(23, 58)));
        // Filled inside the block below and needed after it, when the first server is gone.
        QString userOrder, changedDemoOrder, untouchedDemoOrder;
        QStringList userBundles, userRegistrations;
        QMap<QString, qint64> first; // table/_id -> created_at
        // A table name cannot be bound as a value, so it is put into the text; the names passed
        // here are fixed ones. The id is bound.
        const auto createdAt = [](standin::Db &d, const QString &table, const QString &id) {
            return d.scalar(QStringLiteral("SELECT created_at FROM %1 WHERE _id = ?").arg(table), { id }).toLongLong();
        };
        {
            standin::StandinServer server(path);
            QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
            const int port = server.start(0);
            QVERIFY(port > 0);
            const Caller admin = Caller::from(standinPost(port, QStringLiteral("/admin/login"),
                { { QStringLiteral("wxphone"), QLatin1String(standin::demo::kAdminPhone) },
                    { QStringLiteral("password"), clientPasswordMd5(QLatin1String(standin::demo::kAdminPassword)) } }));
            QVERIFY(!admin.token.isEmpty());
            const auto post = [&](const QString &route, const QJsonObject &body) {
                return standinPost(port, route, body, admin.headers());
            };

            // The user's order and its bundles, through the routes.
            const QJsonObject made = post(QStringLiteral("/admin/basicinfo"),
                { { QStringLiteral("style"), QStringLiteral("夜班款") },
                    { QStringLiteral("id"), QStringLiteral("N-2359") } });
            QCOMPARE(status(made), 1);
            // The service gives the new order its id, and the bundles are attached to it under the
            // key mainid.
            userOrder = made.value(QStringLiteral("data")).toObject().value(QStringLiteral("_id")).toString();
            // Two bundles in one request. Both ids are collected below, so a move that spared the
            // order but shifted its bundles would be noticed.
            const QJsonObject cut = post(QStringLiteral("/admin/addcutting"),
                { { QStringLiteral("mainid"), userOrder },
                    { QStringLiteral("data"),
                        QJsonArray {
                            QJsonObject { { "bundle", 1 }, { "num", 20 }, { "size", "M" }, { "colour", "黑" } },
                            QJsonObject { { "bundle", 2 }, { "num", 30 }, { "size", "L" }, { "colour", "黑" } } } } });
            QVERIFY2(status(cut) == 1, qPrintable(cut.value(QStringLiteral("message")).toString()));

            // Registrations on a demo order's bundle, and a demo order the user
            // removes (a change a request made).
            // A process and price the demo already registered, so the price is
            // one the order allows, on a bundle of the same order that process
            // has not registered yet (the demo registers bundles in full).
            const QVariantMap target = server.withDb([&](standin::Db &d) {
                // r supplies an order with a process and price already in use, b any bundle of
                // that order, and u a worker of the same factory. NOT EXISTS drops the bundles
                // where that process is registered. Without it the chosen bundle could already be
                // full for the process.
                return d.one(
                    QStringLiteral("SELECT b._id AS bundle, r.mainid AS mainid, r.zgyname AS zgyname,"
                                   " r.price AS price, u._id AS worker "
                                   "FROM registrations r JOIN bundles b ON b.mainid = r.mainid "
                                   "JOIN users u ON u.belong_id = r.belong_id "
                                   "WHERE r.belong_id = ? AND r.deleted = 0 AND b.deleted = 0 AND u.deleted = 0"
                                   " AND r.zgyname <> '' AND r.price <> '' AND NOT EXISTS (SELECT 1 FROM"
                                   " registrations x WHERE x.bundle_id = b._id AND x.zgyname = r.zgyname"
                                   " AND x.deleted = 0) LIMIT 1"),
                    { admin.belongId });
            });
            // An empty row would mean that the demo offers no such bundle. Stopping here says so
            // more clearly than a refused registration with empty ids would.
            QVERIFY(!target.isEmpty());
            const QString process = target.value(QStringLiteral("zgyname")).toString();
            // The batch route takes the records as the body's array.
            const QJsonArray records { QJsonObject { { "mainid", target.value(QStringLiteral("mainid")).toString() },
                { "maincutid", target.value(QStringLiteral("bundle")).toString() },
                { "workid", target.value(QStringLiteral("worker")).toString() }, { "zgyname", process },
                { "price", target.value(QStringLiteral("price")).toString() }, { "num", "1" } } };
            // post() takes an object, so the array is turned into bytes and sent raw with the same
            // headers.
            const QJsonObject reg = standinPostRaw(port, QStringLiteral("/admin/addzgy"),
                QJsonDocument(records).toJson(QJsonDocument::Compact), admin.headers());
            QVERIFY2(status(reg) == 1, qPrintable(reg.value(QStringLiteral("message")).toString()));

            server.withDb([&](standin::Db &d) {
                const auto ids = [&](const QString &sql, const QVariantList &values) {
                    QStringList out;
                    for (const QVariantMap &row : d.query(sql, values))
                        out << row.value(QStringLiteral("_id")).toString();
                    return out;
                };
                userBundles = ids(QStringLiteral("SELECT _id FROM bundles WHERE mainid = ?"), { userOrder });
                // The bundle may carry demo registrations of other processes. The user's was made
                // last, so the newest one is taken.
                userRegistrations = ids(QStringLiteral("SELECT _id FROM registrations WHERE bundle_id = ? "
                                                       "ORDER BY created_at DESC LIMIT 1"),
                    { target.value(QStringLiteral("bundle")) });
                // Leaves out the user's order and the one that just got a registration, so both
                // results are demo orders that no request has changed so far. The first is removed
                // below and the second is the control that has to move.
                const QStringList demoOrders
                    = ids(QStringLiteral("SELECT _id FROM orders WHERE belong_id = ? AND deleted = 0 AND _id <> ? "
                                         "AND _id <> ? ORDER BY created_at DESC LIMIT 2"),
                        { admin.belongId, userOrder, target.value(QStringLiteral("mainid")) });
                changedDemoOrder = demoOrders.value(0);
                untouchedDemoOrder = demoOrders.value(1);
                return 0;
            });
            QCOMPARE(userBundles.size(), 2);
            QCOMPARE(userRegistrations.size(), 1);
            // value(1) gives an empty text when fewer than two orders were found. If the second is
            // there, so is the first.
            QVERIFY(!untouchedDemoOrder.isEmpty());
            QCOMPARE(
                status(post(QStringLiteral("/admin/removeorder"), { { QStringLiteral("_id"), changedDemoOrder } })), 1);
            // Read after the removal, so these are the dates that the restart finds. There are six
            // entries: the user's order, two bundles and a registration, and two demo orders.
            server.withDb([&](standin::Db &d) {
                first.insert(QStringLiteral("orders/") + userOrder, createdAt(d, QStringLiteral("orders"), userOrder));
                for (const QString &id : userBundles)
                    first.insert(QStringLiteral("bundles/") + id, createdAt(d, QStringLiteral("bundles"), id));
                for (const QString &id : userRegistrations)
                    first.insert(
                        QStringLiteral("registrations/") + id, createdAt(d, QStringLiteral("registrations"), id));
                first.insert(QStringLiteral("orders/") + changedDemoOrder,
                    createdAt(d, QStringLiteral("orders"), changedDemoOrder));
                first.insert(QStringLiteral("orders/") + untouchedDemoOrder,
                    createdAt(d, QStringLiteral("orders"), untouchedDemoOrder));
                return 0;
            });
        }

        // The next day, just after midnight, as the command line starts it.
        standin::setClockStart(QDateTime(QDate(2026, 6, 1), QTime(0, 3)));
        // The clock is set before the server opens the file, so whatever it does on opening
        // already sees the new day.
        standin::StandinServer server(path);
        QVERIFY(!server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        // Calendar days count, not hours: from 23:58 to 00:03 just five minutes pass, but the date
        // is one day later, so the demo moves by 1.
        QCOMPARE(server.withDb([](standin::Db &d) { return standin::rebaseDemoDates(d); }), 1);
        QMap<QString, qint64> after;
        server.withDb([&](standin::Db &d) {
            // The key is split at its first slash: orders/abc gives the table orders and the id
            // abc.
            for (auto it = first.cbegin(); it != first.cend(); ++it)
                after.insert(it.key(),
                    createdAt(d, it.key().section(QLatin1Char('/'), 0, 0), it.key().section(QLatin1Char('/'), 1)));
            return 0;
        });
        for (auto it = first.cbegin(); it != first.cend(); ++it) {
            // Of the six dates just one may grow. The message says which row broke the rule and in
            // which direction.
            if (it.key().endsWith(untouchedDemoOrder))
                QVERIFY2(after.value(it.key()) > it.value(), qPrintable(it.key() + QStringLiteral(" stayed")));
            else
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" moved")));
        }
        // The clock start outlives this case, so it goes back to the moment that the others count
        // on.
        standin::setClockStart(testMoment());
    }

    void migrationsRunOnce()
    {
        standin::Db d;
        d.open(QStringLiteral(":memory:"));
        standin::Module m;
        m.name = QStringLiteral("sample");
        m.migrations = QStringList { QStringLiteral("CREATE TABLE a (x INTEGER)") };
        standin::migrate(d, { m });
        // Written between the two runs: the row has to live through the second, and a table made
        // anew would have lost it.
        d.exec(QStringLiteral("INSERT INTO a (x) VALUES (1)"));
        // A later version appends a migration: only that one runs.
        m.migrations << QStringLiteral("ALTER TABLE a ADD COLUMN y TEXT NOT NULL DEFAULT 'new'");
        standin::migrate(d, { m });
        // The second call with the same list has to do nothing. Running the ALTER again would
        // fail, as SQLite refuses a column that is already there.
        standin::migrate(d, { m });
        // The row is older than the column and gets its default, which shows that the appended
        // migration ran on the existing table.
        QCOMPARE(d.scalar(QStringLiteral("SELECT y FROM a WHERE x = 1")).toString(), QStringLiteral("new"));
        // A failing migration leaves the recorded state where it was.
        m.migrations << QStringLiteral("CREATE TABLE b (x)") << QStringLiteral("NOT SQL");
        QVERIFY_EXCEPTION_THROWN(standin::migrate(d, { m }), standin::DbError);
        // Four migrations are listed, two of them applied before. The third is valid and the
        // fourth fails, and the count stays at 2, so the third is not recorded either.
        QCOMPARE(d.scalar(QStringLiteral("SELECT applied FROM schema_migrations WHERE module = 'sample'")).toInt(), 2);
        // Table b came from the valid migration ahead of the failing one. It has to be gone as
        // well, or the next run would try to create it a second time.
        QVERIFY(d.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'b'")).isEmpty());
    }

    void demoDataThroughTheBinary()
    {
        // Runs the service as a process of its own, so this case covers the start-up and the demo
        // that the binary makes by itself, without the fixture's server.
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const StandinProcess::Login admin = standin.login();
        QVERIFY2(admin.ok, qPrintable(admin.reply.value(QStringLiteral("message")).toString()));
        const QJsonObject data = admin.reply.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("belong_name")).toString(), QString::fromUtf8(standin::demo::kFactoryName));
        QCOMPARE(data.value(QStringLiteral("permissions")).toArray(), QJsonArray { QStringLiteral("超级管理员") });

        const QJsonObject accounts = standin.post(QStringLiteral("/admin/userbyopenid"),
            { { QStringLiteral("openid"), data.value(QStringLiteral("openid")) } }, admin.userId, admin.token);
        // The demo administrator has accounts in two factories, which a client needs to show the
        // switch between them.
        QCOMPARE(accounts.value(QStringLiteral("data")).toArray().size(), 2);

        const QJsonObject orders = standin.post(QStringLiteral("/admin/getorderlist"),
            { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 },
                { QStringLiteral("filterMode"), QStringLiteral("all") } },
            admin.userId, admin.token);
        QCOMPARE(orders.value(QStringLiteral("allCount")).toInt(), standin::demo::kFactoryOrders);
        // Every filter shows something, and none shows everything.
        QMap<QString, int> counts;
        for (const char *mode :
            { "all", "favorites", "todayRegistered", "todayCreated", "monthCreated", "inProgress", "completed" }) {
            // Asked like the client's list, a page of 20 from the start; what is compared is
            // allCount, not the length of the page.
            const QJsonObject some = standin.post(QStringLiteral("/admin/getorderlist"),
                { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 },
                    { QStringLiteral("filterMode"), QLatin1String(mode) } },
                admin.userId, admin.token);
            counts.insert(QLatin1String(mode), some.value(QStringLiteral("allCount")).toInt());
            QVERIFY2(counts.value(QLatin1String(mode)) > 0, mode);
        }
        // A loop of its own, after the counts are complete, since each filter is measured against
        // the number for all.
        for (const char *mode :
            { "favorites", "todayRegistered", "todayCreated", "monthCreated", "inProgress", "completed" })
            QVERIFY2(counts.value(QLatin1String(mode)) < counts.value(QStringLiteral("all")), mode);
        // An order is either in progress or completed. The sum would be too high if one counted as
        // both and too low if one counted as neither.
        QCOMPARE(counts.value(QStringLiteral("inProgress")) + counts.value(QStringLiteral("completed")),
            counts.value(QStringLiteral("all")));

        // The staff roles, and the worker who still has the initial password.
        for (const char *phone : { StandinProcess::kManagerPhone, StandinProcess::kCutterPhone })
            QVERIFY(standin.login(QLatin1String(phone), QLatin1String(StandinProcess::kStaffPassword)).ok);
        QVERIFY(
            standin.login(QLatin1String(StandinProcess::kInitialPhone), QLatin1String(StandinProcess::kInitialPassword))
                .ok);
        // The one login here that has to fail. Without it, a binary that accepted any password
        // would pass the checks above.
        QVERIFY(!standin.login(QLatin1String(StandinProcess::kAdminPhone), QStringLiteral("Tg530982")).ok);
    }

    // A test's restart of the service goes on from the clock the stopped one
    // had: what it wrote before stays in its past.
    void restartCarriesTheClockOn()
    {
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        // Counted up for every order, so the numbers CLOCK-1, CLOCK-2 and so on are distinct and
        // the query below finds one row.
        int made = 0;
        // A new order and the moment the service stamped on it.
        const auto stampedOrder = [&] {
            // Logs in anew each time, so the order made after the restart does not depend on a
            // session from before it.
            const StandinProcess::Login admin = standin.login();
            const QString number = QStringLiteral("CLOCK-%1").arg(++made);
            const QJsonObject reply = standin.post(QStringLiteral("/admin/basicinfo"),
                { { "id", number }, { "style", "款" }, { "num", "1" }, { "logo", "" },
                    { "cpgf", QJsonArray { QJsonObject { { "zgyname", "A" }, { "measure", "计件方式" } } } },
                    { "allzgynum", 0 }, { "otherzgynum", 1 } },
                admin.userId, admin.token);
            // A failed request gives -1, which lies before any real stamp. The loop below then
            // tries again, and after the restart the comparison fails. The cast keeps the return
            // types of the lambda equal.
            if (reply.value(QStringLiteral("status")).toInt() != 1)
                return qint64(-1);
            return standin.readValue(QStringLiteral("SELECT created_at FROM orders WHERE id = ?"), { number })
                .toLongLong();
        };
        // Orders until one is stamped two seconds after the start moment:
        // the service's clock has run on that far.
        const qint64 twoSecondsOn = TestEnv::moment().toSecsSinceEpoch() + 2;
        qint64 before = -1;
        // QTRY_VERIFY evaluates its expression again and again, so each round makes one more
        // order, and `before` ends up with the stamp of the last one.
        QTRY_VERIFY((before = stampedOrder()) >= twoSecondsOn);
        QVERIFY2(standin.restart(), qPrintable(standin.errorString()));
        const qint64 after = stampedOrder();
        // With S as the start moment, `before` is at least S + 2. A restart that set the clock
        // back to S would stamp the next order near S, below `before`. An equal stamp is allowed,
        // since both may fall in the same second.
        QVERIFY2(after >= before, qPrintable(QStringLiteral("%1 after %2").arg(after).arg(before)));
    }
};

// As the class and its Q_OBJECT are in this .cpp, the moc output is included after the main
// function.
TESS_TEST_MAIN(TstStandin)
#include "tst_standin.moc"
