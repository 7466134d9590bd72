/*
 * Keeps a list of layout items, each tagged with a region, and divides a rectangle among them.
 * Widgets and plain items both end up in add, and their order in the list decides how items in one
 * region stack, from the outer edge inwards. The size methods add up what the items ask for, while
 * setGeometry hands out the real space. The layout owns its items until takeAt gives one away.
 */
#include "borderlayout.h"

#include <QWidget>

BorderLayout::BorderLayout(QWidget *parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
}

BorderLayout::BorderLayout(int spacing)
{
    setSpacing(spacing);
}

// takeAt returns null once the list is empty, which ends the loop. Deleting a widget's item leaves
// the widget itself alive.
BorderLayout::~BorderLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// QLayout's generic entry carries no region, so such items go west.
void BorderLayout::addItem(QLayoutItem *item)
{
    add(item, West);
}

void BorderLayout::addWidget(QWidget *widget, Position position)
{
    addChildWidget(widget);
    add(new QWidgetItem(widget), position);
}

// Takes ownership of the item. Invalidating makes Qt ask for the sizes again.
void BorderLayout::add(QLayoutItem *item, Position position)
{
    m_items.append(ItemWrapper { item, position });
    invalidate();
}

Qt::Orientations BorderLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

bool BorderLayout::hasHeightForWidth() const
{
    return false;
}

int BorderLayout::count() const
{
    return m_items.size();
}

QLayoutItem *BorderLayout::itemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index).item;
}

// The caller owns the returned item, and later items move down one index.
QLayoutItem *BorderLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index).item;
    invalidate();
    return item;
}

QSize BorderLayout::minimumSize() const
{
    return regionSize(MinimumSize);
}

QSize BorderLayout::sizeHint() const
{
    return regionSize(SizeHint);
}

// Heights add up over north, south and centre, widths over west, east and centre. A north item of
// 100 x 30, a west one of 80 x 200 and a centre of 300 x 150 give 380 x 180.
QSize BorderLayout::regionSize(SizeType sizeType) const
{
    QSize total(0, 0);
    for (const ItemWrapper &wrapper : m_items) {
        const QSize itemSize = sizeType == MinimumSize ? wrapper.item->minimumSize() : wrapper.item->sizeHint();
        if (wrapper.position == North || wrapper.position == South || wrapper.position == Center)
            total.rheight() += itemSize.height();
        if (wrapper.position == West || wrapper.position == East || wrapper.position == Center)
            total.rwidth() += itemSize.width();
    }
    return total;
}

// North and south go first because the middle height depends on both. In 800 x 600 with spacing
// 10, a north of 50, a south of 30 and a west of 100 leave the centre 690 x 500 at (110, 60).
void BorderLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int s = spacing();
    int north = 0;
    int south = 0;
    int west = 0;
    int east = 0;
    QLayoutItem *center = nullptr;

    // Every region is placed relative to rect's origin, so the layout stays
    // right when its widget has contents margins.
    for (const ItemWrapper &wrapper : m_items) {
        QLayoutItem *item = wrapper.item;
        if (wrapper.position == North) {
            item->setGeometry(QRect(rect.x(), rect.y() + north, rect.width(), item->sizeHint().height()));
            north += item->geometry().height() + s;
        } else if (wrapper.position == South) {
            // Sized at its old place first, so that the height read back below is the one the item
            // really took.
            item->setGeometry(
                QRect(item->geometry().x(), item->geometry().y(), rect.width(), item->sizeHint().height()));
            south += item->geometry().height() + s;
            // Adding s takes back the gap just counted, so the first south item touches the bottom
            // edge: 600 - 40 + 10 = 570 for a height of 30.
            item->setGeometry(QRect(QPoint(rect.x(), rect.y() + rect.height() - south + s), item->geometry().size()));
        } else if (wrapper.position == Center) {
            center = item;
        }
    }

    const int centerHeight = rect.height() - north - south;

    for (const ItemWrapper &wrapper : m_items) {
        QLayoutItem *item = wrapper.item;
        if (wrapper.position == West) {
            item->setGeometry(QRect(rect.x() + west, rect.y() + north, item->sizeHint().width(), centerHeight));
            west += item->geometry().width() + s;
        } else if (wrapper.position == East) {
            item->setGeometry(
                QRect(item->geometry().x(), item->geometry().y(), item->sizeHint().width(), centerHeight));
            east += item->geometry().width() + s;
            // Mirrors the south case: sized first, then placed from the right edge inwards.
            item->setGeometry(
                QRect(QPoint(rect.x() + rect.width() - east + s, rect.y() + north), item->geometry().size()));
        }
    }

    if (center)
        center->setGeometry(QRect(rect.x() + west, rect.y() + north, rect.width() - east - west, centerHeight));
}
