#pragma once

// Bonuses and deductions of a worker: what a request booking one carries
// and the one writer of their rows, for the bonus routes, the seed and
// tests. A bonus counts on its day; a negative amount is a deduction.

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

// One bonus or deduction as stored.
struct BonusEntry
{
    QString belongId;
    QString userId; // the worker
    qint64 cents = 0; // whole cents, negative for a deduction
    QString reason;
    qint64 daySecs = 0; // the moment it counts on (seconds since 1970)
    QString operatorId; // who booked it; empty for the seed's and tests' own
    QString operatorName;
    qint64 createdAtSecs = 0;
};

// What "/admin/addbonusrecord" and "/admin/addbonusbatch" both book: "type"
// ("bonus" or "deduct"), "amount" (bonusCents), "date" ("yyyy-MM-dd HH:mm",
// exactly, on a business day), the trimmed "reason", booked by the caller
// now. Refuses (throws Refusal) what does not hold. The worker is the
// caller's to fill in.
struct Call;
BonusEntry bonusEntryOf(Call &call);

// Writes the entry's row; every bonus and deduction is stored here. Returns
// its _id.
QString insertBonus(Db &db, const BonusEntry &entry);
// The seed's and tests' form: on the start of `day`, no operator.
QString insertBonus(Db &db, const QString &belongId, const QString &userId, qint64 cents, const QString &reason,
    const QDate &day, qint64 createdAtSecs);

} // namespace standin
