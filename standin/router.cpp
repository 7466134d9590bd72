#include "router.h"

#include "rights.h"
#include "security.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <httplib.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

Q_LOGGING_CATEGORY(lcStandin, "tess.standin")

namespace standin {

const char *const Router::kReplayLookSql = "SELECT reply, body_hash FROM request_replay "
                                           "WHERE user_id = ? AND path = ? AND request_id = ? AND created_at > ?";
const char *const Router::kReplayPurgeSql = "DELETE FROM request_replay WHERE rowid IN "
                                            "(SELECT rowid FROM request_replay WHERE created_at <= ? LIMIT 2000)";
const char *const Router::kReplayKeepSql = "INSERT OR REPLACE INTO request_replay "
                                           "(user_id, path, request_id, reply, body_hash, created_at) "
                                           "VALUES (?, ?, ?, ?, ?, ?)";

namespace {

const QString kReusedRequestId = QStringLiteral("请求编号重复但内容不同，未执行，请重新操作");

// One line of bounded length for the log, whatever an error carried.
QString logLine(const QString &text, int maxChars = 300)
{
    QString line = text.simplified();
    if (line.size() > maxChars)
        line = line.left(maxChars) + QStringLiteral("...");
    return line;
}

QString bodyHash(const QJsonObject &body)
{
    // The compact form has its keys sorted: the same request always hashes
    // alike, however the client laid it out.
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(body).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

// The refusal of a request whose statements a watch ended (Db::Watch), or
// an empty object when none did. A write has nothing to narrow: it says
// that nothing was saved.
QJsonObject endedRefusal(Db::Stop stop, int limitMs, bool writes)
{
    switch (stop) {
    case Db::Stop::TimeLimit:
        if (writes)
            return refuse(QStringLiteral("保存超过%1秒仍未完成，已停止，没有保存任何内容；请稍后重试，"
                                         "一次提交的条目较多时可分几次提交")
                              .arg((limitMs + 999) / 1000));
        return refuse(
            QStringLiteral("查询超过%1秒仍未完成，已停止，未作任何更改；请缩小查询范围（如加上日期或订单号）后重试")
                .arg((limitMs + 999) / 1000));
    case Db::Stop::Stopping:
        return refuse(QStringLiteral("服务正在停止，这次请求未完成，也未作任何更改；请稍后重试"));
    case Db::Stop::ClientGone:
        // Nobody reads it: the reply is dropped with its connection.
        return refuse(QStringLiteral("连接已断开"));
    case Db::Stop::None:
        break;
    }
    return QJsonObject();
}

QJsonObject guarded(const Handler &handler, Call &call)
{
    try {
        return handler(call);
    } catch (const Refusal &r) {
        return refuse(r.message());
    }
}

// Runs f on one snapshot with writes refused.
template <typename F> QJsonObject readOnly(Db &db, F &&f)
{
    struct Scope
    {
        Db &db;
        Scope(Db &d)
            : db(d)
        {
            db.setReadOnly(true);
            db.exec(QStringLiteral("BEGIN"));
        }
        ~Scope()
        {
            db.setReadOnly(false);
            try {
                db.exec(QStringLiteral("COMMIT"));
            } catch (const DbError &) {
                // Nothing was written; the snapshot ends either way.
            }
        }
    } scope(db);
    return f();
}

} // namespace

QJsonObject ok(const QJsonValue &data, const QJsonObject &extra)
{
    QJsonObject reply { { QStringLiteral("status"), 1 }, { QStringLiteral("message"), QString() } };
    if (!data.isUndefined() && !data.isNull())
        reply.insert(QStringLiteral("data"), data);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

QJsonObject refuse(const QString &message)
{
    return QJsonObject { { QStringLiteral("status"), 0 }, { QStringLiteral("message"), message } };
}

qint64 intArg(const QJsonObject &body, const QString &key, qint64 fallback)
{
    const QJsonValue v = body.value(key);
    if (v.isDouble()) {
        // A double outside the integer range has no integer value: casting
        // it as it is would be undefined, so it saturates instead.
        const double d = v.toDouble();
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return fallback;
}

QString textArg(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString();
}

void Router::post(const QString &path, Handler handler, Access access, Effect effect)
{
    Q_ASSERT(!m_routes.contains(path));
    m_routes.insert(path, Route { Handler(), std::move(handler), access, effect });
}

void Router::post(const QString &path, Handler slow, Handler handler, Access access)
{
    Q_ASSERT(!m_routes.contains(path));
    m_routes.insert(path, Route { std::move(slow), std::move(handler), access, Effect::Writes });
}

void Router::postArray(const QString &path, Handler handler)
{
    Q_ASSERT(!m_routes.contains(path));
    m_routes.insert(path, Route { Handler(), std::move(handler), Access::Session, Effect::Writes, true });
}

void Router::postList(const QString &path, Handler handler, Access access)
{
    Q_ASSERT(!m_routes.contains(path));
    Route route { Handler(), std::move(handler), access, Effect::ReadOnly };
    route.list = true;
    m_routes.insert(path, route);
}

void Router::get(const QString &prefix, Handler handler, Access access)
{
    const QString key = QStringLiteral("GET ") + prefix;
    Q_ASSERT(!m_routes.contains(key));
    Q_ASSERT(QRegularExpression(QStringLiteral("^[a-z/]+/$")).match(prefix).hasMatch());
    m_routes.insert(key, Route { Handler(), std::move(handler), access, Effect::ReadOnly });
}

void Router::put(const QString &prefix, Handler handler)
{
    const QString key = QStringLiteral("PUT ") + prefix;
    Q_ASSERT(!m_routes.contains(key));
    Q_ASSERT(QRegularExpression(QStringLiteral("^[a-z/]+/$")).match(prefix).hasMatch());
    Route route { Handler(), std::move(handler), Access::Session, Effect::Writes };
    route.plain = true;
    m_routes.insert(key, std::move(route));
}

void Router::getPublic(const QString &path, RawHandler handler)
{
    Q_ASSERT(!m_rawGets.contains(path));
    m_rawGets.insert(path, std::move(handler));
}

namespace {

void sendRaw(const RawReply &reply, httplib::Response &res)
{
    res.status = reply.status;
    for (const auto &h : reply.headers)
        res.set_header(h.first.toStdString(), h.second.toStdString());
    if (reply.filePath.isEmpty()) {
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
        return;
    }
    auto file = std::make_shared<QFile>(reply.filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content("{\"status\":0,\"message\":\"文件不存在\"}", "application/json; charset=utf-8");
        return;
    }
    const size_t size = size_t(file->size());
    // Sent in pieces as the peer takes them, never read whole.
    res.set_content_provider(
        size, reply.contentType.toStdString(), [file](size_t offset, size_t length, httplib::DataSink &sink) {
            if (!file->seek(qint64(offset)))
                return false;
            const QByteArray chunk = file->read(qint64(std::min<size_t>(length, 64 * 1024)));
            if (chunk.isEmpty())
                return false;
            return sink.write(chunk.constData(), size_t(chunk.size()));
        });
}

} // namespace

void Router::objectStore(ObjectHandler get, ObjectHandler put, ObjectCheck putAllowed)
{
    m_objectGet = std::move(get);
    m_objectPut = std::move(put);
    m_objectPutAllowed = std::move(putAllowed);
}

namespace {

thread_local int t_servingPeer = -1;
thread_local std::chrono::steady_clock::time_point t_servingWhole;
// The connection a reply builder builds a read for (readReply): its
// statements end once that peer has gone.
thread_local int t_askingPeer = -1;
thread_local QString t_servingMember;
thread_local bool t_memberChecked = false;

// Whom a reply waits in turn for: the member the server checked (or
// "#unchecked"), else (a request not over the server) the name it claims.
QString replyOwner(const std::function<QString(const char *)> &header)
{
    return t_memberChecked ? t_servingMember : header("username");
}

// False once the peer has closed its end or the connection broke: a reply
// for it would only be thrown away.
bool peerThere(int fd)
{
    if (fd < 0)
        return true;
    pollfd p { fd, short(POLLRDHUP), 0 };
    if (::poll(&p, 1, 0) <= 0)
        return true;
    return !(p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// Ends the connection of a reply that is dropped: httplib's write of
// whatever follows fails, and the server closes it.
void dropPeer(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace

void Router::setServingPeer(int fd, const QString &member, std::chrono::steady_clock::time_point whole)
{
    t_servingPeer = fd;
    t_servingWhole = whole;
    // Swapped, not assigned: the name is shared with the gate's builders,
    // and QString's assignment lets go of it inside Qt, where a thread
    // sanitizer cannot see the reference count (a false race in its build).
    QString(member).swap(t_servingMember);
    t_memberChecked = fd >= 0;
}

int Router::readBuilders()
{
    // Bounded: a reply being built costs several times its size.
    const int cores = int(std::thread::hardware_concurrency());
    return std::min(16, std::max(2, cores)) + 1;
}

Router::ReadGate::ReadGate(int builders, const ThreadMaker &makeThread)
    : m_builderCount(std::max(2, builders))
    , m_queue(m_builderCount, 1, 2)
{
    // Pieces of lists never on every builder at once.
    m_queue.setLaneLimit(int(Lane::Piece), m_builderCount - 1);
    m_builders.reserve(size_t(m_builderCount));
    try {
        for (int i = 0; i < m_builderCount; ++i)
            m_builders.push_back(standin::makeThread(makeThread, [this] { loop(); }));
    } catch (const std::system_error &) {
        stop();
        throw;
    }
}

Router::ReadGate::~ReadGate()
{
    stop();
}

void Router::ReadGate::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread &builder : m_builders)
        builder.join();
}

namespace {

// What a builder's work threw, told to the waiter in plain values. No
// exception crosses from one thread to the other: one made on a builder and
// thrown again on the waiter's thread was freed by whichever let go of it
// last, through a count the thread sanitizer cannot see (a race it
// reported in the list's deadline path). The waiter throws one of its own.
struct BuilderFailure
{
    enum class Kind { None, Db, Refused, Memory, Other } kind = Kind::None;
    std::string text;
    std::string cause; // a DbError's
    int code = 0;

    // Called in a catch block on the builder.
    void keep()
    {
        try {
            throw;
        } catch (const DbError &e) {
            kind = Kind::Db;
            text = e.what();
            cause = e.cause().toStdString();
            code = e.code();
        } catch (const Refusal &e) {
            kind = Kind::Refused;
            text = e.message().toStdString();
        } catch (const std::bad_alloc &) {
            kind = Kind::Memory;
        } catch (const std::exception &e) {
            kind = Kind::Other;
            text = e.what();
        } catch (...) {
            kind = Kind::Other;
            text = "unknown exception";
        }
    }

    void throwHere() const
    {
        switch (kind) {
        case Kind::None:
            return;
        case Kind::Db:
            throw DbError(text, QString::fromStdString(cause), code);
        case Kind::Refused:
            throw Refusal(QString::fromStdString(text));
        case Kind::Memory:
            throw std::bad_alloc();
        case Kind::Other:
            throw std::runtime_error(text);
        }
    }
};

} // namespace

bool Router::ReadGate::run(
    const std::function<void()> &work, const QString &owner, Lane lane, const std::function<bool()> &wanted)
{
    bool dropped = false;
    BuilderFailure failure;
    // The task lives as long as either side holds it: the builder may still
    // be leaving it when the waiter has its result.
    auto task = std::make_shared<std::packaged_task<void()>>([&] {
        if (wanted && !wanted()) {
            dropped = true;
            return;
        }
        try {
            work();
        } catch (...) {
            failure.keep();
        }
    });
    std::future<void> done = task->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push(
            owner.toStdString(), [task] { (*task)(); }, int(lane));
    }
    m_queued.notify_one();
    done.get();
    failure.throwHere();
    return !dropped;
}

void Router::ReadGate::loop()
{
    for (;;) {
        std::function<void()> work;
        FairQueue<std::function<void()>>::Turn turn;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [&] { return m_queue.take(&work, &turn) || m_stopping; });
            if (!work)
                return;
        }
        // Charged the microseconds it took.
        const auto start = std::chrono::steady_clock::now();
        work();
        const long long took
            = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        work = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.done(turn, took);
        }
        // No other builder is woken: what the end of this work lets through
        // (work held back for the spare builder, a piece) is for this one,
        // which looks for work before it sleeps.
    }
}

bool Router::readReply(const QString &path, const QByteArray &body, const std::function<QString(const char *)> &header,
    std::string *reply, const QString &pathTail)
{
    const int peer = t_servingPeer;
    const QString owner = replyOwner(header);
    const bool built = m_readGate.run(
        [&] {
            t_askingPeer = peer;
            const auto asked = qScopeGuard([] { t_askingPeer = -1; });
            dispatch(path, body, header, pathTail, QStringList(), reply);
        },
        owner, ReadGate::Lane::Reply, [peer] { return peerThere(peer); });
    if (!built)
        dropPeer(peer);
    return built;
}

std::function<int(Db &, std::string *)> jsonItems(std::function<QJsonArray(Db &)> next)
{
    return [next = std::move(next)](Db &db, std::string *out) {
        const QJsonArray items = next(db);
        if (items.isEmpty())
            return 0;
        const QByteArray text = QJsonDocument(items).toJson(QJsonDocument::Compact);
        out->append(text.constData() + 1, size_t(text.size() - 2));
        return int(items.size());
    };
}

namespace {

// The envelope of a list reply as it would be with its list, cut where the
// items go: the client reads the very text of a whole reply.
// Items that are "data" whole (Call::itemsAreData) replace its brackets too.
void listEnvelope(QJsonObject reply, std::string *head, std::string *tail, bool itemsAreData = false)
{
    reply.insert(QStringLiteral("data"), QJsonArray());
    const std::string text = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
    static const std::string kEmpty = "\"data\":[]";
    const size_t at = text.find(kEmpty);
    const size_t cut = itemsAreData ? 2 : 1;
    *head = text.substr(0, at + kEmpty.size() - cut);
    *tail = text.substr(at + kEmpty.size() - cut + (itemsAreData ? 2 : 0));
}

// The next piece's items appended to *out, after a comma when items came
// before; false (and *out as it was) once the list is done.
bool appendItems(Call &call, std::string *out, bool after)
{
    const size_t mark = out->size();
    if (after && !call.itemsAreData)
        out->push_back(',');
    if (call.nextItems(call.db, out) > 0)
        return true;
    out->resize(mark);
    return false;
}

} // namespace

// One list reply being sent: its lease and snapshot, the text around its
// items, and where its list stands. Pieces are built on the gate's builders,
// one at a time; the snapshot ends when the reply is done or dropped.
class Router::ListStream
{
public:
    ~ListStream() { finish(); }

