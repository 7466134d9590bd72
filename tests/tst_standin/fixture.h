#pragma once

// An in-process stand-in on a free loopback port with a private in-memory
// database, spoken to over real HTTP. Tests fill the database directly and
// then look at it through the routes only.

#include "accounts.h"
#include "server.h"
#include "standin/clock.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

struct Person
{
    QString phone;
    QString password; // as typed
    QString openid;
};

// The moment the service's clock starts at in these tests (time flows on from
// it): a "today" row never depends on the hour or the day the suite runs.
inline QDateTime testMoment()
{
    return TestEnv::moment();
}

struct Fixture
{
    Fixture() { standin::setClockStart(testMoment()); }

    std::unique_ptr<standin::StandinServer> server;
    int port = -1;

    bool start(const QString &dbPath = QStringLiteral(":memory:"))
    {
        server = std::make_unique<standin::StandinServer>(dbPath);
        port = server->start(0);
        return port > 0;
    }

    template <typename F> auto db(F &&f) { return server->withDb(std::forward<F>(f)); }

    Person person(const QString &phone, const QString &password, const QString &activeFactory)
    {
        return db([&](standin::Db &d) {
            return Person { phone, password,
                standin::createPerson(d, phone, clientPasswordMd5(password), activeFactory) };
        });
    }

    QString account(const Person &p, const QString &factory, const QString &name,
        const QStringList &roles = { QStringLiteral("超级管理员") })
    {
        return db([&](standin::Db &d) {
            standin::NewAccount a;
            a.belongId = factory;
            a.openid = p.openid;
            a.name = name;
            a.permissions = roles;
            return standin::createAccount(d, a);
        });
    }

    QString factory(const QString &name)
    {
        return db([&](standin::Db &d) { return standin::createFactory(d, name); });
    }

    QJsonObject post(const QString &path, const QJsonObject &body, const QMap<QString, QString> &headers = {},
        int *httpStatus = nullptr) const
    {
        return standinPost(port, path, body, headers, httpStatus);
    }

    QJsonObject login(const QString &phone, const QString &password) const
    {
        return post(QStringLiteral("/admin/login"),
            QJsonObject { { QStringLiteral("wxphone"), phone },
                { QStringLiteral("password"), clientPasswordMd5(password) },
                { QStringLiteral("machineCode"), QStringLiteral("m") },
                { QStringLiteral("machineMac"), QStringLiteral("m") },
                { QStringLiteral("machineIp"), QStringLiteral("127.0.0.1") } });
    }
};

// A logged-in caller: the headers every request but the login carries.
struct Caller
{
    QString userId;
    QString token;
    QString belongId;
    QMap<QString, QString> headers() const
    {
        return { { QStringLiteral("username"), userId }, { QStringLiteral("password"), token } };
    }
    static Caller from(const QJsonObject &loginReply)
    {
        const QJsonObject data = loginReply.value(QStringLiteral("data")).toObject();
        return Caller { data.value(QStringLiteral("_id")).toString(), data.value(QStringLiteral("password")).toString(),
            data.value(QStringLiteral("belong_id")).toString() };
    }
};

inline int status(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("status")).toInt();
}
