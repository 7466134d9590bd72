#pragma once

// The print module (printing/printmodule.cpp, built as tess-print.so): Qt's
// print support (printers, the print preview and its print dialog) is loaded
// when the first label or cut sheet is printed, not at start. The printing
// windows hold Qt's own objects (QPrinter, QPrintPreviewDialog) but reach
// every function of Qt's print library through this table; painting on a
// printer (QPainter, newPage) needs no more than Qt Gui.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>

class QObject;
class QPrintPreviewDialog;
class QPrintPreviewWidget;
class QPrinter;
class QWidget;

namespace PrintModule {

// The page a printer is given, set in this order: resolution (when not 0),
// page size, orientation, full page, margins.
struct PageSetup
{
    QPageSize size;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool fullPage = false;
    QMarginsF margins;
    QPageLayout::Unit marginUnit = QPageLayout::Millimeter;
    int resolution = 0;
};

// What a printer says about the run it is used for.
struct PrinterState
{
    QString name;
    int resolution = 0;
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    QPageLayout pageLayout;
};

struct Api
{
    // A printer at the screen's resolution or at the high one.
    QPrinter *(*newPrinter)(bool highResolution);
    void (*deletePrinter)(QPrinter *printer);
    void (*setUpPage)(QPrinter *printer, const PageSetup &setup);
    PrinterState (*state)(QPrinter *printer);
    // The pages the print dialog offers: every page, numbered from..to.
    void (*offerPages)(QPrinter *printer, int from, int to);
    // A print preview of `printer`, child of `parent`; every paint it asks
    // for calls `paint` (with the printer to paint on) while `receiver` lives.
    QPrintPreviewDialog *(*newPreview)(
        QPrinter *printer, QWidget *parent, QObject *receiver, const std::function<void(QPrinter *)> &paint);
    // The page view inside a print preview; nullptr when there is none.
    QPrintPreviewWidget *(*previewWidget)(QWidget *preview);
    void (*updatePreview)(QPrintPreviewWidget *view);
    void (*fitInView)(QPrintPreviewWidget *view);
};

using GetApi = const Api *(*)();

constexpr const char *kModule = "tess-print";
constexpr const char *kGetApi = "tessPrintApi";

// The module's table, loading the module on the first call; nullptr when it
// cannot be loaded (*error then says why).
const Api *api(QString *error = nullptr);

} // namespace PrintModule
