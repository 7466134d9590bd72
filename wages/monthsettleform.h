#pragma once

// The monthly wage page ("工资管理"): every worker's pieces and amounts of a
// wage month or a date range, in total, settled and waiting, with cards over
// the whole factory, and the settlement of the range for all the workers
// shown or for the ticked ones.

#include "monthworkbook.h"
#include "net/service.h"

#include <QDate>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProcessIndicator;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
class StepGuideWidget;
struct SettleRequest;

class monthSettleForm : public QWidget
{
    Q_OBJECT
public:
    static monthSettleForm *instance();
    // Brings the window (created when missing) to the front.
    static void showFirst();

    // The program uses instance(); tests build pages of their own.
    explicit monthSettleForm(QWidget *parent = nullptr);
    ~monthSettleForm() override;

    int monthStartDay() const { return m_monthStartDay; }
    QDate startDate() const;
    QDate endDate() const;
    // The ids of the ticked rows the search leaves visible, in table order.
    QStringList checkedWorkerIds() const;
    bool selectionMode() const { return m_selectMode; }

    // Builds the request a settle button would send, without asking or sending.
    SettleRequest settleAllRequest() const;
    SettleRequest settleSelectedRequest() const;

    void setMonthRange(bool previous);
    void querySalaryTotals();

    static constexpr int kColumns = 10;

public slots:
    // "切换旧版": the older wage page from now on.
    void onSwitchToOldVersion();
    void onTodayClicked();
    void onYesterdayClicked();
    void onThisMonthClicked();
    void onLastMonthClicked();
    void onMonthStartChanged(int index);
    void onQueryClicked();
    void onSelectModeClicked();
    void onCancelSelectClicked();
    void onSelectAllClicked();
    void onSettleAllClicked();
    void onSettleSelectedClicked();
    void onRowDoubleClicked(int row, int column);
    void onCheckboxChanged(int state);
    void onSearchTextChanged(const QString &text);
    void onTableContextMenu(const QPoint &pos);
    void onViewEmployeeDetail();
    void onSettleRecordClicked();
    // "去按订单结算": a new settlement-by-order window, without parent.
    void onOrderSettleClicked();
    // "奖惩管理": the current row's bonuses and deductions, then the totals again.
    void onBonusClicked();
    void onBatchBonusClicked();
    void onExportClicked();
    void onExportRegisterClicked();

protected:
private:
    void buildForm();
    QFrame *createStatCard(const QString &title, const QString &colour, QLabel **value);
    void parseReply(const QJsonObject &reply, const QDate &start, const QDate &end);
    void fillEmployeeTable();
    void updateSelection();
    void leaveSelectionMode(bool clearBoxes);
    void sendSettle(const SettleRequest &request);
    void showStepGuide();
    void openEmployeeDetail(int row);
    bool rowChecked(int row) const;
    QList<int> visibleRows() const;

    QJsonArray m_rows;
    QDate m_rowsStart; // the range m_rows were queried for
    QDate m_rowsEnd;
    bool m_selectMode = false;
    int m_monthStartDay = 1;
    qint64 m_queryTime = 0; // the service's moment of the rows shown
    Service::RequestSeries m_loads;
    QPointer<StepGuideWidget> m_guide;
    QProcessIndicator *m_indicator = nullptr;

    QComboBox *m_monthStart = nullptr;
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
    QLabel *m_labelTo = nullptr;
    QPushButton *m_query = nullptr;
    QPushButton *m_settleAll = nullptr;
    QPushButton *m_settleSelected = nullptr;
    QPushButton *m_settleRecord = nullptr;
    QWidget *m_normalGroup = nullptr;
    QWidget *m_selectGroup = nullptr;
    QFrame *m_selectPanel = nullptr;
    QLabel *m_selectCount = nullptr;
    QLabel *m_selectAmount = nullptr;
    QLabel *m_staffCount = nullptr;
    QLabel *m_totalAmount = nullptr;
    QLabel *m_settledAmount = nullptr;
    QLabel *m_settledNum = nullptr;
    QLabel *m_waitAmount = nullptr;
    QLabel *m_waitNum = nullptr;
    QLineEdit *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    QMenu *m_menu = nullptr;
};

// The status cell: wageRowStatus (monthworkbook.h), the workbook's rule too.
// A money figure of a reply as this page shows it: to the cent by the money
// rule (records/moneyrule.h), two decimals, never exponent form.
QString wageMoneyText(const QJsonValue &amount);
