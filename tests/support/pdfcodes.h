#pragma once

// Shared by the label printing tests: acting inside the modal preview
// (previewshown.h), and reading a printed PDF back page by page: its QR codes
// decoded, its text extracted.

#include "previewshown.h"

#include <QDir>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <functional>

// The QR texts of every page of a PDF, rendered with pdftoppm; one entry per
// page, empty where no code was found.
inline QStringList pdfPageCodes(const QString &pdf, QString *error)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
            dir.filePath(QStringLiteral("page")) });
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QStringLiteral("pdftoppm (poppler-utils, scripts/deps.sh) failed: ") + p.errorString()
            + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QStringList codes;
    const QStringList pages = QDir(dir.path()).entryList({ QStringLiteral("page*.png") }, QDir::Files, QDir::Name);
    for (const QString &name : pages) {
        const QImage page = QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8);
        // A white frame gives the code its quiet zone at the page's edge.
        QImage framed(page.width() + 80, page.height() + 80, QImage::Format_Grayscale8);
        framed.fill(255);
        for (int y = 0; y < page.height(); ++y)
            std::memcpy(framed.scanLine(y + 40) + 40, page.constScanLine(y), page.width());
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(true);
        const ZXing::ImageView view(
            framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum, framed.bytesPerLine());
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        codes << (result.isValid() ? QString::fromStdString(result.text()) : QString());
    }
    return codes;
}

// The text of every page of a PDF, extracted with pdftotext; one entry per
// page.
inline QStringList pdfPageTexts(const QString &pdf, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-") });
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QStringLiteral("pdftotext (poppler-utils, scripts/deps.sh) failed: ") + p.errorString()
            + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    // Each page ends with a form feed.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}
