#pragma once

// The one entry of the barcode module (messages/barcodemodule.cpp, built as
// tess-barcode.so): zxing-cpp is loaded on the first decode of a screen
// capture, not at start.

#include "platform/lazymodule.h"

#include <QString>

namespace BarcodeModule {

constexpr const char *kModule = "tess-barcode";

} // namespace BarcodeModule

// The text of a QR code or EAN-13 in an 8-bit grey picture; false when
// there is none.
TESS_MODULE_EXPORT bool tessReadBarcode(
    const unsigned char *grey, int width, int height, int bytesPerLine, QString *text);
