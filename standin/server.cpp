#include "server.h"

#include "modules.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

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

// A connection's stream with a deadline: each request must arrive whole
// within its time and size, however slowly the peer trickles it in. Before
// every read it asks Linux to acknowledge at once (TCP_QUICKACK does not
// stay set): a client that sends a request in two writes with Nagle's
// algorithm on would otherwise wait for our delayed ACK, about 40 ms.
class ConnectionStream : public httplib::Stream
{
public:
    ConnectionStream(int fd, int writeTimeoutMs)
        : m_fd(fd)
        , m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    void startRequest(int timeoutMs, size_t maxBytes)
    {
        m_deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        m_budget = maxBytes;
    }

    // Waits up to timeoutMs for the next request; false when the peer went
    // away, stayed silent or the server stops.
    bool waitForRequest(int timeoutMs, const std::atomic<socket_t> &listening)
    {
        if (m_begin < m_end)
            return true;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (listening != INVALID_SOCKET) {
            const int left = msUntil(until);
            const int rc = waitFor(m_fd, POLLIN, std::min(left, 100));
            if (rc < 0)
                return false;
            if (rc > 0)
                return true;
            if (left == 0)
                return false;
        }
        return false;
    }

    bool is_readable() const override { return m_begin < m_end || waitFor(m_fd, POLLIN, msUntil(m_deadline)) > 0; }

    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeoutMs) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_begin == m_end && !fill())
            return -1;
        const size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, n);
        m_begin += n;
        return static_cast<ssize_t>(n);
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
    bool fill()
    {
        if (m_budget == 0)
            return false;
        const int left = msUntil(m_deadline);
        if (left == 0 || waitFor(m_fd, POLLIN, left) <= 0)
            return false;
#ifdef TCP_QUICKACK
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        for (;;) {
            const ssize_t n = ::recv(m_fd, m_buffer, std::min(sizeof m_buffer, m_budget), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_begin = 0;
            m_end = static_cast<size_t>(n);
            m_budget -= static_cast<size_t>(n);
            return true;
        }
    }

    int m_fd;
    int m_writeTimeoutMs;
    Clock::time_point m_deadline = Clock::now();
    size_t m_budget = 0;
    char m_buffer[16 * 1024];
    size_t m_begin = 0;
    size_t m_end = 0;
};

} // namespace

// cpp-httplib's server with our own connection loop: TCP_NODELAY, the
// stream above, and time limits on the whole request and on idle
// connections rather than on each read.
class HttpServer : public httplib::Server
{
public:
    explicit HttpServer(const ServerOptions &options)
        : m_options(options)
    {
        const size_t workers = static_cast<size_t>(std::max(2, options.workers));
        new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
        set_keep_alive_timeout(std::max(1, options.idleTimeoutMs / 1000));
        set_keep_alive_max_count(100000);
        set_payload_max_length(kPayloadMax);
    }

    // The library listens with a backlog of 5: fifty clients connecting at
    // once overflow it, and the ones dropped wait for a retransmission or
    // lose their first request.
    void widenBacklog()
    {
        if (svr_sock_ != INVALID_SOCKET)
            ::listen(svr_sock_, SOMAXCONN);
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ConnectionStream stream(sock, m_options.writeTimeoutMs);
        bool ok = false;
        for (size_t count = keep_alive_max_count_; count > 0; --count) {
            if (!stream.waitForRequest(m_options.idleTimeoutMs, svr_sock_))
                break;
            stream.startRequest(m_options.requestTimeoutMs, kPayloadMax + kHeadersMax);
            bool closed = false;
            ok = process_request(stream, count == 1, closed, nullptr);
            if (!ok || closed)
                break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    const ServerOptions m_options;
};

StandinServer::StandinServer(const QString &dbPath, const ServerOptions &options)
{
    m_db.open(dbPath);
    m_router = std::make_unique<Router>(m_db, options.loginWindowMs, options.loginFailures);
    m_http = std::make_unique<HttpServer>(options);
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
}

} // namespace standin
