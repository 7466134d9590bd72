// The client's own start-up, with a login window that is never painted (as
// one shown minimised, or never exposed). Prints "tray" once the tray icon
// is up.
#include "app/startup.h"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class NoLoginPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Application filters come before the window's own.
        return event->type() == QEvent::Paint && watched->inherits("loginForm");
    }
};

void watchForTray()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *icon = w->objectName() == QLatin1String("systemTray") ? w->findChild<QSystemTrayIcon *>() : nullptr;
            if (icon && icon->isVisible()) {
                std::fputs("tray\n", stdout);
                std::fflush(stdout);
                poll->deleteLater();
                return;
            }
        }
    });
    poll->start(20);
}

void install()
{
    qApp->installEventFilter(new NoLoginPaint);
    QTimer::singleShot(0, qApp, watchForTray);
}

} // namespace
Q_COREAPP_STARTUP_FUNCTION(install)

int main(int argc, char *argv[])
{
    return runTessaloom(argc, argv);
}
