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
    // A round that leaves the dialog open stored something (answered so, or
    // found by the read after it) or has an outcome not known: the opener's
    // list shows the service's registrations again. A round that closes the
    // dialog accepts it instead.
    void registrationsChanged();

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
    // Asks and sends what the order's sends plan (progress/batchcheck.h).
    void confirmAndSubmit(const QJsonArray &records, const QString &workerLine);
    // The sends of one plan go one after another; the last outcome ends the
    // round with its report.
    void sendRound(const QList<BatchSends::Send> &sends);
    void sendNext();
    void submitBatchData(const BatchSends::Send &send);
    // The line, the box, and closing when every record is stored.
    void report(const BatchSends::Report &report, bool roundLost = false);
    void setSubmitting();
    void restoreSubmitButton();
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
    // The order's sends; kept beyond the dialog while a lost answer is not
    // resolved.
    std::shared_ptr<BatchSends> m_sends;
    QList<BatchSends::Send> m_pending; // of the round being sent
};
