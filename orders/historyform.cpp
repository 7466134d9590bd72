#include "historyform.h"

#include <QLabel>
#include <QVBoxLayout>

historyForm *historyForm::instance()
{
    static historyForm *page = new historyForm;
    return page;
}

historyForm::historyForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("历史记录"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("历史记录"), this));
}
