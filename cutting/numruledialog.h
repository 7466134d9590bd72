#pragma once

// "智能批量设置数量": a base and one ratio per size and per colour, from which
// the older batch dialog computes every bundle's quantity (base x size ratio
// x colour ratio). Ratios are typed as "1:2:3" ("." turns into ":" as typed);
// the labels pair each size or colour with the ratio typed for it. A single
// size or colour needs no ratio: its row is hidden and reads "1".
// "不再显示" stores "CUT/ISAUTONUM" at once, whatever the dialog's result.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The ratio boxes of both ratio dialogs: every "." typed becomes ":" at once,
// the cursor kept where it was.
void ratioDotsToColons(QLineEdit *edit, const QString &text);

class NumRuleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NumRuleDialog(QWidget *parent = nullptr);
    ~NumRuleDialog() override;

    void setSizeList(const QStringList &sizes);
    void setColorList(const QStringList &colours);

    QString baseMultiple() const;
    // The ratios typed, in order; an empty part ("1:2:") is no ratio.
    QStringList sizeRatios() const;
    QStringList colorRatios() const;

    static QString tipHtml();

    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QLabel *label_base = nullptr;
        QLineEdit *lineEdit_base = nullptr;
        QLabel *label_size = nullptr;
        QLineEdit *lineEdit_size = nullptr;
        QLabel *label_color = nullptr;
        QLineEdit *lineEdit_color = nullptr;
        QLabel *label = nullptr;
        QTextEdit *textEdit_tip = nullptr;
        QCheckBox *checkBox_noUse = nullptr;
        QPushButton *pushButton_cancel = nullptr;
        QPushButton *pushButton_ok = nullptr;
    };
    Form *ui = nullptr;

public slots:
    void on_lineEdit_size_textChanged(const QString &text);
    void on_lineEdit_color_textChanged(const QString &text);
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_checkBox_noUse_toggled(bool checked);

private:
    QStringList m_colorList;
    QStringList m_sizeList;
};
