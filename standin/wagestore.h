#pragma once

// Bonuses and deductions of a worker, for the seed and for tests until the
// bonus routes exist. A bonus counts on its day; a negative amount is a
// deduction.

#include "db.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace standin {

// Who may see and settle wages: `rightsOf`'s wage right (a super
// administrator, or an order manager with "允许查看工资管理").
bool mayManageWages(Db &db, const QString &userId);

// The "amount" of a request booking a bonus or deduction, in whole cents
// above 0: money text or a JSON number within money::kBonus; refuses
// (throws Refusal) anything else.
qint64 bonusCents(const QJsonObject &body);

// cents: the amount in whole cents, negative for a deduction.
QString insertBonus(Db &db, const QString &belongId, const QString &userId, qint64 cents, const QString &reason,
    const QDate &day, qint64 createdAtSecs);

} // namespace standin
