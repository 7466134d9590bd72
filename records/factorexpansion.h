#pragma once

// Expanding a colour x size grid by one factor per size, before it is turned
// into bundles. Pure: no widgets.
//
// Sets: a size column is repeated as many times as its factor, each copy its
// own column. Multiples: every value of a size column is multiplied by its
// factor. With every factor 1 both hand the grid over unchanged.

#include <QString>
#include <QStringList>
#include <QVector>

struct FactorExpansion
{
    // Largest quantity one bundle may carry (nine digits).
    static constexpr qint64 maxQuantity = 999999999;

    QStringList sizes; // the expanded size headers
    // Column order: every colour of the first expanded size, then the next.
    QStringList contents;
    QString error; // set when refused; sizes and contents then empty

    // quantities: one row per colour, one value per size; factors: one per
    // size, values below 1 count 1.
    static FactorExpansion expand(const QStringList &colours, const QStringList &sizes,
        const QVector<QVector<qint64>> &quantities, const QVector<qint64> &factors, bool setsMode);
};
