#include "standinprocess.h"

#include "fixtures.h"
#include "testenv.h"

#include "common/userstore.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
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
{
    start(binary, seedDemo, extraArgs);
}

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
    m_dbPath = m_dir.filePath(QStringLiteral("standin.sqlite"));
    QStringList args { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), m_dbPath };
    if (seedDemo)
        args << QStringLiteral("--seed") << QStringLiteral("demo");
    if (!extraArgs.contains(QStringLiteral("--now")))
        args << clockArgs(TestEnv::moment());
    args << extraArgs;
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
    stop();
    // "--seed demo" on a database with its demo moves the demo's own rows
    // to the new day, as the run script's restart does.
    start(m_binary, m_seedDemo, extraArgs);
    return isRunning();
}

QStringList StandinProcess::clockArgs(const QDateTime &moment)
{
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

bool StandinProcess::isRunning() const
{
    return m_port > 0 && m_process.state() == QProcess::Running;
}

QString StandinProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QJsonObject standinPostRaw(
    int port, const QString &path, const QByteArray &body, const QMap<QString, QString> &headers, int *httpStatus)
{
    if (httpStatus)
        *httpStatus = 0;
    if (port <= 0)
        return QJsonObject();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30);
    client.set_read_timeout(60);
    httplib::Headers h;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        h.emplace(it.key().toStdString(), it.value().toStdString());
    const auto res = client.Post(path.toStdString().c_str(), h, body.toStdString(), "application/json");
    if (!res)
        return QJsonObject();
    if (httpStatus)
        *httpStatus = res->status;
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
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
    l.ok = l.reply.value(QStringLiteral("status")).toInt() == 1;
    l.userId = data.value(QStringLiteral("_id")).toString();
    l.token = data.value(QStringLiteral("password")).toString();
    l.belongId = data.value(QStringLiteral("belong_id")).toString();
    return l;
}

QSqlDatabase StandinProcess::readDatabase() const
{
    static int serial = 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read-%1").arg(++serial));
    db.setDatabaseName(databasePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
    return db;
}

StandinProcess::Login StandinProcess::signIn(const QString &phone, const QString &password) const
{
    const Login l = login(phone, password);
    if (l.ok)
        Fixtures::fillFromLoginReply(UserStore::current(), l.reply);
    return l;
}

QByteArray standinGet(const QString &url, int *httpStatus)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, [reply] { reply->abort(); });
    if (!reply->isFinished())
        loop.exec();
    if (httpStatus)
        *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}
