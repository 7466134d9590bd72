#pragma once

// An in-process stand-in on a free loopback port with a private in-memory
// database (or a file of the test's), spoken to over real HTTP. Tests fill
// the database directly and then look at it through the routes only.
//
// A test whose cases all need the same people, logins and rows makes them
// once and starts each case on a copy (password hashing is slow on purpose,
// and a case's set-up would pay it for every person and login):
//
//     void initTestCase() { QVERIFY(f.startSeed()); ...fill it, log in...; QVERIFY(f.keepSeed()); }
//     void init() { QVERIFY(f.startFromSeed()); }
//     void cleanup() { f.server.reset(); }

#include "accounts.h"
#include "server.h"
#include "standin/clock.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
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

    // The seed and the cases' copies (startSeed); declared first, so the
    // server goes before its file.
    std::unique_ptr<QTemporaryDir> files;
    QString copyPath;
    int copies = 0;
    std::unique_ptr<standin::StandinServer> server;
    int port = -1;
    QString seedPath() const { return files ? files->filePath(QStringLiteral("seed.sqlite")) : QString(); }

    // For the next start(): a test that sends one request at a time may
    // start fewer workers, which each start and stop pays for.
    standin::ServerOptions options;

    bool start(const QString &dbPath = QStringLiteral(":memory:"))
    {
        server = std::make_unique<standin::StandinServer>(dbPath, options);
        port = server->start(0);
        return port > 0;
    }

    // The seed is a file, so that it can be copied; the service's own
    // sessions, tokens and ids go with it, so a caller logged in on the seed
    // is logged in on every copy.
    bool startSeed()
    {
        server.reset();
        files = std::make_unique<QTemporaryDir>();
        return files->isValid() && start(seedPath());
    }
    // Stops the stand-in on the seed. Its last connection closing moves the
    // log into the file and removes it, so the file alone is the whole
    // database; a log left beside it would be lost by the copies.
    bool keepSeed()
    {
        server.reset();
        const QString seed = seedPath();
        return QFileInfo::exists(seed) && !QFileInfo::exists(seed + QStringLiteral("-wal"))
            && !QFileInfo::exists(seed + QStringLiteral("-shm"));
    }
    // Starts on a copy of the seed of its own, made while no stand-in
    // serves the seed; the previous case's copy goes.
    bool startFromSeed()
    {
        server.reset();
        if (!files)
            return false;
        if (!copyPath.isEmpty()) {
            for (const char *suffix : { "", "-wal", "-shm" })
                QFile::remove(copyPath + QLatin1String(suffix));
        }
        copyPath = files->filePath(QStringLiteral("case-%1.sqlite").arg(++copies));
        return QFile::copy(seedPath(), copyPath) && start(copyPath);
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
