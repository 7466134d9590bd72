// "Today", "yesterday", this month and last month at the moments where they
// turn over: the last half-minute of a month and of a year, and just after
// midnight. The client's windows run on the client's clock against the
// loopback server (what they send is checked); the stand-in runs in process
// on its own clock, set to the same moment.

#include "base/clock.h"
#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "registrations/allzgyform.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"
#include "wages/monthsettleform.h"

#include "fixtures.h"
#include "standin/clock.h"
#include "standin/demo_seed.h"
#include "standin/orderstore.h"
#include "standin/server.h"
#include "standinprocess.h"

#include <QJsonArray>
#include <QObject>

#include <memory>

namespace {

const QString kWageQuery = QStringLiteral("/admin/getmonthsalarytotal");
const QString kList = QStringLiteral("/admin/findzgylistbyordermake");
const QString kSearch = QStringLiteral("/admin/searchzgy");

QDate day(const char *text)
{
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

} // namespace

class TestClock : public QObject
{
    Q_OBJECT

    TestServer server;

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // As long as a hold: an immediate reply may take seconds on a busy
        // machine, and a time-out comes only where a case asks for one.
        Service::setTestLimits(120000, 0);
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "token" }, { "belong_id", "f-1" },
            { "permissions", QJsonArray { "超级管理员" } } });
        SetInidate(QStringLiteral("monthSettleForm/stepGuide"), QStringLiteral("false"));
    }
    void cleanup()
    {
        Clock::setNow(TestEnv::moment());
        standin::setClockStart(TestEnv::moment());
        server.clear();
    }

    void days_data();
    void wagePageDays();
    void registrationPageDays();
    void standinDays();
    void timedStepsOnAStillClock();

    void wagePageDays_data() { days_data(); }
    void registrationPageDays_data() { days_data(); }
    void standinDays_data() { days_data(); }
};

void TestClock::days_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("monthStartDay");
    QTest::addColumn<QDate>("yesterday");
    QTest::addColumn<QDate>("monthFrom");
    QTest::addColumn<QDate>("monthTo");
    QTest::addColumn<QDate>("lastMonthFrom");
    QTest::addColumn<QDate>("lastMonthTo");
    const auto at = [](const char *d, int h, int m, int s) { return QDateTime(day(d), QTime(h, m, s)); };
    QTest::newRow("last half-minute of January")
        << at("2026-01-31", 23, 59, 30) << 1 << day("2026-01-30") << day("2026-01-01") << day("2026-01-31")
        << day("2025-12-01") << day("2025-12-31");
    QTest::newRow("last half-minute of January, months from the 26th")
        << at("2026-01-31", 23, 59, 30) << 26 << day("2026-01-30") << day("2026-01-26") << day("2026-02-25")
        << day("2025-12-26") << day("2026-01-25");
    QTest::newRow("last half-minute of the year")
        << at("2026-12-31", 23, 59, 30) << 1 << day("2026-12-30") << day("2026-12-01") << day("2026-12-31")
        << day("2026-11-01") << day("2026-11-30");
    QTest::newRow("just after midnight on 1 March")
        << at("2026-03-01", 0, 0, 20) << 1 << day("2026-02-28") << day("2026-03-01") << day("2026-03-31")
        << day("2026-02-01") << day("2026-02-28");
    QTest::newRow("just after midnight on New Year's day, months from the 26th")
        << at("2027-01-01", 0, 0, 20) << 26 << day("2026-12-31") << day("2026-12-26") << day("2027-01-25")
        << day("2026-11-26") << day("2026-12-25");
}

