/*
 * Drives Service::send() against a scripted local HTTP server and checks what a window's code and
 * its user get to see. A test scripts the replies of a path, builds a Service::Call on a small
 * window, sends it and waits in the event loop for a handler, a box or the server's request count.
 * It then compares the handler counts, the recorded boxes and toasts, the enabled state of the
 * widgets and the requests the server logged. The server, the recorded boxes, the login and the
 * global service address are shared by the tests, so init() resets the first three before each
 * test and a test that changes the address puts it back. The tests at the end check how the
 * service address is validated and where it is taken from.
 */
#include "fixtures.h"
#include "heldtimeout.h"
#include "httpclienttestaccess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include "base/settings.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/httpclient.h"
#include "net/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <memory>

// A window as the request builders see it: the busy indicator as a child, a
// starting button, and a main window behind it.
struct Fixture
{
    // A plain member, so it outlives the window: the destructor's body deletes window first, and
    // main is destroyed with the members afterwards. A request that ends with its window can
    // therefore still re-enable main.
    QWidget main;
    // The window has no parent, so the fixture owns it. The indicator and the button are its
    // children and are deleted with it; never delete them separately. It is declared before them
    // because their initialisers use the pointer.
    QWidget *window = new QWidget;
    QProcessIndicator *indicator = new QProcessIndicator(window);
    QPushButton *button = new QPushButton(QStringLiteral("查询"), window);

    Fixture()
    {
        // The size matters to busyStateWhileRunning(), which works out the indicator's centred
        // rectangle from it: with a 64 x 32 indicator, x is (400 - 64) / 2 = 168 and y is (300 -
        // 32) / 2 = 134.
        window->resize(400, 300);
        // Makes main the window that requests lock beside their own. The tests read
        // main.isEnabled() to see whether a request still holds it.
        UserStore::setMainWindow(&main);
    }
    // Deleting a null pointer does nothing, which ownerDeletedWhileRequestRuns() relies on: it
    // deletes the window itself and sets the pointer to null before the fixture goes.
    ~Fixture() { delete window; }

    // Fills in the path, the widgets and the log name, and leaves every other field at its
    // default. A test changes what it needs on the returned copy before send(); without an own
    // timeoutMs or retryCount the limits are those of the path's row in the service's table.
    Service::Call call(const QString &path)
    {
        Service::Call c;
        c.path = path;
        c.window = window;
        c.indicator = indicator;
        c.control = button;
        c.logName = QStringLiteral("loadData");
        return c;
    }
    // A widget reports itself disabled while its parent is, so the button check adds something
    // just when the window is enabled again: it catches a button that was disabled on its own and
    // never freed. It dereferences window, so it must not be called once the window is deleted.
    bool allEnabled() const { return window->isEnabled() && button->isEnabled() && main.isEnabled(); }
};

// Counts what reached the window.
struct Outcome
{
    // Counters and not flags, so that a handler that runs twice shows as 2 and fails the
    // comparison with 1.
    int data = 0;
    int failed = 0;
    int timeouts = 0;
    int unknown = 0;
    QJsonObject reply;
    QString error;

    // Sets the handlers on the call and replaces any it had. The path must be set before, since it
    // decides between onTimeout and onUnknown; a test that needs its own handler assigns it after
    // this call. The handlers keep a pointer to this object, so it must stay alive and in place
    // until the request has ended.
    void attach(Service::Call &c)
    {
        c.onData = [this](const QJsonObject &r) {
            ++data;
            reply = r;
        };
        c.onFailed = [this](const QString &e) {
            ++failed;
            error = e;
        };
        // A write's time-out is retried or ends in its final outcome: only a
        // read has a time-out handler, and every write an unknown outcome.
        if (!Service::limitsFor(c.path).changesData)
            c.onTimeout = [this] { ++timeouts; };
        else
            c.onUnknown = [this] { ++unknown; };
    }
};

// Replies of one path that the client's network layer has finished, every
// attempt included; the request's callbacks run while its last one finishes.
struct FinishedReplies
{
    // Counts from the construction of this object on; replies that finished earlier are not
    // included. A test can so start counting after a first attempt and wait for the retry's reply
    // alone.
    int count = 0;
    QMetaObject::Connection connection;

    // The path is captured by copy, because the argument may be a temporary that is gone once the
    // constructor returns. The comparison uses the URL's path without its query.
    explicit FinishedReplies(const QString &path)
    {
        connection = QObject::connect(AeaQt::HttpClient::instance()->manager(), &QNetworkAccessManager::finished,
            [this, path](QNetworkReply *reply) { count += reply->url().path() == path ? 1 : 0; });
    }
    // The connection has no context object that would end it, and its lambda writes to this
    // object. Without the disconnect, a reply that finishes later would write to a destroyed
    // counter.
    ~FinishedReplies() { QObject::disconnect(connection); }
};

// Returns the texts in the order they were recorded, and an empty list if there were none. Tests
// compare the whole list, so an extra, absent or misplaced toast fails as well as a wrong one.
static QStringList texts(const QString &kind)
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(kind))
        out << b.text;
    return out;
}

// Qt Test runs the private slots in the order of their declaration. A slot with a matching _data()
// slot runs once per row, and init() runs before each of those rows, so no row sees the requests
// or boxes of the row before it.
class tst_Service : public QObject
{
    Q_OBJECT

private:
    // A member, so that it is up before initTestCase() asks for its address, and one server for
    // all tests. What a test scripts for a path answers that path until it is scripted anew or the
    // server is cleared.
    TestServer server;

private slots:
    void initTestCase()
    {
        // Must come before initServiceAddresses(), which reads the variable. The comparison below
        // makes sure that the requests of the tests go to this server and not to an address from
        // the settings.
        qputenv("TESSALOOM_SERVICE_URL", server.baseUrl().toUtf8());
        QString error;
        QVERIFY2(initServiceAddresses(&error), qPrintable(error));
        QCOMPARE(serviceBaseUrl, server.baseUrl());
    }

