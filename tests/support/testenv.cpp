#include "testenv.h"

#include "common/resourcesinit.h"
#include "common/uiseam.h"

#include <QDir>
#include <QFont>
#include <QStandardPaths>

namespace TestEnv {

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
}

} // namespace TestEnv
