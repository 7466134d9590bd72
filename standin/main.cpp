// tessaloom-standin: the local stand-in of the production-management
// service, on 127.0.0.1 only.

#include "demo_seed.h"
#include "server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

namespace {
standin::StandinServer *g_server = nullptr;

void onSignal(int)
{
    if (g_server)
        g_server->stop();
}
} // namespace

int main(int argc, char *argv[])
{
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
    parser.addOption(portOption);
    parser.addOption(dbOption);
    parser.addOption(seedOption);
    parser.process(app);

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
    if (dbPath.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dir);
        dbPath = dir + QStringLiteral("/standin.sqlite");
    } else if (dbPath != QLatin1String(":memory:")) {
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
    }

    try {
        standin::StandinServer server(dbPath);
        if (seed == QLatin1String("demo")) {
            if (server.withDb([](standin::Db &db) { return standin::seedDemo(db); }))
                std::printf("tessaloom-standin: demo data created in %s\n", qPrintable(dbPath));
            else if (const int days = server.withDb([](standin::Db &db) { return standin::rebaseDemoDates(db); }))
                std::printf("tessaloom-standin: demo dates moved %d days forward to today\n", days);
        }
        const int bound = server.bind(port);
        if (bound < 0) {
            std::fprintf(stderr, "tessaloom-standin: cannot listen on 127.0.0.1:%d (in use?)\n", port);
            return 1;
        }
        std::printf("tessaloom-standin listening on http://127.0.0.1:%d\n", bound);
        std::fflush(stdout);

        g_server = &server;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        const bool served = server.serve();
        g_server = nullptr;
        return served ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tessaloom-standin: %s\n", e.what());
        return 1;
    }
}
