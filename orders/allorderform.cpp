#include "allorderform.h"

#include <QLabel>
#include <QVBoxLayout>

allOrderForm *allOrderForm::instance()
{
    static allOrderForm *page = new allOrderForm;
    return page;
}

allOrderForm::allOrderForm(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("我的订单"), this));
}

void allOrderForm::switchUpdate()
{
    qDebug("allOrderForm::switchUpdate()");
}
