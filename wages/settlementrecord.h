#pragma once

// "结算记录": the factory's past settlements, ten to a page, newest as the
// service orders them, each with its actions: the details, the workers'
// confirmations, the workbook export and the cancelling. Cancelling a
// settlement makes its registrations and bonuses unsettled again.
//
// The export reads the settlement's details, then writes the workbook on a
// thread of its own (one per export, a child of this dialog) while a small
// window shows the progress. The writer touches no widget: progress and
// outcome reach this dialog as queued calls. The dialog waits for a writer
// still running before it goes.

#include "net/busyhold.h"
#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <functional>
#include <memory>

class QDateTime;
class QLabel;
class QProcessIndicator;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;
class SettlementRecord;

// Which sheets an export writes.
struct SettlementExportOptions
{
    bool summary = false; // "员工合计"
    bool orders = false; // "结算订单数据", when the settlement has orders
    bool allDetails = false; // "明细总表"
    bool workGroups = false; // per worker: process totals with a line to sign
    bool details = false; // per worker: the single registrations

    bool any() const { return summary || orders || allDetails || workGroups || details; }
};

// Everything the workbook writer reads: copies, so the GUI can change
// nothing under it.
struct SettlementExportJob
{
    QString settlementId;
    QString settledAtText;
    QJsonObject settlement; // the list's row: its "desc" is written
    QJsonArray worklist;
    QJsonArray orders;
    SettlementExportOptions options;
    QString filePath;
    SettlementRecord *owner = nullptr; // receives progress and outcome, queued
    QThread *thread = nullptr; // quit when done
};

class SettlementRecord : public QDialog
{
    Q_OBJECT
public:
    explicit SettlementRecord(QWidget *parent = nullptr);
    ~SettlementRecord() override;

    // "yyyy-MM-dd HH:mm" in local time of a "settledAt": seconds since 1970
    // (UTC), milliseconds when above 1000000000000, or a date-time text (ISO
    // 8601 with or without milliseconds, or "yyyy-MM-dd HH:mm:ss"). A text
    // that reads as none of these is returned as it is.
    static QString formatSettledAt(const QJsonValue &value);

    // True once a cancellation may have released registrations.
    bool cancelledAny() const { return m_cancelledAny; }

    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }

    static constexpr int kPageSize = 10;
    static constexpr int kColumns = 9;

    void loadPage(int page);
    void previousPage();
    void nextPage();

    // The export thread's work: writes the workbook, posts the outcome to
    // the owner and quits the thread.
    static void buildExportWorkbook(const SettlementExportJob &job);
    // The workbook itself, on any thread: false with *error set when the
    // file could not be written. progress(text, percent) is told each step.
    static bool writeExportWorkbook(
        const SettlementExportJob &job, const std::function<void(const QString &, int)> &progress, QString *error);
    // "结算数据_<settlement time>_<now>.xlsx", the time made fit for a file name.
    static QString suggestedExportName(const QString &settledAtText, const QDateTime &now);
    static QString saveFailedText();

    // Any thread: shows the text and raises the bar's target, on the GUI
    // thread, while the progress window is open.
    void reportExportProgress(const QString &text, int percent);
    void closeExportProgress();
    void animateExportProgress();
    void onExportFinished(bool success, const QString &filePath, const QString &error);
    bool isExporting() const { return m_exportBusy.isActive(); }

signals:
    // A settlement was cancelled (or may have been): the opener's figures
    // are old now.
    void settlementCancelled();

private:
    bool m_cancelledAny = false;
    void setupUi();
    void fillTable(const QJsonObject &reply, int page);
    void updatePageLabel();
    void cancelSettlement();
    void onCancelReply(bool cancelled, const QString &message);
    void showSettlementDetail();
    void showConfirmStatus();
    void showExportOptions();
    void onExportDataLoaded(const QJsonObject &reply);
    void onExportFailed(const QString &error);
    void endExport();
    int senderRow() const;
    // The settlement of a row button's row; empty when the sender is none.
    QString senderSettlementId() const;

    QTableWidget *m_table = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_loading = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    int m_currentPage = 1;
    int m_totalPages = 1;
    QJsonArray m_settlements;
    Service::RequestSeries m_loads;

    // One export at a time (the dialog is held busy for the whole of it).
    struct ExportProgress
    {
        int target = 5;
        int displayed = 5;
        bool rising = true;
    };
    struct PendingExport
    {
        SettlementExportJob job;
    };
    PendingExport m_pending;
    Service::BusyHold m_exportBusy;
    Service::RequestSeries m_exportLoads;
    QPointer<QDialog> m_progressWindow;
    QPointer<QLabel> m_progressLabel;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QTimer> m_progressTimer;
    std::shared_ptr<ExportProgress> m_progress;
    QPointer<QThread> m_exportThread;
};
