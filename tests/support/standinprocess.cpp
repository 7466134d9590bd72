/*
 * Runs the service binary as a child process on a temporary database, then talks to it over
 * loopback HTTP and reads its rows through separate SQL connections. The constructor and restart()
 * both go through start(), which builds the arguments and waits for the line naming the port;
 * requests need that port, and m_error tells why there is none. restart() stops the old process
 * first and moves m_clockStart on before starting the next. post() and login() end in
 * standinSend(), which makes the httplib call, while standinGet() uses Qt's network classes and an
 * event loop.
 */
#include "standinprocess.h"

#include "fixtures.h"
#include "testenv.h"
#include "testserver.h"

#include "common/userstore.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <httplib.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

void StandinProcess::ChildProcess::setupChildProcess()
{
    // In the child, before the service starts. The test may already be
    // gone: then it ends at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The signal comes only for a parent that dies after prctl(), so an earlier death is found by
    // the changed parent id. Checking before prctl() would leave a gap between the two. _exit()
    // skips the exit handlers and buffers copied from the test.
    if (qint64(::getppid()) != m_parent)
        ::_exit(1);
}

const char *const StandinProcess::kAdminPhone = "13800000001";
const char *const StandinProcess::kAdminPassword = "demo1234";
const char *const StandinProcess::kManagerPhone = "13800000002";
const char *const StandinProcess::kCutterPhone = "13800000003";
const char *const StandinProcess::kInitialPhone = "13800000004";
const char *const StandinProcess::kInitialPassword = "Tg530982";
const char *const StandinProcess::kStaffPassword = "demo1234";
const char *const StandinProcess::kFactoryName = "演示服装厂";
const char *const StandinProcess::kSecondFactoryName = "演示针织厂";

StandinProcess::StandinProcess(const QString &binary, bool seedDemo, const QStringList &extraArgs)
    : m_clockStart(TestEnv::moment())
{
    start(binary, seedDemo, extraArgs);
}

// Each failure returns with m_port still -1 and the cause in m_error. A service that runs but
// never named its port therefore counts as not running in isRunning().
void StandinProcess::start(const QString &binary, bool seedDemo, const QStringList &extraArgs)
{
    m_binary = binary;
    m_seedDemo = seedDemo;
    m_port = -1;
    m_error.clear();
    if (!QFileInfo(binary).isExecutable()) {
        m_error = QStringLiteral("%1 is missing: build the tessaloom-standin target").arg(binary);
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return;
    }
    // m_dir lives as long as this object, so each start gets the same path and restart() finds the
    // earlier rows.
    m_dbPath = m_dir.filePath(QStringLiteral("standin.sqlite"));
    QStringList args { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), m_dbPath };
    if (seedDemo)
        args << QStringLiteral("--seed") << QStringLiteral("demo");
    // A "--now" from the caller replaces the default clock. Its moment is also kept in
    // m_clockStart, so that a later restart() without the option counts on from there.
    const int nowAt = extraArgs.indexOf(QStringLiteral("--now"));
    if (nowAt < 0)
        args << clockArgs(m_clockStart);
    else
        m_clockStart = QDateTime::fromString(extraArgs.value(nowAt + 1), Qt::ISODate);
    args << extraArgs;
    m_clockStartedAtMs = QDateTime::currentMSecsSinceEpoch();
    // Only the error channel goes straight to the test's output; standard output stays readable
    // here for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(binary, args);
    if (!m_process.waitForStarted(30000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(binary, m_process.errorString());
        return;
    }

    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    // Only a hang ends this wait: on a loaded machine the service can take
    // seconds to open its database and seed the demo factory.
    const QDeadlineTimer hang(60000);
    while (!hang.hasExpired()) {
        // Only whole lines are taken, so a port that has arrived in part is never read as a
        // shorter number.
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine());
            const QRegularExpressionMatch m = listening.match(line);
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return;
            }
        }
        if (m_process.state() != QProcess::Running) {
            m_error
                = QStringLiteral("tessaloom-standin ended before listening (exit code %1)").arg(m_process.exitCode());
            return;
        }
        // This wait also moves the child's output along without an event loop. The short turns let
        // the loop notice an ended process or the deadline.
        m_process.waitForReadyRead(200);
    }
    m_error = QStringLiteral("tessaloom-standin did not report its port in time");
}

StandinProcess::~StandinProcess()
{
    stop();
}

