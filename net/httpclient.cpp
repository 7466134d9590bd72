#include "httpclient.h"

#include "netlog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <zlib.h>

#include <atomic>

Q_LOGGING_CATEGORY(lcNet, "tess.net")

namespace AeaQt {

namespace {
std::atomic<qint64> g_testReplyCap { 0 };

qint64 defaultCap()
{
    const qint64 test = g_testReplyCap.load();
    return test > 0 ? test : maxReplyBytes;
}
} // namespace

void setTestReplyCap(qint64 bytes)
{
    g_testReplyCap = bytes > 0 ? bytes : 0;
}

struct SlotCallback
{
    HttpResponseEvent event;
    QPointer<QObject> receiver;
    QByteArray signature; // normalised, without the SLOT() code
};

struct HttpRequest::Data
{
    QPointer<HttpClient> client;
    QByteArray method;
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    BodyType bodyType = NoBody;
    QByteArray body;
    int timeout = -1;
    int retry = 0;
    bool blocking = false;
    QString downloadPath;
    qint64 cap = defaultCap();
    bool followRedirects = false;
    bool endAtTimeout = false;
    QByteArray requestId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    bool hasOwner = false;
    QPointer<QObject> owner;

    QList<std::function<void()>> finished;
    QList<std::function<void(const QByteArray &)>> success;
    QList<std::function<void(const QByteArray &)>> failed;
    QList<std::function<void(const QByteArray &)>> unknown;
    QList<std::function<void()>> tooLarge;
    QList<std::function<void(QNetworkReply::NetworkError)>> networkError;
    QList<std::function<void()>> timedOut;
    QList<std::function<void(QNetworkReply *)>> timedOutReply;
    QList<std::function<void(qint64, qint64)>> progress;
    QList<std::function<void(QNetworkReply *)>> headersIn;
    QList<SlotCallback> slotCallbacks;
};

namespace {

// Inflates a gzip body piece by piece. Qt would inflate a compressed reply
// itself, but all of it at once in its network thread: a 1 MB reply can
// become gigabytes before any size check sees it. Asking for gzip ourselves
// turns that off, and the body is inflated here under the cap.
class GzipInflater
{
public:
    enum Result { Ok, TooLarge, Corrupt };

    GzipInflater() { m_ready = inflateInit2(&m_z, 15 + 16) == Z_OK; }
    ~GzipInflater()
    {
        if (m_ready)
            inflateEnd(&m_z);
    }
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Appends what `in` inflates to; stops once `out` would pass `cap` bytes.
    Result feed(const QByteArray &in, QByteArray &out, qint64 cap)
    {
        if (!m_ready)
            return Corrupt;
        if (m_ended || in.isEmpty())
            return Ok;
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        m_z.avail_in = uInt(in.size());
        char buffer[64 * 1024];
        do {
            m_z.next_out = reinterpret_cast<Bytef *>(buffer);
            m_z.avail_out = sizeof buffer;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return Corrupt;
            const int produced = int(sizeof buffer - m_z.avail_out);
            if (out.size() + qint64(produced) > cap)
                return TooLarge;
            out.append(buffer, produced);
            if (rc == Z_STREAM_END) {
                m_ended = true;
                break;
            }
        } while (m_z.avail_out == 0);
        return Ok;
    }

private:
    z_stream m_z {};
    bool m_ready = false;
    bool m_ended = false;
};

QByteArray errorName(QNetworkReply::NetworkError code)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? QByteArray(key) : QByteArray::number(int(code));
}

// Errors that prove no byte of the request reached the service, unless Qt
// said its body went out (see onReplyFinished): no connection to it was made
// (refused, no such host, the proxy refused, not found or asking for a
// password, the TLS handshake failed before the request was written) or
// nothing was sent at all. Every other error may have come after the service
// read the request: a time-out, a closed or reset connection, a network gone
// away, a broken reply, an error Qt cannot name.
bool provesNothingSent(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProtocolUnknownError:
        return true;
    default:
        return false;
    }
}

