#pragma once

// "结算记录": the factory's past settlements, ten to a page, newest as the
// service orders them, each with its actions. Cancelling a settlement makes
// its registrations and bonuses unsettled again. The details, the
// confirmation status and the workbook export are entries of their own work
// and stay disabled until their windows exist.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonValue>

class QLabel;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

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

    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }

    static constexpr int kPageSize = 10;
    static constexpr int kColumns = 9;

    void loadPage(int page);
    void previousPage();
    void nextPage();

private:
    void setupUi();
    void fillTable(const QJsonObject &reply, int page);
    void updatePageLabel();
    void cancelSettlement();
    void onCancelReply(bool cancelled, const QString &message);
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
};
