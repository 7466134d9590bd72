#pragma once

// A case that asserts a time-out, whatever the machine's speed.
//
// While a HeldRepliesTimeOut lives, each attempt whose reply the server holds
// (TestServer::Reply::held) times out as soon as the server has counted it:
// the client's thread ends it as its timer would
// (HttpClientTestAccess::timeOutAttempt), closes the connection, and the held reply
// ends unsent. The client's own limit stays long, so no timer a busy
// machine fires too early (before the attempt reached the server) or too
// late (after an immediate reply came, as a retry's) decides the case.

#include "httpclienttestaccess.h"
#include "testserver.h"

#include <QMetaObject>

class HeldRepliesTimeOut
{
public:
    // Every held attempt, or only the `onlyAttempt`-th of its request (from 1).
    explicit HeldRepliesTimeOut(TestServer &server, int onlyAttempt = 0)
        : m_server(server)
    {
        AeaQt::HttpClient *client = AeaQt::HttpClient::instance();
        m_server.onHeld([client, onlyAttempt](const TestServer::Request &held, int attempt) {
            if (onlyAttempt > 0 && attempt != onlyAttempt)
                return;
            const QByteArray id = held.header(QStringLiteral("X-Request-Id")).toUtf8();
            QMetaObject::invokeMethod(
                client, [id, attempt] { HttpClientTestAccess::timeOutAttempt(id, attempt); }, Qt::QueuedConnection);
        });
    }
    ~HeldRepliesTimeOut() { m_server.onHeld({}); }
    HeldRepliesTimeOut(const HeldRepliesTimeOut &) = delete;
    HeldRepliesTimeOut &operator=(const HeldRepliesTimeOut &) = delete;

private:
    TestServer &m_server;
};
