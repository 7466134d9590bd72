#pragma once

// The older wage window ("工资管理"): the factory's staff with their wages
// of a day and of a period on the left; on the right the registrations of
// the chosen worker a page at a time, with filter, sums, row actions, CSV
// export, settling (the period, or the ticked registrations) and deleting.

#include "net/busyhold.h"
#include "net/service.h"
#include "periodread.h"
#include "records/wagemonth.h"

#include <QDate>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

class QCompleter;
struct SettleRequest;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProcessIndicator;
class QPushButton;
class QTableView;
class QTableWidget;
class ZgyPageFilter;
class ZgyPageModel;

class allWageForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = kPeriodRegistrationLimit;

    // The one page of the program, created on first use without a parent.
    static allWageForm *instance();
    // The program uses instance(); tests build their own.
    explicit allWageForm(QWidget *parent = nullptr);
    ~allWageForm() override;

    // false: the page (and, with a user logged in, the main window) busy
    // with the indicator turning; true: usable again.
    void enableButton(bool on);

    QString currentUserId() const { return cur_user_id; }
    QString currentUserName() const { return cur_user_name; }
    int currentPage() const { return cur_page; }
    int lastPage() const { return totalPage; }
    QMenu *rowMenu() const { return m_menu; }
    ZgyPageModel *pageModel() const { return m_model; }
    ZgyPageFilter *pageFilter() const { return m_filter; }
    // Registration ids of the ticked rows, hidden ones included, in the
    // order shown, then the hidden ones.
    QStringList checkedRecordIds() const;

    void parseWageList(const QJsonObject &reply);
    void fillRegistrationTable(const QJsonObject &reply);

public slots:
    void getListData(int page);
    void getSearchData(const QString &keyword);
    void updateCount();
    void tableSelectAll();

    void on_pushButton_refreshUser_clicked();
    void on_pushButton_refreshUser_2_clicked();
    void on_pushButton_setToday_clicked();
    void on_pushButton_setLastday_clicked();
    void on_pushButton_setCurMonth_clicked();
    void on_pushButton_setLastMonth_clicked();
    void on_dateEdit_start_dateChanged(const QDate &date);
    void on_pushButton_SearchUser_clicked();
    void onSwitchToNewVersion();

    void on_pushButton_firstPage_clicked();
    void on_pushButton_prePage_clicked();
    void on_pushButton_nextPage_clicked();
    void on_pushButton_Search_clicked();
    void on_LineEditReturnPressed();
    void on_pushButton_today_clicked();
    void on_pushButton_lastDay_clicked();
    void on_pushButton_showSet_clicked();
    void tableContextMenuRequested(const QPoint &pos);
    void on_pushButton_edit_clicked();
    void on_viewRecordDetail();
    void on_orderZgyShow();
    void on_pushButton_editPrice_clicked();
    void on_pushButton_saveFile_clicked();
    void on_pushButton_processStats_clicked();

    void on_pushButton_monthSettle_clicked();
    void on_pushButton_selectSettle_clicked();
    void on_pushButton_delete_clicked();
    void on_pushButton_orderSettle_clicked();
    void on_pushButton_settle_clicked();

private:
    void buildForm();
    void buildRowMenu();
    void setPeriod(const DateRange &range);
    void chooseWorker(const QString &id, const QString &name);
    void onStaffSelectionChanged();
    void onTableDoubleClicked(const QModelIndex &index);
    // The notice row of an empty page on or off; fits "选择" to the rows.
    void showNotice(bool on);
    void fitSelectColumn();
    // The model row of the view's current (or first selected) row; -1 when
    // none or only the notice.
    int currentRecordRow() const;
    // Asks and sends a settlement; settledText is said once the service settled.
    void settle(const SettleRequest &request, const QString &settledText);
    void deleteRecords(const QStringList &ids);
    void refreshCompleter();

    QString cur_user_id;
    QString cur_user_name;
    QString listType = QStringLiteral("SUCCESS");
    int cur_page = 0;
    int totalPage = 0;
    int m_requestedPage = 0; // the page asked for last, for a reply without "offset"
    qint64 m_queryTime = 0; // the service's moment of the staff list shown
    bool m_canEdit = false;

    Service::RequestSeries m_staffSeries;
    Service::RequestSeries m_listSeries;
    Service::BusyHold m_hold;

    QProcessIndicator *m_indicator = nullptr;
    QLineEdit *lineEdit_user = nullptr;
    QDateEdit *dateEdit_today = nullptr;
    QDateEdit *dateEdit_start = nullptr;
    QDateEdit *dateEdit_end = nullptr;
    QLabel *label_user = nullptr;
    QTableWidget *tableWidget_user = nullptr;
    QLineEdit *lineEdit_Search = nullptr;
    QLabel *label_SelectUser = nullptr;
    QLabel *labelCount = nullptr;
    QLabel *label_msg = nullptr;
    QTableView *tableWidget = nullptr;
    ZgyPageModel *m_model = nullptr;
    ZgyPageFilter *m_filter = nullptr;
    QMenu *m_menu = nullptr;
    QCompleter *m_completer = nullptr;
};

// The period the page opens with for a reference day and the stored
// "MONTH/STARTDATE": the calendar month when nothing is stored, else the
// wage month starting on the stored day (kept within 1-28).
DateRange olderWagePeriod(const QDate &reference, const QString &storedStartDay);
// The proposed export file name: the worker's name made safe for a file
// name, then the period.
QString olderWageExportName(const QString &workerName, const QDate &start, const QDate &end);
