#pragma once

// The A4 cut sheet of a set of bundles of one order: title, basic data with
// the totals, a colour x size grid with row and column totals, and every
// bundle in two column blocks per page, continued over as many pages as
// needed. Only the print preview is ever shown:
//
//     CutSheetPrintDialog sheet(mainid, style, orderid, factory, bundles, this);
//     sheet.showPreview();
//
// The data is read once in the constructor; the layout is computed from the
// page rectangle each time the pages are painted. The page total printed in
// "第 n / m 页" is the number of pages the layout really paints (computed by
// a dry run of the same layout), never an estimate.

#include <QDateTime>
#include <QDialog>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

struct cutSheetBundleRow
{
    QString bundle;
    QString sequence;
    QString size;
    QString colour;
    QString num;
};

// The layout metrics of one page, from its printable rectangle in device
// pixels (every product truncated).
struct CutSheetMetrics
{
    int W = 0;
    int H = 0;
    int pageMargin = 0;
    int titleHeight = 0;
    int footerHeight = 0;
    int sectionGap = 0;
    int cellPadding = 0;
    int rowHeight = 0;
    int headerRowHeight = 0;

    static CutSheetMetrics forPage(int width, int height);
};

// One painted page: the rows it holds (first index, lines per block, rows
// drawn) and where its bundle blocks start.
struct CutSheetPage
{
    int firstRow = 0;
    int lines = 0;
    int rowsDrawn = 0;
    int blocksTop = 0;
};

class CutSheetPrintDialog : public QDialog
{
    Q_OBJECT

public:
    // now stands in for the clock (the cutting date when no bundle has one,
    // and the footer's date); an invalid value takes the current time.
    CutSheetPrintDialog(QString mainid, QString style, QString orderid, QString factoryName, QJsonArray bundles,
        QWidget *parent, QDateTime now = QDateTime());
    ~CutSheetPrintDialog() override;

    // Creates the printer (A4, portrait, 10 mm margins) and runs the preview
    // modally, without its zoom box.
    void showPreview();

    // Paints pages firstPage..lastPage (from 1; 0: every page) of the sheet; returns
    // the sheet's page count.
    int paintPages(
        QPainter *painter, QPagedPaintDevice *device, const QRect &pageRect, int firstPage = 0, int lastPage = 0);
    // The pages the layout paints on a page of this size (the dry run).
    QList<CutSheetPage> planPages(const CutSheetMetrics &m) const;
    int pageCount(const CutSheetMetrics &m) const;

    // The four lines of the basic data block: left and right column texts;
    // an empty right text is not printed.
    QList<QPair<QString, QString>> basicInfoLines() const;

    // Derived data, fixed at construction.
    qint64 totalNum = 0;
    int bundleCount = 0;
    double totalLoss = 0;
    QString batchText;
    QString workerText;
    QString cutDate;
    QStringList sizes;
    QStringList colours;
    QMap<QString, QMap<QString, qint64>> colourSizeQty;
    QMap<QString, qint64> sizeTotals;
    QMap<QString, qint64> colourTotals;
    QList<cutSheetBundleRow> rows;

    // Whether the colour x size grid is printed (two bundles or more).
    bool hasGrid() const { return bundleCount >= 2; }

private slots:
    void onPrintPreview(QPrinter *printer);

private:
    void parseBundles();
    void buildColourSizeMatrix();

    int drawTitle(QPainter *p, const CutSheetMetrics &m, int page, int pages);
    int drawBasicInfo(QPainter *p, const CutSheetMetrics &m, int y);
    int drawColourSizeGrid(QPainter *p, const CutSheetMetrics &m, int y);
    int drawContinuationHeader(QPainter *p, const CutSheetMetrics &m, int y, bool continued);
    int drawBundleBlocks(QPainter *p, const CutSheetMetrics &m, int y, int first, int lines, int *drawn);
    void drawBundleTable(
        QPainter *p, const CutSheetMetrics &m, int x, int y, int width, int first, int count, int lines);
    int drawFooter(QPainter *p, const CutSheetMetrics &m);

    int gridHeight(const CutSheetMetrics &m) const;

    QString m_mainid;
    QString m_style;
    QString m_orderid;
    QString m_factoryName;
    QJsonArray m_bundles;
    QDateTime m_now;
    QPrinter *printer = nullptr;
};

// The total loss as printed: its integer part ("2" for 2.5), never in
// exponent form.
QString cutSheetLossText(double loss);
