#include "server.h"

#include "modules.h"

#include <httplib.h>

#include <chrono>

namespace standin {

StandinServer::StandinServer(const QString &dbPath)
    : m_router(std::make_unique<Router>(m_db))
    , m_http(std::make_unique<httplib::Server>())
{
    m_db.open(dbPath);
    const QList<Module> modules = allModules();
    migrate(m_db, modules);
    for (const Module &m : modules) {
        if (m.routes)
            m.routes(*m_router);
    }
    m_router->mount(*m_http);
    // Requests are small JSON documents; anything huge is refused unread.
    m_http->set_payload_max_length(16 * 1024 * 1024);
    // Anything unknown is an HTTP error on purpose: the client shows it as a
    // network failure, which is what a missing endpoint is.
    m_http->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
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
