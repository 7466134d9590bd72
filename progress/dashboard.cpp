#include "dashboard.h"

#include "base/settings.h"
#include "common/userstore.h"

#include <QLabel>
#include <QVBoxLayout>

Dashboard::Dashboard(const QString &orderId, const QString &style, const QString &orderNumber,
    const QString &cutQuantity, const QString &ratio, QWidget *parent)
    : QDialog(parent)
    , m_orderId(orderId)
{
    setWindowTitle(QStringLiteral("进度仪表盘 - 订单款式：") + style);
    resize(1334, 756);
    auto *layout = new QVBoxLayout(this);
    auto *heading
        = new QLabel(QStringLiteral("编号：%1  需裁：%2  比例：%3").arg(orderNumber, cutQuantity, ratio), this);
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);
    layout->addStretch(1);
    AddStockNumToFile(orderId);
}

Dashboard::~Dashboard()
{
    if (QWidget *main = UserStore::mainWindow(); main && UserStore::current().isLoggedIn)
        main->setEnabled(true);
}
