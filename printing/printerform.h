#pragma once

// Bundle-label printing of one order ("打印菲票"). This build shows the
// window; the labels and their preview come with the printing work.

#include <QString>
#include <QWidget>

class printerform : public QWidget
{
    Q_OBJECT
public:
    explicit printerform(const QString &orderId, QWidget *parent = nullptr);

    // Shows the window and asks for the labels of every bundle of the order.
    void requestCuttingForPrint();

    QString orderId() const { return m_orderId; }
    QString filterType() const { return m_filterType; }

private:
    QString m_orderId;
    QString m_filterType = QStringLiteral("all");
};
