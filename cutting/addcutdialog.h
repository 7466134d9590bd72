#pragma once

// The record of one bundle for input: bundle number, size, colour, quantity,
// lay, loss and remark, with the operator shown but not editable. The
// cutting form fills it with setRecord, runs it and, when it was accepted,
// reads record(). It sends nothing itself.

#include <QDialog>
#include <QJsonObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

class addCutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit addCutDialog(QString mainid, QWidget *parent = nullptr);

    void setRecord(const QJsonObject &record);
    // "bundle" and "num" as typed; "loss" a number (empty: 0); "sequence"
    // as last given to setRecord; "mainid" the order's.
    QJsonObject record() const;
    // The checks of the OK button, in order; accepts when all pass.
    void validateInputs();

    struct Form
    {
        QLineEdit *lineEdit_bundle = nullptr;
        QComboBox *comboBox_size = nullptr;
        QPushButton *pushButton_size = nullptr;
        QComboBox *comboBox_colour = nullptr;
        QPushButton *pushButton_colour = nullptr;
        QLineEdit *lineEdit_num = nullptr;
        QLineEdit *lineEdit_batch = nullptr;
        QLineEdit *lineEdit_work = nullptr;
        QLineEdit *lineEdit_loss = nullptr;
        QLineEdit *lineEdit_des = nullptr;
        QPushButton *pushButton_cancel = nullptr;
        QPushButton *pushButton_ok = nullptr;
    };
    Form ui;

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_size_clicked();
    void on_pushButton_colour_clicked();

private:
    void editPresets(const QString &key, const QString &title, const QString &placeholder, QComboBox *combo);

    QString m_mainid;
    QString m_sequence;
};

// The size and colour presets, their defaults written back when empty.
QStringList bundlePresetList(const QString &key);
