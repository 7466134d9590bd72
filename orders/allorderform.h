#pragma once

// The order list page ("我的订单"). Placeholder until the page itself lands.

#include <QWidget>

class allOrderForm : public QWidget
{
    Q_OBJECT
public:
    static allOrderForm *instance();
    void switchUpdate();

private:
    explicit allOrderForm(QWidget *parent = nullptr);
};
