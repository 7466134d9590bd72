#pragma once

// One bonus or deduction for many employees of the wage page at once. The
// reason presets and their keyword rule are the single-worker dialog's.
// Accepted only when the service booked at least one entry.

#include "net/resendid.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

// The confirmation text of a batch: count, type text ("增项"/"减项"), the
// amount (cents) with two decimals and the remark (the type text when empty).
QString batchBonusQuestion(int count, const QString &typeText, qint64 cents, const QString &remark);

class BatchBonusDialog : public QDialog
{
    Q_OBJECT
public:
    BatchBonusDialog(
        const QJsonArray &employees, const QString &startDate, const QString &endDate, QWidget *parent = nullptr);
    ~BatchBonusDialog() override;

    QTableWidget *table = nullptr;
    QLabel *selectedLabel = nullptr;
    QPushButton *selectAllButton = nullptr;
    QListWidget *presetList = nullptr;
    QPushButton *presetButton = nullptr;
    QCheckBox *bonusCheck = nullptr;
    QCheckBox *deductCheck = nullptr;
    QLineEdit *amountEdit = nullptr;
    QLineEdit *reasonEdit = nullptr;
    QDateTimeEdit *dateEdit = nullptr;
    QCheckBox *todayCheck = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *addButton = nullptr;

signals:
    // A batch whose outcome is unknown: the opener shows the service's totals
    // again. Sending the same batch again keeps its request id.
    void outcomeUnknown();

public slots:
    void onAddClicked();
    void onSelectAllClicked();
    void onPresetItemClicked(QListWidgetItem *item);
    void onPresetSettingClicked();

private:
    void setupUi();
    void updateSelectedLabel();

    QJsonArray m_employees;
    QString m_start;
    QString m_end;
    QProcessIndicator *m_indicator = nullptr;
    Service::ResendId m_resend;
};
