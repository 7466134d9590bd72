#pragma once

// "颜色层数和尺码套数设置": the layers of each colour band, the sets of each
// size one layer yields and a base multiple, for one lay preview. Counts are
// typed as "18:21:11:22" ("." turns into ":" as typed); the labels pair
// each colour or size with the number typed for it.

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class LayerRuleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LayerRuleDialog(QWidget *parent = nullptr);
    ~LayerRuleDialog() override;

    void setSizeList(const QStringList &sizes);
    void setColorList(const QStringList &colours);
    QStringList sizeSets() const;
    QStringList colorLayers() const;
    QString baseMultiple() const;

    // The rule explained, with the drawing of a lay; also the lay dialog's
    // first-use guide (in another font).
    static QString ruleHtml(const QString &fontFamily);

    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QLabel *label_base = nullptr;
        QLineEdit *lineEdit_base = nullptr;
        QLabel *label_color = nullptr;
        QLineEdit *lineEdit_color = nullptr;
        QLabel *label_size = nullptr;
        QLineEdit *lineEdit_size = nullptr;
        QLabel *label = nullptr;
        QTextEdit *textEdit_tip = nullptr;
        QPushButton *pushButton_cancel = nullptr;
        QPushButton *pushButton_ok = nullptr;
    };
    Form *ui = nullptr;

public slots:
    void on_lineEdit_size_textChanged(const QString &text);
    void on_lineEdit_color_textChanged(const QString &text);
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    QStringList m_colorList;
    QStringList m_sizeList;
};
