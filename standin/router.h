#pragma once

// Routes of the stand-in. A route is a path plus a handler that gets the
// parsed body and the caller's session and returns the reply object. The
// router does the rest for every route alike: the session check, a database
// connection of the request's own, the write lock around writes, replay of a
// repeated "X-Request-Id", and errors turned into a refusal the client can
// show.
//
// Refusals travel as HTTP 200 with "status" 0: the client treats any other
// HTTP status as a network error. A handler refuses by returning refuse(...)
// or by throwing Refusal (input.h), which is what the input-bound helpers do.
//
// Concurrency: requests run side by side, each on its own connection.
// Effect::ReadOnly routes read one snapshot and never wait for a writer.
// Other routes run their handler under the one write lock: keep slow work
// (password hashing, anything that takes milliseconds) out of it by giving
// the route a slow step (see post()).

#include "db.h"
#include "fairqueue.h"
#include "input.h"
#include "security.h"
#include "threadmaker.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class StandinRouterTestAccess;

namespace standin {

// The logged-in caller, taken from the "username" and "password" headers.
// The factory of every request is belongId: never a factory id of the body.
struct Session
{
    QString userId; // the account's _id
    QString belongId; // the account's factory
    QString openid; // the person behind the account
    QString tokenHash;
};

struct Call
{
    Db &db;
    QJsonObject body;
    Session session; // empty on public routes
    QString path;
    std::function<QString(const char *)> header;
    // What the route's slow step found, for its handler.
    QVariantMap prepared;
    QString pathTail; // GET routes: the part of the path after the prefix
    QStringList pathParts; // PUT routes: the two segments after the prefix, decoded
    // A list route's handler (Router::postList) answers ok(QJsonArray()) and
    // leaves here how to read its list in pieces: each call appends the next
    // items' JSON text to *out (objects or values separated by commas, as
    // QJsonDocument's compact form writes them) and returns how many it
    // wrote, 0 once the list is done, on the handler's snapshot.
    std::function<int(Db &, std::string *out)> nextItems = {};
    // Set by a handler whose reply's "data" is not a list: its pieces, one
    // after another without commas, write the text of "data" whole.
    bool itemsAreData = false;
};

// Call::nextItems of a list whose pieces are built as JSON values.
std::function<int(Db &, std::string *)> jsonItems(std::function<QJsonArray(Db &)> next);

using Handler = std::function<QJsonObject(Call &)>;

// A public GET that answers with a body of its own rather than the reply
// envelope (the update feed, the installer file): no session, no database.
struct RawReply
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QString filePath; // when set, this file is sent instead of body
    QList<QPair<QByteArray, QByteArray>> headers;
};
using RawHandler = std::function<RawReply(const std::function<QString(const char *)> &header)>;

// The object store's GET and PUT of "/<key>.png" (key: letters, digits, - and
// _): no session and no reply envelope; the handler checks the request's
// signature itself. A PUT runs under the write lock.
using ObjectHandler = std::function<RawReply(
    Db &db, const QString &key, const std::function<QString(const char *)> &header, const QByteArray &body)>;
// Whether a PUT of this key with these headers may send its body at all.
using ObjectCheck = std::function<bool(const QString &key, const std::function<QString(const char *)> &header)>;

enum class Access {
    Session, // the default: "username" + "password" must name a live session
    Public, // the login only
};

enum class Effect {
    Writes, // the default: runs under the write lock, replayed by "X-Request-Id"
    // Only reads: one snapshot, no lock, no replay (a repeated read is simply
    // answered again). A write attempted in such a route fails loudly.
    ReadOnly,
};

// Reply envelopes.
QJsonObject ok(const QJsonValue &data = QJsonValue(), const QJsonObject &extra = QJsonObject());
QJsonObject refuse(const QString &message);

// Reading body values the way clients send them: numbers sometimes as text.
qint64 intArg(const QJsonObject &body, const QString &key, qint64 fallback);
QString textArg(const QJsonObject &body, const QString &key);

class Router
{
public:
    // Throws std::system_error when the system refuses a builder thread
    // (those made are ended first).
    explicit Router(DbPool &pool, qint64 loginWindowMs = 60000, int loginFailures = 5,
        const ThreadMaker &makeThread = ThreadMaker())
        : m_pool(pool)
        , m_loginLimiter(loginWindowMs, loginFailures)
        , m_readGate(readBuilders(), makeThread)
    {
    }

    void post(const QString &path, Handler handler, Access access = Access::Session, Effect effect = Effect::Writes);
    // A writing route with a slow step: `slow` runs first, on a read-only
    // snapshot and outside the write lock (password hashing belongs here); it
    // refuses by returning a reply or throwing Refusal, else returns an empty
    // object and leaves what it found in call.prepared. `handler` then runs
    // under the write lock and must check that what `slow` read still holds.
    void post(const QString &path, Handler slow, Handler handler, Access access = Access::Session);
    // A writing route whose body is a JSON array rather than an object (a
    // batch of records): the handler finds the array as call.body["records"].
    // Such a route refuses an object body, and every other route an array.
    void postArray(const QString &path, Handler handler);
    // A reading route whose reply is a list too long to build at once (the
    // print list of an order is never paged): the handler checks the request
    // and leaves Call::nextItems; over HTTP the reply is built and sent piece
    // by piece (chunked, the same text), each piece on a builder in turn with
    // other callers, all of it from one snapshot.
    void postList(const QString &path, Handler handler, Access access = Access::Session);