// The wage page's four day buttons send the periods of the user's calendar.
void TestClock::wagePageDays()
{
    QFETCH(QDateTime, now);
    QFETCH(int, monthStartDay);
    QFETCH(QDate, yesterday);
    QFETCH(QDate, monthFrom);
    QFETCH(QDate, monthTo);
    QFETCH(QDate, lastMonthFrom);
    QFETCH(QDate, lastMonthTo);
    Clock::setNow(now);
    SetInidate(QStringLiteral("MONTH/STARTDATE"), QString::number(monthStartDay));
    server.scriptJson(QStringLiteral("POST"), kWageQuery, TestServer::ok(QJsonArray()));
    monthSettleForm page;
    page.show();
    QTRY_VERIFY(server.count(kWageQuery) == 1 && page.isEnabled());
    const auto sent = [&] {
        const QJsonObject body = server.requests(kWageQuery).last().json();
        return body.value(QStringLiteral("startDate")).toString() + QLatin1Char('~')
            + body.value(QStringLiteral("endDate")).toString();
    };
    const auto range = [](const QDate &from, const QDate &to) {
        return from.toString(Qt::ISODate) + QLatin1Char('~') + to.toString(Qt::ISODate);
    };
    // Opened on this month.
    QCOMPARE(sent(), range(monthFrom, monthTo));
    const struct
    {
        const char *button;
        QString expected;
    } cases[] = {
        { "只看今日", range(now.date(), now.date()) },
        { "只看昨日", range(yesterday, yesterday) },
        { "只看本月", range(monthFrom, monthTo) },
        { "只看上月", range(lastMonthFrom, lastMonthTo) },
    };
    for (const auto &c : cases) {
        const int before = server.count(kWageQuery);
        QPushButton *b = TestHelpers::buttonByText(&page, QString::fromUtf8(c.button));
        QVERIFY2(b, c.button);
        b->click();
        QTRY_VERIFY(server.count(kWageQuery) == before + 1 && page.isEnabled());
        QVERIFY2(sent() == c.expected, qPrintable(QString::fromUtf8(c.button) + QStringLiteral(": ") + sent()));
    }
}

// The registration page's day and month buttons search the user's days.
void TestClock::registrationPageDays()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, yesterday);
    Clock::setNow(now);
    server.scriptJson(QStringLiteral("POST"), kList, TestServer::ok(QJsonArray(), { { "allCount", 0 } }));
    server.scriptJson(QStringLiteral("POST"), kSearch, TestServer::ok(QJsonArray(), { { "allCount", 0 } }));
    allZgyForm page;
    page.show();
    page.switchUpdate();
    QTRY_VERIFY(server.count(kList) >= 1 && page.isEnabled());
    // The calendar month before the current one: the day before its 1st.
    const QDate lastMonth = QDate(now.date().year(), now.date().month(), 1).addDays(-1);
    const struct
    {
        QPushButton *button;
        QString expected;
    } cases[] = {
        { page.ui->pushButton_today, now.date().toString(QStringLiteral("yyyy-MM-dd")) },
        { page.ui->pushButton_lastDay, yesterday.toString(QStringLiteral("yyyy-MM-dd")) },
        { page.ui->pushButton_month, now.date().toString(QStringLiteral("yyyy-MM")) },
        { page.ui->pushButton_lastMonth, lastMonth.toString(QStringLiteral("yyyy-MM")) },
    };
    for (const auto &c : cases) {
        server.clearRequests();
        QTRY_VERIFY(page.isEnabled());
        c.button->click();
        QTRY_COMPARE(server.count(kSearch), 1);
        QCOMPARE(server.requests(kSearch).first().json().value("keywords").toString(), c.expected);
    }
}

