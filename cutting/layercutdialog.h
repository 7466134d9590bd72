#pragma once

// "按铺布层数智能生成": bundles from the lay itself. The user picks sizes and
// colours in the order of the lay, gives colour layers, size sets and a base
// in LayerRuleDialog, and gets one bundle per size set and colour band
// (LayerGeneration) in the dialog's bundle table, sent as one cutting.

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

class layerCutDialog : public QDialog
{
    Q_OBJECT
public:
    layerCutDialog(QString mainid, QString style, QString orderid, QWidget *parent = nullptr);
    ~layerCutDialog() override;

    BundleTable *bundles() const { return m_bundles; }
    QStringList selectedSizes() const;
    QStringList selectedColours() const;

    struct Form
    {
        QGroupBox *groupBox_size = nullptr;
        QListWidget *listWidget_preSize = nullptr;
        QPushButton *pushButton_sizeSet = nullptr;
        QTableWidget *tableWidget_sizeSelect = nullptr;
        QLineEdit *lineEdit_otherSize = nullptr;
        QPushButton *pushButton_sizeAdd = nullptr;
        QGroupBox *groupBox_colour = nullptr;
        QListWidget *listWidget_preColour = nullptr;
        QPushButton *pushButton_colourSet = nullptr;
        QTableWidget *tableWidget_colourSelect = nullptr;
        QLineEdit *lineEdit_otherColour = nullptr;
        QPushButton *pushButton_colourAdd = nullptr;
        QLineEdit *lineEdit_batch = nullptr;
        QCheckBox *checkBox_bundleType = nullptr;
        QPushButton *pushButton_preview = nullptr;
        QTableWidget *tableWidget = nullptr;
        QPushButton *pushButton_delSelect = nullptr;
        QPushButton *pushButton_addCut = nullptr;
    };
    Form *ui = nullptr;

    static QString guideHtml();

public slots:
    void on_pushButton_sizeSet_clicked();
    void on_pushButton_sizeAdd_clicked();
    void on_pushButton_colourSet_clicked();
    void on_pushButton_colourAdd_clicked();
    void on_pushButton_preview_clicked();
    void on_pushButton_addCut_clicked();
    void on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item);
    void on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item);
    void on_tableWidget_sizeSelect_cellDoubleClicked(int row, int column);
    void on_tableWidget_colourSelect_cellDoubleClicked(int row, int column);
    void on_pushButton_delSelect_clicked();
    void on_checkBox_bundleType_toggled(bool checked);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_mainid;
    QString m_style;
    QString m_orderid;
    BundleTable *m_bundles = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};
