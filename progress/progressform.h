#pragma once

// The piece-work registrations of one order ("登记和统计"). This build shows
// its title and puts the order first on the recent list; the list comes with
// the progress work.

#include <QDialog>
#include <QString>

class progressForm : public QDialog
{
    Q_OBJECT
public:
    progressForm(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent = nullptr);
    ~progressForm() override;

    QString orderId() const { return m_orderId; }

private:
    QString m_orderId;
};
