/*
 * A table header that shows one shared "X" button on the section under the pointer and asks for
 * that section's removal when it is clicked. Mouse moves record the hovered section and request a
 * repaint, and painting then places and shows the button. The click handler reads the same
 * recorded section. It only emits a signal, so the removal itself is left to whoever is connected.
 */
#include "customheader.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPushButton>

CustomHeader::CustomHeader(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    // Without tracking, moves would arrive only while a mouse button is held down.
    setMouseTracking(true);
    m_removeButton = new QPushButton(QStringLiteral("X"), this);
    m_removeButton->setObjectName(QStringLiteral("headerRemoveButton"));
    m_removeButton->setCursor(Qt::ArrowCursor);
    m_removeButton->hide();
    connect(m_removeButton, &QPushButton::clicked, this, &CustomHeader::handleButtonClick);
}

void CustomHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->pos());
    // Repaints only when the section changes, not on every pixel. Past the last section the index
    // is -1 and the button goes away.
    if (section != m_hoveredSection) {
        m_hoveredSection = section;
        if (section < 0)
            m_removeButton->hide();
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void CustomHeader::leaveEvent(QEvent *event)
{
    // The button is our child: moving onto it leaves the header's viewport
    // but not the header, so only a real leave hides it.
    m_hoveredSection = -1;
    m_removeButton->hide();
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

void CustomHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex == m_hoveredSection && m_hoveredSection >= 0) {
        // Placed while painting because the section's current rectangle is known here, after any
        // scroll or resize.
        m_removeButton->setGeometry(rect.right() - 20, rect.top(), 20, rect.height());
        m_removeButton->show();
    }
}

// The last section is never removed, nor is a lone one: with 5 columns, 0 to 3 emit the signal and
// 4 does nothing.
void CustomHeader::handleButtonClick()
{
    const QAbstractItemModel *m = model();
    if (!m || m_hoveredSection < 0)
        return;
    if (orientation() == Qt::Horizontal) {
        const int count = m->columnCount();
        if (count < 2 || m_hoveredSection >= count - 1)
            return;
        emit removeColumn(m_hoveredSection);
    } else {
        const int count = m->rowCount();
        if (count < 2 || m_hoveredSection >= count - 1)
            return;
        emit removeRow(m_hoveredSection);
    }
}
