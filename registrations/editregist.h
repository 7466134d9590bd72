#pragma once

// Correction of one registration: the quantity always, and by its measure the
// piece price, the duration and hourly pay, or the per-bed total. It loads
// the record itself, saves it with a reason and tells its opener only by its
// result: Accepted once the service took the correction.

#include "net/service.h"

#include <QDialog>
#include <QHash>
#include <QJsonObject>

class QLabel;
class QLineEdit;
class QPushButton;
class QProcessIndicator;

class editRegist : public QDialog
{
    Q_OBJECT
public:
    explicit editRegist(const QString &id, QWidget *parent = nullptr);
    ~editRegist() override;

    // Fills the edits from a load reply (the last object of "data" wins).
    void fillFromReply(const QString &reply);
    // The checks of "确定", in order; false after telling the user.
    bool checkInput();

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_refresh_clicked();
    void on_pushButton_saveFile_clicked();
    void onSuccess(const QByteArray &result);

private:
    QLineEdit *addRow(const char *labelName, const QString &caption, const char *editName, bool editable);
    void showRow(QLineEdit *edit, bool shown);
    // What a pay edit sends: as loaded while unchanged, else the figure it
    // reads; empty for a text that reads as none.
    QString sentFigure(QLineEdit *edit) const;

    QString m_id;
    QLineEdit *lineEdit_style = nullptr;
    QLineEdit *lineEdit_orderid = nullptr;
    QLineEdit *lineEdit_work = nullptr;
    QLineEdit *lineEdit_zgy = nullptr;
    QLineEdit *lineEdit_bundle = nullptr;
    QLineEdit *lineEdit_size = nullptr;
    QLineEdit *lineEdit_num = nullptr;
    QLineEdit *lineEdit_price = nullptr;
    QLineEdit *lineEdit_wage = nullptr;
    QLineEdit *lineEdit_duration = nullptr;
    QLineEdit *lineEdit_sumup = nullptr;
    QLineEdit *lineEdit_des = nullptr;
    QPushButton *pushButton_ok = nullptr;
    QPushButton *pushButton_cancel = nullptr;
    QProcessIndicator *m_indicator = nullptr;
    Service::RequestSeries m_loads;
    bool m_saving = false;
    QHash<QLineEdit *, QString> m_loaded; // each edit's text as the last load filled it
};
