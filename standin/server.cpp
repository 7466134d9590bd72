#include "server.h"

#include "fairqueue.h"
#include "modules.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPayloadMax = 16 * 1024 * 1024;
// What requests may hold of memory while they arrive (see Intake):
// bodies still to come that one member has declared (its own bodies only
// ever wait for one another) ...
constexpr size_t kBodiesPerMember = kPayloadMax;
// (small bodies apart, so that a member's large upload never turns away
// its own ordinary requests) ...
constexpr size_t kSmallPerMember = 8 * 1024 * 1024;
// ... bytes of large bodies in all, counted as they arrive (a body that
// does not come holds nothing) ...
constexpr size_t kBodiesMax = 64 * 1024 * 1024;
constexpr size_t kSmallBody = 64 * 1024;
// ... of small bodies in all, and of heads beyond their first bytes (an
// ordinary head is far smaller), each in a pool of its own: heads, small
// and large bodies never take one another's room.
constexpr size_t kSmallMax = 32 * 1024 * 1024;
constexpr size_t kHeadsMax = 32 * 1024 * 1024;
constexpr size_t kHeldFree = 4 * 1024;
// Public routes (the login) take only small bodies: their caller is nobody
// yet.
constexpr size_t kPublicBody = 8 * 1024;
// Open connections at once are ServerOptions::maxConnections; each may hold
// up to kHeldFree outside the counts above. New ones past it wait for the
// poller to close idle ones in their place; past this many more they are
// closed at once (the poller has fallen behind).
constexpr int kConnectionsAhead = 256;
// Request line and headers on top of the body.
constexpr size_t kHeadersMax = 64 * 1024;

// Who a checked request is from (Router::checkBeforeBody): a member whose
// session held, or a signed picture upload, as against a public route's
// caller or a session that did not hold.
bool verifiedMember(const std::string &member)
{
    return !member.empty() && member != "#unchecked";
}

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

namespace {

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

// A request head, read line by line as its lines arrive and checked
// strictly: anything an HTTP parser might read two ways is refused, as soon
// as the line that shows it is in.
struct Head
{
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    size_t contentLength = 0;
    std::string encoding; // Content-Encoding, lower case
    bool haveLength = false;
    bool haveEncoding = false;
    bool chunked = false;

    std::string value(const char *name) const
    {
        for (const auto &h : headers)
            if (h.first == name)
                return h.second;
        return std::string();
    }

    // One whole line without its CRLF. 0 while the head is sound so far,
    // else the HTTP status of the refusal.
    int addLine(const std::string &line)
    {
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return 400;
        if (method.empty())
            return requestLine(line);
        const size_t colon = line.find(':');
        // No colon, an empty or untidy name (a folded line starts with a blank).
        if (colon == std::string::npos || colon == 0
            || !std::all_of(line.begin(), line.begin() + long(colon), isTokenChar))
            return 400;
        const std::string name = lower(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), ::isdigit))
                return 400;
            const size_t length = size_t(std::stoull(value));
            if (haveLength && length != contentLength)
                return 400;
            haveLength = true;
            contentLength = length;
        } else if (name == "transfer-encoding") {
            chunked = true;
        } else if (name == "content-encoding") {
            // Two codings could be applied in either order.
            if (haveEncoding)
                return 400;
            haveEncoding = true;
            encoding = lower(value);
        }
        // A length beside a transfer coding is read two ways.
        if (haveLength && chunked)
            return 400;
        // Who calls and which write this is: a second value would leave the
        // choice to whichever reader looks first.
        if ((name == "username" || name == "password" || name == "x-request-id")
            && std::any_of(headers.begin(), headers.end(), [&name](const auto &h) { return h.first == name; }))
            return 400;
        headers.emplace_back(name, value);
        return 0;
    }

    // The blank line that ends the head: what the whole head asks for.
    int finish() const
    {
        if (method.empty())
            return 400;
        // A body of no declared size could be waited for only by a worker.
        if (chunked)
            return 411;
        if (contentLength > kPayloadMax)
            return 413;
        if (!encoding.empty() && encoding != "identity" && encoding != "gzip" && encoding != "deflate")
            return 415;
        return 0;
    }

private:
    // Method, target, version, one blank each.
    int requestLine(const std::string &line)
    {
        const size_t s1 = line.find(' ');
        const size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
        if (s2 == std::string::npos || line.find(' ', s2 + 1) != std::string::npos)
            return 400;
        const std::string m = line.substr(0, s1);
        const std::string t = line.substr(s1 + 1, s2 - s1 - 1);
        const std::string v = line.substr(s2 + 1);
        if (m.empty() || !std::all_of(m.begin(), m.end(), isTokenChar) || t.empty() || t[0] != '/'
            || (v != "HTTP/1.1" && v != "HTTP/1.0"))
            return 400;
        method = m;
        target = t;
        version = v;
        return 0;
    }
};

// The memory requests hold while they arrive: per member, the bodies it has
// declared and not yet sent whole, large and small ones apart (a member's
// own bodies wait only for one another, and its large upload never turns
// away its ordinary requests); in all, the bytes that have arrived, in three
// pools that never take one another's room (heads beyond their first bytes,
// small bodies, large bodies). Past any of them a request is answered 503
// "busy" (at its head when the member's part is full, else when its bytes
// would not fit).
class Intake
{
public:
    enum Pool { Heads, Small, Large };

    bool reserve(Pool pool, const std::string &member, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto &reserved = m_reserved[pool];
        size_t &mine = reserved[member];
        if (mine + bytes > (pool == Large ? kBodiesPerMember : kSmallPerMember)) {
            if (mine == 0)
                reserved.erase(member);
            return false;
        }
        mine += bytes;
        return true;
    }
    void unreserve(Pool pool, const std::string &member, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto &reserved = m_reserved[pool];
        auto it = reserved.find(member);
        if (it != reserved.end() && (it->second -= bytes) == 0)
            reserved.erase(it);
    }
    bool grow(Pool pool, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        static constexpr size_t kMax[] = { kHeadsMax, kSmallMax, kBodiesMax };
        if (m_held[pool] + bytes > kMax[pool])
            return false;
        m_held[pool] += bytes;
        return true;
    }
    void shrink(Pool pool, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held[pool] -= bytes;
    }
    // Whether a large body could begin to arrive now.
    bool roomForLarge()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held[Large] + kSmallBody <= kBodiesMax;
    }

