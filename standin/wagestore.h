#pragma once

// Bonuses and deductions of a worker, for the seed and for tests until the
// bonus routes exist. A bonus counts on its day; a negative amount is a
// deduction.

#include "db.h"

#include <QDate>
#include <QString>

namespace standin {

// Who may see and settle wages: `rightsOf`'s wage right (a super
// administrator, or an order manager with "允许查看工资管理").
bool mayManageWages(Db &db, const QString &userId);

QString insertBonus(Db &db, const QString &belongId, const QString &userId, double amount, const QString &reason,
    const QDate &day, qint64 createdAtSecs);

} // namespace standin