    // The text of the next piece; false once it was the last (then finish()).
    bool piece(std::string *out)
    {
        out->clear();
        if (!m_started) {
            m_started = true;
            *out = m_head;
        }
        if (!appendItems(*m_call, out, m_any)) {
            *out += m_tail;
            return false;
        }
        m_any = true;
        return true;
    }

    void finish()
    {
        if (!m_lease)
            return;
        Db &db = m_lease->db();
        db.setReadOnly(false);
        try {
            db.exec(QStringLiteral("COMMIT"));
        } catch (const DbError &) {
            // Nothing was written; the snapshot ends either way.
        }
        m_call.reset();
        m_lease.reset();
    }

    std::unique_ptr<DbPool::Lease> m_lease;
    std::unique_ptr<Call> m_call;
    std::chrono::steady_clock::time_point m_deadline; // of the request's time (Db::Watch)
    std::string m_head, m_tail;
    std::string m_piece; // the piece being sent
    bool m_started = false;
    bool m_any = false;
};

void Router::mountList(httplib::Server &server, const QString &path)
{
    server.Post(path.toStdString(), [this, path](const httplib::Request &req, httplib::Response &res) {
        auto header
            = [&req](const char *name) { return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed(); };
        const QString owner = replyOwner(header);
        const int peer = t_servingPeer;
        const auto wanted = [peer] { return peerThere(peer); };
        auto stream = std::make_shared<ListStream>();
        std::string whole;
        // The request is checked and the list opened like any read; a
        // refusal is the whole reply.
        const bool built = m_readGate.run(
            [&] {
                const Route &route = *m_routes.constFind(path);
                QJsonObject object;
                QJsonObject reply
                    = parseBody(route, QByteArray::fromRawData(req.body.data(), int(req.body.size())), &object);
                if (reply.isEmpty()) {
                    try {
                        stream->m_lease = std::make_unique<DbPool::Lease>(m_pool.acquire());
                        Db &db = stream->m_lease->db();
                        Db::Watch watch(db, m_queryLimitMs, wanted, m_pool.stopping());
                        try {
                            stream->m_call = std::make_unique<Call>(
                                Call { db, object, Session(), path, header, QVariantMap(), QString(), QStringList() });
                            reply = admit(route, path, *stream->m_call);
                            if (reply.isEmpty()) {
                                db.setReadOnly(true);
                                db.exec(QStringLiteral("BEGIN"));
                                reply = guarded(route.handler, *stream->m_call);
                                db.lookAtWatch();
                            }
                            // The list's pieces end by the time the request
                            // started with.
                            stream->m_deadline = watch.deadline();
                        } catch (const std::exception &e) {
                            reply = endedRefusal(db.stopped(), m_queryLimitMs, false);
                            if (reply.isEmpty())
                                throw;
                            qCWarning(lcStandin).noquote()
                                << "request ended:" << path << logLine(QString::fromUtf8(e.what()));
                        }
                    } catch (const std::exception &e) {
                        qCWarning(lcStandin).noquote()
                            << "request failed:" << path << logLine(QString::fromUtf8(e.what()));
                        reply = refuse(QStringLiteral("服务器内部错误，请稍后重试"));
                    }
                }
                const bool listed
                    = stream->m_call && stream->m_call->nextItems && reply.value(QStringLiteral("status")).toInt() == 1;
                if (!listed) {
                    stream->finish();
                    whole = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
                    return;
                }
                listEnvelope(reply, &stream->m_head, &stream->m_tail, stream->m_call->itemsAreData);
            },
            owner, ReadGate::Lane::Reply, wanted);
        res.status = 200;
        if (!built) {
            dropPeer(peer);
            return;
        }
        if (!whole.empty()) {
            noteText(whole.size());
            res.set_content(whole, "application/json; charset=utf-8");
            return;
        }
        res.set_chunked_content_provider(
            "application/json; charset=utf-8",
            [this, stream, owner, wanted](size_t, httplib::DataSink &sink) {
                // One buffer for the pieces: it grows to a piece once.
                std::string &piece = stream->m_piece;
                bool more = true;
                bool ended = false; // by its watch
                try {
                    // Each piece within what is left of the request's time,
                    // and only while its client is there: past its time the
                    // reply, under way, is ended where it stands, and its
                    // client sees it incomplete.
                    const auto one = [&] {
                        {
                            Db &db = stream->m_lease->db();
                            Db::Watch watch(db, m_queryLimitMs, wanted, m_pool.stopping());
                            watch.endBy(stream->m_deadline);
                            try {
                                db.lookAtWatch();
                                more = stream->piece(&piece);
                                db.lookAtWatch();
                            } catch (const std::exception &) {
                                ended = db.stopped() != Db::Stop::None;
                                throw;
                            }
                        }
                        // The snapshot ends with the last piece, once nothing watches the connection.
                        if (!more)
                            stream->finish();
                    };
                    if (!m_readGate.run(one, owner, ReadGate::Lane::Piece, wanted))
                        return false;
                } catch (const std::exception &e) {
                    qCWarning(lcStandin).noquote()
                        << (ended ? "list reply ended:" : "list reply failed:") << logLine(QString::fromUtf8(e.what()));
                    return false;
                }
                // Handed on in slices: the HTTP library copies what it is
                // given twice to frame it as a chunk, and a whole piece of a
                // few hundred KB made each copy a large buffer of its own,
                // out of the processor's cache and often fresh memory from
                // the system (a worker's 50,000 registrations 1.0 s whole,
                // 0.4 s in slices).
                noteText(piece.size());
                constexpr size_t kSlice = 32 * 1024;
                for (size_t at = 0; at < piece.size(); at += kSlice) {
                    if (!sink.write(piece.data() + at, std::min(kSlice, piece.size() - at)))
                        return false;
                }
                if (!more)
                    sink.done();
                return true;
            },
            [stream](bool) { stream->finish(); });
    });
}

void Router::mount(httplib::Server &server)
{
    if (m_objectGet && m_objectPut) {
        static const char *const pattern = R"(/([A-Za-z0-9_-]{1,64})\.png)";
        auto serve = [this](bool write, const httplib::Request &req, httplib::Response &res) {
            auto header
                = [&req](const char *name) { return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed(); };
            const QString key = QString::fromStdString(req.matches[1].str()) + QStringLiteral(".png");
            DbPool::Lease lease = m_pool.acquire();
            try {
                if (!write) {
                    sendRaw(m_objectGet(lease.db(), key, header, QByteArray()), res);
                    return;
                }
                // The upload's signature was checked with its head.
                WriteLock::Hold hold(m_pool.writeLock(), "#store");
                sendRaw(m_objectPut(lease.db(), key, header, QByteArray::fromStdString(req.body)), res);
            } catch (const std::exception &e) {
                qWarning("object store: %s", e.what());
                res.status = 500;
            }
        };
        server.Get(pattern, [serve](const httplib::Request &req, httplib::Response &res) { serve(false, req, res); });
        server.Put(pattern, [serve](const httplib::Request &req, httplib::Response &res) { serve(true, req, res); });
    }
    for (auto it = m_rawGets.cbegin(); it != m_rawGets.cend(); ++it) {
        const RawHandler handler = it.value();
        server.Get(it.key().toStdString(), // plain paths: no pattern characters
            [handler](const httplib::Request &req, httplib::Response &res) {
                auto header = [&req](const char *name) {
                    return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed();
                };
                sendRaw(handler(header), res);
            });
    }
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
        const QString path = it.key();
        if (path.startsWith(QLatin1String("GET "))) {
            const std::string pattern = path.mid(4).toStdString() + "([^/]+)";
            server.Get(pattern, [this, path](const httplib::Request &req, httplib::Response &res) {
                auto header = [&req](const char *name) {
                    return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed();
                };
                QJsonObject query;
                for (const auto &param : req.params)
                    query.insert(QString::fromStdString(param.first), QString::fromStdString(param.second));
                const QString tail = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.matches[1].str()));
                res.status = 200;
                std::string reply;
                if (readReply(path, QJsonDocument(query).toJson(QJsonDocument::Compact), header, &reply, tail))
                    res.set_content(reply, "application/json; charset=utf-8");
            });
            continue;
        }
        if (path.startsWith(QLatin1String("PUT "))) {
            const std::string pattern = path.mid(4).toStdString() + "([^/]+)/([^/]+)";
            server.Put(pattern, [this, path](const httplib::Request &req, httplib::Response &res) {
                auto header = [&req](const char *name) {
                    return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed();
                };
                QJsonObject query;
                for (const auto &param : req.params)
                    query.insert(QString::fromStdString(param.first), QString::fromStdString(param.second));
                const QStringList parts {
                    QUrl::fromPercentEncoding(QByteArray::fromStdString(req.matches[1].str())),
                    QUrl::fromPercentEncoding(QByteArray::fromStdString(req.matches[2].str())),
                };
                const QJsonObject reply
                    = dispatch(path, QJsonDocument(query).toJson(QJsonDocument::Compact), header, parts.first(), parts);
                res.status = 200;
                res.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
            });
            continue;
        }
        // A list sent in pieces holds its connection between them: with one
        // connection for everything (an in-memory database) it is built whole.
        if (it->list && !m_pool.sharesOneConnection()) {
            mountList(server, path);
            continue;
        }
        const bool reads = it->effect == Effect::ReadOnly;
        server.Post(path.toStdString(), [this, path, reads](const httplib::Request &req, httplib::Response &res) {
            auto header
                = [&req](const char *name) { return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed(); };
            res.status = 200;
            // The body is read where it lies: a copy would cost its size again.
            const QByteArray body = QByteArray::fromRawData(req.body.data(), int(req.body.size()));
            if (reads) {
                std::string reply;
                if (readReply(path, body, header, &reply))
                    res.set_content(reply, "application/json; charset=utf-8");
                return;
            }
            const QJsonObject reply = dispatch(path, body, header);
            res.set_content(
                QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
        });
    }
}