private:
    std::mutex m_mutex;
    size_t m_held[3] = { 0, 0, 0 };
    std::unordered_map<std::string, size_t> m_reserved[3]; // by pool (bodies), then member
};

// What one connection holds of the intake, given back once its request is
// served (as its reply begins) or the connection goes. Used by one thread
// at a time: the one that has the connection.
struct IntakeCharge
{
    Intake *intake = nullptr;
    std::string member;
    Intake::Pool reservedIn = Intake::Small;
    size_t reserved = 0;
    size_t held[3] = { 0, 0, 0 };

    IntakeCharge() = default;
    IntakeCharge(const IntakeCharge &) = delete;
    IntakeCharge &operator=(const IntakeCharge &) = delete;
    ~IntakeCharge() { release(); }

    // A body of `bytes` in all, of its member's part: the part of large
    // bodies when it is one, else of small ones.
    bool reserve(const std::string &who, size_t bytes)
    {
        const Intake::Pool pool = bytes > kSmallBody ? Intake::Large : Intake::Small;
        if (reserved > 0 && (who != member || pool != reservedIn))
            unreserve();
        if (bytes <= reserved)
            return true;
        if (!intake->reserve(pool, who, bytes - reserved))
            return false;
        member = who;
        reservedIn = pool;
        reserved = bytes;
        return true;
    }
    // Holds exactly `bytes` of the pool; false (holding what it held) when
    // they do not fit.
    bool hold(Intake::Pool pool, size_t bytes)
    {
        if (bytes > held[pool] && !intake->grow(pool, bytes - held[pool]))
            return false;
        if (bytes < held[pool])
            intake->shrink(pool, held[pool] - bytes);
        held[pool] = bytes;
        return true;
    }
    void unreserve()
    {
        if (reserved > 0)
            intake->unreserve(reservedIn, member, reserved);
        reserved = 0;
    }
    void release()
    {
        if (!intake)
            return;
        unreserve();
        hold(Intake::Heads, 0);
        hold(Intake::Small, 0);
        hold(Intake::Large, 0);
    }
};

// A connection between requests, or with a request still arriving. It holds
// no worker while it waits: the poller reads what the peer sends and hands
// the connection to a worker only once a whole request head (then a whole
// body) is in its buffer.
struct Connection
{
    enum class Wait { Request, Head, Body, Closing };
    Connection(int socket, Intake *intake, std::atomic<int> *open)
        : fd(socket)
        , since(Clock::now())
        , m_open(open)
    {
        charge.intake = intake;
        ++*m_open;
    }
    ~Connection()
    {
        charge.release();
        closeNow();
        --*m_open;
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    void closeNow()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    std::string in; // bytes received and not yet served
    Wait wait = Wait::Request;
    Head head; // the head's lines read so far
    size_t lineStart = 0; // where the head's next line starts in `in`
    size_t seen = 0; // bytes of `in` already looked at
    size_t headEnd = 0; // end of the head in `in`, set once it is whole
    size_t need = 0; // head and body, once the head allowed the body
    Clock::time_point deadline;
    // When the connection began to wait as it does now: opened, idle since
    // its last reply, or its head begun. At the cap of connections the
    // oldest of a standing gives way first (see makeRoom).
    Clock::time_point since;
    // When its request was all there and went to the workers: a write's
    // time counts from here, its wait for a worker included.
    Clock::time_point whole;
    IntakeCharge charge; // of the request's bytes
    // Set once the head has been checked: who sent it (see
    // Router::checkBeforeBody), whose turn and share of the workers it
    // waits for.
    bool checked = false;
    std::string member;
    // A verified member's request has been served on it: between requests
    // it is a member's kept connection, not a stranger's.
    bool keptByMember = false;
    bool unseen = true; // new, not yet taken by the poller

    void nextRequest()
    {
        charge.release();
        wait = Wait::Request;
        head = Head();
        lineStart = seen = headEnd = need = 0;
        checked = false;
        member.clear();
    }

private:
    std::atomic<int> *m_open;
};

namespace {

// Sends what the socket takes; waits at most waitMs each time it is full.
// The poller never waits (a peer that does not read must not stall the other
// connections): a refusal that does not fit at once is dropped with the
// connection.
void sendAll(int fd, const std::string &bytes, int waitMs)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitMs > 0 && waitFor(fd, POLLOUT, waitMs) > 0)
            continue;
        return;
    }
}

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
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
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

constexpr int kPollerWaits = 0;
const std::string kBusyReply = "{\"status\":0,\"message\":\"服务器繁忙，请稍后重试\"}";
constexpr int kWorkerWaitsMs = 1000;

// A reply sent before or instead of the request's handler. The connection
// then only drains what the peer still sends (its body was never read) until
// the peer closes or a short time passes: closing at once with unread bytes
// would reset the connection, and the peer could lose the reply.
void answer(Connection &c, int status, int waitMs, const std::string &json = std::string())
{
    const std::string body = json.empty() ? std::string("{\"status\":0,\"message\":\"请求格式错误\"}") : json;
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status)
        + "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    sendAll(c.fd, reply, waitMs);
    ::shutdown(c.fd, SHUT_WR);
    c.wait = Connection::Wait::Closing;
    c.in.clear();
    c.in.shrink_to_fit();
    c.charge.release();
    c.deadline = Clock::now() + std::chrono::milliseconds(2000);
}

} // namespace

