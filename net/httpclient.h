#pragma once

// The small HTTP client kit every request goes through: one process-wide
// client over QNetworkAccessManager and a request builder with raw headers, a
// JSON (or raw) body, a time-out, silent retries and per-outcome callbacks.
//
// What callers rely on:
// - finished callbacks run only for a reply without network error (HTTP
//   4xx/5xx count as network errors): the void() ones first, then those
//   taking the body;
// - on a network error the same request is sent again while the retry count
//   lasts; the failure callbacks run once, after the last attempt;
// - with a time-out above 0 every attempt is aborted when it runs longer; the
//   abort counts as a network error and the time-out callbacks run once per
//   attempt that timed out (with endAtTimeout, the first time-out is the
//   final outcome instead);
// - once an owner is set, no callback runs after the owner is gone.
// - an attempt that ended without an answer of the service of its own may
//   have been received: its time-out, a closed or reset connection, a cut
//   reply, any 5xx but the service's busy 503 whatever its body (a
//   gateway's or a CDN's 502, 503, 504, 520, 524, a web framework's JSON
//   500), a reply the kit cannot take (too large, unreadable, a refused
//   redirect), unless its error proves that no byte of it reached the
//   service (the connection or the proxy refused, the host or the proxy not
//   found, the TLS handshake failed) and Qt never said its body went out.
//   Only a 4xx, or a 503 whose body is exactly {"status": 0, "message":
//   text} (sent before the service reads a body), proves it was not done.
//   One such attempt is enough, whatever later attempts meet, for the
//   outcome to be unknown (onOutcomeUnknown).
// - a reply body larger than maxReplyBytes (as received, and again once
//   inflated when the service compresses it) is aborted as it arrives and
//   ends as a network error, without a retry: no reply can exhaust memory.
//   The kit asks for gzip itself and inflates piece by piece; a body in an
//   encoding it cannot read fails the same way. A request may set a cap of
//   its own (maxBytes), such as a download of an installer, and may hear of
//   a reply past it on its own (onTooLarge).
// - redirects are followed only by downloads and requests that ask for it,
//   and only from https to https; any other redirect fails the request
//   without a retry.
// - a download whose owner is gone is aborted and its file removed.
// Every attempt of one request carries the same "X-Request-Id", so the
// service can tell a retry from a second request and act only once.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QEventLoop;
class QNetworkAccessManager;
class HttpClientTestAccess;

namespace AeaQt {

class HttpClient;

// The largest reply body any request accepts, in bytes.
constexpr qint64 maxReplyBytes = 32 * 1024 * 1024;

// Tests only: requests made from now on without a cap of their own accept
// at most this many bytes instead of maxReplyBytes (0: back to it), so a
// sweep of oversized replies sends megabytes, not tens of them.
void setTestReplyCap(qint64 bytes);

// Events for addSlotCallback.
enum HttpResponseEvent {
    Finished = 0, // slot (QByteArray body) or (QString); downloads pass the saved file's path
    Failed = 1, // slot (QByteArray error) or (QString error), after the last attempt
    NetworkError = 2, // slot (QNetworkReply::NetworkError) or (int), after the last attempt
    Timeout = 4, // slot (), once per attempt that timed out
};

class HttpRequest
{
public:
    enum BodyType { NoBody, Raw, Json };

    HttpRequest &setOwner(QObject *owner);
    // Indented JSON with Content-Type "application/json".
    HttpRequest &bodyJson(const QJsonObject &json);
    // Sent unchanged; the caller sets Content-Type with header().
    HttpRequest &body(const QByteArray &raw);
    // Raw header; the value's text as UTF-8. Order of calls is kept.
    HttpRequest &header(const QString &key, const QVariant &value);
    HttpRequest &timeout(int ms); // -1 or 0: no time-out
    HttpRequest &retryCount(int count); // silent re-sends after a network error
    HttpRequest &blocking(bool on = true); // exec() waits for the final outcome
    // Write the reply body to this file (redirects followed unless they lower
    // security). A failed download leaves no file behind.
    HttpRequest &download(const QString &filePath);
    // The most bytes this reply may have, instead of maxReplyBytes.
    HttpRequest &maxBytes(qint64 cap);
    // Follow redirects from https to https (downloads always do).
    HttpRequest &followRedirects(bool on = true);
    // The first time-out ends the request: the attempt is aborted, its
    // time-out callbacks run and are the last; no retry, no failure callback.
    HttpRequest &endAtTimeout(bool on = true);

