#pragma once

// Registers piece work for many bundles and processes of one order at once:
// tick processes and bundles for one worker, or give workers ranges of
// bundle numbers; the records go to the service in one request. A batch
// whose answer was lost is looked for on the service (progress/batchcheck.h)
// before anything is sent again, also from the dialog opened anew.

#include "progress/batchcheck.h"
#include "records/batchrecords.h"

#include <QDialog>
#include <QJsonArray>
#include <QList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProcessIndicator;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
struct BatchSends;

class BatchRegisterDialog : public QDialog
{
    Q_OBJECT

public:
    BatchRegisterDialog(
        const QString &orderNumber, const QString &style, const QString &mainid, QWidget *parent = nullptr);
    ~BatchRegisterDialog() override;

    QString mainid() const { return m_mainid; }
    const QJsonArray &processes() const { return processArray; }
    const QJsonArray &bundles() const { return bundleArray; }
    const QList<BatchAssignment> &assignmentList() const { return assignments; }

signals:
    // A batch whose outcome is unknown: the opener's list shows the service's
    // registrations again.
    void outcomeUnknown();

public slots:
    void loadOrderData();
    void loadCuttingData();
    void loadStaffData();
    void onOrderDataLoaded(const QByteArray &body);
    void onCuttingDataLoaded(const QByteArray &body);
    void onStaffDataLoaded(const QByteArray &body);
    void onProcessSelectAll();
    void onProcessDeselectAll();
    void onBundleSelectAll();
    void onBundleDeselectAll();
    void onBundleRangeApply();
    void onAddAssignment();
    void onClearAssignments();
    void onSubmitClicked();
    void onSubmitRangeMode();
    void onCancelClicked();

private:
    void buildForm();
    void updateSummary();
    void refreshAssignmentTable();
    QList<QJsonObject> tickedProcesses() const;
    QList<qint64> tickedBundles() const;
    QJsonObject findBundle(qint64 number) const;
    bool validateInputs();
    QJsonArray buildRecords() const;
    // Asks and sends, learning first what a lost send of this order left.
    void confirmAndSubmit(const QJsonArray &records, const QString &workerLine);
    void submitBatchData(const QJsonArray &records);
    void setSubmitting();
    void restoreSubmitButton();
    // Reads this user's batch registrations of the records' workers; workers
    // not read before the first send are added to what was there before.
    void readStored(const QJsonArray &records,
        std::function<void(bool ok, const QString &refusal, const BatchStored &now)> then);
    // After a lost answer: what the service holds of the records sent.
    void checkLostBatch(const QJsonArray &sent);
    // The records are all stored: said as a success, and the dialog closes.
    void acceptStored(int count);
    void showLostBatch(const QString &text);
    BatchContext context() const;
    // The staff entry whose text is exactly the combo's shown text: the
    // current item when it is that entry, else the first such item; -1 when
    // none is.
    static int chosenStaffIndex(const QComboBox *combo);

    QString m_orderNumber;
    QString m_style;
    QString m_mainid;
    QString m_logo;
    QJsonArray processArray;
    QJsonArray bundleArray;
    QJsonArray staffArray;
    QList<BatchAssignment> assignments;
    qint64 m_highestBundle = 0;

    QTabWidget *m_tabs = nullptr;
    QListWidget *m_processList = nullptr;
    QListWidget *m_rangeProcessList = nullptr;
    QListWidget *m_bundleList = nullptr;
    QLabel *m_processCount = nullptr;
    QLabel *m_bundleCount = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_assignmentCount = nullptr;
    QSpinBox *m_rangeFrom = nullptr;
    QSpinBox *m_rangeTo = nullptr;
    QSpinBox *m_assignStart = nullptr;
    QSpinBox *m_assignEnd = nullptr;
    QSpinBox *m_quantity = nullptr;
    QCheckBox *m_useCutNum = nullptr;
    QComboBox *m_staffCombo = nullptr;
    QComboBox *m_rangeStaffCombo = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_rangeSubmit = nullptr;
    QTableWidget *m_assignmentTable = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    QLabel *m_lostLabel = nullptr;
    bool m_submitting = false;
    // What the sends of this order need to tell a lost batch's registrations
    // from the others; kept for the order while a lost answer is not resolved.
    std::shared_ptr<BatchSends> m_sends;
};