QStringList Router::sessionRoutes() const
{
    QStringList keys;
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it)
        if (it->access == Access::Session)
            keys << it.key();
    keys.sort();
    return keys;
}

bool Router::findSession(Db &db, const QString &userId, const QString &token, Session *session)
{
    if (userId.isEmpty() || token.isEmpty() || userId.size() > bounds::kId || token.size() > bounds::kId * 2)
        return false;
    const QVariantMap row
        = db.one(QStringLiteral("SELECT s.token_hash, u._id, u.belong_id, u.openid "
                                "FROM sessions s JOIN users u ON u._id = s.user_id "
                                "WHERE s.token_hash = ? AND s.user_id = ? AND s.expires_at > ? AND u.deleted = 0 "
                                "AND u.status = '同意使用'"),
            { sha256Hex(token), userId, QDateTime::currentSecsSinceEpoch() });
    if (row.isEmpty())
        return false;
    session->tokenHash = row.value(QStringLiteral("token_hash")).toString();
    session->userId = row.value(QStringLiteral("_id")).toString();
    session->belongId = row.value(QStringLiteral("belong_id")).toString();
    session->openid = row.value(QStringLiteral("openid")).toString();
    return true;
}

bool Router::sessionHolds(const QString &userId, const QString &token)
{
    if (userId.isEmpty() || token.isEmpty() || userId.size() > bounds::kId || token.size() > bounds::kId * 2)
        return false;
    const QString key = userId + QLatin1Char('\n') + token;
    const qint64 now
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        const auto it = m_liveSessions.constFind(key);
        if (it != m_liveSessions.cend() && *it > now)
            return true;
    }
    // One short indexed read on this thread's own lease (a worker's, as
    // its write would take): never behind a reply being built.
    bool lives = false;
    try {
        DbPool::Lease lease = m_pool.acquire();
        Session session;
        lives = findSession(lease.db(), userId, token, &session);
    } catch (const std::exception &) {
        // The request itself meets the same failure and answers it.
    }
    if (lives) {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        // Bounded: a burst of sessions only makes more of them checked again.
        if (m_liveSessions.size() >= kLiveSessionsKept)
            m_liveSessions.clear();
        m_liveSessions.insert(key, now + kLiveSessionMs);
    }
    return lives;
}

