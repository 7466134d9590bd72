#pragma once

// The cutting form ("裁床管理") of one order: what was ordered against what
// has been cut (the size-colour grid and its counters), and the order's
// bundles page by page with their print state. Openers build it on their
// stack and run it with exec().
//
// The bundle table stays one plain QTableWidget at any page size: no widget
// in a cell, the bundle column's check box is the item's check state, rows
// have a fixed height and a page is filled with updates off.
//
// The form shows the page, looks bundles up, prints and checks the close; its
// figures are a CutStatistics, its changes of bundles a CutBundleWrites and
// its CSV file a CutListExport, each handed the widgets it works on.

#include "cutexport.h"
#include "cutformcolumns.h"
#include "cutstatistics.h"

#include "common/stepguidewidget.h"
#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <memory>

class CutBundleWrites;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QWidget;

class cutForm : public QDialog, public CutFormColumns
{
    Q_OBJECT
public:
    // mainid, style and orderid identify the order in every cutting request
    // and window; cutNum and ratio are the quantity still to cut and the size
    // ratio of the opener's row, shown until the statistics reply replaces them.
    cutForm(QString mainid, QString style, QString orderid, QString cutNum, QString ratio, QWidget *parent = nullptr);
    ~cutForm() override;

    QString mainid() const { return m_mainid; }
    QString style() const { return m_style; }
    QString orderid() const { return m_orderid; }

    // The highest bundle number of the order from the last statistics reply.
    // Unknown until a statistics request succeeds, and again after one fails:
    // a new bundle must then not be numbered from it.
    bool isMaxBundleKnown() const;
    int maxBundle() const;

    // Statistics and the first page; after every change of the bundles.
    void reload();
    // True when the cutting's figures (bundles, pieces, printed labels) read
    // last differ from those read first: the order lists read the row again.
    bool figuresChanged() const;
    // The statistics request (grid, counters, highest bundle number).
    void loadCuttingStats();
    const CutStatistics &statistics() const { return *m_stats; }
    // One page of the bundle list; m_currentPage is set by the caller.
    void loadCuttingPage(int page);

    void handleCuttingReply(const QString &reply);
    void updatePagination();
    void updateDemandLabel();
    void showCutDataGuide();

    // The steps of the first-use tour, for the guide overlay.
    using GuideStep = StepGuideWidget::Step;
    QList<GuideStep> cutDataGuideSteps() const;

    // The lookup of a bundle (cutformbundles.cpp); the changes of bundles
    // are the form's CutBundleWrites.
    // Leading and trailing blanks and leading zeros dropped; "0" when nothing is left.
    static QString normalizeBundle(const QString &text);
    void searchBundle(const QString &text);
    void highlightRow(int row);
    void showBundleDetail(const QJsonObject &record);

public slots:
    void on_pushButton_add_clicked();
    void on_pushButton_edit_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_refresh_clicked();
    void onSuccess(QByteArray result);
    void onFailed(QByteArray errorString);
    void onTimeout();
    void on_tableWidget_itemSelectionChanged();
    void on_pushButton_batchAdd_clicked();
    void on_pushButton_gyRegister_clicked();
    void tableContextMenuRequested(QPoint pos);
    void on_pushButton_buySupplies_clicked();
    void on_pushButton_printQrcode_clicked();
    void on_pushButton_saveFile_clicked();
    void on_checkBox_useCutZgy_toggled(bool checked);
    void on_pushButton_layerCutAdd_clicked();
    void on_pushButton_jggAdd_clicked();
    void on_pushButton_selectAll_clicked();
    void on_viewBundleProgress_clicked();
    void on_pushButton_printCutSheet_clicked();
    void on_pushButton_orderDetail_clicked();
    void on_batchEditNum_triggered();
    void on_batchEditSize_triggered();
    void on_batchEditColour_triggered();
    void on_batchEditBatch_triggered();
    void on_pushButton_prevPage_clicked();
    void on_pushButton_nextPage_clicked();
    void on_pushButton_firstPage_clicked();
    void on_pushButton_lastPage_clicked();
    void on_comboBox_pageSize_currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // With the registration check box on and bundles shown, asks the service
    // whether the cutting work is registered before the form closes.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

public:
    // The widgets of the form; object names are those of the form.
    struct Form
    {
        QFrame *topToolFrame = nullptr;
        QWidget *widget_ratioRow = nullptr;
        QLabel *label = nullptr; // the demand line
        QPushButton *pushButton_orderDetail = nullptr;
        QLineEdit *lineEdit_bundleLocate = nullptr;
        QCheckBox *checkBox_useCutZgy = nullptr;
        QPushButton *pushButton_gyRegister = nullptr;
        QPushButton *pushButton_buySupplies = nullptr;
        QPushButton *pushButton_printQrcode = nullptr;
        QPushButton *pushButton_printCutSheet = nullptr;
        QPushButton *pushButton_saveFile = nullptr;
        QPushButton *pushButton_refresh = nullptr;
        QScrollArea *scrollArea = nullptr;
        QLabel *label_all = nullptr;
        QTableWidget *tableWidget_all = nullptr;
        QLabel *label_all2 = nullptr;
        QLabel *label_all_2 = nullptr;
        QTableWidget *tableWidget = nullptr;
        QFrame *paginationFrame = nullptr;
        QComboBox *comboBox_pageSize = nullptr;
        QPushButton *pushButton_firstPage = nullptr;
        QPushButton *pushButton_prevPage = nullptr;
        QLabel *label_pageInfo = nullptr;
        QPushButton *pushButton_nextPage = nullptr;
        QPushButton *pushButton_lastPage = nullptr;
        QLabel *label_printStats = nullptr;
        QFrame *actionFrame = nullptr;
        QPushButton *pushButton_add = nullptr;
        QPushButton *pushButton_batchAdd = nullptr;
        QPushButton *pushButton_layerCutAdd = nullptr;
        QPushButton *pushButton_jggAdd = nullptr;
    };
    Form *ui = nullptr;

    QString m_mainid;
    QString m_style;
    QString m_orderid;
    QString m_demandText;
    QProcessIndicator *m_indicator = nullptr;
    QMenu m_contextMenu;
    int m_currentPage = 0;
    int m_pageSize = 50;
    int m_totalCount = 0;
    StepGuideWidget *m_stepGuide = nullptr;
    bool m_shownOnce = false;

private:
    // True when the user chose "登记" (or dismissed the box).
    bool askToRegisterCutWork();
    void finishCloseCheck(bool close);
    void requestCutSheet(const QString &filterType, const QStringList &ids, int from, int to);
    void buildForm();
    void buildTopFrame(QLayout *outer);
    void buildScrollArea(QLayout *outer);
    void buildBottomRow(QLayout *outer);
    void setupBundleTable();
    void buildContextMenu();
    void fillRows(const QJsonArray &data);
    void showEmptyRow();
    void fitTableHeight();
    void restoreRefreshButton();
    int pageCount() const;
    void onLocateReturn();

    // A newer page request replaces the older one, so a reply still on its
    // way (a retry after a time-out) never overwrites the page asked for later.
    Service::RequestSeries m_pageRequests;
    Service::RequestSeries m_cutSheetRequests;
    Service::RequestSeries m_closeCheckRequests;
    Service::RequestSeries m_lookupRequests; // bundle lookups: the newest counts
    bool m_closeCheckPending = false;
    bool m_closeApproved = false;
    bool m_showingRows = false;
    std::unique_ptr<CutStatistics> m_stats;
    std::unique_ptr<CutBundleWrites> m_writes;
    std::unique_ptr<CutListExport> m_export;
};
