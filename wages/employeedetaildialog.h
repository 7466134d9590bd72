#pragma once

// One worker's piece-work registrations of a period ("员工登记明细"): every
// registration with its amount, settled or not, a keyword filter, totals of
// the rows shown, a CSV export, and the actions on them: settling the ticked
// registrations, deleting, and the windows of a registration's order.

#include <QDialog>
#include <QJsonArray>
#include <QStringList>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class EmployeeDetailDialog : public QDialog
{
    Q_OBJECT
public:
    EmployeeDetailDialog(const QString &workerId, const QString &workerName, const QString &startDate,
        const QString &endDate, QWidget *parent = nullptr);
    ~EmployeeDetailDialog() override;

    enum Column {
        ColSelect = 0,
        ColDate = 1,
        ColStyle = 2,
        ColOrder = 3,
        ColNum = 13,
        ColAmount = 16,
        ColSettled = 18,
    };

    // The registration ids of the ticked rows, shown or hidden by the
    // filter, top row first in the table's current order.
    QStringList checkedRecordIds() const;
    QMenu *rowMenu() const { return m_menu; }

    void loadData();
    void updateSummary();
    void filterRows(const QString &keyword);

signals:
    // A settlement list opened here cancelled a settlement.
    void settlementsChanged();

public slots:
    void onRefreshClicked();
    void onExportClicked();
    void onSearchClicked();
    void onSearchTextChanged(const QString &text);
    void onFilterTodayClicked();
    void onFilterYesterdayClicked();
    void onSelectAllClicked();
    void onSettleSelectedClicked();
    void onProcessStatsClicked();
    void onShowSettingsClicked();
    void onSettleRecordClicked();
    void onTableContextMenu(const QPoint &pos);
    void onViewRecordDetail();
    void onEditRecord();
    void onDeleteRecord();
    void onEditOrder();
    void onCuttingManage();
    void onViewOrderRecords();
    void onTableDoubleClicked(int row, int column);

private:
    void setupUi();
    // The reply's list is not kept: the table holds what the window uses.
    void updateShow(const QJsonArray &records);
    void setButtonsEnabled(bool on);
    bool hasRecords() const;
    // Values of a registration row.
    QString recordId(int row) const;
    QString orderId(int row) const;
    QString cellText(int row, int column) const;
    int rowOfRecord(const QString &id) const;
    void removeRecordRow(const QString &id);
    // busy: the dialog waits for the outcomes (one row deleted).
    void deleteRecords(const QStringList &ids, bool busy);
    // The current row's order for the order windows; false (after saying
    // why) when there is none.
    bool currentOrder(QString *id, QString *style, QString *number);

    QString m_workerId;
    QString m_workerName;
    QString m_startDate;
    QString m_endDate;
    bool m_canEdit = false;
    bool m_hasRecords = false;

    QProcessIndicator *m_indicator = nullptr;
    QLineEdit *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_filter = nullptr;
    QPushButton *m_stats = nullptr;
    QPushButton *m_settle = nullptr;
    QMenu *m_menu = nullptr;
};

// The zero text of the summary line.
QString employeeDetailZeroSummary();
