// Built as the module tess-barcode.so, not into the messages library.

#include "barcodemodule.h"

#include <ZXing/ReadBarcode.h>

// Views the caller's pixels in place, with bytesPerLine as the row stride, so padded rows work.
// The hints spend more time to find hard or turned codes. text is written only when a code is
// found.
TESS_MODULE_EXPORT bool tessReadBarcode(
    const unsigned char *grey, int width, int height, int bytesPerLine, QString *text)
{
    const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum, bytesPerLine);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::EAN13);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return false;
    *text = QString::fromStdString(result.text());
    return true;
}
