/*
 * Turns a text into a QR code image and shows it in a small dialog. The constructor does all the
 * work once: it lays out the labels, calls renderCode() and scales the result into the code label.
 * If no image comes back, the label keeps its loading text and hasCode() reports false, so callers
 * check that before showing the dialog.
 */
#include "qrcodepwdform.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <qrcodegen.hpp>

namespace {
const QColor kDark(46, 139, 87);
}

QImage qrcodePwdForm::renderCode(const QString &text)
{
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray utf8 = text.toUtf8();
    try {
        const std::vector<QrSegment> segments = QrSegment::makeSegments(utf8.constData());
        const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::HIGH, 5, 10, 2, false);
        // A version v code has 17 + 4v modules a side, so the image is 37 pixels wide at version 5
        // and 57 at version 10.
        const int size = code.getSize();
        QImage image(size, size, QImage::Format_RGB32);
        const QRgb dark = kDark.rgb();
        const QRgb light = qRgb(255, 255, 255);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, code.getModule(x, y) ? dark : light);
        }
        return image;
    } catch (const qrcodegen::data_too_long &) {
        // The null image is the sole sign of failure; the constructor turns it into m_hasCode.
        return QImage();
    } catch (const std::exception &) {
        return QImage();
    }
}

qrcodePwdForm::qrcodePwdForm(const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("qrcodePwdForm"));
    auto *grid = new QGridLayout(this);
    auto *column = new QVBoxLayout;
    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_codeLabel = new QLabel(QStringLiteral("二维码加载中..."), this);
    m_codeLabel->setObjectName(QStringLiteral("label"));
    m_codeLabel->setMinimumSize(220, 220);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_codeLabel);
    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_captionLabel = new QLabel(QStringLiteral("微信扫码 重置密码"), this);
    m_captionLabel->setObjectName(QStringLiteral("label_id"));
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setStyleSheet(QStringLiteral("font: 20px \"微软雅黑\";\ncolor: rgb(46,139,87);"));
    column->addWidget(m_captionLabel);
    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    grid->addLayout(column, 0, 0);

    resize(300, 400);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tessaloom"));

    QPalette background = palette();
    background.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);
    QPalette caption = m_captionLabel->palette();
    caption.setColor(QPalette::WindowText, QColor(40, 184, 161));
    m_captionLabel->setPalette(caption);

    const QImage code = renderCode(text);
    m_hasCode = !code.isNull();
    // The layout has not run yet, so the minimum size guarantees at least 220 by 220 pixels. At
    // that size a 37-module code gets just under 6 pixels per module.
    if (m_hasCode) {
        // Sharp blocks: no smoothing when scaling up.
        m_codeLabel->setPixmap(QPixmap::fromImage(code.scaled(
            m_codeLabel->size().expandedTo(m_codeLabel->minimumSize()), Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    // Closing frees the object, so it has to be created with new and its pointer not used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
}
