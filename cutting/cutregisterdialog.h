#pragma once

// Registers the cutting work of one bed (batch) of an order as one
// piece-work record of the process "裁床", for the cutter's pay. The cutting
// form opens it with the batch and the cutting total of its current page
// and runs it modally; a successful submission accepts it, a refusal keeps
// it open with the user's input.

#include "net/resendid.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;

class cutRegisterDialog : public QDialog
{
    Q_OBJECT
public:
    cutRegisterDialog(
        QString mainid, QString style, QString orderid, QString batch, QString total, QWidget *parent = nullptr);
    ~cutRegisterDialog() override;

    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QLineEdit *lineEdit_style = nullptr;
        QLineEdit *lineEdit_orderid = nullptr;
        QLineEdit *lineEdit_zgy = nullptr;
        QLineEdit *lineEdit_work = nullptr;
        QComboBox *comboBox_measure = nullptr;
        QLineEdit *lineEdit_batch = nullptr;
        QLineEdit *lineEdit_num = nullptr;
        QLabel *label_price = nullptr;
        QLineEdit *lineEdit_price = nullptr;
        QLabel *label_allprice = nullptr;
        QLineEdit *lineEdit_allprice = nullptr;
        QPushButton *pushButton_cancle = nullptr;
        QPushButton *pushButton_confirm = nullptr;
    };
    Form ui;

    // The first failed check of the form ("裁床总量不能为空" ...), or an
    // empty text when it may be sent.
    QString firstInputError() const;

signals:
    // A submission whose answer was lost: the opener shows the service's
    // state again. Confirming the unchanged form once more keeps its
    // request id, so the service books the registration once.
    void outcomeUnknown();

public slots:
    void on_comboBox_measure_currentTextChanged(const QString &text);
    void on_pushButton_cancle_clicked();
    void on_pushButton_confirm_clicked();
    void on_comboBox_measure_activated(const QString &text);

private:
    void restoreConfirmButton();

    QString m_mainid;
    QString m_style;
    QString m_orderid;
    QString m_batch;
    QProcessIndicator *m_indicator = nullptr;
    Service::ResendId m_resend;
};
