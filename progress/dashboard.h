#pragma once

// The progress dashboard of one order ("进度仪表盘"). This build shows its
// title and puts the order first on the recent list; the tabs come with the
// progress work.

#include <QDialog>
#include <QString>

class Dashboard : public QDialog
{
    Q_OBJECT
public:
    Dashboard(const QString &orderId, const QString &style, const QString &orderNumber, const QString &cutQuantity,
        const QString &ratio, QWidget *parent = nullptr);
    ~Dashboard() override;

    QString orderId() const { return m_orderId; }

private:
    QString m_orderId;
};
