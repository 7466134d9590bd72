/*
 * Runs the shared HttpClient against a scripted TestServer and checks what a caller sees: which
 * callbacks run, in what order and how often, how many requests reach the server, and what is left
 * on disk. A typical test scripts a path, builds a request by chained calls ending in exec(), then
 * compares the recorded events with server.count(). Requests marked blocking() can be checked as
 * soon as exec() returns; the others need the QTRY_ macros, which run the event loop while they
 * wait. All tests use the same client instance, so a changed reply cap, log filter or message
 * handler has to be put back before the next test.
 */
#include "heldtimeout.h"
#include "testenv.h"
#include "testserver.h"

#include "net/httpclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QScopeGuard>

#include <algorithm>

using AeaQt::HttpClient;
using AeaQt::HttpRequest;

// Records every slot the kit invokes, in order.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // Each entry is a prefix plus the payload, such as slot:{"status":1}, so one comparison checks
    // both which slot ran and what it was given.
    QStringList events;

public slots:
    // These slots are looked up by the text that SLOT() makes, so a changed name or parameter type
    // still compiles here and only fails at run time. Change the addSlotCallback() calls together
    // with the signatures.
    void onSuccess(const QByteArray &body) { events << QStringLiteral("slot:") + QString::fromUtf8(body); }
    void onFailed(const QByteArray &error) { events << QStringLiteral("slotFailed:") + QString::fromUtf8(error); }
    void onTimeout() { events << QStringLiteral("slotTimeout"); }
    // A download reports under the same Finished and Failed events as other requests but to slots
    // taking a QString: the file's path on success, the error text on failure.
    void onDownloaded(const QString &path) { events << QStringLiteral("downloaded:") + path; }
    void onDownloadFailed(const QString &error) { events << QStringLiteral("downloadFailed:") + error; }
};

// Replies of one path that the client's network layer has finished, every
// attempt included. A request's callbacks run while its last reply finishes,
// so once the count is reached they have run or never will.
struct FinishedReplies
{
    int count = 0;
    QMetaObject::Connection connection;

    // Create it before exec(), because replies that finished earlier are not counted. The lambda
    // holds this pointer, so the object must not be copied or moved: the connection would go on
    // writing to the first one.
    explicit FinishedReplies(const QString &path)
    {
        // Only the path is compared, so a reply still finishing for another test's path adds 0 and
        // does not disturb the count.
        connection = QObject::connect(HttpClient::instance()->manager(), &QNetworkAccessManager::finished,
            [this, path](QNetworkReply *reply) { count += reply->url().path() == path ? 1 : 0; });
    }
    // The manager lives on after this object, and the connection has no context object that would
    // end it. Without the disconnect, a later reply would write to count in a dead stack frame.
    ~FinishedReplies() { QObject::disconnect(connection); }
};

// Kept at file scope because a Qt message handler is a plain function pointer and cannot carry
// captured state.
static QStringList s_log;
static QtMessageHandler s_previousHandler = nullptr;

// Messages are passed on, so they still show up in the normal test output while being recorded.
// The null test matters for a message that arrives after the handler is installed but before the
// returned pointer has been stored.
static void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_log << message;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// QtTest runs the private slots as tests in the order of their declaration. A slot whose name ends
// in _data fills the table for the test of the same name, which then runs once for each row and
// reads its columns with QFETCH.
class tst_HttpKit : public QObject
{
    Q_OBJECT

private:
    TestServer server;
    QString url(const QString &path) const { return server.baseUrl() + path; }

private slots:
    // Drops the client's kept-alive connections while the server member still exists; the server
    // is destroyed only later, with the test object.
    void cleanupTestCase() { HttpClient::instance()->manager()->clearConnectionCache(); }
    // QtTest calls this before every test and every data row. Several rows in turn use the same
    // path, and checks such as a count of exactly 1 for /write only hold if each row starts from
    // zero.
    void init() { server.clear(); }

    void finishedCallbacksInOrder()
    {
        server.script("POST", "/echo", { TestServer::Reply::raw("{\"status\":1}") });
        Receiver r;
        QStringList order;
        HttpClient::instance()
            ->post(url("/echo"))
            .setOwner(&r)
            .bodyJson(QJsonObject { { "a", 1 } })
            .onSuccess([&](const QByteArray &body) { order << QStringLiteral("success:") + QString::fromUtf8(body); })
            .addSlotCallback(AeaQt::Finished, &r, SLOT(onSuccess(QByteArray)))
            .onFinished([&] { order << QStringLiteral("finished"); })
            .onFailed([&](const QByteArray &) { order << QStringLiteral("failed"); })
            .onTimeout([&] { order << QStringLiteral("timeout"); })
            .timeout(120000)
            .retryCount(2)
            .exec();
        // The callbacks hold r and order by reference, so the function has to stay here until they
        // have run. Order gets no wait of its own: the lambdas must have run by the time the loop
        // sees the slot's event.
        QTRY_COMPARE(r.events.size(), 1);
        // void() callbacks first, then those taking the body, in registration order.
        QCOMPARE(order, (QStringList { "finished", "success:{\"status\":1}" }));
        QCOMPARE(r.events, QStringList { "slot:{\"status\":1}" });
        // Two retries were allowed, yet a success must use up only the first attempt.
        QCOMPARE(server.count("/echo"), 1);
    }

