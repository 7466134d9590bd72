#pragma once

// "裁床扎号批量新增": the older batch dialog. The user picks sizes and colours
// from preset lists (or types others), says into how many bundles each size
// and colour pair is split and which batch they get, and previews one row
// per bundle (SizeColourGeneration) in the dialog's bundle table, sent as
// one cutting. Quantities come from NumRuleDialog's ratios unless
// "不使用智能生成数量" ("CUT/ISAUTONUM") is ticked; then they are typed in.
// "切换到新版" stores "1" under "CUT/BATCHADD_USENEW", sets m_switchToNew and
// rejects; the opener then opens the newer dialog.

#include "bundletable.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class batchCutDialog : public QDialog
{
    Q_OBJECT
public:
    batchCutDialog(QString mainid, QString style, QString orderid, QWidget *parent = nullptr);
    ~batchCutDialog() override;

    BundleTable *bundles() const { return m_bundles; }
    QStringList selectedSizes() const;
    QStringList selectedColours() const;

    // Set when the user chose the newer dialog; the opener reads it.
    bool m_switchToNew = false;

    struct Form
    {
        QGroupBox *groupBox_size = nullptr;
        QListWidget *listWidget_preSize = nullptr;
        QPushButton *pushButton_sizeSet = nullptr;
        QListWidget *listWidget_sizeSelect = nullptr;
        QLineEdit *lineEdit_otherSize = nullptr;
        QPushButton *pushButton_sizeAdd = nullptr;
        QGroupBox *groupBox_colour = nullptr;
        QListWidget *listWidget_preColour = nullptr;
        QPushButton *pushButton_colourSet = nullptr;
        QListWidget *listWidget_colourSelect = nullptr;
        QLineEdit *lineEdit_otherColour = nullptr;
        QPushButton *pushButton_colourAdd = nullptr;
        QLineEdit *lineEdit_divNum = nullptr;
        QLineEdit *lineEdit_batch = nullptr;
        QPushButton *pushButton_switchNew = nullptr;
        QPushButton *pushButton_preview = nullptr;
        QTableWidget *tableWidget = nullptr;
        QCheckBox *checkBox_sortSize = nullptr;
        QCheckBox *checkBox_noUse = nullptr;
        QPushButton *pushButton_delSelect = nullptr;
        QPushButton *pushButton_addCut = nullptr;
    };
    Form *ui = nullptr;

public slots:
    void on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item);
    void on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item);
    void on_listWidget_sizeSelect_itemDoubleClicked(QListWidgetItem *item);
    void on_listWidget_colourSelect_itemDoubleClicked(QListWidgetItem *item);
    void on_pushButton_sizeAdd_clicked();
    void on_pushButton_colourAdd_clicked();
    void on_pushButton_sizeSet_clicked();
    void on_pushButton_colourSet_clicked();
    void on_checkBox_sortSize_toggled(bool checked);
    void on_checkBox_noUse_toggled(bool checked);
    void on_pushButton_switchNew_clicked();
    void on_pushButton_preview_clicked();
    void on_pushButton_addCut_clicked();
    void on_pushButton_delSelect_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_mainid;
    QString m_style;
    QString m_orderid;
    BundleTable *m_bundles = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};
