#include "neworderform.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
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
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("label_title"));
    layout->addWidget(m_heading);
    layout->addStretch(1);

    if (mode == QLatin1String("new")) {
        m_heading->setText(QStringLiteral("新增订单"));
    } else if (mode == QLatin1String("edit") || mode == QLatin1String("add")) {
        m_heading->setText(
            mode == QLatin1String("edit") ? QStringLiteral("正在编辑订单") : QStringLiteral("加单复制一个新的订单..."));
        resize(1280, 720);
        AddStockNumToFile(orderId);
    } else {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请指明是新建订单还是编辑订单"));
        setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, this, &QWidget::close);
    }
}
