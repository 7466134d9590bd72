#include "startup.h"

#include "app/base/logfile.h"
#include "app/base/settings.h"
#include "common/messageboxstyle.h"
#include "common/resourcesinit.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const char *const kRaiseMessage = "raise_window_noop";

QString readStyleSheet()
{
    QFile file(QStringLiteral(":/styles/styles/default.qss"));
    // Compiled in; should it be missing the program runs unstyled.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Shown until the login window takes its place.
QWidget *makeStartWindow()
{
    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("main"));
    window->setWindowTitle(QStringLiteral("Tessaloom"));
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(QStringLiteral("正在启动…"), window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->resize(360, 160);
    return window;
}

} // namespace

int runTessaloom(int argc, char *argv[])
{
    QApplication app(argc, argv);

    SingleInstance instance;
    if (instance.isRunning()) {
        instance.sendMessage(QString::fromLatin1(kRaiseMessage), 5000);
        return -1;
    }

    IniSettingFlie();

    LogFile::instance()->init();

    qDebug("APP started ====================================================================argv[0]:%s/n",
        argc > 0 ? argv[0] : "");

    tessInitResources();
    // The style sheet asks for Microsoft YaHei, which Linux does not have:
    // WenQuanYi Micro Hei draws the same Chinese text at stable widths.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    app.setStyleSheet(readStyleSheet());

    installComboBoxPopupFix(&app);

    const QString crashDir = QDir::tempPath() + QStringLiteral("/CrashLogT");
    if (!QDir(crashDir).exists())
        QDir().mkdir(QDir(crashDir).absolutePath());
    // The crash handler is installed here with crashDir.
    qDebug().noquote() << QStringLiteral("crashDir: ") + crashDir;

    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20"));

    createDesktopShortcut(QStringLiteral("Tessaloom"));

    // The tray controller is created here; it owns quitting the program.

    // loginForm::instance()->show() goes here; until then a start window,
    // whose closing quits as long as there is no tray to quit from.
    QWidget *startWindow = makeStartWindow();
    startWindow->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(startWindow, &QObject::destroyed, &app, &QCoreApplication::quit);
    startWindow->show();

    // A second start asks this copy to come to the front.
    QObject::connect(&instance, &SingleInstance::messageReceived, startWindow, [startWindow] {
        startWindow->showNormal();
        startWindow->raise();
        startWindow->activateWindow();
    });

    return app.exec();
}
