/*
 * Paints cells that carry ButtonRole as raised push buttons through the widget's style and leaves
 * other cells to the base class.
 */
#include "cellbuttondelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

CellButtonDelegate::CellButtonDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void CellButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QVariant background = index.data(Qt::BackgroundRole);
    // The button is drawn smaller than the cell, so a tinted row must be filled first to show
    // around its edges.
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());

    QStyleOptionButton button;
    button.rect = option.rect.adjusted(4, 3, -4, -3);
    button.text = index.data(Qt::DisplayRole).toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_MouseOver)
        button.state |= QStyle::State_MouseOver;
    button.fontMetrics = option.fontMetrics;
    // A view passes its widget; without one the application's style draws the button.
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}
