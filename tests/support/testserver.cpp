#include "testserver.h"

#include <QJsonDocument>

#include <httplib.h>

#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The connection this server thread answers on, for a delayed reply to see
// its client leave.
thread_local int t_connection = -1;

// The client has closed the connection (it gave up on the request): a
// pending reply can never reach it.
bool clientLeft(int sock)
{
    // -1 stands for a thread that is serving no connection; there is no client that could have
    // left.
    if (sock < 0)
        return false;
    char byte;
    // MSG_PEEK leaves the byte for the next request to read, and MSG_DONTWAIT returns at once. 0
    // is an orderly close; EAGAIN is an open connection with nothing to read; an error such as
    // ECONNRESET means the client is gone.
    const ssize_t n = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// One accepted connection. Linux delays the ACK of the request headers while
// Qt, with Nagle's algorithm on, waits for that ACK before it sends the body:
// 40 ms per POST. Quick ACKs are re-armed before every read, since the kernel
// drops back to delayed ACKs on its own.
class QuickAckStream : public httplib::Stream
{
public:
    // The stream borrows the socket: process_and_close_socket() closes it, after the last use of
    // the stream.
    QuickAckStream(int sock, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock)
        , m_readTimeoutMs(readTimeoutMs)
        , m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    // Blocks until there is something to read or the time-out passes; it is not a mere glance at
    // the state.
    bool is_readable() const override { return waitFor(POLLIN, m_readTimeoutMs); }
    bool is_writable() const override { return waitFor(POLLOUT, m_writeTimeoutMs); }

    // Returns the bytes read, possibly fewer than `size`, 0 when the client has closed, and -1 on
    // an error or time-out.
    ssize_t read(char *ptr, size_t size) override
    {
        if (!is_readable())
            return -1;
#ifdef TCP_QUICKACK
        const int one = 1;
        ::setsockopt(m_sock, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        ssize_t n;
        do {
            // A signal that interrupts the call is no fault of the connection, so the read starts
            // again.
            n = ::recv(m_sock, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            // Without MSG_NOSIGNAL, writing to a client that has closed would raise SIGPIPE and
            // end the whole test program; with it the call just returns -1.
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        address(true, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        address(false, ip, port);
    }
    socket_t socket() const override
    {
        return m_sock;
    }

private:
    bool waitFor(short events, int timeoutMs) const
    {
        pollfd p { m_sock, events, 0 };
        int n;
        do {
            n = ::poll(&p, 1, timeoutMs);
        } while (n < 0 && errno == EINTR);
        // An error or a hang-up counts as ready, so that the recv or send that follows reports it.
        // POLLNVAL means the descriptor is not open, and there is nothing to call on.
        return n > 0 && !(p.revents & POLLNVAL);
    }

    // Leaves `ip` and `port` as they were when the address cannot be read or is not IPv4.
    void address(bool remote, std::string &ip, int &port) const
    {
        sockaddr_storage addr {};
        socklen_t len = sizeof addr;
        const int rc = remote ? ::getpeername(m_sock, reinterpret_cast<sockaddr *>(&addr), &len)
                              : ::getsockname(m_sock, reinterpret_cast<sockaddr *>(&addr), &len);
        if (rc != 0 || addr.ss_family != AF_INET)
            return;
        const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    int m_sock;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
};

// Replaces the library's loop over one connection so that its requests go through a
// QuickAckStream. A pool thread stays with its connection until that closes, between requests too.
class QuickAckServer : public httplib::Server
{
private:
    bool process_and_close_socket(socket_t sock) override
    {
        // Small writes go out at once, instead of waiting for the client to acknowledge the
        // previous one.
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Set before the first request, since answer() runs on this same thread and reads it while
        // it holds back a reply.
        t_connection = sock;
        // The library keeps seconds and microseconds apart, while poll() takes milliseconds: 5 s
        // and 500000 us become 5500.
        QuickAckStream stream(sock, int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
            int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool ok = false;
        for (size_t left = keep_alive_max_count_; left > 0 && waitForNextRequest(sock); --left) {
            bool closed = false;
            // On the last request allowed, left is 1 and the library is told to close the
            // connection after the reply.
            ok = process_request(stream, left == 1, closed, [](httplib::Request &) {});
            if (!ok || closed)
                break;
        }
        // Cleared before the socket closes: the system may give the same number to the next
        // connection, and this thread goes back to the pool.
        t_connection = -1;
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    // Between requests of a kept-alive connection: true when the next one
    // starts, false on close, idle time-out or server stop.
    bool waitForNextRequest(socket_t sock) const
    {
        // Set anew for every wait, so the time-out measures idle time and not the age of the
        // connection.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            pollfd p { sock, POLLIN, 0 };
            // Waits in slices of 50 ms to notice a stop of the server soon. One long poll would
            // hold up the destructor for the rest of the keep-alive time.
            const int n = ::poll(&p, 1, 50);
            if (n > 0)
                return !(p.revents & (POLLERR | POLLNVAL));
            if (n < 0 && errno != EINTR)
                return false;
            if (std::chrono::steady_clock::now() >= until)
                return false;
        }
        return false;
    }
};

// Gzip of `size` zero bytes, made once per size: a few hundred kilobytes per
// gigabyte.
QByteArray gzipOfZeros(qint64 size)
{
    static std::mutex mutex;
    static std::map<qint64, QByteArray> made;
    // Held while compressing too: a second request for the same size waits for the result instead
    // of making its own.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(size);
    if (it != made.end())
        return it->second;
    z_stream z {};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_RLE); // fast on runs of one byte
    // One block of 1 MiB is fed in again and again, so memory use does not grow with `size`.
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 step = qMin<qint64>(left, zeros.size());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = uInt(step);
        left -= step;
        // Decided after the step is taken off, so the last block carries Z_FINISH: 2.5 MiB go in
        // as 1, 1 and 0.5 MiB, the third with the finish. A size of 0 makes one empty finishing
        // step.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer may mean that more output is waiting. deflate() has taken the whole step
        // once it leaves room in the buffer.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    made[size] = out;
    return out;
}

QByteArray gzipOf(const QByteArray &data)
{
    z_stream z {};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest size the output can have, so a single call with Z_FINISH
    // completes the stream. It needs the initialised stream, as the bound depends on its settings.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was made for the worst case; total_out is what was really written.
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

// State shared by the test's thread and the server's. What follows `mutex` is read and written
// under it; `busy` is atomic so that idle() takes no lock, and `port` is set before the server's
// thread starts.
struct TestServer::Impl
{
    QuickAckServer server;
    std::atomic<int> busy { 0 };
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    // Notified on every change a held reply watches for: stop, clear, end and release.
    std::condition_variable stopping;
    bool stopped = false;
    // Raised by clear(): a delayed reply of an earlier script ends at once.
    int generation = 0;
    // A count and not a flag: a reply remembers the value it arrived with and goes out once that
    // differs. Replies that arrive after a release are held as usual.
    int released = 0; // bumped by releaseDelayedReplies
    QMap<QString, int> releasedPaths; // bumped by releaseDelayedReplies(path)
    QMap<QString, QList<Reply>> scripts; // "POST /path" -> replies
    // "POST /path" -> the body field and the replies per value of it
    QMap<QString, QPair<QString, QMap<QString, QList<Reply>>>> fieldScripts;
    QMap<QString, int> fieldServed; // "POST /path value" -> replies taken
    QMap<QString, int> served;
    QList<Request> requests;
    int forwardPort = 0;
    int forwarded = 0;
    // In order, as "POST /path": the requests whose reply was lost and those that were deferred.
    QStringList droppedRequests;
    struct ActiveRule
    {
        LossRule rule;
        QMap<QString, int> counts; // per request, or under "" for the set
    };
    QList<ActiveRule> rules;
    std::function<void(const Request &)> lossHook;
    std::function<void(const Request &, int)> heldHook;
    std::function<void(const Request &)> forwardHook;
    struct DeferRule
    {
        QString request;
        // `first` and `last` count from 1 and are both included; a `last` below 0 means without
        // end.
        int first = 1;
        int last = -1;
        int seen = 0;
    };
    QList<DeferRule> deferRules;
    // All that is needed to send a request later, after its own connection is gone. The headers
    // are already stripped of those that belong to one connection.
    struct Deferred
    {
        std::string method;
        std::string target;
        httplib::Headers headers;
        std::string body;
        std::string contentType;
    };
    QList<Deferred> deferred;

    // Called once per forwarded reply, under the mutex: counts the answer in
    // every rule that watches it and says whether one of them loses it.
    bool loses(const QString &key)
    {
        bool lose = false;
        // Goes through all the rules even after one has lost the reply: stopping early would leave
        // the later rules' counts behind.
        for (ActiveRule &a : rules) {
            if (!a.rule.requests.contains(key))
                continue;
            const int n = ++a.counts[a.rule.perRequest ? key : QString()];
            // Keeps the remainder below from dividing by 0. With first 2, every 3 and no last, the
            // answers 2, 5 and 8 are lost.
            const int every = qMax(1, a.rule.every);
            if (n >= a.rule.first && (a.rule.last < 0 || n <= a.rule.last) && (n - a.rule.first) % every == 0)
                lose = true;
        }
        return lose;
    }

    void forward(const httplib::Request &req, httplib::Response &res, int port, const Request &recorded);

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        // Raised before the request is recorded, so a test that finds it in requests() does not
        // see idle() true until the answer is made.
        ++busy;
        answer(req, res);
        // The answer is composed by now, but the library writes it to the socket after this
        // returns.
        --busy;
    }

    void answer(const httplib::Request &req, httplib::Response &res)
    {
        Request r;
        r.method = QString::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        QStringList q;
        // The library keeps the parameters decoded and sorted by name, so "?b=2&a=1" is recorded
        // as "a=1&b=2".
        for (const auto &p : req.params)
            q << QString::fromStdString(p.first) + QLatin1Char('=') + QString::fromStdString(p.second);
        r.query = q.join(QLatin1Char('&'));
        // Header names may come in any case; stored in lower case they can be looked up by one
        // spelling.
        for (const auto &h : req.headers)
            r.headers.insert(QString::fromStdString(h.first).toLower(), QString::fromUtf8(h.second.c_str()));
        r.body = QByteArray::fromStdString(req.body);

        Reply reply;
        bool scripted = false;
        // Taken as the request is counted: a test that has seen the count
        // may end or release its delayed reply at once.
        int gen = 0;
        int rel = 0;
        int relPath = 0;
        {
            // Recording, remembering the counters and taking the reply happen under one lock, so
            // parallel requests to a path cannot take the same turn.
            std::lock_guard<std::mutex> lock(mutex);
            requests << r;
            gen = generation;
            rel = released;
            relPath = releasedPaths.value(r.path);
            const QString key = r.method + QLatin1Char(' ') + r.path;
            auto it = scripts.find(key);
            const auto byField = fieldScripts.constFind(key);
            // A body that is not JSON, lacks the field or has a number in it gives an empty string
            // here.
            const QString value = byField == fieldScripts.cend()
                ? QString()
                : QJsonDocument::fromJson(r.body).object().value(byField->first).toString();
            // Replies by field go before those by path. A value without replies of its own falls
            // through to the path's script.
            if (byField != fieldScripts.cend() && byField->second.contains(value)) {
                const QList<Reply> &own = byField->second[value];
                const QString servedKey = key + QLatin1Char(' ') + value;
                const int n = fieldServed.value(servedKey);
                reply = own.at(qMin(n, own.size() - 1));
                fieldServed[servedKey] = n + 1;
                scripted = !own.isEmpty();
            } else if (it != scripts.end() && !it->isEmpty()) {
                const int n = served.value(key);
                // The last reply repeats: with the replies A and B, three requests get A, B and B.
                reply = it->at(qMin(n, it->size() - 1));
                served[key] = n + 1;
                scripted = true;
            }
        }
        if (!scripted) {
            int port = 0;
            {
                // The port is copied, so that the mutex is free while the forwarded request is
                // under way.
                std::lock_guard<std::mutex> lock(mutex);
                port = forwardPort;
            }
            if (port > 0) {
                forward(req, res, port, r);
                return;
            }
            // A path the test did not script fails visibly, instead of leaving the client to wait.
            res.status = 404;
            res.set_content("{\"status\":0,\"message\":\"no script\"}", "application/json");
            return;
        }
        if (reply.delayMs > 0) {
            std::function<void(const Request &, int)> hook;
            int attempt = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                hook = heldHook;
                const QString id = r.header(QStringLiteral("X-Request-Id"));
                // The attempt is the number of requests recorded with this id so far, this one
                // included: 1 for the first sending, 2 for its first repeat. Without an id it
                // stays 0 and the hook is not called.
                if (hook && !id.isEmpty()) {
                    for (const Request &earlier : qAsConst(requests))
                        attempt += earlier.header(QStringLiteral("X-Request-Id")) == id ? 1 : 0;
                }
            }
            // Called with the mutex released and before the wait begins. The hook may release this
            // very reply: the counters were remembered earlier, so settled() sees the change.
            if (hook && attempt > 0)
                hook(r, attempt);
            std::unique_lock<std::mutex> lock(mutex);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
            // Reads shared counters, so it may be called only while `lock` is held.
            const auto settled = [this, gen, rel, relPath, &r] {
                return stopped || generation != gen || released != rel || releasedPaths.value(r.path) != relPath;
            };
            // A client that gives up on the request closes its connection:
            // the reply ends then, whenever the client's time-out fired.
            bool left = false;
            while (!settled() && std::chrono::steady_clock::now() < until) {
                // A client that closes notifies nobody, hence the look every 20 ms. The mutex is
                // free during the wait, so other requests are served meanwhile.
                stopping.wait_for(lock, std::chrono::milliseconds(20));
                // A reply already released is sent even if the client seems to have left.
                left = !settled() && clientLeft(t_connection);
                if (left)
                    break;
            }
            if (stopped)
                return;
            // After a release, or once the delay has run out, neither holds and the reply goes on
            // to be sent as scripted.
            if (generation != gen || left) {
                // Nobody waits for it any more: the connection closes.
                lock.unlock();
                // Promises 1000 bytes and fails before the first: the library then closes the
                // connection, and the client sees a reply cut short.
                res.status = 200;
                res.set_content_provider(
                    1000, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
                return;
            }
        }
        // Comes after the delay, so a reply can be both held and dropped: it is cut on release.
        if (reply.dropConnection) {
            // No "Connection: close": with it the client may take the cut
            // reply for a whole, empty one.
            res.status = 200;
            res.set_content_provider(
                1000, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        res.status = reply.httpStatus;
        for (const auto &h : qAsConst(reply.headers))
            res.set_header(h.first.toStdString(), h.second.toStdString());
        if (!reply.contentEncoding.isEmpty())
            res.set_header("Content-Encoding", reply.contentEncoding.toStdString());
        if (reply.generatedBytes > 0) {
            // The body serves as the repeated pattern. An empty one becomes "x", since the
            // position below is taken modulo the pattern's size.
            const std::string pattern = reply.body.isEmpty() ? std::string("x") : reply.body.toStdString();
            const std::string head = reply.generatedHead.toStdString();
            const std::string tail = reply.generatedTail.toStdString();
            const size_t total = size_t(reply.generatedBytes);
            // Where the tail starts: with 10 bytes in all and a tail of 4 it is 6. The minimum
            // keeps the unsigned difference from wrapping when the tail is longer than the whole.
            const size_t tailAt = total - std::min(total, tail.size());
            // Everything is captured by value, as the library calls this after answer() has
            // returned and its locals are gone.
            auto write = [pattern, head, tail, tailAt, total](size_t offset, size_t length, httplib::DataSink &sink) {
                std::string chunk;
                // At most 64 KiB are built at a time, so a reply of gigabytes never stands in
                // memory as a whole.
                const size_t n = std::min<size_t>(std::min<size_t>(length, 1 << 16), total - offset);
                chunk.reserve(n);
                while (chunk.size() < n) {
                    // The piece is chosen from the place in the whole body, so the chunk borders
                    // do not matter. With a head of 5 bytes and a pattern of 3, byte 7 is (7 - 5)
                    // % 3 = 2, the pattern's third.
                    const size_t at = offset + chunk.size();
                    const size_t left = n - chunk.size();
                    if (at < head.size())
                        chunk += head.substr(at, left);
                    else if (at >= tailAt)
                        chunk += tail.substr(at - tailAt, left);
                    else
                        chunk += pattern.substr((at - head.size()) % pattern.size(), std::min(left, tailAt - at));
                }
                return sink.write(chunk.data(), chunk.size());
            };
            // With a declared length the client knows the size from the headers; chunked, it
            // learns it only by reading on.
            if (reply.declareLength) {
                res.set_content_provider(total, reply.contentType.toStdString(), write);
            } else {
                res.set_chunked_content_provider(
                    reply.contentType.toStdString(), [write, total](size_t offset, httplib::DataSink &sink) {
                        if (offset >= total) {
                            // A chunked reply has no length to end it, so the sink has to be told.
                            sink.done();
                            return true;
                        }
                        return write(offset, total - offset, sink);
                    });
            }
            return;
        }
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    }
};

namespace {

httplib::Result sendOn(int port, const std::string &method, const std::string &target, const httplib::Headers &headers,
    const std::string &body, const std::string &contentType)
{
    // A client of its own for each call, so parallel forwards share no connection. The call blocks
    // the thread until the answer, an error or a time-out.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(120);
    client.set_write_timeout(30);
    if (method == "GET")
        return client.Get(target.c_str(), headers);
    if (method == "PUT")
        return client.Put(target.c_str(), headers, body, contentType.c_str());
    if (method == "DELETE")
        return client.Delete(target.c_str(), headers, body, contentType.c_str());
    // Any other method is sent as a POST.
    return client.Post(target.c_str(), headers, body, contentType.c_str());
}

} // namespace

// Passes a request on in a fixed order: defer it or not, run the forward hook, send, count and
// perhaps lose the answer, run the loss hook, reply. A lost reply thus belongs to a request the
// service has carried out, while a deferred one has not reached it yet.
void TestServer::Impl::forward(const httplib::Request &req, httplib::Response &res, int port, const Request &recorded)
{
    httplib::Headers headers;
    for (const auto &h : req.headers) {
        // Hop-by-hop and length headers are the client library's own; the
        // reply comes back uncompressed.
        const QByteArray name = QByteArray::fromStdString(h.first).toLower();
        if (name == "host" || name == "content-length" || name == "connection" || name == "accept-encoding"
            || name == "transfer-encoding" || name == "keep-alive")
            continue;
        headers.emplace(h.first, h.second);
    }
    const std::string contentType = req.get_header_value("Content-Type");
    // The path comes without its query, so a rule for "GET /a" also matches "/a?x=1".
    const QString key = QString::fromStdString(req.method + ' ' + req.path);
    std::function<void(const Request &)> before;
    {
        std::lock_guard<std::mutex> lock(mutex);
        bool defer = false;
        for (DeferRule &rule : deferRules) {
            if (rule.request != key)
                continue;
            const int n = ++rule.seen;
            // With first 2 and last 3, the second and third matching requests are deferred and the
            // fourth goes through. A match in one rule does not stop the others from counting.
            defer = defer || (n >= rule.first && (rule.last < 0 || n <= rule.last));
        }
        if (!defer) {
            // Copied under the lock and called after it, so the hook can use the TestServer
            // without blocking on the mutex.
            before = forwardHook;
        } else {
            // The target keeps the query, unlike the path in `key`, so the request can be repeated
            // whole.
            deferred << Deferred { req.method, req.target, headers, req.body, contentType };
            droppedRequests << key;
            // Cut as a lost reply is.
            res.status = 200;
            res.set_content_provider(
                1000, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
    }
    // The service has not seen the request yet, so the hook can still change what it will meet.
    if (before)
        before(recorded);
    httplib::Result result = sendOn(port, req.method, req.target, headers, req.body, contentType);
    bool drop = false;
    std::function<void(const Request &)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted even when the sending failed, and under the same lock as the loss rules, so both
        // follow one order of answers.
        ++forwarded;
        drop = loses(key);
        if (drop) {
            droppedRequests << key;
            hook = lossHook;
        }
    }
    if (hook)
        hook(recorded);
    // A service that did not answer looks to the client like a lost reply, but it is not listed
    // among the dropped requests.
    if (!result || drop) {
        res.status = 200;
        res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
        return;
    }
    res.status = result->status;
    // The library writes the length and connection headers itself, and set_content() below sets
    // the type; copied here, they could appear twice.
    for (const auto &h : result->headers) {
        const QByteArray name = QByteArray::fromStdString(h.first).toLower();
        if (name == "content-length" || name == "connection" || name == "transfer-encoding" || name == "keep-alive"
            || name == "content-type")
            continue;
        res.set_header(h.first.c_str(), h.second);
    }
    res.set_content(result->body, result->get_header_value("Content-Type").c_str());
}

TestServer::Reply TestServer::Reply::json(const QJsonObject &obj, int delayMs)
{
    Reply r;
    r.body = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    r.delayMs = delayMs;
    return r;
}

TestServer::Reply TestServer::Reply::raw(const QByteArray &body, int httpStatus)
{
    Reply r;
    r.body = body;
    r.httpStatus = httpStatus;
    return r;
}

TestServer::Reply TestServer::Reply::error(int httpStatus)
{
    Reply r;
    r.httpStatus = httpStatus;
    // The service's one 5xx is its busy 503, sent before it reads a body.
    // Another 5xx with the envelope's keys (a framework's or a gateway's
    // JSON error) says nothing of what was done; a bare one is Reply::raw.
    r.body = httpStatus == 503 ? QByteArray(R"({"status":0,"message":"服务器繁忙，请稍后重试"})")
        : httpStatus >= 500    ? QByteArray(R"({"status":0,"message":"服务器错误"})")
                               : QByteArray("{}");
    return r;
}

TestServer::Reply TestServer::Reply::dropped()
{
    Reply r;
    r.dropConnection = true;
    return r;
}

TestServer::Reply TestServer::Reply::slow(int delayMs, const QJsonObject &obj)
{
    return json(obj, delayMs);
}

TestServer::Reply TestServer::Reply::held(const QJsonObject &obj)
{
    return held(json(obj));
}

TestServer::Reply TestServer::Reply::held(Reply reply)
{
    // Two minutes, long enough for a test to release or end it first. If nothing does, the reply
    // goes out after that time.
    reply.delayMs = 120000;
    return reply;
}

// A content type the server library does not compress a second time.
static const QByteArray kOpaqueType = "application/octet-stream";

TestServer::Reply TestServer::Reply::gzipped(const QByteArray &body)
{
    Reply r;
    r.body = gzipOf(body);
    r.contentType = kOpaqueType;
    r.contentEncoding = "gzip";
    return r;
}

TestServer::Reply TestServer::Reply::gzipBomb(qint64 inflatedBytes)
{
    Reply r;
    // Only the compressed form is kept and sent; the full size comes about where it is inflated.
    r.body = gzipOfZeros(inflatedBytes);
    r.contentType = kOpaqueType;
    r.contentEncoding = "gzip";
    return r;
}

TestServer::Reply TestServer::Reply::huge(qint64 bytes, bool declareLength)
{
    Reply r;
    // Repeated as the pattern with nothing to close it, so the body is not valid JSON at any size.
    r.body = "{\"status\":1,\"message\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    r.contentType = kOpaqueType;
    r.generatedBytes = bytes;
    r.declareLength = declareLength;
    return r;
}

TestServer::Reply TestServer::Reply::repeatedList(const QJsonObject &item, int count)
{
    const QByteArray one = QJsonDocument(item).toJson(QJsonDocument::Compact);
    Reply r;
    r.generatedHead = "{\"status\":1,\"message\":\"\",\"data\":[";
    r.body = one + ',';
    // The last item stands in the tail, since it has no comma after it. A count of 3 gives the
    // head, twice the item with its comma, then the item with "]}".
    r.generatedTail = one + "]}";
    // Must come to exactly whole items or the list would break off in the middle of one. The count
    // has to be at least 1; with 1 the pattern does not appear. The 64-bit factor keeps long lists
    // from overflowing.
    r.generatedBytes = r.generatedHead.size() + qint64(count - 1) * r.body.size() + r.generatedTail.size();
    return r;
}

QJsonObject TestServer::Request::json() const
{
    // A body that is not a JSON object gives an empty one, not an error.
    return QJsonDocument::fromJson(body).object();
}

TestServer::TestServer()
    : d(new Impl)
{
    // One handler serves the four methods on every path; what differs between them is decided in
    // answer() by the script's key.
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Delete(".*", handler);
    // A kept-alive connection holds its thread between requests: room for
    // the client's six connections and more.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The system picks a free port, known here before the thread starts, so port() and baseUrl()
    // hold from the constructor's end.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    // The thread stays in this call until the destructor stops the server.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // The socket is bound and listening already; connections wait in the backlog.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Raised and notified before the server stops: it waits for its threads, and a held reply
        // would keep one of them for the rest of its delay.
        d->stopped = true;
    }
    d->stopping.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int TestServer::port() const
{
    return d->port;
}

namespace {

// The first port the system hands out by itself (bind to port 0, or an
// outgoing connection's own end); 32768 when it cannot be read.
int firstPortHandedOut()
{
    char text[64] = {};
    // The file holds two numbers, the first and last port of the range; reading the leading digits
    // is enough.
    const int fd = ::open("/proc/sys/net/ipv4/ip_local_port_range", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 32768;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    int first = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        first = first * 10 + (text[i] - '0');
    return first > 0 ? first : 32768;
}

// Holds `port` for this process among the test processes: an abstract
// socket named after it, which one socket at a time may hold on the machine
// and which goes with its process, however that ends. The socket is kept
// open (no program the test starts inherits it); -1 when another process
// holds the port.
int holdAmongTests(int port)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un name {};
    name.sun_family = AF_UNIX;
    // The first byte of the path stays zero, which makes the name abstract: it leaves no file
    // behind, and the text starts at the second byte.
    const int length = std::snprintf(name.sun_path + 1, sizeof name.sun_path - 1, "tessaloom-test-port-%d", port);
    // The length has to be exact, as every byte it covers belongs to an abstract name, trailing
    // zeros too. It counts the zero byte and the text.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&name), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Nothing is bound to 127.0.0.1:port now, not even a connection closing.
bool freeNow(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SO_REUSEADDR is left unset, so the bind fails as well while an old connection on the port is
    // still winding down.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// The ports come from below the range the system hands out by itself, so
// no bind to port 0 and no outgoing connection ever takes one, and each is
// held among the test processes (holdAmongTests) until this process ends:
// a port handed to a program this test starts stays the test's own until
// that program holds it, whatever the tests beside it start meanwhile.
int TestServer::refusedPort()
{
    // Guards `next`, which calls from several threads would otherwise advance at the same time.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const int end = firstPortHandedOut();
    // Keeps to ports from 1024 up and tries at most 16384. With a range starting at 32768 those
    // are 16384 to 32767; when no room is left below the range, the answer is -1.
    const int span = std::min(end - 1024, 16384);
    if (span <= 0)
        return -1;
    // Each process starts its search elsewhere, so copies run at once
    // rarely try the same ports.
    static int next = int(::getpid() % span);
    for (int tried = 0; tried < span; ++tried) {
        // With process id 20000 and a span of 16384, `next` starts at 3616 and the first port is
        // 16384 + 3616 = 20000. Later calls go on from there instead of starting over.
        const int port = end - span + (next++ % span);
        // Fails also for a port this process got earlier, as its socket is still open. That is why
        // it stays open when the port is returned and is closed only when the port turns out to be
        // in use.
        const int held = holdAmongTests(port);
        if (held < 0)
            continue;
        if (freeNow(port))
            return port;
        ::close(held);
    }
    return -1;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void TestServer::script(const QString &method, const QString &path, const QList<Reply> &replies)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const QString key = method.toUpper() + QLatin1Char(' ') + path;
    // Replaces the earlier replies and starts again from the first. A request already being held
    // keeps the reply it took.
    d->scripts[key] = replies;
    d->served[key] = 0;
}

void TestServer::scriptJson(const QString &method, const QString &path, const QJsonObject &obj)
{
    script(method, path, { Reply::json(obj) });
}

void TestServer::scriptByField(
    const QString &method, const QString &path, const QString &field, const QMap<QString, QList<Reply>> &replies)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const QString key = method.toUpper() + QLatin1Char(' ') + path;
    // A path has one field at a time: a second call replaces both the field and its replies.
    d->fieldScripts[key] = qMakePair(field, replies);
    // Only the values given now start again from their first reply.
    for (auto it = replies.begin(); it != replies.end(); ++it)
        d->fieldServed.remove(key + QLatin1Char(' ') + it.key());
}

QJsonObject TestServer::ok(const QJsonValue &data, const QJsonObject &extra)
{
    QJsonObject o = extra;
    // Set after `extra` is copied, so status and message win over keys of the same name in it.
    o.insert(QStringLiteral("status"), 1);
    o.insert(QStringLiteral("message"), QString());
    // Without data the key is left out altogether, rather than sent as null.
    if (!data.isUndefined() && !data.isNull())
        o.insert(QStringLiteral("data"), data);
    return o;
}

QJsonObject TestServer::refused(const QString &message)
{
    return QJsonObject { { QStringLiteral("status"), 0 }, { QStringLiteral("message"), message } };
}

QList<TestServer::Request> TestServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A copy made under the lock: it does not change while the test reads it, and later requests
    // need a new call.
    return d->requests;
}

QList<TestServer::Request> TestServer::requests(const QString &path) const
{
    QList<Request> out;
    // The locking is left to requests(); taking the mutex here as well would block this thread on
    // itself.
    for (const Request &r : requests()) {
        if (r.path == path)
            out << r;
    }
    return out;
}

int TestServer::count(const QString &path) const
{
    return requests(path).size();
}

void TestServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The scripts keep their place: the next request gets the next reply, not the first. Attempts
    // counted for onHeld() start anew, as they are counted from this list.
    d->requests.clear();
}

bool TestServer::idle() const
{
    return d->busy.load() == 0;
}

void TestServer::clear()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->requests.clear();
        d->scripts.clear();
        d->served.clear();
        d->fieldScripts.clear();
        d->fieldServed.clear();
        // Held replies are cut rather than sent, since their script is gone. Forwarding, its rules
        // and the hooks are not touched by this function.
        ++d->generation;
    }
    d->stopping.notify_all();
}

void TestServer::endDelayedReplies()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Cuts the replies held now; unlike after clear(), the scripts and the recorded requests
        // remain.
        ++d->generation;
    }
    d->stopping.notify_all();
}

void TestServer::releaseDelayedReplies()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Held replies are sent in full at once, where a new generation would cut them.
        ++d->released;
    }
    d->stopping.notify_all();
}

void TestServer::releaseDelayedReplies(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // A path never released counts as 0, so its first release already differs from what a held
        // reply remembered.
        ++d->releasedPaths[path];
    }
    d->stopping.notify_all();
}

void TestServer::onHeld(std::function<void(const Request &held, int attempt)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->heldHook = std::move(hook);
}

void TestServer::forwardTo(int port)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Starts forwarding afresh: the counts, rules, deferred requests and both forwarding hooks go,
    // so those have to be set after this call. A port of 0 turns forwarding off.
    d->forwardPort = port;
    d->forwarded = 0;
    d->droppedRequests.clear();
    d->lossHook = nullptr;
    d->forwardHook = nullptr;
    d->rules.clear();
    d->deferRules.clear();
    d->deferred.clear();
}

void TestServer::deferForwardOf(const QString &request, int first, int last)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counting starts when the rule is added; requests forwarded before do not count.
    d->deferRules << Impl::DeferRule { request, first, last, 0 };
}

