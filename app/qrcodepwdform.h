#pragma once

// Shows one text as a QR code under the caption "微信扫码 重置密码": the user
// scans it with the phone to set a first password or reset a forgotten one.
// No buttons, no request; deletes itself when closed.

#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;

class qrcodePwdForm : public QDialog
{
    Q_OBJECT

public:
    qrcodePwdForm(const QString &text, QWidget *parent = nullptr);

    // The code of `text` (UTF-8, level HIGH, versions 5 to 10, mask 2), one
    // pixel per module, no quiet zone; a null image when the text does not
    // fit into version 10.
    static QImage renderCode(const QString &text);

    // Whether the code could be drawn; when not, the caller shows a box
    // instead of the dialog.
    bool hasCode() const { return m_hasCode; }
    QString text() const { return m_text; }

private:
    QString m_text;
    bool m_hasCode = false;
    QLabel *m_codeLabel = nullptr;
    QLabel *m_captionLabel = nullptr;
};
