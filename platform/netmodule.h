#pragma once

// The network module (platform/netmodule.cpp, built as tess-net.so): Qt's
// network library, with the Kerberos and resolver libraries it pulls in, is
// loaded with the first request, local socket or interface list, not at
// start. Callers hold Qt's own objects (the access manager, replies, local
// sockets) but reach every function of Qt's network library through this
// table. What QIODevice and QObject offer (readAll, readyRead, deleteLater)
// needs no more than Qt Core: device() gives a reply's.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace NetModule {

struct Request
{
    QByteArray method = "GET"; // GET without a body is sent with get()
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> rawHeaders; // set in this order
    QByteArray contentType; // the known Content-Type header; empty: none
    int redirectPolicy = -1; // a QNetworkRequest::RedirectPolicy; -1: Qt's default
    bool hasBody = false;
    QByteArray body;
};

// What a reply reports while it runs, each with the reply; called on the
// reply's thread while `context` lives (nullptr: the reply itself). Any of
// them may be empty.
struct ReplyEvents
{
    std::function<void(QNetworkReply *reply)> finished;
    std::function<void(QNetworkReply *reply)> metaDataChanged;
    std::function<void(QNetworkReply *reply, const QUrl &target)> redirected;
    std::function<void(QNetworkReply *reply, qint64 received, qint64 total)> downloadProgress;
    std::function<void(QNetworkReply *reply, qint64 sent, qint64 total)> uploadProgress;
};

struct Interface
{
    QString name;
    bool up = false;
    bool loopback = false;
    QString hardwareAddress;
    QStringList ipv4;
};

struct Api
{
    QNetworkAccessManager *(*newManager)(QObject *parent);
    // The reply is a child of the manager; whoever sent it deletes it.
    QNetworkReply *(*send)(
        QNetworkAccessManager *manager, const Request &request, QObject *context, const ReplyEvents &events);
    QIODevice *(*device)(QNetworkReply *reply);
    int (*error)(QNetworkReply *reply); // a QNetworkReply::NetworkError
    QString (*errorString)(QNetworkReply *reply);
    QByteArray (*errorName)(int code); // "NoError", "TimeoutError", ... or the number
    int (*httpStatus)(QNetworkReply *reply); // 0 when there is none
    qint64 (*declaredLength)(QNetworkReply *reply); // Content-Length; 0 when there is none
    bool (*hasRawHeader)(QNetworkReply *reply, const QByteArray &name);
    QByteArray (*rawHeader)(QNetworkReply *reply, const QByteArray &name);
    QUrl (*url)(QNetworkReply *reply);
    bool (*isRunning)(QNetworkReply *reply);
    bool (*isFinished)(QNetworkReply *reply);
    void (*abort)(QNetworkReply *reply);
    void (*allowRedirect)(QNetworkReply *reply);
    void (*setReadBufferSize)(QNetworkReply *reply, qint64 size);

    // A local server on `name` that only this user may reach (the socket of
    // a crashed copy removed first), a child of `parent`. Each new connection
    // is handed to `connected` (the socket is a child of the server);
    // `disconnected` runs once a socket has gone. nullptr when it cannot
    // listen; *error then says why.
    QObject *(*listenLocal)(const QString &name, QObject *parent,
        const std::function<void(QIODevice *socket)> &connected,
        const std::function<void(QIODevice *socket)> &disconnected, QString *error);
    void (*closeLocal)(QObject *server);
    // Connects to the local server `name` (trying again while it does not
    // listen yet) and writes `data`; false when that did not happen within
    // `timeoutMs`.
    bool (*sendLocal)(const QString &name, const QByteArray &data, int timeoutMs);

    QList<Interface> (*interfaces)();
    QString (*sslBuildVersion)();
};

using GetApi = const Api *(*)();

constexpr const char *kModule = "tess-net";
constexpr const char *kGetApi = "tessNetworkApi";

// The module's table, loading the module on the first call; nullptr when it
// cannot be loaded (logged once; *error then says why).
const Api *api(QString *error = nullptr);

// Whether the host names this computer: "localhost" or a loopback address
// (127.0.0.0/8, ::1, ::ffff:127.x.y.z), read as Qt's network library reads
// addresses. Needs no module.
bool isLoopbackHost(const QString &host);

} // namespace NetModule
