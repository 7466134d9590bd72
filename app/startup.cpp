#include "startup.h"

#include "app/appwindowopener.h"
#include "app/loginform.h"
#include "app/systemtray.h"
#include "base/logfile.h"
#include "base/privatefiles.h"
#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/resourcesinit.h"
#include "common/windowhelpers.h"
#include "net/service.h"
#include "platform/crashhandler.h"
#include "platform/launcherpipe.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

namespace {

const char *const kRaiseMessage = "raise_window_noop";
// How long the work deferred to the login window's first paint waits for it.
constexpr int kFirstPaintWaitMs = 2000;

QString readStyleSheet()
{
    QFile file(QStringLiteral(":/styles/styles/default.qss"));
    // Compiled in; should it be missing the program runs unstyled.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

void runAfterFirstPaint(QWidget *window, int waitMs, std::function<void()> work)
{
    class FirstPaint : public QObject
    {
    public:
        FirstPaint(QWidget *window, int waitMs, std::function<void()> work)
            : QObject(window)
            , m_work(std::move(work))
        {
            window->installEventFilter(this);
            // A window shown minimised, or never exposed, is not painted.
            m_wait.setSingleShot(true);
            connect(&m_wait, &QTimer::timeout, this, &FirstPaint::run);
            m_wait.start(waitMs);
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                watched->removeEventFilter(this);
                m_wait.stop();
                // After the paint has been handled and the window flushed.
                QTimer::singleShot(0, this, &FirstPaint::run);
            }
            return false;
        }

    private:
        void run()
        {
            if (m_done)
                return;
            m_done = true;
            m_wait.stop();
            parent()->removeEventFilter(this);
            m_work();
            deleteLater();
        }

        std::function<void()> m_work;
        QTimer m_wait;
        bool m_done = false;
    };
    new FirstPaint(window, waitMs, std::move(work));
}

QString applyInterfaceFont(const QString &styleSheet)
{
    // Windows asked for Microsoft YaHei by name (a few do) get WenQuanYi
    // Micro Hei where it is missing: it draws the same Chinese text at stable
    // widths.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    // The families of the style sheet's "*" rule, in its order. A family the
    // computer lacks first in the list makes Qt sort fontconfig's fallbacks
    // for it with every new font (some 5 million instructions before the
    // login window's first paint), so the first one installed is named alone.
    const QStringList families { QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC") };
    const QString listed
        = QStringLiteral("\"Microsoft YaHei\", \"WenQuanYi Micro Hei\", \"Noto Sans CJK SC\", sans-serif");
    const QStringList installed = QFontDatabase().families();
    QString chosen;
    for (const QString &family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            chosen = family;
            break;
        }
    }
    // The application font is the rule's: a line edit lays its text out
    // when it is made, before the style sheet reaches it, and with the same
    // font both layouts use one font engine instead of two.
    QString sheet = styleSheet;
    if (chosen.isEmpty() || !sheet.contains(listed)) {
        QFont font(families.first());
        font.setFamilies(families + QStringList { QStringLiteral("sans-serif") });
        QApplication::setFont(font);
        return sheet;
    }
    QApplication::setFont(QFont(chosen));
    return sheet.replace(listed, QLatin1Char('"') + chosen + QLatin1Char('"'));
}

bool installQtChineseTranslations()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *candidate = new QTranslator(QCoreApplication::instance());
    // qtbase_zh_CN holds the texts of every Qt module the program uses
    // (widgets, dialogs, printing, network); qt_zh_CN would load it and the
    // catalogues of modules the program does not use.
    if (!candidate->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

namespace {

void installQtTranslationsOrWarn()
{
    if (!installQtChineseTranslations())
        qWarning("Qt's zh_CN translations not found: Qt's own dialogs stay in English");
}

} // namespace

int runTessaloom(int argc, char *argv[])
{
    // Before anything could start another program: the launcher's pipe is
    // kept for the restart and never inherited by anything else.
    LauncherPipe::adopt();
    QApplication app(argc, argv);
    // Before any window: the windows of one feature open the others' through it.
    AppWindowOpener::installApp();

    // A restarted copy first lets the copy that started it end, or the
    // single-instance check would refuse it.
    SingleInstance::waitForPreviousCopy(5000);

    // The lock decides; the socket for later copies' messages is opened
    // after the login window's first paint (below).
    SingleInstance instance(QString(), nullptr, SingleInstance::Listening::Later);
    if (instance.isRunning()) {
        instance.sendMessage(QString::fromLatin1(kRaiseMessage), 5000);
        return -1;
    }

    // The file's place only: the first start's defaults are written after
    // the login window's first paint (below), since that write locks and
    // syncs the file and nothing before the paint reads them.
    prepareSettingsFile();

    LogFile::instance()->init();

    qDebug("APP started ====================================================================argv[0]:%s/n",
        argc > 0 ? argv[0] : "");

    tessInitResources();
    fitEveryWindowToScreen();
    app.setStyleSheet(applyInterfaceFont(readStyleSheet()));

    installComboBoxPopupFix(&app);

    // The user's own cache folder, not a fixed name in the shared temporary
    // folder that another user could create first.
    // The folder itself is made after the first paint (or by a crash).
    // The handler is ready for a backtrace from here on: crashes in fonts,
    // the style sheet or the first window happen before that paint.
    const QString crashDir = crashDumpPath();
    CrashHandler::instance()->init(crashDir);
    qDebug().noquote() << QStringLiteral("crashDir: ") + crashDir;

    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationVersion(QStringLiteral("8.26.07.20"));

    // Every request goes to this address; a plain-http address elsewhere than
    // this computer would send the password header in the clear.
    QString addressError;
    if (!initServiceAddresses(&addressError)) {
        qWarning().noquote() << "service address refused:" << addressError;
        installQtTranslationsOrWarn();
        MessageBoxStyle::information(nullptr, QStringLiteral("错误提示"), addressError);
        return 1;
    }

    loginForm *login = loginForm::instance();
    login->show();
    // What the login window does not need waits for its first paint: the
    // crash handler's first backtrace and its folder, Qt's own
    // Chinese texts (context menus and Qt's dialogs come later), the socket later
    // copies hand their message to, the first start's defaults, the tray
    // (its menu and icon) and the desktop shortcut (a file written on the
    // first start, by a default written just before).
    // Should no paint come (a window shown minimised or never exposed), the
    // work runs after a short wait all the same: a second start waits 5 s for
    // the socket, and a program without its tray icon could not be reached.
    runAfterFirstPaint(login, kFirstPaintWaitMs, [&instance] {
        CrashHandler::instance()->prepareBacktrace();
        crashDumpDir();
        installQtTranslationsOrWarn();
        instance.listen();
        writeFirstRunDefaults();
        SystemTray::instance();
        createDesktopShortcut(QStringLiteral("Tessaloom"));
    });

    // Closed windows hide to the tray. Without a tray area there would be no
    // way back to a hidden program, so closing the last window still ends it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qInfo("no system tray: closing the last window ends the program");
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    }

    // A second start and a successful login both bring the right window up
    // (through the tray, made here should either come before the paint).
    const auto raise = [](const QString &message) { SystemTray::instance()->sltMessageReceived(message); };
    QObject::connect(&instance, &SingleInstance::messageReceived, &app, raise);
    QObject::connect(login, &loginForm::loginSuccess, &app, raise);

    return app.exec();
}
