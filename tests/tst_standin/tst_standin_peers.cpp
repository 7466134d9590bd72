// Hostile peers against the real stand-in: slow and idle connections,
// malformed heads, bodies sent without a session, gzip bodies that inflate
// far beyond their size. Plain sockets, so the test sends exactly the bytes
// it means to.

#include "rawsocket.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Reads one reply (head and a Content-Length body) within timeoutMs; empty
// when none came.
QByteArray readReply(int fd, int timeoutMs)
{
    QByteArray in;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const int headEnd = in.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = in.left(headEnd).toLower();
            const int at = head.indexOf("content-length:");
            const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
            if (in.size() >= headEnd + 4 + length)
                return in;
        }
        const int left = timeoutMs - int(timer.elapsed());
        pollfd p { fd, POLLIN, 0 };
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return in;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return in;
        in.append(buffer, int(n));
    }
}

QByteArray request(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders = QByteArray())
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray sessionHeaders(const StandinProcess::Login &login)
{
    return "username: " + login.userId.toUtf8() + "\r\npassword: " + login.token.toUtf8() + "\r\n";
}

int statusOf(const QByteArray &reply)
{
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

QJsonObject jsonOf(const QByteArray &reply)
{
    const int at = reply.indexOf("\r\n\r\n");
    return at < 0 ? QJsonObject() : QJsonDocument::fromJson(reply.mid(at + 4)).object();
}

// The stand-in's peak resident memory so far, in KiB.
qint64 peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A gzip stream of `size` bytes that inflates to about a thousand times more.
QByteArray gzipBomb(int size)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    static char zeros[1 << 20] = {};
    QByteArray out;
    char piece[1 << 16];
    while (out.size() < size) {
        z.next_in = reinterpret_cast<Bytef *>(zeros);
        z.avail_in = sizeof zeros;
        do {
            z.next_out = reinterpret_cast<Bytef *>(piece);
            z.avail_out = sizeof piece;
            deflate(&z, Z_NO_FLUSH);
            out.append(piece, int(sizeof piece - z.avail_out));
        } while (z.avail_out == 0);
    }
    z.avail_in = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(piece);
        z.avail_out = sizeof piece;
        rc = deflate(&z, Z_FINISH);
        out.append(piece, int(sizeof piece - z.avail_out));
    }
    deflateEnd(&z);
    return out;
}