// A status that proves the service did not do the request: a refusal
// (4xx), or the service's busy answer, which it sends before it reads a
// body: a 503 whose body is exactly {"status": 0, "message": text}. The
// service refuses a request it read with HTTP 200, so any other 5xx, a JSON
// one too (a web framework's default 500 carries a numeric "status", a
// gateway's 502 or 504 may carry "status" and "message"), may come from a
// gateway, a CDN or a failure after the request was passed on or done.
bool isServiceRefusal(int httpStatus, const QByteArray &body)
{
    if (httpStatus >= 400 && httpStatus < 500)
        return true;
    if (httpStatus != 503)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject busy = doc.object();
    const QJsonValue status = busy.value(QLatin1String("status"));
    return busy.size() == 2 && status.isDouble() && status.toDouble() == 0
        && busy.value(QLatin1String("message")).isString();
}

// One sent request with its attempts. Lives until the final outcome.
class HttpTask : public QObject
{
    Q_OBJECT

public:
    HttpTask(std::shared_ptr<HttpRequest::Data> data, QObject *parent)
        : QObject(parent)
        , d(std::move(data))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &HttpTask::onTimer);
    }

    void start()
    {
        if (!d->downloadPath.isEmpty() && d->hasOwner) {
            // Nobody is left to use the file: stop and remove it.
            if (!d->owner) {
                finish();
                return;
            }
            connect(d->owner, &QObject::destroyed, this, [this] {
                m_ownerGone = true;
                if (m_reply)
                    m_reply->abort(); // finished follows, which removes the file
            });
        }
        sendAttempt();
    }
    bool isDone() const { return m_done; }
    QString url() const { return d->url; }
    // Ends that attempt now as its time-out would, when it is the one
    // running and the request has a time-out.
    void timeOutAttempt(const QByteArray &requestId, int attempt)
    {
        if (d->requestId != requestId || m_attempt != attempt || d->timeout <= 0)
            return;
        onTimer();
    }

signals:
    void allDone();

