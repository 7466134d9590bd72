#pragma once

// "查询确认": which workers of one settlement have confirmed their wage
// from their phones and which have not, from one request made when the
// dialog opens. It only reads.

#include <QDialog>
#include <QJsonArray>

class QProcessIndicator;
class QVBoxLayout;

class SettlementConfirmStatusDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettlementConfirmStatusDialog(const QString &settlementId, QWidget *parent = nullptr);
    ~SettlementConfirmStatusDialog() override;

    // "yyyy-MM-dd HH:mm" in local time of a date-time text, read as the
    // settlement list reads it; a text that is no date-time comes back as
    // it is.
    static QString formatDateTime(const QString &text);
    // The worker number shown: the last 8 characters of the id.
    static QString workerNumber(const QString &id);

private:
    void loadStatus();
    void onStatusLoaded(const QJsonObject &reply);
    void fillWorkerTables(QVBoxLayout *content, const QString &title, const QJsonArray &workers, bool confirmed);

    QString m_settlementId;
    QVBoxLayout *m_layout = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};
