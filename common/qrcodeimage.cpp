/*
 * Turns a text into a QR image and the library's standard exceptions into a null image, with a
 * message when the caller asks for one.
 */
#include "qrcodeimage.h"

#include <qrcodegen.hpp>

#include <stdexcept>

namespace QrCodeImage {

QImage encode(const QString &text, const QColor &dark, QString *error)
{
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray bytes = text.toUtf8();
    try {
        const std::vector<QrSegment> segments = QrSegment::makeSegments(bytes.constData());
        const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::HIGH, 5, 10, 2, false);
        // The side is 17 + 4 * version modules: 37 for version 5, 57 for version 10.
        const int size = code.getSize();
        QImage image(size, size, QImage::Format_RGB32);
        const QRgb on = dark.rgb();
        const QRgb off = qRgb(255, 255, 255);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, code.getModule(x, y) ? on : off);
        return image;
    } catch (const std::length_error &) {
        // The library's data_too_long is a length_error, hence this handler before the general
        // one. The count is in UTF-8 bytes, three for a common Chinese character.
        if (error)
            *error = QStringLiteral("二维码内容过长（%1 字节），无法生成二维码").arg(bytes.size());
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("无法生成二维码：%1").arg(QString::fromLocal8Bit(e.what()));
    }
    return QImage();
}

} // namespace QrCodeImage
