// A hand check's helper, not a test: the loopback proxy of the tests in front
// of a running stand-in, losing every answer of the named requests after the
// stand-in has acted on them.
//
//   tess-lossproxy <stand-in port> "POST /admin/settlerecords" ...
//
// Prints the address to give the client (TESSALOOM_SERVICE_URL) and runs
// until stopped.

#include "testserver.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = false;
    const int port = args.value(0).toInt(&ok);
    if (!ok || port <= 0 || port > 65535 || args.size() < 2) {
        QTextStream(stderr) << "usage: tess-lossproxy <stand-in port> \"POST /path\" ...\n";
        return 2;
    }
    TestServer proxy;
    proxy.forwardTo(port);
    proxy.loseEveryReplyOf(args.mid(1));
    QTextStream(stdout) << proxy.baseUrl() << Qt::endl;
    // Each lost answer, as it happens.
    int said = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QStringList dropped = proxy.droppedRequests();
        for (; said < dropped.size(); ++said)
            QTextStream(stdout) << "lost the answer of " << dropped.at(said) << Qt::endl;
    });
    poll.start(200);
    return app.exec();
}
