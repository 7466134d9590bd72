#pragma once

// "裁床扎号批量新增(新版)": a colour x size quantity grid with one factor per
// size in an extra last row. The preview expands the grid by sets (a size
// repeated factor times) or by multiples (each value times the factor) and
// hands it, undivided, to the grid preview (jggCutPreviewDialog), which
// sends the cutting. Accepted only when the preview sent its bundles.
// "切换到老版本批量方式" stores "0" under "CUT/BATCHADD_USENEW", sets
// m_switchToOld and rejects; the opener then opens the other dialog.

#include "jggcutpreviewdialog.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QuantityGrid;
class StepGuideWidget;

class newBatchCutDialog : public QDialog
{
    Q_OBJECT
public:
    newBatchCutDialog(QString mainid, QString style, QString orderid, QWidget *parent = nullptr);
    ~newBatchCutDialog() override;

    QuantityGrid *grid() const { return m_grid; }
    jggCutPreviewDialog *lastPreview() const { return m_lastPreview; }

    bool m_switchToOld = false;
    bool m_isSetsMode = true;

    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QListWidget *listWidget_preSize = nullptr;
        QPushButton *pushButton_sizeSet = nullptr;
        QGroupBox *groupBox_2 = nullptr;
        QListWidget *listWidget_preColour = nullptr;
        QPushButton *pushButton_colourSet = nullptr;
        QCheckBox *checkBox_rowCopy = nullptr;
        QCheckBox *checkBox_colCopy = nullptr;
        QLabel *label = nullptr;
        QLineEdit *lineEdit_batch = nullptr;
        QGroupBox *groupBox_mode = nullptr;
        QRadioButton *radioButton_setsMode = nullptr;
        QRadioButton *radioButton_multipleMode = nullptr;
        QTableWidget *tableWidget = nullptr;
        QPushButton *pushButton_switchOld = nullptr;
        QCheckBox *checkBox_isClear = nullptr;
        QCheckBox *checkBox_isColourFirst = nullptr;
        QPushButton *pushButton_cancel = nullptr;
        QPushButton *pushButton_preview = nullptr;
    };
    Form *ui = nullptr;

public slots:
    void calculateTotals();
    void on_pushButton_cancel_clicked();
    void on_pushButton_preview_clicked();
    void on_checkBox_rowCopy_toggled(bool checked);
    void on_checkBox_colCopy_toggled(bool checked);
    void on_pushButton_colourSet_clicked();
    void on_pushButton_sizeSet_clicked();
    void on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item);
    void on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item);
    void on_checkBox_isClear_toggled(bool checked);
    void on_checkBox_isColourFirst_toggled(bool checked);
    void on_radioButton_setsMode_toggled(bool checked);
    void on_pushButton_switchOld_clicked();
    void showStepGuide();
    // Clearing when asked for, then the tour.
    void openingSequence();

protected:
private:
    void buildForm();

    QString m_mainid;
    QString m_style;
    QString m_orderid;
    QuantityGrid *m_grid = nullptr;
    QPointer<StepGuideWidget> m_stepGuide;
    QPointer<jggCutPreviewDialog> m_lastPreview;
};
