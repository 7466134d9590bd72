#pragma once

// Bundles from selected sizes and colours: every size and colour pair split
// into N bundles. Pure: no widgets.
//
// Order: size by size (each size, then each colour) or colour by colour.
// The sequence is "i-j", the size's and the colour's 1-based positions in
// their lists, in either order. Quantities, when asked for, are colour
// ratio x size ratio x base for every bundle of the pair (not divided among
// the N bundles); otherwise the quantity cell asks to be typed in. Rows of
// the same size and colour (a size or colour picked twice) are then put
// together, the groups in the order of their first row.

#include "bundlegeneration.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct SizeColourGeneration
{
    // Quantities from ratios; without them every quantity is to be typed.
    struct Ratios
    {
        QString base; // a whole number from 1
        QStringList sizeRatios; // one per size, in order
        QStringList colourRatios; // one per colour, in order
    };

    QVector<GeneratedBundle> bundles;
    QString error; // set when refused; bundles then empty

    static SizeColourGeneration generate(const QStringList &sizes, const QStringList &colours, qint64 perPair,
        const QString &batch, bool sizeFirst, const Ratios *ratios);

    // The refusal of a count above the limit, or empty; what generate checks
    // first, so that a caller can refuse before asking for ratios.
    static QString countError(int sizes, int colours, qint64 perPair);

    static QString perPairMissingText() { return QStringLiteral("请先输入 同尺码颜色分N扎 再点击预览"); }
};
