/*
 * Applies one factor per size to a quantity grid, either by repeating the size's column or by
 * multiplying its values. The whole grid is checked before output starts, so a refusal leaves
 * headers and contents empty. The contents come out column by column, the cell order
 * BundleGeneration::generate reads, with the expanded sizes as its column headers.
 */
#include "factorexpansion.h"

#include "bundlegeneration.h"

FactorExpansion FactorExpansion::expand(const QStringList &colours, const QStringList &sizes,
    const QVector<QVector<qint64>> &quantities, const QVector<qint64> &factors, bool setsMode)
{
    FactorExpansion result;
    const int rows = colours.size();
    const int cols = sizes.size();
    // Missing or negative quantities read as 0, so short rows need no padding by the caller.
    const auto value = [&](int r, int c) -> qint64 {
        return (r < quantities.size() && c < quantities.at(r).size()) ? qMax<qint64>(0, quantities.at(r).at(c)) : 0;
    };
    const auto factorOf
        = [&](int c) -> qint64 { return (c < factors.size() && factors.at(c) >= 1) ? factors.at(c) : 1; };

    bool allOne = true;
    for (int c = 0; c < cols; ++c)
        allOne = allOne && factorOf(c) == 1;
    // With every factor 1, multiples take the repeating path too: one copy per column, values
    // unchanged and not compared with maxQuantity.
    const bool repeat = setsMode || allOne;

    // Counted before anything is expanded: a factor of 9999 on a full column
    // would otherwise build a huge grid only to refuse it afterwards.
    qint64 bundles = 0;
    for (int c = 0; c < cols; ++c) {
        qint64 nonZero = 0;
        for (int r = 0; r < rows; ++r) {
            const qint64 v = value(r, c);
            if (v >= 1)
                ++nonZero;
            // Dividing the limit instead of multiplying the value keeps the test itself from
            // overflowing. With factor 4 the limit is 249999999, so 250000000 is refused, as it
            // would make 1000000000.
            if (!repeat && v > maxQuantity / factorOf(c)) {
                result.error = QStringLiteral("%1 %2 的数量 %3 乘以倍数 %4 超过一扎的上限%5件，请减少倍数")
                                   .arg(colours.at(r), sizes.at(c))
                                   .arg(v)
                                   .arg(factorOf(c))
                                   .arg(maxQuantity);
                return result;
            }
        }
        // Counts one bundle per filled cell, before any division into smaller ones: 3 filled
        // colours with factor 4 count 12 as sets but 3 as multiples.
        bundles += repeat ? nonZero * factorOf(c) : nonZero;
        if (bundles > BundleGeneration::maxBundles) {
            result.error = QStringLiteral("一次最多生成%1扎，请减少套数或分多次添加").arg(BundleGeneration::maxBundles);
            return result;
        }
    }

    for (int c = 0; c < cols; ++c) {
        const qint64 times = repeat ? factorOf(c) : 1;
        const qint64 multiplier = repeat ? 1 : factorOf(c);
        // Copies of a size stand side by side: sizes S and M with factors 2 and 1 give the headers
        // S, S, M.
        for (qint64 k = 0; k < times; ++k) {
            result.sizes << sizes.at(c);
            for (int r = 0; r < rows; ++r)
                result.contents << QString::number(value(r, c) * multiplier);
        }
    }
    return result;
}
