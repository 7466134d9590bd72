#pragma once

// The staff page ("我的员工"). Placeholder until the page itself lands.

#include <QWidget>

class userForm : public QWidget
{
    Q_OBJECT
public:
    static userForm *instance();

private:
    explicit userForm(QWidget *parent = nullptr);
};
