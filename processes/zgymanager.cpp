#include "zgymanager.h"

#include "base/settings.h"
#include "common/userstore.h"

#include <QLabel>
#include <QVBoxLayout>

ZgyManager::ZgyManager(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent)
    : QDialog(parent)
    , m_orderId(orderId)
{
    setWindowTitle(QStringLiteral("工序管理-款式：%1 编号：%2").arg(style, orderNumber));
    resize(640, 360);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(windowTitle(), this));
    AddStockNumToFile(orderId);
}

ZgyManager::~ZgyManager()
{
    if (QWidget *main = UserStore::mainWindow(); main && UserStore::current().isLoggedIn)
        main->setEnabled(true);
}
