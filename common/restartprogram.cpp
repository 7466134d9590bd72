#include "restartprogram.h"

#include "common/messageboxstyle.h"
#include "common/uiseam.h"
#include "platform/launcherpipe.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
bool g_restartRequested = false;
}

void restartProgram()
{
    // Two successful replies (say, two switch requests for one factory name)
    // must not start two new copies.
    if (g_restartRequested)
        return;
    g_restartRequested = true;

    const QString program = QCoreApplication::applicationFilePath();
    qInfo().noquote() << "restartProgram:" << program;
    // The new copy gets the launcher's pipe before this one ends, so a
    // launcher waiting for the program never sees it gone in between, however
    // slowly the new copy comes up.
    bool started = false;
    {
        const LauncherPipe::HandOver handOver;
        started = UiSeam::startDetached(
            program, {}, QStringList { SingleInstance::restartEnvironmentEntry() } + handOver.environment());
    }
    if (!started) {
        // This copy still ends (its login state is already given up), but the
        // user learns why no new window comes.
        qWarning().noquote() << "restartProgram: the new copy could not be started";
        MessageBoxStyle::information(
            nullptr, QStringLiteral("错误提示"), QStringLiteral("程序未能自动重新启动，请手动重新打开Tessaloom。"));
    }
    // A test's own event loops must keep running.
    if (UiSeam::testMode())
        return;
    QCoreApplication::exit(0);
}

bool restartRequested()
{
    return g_restartRequested;
}

void clearRestartRequest()
{
    g_restartRequested = false;
}
