#pragma once

// Routes of the stand-in. A route is a path plus a handler that gets the
// parsed body and the caller's session and returns the reply object. The
// router does the rest for every route alike: the session check, one request
// at a time against the database, replay of a repeated "X-Request-Id", and
// errors turned into a refusal the client can show.
//
// Refusals travel as HTTP 200 with "status" 0: the client treats any other
// HTTP status as a network error.

#include "db.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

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
    QString pathTail; // GET routes: the part of the path after the prefix
};

using Handler = std::function<QJsonObject(Call &)>;

enum class Access {
    Session, // the default: "username" + "password" must name a live session
    Public, // the login only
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
    explicit Router(Db &db)
        : m_db(db)
    {
    }

    void post(const QString &path, Handler handler, Access access = Access::Session);
    // GET of prefix + one more path segment (such as "/messages/<userId>");
    // the query items arrive as the body's text values, the segment as
    // Call::pathTail. The prefix is a fixed path of letters and "/".
    void get(const QString &prefix, Handler handler, Access access = Access::Session);

    // Serves the registered routes on the server.
    void mount(httplib::Server &server);

    // Runs a function on the database under the request lock (for tests and
    // start-up work while the server runs).
    template <typename F> auto withDb(F &&f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_db);
    }

    // Answer for one request; public for tests that bypass HTTP.
    QJsonObject dispatch(const QString &path, const QByteArray &body,
        const std::function<QString(const char *)> &header, const QString &pathTail = QString());

    static constexpr int kSessionDays = 7;
    static constexpr int kReplaySeconds = 600;

private:
    struct Route
    {
        Handler handler;
        Access access;
    };

    bool findSession(const QString &userId, const QString &token, Session *session);

    Db &m_db;
    QHash<QString, Route> m_routes;
    std::mutex m_mutex;
};

} // namespace standin
