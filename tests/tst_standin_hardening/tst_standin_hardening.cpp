// Hostile and broken input to the stand-in, over real HTTP: oversized
// searches and lists, slow and silent connections, many logins at once,
// guessed passwords, writes side by side, and the files it leaves behind.

#include "fixture.h"
#include "querywatchtestaccess.h"
#include "rawsocket.h"
#include "syncingvfs.h"
#include "testenv.h"

#include "demo_seed.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const QString kInternalError = QStringLiteral("服务器内部错误");
// A request head whose end never comes.
const QByteArray kHalfSentHead = "POST /admin/getorderlistbyids HTTP/1.1\r\nHost: x\r\n";

// True once the service has closed the connection (whatever it sent first).
bool closedByPeer(int fd)
{
    char buffer[512];
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 0) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

// Peak resident memory of a process in MiB, from /proc.
qint64 peakMemoryMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

QJsonObject loginBody(const QString &phone, const QString &typed)
{
    return { { QStringLiteral("wxphone"), phone }, { QStringLiteral("password"), clientPasswordMd5(typed) } };
}

QString message(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("message")).toString();
}

QMap<QString, QString> sessionHeaders(const StandinProcess::Login &l, const QString &requestId = QString())
{
    QMap<QString, QString> h { { QStringLiteral("username"), l.userId }, { QStringLiteral("password"), l.token } };
    if (!requestId.isEmpty())
        h.insert(QStringLiteral("X-Request-Id"), requestId);
    return h;
}

QJsonArray texts(int count, int length)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(QString(length, QLatin1Char('a' + i % 26)));
    return a;
}

// The status of the reply on fd once its status line is in; 0 when the
// connection closed first or nothing came within timeoutMs. With
// skipInterim, interim replies ("100 Continue", which may come more than
// once) are passed over for the status of the reply that follows.
int replyStatus(int fd, int timeoutMs, bool skipInterim = false)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    const auto interim = [&] { return skipInterim && got.startsWith("HTTP/1.1 100"); };
    while (!deadline.hasExpired()) {
        while (interim() && got.contains("\r\n\r\n"))
            got.remove(0, got.indexOf("\r\n\r\n") + 4);
        if (got.contains("\r\n") && !interim())
            break;
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    const QList<QByteArray> words = got.left(got.indexOf("\r\n")).split(' ');
    return words.size() >= 2 ? words.at(1).toInt() : 0;
}

// True when a reply has begun to arrive on fd (without taking it).
bool answered(int fd)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, 0) > 0;
}

// A session of the demo member, logged in through the router (no
// connection).
Caller directLogin(standin::StandinServer &server, const char *phone, const char *password)
{
    return Caller::from(server.router().dispatch(QStringLiteral("/admin/login"),
        QJsonDocument(loginBody(QLatin1String(phone), QLatin1String(password))).toJson(QJsonDocument::Compact),
        [](const char *) { return QString(); }));
}

// A time limit that only a hang reaches, for the steps of a limited server
// that expect an answer on a real clock.
constexpr int kOnlyAHangMs = 10 * 60 * 1000;

// The demo served with a time limit of 2 s, and its administrator logged in.
// Its clock is the test's, standing still until a test moves it: a busy
// machine never takes a request past the limit (a step expecting an answer
// failed so at a load of 13).
struct LimitedDemo
{
    QTemporaryDir dir;
    std::unique_ptr<standin::StandinServer> server;
    int port = -1;
    Caller admin;

    LimitedDemo()
    {
        standin::ServerOptions options;
        options.workers = 4;
        options.queryTimeoutMs = 2000;
        server = std::make_unique<standin::StandinServer>(dir.filePath(QStringLiteral("standin.sqlite")), options);
        TestWatchClock::reset();
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        if (!server->withDb([](standin::Db &d) { return standin::seedDemo(d); }))
            return;
        port = server->start(0);
        if (port > 0)
            admin = directLogin(*server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
    }
    ~LimitedDemo()
    {
        server.reset();
        QueryWatchTestAccess::setClock(nullptr);
    }
};

// A server whose time limit is 2 s, with two reading routes of the
// test's own that make an hour pass on the test's clock after their
// last statement: "/test/builtlong" while building its reply,
// "/test/listedlong" (a list sent in pieces, {"n": 1} to {"n": 3})
// while building its last piece. The clock is the test's from here on;
// answered() gives the steady clock back with a limit only a hang reaches.
struct LongReads
{
    QTemporaryDir dir;
    std::unique_ptr<standin::StandinServer> server;
    int port = -1;
    const QString limitText
        = QStringLiteral("查询超过2秒仍未完成，已停止，未作任何更改；请缩小查询范围（如加上日期或订单号）后重试");

    LongReads()
    {
        standin::ServerOptions options;
        options.workers = 4;
        options.queryTimeoutMs = 2000;
        server = std::make_unique<standin::StandinServer>(dir.filePath(QStringLiteral("standin.sqlite")), options);
        // From here on every look at the request's time finds an hour gone.
        const auto anHourPasses = [] { TestWatchClock::jumpAt = TestWatchClock::looks.load(); };
        server->router().post(
            QStringLiteral("/test/builtlong"),
            [anHourPasses](standin::Call &call) {
                const QJsonValue n = call.db.scalar(QStringLiteral("SELECT 1")).toLongLong();
                anHourPasses(); // building what was read, after its last statement
                return standin::ok(QJsonArray { n });
            },
            standin::Access::Public, standin::Effect::ReadOnly);
        server->router().postList(
            QStringLiteral("/test/listedlong"),
            [anHourPasses](standin::Call &call) {
                auto pieces = std::make_shared<int>(0);
                call.nextItems = standin::jsonItems([pieces, anHourPasses](standin::Db &db) {
                    if (++*pieces > 3)
                        return QJsonArray();
                    const qint64 item = db.scalar(QStringLiteral("SELECT ?"), { *pieces }).toLongLong();
                    if (*pieces == 3)
                        anHourPasses(); // building the last piece, after its statement
                    return QJsonArray { QJsonObject { { QStringLiteral("n"), item } } };
                });
                return standin::ok(QJsonArray());
            },
            standin::Access::Public);
        port = server->start(0);
        TestWatchClock::reset();
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
    }
    ~LongReads() { QueryWatchTestAccess::setClock(nullptr); }
    // From here on the routes are answered whole, however busy the machine.
    void answered()
    {
        server->router().setQueryTimeLimit(kOnlyAHangMs);
        QueryWatchTestAccess::setClock(nullptr);
    }
};

// Threads joined when the scope ends, even when a check failed first.
struct Threads
{
    std::vector<std::thread> all;
    ~Threads() { join(); }
    template <typename F> void run(F &&f) { all.emplace_back(std::forward<F>(f)); }
    void join()
    {
        for (std::thread &t : all)
            if (t.joinable())
                t.join();
    }
};

// Holds the service's write lock from construction until release() (or the
// end of the scope), on a thread of its own.
class WriteLockHolder
{
public:
    explicit WriteLockHolder(standin::StandinServer &server)
        : m_thread([this, &server] {
            server.withDb([this](standin::Db &) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_held = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_release; });
            });
        })
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~WriteLockHolder() { release(); }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_release = false;
    std::thread m_thread;
};

// Makes the stand-in's threads as the system does under a limit of
// processes: `allowed` more, then each refused (std::system_error, as
// std::thread throws it). Declared before the server, so it outlives the
// threads it made.
struct ThreadLimit
{
    std::atomic<int> allowed { std::numeric_limits<int>::max() };
    std::atomic<int> refused { 0 };
    std::atomic<int> running { 0 }; // made and not yet ended

    standin::ThreadMaker maker()
    {
        return [this](std::function<void()> body) {
            int left = allowed.load();
            while (left > 0 && !allowed.compare_exchange_weak(left, left - 1)) { }
            if (left <= 0) {
                ++refused;
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++running;
            return std::thread([this, body = std::move(body)] {
                body();
                --running;
            });
        };
    }
};

// Counts the lines saying a worker was refused, said while it lives (from
// any thread: nothing but the count is shared with the handler).
class WorkerRefusalsSaid
{
public:
    WorkerRefusalsSaid()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg && text.contains(QLatin1String("refused another worker thread")))
                ++s_count;
        });
    }
    ~WorkerRefusalsSaid() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static std::atomic<int> s_count;
    QtMessageHandler m_previous;
};
std::atomic<int> WorkerRefusalsSaid::s_count { 0 };