namespace {

// A connection's stream for one request whose bytes are all in its buffer;
// replies go straight to the socket.
class BufferedStream : public httplib::Stream
{
public:
    // The peer may keep the reply waiting at most writeTimeoutMs in all: a
    // peer that reads a little now and then cannot keep the worker, and the
    // service's own time (a large installer's checksum on a busy machine, a
    // list built piece by piece between writes) does not count against it.
    // The request's bytes are let go once they are read (the handler keeps
    // what it needs), so a slow reader holds its reply only; what the body
    // held of the budget is given back as the reply begins, before the peer
    // can see it (and send the next body).
    // `head`, when not empty, is read in place of the first `from` bytes of
    // `bytes` (a head rewritten without copying its body).
    BufferedStream(int fd, std::string head, std::string bytes, size_t from, int writeTimeoutMs, IntakeCharge *charge)
        : m_fd(fd)
        , m_head(std::move(head))
        , m_bytes(std::move(bytes))
        , m_at(from)
        , m_waitLeftUs(qint64(writeTimeoutMs) * 1000)
        , m_charge(charge)
    {
    }

    bool is_readable() const override { return m_headAt < m_head.size() || m_at < m_bytes.size(); }
    bool is_writable() const override
    {
        if (m_waitLeftUs <= 0)
            return false;
        const Clock::time_point start = Clock::now();
        const int rc = waitFor(m_fd, POLLOUT, int((m_waitLeftUs + 999) / 1000));
        m_waitLeftUs -= std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        return rc > 0 && m_waitLeftUs > 0;
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_headAt < m_head.size()) {
            const size_t n = std::min(size, m_head.size() - m_headAt);
            std::memcpy(ptr, m_head.data() + m_headAt, n);
            m_headAt += n;
            return ssize_t(n);
        }
        if (m_at >= m_bytes.size())
            return -1;
        const size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(ptr, m_bytes.data() + m_at, n);
        m_at += n;
        if (m_at >= m_bytes.size()) {
            std::string().swap(m_bytes);
            m_at = 0;
        }
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_charge) {
            m_charge->release();
            m_charge = nullptr;
        }
        for (;;) {
            if (!is_writable())
                return -1;
            // Never blocks: a blocking send would wait for the whole piece,
            // past the deadline.
            const ssize_t n = ::send(m_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { peerName(m_fd, false, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { peerName(m_fd, true, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    std::string m_head;
    size_t m_headAt = 0;
    std::string m_bytes;
    size_t m_at = 0;
    mutable qint64 m_waitLeftUs; // of the peer's time to take the reply
    IntakeCharge *m_charge;
};

// Memory freed by the workers goes back to the system once the service has
// been idle this long (malloc_trim in the poller).
constexpr auto kTrimAfterIdle = std::chrono::milliseconds(1000);

// Inflates a gzip or zlib body piece by piece: once only to measure it
// (nothing kept but one piece), then, when it fits under maxBytes and
// `prepare` (given its size; it may start *out, and says whether there is
// room: 0, else the status of its refusal) agrees, onto the end of *out. A
// body that inflates a thousandfold so costs no more memory than a plain one
// until it is known to fit. 0 when inflated, else the HTTP status of the
// refusal: 400 damaged, 413 too large, or what `prepare` said.
int inflateBody(const char *data, size_t size, size_t maxBytes, std::string *out,
    const std::function<int(size_t total, std::string *out)> &prepare)
{
    bool tooLarge = false;
    auto run = [&](std::string *keep, size_t *total) {
        z_stream z {};
        if (inflateInit2(&z, 15 + 32) != Z_OK)
            return false;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = uInt(size);
        char piece[64 * 1024];
        int rc = Z_OK;
        *total = 0;
        while (rc != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef *>(piece);
            z.avail_out = sizeof piece;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
            const size_t made = sizeof piece - z.avail_out;
            if (*total + made > maxBytes) {
                tooLarge = true;
                break;
            }
            *total += made;
            if (keep)
                keep->append(piece, made);
            if (rc == Z_OK && made == 0 && z.avail_in == 0)
                break; // truncated
        }
        inflateEnd(&z);
        return rc == Z_STREAM_END && !tooLarge;
    };
    size_t total = 0;
    if (!run(nullptr, &total))
        return tooLarge ? 413 : 400;
    out->clear();
    if (const int refused = prepare(total, out))
        return refused;
    out->reserve(out->size() + total);
    return run(out, &total) ? 0 : 400;
}

// The head of a request (its first headEnd bytes) without its "Expect"
// lines: the poller has answered "100 Continue" already where one was due,
// and httplib would send it again. Empty when there is none to drop.
std::string headWithoutExpect(const std::string &request, size_t headEnd)
{
    std::string head;
    bool dropped = false;
    size_t at = 0;
    while (at < headEnd) {
        const size_t eol = std::min(request.find("\r\n", at), headEnd);
        const size_t next = std::min(eol + 2, headEnd);
        const size_t colon = request.find(':', at);
        if (colon < eol && lower(request.substr(at, colon - at)) == "expect")
            dropped = true;
        else
            head.append(request, at, next - at);
        at = next;
    }
    return dropped ? head : std::string();
}

// httplib's accept loop hands each new socket to its task queue: this one
// runs the task (parking the socket with the poller, which takes no time) on
// the accept loop's thread, so sockets reach the poller in the order they
// came and serving makes no thread the system could refuse.
class ParkAtOnce : public httplib::TaskQueue
{
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { }
};

} // namespace

// cpp-httplib's server with our own connection handling. httplib's accept
// loop hands each new socket to process_and_close_socket, which parks it
// with the poller and returns at once. The poller (one thread, poll() over
// every parked connection) reads request heads and bodies; workers run only
// whole requests, so peers that send slowly or not at all hold no worker,
// and the session is checked before a body is read.
//
// Workers are shared fairly: a new head is checked first (route, session:
// the verified member), then the request waits in its member's queue
// (FairQueue, request by request: a worker mostly waits, for the write
// lock, a builder or the peer, which charge what the work cost). A free
// worker goes first to a member with nothing running, then to the members
// in turn while more than m_reserve workers are free: the reserve is kept
// for new heads and owners with nothing running (a caller nobody verified
// among them, all such callers of a kind as one owner), so
// another member always finds a worker whatever one member sends, and a
// member alone has all the others (its CPU work is bounded by the router's
// builders). The worker that checked a head looks for work by the same
// rule right after, so a request is served at once only when it is its
// member's turn anyway.
class HttpServer : public httplib::Server
{
    using MemberQueue = FairQueue<std::unique_ptr<Connection>>;

public:
    explicit HttpServer(const ServerOptions &options, Router &router)
        : m_options(options)
        , m_router(router)
        , m_workerCount(std::max(2, options.workers))
        , m_workerCap(4 * m_workerCount)
        , m_reserve(std::max(1, m_workerCount / 4))
        , m_addedIdle(std::chrono::milliseconds(std::max(1, options.addedWorkerIdleMs)))
        , m_maxConnections(std::max(1, options.maxConnections))
        , m_queue(m_workerCount, m_reserve)
    {
        // Sockets reach the poller in the order they came (see makeRoom).
        new_task_queue = [] { return new ParkAtOnce; };
        set_keep_alive_timeout(std::max(1, options.idleTimeoutMs / 1000));
        set_keep_alive_max_count(100000);
        set_payload_max_length(kPayloadMax);
        // Non-blocking both ends: a full pipe already wakes the poller, and
        // draining it never waits.
        if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
            m_wake[0] = m_wake[1] = -1;
        // Room for every worker there may be: adding one never moves them.
        m_workers.reserve(size_t(m_workerCap));
        try {
            m_poller = makeThread(m_options.makeThread, [this] { pollLoop(); });
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < m_workerCount; ++i)
                m_workers.push_back(makeThread(m_options.makeThread, [this] { workLoop(); }));
        } catch (const std::system_error &) {
            // Refused by the system: those made end, and the start with them.
            shutdownConnections();
            throw;
        }
    }

    ~HttpServer() override
    {
        shutdownConnections();
        // Bound but never served (a start refused after binding): httplib
        // closes its socket only when serving ends.
        const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock != INVALID_SOCKET)
            ::close(sock);
    }

    // Binds 127.0.0.1:port (0: any free one) without listening: the port is
    // this start's while it checks its file, and a connection meanwhile is
    // refused, never taken and then dropped. The port, or -1 with errno set.
    //
    // httplib's own socket would listen at once, and its options add
    // SO_REUSEPORT, with which a second stand-in binds a port this one
    // serves and the system splits the connections between the two. Bound
    // without SO_REUSEADDR, no other socket may bind the port, listening or
    // not. Only where that is refused is SO_REUSEADDR asked for: it passes
    // connections of an earlier start still closing on the port and nothing
    // that listens. listenNow() sets it either way (not before: a socket
    // bound with it that does not listen lets another bind beside it), so
    // the next start passes this one's closing connections.
    int bindQuietly(int port)
    {
        const socket_t sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sock == INVALID_SOCKET)
            return -1;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto bindTo = [&] { return ::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0; };
        const int yes = 1;
        bool bound = bindTo();
        if (!bound && errno == EADDRINUSE && ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0)
            bound = bindTo();
        socklen_t length = sizeof address;
        if (!bound || ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            const int error = errno;
            ::close(sock);
            errno = error;
            return -1;
        }
        svr_sock_ = sock;
        return ntohs(address.sin_port);
    }

    // Listens on the port bindQuietly() bound, with room for a burst of new
    // connections (a short queue has them wait for SYN retries, a second
    // or more each). False with errno set: another socket took the port
    // meanwhile (EADDRINUSE), which only one bound with SO_REUSEADDR can.
    bool listenNow()
    {
        if (svr_sock_ == INVALID_SOCKET) {
            errno = EBADF;
            return false;
        }
        const int yes = 1;
        return ::setsockopt(svr_sock_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0
            && ::listen(svr_sock_, SOMAXCONN) == 0;
    }

    // Runs on the poller once the service has gone idle after serving, just
    // before freed memory goes back to the system. Set before serving.
    void setOnIdle(std::function<void()> onIdle) { m_onIdle = std::move(onIdle); }

    int workerCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_workers.size());
    }

    // Workers neither checking a head nor serving a request: what
    // growForIdle counts as free.
    int freeWorkerCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_workers.size()) - m_serving;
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
        // Stopping, the workers neither grow nor end idle: each ends here.
        std::vector<std::thread> workers;
        std::thread ended;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
            ended.swap(m_ended);
        }
        for (std::thread &t : workers)
            t.join();
        if (ended.joinable())
            ended.join();
        m_fresh.clear();
        m_queue.clear();
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        // Past the cap the poller closes idle connections in their place.
        if (m_open >= m_maxConnections + kConnectionsAhead) {
            ::close(sock);
            return true;
        }
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_unseen;
        park(std::make_unique<Connection>(sock, &m_intake, &m_open));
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
        if (c->wait == Connection::Wait::Request && c->in.empty()) {
            c->since = Clock::now();
            c->deadline = c->since + std::chrono::milliseconds(m_options.idleTimeoutMs);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            m_incoming.push_back(std::move(c));
        }
        wake();
    }

    // To the workers: a new head to check, or a checked request to its
    // member's queue. `wake`: false from a worker that looks for work next
    // itself.
    void hand(std::unique_ptr<Connection> c, bool wake = true)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            if (!c->checked) {
                m_fresh.push_back(std::move(c));
            } else {
                const std::string member = c->member;
                m_queue.push(member, std::move(c));
                growForIdle();
            }
        }
        if (wake)
            m_ready.notify_one();
    }

    // The requests the poller found whole this round, to the workers.
    void handWhole()
    {
        if (m_whole.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_stopping) {
                for (auto &c : m_whole) {
                    if (!c->checked) {
                        m_fresh.push_back(std::move(c));
                    } else {
                        const std::string member = c->member;
                        m_queue.push(member, std::move(c));
                    }
                }
                growForIdle();
            }
        }
        for (size_t i = 0; i < m_whole.size(); ++i)
            m_ready.notify_one();
        m_whole.clear();
    }

    // Under m_mutex. Owners with nothing running never wait for a worker:
    // while more of them wait than workers are free, a worker is added (up
    // to four times the workers asked for; each ends once idle, workLoop).
    // Beside 100 members keeping one request each, every worker waited for
    // the write lock or a builder, and a login or a forged session's read
    // waited seconds for a worker behind the members' requests; now only
    // the lock's and the builders' turns hold them. A worker the system
    // refuses is not added (nor its slot): the service serves on with those
    // it has, says so once, and asks again when one is next wanted.
    void growForIdle()
    {
        if (int(m_workers.size()) >= m_workerCap)
            return;
        const int free = int(m_workers.size()) - m_serving;
        for (int more = m_queue.idleWaiting() - free; more > 0 && int(m_workers.size()) < m_workerCap; --more) {
            try {
                m_workers.push_back(makeThread(m_options.makeThread, [this] { workLoop(); }));
            } catch (const std::system_error &e) {
                if (!m_refusalSaid) {
                    m_refusalSaid = true;
                    qWarning("tessaloom-standin: the system refused another worker thread (%s); serving on with "
                             "the %d workers it has, so under load requests wait longer for one. Raise this "
                             "user's limit of processes (ulimit -u) to let them grow to %d",
                        e.code().message().c_str(), int(m_workers.size()), m_workerCap);
                }
                return;
            }
            m_queue.addSlot();
        }
    }

    // Under m_mutex (`lock`): waits for work and takes it; false when this
    // worker ends, the server stopping or the worker not needed: a worker
    // past ServerOptions::workers (added under load) ends once it has been
    // idle its time and another worker is free, so a new head still finds
    // one at once.
    bool awaitWork(
        std::unique_lock<std::mutex> &lock, std::unique_ptr<Connection> *c, bool *run, MemberQueue::Turn *turn)
    {
        Clock::time_point idleUntil = Clock::now() + m_addedIdle;
        for (;;) {
            if (m_stopping)
                return false;
            if (pick(c, run, turn))
                return true;
            if (int(m_workers.size()) <= m_workerCount) {
                m_ready.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (now >= idleUntil) {
                if (int(m_workers.size()) - m_serving >= 2) {
                    endIdleWorker(lock);
                    return false;
                }
                idleUntil = now + m_addedIdle;
            }
            m_ready.wait_until(lock, idleUntil);
        }
    }

    // Under m_mutex (`lock`, released here): the calling worker leaves the
    // pool with its slot. A thread cannot join itself: the next worker to
    // end joins it, or the stop does.
    void endIdleWorker(std::unique_lock<std::mutex> &lock)
    {
        const auto self = std::find_if(m_workers.begin(), m_workers.end(),
            [](const std::thread &t) { return t.get_id() == std::this_thread::get_id(); });
        std::thread previous;
        previous.swap(m_ended);
        m_ended.swap(*self);
        m_workers.erase(self);
        m_queue.removeSlot();
        lock.unlock();
        if (previous.joinable())
            previous.join();
    }

    // Under m_mutex: the next work a worker may take. Checks of new heads
    // first (they are short), then a request by the members' turns (the
    // workers checking heads count as busy; the asking worker is free).
    bool pick(std::unique_ptr<Connection> *c, bool *run, MemberQueue::Turn *turn)
    {
        if (!m_fresh.empty()) {
            *c = std::move(m_fresh.front());
            m_fresh.pop_front();
            *run = false;
            return true;
        }
        if (!m_queue.take(c, turn, m_checking))
            return false;
        *run = true;
        return true;
    }

    // The bytes a connection waiting for its head or body holds now, within
    // the intake: the head beyond its first bytes, the body as it arrived;
    // false when they do not fit (the request is then told the service is
    // busy). The few bytes of a body that came with its head are not
    // counted: the request is whole and waits only for a worker.
    bool holdWhatArrived(Connection &c)
    {
        const size_t head = c.wait == Connection::Wait::Body ? c.headEnd : c.in.size();
        const size_t body = c.wait == Connection::Wait::Body ? c.in.size() - c.headEnd : 0;
        const bool large = c.head.contentLength > kSmallBody;
        return c.charge.hold(Intake::Heads, head > kHeldFree ? head - kHeldFree : 0)
            && c.charge.hold(Intake::Small, large ? 0 : body) && c.charge.hold(Intake::Large, large ? body : 0);
    }

    // What the buffer holds now decides: keep waiting, refuse, or hand over
    // (to m_whole, which the poller hands to the workers once the round has
    // made room). Returns false when the connection left the poller.
    bool advance(std::unique_ptr<Connection> &c)
    {
        if (c->wait == Connection::Wait::Closing) {
            c->in.clear();
            return true;
        }
        if (c->wait == Connection::Wait::Request && !c->in.empty()) {
            c->wait = Connection::Wait::Head;
            c->since = Clock::now();
            c->deadline = c->since + std::chrono::milliseconds(m_options.requestTimeoutMs);
        }
        if (c->wait == Connection::Wait::Head) {
            // Leading blank lines between requests are allowed.
            if (c->lineStart == 0) {
                size_t blank = 0;
                while (c->in.compare(blank, 2, "\r\n") == 0)
                    blank += 2;
                if (blank > 0) {
                    c->in.erase(0, blank);
                    c->seen = 0;
                }
            }
            // Each line is judged when its CRLF arrives.
            for (;;) {
                const size_t eol = c->in.find("\r\n", std::max(c->lineStart, c->seen > 0 ? c->seen - 1 : 0));
                if (eol == std::string::npos)
                    break;
                const std::string line = c->in.substr(c->lineStart, eol - c->lineStart);
                c->lineStart = c->seen = eol + 2;
                if (c->lineStart > kHeadersMax) {
                    answer(*c, 431, kPollerWaits);
                    return true;
                }
                if (const int status = line.empty() ? c->head.finish() : c->head.addLine(line)) {
                    answer(*c, status, kPollerWaits);
                    return true;
                }
                if (line.empty()) {
                    c->headEnd = c->lineStart;
                    c->charge.hold(Intake::Heads, 0);
                    c->whole = Clock::now();
                    m_whole.push_back(std::move(c));
                    return false;
                }
            }
            // The unfinished line: a NUL, or a CR or LF that is not a line
            // end, is refused as soon as it is seen.
            for (size_t i = std::max(c->lineStart, c->seen > 0 ? c->seen - 1 : 0); i < c->in.size(); ++i) {
                const char ch = c->in[i];
                if (ch == '\0' || ch == '\n' || (ch == '\r' && i + 1 < c->in.size())) {
                    answer(*c, 400, kPollerWaits);
                    return true;
                }
            }
            c->seen = c->in.size();
            if (c->in.size() > kHeadersMax)
                answer(*c, 431, kPollerWaits);
            else if (!holdWhatArrived(*c))
                answer(*c, 503, kPollerWaits, kBusyReply);
            return true;
        }
        if (c->wait == Connection::Wait::Body && c->in.size() >= c->need) {
            c->whole = Clock::now();
            m_whole.push_back(std::move(c));
            return false;
        }
        if (c->wait == Connection::Wait::Body && !holdWhatArrived(*c))
            answer(*c, 503, kPollerWaits, kBusyReply);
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
            bool newcomers = false;
            for (auto &c : arrived) {
                if (c->unseen) {
                    c->unseen = false;
                    --m_unseen;
                    newcomers = true;
                }
                if (advance(c))
                    parked.push_back(std::move(c));
            }
            handWhole();

            fds.clear();
            fds.push_back(pollfd { m_wake[0], POLLIN, 0 });
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(500);
            for (const auto &c : parked) {
                fds.push_back(pollfd { c->fd, POLLIN, 0 });
                next = std::min(next, c->deadline);
            }
            // New connections past the cap: room is made as soon as this
            // round's bytes are in.
            if (newcomers && m_open - m_unseen > m_maxConnections)
                next = Clock::now();
            const int rc = ::poll(fds.data(), fds.size(), std::max(1, msUntil(next)));
            if (rc < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                char drain[256];
                while (::read(m_wake[0], drain, sizeof drain) == sizeof drain) { }
            }
            const Clock::time_point now = Clock::now();
            trimWhenIdle(now);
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
                        c.reset();
                        m_tookSinceTrim = true;
                        m_lastTook = now;
                        continue;
                    }
                    if (n > 0) {
                        c->in.append(buffer, size_t(n));
                        m_tookSinceTrim = true;
                        m_lastTook = now;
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
                        answer(*c, 408, kPollerWaits);
                        continue;
                    }
                    ::shutdown(c->fd, SHUT_RDWR);
                    c.reset();
                    m_tookSinceTrim = true;
                    m_lastTook = now;
                }
            }
            parked.erase(std::remove(parked.begin(), parked.end(), nullptr), parked.end());
            // Room first: a new connection at the cap is served after the
            // one it displaces has gone.
            if (m_open - m_unseen > m_maxConnections)
                makeRoom(parked);
            handWhole();
        }
        parked.clear();
        m_whole.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_incoming.clear();
    }

    // Where a parked connection stands at the cap of connections: those of
    // a lower standing give way first. A verified member's request
    // arriving is never cut off (-1).
    static int standing(const Connection &c)
    {
        // Only waiting to close: done anyway.
        if (c.wait == Connection::Wait::Closing)
            return 0;
        // What no verified member holds: a head not arrived whole (but the
        // next one of a member's kept connection), a public request's body.
        if (c.wait == Connection::Wait::Head)
            return c.keptByMember ? 2 : 1;
        if (c.wait == Connection::Wait::Body)
            return verifiedMember(c.member) ? -1 : 1;
        // Idle: between requests, or new and silent so far. New ones are
        // the last to go among these, so idle connections never keep a
        // new one out.
        return 2;
    }

    // Past the cap of connections, as many as are over are closed, the
    // lowest standing first and, within one, the one waiting longest as it
    // does: half-sent heads (the oldest first) before a member's kept
    // connection, and a new connection only when nothing else may go. Run
    // once a round's bytes are read, so a head sent before a new
    // connection came is judged as a head.
    void makeRoom(std::vector<std::unique_ptr<Connection>> &parked)
    {
        // Connections the poller has not taken yet are not counted: their
        // peers' bytes, and the bytes of those before them, are read first.
        const int excess = m_open - m_unseen - m_maxConnections; // workers may close some meanwhile
        if (excess <= 0)
            return;
        std::vector<std::pair<int, size_t>> room; // standing, index
        for (size_t i = 0; i < parked.size(); ++i) {
            const int s = standing(*parked[i]);
            if (s >= 0)
                room.emplace_back(s, i);
        }
        const size_t over = std::min(room.size(), size_t(excess));
        std::nth_element(room.begin(), room.begin() + long(over), room.end(),
            [&parked](const std::pair<int, size_t> &a, const std::pair<int, size_t> &b) {
                if (a.first != b.first)
                    return a.first < b.first;
                if (parked[a.second]->since != parked[b.second]->since)
                    return parked[a.second]->since < parked[b.second]->since;
                return a.second < b.second;
            });
        for (size_t k = 0; k < over; ++k) {
            ::shutdown(parked[room[k].second]->fd, SHUT_RDWR);
            parked[room[k].second].reset();
        }
        parked.erase(std::remove(parked.begin(), parked.end(), nullptr), parked.end());
    }

    // After a burst (many replies built, large bodies read, many peers
    // gone) the freed memory stays with the allocator; once no worker has
    // served anything and no peer sent or left for a while, it goes back to
    // the system.
    void trimWhenIdle(Clock::time_point now)
    {
        if (m_tookSinceTrim && now - m_lastTook < kTrimAfterIdle)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_serving > 0 || (!m_servedSinceTrim && !m_tookSinceTrim)
                || (m_servedSinceTrim && now - m_lastServed < kTrimAfterIdle))
                return;
            m_servedSinceTrim = false;
        }
        m_tookSinceTrim = false;
        if (m_onIdle)
            m_onIdle();
        ::malloc_trim(0);
    }

    void workLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            std::unique_ptr<Connection> c;
            bool run = false;
            MemberQueue::Turn turn;
            if (!awaitWork(lock, &c, &run, &turn))
                return;
            ++m_serving;
            if (!run)
                ++m_checking;
            lock.unlock();
            if (run)
                serve(std::move(c));
            else
                check(std::move(c));
            lock.lock();
            --m_serving;
            if (run)
                m_queue.done(turn);
            else
                --m_checking;
            m_servedSinceTrim = true;
            m_lastServed = Clock::now();
            // No other worker is woken: the end of a request frees only this
            // one, which looks for work before it sleeps (waking every idle
            // worker per request cost more than the requests).
        }
    }

    // A new head: its route and session are checked before its body is
    // read; the request then waits for its body, or for its member's turn.
    void check(std::unique_ptr<Connection> c)
    {
        const Head &head = c->head;
        const std::string path = head.target.substr(0, head.target.find('?'));
        auto header = [&head](const char *name) {
            return QString::fromUtf8(head.value(lower(name).c_str()).c_str()).trimmed();
        };
        int status = 200;
        QString member;
        c->need = c->headEnd + head.contentLength;
        const bool bodyHeld = c->in.size() >= c->need;
        const QJsonObject refusal = m_router.checkBeforeBody(QString::fromStdString(head.method),
            QString::fromStdString(path), header, qint64(head.contentLength), &status, bodyHeld, &member);
        if (!refusal.isEmpty()) {
            answer(*c, status, kWorkerWaitsMs, QJsonDocument(refusal).toJson(QJsonDocument::Compact).toStdString());
            park(std::move(c));
            return;
        }
        c->member = member.toStdString();
        c->checked = true;
        if (c->member.empty() && head.contentLength > kPublicBody) {
            answer(*c, 413, kWorkerWaitsMs);
            park(std::move(c));
            return;
        }
        if (!bodyHeld) {
            // A body still to come is held only within its member's part
            // (and, as it arrives, the intake); past it the caller is told
            // at once to try again later.
            const bool large = head.contentLength > kSmallBody;
            if ((!c->member.empty() && !c->charge.reserve(c->member, head.contentLength))
                || (large && !m_intake.roomForLarge())) {
                answer(*c, 503, kWorkerWaitsMs, kBusyReply);
                park(std::move(c));
                return;
            }
            // Room for the whole body at once, now that the caller may send it.
            c->in.reserve(c->need);
            if (lower(head.value("expect")) == "100-continue")
                sendAll(c->fd, "HTTP/1.1 100 Continue\r\n\r\n", kWorkerWaitsMs);
            c->wait = Connection::Wait::Body;
            park(std::move(c));
            return;
        }
        // To its member's queue; this worker, free next, takes whatever
        // the turns give it.
        hand(std::move(c), false);
    }

    void serve(std::unique_ptr<Connection> c)
    {
        const Head &head = c->head;
        std::string request;
        if (c->in.size() == c->need) {
            request.swap(c->in);
        } else {
            // What follows (a pipelined request) gets a buffer of its size.
            request.swap(c->in);
            c->in.assign(request, c->need, std::string::npos);
            request.resize(c->need);
        }
        std::string rewritten;
        size_t from = 0;
        if (!head.encoding.empty() && head.encoding != "identity") {
            // Inflated here, in pieces, under the same cap as a plain body
            // and within the intake; httplib then sees a plain request.
            std::string inflated;
            const int status = inflateBody(request.data() + c->headEnd, request.size() - c->headEnd, kPayloadMax,
                &inflated, [&](size_t total, std::string *out) {
                    if (c->member.empty() && total > kPublicBody)
                        return 413;
                    // Held while both are: the charge grows to the larger.
                    if (total > kSmallBody) {
                        if (!c->member.empty() && total > c->charge.reserved && !c->charge.reserve(c->member, total))
                            return 503;
                        if (total > c->charge.held[Intake::Large] && !c->charge.hold(Intake::Large, total))
                            return 503;
                    }
                    *out = head.method + " " + head.target + " " + head.version + "\r\n";
                    for (const auto &h : head.headers)
                        if (h.first != "content-length" && h.first != "content-encoding" && h.first != "expect")
                            *out += h.first + ": " + h.second + "\r\n";
                    *out += "Content-Length: " + std::to_string(total) + "\r\n\r\n";
                    return 0;
                });
            if (status != 0) {
                answer(*c, status, kWorkerWaitsMs, status == 503 ? kBusyReply : std::string());
                park(std::move(c));
                return;
            }
            request.swap(inflated);
        } else {
            rewritten = headWithoutExpect(request, c->headEnd);
            if (!rewritten.empty())
                from = c->headEnd;
        }
        Router::setServingPeer(c->fd, QString::fromStdString(c->member), c->whole);
        BufferedStream stream(
            c->fd, std::move(rewritten), std::move(request), from, m_options.writeTimeoutMs, &c->charge);
        bool closed = false;
        const bool ok = process_request(stream, false, closed, nullptr);
        Router::setServingPeer(-1, QString());
        if (!ok || closed) {
            ::shutdown(c->fd, SHUT_RDWR);
            return;
        }
        if (verifiedMember(c->member))
            c->keptByMember = true;
        c->nextRequest();
        park(std::move(c));
    }

    const ServerOptions m_options;
    Router &m_router;
    const int m_workerCount;
    const int m_workerCap; // the workers may grow to this many (growForIdle)
    const int m_reserve; // workers kept for new heads and members with nothing running
    const Clock::duration m_addedIdle; // a worker past m_workerCount idle this long ends
    const int m_maxConnections;
    Intake m_intake;
    std::atomic<int> m_open { 0 }; // connections
    std::atomic<int> m_unseen { 0 }; // of them, new ones the poller has not taken yet
    std::vector<std::unique_ptr<Connection>> m_whole; // the poller's: requests whole this round
    int m_wake[2] = { -1, -1 };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Connection>> m_incoming; // for the poller
    std::deque<std::unique_ptr<Connection>> m_fresh; // heads to check
    MemberQueue m_queue; // checked requests by member
    std::thread m_poller;
    std::vector<std::thread> m_workers; // under m_mutex once serving
    std::thread m_ended; // the last worker that ended idle, to be joined
    bool m_refusalSaid = false; // a worker refused by the system was said
    int m_serving = 0; // workers with a connection (under m_mutex)
    int m_checking = 0; // of them, those checking a new head
    bool m_servedSinceTrim = false;
    Clock::time_point m_lastServed;
    bool m_tookSinceTrim = false; // the poller's own
    Clock::time_point m_lastTook;
    std::function<void()> m_onIdle;
};

