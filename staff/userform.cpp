#include "userform.h"

#include <QLabel>
#include <QVBoxLayout>

userForm *userForm::instance()
{
    static userForm *page = new userForm;
    return page;
}

userForm::userForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("我的员工"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("我的员工"), this));
}

void userForm::on_pushButton_All_clicked() { }
