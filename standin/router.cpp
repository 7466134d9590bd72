#include "router.h"

#include "security.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <httplib.h>

#include <limits>

Q_LOGGING_CATEGORY(lcStandin, "tess.standin")

namespace standin {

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

void Router::post(const QString &path, Handler handler, Access access)
{
    Q_ASSERT(!m_routes.contains(path));
    m_routes.insert(path, Route { std::move(handler), access });
}

void Router::get(const QString &prefix, Handler handler, Access access)
{
    const QString key = QStringLiteral("GET ") + prefix;
    Q_ASSERT(!m_routes.contains(key));
    Q_ASSERT(QRegularExpression(QStringLiteral("^[a-z/]+/$")).match(prefix).hasMatch());
    m_routes.insert(key, Route { std::move(handler), access });
}

void Router::mount(httplib::Server &server)
{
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
                const QJsonObject reply
                    = dispatch(path, QJsonDocument(query).toJson(QJsonDocument::Compact), header, tail);
                res.status = 200;
                res.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
            });
            continue;
        }
        server.Post(path.toStdString(), [this, path](const httplib::Request &req, httplib::Response &res) {
            auto header
                = [&req](const char *name) { return QString::fromUtf8(req.get_header_value(name).c_str()).trimmed(); };
            const QJsonObject reply = dispatch(path, QByteArray::fromStdString(req.body), header);
            res.status = 200;
            res.set_content(
                QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
        });
    }
}

bool Router::findSession(const QString &userId, const QString &token, Session *session)
{
    if (userId.isEmpty() || token.isEmpty())
        return false;
    const QVariantMap row
        = m_db.one(QStringLiteral("SELECT s.token_hash, u._id, u.belong_id, u.openid "
                                  "FROM sessions s JOIN users u ON u._id = s.user_id "
                                  "WHERE s.token_hash = ? AND s.user_id = ? AND s.expires_at > ? AND u.deleted = 0"),
            { sha256Hex(token), userId, QDateTime::currentSecsSinceEpoch() });
    if (row.isEmpty())
        return false;
    session->tokenHash = row.value(QStringLiteral("token_hash")).toString();
    session->userId = row.value(QStringLiteral("_id")).toString();
    session->belongId = row.value(QStringLiteral("belong_id")).toString();
    session->openid = row.value(QStringLiteral("openid")).toString();
    return true;
}

QJsonObject Router::dispatch(const QString &path, const QByteArray &body,
    const std::function<QString(const char *)> &header, const QString &pathTail)
{
    const auto route = m_routes.constFind(path);
    if (route == m_routes.cend())
        return refuse(QStringLiteral("接口不存在"));

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.isEmpty() ? QByteArray("{}") : body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("请求格式错误，请更新客户端后重试"));

    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        Call call { m_db, doc.object(), Session(), path, header, pathTail };
        if (route->access == Access::Session) {
            const QString userId = header("username");
            const QString token = header("password");
            if (userId.isEmpty() || token.isEmpty())
                return refuse(QStringLiteral("请先登录"));
            if (!findSession(userId, token, &call.session))
                return refuse(QStringLiteral("登录已失效，请重新登录"));
        }

        // A repeated request id (a retry after a lost reply) gets the first
        // answer again instead of acting twice. Kept per caller and path; the
        // login is never kept, its reply holds a fresh token.
        const QString requestId = header("X-Request-Id");
        const bool replayable = route->access == Access::Session && !requestId.isEmpty();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (replayable) {
            m_db.exec(QStringLiteral("DELETE FROM request_replay WHERE created_at <= ?"), { now - kReplaySeconds });
            const QVariant stored = m_db.scalar(QStringLiteral("SELECT reply FROM request_replay "
                                                               "WHERE user_id = ? AND path = ? AND request_id = ?"),
                { call.session.userId, path, requestId });
            if (stored.isValid()) {
                const QJsonDocument replay = QJsonDocument::fromJson(stored.toString().toUtf8());
                if (replay.isObject())
                    return replay.object();
            }
        }

        QJsonObject reply;
        m_db.transaction([&] {
            // A refusal leaves nothing half done behind.
            m_db.exec(QStringLiteral("SAVEPOINT route"));
            reply = route->handler(call);
            if (reply.value(QStringLiteral("status")).toInt() != 1)
                m_db.exec(QStringLiteral("ROLLBACK TO route"));
            m_db.exec(QStringLiteral("RELEASE route"));
            if (replayable) {
                m_db.exec(QStringLiteral("INSERT OR REPLACE INTO request_replay "
                                         "(user_id, path, request_id, reply, created_at) VALUES (?, ?, ?, ?, ?)"),
                    { call.session.userId, path, requestId,
                        QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)), now });
            }
        });
        return reply;
    } catch (const std::exception &e) {
        qCWarning(lcStandin) << "request failed:" << path << e.what();
        return refuse(QStringLiteral("服务器内部错误，请稍后重试"));
    }
}

} // namespace standin
