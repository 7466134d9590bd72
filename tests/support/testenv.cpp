#include "testenv.h"

#include "base/clock.h"
#include "common/resourcesinit.h"
#include "common/uiseam.h"
#include "platform/lazymodule.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QFont>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace TestEnv {

namespace {

// A test that means to answer a modal window and misses it would otherwise
// wait in that window's event loop until CTest kills the whole executable,
// output and all. A window left up this long is named and closed, so the
// test fails where it went wrong and the rest still run.
void watchForStrandedModals()
{
    constexpr int kLimitMs = 60000;
    auto *timer = new QTimer(qApp);
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, qApp, [seen, since] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != seen->data()) {
            *seen = modal;
            since->start();
            return;
        }
        if (!modal || since->elapsed() < kLimitMs)
            return;
        qWarning("A modal %s (%s) was left unanswered for %d s; closing it", modal->metaObject()->className(),
            qPrintable(modal->windowTitle()), kLimitMs / 1000);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        since->start();
    });
    timer->start(1000);
}

} // namespace

QDateTime moment()
{
    return QDateTime(QDate(2026, 5, 14), QTime(10, 30));
}

QString home()
{
    QString h = qEnvironmentVariable("TESS_TEST_HOME");
    if (h.isEmpty()) {
        // Run by hand outside CTest: keep away from the real home all the same.
        h = QDir::tempPath() + QStringLiteral("/tessaloom-test-") + QCoreApplication::applicationName();
        qputenv("HOME", h.toUtf8());
        qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (h + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (h + QStringLiteral("/cache")).toUtf8());
        qputenv("TESS_TEST_HOME", h.toUtf8());
    }
    QDir().mkpath(h);
    return h;
}

void init()
{
    const QString h = home();
    QDir dir(h);
    dir.removeRecursively();
    for (const char *sub : {"config", "data", "cache", "run", "tmp", "Desktop"})
        QDir().mkpath(h + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(h + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    tessInitResources();
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    UiSeam::setTestMode(true);
    UiSeam::clearRecords();
    Clock::setNow(moment());
    watchForStrandedModals();
    // A test executable is not where the program is: tess_add_test names the
    // build's module folder (a test may name its own).
    LazyModule::setFolderForTests(qEnvironmentVariable("TESS_MODULE_DIR"));
}

int finish(int testResult)
{
    // Kept by net/service.cpp on the application object, so this check needs
    // no link to the request convention.
    const QStringList refused = qApp->property("tessRefusedCalls").toStringList();
    if (refused.isEmpty())
        return testResult;
    fprintf(stderr, "FAIL!  : Service::send refused %d call(s) during the tests:\n", int(refused.size()));
    for (const QString &line : refused)
        fprintf(stderr, "   %s\n", qPrintable(line));
    return testResult != 0 ? testResult : 1;
}

} // namespace TestEnv
