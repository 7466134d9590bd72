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

// Registrations of a batch in one statement, every column at once: ?1 the
// rows, a JSON array of arrays (_id, mainid, bundle_id, zgyname, userid,
// num, price, bundletype, gyname, wage, remark, work, batch, logo, cents,
// bundleno),
// ?2 the factory, ?3 the creation, ?4 the measure, ?5 and ?6 who entered
// them. The bench's floor runs the same text.
inline constexpr char kInsertRegistrationRowsSql[]
    = "INSERT INTO registrations (_id, belong_id, mainid, bundle_id, zgyname, userid, num,"
      " price, created_at, settled, measure, bundletype, gyname, wage, loss, remark, work,"
      " batch, pushname, pushid, logo, cents, bundleno)"
      " SELECT value ->> 0, ?2, value ->> 1, value ->> 2, value ->> 3, value ->> 4,"
      " CAST(value ->> 5 AS INTEGER), value ->> 6, ?3, 0, ?4, value ->> 7, value ->> 8,"
      " value ->> 9, '0', value ->> 10, value ->> 11, value ->> 12, ?5, ?6, value ->> 13,"
      " CAST(value ->> 14 AS INTEGER), value ->> 15 FROM json_each(?1) ORDER BY CAST(key AS INTEGER)";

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
