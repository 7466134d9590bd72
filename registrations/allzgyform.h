#pragma once

// The registration list page ("登记管理"). Placeholder until the page itself lands.

#include <QWidget>

class allZgyForm : public QWidget
{
    Q_OBJECT
public:
    static allZgyForm *instance();
    void switchUpdate();

private:
    explicit allZgyForm(QWidget *parent = nullptr);
};
