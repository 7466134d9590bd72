#pragma once

// Draws a progress bar in a table cell from the item's data: one painter for
// the whole column, no widget per row, so a table of thousands of rows fills
// and scrolls as fast as a table of text. The look is that of the style
// sheet the order list used for its bars: grey rounded frame, coloured chunk,
// bold centred "N%".

#include <QColor>
#include <QStyledItemDelegate>

class QTableWidgetItem;

class ProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role {
        // The value, 0..100 (clamped when drawn).
        ValueRole = Qt::UserRole + 40,
        // The chunk's colour; the delegate's default when absent.
        ColourRole,
    };

    explicit ProgressDelegate(QObject *parent = nullptr);

    // The bar's height inside the cell; the cell keeps its own height.
    void setBarHeight(int height) { m_barHeight = height; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QString valueText(int value);

    // A cell for the delegate: its value and chunk colour, no text (so no
    // tooltip), selectable but not editable.
    static QTableWidgetItem *makeItem(int value, const QColor &colour);

private:
    int m_barHeight = 32;
};
