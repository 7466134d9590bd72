#pragma once

// The QR card of one order: its QR code (orderQrPrefix + order number, the
// text the screen-capture lookup recognises) with style, number and slogan
// under it. Every fill puts a picture of the whole card on the clipboard so
// that it can be pasted into a chat.
//
//     auto *card = new qrcodeForm(number, this);
//     if (card->copyOrderQrToClipboard(number, style, QString())
//         && MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
//                style + QStringLiteral("二维码已经复制至剪切板，是否去微信粘贴发送？")))
//         startWeChat(this);
//     card->deleteLater(); // clipboard only; or card->exec(): it deletes itself when closed
//
// An order number too long for the code shows a box at construction; such a
// card has no code, copies nothing and exec() returns Rejected at once.

#include <QDialog>

namespace Ui {
class qrcodeForm;
}

class qrcodeForm : public QDialog
{
    Q_OBJECT

public:
    qrcodeForm(const QString &orderNumber, QWidget *parent = nullptr);
    ~qrcodeForm() override;

    // Fills number and style and leaves the complete card on the clipboard;
    // the third text is not used. False when the card has no code.
    bool copyOrderQrToClipboard(const QString &orderNumber, const QString &style, const QString &unused);
    // "编号 " + number under the code, then the card to the clipboard.
    void setOrderNumber(const QString &orderNumber);

    bool hasCode() const { return m_hasCode; }
    QString qrText() const { return m_qrText; }

    int exec() override;

private:
    void copyToClipboard();

    Ui::qrcodeForm *ui;
    QString m_qrText;
    bool m_hasCode = false;
};
