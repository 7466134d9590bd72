#pragma once

// Bundles from a lay: colour bands of so many layers, each layer yielding so
// many sets of each size. Pure: no widgets.
//
// For each size in lay order, each of its sets, each colour band in order:
// one bundle, sequence "set-band", quantity = the band's layers x base. The
// sets run on across sizes. An empty count list stands for 1 per entry (a
// rule given with only layers or only sets).

#include "bundlegeneration.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct LayerGeneration
{
    QVector<GeneratedBundle> bundles;
    QString error; // set when refused; bundles then empty

    // sizeSets / colourLayers: whole-number texts, one per size / colour, or
    // empty. base: a whole number from 1.
    static LayerGeneration generate(const QStringList &sizes, const QStringList &colours, const QStringList &sizeSets,
        const QStringList &colourLayers, const QString &base, const QString &batch);
};
