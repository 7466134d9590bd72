#pragma once
// The fault sweep: every endpoint the client calls, answered with every fault
// a broken network or a broken service can produce. For each: no crash, no
// window left disabled, and a message the user can act on.
//
// Each area has its own sweep executable (tests/tst_faultsweep_<area>/). Its
// test class owns a FaultSweepHarness and lists its rows: the method and
// path, and how a user opens the window and makes it send. The slots are
// always the same few lines:
//
//     void initTestCase() { harness.initHarness(); }
//     void init() { harness.resetHarness(); }
//     void cleanup() { /* drop this area's windows */ harness.cleanupHarness(); }
//     void cleanupTestCase() { harness.finishHarness(); }
//     void sweep_data() { FaultSweepHarness::addRows(rows()); }
//     void sweep() { QFETCH(int, row); QFETCH(int, fault); harness.runRow(rows().at(row), fault); }
//
// and the CMakeLists.txt gives the test PROCESSORS 2. Every case runs under
// time-outs long enough that load on the machine never decides an attempt.
// In a "no answer in time" case the server holds each attempt's reply and
// the harness times that attempt out once the server has it (see
// HttpClientTestAccess::timeOutAttempt); the client then closes the
// connection and the held reply ends unsent. So every attempt reaches the
// server and none is ever answered, however slow a busy machine is.
// Each case checks the exact attempts the fault calls for and a give-up
// time far below the long time-outs.

#include "appwindowopener.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "mainview.h"
#include "testenv.h"
#include "testserver.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/restartprogram.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "platform/credentialstore.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

struct SweepRow
{
    QString method;
    QString path;
    bool loggedIn; // sent by a logged-in user (credentials, main window held)
    // Opens the window as the user does; returns the window that must be as
    // usable after the request as before it (nullptr: it could not be opened).
    std::function<QWidget *()> open;
    // Makes the window send the request, as the user does.
    std::function<void()> send;
    // A request the user did not ask for (a background count) may fail
    // without a word; `check` then says what must stay as it was.
    bool silent = false;
    // More to hold after the fault: an empty text, or what went wrong.
    std::function<QString()> check = {};
    // Tells apart two rows of one path in the results.
    const char *how = "";
    // A write the service acknowledged with status 1 is done, whatever else
    // its reply holds: the window may then go on without a word.
    bool ackIsDone = false;
    // Sends again after a network error, as requests do; a download (the
    // installer) is tried once.
    bool retried = true;
    // When set, only requests of the path whose query holds it are the
    // action's: a background count of another window may share the path,
    // and a newer count drops an older one between its attempts.
    const char *queryHas = "";
    // Its time-out ends the request (Call::timeoutEnds): no answer in time
    // is one attempt, not one per retry.
    bool timeoutEnds = false;
    // It has no time-out of its own (a download waits as long as the server
    // does): nothing gives up on it, so its held reply is let go once the
    // request has reached the server.
    bool untimed = false;
};

struct SweepFault
{
    const char *name;
    std::function<TestServer::Reply()> reply;
};

class FaultSweepHarness
{
public:
    static constexpr int kRetries = 2;
    // The client's time-out: long enough that load on the machine never
    // decides an attempt. A "no answer in time" case times its attempts out
    // itself.
    static constexpr int kPatientTimeoutMs = 15000;
    // The sweep's own reply cap: oversized replies need only pass this.
    static constexpr qint64 kReplyCap = 4 * 1024 * 1024;
    // How long a faulty request may take to end before the sweep calls it a
    // hang: short of the time-outs of its attempts.
    static constexpr int kHangMs = 30000;

    TestServer server;
    MemoryCredentialStore credentials;
    int currentFault = 0;

    // The client has read the replies to all its requests: a window's own
    // reads are over, not only answered by the server.
    static bool clientIdle() { return AeaQt::HttpClient::instance()->requestsInFlight() == 0; }

