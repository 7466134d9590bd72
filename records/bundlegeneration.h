#pragma once

// Turning a colour x size grid of quantities into numbered bundles. Pure:
// no widgets, so every rule can be checked on its own.
//
// Division: with d pieces per bundle, a cell of q pieces makes q / d full
// bundles; a remainder above the threshold t (or any remainder when there is
// no full bundle) makes one more bundle, a smaller one joins the cell's last
// full bundle. Bundles that carry a remainder are marked. Without division
// (d empty or below 1) every cell of 1 piece or more makes one bundle.

#include <QString>
#include <QStringList>
#include <QVector>

struct GeneratedBundle
{
    QString sequence; // "%1-%2"
    QString size;
    QString colour;
    QString batch;
    QString num; // quantity text
    bool remainder = false; // carries a remainder (shown in red)
};

struct BundleGeneration
{
    // One cutting never holds more bundles than this; a grid that would make
    // more is refused before anything is generated.
    static constexpr qint64 maxBundles = 10000;

    QVector<GeneratedBundle> bundles;
    QString error; // set when refused; bundles then empty

    // colours: R row headers; sizes: C column headers; cells: R x C texts
    // in column order (colour r, size c at index c * R + r).
    static BundleGeneration generate(const QStringList &colours, const QStringList &sizes, const QStringList &cells,
        const QString &batch, const QString &div, const QString &divSub, bool colourFirst);

    // A text read as a whole decimal number; anything else 0.
    static qint64 valueOf(const QString &text);

    // The sequence "first-second", made in one allocation (thousands of rows
    // are numbered at a time).
    static QString sequenceText(qint64 first, qint64 second);

    // The quantity of a generated row the user still has to type in.
    static QString quantityPlaceholder() { return QStringLiteral("双击输入数量"); }
};