QJsonObject Router::checkBeforeBody(const QString &method, const QString &path,
    const std::function<QString(const char *)> &header, qint64 bodyBytes, int *httpStatus, bool bodyHeld,
    QString *member)
{
    *httpStatus = 200;
    if (member)
        member->clear();
    auto sessionLives = [&]() -> QJsonObject {
        const QString userId = header("username");
        const QString token = header("password");
        if (userId.isEmpty() || token.isEmpty())
            return refuse(QStringLiteral("请先登录"));
        if (sessionHolds(userId, token)) {
            if (member)
                *member = userId;
            return QJsonObject();
        }
        if (bodyHeld) {
            if (member)
                *member = QStringLiteral("#unchecked");
            return QJsonObject();
        }
        return refuse(QStringLiteral("登录已失效，请重新登录"));
    };
    auto unknown = [httpStatus] {
        *httpStatus = 404;
        return refuse(QStringLiteral("接口不存在"));
    };
    if (method == QLatin1String("POST")) {
        const auto route = m_routes.constFind(path);
        if (route == m_routes.cend())
            return unknown();
        return route->access == Access::Session ? sessionLives() : QJsonObject();
    }
    if (method == QLatin1String("GET") || method == QLatin1String("HEAD")) {
        // No GET here reads a body.
        if (bodyBytes > 0) {
            *httpStatus = 400;
            return refuse(QStringLiteral("请求格式错误"));
        }
        // A session GET waits in its member's turn; the route checks the
        // session itself.
        if (member && sessionHolds(header("username"), header("password")))
            *member = header("username");
        return QJsonObject();
    }
    if (method == QLatin1String("PUT")) {
        static const QRegularExpression objectPath(QStringLiteral(R"(^/([A-Za-z0-9_-]{1,64})\.png$)"));
        const QRegularExpressionMatch object = objectPath.match(path);
        if (object.hasMatch() && m_objectPut) {
            // A picture's signature covers method and path only: an upload
            // that does not hold is refused before its body is read.
            if (m_objectPutAllowed && !m_objectPutAllowed(object.captured(1) + QStringLiteral(".png"), header)) {
                *httpStatus = 403;
                return refuse(QStringLiteral("签名无效"));
            }
            if (member)
                *member = QStringLiteral("#store");
            return QJsonObject();
        }
        for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
            if (!it.key().startsWith(QLatin1String("PUT ")))
                continue;
            const QString prefix = it.key().mid(4);
            if (path.startsWith(prefix) && path.mid(prefix.size()).count(QLatin1Char('/')) == 1)
                return sessionLives();
        }
        return unknown();
    }
    *httpStatus = 405;
    return refuse(QStringLiteral("请求方法不受支持"));
}