    // A code of -1 means that no particular error is expected, only something other than NoError.
    // It is used for the dropped connection, where no HTTP status decides the error.
    void networkErrorsAreRetriedThenFailOnce_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("code");
        QTest::newRow("404") << TestServer::Reply::error(404) << 2 << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << TestServer::Reply::error(500) << 2 << int(QNetworkReply::InternalServerError);
        QTest::newRow("dropped, one retry") << TestServer::Reply::dropped() << 1 << -1;
        QTest::newRow("no retry") << TestServer::Reply::error(503) << 0 << int(QNetworkReply::ServiceUnavailableError);
    }

    void networkErrorsAreRetriedThenFailOnce()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(int, retries);
        QFETCH(int, code);
        // The script holds a single reply but has to serve every attempt: with 2 retries, three
        // requests draw on this one entry.
        server.script("POST", "/fail", { reply });
        Receiver r;
        // Raised by both onFinished and onSuccess, so the single check against 0 covers the two of
        // them.
        int finished = 0;
        QList<QNetworkReply::NetworkError> codes;
        QByteArray error;
        HttpClient::instance()
            ->post(url("/fail"))
            .setOwner(&r)
            .bodyJson(QJsonObject())
            .onFinished([&] { ++finished; })
            .onSuccess([&](const QByteArray &) { ++finished; })
            .onFailed([&](const QByteArray &e) { error = e; })
            .onNetworkError([&](QNetworkReply::NetworkError c) { codes << c; })
            .addSlotCallback(AeaQt::Failed, &r, SLOT(onFailed(QByteArray)))
            .retryCount(retries)
            .exec();
        QTRY_COMPARE(r.events.size(), 1);
        // The first attempt plus the retries: the 404 row sends 1 + 2 = 3 requests, the 503 row
        // with no retries sends 1.
        QCOMPARE(server.count("/fail"), 1 + retries);
        QCOMPARE(finished, 0);
        // Network errors are told once for the whole request, not once per attempt: three failed
        // attempts still give one code.
        QCOMPARE(codes.size(), 1);
        if (code >= 0)
            QCOMPARE(int(codes.first()), code);
        else
            QVERIFY(codes.first() != QNetworkReply::NoError);
        QVERIFY(!error.isEmpty());
        // The slot and the onFailed lambda must be given the same error text.
        QCOMPARE(r.events.first(), QStringLiteral("slotFailed:") + QString::fromUtf8(error));
        // Nothing more arrives later.
        QTest::qWait(0);
        QCOMPARE(r.events.size(), 1);
    }

    // The last attempt of a write ends in one of three outcomes: the body
    // (the kit hands back any 2xx or 3xx it does not follow), a failure when
    // the reply proves the write was not done (a 4xx, or the service's busy
    // 503, exactly {"status":0,"message":text}), else unknown: any other
    // 5xx whatever its body (a gateway's, a CDN's, a web framework's JSON
    // error), a reply the kit cannot take or a refused redirect may come
    // after the service took it.
    void writeOutcomeOfEachReply_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QString>("outcome"); // "success", "failed" or "unknown"
        // The busy reply in its exact shape: status is the number 0, message is a text, and there
        // is no other key. The 503 rows below alter one of these at a time, and each such change
        // turns the outcome from failed to unknown.
        const QByteArray envelope = R"({"status":0,"message":"服务器繁忙，请稍后重试"})";
        const QByteArray page = "<html><body><h1>Bad Gateway</h1></body></html>";
        QTest::newRow("200") << TestServer::Reply::raw(R"({"status":1})") << false << "success";
        QTest::newRow("404 of the service") << TestServer::Reply::error(404) << false << "failed";
        QTest::newRow("502 of a gateway") << TestServer::Reply::raw(page, 502) << false << "unknown";
        QTest::newRow("503 bare") << TestServer::Reply::raw(page, 503) << false << "unknown";
        QTest::newRow("503 empty") << TestServer::Reply::raw(QByteArray(), 503) << false << "unknown";
        QTest::newRow("503 with the envelope") << TestServer::Reply::raw(envelope, 503) << false << "failed";
        // The shape is judged on the inflated body, so compressing the busy reply must not change
        // its outcome.
        QTest::newRow("503 with the envelope, gzip") << [&] {
            TestServer::Reply r = TestServer::Reply::gzipped(envelope);
            r.httpStatus = 503;
            return r;
        }() << false << "failed";
        QTest::newRow("503 busy, status as text")
            << TestServer::Reply::raw(R"({"status":"0","message":"忙"})", 503) << false << "unknown";
        QTest::newRow("503 busy, message not a text")
            << TestServer::Reply::raw(R"({"status":0,"message":7})", 503) << false << "unknown";
        // Both required keys are right here; the additional path key alone makes the match fail.
        QTest::newRow("503 busy shape and more")
            << TestServer::Reply::raw(R"({"status":0,"message":"忙","path":"/write"})", 503) << false << "unknown";
        QTest::newRow("503 of a framework") << TestServer::Reply::raw(R"({"status":503,"error":"Service Unavailable"})", 503)
                                            << false << "unknown";
        // The same body that counts as a failure under 503 proves nothing under 500. Status code
        // and body have to match together.
        QTest::newRow("500 with the envelope") << TestServer::Reply::raw(envelope, 500) << false << "unknown";
        QTest::newRow("500 with a JSON object without status")
            << TestServer::Reply::raw("{}", 500) << false << "unknown";
        QTest::newRow("500 of a web framework")
            << TestServer::Reply::raw(R"({"timestamp":"2024-03-05T08:09:10.123+00:00","status":500,)"
                                      R"("error":"Internal Server Error","path":"/write"})",
                   500)
            << false << "unknown";
        QTest::newRow("502 with the envelope") << TestServer::Reply::raw(envelope, 502) << false << "unknown";
        QTest::newRow("502 in JSON") << TestServer::Reply::raw(R"({"status":"error","message":"Bad Gateway"})", 502)
                                     << false << "unknown";
        QTest::newRow("504 of an API gateway in JSON")
            << TestServer::Reply::raw(R"({"message":"Endpoint request timed out"})", 504) << false << "unknown";
        QTest::newRow("504 of a gateway, status and message")
            << TestServer::Reply::raw(R"({"status":0,"message":"Gateway Timeout"})", 504) << false << "unknown";
        QTest::newRow("504 of a gateway") << TestServer::Reply::raw(page, 504) << false << "unknown";
        QTest::newRow("520 of a CDN") << TestServer::Reply::raw(page, 520) << false << "unknown";
        QTest::newRow("524 of a CDN") << TestServer::Reply::raw(page, 524) << false << "unknown";
        // Four times the cap set by the test function, 262144 bytes against 65536, so the client
        // gives up on the reply and its content cannot settle the outcome.
        QTest::newRow("too large") << TestServer::Reply::huge(256 * 1024, true) << false << "unknown";
        QTest::newRow("too large, a 503") << [&] {
            TestServer::Reply r = TestServer::Reply::huge(256 * 1024, true);
            r.httpStatus = 503;
            return r;
        }() << false << "unknown";
        // The body is the same as in the "200" row and only the encoding label differs. The client
        // must not pass on bytes it cannot decode as if they were the answer, so success becomes
        // unknown.
        QTest::newRow("unreadable encoding") << [&] {
            TestServer::Reply r = TestServer::Reply::raw(R"({"status":1})");
            r.contentEncoding = "br";
            return r;
        }() << false << "unknown";
        // Keeps the first 10 bytes, which are the fixed part of a gzip header, and replaces the
        // compressed data after them. The reply still looks like gzip and fails only while it is
        // being inflated.
        QTest::newRow("unreadable gzip") << [&] {
            TestServer::Reply r = TestServer::Reply::gzipped(envelope);
            r.body = r.body.left(10) + QByteArray(40, 'x');
            return r;
        }() << false << "unknown";
        // With following switched off, the 307 itself is the final reply and reaches onSuccess
        // with its empty body.
        QTest::newRow("redirect handed back") << [&] {
            TestServer::Reply r = TestServer::Reply::raw(QByteArray(), 307);
            r.headers << qMakePair(QByteArray("Location"), url("/elsewhere").toUtf8());
            return r;
        }() << false << "success";
        // The same 307 as in the row before, but with following switched on. The client now has to
        // decide about the redirect itself, and turning it down leaves open whether the write was
        // done.
        QTest::newRow("refused redirect") << [&] {
            TestServer::Reply r = TestServer::Reply::raw(QByteArray(), 307);
            r.headers << qMakePair(QByteArray("Location"), url("/elsewhere").toUtf8());
            return r;
        }() << true << "unknown";
    }

    void writeOutcomeOfEachReply()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(bool, follow);
        QFETCH(QString, outcome);
        server.script("POST", "/write", { reply });
        // A cap of 64 KiB lets the too-large rows work with replies of only 256 KiB.
        AeaQt::setTestReplyCap(64 * 1024);
        // A failing QCOMPARE returns from the function at once, so the cap is reset by a guard.
        // Left at 64 KiB, it would break the later tests that expect large replies to arrive.
        const auto cap = qScopeGuard([] { AeaQt::setTestReplyCap(0); });
        // A list and not a flag, so a second callback or the same one twice also fails the
        // comparison.
        QStringList outcomes;
        HttpClient::instance()
            ->post(url("/write"))
            .bodyJson(QJsonObject { { "a", 1 } })
            .followRedirects(follow)
            .onSuccess([&](const QByteArray &) { outcomes << QStringLiteral("success"); })
            .onFailed([&](const QByteArray &) { outcomes << QStringLiteral("failed"); })
            .onOutcomeUnknown([&](const QByteArray &) { outcomes << QStringLiteral("unknown"); })
            .retryCount(0)
            .blocking()
            .exec();
        QCOMPARE(outcomes, QStringList { outcome });
        // Exactly one request per row, the redirect rows included: the write is not sent to this
        // path again.
        QCOMPARE(server.count("/write"), 1);
    }

    // A reply beyond the cap, as sent or once inflated, ends as one failure
    // without retries and without the client holding it in memory.
    void repliesOverTheCapFail_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        // The smallest size that must be refused. repliesUpToTheCapArrive checks the size one byte
        // below, so the two tests together pin the limit as inclusive.
        const qint64 over = AeaQt::maxReplyBytes + 1;
        QTest::newRow("declared length") << TestServer::Reply::huge(50LL * 1000 * 1000, true);
        QTest::newRow("chunked, no length") << TestServer::Reply::huge(over);
        // 1LL << 30 is 1073741824 bytes once inflated but far fewer on the wire, so counting
        // received bytes would not catch it. The limit has to apply to the output while it is
        // being inflated.
        QTest::newRow("gzip bomb of 1 GiB") << TestServer::Reply::gzipBomb(1LL << 30);
        QTest::newRow("gzip just over the cap") << TestServer::Reply::gzipBomb(over);
    }

    void repliesOverTheCapFail()
    {
        QFETCH(TestServer::Reply, reply);
        server.script("POST", "/big", { reply });
        Receiver r;
        int succeeded = 0;
        QList<QNetworkReply::NetworkError> codes;
        HttpClient::instance()
            ->post(url("/big"))
            .setOwner(&r)
            .bodyJson(QJsonObject())
            .onSuccess([&](const QByteArray &) { ++succeeded; })
            .onNetworkError([&](QNetworkReply::NetworkError c) { codes << c; })
            .addSlotCallback(AeaQt::Failed, &r, SLOT(onFailed(QByteArray)))
            .retryCount(2)
            .exec();
        QTRY_COMPARE(r.events.size(), 1);
        QVERIFY(r.events.first().startsWith(QStringLiteral("slotFailed:")));
        QCOMPARE(succeeded, 0);
        QCOMPARE(codes.size(), 1);
        QCOMPARE(server.count("/big"), 1); // the same request would bring the same reply
        // Waited for, not compared at once, because the request may still be counted as in flight
        // while its failure slot runs.
        QTRY_COMPARE(HttpClient::instance()->requestsInFlight(), 0);
    }

    // Past the cap, a request that hears of it on its own (onTooLarge) ends
    // there alone, once; one with an unknown outcome to say (a write) keeps
    // that outcome.
    void tooLargeIsToldApart_data()
    {
        QTest::addColumn<bool>("tooLarge"); // onTooLarge set
        QTest::addColumn<bool>("unknown"); // onOutcomeUnknown set
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("told apart") << true << false << QStringList { "too large" };
        // Without onTooLarge the same overrun ends in the ordinary onFailed. The wording counts as
        // well: downloadOptions compares the same text.
        QTest::newRow("not asked for") << false << false << QStringList { "failed: reply too large" };
        // With both callbacks set, only the unknown outcome is told and onTooLarge stays silent.
        QTest::newRow("unknown outcome first") << true << true << QStringList { "unknown: reply too large" };
    }

    void tooLargeIsToldApart()
    {
        QFETCH(bool, tooLarge);
        QFETCH(bool, unknown);
        QFETCH(QStringList, outcomes);
        // 4000 bytes against the request's own limit of 1000, so maxBytes() decides here and not
        // the common cap.
        server.script("POST", "/big", { TestServer::Reply::huge(4000) });
        QStringList seen;
        // Held in a variable so that the two optional callbacks can be added before exec().
        // Whether they are set at all is what the rows vary, so they cannot be registered in every
        // case.
        HttpRequest request = HttpClient::instance()
                                  ->post(url("/big"))
                                  .bodyJson(QJsonObject())
                                  .maxBytes(1000)
                                  .retryCount(2)
                                  .onSuccess([&](const QByteArray &) { seen << "success"; })
                                  .onFailed([&](const QByteArray &e) { seen << "failed: " + QString::fromUtf8(e); });
        if (tooLarge)
            request.onTooLarge([&] { seen << "too large"; });
        if (unknown)
            request.onOutcomeUnknown([&](const QByteArray &e) { seen << "unknown: " + QString::fromUtf8(e); });
        request.blocking().exec();
        QCOMPARE(seen, outcomes);
        // An overrun is final: the two allowed retries are not used.
        QCOMPARE(server.count("/big"), 1);
    }

    // Up to the cap every reply arrives whole, compressed or not.
    void repliesUpToTheCapArrive_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<qint64>("size");
        // Compact output is 5025 bytes: 5000 for the message text and 25 for the keys and
        // punctuation around it. The long run of one letter compresses well, so the size on the
        // wire differs clearly from the size expected.
        const QByteArray json = QJsonDocument(QJsonObject { { "status", 1 }, { "message", QString(5000, 'm') } })
                                    .toJson(QJsonDocument::Compact);
        QTest::newRow("gzip-encoded JSON") << TestServer::Reply::gzipped(json) << qint64(json.size());
        QTest::newRow("20 MB, chunked") << TestServer::Reply::huge(20LL * 1000 * 1000) << 20LL * 1000 * 1000;
        QTest::newRow("exactly the cap, inflated")
            << TestServer::Reply::gzipBomb(AeaQt::maxReplyBytes) << AeaQt::maxReplyBytes;
    }

    void repliesUpToTheCapArrive()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(qint64, size);
        server.script("POST", "/fine", { reply });
        QByteArray body;
        bool failed = false;
        HttpClient::instance()
            ->post(url("/fine"))
            .bodyJson(QJsonObject())
            .onSuccess([&](const QByteArray &b) { body = b; })
            .onFailed([&](const QByteArray &) { failed = true; })
            .blocking()
            .exec();
        QVERIFY(!failed);
        QCOMPARE(qint64(body.size()), size);
        // The limit of 10000 picks out the JSON row with its 5025 bytes; for the large filler
        // bodies only the size is checked. Either key may come first.
        if (size < 10000)
            QVERIFY(body.startsWith("{\"message\":\"mmm") || body.startsWith("{\"status\":1"));
    }

    // Kept-alive POSTs to the test server are answered one after another.
    // How soon (without the 40 ms a delayed ACK of the headers would cost) is
    // printed as a figure; a busy machine must not fail the suite on it.
    void keptAliveRequestsAnswerQuickly()
    {
        server.script("POST", "/quick", { TestServer::Reply::raw("{\"status\":1}") });
        // 21 rounds with the first left out give 20 times. Each request blocks, so the next one
        // starts only after the answer has come.
        QList<qint64> times;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer clock;
            clock.start();
            bool ok = false;
            HttpClient::instance()
                ->post(url("/quick"))
                .bodyJson(QJsonObject { { "n", i } })
                .onSuccess([&](const QByteArray &) { ok = true; })
                .blocking()
                .exec();
            QVERIFY(ok);
            if (i > 0) // the first one connects
                times << clock.nsecsElapsed() / 1000;
        }
        std::sort(times.begin(), times.end());
        // The list must be sorted first. With 20 entries this takes index 10, the upper of the two
        // middle values, and a few slow rounds hardly move it.
        const qint64 medianUs = times.at(times.size() / 2);
        qInfo("kept-alive POST to the test server: median %lld us", medianUs);
    }

    void timeoutAbortsEachAttempt()
    {
        // Each attempt times out once the server has it, never by a short
        // timer that may end it before it reached the server.
        server.script("POST", "/slow", { TestServer::Reply::held(QJsonObject { { "status", 1 } }) });
        // Has to exist before exec() and stay until the test ends, since both attempts are timed
        // out while it lives. The request's own limit of 120 seconds is far beyond the 5 seconds
        // that QTRY_COMPARE waits by default, so it plays no part.
        const HeldRepliesTimeOut timeOut(server);
        Receiver r;
        QStringList order;
        // Shows the state of the reply at the moment of the callback. OperationCanceledError is
        // what Qt sets on an aborted reply, so the abort must come before the callback.
        QList<QNetworkReply::NetworkError> abortedWith;
        HttpClient::instance()
            ->post(url("/slow"))
            .setOwner(&r)
            .onTimeout([&] { order << QStringLiteral("timeout"); })
            .onTimeoutReply([&](QNetworkReply *reply) { abortedWith << reply->error(); })
            .addSlotCallback(AeaQt::Timeout, &r, SLOT(onTimeout()))
            .onFailed([&](const QByteArray &) { order << QStringLiteral("failed"); })
            .onSuccess([&](const QByteArray &) { order << QStringLiteral("success"); })
            .timeout(120000)
            .retryCount(1)
            .exec();
        // One retry means two attempts, each with its own timeout, and then a single failure for
        // the whole request: 2 + 1 = 3 entries.
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList { "timeout", "timeout", "failed" }));
        QCOMPARE(r.events, (QStringList { "slotTimeout", "slotTimeout" }));
        QCOMPARE(abortedWith,
            (QList<QNetworkReply::NetworkError> {
                QNetworkReply::OperationCanceledError, QNetworkReply::OperationCanceledError }));
        QCOMPARE(server.count("/slow"), 2);
        const QList<TestServer::Request> sent = server.requests("/slow");
        // A retry carries the same id as the first attempt, which lets a server recognise the two
        // as one request.
        QCOMPARE(sent.at(0).header("X-Request-Id"), sent.at(1).header("X-Request-Id"));
    }

    void timedOutCallerStartsOtherRequests()
    {
        // A time-out's callback that starts requests (a window reading its
        // list again) adds tasks to the client while the time-out is being
        // handed round: every one of them still goes and is answered once.
        server.script("POST", "/slow", { TestServer::Reply::held(QJsonObject { { "status", 1 } }) });
        server.script("POST", "/after", { TestServer::Reply::raw("{\"status\":1}") });
        server.script("POST", "/later", { TestServer::Reply::held(QJsonObject { { "status", 1 } }) });
        const HeldRepliesTimeOut timeOut(server);
        int timeouts = 0;
        // A local of the test function, so the inner callbacks can still count into it after the
        // time-out callback that created them has returned.
        int answered = 0;
        // So many additions make it very likely that a list being walked by the client has to
        // grow, which shows up any loop that relies on the list staying unchanged.
        constexpr int kStarted = 200;
        HttpClient::instance()
            ->post(url("/slow"))
            .onTimeout([&] {
                // With no retries this callback runs once. A second run would start another 200
                // requests and upset the count for /after.
                ++timeouts;
                for (int i = 0; i < kStarted; ++i)
                    HttpClient::instance()
                        ->post(url("/after"))
                        .onSuccess([&](const QByteArray &) { ++answered; })
                        .timeout(120000)
                        .exec();
            })
            .timeout(120000)
            .retryCount(0)
            .exec();
        // A task after it in the client's list, still waiting when it times out.
        HttpClient::instance()->post(url("/later")).onTimeout([&] { ++timeouts; }).timeout(120000).retryCount(0).exec();
        QTRY_COMPARE(answered, kStarted);
        // One time-out from /slow and one from /later. The second shows that tasks already waiting
        // are not lost when others are added in the middle.
        QTRY_COMPARE(timeouts, 2);
        QCOMPARE(server.count("/after"), kStarted);
    }

    void noCallbackAfterOwnerIsGone_data()
    {
        QTest::addColumn<TestServer::Reply>("reply");
        QTest::addColumn<int>("timeoutMs");
        // The answer comes only after 200 ms, well after the owner has been deleted. The -1 marks
        // a row that is not meant to time out.
        QTest::newRow("success") << TestServer::Reply::slow(200, QJsonObject { { "status", 1 } }) << -1;
        QTest::newRow("failure") << TestServer::Reply::error(500) << -1;
        // Held, and timed out once the server has it.
        QTest::newRow("time-out") << TestServer::Reply::held(QJsonObject()) << 120000;
    }

    void noCallbackAfterOwnerIsGone()
    {
        QFETCH(TestServer::Reply, reply);
        QFETCH(int, timeoutMs);
        server.script("POST", "/gone", { reply });
        const HeldRepliesTimeOut timeOut(server);
        // Two separate objects, because the lambdas are tied to the owner while each slot has its
        // own receiver. The client must cope with the loss of both.
        auto *owner = new QObject;
        auto *receiver = new Receiver;
        int calls = 0;
        FinishedReplies replies(QStringLiteral("/gone"));
        HttpClient::instance()
            ->post(url("/gone"))
            .setOwner(owner)
            .onFinished([&] { ++calls; })
            .onSuccess([&](const QByteArray &) { ++calls; })
            .onFailed([&](const QByteArray &) { ++calls; })
            .onTimeout([&] { ++calls; })
            .addSlotCallback(AeaQt::Finished, receiver, SLOT(onSuccess(QByteArray)))
            .addSlotCallback(AeaQt::Failed, receiver, SLOT(onFailed(QByteArray)))
            .addSlotCallback(AeaQt::Timeout, receiver, SLOT(onTimeout()))
            .timeout(timeoutMs)
            .retryCount(1)
            .exec();
        // Deleted straight after a non-blocking exec(), before the test goes back to the event
        // loop that delivers the replies.
        delete owner;
        delete receiver;
        // Wait for the request's own last attempt, not for some other request.
        const int attempts = timeoutMs > 0 || reply.httpStatus != 200 ? 2 : 1;
        // The one allowed retry is still used after the owner is gone: the 500 row and the held
        // row end after 2 attempts, the successful one after 1. Only the callbacks are dropped,
        // not the request.
        QTRY_COMPARE(replies.count, attempts);
        QTRY_COMPARE(server.count("/gone"), attempts);
        QCOMPARE(calls, 0);
    }

    void ownerDeletedByAnEarlierCallback()
    {
        server.script("POST", "/close", { TestServer::Reply::raw("{}") });
        // The first callback to run deletes this object while more callbacks for the same reply
        // are pending. The client therefore has to look at the owner before each callback, not
        // just once per reply.
        auto *owner = new QObject;
        bool successRan = false;
        bool finishedRan = false;
        HttpClient::instance()
            ->post(url("/close"))
            .setOwner(owner)
            .onFinished([&] {
                finishedRan = true;
                delete owner; // a window that closes itself in its first handler
            })
            .onSuccess([&](const QByteArray &) { successRan = true; })
            .exec();
        QTRY_VERIFY(finishedRan);
        // Gives the event loop another turn, so a success callback that was merely queued would
        // still be noticed.
        QTest::qWait(0);
        QVERIFY(!successRan);
    }

    void blockingWaitsForTheFinalOutcome()
    {
        // Replies are used in order: first a 500, then a success after 100 ms. exec() has to stay
        // in its wait through the failed attempt and the retry.
        server.script("POST", "/block",
            { TestServer::Reply::error(500), TestServer::Reply::slow(100, QJsonObject { { "status", 1 } }) });
        QByteArray body;
        HttpClient::instance()
            ->post(url("/block"))
            .bodyJson(QJsonObject())
            .onSuccess([&](const QByteArray &b) { body = b; })
            .retryCount(2)
            .blocking()
            .exec();
        // Retries included, the callbacks have run when exec() returns.
        QCOMPARE(server.count("/block"), 2);
        QCOMPARE(QJsonDocument::fromJson(body).object().value("status").toInt(), 1);
    }

    void download()
    {
        const QByteArray picture(4096, 'p');
        server.script("GET", "/pic.png", { TestServer::Reply::raw(picture) });
        server.script("GET", "/missing.png", { TestServer::Reply::error(404) });
        const QString good = TestEnv::home() + "/good.png";
        const QString bad = TestEnv::home() + "/bad.png";
        // Files left by an earlier run would make the checks on content and absence meaningless.
        QFile::remove(good);
        QFile::remove(bad);
        Receiver r;

        HttpClient::instance()
            ->get(url("/pic.png"))
            .download(good)
            .addSlotCallback(AeaQt::Finished, &r, SLOT(onDownloaded(QString)))
            .blocking()
            .exec();
        QCOMPARE(r.events, QStringList { "downloaded:" + good });
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);

        // The same receiver serves all three downloads, so its events are emptied before each
        // further one.
        r.events.clear();
        HttpClient::instance()
            ->get(url("/missing.png"))
            .download(bad)
            .addSlotCallback(AeaQt::Finished, &r, SLOT(onDownloaded(QString)))
            .addSlotCallback(AeaQt::Failed, &r, SLOT(onDownloadFailed(QString)))
            .blocking()
            .exec();
        // Both Finished and Failed are connected, and exactly one of them may fire.
        QCOMPARE(r.events.size(), 1);
        QVERIFY(r.events.first().startsWith("downloadFailed:"));
        QVERIFY(!QFile::exists(bad)); // no half file left for the caller to take as a picture
        QVERIFY(server.requests("/missing.png").first().body.isEmpty());

        // A place that cannot be written fails the same way, without sending.
        r.events.clear();
        // The first download already asked for this path once. Forgetting that request lets the
        // count of 0 below prove that nothing was sent this time.
        server.clearRequests();
        HttpClient::instance()
            ->get(url("/pic.png"))
            .download(TestEnv::home() + "/no/such/folder/pic.png")
            .addSlotCallback(AeaQt::Finished, &r, SLOT(onDownloaded(QString)))
            .addSlotCallback(AeaQt::Failed, &r, SLOT(onDownloadFailed(QString)))
            .blocking()
            .exec();
        QCOMPARE(r.events.size(), 1);
        // The prefix sets a local file error apart from one that came over the network.
        QVERIFY2(r.events.first().startsWith("downloadFailed:cannot write"), qPrintable(r.events.first()));
        QCOMPARE(server.count("/pic.png"), 0);
    }

    // A download's own cap lets a body past the common one, or stops it
    // short; progress is reported; a redirect away from https is never
    // followed; a download whose owner goes away stops and leaves no file.
    void downloadOptions()
    {
        // 1 MiB above the common cap, so the download can only succeed if the request's own
        // maxBytes() replaces that cap.
        const qint64 big = AeaQt::maxReplyBytes + 1024 * 1024;
        // Sent with a declared length, which is how onProgress can be given the full size as its
        // total.
        TestServer::Reply huge = TestServer::Reply::huge(big, true);
        server.script("GET", "/big.bin", { huge });
        const QString path = TestEnv::home() + "/big.bin";
        QString outcome;
        qint64 lastProgress = 0;
        HttpClient::instance()
            ->get(url("/big.bin"))
            .download(path)
            .maxBytes(big)
            .onProgress([&](qint64 received, qint64 total) {
                lastProgress = received;
                // On a mismatch QCOMPARE returns from this lambda only. The download goes on, but
                // the test is still marked as failed.
                QCOMPARE(total, big);
            })
            .onSuccess([&](const QByteArray &) { outcome = "ok"; })
            .onFailed([&](const QByteArray &e) { outcome = QString::fromUtf8(e); })
            .blocking()
            .exec();
        QCOMPARE(outcome, QStringLiteral("ok"));
        QCOMPARE(QFileInfo(path).size(), big);
        // The last progress report must cover the whole body, not stop at the chunk before it.
        QCOMPARE(lastProgress, big);

        outcome.clear();
        HttpClient::instance()
            ->get(url("/big.bin"))
            .download(path)
            .maxBytes(1000)
            .onSuccess([&](const QByteArray &) { outcome = "ok"; })
            .onFailed([&](const QByteArray &e) { outcome = QString::fromUtf8(e); })
            .blocking()
            .exec();
        QCOMPARE(outcome, QStringLiteral("reply too large"));
        // The finished file of the first download lay at this same path, so a failed download
        // leaves nothing behind, not even the older copy.
        QVERIFY(!QFile::exists(path));

        TestServer::Reply moved = TestServer::Reply::raw("", 302);
        moved.headers.append({ "Location", url("/pic.png").toUtf8() });
        server.script("GET", "/moved", { moved });
        // The target has a good answer ready, so following the redirect would end in "ok". The
        // refusal is then shown twice, by the outcome and by the count of 0.
        server.script("GET", "/pic.png", { TestServer::Reply::raw("picture") });
        outcome.clear();
        HttpClient::instance()
            ->get(url("/moved"))
            .download(path)
            .onSuccess([&](const QByteArray &) { outcome = "ok"; })
            .onFailed([&](const QByteArray &e) { outcome = QString::fromUtf8(e); })
            .blocking()
            .exec();
        QCOMPARE(outcome, QStringLiteral("redirect refused"));
        QCOMPARE(server.count("/pic.png"), 0);
        QVERIFY(!QFile::exists(path));

        // Held until the owner is gone.
        server.script("GET", "/slow.bin", { TestServer::Reply::held(TestServer::Reply::raw("late")) });
        auto *owner = new QObject;
        bool called = false;
        HttpClient::instance()
            ->get(url("/slow.bin"))
            .download(path)
            .setOwner(owner)
            .onSuccess([&](const QByteArray &) { called = true; })
            .onFailed([&](const QByteArray &) { called = true; })
            .exec();
        // Waits until the server has the request, so the owner is deleted during a running
        // transfer and not before anything was sent.
        QTRY_COMPARE(server.count("/slow.bin"), 1);
        // The file is already there although no body has arrived. Dropping the request therefore
        // includes removing it.
        QVERIFY(QFile::exists(path));
        delete owner;
        // Here the request itself ends with its owner, unlike the plain requests in
        // noCallbackAfterOwnerIsGone, which run to their last attempt. The reply is still held, so
        // reaching 0 means that the client stopped on its own.
        QTRY_COMPARE(HttpClient::instance()->requestsInFlight(), 0);
        QVERIFY(!called);
        QVERIFY(!QFile::exists(path));
        // Comes last, so that the checks above cannot be met by the server finishing the reply.
        server.endDelayedReplies();
    }

    void rawBodyAndHeaders()
    {
        server.script("PUT", "/raw", { TestServer::Reply::raw("{}") });
        bool done = false;
        HttpClient::instance()
            ->put(url("/raw"))
            .body("[1,2,3]")
            .header("X-Num", 42)
            .header("name", QStringLiteral("张三"))
            .onSuccess([&](const QByteArray &) { done = true; })
            .exec();
        QTRY_VERIFY(done);
        const TestServer::Request r = server.requests("/raw").first();
        QCOMPARE(r.body, QByteArray("[1,2,3]"));
        // A body given as raw bytes goes out without any Content-Type unless the caller sets one.
        QVERIFY(!r.hasHeader("Content-Type"));
        // A number given as a header value travels as its decimal text.
        QCOMPARE(r.header("X-Num"), QStringLiteral("42"));
        // Text outside ASCII has to come through a header unchanged.
        QCOMPARE(r.header("name"), QStringLiteral("张三"));
    }

    void maskSecrets_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("masked");
        // Valid JSON is parsed and written out again. QJsonObject keeps its keys sorted, so
        // password comes before phone in the result although the input had them the other way
        // round.
        QTest::newRow("top level") << QByteArray(R"({"phone":"138","password":"e10adc39"})")
                                   << QByteArray(R"({"password":"***","phone":"138"})");
        QTest::newRow("nested in data") << QByteArray(R"({"status":1,"data":{"_id":"u1","password":"tok"}})")
                                        << QByteArray(R"({"data":{"_id":"u1","password":"***"},"status":1})");
        // Covers an array at the top level, a secret that is a number, and a key with a capital
        // letter. The key keeps its spelling and the value becomes the text "***" whatever its
        // type was.
        QTest::newRow("inside an array") << QByteArray(R"([{"password":1},{"list":[{"Password":"x"}]}])")
                                         << QByteArray(R"([{"password":"***"},{"list":[{"Password":"***"}]}])");
        // A key need not equal password: containing the word in any case is enough for these two.
        QTest::newRow("password change keys") << QByteArray(R"({"oldpassword":"a1","newPassword":"b2","name":"x"})")
                                              << QByteArray(R"({"name":"x","newPassword":"***","oldpassword":"***"})");
        // Only keys decide. A value that happens to read password stays as it is.
        QTest::newRow("nothing to hide") << QByteArray(R"({"a":"password"})") << QByteArray(R"({"a":"password"})");
        // Text that cannot be parsed is masked in place, so its spacing and order stay. The
        // escaped quote inside the value must not be taken for its end, or the rest of the secret
        // would remain in the output.
        QTest::newRow("broken JSON") << QByteArray("{\"password\": \"se\\\"cret\", \"x\":")
                                     << QByteArray("{\"password\": \"***\", \"x\":");
        // An unquoted value ends at the comma, which has to be kept, and the mask is written with
        // quotes.
        QTest::newRow("broken JSON, bare value")
            << QByteArray("{\"password\":123456,") << QByteArray("{\"password\":\"***\",");
        QTest::newRow("broken JSON, old password")
            << QByteArray("{\"oldpassword\":\"abc\",") << QByteArray("{\"oldpassword\":\"***\",");
    }

    void maskSecrets()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, masked);
        // The leading :: is needed: inside this class the plain name means the test slot, which
        // hides the free function being tested.
        QCOMPARE(::maskSecrets(json), masked);
    }

    void logNeverShowsThePassword()
    {
        // The failure followed by a success takes the request through a retry, so what is logged
        // for both attempts is searched.
        server.script("POST", "/admin/login",
            { TestServer::Reply::error(500),
                TestServer::Reply::raw(R"({"status":1,"data":{"_id":"u1","password":"reply-token"}})") });
        // Turns on the debug messages of this category; the bodies are expected in the log below.
        QLoggingCategory::setFilterRules(QStringLiteral("tess.net.debug=true"));
        s_log.clear();
        s_previousHandler = qInstallMessageHandler(captureLog);
        QByteArray body;
        HttpClient::instance()
            ->post(url("/admin/login"))
            .bodyJson(QJsonObject { { "phone", "13800000000" }, { "password", "typed-secret" } })
            .header("username", "u1")
            .header("password", "header-secret")
            .onSuccess([&](const QByteArray &b) { body = b; })
            .retryCount(1)
            .blocking()
            .exec();
        // Put back before the first check, because a failing QVERIFY leaves the function and would
        // keep the capture in place for later tests. The blocking exec() means the callbacks have
        // already run.
        qInstallMessageHandler(s_previousHandler);
        QLoggingCategory::setFilterRules(QString());

        QVERIFY(body.contains("reply-token")); // the caller still gets the real reply
        // An empty log would pass every "does not contain" check below without proving anything.
        QVERIFY(!s_log.isEmpty());
        const QString all = s_log.join('\n');
        // The phone number stands in the same request body as the typed password, so finding it
        // shows that this body was logged.
        QVERIFY2(all.contains("13800000000"), qPrintable(all)); // bodies are logged ...
        // One secret for each way into the log: the request body, a request header and the reply
        // body.
        for (const char *secret : { "typed-secret", "header-secret", "reply-token" })
            QVERIFY2(!all.contains(QLatin1String(secret)), secret); // ... without their secrets
    }
};

TESS_TEST_MAIN(tst_HttpKit)
#include "tst_httpkit.moc"
