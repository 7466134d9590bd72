// The network module (netmodule.h): every call into Qt's network library.
// Built as tess-net.so and loaded on first use; the program itself does not
// link Qt's network library.

#include "netmodule.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
#include <QThread>

namespace {

using namespace NetModule;

QNetworkAccessManager *newManager(QObject *parent)
{
    return new QNetworkAccessManager(parent);
}

// Starts the request and connects the handlers that are set. The reply is a child of the manager,
// but deleting it when done is left to the caller.
QNetworkReply *send(QNetworkAccessManager *manager, const Request &r, QObject *context, const ReplyEvents &events)
{
    QNetworkRequest request { r.url };
    for (const auto &header : r.rawHeaders)
        request.setRawHeader(header.first, header.second);
    if (!r.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, r.contentType);
    // A negative value leaves Qt's default redirect policy in force.
    if (r.redirectPolicy >= 0)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, r.redirectPolicy);

    // Only a bodiless "GET", compared case-sensitively, takes the plain path; a GET with a body
    // and all other methods go out as custom requests.
    QNetworkReply *reply = !r.hasBody && r.method == "GET" ? manager->get(request)
                                                            : manager->sendCustomRequest(request, r.method, r.body);
    // Handlers are dropped when the context is destroyed, so none runs against a dead object.
    // Without a context they last as long as the reply.
    QObject *owner = context ? context : reply;
    const ReplyEvents e = events;
    // An empty std::function throws when called, so only set handlers are connected. Each lambda
    // holds its own copy, so `events` need not outlive this call.
    if (e.uploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, owner,
            [reply, f = e.uploadProgress](qint64 sent, qint64 total) { f(reply, sent, total); });
    if (e.finished)
        QObject::connect(reply, &QNetworkReply::finished, owner, [reply, f = e.finished] { f(reply); });
    if (e.metaDataChanged)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, owner, [reply, f = e.metaDataChanged] { f(reply); });
    if (e.redirected)
        QObject::connect(
            reply, &QNetworkReply::redirected, owner, [reply, f = e.redirected](const QUrl &target) { f(reply, target); });
    if (e.downloadProgress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, owner,
            [reply, f = e.downloadProgress](qint64 received, qint64 total) { f(reply, received, total); });
    return reply;
}

QIODevice *device(QNetworkReply *reply)
{
    return reply;
}

int error(QNetworkReply *reply)
{
    return int(reply->error());
}

QString errorString(QNetworkReply *reply)
{
    return reply->errorString();
}

QByteArray errorName(int code)
{
    // Code 3 gives "HostNotFoundError"; a number the enum lacks, such as 9999, comes back as
    // "9999".
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? QByteArray(key) : QByteArray::number(code);
}

int httpStatus(QNetworkReply *reply)
{
    // Gives 0 when no HTTP response arrived, as the missing attribute converts to 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qint64 declaredLength(QNetworkReply *reply)
{
    // An absent header and a declared length of zero both give 0.
    return reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
}

bool hasRawHeader(QNetworkReply *reply, const QByteArray &name)
{
    return reply->hasRawHeader(name);
}

QByteArray rawHeader(QNetworkReply *reply, const QByteArray &name)
{
    return reply->rawHeader(name);
}

QUrl url(QNetworkReply *reply)
{
    return reply->url();
}

bool isRunning(QNetworkReply *reply)
{
    return reply->isRunning();
}

bool isFinished(QNetworkReply *reply)
{
    return reply->isFinished();
}

void abort(QNetworkReply *reply)
{
    // Aborting a running reply emits finished, so the handler connected in send() may run before
    // this returns.
    reply->abort();
}

void allowRedirect(QNetworkReply *reply)
{
    // Under Qt's user-verified redirect policy the reply waits for this signal before it follows a
    // redirect.
    emit reply->redirectAllowed();
}

void setReadBufferSize(QNetworkReply *reply, qint64 size)
{
    // A limit holds back the download until the reader drains the buffer; zero means unlimited.
    reply->setReadBufferSize(size);
}

QObject *listenLocal(const QString &name, QObject *parent, const std::function<void(QIODevice *)> &connected,
    const std::function<void(QIODevice *)> &disconnected, QString *error)
{
    // The socket of a crashed copy would make listen() fail.
    QLocalServer::removeServer(name);
    auto *server = new QLocalServer(parent);
    // Must be set before listen(), which creates the socket with access for the same user only.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, connected, disconnected] {
        // One signal can stand for several waiting connections, so all are taken. The disconnect
        // handler is connected first, so a drop during connected() is still reported.
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, server, [socket, disconnected] {
                if (disconnected)
                    disconnected(socket);
            });
            if (connected)
                connected(socket);
        }
    });
    if (!server->listen(name) && error)
        *error = server->errorString();
    // The server is returned even when listen() failed; only *error tells the two apart.
    return server;
}

void closeLocal(QObject *server)
{
    // The cast ignores null and objects that are not a local server.
    if (auto *local = qobject_cast<QLocalServer *>(server))
        local->close();
}

bool sendLocal(const QString &name, const QByteArray &data, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The whole exchange shares one time budget. The clamp matters because Qt's wait functions
    // take a negative time as "wait forever".
    auto left = [&] { return qMax(0, timeoutMs - int(clock.elapsed())); };

    QLocalSocket socket;
    // The first copy may hold the lock but not listen yet: try again until
    // the time is up.
    for (;;) {
        socket.connectToServer(name);
        // Each attempt is capped at 500 ms. The time is checked only after a failure, so even a
        // timeout of 0 gets one attempt.
        if (socket.waitForConnected(qMin(left(), 500)))
            break;
        if (left() == 0)
            return false;
        QThread::msleep(50);
    }
    socket.write(data);
    if (!socket.waitForBytesWritten(left()))
        return false;
    socket.disconnectFromServer();
    // Disconnecting may complete at once, and Qt does not allow waiting on an unconnected socket.
    // The outcome is ignored because the write has already succeeded.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(left());
    return true;
}

// Gathers the same values as MachineId::systemInterfaces(), with IPv6 addresses left out.
QList<Interface> interfaces()
{
    QList<Interface> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &qi : all) {
        Interface iface;
        iface.name = qi.name();
        iface.up = qi.flags().testFlag(QNetworkInterface::IsUp);
        iface.loopback = qi.flags().testFlag(QNetworkInterface::IsLoopBack);
        iface.hardwareAddress = qi.hardwareAddress();
        for (const QNetworkAddressEntry &entry : qi.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                iface.ipv4.append(entry.ip().toString());
        }
        result.append(iface);
    }
    return result;
}

QString sslBuildVersion()
{
    // This is the SSL version Qt was built against, not the one found at run time.
    return QSslSocket::sslLibraryBuildVersionString();
}

// Filled by position, so the order must match the members of Api. Neighbours such as isRunning and
// isFinished share a signature, and swapping them would still compile.
const Api kApi { newManager, send, device, error, errorString, errorName, httpStatus, declaredLength, hasRawHeader,
    rawHeader, url, isRunning, isFinished, abort, allowRedirect, setReadBufferSize, listenLocal, closeLocal, sendLocal,
    interfaces, sslBuildVersion };

} // namespace

// C linkage keeps the name unmangled, so the loader can resolve it as plain text. The table is
// static, so api() can keep the pointer while the module stays loaded.
extern "C" Q_DECL_EXPORT const NetModule::Api *tessNetworkApi()
{
    return &kApi;
}
