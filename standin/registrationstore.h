#pragma once

// The registration store: one row per piece-work registration, in the
// orders module's registrations table, extended by the registrations
// module's own migrations. The record the client reads joins the order
// (style, number), the bundle (number, size, colour, lay) and the worker's
// name; every value is text except "settled" (boolean) and "income"
// (number). A registration without a bundle is one of a whole cutting:
// bundle, size and colour read "全部".

#include "db.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>

namespace standin {

// The SELECT list and FROM clause of a record; the caller adds
// " WHERE r.belong_id = ? ..." and reads rows with registrationRecord.
QString registrationSelect();

// The amount of a registration in whole cents, as an SQL expression over
// "r": the column the table's triggers keep by money.h's rule (wage x
// duration by the hour, price x num by the piece, 0 for a salaried worker,
// the stored total otherwise). Totals sum it, in integers.
QString registrationCentsSql();

// One worker's records of a period read in pieces (Call::nextItems of a
// Router::postList route): the rows of `scope` (" WHERE ..." over
// registrationSelect's "r", bound by `values`, naming r.belong_id and
// r.userid) made from `from` until before `until` (seconds), by date and
// row, newest first or oldest first, `limit` of them after the first
// `offset`. Each piece is one statement of at most kRegistrationPiece rows
// along `registrations_worker_day`, going on after the last piece's date and
// row, so a request holds one piece however long its list. Each record is
// written as its row is read: the text QJsonDocument gives of the object
// registrationRecord builds of the same row.
constexpr qint64 kRegistrationPiece = 500;
std::function<int(Db &, std::string *)> registrationPieces(const QString &scope, const QVariantList &values,
    qint64 from, qint64 until, bool newestFirst, qint64 limit, qint64 offset, const QString &servedAt);

// servedAt: where the caller reached the stand-in (pictureaddress.h), for the
// order's style picture ("logo").
QJsonObject registrationRecord(const QVariantMap &row, const QString &servedAt);

} // namespace standin
