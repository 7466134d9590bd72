// The update feed and the installer it offers. Both are public (the client
// checks for updates before anyone logs in) and touch no database: what they
// serve comes from the update folder (--update-dir), read at every request so
// that a test can change it while the service runs:
//
//   <dir>/update.json  {"latestVersion": "8.26.07.21", "changelog": "…",
//                       "file": "Tessaloom-8.26.07.21.tar.gz",
//                       "mandatoryUpdate": false, "openUrl": ""}
//   <dir>/<file>       the installer
//
// Without a folder (or without update.json) the feed names no newer version.

#include "modules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace standin {

namespace {

const char *const kFeedPath = "/upgrade/getlatestupgrade";
const char *const kInstallerPath = "/upgrade/installer";
const char *const kCurrentVersion = "8.26.07.20";

QMutex g_mutex;
QString g_updateDir;

QString updateDir()
{
    QMutexLocker lock(&g_mutex);
    return g_updateDir;
}

QJsonObject readSettings()
{
    const QString dir = updateDir();
    if (dir.isEmpty())
        return {};
    QFile file(QDir(dir).filePath(QStringLiteral("update.json")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The installer named by the settings: a plain name inside the folder only.
QString installerPath(const QJsonObject &settings)
{
    const QString name = settings.value(QLatin1String("file")).toString();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('.')))
        return QString();
    const QString path = QDir(updateDir()).filePath(name);
    return QFileInfo(path).isFile() ? path : QString();
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

RawReply feed(const std::function<QString(const char *)> &header)
{
    const QJsonObject settings = readSettings();
    QJsonObject entry;
    entry.insert(QStringLiteral("latestVersion"),
        settings.value(QLatin1String("latestVersion")).toString(QString::fromLatin1(kCurrentVersion)));
    entry.insert(QStringLiteral("changelog"), settings.value(QLatin1String("changelog")).toString());
    entry.insert(QStringLiteral("openUrl"), settings.value(QLatin1String("openUrl")).toString());
    entry.insert(QStringLiteral("mandatoryUpdate"), settings.value(QLatin1String("mandatoryUpdate")).toBool(false));
    const QString installer = installerPath(settings);
    if (!installer.isEmpty()) {
        // The address the client reached us at: the stand-in listens on the
        // loopback only.
        QString host = header("Host");
        if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')))
            host = QStringLiteral("127.0.0.1");
        entry.insert(
            QStringLiteral("downloadUrl"), QStringLiteral("http://%1%2").arg(host, QLatin1String(kInstallerPath)));
        entry.insert(QStringLiteral("sha256"), sha256OfFile(installer));
        entry.insert(QStringLiteral("size"), double(QFileInfo(installer).size()));
    } else {
        entry.insert(QStringLiteral("downloadUrl"), QString());
    }
    const QJsonObject root { { QStringLiteral("updates"),
        QJsonObject { { QStringLiteral("linux"), entry }, { QStringLiteral("windows"), entry } } } };
    RawReply reply;
    reply.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return reply;
}

RawReply installer(const std::function<QString(const char *)> &)
{
    RawReply reply;
    const QString path = installerPath(readSettings());
    if (path.isEmpty()) {
        reply.status = 404;
        reply.body = "{\"status\":0,\"message\":\"没有可下载的升级包\"}";
        return reply;
    }
    reply.contentType = "application/octet-stream";
    reply.filePath = path;
    reply.headers.append({ "Content-Disposition",
        "attachment; filename=\"" + QUrl::toPercentEncoding(QFileInfo(path).fileName(), " ._-") + "\"" });
    return reply;
}

} // namespace

void setUpdateFolder(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    g_updateDir = dir;
}

Module updateModule()
{
    Module m;
    m.name = QStringLiteral("update");
    // No tables: the folder is the whole state.
    m.migrations = QStringList {};
    m.routes = [](Router &router) {
        router.getPublic(QString::fromLatin1(kFeedPath), feed);
        router.getPublic(QString::fromLatin1(kInstallerPath), installer);
    };
    return m;
}

} // namespace standin
