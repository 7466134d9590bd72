#pragma once

// The staff page ("我的员工"). Placeholder until the page itself lands.

#include <QWidget>

class userForm : public QWidget
{
    Q_OBJECT
public:
    static userForm *instance();

public slots:
    // Reloads the whole staff list (nothing to load in the placeholder).
    void on_pushButton_All_clicked();

private:
    explicit userForm(QWidget *parent = nullptr);
};
