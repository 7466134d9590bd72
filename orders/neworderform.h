#pragma once

// The order editor ("新增订单"). Placeholder until the editor itself lands.

#include <QString>
#include <QWidget>

class newOrderForm : public QWidget
{
    Q_OBJECT
public:
    // The new-order page of the main window; made again when the previous one
    // was destroyed.
    static newOrderForm *instance();

    // mode: "new", "edit" or "add".
    newOrderForm(const QString &orderId, const QString &mode, QWidget *parent = nullptr);

private:
    QString m_orderId;
    QString m_mode;
};
