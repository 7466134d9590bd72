// The client's own start-up, crashing just before its login window is first
// painted: where crashes in fonts, the style sheet or the first window land.
#include "app/startup.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <sys/resource.h>

namespace {

volatile int *g_nowhere = nullptr;

class CrashAtFirstShow : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("loginForm"))
            *g_nowhere = 1;
        return false;
    }
};

void installCrash()
{
    qApp->installEventFilter(new CrashAtFirstShow);
}

} // namespace
Q_COREAPP_STARTUP_FUNCTION(installCrash)

int main(int argc, char *argv[])
{
    // No core file from the deliberate crash.
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_CORE, &none);
    return runTessaloom(argc, argv);
}