private:
    bool ownerAlive() const { return !d->hasOwner || d->owner; }

    void sendAttempt()
    {
        ++m_attempt;
        QNetworkAccessManager *manager = d->client ? d->client->manager() : nullptr;
        if (!manager) {
            finish();
            return;
        }
        QNetworkRequest request { QUrl(d->url, QUrl::TolerantMode) };
        for (const auto &h : qAsConst(d->headers))
            request.setRawHeader(h.first, h.second);
        request.setRawHeader("X-Request-Id", d->requestId);
        // Set here, so Qt leaves compressed bodies to collect() (see GzipInflater).
        request.setRawHeader("Accept-Encoding", "gzip");
        if (d->bodyType == HttpRequest::Json)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!d->downloadPath.isEmpty() || d->followRedirects)
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

        qCDebug(lcNet).noquote() << d->method << d->url << "id" << d->requestId << "attempt" << m_attempt;
        if (d->bodyType != HttpRequest::NoBody)
            qCDebug(lcNet).noquote() << "body:" << maskSecrets(d->body);

        if (!d->downloadPath.isEmpty()) {
            m_file.close();
            m_writeFailed = false;
            m_file.setFileName(d->downloadPath);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QByteArray error
                    = "cannot write " + d->downloadPath.toUtf8() + ": " + m_file.errorString().toUtf8();
                qCWarning(lcNet).noquote() << error;
                runFailed(error, QNetworkReply::UnknownContentError);
                finish();
                return;
            }
        }

        if (d->bodyType == HttpRequest::NoBody && d->method == "GET")
            m_reply = manager->get(request);
        else
            m_reply = manager->sendCustomRequest(request, d->method, d->body);
        QNetworkReply *reply = m_reply;
        m_body.clear();
        m_received = 0;
        m_inflated = 0;
        m_tooLarge = false;
        m_unreadable = false;
        m_redirectRefused = false;
        m_encodingKnown = false;
        m_inflater.reset();
        // The body is taken out of the reply as it arrives (inflated already
        // when it came compressed), so the size check sees every byte and Qt
        // stops reading from the socket while nobody collects.
        reply->setReadBufferSize(256 * 1024);
        m_bodyOut = false;
        connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
            if (reply == m_reply && total > 0 && sent >= total)
                m_bodyOut = true;
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            checkDeclaredSize(reply);
            if (reply == m_reply && !m_tooLarge) {
                for (const auto &f : qAsConst(d->headersIn))
                    if (ownerAlive())
                        f(reply);
            }
        });
        connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
            // Only from https to https: a redirect must never lower the
            // protection the address was given with.
            const QUrl next = reply->url().resolved(target);
            if (QUrl(d->url).scheme() == QLatin1String("https") && next.scheme() == QLatin1String("https")) {
                emit reply->redirectAllowed();
                return;
            }
            qCWarning(lcNet).noquote() << d->method << d->url << "redirect to" << next.toString() << "refused";
            m_redirectRefused = true;
            reply->abort();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            if (reply != m_reply)
                return;
            for (const auto &f : qAsConst(d->progress))
                if (ownerAlive())
                    f(received, total);
        });
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            if (reply == m_reply)
                collect(reply);
        });
        if (d->timeout > 0)
            m_timer.start(d->timeout);
    }

    // A declared length over the cap ends the attempt before the body comes.
    void checkDeclaredSize(QNetworkReply *reply)
    {
        if (reply != m_reply)
            return;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > d->cap)
            abortTooLarge(reply, declared);
    }

    void collect(QNetworkReply *reply)
    {
        if (m_tooLarge || m_unreadable)
            return;
        if (!m_encodingKnown) {
            m_encodingKnown = true;
            const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
            if (encoding == "gzip" || encoding == "x-gzip") {
                m_inflater = std::make_unique<GzipInflater>();
            } else if (!encoding.isEmpty() && encoding != "identity") {
                qCWarning(lcNet).noquote() << d->method << d->url << "unknown Content-Encoding" << encoding;
                abortUnreadable(reply);
                return;
            }
        }
        QByteArray chunk = reply->readAll();
        m_received += chunk.size();
        if (m_received > d->cap) {
            abortTooLarge(reply, m_received);
            return;
        }
        if (m_inflater) {
            QByteArray inflated;
            const GzipInflater::Result result = m_inflater->feed(chunk, inflated, d->cap - m_inflated);
            if (result == GzipInflater::TooLarge) {
                abortTooLarge(reply, d->cap + 1);
                return;
            }
            if (result == GzipInflater::Corrupt) {
                qCWarning(lcNet).noquote() << d->method << d->url << "compressed reply cannot be read";
                abortUnreadable(reply);
                return;
            }
            m_inflated += inflated.size();
            chunk.swap(inflated);
        }
        if (d->downloadPath.isEmpty())
            m_body.append(chunk);
        else
            writeChunk(chunk);
    }

    void abortUnreadable(QNetworkReply *reply)
    {
        m_unreadable = true;
        m_body.clear();
        reply->abort(); // finished follows, where the failure is reported
    }

    void abortTooLarge(QNetworkReply *reply, qint64 size)
    {
        m_tooLarge = true;
        m_body.clear();
        qCWarning(lcNet).noquote() << d->method << d->url << "reply of" << size << "bytes or more refused, the cap is"
                                   << d->cap;
        reply->abort(); // finished follows, where the failure is reported
    }

    void writeChunk(const QByteArray &chunk)
    {
        if (!chunk.isEmpty() && m_file.write(chunk) != chunk.size())
            m_writeFailed = true;
    }

    void onTimer()
    {
        if (!m_reply || !m_reply->isRunning())
            return;
        qCDebug(lcNet).noquote() << d->method << d->url << "timed out after" << d->timeout << "ms";
        m_timedOut = true;
        m_reply->abort(); // finished follows, where the time-out callbacks run
    }

    void onReplyFinished(QNetworkReply *reply)
    {
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        m_timer.stop();
        reply->deleteLater();
        const bool timedOut = m_timedOut;
        m_timedOut = false;

        if (m_ownerGone) {
            // A download nobody waits for any more: no callback, no file.
            m_file.close();
            QFile::remove(d->downloadPath);
            finish();
            return;
        }
        const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The rest of the body; a 5xx's too, which decides whose it is.
        if (!timedOut && (reply->error() == QNetworkReply::NoError || httpStatus >= 500))
            collect(reply);
        // Whether this attempt may have reached the service without the
        // client taking its answer. Qt's note that the body went out cannot
        // decide that alone: it comes queued from the network thread, and a
        // thread busy right after sending reads it only after the time-out
        // ran. Where it came, it still counts: Qt sends a request once more
        // by itself when its connection closes before any answer, and that
        // send may be refused though the first reached the service. A status
        // that came (a reply too large or unreadable, a redirect, a gateway's
        // error) proves the request reached a server.
        const auto mayHaveBeenReceived = [&](QNetworkReply::NetworkError code) {
            return !isServiceRefusal(httpStatus, m_body) && (httpStatus != 0 || m_bodyOut || !provesNothingSent(code));
        };
        if (m_redirectRefused || m_tooLarge || m_unreadable)
            m_mayBeReceived = m_mayBeReceived || mayHaveBeenReceived(QNetworkReply::OperationCanceledError);
        if (m_redirectRefused) {
            if (!d->downloadPath.isEmpty()) {
                m_file.close();
                QFile::remove(d->downloadPath);
            }
            runFailed("redirect refused", QNetworkReply::InsecureRedirectError);
            finish();
            return;
        }
        if (m_tooLarge || m_unreadable) {
            // The same request would bring the same reply: no retry.
            m_body.clear();
            if (!d->downloadPath.isEmpty()) {
                m_file.close();
                QFile::remove(d->downloadPath);
            }
            if (m_tooLarge && !d->tooLarge.isEmpty() && !(m_mayBeReceived && !d->unknown.isEmpty())) {
                for (const auto &f : qAsConst(d->tooLarge))
                    if (ownerAlive())
                        f();
            } else {
                runFailed(m_tooLarge ? "reply too large" : "reply cannot be read", QNetworkReply::UnknownContentError);
            }
            finish();
            return;
        }
        if (timedOut)
            runTimeout(reply);
        if (timedOut && d->endAtTimeout) {
            // The time-out was the request's end: nothing is sent again and
            // no failure follows what its owner already closed.
            if (!d->downloadPath.isEmpty()) {
                m_file.close();
                QFile::remove(d->downloadPath);
            }
            finish();
            return;
        }

        QNetworkReply::NetworkError code = timedOut && reply->error() == QNetworkReply::NoError
            ? QNetworkReply::OperationCanceledError
            : reply->error();
        // A connection that closes right after the headers now and then ends
        // as a finished reply, shorter than it said it would be: that is a
        // cut reply, never a whole empty answer.
        const bool cut = code == QNetworkReply::NoError && reply->hasRawHeader("Content-Length")
            && m_received < reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (cut)
            code = QNetworkReply::RemoteHostClosedError;
        if (code == QNetworkReply::NoError) {
            QByteArray payload;
            if (!d->downloadPath.isEmpty()) {
                m_file.close();
                if (m_writeFailed || m_file.error() != QFileDevice::NoError) {
                    // A disk problem: sending again would not help.
                    const QByteArray error
                        = "cannot write " + d->downloadPath.toUtf8() + ": " + m_file.errorString().toUtf8();
                    qCWarning(lcNet).noquote() << error;
                    QFile::remove(d->downloadPath);
                    runFailed(error, QNetworkReply::UnknownContentError);
                    finish();
                    return;
                }
                payload = d->downloadPath.toUtf8();
            } else {
                payload.swap(m_body);
            }
            qCDebug(lcNet).noquote() << d->method << d->url << "HTTP" << httpStatus << payload.size() << "bytes";
            runFinished(payload);
            finish();
            return;
        }

        QByteArray error = cut ? QByteArray("Connection closed before the whole reply") : reply->errorString().toUtf8();
        if (error.isEmpty())
            error = errorName(code);
        qCWarning(lcNet).noquote() << d->method << d->url << "attempt" << m_attempt << "error:" << error;
        if (!d->downloadPath.isEmpty())
            m_file.close();
        // No answer of the service's own came back (the connection closed or
        // the time ran out before a status arrived, a success was cut short,
        // a gateway failed): the service may have acted on the request,
        // unless the error proves it never reached it. This holds for any
        // attempt, so a retry that never reached the service (refused)
        // leaves the outcome unknown.
        m_mayBeReceived = m_mayBeReceived || mayHaveBeenReceived(code);

        if (m_attempt <= d->retry) {
            sendAttempt();
            return;
        }
        if (!d->downloadPath.isEmpty())
            QFile::remove(d->downloadPath);
        runFailed(error, code);
        finish();
    }

    void finish()
    {
        m_done = true;
        emit allDone();
        deleteLater();
    }

    void invokeSlots(HttpResponseEvent event, const QByteArray &bytes, QNetworkReply::NetworkError code)
    {
        for (const SlotCallback &s : qAsConst(d->slotCallbacks)) {
            if (s.event != event || !s.receiver || !ownerAlive())
                continue;
            QObject *receiver = s.receiver;
            const int index = receiver->metaObject()->indexOfMethod(s.signature.constData());
            const QMetaMethod method = receiver->metaObject()->method(index);
            if (method.parameterCount() == 0) {
                method.invoke(receiver, Qt::DirectConnection);
                continue;
            }
            const int type = method.parameterType(0);
            if (type == QMetaType::QByteArray)
                method.invoke(receiver, Qt::DirectConnection, Q_ARG(QByteArray, bytes));
            else if (type == QMetaType::QString)
                method.invoke(receiver, Qt::DirectConnection, Q_ARG(QString, QString::fromUtf8(bytes)));
            else if (type == QMetaType::Int)
                method.invoke(receiver, Qt::DirectConnection, Q_ARG(int, int(code)));
            else if (type == qMetaTypeId<QNetworkReply::NetworkError>())
                method.invoke(receiver, Qt::DirectConnection, Q_ARG(QNetworkReply::NetworkError, code));
        }
    }

    void runFinished(const QByteArray &payload)
    {
        // Callbacks can delete the owner; every call re-checks it.
        for (const auto &f : qAsConst(d->finished))
            if (ownerAlive())
                f();
        for (const auto &f : qAsConst(d->success))
            if (ownerAlive())
                f(payload);
        invokeSlots(Finished, payload, QNetworkReply::NoError);
    }

    // Every failure keeps what any attempt may have done, whatever ended the
    // last one: such an outcome is unknown.
    void runFailed(const QByteArray &error, QNetworkReply::NetworkError code)
    {
        for (const auto &f : qAsConst(d->networkError))
            if (ownerAlive())
                f(code);
        invokeSlots(NetworkError, QByteArray(), code);
        const auto &callbacks = m_mayBeReceived && !d->unknown.isEmpty() ? d->unknown : d->failed;
        for (const auto &f : callbacks)
            if (ownerAlive())
                f(error);
        invokeSlots(Failed, error, code);
    }

    void runTimeout(QNetworkReply *reply)
    {
        for (const auto &f : qAsConst(d->timedOut))
            if (ownerAlive())
                f();
        for (const auto &f : qAsConst(d->timedOutReply))
            if (ownerAlive())
                f(reply);
        invokeSlots(Timeout, QByteArray(), QNetworkReply::OperationCanceledError);
    }

    std::shared_ptr<HttpRequest::Data> d;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QFile m_file;
    QByteArray m_body;
    qint64 m_received = 0; // as sent
    qint64 m_inflated = 0; // after inflating
    std::unique_ptr<GzipInflater> m_inflater;
    bool m_encodingKnown = false;
    bool m_unreadable = false;
    int m_attempt = 0;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    bool m_writeFailed = false;
    bool m_redirectRefused = false;
    bool m_bodyOut = false; // Qt said this attempt's body went out whole
    bool m_mayBeReceived = false; // an attempt may have reached the service unanswered
    bool m_ownerGone = false;
    bool m_done = false;
};

} // namespace

