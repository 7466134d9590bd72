#pragma once

// The QR symbols the client draws (order cards, labels, the reset-password
// code): error correction HIGH, version 5 to 10, mask 2, no boost of the
// correction level, one pixel per module and no quiet zone.

#include <QColor>
#include <QImage>
#include <QString>

namespace QrCodeImage {

// The symbol of text (its UTF-8 bytes), dark modules in `dark`, light ones
// white. A text too long for version 10 gives a null image and, in *error, a
// message for the user.
QImage encode(const QString &text, const QColor &dark, QString *error = nullptr);

} // namespace QrCodeImage
