#pragma once

// The order list page ("我的订单"): one page of 20 orders of the factory at a
// time, seven server-side filters, a free-text and date search, paging and
// the CSV export of the rows shown.

#include "ordertable.h"

#include "net/busyhold.h"
#include "net/service.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QTableWidget;
class StepGuideWidget;

class allOrderForm : public QWidget
{
    Q_OBJECT
public:
    static allOrderForm *instance();
    // The program's page, when it has been made, reads its rows again (an
    // order written elsewhere may have changed them).
    static void reloadIfCreated();

    // The program uses instance(); tests build pages of their own.
    explicit allOrderForm(QWidget *parent = nullptr);
    ~allOrderForm() override;

    // Called by the main window each time it shows the page.
    void switchUpdate();
    void fillOrderTable(const QString &reply);
    void showStepGuide();

    static constexpr int pageSize = 20;

private:
    void showFooter();
    void numberRows();
    // The page or the search shown, read again.
    void reloadShown();

public:
public slots:
    void getListData(int page);
    void getSearchData(const QString &keyword, const QString &dateStart, const QString &dateEnd);
    void getSearchData(const QString &keyword, const QString &dateStart);
    void getSearchData(const QString &keyword);
    void getSearchData();
    void startSearch();
    void setFilter(const QString &mode);
    void resetSearchInputs();
    void syncFilterTabs();
    void enableButton(bool enable);
    void onSuccess(const QByteArray &result);

    void on_pushButton_continue_clicked();
    void on_pushButton_firstPage_clicked();
    void on_pushButton_prePage_clicked();
    void on_pushButton_nextPage_clicked();
    void on_pushButton_saveFile_clicked();
    void on_pushButton_orderImport_clicked();
    void on_pushButton_trash_clicked();

    // Removes the order on the service, after two warnings.
    void tableDelRow();

protected:
public:
    // The widgets of the page; object names are those of the form.
    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QLineEdit *search = nullptr;
        QCheckBox *chkDateFilter = nullptr;
        QDateEdit *editSearchDateStart = nullptr;
        QDateEdit *editSearchDateEnd = nullptr;
        QPushButton *btnOrderSearch = nullptr;
        QPushButton *pushButton_continue = nullptr;
        QPushButton *pushButton_saveFile = nullptr;
        QPushButton *pushButton_trash = nullptr;
        QPushButton *pushButton_orderImport = nullptr;
        QTableWidget *tableWidget = nullptr;
        QLabel *label_msg = nullptr;
        QPushButton *pushButton_firstPage = nullptr;
        QPushButton *pushButton_prePage = nullptr;
        QPushButton *pushButton_nextPage = nullptr;
    };
    Form *ui = nullptr;

    // The table with its row menu (rowMenu, the lock and favourite actions).
    OrderTable *orderTable = nullptr;
    QProcessIndicator *indicator = nullptr;
    Service::BusyHold m_busyHold; // enableButton
    int currentPage = 0;
    int lastPage = 0;
    int m_listCount = 0; // the footer's count: all orders, or the search's results
    QString m_listTime; // the footer's update time
    QString listMode = QStringLiteral("SUCCESS");
    QString searchDateStart;
    QString searchDateEnd;
    QString searchKeyword;
    QString filterMode = QStringLiteral("all");
    QButtonGroup *filterTabs = nullptr;
    StepGuideWidget *stepGuide = nullptr;
    bool stepGuideShown = false;

private:
    void buildForm();
    void buildSearchRow();
    void buildFilterTabs(QLayout *secondRow, int insertAt);
    void sendOrderRequest(const QString &path, const QJsonObject &body, QWidget *control, const QString &logName);
    void applyReply(const QJsonObject &reply);
    void rememberSearchWord();
    void onSearchTextChanged(const QString &text);
    void onDateFilterToggled(bool checked);

    // A reply to an older request is dropped, so a slow page load cannot
    // overwrite what a later click asked for.
    Service::RequestSeries m_requests;
};