HttpRequest::HttpRequest(HttpClient *client, const QByteArray &method, const QString &url)
    : d(std::make_shared<Data>())
{
    d->client = client;
    d->method = method;
    d->url = url;
}

HttpRequest &HttpRequest::setOwner(QObject *owner)
{
    d->hasOwner = owner != nullptr;
    d->owner = owner;
    return *this;
}

HttpRequest &HttpRequest::bodyJson(const QJsonObject &json)
{
    d->bodyType = Json;
    d->body = QJsonDocument(json).toJson(QJsonDocument::Indented);
    return *this;
}

HttpRequest &HttpRequest::body(const QByteArray &raw)
{
    d->bodyType = Raw;
    d->body = raw;
    return *this;
}

HttpRequest &HttpRequest::header(const QString &key, const QVariant &value)
{
    // A caller that sends a write again after its final time-out names the
    // first request's id, so the service books it once.
    if (key.compare(QLatin1String("X-Request-Id"), Qt::CaseInsensitive) == 0) {
        const QByteArray id = value.toString().toUtf8();
        if (!id.isEmpty())
            d->requestId = id;
        return *this;
    }
    d->headers.append({ key.toUtf8(), value.toString().toUtf8() });
    return *this;
}

HttpRequest &HttpRequest::timeout(int ms)
{
    d->timeout = ms;
    return *this;
}

