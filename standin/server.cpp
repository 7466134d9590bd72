#include "server.h"

#include "modules.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPayloadMax = 16 * 1024 * 1024;
// Request line and headers on top of the body.
constexpr size_t kHeadersMax = 64 * 1024;

int msUntil(Clock::time_point t)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, ms));
}

// 1 when the socket has the event, 0 on time-out, -1 on error.
int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

void peerName(int fd, bool local, std::string &ip, int &port)
{
    sockaddr_storage addr {};
    socklen_t len = sizeof addr;
    const int rc = local ? ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len)
                         : ::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ip.clear();
    port = 0;
    if (rc != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

} // namespace

// A connection between requests, or with a request still arriving. It holds
// no worker while it waits: the poller reads what the peer sends and hands
// the connection to a worker only once a whole request head (then a whole
// body) is in its buffer.
struct Connection
{
    enum class Wait { Request, Head, Body, Closing };
    int fd = -1;
    std::string in; // bytes received and not yet served
    Wait wait = Wait::Request;
    size_t headEnd = 0; // end of the head in `in`, set once it is whole
    size_t need = 0; // head and body, once the head allowed the body
    Clock::time_point deadline;
};

namespace {

void sendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        if (waitFor(fd, POLLOUT, 1000) <= 0)
            return;
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

// A reply sent before or instead of the request's handler. The connection
// then only drains what the peer still sends (its body was never read) until
// the peer closes or a short time passes: closing at once with unread bytes
// would reset the connection, and the peer could lose the reply.
void answer(Connection &c, int status, const std::string &json = std::string())
{
    const std::string body = json.empty() ? std::string("{\"status\":0,\"message\":\"请求格式错误\"}") : json;
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status)
        + "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    sendAll(c.fd, reply);
    ::shutdown(c.fd, SHUT_WR);
    c.wait = Connection::Wait::Closing;
    c.in.clear();
    c.in.shrink_to_fit();
    c.deadline = Clock::now() + std::chrono::milliseconds(2000);
}

bool isTokenChar(char ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("!#$%&'*+-.^_`|~", ch);
}

std::string lower(std::string text)
{
    for (char &ch : text)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string trimmed(const std::string &text)
{
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

} // namespace

// A request head as read by the poller, checked strictly: anything an HTTP
// parser might read two ways is refused.
struct Head
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    size_t contentLength = 0;
    std::string encoding; // Content-Encoding, lower case
    int error = 0; // HTTP status of the refusal, 0 when the head is sound

    std::string value(const char *name) const
    {
        for (const auto &h : headers)
            if (h.first == name)
                return h.second;
        return std::string();
    }

    static Head parse(const std::string &text)
    {
        Head h;
        h.error = 400;
        if (text.find('\0') != std::string::npos)
            return h;
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            if (end == std::string::npos)
                break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        if (lines.empty())
            return h;
        // Request line: method, target, version, one blank each.
        const std::string &line = lines.front();
        const size_t s1 = line.find(' ');
        const size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
        if (s2 == std::string::npos || line.find(' ', s2 + 1) != std::string::npos)
            return h;
        h.method = line.substr(0, s1);
        h.target = line.substr(s1 + 1, s2 - s1 - 1);
        const std::string version = line.substr(s2 + 1);
        if (h.method.empty() || !std::all_of(h.method.begin(), h.method.end(), isTokenChar) || h.target.empty()
            || h.target[0] != '/' || (version != "HTTP/1.1" && version != "HTTP/1.0"))
            return h;
        bool haveLength = false;
        bool chunked = false;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string &l = lines[i];
            if (l.empty())
                break;
            const size_t colon = l.find(':');
            // No colon, an empty or untidy name, folded lines, stray CR.
            if (colon == std::string::npos || colon == 0 || l.find('\r') != std::string::npos
                || !std::all_of(l.begin(), l.begin() + long(colon), isTokenChar))
                return h;
            const std::string name = lower(l.substr(0, colon));
            const std::string value = trimmed(l.substr(colon + 1));
            if (name == "content-length") {
                if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), ::isdigit))
                    return h;
                const size_t length = size_t(std::stoull(value));
                if (haveLength && length != h.contentLength)
                    return h;
                haveLength = true;
                h.contentLength = length;
            } else if (name == "transfer-encoding") {
                chunked = true;
            } else if (name == "content-encoding") {
                h.encoding = lower(value);
            }
            h.headers.emplace_back(name, value);
        }
        if (chunked) {
            // With a length it is ambiguous; alone, the body has no size we
            // could wait for without a worker.
            h.error = haveLength ? 400 : 411;
            return h;
        }
        h.error = 0;
        return h;
    }
};

