// The one sender of registration deletions against the loopback test
// server: what a run comes to and what it says, whatever each request meets.
// The windows' tests keep one row each for their wiring.
#include "deletionrun.h"
#include "fixtures.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/httpclient.h"
#include "net/registrationdeletion.h"
#include "net/service.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

namespace {

const QString kRemove = QStringLiteral("/admin/removezgy");

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestRegistrationDeletion : public QObject
{
    Q_OBJECT

private:
    TestServer server;
    QWidget main;

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" } });
        UserStore::setMainWindow(&main);
        // Replies come at once or are held; a time-out is never awaited.
        Service::setTestLimits(120000, 0);
    }
    void cleanupTestCase() { AeaQt::HttpClient::instance()->manager()->clearConnectionCache(); }
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
    }

    // Each id ends in exactly one list of the outcome, `deleted` runs for
    // each confirmed one, the refusals are said in one box in the order
    // sent, lost answers in one unknown box, failures as their toasts, and
    // `finished` runs once, after the last outcome.
    void eachOutcomeOnce_data()
    {
        using Reply = TestServer::Reply;
        const auto [ok, settled, locked, lost, failed] = DeletionRun::Replies();
        const Reply gateway = Reply::raw("<html><h1>503 Service Unavailable</h1></html>", 503);
        const Reply unreadable = Reply::raw("<html>ok</html>");
        const QString settledBox = QStringLiteral("删除失败/该登记已结算，不能删除");
        QTest::addColumn<QList<Reply>>("replies"); // of z-1, z-2, z-3, in the order sent
        QTest::addColumn<QString>("outcomes"); // per id: d(eleted), r(efused), f(ailed), u(nknown)
        QTest::addColumn<QStringList>("boxes"); // "unknown": the lost answers' box
        QTest::addColumn<int>("toasts"); // "网络错误"
        QTest::newRow("all confirmed") << QList<Reply> { ok, ok, ok } << "ddd" << QStringList() << 0;
        QTest::newRow("refused in the middle")
            << QList<Reply> { ok, settled, ok } << "drd" << QStringList { settledBox } << 0;
        QTest::newRow("two refusals, one box, in the order sent")
            << QList<Reply> { locked, ok, settled } << "rdr"
            << QStringList { QStringLiteral(
                   "删除失败/2 条登记未能删除：该订单已锁定，不能删除登记\n该登记已结算，不能删除") }
            << 0;
        QTest::newRow("two refusals for one reason")
            << QList<Reply> { settled, settled, ok } << "rrd"
            << QStringList { QStringLiteral("删除失败/2 条登记未能删除：该登记已结算，不能删除") } << 0;
        QTest::newRow("lost in the middle") << QList<Reply> { ok, lost, ok } << "dud" << QStringList { "unknown" } << 0;
        QTest::newRow("all lost, one box")
            << QList<Reply> { lost, lost, lost } << "uuu" << QStringList { "unknown" } << 0;
        QTest::newRow("failed in the middle") << QList<Reply> { ok, failed, ok } << "dfd" << QStringList() << 1;
        QTest::newRow("refused, lost and failed")
            << QList<Reply> { settled, lost, failed } << "ruf" << QStringList { settledBox, "unknown" } << 1;
        QTest::newRow("none reached the service")
            << QList<Reply> { failed, failed, failed } << "fff" << QStringList() << 3;
        QTest::newRow("a gateway's bare 503")
            << QList<Reply> { ok, gateway, ok } << "dud" << QStringList { "unknown" } << 0;
        QTest::newRow("an unreadable 200")
            << QList<Reply> { ok, unreadable, ok } << "dud" << QStringList { "unknown" } << 0;
    }

    void eachOutcomeOnce()
    {
        QFETCH(QList<TestServer::Reply>, replies);
        QFETCH(QString, outcomes);
        QFETCH(QStringList, boxes);
        QFETCH(int, toasts);
        const QStringList ids { "z-1", "z-2", "z-3" };
        QMap<QString, QList<TestServer::Reply>> byId;
        for (int i = 0; i < ids.size(); ++i)
            byId.insert(ids.at(i), { replies.at(i) });
        server.scriptByField("POST", kRemove, QStringLiteral("_id"), byId);

        QWidget window;
        auto *indicator = new QProcessIndicator(&window);
        QStringList deleted;
        QList<RegistrationDeletion::Outcome> finished;
        RegistrationDeletion run;
        run.window = &window;
        run.indicator = indicator;
        run.deleted = [&](const QString &id) { deleted << id; };
        run.finished = [&](const RegistrationDeletion::Outcome &o) { finished << o; };
        run.send(ids);
        QVERIFY(!window.isEnabled());
        QVERIFY(!main.isEnabled());
        QTRY_COMPARE(finished.size(), 1);
        // Nothing of the run is left to come.
        QVERIFY(TestHelpers::nothingInFlight());
        TestHelpers::drainEvents();
        QCOMPARE(finished.size(), 1);

        QStringList want[4];
        const QString kinds = QStringLiteral("drfu");
        for (int i = 0; i < ids.size(); ++i)
            want[kinds.indexOf(outcomes.at(i))] << ids.at(i);
        const RegistrationDeletion::Outcome &o = finished.first();
        QCOMPARE(sorted(o.deleted), want[0]);
        QCOMPARE(sorted(o.refused), want[1]);
        QCOMPARE(sorted(o.failed), want[2]);
        QCOMPARE(sorted(o.unknown), want[3]);
        QCOMPARE(o.deleted.size() + o.refused.size() + o.failed.size() + o.unknown.size(), ids.size());
        QCOMPARE(o.answeredOrUnknown(), o.failed.size() < ids.size());
        QCOMPARE(sorted(deleted), want[0]);
        QCOMPARE(DeletionRun::boxesSaid(), boxes);
        QCOMPARE(DeletionRun::toastsShown(), DeletionRun::failureToasts(toasts));
        QCOMPARE(server.count(kRemove), ids.size());
        QVERIFY(window.isEnabled());
        QVERIFY(main.isEnabled());
        QVERIFY(!indicator->isAnimated());
    }

    // A window closed before the answers hears nothing of the run and
    // leaves the main window usable; an empty run sends nothing.
    void windowGoneOrNothingToSend()
    {
        server.script(
            "POST", kRemove, { TestServer::Reply::held(TestServer::ok()), TestServer::Reply::held(TestServer::ok()) });
        auto *window = new QWidget;
        int said = 0;
        RegistrationDeletion run;
        run.window = window;
        run.deleted = [&](const QString &) { ++said; };
        run.finished = [&](const RegistrationDeletion::Outcome &) { ++said; };
        run.send({ "z-1", "z-2" });
        QTRY_COMPARE(server.count(kRemove), 2);
        QVERIFY(!main.isEnabled());
        delete window;
        QVERIFY(main.isEnabled());
        server.releaseDelayedReplies();
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        TestHelpers::drainEvents();
        QCOMPARE(said, 0);
        QVERIFY(UiSeam::boxes().isEmpty());

        QWidget other;
        run.window = &other;
        run.send({});
        QVERIFY(other.isEnabled());
        QVERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(kRemove), 2);
        QCOMPARE(said, 0);
    }
};

TESS_TEST_MAIN(TestRegistrationDeletion)
#include "tst_registrationdeletion.moc"
