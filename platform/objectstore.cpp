/*
 * Names, signs and checks requests to the object store without sending them. pictureKey() turns an
 * order id into an object key, objectUrl() places a key under the store's address, and
 * authorization() signs a method and key for the window made by keyTime(). isFetchableAddress()
 * holds an address meant for reading against the same configuration.
 */
#include "objectstore.h"

#include "loopbackhost.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString hmacSha1Hex(const QByteArray &key, const QByteArray &message)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toHex());
}

} // namespace

QString ObjectStoreConfig::objectUrl(const QString &objectKey) const
{
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + objectKey;
}

namespace ObjectStore {

bool isPlainId(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(id).hasMatch();
}

QString pictureKey(const QString &orderId)
{
    return isPlainId(orderId) ? orderId + QStringLiteral(".png") : QString();
}

QString keyTime(qint64 nowSecs)
{
    // The 3600 seconds count from the earlier start, so the window ends 3540 seconds after
    // `nowSecs`: 1000 gives "940;4540".
    const qint64 start = nowSecs - 60;
    return QString::number(start) + QLatin1Char(';') + QString::number(start + 3600);
}

QString authorization(const QString &method, const QString &objectKey, const QString &keyTime,
    const QString &accessKeyId, const QString &secretKey)
{
    // Method, path, an empty parameter line and an empty header line.
    const QString httpString
        = method.toLower() + QLatin1Char('\n') + QLatin1Char('/') + objectKey + QStringLiteral("\n\n\n");
    const QString stringToSign = QStringLiteral("sha1\n") + keyTime + QLatin1Char('\n')
        + QString::fromLatin1(QCryptographicHash::hash(httpString.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QLatin1Char('\n');
    // The inner HMAC's hex text, not its raw bytes, is the key of the outer one.
    const QString signKey = hmacSha1Hex(secretKey.toUtf8(), keyTime.toUtf8());
    const QString signature = hmacSha1Hex(signKey.toUtf8(), stringToSign.toUtf8());
    // The three-argument arg() fills the places in one pass, so a "%3" inside the key id stays as
    // it is.
    return QStringLiteral("q-sign-algorithm=sha1&q-ak=%1&q-sign-time=%2&q-key-time=%2&q-header-list="
                          "&q-url-param-list=&q-signature=%3")
        .arg(accessKeyId, keyTime, signature);
}

bool isFetchableAddress(const QString &address, const ObjectStoreConfig &config)
{
    const QUrl url(address, QUrl::StrictMode);
    const QUrl store(config.host, QUrl::StrictMode);
    if (!url.isValid() || !store.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // port() is -1 for an address that names none, so an explicit 443 does not match a store given
    // without a port.
    if (url.host().compare(store.host(), Qt::CaseInsensitive) != 0 || url.port() != store.port())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace ObjectStore
