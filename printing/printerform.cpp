#include "printerform.h"

#include <QLabel>
#include <QVBoxLayout>

printerform::printerform(const QString &orderId, QWidget *parent)
    : QWidget(parent)
    , m_orderId(orderId)
{
    setWindowTitle(QStringLiteral("打印菲票"));
    resize(640, 360);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("打印菲票"), this));
}

void printerform::requestCuttingForPrint()
{
    show();
}
