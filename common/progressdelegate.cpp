/*
 * Paints a cell as a bar when its item carries a ValueRole, and as an ordinary cell otherwise.
 * paint() clamps the value, gets groove, chunk and frame as one pixmap from barPixmap(), which
 * keeps them in the application-wide QPixmapCache, and draws the percent text on top. makeItem()
 * stores the two roles that paint() reads back.
 */
#include "progressdelegate.h"

#include <QTableWidgetItem>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace {

const QColor kFrame(0xE0, 0xE0, 0xE0);
const QColor kGroove(0xF5, 0xF5, 0xF5);
const QColor kText(0x33, 0x33, 0x33);
const QColor kDefaultChunk(0xFF, 0x95, 0x00);

// Groove, chunk and frame of one bar in a cell of the given size, drawn at
// the same place in the cell as before and kept: antialiased rounded paths
// cost several times the copy, and a list shows the same few bars again on
// every fill and repaint. The text is drawn on top each time, straight onto
// the cell, so it renders as every other cell's text does.
QPixmap barPixmap(const QSize &cellSize, int height, int value, const QColor &chunk, const QPaintDevice *device)
{
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    // The key holds each input the pixels depend on. A new input has to join it, or the cache
    // would hand back a bar drawn with another value of it.
    const QString key = QStringLiteral("tess-progressbar-%1x%2-%3-%4-%5-%6")
                            .arg(cellSize.width())
                            .arg(cellSize.height())
                            .arg(height)
                            .arg(value)
                            .arg(chunk.rgba())
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    pixmap = QPixmap(cellSize * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half pixels put the one-pixel frame on pixel centres, so its straight edges stay sharp
    // under antialiasing. The halving is in whole pixels: a bar of 32 in a cell of 41 starts at 4
    // + 0.5.
    const QRectF bar(0.5, (cellSize.height() - height) / 2 + 0.5, cellSize.width() - 1.0, height - 1.0);
    QPainterPath frame;
    frame.addRoundedRect(bar, 4, 4);
    painter.fillPath(frame, kGroove);
    if (value > 0) {
        const QRectF inner = bar.adjusted(1, 1, -1, -1);
        QRectF filled = inner;
        // In a cell 103 wide the bar is 102 and the inner part 100, so a value of 50 fills 50
        // pixels.
        filled.setWidth(inner.width() * value / 100.0);
        QPainterPath chunkPath;
        chunkPath.addRoundedRect(filled, 3, 3);
        painter.fillPath(chunkPath, chunk);
    }
    painter.setPen(QPen(kFrame, 1));
    painter.drawPath(frame);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

ProgressDelegate::ProgressDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QTableWidgetItem *ProgressDelegate::makeItem(int value, const QColor &colour)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Stored as given; paint() does the clamping, so 130 is drawn as 100%.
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
    // The same rectangle barPixmap() draws, moved to the cell's place in the view, so the text is
    // centred on the bar. A change to one geometry has to be made in the other.
    const QRectF bar(
        cell.left() + 0.5, cell.top() + (cell.height() - height) / 2 + 0.5, cell.width() - 1.0, height - 1.0);

    painter->save();
    if (!cell.isEmpty())
        painter->drawPixmap(cell.topLeft(), barPixmap(cell.size(), height, value, chunk, painter->device()));
    painter->setRenderHint(QPainter::Antialiasing, true);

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
    // The bar can raise the height the style asks for but not lower it; the width is left alone.
    if (index.data(ValueRole).isValid())
        size.setHeight(qMax(size.height(), m_barHeight));
    return size;
}
