#pragma once

// The piece-work registrations of one order ("登记和统计"): one page at a
// time, sorted, filtered and counted by the service. A keyword search and a
// combined search by fields exclude each other; quick searches from the row
// menu fill one field of the combined search. The page shown keeps the page
// number, page size and search mark of the request that brought it, so a
// failed or replaced request never moves the page bar away from the table.

#include "net/service.h"
#include "common/zgytable.h"

#include <QDialog>
#include <QMenu>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QJsonArray;
class QJsonObject;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QProgressBar;
class QPushButton;
class QSpinBox;

class progressForm : public QDialog
{
    Q_OBJECT
public:
    progressForm(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent = nullptr);
    ~progressForm() override;

    QString orderId() const { return mainid; }

    // The suggested export file name: style and order number made safe for
    // a file name (no path separators, no leading dots).
    QString exportFileName() const;

    // State of the page shown (see the class comment).
    QString mainid;
    QString style;
    QString orderNumber;
    int currentPage = 1;
    int pageSize = 100;
    qint64 totalCount = 0;
    int pageCount = 0;
    QString keyword;
    QString sortField = QStringLiteral("date");
    QString sortOrder = QStringLiteral("desc");
    bool searchResultShown = false;

    // Kept from the last good reply.
    QString orderQuantity;
    QString sizeRatio;
    qint64 actualCutCount = 0;
    QString bundleCount;
    double sumTotalNum = 0;
    qint64 sumTotalIncome = 0; // cents

    // The nine search keys, in request order.
    static const QStringList &searchKeys();
    QStringList searchValues() const { return m_searchValues; }

    QMenu tableMenu;
    QMenu *quickSearchMenu = nullptr;
    QAction *detailAction = nullptr;
    QAction *editAction = nullptr;
    QAction *batchEditAction = nullptr;

    ZgyTable *tableWidget = nullptr;
    QLabel *labelName = nullptr;
    QLabel *label_msg = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *pushButton_refresh = nullptr;

    // Rows ticked in column 0, top to bottom; the registration id of a row.
    QList<int> tickedRows() const;
    QString registrationId(int row) const;
    // The registration of the first selected cell, empty without one.
    QString selectedRegistrationId() const;
    bool showingRows() const;
    // True once something this window did may have changed the order's
    // registrations or cutting: the order lists read the row again.
    bool changedData() const { return m_changedData; }

public slots:
    void reloadFirstPage();
    void requestPage(int page);
    void updateShow(const QJsonObject &reply);
    void updateSummaryLabels();
    void updatePageBar();

    void on_pushButton_refresh_clicked();
    void on_pushButton_search_clicked();
    void on_pushButton_timeSort_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_workSort_clicked();
    void on_pushButton_bundleSort_clicked();
    void on_pushButton_zgySort_clicked();
    void on_pushButton_moreSort_clicked();

    void searchByKeyword();
    void searchByFields();
    void clearSearch();

    void on_searchProcess();
    void on_searchBatch();
    void on_searchWork();
    void on_searchBundle();
    void on_searchSize();
    void on_searchColour();
    void on_searchPrice();

    void on_pushButton_showSet_clicked();
    void on_pushButton_saveFile_clicked();
    void onCopyCellContent();
    void tableSelectAll();

    void tableContextMenuRequested(const QPoint &pos);
    void on_pushButton_delete_clicked();
    void on_pushButton_edit_clicked();
    void on_pushButton_editNum_clicked();
    void on_pushButton_editPrice_clicked();
    void onBatchEditClicked();
    void onBatchRegisterClicked();
    void on_viewRecordDetail();
    void on_pushButton_cuttingManage_clicked();
    void on_pushButton_processManage_clicked();
    void on_pushButton_dashboard_clicked();
    void on_pushButton_dashboard_3_clicked();
    void on_pushButton_processStats_clicked();
    void showProcessStats(const QByteArray &body);

private:
    bool m_changedData = false;
    void buildForm();
    void buildTable();
    void buildMenu();
    void quickSearch(int column, const char *lineName);
    void resetSearchInputs();
    void goToPage(int page);
    void showAdvice(bool quantity);
    // The selected row's correction, run with the given parent.
    void editSelectedRegistration(QWidget *parent);

    QLineEdit *line(const char *name) const;

    QStringList m_searchValues;
    // The page and page size of the rows shown, for the numbering.
    int m_shownPage = 1;
    int m_shownPageSize = 100;

    QCheckBox *m_dateFilter = nullptr;
    QDateEdit *m_dateStart = nullptr;
    QDateEdit *m_dateEnd = nullptr;
    QLineEdit *m_keywordLine = nullptr;
    QLineEdit *m_hiddenSearchLine = nullptr;
    QComboBox *m_pageSizeCombo = nullptr;
    QSpinBox *m_pageSpin = nullptr;
    QProcessIndicator *m_indicator = nullptr;

    Service::RequestSeries m_loads;
};

// Each Enter in the line clicks the button.
void clickButtonOnReturn(QLineEdit *line, QPushButton *button);
// Ticking the box enables both widgets; unticking disables both.
void setPairEnabled(QCheckBox *box, QWidget *first, QWidget *second);
