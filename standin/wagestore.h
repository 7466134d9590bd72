#pragma once

// Bonuses and deductions of a worker, for the seed and for tests until the
// bonus routes exist. A bonus counts on its day; a negative amount is a
// deduction.

#include "db.h"

#include <QDate>
#include <QString>

namespace standin {

// Who may see and settle wages: a super administrator or an account with
// the wage right.
bool mayManageWages(Db &db, const QString &userId);

QString insertBonus(Db &db, const QString &belongId, const QString &userId, double amount, const QString &reason,
    const QDate &day, qint64 createdAtSecs);

} // namespace standin
