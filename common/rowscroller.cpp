/*
 * Keeps a scroll area as tall as the row of controls inside it. A resize of the area, or a layout
 * request or show of the row, ends in fitHeight. That first lets updateStacking choose the
 * direction of the optional layout, because the direction changes the row's height, and then fixes
 * the area's height. Both size hints report this height, so the surrounding layout follows it.
 */
#include "rowscroller.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QSpacerItem>

RowScroller::RowScroller(QWidget *row, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(row->objectName() + QStringLiteral("Scroller"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // setWidget takes ownership of the row and has to come before fitHeight, which returns at once
    // while there is no widget.
    setWidget(row);
    row->installEventFilter(this);
    fitHeight();
}

void RowScroller::widenToRows(QWidget *window)
{
    // Polishing applies the style's fonts and paddings and activating refreshes the layout, so the
    // hint read below is current. The window is only widened, never narrowed.
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    const int wanted = window->sizeHint().width();
    if (wanted > window->width())
        window->resize(wanted, window->height());
}

void RowScroller::stackWhenNarrow(QBoxLayout *layout)
{
    m_stacking = layout;
    fitHeight();
}

void RowScroller::updateStacking()
{
    QWidget *row = widget();
    if (!m_stacking || !row)
        return;
    // A scrolling row is wider than the viewport, so its own width is no measure of the room. With
    // a viewport of 800, a row of 900 and a layout of 880, the surroundings take 20 and the room
    // is 780.
    const QRect placed = m_stacking->geometry();
    if (!placed.isValid())
        return; // not laid out yet: decided at the next layout
    // What lies around the layout inside the row (frames, outer margins).
    const int room = viewport()->width() - (row->width() - placed.width());
    const QMargins margins = m_stacking->contentsMargins();
    // Widths are summed even while the parts are stacked, so the result does not depend on the
    // current direction and the layout can return to one line.
    int wanted = margins.left() + margins.right();
    int parts = 0;
    for (int i = 0; i < m_stacking->count(); ++i) {
        QLayoutItem *item = m_stacking->itemAt(i);
        if (QSpacerItem *spacer = item->spacerItem()) {
            // A fixed spacing turns with the direction; a stretch wants nothing.
            const QSize fixed = spacer->sizeHint();
            // A spacing of 10 is 10 x 0 on a line and 0 x 10 when stacked; the larger side gives
            // 10 both ways.
            wanted += qMax(fixed.width(), fixed.height());
            continue;
        }
        if (item->isEmpty())
            continue;
        wanted += item->sizeHint().width();
        ++parts;
    }
    wanted += qMax(0, m_stacking->spacing()) * qMax(0, parts - 1);
    // Parts of 100, 80 and 120 with spacing 6 and no margins want 312: a room of 312 keeps one
    // line, 311 stacks.
    const QBoxLayout::Direction direction = wanted > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_stacking->direction() != direction)
        m_stacking->setDirection(direction);
}

QSize RowScroller::sizeHint() const
{
    const QWidget *row = widget();
    return QSize(row ? row->sizeHint().width() : 0, height());
}

QSize RowScroller::minimumSizeHint() const
{
    // Narrow enough for any screen; the row scrolls below its own minimum.
    return QSize(horizontalScrollBar()->sizeHint().height() * 4, height());
}

bool RowScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        fitHeight();
    return QScrollArea::eventFilter(watched, event);
}

void RowScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitHeight();
}

void RowScroller::fitHeight()
{
    QWidget *row = widget();
    if (!row)
        return;
    updateStacking();
    const QSize least = row->minimumSizeHint().expandedTo(row->minimumSize());
    int rowHeight = qMax(least.height(), row->sizeHint().height());
    // A row that needs 500 in an area of 400 scrolls, and the bar's height is added below.
    const bool scrolls = least.width() > width();
    // A row with a label that wraps is as tall as it is at the width it gets.
    if (row->hasHeightForWidth())
        rowHeight = qMax(rowHeight, row->heightForWidth(qMax(width(), least.width())));
    const int wanted = rowHeight + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    // Fixing the height causes another resize event and so another call; this comparison ends the
    // cycle. The minimum is checked too, since the height may match by chance before it was ever
    // fixed.
    if (wanted != height() || minimumHeight() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}