    HttpRequest &onFinished(std::function<void()> callback);
    HttpRequest &onSuccess(std::function<void(const QByteArray &body)> callback);
    HttpRequest &onFailed(std::function<void(const QByteArray &error)> callback);
    // After the last attempt, when any attempt may have reached the service
    // without its answer coming back (see "may have been received" above):
    // these run instead of onFailed's callbacks, when there are any.
    HttpRequest &onOutcomeUnknown(std::function<void(const QByteArray &error)> callback);
    // A reply past the cap: these run instead of every failure callback, for
    // a read whose window says what was too much. A request with outcome-
    // unknown callbacks still ends there (a write's reply past the cap
    // proves nothing of what the service did).
    HttpRequest &onTooLarge(std::function<void()> callback);
    HttpRequest &onNetworkError(std::function<void(QNetworkReply::NetworkError)> callback);
    HttpRequest &onTimeout(std::function<void()> callback);
    // The reply is already aborted when this runs; don't keep it.
    HttpRequest &onTimeoutReply(std::function<void(QNetworkReply *)> callback);
    // While the body arrives: bytes received so far and the whole size (-1
    // when the reply does not say).
    HttpRequest &onProgress(std::function<void(qint64 received, qint64 total)> callback);
    // Once the reply's headers are in (again after each attempt); don't keep
    // the reply.
    HttpRequest &onHeaders(std::function<void(QNetworkReply *)> callback);
    // A slot by its signature as SLOT() gives it ("1onSuccess(QByteArray)").
    HttpRequest &addSlotCallback(HttpResponseEvent event, QObject *receiver, const char *slot);

    // Sends. The caller keeps nothing; callbacks carry the outcome.
    void exec();

    QString url() const;
    QByteArray method() const;
    QByteArray requestId() const;
    int timeoutMs() const;
    int retries() const;
    bool isBlocking() const;
    BodyType bodyType() const;

    struct Data;

private:
    friend class HttpClient;
    HttpRequest(HttpClient *client, const QByteArray &method, const QString &url);
    std::shared_ptr<Data> d;
};

class HttpClient : public QObject
{
    Q_OBJECT

public:
    // The one client of the process; lives as long as the application object.
    static HttpClient *instance();

    HttpRequest post(const QString &url);
    HttpRequest get(const QString &url);
    HttpRequest put(const QString &url);

    QNetworkAccessManager *manager() const { return m_manager; }
    // Requests sent and not yet at their final outcome.
    int requestsInFlight() const;
    // Their addresses, for a test that must say which one is still out.
    QStringList urlsInFlight() const;

private:
    // Tests reach timeOutAttempt through it (tests/support/httpclienttestaccess.h).
    friend class ::HttpClientTestAccess;
    explicit HttpClient(QObject *parent);
    // Attempt `attempt` (from 1) of the request with this id ends now as its
    // time-out would end it, if it is the one running and the request has a
    // time-out.
    void timeOutAttempt(const QByteArray &requestId, int attempt);
    QNetworkAccessManager *m_manager = nullptr;
};

// Runs a local event loop until one request has reached its final outcome
// and its callbacks have run; the rest of the application keeps working.
class HttpBlocker : public QObject
{
    Q_OBJECT

public:
    explicit HttpBlocker(QObject *task);
    void wait();

private slots:
    void release();

private:
    bool m_done = false;
    QEventLoop *m_loop = nullptr;
};

} // namespace AeaQt

// The value of every key named "password" (at any depth, any letter case)
// replaced by "***"; bodies are logged only through this.
QByteArray maskSecrets(const QByteArray &json);