QByteArray gzipped(const QByteArray &plain)
{
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

class TstStandinPeers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login admin;

private slots:
    void initTestCase()
    {
        // A thousand sockets on each side of loopback.
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        // A request time-out far beyond any wait below: a refusal that comes
        // at all came because the head showed the fault, not because the
        // request ran out of time.
        standin = std::make_unique<StandinProcess>(QStringLiteral(TESS_STANDIN_BIN), true,
            QStringList { QStringLiteral("--request-timeout"), QStringLiteral("600000") });
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        admin = standin->login();
        QVERIFY(admin.ok);
    }

    void cleanupTestCase() { standin.reset(); }

    // Peers that have not sent a whole request hold no worker: with 500 of
    // them open, another user is answered at once.
    void slowPeersHoldNoWorker_data()
    {
        QTest::addColumn<int>("dripping");
        QTest::addColumn<int>("idle");
        QTest::newRow("500 drip connections") << 500 << 0;
        QTest::newRow("500 idle connections") << 0 << 500;
        QTest::newRow("500 drip and 500 idle connections") << 500 << 500;
    }
    void slowPeersHoldNoWorker()
    {
        QFETCH(int, dripping);
        QFETCH(int, idle);
        std::vector<int> drips, idles;
        for (int i = 0; i < dripping + idle; ++i) {
            const int fd = RawSocket::connectLoopback(standin->port());
            QVERIFY(fd >= 0);
            (i < dripping ? drips : idles).push_back(fd);
        }
        std::atomic<bool> stop { false };
        std::thread dripper([&] {
            // One more byte of a head that never ends, every 50 ms.
            const QByteArray start = "POST /admin/getorderlist HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            for (int fd : drips)
                RawSocket::sendAll(fd, start);
            while (!stop) {
                for (int fd : drips)
                    RawSocket::sendAll(fd, "X");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });

        // A light request: what is measured is the wait for a worker.
        const QByteArray list = request("/admin/getorderlistbyids", R"({"ids":""})", sessionHeaders(admin));
        std::vector<double> ms;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer timer;
            timer.start();
            const int fd = RawSocket::connectLoopback(standin->port());
            QVERIFY(fd >= 0);
            QVERIFY(RawSocket::sendAll(fd, list));
            const QByteArray reply = readReply(fd, 30000);
            ms.push_back(timer.nsecsElapsed() / 1e6);
            ::close(fd);
            QCOMPARE(statusOf(reply), 200);
            QCOMPARE(jsonOf(reply).value(QStringLiteral("status")).toInt(), 1);
        }
        stop = true;
        dripper.join();
        for (const std::vector<int> &peers : { drips, idles })
            for (int fd : peers)
                ::close(fd);
        // How soon they were answered is a figure of the bench (its row of
        // slow peers); here every one of them was answered.
        std::sort(ms.begin(), ms.end());
        qInfo("%s: another user's request p50 %.2f ms, p99 %.2f ms", QTest::currentDataTag(), ms[ms.size() / 2],
            ms[ms.size() * 99 / 100]);
    }

    // Started under the usual soft limit of open files, the service still
    // takes 500 idle connections and answers one more user at once: each
    // waiting peer is a file descriptor, and the service raises its own limit.
    void manyPeersUnderALowFileLimit()
    {
        rlimit mine {};
        ::getrlimit(RLIMIT_NOFILE, &mine);
        rlimit low = mine;
        low.rlim_cur = std::min<rlim_t>(mine.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        // Idle peers are kept for ten minutes: one more user is answered
        // only when the service could take his connection beside them.
        StandinProcess limited(QStringLiteral(TESS_STANDIN_BIN), true,
            QStringList { QStringLiteral("--idle-timeout"), QStringLiteral("600000") });
        ::setrlimit(RLIMIT_NOFILE, &mine);
        QVERIFY2(limited.isRunning(), qPrintable(limited.errorString()));
        const StandinProcess::Login login = limited.login();
        QVERIFY(login.ok);
        std::vector<int> idles;
        for (int i = 0; i < 500; ++i) {
            const int fd = RawSocket::connectLoopback(limited.port());
            QVERIFY(fd >= 0);
            idles.push_back(fd);
        }
        const int fd = RawSocket::connectLoopback(limited.port());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd, request("/admin/getorderlistbyids", R"({"ids":""})", sessionHeaders(login))));
        const QByteArray reply = readReply(fd, 30000);
        ::close(fd);
        for (int idle : idles)
            ::close(idle);
        QCOMPARE(statusOf(reply), 200);
    }

    // A peer that asks for a large reply and then reads it a trickle at a
    // time holds its worker no longer than the write time-out: with both
    // workers taken by such peers, another user is still answered soon after.
    void slowReadersLetGoOfTheirWorker()
    {
        QTemporaryDir feed;
        QFile installer(feed.filePath(QStringLiteral("big.bin")));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        QVERIFY(installer.resize(64 << 20)); // sparse: no disk space
        installer.close();
        QFile settings(feed.filePath(QStringLiteral("update.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"latestVersion":"99.1.1.1","file":"big.bin"})");
        settings.close();
        StandinProcess service(QStringLiteral(TESS_STANDIN_BIN), false,
            { QStringLiteral("--update-dir"), feed.path(), QStringLiteral("--workers"), QStringLiteral("2"),
                QStringLiteral("--write-timeout"), QStringLiteral("1000") });
        QVERIFY2(service.isRunning(), qPrintable(service.errorString()));

        std::vector<int> readers;
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int window = 64 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(quint16(service.port()));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            readers.push_back(fd);
            QVERIFY(RawSocket::sendAll(fd, "GET /upgrade/installer HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            // The reply has begun: a worker is writing it. Then nothing more is read.
            QByteArray head;
            while (!head.contains("\r\n\r\n")) {
                pollfd p { fd, POLLIN, 0 };
                QVERIFY(::poll(&p, 1, 30000) == 1);
                char buffer[1024];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                QVERIFY(n > 0);
                head.append(buffer, int(n));
            }
            QVERIFY(head.startsWith("HTTP/1.1 200"));
        }
        // Then a little is read now and then, always before a single wait
        // for room could time out.
        std::atomic<bool> stop { false };
        std::vector<qint64> taken(readers.size(), 0);
        std::thread trickle([&] {
            while (!stop) {
                for (size_t i = 0; i < readers.size(); ++i) {
                    static char buffer[64 * 1024];
                    const ssize_t n = ::recv(readers[i], buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0)
                        taken[i] += n;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        // Another user is answered once a worker is free again; the limit
        // only catches a service that never lets go.
        const int fd = RawSocket::connectLoopback(service.port());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd, "GET /upgrade/getlatestupgrade HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        const QByteArray reply = readReply(fd, 60000);
        stop = true;
        trickle.join();
        ::close(fd);
        QCOMPARE(statusOf(reply), 200);
        // The worker was freed because the deadline passed: read at full
        // speed now, each slow reader's reply ends long before its 64 MiB,
        // closed by the service.
        for (size_t i = 0; i < readers.size(); ++i) {
            ssize_t n = 0;
            do {
                pollfd p { readers[i], POLLIN, 0 };
                QVERIFY2(::poll(&p, 1, 30000) == 1, "the service kept the slow reader's connection");
                static char buffer[256 * 1024];
                n = ::recv(readers[i], buffer, sizeof buffer, 0);
                if (n > 0)
                    taken[i] += n;
            } while (n > 0);
            ::close(readers[i]);
            QVERIFY2(taken[i] < (64 << 20), qPrintable(QString::number(taken[i])));
        }
    }

    // Heads an HTTP parser could read two ways are refused at once, long
    // before any request time-out.
    void malformedHeadsAreRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("httpStatus");
        const QByteArray start = "POST /admin/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QTest::newRow("two different lengths") << start + "Content-Length: 2\r\nContent-Length: 20\r\n\r\n{}" << 400;
        QTest::newRow("length and chunked")
            << start + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}" << 400;
        QTest::newRow("chunked without length") << start + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
                                                << 411;
        QTest::newRow("line without a colon") << start + "Content-Length 2\r\n\r\n{}" << 400;
        QTest::newRow("NUL in a header") << start + "X-A: a" + '\0' + "b\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("NUL before the head ends") << start + "X-A: a" + '\0' << 400;
        QTest::newRow("folded line") << start + "X-A: a\r\n b\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("bare line feeds") << QByteArray("POST /admin/login HTTP/1.1\nHost: x\n\n") << 400;
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
        QTest::newRow("length not a number") << start + "Content-Length: -2\r\n\r\n{}" << 400;
        QTest::newRow("head beyond 64 KiB") << start + "X-A: " + QByteArray(70000, 'a') << 431;
        QTest::newRow("body beyond 16 MiB") << start + "Content-Length: 17000000\r\n\r\n" << 413;
        QTest::newRow("unknown body coding") << start + "Content-Encoding: br\r\nContent-Length: 2\r\n\r\n{}" << 415;
        QTest::newRow("two body codings")
            << start + "Content-Encoding: gzip\r\nContent-Encoding: identity\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("line feed inside a line") << start + "X-A: a\nb\r\nContent-Length: 2\r\n\r\n{}" << 400;
        // Two callers, two sessions or two write ids in one head: which one
        // counts would be the reader's choice.
        QTest::newRow("two usernames") << start + "username: a\r\nUsername: b\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("two passwords") << start + "password: a\r\npassword: a\r\nContent-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("two request ids")
            << start + "X-Request-Id: r1\r\nx-request-id: r2\r\nContent-Length: 2\r\n\r\n{}" << 400;
        // The head never ends: the line that shows the fault is enough.
        QTest::newRow("unfinished: line without a colon") << start + "Content-Length 2\r\nX-A: a" << 400;
        QTest::newRow("unfinished: two different lengths")
            << start + "Content-Length: 2\r\nContent-Length: 20\r\nX-A: a" << 400;
        QTest::newRow("unfinished: length and chunked")
            << start + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\nX-A: a" << 400;
        QTest::newRow("unfinished: bad request line") << QByteArray("POST /admin/login HTTP/9\r\nHost: x") << 400;
        QTest::newRow("unfinished: carriage return inside a line") << start + "X-A: a\rb" << 400;
    }
    void malformedHeadsAreRefusedAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, httpStatus);
        const int fd = RawSocket::connectLoopback(standin->port());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd, bytes));
        const QByteArray reply = readReply(fd, 30000);
        ::close(fd);
        QCOMPARE(statusOf(reply), httpStatus);
    }

    // A body is never waited for unless the request may send one: without a
    // live session, to an unknown path or method, a picture upload whose
    // signature does not hold, a GET. The refusal comes as soon as the head
    // is in.
    void sessionBeforeBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("httpStatus");
        const QByteArray forged = "username: x\r\npassword: y\r\n";
        QTest::newRow("no session") << QByteArray("POST") << QByteArray("/admin/getorderlist") << QByteArray() << 200;
        QTest::newRow("forged session") << QByteArray("POST") << QByteArray("/admin/getorderlist") << forged << 200;
        QTest::newRow("unknown path") << QByteArray("POST") << QByteArray("/admin/nosuchroute") << forged << 404;
        QTest::newRow("POST to a public GET")
            << QByteArray("POST") << QByteArray("/help/labelprinter") << QByteArray() << 404;
        QTest::newRow("GET with a body") << QByteArray("GET") << QByteArray("/help/labelprinter") << QByteArray()
                                         << 400;
        QTest::newRow("PUT of a session route, forged")
            << QByteArray("PUT") << QByteArray("/messages/x/y") << forged << 200;
        QTest::newRow("PUT of a picture, unsigned")
            << QByteArray("PUT") << QByteArray("/abc.png") << QByteArray() << 403;
        QTest::newRow("PUT of a picture, forged signature")
            << QByteArray("PUT") << QByteArray("/abc.png")
            << QByteArray("Authorization: q-sign-algorithm=sha1&q-ak=AKIDx&q-sign-time=1;2&q-key-time=1;2"
                          "&q-header-list=&q-url-param-list=&q-signature=00\r\n")
            << 403;
        QTest::newRow("PUT elsewhere") << QByteArray("PUT") << QByteArray("/admin/getorderlist") << forged << 404;
        QTest::newRow("another method") << QByteArray("DELETE") << QByteArray("/admin/getorderlist") << forged << 405;
    }
    void sessionBeforeBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, headers);
        QFETCH(int, httpStatus);
        const int fd = RawSocket::connectLoopback(standin->port());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd,
            method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Content-Length: 1000000\r\n\r\n{"));
        const QByteArray reply = readReply(fd, 30000);
        ::close(fd);
        QCOMPARE(statusOf(reply), httpStatus);
        QCOMPARE(jsonOf(reply).value(QStringLiteral("status")).toInt(), 0);
        QVERIFY(!jsonOf(reply).value(QStringLiteral("message")).toString().isEmpty());
    }

    // gzip bodies are inflated piece by piece under the body cap: four of
    // 1 MB that would inflate to a gigabyte each, sent by a member, leave the
    // memory flat, and a small one is read as its plain body.
    void gzipBodiesStayUnderTheCap()
    {
        const QByteArray small = gzipped(R"({"limit":5,"offset":0})");
        int fd = RawSocket::connectLoopback(standin->port());
        QVERIFY(fd >= 0);
        QVERIFY(
            RawSocket::sendAll(fd, request("/admin/getorderlist", small, sessionHeaders(admin) + "Content-Encoding: gzip\r\n")));
        QByteArray reply = readReply(fd, 30000);
        ::close(fd);
        QCOMPARE(statusOf(reply), 200);
        QCOMPARE(jsonOf(reply).value(QStringLiteral("status")).toInt(), 1);

        const QByteArray bomb = gzipBomb(1 << 20);
        const qint64 before = peakKiB(standin->processId());
        QVERIFY(before > 0);
        for (const QByteArray &headers : { sessionHeaders(admin), QByteArray() }) {
            std::vector<int> fds;
            for (int i = 0; i < 4; ++i) {
                fd = RawSocket::connectLoopback(standin->port());
                QVERIFY(fd >= 0);
                fds.push_back(fd);
            }
            // Sent side by side: the four are in the service at once.
            std::vector<std::thread> senders;
            for (int f : fds)
                senders.emplace_back([&, f] {
                    RawSocket::sendAll(f, request("/admin/getorderlist", bomb, headers + "Content-Encoding: gzip\r\n"));
                });
            for (int f : fds) {
                reply = readReply(f, 30000);
                QVERIFY(statusOf(reply) == 413 || jsonOf(reply).value(QStringLiteral("status")).toInt() == 0);
            }
            for (std::thread &t : senders)
                t.join();
            for (int f : fds)
                ::close(f);
        }
        const qint64 after = peakKiB(standin->processId());
        qInfo("peak resident memory of the stand-in: %lld KiB before, %lld KiB after four 1 MB gzip bodies", before,
            after);
        // Less than one plain body at the cap: a bomb is measured before
        // anything of it is kept. (Under a thread sanitizer the service's
        // memory also holds the sanitizer's shadow of what it touched.)
#ifndef __SANITIZE_THREAD__
        QVERIFY2(after - before < 16 * 1024, qPrintable(QString::number(after - before)));
#endif
    }
};

QTEST_GUILESS_MAIN(TstStandinPeers)
#include "tst_standin_peers.moc"
