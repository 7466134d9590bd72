// Installs the crash layer and crashes: crashchild <how> <dump folder>
// [reporter]. <how>: raise, null, overflow, abort.
#include "platform/crashhandler.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

volatile int *g_nowhere = nullptr;

__attribute__((noinline)) int deeper(int n)
{
    volatile char pad[4096];
    pad[0] = char(n);
    pad[sizeof pad - 1] = char(n);
    return deeper(n + 1) + pad[0] + pad[sizeof pad - 1];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    // No core file from the deliberate crash.
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_CORE, &none);

    // "early-<how>": the crash comes before a first backtrace was run, as
    // one before the login window's first paint does.
    const char *how = argv[1];
    const bool early = !std::strncmp(how, "early-", 6);
    if (early)
        how += 6;
    CrashHandler::instance()->init(QString::fromLocal8Bit(argv[2]));
    if (!early)
        CrashHandler::instance()->prepareBacktrace();
    if (argc > 3)
        CrashHandler::instance()->setReporter(QString::fromLocal8Bit(argv[3]));

    if (!std::strcmp(how, "raise"))
        std::raise(SIGSEGV);
    else if (!std::strcmp(how, "null"))
        *g_nowhere = 1;
    else if (!std::strcmp(how, "overflow"))
        return deeper(0);
    else if (!std::strcmp(how, "abort"))
        std::abort();
    return 0;
}
