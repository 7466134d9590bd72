// Start-up of the client up to its login window's first paint.

#include "paintprobe.h"

#include "app/startup.h"

namespace {
void installProbe()
{
    qApp->installEventFilter(new PaintProbe("loginForm", PaintProbe::Ending::Normally));
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char *argv[])
{
    return runTessaloom(argc, argv);
}