int TestServer::forwardDeferred()
{
    QList<Impl::Deferred> waiting;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Taken out under the lock, so two calls cannot send the same request twice, and the
        // sending itself runs without the lock.
        waiting.swap(d->deferred);
        port = d->forwardPort;
    }
    for (const Impl::Deferred &r : qAsConst(waiting)) {
        // Sent one after the other in the order they came. Nobody waits for the answers, so they
        // are dropped, and neither hooks nor loss rules apply to them.
        sendOn(port, r.method, r.target, r.headers, r.body, r.contentType);
        std::lock_guard<std::mutex> lock(d->mutex);
        ++d->forwarded;
    }
    return waiting.size();
}

void TestServer::onForward(std::function<void(const Request &request)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->forwardHook = std::move(hook);
}

void TestServer::onLoss(std::function<void(const Request &lost)> hook)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->lossHook = std::move(hook);
}

void TestServer::addLossRule(const LossRule &rule)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Rules add up: a reply is lost as soon as one of them says so.
    d->rules << Impl::ActiveRule { rule, {} };
}

void TestServer::loseNthReplyOf(const QString &request, int n)
{
    // The same number as first and last loses exactly that one reply.
    addLossRule(LossRule { { request }, true, 1, n, n });
}

void TestServer::loseFirstReplyOf(const QStringList &requests)
{
    // Each request named counts for itself, so every one of them loses its own first reply.
    addLossRule(LossRule { requests, true, 1, 1, 1 });
}

void TestServer::loseEveryReplyOf(const QStringList &requests)
{
    // A last of -1 leaves the rule without an end.
    addLossRule(LossRule { requests, true, 1, 1, -1 });
}

void TestServer::loseEveryNthReplyOf(const QStringList &requests, int every, int first)
{
    // Here the requests share one count: with every 3 and first 1, the answers A, B, A, B lose the
    // first A and the second B.
    addLossRule(LossRule { requests, false, every, first, -1 });
}

int TestServer::forwardedCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Includes forwards whose reply was lost; a deferred request counts once forwardDeferred() has
    // sent it.
    return d->forwarded;
}

int TestServer::droppedCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts the deferred requests too, whose connections were cut in the same way.
    return d->droppedRequests.size();
}

QStringList TestServer::droppedRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->droppedRequests;
}