    void cleanupTestCase()
    {
        // Idle keep-alive connections would hold the server's threads at exit.
        AeaQt::HttpClient::instance()->manager()->clearConnectionCache();
    }

    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        // Logs in anew for every row, because busyStateWhileRunning() switches isLoggedIn off and
        // later tests need the main window to be held. The password given here is the value that
        // bodyAndHeaders() expects to find in the request header.
        Fixtures::logInAs({ { "_id", "5f21059f29293f1fb028fa1a" }, { "password", "session-token-1" } });
    }

    // The path allows two retries, so the three scripted replies meet three attempts: the first
    // gets the 502, the second a closed connection, the third the answer. The window must learn
    // only of the last one, with no toast, box or failure for the two lost replies.
    void lostRepliesAreRetriedWithTheSameRequestId()
    {
        // Replies are handed out one per attempt in this order, and the last one stays in use when
        // the list is used up. The second send at the end of this test therefore gets the good
        // answer at its first attempt.
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/addorder"),
            { TestServer::Reply::error(502), TestServer::Reply::dropped(),
                TestServer::Reply::json(TestServer::ok(QJsonObject { { "_id", "o1" } })) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/addorder"));
        // The value holds a non-ASCII character on purpose: comparing the parsed bodies below also
        // shows that the text survives the encoding on every attempt.
        c.body = QJsonObject { { "style", "T恤" } };
        out.attach(c);
        Service::send(c);

        // send() returns before the reply is there, so this wait runs the event loop until the
        // handler has counted. The checks after it can be plain comparisons.
        QTRY_COMPARE(out.data, 1);
        QCOMPARE(out.failed, 0);
        QCOMPARE(out.timeouts, 0);
        QCOMPARE(out.reply.value("data").toObject().value("_id").toString(), QStringLiteral("o1"));
        QCOMPARE(texts(QStringLiteral("toast")), QStringList());
        QVERIFY(UiSeam::boxes().isEmpty());
        QVERIFY(f.allEnabled());

        const QList<TestServer::Request> sent = server.requests(QStringLiteral("/admin/addorder"));
        QCOMPARE(sent.size(), 3);
        const QString id = sent.at(0).header(QStringLiteral("X-Request-Id"));
        // QUuid::fromString() gives a null id for text it cannot parse, so this fails for an
        // absent header as well as for a malformed one.
        QVERIFY(!QUuid::fromString(id).isNull());
        for (const TestServer::Request &r : sent) {
            QCOMPARE(r.header(QStringLiteral("X-Request-Id")), id);
            QCOMPARE(r.json(), c.body);
        }

        // A second request is a different one.
        Service::send(c);
        QTRY_COMPARE(out.data, 2);
        // The same Call object was sent twice and still got two ids. The id belongs to one send()
        // and is shared by its attempts; if it were kept in the Call, a second order could not be
        // told from a retry of the first.
        QVERIFY(server.requests(QStringLiteral("/admin/addorder")).last().header(QStringLiteral("X-Request-Id")) != id);
    }

    // A write one of whose attempts may have reached the service without an
    // answer (its connection closed, its time-out) has an unknown outcome,
    // whatever a later attempt meets (a refused connection, a reply too
    // large or unreadable, a refused redirect): one box (the window's text
    // and the shared line), then the window's reload, and neither failure
    // nor time-out handler; a 500 too, whatever its body. A write the
    // service turned away busy (its 503), or whose connection was refused,
    // failed; a read never has an unknown
    // outcome. A call whose caller says the unknown outcome itself gets the
    // reload without the box.
    void writeWithoutAnAnswer_data()
    {
        // The fault is matched as plain text in the test. A fault that starts with "then " has its
        // first attempt taken and left unanswered, and names what the retry meets; the other
        // faults apply to both attempts.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<bool>("callerSays");
        QTest::newRow("connection closed after the body") << "/admin/settlerecords"
                                                          << "dropped" << true << false;
        QTest::newRow("every attempt timed out") << "/admin/settlerecords"
                                                 << "slow" << true << false;
        QTest::newRow("HTTP 500: may come after the write") << "/admin/settlerecords"
                                                            << "500" << true << false;
        QTest::newRow("HTTP 503, the service busy: it answered") << "/admin/settlerecords"
                                                                 << "503" << false << false;
        QTest::newRow("nothing sent: connection refused") << "/admin/settlerecords"
                                                          << "refused" << false << false;
        QTest::newRow("body out unanswered, then refused") << "/admin/settlerecords"
                                                           << "then refused" << true << false;
        QTest::newRow("connection closed, then a reply too large") << "/admin/settlerecords"
                                                                   << "then too large" << true << false;
        QTest::newRow("connection closed, then a reply that cannot be read") << "/admin/settlerecords"
                                                                             << "then unreadable" << true << false;
        QTest::newRow("connection closed, then a refused redirect") << "/admin/settlerecords"
                                                                    << "then redirected" << true << false;
        QTest::newRow("a read loses its answer") << "/admin/getorderlist"
                                                 << "dropped" << false << false;
        QTest::newRow("connection closed, said by the caller") << "/admin/removecutting"
                                                               << "dropped" << true << true;
        // unknownSaidByCaller moves just the unknown outcome to the caller. A failure the service
        // answered for is still reported in the usual way, with onFailed and the network-error
        // toast, and without the reload.
        QTest::newRow("HTTP 503, the service busy, said by the caller") << "/admin/removecutting"
                                                                        << "503" << false << true;
    }

    // Each row sends one request with one retry, and the request's end is seen by the window being
    // free again. The rows that need a refused connection bend the global service address to a
    // port of their own; the others use the shared server.
    void writeWithoutAnAnswer()
    {
        QFETCH(QString, path);
        QFETCH(QString, fault);
        QFETCH(bool, unknown);
        QFETCH(bool, callerSays);
        // The address is a global that all later tests use. It is kept here and put back as soon
        // as the request is over, because the refused rows point it elsewhere.
        const QString base = serviceBaseUrl;
        // One scripted reply is enough for two attempts, since the last reply of a script is used
        // again. Both attempts of these rows therefore meet the same fault.
        if (fault == QLatin1String("dropped"))
            server.script(QStringLiteral("POST"), path, { TestServer::Reply::dropped() });
        else if (fault == QLatin1String("slow"))
            server.script(QStringLiteral("POST"), path, { TestServer::Reply::held(TestServer::ok()) });
        else if (fault == QLatin1String("500") || fault == QLatin1String("503"))
            server.script(QStringLiteral("POST"), path, { TestServer::Reply::error(fault.toInt()) });
        // The retry's reply ends the request at once, without a retry.
        TestServer::Reply last;
        if (fault == QLatin1String("then too large")) {
            // 256 * 1024 is 262144 bytes against the cap of 65536 set below, four times too much.
            // The second argument makes the server declare the length.
            last = TestServer::Reply::huge(256 * 1024, true);
        } else if (fault == QLatin1String("then unreadable")) {
            last = TestServer::Reply::json(TestServer::ok());
            // Just the label changes; the body stays the good answer that json() made. The reply
            // is unreadable to the client because of its encoding alone.
            last.contentEncoding = "br";
        } else if (fault == QLatin1String("then redirected")) {
            // To plain http: refused.
            last = TestServer::Reply::error(302);
            last.headers << qMakePair(
                QByteArray("Location"), (server.baseUrl() + QStringLiteral("/elsewhere")).toUtf8());
        }
        // The "then refused" row is left out here, because a script on the shared server cannot
        // refuse a connection. It gets its own listening socket further down.
        if (fault.startsWith(QLatin1String("then ")) && fault != QLatin1String("then refused"))
            server.script(QStringLiteral("POST"), path, { TestServer::Reply::dropped(), last });
        // The lowered cap applies to every request of the process, so the guard sets it back to 0
        // when the function is left. A failed check returns early from the test function, and the
        // guard covers that way out too.
        AeaQt::setTestReplyCap(64 * 1024);
        const auto cap = qScopeGuard([] { AeaQt::setTestReplyCap(0); });
        if (fault == QLatin1String("refused")) {
            // Listening without a port lets the system pick a free one. Once the socket is closed
            // nothing listens there, so a connection to that port is refused and no byte of the
            // request gets out.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            serviceBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        }
        // Takes the first attempt whole and closes its connection unanswered,
        // then listens no more: the retry is refused.
        QTcpServer once;
        // Counts the requests that came in whole at the socket above. The shared server sees
        // nothing of that row, so this takes the place of its request count.
        int reached = 0;
        if (fault == QLatin1String("then refused")) {
            QVERIFY(once.listen(QHostAddress::LocalHost));
            // The handler holds references to locals of this function. That works because the
            // socket and its connections belong to the server object, which is destroyed with the
            // same scope.
            connect(&once, &QTcpServer::newConnection, this, [&once, &reached] {
                QTcpSocket *socket = once.nextPendingConnection();
                // A request may arrive in several pieces, each with its own readyRead. The buffer
                // is shared so that it lives on between those calls, and it is freed when the
                // lambda that holds it is.
                auto got = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, got, &once, &reached] {
                    *got += socket->readAll();
                    // The search for the header name uses a lowered copy, as header names may come
                    // in any case; the positions are the same in both. Until the blank line and
                    // the length header have both arrived there is nothing to decide, and the
                    // handler waits for more.
                    const int head = got->indexOf("\r\n\r\n");
                    const QByteArray length = "content-length:";
                    const int at = got->toLower().indexOf(length);
                    if (head < 0 || at < 0)
                        return;
                    // Cuts the number out between the end of the header's name and the end of its
                    // line, and trims the blank after the colon. The length subtracts both the
                    // start of the header and the 15 characters of its name.
                    const int size
                        = got->mid(at + length.size(), got->indexOf("\r\n", at) - at - length.size()).trimmed().toInt();
                    // The 4 is the blank line's "\r\n\r\n". With the header ending at 200 and a
                    // length of 16, the request is whole at 220 bytes. Closing before that would
                    // make it a request cut short, and not one the service may have carried out.
                    if (got->size() < head + 4 + size)
                        return;
                    ++reached;
                    // Listening stops before the connection is dropped. The client starts its
                    // retry when it sees the connection close, and by then the port must already
                    // refuse it.
                    once.close();
                    socket->disconnectFromHost();
                });
            });
            serviceBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(once.serverPort());
        }
        Fixture f;
        Outcome out;
        int reloads = 0;
        // Taken inside the handler, because after the request the widgets are enabled in any case.
        // It shows that the window was freed before its reload began, so that the reload can start
        // from a usable window.
        bool enabledAtReload = false;
        Service::Call c = f.call(path);
        // Only a held attempt times out, once the server has it (its body
        // went out); every other comes under a long limit.
        const HeldRepliesTimeOut timeOut(server);
        c.timeoutMs = 120000;
        c.retryCount = 1;
        // Redirects are followed in this one row, so that it is the target on plain http that gets
        // refused and not the redirect as such.
        c.followRedirects = fault == QLatin1String("then redirected");
        out.attach(c);
        // Replaces the counter that attach() set for a write. It is set for the read row too,
        // where it has to stay unused: that row expects no reload at all.
        c.onUnknown = [&] {
            ++reloads;
            enabledAtReload = f.allEnabled();
        };
        c.unknownSaidByCaller = callerSays;
        Service::send(c);
        // send() has already locked the widgets, so this cannot pass before the request ends. A
        // write stays locked through its time-outs and retries; a read would be freed at a
        // time-out, but the read row here loses its connection and does not time out.
        QTRY_VERIFY(f.allEnabled());
        serviceBaseUrl = base;

        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
        // With the caller speaking for itself there must be no box, but the reload still runs
        // exactly once. The box and the reload are thus separate parts of the unknown outcome.
        if (unknown && callerSays) {
            QVERIFY(boxes.isEmpty());
            QCOMPARE(reloads, 1);
            QVERIFY(enabledAtReload);
            QCOMPARE(out.failed, 0);
            QCOMPARE(out.timeouts, 0);
        } else if (unknown) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().title, Service::unknownOutcomeTitle());
            QCOMPARE(boxes.first().text, Service::unknownOutcomeText());
            QCOMPARE(reloads, 1);
            QVERIFY(enabledAtReload);
            QCOMPARE(out.failed, 0);
            QCOMPARE(out.timeouts, 0);
            // Asks for the absence of the network-error toast and not for an empty list, because
            // the row whose attempts time out does show time-out toasts on its way to the unknown
            // outcome.
            QVERIFY(!texts(QStringLiteral("toast")).contains(QStringLiteral("网络错误")));
        } else {
            QVERIFY(boxes.isEmpty());
            QCOMPARE(reloads, 0);
            QCOMPARE(out.failed, 1);
            QCOMPARE(texts(QStringLiteral("toast")), QStringList { QStringLiteral("网络错误") });
        }
        QCOMPARE(out.data, 0);
        // Three cases: the "then refused" row reached its own socket once, the "refused" row
        // reached nothing, and in all others the shared server saw both attempts.
        if (fault == QLatin1String("then refused")) {
            QCOMPARE(reached, 1);
        } else if (fault != QLatin1String("refused")) {
            // The same request each time: a retry never becomes a second write.
            const QList<TestServer::Request> sent = server.requests(path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.last().header(QStringLiteral("X-Request-Id")),
                sent.first().header(QStringLiteral("X-Request-Id")));
        }
    }

    // The client's own thread is busy right after sending (a long table
    // fill) while the service holds the write and never answers: the
    // time-out runs before the thread has heard how far the request got.
    // The service may have the write, so its outcome is unknown, never
    // failed.
    void writeTimedOutWhileTheClientIsBusy()
    {
        const QString path = QStringLiteral("/admin/settlerecords");
        // Short, because this test lets the client's real timer run out. The blocking call below
        // sleeps twice as long, 400 ms, so the limit has passed by the time the thread gets back
        // to its events.
        const int limitMs = 200;
        server.script(QStringLiteral("POST"), path, { TestServer::Reply::held(TestServer::ok()) });
        Fixture f;
        Outcome out;
        int reloads = 0;
        Service::Call c = f.call(path);
        c.timeoutMs = limitMs;
        // Without a retry the single time-out decides the outcome at once. The widgets becoming
        // free again is then the sign that the request is over.
        c.retryCount = 0;
        out.attach(c);
        c.onUnknown = [&] { ++reloads; };
        Service::send(c);
        // Queued after the send, so it runs once the attempt is on its way
        // with its timer running, and keeps the thread past the limit.
        bool busy = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                busy = true;
                QThread::msleep(2 * limitMs);
            },
            Qt::QueuedConnection);
        QTRY_VERIFY(f.allEnabled());
        // Proves that the blocking call really ran before the request ended. Without this the test
        // could pass on an ordinary time-out and say nothing about a busy thread.
        QVERIFY(busy);

        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, Service::unknownOutcomeText());
        QCOMPARE(reloads, 1);
        QCOMPARE(out.failed, 0);
        QCOMPARE(out.data, 0);
        // The time-out itself is still announced. The list must hold nothing more: a network-error
        // toast beside it would mean the write had been reported as failed.
        QCOMPARE(texts(QStringLiteral("toast")), QStringList { QStringLiteral("网络超时") });
        // The thread slept while the request was going out, so the server may or may not have
        // logged it by now. More than one would mean that a retry was sent although none is
        // allowed.
        QVERIFY(server.count(path) <= 1);
    }

    // One attempt answered with a reply that is not the service's readable
    // answer: the service may have done a write all the same, so its outcome
    // is unknown (the box, then the window's reload), never failed. A read
    // keeps its message; a status of the service's own (a 5xx with its
    // envelope, such as the 503 it sends before taking the request) is a
    // failure.
    void replyTheClientCannotTake_data()
    {
        // The reply column is a name that the test turns into a reply. Some names are a bare
        // status number and are converted as such, so the spelling of a new row decides which
        // branch builds it.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("outcome"); // "unknown", "failed" or "bad reply"
        const QString write = QStringLiteral("/admin/settlerecords");
        const QString read = QStringLiteral("/admin/getorderlist");
        QTest::newRow("200 past the cap, its length declared") << write << "too large, declared"
                                                               << "unknown";
        QTest::newRow("200 past the cap, chunked") << write << "too large, chunked"
                                                   << "unknown";
        QTest::newRow("200 in an unknown Content-Encoding") << write << "unknown encoding"
                                                            << "unknown";
        QTest::newRow("200 with a broken gzip body") << write << "broken gzip"
                                                     << "unknown";
        QTest::newRow("502 of a gateway") << write << "502"
                                          << "unknown";
        QTest::newRow("504 of a gateway") << write << "504"
                                          << "unknown";
        QTest::newRow("303 to http, redirects followed") << write << "303"
                                                         << "unknown";
        QTest::newRow("307 not followed") << write << "307"
                                          << "unknown";
        QTest::newRow("200 with an HTML page") << write << "html"
                                               << "unknown";
        QTest::newRow("200 with an empty body") << write << "empty"
                                                << "unknown";
        QTest::newRow("200 with a JSON array") << write << "array"
                                               << "unknown";
        QTest::newRow("200 with an object without status") << write << "no status"
                                                           << "unknown";
        QTest::newRow("503 of a gateway, bare") << write << "503"
                                                << "unknown";
        QTest::newRow("520 of a CDN") << write << "520"
                                      << "unknown";
        QTest::newRow("524 of a CDN") << write << "524"
                                      << "unknown";
        // The same status as the bare 503 above, with the opposite outcome. What differs is the
        // body: a JSON object with the service's own status says that the service itself refused,
        // while a page under the same number may hide a write that was done.
        QTest::newRow("503: the service turned it away") << write << "503 envelope"
                                                         << "failed";
        QTest::newRow("read: 200 past the cap") << read << "too large, declared"
                                                << "failed";
        QTest::newRow("read: 502 of a gateway") << read << "502"
                                                << "failed";
        // A read whose 200 or unfollowed redirect carries no readable answer gets the bad-reply
        // box and not onFailed. Nothing can have been changed by it, so there is no unknown
        // outcome to announce.
        QTest::newRow("read: 200 with an HTML page") << read << "html"
                                                     << "bad reply";
        QTest::newRow("read: 307 not followed") << read << "307"
                                                << "bad reply";
    }

    // Sends one attempt without a retry, so that the outcome rests on this one reply. The end is
    // taken from the client having nothing in flight, since the rows end in different handlers and
    // one kind in none of them.
    void replyTheClientCannotTake()
    {
        QFETCH(QString, path);
        QFETCH(QString, reply);
        QFETCH(QString, outcome);
        TestServer::Reply r;
        // The order of the branches counts. "303", "307" and "503 envelope" also begin with a
        // digit and would end in the general number branch, which sends no Location, and where
        // "503 envelope" would not convert to a number.
        if (reply.startsWith(QLatin1String("too large"))) {
            r = TestServer::Reply::huge(256 * 1024, reply.endsWith(QLatin1String("declared")));
        } else if (reply == QLatin1String("unknown encoding")) {
            r = TestServer::Reply::json(TestServer::ok());
            r.contentEncoding = "br";
        } else if (reply == QLatin1String("broken gzip")) {
            r = TestServer::Reply::gzipped(QJsonDocument(TestServer::ok()).toJson());
            // Keeps the first 10 bytes, the size of gzip's fixed header, and puts 40 bytes of
            // filler after it. The reply is so recognised as gzip and fails only when its contents
            // are unpacked.
            r.body = r.body.left(10) + QByteArray(40, 'x');
        } else if (reply == QLatin1String("303") || reply == QLatin1String("307")) {
            r = TestServer::Reply::error(reply.toInt());
            r.headers << qMakePair(QByteArray("Location"), (server.baseUrl() + QStringLiteral("/elsewhere")).toUtf8());
        } else if (reply.endsWith(QLatin1String("envelope"))) {
            // left(3) takes the status number off the front of the name: "503 envelope" gives 503.
            r = TestServer::Reply::raw(R"({"status":0,"message":"服务器繁忙，请稍后重试"})", reply.left(3).toInt());
        } else if (reply.front().isDigit()) {
            r = TestServer::Reply::raw("<html><h1>Bad Gateway</h1></html>", reply.toInt());
        } else {
            // Looks the body up by the reply's name. A name without an entry yields an empty body
            // and no error, so a new row of this kind needs its entry here.
            const QMap<QString, QByteArray> bodies { { "html", "<html><body>ok</body></html>" }, { "empty", "" },
                { "array", R"([{"status":1}])" }, { "no status", R"({"data":{"_id":"s1"}})" } };
            r = TestServer::Reply::raw(bodies.value(reply));
        }
        server.script(QStringLiteral("POST"), path, { r });
        AeaQt::setTestReplyCap(64 * 1024);
        const auto cap = qScopeGuard([] { AeaQt::setTestReplyCap(0); });

        Fixture f;
        Outcome out;
        int reloads = 0;
        Service::Call c = f.call(path);
        c.timeoutMs = 120000;
        c.retryCount = 0;
        // The 303 row tests a followed redirect that is refused for its target, the 307 row one
        // that is not followed at all. Both carry the same Location, so this flag makes the
        // difference.
        c.followRedirects = reply == QLatin1String("303");
        out.attach(c);
        // A read gets no unknown handler, as in the windows. For a write this replaces the one
        // from attach(), so reloads counts the runs and out.unknown stays at 0.
        if (Service::limitsFor(path).changesData)
            c.onUnknown = [&] { ++reloads; };
        Service::send(c);
        // The request is done once its callbacks have run.
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        QVERIFY(f.allEnabled());

        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
        // Exactly one request reached the server, so none of these replies was quietly sent again
        // behind the test's back.
        QCOMPARE(server.count(path), 1);
        QCOMPARE(out.data, 0);
        QCOMPARE(out.timeouts, 0);
        if (outcome == QLatin1String("unknown")) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().title, Service::unknownOutcomeTitle());
            QCOMPARE(boxes.first().text, Service::unknownOutcomeText());
            QCOMPARE(reloads, 1);
            QCOMPARE(out.failed, 0);
            QCOMPARE(texts(QStringLiteral("toast")), QStringList());
        } else if (outcome == QLatin1String("failed")) {
            QVERIFY(boxes.isEmpty());
            QCOMPARE(reloads, 0);
            QCOMPARE(out.failed, 1);
            QCOMPARE(texts(QStringLiteral("toast")), QStringList { QStringLiteral("网络错误") });
        } else {
            // The box carries the general title and the bad-reply text. It must be told apart from
            // the unknown-outcome box, which is recorded as the same kind and differs only in
            // title and text.
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().title, QStringLiteral("温馨提示"));
            QCOMPARE(boxes.first().text, Service::badReplyText());
            QCOMPARE(out.failed, 0);
        }
    }

    // Requests of a window that stands beside the main window (the login
    // window's, the screen capture's lookup) hold only their own window.
    void besideTheMainWindow()
    {
        // Held until the waiting windows have been looked at.
        Service::setTestLimits(120000, 0);
        // The test limits apply to every call, so they are set back to -1 on the way out, a failed
        // check included. The tests that rely on the table's own limits would otherwise run with
        // these.
        const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/cloneuserifneed"),
            { TestServer::Reply::held(TestServer::ok()) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/cloneuserifneed"));
        c.holdMainWindow = false;
        out.attach(c);
        Service::send(c);
        // No event has run since send() returned, so this shows that the window is locked within
        // send() itself. The same pair is checked again once the server has the request, to cover
        // the time of waiting.
        QVERIFY(!f.window->isEnabled());
        QVERIFY(f.main.isEnabled());
        QTRY_COMPARE(server.count(QStringLiteral("/admin/cloneuserifneed")), 1);
        QVERIFY(!f.window->isEnabled());
        QVERIFY(f.main.isEnabled());
        // Let go only after the count above has shown that the request arrived, so that there is a
        // held reply to release.
        server.releaseDelayedReplies();
        QTRY_COMPARE(out.data, 1);
        QVERIFY(f.allEnabled());
    }

    // One error is scripted and used for every attempt. With two retries that makes three
    // requests, yet the window hears of it once: one onFailed and one toast, and not one for each
    // attempt.
    void permanentFailureIsReportedOnce()
    {
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"), { TestServer::Reply::error(503) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/getorderlist"));
        out.attach(c);
        Service::send(c);

        QTRY_COMPARE(out.failed, 1);
        QCOMPARE(server.count(QStringLiteral("/admin/getorderlist")), 3);
        // The handler's text comes from the last HTTP error. The comparison ignores case, since
        // only the standard reason phrase of a 503 matters here.
        QVERIFY2(out.error.contains(QStringLiteral("Service Unavailable"), Qt::CaseInsensitive), qPrintable(out.error));
        QCOMPARE(out.data, 0);
        QCOMPARE(texts(QStringLiteral("toast")), QStringList { QStringLiteral("网络错误") });
        QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).first().durationMs, 500);
        QVERIFY(f.allEnabled());
        QVERIFY(!f.indicator->isAnimated());
    }

    void timeoutShowsToastAndLaterRetryFillsQuietly()
    {
        // First attempt outlasts the time-out (held, and timed out once the
        // server has it), the retry answers at once under the ordinary limit.
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"),
            { TestServer::Reply::held(TestServer::ok(QJsonArray { 1 })),
                TestServer::Reply::json(TestServer::ok(QJsonArray { 1, 2 })) });
        const HeldRepliesTimeOut timeOut(server);
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/getorderlist"));
        out.attach(c);
        bool usableAtTimeout = false;
        // Replaces the handler of Outcome and therefore counts by itself. It notes the state at
        // the moment of the time-out, which could not be seen afterwards, when the retry may
        // already have answered.
        c.onTimeout = [&] {
            ++out.timeouts;
            // Before the retry has even been sent.
            usableAtTimeout = f.allEnabled() && !f.indicator->isAnimated() && out.data == 0;
        };
        Service::send(c);
        // The read does lock its window at first. What the checks after the time-out show is thus
        // a release, and not a window that was never held.
        QVERIFY(!f.window->isEnabled());

        QTRY_COMPARE(out.timeouts, 1);
        QVERIFY(usableAtTimeout);
        QCOMPARE(texts(QStringLiteral("toast")), QStringList { QStringLiteral("网络超时") });
        QVERIFY(f.allEnabled()); // usable again while the retry is on its way
        QVERIFY(!f.indicator->isAnimated());

        QTRY_COMPARE(out.data, 1);
        // The held first reply has one element and the retry's has two, so the size tells which of
        // them the window received.
        QCOMPARE(out.reply.value("data").toArray().size(), 2);
        QCOMPARE(out.failed, 0);
        QCOMPARE(out.timeouts, 1);
        // The same single toast as before: the retry's success adds none, and the user just sees
        // the data arrive.
        QCOMPARE(texts(QStringLiteral("toast")), QStringList { QStringLiteral("网络超时") });
        QVERIFY(UiSeam::boxesOfKind(QStringLiteral("information")).isEmpty());
        QVERIFY(f.allEnabled());
        QTRY_COMPARE(server.count(QStringLiteral("/admin/getorderlist")), 2);
        const QList<TestServer::Request> sent = server.requests(QStringLiteral("/admin/getorderlist"));
        QCOMPARE(sent.at(0).header(QStringLiteral("X-Request-Id")), sent.at(1).header(QStringLiteral("X-Request-Id")));
    }

    // A read tells each time-out as it happens and fails once at the end. Three attempts give
    // three calls of onTimeout and three time-out toasts, then one onFailed and one network-error
    // toast, in that order.
    void serverSlowerThanTimeoutEveryTime()
    {
        // Every attempt held, and timed out once the server has it.
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"),
            { TestServer::Reply::held(TestServer::ok()) });
        const HeldRepliesTimeOut timeOut(server);
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/getorderlist"));
        c.timeoutMs = 120000;
        out.attach(c);
        Service::send(c);

        QTRY_COMPARE(out.failed, 1);
        QCOMPARE(out.timeouts, 3);
        QCOMPARE(server.count(QStringLiteral("/admin/getorderlist")), 3);
        QCOMPARE(texts(QStringLiteral("toast")),
            (QStringList { QStringLiteral("网络超时"), QStringLiteral("网络超时"), QStringLiteral("网络超时"),
                QStringLiteral("网络错误") }));
        QCOMPARE(out.data, 0);
        QVERIFY(f.allEnabled());
    }

    void ownerDeletedWhileRequestRuns()
    {
        // The scripted reply is a refusal with a message. If it were still handled after the
        // window is gone, its text would turn up in a box, which the check at the end would find.
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"),
            { TestServer::Reply::held(TestServer::refused(QStringLiteral("不应显示"))) });
        FinishedReplies replies(QStringLiteral("/admin/getorderlist"));
        // On the heap, so that the window can be deleted in the middle of the request while main,
        // the other half of the fixture, stays alive to be looked at.
        auto *f = new Fixture;
        int called = 0;
        Service::Call c = f->call(QStringLiteral("/admin/getorderlist"));
        // All four handlers raise the same counter, so a single comparison with 0 shows that none
        // of them ran for the deleted window.
        c.onData = [&](const QJsonObject &) { ++called; };
        c.onRefused = [&](const QJsonObject &) { ++called; };
        c.onFailed = [&](const QString &) { ++called; };
        c.onTimeout = [&] { ++called; };
        Service::send(c);
        QVERIFY(!f->main.isEnabled());

        // A window closed mid-request leaves nothing locked behind it.
        delete f->window;
        // The fixture's destructor deletes this pointer again, so it has to be null from here on.
        f->window = nullptr;
        QVERIFY(f->main.isEnabled());

        // The reply comes once the window is gone; wait for the request's
        // own reply, not for some other request.
        QTRY_COMPARE(server.count(QStringLiteral("/admin/getorderlist")), 1);
        server.releaseDelayedReplies();
        // No handler tells the end of this request, so the test listens to the network layer
        // itself. Only after the reply has finished do the zero calls and the absent box mean
        // anything.
        QTRY_COMPARE(replies.count, 1);
        // Still one request: with its window gone the call is not sent again.
        QCOMPARE(server.count(QStringLiteral("/admin/getorderlist")), 1);
        QCOMPARE(called, 0);
        QVERIFY(UiSeam::boxes().isEmpty());
        delete f;
    }

    void bodyAndHeaders_data()
    {
        QTest::addColumn<bool>("withCredentials");
        QTest::addColumn<QByteArray>("rawBody");
        // An empty raw body means that the JSON object in body is sent. The last row sets both,
        // and the raw bytes must win.
        QTest::newRow("business request") << true << QByteArray();
        QTest::newRow("login") << false << QByteArray();
        QTest::newRow("array body") << true << QByteArray(R"([{"zgy":1},{"zgy":2}])");
    }

    // Looks at the request as the server received it. Everything the service depends on is checked
    // in one place: the method, the content type, the exact bytes of the body, the login headers
    // and the request id.
    void bodyAndHeaders()
    {
        QFETCH(bool, withCredentials);
        QFETCH(QByteArray, rawBody);
        server.scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/login"), TestServer::ok());
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/login"));
        c.withCredentials = withCredentials;
        c.rawBody = rawBody;
        c.body = QJsonObject { { "phone", "13800000000" }, { "list", QJsonArray { 1, 2 } } };
        out.attach(c);
        Service::send(c);
        QTRY_COMPARE(out.data, 1);

        const TestServer::Request r = server.requests().first();
        QCOMPARE(r.method, QStringLiteral("POST"));
        QCOMPARE(r.header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        if (rawBody.isEmpty()) {
            // Compares bytes and not parsed JSON, so the layout counts as well. The next line pins
            // it once more by the four blanks of indentation, independently of the call that made
            // the expected text.
            QCOMPARE(r.body, QJsonDocument(c.body).toJson(QJsonDocument::Indented));
            QVERIFY(r.body.contains("\n    \"phone\""));
        } else {
            QCOMPARE(r.body, rawBody);
        }
        // With credentials both headers must be there, without them neither, not even as an empty
        // header. The login row stands for a request sent before there is a user to name.
        QCOMPARE(r.hasHeader(QStringLiteral("username")), withCredentials);
        QCOMPARE(r.hasHeader(QStringLiteral("password")), withCredentials);
        if (withCredentials) {
            QCOMPARE(r.header(QStringLiteral("username")), UserStore::current().userId());
            QCOMPARE(r.header(QStringLiteral("password")), QStringLiteral("session-token-1"));
        }
        QVERIFY(!r.header(QStringLiteral("X-Request-Id")).isEmpty());
    }

    void messageCentreStyleRequest()
    {
        // GET with the query in the path, no busy state, the body handed over unread.
        Service::setTestLimits(120000, 0);
        const auto limits = qScopeGuard([] { Service::setTestLimits(-1, -1); });
        server.script(QStringLiteral("GET"), QStringLiteral("/messages/u1"),
            { TestServer::Reply::held(QJsonObject { { "total", 3 } }) });
        Fixture f;
        QByteArray body;
        // The query is part of the path given to the call. The server's script and counts go by
        // the path alone, which is why they leave it out.
        Service::Call c = f.call(QStringLiteral("/messages/u1?status=unread&countOnly=true"));
        c.method = QStringLiteral("GET");
        c.busyState = false;
        // onBody receives the reply's bytes as they came. This reply has no status field, which
        // the handling of the usual envelope would not accept, and still no box may appear.
        c.onBody = [&](const QByteArray &b) { body = b; };
        Service::send(c);
        // busyState is off, so the widgets must stay usable all the way through: right after
        // send(), and again while the server holds the request.
        QVERIFY(f.allEnabled());
        QVERIFY(!f.indicator->isAnimated());
        QTRY_COMPARE(server.count(QStringLiteral("/messages/u1")), 1);
        QVERIFY(f.allEnabled());
        QVERIFY(!f.indicator->isAnimated());
        server.releaseDelayedReplies();
        QTRY_VERIFY(!body.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(body).object().value("total").toInt(), 3);

        const TestServer::Request r = server.requests().first();
        QCOMPARE(r.method, QStringLiteral("GET"));
        // The server reports the parameters in alphabetical order, not in the order of the path
        // above. The comparison is about names and values.
        QCOMPARE(r.query, QStringLiteral("countOnly=true&status=unread"));
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.header(QStringLiteral("password")), QStringLiteral("session-token-1"));
        QVERIFY(UiSeam::boxes().isEmpty());
    }

    // A write of an endpoint without the envelope (the message centre's) is
    // done on a 2xx whose body is empty or JSON; any other body may be a
    // portal's or a gateway's page, which says nothing of the service.
    void writeWithoutTheEnvelope_data()
    {
        // The whole reply is the column's value, so a row can change its content type as well as
        // its body before it is added.
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<bool>("done");
        QTest::newRow("204, no body") << TestServer::Reply::raw(QByteArray(), 204) << true;
        QTest::newRow("200, empty body") << TestServer::Reply::raw(QByteArray()) << true;
        QTest::newRow("200, blanks only") << TestServer::Reply::raw(" \r\n") << true;
        QTest::newRow("200, {}") << TestServer::Reply::raw("{}") << true;
        QTest::newRow("200, the record") << TestServer::Reply::raw(R"({"_id":"m1","status":"read"})") << true;
        QTest::newRow("200, a JSON array") << TestServer::Reply::raw(R"([{"_id":"m1"}])") << true;
        TestServer::Reply portal = TestServer::Reply::raw("<!DOCTYPE html><html><body>请登录</body></html>");
        portal.contentType = "text/html";
        QTest::newRow("200, a portal's HTML page") << portal << false;
        // The same kind of page as in the row above, but under the type that raw() gives by
        // default. Both rows must fail, so the label cannot be what decides: the body itself has
        // to be JSON.
        QTest::newRow("200, an HTML page called JSON") << TestServer::Reply::raw("<html>ok</html>") << false;
        TestServer::Reply text = TestServer::Reply::raw("OK");
        text.contentType = "text/plain";
        QTest::newRow("200, plain text") << text << false;
        // Starts like the record in the row further up and stops in the middle of a key. Beginning
        // with a brace is not enough; the body must parse as a whole.
        QTest::newRow("200, JSON cut short") << TestServer::Reply::raw("{\"_id\":\"m1\",\"sta") << false;
    }

    // Either the body is handed over or the outcome is unknown, never both and never a failure.
    // The two counters therefore always add up to 1.
    void writeWithoutTheEnvelope()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(bool, done);
        server.script(QStringLiteral("PUT"), QStringLiteral("/messages/u1/m1"), { reply });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/messages/u1/m1"));
        c.method = QStringLiteral("PUT");
        c.timeoutMs = 120000;
        c.retryCount = 0;
        // Turns on the check of the body for a reply without the status envelope. A body that
        // fails it takes the way of a lost answer, with the box and onUnknown.
        c.jsonWithoutEnvelope = true;
        int bodies = 0;
        c.onBody = [&](const QByteArray &) { ++bodies; };
        out.attach(c);
        // A PUT is a write whatever its path's row says.
        c.onTimeout = nullptr;
        // attach() goes by the path alone and took this one for a read, so it set a time-out
        // handler and no unknown one. Both are put right here for the PUT; left as they were,
        // send() would refuse the call.
        c.onUnknown = [&] { ++out.unknown; };
        Service::send(c);
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        QVERIFY(f.allEnabled());
        QCOMPARE(server.count(QStringLiteral("/messages/u1/m1")), 1);
        QCOMPARE(bodies, done ? 1 : 0);
        QCOMPARE(out.unknown, done ? 0 : 1);
        QCOMPARE(out.failed, 0);
        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
        if (done) {
            QVERIFY(boxes.isEmpty());
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().title, Service::unknownOutcomeTitle());
        }
    }

    void refusedShowsTheServiceMessage_data()
    {
        // The rows cover where the shown text comes from: the "message" field, the "msg" field, or
        // the general bad-data text when the reply has neither or is not JSON. A status of 2
        // counts as a refusal just as 0 does.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        const QString write = QStringLiteral("/admin/lockorder");
        QTest::newRow("status 0") << write << QByteArray(R"({"status":0,"message":"订单已锁定，不能修改"})")
                                  << QStringLiteral("订单已锁定，不能修改");
        QTest::newRow("msg key") << write << QByteArray(R"({"status":2,"msg":"权限不足"})")
                                 << QStringLiteral("权限不足");
        QTest::newRow("no message") << write << QByteArray(R"({"status":0})")
                                    << QStringLiteral("服务器返回的数据有误，请稍后再试");
        // A write's unreadable reply is an unknown outcome (replyTheClientCannotTake).
        QTest::newRow("not JSON, a read") << QStringLiteral("/admin/getorderlist") << QByteArray("<html>502</html>")
                                          << QStringLiteral("服务器返回的数据有误，请稍后再试");
    }

    void refusedShowsTheServiceMessage()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        server.script(QStringLiteral("POST"), path, { TestServer::Reply::raw(reply) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(path);
        out.attach(c);
        Service::send(c);

        // The call sets no onRefused, and a refusal runs neither onData nor onFailed. The box is
        // the only sign that the reply was handled, so the test waits for that.
        QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
        const UiSeam::BoxRecord box = UiSeam::boxesOfKind(QStringLiteral("information")).first();
        QCOMPARE(box.title, QStringLiteral("温馨提示"));
        QCOMPARE(box.text, shown);
        QCOMPARE(out.data, 0);
        QCOMPARE(out.failed, 0);
        QVERIFY(f.allEnabled());
    }

    void busyStateWhileRunning_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("logged in") << true;
        QTest::newRow("before login") << false;
    }

    void busyStateWhileRunning()
    {
        QFETCH(bool, loggedIn);
        // Changes the shared user, which is why init() logs in again before every row.
        UserStore::current().isLoggedIn = loggedIn;
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"),
            { TestServer::Reply::held(TestServer::ok()) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(QStringLiteral("/admin/getorderlist"));
        bool enabledInHandler = false;
        // Notes the state inside the handler. The window's own code may open a dialog or move the
        // focus there, so the lock has to be gone before it runs and not just after it.
        c.onData = [&](const QJsonObject &) {
            ++out.data;
            enabledInHandler = f.allEnabled() && !f.indicator->isAnimated();
        };
        Service::send(c);

        QVERIFY(!f.window->isEnabled());
        QVERIFY(!f.button->isEnabled());
        // Before the login there is no main window in use to lock, so it is held in the logged-in
        // row only. The request's own window is locked in both.
        QCOMPARE(f.main.isEnabled(), !loggedIn);
        QVERIFY(f.indicator->isAnimated());
        // Centred in the 400 x 300 window, which gives the rectangle at 168, 134 with a size of 64
        // x 32.
        QCOMPARE(f.indicator->geometry(), QRect((400 - 64) / 2, (300 - 32) / 2, 64, 32));

        QTRY_COMPARE(server.count(QStringLiteral("/admin/getorderlist")), 1);
        server.releaseDelayedReplies();
        QTRY_COMPARE(out.data, 1);
        QVERIFY(enabledInHandler); // undone before the data is handled
        QVERIFY(f.allEnabled());
    }

    void overlappingRequestsKeepTheirWindowsBusy()
    {
        // The older request answers first; the newer one on the same window
        // and one of a second window are still running (held, and let go one
        // after the other).
        server.scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"), TestServer::ok());
        // Two paths are held and the first is not, so the older request surely ends first. Each
        // held path can be let go by name, which fixes the order of the three endings without any
        // waiting times.
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/searchorder"),
            { TestServer::Reply::held(TestServer::ok()) });
        server.script(
            QStringLiteral("POST"), QStringLiteral("/admin/getzgylist"), { TestServer::Reply::held(TestServer::ok()) });
        Fixture f;
        QWidget other;
        Outcome older, newer, otherOut;
        Service::Call a = f.call(QStringLiteral("/admin/getorderlist"));
        older.attach(a);
        Service::send(a);
        Service::Call b = f.call(QStringLiteral("/admin/searchorder"));
        newer.attach(b);
        Service::send(b);
        // This call has just a path and a window. The indicator and the control are optional, and
        // the second window must be locked and freed without them.
        Service::Call c;
        c.path = QStringLiteral("/admin/getzgylist");
        c.window = &other;
        otherOut.attach(c);
        Service::send(c);

        // The older request is done, but its end must not unlock what the newer one still needs:
        // the window, its button, the indicator and the main window all stay busy.
        QTRY_COMPARE(older.data, 1);
        QVERIFY(!f.window->isEnabled());
        QVERIFY(!f.button->isEnabled());
        QVERIFY(f.indicator->isAnimated());
        QVERIFY(!f.main.isEnabled());

        QTRY_COMPARE(server.count(QStringLiteral("/admin/searchorder")), 1);
        server.releaseDelayedReplies(QStringLiteral("/admin/searchorder"));
        QTRY_COMPARE(newer.data, 1);
        // The last request of this window has ended, so its own widgets are free. The main window
        // is shared by all windows and is freed only when none of their requests is left.
        QVERIFY(f.window->isEnabled());
        QVERIFY(f.button->isEnabled());
        QVERIFY(!f.indicator->isAnimated());
        QVERIFY(!other.isEnabled());
        QVERIFY(!f.main.isEnabled()); // the second window still holds it

        QTRY_COMPARE(server.count(QStringLiteral("/admin/getzgylist")), 1);
        server.releaseDelayedReplies(QStringLiteral("/admin/getzgylist"));
        QTRY_COMPARE(otherOut.data, 1);
        QVERIFY(other.isEnabled());
        QVERIFY(f.allEnabled());
    }

    void retriesAndTimeoutsComeFromTheTable_data()
    {
        // The limits are in milliseconds: 12000 is 12 seconds, 60000 one minute, 6000000 a hundred
        // minutes and 12000000 two hundred. Changing a row of the service's table means changing
        // it here too.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("retries");
        QTest::addColumn<bool>("changesData");
        QTest::newRow("ordinary") << QStringLiteral("/admin/getorderlist") << 12000 << 2 << false;
        QTest::newRow("batch registration") << QStringLiteral("/admin/addzgy") << 60000 << 1 << true;
        // This path starts with that of the row above but is another endpoint. It must get the
        // ordinary limits, so the longer time-out and the single retry cannot be given out by a
        // mere prefix.
        QTest::newRow("not the batch registration") << QStringLiteral("/admin/addzgytemplate") << 12000 << 2 << true;
        QTest::newRow("bonus batch") << QStringLiteral("/admin/addbonusbatch") << 36000 << 2 << true;
        QTest::newRow("recycle bin list") << QStringLiteral("/admin/getdeletedorders") << 12000 << 0 << false;
        QTest::newRow("staff bin list") << QStringLiteral("/admin/getdeletedusers") << 12000 << 0 << false;
        QTest::newRow("recycle bin restore") << QStringLiteral("/admin/restorezgy") << 12000000 << 0 << true;
        // The path carries a query, which must not keep it from finding its row.
        QTest::newRow("message centre") << QStringLiteral("/messages/u1?status=unread&countOnly=true") << 6000000 << 2
                                        << false;
        QTest::newRow("order search") << QStringLiteral("/admin/searchorder") << 12000 << 2 << false;
        QTest::newRow("login") << QStringLiteral("/admin/login") << 12000 << 2 << false;
        QTest::newRow("order creation") << QStringLiteral("/admin/basicinfo") << 12000 << 2 << true;
        QTest::newRow("settlement") << QStringLiteral("/admin/settlerecords") << 12000 << 2 << true;
        // A path the table does not know counts as a write. The careful side is the default: a
        // lost answer is then told as unknown and not as failed, until someone enters the path as
        // a read.
        QTest::newRow("unknown path") << QStringLiteral("/admin/somethingnew") << 12000 << 2 << true;
    }

    // Checks the table twice, first by asking for the row and then by counting what a real send()
    // does with it. The time-outs are only compared, as waiting for them would take far too long.
    void retriesAndTimeoutsComeFromTheTable()
    {
        QFETCH(QString, path);
        QFETCH(int, timeoutMs);
        QFETCH(int, retries);
        QFETCH(bool, changesData);
        const Service::Limits limits = Service::limitsFor(path);
        QCOMPARE(limits.timeoutMs, timeoutMs);
        QCOMPARE(limits.retryCount, retries);
        QCOMPARE(limits.changesData, changesData);

        // And send() uses them: a failing request goes out 1 + retries times
        // (the service busy: a write too fails).
        const QString bare = path.section(QLatin1Char('?'), 0, 0);
        // The script and the count use the path without its query. Every row goes out as a POST
        // here, the message centre's too, because the call's method is left at its default.
        server.script(QStringLiteral("POST"), bare, { TestServer::Reply::error(503) });
        Fixture f;
        Outcome out;
        Service::Call c = f.call(path);
        out.attach(c);
        Service::send(c);
        QTRY_COMPARE(out.failed, 1);
        // A path with 2 retries is seen 3 times, one with 1 retry twice, and one with none just
        // once.
        QCOMPARE(server.count(bare), 1 + retries);
    }

    void writeStaysBusyUntilItsFinalOutcome_data()
    {
        QTest::addColumn<bool>("retrySucceeds");
        QTest::newRow("retry succeeds") << true;
        QTest::newRow("every attempt times out") << false;
    }

    // Plays a user who clicks the confirm button of an order form again while the first order is
    // still under way. The lock on the window must outlast the time-out, since a click that got
    // through would be a new request with a new id, and so a second order.
    void writeStaysBusyUntilItsFinalOutcome()
    {
        QFETCH(bool, retrySucceeds);
        const QString path = QStringLiteral("/admin/basicinfo");
        // Every attempt held, under the ordinary limit: the first is timed
        // out once the server has it; the retry is let go (or, in the second
        // row, it and the last one are timed out) once the second click has
        // been refused.
        QList<TestServer::Reply> replies { TestServer::Reply::held(TestServer::ok()) };
        if (retrySucceeds) // still on its way when the user clicks again
            replies << TestServer::Reply::held(TestServer::ok(QJsonObject { { "_id", "o1" } }));
        server.script(QStringLiteral("POST"), path, replies);
        // The 1 limits this to the first held attempt. The later ones are let go or timed out by
        // the test itself, after it has tried the second click.
        const HeldRepliesTimeOut timeOut(server, 1);

        // The order form as the user sees it: its confirm button sends the order.
        Fixture f;
        Outcome out;
        int clicks = 0;
        // Each click that gets through builds and sends a new call, so clicks also tells how many
        // requests there are. The lambda refers to locals of this test, which live as long as the
        // button can be clicked.
        QObject::connect(f.button, &QPushButton::clicked, [&] {
            ++clicks;
            Service::Call c = f.call(path);
            // One retry makes two attempts in the first row, two retries make three in the other.
            c.retryCount = retrySucceeds ? 1 : 2;
            c.body = QJsonObject { { "style", "T恤" } };
            out.attach(c);
            Service::send(c);
        });
        // The state once the client has handled the first attempt's time-out
        // (a read is freed then), long before the retry's delayed answer.
        int givenUp = 0;
        bool busyAtTimeout = false;
        QStringList toastsAtTimeout;
        const QMetaObject::Connection watch = QObject::connect(
            AeaQt::HttpClient::instance()->manager(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
                // Lets only the first finished reply of this path through. Other paths leave the
                // test of the counter unevaluated, so they do not use it up; from the second reply
                // of this path on it is above 0.
                if (reply->url().path() != path || givenUp++ > 0)
                    return;
                // The signal reaches this lambda in the middle of the client's own handling. A
                // timer of 0 ms puts the look at the widgets behind that, and with the window as
                // its context it is dropped if the window goes first.
                QTimer::singleShot(0, f.window, [&] {
                    busyAtTimeout = !f.window->isEnabled() && !f.button->isEnabled() && !f.main.isEnabled()
                        && f.indicator->isAnimated();
                    toastsAtTimeout = texts(QStringLiteral("toast"));
                });
            });
        const auto unwatch = qScopeGuard([&] { QObject::disconnect(watch); });
        f.window->show();
        QTest::mouseClick(f.button, Qt::LeftButton);
        QCOMPARE(clicks, 1);

        // The toasts are copied by the delayed look above, so a filled list also means that
        // busyAtTimeout has been set.
        QTRY_VERIFY(!toastsAtTimeout.isEmpty());
        QVERIFY(busyAtTimeout);
        QCOMPARE(toastsAtTimeout, QStringList { QStringLiteral("网络超时") }); // shown at once
        // A second click while the retry is on its way sends nothing.
        QTest::mouseClick(f.button, Qt::LeftButton);
        // The disabled button swallows the click, so the handler did not run and no second request
        // exists.
        QCOMPARE(clicks, 1);
        QVERIFY(!f.window->isEnabled());
        QVERIFY(!f.main.isEnabled());

        if (retrySucceeds) {
            QTRY_COMPARE(server.count(path), 2);
            server.releaseDelayedReplies();
            QTRY_COMPARE(out.data, 1);
            QCOMPARE(out.failed, 0);
        } else {
            // Attempts 2 and 3 are timed out by hand. Each one is waited for at the server first,
            // because an attempt the server never got would not be one that may have carried out
            // the write. The request id and the attempt's number say which one is meant.
            for (int attempt = 2; attempt <= 3; ++attempt) {
                QTRY_COMPARE(server.count(path), attempt);
                HttpClientTestAccess::timeOutAttempt(
                    server.requests(path).last().header(QStringLiteral("X-Request-Id")).toUtf8(), attempt);
            }
            // Every attempt reached the service unanswered: it may have the order.
            QTRY_COMPARE(out.unknown, 1);
            QCOMPARE(out.failed, 0);
            server.endDelayedReplies();
            // One toast for each time-out and no network-error toast after them. A read in the
            // same position ends with that toast, as serverSlowerThanTimeoutEveryTime() shows.
            QCOMPARE(texts(QStringLiteral("toast")),
                (QStringList { QStringLiteral("网络超时"), QStringLiteral("网络超时"), QStringLiteral("网络超时") }));
            QCOMPARE(texts(QStringLiteral("information")), QStringList { Service::unknownOutcomeText() });
        }
        QVERIFY(f.allEnabled());
        QVERIFY(!f.indicator->isAnimated());

        // Every send was an attempt of the one request.
        const int attempts = retrySucceeds ? 2 : 3;
        QTRY_COMPARE(server.count(path), attempts);
        const QList<TestServer::Request> sent = server.requests(path);
        for (const TestServer::Request &r : sent)
            QCOMPARE(r.header(QStringLiteral("X-Request-Id")), sent.first().header(QStringLiteral("X-Request-Id")));

        // Once it is over the button works again.
        server.scriptJson(QStringLiteral("POST"), path, TestServer::ok());
        QTest::mouseClick(f.button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        // The count goes on from the first request: 1 from the retry that succeeded plus this one
        // makes 2, while in the row that timed out this is the first data to arrive.
        QTRY_COMPARE(out.data, retrySucceeds ? 2 : 1);
        QVERIFY(server.requests(path).last().header(QStringLiteral("X-Request-Id"))
            != sent.first().header(QStringLiteral("X-Request-Id")));
    }

    // A write's time-out never runs a handler of the window: send() refuses
    // one (a log line; an assert in debug builds) and the write goes out
    // without it, while a read keeps its handler.
    void timeoutHandlerOfAWriteIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withUnknown");
        // The read expects 2, one for each of its two attempts. The writes expect 0 although their
        // attempts time out just the same.
        QTest::addColumn<int>("timeouts");
        QTest::newRow("write with an unknown outcome") << "/admin/settlerecords" << true << 0;
        QTest::newRow("write without one") << "/admin/basicinfo" << false << 0;
        QTest::newRow("read") << "/admin/getorderlist" << false << 2;
    }
    void timeoutHandlerOfAWriteIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(bool, withUnknown);
        QFETCH(int, timeouts);
        const bool write = Service::limitsFor(path).changesData;
