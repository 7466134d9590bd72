#pragma once

// The newer wage window. Placeholder until the window itself lands.

#include <QWidget>

class monthSettleForm : public QWidget
{
    Q_OBJECT
public:
    static monthSettleForm *instance();
    // Brings the window (created when missing) to the front.
    static void showFirst();

private:
    explicit monthSettleForm(QWidget *parent = nullptr);
};
