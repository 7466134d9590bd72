#pragma once

// Orders as stored, and the record the client reads. The figures of a
// record (cut, finished, progress, print and settle states) are computed
// from the stored bundles and registrations each time, so they never drift
// from the data behind them.

#include "db.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

// The order keys the client writes as text, each with its column ("desc" is
// an SQL word). "work" and "workid" (the creator) are set when the order is
// made; the order editor's update takes only the fields marked editable,
// which come first.
struct OrderTextField
{
    const char *key;
    const char *column;
    bool editable;
};
inline constexpr OrderTextField kOrderTextFields[] = {
    { "id", "id", true },
    { "customerstyle", "customerstyle", true },
    { "customer", "customer", true },
    { "style", "style", true },
    { "num", "num", true },
    { "content", "content", true },
    { "desc", "remark", true },
    { "classid", "classid", true },
    { "deadline", "deadline", true },
    { "logo", "logo", true },
    { "work", "work", false },
    { "workid", "workid", false },
};
// An order's process lists, as stored.
inline constexpr const char *kOrderProcessLists[] = { "bcpgy", "cpgf", "cpgy" };

// Stores a new order of the factory from the keys the client writes (others
// are ignored). createdAtSecs: seconds since 1970 (0 = now). Returns its _id.
QString insertOrder(Db &db, const QString &belongId, const QJsonObject &record, qint64 createdAtSecs = 0);

// The stored order of that factory, or an empty map: another factory's
// order is not found.
QVariantMap findOrder(Db &db, const QString &belongId, const QString &orderId);

// The full records of one page of orders, newest first, with their computed
// figures, in one statement. `where` is a fixed condition on the orders
// table as `o` (for example "o.belong_id = ? AND o.deleted = 0"), its values
// bound from `values`. servedAt: where the caller reached the stand-in
// (`servedAt` of pictureaddress.h), for the style picture's address.
QJsonArray orderPage(
    Db &db, const QString &servedAt, const QString &where, const QVariantList &values, qint64 limit, qint64 offset = 0);

// The full record of a stored order row, with its computed figures.
QJsonObject orderRecord(Db &db, const QString &servedAt, const QVariantMap &row);

// A piece-rate process counts as priced when its price, or every per-size
// price, reads as a number above 0.
bool processHasPrice(const QJsonObject &process);

// A bundle and a registration, for the seed and for tests until their own
// subsystems add routes that create them.
QString insertBundle(Db &db, const QString &belongId, const QString &orderId, const QString &cutId, int bundleNo,
    const QString &colour, const QString &size, int num, bool printed, qint64 createdAtSecs);
QString insertRegistration(Db &db, const QString &belongId, const QString &orderId, const QString &bundleId,
    const QString &process, const QString &userId, int num, const QString &price, qint64 createdAtSecs, bool settled);

} // namespace standin