    // GET of prefix + one more path segment (such as "/messages/<userId>");
    // the query items arrive as the body's text values, the segment as
    // Call::pathTail. The prefix is a fixed path of letters and "/".
    void get(const QString &prefix, Handler handler, Access access = Access::Session);

    // PUT of prefix + two more path segments (such as
    // "/messages/<userId>/<recordId>"), a writing route without a body; the
    // segments arrive decoded as Call::pathParts, the query items as the
    // body's text values. Its handler answers a plain document (no
    // envelope, no numeric "status") when it is done, and refuse(...) when
    // it is not, which undoes what it wrote.
    void put(const QString &prefix, Handler handler);

    // A public GET on exactly this path.
    void getPublic(const QString &path, RawHandler handler);

    // The picture objects, keyed "<key>.png" at the root of the server;
    // `putAllowed` is asked once a PUT's head is in, before its body.
    void objectStore(ObjectHandler get, ObjectHandler put, ObjectCheck putAllowed = ObjectCheck());

    // Serves the registered routes on the server.
    void mount(httplib::Server &server);

    // Runs a function on a connection under the write lock (for tests and
    // start-up work while the server runs).
    template <typename F> auto withDb(F &&f)
    {
        DbPool::Lease lease = m_pool.acquire();
        std::lock_guard<WriteLock> lock(m_pool.writeLock());
        return f(lease.db());
    }

    // How long a request may take from when its work begins (a write's wait
    // for the write lock included) before its statements are ended and it is
    // refused, in milliseconds; 0: no limit. A read also ends once its client
    // has gone, and every request once the pool stops (DbPool::stopQueries).
    void setQueryTimeLimit(int ms) { m_queryLimitMs = ms; }
    static constexpr int kQueryTimeLimitMs = 30000;

    LoginLimiter &loginLimiter() { return m_loginLimiter; }
    // Writes waiting for the write lock now (tests that hold it wait for
    // their write to reach it).
    int writesWaiting() { return m_pool.writeLock().waiting(); }

    // Asked once a request's head has arrived, before its body is read: a
    // request to an unknown path or method, a session route without a live
    // session, a picture upload whose signature does not hold and a GET with
    // a body are answered at once (the reply, with its HTTP status in
    // *httpStatus), so a stranger never makes the service read, hold or
    // inflate a body. An empty object lets the body follow.
    // bodyHeld: the whole body is in already (a small request arrives with
    // its head), so there is nothing to protect by refusing a session that
    // does not hold first; the request's own run refuses it.
    // *member (when given) receives who sent the request, verified: the
    // member of a live session, "#store" for a signed picture upload,
    // "#unchecked" for a session that does not hold (its body in already),
    // empty for public routes. The server keys its
    // queues and memory by it, never by a name the request only claims.
    QJsonObject checkBeforeBody(const QString &method, const QString &path,
        const std::function<QString(const char *)> &header, qint64 bodyBytes, int *httpStatus, bool bodyHeld = false,
        QString *member = nullptr);

    // The connection the calling thread serves and the member checked for
    // it (checkBeforeBody), set by the server before it runs a request: a
    // reply whose peer has gone is not built, and replies wait in turn by
    // that member. `whole`: when the request was all there (a write's time
    // counts from then, its wait for a worker included; none: from its start).
    static void setServingPeer(int fd, const QString &member = QString(),
        std::chrono::steady_clock::time_point whole = std::chrono::steady_clock::time_point());

    // Answer for one request; public for tests that bypass HTTP. *text
    // (when given) receives the reply's text, written within the request's
    // time: a read whose reply, its text included, is not built by then is
    // refused as one whose statements were. A list route (postList) asked
    // for its text answers its envelope alone: its items are in the text.
    QJsonObject dispatch(const QString &path, const QByteArray &body,
        const std::function<QString(const char *)> &header, const QString &pathTail = QString(),
        const QStringList &pathParts = QStringList(), std::string *text = nullptr);

    // Keys of the routes that need a session ("/admin/x", "GET /messages/").
    QStringList sessionRoutes() const;

    static constexpr int kSessionDays = 7;
    // Replies of reading routes built at once: what the machine runs at
    // once, and one more that only a member with nothing being built may
    // take (see ReadGate).
    static int readBuilders();
    static constexpr int kReplaySeconds = 600;
    // The statements of the replay row, shared with the bench's floor so
    // that it runs what a save runs: the earlier reply under an id (user,
    // path, id, oldest creation kept), the bounded purge of old ones (the
    // creation they end at), and the row kept (user, path, id, reply, body
    // hash, creation).
    static const char *const kReplayLookSql;
    static const char *const kReplayPurgeSql;
    static const char *const kReplayKeepSql;
    // Sessions found live are taken as live this long for the server's
    // queues (sessionHolds), at most this many at once.
    static constexpr qint64 kLiveSessionMs = 10000;
    static constexpr int kLiveSessionsKept = 4096;

private:
    friend class ::StandinRouterTestAccess;

