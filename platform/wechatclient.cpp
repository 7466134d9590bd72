/*
 * Derives the messaging client's program path from an install folder and builds the link that
 * opens a mini-program; nothing is started here.
 */
#include "wechatclient.h"

#include <QDir>

namespace WeChatClient {

const char *const installPathKey = "WECHAT/INSTALLPATH";

QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Weixin.exe");
#else
    return QStringLiteral("wechat");
#endif
}

QString programPath(const QString &installPath)
{
    // Trimmed before the test, so a setting of blanks alone gives an empty path, not a bare file
    // name.
    const QString folder = installPath.trimmed();
    if (folder.isEmpty())
        return QString();
    return QDir(QDir::fromNativeSeparators(folder)).filePath(programFileName());
}

QUrl appletUrl(const QString &appId)
{
    QUrl url(QStringLiteral("weixin://launchapplet/"));
    // Encoded whole, so an id can add no other query item.
    url.setQuery(QStringLiteral("app_id=") + QString::fromLatin1(QUrl::toPercentEncoding(appId)));
    return url;
}

} // namespace WeChatClient
