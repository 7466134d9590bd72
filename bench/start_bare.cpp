// The floor for start-up: a bare Qt window of the login window's size.

#include "paintprobe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.installEventFilter(new PaintProbe("QWidget"));
    QWidget window;
    window.resize(400, 620);
    window.show();
    return app.exec();
}