namespace {

// A connection's stream for one request whose bytes are all in its buffer;
// replies go straight to the socket.
class BufferedStream : public httplib::Stream
{
public:
    BufferedStream(int fd, const std::string &bytes, int writeTimeoutMs)
        : m_fd(fd)
        , m_bytes(bytes)
        , m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    bool is_readable() const override { return m_at < m_bytes.size(); }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeoutMs) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        const size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(ptr, m_bytes.data() + m_at, n);
        m_at += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { peerName(m_fd, false, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { peerName(m_fd, true, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    const std::string &m_bytes;
    size_t m_at = 0;
    int m_writeTimeoutMs;
};

// Inflates a gzip or zlib body piece by piece; false when it is damaged or
// grows past maxBytes (then *tooLarge is set).
bool inflateBody(const std::string &in, size_t maxBytes, std::string *out, bool *tooLarge)
{
    *tooLarge = false;
    z_stream z {};
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = uInt(in.size());
    char piece[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(piece);
        z.avail_out = sizeof piece;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const size_t made = sizeof piece - z.avail_out;
        if (out->size() + made > maxBytes) {
            *tooLarge = true;
            break;
        }
        out->append(piece, made);
        if (rc == Z_OK && made == 0 && z.avail_in == 0)
            break; // truncated
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && !*tooLarge;
}

} // namespace

// cpp-httplib's server with our own connection handling. httplib's accept
// loop hands each new socket to process_and_close_socket, which parks it
// with the poller and returns at once. The poller (one thread, poll() over
// every parked connection) reads request heads and bodies; workers run only
// whole requests, so peers that send slowly or not at all hold no worker,
// and the session is checked before a body is read.
class HttpServer : public httplib::Server
{
public:
    explicit HttpServer(const ServerOptions &options, Router &router)
        : m_options(options)
        , m_router(router)
    {
        // The accept loop's own pool only parks sockets.
        new_task_queue = [] { return new httplib::ThreadPool(2); };
        set_keep_alive_timeout(std::max(1, options.idleTimeoutMs / 1000));
        set_keep_alive_max_count(100000);
        set_payload_max_length(kPayloadMax);
        // Non-blocking both ends: a full pipe already wakes the poller, and
        // draining it never waits.
        if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_poller = std::thread([this] { pollLoop(); });
        const int workers = std::max(2, options.workers);
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { workLoop(); });
    }

    ~HttpServer() override { shutdownConnections(); }

    // httplib listens with a backlog of five: a burst of new connections
    // would wait for SYN retries (a second or more each). Listening again
    // on the bound socket widens the queue.
    void widenBacklog()
    {
        if (svr_sock_ != INVALID_SOCKET)
            ::listen(svr_sock_, SOMAXCONN);
    }

    // Closes every connection and ends the poller and the workers.
    void shutdownConnections()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
        }
        m_ready.notify_all();
        wake();
        if (m_poller.joinable())
            m_poller.join();
        for (std::thread &t : m_workers)
            t.join();
        for (auto &c : m_jobs)
            ::close(c->fd);
        m_jobs.clear();
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = sock;
        park(std::move(c));
        return true;
    }

    void wake()
    {
        const char byte = 1;
        if (m_wake[1] >= 0)
            (void)!::write(m_wake[1], &byte, 1);
    }

    void park(std::unique_ptr<Connection> c)
    {
        if (c->wait == Connection::Wait::Request && c->in.empty())
            c->deadline = Clock::now() + std::chrono::milliseconds(m_options.idleTimeoutMs);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                ::close(c->fd);
                return;
            }
            m_incoming.push_back(std::move(c));
        }
        wake();
    }

    void hand(std::unique_ptr<Connection> c)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(c));
        }
        m_ready.notify_one();
    }

    // What the buffer holds now decides: keep waiting, refuse, or hand over.
    // Returns false when the connection left the poller.
    bool advance(std::unique_ptr<Connection> &c)
    {
        if (c->wait == Connection::Wait::Closing) {
            c->in.clear();
            return true;
        }
        if (c->wait == Connection::Wait::Request && !c->in.empty()) {
            c->wait = Connection::Wait::Head;
            c->deadline = Clock::now() + std::chrono::milliseconds(m_options.requestTimeoutMs);
        }
        if (c->wait == Connection::Wait::Head) {
            // Leading blank lines between requests are allowed.
            while (c->in.compare(0, 2, "\r\n") == 0)
                c->in.erase(0, 2);
            const size_t end = c->in.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (c->in.size() > kHeadersMax) {
                    answer(*c, 431);
                    return true;
                }
                // A bare LF line end or a NUL is refused as soon as it is seen.
                if (c->in.find('\0') != std::string::npos || c->in.find("\n\n") != std::string::npos) {
                    answer(*c, 400);
                    return true;
                }
                return true;
            }
            if (end + 4 > kHeadersMax) {
                answer(*c, 431);
                return true;
            }
            c->headEnd = end + 4;
            hand(std::move(c));
            return false;
        }
        if (c->wait == Connection::Wait::Body && c->in.size() >= c->need) {
            hand(std::move(c));
            return false;
        }
        return true;
    }

    void pollLoop()
    {
        std::vector<std::unique_ptr<Connection>> parked;
        std::vector<pollfd> fds;
        char buffer[16 * 1024];
        for (;;) {
            std::vector<std::unique_ptr<Connection>> arrived;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping)
                    break;
                arrived.swap(m_incoming);
            }
            // A connection back from a worker may hold the next request already.
            for (auto &c : arrived)
                if (advance(c))
                    parked.push_back(std::move(c));

            fds.clear();
            fds.push_back(pollfd { m_wake[0], POLLIN, 0 });
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(500);
            for (const auto &c : parked) {
                fds.push_back(pollfd { c->fd, POLLIN, 0 });
                next = std::min(next, c->deadline);
            }
            const int rc = ::poll(fds.data(), fds.size(), std::max(1, msUntil(next)));
            if (rc < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                char drain[256];
                while (::read(m_wake[0], drain, sizeof drain) == sizeof drain) { }
            }
            const Clock::time_point now = Clock::now();
            for (size_t i = 1; i < fds.size(); ++i) {
                std::unique_ptr<Connection> &c = parked[i - 1];
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
#ifdef TCP_QUICKACK
                    const int one = 1;
                    ::setsockopt(c->fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
                    const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        ::shutdown(c->fd, SHUT_RDWR);
                        ::close(c->fd);
                        c.reset();
                        continue;
                    }
                    if (n > 0) {
                        c->in.append(buffer, size_t(n));
                        if (!advance(c)) {
                            c.reset();
                            continue;
                        }
                    }
                }
                if (now >= c->deadline) {
                    // Idle between requests: closed quietly; a request that
                    // did not arrive in time is told so.
                    if (c->wait == Connection::Wait::Head || c->wait == Connection::Wait::Body) {
                        answer(*c, 408);
                        continue;
                    }
                    ::shutdown(c->fd, SHUT_RDWR);
                    ::close(c->fd);
                    c.reset();
                }
            }
            parked.erase(std::remove(parked.begin(), parked.end(), nullptr), parked.end());
        }
        for (auto &c : parked)
            ::close(c->fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &c : m_incoming)
            ::close(c->fd);
        m_incoming.clear();
    }

    void workLoop()
    {
        for (;;) {
            std::unique_ptr<Connection> c;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                c = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            work(std::move(c));
        }
    }

    void work(std::unique_ptr<Connection> c)
    {
        const Head head = Head::parse(c->in.substr(0, c->headEnd));
        if (head.error != 0) {
            answer(*c, head.error);
            park(std::move(c));
            return;
        }
        if (c->wait == Connection::Wait::Head) {
            if (head.contentLength > kPayloadMax) {
                answer(*c, 413);
                park(std::move(c));
                return;
            }
            if (!head.encoding.empty() && head.encoding != "identity" && head.encoding != "gzip"
                && head.encoding != "deflate") {
                answer(*c, 415);
                park(std::move(c));
                return;
            }
            const std::string path = head.target.substr(0, head.target.find('?'));
            auto header = [&head](const char *name) {
                return QString::fromUtf8(head.value(lower(name).c_str()).c_str()).trimmed();
            };
            int status = 200;
            const QJsonObject refusal = m_router.checkBeforeBody(
                QString::fromStdString(head.method), QString::fromStdString(path), header, &status);
            if (!refusal.isEmpty()) {
                answer(*c, status, QJsonDocument(refusal).toJson(QJsonDocument::Compact).toStdString());
                park(std::move(c));
                return;
            }
            c->need = c->headEnd + head.contentLength;
            if (c->in.size() < c->need) {
                if (lower(head.value("expect")) == "100-continue")
                    sendAll(c->fd, "HTTP/1.1 100 Continue\r\n\r\n");
                c->wait = Connection::Wait::Body;
                park(std::move(c));
                return;
            }
        }
        serve(std::move(c), head);
    }

    void serve(std::unique_ptr<Connection> c, const Head &head)
    {
        std::string request = c->in.substr(0, c->need);
        c->in.erase(0, c->need);
        if (!head.encoding.empty() && head.encoding != "identity") {
            // Inflated here, in pieces and under the same cap as a plain
            // body; httplib then sees a plain request.
            std::string body;
            bool tooLarge = false;
            if (!inflateBody(request.substr(c->headEnd), kPayloadMax, &body, &tooLarge)) {
                answer(*c, tooLarge ? 413 : 400);
                park(std::move(c));
                return;
            }
            std::string rebuilt = request.substr(0, request.find("\r\n") + 2);
            for (const auto &h : head.headers)
                if (h.first != "content-length" && h.first != "content-encoding")
                    rebuilt += h.first + ": " + h.second + "\r\n";
            rebuilt += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            request = rebuilt + body;
        }
        BufferedStream stream(c->fd, request, m_options.writeTimeoutMs);
        bool closed = false;
        const bool ok = process_request(stream, false, closed, nullptr);
        if (!ok || closed) {
            ::shutdown(c->fd, SHUT_RDWR);
            ::close(c->fd);
            return;
        }
        c->wait = Connection::Wait::Request;
        c->headEnd = 0;
        c->need = 0;
        park(std::move(c));
    }

    const ServerOptions m_options;
    Router &m_router;
    int m_wake[2] = { -1, -1 };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Connection>> m_incoming; // for the poller
    std::deque<std::unique_ptr<Connection>> m_jobs; // for the workers
    std::thread m_poller;
    std::vector<std::thread> m_workers;
};

