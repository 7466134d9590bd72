/*
 * Draws an order's QR code on a small card and copies a picture of that card to the clipboard. The
 * constructor encodes the text and records in m_hasCode whether that worked; copying and exec()
 * depend on it. Text changes go through methods that copy again, so the clipboard follows the
 * labels.
 */
#include "qrcodeform.h"

#include "ui_qrcodeform.h"

#include "common/messageboxstyle.h"
#include "common/qrcodeimage.h"
#include "net/service.h"

#include <QApplication>
#include <QClipboard>
#include <QLayout>

qrcodeForm::qrcodeForm(const QString &orderNumber, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::qrcodeForm)
{
    ui->setupUi(this);
    resize(300, 400);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tessaloom"));
    setAttribute(Qt::WA_DeleteOnClose);

    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(255, 255, 255));
    setPalette(background);
    setAutoFillBackground(true);
    for (QLabel *label : { ui->label_style, ui->label_id, ui->label_company }) {
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, QColor(40, 184, 161));
        label->setPalette(text);
    }

    m_qrText = orderQrPrefix + orderNumber;
    QString error;
    const QImage code = QrCodeImage::encode(m_qrText, QColor(0x2e, 0x8b, 0x57), &error);
    if (code.isNull()) {
        MessageBoxStyle::information(parent, QStringLiteral("温馨提示"), error);
        // The object stays usable without a code, but m_hasCode remains false and the caller still
        // has to dispose of it.
        return;
    }
    m_hasCode = true;
    // At least 220 in each direction: a label of 100 x 300 gives 220 x 300, in which a square code
    // becomes 220 x 220. FastTransformation keeps the module edges sharp.
    const QSize target = ui->label->size().expandedTo(QSize(220, 220));
    ui->label->setPixmap(QPixmap::fromImage(code.scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation)));
    copyToClipboard();
}

qrcodeForm::~qrcodeForm()
{
    delete ui;
}

bool qrcodeForm::copyOrderQrToClipboard(const QString &orderNumber, const QString &style, const QString &unused)
{
    Q_UNUSED(unused)
    if (!m_hasCode)
        return false;
    setOrderNumber(orderNumber);
    ui->label_style->setText(style);
    // setOrderNumber has already copied the card, but before the style was set, so the picture has
    // to be taken again.
    copyToClipboard();
    copyToClipboard();
    return true;
}

void qrcodeForm::setOrderNumber(const QString &orderNumber)
{
    ui->label_id->setText(QStringLiteral("编号 ") + orderNumber);
    copyToClipboard();
}

int qrcodeForm::exec()
{
    if (!m_hasCode) {
        deleteLater(); // it would have deleted itself on closing
        return Rejected;
    }
    return QDialog::exec();
}

void qrcodeForm::copyToClipboard()
{
    if (!m_hasCode)
        return;
    // The card is usually never shown: lay it out before taking its picture.
    if (layout())
        layout()->activate();
    QApplication::clipboard()->setImage(grab().toImage());
}
