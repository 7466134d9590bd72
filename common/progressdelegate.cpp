#include "progressdelegate.h"

#include <QTableWidgetItem>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kFrame(0xE0, 0xE0, 0xE0);
const QColor kGroove(0xF5, 0xF5, 0xF5);
const QColor kText(0x33, 0x33, 0x33);
const QColor kDefaultChunk(0xFF, 0x95, 0x00);

} // namespace

ProgressDelegate::ProgressDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QTableWidgetItem *ProgressDelegate::makeItem(int value, const QColor &colour)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(ValueRole, value);
    item->setData(ColourRole, colour);
    return item;
}

QString ProgressDelegate::valueText(int value)
{
    return QStringLiteral("%1%").arg(value);
}

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant data = index.data(ValueRole);
    if (!data.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int value = qBound(0, data.toInt(), 100);
    const QVariant colourData = index.data(ColourRole);
    const QColor chunk = colourData.canConvert<QColor>() ? colourData.value<QColor>() : kDefaultChunk;

    const QRect cell = option.rect;
    const int height = qMin(m_barHeight, cell.height());
    const QRectF bar(
        cell.left() + 0.5, cell.top() + (cell.height() - height) / 2 + 0.5, cell.width() - 1.0, height - 1.0);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath frame;
    frame.addRoundedRect(bar, 4, 4);
    painter->fillPath(frame, kGroove);
    if (value > 0) {
        const QRectF inner = bar.adjusted(1, 1, -1, -1);
        QRectF filled = inner;
        filled.setWidth(inner.width() * value / 100.0);
        QPainterPath chunkPath;
        chunkPath.addRoundedRect(filled, 3, 3);
        painter->fillPath(chunkPath, chunk);
    }
    painter->setPen(QPen(kFrame, 1));
    painter->drawPath(frame);

    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(kText);
    painter->drawText(bar, Qt::AlignCenter, valueText(value));
    painter->restore();
}

QSize ProgressDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(ValueRole).isValid())
        size.setHeight(qMax(size.height(), m_barHeight));
    return size;
}