    // Every key of the envelope and of a record in it, each of the wrong kind.
    static QByteArray wrongTypes(const char *status)
    {
        return QByteArray("{\"status\":") + status
            + ",\"message\":7,\"msg\":[],\"data\":{\"_id\":[1],\"wxphone\":{},\"password\":5,\"name\":true,"
              "\"permissions\":\"all\",\"markArray\":3,\"gynameArray\":{},\"favoriteOrders\":\"x\","
              "\"ordertabledata\":{},\"tabledatacut\":\"x\",\"maxBundle\":[],\"list\":5,\"rows\":\"x\","
              "\"total\":[],\"count\":{},\"num\":[],\"price\":{},\"zgyname\":3},"
              "\"type\":[],\"allCount\":{},\"offset\":\"x\",\"company\":5}";
    }

    static const QList<SweepFault> &faults()
    {
        static const QList<SweepFault> list {
            { "connection dropped", [] { return TestServer::Reply::dropped(); } },
            { "no answer in time", [] { return TestServer::Reply::held(TestServer::ok(QJsonArray())); } },
            { "HTTP 500", [] { return TestServer::Reply::error(500); } },
            { "not JSON", [] { return TestServer::Reply::raw("<html><h1>502 Bad Gateway</h1></html>"); } },
            { "empty body", [] { return TestServer::Reply::raw(""); } },
            { "JSON array", [] { return TestServer::Reply::raw("[{\"status\":1}]"); } },
            { "wrong types, status 1", [] { return TestServer::Reply::raw(wrongTypes("1")); } },
            { "wrong types, status as text", [] { return TestServer::Reply::raw(wrongTypes("\"1\"")); } },
            { "refusal without message", [] { return TestServer::Reply::raw("{\"status\":0}"); } },
            { "6 MB body", [] { return TestServer::Reply::huge(6LL * 1000 * 1000); } },
            { "gzip bomb", [] { return TestServer::Reply::gzipBomb(64LL << 20); } },
            { "1,000,000-character message",
                [] {
                    const QString message = QStringLiteral("<h1>拒绝</h1><img src='file:///etc/passwd'>")
                        + QString(1000000, QLatin1Char('x'));
                    return TestServer::Reply::json(TestServer::refused(message));
                } },
        };
        return list;
    }

    // How many times the client sends one request under a fault: the kit
    // sends again after a network error (a dropped connection, a time-out,
    // an HTTP error status) while the retries last; a reply it cannot use
    // or an oversized one ends the request at once.
    static bool isLate(int fault) { return QByteArray(faults().at(fault).name) == "no answer in time"; }

    static int attemptsUnder(const SweepRow &row, int fault)
    {
        const QByteArray name = faults().at(fault).name;
        const bool networkError = name == "connection dropped" || name == "no answer in time" || name == "HTTP 500";
        if (row.timeoutEnds && isLate(fault))
            return 1;
        return networkError && row.retried ? 1 + kRetries : 1;
    }

    // The fault of the case now running, for a row that scripts the faulty
    // reply itself (after good ones).
    TestServer::Reply currentReply() const { return faults().at(currentFault).reply(); }

