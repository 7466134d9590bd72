#pragma once

// Wage confirmations of a settlement. The workers confirm from their phones,
// which this stand-in does not serve: the demo seed and tests record them.

#include "db.h"

#include <QString>

namespace standin {

// Records that the worker confirmed the wage of the settlement at
// `confirmedAtSecs` (seconds since 1970); a second call keeps the first time.
void confirmSalary(
    Db &db, const QString &belongId, const QString &settlementId, const QString &userId, qint64 confirmedAtSecs);

} // namespace standin
