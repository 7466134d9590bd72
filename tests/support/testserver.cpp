#include "testserver.h"

#include <QJsonDocument>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct TestServer::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    QMap<QString, QList<Reply>> scripts; // "POST /path" -> replies
    QMap<QString, int> served;
    QList<Request> requests;

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        Request r;
        r.method = QString::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        QStringList q;
        for (const auto &p : req.params)
            q << QString::fromStdString(p.first) + QLatin1Char('=') + QString::fromStdString(p.second);
        r.query = q.join(QLatin1Char('&'));
        for (const auto &h : req.headers)
            r.headers.insert(QString::fromStdString(h.first).toLower(), QString::fromUtf8(h.second.c_str()));
        r.body = QByteArray::fromStdString(req.body);

        Reply reply;
        bool scripted = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests << r;
            const QString key = r.method + QLatin1Char(' ') + r.path;
            auto it = scripts.find(key);
            if (it != scripts.end() && !it->isEmpty()) {
                const int n = served.value(key);
                reply = it->at(qMin(n, it->size() - 1));
                served[key] = n + 1;
                scripted = true;
            }
        }
        if (!scripted) {
            res.status = 404;
            res.set_content("{\"status\":0,\"message\":\"no script\"}", "application/json");
            return;
        }
        if (reply.delayMs > 0) {
            std::unique_lock<std::mutex> lock(mutex);
            stopping.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopped; });
            if (stopped)
                return;
        }
        if (reply.dropConnection) {
            res.status = 200;
            res.set_content_provider(1000, "application/json",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        res.status = reply.httpStatus;
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    }
};

TestServer::Reply TestServer::Reply::json(const QJsonObject &obj, int delayMs)
{
    Reply r;
    r.body = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    r.delayMs = delayMs;
    return r;
}

TestServer::Reply TestServer::Reply::raw(const QByteArray &body, int httpStatus)
{
    Reply r;
    r.body = body;
    r.httpStatus = httpStatus;
    return r;
}

TestServer::Reply TestServer::Reply::error(int httpStatus)
{
    Reply r;
    r.httpStatus = httpStatus;
    r.body = "{}";
    return r;
}

TestServer::Reply TestServer::Reply::dropped()
{
    Reply r;
    r.dropConnection = true;
    return r;
}

TestServer::Reply TestServer::Reply::slow(int delayMs, const QJsonObject &obj)
{
    return json(obj, delayMs);
}

QJsonObject TestServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

TestServer::TestServer()
    : d(new Impl)
{
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Delete(".*", handler);
    d->server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // The socket is bound and listening already; connections wait in the backlog.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopped = true;
    }
    d->stopping.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int TestServer::port() const
{
    return d->port;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void TestServer::script(const QString &method, const QString &path, const QList<Reply> &replies)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const QString key = method.toUpper() + QLatin1Char(' ') + path;
    d->scripts[key] = replies;
    d->served[key] = 0;
}

void TestServer::scriptJson(const QString &method, const QString &path, const QJsonObject &obj)
{
    script(method, path, {Reply::json(obj)});
}

QJsonObject TestServer::ok(const QJsonValue &data, const QJsonObject &extra)
{
    QJsonObject o = extra;
    o.insert(QStringLiteral("status"), 1);
    o.insert(QStringLiteral("message"), QString());
    if (!data.isUndefined() && !data.isNull())
        o.insert(QStringLiteral("data"), data);
    return o;
}

QJsonObject TestServer::refused(const QString &message)
{
    return QJsonObject{{QStringLiteral("status"), 0}, {QStringLiteral("message"), message}};
}

QList<TestServer::Request> TestServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

QList<TestServer::Request> TestServer::requests(const QString &path) const
{
    QList<Request> out;
    for (const Request &r : requests()) {
        if (r.path == path)
            out << r;
    }
    return out;
}

int TestServer::count(const QString &path) const
{
    return requests(path).size();
}

void TestServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->requests.clear();
}

void TestServer::clear()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->requests.clear();
    d->scripts.clear();
    d->served.clear();
}
