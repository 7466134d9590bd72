#include "allzgyform.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

allZgyForm *allZgyForm::instance()
{
    static allZgyForm *page = new allZgyForm;
    return page;
}

allZgyForm::allZgyForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("登记管理"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("登记管理"), this));
}

void allZgyForm::switchUpdate()
{
    qDebug("allZgyForm::switchUpdate()");
}
