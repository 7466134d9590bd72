#pragma once

// Whether a database file's amounts are what the money rule makes of them.
// The service never writes an amount of its own accord: the triggers work
// out every registration's cents (money.h) and keep each factory's figure
// in `factory_amounts`. A file mended by hand with those triggers set aside
// can hold any figure, and nothing the service does later notices it;
// `tessaloom-standin --check` runs this check on such a file (standin/NOTES.md,
// mending a file by hand).

#include "db.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace standin {

// Hands `report` one line per disagreement as the walk finds it (a file
// with a million of them is never held whole), and returns how many there
// were:
// - an amount trigger that is missing (one the mend dropped and did not put
//   back) or whose text is not the service's (one put back changed), after
//   which the service's own writes would no longer keep the amounts;
// - a registration (live, in the bin, settled or not) whose `cents` is not
//   what its terms give (registrationCents; terms that do not fit give 0, as
//   an older file's move-over stored them), a text or a fraction included;
// - a bonus, settlement or factory figure whose `cents` is no whole number
//   (SQLite keeps 1234.5 or 'abc' in an INTEGER column);
// - a factory whose `factory_amounts` figure is not the sum of its rows
//   (every registration and bonus, counted as positive; no row there counts
//   as 0).
// Reads only. Throws DbError when the file cannot be read.
qint64 amountDisagreements(Db &db, const std::function<void(const QString &)> &report);

// The amount triggers amountDisagreements() compares with the service's:
// what a schema check before it leaves to it.
QStringList amountTriggers();

} // namespace standin
