#pragma once

// The progress dashboard of one order ("进度仪表盘"): five tabs, each loaded
// the first time it is shown, and the buttons to the order's registrations,
// its processes and its cutting form. Each tab is one page widget filled by
// its own loader (createTab1 .. createTab5); a loader that asks the service
// and fails clears its flag, so showing the tab again asks again.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QProcessIndicator;
class QPushButton;
class QVBoxLayout;
class QTabWidget;
class QTableWidget;

class Dashboard : public QDialog
{
    Q_OBJECT
public:
    // How a comparison grid colours its cells: each cell's own done/cut
    // text, or each value against the same colour and size of another grid.
    enum ComparisonMode { DoneOverCut, CompareWithGrid };
    enum Tab { ProcessSummaryTab = 0, ComparisonTab, BundleProgressTab, CutOverviewTab, WageSummaryTab, TabCount };

    Dashboard(const QString &mainid, const QString &style, const QString &orderNumber, const QString &quantity,
        const QString &ratio, QWidget *parent = nullptr);
    ~Dashboard() override;

    QString orderId() const { return mainid; }
    QWidget *page(int index) const;

    // Caption of a bundle filter button: "颜色筛选：全部 ▼", "：红 ▼" or
    // "：红 等 3 项 ▼".
    static QString filterButtonText(const QString &prefix, const QStringList &chosen);
public slots:
    // Loads the tab once and makes it current; an opener may call it before
    // exec() to open on another tab.
    void onTabChanged(int index);

private slots:
    // "导出Excel" of the wage tab: asks for a file, fetches the figures
    // again and writes them into a workbook.
    void exportToExcel();
    void on_pushButton_progressDetail_clicked();
    void on_pushButton_processManage_clicked();
    void on_pushButton_cuttingManage_clicked();

private:
    void createTab1();
    void createTab2();
    void createTab3();
    void createTab4();
    void createTab5();
    void onProcessSummaryReply(const QByteArray &body);
    void onCutOverviewReply(const QByteArray &body);
    void onComparisonReply(const QByteArray &body);
    void onWorkerSummaryReply(const QByteArray &body);
    void saveWageWorkbook(const QString &path, const QJsonObject &reply);
    QWidget *buildColourSizeTable(const QString &title, const QJsonArray &grid, ComparisonMode mode, bool thisGridIsCut,
        const QJsonArray &comparison, const QString &note, const QString &buttonText,
        const std::function<void()> &action, QWidget *parent);
    // Clears the comparison tab and asks again; always queued, so the
    // button that asked is not deleted inside its own click.
    void reloadComparisonTab();
    void openCuttingForComparison();
    void openOrderEditor();
    void onTabRequestFailed(int index);
    // Replaces what the tab page shows.
    void setPageContent(int index, QWidget *content);
    void showNotAvailable(int index);

    void openBundleDetail(const QString &zgyname);
    void openSizeColourDetail(const QString &zgyname);
    void openAbnormalRegistrations(const QString &name);
    // "比例：<b>…</b>", the text elided at 300 px with the whole of it as
    // tooltip only when it had to be shortened.
    QLabel *makeRatioLabel(const QString &text, QWidget *parent);
    QWidget *cutFacts(const QJsonObject &order, const QJsonArray &cutTable, QWidget *parent);
    QTableWidget *processTable(const QJsonArray &data, QWidget *parent);
    QTableWidget *abnormalTable(const QJsonArray &entries, QWidget *parent);

    // The bench hands replies to the tabs directly.
    friend struct DashboardBench;

    // The bundle tab: pages of process cards, the colour and size filters.
    void loadBundlesPage(bool reset);
    // The reply of a page request sent with reset and page.
    void onBundlesProgressReply(const QByteArray &body, bool reset, int page);
    void onBundlesPageFailed(bool reset, bool timedOut);
    void buildBundleProcessCard(const QJsonArray &processes, bool append);
    void clearBundleCards();
    void updateFilterBar();
    // The multi-choice dialog; true when confirmed, chosen then replaced.
    bool showFilterDialog(const QString &title, const QStringList &options, QStringList &chosen);
    void chooseBundleFilter(bool colours);
    void clearBundleFilter();
    // Drops the cards and whatever page is on its way, and asks for the
    // first page under the filter now set.
    void restartBundles();
    void openBundleProgress(const QString &bundle);

    QString mainid;
    QString style;
    QString orderNumber;
    QString quantity;
    QString ratio;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_pages[TabCount] = {};
    bool m_loaded[TabCount] = {};
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_summaryLoads;
    Service::RequestSeries m_cutLoads;
    Service::RequestSeries m_comparisonLoads;

    QStringList filterColours;
    QStringList filterSizes;
    QStringList allColours;
    QStringList allSizes;
    int currentPage = 0;
    int pageSize = 10;
    bool hasMore = false;
    bool isLoadingBundles = false;
    qint64 totalBundles = 0;
    qint64 matchedBundles = 0;
    QVBoxLayout *m_bundleCards = nullptr;
    QLabel *m_bundleCount = nullptr;
    QLabel *m_bundleStatus = nullptr;
    QPushButton *m_colourFilter = nullptr;
    QPushButton *m_sizeFilter = nullptr;
    QPushButton *m_clearFilter = nullptr;
    QPushButton *m_moreBundles = nullptr;
    // Each page request takes the next number: a reset sent while a next
    // page is on its way drops that page's reply.
    Service::RequestSeries m_bundleLoads;
    Service::RequestSeries m_wageLoads;
    QPointer<QPushButton> m_wageExportButton;
};
