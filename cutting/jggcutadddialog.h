#pragma once

// "分包模式添加裁床": the colours and sizes of one cutting as a quantity
// grid, optionally divided into bundles of so many pieces, previewed as
// bundles (jggCutPreviewDialog) and sent from there as one cutting. Accepted
// only when the preview sent its bundles.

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
class QTableWidget;
class QuantityGrid;
class StepGuideWidget;

class jggCutAddDialog : public QDialog
{
    Q_OBJECT
public:
    jggCutAddDialog(QString mainid, QString style, QString orderid, QWidget *parent = nullptr);
    ~jggCutAddDialog() override;

    QuantityGrid *grid() const { return m_grid; }
    // The preview dialog of the last preview, while it lives.
    jggCutPreviewDialog *lastPreview() const { return m_lastPreview; }
    static QString helpPage();

    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QListWidget *listWidget_preSize = nullptr;
        QPushButton *pushButton_sizeSet = nullptr;
        QLabel *label_3 = nullptr;
        QGroupBox *groupBox_2 = nullptr;
        QListWidget *listWidget_preColour = nullptr;
        QPushButton *pushButton_colourSet = nullptr;
        QCheckBox *checkBox_rowCopy = nullptr;
        QCheckBox *checkBox_colCopy = nullptr;
        QLabel *label = nullptr;
        QLineEdit *lineEdit_batch = nullptr;
        QGroupBox *groupBox_division = nullptr;
        QLabel *label_2 = nullptr;
        QLineEdit *lineEdit_div = nullptr;
        QLabel *label_5 = nullptr;
        QLineEdit *lineEdit_divSub = nullptr;
        QTableWidget *tableWidget = nullptr;
        QCheckBox *checkBox_isClear = nullptr;
        QCheckBox *checkBox_isColourFirst = nullptr;
        QPushButton *pushButton_cancel = nullptr;
        QPushButton *pushButton_preview = nullptr;
    };
    Form *ui = nullptr;

public slots:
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
    void showStepGuide();
    // The help page, the sample box or clearing, then the tour.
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
