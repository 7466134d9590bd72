#pragma once

// The object store that keeps the orders' style pictures: where an object
// lives and how an upload is signed. The store is reached directly, not
// through the service: a PUT of the file to the object's address with a
// signed "Authorization" header, and a plain GET of the address for reading.
//
// The store's address and key pair are deployment values, read from the
// settings by the caller (orders/); nothing here logs them.

#include <QString>

struct ObjectStoreConfig
{
    // The store's address, such as "https://pictures.example.com" (no
    // trailing "/"); objects live at its root.
    QString host;
    QString bucket;
    QString region;
    QString accessKeyId;
    QString secretKey;

    bool isUsable() const { return !host.isEmpty() && !accessKeyId.isEmpty() && !secretKey.isEmpty(); }
    // host + "/" + key.
    QString objectUrl(const QString &objectKey) const;
};

namespace ObjectStore {

// An order id may become an object key only when it is a plain id: 1 to 64
// letters, digits, "-" and "_".
bool isPlainId(const QString &id);
// "<id>.png", or "" when the id is not plain.
QString pictureKey(const QString &orderId);

// "start;end": from a minute before now to an hour after.
QString keyTime(qint64 nowSecs);
// The signature text of a request with the method (such as "PUT") on "/" +
// objectKey, valid for keyTime.
QString authorization(const QString &method, const QString &objectKey, const QString &keyTime,
    const QString &accessKeyId, const QString &secretKey);

// A picture address may be fetched only from the configured store's host,
// over https, or plain http when that host is this computer.
bool isFetchableAddress(const QString &address, const ObjectStoreConfig &config);

} // namespace ObjectStore
