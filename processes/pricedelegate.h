#pragma once

// Edits the piece price of the process table in place: a line edit that
// takes a plain decimal (point, at most 6 decimals, no sign or exponent),
// stores the figure it reads, as typed but for a point it ends in ("12." is
// "12"), and moves to the next or previous row with
// Tab / Return / Enter / Down and Up / Backtab.

#include <QPointer>
#include <QStyledItemDelegate>

class QTableWidget;

class PriceDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    PriceDelegate(QTableWidget *table, QObject *parent);
    ~PriceDelegate() override;

    bool eventFilter(QObject *object, QEvent *event) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPointer<QTableWidget> m_table;
};