    void initHarness()
    {
        qputenv("TESSALOOM_SERVICE_URL", server.baseUrl().toUtf8());
        QString error;
        QVERIFY2(initServiceAddresses(&error), qPrintable(error));
        CredentialStore::setCurrent(&credentials);
        settingsFilePath = TestEnv::home() + "/tessaloom.ini";
        Service::setTestLimits(kPatientTimeoutMs, kRetries);
        AeaQt::setTestReplyCap(kReplyCap);
        // A held reply is "no answer in time": the attempt times out as soon
        // as the server has it, in the client's thread.
        m_heldTimeOut.emplace(server);
        // As main() has it: windows open other features' windows.
        AppWindowOpener::installApp();
        mainView::instance()->resize(1280, 720);

        // The success card of a good login is modal: close it as the user does.
        m_cardCloser.setInterval(20);
        QObject::connect(&m_cardCloser, &QTimer::timeout, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible()) {
                    if (auto *ok = w->findChild<QPushButton *>("OkButton"))
                        ok->click();
                }
            }
        });
        m_cardCloser.start();
    }

    void resetHarness()
    {
        server.clear();
        UiSeam::clearRecords();
        credentials.clear();
        SetInidate("LOGIN/PHONE", "");
        // The recent list's first good reply would show the quick start once.
        SetInidate("FIRST/FILE_ISFIRSTSHOWHELP", "1");
        UserStore::current().reset();
    }

    // After the test dropped its own windows.
    void cleanupHarness()
    {
        // Each case starts on fresh connections, as after a network fault.
        AeaQt::HttpClient::instance()->manager()->clearConnectionCache();
        clearRestartRequest();
        mainView::instance()->hide();
        UserStore::current().reset();
    }

    void finishHarness()
    {
        m_cardCloser.stop();
        m_heldTimeOut.reset();
        Service::setTestLimits(-1, -1);
        AeaQt::setTestReplyCap(0);
        CredentialStore::setCurrent(nullptr);
    }

    // The data rows of a sweep: columns "row" and "fault".
    static void addRows(const QList<SweepRow> &rows)
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        for (int e = 0; e < rows.size(); ++e) {
            for (int f = 0; f < faults().size(); ++f)
                QTest::addRow("%s %s%s%s: %s", qPrintable(rows[e].method), qPrintable(rows[e].path),
                    *rows[e].how ? " " : "", rows[e].how, faults()[f].name)
                    << e << f;
        }
    }

    // A logged-in super administrator of factory "f-1", the main window up.
    static void logIn()
    {
        Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
            { "permissions", QJsonArray { "超级管理员" } } });
        mainView::instance()->show();
    }

    void runRow(const SweepRow &row, int fault)
    {
        currentFault = fault;
        const int refusedBefore = Service::refusedCalls().size();
        // A window may send the request as it opens or from a timer of its
        // own: a held attempt times out wherever it was sent.
        server.script(row.method, row.path, { faults().at(fault).reply() });
        if (row.loggedIn)
            logIn();

        QPointer<QWidget> window = row.open();
        QVERIFY2(window, "the window could not be opened");
        // The controls a user can use before the request, to find them usable
        // after it. (A table's own corner button follows the table, which
        // shows its empty row disabled by design.)
        QList<QPointer<QWidget>> usable;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            bool inView = false;
            for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
                inView |= qobject_cast<QAbstractItemView *>(p) != nullptr;
            if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isEnabled() && !inView)
                usable << w;
        }
        QVERIFY(!usable.isEmpty());

        // Requests of the path from here on whose id was not seen before
        // are the ones the user's action made.
        const auto ofTheRow
            = [&row](const TestServer::Request &r) { return r.query.contains(QLatin1String(row.queryHas)); };
        QSet<QString> earlierIds;
        for (const TestServer::Request &r : server.requests(row.path))
            earlierIds << r.header(QStringLiteral("X-Request-Id"));
        QElapsedTimer clock;
        clock.start();
        row.send();
        if (isLate(fault) && row.untimed) {
            QVERIFY2(QTest::qWaitFor([&] { return server.count(row.path) >= 1; }, kHangMs), "the request was not sent");
            server.releaseDelayedReplies(row.path);
        }

        // Settled: the request was sent, every attempt has ended and the
        // user has been told (or, for a reply that reads as done when it
        // leaves a login, the program starts again).
        AeaQt::HttpClient *client = AeaQt::HttpClient::instance();
        const bool quietAllowed
            = row.silent || (row.ackIsDone && QByteArray(faults().at(fault).name) == "wrong types, status 1");
        // On a busy machine a window's own timed load (a list read a moment
        // after it opens) can start just as the faulty request ends; the
        // window is settled once that has ended too. A window left disabled
        // for good still fails below, after the wait.
        const auto settled = [&] {
            return server.count(row.path) >= 1 && client->requestsInFlight() == 0
                && (quietAllowed || !UiSeam::boxes().isEmpty() || restartRequested()) && window && window->isEnabled()
                && mainView::instance()->isEnabled();
        };
        // The bound only catches a hang: attempts timed out as the server
        // has them end at once, a request left on its time-outs takes 45 s.
        const int giveUpBoundMs = kHangMs;
        (void)QTest::qWaitFor(settled, giveUpBoundMs + 10000);
        const qint64 gaveUpAfter = clock.elapsed();
        // A held reply the client has not closed yet ends now.
        server.endDelayedReplies();
        (void)QTest::qWaitFor([&] { return server.idle(); }, 30000);
        QCoreApplication::processEvents();
        // A window's own background request (the message centre's unread
        // count) may start only now, on a slow machine. Its last attempt is
        // timed out as the server has it; the server then lets go of it once
        // it sees the connection closed, a moment after the client did.
        (void)QTest::qWaitFor([&] { return settled() && server.idle(); }, giveUpBoundMs + 10000);
        QVERIFY2(server.count(row.path) >= 1, "the request was not sent");
        QVERIFY2(client->requestsInFlight() == 0 && server.idle(), "the client did not give up");
        QVERIFY2(quietAllowed || !UiSeam::boxes().isEmpty() || restartRequested(), "the user was not told");
        QVERIFY2(gaveUpAfter < giveUpBoundMs,
            qPrintable(
                QStringLiteral("the client gave up after %1 ms, over %2 ms").arg(gaveUpAfter).arg(giveUpBoundMs)));

        // Each request the action made was sent exactly as often as the
        // fault calls for, with one id over its attempts. An attempt the
        // client gave up on may reach a busy server's handler only after the
        // client gave up: the count is read once each id has its attempts,
        // or after a bounded wait that then fails below.
        const int expected = attemptsUnder(row, fault);
        QMap<QString, int> attempts;
        const auto countAttempts = [&] {
            attempts.clear();
            for (const TestServer::Request &r : server.requests(row.path)) {
                const QString id = r.header(QStringLiteral("X-Request-Id"));
                if (ofTheRow(r) && !earlierIds.contains(id))
                    ++attempts[id];
            }
            for (int n : qAsConst(attempts))
                if (n < expected)
                    return false;
            return true;
        };
        (void)QTest::qWaitFor(countAttempts, 30000);
        countAttempts();
        QVERIFY2(!attempts.isEmpty(), "the action sent no request of its own");
        QVERIFY2(!attempts.contains(QString()), "a request without an id");
        for (auto it = attempts.cbegin(); it != attempts.cend(); ++it)
            QVERIFY2(it.value() == expected,
                qPrintable(QStringLiteral("%1 attempts, expected %2").arg(it.value()).arg(expected)));

        // A message the user can act on: some text, of a length a box can show.
        const QList<UiSeam::BoxRecord> shown = UiSeam::boxes();
        for (const UiSeam::BoxRecord &box : shown) {
            QVERIFY2(
                !box.text.trimmed().isEmpty(), qPrintable(box.kind + QStringLiteral(" without text: ") + box.title));
            QVERIFY2(box.text.size() <= MessageBoxStyle::maxShownChars, qPrintable(box.kind + ": text too long"));
        }

        // Nothing left disabled.
        QVERIFY(window);
        QVERIFY(window->isEnabled());
        QVERIFY(mainView::instance()->isEnabled());
        for (const QPointer<QWidget> &w : usable) {
            if (w)
                QVERIFY2(w->isEnabled(),
                    qPrintable(QStringLiteral("%1 %2 in %3 left disabled")
                                   .arg(QLatin1String(w->metaObject()->className()), w->objectName(),
                                       QLatin1String(w->parentWidget()->metaObject()->className()))));
        }
        if (row.check) {
            const QString wrong = row.check();
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        // Every write the sweep drives has its unknown outcome: the request
        // convention refuses one without.
        const QStringList refused = Service::refusedCalls().mid(refusedBefore);
        QVERIFY2(refused.isEmpty(), qPrintable(QStringLiteral("refused: ") + refused.join(QStringLiteral("; "))));
    }

private:
    QTimer m_cardCloser;
    std::optional<HeldRepliesTimeOut> m_heldTimeOut;
};
