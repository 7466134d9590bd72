/*
 * Makes one bundle for each colour in each set of each size, with the colour's layers times the
 * base as its quantity. The inputs are turned into counts, then checked against the bundle and
 * quantity limits, and bundles are appended only after both checks pass. The base has to be
 * validated first, because the quantity check divides by it.
 */
#include "layergeneration.h"

#include "factorexpansion.h"

LayerGeneration LayerGeneration::generate(const QStringList &sizes, const QStringList &colours,
    const QStringList &sizeSets, const QStringList &colourLayers, const QString &base, const QString &batch)
{
    LayerGeneration result;
    // An empty list means 1 for each entry, but a list that is merely too short gives 0 for the
    // missing ones, as does a text that is no whole number.
    const auto countsOf = [](const QStringList &texts, int n) {
        QVector<qint64> out(n, 1);
        if (!texts.isEmpty())
            for (int i = 0; i < n; ++i)
                out[i] = i < texts.size() ? BundleGeneration::valueOf(texts.at(i)) : 0;
        return out;
    };
    const QVector<qint64> sets = countsOf(sizeSets, sizes.size());
    const QVector<qint64> layers = countsOf(colourLayers, colours.size());
    const qint64 b = BundleGeneration::valueOf(base.trimmed());
    if (b < 1) {
        result.error = QStringLiteral("基础倍数须为1以上的整数");
        return result;
    }

    // Counted before anything is made.
    qint64 count = 0;
    for (qint64 n : sets) {
        // Set counts of 2 and 1 with 3 colours make 6 + 3 = 9 bundles; zero or negative counts add
        // none, just as the building loop skips them.
        if (n > 0)
            count += n * colours.size();
        if (count > BundleGeneration::maxBundles) {
            result.error
                = QStringLiteral("一次最多生成%1扎，请减少尺码套数或分多次添加").arg(BundleGeneration::maxBundles);
            return result;
        }
    }
    for (int j = 0; j < colours.size(); ++j) {
        // Compared by division so that the product cannot overflow: with base 4, 250000000 layers
        // are refused.
        if (layers.at(j) > 0 && layers.at(j) > FactorExpansion::maxQuantity / b) {
            result.error = QStringLiteral("%1 的层数 %2 乘以基础倍数 %3 超过一扎的上限%4件")
                               .arg(colours.at(j))
                               .arg(layers.at(j))
                               .arg(b)
                               .arg(FactorExpansion::maxQuantity);
            return result;
        }
    }

    result.bundles.reserve(int(count));
    QVector<QString> quantities(colours.size());
    // A quantity depends on the colour alone, so it is worked out once for all sizes. A colour
    // with no layers gets "0" and keeps its bundle in each set.
    for (int j = 0; j < colours.size(); ++j)
        quantities[j] = QString::number(qMax<qint64>(0, layers.at(j)) * b);
    qint64 set = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString &size = sizes.at(i);
        for (qint64 k = 0; k < sets.at(i); ++k) {
            // Set numbers run on across sizes: with 2 sets of S and 1 of M, M's bundles start at
            // "3-1". The second half is the colour's position.
            ++set;
            for (int j = 0; j < colours.size(); ++j)
                result.bundles.append(GeneratedBundle {
                    BundleGeneration::sequenceText(set, j + 1), size, colours.at(j), batch, quantities.at(j), false });
        }
    }
    return result;
}