// The stand-in at the same moments: its today and this-month order filters
// count by its own clock, and a demo made the day before moves to today.
void TestClock::standinDays()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, yesterday);
    standin::setClockStart(now.addDays(-1));
    standin::StandinServer server(QStringLiteral(":memory:"));
    QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
    const int port = server.start(0);
    QVERIFY(port > 0);
    const QJsonObject login = standinPost(port, QStringLiteral("/admin/login"),
        { { QStringLiteral("wxphone"), QLatin1String(standin::demo::kAdminPhone) },
            { QStringLiteral("password"), clientPasswordMd5(QLatin1String(standin::demo::kAdminPassword)) } });
    const QJsonObject data = login.value(QStringLiteral("data")).toObject();
    const QMap<QString, QString> headers { { QStringLiteral("username"), data.value("_id").toString() },
        { QStringLiteral("password"), data.value("password").toString() } };
    const QString factory = data.value(QStringLiteral("belong_id")).toString();
    const auto count = [&](const char *mode) {
        return standinPost(port, QStringLiteral("/admin/getorderlist"),
            { { QStringLiteral("filterMode"), QLatin1String(mode) } }, headers)
            .value(QStringLiteral("allCount"))
            .toInt(-1);
    };
    const int madeToday = count("todayCreated");
    QVERIFY(madeToday > 0);

    // The next day at this moment: the demo's day moves with it.
    standin::setClockStart(now);
    QCOMPARE(server.withDb([](standin::Db &d) { return standin::rebaseDemoDates(d); }), 1);
    QCOMPARE(count("todayCreated"), madeToday);
    const int month = count("monthCreated");

    // An order half a minute before midnight is yesterday's; one a few
    // seconds ago is today's.
    const qint64 midnight = QDateTime(now.date(), QTime(0, 0)).toSecsSinceEpoch();
    server.withDb([&](standin::Db &d) {
        standin::insertOrder(d, factory, { { QStringLiteral("style"), QStringLiteral("昨晚") } }, midnight - 30);
        standin::insertOrder(d, factory, { { QStringLiteral("style"), QStringLiteral("刚才") } },
            qMax(midnight, standin::nowSecs() - 5));
        return 0;
    });
    QCOMPARE(count("todayCreated"), madeToday + 1);
    const bool yesterdayThisMonth = yesterday.month() == now.date().month();
    QCOMPARE(count("monthCreated"), month + 1 + (yesterdayThisMonth ? 1 : 0));
}

// What is timed on the clock runs when a still clock reaches it: in the
// order of the times, ties in the order filed, each while "now" reads its
// time, a step filed by a step included, none for a context gone. Let go,
// the step left runs on a timer for the rest of its time.
void TestClock::timedStepsOnAStillClock()
{
    QStringList ran;
    QObject context;
    auto gone = std::make_unique<QObject>();
    QDateTime start;
    const auto mark = [&ran, &start](const QString &name) {
        return [&ran, &start, name] { ran << QStringLiteral("%1@%2").arg(name).arg(start.msecsTo(Clock::now())); };
    };
    {
        const TestHelpers::StillClock still;
        start = Clock::now();
        Clock::after(300, &context, mark(QStringLiteral("c")));
        Clock::after(100, &context, mark(QStringLiteral("a")));
        Clock::after(100, &context, mark(QStringLiteral("b")));
        Clock::after(200, gone.get(), mark(QStringLiteral("gone")));
        Clock::after(150, &context, [&] {
            mark(QStringLiteral("d"))();
            Clock::after(20, &context, mark(QStringLiteral("e")));
        });
        Clock::after(400, &context, mark(QStringLiteral("left")));
        gone.reset();

        TestHelpers::drainEvents();
        QCOMPARE(Clock::now(), start);
        Clock::advance(99);
        QCOMPARE(ran, QStringList());
        QCOMPARE(start.msecsTo(Clock::now()), 99);
        Clock::advance(201);
        QCOMPARE(ran, (QStringList { "a@100", "b@100", "d@150", "e@170", "c@300" }));
        QCOMPARE(start.msecsTo(Clock::now()), 300);
    }
    QVERIFY(start.msecsTo(Clock::now()) >= 300);
    QTRY_COMPARE(ran.size(), 6);
    QVERIFY2(ran.last().startsWith(QLatin1String("left@")), qPrintable(ran.last()));
}

TESS_TEST_MAIN(TestClock)
#include "tst_clock.moc"