QJsonObject Router::dispatch(const QString &path, const QByteArray &body,
    const std::function<QString(const char *)> &header, const QString &pathTail, const QStringList &pathParts,
    std::string *text)
{
    QJsonObject reply = dispatchWithin(path, body, header, pathTail, pathParts, text);
    if (text && text->empty())
        *text = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
    if (text)
        noteText(text->size());
    return reply;
}

void Router::noteText(size_t size)
{
    if (!m_countingTexts.load(std::memory_order_relaxed))
        return;
    size_t seen = m_longestText.load(std::memory_order_relaxed);
    while (size > seen && !m_longestText.compare_exchange_weak(seen, size, std::memory_order_relaxed)) { }
}

QJsonObject Router::dispatchWithin(const QString &path, const QByteArray &body,
    const std::function<QString(const char *)> &header, const QString &pathTail, const QStringList &pathParts,
    std::string *text)
{
    const auto route = m_routes.constFind(path);
    if (route == m_routes.cend())
        return refuse(QStringLiteral("接口不存在"));

    QJsonObject object;
    const QJsonObject malformed = parseBody(*route, body, &object);
    if (!malformed.isEmpty())
        return malformed;

    try {
        DbPool::Lease lease = m_pool.acquire();
        // A read's work is for its client alone: it ends once the client has
        // gone. A write runs to its end (or its limit): its client learns
        // from the service what became of it.
        const bool reads = route->effect == Effect::ReadOnly;
        const int peer = reads ? t_askingPeer : -1;
        // A write's time runs from when it was all there: one that waited
        // for a worker has that much less for the lock and its work.
        const auto waited = !reads && t_servingWhole != std::chrono::steady_clock::time_point()
            ? std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_servingWhole)
            : std::chrono::milliseconds(0);
        Db::Watch watch(lease.db(), m_queryLimitMs,
            peer >= 0 ? std::function<bool()>([peer] { return peerThere(peer); }) : std::function<bool()>(),
            m_pool.stopping(), waited);
        Call call { lease.db(), object, Session(), path, header, QVariantMap(), pathTail, pathParts };
        // A repeated request id is answered again only for the same target.
        if (!pathParts.isEmpty())
            call.path = path + pathParts.join(QLatin1Char('/'));
        try {
            std::string listText;
            const QJsonObject reply = answer(*route, path, call, watch, text ? &listText : nullptr);
            // A read's time bounds its whole reply: what was built after its
            // last statement, and its text. (A write is done once it has
            // committed, whatever its time.)
            if (reads) {
                lease.db().lookAtWatch();
                if (text) {
                    *text = listText.empty() ? QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString()
                                             : std::move(listText);
                    lease.db().lookAtWatch();
                }
            }
            return reply;
        } catch (const std::exception &e) {
            if (text)
                text->clear();
            const QJsonObject ended = endedRefusal(lease.db().stopped(), m_queryLimitMs, !reads);
            if (ended.isEmpty())
                throw;
            qCWarning(lcStandin).noquote() << "request ended:" << path << logLine(QString::fromUtf8(e.what()));
            return ended;
        }
    } catch (const std::exception &e) {
        qCWarning(lcStandin).noquote() << "request failed:" << path << logLine(QString::fromUtf8(e.what()));
        return refuse(QStringLiteral("服务器内部错误，请稍后重试"));
    }
}

