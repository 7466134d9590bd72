#pragma once

// The process editor of one order ("工序管理"). This build shows its title
// and puts the order first on the recent list; the editor itself comes with
// the processes work.

#include <QDialog>
#include <QString>

class ZgyManager : public QDialog
{
    Q_OBJECT
public:
    ZgyManager(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent = nullptr);
    ~ZgyManager() override;

    QString orderId() const { return m_orderId; }

private:
    QString m_orderId;
};
