// The window opener without the program's windows: what a window gets while
// none is installed, and that an opener gone is never called.

#include "common/windowopener.h"
#include "testenv.h"
#include "testopener.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// The lines captureLog picked out since init() last emptied the list. init() runs before each test
// function, so a count read from here covers one test alone.
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Picks lines by their wording, so a changed message text would leave g_log empty and fail the
// counts. Other messages are not counted but still go on to the previous handler, which keeps them
// in the test output.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QStringLiteral("no window opener installed")))
        g_log << text;
    if (g_previous)
        g_previous(type, context, text);
}

// Hidden windows are left out: the test's own parent widget is top level too, but it is never
// shown.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shown << w;
    }
    return shown;
}

} // namespace

class TestWindowOpener : public QObject
{
    Q_OBJECT

private slots:
    // qInstallMessageHandler returns the handler it replaces. Keeping it lets captureLog pass
    // messages on and cleanupTestCase put it back.
    void initTestCase() { g_previous = qInstallMessageHandler(captureLog); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_log.clear(); }

    // Every entry answers "nothing happened", opens no window and says so in
    // the log, one line per call.
    void withoutAnOpenerNothingOpens()
    {
        QVERIFY(!WindowOpener::installed());
        // With none installed, instance() still has to give an object, so a caller can use it
        // without a null check.
        WindowOpener *none = WindowOpener::instance();
        QVERIFY(none);
        QWidget parent;
        WindowOpener::ProcessFields fields;
        // Known values go in first: the calls below get pointers to them, and the comparisons at
        // the end would show a write.
        fields.name = QStringLiteral("车缝");
        WindowOpener::BundleChoice choice;
        choice.type = QStringLiteral("unchanged");
        // Set by both callbacks, so one check covers the label printing and the message centre.
        bool printedRan = false;

        QVERIFY(!none->makeOrderEditor(QStringLiteral("o-1"), &parent));
        QVERIFY(!none->editProcess(&parent, QStringLiteral("t"), true, &fields, {}, &fields));
        QVERIFY(!none->openCutting(QStringLiteral("o-1"), {}, {}, {}, {}, &parent));
        QVERIFY(!none->chooseBundles(3, 0, 3, {}, false, &parent, &choice));
        QVERIFY(!none->openOrderRegistrations(QStringLiteral("o-1"), {}, {}, &parent));
        QVERIFY(!none->editRegistration(QStringLiteral("z-1"), &parent));
        none->openOrderEditor(QStringLiteral("o-1"), QStringLiteral("edit"));
        none->openProcessEditor(QStringLiteral("o-1"), {}, {}, &parent);
        none->openBundleProgress(QStringLiteral("o-1"), QStringLiteral("7"), {}, {}, &parent);
        none->printLabels(QStringLiteral("o-1"), &choice, &parent, &parent, [&] { printedRan = true; });
        none->previewCutSheet(QStringLiteral("o-1"), {}, {}, {}, {}, &parent);
        none->showRegistration(QStringLiteral("z-1"), &parent);
        none->openProcessRegistrations(QStringLiteral("o-1"), QStringLiteral("车缝"), {}, {}, {}, &parent);
        none->openDashboard(QStringLiteral("o-1"), {}, {}, {}, {}, &parent, true);
        none->showProcessStats(QStringLiteral("w-1"), {}, {}, {}, &parent, WindowOpener::Shown::Modeless);
        none->openMessageCentre(&parent, [&] { printedRan = true; });
        none->startScreenCapture();
        none->openAllStaffExport();

        // Six calls that return a result and twelve that do not.
        QCOMPARE(g_log.size(), 18); // one per call above
        QCOMPARE(fields.name, QStringLiteral("车缝"));
        QCOMPARE(choice.type, QStringLiteral("unchanged"));
        QVERIFY(parent.children().isEmpty());
        QVERIFY(shownWindows().isEmpty());
        QVERIFY(!printedRan);
    }

    // An opener that goes away takes itself out; install(nullptr) does too.
    void anOpenerGoneIsNeverCalled()
    {
        {
            auto opener = std::make_unique<RecordingOpener>();
            WindowOpener::install(opener.get());
            QVERIFY(WindowOpener::installed());
            WindowOpener::instance()->startScreenCapture();
            QCOMPARE(opener->calls, QStringList { "startScreenCapture: " });
        }
        QVERIFY(!WindowOpener::installed());
        WindowOpener::instance()->startScreenCapture();
        // The first startScreenCapture went to the recorder and logged nothing. The second came
        // after the block had destroyed the recorder and gives this one line.
        QCOMPARE(g_log.size(), 1);

        RecordingOpener kept;
        WindowOpener::install(&kept);
        TestOpener::uninstall();
        QVERIFY(!WindowOpener::installed());
        WindowOpener::instance()->openAllStaffExport();
        // The recorder is still alive here, so its empty list shows that uninstalling, not
        // destruction, kept the call away.
        QVERIFY(kept.calls.isEmpty());
    }
};

TESS_TEST_MAIN(TestWindowOpener)
#include "tst_windowopener.moc"
