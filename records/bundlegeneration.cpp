/*
 * Turns a grid of quantity texts into numbered bundles in three passes: collect the cells holding
 * at least one piece in the chosen walking order, count what they will make, then build. The count
 * and build passes repeat the same division arithmetic, so a change to one must be made in the
 * other, or the limit no longer matches what is built. The order of collection matters when
 * dividing, because a cell's place in it becomes the first half of its sequence.
 */
#include "bundlegeneration.h"

qint64 BundleGeneration::valueOf(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}

QString BundleGeneration::sequenceText(qint64 first, qint64 second)
{
    // Digits written backwards from the end of the buffer.
    char buffer[48];
    // Two 64-bit numbers of up to 20 characters each and the dash need 41 characters, so 48 are
    // enough.
    char *end = buffer + sizeof buffer;
    char *p = end;
    const auto put = [&p](qint64 v) {
        // Negating as unsigned also works for the lowest 64-bit value, whose positive counterpart
        // does not fit in a qint64.
        quint64 u = v < 0 ? quint64(0) - quint64(v) : quint64(v);
        do {
            *--p = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            *--p = '-';
    };
    // The second number goes in before the first because the text grows towards the front.
    put(second);
    *--p = '-';
    put(first);
    return QString::fromLatin1(p, int(end - p));
}

BundleGeneration BundleGeneration::generate(const QStringList &colours, const QStringList &sizes,
    const QStringList &cells, const QString &batch, const QString &div, const QString &divSub, bool colourFirst)
{
    BundleGeneration result;
    const int rows = colours.size();
    const int cols = sizes.size();
    const qint64 d = valueOf(div);
    const qint64 t = valueOf(divSub);
    const bool divide = d >= 1;

    struct Cell
    {
        int r;
        int c;
        QString text;
        qint64 q;
    };
    QVector<Cell> visit;
    const auto add = [&](int r, int c) {
        // Cells lie column by column: with 3 colours, colour 1 of size 2 is at 2 * 3 + 1 = 7. An
        // index past the end reads as an empty text, hence 0 pieces, and is skipped.
        const int index = c * rows + r;
        const QString text = index < cells.size() ? cells.at(index) : QString();
        const qint64 q = valueOf(text);
        if (q >= 1)
            visit.append(Cell { r, c, text, q });
    };
    if (colourFirst) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                add(r, c);
    } else {
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                add(r, c);
    }

    // Counted first, so that a huge grid is refused before any row is made.
    qint64 count = 0;
    for (const Cell &cell : visit) {
        if (!divide) {
            count += 1;
        } else {
            const qint64 full = cell.q / d;
            const qint64 rem = cell.q % d;
            // With d = 10 and t = 3, 25 pieces make 3 bundles (10, 10, 5), 22 make 2 (10, 12), and
            // 2 pieces still make 1 because there is no full bundle to join.
            count += full + ((rem > 0 && (rem > t || full == 0)) ? 1 : 0);
        }
        if (count > maxBundles) {
            result.error = QStringLiteral("一次最多生成%1扎，请加大分扎件数或分多次添加").arg(maxBundles);
            return result;
        }
    }

    result.bundles.reserve(int(count));
    const QString dText = divide ? QString::number(d) : QString();
    int ordinal = 0;
    for (const Cell &cell : visit) {
        // Counts collected cells, so an empty cell leaves no gap in the numbering of divided
        // bundles.
        ++ordinal;
        const QString &size = sizes.at(cell.c);
        const QString &colour = colours.at(cell.r);
        const auto bundle = [&](QString sequence, const QString &num, bool remainder) {
            result.bundles.append(GeneratedBundle { std::move(sequence), size, colour, batch, num, remainder });
        };
        if (!divide) {
            // Undivided bundles are numbered by grid position, size then colour, whatever the
            // walking order, and keep the quantity text as it was typed.
            bundle(sequenceText(cell.c + 1, cell.r + 1), cell.text, false);
            continue;
        }
        const qint64 full = cell.q / d;
        const qint64 rem = cell.q % d;
        for (qint64 k = 1; k <= full; ++k)
            bundle(sequenceText(ordinal, k), dText, false);
        if (rem > 0) {
            if (rem > t || full == 0) {
                bundle(sequenceText(ordinal, full + 1), QString::number(rem), true);
            } else {
                // This branch has full >= 1, so the last bundle in the list belongs to this very
                // cell.
                GeneratedBundle &last = result.bundles.last();
                last.num = QString::number(d + rem);
                last.remainder = true;
            }
        }
    }
    return result;
}
