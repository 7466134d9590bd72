#pragma once

// The line edit of a quantity-grid cell. The four arrow keys are left to the
// table around it, so they move the current cell instead of the cursor.

#include <QLineEdit>

class NonNavigableLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NonNavigableLineEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
