/*
 * Turns an order and bundle number into QR text, the text into modules, and the modules into an
 * image or a scaled pixmap. Text too long for the code is logged once here and passed on as an
 * empty result, so callers must check for it.
 */
#include "labelqr.h"

#include "net/service.h"
#include "printlog.h"

QString labelQrText(const QString &orderid, const QString &bundle)
{
    return orderQrPrefix + orderid + QLatin1Char('_') + bundle;
}

std::optional<qrcodegen::QrCode> encodeLabelQr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    try {
        const std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(bytes.constData());
        return qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::HIGH, 5, 10, 2, false);
    } catch (const qrcodegen::data_too_long &e) {
        qCWarning(lcPrint).noquote() << "QR text too long for a label code:" << bytes.size() << "bytes," << e.what();
    }
    return std::nullopt;
}

QImage labelQrImage(const QString &text)
{
    const std::optional<qrcodegen::QrCode> code = encodeLabelQr(text);
    if (!code)
        return QImage();
    const int n = code->getSize();
    QImage image(n, n, QImage::Format_RGB888);
    for (int y = 0; y < n; ++y) {
        // Rows are addressed through scanLine because QImage pads them to four bytes: 37 modules
        // take 111 bytes but occupy 112.
        uchar *line = image.scanLine(y);
        for (int x = 0; x < n; ++x) {
            const uchar v = code->getModule(x, y) ? 0 : 255;
            line[3 * x] = v;
            line[3 * x + 1] = v;
            line[3 * x + 2] = v;
        }
    }
    return image;
}

QPixmap labelQrPixmap(const QString &text, int size)
{
    const QImage image = labelQrImage(text);
    if (image.isNull() || size <= 0)
        return QPixmap();
    // At 100 pixels, 37 modules come out 2 or 3 pixels wide each, never grey.
    return QPixmap::fromImage(image).scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
}