StandinServer::StandinServer(const QString &dbPath, const ServerOptions &options)
{
    m_db.open(dbPath);
    m_router = std::make_unique<Router>(m_db, options.loginWindowMs, options.loginFailures);
    m_http = std::make_unique<HttpServer>(options, *m_router);
    const QList<Module> modules = allModules();
    m_router->withDb([&](Db &db) { migrate(db, modules); });
    for (const Module &m : modules) {
        if (m.routes)
            m.routes(*m_router);
    }
    m_router->mount(*m_http);
    // Anything unknown is an HTTP error on purpose: the client shows it as a
    // network failure, which is what a missing endpoint is.
    m_http->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.status == 404 && res.body.empty())
            res.set_content("{\"status\":0,\"message\":\"接口不存在\"}", "application/json; charset=utf-8");
    });
}

StandinServer::~StandinServer()
{
    stop();
}

int StandinServer::bind(int port)
{
    if (port == 0)
        m_port = m_http->bind_to_any_port("127.0.0.1");
    else
        m_port = m_http->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port > 0)
        m_http->widenBacklog();
    return m_port;
}

bool StandinServer::serve()
{
    return m_http->listen_after_bind();
}

int StandinServer::start(int port)
{
    if (bind(port) < 0)
        return -1;
    m_thread = std::thread([this] { serve(); });
    // The socket is bound already, so clients may connect; wait until the
    // accept loop runs so that stop() cannot race with its start.
    for (int i = 0; i < 5000 && !m_http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void StandinServer::stop()
{
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_http)
        m_http->shutdownConnections();
}

} // namespace standin
