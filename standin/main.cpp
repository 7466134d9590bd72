// tessaloom-standin: the local stand-in of the production-management
// service, on 127.0.0.1 only.

#include "amountcheck.h"
#include "checkedpath.h"
#include "clock.h"
#include "demo_seed.h"
#include "modules.h"
#include "server.h"
#include "servinglock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QScopeGuard>

#include <malloc.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

namespace {
// SIGINT and SIGTERM are blocked in every thread from the start (threads
// take the mask they are made with) and taken by one thread of main's with
// sigwait: no handler runs anywhere, so a signal can never land in a thread
// that cannot act on it (a thread blocked in accept() under a sanitizer, say)
// or do more than a handler may. That thread ends the serving loop; the rest
// of the stop runs after serve().
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The thread of main's that takes them. It is made before the server, so
// that a start the system refuses it makes nothing, and reaches the server
// only between serve() and end(); a signal that came before the serving
// loop began waits for it.
class Stopper
{
public:
    // Throws std::system_error when the system refuses the thread.
    explicit Stopper(const sigset_t &stopSet)
        : m_thread([this, stopSet] { run(stopSet); })
    {
    }
    ~Stopper() { end(); }

    void serve(standin::StandinServer *server) { m_server = server; }
    // Ends the thread (woken if no signal did); the server is then no
    // longer reached.
    void end()
    {
        if (!m_thread.joinable())
            return;
        m_ended = true;
        pthread_kill(m_thread.native_handle(), SIGTERM);
        m_thread.join();
    }

private:
    void run(sigset_t stopSet)
    {
        int signal = 0;
        while (sigwait(&stopSet, &signal) != 0) { }
        while (!m_ended) {
            standin::StandinServer *server = m_server;
            if (server && server->isServing()) {
                server->stopServing();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<standin::StandinServer *> m_server { nullptr };
    std::atomic<bool> m_ended { false };
    std::thread m_thread; // last: it starts once the rest is set
};

// --check: reads the file as it is and prints what disagrees, each line as
// it is found. It writes nothing and makes nothing beside the file: an older
// file is not moved over (a start does that), a read-only copy can be checked.
int checkAmounts(const QString &dbPath)
{
    if (dbPath == QLatin1String(":memory:")) {
        std::fprintf(stderr, "tessaloom-standin: --check reads a database file; :memory: holds none\n");
        return 1;
    }
    try {
        standin::Db db;
        db.open(dbPath, standin::Db::Mode::ReadOnly);
        const QList<standin::Module> modules = standin::allModules();
        // The check trusts no schema; one holding what the migrations never
        // made is not read at all (the amount triggers it compares itself).
        const QStringList strange = standin::strangeSchema(db, modules, standin::amountTriggers());
        // A newer version's file holds what this one never made: its list of
        // steps, the table the migrations made, says so first.
        const QString newer = strange.contains(QStringLiteral("table schema_migrations"))
            ? QString()
            : standin::schemaProblem(db, modules, false);
        if (!strange.isEmpty() && newer.isEmpty()) {
            QString hint;
            const QString why = standin::strangeRefusal(strange, modules, &hint);
            std::fprintf(stderr, "tessaloom-standin: %s: %s; it is left as it was. %s\n", qPrintable(dbPath),
                qPrintable(why), qPrintable(hint));
            return 1;
        }
        const QString older = newer.isEmpty() ? standin::schemaProblem(db, modules, true) : QString();
        if (!newer.isEmpty() || !older.isEmpty()) {
            std::fprintf(stderr, "tessaloom-standin: %s: %s; %s\n", qPrintable(dbPath),
                qPrintable(newer.isEmpty() ? older : newer),
                newer.isEmpty() ? "start this version on it once (it moves the file over), then check it"
                                : "check it with that version");
            return 1;
        }
        const qint64 found = standin::amountDisagreements(
            db, [](const QString &line) { std::printf("%s\n", line.toUtf8().constData()); });
        if (found == 0)
            std::printf("tessaloom-standin: the amounts of %s agree with their rows\n", qPrintable(dbPath));
        else
            std::printf(
                "tessaloom-standin: %lld disagreement(s) in %s\n", static_cast<long long>(found), qPrintable(dbPath));
        return found == 0 ? 0 : 3;
    } catch (const std::exception &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tessaloom-standin: %s\n", e.what());
        return 1;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    // Before any thread is made (Qt's included). A signal during the demo's
    // seeding waits for the serving loop, as one after it does.
    const sigset_t stopSet = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    // Every worker thread would get an allocator arena of its own, each
    // keeping what it once held; a bounded number keeps the service's memory
    // near what it uses (the server trims them when idle). Replies are built
    // on the router's few builders, so this bound is about the threads that
    // only read requests and send replies: much fewer arenas than threads
    // would have them wait on one another's arena locks.
    ::mallopt(M_ARENA_MAX, 16);
    // A large buffer (a request body, an inflated one, a reply) is mapped
    // on its own and unmapped when freed. Left to itself the allocator raises
    // this bound to the largest buffer it has freed, after which such buffers
    // come from the arenas and stay with them.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaloom-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Tessaloom production-management service"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
        QStringLiteral("N"), QStringLiteral("8260"));
    QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("SQLite database file, or :memory:."), QStringLiteral("PATH"));
    QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("\"demo\": create the demo factory when the database has none."), QStringLiteral("KIND"));
    // Limits of the connections and of failed logins; tests use small ones.
    const standin::ServerOptions defaults;
    QCommandLineOption workersOption(QStringLiteral("workers"),
        QStringLiteral("Worker threads, one connection each (default %1); under load they may grow to four times "
                       "that number, and come back to it when idle.")
            .arg(defaults.workers),
        QStringLiteral("N"), QString::number(defaults.workers));
    QCommandLineOption requestTimeoutOption(QStringLiteral("request-timeout"),
        QStringLiteral("Milliseconds a request may take to arrive whole (default %1).").arg(defaults.requestTimeoutMs),
        QStringLiteral("MS"), QString::number(defaults.requestTimeoutMs));
    QCommandLineOption idleTimeoutOption(QStringLiteral("idle-timeout"),
        QStringLiteral("Milliseconds a kept-alive connection may stay idle (default %1).").arg(defaults.idleTimeoutMs),
        QStringLiteral("MS"), QString::number(defaults.idleTimeoutMs));
    QCommandLineOption writeTimeoutOption(QStringLiteral("write-timeout"),
        QStringLiteral("Milliseconds a peer may take to read a whole reply (default %1).").arg(defaults.writeTimeoutMs),
        QStringLiteral("MS"), QString::number(defaults.writeTimeoutMs));
    QCommandLineOption queryTimeoutOption(QStringLiteral("query-timeout"),
        QStringLiteral("Milliseconds a request's database work may take before it is ended and refused (default %1).")
            .arg(defaults.queryTimeoutMs),
        QStringLiteral("MS"), QString::number(defaults.queryTimeoutMs));
    QCommandLineOption loginWindowOption(QStringLiteral("login-window"),
        QStringLiteral("Milliseconds of the failed-login window and of the wait after too many failures (default %1).")
            .arg(defaults.loginWindowMs),
        QStringLiteral("MS"), QString::number(defaults.loginWindowMs));
    QCommandLineOption updateDirOption(QStringLiteral("update-dir"),
        QStringLiteral("Folder of the update feed: update.json and the installer it names."), QStringLiteral("DIR"));
    QCommandLineOption nowOption(QStringLiteral("now"),
        QStringLiteral("Start the service's clock at this local moment (yyyy-MM-ddTHH:mm:ss); time flows on from it."),
        QStringLiteral("MOMENT"));
    // The last step of mending a file by hand (NOTES.md): the amounts against
    // the rule, without serving.
    QCommandLineOption checkOption(QStringLiteral("check"),
        QStringLiteral(
            "Check the database's amounts (every registration's cents against its terms, each factory's "
            "figure against its rows), print each disagreement and exit: 0 when they all agree, 3 when "
            "some do not. The file is only read: an older file is refused until a start has moved it over."));
    parser.addOption(checkOption);
    parser.addOption(updateDirOption);
    parser.addOption(nowOption);
    parser.addOption(portOption);
    parser.addOption(dbOption);
    parser.addOption(seedOption);
    parser.addOption(workersOption);
    parser.addOption(requestTimeoutOption);
    parser.addOption(idleTimeoutOption);
    parser.addOption(writeTimeoutOption);
    parser.addOption(queryTimeoutOption);
    parser.addOption(loginWindowOption);
    parser.process(app);

    standin::ServerOptions options;
    const struct
    {
        const QCommandLineOption &option;
        int *value;
    } limits[] = { { workersOption, &options.workers }, { requestTimeoutOption, &options.requestTimeoutMs },
        { idleTimeoutOption, &options.idleTimeoutMs }, { writeTimeoutOption, &options.writeTimeoutMs },
        { queryTimeoutOption, &options.queryTimeoutMs }, { loginWindowOption, &options.loginWindowMs } };
    for (const auto &limit : limits) {
        bool ok = false;
        const int value = parser.value(limit.option).toInt(&ok);
        if (!ok || value < 1) {
            std::fprintf(stderr, "tessaloom-standin: invalid --%s: %s\n", qPrintable(limit.option.names().first()),
                qPrintable(parser.value(limit.option)));
            return 2;
        }
        *limit.value = value;
    }

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    if (!portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "tessaloom-standin: invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const QString seed = parser.value(seedOption);
    if (!seed.isEmpty() && seed != QLatin1String("demo")) {
        std::fprintf(stderr, "tessaloom-standin: unknown seed: %s (only \"demo\")\n", qPrintable(seed));
        return 2;
    }
    QString dbPath = parser.value(dbOption);
    if (dbPath.isEmpty())
        dbPath = standin::defaultDatabasePath();
    // A check reads a file that is there; it makes none.
    if (parser.isSet(checkOption)) {
        // The check runs on this thread alone: Ctrl-C ends it as usual.
        pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
        return checkAmounts(dbPath);
    }
    if (parser.isSet(nowOption) && !standin::setClockStart(parser.value(nowOption))) {
        std::fprintf(stderr, "tessaloom-standin: invalid --now: %s\n", qPrintable(parser.value(nowOption)));
        return 2;
    }

    standin::setUpdateFolder(parser.value(updateDirOption));
    // The object store's key pair comes from the environment (a command line
    // is visible to every user of the computer).
    standin::setObjectStoreKeys(
        qEnvironmentVariable("TESSALOOM_STORE_KEY_ID"), qEnvironmentVariable("TESSALOOM_STORE_SECRET"));

    std::unique_ptr<Stopper> stopper;
    try {
        stopper = std::make_unique<Stopper>(stopSet);
    } catch (const std::system_error &e) {
        std::fprintf(stderr,
            "tessaloom-standin: cannot start: the system refused a thread (%s); nothing was started and the "
            "database was not opened. Raise this user's limit of processes (ulimit -u)\n",
            e.code().message().c_str());
        return 1;
    }
    try {
        // The port is bound before the database is touched: a start beside
        // another one on the port changes and makes nothing (the database's
        // folder is made with its lock file), and one beside another on the
        // file names this one's address. It listens only once nothing is
        // left that may refuse the start.
        standin::StandinServer server(dbPath, options, port);
        // Whatever ends this block, the stopper ends before the server goes.
        const auto stopperFirst = qScopeGuard([&stopper] { stopper->end(); });
        if (const QStringList &made = server.indexesMadeAgain(); !made.isEmpty())
            std::fprintf(stderr, "tessaloom-standin: %s lacked this service's %s %s (taken out by hand?); made again\n",
                qPrintable(dbPath), made.size() > 1 ? "indexes" : "index", qPrintable(made.join(QStringLiteral(", "))));
        const QString network = standin::networkFileSystemNote(dbPath);
        if (!network.isEmpty())
            std::fprintf(stderr, "tessaloom-standin: %s\n", qPrintable(network));
        if (seed == QLatin1String("demo")) {
            if (server.withDb([](standin::Db &db) { return standin::seedDemo(db); }))
                std::printf("tessaloom-standin: demo data created in %s\n", qPrintable(dbPath));
            else if (const int days = server.withDb([](standin::Db &db) { return standin::rebaseDemoDates(db); }))
                std::printf("tessaloom-standin: demo dates moved %d days forward to today\n", days);
        }
        QString secretMadeNow;
        server.withDb([&](standin::Db &db) { return standin::loadObjectStoreKeys(db, &secretMadeNow); });
        const int bound = server.port();
        server.listen();
        // The stop is set up before "listening" is printed: whoever starts
        // the service may stop it as soon as it has read that line.
        stopper->serve(&server);
        std::printf("tessaloom-standin listening on http://127.0.0.1:%d\n", bound);
        std::printf("tessaloom-standin: picture store key id %s\n", qPrintable(standin::objectStoreKeyId()));
        if (!secretMadeNow.isEmpty())
            std::printf("tessaloom-standin: a picture store key pair was made for this database; its secret, shown "
                        "only now: %s\n",
                qPrintable(secretMadeNow));
        std::fflush(stdout);

        const bool served = server.serve();
        // Served to the end (or the listening socket failed): the stopper
        // ends, then everything else stops here.
        stopper->end();
        server.stop();
        return served ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tessaloom-standin: %s\n", e.what());
        return 1;
    }
}
