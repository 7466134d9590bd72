#pragma once

// The staff editor: one member's basic data, categories, extra rights, price
// priority, the processes the worker sees when scanning and the approval
// status, loaded from the service and saved back whole. It saves only a
// record it loaded: a failed or unusable load closes it.

#include "net/service.h"
#include "records/staffrecord.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

class userEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit userEditForm(const QString &staffId, QWidget *parent = nullptr);
    ~userEditForm() override;

    struct Form
    {
        QLineEdit *lineEdit_name = nullptr;
        QLineEdit *lineEdit_wxname = nullptr;
        QComboBox *comboBox_sex = nullptr;
        QLineEdit *lineEdit_phone = nullptr;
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
        QCheckBox *allowViewAllOrderCheckBox = nullptr;
        QCheckBox *allowEditAddOrderCheckBox = nullptr;
        QCheckBox *allowEditModifyCutCheckBox = nullptr;
        QCheckBox *allowEditModifyRegisterCheckBox = nullptr;
        QCheckBox *allowViewWageManagementCheckBox = nullptr;
        QComboBox *comboBox_pricepriority = nullptr;
        QCheckBox *allowAllProcessCheckBox = nullptr;
        QPushButton *processSetButton = nullptr;
        QScrollArea *processScrollArea = nullptr;
        QWidget *processContents = nullptr;
        QVBoxLayout *processCheckBoxLayout = nullptr;
        QLabel *privilegeLabel = nullptr;
        QComboBox *comboBox_privilege = nullptr;
        QPushButton *cancelButton = nullptr;
        QPushButton *confirmButton = nullptr;
    };
    Form *ui = nullptr;

    const QString staffId;
    bool allowAllProcess = true;
    QStringList selectedProcesses;
    QStringList processList;
    QList<QCheckBox *> processCheckBoxes;

    bool isLoaded() const { return m_loaded; }
    // The body "确定保存" sends.
    QJsonObject saveBody() const;

    void parseReply(const QByteArray &reply);
    void stylePrivilegeCombo();
    void updateExtraLimits();
    void loadProcessPermissions(const StaffRecord &record);
    void rebuildProcessCheckBoxes();
    void showProcessList(const QStringList &list);

public slots:
    void on_cancelButton_clicked();
    void on_confirmButton_clicked();
    void on_allowAllProcessCheckBox_toggled(bool checked);
    void on_processSetButton_clicked();

private:
    void buildForm();
    void loadRecord();
    void failLoad(const QString &box);
    void setBusy(bool busy);
    // Selects text, adding it as an item first when the combo lacks it, so
    // a value the form does not know is saved back as it came.
    static void selectKeeping(QComboBox *combo, const QString &text);
    QList<QCheckBox *> categoryBoxesInSaveOrder() const;

    QLabel *m_overlay = nullptr;
    // The record's reads: only the newest reply fills the form.
    Service::RequestSeries m_loads;
    QProcessIndicator *m_indicator = nullptr;
    bool m_loaded = false;
    bool m_closing = false;
    // Category texts of the record that no box stands for: kept, not dropped.
    QStringList m_otherCategories;
};
