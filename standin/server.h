#pragma once

// The stand-in service: a database, its modules' routes and an HTTP server
// bound to 127.0.0.1 only.

#include "db.h"
#include "router.h"

#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace standin {

class StandinServer
{
public:
    // Opens (creating when needed) and migrates the database. Throws DbError.
    explicit StandinServer(const QString &dbPath);
    ~StandinServer();

    // Binds 127.0.0.1:port; 0 lets the system choose. Returns the port, or -1.
    int bind(int port);
    // Serves on the bound port until stop(); blocks.
    bool serve();
    // bind() and serve() on a thread of its own; returns the port or -1.
    int start(int port = 0);
    void stop();

    Router &router() { return *m_router; }

    template <typename F> auto withDb(F &&f) { return m_router->withDb(std::forward<F>(f)); }

private:
    Db m_db;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace standin
