#include "allwageform.h"

#include <QLabel>
#include <QVBoxLayout>

allWageForm *allWageForm::instance()
{
    static allWageForm *page = new allWageForm;
    return page;
}

allWageForm::allWageForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("工资管理"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("工资管理"), this));
}
