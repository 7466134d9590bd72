#pragma once

// A page of operating instructions shown when a dialog opens, until the user
// ticks "不再提示" and presses "确定". The caller passes its HTML and its own
// settings key; "false" under that key means never show again.
//
//     GuideDialog::showIfNeeded(html, QStringLiteral("jggCutAddDialog/showGuide"), this);

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;
class QTextEdit;

class GuideDialog : public QDialog
{
    Q_OBJECT

public:
    GuideDialog(const QString &html, const QString &settingsKey, QWidget *parent = nullptr);

    // Runs the dialog modally unless the key reads "false".
    static void showIfNeeded(const QString &html, const QString &settingsKey, QWidget *parent);

private slots:
    void onOkClicked();

private:
    void setupUi(const QString &html);

    QString m_settingsKey;
    QTextEdit *m_text = nullptr;
    QCheckBox *m_dontShowAgain = nullptr;
    QPushButton *m_okButton = nullptr;
};
