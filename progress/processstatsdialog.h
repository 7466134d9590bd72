#pragma once

// One worker's registrations of a period per process, per process and price
// or per process and style ("工序统计 - <name>"): the service counts, the
// dialog shows, totals and exports as CSV.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QString>

class QComboBox;
class QLabel;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class ProcessStatsDialog : public QDialog
{
    Q_OBJECT
public:
    ProcessStatsDialog(const QString &workerId, const QString &workerName, const QString &startDate,
        const QString &endDate, QWidget *parent = nullptr);
    ~ProcessStatsDialog() override;

    QString groupMode() const { return m_groupMode; }
    // The proposed file name of the export: "<first>-<last>工序统计.csv".
    QString exportFileName() const;

    void loadData();
    void updateShow();

private slots:
    void on_comboBox_groupMode_currentIndexChanged(int index);
    void on_pushButton_refresh_clicked();
    void on_pushButton_export_clicked();

private:
    void setControlsEnabled(bool enabled);

    const QString m_workerId;
    const QString m_workerName;
    const QString m_startDate;
    const QString m_endDate;
    QString m_groupMode = QStringLiteral("process");
    QJsonArray m_stats;
    Service::RequestSeries m_loads;

    QComboBox *comboBox_groupMode = nullptr;
    QPushButton *pushButton_refresh = nullptr;
    QPushButton *pushButton_export = nullptr;
    QTableWidget *tableWidget = nullptr;
    QLabel *label_summary = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};
