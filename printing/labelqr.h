#pragma once

// The QR code on a bundle label. Workers' phones read it to register piece
// work on the bundle, so its text and its code parameters are fixed: level
// HIGH, versions 5 to 10, mask 2, no raising of the level.

#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>
#include <qrcodegen.hpp>

// orderQrPrefix + order number + "_" + bundle number, both as received.
QString labelQrText(const QString &orderid, const QString &bundle);

// The code for a QR text (its UTF-8 bytes, one segment whose mode the
// encoder chooses); empty when the text does not fit version 10 at level
// HIGH (more than 119 bytes).
std::optional<qrcodegen::QrCode> encodeLabelQr(const QString &text);

// One pixel per module, black on white, RGB888, no quiet zone; a null image
// when the text does not fit.
QImage labelQrImage(const QString &text);

// The code scaled to size x size pixels without smoothing, so module edges
// stay hard; a null pixmap when the text does not fit.
QPixmap labelQrPixmap(const QString &text, int size);
