#pragma once

// A scripted HTTP server on 127.0.0.1 (port chosen by the OS), running in
// threads of the test process. Per method and path it answers with scripted
// replies, in order (the last one repeats), and it records every request.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class TestServer
{
public:
    struct Reply
    {
        int httpStatus = 200;
        QByteArray body;
        int delayMs = 0;          // wait before answering
        bool dropConnection = false;
        QByteArray contentType = "application/json";

        static Reply json(const QJsonObject &obj, int delayMs = 0);
        static Reply raw(const QByteArray &body, int httpStatus = 200);
        static Reply error(int httpStatus);
        static Reply dropped();
        static Reply slow(int delayMs, const QJsonObject &obj);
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

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
