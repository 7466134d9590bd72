#include "rowscroller.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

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
    setWidget(row);
    row->installEventFilter(this);
    fitHeight();
}

void RowScroller::widenToRows(QWidget *window)
{
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    const int wanted = window->sizeHint().width();
    if (wanted > window->width())
        window->resize(wanted, window->height());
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
    const QSize least = row->minimumSizeHint().expandedTo(row->minimumSize());
    const int rowHeight = qMax(least.height(), row->sizeHint().height());
    const bool scrolls = least.width() > width();
    const int wanted = rowHeight + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    if (wanted != height() || minimumHeight() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}