HttpRequest &HttpRequest::retryCount(int count)
{
    d->retry = qMax(0, count);
    return *this;
}

HttpRequest &HttpRequest::blocking(bool on)
{
    d->blocking = on;
    return *this;
}

HttpRequest &HttpRequest::download(const QString &filePath)
{
    d->downloadPath = filePath;
    return *this;
}

HttpRequest &HttpRequest::maxBytes(qint64 cap)
{
    d->cap = cap > 0 ? cap : defaultCap();
    return *this;
}

HttpRequest &HttpRequest::followRedirects(bool on)
{
    d->followRedirects = on;
    return *this;
}

HttpRequest &HttpRequest::endAtTimeout(bool on)
{
    d->endAtTimeout = on;
    return *this;
}

HttpRequest &HttpRequest::onProgress(std::function<void(qint64, qint64)> callback)
{
    d->progress.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onHeaders(std::function<void(QNetworkReply *)> callback)
{
    d->headersIn.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onFinished(std::function<void()> callback)
{
    d->finished.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onSuccess(std::function<void(const QByteArray &)> callback)
{
    d->success.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onFailed(std::function<void(const QByteArray &)> callback)
{
    d->failed.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onOutcomeUnknown(std::function<void(const QByteArray &)> callback)
{
    d->unknown.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onTooLarge(std::function<void()> callback)
{
    d->tooLarge.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onNetworkError(std::function<void(QNetworkReply::NetworkError)> callback)
{
    d->networkError.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onTimeout(std::function<void()> callback)
{
    d->timedOut.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::onTimeoutReply(std::function<void(QNetworkReply *)> callback)
{
    d->timedOutReply.append(std::move(callback));
    return *this;
}

HttpRequest &HttpRequest::addSlotCallback(HttpResponseEvent event, QObject *receiver, const char *slot)
{
    if (!receiver || !slot)
        return *this;
    QByteArray signature(slot);
    if (!signature.isEmpty() && signature.at(0) >= '0' && signature.at(0) <= '9')
        signature.remove(0, 1);
    signature = QMetaObject::normalizedSignature(signature.constData());
    if (receiver->metaObject()->indexOfMethod(signature.constData()) < 0) {
        qCWarning(lcNet).noquote() << "no such slot" << signature << "on" << receiver->metaObject()->className();
        return *this;
    }
    d->slotCallbacks.append({ event, receiver, signature });
    return *this;
}

void HttpRequest::exec()
{
    // A copy of the settings: the builder may be reused or changed afterwards.
    auto data = std::make_shared<Data>(*d);
    if (!data->client)
        return;
    auto *task = new HttpTask(data, data->client);
    // Started from the event loop, so that no callback ever runs inside exec().
    QMetaObject::invokeMethod(task, &HttpTask::start, Qt::QueuedConnection);
    if (data->blocking) {
        HttpBlocker blocker(task);
        blocker.wait();
    }
}

QString HttpRequest::url() const
{
    return d->url;
}
QByteArray HttpRequest::method() const
{
    return d->method;
}
QByteArray HttpRequest::requestId() const
{
    return d->requestId;
}
int HttpRequest::timeoutMs() const
{
    return d->timeout;
}
int HttpRequest::retries() const
{
    return d->retry;
}
bool HttpRequest::isBlocking() const
{
    return d->blocking;
}
HttpRequest::BodyType HttpRequest::bodyType() const
{
    return d->bodyType;
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

int HttpClient::requestsInFlight() const
{
    int count = 0;
    for (QObject *child : children()) {
        if (auto *task = qobject_cast<HttpTask *>(child))
            count += task->isDone() ? 0 : 1;
    }
    return count;
}

QStringList HttpClient::urlsInFlight() const
{
    QStringList urls;
    for (QObject *child : children()) {
        if (auto *task = qobject_cast<HttpTask *>(child); task && !task->isDone())
            urls << task->url();
    }
    return urls;
}

void HttpClient::timeOutAttempt(const QByteArray &requestId, int attempt)
{
    // A task that times out runs its callers' code, which may start
    // requests or end others: walk a copy, and skip a task gone meanwhile.
    QList<QPointer<HttpTask>> tasks;
    for (QObject *child : children()) {
        if (auto *task = qobject_cast<HttpTask *>(child))
            tasks << task;
    }
    for (const QPointer<HttpTask> &task : qAsConst(tasks)) {
        if (task && !task->isDone())
            task->timeOutAttempt(requestId, attempt);
    }
}

HttpClient *HttpClient::instance()
{
    static QPointer<HttpClient> client;
    if (!client)
        client = new HttpClient(QCoreApplication::instance());
    return client;
}

HttpRequest HttpClient::post(const QString &url)
{
    return HttpRequest(this, "POST", url);
}
HttpRequest HttpClient::get(const QString &url)
{
    return HttpRequest(this, "GET", url);
}
HttpRequest HttpClient::put(const QString &url)
{
    return HttpRequest(this, "PUT", url);
}

HttpBlocker::HttpBlocker(QObject *task)
    : QObject(nullptr)
{
    connect(task, SIGNAL(allDone()), this, SLOT(release()));
    // Never wait for a request that is torn down without an outcome.
    connect(task, SIGNAL(destroyed()), this, SLOT(release()));
}

void HttpBlocker::release()
{
    m_done = true;
    if (m_loop)
        m_loop->quit();
}

void HttpBlocker::wait()
{
    if (m_done)
        return;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

} // namespace AeaQt

namespace {

void maskValue(QJsonValue &value);

void maskObject(QJsonObject &obj)
{
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // "password", and the "oldpassword" / "newPassword" of a password change.
        if (it.key().contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            it.value() = QStringLiteral("***");
        } else {
            QJsonValue v = it.value();
            maskValue(v);
            it.value() = v;
        }
    }
}

void maskValue(QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        maskObject(o);
        value = o;
    } else if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (int i = 0; i < a.size(); ++i) {
            QJsonValue v = a.at(i);
            maskValue(v);
            a.replace(i, v);
        }
        value = a;
    }
}

} // namespace

QByteArray maskSecrets(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
        QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        maskValue(root);
        return root.isObject() ? QJsonDocument(root.toObject()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(root.toArray()).toJson(QJsonDocument::Compact);
    }
    // Not JSON (a broken reply, a form): mask what looks like a password pair.
    static const QRegularExpression pair(
        QStringLiteral("(\"[^\"]*password\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(json);
    text.replace(pair, QStringLiteral("\\1\"***\""));
    return text.toUtf8();
}

#include "httpclient.moc"
