#pragma once

// The home list of recent orders ("历史记录"). Placeholder until the page itself lands.

#include <QWidget>

class historyForm : public QWidget
{
    Q_OBJECT
public:
    static historyForm *instance();

private:
    explicit historyForm(QWidget *parent = nullptr);
};
