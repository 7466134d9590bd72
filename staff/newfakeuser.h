#pragma once

// Adds a virtual member of staff: an approved account without a WeChat
// login, whose work the administrator registers by scanning and whose wages
// are counted like anyone else's. Accepted only after the service created
// the record.

#include "net/resendid.h"

#include <QDialog>
#include <QJsonObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProcessIndicator;
class QPushButton;

class newFakeUser : public QDialog
{
    Q_OBJECT
public:
    explicit newFakeUser(QWidget *parent = nullptr);
    ~newFakeUser() override;

    // The permissions array of the ticked category boxes.
    QStringList permissions() const;
    QJsonObject body() const;

    struct Form
    {
        QGroupBox *groupBox_2 = nullptr;
        QGroupBox *groupBox = nullptr;
        QLineEdit *lineEdit_name = nullptr;
        QLineEdit *lineEdit_phone = nullptr;
        QComboBox *comboBox_sex = nullptr;
        QLineEdit *lineEdit_mail = nullptr;
        QLineEdit *lineEdit_city = nullptr;
        QLineEdit *lineEdit_birth = nullptr;
        QLineEdit *lineEdit_idcard = nullptr;
        QLineEdit *lineEdit_company = nullptr;
        QLineEdit *lineEdit_depart = nullptr;
        QLineEdit *lineEdit_position = nullptr;
        QLineEdit *lineEdit_tag = nullptr;
        QCheckBox *checkBox_admin = nullptr;
        QCheckBox *checkBox_wlzb = nullptr;
        QCheckBox *checkBox_cc = nullptr;
        QCheckBox *checkBox_bcpgy = nullptr;
        QCheckBox *checkBox_cfgf = nullptr;
        QCheckBox *checkBox_cpgy = nullptr;
        QPushButton *pushButton_tips = nullptr;
        QPushButton *cancelButton = nullptr;
        QPushButton *confirmButton = nullptr;
    };
    Form *ui = nullptr;

signals:
    // The record's answer was lost: the staff page reads its list again.
    // Confirming the unchanged form once more keeps its request id.
    void outcomeUnknown();

public slots:
    void on_cancelButton_clicked();
    void on_confirmButton_clicked();
    void on_pushButton_tips_clicked();

private:
    void buildForm();

    QProcessIndicator *m_indicator = nullptr;
    Service::ResendId m_resend;
};
