#include "monthsettleform.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<monthSettleForm> s_window;
}

monthSettleForm *monthSettleForm::instance()
{
    if (!s_window)
        s_window = new monthSettleForm;
    return s_window;
}

void monthSettleForm::showFirst()
{
    qDebug("monthSettleForm::showFirst()");
    monthSettleForm *w = instance();
    w->close();
    w->show();
    w->raise();
    w->activateWindow();
}

monthSettleForm::monthSettleForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("工资管理"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("工资管理"), this));
}
