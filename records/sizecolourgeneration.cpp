#include "sizecolourgeneration.h"

#include "factorexpansion.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// A ratio or base as a whole number; digits beyond 64 bits count as too
// large rather than as 0, so a mistyped huge ratio is refused, not dropped.
qint64 amountOf(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (ok)
        return v;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch() ? FactorExpansion::maxQuantity + 1 : 0;
}

// a x b, or -1 past the largest quantity of a bundle.
qint64 product(qint64 a, qint64 b)
{
    if (a <= 0 || b <= 0)
        return 0;
    if (a > FactorExpansion::maxQuantity / b)
        return -1;
    return a * b;
}

} // namespace

QString SizeColourGeneration::countError(int sizes, int colours, qint64 perPair)
{
    if (perPair < 1)
        return perPairMissingText();
    // Each factor is below the limit once checked, so the products fit.
    if (perPair > BundleGeneration::maxBundles || qint64(sizes) * colours * perPair > BundleGeneration::maxBundles)
        return QStringLiteral("一次最多生成%1扎，请减少尺码、颜色或每组扎数后再预览").arg(BundleGeneration::maxBundles);
    return QString();
}

SizeColourGeneration SizeColourGeneration::generate(const QStringList &sizes, const QStringList &colours,
    qint64 perPair, const QString &batch, bool sizeFirst, const Ratios *ratios)
{
    SizeColourGeneration result;
    result.error = countError(sizes.size(), colours.size(), perPair);
    if (!result.error.isEmpty())
        return result;

    // Quantities of every pair, checked before any row is made.
    QVector<QString> quantity(sizes.size() * colours.size(), BundleGeneration::quantityPlaceholder());
    if (ratios) {
        const qint64 base = amountOf(ratios->base.trimmed());
        if (base < 1) {
            result.error = QStringLiteral("基础倍数须为1以上的整数");
            return result;
        }
        for (int i = 0; i < sizes.size(); ++i) {
            for (int j = 0; j < colours.size(); ++j) {
                const qint64 s = amountOf(ratios->sizeRatios.value(i));
                const qint64 c = amountOf(ratios->colourRatios.value(j));
                const qint64 pair = product(c, s);
                const qint64 q = pair < 0 ? -1 : product(pair, base);
                if (q < 0) {
                    result.error = QStringLiteral("%1%2 的数量超过一扎的上限%3件，请减小基础倍数或比例")
                                       .arg(sizes.at(i), colours.at(j))
                                       .arg(FactorExpansion::maxQuantity);
                    return result;
                }
                quantity[i * colours.size() + j] = QString::number(q);
            }
        }
    }

    // The pairs in the order asked for.
    QVector<QPair<int, int>> pairs;
    pairs.reserve(sizes.size() * colours.size());
    if (sizeFirst) {
        for (int i = 0; i < sizes.size(); ++i)
            for (int j = 0; j < colours.size(); ++j)
                pairs.append({ i, j });
    } else {
        for (int j = 0; j < colours.size(); ++j)
            for (int i = 0; i < sizes.size(); ++i)
                pairs.append({ i, j });
    }

    // Rows of one size and colour together, groups in the order of their
    // first row, each keeping its order. A pair's N rows are alike and
    // follow each other, so the pairs are grouped, then each gives its rows.
    QHash<QString, int> groupOf;
    QVector<QVector<int>> groups;
    for (int p = 0; p < pairs.size(); ++p) {
        const QString key = sizes.at(pairs.at(p).first) + QChar(0x1f) + colours.at(pairs.at(p).second);
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            it = groupOf.insert(key, groups.size());
            groups.append(QVector<int>());
        }
        groups[it.value()].append(p);
    }
    result.bundles.reserve(int(qint64(sizes.size()) * colours.size() * perPair));
    for (const QVector<int> &g : groups) {
        for (int p : g) {
            const int i = pairs.at(p).first;
            const int j = pairs.at(p).second;
            const GeneratedBundle b { BundleGeneration::sequenceText(i + 1, j + 1), sizes.at(i), colours.at(j), batch,
                quantity.at(i * colours.size() + j), false };
            for (qint64 k = 0; k < perPair; ++k)
                result.bundles.append(b);
        }
    }
    return result;
}
