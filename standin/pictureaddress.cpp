/*
 * Converts picture addresses between the form a caller uses and the form that is stored. One host
 * text, read from the request, goes into both conversions: one cuts it off an address, the other
 * puts it back before the path. With an empty host text both hand their input back unchanged.
 */
#include "pictureaddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace standin {

namespace {

// The store's objects: "/<key>.png" at the server's root (Router::objectStore).
bool isObjectPath(const QString &path)
{
    static const QRegularExpression object(QStringLiteral("^/[A-Za-z0-9_-]{1,64}\\.png$"));
    return object.match(path).hasMatch();
}

} // namespace

QString servedAt(const std::function<QString(const char *)> &header)
{
    static const QRegularExpression plain(
        QStringLiteral("^([A-Za-z0-9.-]{1,253}|\\[[0-9A-Fa-f:.]{2,45}\\])(:[0-9]{1,5})?$"));
    const QString host = header ? header("Host").trimmed() : QString();
    return plain.match(host).hasMatch() ? host : QString();
}

QString storedPictureAddress(const QString &address, const QString &servedAt)
{
    if (servedAt.isEmpty())
        return address;
    const QUrl url(address, QUrl::StrictMode);
    const QUrl served(QStringLiteral("http://") + servedAt, QUrl::StrictMode);
    if (!url.isValid() || !served.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty()
        || url.host().compare(served.host(), Qt::CaseInsensitive) != 0 || url.port(80) != served.port(80)
        || url.hasFragment())
        return address;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!isObjectPath(path))
        return address;
    return url.hasQuery() ? path + QLatin1Char('?') + url.query(QUrl::FullyEncoded) : path;
}

QString shownPictureAddress(const QString &stored, const QString &servedAt)
{
    if (servedAt.isEmpty() || !stored.startsWith(QLatin1Char('/')))
        return stored;
    // The object pattern allows no query, so "/a.png?t=5" is tested as "/a.png" and then returned
    // whole.
    const int query = stored.indexOf(QLatin1Char('?'));
    if (!isObjectPath(query < 0 ? stored : stored.left(query)))
        return stored;
    return QStringLiteral("http://") + servedAt + stored;
}

} // namespace standin
