#pragma once

// "九宫格裁床预览": the bundles generated from a colour x size grid, for
// review and editing, sent to the service as one cutting.

#include "bundletable.h"

#include <QDialog>

class QGroupBox;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class jggCutPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    jggCutPreviewDialog(QString mainid, QString style, QString orderid, QWidget *parent = nullptr);
    ~jggCutPreviewDialog() override;

    BundleTable *bundles() const { return m_bundles; }

    // Fills the table from the grid (see BundleGeneration::generate). A grid
    // that would make too many bundles is refused with a message and leaves
    // the table as it was; false then.
    bool startPreview(const QStringList &rowHeaders, const QStringList &columnHeaders, const QStringList &tableContents,
        const QString &batch, const QString &div, const QString &divSub, bool isColourFirst);

    struct Form
    {
        QGroupBox *groupBox_4 = nullptr;
        QTableWidget *tableWidget = nullptr;
        QPushButton *pushButton_delSelect = nullptr;
        QPushButton *pushButton_addCut = nullptr;
    };
    Form *ui = nullptr;

public slots:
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
