#pragma once

// A scripted HTTP server on 127.0.0.1 (port chosen by the OS), running in
// threads of the test process. Per method and path it answers with scripted
// replies, in order (the last one repeats), and it records every request.
// It answers without delayed-ACK stalls (TCP_NODELAY, and TCP_QUICKACK before
// every read), so a kept-alive POST costs well under a millisecond.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TestServer
{
public:
    struct Reply
    {
        int httpStatus = 200;
        QByteArray body;
        int delayMs = 0; // wait before answering
        bool dropConnection = false;
        QByteArray contentType = "application/json";
        QByteArray contentEncoding; // "gzip": the body is sent compressed as it is
        // Above 0: the body is this many bytes made on the fly from `body`
        // repeated (between generatedHead and generatedTail), sent chunked
        // unless declareLength.
        qint64 generatedBytes = 0;
        QByteArray generatedHead;
        QByteArray generatedTail;
        bool declareLength = false;
        // More headers of the reply (a Content-Disposition, a Location).
        QList<QPair<QByteArray, QByteArray>> headers;

        static Reply json(const QJsonObject &obj, int delayMs = 0);
        static Reply raw(const QByteArray &body, int httpStatus = 200);
        // A refusal or error status. A 503 carries the service's busy
        // answer ({"status":0,"message":text}, which proves a write was not
        // done); any other 5xx a body with the envelope's keys, which
        // proves nothing for a write. A gateway's page: raw().
        static Reply error(int httpStatus);
        static Reply dropped();
        static Reply slow(int delayMs, const QJsonObject &obj);
        // Held until releaseDelayedReplies (or endDelayedReplies); only a
        // hang reaches its delay. For "still waiting" checks on any machine.
        static Reply held(const QJsonObject &obj);
        // Any reply (a raw body, a download) held the same way.
        static Reply held(Reply reply);
        // The body gzip-compressed, with "Content-Encoding: gzip".
        static Reply gzipped(const QByteArray &body);
        // A small gzip body that inflates to `inflatedBytes` zero bytes.
        static Reply gzipBomb(qint64 inflatedBytes);
        // `bytes` bytes of a JSON-looking body that never ends in time.
        static Reply huge(qint64 bytes, bool declareLength = false);
        // ok() with "data" a list of `count` copies of `item` (count >= 1),
        // made while it is sent: a large valid reply the server never holds.
        static Reply repeatedList(const QJsonObject &item, int count);
    };

    struct Request
    {
        QString method;
        QString path;
        QString query;
        QMap<QString, QString> headers; // keys in lower case
        QByteArray body;
        QJsonObject json() const;
        QString header(const QString &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QString &name) const { return headers.contains(name.toLower()); }
    };

    TestServer();
    ~TestServer();

    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    // A loopback port nothing listens on, this test process's own until it
    // ends: no other test process is handed it and the system gives it to
    // no socket of its own choosing, so a connection to it is refused until
    // the test starts something there (run.sh's stand-in), and only that
    // takes it. Free when handed out (no port number is assumed closed).
    static int refusedPort();

    // Replaces the script of one method and path.
    void script(const QString &method, const QString &path, const QList<Reply> &replies);
    void scriptJson(const QString &method, const QString &path, const QJsonObject &obj);
    // Replies chosen by a text field of the request's JSON body ("_id"), for
    // requests of one path sent together, whose order of arrival is not
    // fixed: a request whose value has an entry takes that entry's replies
    // (in order, the last one repeating); any other takes the path's script.
    // Kept until clear().
    void scriptByField(
        const QString &method, const QString &path, const QString &field, const QMap<QString, QList<Reply>> &replies);
    // The envelope the service uses: {"status":1,"message":"","data":...}.
    static QJsonObject ok(const QJsonValue &data = QJsonValue(), const QJsonObject &extra = QJsonObject());
    static QJsonObject refused(const QString &message);

    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    int count(const QString &path) const;
    void clearRequests();
    // Scripts and requests; a delayed reply still waiting ends at once with
    // its connection closed.
    void clear();
    // Every delayed reply still waiting ends now, its connection closed
    // (for a client that has given up on it already).
    void endDelayedReplies();
    // Every delayed reply still waiting is sent now, as scripted. A test
    // holds a reply far longer than its checks (a delay only a hang
    // reaches) and lets it go once it has looked at the waiting window;
    // only requests the server has counted are released.
    void releaseDelayedReplies();
    // The same for the requests of one path ("/admin/searchorder") only, for
    // a test that lets its held replies go one after another.
    void releaseDelayedReplies(const QString &path);
    // No request is being answered (delayed replies included). Not that the
    // client has read the answers: TestHelpers::requestsInFlight says that.
    bool idle() const;
    // Runs in the server's thread for each request whose reply waits (a
    // held or slow reply), once it is counted, with how many requests of its
    // X-Request-Id the server has had (the client's attempt number). A
    // waiting reply also ends once its client closes the connection.
    void onHeld(std::function<void(const Request &held, int attempt)> hook);

    // A proxy in front of a real service on 127.0.0.1:port: requests no
    // script answers go on to it and its replies come back. A reply a loss
    // rule picks is lost on its way back (the connection closes mid-reply)
    // after the service has acted on it. Setting the port clears the rules.
    void forwardTo(int port);
    int forwardedCount() const;
    int droppedCount() const;
    // "POST /path" of every lost reply, in order.
    QStringList droppedRequests() const;

    // Which forwarded replies are lost. Answers are counted only among the
    // watched requests ("POST /path"), over the whole set or per request,
    // so requests the rule does not name (background polls) never shift it.
    struct LossRule
    {
        QStringList requests;
        bool perRequest = false; // count each request on its own
        int every = 1; // lose every `every`-th answer counted ...
        int first = 1; // ... starting with answer number `first` (1-based)
        int last = -1; // ... up to answer number `last` (-1: no end)
    };
    void addLossRule(const LossRule &rule);
    // The nth answer (1-based) of one request.
    void loseNthReplyOf(const QString &request, int n);
    // The first answer of each of these requests.
    void loseFirstReplyOf(const QStringList &requests);
    // Every answer of these requests.
    void loseEveryReplyOf(const QStringList &requests);
    // Every nth answer counted over this set of requests, from answer `first`.
    void loseEveryNthReplyOf(const QStringList &requests, int every, int first = 1);
    // Runs in the proxy's thread for each lost reply, after the service acted
    // on the request and before the client sees its connection close: the
    // test changes the service's data there, as another user would while
    // the answer is lost. Cleared by forwardTo.
    void onLoss(std::function<void(const Request &lost)> hook);

    // Requests of `request` ("POST /path") numbered `first` to `last` as they
    // arrive (1-based; -1: no end) do not go on at once: their client's
    // connection closes as a lost reply's would, and they reach the service
    // only when forwardDeferred runs (their answers are dropped): a send the
    // service gets after the client has looked at what it holds. Counted
    // among the lost replies. Cleared by forwardTo.
    void deferForwardOf(const QString &request, int first, int last);
    // Sends the deferred requests on, in their order, each answered by the
    // service before the next goes; returns how many went. From the test's
    // thread or from an onForward hook.
    int forwardDeferred();
    // Runs in the proxy's thread before a request goes on to the service
    // (not for a deferred one). Cleared by forwardTo.
    void onForward(std::function<void(const Request &request)> hook);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Replies as test data rows.
Q_DECLARE_METATYPE(TestServer::Reply)
