#pragma once

// The older wage window ("工资管理"). Placeholder until the page itself lands.

#include <QWidget>

class allWageForm : public QWidget
{
    Q_OBJECT
public:
    static allWageForm *instance();

private:
    explicit allWageForm(QWidget *parent = nullptr);
};
