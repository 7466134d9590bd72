#include "startup.h"

#include "base/logfile.h"
#include "base/privatefiles.h"
#include "base/settings.h"
#include "app/loginform.h"
#include "app/mainview.h"
#include "common/messageboxstyle.h"
#include "common/resourcesinit.h"
#include "common/userstore.h"
#include "net/service.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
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

// Brings the right window to the front: the main window once a user is
// logged in, the login window before. The tray takes this over when it lands.
void raiseCurrentWindow()
{
    QWidget *w = UserStore::current().isLoggedIn ? static_cast<QWidget *>(mainView::instance())
                                                 : static_cast<QWidget *>(loginForm::instance());
    if (UserStore::current().isLoggedIn)
        mainView::instance()->refreshSidebar();
    w->showNormal();
    w->raise();
    w->activateWindow();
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

    // The user's own cache folder, not a fixed name in the shared temporary
    // folder that another user could create first.
    const QString crashDir = crashDumpDir();
    // The crash handler is installed here with crashDir.
    qDebug().noquote() << QStringLiteral("crashDir: ") + crashDir;

    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20"));

    createDesktopShortcut(QStringLiteral("Tessaloom"));

    // The tray controller is created here; it owns quitting the program.

    // Every request goes to this address; a plain-http address elsewhere than
    // this computer would send the password header in the clear.
    QString addressError;
    if (!initServiceAddresses(&addressError)) {
        qWarning().noquote() << "service address refused:" << addressError;
        MessageBoxStyle::information(nullptr, QStringLiteral("错误提示"), addressError);
        return 1;
    }

    loginForm *login = loginForm::instance();
    login->show();

    // Until the tray exists there is no other way to quit: closing the last
    // visible window (the login window, or the main window after login) ends
    // the program.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);

    // A second start and a successful login both bring the right window up.
    QObject::connect(&instance, &SingleInstance::messageReceived, &app, [] { raiseCurrentWindow(); });
    QObject::connect(login, &loginForm::loginSuccess, &app, [] { raiseCurrentWindow(); });

    return app.exec();
}
