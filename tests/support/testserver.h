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
#include <QPair>
#include <QString>
#include <QStringList>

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
        // repeated, sent chunked unless declareLength.
        qint64 generatedBytes = 0;
        bool declareLength = false;
        // More headers of the reply (a Content-Disposition, a Location).
        QList<QPair<QByteArray, QByteArray>> headers;

        static Reply json(const QJsonObject &obj, int delayMs = 0);
        static Reply raw(const QByteArray &body, int httpStatus = 200);
        static Reply error(int httpStatus);
        static Reply dropped();
        static Reply slow(int delayMs, const QJsonObject &obj);
        // The body gzip-compressed, with "Content-Encoding: gzip".
        static Reply gzipped(const QByteArray &body);
        // A small gzip body that inflates to `inflatedBytes` zero bytes.
        static Reply gzipBomb(qint64 inflatedBytes);
        // `bytes` bytes of a JSON-looking body that never ends in time.
        static Reply huge(qint64 bytes, bool declareLength = false);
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

    // Replaces the script of one method and path.
    void script(const QString &method, const QString &path, const QList<Reply> &replies);
    void scriptJson(const QString &method, const QString &path, const QJsonObject &obj);
    // The envelope the service uses: {"status":1,"message":"","data":...}.
    static QJsonObject ok(const QJsonValue &data = QJsonValue(), const QJsonObject &extra = QJsonObject());
    static QJsonObject refused(const QString &message);

    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    int count(const QString &path) const;
    void clearRequests();
    void clear(); // scripts and requests
    // No request is being answered (delayed replies included).
    bool idle() const;

    // A proxy in front of a real service on 127.0.0.1:port: requests no
    // script answers go on to it and its replies come back. With dropEvery
    // above 0, every dropEvery-th reply is lost on its way back (the
    // connection closes mid-reply) after the service has acted on it; phase
    // shifts which ones (the first lost is number dropEvery - phase).
    void forwardTo(int port, int dropEvery = 0, int phase = 0);
    int forwardedCount() const;
    int droppedCount() const;
    // "POST /path" of every lost reply, in order.
    QStringList droppedRequests() const;
    // While forwarding: the first reply to each of these ("POST /path") is
    // lost too.
    void loseFirstReplyOf(const QStringList &requests);
    // While forwarding: every reply to each of these ("POST /path") is lost,
    // after the service has acted on the request.
    void loseEveryReplyOf(const QStringList &requests);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
