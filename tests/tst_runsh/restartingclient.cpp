// Stands in for the client under scripts/run.sh. It starts as the client does
// (the launcher's pipe first, then the wait for the copy that restarted it and
// the single instance), starts an unrelated program the way the client starts
// the messaging client, and the first copy leaves through the client's own
// restart. The copy it restarts is slow to start: nothing of it runs until
// the test creates "go". Each step leaves a file named after it, holding the
// process id, in TESS_CLIENT_FIXTURE_DIR: "first", "held" (the restarted copy,
// waiting for "go"), "up" or "refused", and "first-other", "up-other" (the
// unrelated programs).

#include "common/restartprogram.h"
#include "common/uiseam.h"
#include "platform/launcherpipe.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

namespace {

QString g_dir;

// Written whole or not at all: the test may read it at any moment.
void note(const QString &step)
{
    QSaveFile file(g_dir + QLatin1Char('/') + step);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(QCoreApplication::applicationPid()));
        file.commit();
    }
}

// As the client starts the messaging client: a program that runs on after
// this copy, and leaves its own process id in "<role>-other".
void startUnrelatedProgram(const QString &role)
{
    const QString file = g_dir + QLatin1Char('/') + role + QStringLiteral("-other");
    UiSeam::startDetached(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("echo $$ >\"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 600"),
            file });
}

} // namespace

int main(int argc, char *argv[])
{
    g_dir = qEnvironmentVariable("TESS_CLIENT_FIXTURE_DIR");
    const bool restarted = qEnvironmentVariableIsSet(SingleInstance::restartVariable());
    if (restarted) {
        note(QStringLiteral("held"));
        while (!QFile::exists(g_dir + QStringLiteral("/go")))
            QThread::msleep(20);
    }

    LauncherPipe::adopt();
    QApplication app(argc, argv);
    SingleInstance::waitForPreviousCopy(5000);
    SingleInstance instance;
    if (instance.isRunning()) {
        note(QStringLiteral("refused"));
        return 255;
    }
    const QString role = restarted ? QStringLiteral("up") : QStringLiteral("first");
    note(role);
    startUnrelatedProgram(role);
    if (!restarted)
        QTimer::singleShot(0, &app, [] { restartProgram(); });
    return app.exec();
}
