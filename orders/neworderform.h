#pragma once

// The order editor ("新增订单"). This build holds the page, the heading of
// each mode and the recent-list entry; the editor itself comes with the
// order-editing work.

#include <QString>
#include <QWidget>

class QLabel;

class newOrderForm : public QWidget
{
    Q_OBJECT
public:
    // The new-order page of the main window; made again when the previous one
    // was destroyed.
    static newOrderForm *instance();

    // mode: "new", "edit" (the order orderId) or "add" (a new order copied
    // from orderId). Any other mode says so and closes the window again.
    newOrderForm(const QString &orderId, const QString &mode, QWidget *parent = nullptr);

    QString orderId() const { return m_orderId; }
    QString mode() const { return m_mode; }

private:
    QString m_orderId;
    QString m_mode;
    QLabel *m_heading = nullptr;
};
