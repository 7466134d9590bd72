#pragma once

// The registration store: one row per piece-work registration, in the
// orders module's registrations table, extended by the registrations
// module's own migrations. The record the client reads joins the order
// (style, number), the bundle (number, size, colour, lay) and the worker's
// name; every value is text except "settled" (boolean) and "income"
// (number). A registration without a bundle is one of a whole cutting:
// bundle, size and colour read "全部".

#include "db.h"

#include <QJsonObject>
#include <QString>

namespace standin {

// The SELECT list and FROM clause of a record; the caller adds
// " WHERE r.belong_id = ? ..." and reads rows with registrationRecord.
QString registrationSelect();

// The amount of a registration in whole cents, as an SQL expression over
// "r": the column the table's triggers keep by money.h's rule (wage x
// duration by the hour, price x num by the piece, 0 for a salaried worker,
// the stored total otherwise). Totals sum it, in integers.
QString registrationCentsSql();

// servedAt: where the caller reached the stand-in (pictureaddress.h), for the
// order's style picture ("logo").
QJsonObject registrationRecord(const QVariantMap &row, const QString &servedAt);

} // namespace standin
