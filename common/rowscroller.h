#pragma once

#include <QPointer>
#include <QScrollArea>

class QBoxLayout;

// Holds a row of controls (a toolbar, a search or page bar) that scrolls
// sideways on its own when the window is narrower than the row, so the rest
// of the window keeps its place on a small screen. Its height is the row's,
// plus the scroll bar's while one is shown; it shows the row's frame and
// background as they are.
class RowScroller : public QScrollArea
{
    Q_OBJECT

public:
    // Takes `row` as its content; put the scroller where the row would go.
    explicit RowScroller(QWidget *row, QWidget *parent = nullptr);

    // Makes a window as wide as its rows want without scrolling; when it is
    // shown it is fitted to the screen, so the rows scroll only where the
    // screen is too narrow.
    static void widenToRows(QWidget *window);

    // Lays `layout` (the row's layout or one inside it) out on one line
    // where the scroller has the room for its parts at their preferred
    // widths, and top to bottom, one part under the other, where it has
    // not: a part the row would otherwise cut off stays in view.
    void stackWhenNarrow(QBoxLayout *layout);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void updateStacking();

    QPointer<QBoxLayout> m_stacking;
};
