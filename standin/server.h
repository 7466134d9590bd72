#pragma once

// The stand-in service: a database, its modules' routes and an HTTP server
// bound to 127.0.0.1 only.

#include "db.h"
#include "router.h"
#include "threadmaker.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

namespace standin {

class HttpServer;

struct ServerOptions
{
    // Worker threads: each serves one connection at a time. Under load
    // more are added, up to four times this many; a worker past this many
    // ends once idle for addedWorkerIdleMs while another one is free.
    int workers = 64;
    int addedWorkerIdleMs = 10000;
    // Connections open at once. At the cap a new one takes the place of the
    // connection idle the longest between requests; only when none is idle
    // is the new one closed at once.
    int maxConnections = 10000;
    // A request must arrive whole (headers and body) within this time after
    // its first byte, or its connection is closed: a peer sending slowly
    // cannot hold a worker.
    int requestTimeoutMs = 10000;
    // A kept-alive connection with no request for this long is closed.
    int idleTimeoutMs = 5000;
    // A reply the peer does not take within this time closes the connection.
    int writeTimeoutMs = 10000;
    // A request's statements may work this long (a write's from when it has
    // the write lock); past it they end and the request is refused. 0: no
    // limit.
    int queryTimeoutMs = Router::kQueryTimeLimitMs;
    // Failed logins of one phone number: this many within the window block
    // it for a window.
    int loginWindowMs = 60000;
    int loginFailures = 5;
    // Makes the service's own threads; empty: std::thread. Tests refuse some
    // as the system does past its limit of processes.
    ThreadMaker makeThread;
};

class StandinServer
{
public:
    // Opens (creating when needed) and migrates the database. Throws DbError;
    // a refused start makes nothing (DbPool::open). With a port (0: any free
    // one) it first binds 127.0.0.1:port, before the database is touched: a
    // port already served or bound throws at once, the file as it was and
    // nothing made, and a start refused beside another stand-in on the file
    // names this one's address (bind() is then done). Bound, it does not
    // listen (listen()): a connection during the check is refused, never
    // taken and then dropped by a refused start. Its threads (reply
    // builders, the poller, the first workers) are made before the port is
    // bound: a start the system refuses one of them throws with those made
    // ended, nothing bound and nothing made.
    explicit StandinServer(const QString &dbPath, const ServerOptions &options = ServerOptions(), int port = -1);
    ~StandinServer();

    // Binds 127.0.0.1:port without listening; 0 lets the system choose.
    // Returns the port, or -1; once bound, the port bound.
    int bind(int port);
    int port() const { return m_port; }
    // Listens on the bound port, once everything that may refuse the start
    // is done; connections then wait until serve(). Throws
    // std::runtime_error when nothing is bound or another socket took the
    // port meanwhile.
    void listen();
    // Serves on the bound port until stop(); blocks. Listens first if
    // listen() was not called (and throws as it does).
    bool serve();
    // bind(), listen() and serve() on a thread of its own; returns the port
    // or -1.
    int start(int port = 0);
    // Ends serve() (or the thread of start()) and the statements that run;
    // safe from any thread, while serve() runs or not. The connections and
    // workers end in stop().
    void stopServing();
    bool isServing() const;
    // stopServing(), then waits for serve() and ends every connection and
    // thread. Not from a signal handler: it takes locks and joins threads.
    void stop();

    // The service's own indexes the file lacked, made again by this start.
    const QStringList &indexesMadeAgain() const { return m_madeAgain; }

    // Worker threads now: ServerOptions::workers, more under load.
    int workerCount() const;
    // Those of them free now: a worker that has answered a head or a request
    // counts as busy until it is back looking for work.
    int freeWorkerCount() const;

    Router &router() { return *m_router; }

    template <typename F> auto withDb(F &&f) { return m_router->withDb(std::forward<F>(f)); }

private:
    int bindSocket(int port);

    DbPool m_db;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<HttpServer> m_http;
    std::thread m_thread;
    int m_port = -1;
    bool m_listening = false;
    QStringList m_madeAgain;
};

} // namespace standin
