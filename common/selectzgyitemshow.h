#pragma once

// The column chooser of the registration tables ("显示设置"): one box per
// optional column; each toggle is stored at once as "1" or "0", so closing
// the dialog in any way keeps what was chosen. Openers run it without a
// parent and read the keys again afterwards (applyZgyColumnVisibility).

#include <QDialog>
#include <QList>

class QCheckBox;

class selectZgyItemShow : public QDialog
{
    Q_OBJECT
public:
    explicit selectZgyItemShow(QWidget *parent = nullptr);

    // The box of column 1 + i, in column order.
    QList<QCheckBox *> boxes() const { return m_boxes; }

private:
    QList<QCheckBox *> m_boxes;
};
