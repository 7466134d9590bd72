#include "neworderform.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

newOrderForm *newOrderForm::instance()
{
    static QPointer<newOrderForm> page;
    if (!page)
        page = new newOrderForm(QString(), QStringLiteral("new"), nullptr);
    return page;
}

newOrderForm::newOrderForm(const QString &orderId, const QString &mode, QWidget *parent)
    : QWidget(parent)
    , m_orderId(orderId)
    , m_mode(mode)
{
    setWindowTitle(QStringLiteral("Tessaloom"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("新增订单"), this));
}
