#include "windowhelpers.h"

#include <QWidget>

void showActiveMaximized(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
    window->setWindowState(Qt::WindowActive);
    window->setWindowState(Qt::WindowMaximized);
}
