/*
 * Blocking IPv4 socket calls on plain descriptors: the caller owns what connectLoopback() returns
 * and must close it, since neither sendAll() nor readToClose() does.
 */
#include "rawsocket.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RawSocket {

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<quint16>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // send() may take only a part: when 4 of 10 bytes went, the next pass sends 6 from offset
        // 4.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readToClose(int fd, int waitMs, bool *hung)
{
    QByteArray got;
    QDeadlineTimer hang(waitMs);
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        // Waits for what is left of waitMs, so arriving bytes do not start the limit anew.
        if (::poll(&p, 1, int(qMax<qint64>(1, hang.remainingTime()))) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    // Close, error and timeout all leave the loop alike; only the deadline marks a hang.
    if (hung)
        *hung = hang.hasExpired();
    return got;
}

} // namespace RawSocket
