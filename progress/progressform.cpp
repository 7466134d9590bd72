#include "progressform.h"

#include "base/settings.h"
#include "common/userstore.h"

#include <QLabel>
#include <QVBoxLayout>

progressForm::progressForm(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent)
    : QDialog(parent)
    , m_orderId(orderId)
{
    setWindowTitle(QStringLiteral("登记和统计-款式：%1 编号：%2").arg(style, orderNumber));
    resize(800, 480);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(windowTitle(), this));
    AddStockNumToFile(orderId);
}

progressForm::~progressForm()
{
    if (QWidget *main = UserStore::mainWindow(); main && UserStore::current().isLoggedIn)
        main->setEnabled(true);
}