#ifndef QT_NO_DEBUG
        if (write)
            QSKIP("a debug build stops at the refusal's assert");
#endif
        // Both attempts held, and timed out once the server has each.
        server.script(QStringLiteral("POST"), path, { TestServer::Reply::held(TestServer::ok()) });
        const HeldRepliesTimeOut timeOut(server);
        Fixture f;
        // ran counts the time-out handler alone, ended the handlers that close a request. A write
        // must reach its end with ran still at 0.
        int ran = 0;
        int ended = 0;
        Service::Call c = f.call(path);
        c.logName = QStringLiteral("save");
        c.timeoutMs = 120000;
        c.retryCount = 1;
        c.onTimeout = [&] { ++ran; };
        c.onFailed = [&](const QString &) { ++ended; };
        if (withUnknown)
            c.onUnknown = [&] { ++ended; };
        QStringList refused;
        // Builds the lines in the order in which send() reports them, because the list is compared
        // as a whole further down. A write without an unknown handler is refused on both counts
        // and gives two lines.
        if (write)
            refused << QStringLiteral("save: a write sets onTimeout, which never runs");
        if (write && !withUnknown)
            refused << QStringLiteral("save: a write without an unknown outcome (onUnknown or batch)");
        // Must be announced before send(). Qt Test then swallows each expected warning and fails
        // the test if one of them does not come.
        for (const QString &line : qAsConst(refused))
            QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        Service::send(c);
        QCOMPARE(Service::refusedCalls(), refused);
        // Taken back once compared. A refusal left in the list counts against the whole test
        // program.
        Service::clearRefusedCalls();
        // In this row no handler may run at the end: there is no onUnknown, and onFailed would be
        // wrong. The box is what is left to wait for.
        if (write && !withUnknown) {
            // Its lost answer is still said as unknown, never as failed.
            QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
            QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().text, Service::unknownOutcomeText());
            QCOMPARE(ended, 0);
        } else {
            QTRY_COMPARE(ended, 1);
        }
        QVERIFY(f.allEnabled());
        QCOMPARE(ran, timeouts);
        // Sent all the same, every attempt under one request id.
        QTRY_COMPARE(server.count(path), 2);
        const QList<TestServer::Request> sent = server.requests(path);
        QCOMPARE(
            sent.last().header(QStringLiteral("X-Request-Id")), sent.first().header(QStringLiteral("X-Request-Id")));
    }

    // Every write has its unknown outcome: send() refuses one without
    // onUnknown or a batch (a log line and refusedCalls(), which fails the
    // test program that sent it) and sends it all the same; its lost answer
    // still ends in the shared unknown box, never in onFailed, in every
    // build. A PUT is a write whatever its path's row says. Reads need none.
    void writeWithoutAnUnknownOutcomeIsRefused_data()
    {
        // Three things are crossed here: whether the call is a write by its method or by its path,
        // which of the two ways names its unknown outcome, and whether send() objects. Only a
        // write with neither way is refused.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("unknownBy"); // "onUnknown", "batch" or ""
        QTest::addColumn<bool>("refused");
        QTest::newRow("write with onUnknown") << "POST"
                                              << "/admin/settlerecords"
                                              << "onUnknown" << false;
        QTest::newRow("write in a batch") << "POST"
                                          << "/admin/removezgy"
                                          << "batch" << false;
        QTest::newRow("write without either") << "POST"
                                              << "/miniapps/updateuser"
                                              << "" << true;
        QTest::newRow("write of a path the table does not know") << "POST"
                                                                 << "/admin/somethingnew"
                                                                 << "" << true;
        QTest::newRow("PUT under a read's prefix, with onUnknown") << "PUT"
                                                                   << "/messages/u1/m1"
                                                                   << "onUnknown" << false;
        QTest::newRow("PUT under a read's prefix, without") << "PUT"
                                                            << "/messages/u1/markAllAsRead"
                                                            << "" << true;
        QTest::newRow("read") << "POST"
                              << "/admin/getorderlist"
                              << "" << false;
        QTest::newRow("GET under the same prefix") << "GET"
                                                   << "/messages/u1"
                                                   << "" << false;
    }

    void writeWithoutAnUnknownOutcomeIsRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, unknownBy);
        QFETCH(bool, refused);
        // The connection is closed without an answer and there is no retry, so each row comes
        // straight to the point where a write is unknown and a read has failed.
        server.script(method, path, { TestServer::Reply::dropped() });
        Fixture f;
        int failed = 0;
        int unknown = 0;
        Service::Call c = f.call(path);
        c.method = method;
        c.logName = QStringLiteral("upload");
        c.retryCount = 0;
        c.onFailed = [&](const QString &) { ++failed; };
        if (unknownBy == QLatin1String("onUnknown"))
            c.onUnknown = [&] { ++unknown; };
        if (unknownBy == QLatin1String("batch")) {
            // The batch holds the handler in place of the call, and it is shared so that several
            // calls can point to the same one. Here it has a single call, so its handler runs once
            // that call has ended.
            c.batch = std::make_shared<Service::UnknownBatch>();
            c.batch->onUnknown = [&] { ++unknown; };
        }
        const QString line = QStringLiteral("upload: a write without an unknown outcome (onUnknown or batch)");
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        Service::send(c);
        QCOMPARE(Service::refusedCalls(), refused ? QStringList { line } : QStringList());
        Service::clearRefusedCalls();
        QTRY_VERIFY(TestHelpers::nothingInFlight());
        QCOMPARE(server.count(path), 1);
        // The same rule the rows are built on: a PUT is a write even under a path listed as a
        // read, and for a POST the table decides. The GET row falls under a read's prefix and so
        // stays a read.
        const bool write = method == QLatin1String("PUT") || Service::limitsFor(path).changesData;
        const QList<UiSeam::BoxRecord> boxes = UiSeam::boxesOfKind(QStringLiteral("information"));
        QCOMPARE(failed, write ? 0 : 1);
        // A refused write has no handler to run, so the count stays 0, while the box is still
        // shown for it as for any other write here.
        QCOMPARE(unknown, write && !refused ? 1 : 0);
        QCOMPARE(boxes.size(), write ? 1 : 0);
        if (write) {
            QCOMPARE(boxes.first().title, Service::unknownOutcomeTitle());
            QCOMPARE(boxes.first().text, Service::unknownOutcomeText());
        }
        QVERIFY(f.allEnabled());
    }

    void readFreedAtTimeoutAndLateOlderReplyDropped()
    {
        // The page loads, the load times out, the user searches; the load's
        // retry answers after the search did. Both attempts are held: the
        // first is timed out once the server has it, the retry is let go
        // once the search shows, under the ordinary limit.
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/getorderlist"),
            { TestServer::Reply::held(TestServer::ok(QJsonArray { "old-1" })),
                TestServer::Reply::held(TestServer::ok(QJsonArray { "old-2" })) });
        // Times out the first held attempt only. The retry must stay held until the search result
        // is on show, or the two replies would arrive in the wrong order for this test.
        const HeldRepliesTimeOut timeOut(server, 1);
        server.script(QStringLiteral("POST"), QStringLiteral("/admin/searchorder"),
            { TestServer::Reply::json(TestServer::ok(QJsonArray { "new" })) });
        Fixture f;
        // Both loads name this one series, which is what ties them together: once a newer call of
        // the series has been sent, the reply of an older one no longer counts. It is used by
        // address and must outlive the requests.
        Service::RequestSeries series;
        QStringList shown;
        int timeouts = 0;
        bool freedAtTimeout = false;
        auto load = [&](const QString &path) {
            Service::Call c = f.call(path);
            c.series = &series;
            c.onData = [&](const QJsonObject &r) {
                // Replaces the list as a page fills its table anew. If the late reply were let
                // through, shown would hold "old-2" alone, and the search result would be gone.
                shown.clear();
                for (const QJsonValue &v : r.value("data").toArray())
                    shown << v.toString();
            };
            c.onTimeout = [&] {
                ++timeouts;
                freedAtTimeout = f.allEnabled() && !f.indicator->isAnimated();
            };
            Service::send(c);
        };
        load(QStringLiteral("/admin/getorderlist"));
        QVERIFY(!f.window->isEnabled());
        // A read frees its window at the time-out, and that is what makes the search possible
        // while the load's retry is still to come.
        QTRY_COMPARE(timeouts, 1);
        QVERIFY(freedAtTimeout);

        load(QStringLiteral("/admin/searchorder"));
        QTRY_COMPARE(shown, QStringList { QStringLiteral("new") });
        // The load's retry succeeds later and is dropped.
        FinishedReplies replies(QStringLiteral("/admin/getorderlist"));
        // The retry has to be at the server before anything is released. The wait after it is for
        // the client to finish with that reply, so that the unchanged list shows a dropped reply
        // and not one that has yet to arrive.
        QTRY_COMPARE(server.count(QStringLiteral("/admin/getorderlist")), 2);
        server.releaseDelayedReplies();
        QTRY_COMPARE(replies.count, 1);
        QCOMPARE(timeouts, 1);
        QCOMPARE(shown, QStringList { QStringLiteral("new") });
        QCOMPARE(server.count(QStringLiteral("/admin/getorderlist")), 2);
        QVERIFY(f.allEnabled());
    }

    void serviceAddress_data()
    {
        // The rule behind the rows: https is accepted for any host, plain http only for this
        // machine itself. A trailing slash is cut off while a path in front of it is kept, and an
        // address with a user name and password is refused even on https.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("base"); // empty: refused
        QTest::newRow("stand-in") << "http://127.0.0.1:8260"
                                  << "http://127.0.0.1:8260";
        QTest::newRow("trailing slash") << "https://svc.example.com/"
                                        << "https://svc.example.com";
        QTest::newRow("localhost") << "http://localhost:9000"
                                   << "http://localhost:9000";
        QTest::newRow("IPv6 loopback") << "http://[::1]:9000"
                                       << "http://[::1]:9000";
        QTest::newRow("path prefix") << "https://svc.example.com/api/"
                                     << "https://svc.example.com/api";
        QTest::newRow("plain http elsewhere") << "http://svc.example.com"
                                              << "";
        QTest::newRow("plain http on the LAN") << "http://192.168.1.20:8260"
                                               << "";
        QTest::newRow("other scheme") << "ftp://127.0.0.1"
                                      << "";
        QTest::newRow("no host") << "https://"
                                 << "";
        QTest::newRow("credentials inside") << "https://u:p@svc.example.com"
                                            << "";
        QTest::newRow("not an address") << "svc.example.com"
                                        << "";
    }

    void serviceAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, base);
        QString normalized;
        QString error;
        // The expected result follows from the base column, which is empty for the refused rows. A
        // refusal must also give a reason, and only an accepted address has its normalised form
        // compared.
        QCOMPARE(checkServiceUrl(url, &normalized, &error), !base.isEmpty());
        if (base.isEmpty())
            QVERIFY(!error.isEmpty());
        else
            QCOMPARE(normalized, base);
    }

    // Goes through the sources in their order of rank: the environment first, then the setting,
    // then the built-in local address. The variable is set to an empty value and not removed,
    // which must count as not being set.
    void serviceAddressSources()
    {
        const QByteArray testUrl = qgetenv("TESSALOOM_SERVICE_URL");
        QString error;

        qputenv("TESSALOOM_SERVICE_URL", "");
        // The trailing slash is there on purpose. The addresses built from the base below add
        // their own slash, and a base that kept this one would give them two.
        SetInidate("SETTING/SERVICEURL", "https://svc.example.com/");
        QVERIFY2(initServiceAddresses(&error), qPrintable(error));
        QCOMPARE(serviceBaseUrl, QStringLiteral("https://svc.example.com"));
        QCOMPARE(orderQrPrefix, QStringLiteral("https://svc.example.com/qrcode/o/"));
        QCOMPARE(customerQrPrefix, QStringLiteral("https://svc.example.com/qrcode/c/"));
        QCOMPARE(factoryQrPrefix, QStringLiteral("https://svc.example.com/qrcode/f/"));
        QCOMPARE(resetPasswordQrUrl, QStringLiteral("https://svc.example.com/qrcode/resetpwd/1"));
        QCOMPARE(updateFeedUrl, QStringLiteral("https://svc.example.com/upgrade/getlatestupgrade"));

        // The environment wins over the setting.
        qputenv("TESSALOOM_SERVICE_URL", "http://127.0.0.1:9999");
        QVERIFY(initServiceAddresses(&error));
        QCOMPARE(serviceBaseUrl, QStringLiteral("http://127.0.0.1:9999"));

        // Neither: the local stand-in.
        qputenv("TESSALOOM_SERVICE_URL", "");
        // Empties the setting for the last cases, and leaves no address behind in the settings for
        // whoever runs next.
        SetInidate("SETTING/SERVICEURL", "");
        QVERIFY(initServiceAddresses(&error));
        QCOMPARE(serviceBaseUrl, QStringLiteral("http://127.0.0.1:8260"));
        QCOMPARE(orderQrPrefix, QStringLiteral("http://127.0.0.1:8260/qrcode/o/"));

        // A refused address changes nothing and says why.
        qputenv("TESSALOOM_SERVICE_URL", "http://svc.example.com");
        // Clears the text of earlier calls, so that the reason found below is sure to come from
        // this refusal.
        error.clear();
        QVERIFY(!initServiceAddresses(&error));
        QVERIFY(error.contains(QStringLiteral("https")));
        // The address of the step before is still in place. A refused one must not leave the
        // globals half changed, with a new base and old derived addresses.
        QCOMPARE(serviceBaseUrl, QStringLiteral("http://127.0.0.1:8260"));

        // The variable and the addresses are global to the process, so they are set back to the
        // test server, and the last comparison makes sure of it.
        qputenv("TESSALOOM_SERVICE_URL", testUrl);
        QVERIFY(initServiceAddresses(&error));
        QCOMPARE(serviceBaseUrl, server.baseUrl());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it is
// included below, after the full definition of the class.
TESS_TEST_MAIN(tst_Service)
#include "tst_service.moc"