QJsonObject Router::answer(
    const Route &route, const QString &path, Call &call, Db::Watch &watch, std::string *listText)
{
    const QJsonObject refusal = admit(route, path, call);
    if (!refusal.isEmpty())
        return refusal;
    if (route.effect != Effect::ReadOnly)
        return runWrite(route, call, watch);
    return readOnly(call.db, [&] {
        QJsonObject reply = guarded(route.handler, call);
        if (call.nextItems && reply.value(QStringLiteral("status")).toInt() == 1) {
            // A list route asked whole (not in pieces over HTTP): every piece
            // at once, its items as they are written.
            std::string head, items, tail;
            for (bool any = false; appendItems(call, &items, any); any = true)
                call.db.lookAtWatch();
            if (listText) {
                listEnvelope(reply, &head, &tail, call.itemsAreData);
                *listText = head + items + tail;
            } else {
                if (!call.itemsAreData) {
                    items.insert(items.begin(), '[');
                    items.push_back(']');
                }
                const QJsonDocument data
                    = QJsonDocument::fromJson(QByteArray::fromRawData(items.data(), int(items.size())));
                reply.insert(
                    QStringLiteral("data"), data.isObject() ? QJsonValue(data.object()) : QJsonValue(data.array()));
            }
        }
        return reply;
    });
}

