#pragma once

// "结算明细": what one settlement paid. The employees it covered, the
// chosen employee's totals per process, that employee's registrations
// ("查看他工序明细") and the orders settled with it ("结算的订单"), all from
// one request made when the dialog opens. It only reads.

#include "net/service.h"
#include "records/settlementtypes.h"

#include <QDialog>

class QLabel;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class SettlementDetail : public QDialog
{
    Q_OBJECT
public:
    explicit SettlementDetail(const QString &settlementId, QWidget *parent = nullptr);
    ~SettlementDetail() override;

    void showWorkGroups(int row);
    void showSettledOrders();
    void showEmployeeRecords();

    int currentEmployee() const { return m_current; }

private:
    void loadDetails();
    void onDetailsLoaded(const QJsonObject &reply);

    QString m_settlementId;
    SettlementDetails m_details;
    int m_current = 0;
    QTableWidget *m_workers = nullptr;
    QTableWidget *m_groups = nullptr;
    QLabel *m_groupsTitle = nullptr;
    QLabel *m_loading = nullptr;
    QPushButton *m_ordersButton = nullptr;
    QPushButton *m_recordsButton = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};

// "结算订单信息": the orders a settlement by order settled.
class SettlementordersDialog : public QDialog
{
    Q_OBJECT
public:
    SettlementordersDialog(const QList<SettledOrder> &orders, QWidget *parent);
};

// "%1 的工序明细": the settled registrations of one employee.
class SettlementrecordsDialog : public QDialog
{
    Q_OBJECT
public:
    SettlementrecordsDialog(const SettlementWorker &worker, QWidget *parent);
};
