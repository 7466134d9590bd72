#pragma once

// The progress dashboard of one order ("进度仪表盘"): five tabs, each loaded
// the first time it is shown, and the buttons to the order's registrations,
// its processes and its cutting form. Each tab is one page widget filled by
// its own loader (createTab1 .. createTab5); a loader that asks the service
// and fails clears its flag, so showing the tab again asks again.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QString>

class QProcessIndicator;
class QTabWidget;
class QTableWidget;

class Dashboard : public QDialog
{
    Q_OBJECT
public:
    enum Tab { ProcessSummaryTab = 0, ComparisonTab, BundleProgressTab, CutOverviewTab, WageSummaryTab, TabCount };

    Dashboard(const QString &mainid, const QString &style, const QString &orderNumber, const QString &quantity,
        const QString &ratio, QWidget *parent = nullptr);
    ~Dashboard() override;

    QString orderId() const { return mainid; }
    QWidget *page(int index) const;

public slots:
    // Loads the tab once and makes it current; an opener may call it before
    // exec() to open on another tab.
    void onTabChanged(int index);

private slots:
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
    void onTabRequestFailed(int index);
    // Replaces what the tab page shows.
    void setPageContent(int index, QWidget *content);
    void showNotAvailable(int index);

    void openBundleDetail(const QString &zgyname);
    void openSizeColourDetail(const QString &zgyname);
    void openAbnormalRegistrations(const QString &name);
    QTableWidget *processTable(const QJsonArray &data, QWidget *parent);
    QTableWidget *abnormalTable(const QJsonArray &entries, QWidget *parent);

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
};