namespace {

// Why 127.0.0.1:port cannot be listened on, what was left and what to do.
QString portRefusal(int port, int error, const QString &left)
{
    return QStringLiteral("cannot listen on 127.0.0.1:%1: %2; %3. Choose another port with --port N (--port 0: any "
                          "free one; scripts/run.sh takes it from TESS_STANDIN_PORT=N), or stop what serves that one")
        .arg(port)
        .arg(error == EADDRINUSE ? QStringLiteral("another stand-in or another program already serves that port")
                : error != 0     ? QString::fromLocal8Bit(std::strerror(error))
                                 : QStringLiteral("it cannot be bound"),
            left);
}

} // namespace

StandinServer::StandinServer(const QString &dbPath, const ServerOptions &options, int port)
{
    // Every waiting connection is a file descriptor: with the usual soft
    // limit of 1024, a few hundred idle peers would keep new users from
    // connecting at all.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < std::min<rlim_t>(files.rlim_max, 65536)) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        m_router = std::make_unique<Router>(m_db, options.loginWindowMs, options.loginFailures, options.makeThread);
        m_router->setQueryTimeLimit(options.queryTimeoutMs);
        m_http = std::make_unique<HttpServer>(options, *m_router);
    } catch (const std::system_error &e) {
        const int workers = std::max(2, options.workers);
        throw std::runtime_error(
            QStringLiteral("cannot start: the system refused a thread (%1); of its threads (%2 reply builders, one "
                           "poller and %3 workers) those made have ended: nothing was started and the database "
                           "was not opened. Raise this user's limit of processes (ulimit -u) or start with fewer "
                           "--workers")
                .arg(QString::fromStdString(e.code().message()))
                .arg(Router::readBuilders())
                .arg(workers)
                .toStdString());
    }
    if (port >= 0 && bindSocket(port) < 0) {
        const int error = errno;
        struct stat there = {};
        throw std::runtime_error(portRefusal(port, error,
            dbPath != QLatin1String(":memory:") && ::lstat(QFile::encodeName(dbPath).constData(), &there) == 0
                ? QStringLiteral("nothing was started and %1 is left as it was").arg(dbPath)
                : QStringLiteral("nothing was started or made"))
                                     .toStdString());
    }
    const QList<Module> modules = allModules();
    try {
        m_db.open(dbPath, std::max(m_port, 0), [&](Db &db) { migrate(db, modules, &m_madeAgain); });
    } catch (const StrangeSchemaError &e) {
        // Not a step of this version that failed: objects it never made.
        throw DbError(QStringLiteral("%1 is not served: %2; it is left as it was. %3")
                          .arg(dbPath, QString::fromStdString(e.what()), e.hint())
                          .toStdString());
    } catch (const MoveOverError &e) {
        throw DbError(QStringLiteral("%1 cannot be moved over to this version: %2; it is left as it was. A file whose "
                                     "tables only share their names with this service's is not its database: name a "
                                     "database file of this service, or a path where nothing is yet")
                          .arg(dbPath, QString::fromStdString(e.what()))
                          .toStdString());
    }
    for (const Module &m : modules) {
        if (m.routes)
            m.routes(*m_router);
    }
    m_http->setOnIdle([this] { m_db.releaseIdleMemory(); });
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
    if (m_port > 0)
        return m_port;
    bindSocket(port);
    if (m_port > 0)
        m_db.setServingPort(m_port);
    return m_port;
}