    struct Route
    {
        Handler slow;
        Handler handler;
        Access access;
        Effect effect;
        bool takesArray = false;
        bool list = false; // postList
        // put(): a success is a plain document without a numeric "status";
        // only a refusal carries one.
        bool plain = false;
    };

    // Replies of reading routes (what the handler reads, the reply's JSON
    // and its text) are built by a few threads of their own: a reply being
    // built costs several times its size, and many peers asking for a large
    // list at once would cost that many times over, and open a connection
    // each. Building on the connection's own thread would also leave each of
    // a hundred threads' allocator arenas holding what its last reply cost;
    // the builders' arenas are the only ones that do. Writes are one at a
    // time anyway; a reply being sent holds no builder.
    //
    // As many builders as the machine runs at once, plus one. Fair: work is
    // queued per owner (the caller's member id) in a FairQueue whose reserve
    // is one builder, each charged the time it took: one owner alone uses
    // every core, and another owner with nothing running is served next, at
    // once while the spare builder is free, whatever the others have queued.
    // A large list is built a piece per turn (postList), never on every
    // builder at once, so a small reply never waits behind it, and its pieces
    // take their turns beside everyone's replies.
    class ReadGate
    {
    public:
        enum class Lane { Reply, Piece };
        ReadGate(int builders, const ThreadMaker &makeThread);
        ~ReadGate();
        ReadGate(const ReadGate &) = delete;
        ReadGate &operator=(const ReadGate &) = delete;
        // Runs `work` on a builder and waits for it; what it throws is
        // thrown here anew, of its kind and with its text (DbError,
        // Refusal, std::bad_alloc, else std::runtime_error). `wanted` is asked when a builder takes the work: when
        // it says no (the peer has gone), the work is dropped and run()
        // returns false.
        bool run(const std::function<void()> &work, const QString &owner, Lane lane = Lane::Reply,
            const std::function<bool()> &wanted = std::function<bool()>());

    private:
        void loop();
        // Ends the builders and waits for them.
        void stop();

        const int m_builderCount;
        std::mutex m_mutex;
        std::condition_variable m_queued;
        FairQueue<std::function<void()>> m_queue;
        bool m_stopping = false;
        std::vector<std::thread> m_builders;
    };
    class ListStream;
    // A reply of a reading route built within a slot of the gate; false when
    // its peer went away first (nothing was built).
    bool readReply(const QString &path, const QByteArray &body, const std::function<QString(const char *)> &header,
        std::string *reply, const QString &pathTail = QString());
    void mountList(httplib::Server &server, const QString &path);
    // The route's body as the handler sees it; a refusal when it is no JSON
    // of the route's kind or a text of it holds a NUL (input.h), else an
    // empty object.
    static QJsonObject parseBody(const Route &route, const QByteArray &body, QJsonObject *object);
    // Session and rights of a call; a refusal, or an empty object.
    QJsonObject admit(const Route &route, const QString &path, Call &call);

    // dispatch() but for the reply's text where it is not written within
    // the request's time.
    QJsonObject dispatchWithin(const QString &path, const QByteArray &body,
        const std::function<QString(const char *)> &header, const QString &pathTail, const QStringList &pathParts,
        std::string *text);
    // A route's answer once its request is parsed, under the request's watch.
    // A list route given `listText` writes its whole reply's text there
    // and answers its envelope alone.
    QJsonObject answer(
        const Route &route, const QString &path, Call &call, Db::Watch &watch, std::string *listText = nullptr);
    QJsonObject runWrite(const Route &route, Call &call, Db::Watch &watch);
    bool findSession(Db &db, const QString &userId, const QString &token, Session *session);
    // Whether the pair names a live session, from the sessions found live
    // lately or else the database, read on the calling thread: a new head's
    // check never waits for a reply builder. Only who waits for what depends
    // on it: every request checks its session again itself.
    bool sessionHolds(const QString &userId, const QString &token);

    DbPool &m_pool;
    QHash<QString, Route> m_routes;
    QHash<QString, RawHandler> m_rawGets;
    ObjectHandler m_objectGet;
    ObjectHandler m_objectPut;
    ObjectCheck m_objectPutAllowed;
    LoginLimiter m_loginLimiter;
    qint64 m_nextPurge = 0; // of old request ids; under the write lock
    ReadGate m_readGate;
    std::atomic<int> m_queryLimitMs { kQueryTimeLimitMs };
    // The longest text one reply, or one piece of a list, was built into:
    // what a request holds at once. Kept only while a test has switched it
    // on (StandinRouterTestAccess); serving reads the switch alone, which
    // nothing writes then.
    void noteText(size_t size);
    std::atomic<bool> m_countingTexts { false };
    std::atomic<size_t> m_longestText { 0 };
    std::mutex m_liveMutex;
    QHash<QString, qint64> m_liveSessions; // "userId\ntoken" -> until (ms, steady)
};

} // namespace standin
