#pragma once

// The cutting sheet of one order as the cutting form and the order record
// show it, from the order's live bundles.

#include "db.h"

#include <QJsonObject>
#include <QVariantMap>

namespace standin {

// "tabledatacut" (heading row, one row per cut colour, totals row; empty
// when nothing is cut), "ordertabledata" (the order's own table), "batch"
// (the lays, in cutting order), "cutdate" (the last cutting), "cutwork" (the
// cutters) and "allcuttingnum" (the bundle count, as text). `order` is the
// stored row of an order of that factory.
QJsonObject cutSheet(Db &db, const QString &belongId, const QVariantMap &order);

// The order's full record (orderRecord, servedAt as there) with its cut
// sheet's keys.
QJsonObject orderWithCutSheet(Db &db, const QString &servedAt, const QString &belongId, const QVariantMap &order);

} // namespace standin
