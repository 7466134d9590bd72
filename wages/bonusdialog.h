#pragma once

// Bonuses and deductions of one worker over a period: the list with its
// totals, adding one (with reason presets that pick bonus or deduction) and
// removing one the service has not settled yet.

#include "net/service.h"

#include <QDateTime>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

// The 18 reasons a fresh installation offers, bonuses first.
QStringList bonusDefaultPresets();
// The presets as shown: the stored text split at ",", trimmed, empty parts left out.
QStringList bonusPresetItems(const QString &stored);
// A reason that names a deduction ("扣款", "罚款", ...): picks "减项".
bool isDeductionReason(const QString &reason);
// The reason presets, shared by every bonus dialog: fills list with the
// stored presets (storing the defaults on first use); edits them through the
// list editor (true when accepted and stored); a picked preset fills the
// reason and ticks the type its keywords name.
void fillBonusPresetList(QListWidget *list);
bool editBonusPresetList(QWidget *parent);
void pickBonusPreset(const QString &text, QLineEdit *reason, QCheckBox *bonus, QCheckBox *deduct);
// The amount field's text in cents, as both bonus dialogs read it (their
// field's `MoneyValidator`): a leading "+" and a trailing point change
// nothing ("+5" and "5." are 5); -1 for anything the field does not take.
qint64 bonusAmountCents(const QString &text);
// The statistics line of a list reply's "stats": the deductions' total with
// "-" before its size, plain "0.00" when there is none.
QString bonusStatsText(const QJsonObject &stats);
// Where a new entry's date starts: today, else the period's start, else the
// first of this month; always at 00:00.
QDateTime bonusDefaultDateTime(bool today, const QString &start, const QDate &currentDate);

class BonusDialog : public QDialog
{
    Q_OBJECT
public:
    BonusDialog(const QString &workerId, const QString &workerName, const QString &startDate, const QString &endDate,
        QWidget *parent = nullptr);
    ~BonusDialog() override;

    void loadData();

    QCheckBox *bonusCheck = nullptr;
    QCheckBox *deductCheck = nullptr;
    QLineEdit *amountEdit = nullptr;
    QLineEdit *reasonEdit = nullptr;
    QDateTimeEdit *dateEdit = nullptr;
    QCheckBox *todayCheck = nullptr;
    QPushButton *addButton = nullptr;
    QLabel *statsLabel = nullptr;
    QTableWidget *table = nullptr;
    QListWidget *presetList = nullptr;
    QPushButton *presetButton = nullptr;
    QPushButton *refreshButton = nullptr;
    QMenu *tableMenu = nullptr;

public slots:
    void onAddClicked();
    void onDeleteClicked();
    void onRefreshClicked();
    void onTableContextMenu(const QPoint &pos);
    void onPresetItemClicked(QListWidgetItem *item);
    void onPresetSettingClicked();

private:
    void setupUi();
    void loadBonusPresets();
    void parseList(const QJsonObject &reply);
    void updateStatistics(const QJsonObject &stats);
    void failed(const QString &error);
    void timedOut();

    QString m_workerId;
    QString m_workerName;
    QString m_start;
    QString m_end;
    QJsonArray m_entries;
    // An add timed out: its outcome is unknown until the list is read again,
    // so no other add is sent before that.
    bool m_reloadBeforeAdd = false;
    Service::RequestSeries m_loads;
    QProcessIndicator *m_indicator = nullptr;
};
