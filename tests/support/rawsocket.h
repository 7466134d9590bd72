#pragma once

// Plain loopback sockets for tests that must send exactly the bytes they
// mean to (slow heads, bodies cut short) to the stand-in.

#include <QByteArray>

namespace RawSocket {

// A connected TCP socket to 127.0.0.1:port; -1 when it could not connect.
int connectLoopback(int port);

// Sends all of `bytes` on fd (no SIGPIPE); false once a send fails.
bool sendAll(int fd, const QByteArray &bytes);

// All that comes on fd until its peer closes the connection, or until
// `waitMs` has passed (then `*hung` is set, when given).
QByteArray readToClose(int fd, int waitMs, bool *hung = nullptr);

} // namespace RawSocket
