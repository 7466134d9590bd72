#pragma once

// New figures of a stored registration, written one way whoever changes
// them (a correction, a batch correction, a bundle change's
// synchronisation): the first change keeps the figures it replaces in
// "old*" (the detail's "首次登记" never moves), every change names who made
// it, when and why, and the stored total ("sumup") says what the
// registration pays, by money.h's one rule.

#include "db.h"

#include <QString>
#include <QVariantMap>

namespace standin {

struct RegistrationFigures
{
    QString zgyname;
    qint64 num = 0;
    QString price;
    QString duration;
    QString wage;
    QString sumup;
    QString remark;
};

// The figures a stored registration row holds now.
RegistrationFigures figuresOf(const QVariantMap &row);

// Writes `figures` over the registration `row` (its columns, "_id" and
// "measure" at least) of the factory; `who` is the changer's name. Refuses
// an amount above kMaxAmountCents.
void storeRegistrationFigures(Db &db, const QString &belongId, const QVariantMap &row,
    const RegistrationFigures &figures, const QString &who, const QString &reason);

} // namespace standin