bool StandinProcess::restart(const QStringList &extraArgs)
{
    // The old process has to be gone before the clock is worked out, or it could write rows later
    // than the new start moment.
    stop();
    // The stopped service's clock read at most this; the new one starts
    // there, rounded up to the whole second the option is written in.
    if (m_clockStartedAtMs > 0) {
        const qint64 reachedMs
            = m_clockStart.toMSecsSinceEpoch() + QDateTime::currentMSecsSinceEpoch() - m_clockStartedAtMs;
        // Started at 10:30:00.000 and 4200 ms ago, the clock reached 10:30:04.200 and goes on at
        // 10:30:05; a reading on the whole second stays as it is. A "--now" in extraArgs still
        // replaces this in start().
        m_clockStart = QDateTime::fromMSecsSinceEpoch((reachedMs + 999) / 1000 * 1000);
    }
    // "--seed demo" on a database with its demo moves the demo's own rows
    // to the new day, as the run script's restart does.
    start(m_binary, m_seedDemo, extraArgs);
    return isRunning();
}

QStringList StandinProcess::clockArgs(const QDateTime &moment)
{
    // Qt::ISODate writes no milliseconds, and no offset for a local time: 2026-05-14T10:30:00.
    return { QStringLiteral("--now"), moment.toString(Qt::ISODate) };
}

void StandinProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// Unlike stop(), this reports how the service ended. A hung one is killed as well, so no process
// is left behind after -1.
int StandinProcess::terminate()
{
    if (m_process.state() != QProcess::Running)
        return -1;
    m_process.terminate();
    if (!m_process.waitForFinished(60000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        return -1;
    }
    // exitCode() means something only after a normal exit, so a crash is sorted out first.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool StandinProcess::isRunning() const
{
    return m_port > 0 && m_process.state() == QProcess::Running;
}

QString StandinProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QByteArray standinSend(int port, const QByteArray &method, const QString &path, const QByteArray &body,
    const QByteArray &contentType, const QMap<QString, QString> &headers, int *httpStatus,
    QMap<QString, QString> *replyHeaders)
{
    // Cleared before anything can fail, so the caller never sees values left from an earlier call.
    if (httpStatus)
        *httpStatus = 0;
    if (replyHeaders)
        replyHeaders->clear();
    if (port <= 0)
        return QByteArray();
    // The calls below block this thread without turning its event loop, so a server living on that
    // loop could not answer them.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30);
    client.set_read_timeout(60);
    httplib::Headers h;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        h.emplace(it.key().toStdString(), it.value().toStdString());
    const std::string target = path.toStdString();
    const std::string content = body.toStdString();
    // Any method other than GET and PUT goes out as POST. GET leaves out the body and its content
    // type.
    httplib::Result res = method == "GET" ? client.Get(target.c_str(), h)
        : method == "PUT"                 ? client.Put(target.c_str(), h, content, contentType.constData())
                                          : client.Post(target.c_str(), h, content, contentType.constData());
    // False only when no HTTP reply came: a 500 still passes on its status and body.
    if (!res)
        return QByteArray();
    if (httpStatus)
        *httpStatus = res->status;
    if (replyHeaders) {
        // A header sent more than once keeps only the last value inserted under its name.
        for (const auto &h : res->headers)
            replyHeaders->insert(QString::fromStdString(h.first), QString::fromStdString(h.second));
    }
    return QByteArray::fromStdString(res->body);
}

QJsonObject standinPostRaw(
    int port, const QString &path, const QByteArray &body, const QMap<QString, QString> &headers, int *httpStatus)
{
    // The body goes out as given, so it may be broken JSON. A reply that is an array or does not
    // parse becomes an empty object.
    return QJsonDocument::fromJson(standinSend(port, "POST", path, body, "application/json", headers, httpStatus))
        .object();
}

QJsonObject standinPost(
    int port, const QString &path, const QJsonObject &body, const QMap<QString, QString> &headers, int *httpStatus)
{
    return standinPostRaw(port, path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers, httpStatus);
}

QString clientPasswordMd5(const QString &typed)
{
    return QString::fromLatin1(QCryptographicHash::hash(typed.toLatin1(), QCryptographicHash::Md5).toHex());
}

QJsonObject StandinProcess::post(
    const QString &path, const QJsonObject &body, const QString &userId, const QString &token) const
{
    QMap<QString, QString> headers;
    // One of the two is enough to send both headers, so a user id without a token goes out with an
    // empty "password".
    if (!userId.isEmpty() || !token.isEmpty()) {
        headers.insert(QStringLiteral("username"), userId);
        headers.insert(QStringLiteral("password"), token);
    }
    return standinPost(m_port, path, body, headers);
}

StandinProcess::Login StandinProcess::login(const QString &phone, const QString &password) const
{
    Login l;
    const QString md5 = clientPasswordMd5(password);
    l.reply = post(QStringLiteral("/admin/login"),
        QJsonObject { { QStringLiteral("wxphone"), phone }, { QStringLiteral("password"), md5 },
            { QStringLiteral("machineCode"), QStringLiteral("test") },
            { QStringLiteral("machineMac"), QStringLiteral("test") },
            { QStringLiteral("machineIp"), QStringLiteral("127.0.0.1") } });
    const QJsonObject data = l.reply.value(QStringLiteral("data")).toObject();
    // A failed request gives an empty reply, whose missing status reads as 0: ok stays false and
    // the texts stay empty.
    l.ok = l.reply.value(QStringLiteral("status")).toInt() == 1;
    l.userId = data.value(QStringLiteral("_id")).toString();
    l.token = data.value(QStringLiteral("password")).toString();
    l.belongId = data.value(QStringLiteral("belong_id")).toString();
    return l;
}

QSqlDatabase StandinProcess::readDatabase() const
{
    static int serial = 0;
    // addDatabase() replaces a connection of the same name, so the serial keeps earlier ones
    // usable: read-1, read-2 and so on.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read-%1").arg(++serial));
    db.setDatabaseName(databasePath());
    // Must be set before open() to take effect. The result of open() is not looked at, so a
    // failure shows up in the caller's query.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
    return db;
}

QVariant StandinProcess::readValue(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q(readDatabase());
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    // No row counts as a failure too, but a row whose first column is NULL does not: it returns a
    // null value without the warning.
    if (!q.exec() || !q.next()) {
        qWarning().noquote() << sql << q.lastError().text();
        return QVariant();
    }
    return q.value(0);
}

QPair<QString, int> StandinProcess::correctableRegistration(const QString &belongId, int moreThan, bool priced) const
{
    QSqlQuery q(readDatabase());
    // The last bind switches the price test: 0 makes "? = 0" true for every row, 1 leaves it to
    // r.price. The piece limit is strict: with moreThan 5, a registration of 5 is passed over and
    // one of 6 fits.
    q.prepare(QStringLiteral("SELECT r._id, r.num FROM registrations r JOIN orders o ON o._id = r.mainid"
                             " WHERE r.belong_id = ? AND r.deleted = 0 AND r.settled = 0 AND o.lockorder = 0"
                             " AND o.lockregister = 0 AND o.stopregister = 0 AND o.completed = 0 AND r.num > ?"
                             " AND (? = 0 OR r.price <> '')"
                             " ORDER BY r.created_at DESC LIMIT 1"));
    // Binds fill the question marks in the order they stand in the query.
    q.addBindValue(belongId);
    q.addBindValue(moreThan);
    q.addBindValue(priced ? 1 : 0);
    if (!q.exec() || !q.next())
        return {};
    return { q.value(0).toString(), q.value(1).toInt() };
}

QStringList StandinProcess::openOrder(const QString &belongId, bool withoutRegistrations) const
{
    QSqlQuery q(readDatabase());
    // EXISTS asks for one bundle not deleted without repeating the order for each bundle. The
    // registrations test has no such condition, so even a deleted registration rules the order out
    // when withoutRegistrations is set.
    q.prepare(QStringLiteral(
        "SELECT o._id, o.style, o.id FROM orders o WHERE o.belong_id = ? AND o.deleted = 0 AND o.lockorder = 0"
        " AND o.lockcutting = 0 AND o.lockregister = 0 AND o.stopregister = 0 AND o.completed = 0"
        " AND EXISTS (SELECT 1 FROM bundles b WHERE b.mainid = o._id AND b.deleted = 0)"
        " AND (? = 0 OR NOT EXISTS (SELECT 1 FROM registrations r WHERE r.mainid = o._id))"
        " ORDER BY o.created_at DESC LIMIT 1"));
    q.addBindValue(belongId);
    q.addBindValue(withoutRegistrations ? 1 : 0);
    if (!q.exec() || !q.next())
        return {};
    return { q.value(0).toString(), q.value(1).toString(), q.value(2).toString() };
}

QString signInBehindProxy(
    const StandinProcess &standin, std::unique_ptr<TestServer> &proxy, StandinProcess::Login &login)
{
    if (!standin.isRunning())
        return standin.errorString();
    proxy = std::make_unique<TestServer>();
    proxy->forwardTo(standin.port());
    // Signs in at the service's own port, not through the proxy, which is left for the requests
    // the caller makes afterwards.
    login = standin.signIn();
    if (!login.ok)
        return QStringLiteral("the demo administrator could not sign in");
    // Set after signIn(), which fills the same store from the reply.
    UserStore::current().permissionTexts = QJsonArray { QStringLiteral("超级管理员") };
    return QString();
}

StandinProcess::Login StandinProcess::signIn(const QString &phone, const QString &password) const
{
    const Login l = login(phone, password);
    if (l.ok)
        Fixtures::logIn(l.reply);
    return l;
}

QByteArray standinGet(const QString &url, int *httpStatus)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // abort() makes the reply finish, which ends the loop. With the loop as its context the timer
    // is dropped on return and cannot reach the deleted reply.
    QTimer::singleShot(15000, &loop, [reply] { reply->abort(); });
    // A reply already finished would not signal again, and exec() would have nothing to end it.
    if (!reply->isFinished())
        loop.exec();
    // Without an HTTP answer the attribute is invalid and reads as 0.
    if (httpStatus)
        *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}
