// Built as the module tess-print.so, not into the printing library. It links
// Qt only: a copy of our own libraries here would double their singletons.

#include "printmodule.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

namespace {

QPrinter *newPrinter(bool highResolution)
{
    return new QPrinter(highResolution ? QPrinter::HighResolution : QPrinter::ScreenResolution);
}

void deletePrinter(QPrinter *printer)
{
    delete printer;
}

void setUpPage(QPrinter *printer, const PrintModule::PageSetup &setup)
{
    // A resolution of 0 or less leaves the one newPrinter chose.
    if (setup.resolution > 0)
        printer->setResolution(setup.resolution);
    printer->setPageSize(setup.size);
    printer->setPageOrientation(setup.orientation);
    // Full page comes before the margins because Qt turns down margins below the printer's own
    // minimum unless the full-page mode is on.
    printer->setFullPage(setup.fullPage);
    printer->setPageMargins(setup.margins, setup.marginUnit);
}

PrintModule::PrinterState state(QPrinter *printer)
{
    PrintModule::PrinterState s;
    s.name = printer->printerName();
    s.resolution = printer->resolution();
    s.copies = printer->copyCount();
    s.fromPage = printer->fromPage();
    s.toPage = printer->toPage();
    s.pageLayout = printer->pageLayout();
    return s;
}

void offerPages(QPrinter *printer, int from, int to)
{
    printer->setPrintRange(QPrinter::AllPages);
    printer->setFromTo(from, to);
}

QPrintPreviewDialog *newPreview(
    QPrinter *printer, QWidget *parent, QObject *receiver, const std::function<void(QPrinter *)> &paint)
{
    auto *preview = new QPrintPreviewDialog(printer, parent);
    // The connection holds its own copy of paint, so the caller's function object need not outlive
    // this call.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, receiver, paint);
    return preview;
}

QPrintPreviewWidget *previewWidget(QWidget *preview)
{
    return preview ? preview->findChild<QPrintPreviewWidget *>() : nullptr;
}

void updatePreview(QPrintPreviewWidget *view)
{
    view->updatePreview();
}

void fitInView(QPrintPreviewWidget *view)
{
    view->fitInView();
}

// Filled by position, in the order of Api's members; updatePreview and fitInView share a
// signature, so swapping them would still compile.
const PrintModule::Api kApi = { newPrinter, deletePrinter, setUpPage, state, offerPages, newPreview, previewWidget,
    updatePreview, fitInView };

} // namespace

// C linkage keeps the exported name unmangled, equal to kGetApi; the table is static, so the
// pointer holds while the module stays loaded.
extern "C" Q_DECL_EXPORT const PrintModule::Api *tessPrintApi()
{
    return &kApi;
}
