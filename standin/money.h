#pragma once

// Money in whole cents. A registration's amount is worked out once, in
// integer arithmetic, to the cent; totals are sums of those cents, so a
// settlement adds up exactly whatever its size. The SQL side
// (registrationCentsSql) and this side round the same way.

#include <QString>

namespace standin {

// A plain decimal text ("12", "0.35", ".5", at most six decimals) in
// millionths; -1 for anything else.
qint64 microsOf(const QString &text);
// A plain decimal text rounded to whole cents (half up); -1 for anything else.
qint64 centsOf(const QString &text);
// price x pieces, to the cent (half up); -1 when the price is no plain
// decimal or the product does not fit.
qint64 pieceCents(const QString &price, qint64 pieces);
// Cents as a money text with two decimals ("1234.50").
QString centsText(qint64 cents);

} // namespace standin
