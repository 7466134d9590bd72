// The start-up's work deferred to the login window's first paint: it comes
// once, painted or not.

#include "app/startup.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Counts the paint events a window gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void deferredWorkRunsOnce_data();
    void deferredWorkRunsOnce();
    void unpaintedLoginWindowStillGetsSocketAndTray();
};

void tst_Startup::deferredWorkRunsOnce_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("never painted: after the wait") << false << 50;
    QTest::newRow("painted before the wait ends") << true << 600000;
    QTest::newRow("the wait ends before the paint") << true << 0;
}

void tst_Startup::deferredWorkRunsOnce()
{
    QFETCH(bool, shown);
    QFETCH(int, waitMs);
    QWidget window;
    PaintCounter counter;
    window.installEventFilter(&counter);
    const int childrenBefore = window.children().size();
    int runs = 0;
    runAfterFirstPaint(&window, waitMs, [&runs] { ++runs; });
    if (shown)
        window.show();
    QTRY_COMPARE(runs, 1);
    // Its helper is gone with its filter and its timer: nothing more can run it.
    QTRY_COMPARE(window.children().size(), childrenBefore);

    // A paint after the work ran (or the one that ran it) runs nothing more.
    window.show();
    window.update();
    QTRY_VERIFY(counter.paints > 0);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
}

// A login window shown minimised, or never exposed, gets no paint: the
// socket later copies hand their message to and the tray come all the same.
void tst_Startup::unpaintedLoginWindowStillGetsSocketAndTray()
{
    const QString program = QStringLiteral(TESS_UNPAINTED_BIN);
    const QString name = QFileInfo(program).fileName();
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + name;
    QVERIFY(QDir().mkpath(configDir));
    {
        // Logging on, so the copy tells what it received.
        QSettings ini(configDir + '/' + name + ".ini", QSettings::IniFormat);
        ini.setValue("HASSETTING", "init");
        ini.setValue("SETTING/SETTINGISLOGFILE", "1");
        ini.setValue("SETTING/IsShortcut", "0");
    }
    const auto log = [&] {
        QFile f(configDir + '/' + name + "log.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    QProcess first;
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.setReadChannel(QProcess::StandardOutput);
    first.start(program, QStringList());
    QVERIFY(first.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += first.readAllStandardOutput()).contains("tray\n"), 30000);

    QProcess second;
    second.start(program, QStringList());
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 255); // main returned -1
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("instance message: \"raise_window_noop\"")), 30000);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    QVERIFY(first.waitForFinished(60000));
}

TESS_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