// A member's small write (its favourite orders, emptied) on a connection of
// its own: sent whole, or only its head, asking to continue (the body by
// sendBody). -1 when it could not be sent.
QByteArray favouritesBody(const Caller &who)
{
    return "{\"_id\":\"" + who.userId.toUtf8() + "\",\"favoriteOrders\":[]}";
}
int sendFavourites(int port, const Caller &who, bool headOnly = false)
{
    const QByteArray body = favouritesBody(who);
    const int fd = RawSocket::connectLoopback(port);
    if (fd < 0)
        return -1;
    QByteArray head = "POST /miniapps/updateuser HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "username: "
        + who.userId.toUtf8() + "\r\npassword: " + who.token.toUtf8()
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (headOnly)
        head += "Expect: 100-continue\r\n";
    head += "\r\n";
    if (!RawSocket::sendAll(fd, headOnly ? head : head + body)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TstStandinHardening : public QObject
{
    Q_OBJECT

private slots:
    // Searches and lists beyond their bounds get a refusal that says what
    // is wrong, before any SQL is built; within them they are served.
    void inputBeyondBoundsIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("refusal"); // part of the message; empty: accepted
        const QString search = QStringLiteral("/admin/searchorder");
        const QString update = QStringLiteral("/miniapps/updateuser");
        auto words = [](int n, int length) {
            QStringList w;
            for (int i = 0; i < n; ++i)
                w << QString(length, QLatin1Char('x'));
            return QJsonObject { { QStringLiteral("keywords"), w.join(QLatin1Char(' ')) } };
        };
        QTest::newRow("2,000,000 words") << search << words(2000000, 1) << QStringLiteral("搜索");
        QTest::newRow("995 words") << search << words(995, 3) << QStringLiteral("搜索");
        QTest::newRow("one word of 50,001 bytes") << search << words(1, 50001) << QStringLiteral("搜索");
        // A search takes a stored value of the longest whole, however many
        // words it holds, and the order list's range of days with it.
        QTest::newRow("a word of 501 characters") << search << words(1, 501) << QStringLiteral("最多500个字");
        QTest::newRow("174 words of 522 characters in all") << search << words(174, 2) << QString();
        QTest::newRow("175 words of 524 characters in all") << search << words(175, 2) << QStringLiteral("最多522个字");
        QTest::newRow("two words of 500 characters") << search << words(2, 500) << QStringLiteral("最多522个字");
        QTest::newRow("a word of 500 characters and a range of days")
            << search
            << QJsonObject { { QStringLiteral("keywords"),
                   QString(500, QLatin1Char('x')) + QStringLiteral(" 2024-03-01@2024-03-31") } }
            << QString();
        QTest::newRow("blanks around and between words count once")
            << search
            << QJsonObject { { QStringLiteral("keywords"),
                   QStringLiteral("  \t")
                       + words(174, 2)
                             .value(QStringLiteral("keywords"))
                             .toString()
                             .replace(QLatin1Char(' '), QStringLiteral(" \n "))
                       + QStringLiteral(" \r\n") } }
            << QString();
        // The registration searches: all registrations by words, one order's
        // by keyword and by field.
        const QString registrations = QStringLiteral("/admin/searchzgy");
        QTest::newRow("a registration search of 1,000,000 characters")
            << registrations << words(1, 1000000) << QStringLiteral("搜索");
        QTest::newRow("a registration search word of 501 characters")
            << registrations << words(1, 501) << QStringLiteral("最多500个字");
        QTest::newRow("261 registration search words") << registrations << words(261, 1) << QString();
        QTest::newRow("262 registration search words")
            << registrations << words(262, 1) << QStringLiteral("最多522个字");
        const QString paged = QStringLiteral("/admin/getzgylistpaged");
        QTest::newRow("an order's registration keyword of 1,000,000 characters")
            << paged << QJsonObject { { QStringLiteral("keyword"), QString(1000000, QLatin1Char('x')) } }
            << QStringLiteral("最多500个字");
        QTest::newRow("an order's registration process search of 501 characters")
            << paged << QJsonObject { { QStringLiteral("searchZgyname"), QString(501, QLatin1Char('x')) } }
            << QStringLiteral("最多500个字");
        QTest::newRow("an order's registration search of 500 characters in every field") << paged << [] {
            QJsonObject body;
            for (const char *key :
                { "keyword", "searchZgyname", "searchBatch", "searchWork", "searchSize", "searchColour" })
                body.insert(QLatin1String(key), QString(500, QLatin1Char('x')));
            return body;
        }() << QString();
        QTest::newRow("1,000,000 marks") << update << QJsonObject { { QStringLiteral("markArray"), texts(1000000, 1) } }
                                         << QStringLiteral("最多500项");
        QTest::newRow("501 process names") << update << QJsonObject { { QStringLiteral("gynameArray"), texts(501, 2) } }
                                           << QStringLiteral("最多500项");
        QTest::newRow("a process name of 501 characters")
            << update << QJsonObject { { QStringLiteral("gynameArray"), texts(1, 501) } }
            << QStringLiteral("每项最多500个字");
        QTest::newRow("500 process names of 500 characters")
            << update << QJsonObject { { QStringLiteral("gynameArray"), texts(500, 500) } } << QString();
        QTest::newRow("a favourite of 10,000 characters")
            << update << QJsonObject { { QStringLiteral("favoriteOrders"), texts(1, 10000) } }
            << QStringLiteral("每项最多100个字");
        QTest::newRow("500 marks of 100 characters")
            << update << QJsonObject { { QStringLiteral("markArray"), texts(500, 100) } } << QString();
        // The staff routes: a member's record and the staff search.
        QTest::newRow("501 visible processes")
            << update << QJsonObject { { QStringLiteral("selectedProcesses"), texts(501, 2) } }
            << QStringLiteral("最多500项");
        QTest::newRow("a remark of 100,000 characters")
            << update << QJsonObject { { QStringLiteral("tag1"), QString(100000, QLatin1Char('x')) } }
            << QStringLiteral("最多500个字");
        QTest::newRow("500 visible processes of 500 characters")
            << update << QJsonObject { { QStringLiteral("selectedProcesses"), texts(500, 500) } } << QString();
        QTest::newRow("a visible process of 501 characters")
            << update << QJsonObject { { QStringLiteral("selectedProcesses"), texts(1, 501) } }
            << QStringLiteral("每项最多500个字");
        QTest::newRow("a staff search of 1,000,000 characters")
            << QStringLiteral("/admin/searchUser")
            << QJsonObject { { QStringLiteral("keyword"), QString(1000000, QLatin1Char('x')) } }
            << QStringLiteral("最多500个字");
        const QString order = QStringLiteral("/admin/updateorder");
        auto processes = [](int n, int nameLength) {
            QJsonArray list;
            for (int i = 0; i < n; ++i)
                list.append(QJsonObject {
                    { QStringLiteral("zgyname"), QStringLiteral("%1").arg(i, nameLength, 10, QLatin1Char('0')) },
                    { QStringLiteral("multiprices"), QJsonArray() } });
            return QJsonObject { { QStringLiteral("cpgf"), list } };
        };
        QTest::newRow("100,000 processes") << order << processes(100000, 6) << QStringLiteral("最多500项");
        QTest::newRow("a process name of 10,000 characters")
            << order << processes(1, 10000) << QStringLiteral("最多500个字");
        QTest::newRow("500 processes") << order << processes(500, 3) << QString();
        const QString addTemplate = QStringLiteral("/admin/addprocesstemplate");
        auto templateOf = [&](int n, int nameLength) {
            QJsonObject body { { QStringLiteral("name"), QStringLiteral("模板") } };
            body.insert(QStringLiteral("processes"), processes(n, nameLength).value(QStringLiteral("cpgf")));
            return body;
        };
        QTest::newRow("a template of 100,000 processes")
            << addTemplate << templateOf(100000, 6) << QStringLiteral("最多500项");
        QTest::newRow("a template process name of 10,000 characters")
            << addTemplate << templateOf(1, 10000) << QStringLiteral("最多500个字");
        QTest::newRow("a template of 500 processes") << addTemplate << templateOf(500, 3) << QString();
        const QString longId(100000, QLatin1Char('x'));
        QTest::newRow("a settlement id of 100,000 characters")
            << QStringLiteral("/admin/unsettlerecords") << QJsonObject { { QStringLiteral("settlementId"), longId } }
            << QStringLiteral("编号格式不正确");
        QTest::newRow("a batch change of 100,000 registrations")
            << QStringLiteral("/admin/batchupdatezgy")
            << QJsonObject { { QStringLiteral("ids"), texts(100000, 8) }, { QStringLiteral("price"), "1" } }
            << QStringLiteral("最多1000项");
        QTest::newRow("a corrected registration id of 100,000 characters")
            << QStringLiteral("/admin/updatezgy")
            << QJsonObject { { QStringLiteral("_id"), longId }, { QStringLiteral("num"), "1" } }
            << QStringLiteral("编号格式不正确");
        QTest::newRow("a worker id of 100,000 characters")
            << QStringLiteral("/admin/getuserzgybydate")
            << QJsonObject { { QStringLiteral("workid"), longId }, { QStringLiteral("startDate"), "2026-01-01" },
                   { QStringLiteral("endDate"), "2026-01-31" } }
            << QStringLiteral("编号格式不正确");
        QTest::newRow("a range start of 1,000,000 characters")
            << QStringLiteral("/admin/getorderforsettle")
            << QJsonObject { { QStringLiteral("startDate"), QString(1000000, QLatin1Char('2')) },
                   { QStringLiteral("endDate"), "2026-01-31" } }
            << QStringLiteral("最多10个字");
        QTest::newRow("a settlement of 100,000 orders")
            << QStringLiteral("/admin/settlerecords")
            << QJsonObject { { QStringLiteral("orderIds"), texts(100000, 8) }, { QStringLiteral("desc"), "" } }
            << QStringLiteral("最多5000项");
    }
    void inputBeyondBoundsIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, refusal);
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const StandinProcess::Login admin = standin.login();
        QVERIFY(admin.ok);
        if (path.endsWith(QLatin1String("updateuser")))
            body.insert(QStringLiteral("_id"), admin.userId);
        if (path.endsWith(QLatin1String("updateorder")) || path.endsWith(QLatin1String("getzgylistpaged"))) {
            const QJsonObject list = standin.post(QStringLiteral("/admin/getorderlist"), {}, admin.userId, admin.token);
            const QJsonObject open = list.value(QStringLiteral("data")).toArray().first().toObject();
            QVERIFY(!open.value(QStringLiteral("lockorder")).toBool());
            body.insert(path.endsWith(QLatin1String("updateorder")) ? QStringLiteral("_id") : QStringLiteral("mainid"),
                open.value(QStringLiteral("_id")));
        }

        const QJsonObject reply = standin.post(path, body, admin.userId, admin.token);
        QCOMPARE(status(reply), refusal.isEmpty() ? 1 : 0);
        if (!refusal.isEmpty()) {
            QVERIFY2(message(reply).contains(refusal), qPrintable(message(reply)));
            QVERIFY(!message(reply).contains(kInternalError));
            // Nothing of a refused list was kept.
            const QJsonObject before = admin.reply.value(QStringLiteral("data")).toObject();
            const QJsonObject after = standin.login().reply.value(QStringLiteral("data")).toObject();
            for (const char *key : { "favoriteOrders", "gynameArray", "markArray" })
                QCOMPARE(after.value(QLatin1String(key)), before.value(QLatin1String(key)));
        }
        // Nothing huge was built or kept on the way.
        QVERIFY2(
            peakMemoryMiB(standin.processId()) < 400, qPrintable(QString::number(peakMemoryMiB(standin.processId()))));
        // And the service goes on serving.
        QVERIFY(standin.login().ok);
    }

    // A failure is logged in one line of bounded length, never the whole
    // statement that failed.
    void failureIsLoggedInOneShortLine()
    {
        Fixture f;
        QVERIFY(f.start());
        const QString huge = QStringLiteral("SELECT nothing FROM nowhere WHERE x IN (%1)")
                                 .arg(QStringLiteral("'needle',").repeated(20000) + QStringLiteral("''"));
        f.server->router().post(
            QStringLiteral("/test/fails"),
            [huge](standin::Call &call) {
                call.db.query(huge);
                return standin::ok();
            },
            standin::Access::Public);

        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                  if (type >= QtWarningMsg)
                      warnings << text;
              });
        const QJsonObject reply
            = f.server->router().dispatch(QStringLiteral("/test/fails"), "{}", [](const char *) { return QString(); });
        qInstallMessageHandler(previous);

        QCOMPARE(status(reply), 0);
        QVERIFY(message(reply).contains(kInternalError));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(!warnings.first().contains(QLatin1Char('\n')));
        QVERIFY2(warnings.first().size() < 500, qPrintable(QString::number(warnings.first().size())));
        QVERIFY(warnings.first().count(QStringLiteral("needle")) < 10);
    }

    // Connections that send too slowly, or nothing, are closed, so they
    // cannot hold the workers: with twice as many of them as workers, a
    // normal request is still answered.
    void slowConnectionsCannotHoldTheWorkers()
    {
        StandinProcess standin(QStringLiteral(TESS_STANDIN_BIN), false,
            { QStringLiteral("--workers"), QStringLiteral("4"), QStringLiteral("--request-timeout"),
                QStringLiteral("400"), QStringLiteral("--idle-timeout"), QStringLiteral("400") });
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));

        std::vector<int> slow;
        for (int i = 0; i < 8; ++i) {
            const int fd = RawSocket::connectLoopback(standin.port());
            QVERIFY(fd >= 0);
            const char start[] = "POST /admin/login HTTP/1.1\r\nX-Slow: ";
            QVERIFY(::send(fd, start, sizeof start - 1, MSG_NOSIGNAL) > 0);
            slow.push_back(fd);
        }
        std::vector<int> silent;
        for (int i = 0; i < 2; ++i) {
            silent.push_back(RawSocket::connectLoopback(standin.port()));
            QVERIFY(silent.back() >= 0);
        }

        std::atomic<int> answeredStatus { -1 };
        std::thread normal([&] {
            int http = 0;
            standinPost(standin.port(), QStringLiteral("/admin/login"), QJsonObject(), {}, &http);
            answeredStatus = http;
        });

        // The slow ones keep trickling a byte every 50 ms, each far within
        // any time limit on a single read.
        std::vector<bool> closed(slow.size() + silent.size(), false);
        QDeadlineTimer hang(30000);
        auto allClosed = [&] { return std::all_of(closed.begin(), closed.end(), [](bool c) { return c; }); };
        // The limit only catches a service that keeps them for good.
        while (!(allClosed() && answeredStatus >= 0) && !hang.hasExpired()) {
            for (size_t i = 0; i < slow.size(); ++i) {
                if (closed[i])
                    continue;
                if (closedByPeer(slow[i]) || ::send(slow[i], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                    closed[i] = true;
            }
            for (size_t i = 0; i < silent.size(); ++i) {
                if (!closed[slow.size() + i] && closedByPeer(silent[i]))
                    closed[slow.size() + i] = true;
            }
            QTest::qWait(50);
        }
        normal.join();
        for (int fd : slow)
            ::close(fd);
        for (int fd : silent)
            ::close(fd);
        QVERIFY2(allClosed(), "a slow or silent connection was kept open");
        QCOMPARE(answeredStatus.load(), 200);
    }

    // Nothing slow runs under the write lock, and reads never wait for it.
    // While the lock is held (here by the test itself), a read is answered,
    // and so are logins with a wrong password: their password hashing runs
    // beside the lock (a refusal there never takes it). Logins with the right
    // password hash beside it too and then wait for it to store their
    // sessions; each is answered once it is released (how soon they all
    // finish then is a figure of the bench). A route's slow step has run
    // by the time its write waits for the lock, its handler not yet.
    void slowWorkRunsOutsideTheWriteLock()
    {
        QTemporaryDir dir;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")));
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        std::atomic<int> slowSteps { 0 };
        std::atomic<int> handled { 0 };
        server.router().post(
            QStringLiteral("/test/slowstep"),
            [&slowSteps](standin::Call &) {
                ++slowSteps;
                return QJsonObject();
            },
            [&handled](standin::Call &) {
                ++handled;
                return standin::ok();
            },
            standin::Access::Public);
        const int port = server.start(0);
        QVERIFY(port > 0);
        const Caller admin = Caller::from(standinPost(port, QStringLiteral("/admin/login"),
            loginBody(QLatin1String(StandinProcess::kAdminPhone), QLatin1String(StandinProcess::kAdminPassword))));
        QVERIFY(!admin.token.isEmpty());

        std::atomic<int> answeredUnderLock { 0 };
        std::atomic<int> readStatus { -1 };
        constexpr int kWrong = 3; // fewer than the failures that block a number
        std::vector<QString> wrongMessages(kWrong);
        constexpr int kLogins = 8;
        std::atomic<int> loginsAnswered { 0 };
        std::vector<int> statuses(kLogins, -1);
        Threads threads; // joined after the lock is released, whatever happens
        WriteLockHolder lock(server);
        threads.run([&] {
            readStatus = status(standinPost(port, QStringLiteral("/admin/getorderlist"),
                { { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 } }, admin.headers()));
            ++answeredUnderLock;
        });
        for (int i = 0; i < kWrong; ++i) {
            threads.run([&, i] {
                wrongMessages[size_t(i)] = message(standinPost(port, QStringLiteral("/admin/login"),
                    loginBody(QLatin1String(StandinProcess::kCutterPhone), QStringLiteral("wrong-%1").arg(i))));
                ++answeredUnderLock;
            });
        }
        for (int i = 0; i < kLogins; ++i) {
            threads.run([&, i] {
                statuses[size_t(i)] = status(standinPost(port, QStringLiteral("/admin/login"),
                    loginBody(
                        QLatin1String(StandinProcess::kManagerPhone), QLatin1String(StandinProcess::kStaffPassword))));
                ++loginsAnswered;
            });
        }
        constexpr int kSteps = 3;
        std::vector<int> stepStatuses(kSteps, -1);
        for (int i = 0; i < kSteps; ++i) {
            threads.run([&, i] {
                stepStatuses[size_t(i)] = status(server.router().dispatch(
                    QStringLiteral("/test/slowstep"), "{}", [](const char *) { return QString(); }));
            });
        }
        // Only replies that never come end these waits.
        // (More would wait were a slow step run under the lock.)
        QTRY_VERIFY_WITH_TIMEOUT(server.router().writesWaiting() >= kLogins + kSteps, 120000);
        QCOMPARE(slowSteps.load(), kSteps);
        QCOMPARE(server.router().writesWaiting(), kLogins + kSteps);
        QCOMPARE(handled.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(answeredUnderLock.load(), 1 + kWrong, 120000);
        const int loginsBeforeRelease = loginsAnswered;
        lock.release();
        threads.join();

        QCOMPARE(stepStatuses, std::vector<int>(kSteps, 1));
        QCOMPARE(handled.load(), kSteps);

        QCOMPARE(readStatus.load(), 1);
        for (const QString &m : wrongMessages)
            QVERIFY2(m.contains(QStringLiteral("密码错误")), qPrintable(m));
        QCOMPARE(loginsBeforeRelease, 0);
        QCOMPARE(statuses, std::vector<int>(kLogins, 1));
        server.stop();
    }

    // A reply's write deadline runs from its first byte: a login that waited
    // for the write lock far longer than the deadline still sends its whole
    // reply.
    void handlerTimeDoesNotCountAgainstTheWriteDeadline()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.writeTimeoutMs = 300;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);

        std::atomic<int> loginStatus { -1 };
        Threads threads;
        WriteLockHolder lock(server);
        threads.run([&] {
            // A login stores its session under the lock.
            loginStatus = status(standinPost(port, QStringLiteral("/admin/login"),
                loginBody(QLatin1String(StandinProcess::kAdminPhone), QLatin1String(StandinProcess::kAdminPassword))));
        });
        // The login is in its handler, at the lock; it stays there longer
        // than the deadline.
        QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), 1, 120000);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * options.writeTimeoutMs));
        lock.release();
        threads.join();
        QCOMPARE(loginStatus.load(), 1);
        server.stop();
    }

    // Bodies held at once are bounded: the bodies one member has declared
    // and not sent whole (a request past it is told at once, 503, its body
    // never read), and the bytes of large bodies that have arrived, in all
    // (the body whose bytes would not fit is told then). The ones held are
    // read and served whole, and what they held is given back. No deadline
    // is raced: a request may take as long as the machine needs to arrive.
    void bodiesBeyondTheBudgetAreRefusedAtOnce_data()
    {
        QTest::addColumn<QStringList>("phones"); // one connection each
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("atOnce"); // told before sending more than the head
        const QString staff = QStringLiteral("13800000005");
        QTest::newRow("one caller, four bodies") << QStringList { staff, staff, staff, staff } << 3 << true;
        QTest::newRow("five callers") << QStringList { QLatin1String(StandinProcess::kAdminPhone),
            QLatin1String(StandinProcess::kManagerPhone), QLatin1String(StandinProcess::kCutterPhone), staff,
            QStringLiteral("13800000006") }
                                      << 1 << false;
    }

    void bodiesBeyondTheBudgetAreRefusedAtOnce()
    {
        QFETCH(QStringList, phones);
        QFETCH(int, busy);
        QFETCH(bool, atOnce);
        StandinProcess standin(
            QStringLiteral(TESS_STANDIN_BIN), true, { QStringLiteral("--request-timeout"), QStringLiteral("3600000") });
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const qint64 size = 16 * 1024 * 1024;
        // A name far too long: read whole, then refused by the route.
        QByteArray body = "{\"name\":\"" + QByteArray(int(size) - 11, 'a') + "\"}";
        QCOMPARE(qint64(body.size()), size);

        QMap<QString, StandinProcess::Login> logins;
        for (const QString &phone : phones) {
            if (!logins.contains(phone)) {
                logins.insert(phone,
                    standin.login(phone,
                        QLatin1String(phone == QLatin1String(StandinProcess::kAdminPhone)
                                ? StandinProcess::kAdminPassword
                                : StandinProcess::kStaffPassword)));
                QVERIFY(logins.value(phone).ok);
            }
        }
        auto head = [&](const StandinProcess::Login &l) {
            return QByteArray(
                       "POST /miniapps/updateuser HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n")
                + "username: " + l.userId.toUtf8() + "\r\npassword: " + l.token.toUtf8()
                + "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
        };
        std::vector<int> fds;
        for (const QString &phone : phones) {
            const int fd = RawSocket::connectLoopback(standin.port());
            QVERIFY(fd >= 0);
            QVERIFY(RawSocket::sendAll(fd, head(logins.value(phone)) + body.left(1024)));
            fds.push_back(fd);
        }
        // Those past their member's part are told without sending more.
        QDeadlineTimer hang(60000);
        auto told = [&] { return int(std::count_if(fds.begin(), fds.end(), answered)); };
        if (atOnce) {
            while (told() < busy && !hang.hasExpired())
                QTest::qWait(20);
            QCOMPARE(told(), busy);
        }
        // All but the last byte of the rest: large bodies fill the pool.
        for (int fd : fds) {
            for (int at = 1024; at < size - 1 && !answered(fd);) {
                const int piece = int(qMin<qint64>(1024 * 1024, size - 1 - at));
                if (!RawSocket::sendAll(fd, body.mid(at, piece)))
                    break;
                at += piece;
            }
        }
        // Meanwhile another user is served.
        const StandinProcess::Login other = standin.login();
        QVERIFY(other.ok);
        QCOMPARE(status(standin.post(
                     QStringLiteral("/admin/getorderlistbyids"), { { "ids", "" } }, other.userId, other.token)),
            1);
        // So is one whose small body comes after its head ("Expect:
        // 100-continue" makes sure of it), however full the pool is.
        {
            const QByteArray small = "{\"ids\":\"\"}";
            const int fd = RawSocket::connectLoopback(standin.port());
            QVERIFY(fd >= 0);
            QVERIFY(RawSocket::sendAll(fd,
                QByteArray("POST /admin/getorderlistbyids HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/json\r\nExpect: 100-continue\r\n")
                    + "username: " + other.userId.toUtf8() + "\r\npassword: " + other.token.toUtf8()
                    + "\r\nContent-Length: " + QByteArray::number(small.size()) + "\r\n\r\n"));
            QCOMPARE(replyStatus(fd, 60000), 100);
            QVERIFY(RawSocket::sendAll(fd, small));
            QCOMPARE(replyStatus(fd, 60000, true), 200);
            ::close(fd);
        }

        // The last bytes; every connection ends with one reply or the other.
        QList<int> outcomes;
        for (int fd : fds) {
            if (!answered(fd))
                RawSocket::sendAll(fd, body.right(1));
            outcomes << replyStatus(fd, 60000);
            ::close(fd);
        }
        QCOMPARE(int(outcomes.count(503)), busy);
        QCOMPARE(int(outcomes.count(200)), phones.size() - busy);

        // What they held is given back: the first caller's large body is
        // taken again.
        const int again = RawSocket::connectLoopback(standin.port());
        QVERIFY(again >= 0);
        QVERIFY(RawSocket::sendAll(again, head(logins.value(phones.first())) + body));
        QCOMPARE(replyStatus(again, 60000), 200);
        ::close(again);
    }

    // Room for bodies is kept by who has been checked, and only by bytes
    // that come: neither a stranger claiming a member's name nor members
    // whose declared bodies never arrive keep another member's save out.
    void othersCannotTakeAMembersRoom_data()
    {
        QTest::addColumn<bool>("claimed"); // the four are logins claiming the saver's name
        QTest::addColumn<int>("first"); // what each of the four is told first
        QTest::newRow("four members declare 16 MiB and send nothing") << false << 100;
        QTest::newRow("four strangers claim the member's name") << true << 413;
    }

    void othersCannotTakeAMembersRoom()
    {
        QFETCH(bool, claimed);
        QFETCH(int, first);
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const StandinProcess::Login saver
            = standin.login(QStringLiteral("13800000006"), QLatin1String(StandinProcess::kStaffPassword));
        QVERIFY(saver.ok);
        std::vector<int> fds;
        QList<int> told;
        const QStringList phones { QLatin1String(StandinProcess::kAdminPhone),
            QLatin1String(StandinProcess::kManagerPhone), QLatin1String(StandinProcess::kCutterPhone),
            QStringLiteral("13800000005") };
        for (const QString &phone : phones) {
            QByteArray who;
            QByteArray path = "/admin/login";
            if (claimed) {
                who = "username: " + saver.userId.toUtf8() + "\r\n";
            } else {
                const StandinProcess::Login l = standin.login(phone,
                    QLatin1String(phone == QLatin1String(StandinProcess::kAdminPhone)
                            ? StandinProcess::kAdminPassword
                            : StandinProcess::kStaffPassword));
                QVERIFY(l.ok);
                who = "username: " + l.userId.toUtf8() + "\r\npassword: " + l.token.toUtf8() + "\r\n";
                path = "/miniapps/updateuser";
            }
            const int fd = RawSocket::connectLoopback(standin.port());
            QVERIFY(fd >= 0);
            QVERIFY(RawSocket::sendAll(fd,
                "POST " + path
                    + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Expect: 100-continue\r\n"
                    + who + "Content-Length: 16777216\r\n\r\n"));
            // Its head has been judged: whatever it was given is held now.
            told << replyStatus(fd, 60000);
            QVERIFY(told.last() != 0);
            fds.push_back(fd);
        }
        // A save of 250 KB (a large body, held while it arrives).
        const QByteArray save = QJsonDocument(QJsonObject { { QStringLiteral("_id"), saver.userId },
                                                  { QStringLiteral("favoriteOrders"), QJsonArray() } })
                                    .toJson(QJsonDocument::Compact)
            + QByteArray(250 * 1000, ' ');
        int http = 0;
        const QJsonObject reply = standinPostRaw(standin.port(), QStringLiteral("/miniapps/updateuser"), save,
            { { QStringLiteral("username"), saver.userId }, { QStringLiteral("password"), saver.token } }, &http);
        QCOMPARE(http, 200);
        QCOMPARE(status(reply), 1);
        QCOMPARE(told, QList<int>() << first << first << first << first);
        for (int fd : fds)
            ::close(fd);
    }

    // Workers are shared by members in turn: however many requests one
    // member has waiting (here writes held by the write lock, which the
    // test keeps until the end), another member's read is answered.
    void oneMemberCannotHoldEveryWorker()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 8;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        const Caller heavy = directLogin(server, StandinProcess::kManagerPhone, StandinProcess::kStaffPassword);
        const Caller other = directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QVERIFY(!heavy.token.isEmpty());
        QVERIFY(!other.token.isEmpty());

        std::mutex lockHeld;
        std::condition_variable changed;
        bool held = false;
        bool release = false;
        std::thread holder([&] {
            server.withDb([&](standin::Db &) {
                std::unique_lock<std::mutex> lock(lockHeld);
                held = true;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(120), [&] { return release; });
            });
        });
        {
            std::unique_lock<std::mutex> lock(lockHeld);
            changed.wait(lock, [&] { return held; });
        }
        // Five times as many writes as workers, each sent whole.
        const QByteArray write = "{\"_id\":\"" + heavy.userId.toUtf8() + "\",\"favoriteOrders\":[]}";
        std::vector<int> fds;
        for (int i = 0; i < 5 * options.workers; ++i) {
            const int fd = RawSocket::connectLoopback(port);
            QVERIFY(fd >= 0);
            QVERIFY(RawSocket::sendAll(fd,
                "POST /miniapps/updateuser HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "username: "
                    + heavy.userId.toUtf8() + "\r\npassword: " + heavy.token.toUtf8()
                    + "\r\nContent-Length: " + QByteArray::number(write.size()) + "\r\n\r\n" + write));
            fds.push_back(fd);
        }
        std::atomic<int> readStatus { -1 };
        std::thread reader([&] {
            readStatus = status(
                standinPost(port, QStringLiteral("/admin/getorderlistbyids"), { { "ids", "" } }, other.headers()));
        });
        // Only a read that never comes ends this wait.
        QTRY_VERIFY_WITH_TIMEOUT(readStatus >= 0, 60000);
        const bool writesWaited = std::none_of(fds.begin(), fds.end(), answered);
        {
            std::lock_guard<std::mutex> lock(lockHeld);
            release = true;
        }
        changed.notify_all();
        holder.join();
        reader.join();
        QCOMPARE(readStatus.load(), 1);
        QVERIFY2(writesWaited, "a write was answered while the write lock was held");
        // Then every write is served.
        for (int fd : fds) {
            QCOMPARE(replyStatus(fd, 60000), 200);
            ::close(fd);
        }
        server.stop();
    }

    // Writes take the write lock in turn by member: another member's save
    // waits for the write being run and then one more of a member's queued
    // writes at most, however many that member has queued before it.
    void writesTakeTurnsByMember()
    {
        QTemporaryDir dir;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")));
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        const Caller heavy = directLogin(server, StandinProcess::kManagerPhone, StandinProcess::kStaffPassword);
        const Caller other = directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QVERIFY(!heavy.token.isEmpty());
        QVERIFY(!other.token.isEmpty());

        // Each write adds a template by its name: the table's order is the
        // order they had the lock.
        std::vector<int> statuses(5, -1);
        Threads threads;
        WriteLockHolder lock(server);
        auto save = [&](const Caller &who, const QString &name, int slot) {
            threads.run([&, who, name, slot] {
                const QJsonArray processes { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("车缝") },
                    { QStringLiteral("multiprices"), QJsonArray() } } };
                statuses[size_t(slot)] = status(standinPost(port, QStringLiteral("/admin/addprocesstemplate"),
                    { { QStringLiteral("name"), name }, { QStringLiteral("processes"), processes } }, who.headers()));
            });
        };
        // Each reaches the lock before the next is sent.
        for (int i = 0; i < 4; ++i) {
            save(heavy, QStringLiteral("flood-%1").arg(i + 1), i);
            QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), i + 1, 120000);
        }
        save(other, QStringLiteral("small"), 4);
        QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), 5, 120000);
        lock.release();
        threads.join();
        QCOMPARE(statuses, std::vector<int>(5, 1));

        const QStringList order = server.withDb([](standin::Db &db) {
            QStringList names;
            for (const QVariantMap &row : db.query(QStringLiteral(
                     "SELECT name FROM process_templates WHERE name = 'small' OR name LIKE 'flood-%' ORDER BY rowid")))
                names << row.value(QStringLiteral("name")).toString();
            return names;
        });
        QCOMPARE(order,
            QStringList({ QStringLiteral("flood-1"), QStringLiteral("small"), QStringLiteral("flood-2"),
                QStringLiteral("flood-3"), QStringLiteral("flood-4") }));
        server.stop();
    }

    // The system may refuse the service a thread (a limit of processes, a
    // container's limit of tasks). Refused while its first ones are made,
    // the start is refused saying so, the threads made have ended, and
    // nothing is made: a start then serves the same file.
    void startRefusedAThreadMakesNothing_data()
    {
        QTest::addColumn<int>("pastBuilders"); // 1: counted from the last reply builder
        QTest::addColumn<int>("more");
        QTest::newRow("the first reply builder") << 0 << 0;
        QTest::newRow("a later reply builder") << 0 << 2;
        QTest::newRow("the poller") << 1 << 0;
        QTest::newRow("the first worker") << 1 << 1;
        QTest::newRow("the last worker") << 1 << 4;
    }

    void startRefusedAThreadMakesNothing()
    {
        QFETCH(int, pastBuilders);
        QFETCH(int, more);
        ThreadLimit limit;
        limit.allowed = pastBuilders * standin::Router::readBuilders() + more;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("standin.sqlite"));
        standin::ServerOptions options;
        options.workers = 4;
        options.makeThread = limit.maker();
        QString refusal;
        try {
            standin::StandinServer server(path, options, 0);
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
        QVERIFY2(refusal.contains(QStringLiteral("the system refused a thread")), qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("nothing was started")), qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("ulimit -u")), qPrintable(refusal));
        QCOMPARE(limit.refused.load(), 1);
        QCOMPARE(limit.running.load(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        limit.allowed = std::numeric_limits<int>::max();
        standin::StandinServer server(path, options);
        const int port = server.start(0);
        QVERIFY(port > 0);
        int httpStatus = 0;
        standinPost(port, QStringLiteral("/admin/login"), loginBody(QStringLiteral("13900000000"), QStringLiteral("x")),
            {}, &httpStatus);
        QCOMPARE(httpStatus, 200);
        server.stop();
    }

    // A worker the system refuses while the workers grow is not added: the
    // service serves on with those it has and says so once, however often
    // it asks again. Two workers, both held by two members' writes at the
    // write lock; each further member's write asks for one more.
    void serviceServesOnWhenAWorkerIsRefused()
    {
        ThreadLimit limit;
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 2;
        options.requestTimeoutMs = 600000;
        options.makeThread = limit.maker();
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        const QList<Caller> members { directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword),
            directLogin(server, StandinProcess::kManagerPhone, StandinProcess::kStaffPassword),
            directLogin(server, StandinProcess::kCutterPhone, StandinProcess::kStaffPassword),
            directLogin(server, "13800000005", StandinProcess::kStaffPassword) };
        for (const Caller &m : members)
            QVERIFY(!m.token.isEmpty());
        limit.allowed = 0;
        const WorkerRefusalsSaid refusals;

        // The last two members' heads are checked while workers are free;
        // their bodies come later.
        std::vector<int> fds;
        for (int i = 2; i < 4; ++i) {
            fds.push_back(sendFavourites(port, members.at(i), true));
            QVERIFY(fds.back() >= 0);
            QCOMPARE(replyStatus(fds.back(), 60000), 100);
        }
        // The workers that answered the heads are back before the writes
        // come: one still on its way from its "100 Continue" would leave
        // the first write without a free worker, and it would ask too.
        QTRY_COMPARE_WITH_TIMEOUT(server.freeWorkerCount(), 2, 120000);
        Threads login; // joined after the lock is released
        WriteLockHolder lock(server);
        // The second write takes the last free worker: one more is asked for.
        for (int i = 0; i < 2; ++i) {
            fds.push_back(sendFavourites(port, members.at(i)));
            QVERIFY(fds.back() >= 0);
            QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), i + 1, 120000);
        }
        QCOMPARE(limit.refused.load(), 1);
        // Each body arriving, with no worker free, asks again.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(RawSocket::sendAll(fds.at(size_t(i)), favouritesBody(members.at(2 + i))));
            QTRY_COMPARE_WITH_TIMEOUT(limit.refused.load(), 2 + i, 120000);
        }
        QCOMPARE(server.workerCount(), 2);
        std::atomic<int> loginStatus { -1 };
        login.run([&] {
            loginStatus = status(standinPost(port, QStringLiteral("/admin/login"),
                loginBody(QLatin1String(StandinProcess::kAdminPhone), QLatin1String(StandinProcess::kAdminPassword))));
        });
        lock.release();
        for (int fd : fds) {
            QCOMPARE(replyStatus(fd, 120000), 200);
            ::close(fd);
        }
        login.join();
        QCOMPARE(loginStatus.load(), 1);
        QCOMPARE(refusals.count(), 1);
        QCOMPARE(server.workerCount(), 2);
        server.stop();
    }

    // Workers added under load end once idle, down to the number asked for
    // and never below, and the service serves on. Two workers; each
    // member's write held at the write lock takes one, and one more is
    // always free for the next head.
    void addedWorkersEndOnceIdle()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 2;
        options.addedWorkerIdleMs = 1;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        const QList<Caller> members { directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword),
            directLogin(server, StandinProcess::kManagerPhone, StandinProcess::kStaffPassword),
            directLogin(server, StandinProcess::kCutterPhone, StandinProcess::kStaffPassword),
            directLogin(server, "13800000005", StandinProcess::kStaffPassword) };
        for (const Caller &m : members)
            QVERIFY(!m.token.isEmpty());
        QCOMPARE(server.workerCount(), 2);

        std::vector<int> fds;
        {
            WriteLockHolder lock(server);
            for (int i = 0; i < members.size(); ++i) {
                fds.push_back(sendFavourites(port, members.at(i)));
                QVERIFY(fds.back() >= 0);
                QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), i + 1, 120000);
            }
            QCOMPARE(server.workerCount(), members.size() + 1);
        }
        for (int fd : fds) {
            QCOMPARE(replyStatus(fd, 120000), 200);
            ::close(fd);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.workerCount(), 2, 120000);
        QCOMPARE(
            status(standinPost(port, QStringLiteral("/admin/login"),
                loginBody(QLatin1String(StandinProcess::kAdminPhone), QLatin1String(StandinProcess::kAdminPassword)))),
            1);
        QCOMPARE(server.workerCount(), 2);
        server.stop();
    }

    // At the cap of open connections a new one is never refused while one
    // may give way: first a head that has not arrived whole (the oldest
    // first), then the connection idle the longest, never a member's
    // request arriving.
    void connectionsGiveWayAtTheCap_data()
    {
        // Each connection in the order opened: "idle" served a member's
        // read and kept, "arriving" holds a member's head whose body has
        // not come, "half" a stranger's head without its end.
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<int>("closed"); // the connection that gives way
        QTest::newRow("every connection idle") << "idle idle idle idle" << 0;
        QTest::newRow("the longest-held one has a request arriving") << "arriving idle idle idle" << 1;
        QTest::newRow("a half-sent head before members' older idle ones") << "idle half idle idle" << 1;
        QTest::newRow("the older of two half-sent heads") << "half half idle idle" << 0;
    }

    void connectionsGiveWayAtTheCap()
    {
        QFETCH(QString, kinds);
        QFETCH(int, closed);
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.maxConnections = 4;
        // Nothing is closed for its time here.
        options.idleTimeoutMs = 600000;
        options.requestTimeoutMs = 600000;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        // Logged in without a connection: none is closing while the row
        // counts them.
        const Caller holder = directLogin(server, StandinProcess::kManagerPhone, StandinProcess::kStaffPassword);
        const Caller other = directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QVERIFY(!holder.token.isEmpty());
        QVERIFY(!other.token.isEmpty());

        // One after another, each idle one served before the next opens: a
        // half-sent head is read at the latest with the next request (it
        // came first), so each row ends with an idle one.
        const QByteArray read = "{\"ids\":\"\"}";
        const QByteArray request = "POST /admin/getorderlistbyids HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nusername: "
            + holder.userId.toUtf8() + "\r\npassword: " + holder.token.toUtf8()
            + "\r\nContent-Length: " + QByteArray::number(read.size()) + "\r\n\r\n";
        const QStringList kindList = kinds.split(QLatin1Char(' '));
        QCOMPARE(kindList.size(), options.maxConnections);
        std::vector<int> fds;
        for (const QString &kind : kindList) {
            const int fd = RawSocket::connectLoopback(port);
            QVERIFY(fd >= 0);
            fds.push_back(fd);
            if (kind == QLatin1String("half")) {
                QVERIFY(RawSocket::sendAll(fd, kHalfSentHead));
            } else if (kind == QLatin1String("arriving")) {
                QVERIFY(RawSocket::sendAll(fd, request));
            } else {
                QVERIFY(RawSocket::sendAll(fd, request + read));
                QCOMPARE(replyStatus(fd, 60000), 200);
            }
        }

        int http = 0;
        const QJsonObject reply
            = standinPost(port, QStringLiteral("/admin/getorderlistbyids"), { { "ids", "" } }, other.headers(), &http);
        QCOMPARE(http, 200);
        QCOMPARE(status(reply), 1);
        // It was closed before the new one was served; the rest stay open.
        for (int i = 0; i < int(fds.size()); ++i)
            QVERIFY2(closedByPeer(fds[size_t(i)]) == (i == closed), qPrintable(QString::number(i)));
        // The rest are served as they were.
        for (int i = 0; i < int(fds.size()); ++i) {
            if (i == closed)
                continue;
            if (kindList.at(i) == QLatin1String("arriving")) {
                QVERIFY(RawSocket::sendAll(fds[size_t(i)], read));
                QCOMPARE(replyStatus(fds[size_t(i)], 60000), 200);
            } else if (kindList.at(i) == QLatin1String("idle")) {
                QVERIFY(RawSocket::sendAll(fds[size_t(i)], request + read));
                QCOMPARE(replyStatus(fds[size_t(i)], 60000), 200);
            }
        }
        for (int fd : fds)
            ::close(fd);
        server.stop();
    }

    // Strangers' half-sent heads, each new one opened at the cap, never
    // take a member's kept connection or a member's new one: every read
    // beside them is served.
    void membersAreServedBesideHalfSentHeads()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        // Room for a few connections still closing (the member's new ones).
        options.maxConnections = 8;
        options.idleTimeoutMs = 600000;
        options.requestTimeoutMs = 600000;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        const Caller member = directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QVERIFY(!member.token.isEmpty());
        const QByteArray read = "{\"ids\":\"\"}";
        const QByteArray request = "POST /admin/getorderlistbyids HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nusername: "
            + member.userId.toUtf8() + "\r\npassword: " + member.token.toUtf8()
            + "\r\nContent-Length: " + QByteArray::number(read.size()) + "\r\n\r\n" + read;
        const int kept = RawSocket::connectLoopback(port);
        QVERIFY(kept >= 0);
        QVERIFY(RawSocket::sendAll(kept, request));
        QCOMPARE(replyStatus(kept, 60000), 200);

        std::vector<int> heads;
        QList<int> kepts, fresh;
        for (int round = 0; round < 3 * options.maxConnections; ++round) {
            const int fd = RawSocket::connectLoopback(port);
            QVERIFY(fd >= 0);
            heads.push_back(fd);
            QVERIFY(RawSocket::sendAll(fd, kHalfSentHead));
            QVERIFY(RawSocket::sendAll(kept, request));
            kepts << replyStatus(kept, 60000);
            int http = 0;
            standinPost(port, QStringLiteral("/admin/getorderlistbyids"), { { "ids", "" } }, member.headers(), &http);
            fresh << http;
        }
        QCOMPARE(kepts, QVector<int>(3 * options.maxConnections, 200).toList());
        QCOMPARE(fresh, QVector<int>(3 * options.maxConnections, 200).toList());
        QVERIFY(!closedByPeer(kept));
        // The newest heads are still waiting.
        QVERIFY(!closedByPeer(heads.back()));
        for (int fd : heads)
            ::close(fd);
        ::close(kept);
        server.stop();
    }

    // "Expect: 100-continue" is answered once, whatever the body's size.
    void expectContinueIsAnsweredOnce_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("1 KB") << 1024;
        QTest::newRow("64 KiB + 1") << 64 * 1024 + 1;
        QTest::newRow("1 MiB") << 1024 * 1024;
    }

    void expectContinueIsAnsweredOnce()
    {
        QFETCH(int, size);
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const StandinProcess::Login admin = standin.login();
        QVERIFY(admin.ok);
        const QByteArray body = "{\"ids\":\"\"}" + QByteArray(size - 10, ' ');
        const int fd = RawSocket::connectLoopback(standin.port());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd,
            QByteArray("POST /admin/getorderlistbyids HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                       "Content-Type: application/json\r\nExpect: 100-continue\r\n")
                + "username: " + admin.userId.toUtf8() + "\r\npassword: " + admin.token.toUtf8()
                + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"));
        QCOMPARE(replyStatus(fd, 60000), 100);
        QVERIFY(RawSocket::sendAll(fd, body));
        // All that comes until the service closes the connection.
        const QByteArray rest = RawSocket::readToClose(fd, 60000);
        ::close(fd);
        QVERIFY2(rest.startsWith("HTTP/1.1 200"), rest.left(200).constData());
        QCOMPARE(rest.count("100 Continue"), 0);
        QVERIFY(rest.contains("\"status\":1"));
    }

    // A write ended by its watch leaves nothing of itself, whether it ends
    // between its statements or within one (where SQLite has rolled the
    // transaction back already), and the connection is left clean.
    void anEndedWriteLeavesNothing_data()
    {
        QTest::addColumn<int>("looksBeforeTheJump");
        QTest::newRow("between statements") << 1;
        QTest::newRow("within a statement") << 2;
    }

    void anEndedWriteLeavesNothing()
    {
        QFETCH(int, looksBeforeTheJump);
        standin::Db db;
        db.open(QStringLiteral(":memory:"));
        db.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        TestWatchClock::reset();
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        const auto steadyAgain = qScopeGuard([] { QueryWatchTestAccess::setClock(nullptr); });
        {
            standin::Db::Watch watch(db, 1000);
            bool ended = false;
            try {
                db.transaction([&] {
                    db.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
                    // The first look is the next statement's, the second
                    // one within it (100,000 rows take many steps).
                    TestWatchClock::jumpAt = TestWatchClock::looks + looksBeforeTheJump - 1;
                    db.exec(QStringLiteral("INSERT INTO t WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1"
                                           " FROM k WHERE n < 100000) SELECT n FROM k"));
                });
            } catch (const standin::DbError &) {
                ended = true;
            }
            QVERIFY(ended);
            QCOMPARE(db.stopped(), standin::Db::Stop::TimeLimit);
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(), 0);
        db.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(), 1);
    }

    // A write's COMMIT is never ended: SQLite asks the progress handler once
    // more at the end of a COMMIT whose steps pass the handler's interval
    // (about every 1,333rd COMMIT of a connection), after it has committed.
    // Whatever the watch finds from the end of a write's work on (the time
    // up, the service stopping), the write is stored and answered done, or
    // neither, and the connection is left clean.
    void aCommitIsNeverEnded_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("looksAfterTheWork");
        QTest::newRow("time up at the first look after the work") << false << 0;
        QTest::newRow("time up at the second look after the work") << false << 1;
        QTest::newRow("the service stopping after the work") << true << 0;
    }

    void aCommitIsNeverEnded()
    {
        QFETCH(bool, stop);
        QFETCH(int, looksAfterTheWork);
        standin::Db db;
        db.open(QStringLiteral(":memory:"));
        db.exec(QStringLiteral("CREATE TABLE t (x INTEGER PRIMARY KEY)"));
        TestWatchClock::reset();
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        const auto steadyAgain = qScopeGuard([] { QueryWatchTestAccess::setClock(nullptr); });
        std::atomic<bool> stopping { false };
        int done = 0;
        for (int i = 0; i < 4000; ++i) {
            TestWatchClock::jumpAt = -1;
            stopping = false;
            bool answeredDone = false;
            {
                standin::Db::Watch watch(db, 1000, {}, &stopping);
                try {
                    db.transaction([&] {
                        db.exec(QStringLiteral("INSERT INTO t VALUES (?)"), { i });
                        if (stop)
                            stopping = true;
                        else
                            TestWatchClock::jumpAt = TestWatchClock::looks + looksAfterTheWork;
                    });
                    answeredDone = true;
                } catch (const standin::DbError &) {
                }
            }
            QVERIFY2(!db.inTransaction(), qPrintable(QStringLiteral("write %1").arg(i)));
            const bool stored = db.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE x = ?"), { i }).toInt() == 1;
            QVERIFY2(stored == answeredDone,
                qPrintable(QStringLiteral("write %1: %2, answered %3")
                               .arg(i)
                               .arg(stored ? "stored" : "absent", answeredDone ? "done" : "not done")));
            done += answeredDone ? 1 : 0;
        }
        // Each write's work was done before the watch found anything.
        QCOMPARE(done, 4000);
    }

    // A request whose work outlasts the time limit is refused with a text
    // that says so, and the service serves on.
    void requestPastItsTimeIsRefused()
    {
        LimitedDemo demo;
        QVERIFY(demo.port > 0 && !demo.admin.token.isEmpty());
        const int port = demo.port;
        const Caller &admin = demo.admin;
        const QJsonObject search { { QStringLiteral("keywords"), QStringLiteral("上领") } };
        const int before = QueryWatchTestAccess::stops(standin::Db::Stop::TimeLimit);
        {
            // Every look at the request's work finds another hour gone.
            TestWatchClock::reset(3600000);
            const auto stillAgain = qScopeGuard([] { TestWatchClock::reset(); });
            const QJsonObject reply = standinPost(port, QStringLiteral("/admin/searchzgy"), search, admin.headers());
            QCOMPARE(status(reply), 0);
            QCOMPARE(message(reply),
                QStringLiteral(
                    "查询超过2秒仍未完成，已停止，未作任何更改；请缩小查询范围（如加上日期或订单号）后重试"));
            QCOMPARE(QueryWatchTestAccess::stops(standin::Db::Stop::TimeLimit), before + 1);
        }
        QCOMPARE(status(standinPost(port, QStringLiteral("/admin/searchzgy"), search, admin.headers())), 1);
    }

    // A save ended by the time limit says so in words for a save, and that
    // nothing was saved; one answered done is stored, and one refused, sent
    // again under its id, is stored once. The limit is found up at each look
    // of the save's in turn, the first to the last.
    void savePastItsTimeSaysNothingWasSaved()
    {
        LimitedDemo demo;
        QVERIFY(demo.port > 0 && !demo.admin.token.isEmpty());
        standin::StandinServer &server = *demo.server;
        const int port = demo.port;
        const Caller &admin = demo.admin;
        const QJsonArray processes { QJsonObject {
            { QStringLiteral("zgyname"), QStringLiteral("车缝") }, { QStringLiteral("multiprices"), QJsonArray() } } };
        int refused = 0;
        int stored = 0;
        for (int jump = 0;; ++jump) {
            QVERIFY2(jump < 500, "the save never came to its end");
            const QString name = QStringLiteral("late-%1").arg(jump);
            TestWatchClock::reset();
            TestWatchClock::jumpAt = jump;
            QueryWatchTestAccess::setClock(&TestWatchClock::now);
            auto headers = admin.headers();
            headers.insert(QStringLiteral("X-Request-Id"), name);
            const QJsonObject reply = standinPost(port, QStringLiteral("/admin/addprocesstemplate"),
                { { QStringLiteral("name"), name }, { QStringLiteral("processes"), processes } }, headers);
            const long long looks = TestWatchClock::looks;
            QueryWatchTestAccess::setClock(nullptr);
            const bool there = server.withDb([&](standin::Db &d) {
                return d.scalar(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE name = ?"), { name })
                           .toInt()
                    == 1;
            });
            if (status(reply) == 1) {
                QVERIFY2(there, qPrintable(name));
                ++stored;
            } else {
                QVERIFY2(!there, qPrintable(name));
                QCOMPARE(message(reply),
                    QStringLiteral("保存超过2秒仍未完成，已停止，没有保存任何内容；请稍后重试，"
                                   "一次提交的条目较多时可分几次提交"));
                ++refused;
                // Its id again, as a client that heard nothing sends it:
                // nothing under it was kept, so it runs now, once.
                const QJsonObject again = standinPost(port, QStringLiteral("/admin/addprocesstemplate"),
                    { { QStringLiteral("name"), name }, { QStringLiteral("processes"), processes } }, headers);
                QCOMPARE(status(again), 1);
                const int storedNow = server.withDb([&](standin::Db &d) {
                    return d.scalar(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE name = ?"), { name })
                        .toInt();
                });
                QCOMPARE(storedNow, 1);
            }
            // Past its last look: the clock never jumped for it.
            if (looks <= jump)
                break;
        }
        QVERIFY(refused > 0);
        QVERIFY(stored > 0);
    }

    // A save's time runs while it waits for the write lock: one not begun
    // by then leaves the queue, is refused as a save past its time, and is
    // never stored when the lock comes free. Sent again under its id it runs
    // once, as any first save (nothing under the id was kept).
    void writeNotBegunInItsTimeIsNeverStored()
    {
        LimitedDemo demo;
        QVERIFY(demo.port > 0 && !demo.admin.token.isEmpty());
        standin::StandinServer &server = *demo.server;
        // The demo's clock, standing still from here.
        TestWatchClock::reset();
        const QString name = QStringLiteral("queued");
        const QJsonObject body { { QStringLiteral("name"), name },
            { QStringLiteral("processes"),
                QJsonArray { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("车缝") },
                    { QStringLiteral("multiprices"), QJsonArray() } } } } };
        const auto save = [&](const QString &requestId) {
            auto headers = demo.admin.headers();
            headers.insert(QStringLiteral("X-Request-Id"), requestId);
            return standinPost(demo.port, QStringLiteral("/admin/addprocesstemplate"), body, headers);
        };
        const auto storedCount = [&] {
            return server.withDb([&](standin::Db &d) {
                return d.scalar(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE name = ?"), { name })
                    .toInt();
            });
        };
        const QString pastItsTime = QStringLiteral(
            "保存超过2秒仍未完成，已停止，没有保存任何内容；请稍后重试，一次提交的条目较多时可分几次提交");

        QJsonObject reply;
        std::atomic<bool> answered { false };
        {
            Threads threads;
            WriteLockHolder lock(server);
            threads.run([&] {
                reply = save(QStringLiteral("first"));
                answered = true;
            });
            QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), 1, 120000);
            // An hour passes while it waits.
            TestWatchClock::jumpAt = TestWatchClock::looks.load();
            QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 120000);
            QCOMPARE(server.router().writesWaiting(), 0);
            QCOMPARE(message(reply), pastItsTime);
            QCOMPARE(status(reply), 0);
            lock.release();
            threads.join();
        }
        QCOMPARE(storedCount(), 0);
        // Every later look is an hour on, as the deadlines of later requests.
        QCOMPARE(status(save(QStringLiteral("first"))), 1);
        QCOMPARE(storedCount(), 1);
        QCOMPARE(status(save(QStringLiteral("first"))), 1);
        QCOMPARE(storedCount(), 1);
    }

    // A stop ends the writes waiting for the write lock at once, with the
    // stop's refusal, while the lock is still held.
    void stopEndsWritesWaitingForTheLock()
    {
        LimitedDemo demo;
        QVERIFY(demo.port > 0 && !demo.admin.token.isEmpty());
        standin::StandinServer &server = *demo.server;
        // The demo's clock stands still: only the stop ends them, however
        // long they take to queue.
        TestWatchClock::reset();
        const QMap<QString, QString> headers = demo.admin.headers();
        constexpr int kWrites = 3;
        std::vector<QJsonObject> replies(kWrites);
        std::atomic<int> answered { 0 };
        Threads threads;
        WriteLockHolder lock(server);
        for (int i = 0; i < kWrites; ++i) {
            threads.run([&, i] {
                replies[size_t(i)] = server.router().dispatch(QStringLiteral("/miniapps/updateuser"),
                    favouritesBody(demo.admin), [&](const char *key) { return headers.value(QLatin1String(key)); });
                ++answered;
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.router().writesWaiting(), kWrites, 120000);
        QCOMPARE(answered.load(), 0);
        server.stopServing();
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), kWrites, 120000);
        QCOMPARE(server.router().writesWaiting(), 0);
        for (const QJsonObject &reply : replies)
            QCOMPARE(message(reply), QStringLiteral("服务正在停止，这次请求未完成，也未作任何更改；请稍后重试"));
    }

    // A write's time runs from when it was all there, its wait for a worker
    // included: one that waited past its limit before a worker took it is
    // refused as a save past its time and stores nothing; one just arrived
    // is done. The test clock stands still: only the wait counts.
    void writeThatWaitedForAWorkerHasThatMuchLessTime()
    {
        LimitedDemo demo;
        QVERIFY(demo.port > 0 && !demo.admin.token.isEmpty());
        standin::StandinServer &server = *demo.server;
        TestWatchClock::reset();
        const auto servedNoMore = qScopeGuard([] { standin::Router::setServingPeer(-1); });
        const QMap<QString, QString> headers = demo.admin.headers();
        const auto save = [&](const QString &name, std::chrono::steady_clock::time_point whole) {
            standin::Router::setServingPeer(-1, QString(), whole);
            const QJsonObject body { { QStringLiteral("name"), name },
                { QStringLiteral("processes"),
                    QJsonArray { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("车缝") },
                        { QStringLiteral("multiprices"), QJsonArray() } } } } };
            const QJsonObject reply = server.router().dispatch(QStringLiteral("/admin/addprocesstemplate"),
                QJsonDocument(body).toJson(QJsonDocument::Compact),
                [&](const char *key) { return headers.value(QLatin1String(key)); });
            standin::Router::setServingPeer(-1);
            return reply;
        };
        const auto stored = [&](const QString &name) {
            return server.withDb([&](standin::Db &d) {
                return d.scalar(QStringLiteral("SELECT COUNT(*) FROM process_templates WHERE name = ?"), { name })
                    .toInt();
            });
        };
        const auto now = std::chrono::steady_clock::now();
        const QJsonObject late = save(QStringLiteral("waited"), now - std::chrono::seconds(3));
        QCOMPARE(message(late),
            QStringLiteral(
                "保存超过2秒仍未完成，已停止，没有保存任何内容；请稍后重试，一次提交的条目较多时可分几次提交"));
        QCOMPARE(stored(QStringLiteral("waited")), 0);
        QCOMPARE(status(save(QStringLiteral("just now"), std::chrono::steady_clock::now())), 1);
        QCOMPARE(stored(QStringLiteral("just now")), 1);
    }

    // The time limit bounds a read from its start to its last byte, not its
    // statements alone: a reply built past it after its last statement is
    // refused with the limit's text, asked over HTTP or whole.
    void replyBuiltPastItsTimeIsRefused()
    {
        LongReads reads;
        QVERIFY(reads.port > 0);
        const int before = QueryWatchTestAccess::stops(standin::Db::Stop::TimeLimit);
        const QJsonObject built = standinPost(reads.port, QStringLiteral("/test/builtlong"), {});
        QCOMPARE(message(built), reads.limitText);
        QCOMPARE(status(built), 0);
        QCOMPARE(QueryWatchTestAccess::stops(standin::Db::Stop::TimeLimit), before + 1);
        // A list asked whole (as over one in-memory connection).
        TestWatchClock::reset();
        const QJsonObject whole = reads.server->router().dispatch(
            QStringLiteral("/test/listedlong"), "{}", [](const char *) { return QString(); });
        QCOMPARE(message(whole), reads.limitText);
        QCOMPARE(status(whole), 0);
        // Within its time each is answered whole.
        reads.answered();
        QCOMPARE(status(standinPost(reads.port, QStringLiteral("/test/builtlong"), {})), 1);
        QCOMPARE(reads.server->router()
                     .dispatch(QStringLiteral("/test/listedlong"), "{}", [](const char *) { return QString(); })
                     .value(QStringLiteral("data"))
                     .toArray()
                     .size(),
            3);
    }

    // A list sent in pieces has the one time of its request: past it, the
    // reply under way (its status sent already) is ended where it stands,
    // and its client sees it incomplete.
    void listPastItsTimeIsEndedIncomplete()
    {
        LongReads reads;
        QVERIFY(reads.port > 0);
        const int before = QueryWatchTestAccess::stops(standin::Db::Stop::TimeLimit);
        const int fd = RawSocket::connectLoopback(reads.port);
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd,
            "POST /test/listedlong HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: 2\r\n\r\n{}"));
        bool hung = false;
        const QByteArray sent = RawSocket::readToClose(fd, 60000, &hung); // until the service closes
        ::close(fd);
        QVERIFY(!hung);
        QVERIFY2(sent.startsWith("HTTP/1.1 200"), sent.left(200).constData());
        QVERIFY2(sent.contains("{\"data\":[{\"n\":1}") && sent.contains("{\"n\":2}"), sent.constData());
        QVERIFY2(!sent.contains("{\"n\":3}") && !sent.contains("\"status\"") && !sent.endsWith("0\r\n\r\n"),
            sent.constData());
        QCOMPARE(QueryWatchTestAccess::stops(standin::Db::Stop::TimeLimit), before + 1);
        // Within its time it is sent whole.
        reads.answered();
        const QJsonArray listed
            = standinPost(reads.port, QStringLiteral("/test/listedlong"), {}).value(QStringLiteral("data")).toArray();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed.last().toObject().value(QStringLiteral("n")).toInt(), 3);
    }

    // What a list's piece throws on the builder that makes it stays on that
    // builder: the connection's thread, which sends the pieces, gets an
    // exception of its own. One thrown on across threads was let go on
    // either, which a thread-sanitizer run reported as a race.
    void aPiecesExceptionStaysOnItsThread()
    {
        struct Tattletale : std::exception
        {
            static void note(std::vector<std::thread::id> *seen)
            {
                std::lock_guard<std::mutex> lock(mutex());
                seen->push_back(std::this_thread::get_id());
            }
            static std::mutex &mutex()
            {
                static std::mutex m;
                return m;
            }
            static std::vector<std::thread::id> &thrownOn()
            {
                static std::vector<std::thread::id> ids;
                return ids;
            }
            static std::vector<std::thread::id> &touchedOn()
            {
                static std::vector<std::thread::id> ids;
                return ids;
            }
            Tattletale() { note(&thrownOn()); }
            Tattletale(const Tattletale &) { note(&touchedOn()); }
            ~Tattletale() override { note(&touchedOn()); }
            const char *what() const noexcept override
            {
                note(&touchedOn());
                return "a piece that could not be built";
            }
        };
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 4;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        server.router().postList(
            QStringLiteral("/test/listthrows"),
            [](standin::Call &call) {
                auto pieces = std::make_shared<int>(0);
                call.nextItems = standin::jsonItems([pieces](standin::Db &) {
                    if (++*pieces == 2)
                        throw Tattletale();
                    return QJsonArray { QJsonObject { { QStringLiteral("n"), *pieces } } };
                });
                return standin::ok(QJsonArray());
            },
            standin::Access::Public);
        const int port = server.start(0);
        QVERIFY(port > 0);
        const int fd = RawSocket::connectLoopback(port);
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd,
            "POST /test/listthrows HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: 2\r\n\r\n{}"));
        bool hung = false;
        const QByteArray sent = RawSocket::readToClose(fd, 60000, &hung);
        ::close(fd);
        QVERIFY(!hung);
        // The reply under way is ended where it stands.
        QVERIFY2(sent.contains("{\"data\":[{\"n\":1}") && !sent.endsWith("0\r\n\r\n"), sent.constData());
        server.stop();
        std::lock_guard<std::mutex> lock(Tattletale::mutex());
        QCOMPARE(int(Tattletale::thrownOn().size()), 1);
        QVERIFY(!Tattletale::touchedOn().empty());
        for (const std::thread::id &id : Tattletale::touchedOn())
            QVERIFY2(id == Tattletale::thrownOn().front(), "the exception was touched on another thread");
    }

    // A read whose client has closed its connection ends its work there;
    // it is not carried on for nobody.
    void readEndsOnceItsClientHasGone()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 4;
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server.start(0);
        QVERIFY(port > 0);
        const Caller admin = directLogin(server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QVERIFY(!admin.token.isEmpty());
        TestWatchClock::reset(10);
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        const auto steadyAgain = qScopeGuard([] {
            TestWatchClock::release();
            QueryWatchTestAccess::setClock(nullptr);
        });
        const int before = QueryWatchTestAccess::stops(standin::Db::Stop::ClientGone);
        TestWatchClock::hold();
        const QByteArray body = QJsonDocument(QJsonObject { { QStringLiteral("keywords"), QStringLiteral("上领") } })
                                    .toJson(QJsonDocument::Compact);
        const int fd = RawSocket::connectLoopback(port);
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd,
            "POST /admin/searchzgy HTTP/1.1\r\nHost: x\r\nusername: " + admin.userId.toUtf8()
                + "\r\npassword: " + admin.token.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body));
        // The search has begun its work: its client leaves.
        QVERIFY(TestWatchClock::waitHeld(60000));
        ::close(fd);
        TestWatchClock::release();
        QTRY_COMPARE_WITH_TIMEOUT(QueryWatchTestAccess::stops(standin::Db::Stop::ClientGone), before + 1, 60000);
    }

    // A stop ends the statements that run: the service does not wait for
    // a search to come to its end.
    void stopEndsWhatRuns()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 4;
        auto server = std::make_unique<standin::StandinServer>(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server->withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        const int port = server->start(0);
        QVERIFY(port > 0);
        const Caller admin = directLogin(*server, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QVERIFY(!admin.token.isEmpty());
        TestWatchClock::reset(10);
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        const auto steadyAgain = qScopeGuard([] {
            TestWatchClock::release();
            QueryWatchTestAccess::setClock(nullptr);
        });
        const int before = QueryWatchTestAccess::stops(standin::Db::Stop::Stopping);
        TestWatchClock::hold();
        QJsonObject reply;
        std::thread asker([&] {
            reply = standinPost(port, QStringLiteral("/admin/searchzgy"),
                { { QStringLiteral("keywords"), QStringLiteral("上领") } }, admin.headers());
        });
        const auto joined = qScopeGuard([&] {
            TestWatchClock::release();
            server.reset();
            if (asker.joinable())
                asker.join();
        });
        QVERIFY(TestWatchClock::waitHeld(60000));
        server->stopServing();
        TestWatchClock::release();
        QTRY_COMPARE_WITH_TIMEOUT(QueryWatchTestAccess::stops(standin::Db::Stop::Stopping), before + 1, 60000);
        server.reset();
        asker.join();
        QVERIFY(status(reply) != 1);
    }

    // A signal only asks the service to stop: it ends its serving loop, then
    // its connections and threads, and exits normally, even with a request
    // half arrived and a connection idle.
    void stopsCleanlyOnSignal()
    {
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const StandinProcess::Login admin = standin.login();
        QVERIFY(admin.ok);
        const int half = RawSocket::connectLoopback(standin.port());
        QVERIFY(half >= 0);
        QVERIFY(RawSocket::sendAll(half, "POST /admin/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n{"));
        const int idle = RawSocket::connectLoopback(standin.port());
        QVERIFY(idle >= 0);
        QCOMPARE(standin.terminate(), 0);
        ::close(half);
        ::close(idle);
    }

    // Whoever started the service may stop it as soon as it has said it
    // listens: the signal is already taken as a request to stop, never the
    // default end of the process.
    void stopsCleanlyTheMomentItListens()
    {
        for (int round = 0; round < 3; ++round) {
            StandinProcess standin;
            QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
            QCOMPARE(standin.terminate(), 0);
        }
    }

    // Writes and reads side by side from many connections: every one is
    // served, none fails on a busy database.
    void concurrentWritesAndReadsAllSucceed()
    {
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        const StandinProcess::Login admin = standin.login();
        QVERIFY(admin.ok);

        constexpr int kThreads = 8;
        constexpr int kRounds = 12;
        std::atomic<int> failures { 0 };
        QStringList messages;
        std::mutex mutex;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int r = 0; r < kRounds; ++r) {
                    const QString id = QStringLiteral("w-%1-%2").arg(t).arg(r);
                    const QJsonObject write = standinPost(standin.port(), QStringLiteral("/miniapps/updateuser"),
                        { { QStringLiteral("_id"), admin.userId },
                            { QStringLiteral("favoriteOrders"), QJsonArray { id } } },
                        sessionHeaders(admin, id));
                    const QJsonObject read = standinPost(standin.port(), QStringLiteral("/admin/getorderlist"),
                        { { QStringLiteral("filterMode"), QStringLiteral("favorites") } },
                        sessionHeaders(admin, id + QStringLiteral("-r")));
                    if (status(write) != 1 || status(read) != 1) {
                        ++failures;
                        std::lock_guard<std::mutex> lock(mutex);
                        messages << message(write) + QLatin1Char('/') + message(read);
                    }
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        QVERIFY2(failures == 0, qPrintable(messages.join(QStringLiteral("; "))));
        const QJsonArray favourites = standin.login()
                                          .reply.value(QStringLiteral("data"))
                                          .toObject()
                                          .value(QStringLiteral("favoriteOrders"))
                                          .toArray();
        QCOMPARE(favourites.size(), 1);
        QVERIFY(favourites.first().toString().startsWith(QStringLiteral("w-")));
    }

    // Failed logins of one number are limited, the right password included,
    // and an unknown number is answered word for word alike. The window is
    // read on the test's clock, which stands still until the test moves it:
    // however long the attempts take, they all fall in one window.
    void failedLoginsAreLimited()
    {
        QTemporaryDir dir;
        standin::ServerOptions options;
        options.workers = 2;
        options.loginWindowMs = 1500;
        std::atomic<qint64> nowMs { 1000000 }; // outlives the server
        standin::StandinServer server(dir.filePath(QStringLiteral("standin.sqlite")), options);
        QVERIFY(server.withDb([](standin::Db &d) { return standin::seedDemo(d); }));
        server.router().loginLimiter().setClock([&nowMs] { return nowMs.load(); });
        const int port = server.start(0);
        QVERIFY(port > 0);
        const QString known = QLatin1String(StandinProcess::kAdminPhone);
        const QString unknown = QStringLiteral("13999999999");
        const QString right = QLatin1String(StandinProcess::kAdminPassword);
        auto attempt = [&](const QString &phone, const QString &typed) {
            return standinPost(port, QStringLiteral("/admin/login"), loginBody(phone, typed));
        };

        QStringList knownAnswers, unknownAnswers;
        for (int i = 0; i < 8; ++i) {
            const QJsonObject a = attempt(known, QStringLiteral("guess-%1").arg(i));
            const QJsonObject b = attempt(unknown, QStringLiteral("guess-%1").arg(i));
            QCOMPARE(status(a), 0);
            QCOMPARE(status(b), 0);
            knownAnswers << message(a);
            unknownAnswers << message(b);
        }
        QCOMPARE(knownAnswers, unknownAnswers);
        QVERIFY(knownAnswers.first().contains(QStringLiteral("密码错误")));
        QVERIFY2(knownAnswers.last().contains(QStringLiteral("次数过多")), qPrintable(knownAnswers.last()));
        // Blocked: the right password too, to the window's last moment.
        nowMs += options.loginWindowMs - 1;
        const QJsonObject blocked = attempt(known, right);
        QCOMPARE(status(blocked), 0);
        QCOMPARE(message(blocked), knownAnswers.last());
        // Other numbers are not affected.
        QCOMPARE(status(attempt(
                     QLatin1String(StandinProcess::kManagerPhone), QLatin1String(StandinProcess::kStaffPassword))),
            1);
        // Once the window has passed since the last failure, the right
        // password is accepted again.
        nowMs += 1;
        QCOMPARE(status(attempt(known, right)), 1);
        server.stop();
    }

    // The database holds password hashes and session tokens: its files are
    // readable by their owner only.
    // A save answered done is on disk: each one's commit has synced the log
    // before its answer, not only at the next checkpoint.
    void aSaveAnsweredDoneIsOnDisk()
    {
        SyncingVfs vfs; // outlives the server's connections
        LimitedDemo demo;
        QVERIFY(demo.port > 0 && !demo.admin.token.isEmpty());
        // Still: no save is ended for its time on a busy disk.
        TestWatchClock::reset();
        QueryWatchTestAccess::setClock(&TestWatchClock::now);
        const auto steadyAgain = qScopeGuard([] { QueryWatchTestAccess::setClock(nullptr); });
        const QMap<QString, QString> headers = demo.admin.headers();
        for (int i = 0; i < 10; ++i) {
            const QJsonObject body { { QStringLiteral("name"), QStringLiteral("template %1").arg(i) },
                { QStringLiteral("processes"),
                    QJsonArray { QJsonObject { { QStringLiteral("zgyname"), QStringLiteral("车缝") },
                        { QStringLiteral("multiprices"), QJsonArray() } } } } };
            const int before = SyncingVfs::logSyncs();
            const QJsonObject reply = demo.server->router().dispatch(QStringLiteral("/admin/addprocesstemplate"),
                QJsonDocument(body).toJson(QJsonDocument::Compact),
                [&](const char *key) { return headers.value(QLatin1String(key)); });
            QCOMPARE(status(reply), 1);
            QVERIFY2(SyncingVfs::logSyncs() > before, qPrintable(QStringLiteral("save %1").arg(i + 1)));
        }
    }

    void databaseFilesArePrivate()
    {
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        QVERIFY(standin.login().ok);
        for (const char *suffix : { "", "-wal", "-shm" }) {
            const QString path = standin.databasePath() + QLatin1String(suffix);
            struct stat st
            {
            };
            QVERIFY2(::stat(QFile::encodeName(path).constData(), &st) == 0, qPrintable(path));
            QCOMPARE(st.st_mode & 0777, static_cast<mode_t>(0600));
        }
    }
};

TESS_TEST_MAIN(TstStandinHardening)
#include "tst_standin_hardening.moc"