QJsonObject Router::parseBody(const Route &route, const QByteArray &body, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.isEmpty() ? QByteArray("{}") : body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject() && !route.takesArray)
        *object = doc.object();
    else if (error.error == QJsonParseError::NoError && doc.isArray() && route.takesArray)
        *object = QJsonObject { { QStringLiteral("records"), doc.array() } };
    else
        return refuse(QStringLiteral("请求格式错误，请更新客户端后重试"));
    settleLoneSurrogates(body, object);
    if (holdsNul(body, *object))
        return refuse(kNulRefusal);
    return QJsonObject();
}

QJsonObject Router::admit(const Route &route, const QString &path, Call &call)
{
    if (route.access != Access::Session)
        return QJsonObject();
    const QString userId = call.header("username");
    const QString token = call.header("password");
    if (userId.isEmpty() || token.isEmpty())
        return refuse(QStringLiteral("请先登录"));
    if (!findSession(call.db, userId, token, &call.session))
        return refuse(QStringLiteral("登录已失效，请重新登录"));
    const QString denied = rightsRefusal(call.db, call.session.userId, path);
    if (!denied.isEmpty())
        return refuse(denied);
    return QJsonObject();
}

QJsonObject Router::runWrite(const Route &route, Call &call, Db::Watch &watch)
{
    Db &db = call.db;
    // A repeated request id (a retry after a lost reply) gets the first
    // answer again instead of acting twice; the same id with another body is
    // refused. Kept per caller and path; the login is never kept, its reply
    // holds a fresh token.
    const QString requestId = call.header("X-Request-Id");
    if (requestId.size() > bounds::kId)
        return refuse(QStringLiteral("请求编号格式不正确，请更新客户端后重试"));
    const bool replayable = route.access == Access::Session && !requestId.isEmpty();
    const QString hash = replayable ? bodyHash(call.body) : QString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto stored = [&](QJsonObject *reply) {
        const QVariantMap row = db.one(QString::fromLatin1(kReplayLookSql),
            { call.session.userId, call.path, requestId, now - kReplaySeconds });
        if (row.isEmpty())
            return false;
        const QString storedHash = row.value(QStringLiteral("body_hash")).toString();
        if (!storedHash.isEmpty() && storedHash != hash) {
            *reply = refuse(kReusedRequestId);
            return true;
        }
        const QJsonDocument replay = QJsonDocument::fromJson(row.value(QStringLiteral("reply")).toString().toUtf8());
        if (!replay.isObject())
            return false;
        *reply = replay.object();
        return true;
    };

    QJsonObject reply;
    // Answered before: no need to wait for the lock (checked again under it).
    if (replayable && stored(&reply))
        return reply;
    QJsonObject early;
    if (route.slow) {
        early = readOnly(db, [&] { return guarded(route.slow, call); });
        if (!early.isEmpty() && !replayable)
            return early;
    }

    // In turn with other members' writes; the login and other public
    // routes take theirs as one caller nobody verified. Its time runs while
    // it waits: one not begun by then leaves the queue and is refused, and
    // never runs later. Its id is not kept: nothing under it was stored, so
    // the same write sent again runs as any first one.
    WriteLock::Hold hold(m_pool.writeLock(), call.session.userId.toStdString(), [&] { return watch.holds(); });
    if (!hold.held())
        db.lookAtWatch(); // throws what ended it
    db.transaction([&] {
        if (replayable && stored(&reply))
            return;
        if (!early.isEmpty()) {
            reply = early;
        } else {
            // A refusal leaves nothing half done behind.
            db.exec(QStringLiteral("SAVEPOINT route"));
            reply = guarded(route.handler, call);
            const QJsonValue status = reply.value(QStringLiteral("status"));
            const bool refused = route.plain ? status.isDouble() && status.toInt() != 1 : status.toInt() != 1;
            if (refused)
                db.exec(QStringLiteral("ROLLBACK TO route"));
            db.exec(QStringLiteral("RELEASE route"));
        }
        if (replayable) {
            // Old ids go in a bounded batch at most once a second, found
            // through the index on created_at: the table is never scanned, no
            // write pays for a big purge, and rows that expired together
            // share their pages, so a batch writes few of them.
            if (now >= m_nextPurge) {
                db.exec(QString::fromLatin1(kReplayPurgeSql),
                    { now - kReplaySeconds });
                m_nextPurge = now + 1;
            }
            db.exec(QString::fromLatin1(kReplayKeepSql),
                { call.session.userId, call.path, requestId,
                    QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)), hash, now });
        }
    });
    return reply;
}

} // namespace standin
