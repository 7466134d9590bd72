#pragma once

// Changes several registrations of one order at once: the process name, the
// piece price and the remark, each only when filled in. It ends Accepted when
// a change went through, so its opener reads its list again.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QProcessIndicator;
class QTableWidget;

class BatchEditZgyDialog : public QDialog
{
    Q_OBJECT
public:
    // The longest remark the service keeps for a registration, in characters:
    // a pasted remark is taken whole up to it.
    static constexpr int kMaxRemarkLength = 500;

    BatchEditZgyDialog(const QStringList &ids, const QString &mainid, QWidget *parent = nullptr);
    ~BatchEditZgyDialog() override;

    bool sameProcess() const { return m_sameProcess; }
    void done(int result) override;

private slots:
    void loadData();
    void onLoadDataSuccess(const QByteArray &result);
    void onSubmitClicked();
    void onCancelClicked();
    void onZgynameChanged();

private:
    void setupUi();
    void fillTable();

    QStringList m_ids;
    QString m_mainid;
    QJsonArray m_records;
    QString m_commonName;
    bool m_sameProcess = true;
    bool m_changed = false;
    QLabel *m_info = nullptr;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_zgyname = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_desc = nullptr;
    QPushButton *m_submit = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
};
