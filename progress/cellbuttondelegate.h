#pragma once

// Draws a push button in a table cell whose item carries ButtonRole, so a
// table of many rows needs no widget per row; the table's clicked() signal
// on such a cell is the button's click. Cells without the role are drawn as
// usual.

#include <QStyledItemDelegate>

class CellButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role {
        ButtonRole = Qt::UserRole + 60, // true: the cell is a button labelled with its text
    };

    explicit CellButtonDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static bool isButton(const QModelIndex &index) { return index.data(ButtonRole).toBool(); }
};
