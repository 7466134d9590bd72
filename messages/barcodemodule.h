#pragma once

// The one entry of the barcode module (messages/barcodemodule.cpp, built as
// tess-barcode.so): zxing-cpp is loaded on the first decode of a screen
// capture, not at start.

#include <QString>

namespace BarcodeModule {

// The text of a QR code or EAN-13 in an 8-bit grey picture; false when
// there is none.
using Read = bool (*)(const unsigned char *grey, int width, int height, int bytesPerLine, QString *text);

constexpr const char *kModule = "tess-barcode";
constexpr const char *kRead = "tessReadBarcode";

} // namespace BarcodeModule
