#pragma once

// "按订单结算": the factory's orders created in a date range, or those a
// search finds, each with a tick; the ticked orders are settled with one
// settlement request (the service settles their registrations) or removed
// one after another. The monthly wage page opens a new window per click.
//
// Every reload ticks all rows again, so "结算选中订单" right after a load
// settles every order listed. Ticks are checkable items of the first column,
// never a widget per row.

#include "net/busyhold.h"
#include "net/service.h"
#include "records/orderrecord.h"

#include <QDate>
#include <QPair>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProcessIndicator;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QTableWidget;
class QVBoxLayout;

// The range a window opened on `today` shows: two calendar months back (the
// last day of the shorter month when the day is missing there) to today.
QPair<QDate, QDate> orderSettlementRange(const QDate &today);

class OrderSettlementForm : public QWidget
{
    Q_OBJECT
public:
    explicit OrderSettlementForm(QWidget *parent = nullptr);
    // A new window without parent per press of a wage page's "去按订单结算",
    // shown beside the page and deleted when closed.
    static OrderSettlementForm *openNew();
    ~OrderSettlementForm() override;

    // Empty keyword: the orders created between the two dates; otherwise the
    // service's order search with the keyword as typed, over all dates.
    void loadOrders(const QString &keyword);

    // The orders the table shows, row by row.
    const QVector<OrderRecord> &orders() const { return m_orders; }
    // The _id of every ticked row, in row order, empty ids left out.
    QStringList checkedOrderIds() const;
    QMenu *rowMenu() const { return m_menu; }

public slots:
    void on_dateEdit_start_dateChanged(const QDate &date);
    void on_dateEdit_end_dateChanged(const QDate &date);
    void on_pushButton_search_clicked();
    void onSearchReturnPressed();
    void on_lineEdit_search_textChanged(const QString &text);
    void on_pushButton_selectAll_clicked();
    void on_pushButton_unselectAll_clicked();
    void on_pushButton_settlement_clicked();
    void batchDeleteSelectedOrders();
    void on_pushButton_record_clicked();
    void onTableContextMenuRequested(const QPoint &pos);

private:
    void setupUi();
    void retranslateUi();
    void setAllChecked(bool checked);
    void onSuccess(const QJsonObject &reply);
    void onFailed(const QString &error);
    void onTimeout();
    // One removal at a time: the next leaves from the final outcome of this
    // one (a time-out's retry may still remove the order), so the batch
    // never has two on their way and counts each order once.
    void removeOrders(const QStringList &ids, int index, int successes, int failures, int unknown);
    void openSettlementList();

    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label = nullptr;
    QDateEdit *dateEdit_start = nullptr;
    QLabel *label_2 = nullptr;
    QDateEdit *dateEdit_end = nullptr;
    QPushButton *pushButton_search = nullptr;
    QLabel *label_search = nullptr;
    QLineEdit *lineEdit_search = nullptr;
    QLabel *label_4 = nullptr;
    QLineEdit *lineEdit_desc = nullptr;
    QPushButton *pushButton_selectAll = nullptr;
    QPushButton *pushButton_unselectAll = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QTableWidget *tableWidget = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *pushButton_record = nullptr;
    QPushButton *pushButton_settlement = nullptr;

    QDate m_startDate;
    QDate m_endDate;
    QVector<OrderRecord> m_orders;
    QMenu *m_menu = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
    Service::BusyHold m_removing; // the whole batch removal
};