int StandinServer::bindSocket(int port)
{
    errno = 0;
    m_port = m_http->bindQuietly(port);
    return m_port;
}

void StandinServer::listen()
{
    if (m_listening)
        return;
    errno = 0;
    if (m_port < 0 || !m_http->listenNow())
        throw std::runtime_error(
            portRefusal(std::max(m_port, 0), errno, QStringLiteral("nothing was served")).toStdString());
    m_listening = true;
}

bool StandinServer::serve()
{
    listen();
    // Mounted as serving begins: a route added after construction (a
    // test's own) is served as well.
    m_router->mount(*m_http);
    return m_http->listen_after_bind();
}

int StandinServer::start(int port)
{
    if (bind(port) < 0)
        return -1;
    try {
        listen();
    } catch (const std::runtime_error &) {
        return -1;
    }
    m_thread = std::thread([this] { serve(); });
    // Clients may connect once it listens; wait until the accept loop runs
    // so that stop() cannot race with its start.
    for (int i = 0; i < 5000 && !m_http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void StandinServer::stopServing()
{
    // What runs ends now, not when its statements would have.
    m_db.stopQueries();
    if (m_http)
        m_http->stop();
}

int StandinServer::workerCount() const
{
    return m_http ? m_http->workerCount() : 0;
}

int StandinServer::freeWorkerCount() const
{
    return m_http ? m_http->freeWorkerCount() : 0;
}

bool StandinServer::isServing() const
{
    return m_http && m_http->is_running();
}

void StandinServer::stop()
{
    stopServing();
    if (m_thread.joinable())
        m_thread.join();
    if (m_http)
        m_http->shutdownConnections();
}

} // namespace standin
