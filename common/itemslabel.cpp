/*
 * Lays out and paints a label's text so that lines break only between items. Measuring and
 * painting both break the text with itemLines, and both take the same surroundings off the width
 * first, so the height given for a width matches the lines painted in it.
 */
#include "itemslabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {
const QString kGap = QStringLiteral("  ");
}

QStringList ItemsLabel::itemLines(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    // A line break the text brings itself stays one.
    for (const QString &given : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &item : given.split(kGap, Qt::SkipEmptyParts)) {
            // Three blanks between items leave one at the start of the next; trimming drops it.
            const QString item1 = item.trimmed();
            if (item1.isEmpty())
                continue;
            // Lines fill greedily: with items 40 wide, a gap of 10 and a width of 100, two items
            // take 90 and share a line, while a third would make 140 and starts the next.
            if (line.isEmpty()) {
                line = item1;
            } else if (metrics.horizontalAdvance(line + kGap + item1) <= width) {
                line += kGap + item1;
            } else {
                lines << line;
                line = item1;
            }
        }
        // Added even when empty, so a blank line keeps its height and an empty text still has one
        // line.
        lines << line;
    }
    return lines;
}

QSize ItemsLabel::chrome() const
{
    // Frame, contents margins and the style sheet's padding and border: what
    // the label's rectangle has around the text.
    const QRect inner = contentsRect();
    // QLabel's margin() is not part of contentsRect, so it is added for both sides.
    return QSize(width() - inner.width() + 2 * margin(), height() - inner.height() + 2 * margin());
}

QSize ItemsLabel::linesSize(const QStringList &lines) const
{
    const QFontMetrics metrics = fontMetrics();
    int wide = 0;
    for (const QString &line : lines)
        wide = qMax(wide, metrics.horizontalAdvance(line));
    return QSize(wide, metrics.height() * lines.size()) + chrome();
}

int ItemsLabel::heightForWidth(int width) const
{
    // The style sheet's font and padding count only after polishing, and a layout may ask before
    // the first show.
    ensurePolished();
    const int room = width - chrome().width();
    return linesSize(itemLines(text(), fontMetrics(), room)).height();
}

QSize ItemsLabel::sizeHint() const
{
    ensurePolished();
    return linesSize(itemLines(text(), fontMetrics(), QWIDGETSIZE_MAX));
}

QSize ItemsLabel::minimumSizeHint() const
{
    ensurePolished();
    // One item a line: the widest item, the height of one line (the height
    // of more comes through heightForWidth).
    const QStringList oneEach = itemLines(text(), fontMetrics(), 0);
    const QSize least = linesSize(oneEach);
    return QSize(least.width(), fontMetrics().height() + chrome().height());
}

void ItemsLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = itemLines(text(), fontMetrics(), room.width()).join(QLatin1Char('\n'));
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
