#include "nonnavigablelineedit.h"

#include <QKeyEvent>

NonNavigableLineEdit::NonNavigableLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void NonNavigableLineEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Not accepted: the event travels on to the table.
        event->ignore();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
