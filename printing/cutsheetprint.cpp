/*
 * Turns an order's bundles into a printed sheet: a title, a summary box, a colour-by-size grid and
 * a two-column bundle list spread over pages. The constructor reads the JSON once into rows and
 * totals; showPreview() opens the preview, whose paint signal runs through onPrintPreview() to
 * paintPages(). planPages() settles how many rows a page takes before anything is drawn. The
 * drawing methods return the height they use, and those heights must equal what planPages() adds
 * up, so a change to a block's height has to be made in both places.
 */
#include "cutsheetprint.h"

#include "base/clock.h"
#include "labellayout.h"
#include "printlog.h"

#include "common/windowhelpers.h"
#include "records/jsonvalue.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QJsonObject>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSet>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>

namespace {

const QColor kHeaderFill(QStringLiteral("#f0f0f0"));
const QColor kLine(QStringLiteral("#999999"));
const QColor kText(QStringLiteral("#000000"));
const QColor kSecondary(QStringLiteral("#666666"));

int trunc(double v)
{
    return static_cast<int>(v);
}

QFont sheetFont(const char *family, bool bold, int H, double fraction)
{
    QFont f(QString::fromLatin1(family));
    f.setWeight(bold ? 75 : 50);
    f.setPixelSize(std::max(1, trunc(H * fraction)));
    return f;
}

QPen linePen(const QColor &c)
{
    return QPen(c, 1, Qt::SolidLine);
}

// "num" as a whole number: decimal text, or a whole JSON number.
qint64 numOf(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Numbers below zero or from 1e15 up count as 0, and a fraction is cut off (12.7 gives
        // 12). The upper bound also keeps the cast within qint64.
        return d >= 0 && d < 1e15 ? static_cast<qint64>(d) : 0;
    }
    bool ok = false;
    // A value that is no string reads as "" here and counts as 0, as does text such as "12a".
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// A number prints as numOf() counts it, so the row agrees with the totals; text prints as
// received, even where numOf() counts it as 0.
QString numText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(numOf(v));
    return v.toString();
}

} // namespace

// A page of 2000 by 3000 gives margin 60, title 180, footer 150, gap 45, padding 30, row 75 and
// header row 84. The values are cut to whole units here, once, so planning and drawing add up the
// same integers.
CutSheetMetrics CutSheetMetrics::forPage(int width, int height)
{
    CutSheetMetrics m;
    m.W = width;
    m.H = height;
    m.pageMargin = trunc(width * 0.03);
    m.titleHeight = trunc(height * 0.06);
    m.footerHeight = trunc(height * 0.05);
    m.sectionGap = trunc(height * 0.015);
    m.cellPadding = trunc(width * 0.015);
    // planPages() divides by the row height, so it must not become 0 on a very small page.
    m.rowHeight = std::max(1, trunc(height * 0.025));
    m.headerRowHeight = trunc(height * 0.028);
    return m;
}

// Cuts towards zero instead of rounding: 12.9 gives "12". Infinity and NaN give "0", because
// casting them to an integer is undefined; large finite values are formatted as doubles, so the
// cast below stays in range.
QString cutSheetLossText(double loss)
{
    // Losses are counted in whole pieces: the sheet prints the integer part.
    if (!qIsFinite(loss))
        return QStringLiteral("0");
    if (qAbs(loss) >= 9e15) // beyond this every double is a whole number
        return QString::number(loss, 'f', 0);
    return QString::number(static_cast<qint64>(loss));
}

// The sheet's content is settled here, and later previews and print runs draw from the same rows
// and totals. An invalid `now` is replaced by the clock; that one stored moment serves both as the
// fallback cut date and as the footer's date.
CutSheetPrintDialog::CutSheetPrintDialog(QString mainid, QString style, QString orderid, QString factoryName,
    QJsonArray bundles, QWidget *parent, QDateTime now)
    : QDialog(parent)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
    , m_factoryName(std::move(factoryName))
    , m_bundles(std::move(bundles))
    , m_now(now.isValid() ? now : Clock::now())
{
    setObjectName(QStringLiteral("CutSheetPrintDialog"));
    // SimSun and SimHei are drawn with the machine's CJK font, as on labels.
    labelFont(10);
    parseBundles();
    buildColourSizeMatrix();
}

CutSheetPrintDialog::~CutSheetPrintDialog()
{
    // QPrinter is not a QObject, so the dialog's parent-child tree would not free it.
    delete printer;
}

void CutSheetPrintDialog::parseBundles()
{
    // Reset first, so that a further call replaces the sums and rows instead of adding to them.
    totalNum = 0;
    totalLoss = 0;
    rows.clear();
    cutDate.clear();
    bundleCount = m_bundles.size();
    // Batches and masters in order of first appearance.
    QStringList batches;
    QStringList workers;
    for (const QJsonValue &value : m_bundles) {
        const QJsonObject o = value.toObject();
        totalNum += numOf(o.value(QStringLiteral("num")));
        const QJsonValue loss = o.value(QStringLiteral("loss"));
        if (loss.isDouble())
            totalLoss += loss.toDouble();
        const QString batch = o.value(QStringLiteral("batch")).toString();
        if (!batch.isEmpty() && !batches.contains(batch))
            batches << batch;
        const QString work = o.value(QStringLiteral("work")).toString();
        if (!work.isEmpty() && !workers.contains(work))
            workers << work;
        // The first bundle with a date decides it. Sixteen characters keep "yyyy-MM-dd HH:mm" and
        // drop seconds, the same form as the fallback after the loop.
        if (cutDate.isEmpty())
            cutDate = o.value(QStringLiteral("date")).toString().left(16);
        cutSheetBundleRow row;
        row.bundle = JsonValue::text(o.value(QStringLiteral("bundle")));
        row.sequence = JsonValue::text(o.value(QStringLiteral("sequence")));
        if (row.sequence.isEmpty())
            row.sequence = QStringLiteral("-");
        row.size = o.value(QStringLiteral("size")).toString();
        row.colour = o.value(QStringLiteral("colour")).toString();
        row.num = numText(o.value(QStringLiteral("num")));
        rows << row;
    }
    batchText = batches.isEmpty() ? QStringLiteral("-") : batches.join(QLatin1Char(','));
    workerText = workers.isEmpty() ? QStringLiteral("-") : workers.join(QLatin1Char(','));
    if (cutDate.isEmpty())
        cutDate = m_now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void CutSheetPrintDialog::buildColourSizeMatrix()
{
    sizes.clear();
    colours.clear();
    colourSizeQty.clear();
    sizeTotals.clear();
    colourTotals.clear();
    // Sizes and colours keep the order in which the bundles first name them, which becomes the
    // order of columns and rows. A bundle without a size or colour gets a column or row with an
    // empty heading, so its pieces are still counted.
    for (const QJsonValue &value : m_bundles) {
        const QJsonObject o = value.toObject();
        const QString size = o.value(QStringLiteral("size")).toString();
        const QString colour = o.value(QStringLiteral("colour")).toString();
        if (!sizes.contains(size))
            sizes << size;
        if (!colours.contains(colour))
            colours << colour;
        const qint64 num = numOf(o.value(QStringLiteral("num")));
        // operator[] starts a missing entry at 0. The three sums add the same `num` as totalNum
        // does, which is why the grid's row totals and column totals both add up to its corner
        // figure.
        colourSizeQty[colour][size] += num;
        sizeTotals[size] += num;
        colourTotals[colour] += num;
    }
}

// Each pair is one printed line, left text then right text. drawBasicInfo() has room for four
// lines; an empty right text, as when there is no loss, is skipped there.
QList<QPair<QString, QString>> CutSheetPrintDialog::basicInfoLines() const
{
    return {
        { QStringLiteral("总裁: ") + QString::number(totalNum), QStringLiteral("床次: ") + batchText },
        { QStringLiteral("款式: ") + m_style, QStringLiteral("师傅: ") + workerText },
        { QStringLiteral("总扎: 共") + QString::number(bundleCount) + QStringLiteral("扎"),
            QStringLiteral("裁床日期: ") + cutDate },
        { QStringLiteral("单号: ") + m_orderid,
            totalLoss > 0 ? QStringLiteral("损耗: ") + cutSheetLossText(totalLoss) : QString() },
    };
}

int CutSheetPrintDialog::gridHeight(const CutSheetMetrics &m) const
{
    if (!hasGrid())
        return 0;
    // One header row, a row per colour and the totals row. Three colours with rows of 75 and a
    // header of 84 make 4 * 75 + 84 = 384; heading and padding bring the box to 384 + 90 + 75 =
    // 549.
    const int t = (colours.size() + 1) * m.rowHeight + m.headerRowHeight;
    return t + 3 * m.cellPadding + trunc(m.H * 0.025);
}

QList<CutSheetPage> CutSheetPrintDialog::planPages(const CutSheetMetrics &m) const
{
    QList<CutSheetPage> pages;
    // Must equal what drawContinuationHeader() returns, including the two separate cuts: a height
    // of 3000 gives 75, then 112.
    const int continuation = trunc(trunc(m.H * 0.025) * 1.5);
    int done = 0;
    while (done < rows.size()) {
        int y = m.pageMargin + m.titleHeight + m.sectionGap;
        // Only the first page carries the summary box and the grid. Without a grid its height is 0
        // but the gap after it stays, just as in paintPages().
        if (pages.isEmpty()) {
            y += trunc(m.H * 0.12) + m.sectionGap;
            y += gridHeight(m) + m.sectionGap;
        }
        y += continuation;
        CutSheetPage page;
        page.firstRow = done;
        page.blocksTop = y;
        // On a 2000 by 3000 page a later page starts its blocks at 60 + 180 + 45 + 112 = 397,
        // leaving 2348 / 75 = 31 lines per column. The table's header row is not taken off
        // separately: its 84 fits in the 45 and 60 held back here. At least one line is planned,
        // so the loop always moves on.
        page.lines = std::max(1, (m.H - m.sectionGap - m.footerHeight - y - m.pageMargin) / m.rowHeight);
        const int remaining = rows.size() - done;
        const int left = std::min(page.lines, remaining);
        // The left column fills up before the right one starts. With 31 lines, 40 remaining rows
        // split into 31 and 9, while 20 rows leave the right column at 0. drawBundleBlocks()
        // repeats this split and must stay in step with it.
        const int right = remaining <= page.lines ? 0 : std::min(page.lines, remaining - page.lines);
        page.rowsDrawn = left + right;
        done += page.rowsDrawn;
        pages << page;
    }
    return pages;
}

int CutSheetPrintDialog::pageCount(const CutSheetMetrics &m) const
{
    // Without bundles the plan is empty; the count stays 1, so the range set in showPreview() is
    // never 1 to 0.
    return std::max(1, static_cast<int>(planPages(m).size()));
}

void CutSheetPrintDialog::showPreview()
{
    // A repeated preview starts from a fresh printer; the last one is kept until the next call or
    // the destructor.
    delete printer;
    printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);

    // The print dialog offers the sheet's pages, not "1 to 1".
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Measured from the same paint rectangle and resolution that onPrintPreview() uses, so the
    // count offered matches the pages drawn as long as the paper settings are unchanged.
    printer->setFromTo(1, pageCount(CutSheetMetrics::forPage(page.width(), page.height())));

    auto *preview = new QPrintPreviewDialog(printer, this);
    preview->setObjectName(QStringLiteral("cutSheetPreview"));
    preview->setWindowTitle(QStringLiteral("打印预览 - ") + m_factoryName + QStringLiteral("裁床单"));
    // Flags first: changing them later drops the maximised state, and the
    // dialog then opened at its toolbar's size with a thumbnail of the page.
    preview->setWindowFlags(preview->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QRect screen = availableScreenArea(this);
    preview->resize(screen.width() * 9 / 10, screen.height() * 9 / 10);
    preview->setWindowState(Qt::WindowMaximized);
    connect(preview, &QPrintPreviewDialog::paintRequested, this, &CutSheetPrintDialog::onPrintPreview);
    // A whole page in view, whatever the window's height; through the
    // dialog's own button, so its zoom buttons show the mode.
    const QString fitPage = QCoreApplication::translate("QPrintPreviewDialog", "Fit page");
    bool fitted = false;
    // The button is found by its text in Qt's own translation context, so the search follows the
    // installed language. Triggering stops after the first match; if none is found, the view is
    // fitted directly below.
    for (QAction *action : preview->findChildren<QAction *>()) {
        if (!fitted && action->isCheckable() && action->text() == fitPage) {
            action->trigger();
            fitted = true;
        }
    }
    if (auto *view = preview->findChild<QPrintPreviewWidget *>(); view && !fitted)
        view->fitInView();
    // The zoom-factor box: the preview's own zoom buttons are enough.
    if (auto *toolbar = preview->findChild<QToolBar *>()) {
        for (QAction *action : toolbar->actions()) {
            auto *wa = qobject_cast<QWidgetAction *>(action);
            auto *combo = wa ? qobject_cast<QComboBox *>(wa->defaultWidget()) : nullptr;
            // The editable combo tells the zoom box from other widgets in the toolbar. Its action
            // is hidden, not the combo, because a toolbar shows and hides its widgets through
            // their actions.
            if (combo && combo->isEditable()) {
                action->setVisible(false);
                break;
            }
        }
    }
    // exec() blocks while the preview and any print run call back into onPrintPreview(). Deleting
    // the dialog afterwards keeps closed previews from piling up as children of this one.
    preview->exec();
    delete preview;
}

void CutSheetPrintDialog::onPrintPreview(QPrinter *target)
{
    QPainter painter(target);
    if (!painter.isActive()) {
        qCWarning(lcPrint) << "Failed to initialize painter for printing";
        return;
    }
    // The preview shows every page; a print run takes the range chosen in
    // the print dialog.
    const bool preview = target->paintEngine() && target->paintEngine()->type() == QPaintEngine::Picture;
    // A page number of 0 means no limit at that end, so 0 and 0 draw the whole sheet.
    paintPages(&painter, target, target->pageLayout().paintRectPixels(target->resolution()),
        preview ? 0 : target->fromPage(), preview ? 0 : target->toPage());
    painter.end();
}

int CutSheetPrintDialog::paintPages(
    QPainter *p, QPagedPaintDevice *device, const QRect &pageRect, int firstPage, int lastPage)
{
    const CutSheetMetrics m = CutSheetMetrics::forPage(pageRect.width(), pageRect.height());
    const QList<CutSheetPage> plan = planPages(m);
    qCInfo(lcPrint) << "Page size:" << m.W << "x" << m.H;
    qCInfo(lcPrint) << "Total bundles:" << rows.size();
    qCInfo(lcPrint) << "Total pages:" << plan.size();
    const int pages = plan.size();
    bool started = false;
    for (int i = 0; i < pages; ++i) {
        // Skipped pages still count: printing pages 2 to 3 of 3 keeps the numbers 2 and 3 and the
        // rows planned for them.
        if ((firstPage > 0 && i + 1 < firstPage) || (lastPage > 0 && i + 1 > lastPage))
            continue;
        // The device already stands on a blank page, so a new one is begun only between drawn
        // pages; doing it for the first would put an empty sheet in front.
        if (started)
            device->newPage();
        started = true;
        // From here `y` follows the steps of planPages() and arrives at the page's blocksTop.
        // Adding a block or a gap in one of the two alone would push rows into the footer or leave
        // a hole.
        int y = m.pageMargin + drawTitle(p, m, i + 1, pages) + m.sectionGap;
        if (i == 0) {
            y += drawBasicInfo(p, m, y) + m.sectionGap;
            y += drawColourSizeGrid(p, m, y) + m.sectionGap;
            y += drawContinuationHeader(p, m, y, false);
        } else {
            y += drawContinuationHeader(p, m, y, true);
        }
        int drawn = 0;
        drawBundleBlocks(p, m, y, plan.at(i).firstRow, plan.at(i).lines, &drawn);
        drawFooter(p, m);
    }
    // The length of the full plan, even when the range left pages out.
    return pages;
}

int CutSheetPrintDialog::drawTitle(QPainter *p, const CutSheetMetrics &m, int page, int pages)
{
    const int w = m.W - 2 * m.pageMargin;
    p->setFont(sheetFont("SimHei", true, m.H, 0.025));
    p->setPen(kText);
    p->drawText(QRect(m.pageMargin, m.pageMargin, w, trunc(m.titleHeight * 0.6)), Qt::AlignCenter,
        m_factoryName + QStringLiteral("裁床单"));
    p->setPen(linePen(kLine));
    const int ruleY = m.pageMargin + trunc(m.titleHeight * 0.65);
    p->drawLine(m.pageMargin, ruleY, m.W - m.pageMargin, ruleY);
    // A single page carries no number. The box lies over the right end of the title's area and so
    // takes no height of its own.
    if (pages > 1) {
        const int bw = trunc(0.15 * w);
        p->setFont(sheetFont("SimSun", false, m.H, 0.012));
        p->setPen(kSecondary);
        p->drawText(QRect(m.W - m.pageMargin - bw, m.pageMargin, bw, trunc(m.titleHeight * 0.5)),
            Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("第 %1 / %2 页").arg(page).arg(pages));
    }
    // The reserved height, not the drawn one: of 180 units the text takes 108 and the rule lies at
    // 117, leaving the rest as space below.
    return m.titleHeight;
}

int CutSheetPrintDialog::drawBasicInfo(QPainter *p, const CutSheetMetrics &m, int y)
{
    const int w = m.W - 2 * m.pageMargin;
    const int b = trunc(m.H * 0.12);
    const double L = b * 0.18;
    const int x1 = m.pageMargin + m.cellPadding;
    const int x2 = trunc(w * 0.5) + m.pageMargin + m.cellPadding;
    p->setPen(linePen(kLine));
    p->setBrush(Qt::white);
    p->drawRect(m.pageMargin, y, w, b);
    p->setBrush(Qt::NoBrush);

    p->setFont(sheetFont("SimHei", true, m.H, 0.016));
    p->setPen(kText);
    p->drawText(x1, trunc(y + m.cellPadding + L * 0.8), QStringLiteral("基本信息"));
    const int ruleY = trunc(y + m.cellPadding + L * 1.1);
    p->setPen(linePen(kText));
    p->drawLine(x1, ruleY, x1 + trunc(w * 0.08), ruleY);

    p->setFont(sheetFont("SimSun", false, m.H, 0.013));
    p->setPen(kText);
    const double r = ruleY + L * 0.8;
    const auto lines = basicInfoLines();
    // The box holds four lines and no more. At a height of 3000 it is 360 tall with a line step of
    // 64.8; the baselines start 152 below its top and the fourth lies at 347, while a fifth would
    // fall at 412.
    for (int i = 0; i < lines.size(); ++i) {
        const int baseline = trunc(r + i * L);
        p->drawText(x1, baseline, lines.at(i).first);
        if (!lines.at(i).second.isEmpty())
            p->drawText(x2, baseline, lines.at(i).second);
    }
    return b;
}

int CutSheetPrintDialog::drawColourSizeGrid(QPainter *p, const CutSheetMetrics &m, int y)
{
    if (!hasGrid())
        return 0;
    const int w = m.W - 2 * m.pageMargin;
    const int x1 = m.pageMargin + m.cellPadding;
    const int columns = sizes.size() + 2;
    // Columns take a tenth of the width until they no longer fit. With a width of 1880 and padding
    // of 30, five sizes make 7 columns of 188, while twelve sizes make 14 columns of 1820 / 14 =
    // 130.
    const int cellW = std::min(trunc(w * 0.1), (w - 2 * m.cellPadding) / columns);
    const int t = (colours.size() + 1) * m.rowHeight + m.headerRowHeight;
    const int b = gridHeight(m);
    p->setPen(linePen(kLine));
    p->setBrush(Qt::white);
    p->drawRect(m.pageMargin, y, w, b);
    p->setBrush(Qt::NoBrush);

    const double h = m.H * 0.02;
    p->setFont(sheetFont("SimHei", true, m.H, 0.016));
    p->setPen(kText);
    p->drawText(x1, trunc(y + m.cellPadding + h * 0.8), QStringLiteral("九宫格列表"));
    const int ruleY = trunc(y + m.cellPadding + h * 1.1);
    p->setPen(linePen(kText));
    p->drawLine(x1, ruleY, x1 + trunc(w * 0.1), ruleY);

    const int top = ruleY + m.cellPadding;
    const int tableW = cellW * columns;
    p->fillRect(x1, top, tableW, m.headerRowHeight, kHeaderFill);
    p->fillRect(x1, top + m.headerRowHeight, cellW, t - m.headerRowHeight, kHeaderFill);
    p->setPen(linePen(kLine));
    p->drawRect(x1, top, tableW, t);
    for (int c = 1; c < columns; ++c)
        p->drawLine(x1 + c * cellW, top, x1 + c * cellW, top + t);
    // One line more than there are colours: the last one separates the final colour from the
    // totals row, whose lower edge is the frame.
    for (int r = 0; r <= colours.size(); ++r) {
        const int ly = top + m.headerRowHeight + r * m.rowHeight;
        p->drawLine(x1, ly, x1 + tableW, ly);
    }

    const QFont bold = sheetFont("SimHei", true, m.H, 0.012);
    const QFont plain = sheetFont("SimSun", false, m.H, 0.012);
    p->setPen(kText);
    auto cell = [&](int column, int rowTop, int height, const QString &text, const QFont &font) {
        p->setFont(font);
        p->drawText(QRect(x1 + column * cellW, rowTop, cellW, height), Qt::AlignCenter, text);
    };
    cell(0, top, m.headerRowHeight, QStringLiteral("色/码"), bold);
    for (int s = 0; s < sizes.size(); ++s)
        cell(s + 1, top, m.headerRowHeight, sizes.at(s), bold);
    cell(columns - 1, top, m.headerRowHeight, QStringLiteral("合计"), bold);
    int rowTop = top + m.headerRowHeight;
    for (const QString &colour : colours) {
        cell(0, rowTop, m.rowHeight, colour, bold);
        // value() returns a copy that the reference keeps alive for this pass, and unlike
        // operator[] it adds no entry for a missing colour.
        const QMap<QString, qint64> &bySize = colourSizeQty.value(colour);
        for (int s = 0; s < sizes.size(); ++s) {
            const qint64 q = bySize.value(sizes.at(s), 0);
            // A combination without pieces stays blank, while the totals print their 0.
            cell(s + 1, rowTop, m.rowHeight, q > 0 ? QString::number(q) : QString(), plain);
        }
        cell(columns - 1, rowTop, m.rowHeight, QString::number(colourTotals.value(colour)), bold);
        rowTop += m.rowHeight;
    }
    cell(0, rowTop, m.rowHeight, QStringLiteral("合计"), bold);
    for (int s = 0; s < sizes.size(); ++s)
        cell(s + 1, rowTop, m.rowHeight, QString::number(sizeTotals.value(sizes.at(s))), bold);
    cell(columns - 1, rowTop, m.rowHeight, QString::number(totalNum), bold);
    return b;
}

int CutSheetPrintDialog::drawContinuationHeader(QPainter *p, const CutSheetMetrics &m, int y, bool continued)
{
    const int h = trunc(m.H * 0.025);
    const int x1 = m.pageMargin + m.cellPadding;
    p->setFont(sheetFont("SimHei", true, m.H, 0.016));
    p->setPen(kText);
    p->drawText(x1, trunc(y + h * 0.8), continued ? QStringLiteral("扎号明细（续）") : QStringLiteral("扎号明细"));
    // The summary box stands on the first page alone, so later pages repeat style, order and batch
    // beside the heading.
    if (continued) {
        p->setFont(sheetFont("SimSun", false, m.H, 0.012));
        p->setPen(kSecondary);
        p->drawText(QRect(m.pageMargin, y, m.W - 2 * m.pageMargin - m.cellPadding, h),
            Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("款式: ") + m_style + QStringLiteral("    单号: ") + m_orderid + QStringLiteral("    床次: ")
                + batchText);
    }
    p->setPen(linePen(kText));
    const int ruleY = trunc(y + h * 1.1);
    p->drawLine(x1, ruleY, x1 + trunc(m.W * 0.08), ruleY);
    // The rule lies at 1.1 times the heading height and the rest is space before the tables: of
    // 112 units the rule takes the line at 82.
    return trunc(h * 1.5);
}

int CutSheetPrintDialog::drawBundleBlocks(
    QPainter *p, const CutSheetMetrics &m, int y, int first, int lines, int *drawn)
{
    *drawn = 0;
    // Guards the row access below: past the last row nothing is drawn and `drawn` stays 0.
    if (first >= rows.size())
        return 0;
    const int w = m.W - 2 * m.pageMargin;
    const int gap = trunc(w * 0.02);
    const int bw = (w - gap) / 2;
    const int remaining = rows.size() - first;
    const int left = std::min(lines, remaining);
    const int right = remaining <= lines ? 0 : std::min(lines, remaining - lines);
    drawBundleTable(p, m, m.pageMargin, y, bw, first, left, left);
    // An empty right block keeps the page's two columns even.
    drawBundleTable(p, m, m.pageMargin + bw + gap, y, bw, first + left, right, right > 0 ? right : left);
    *drawn = left + right;
    return m.rowHeight * left + m.headerRowHeight + m.sectionGap;
}

void CutSheetPrintDialog::drawBundleTable(
    QPainter *p, const CutSheetMetrics &m, int x, int y, int width, int first, int count, int lines)
{
    // Whole-number columns can leave up to 4 units over, so frame and fills use cw * 5 instead of
    // the width: 921 gives five columns of 184 and a table 920 wide.
    const int cw = width / 5;
    const int t = lines * m.rowHeight + m.headerRowHeight;
    p->fillRect(x, y, cw * 5, m.headerRowHeight, kHeaderFill);
    p->setPen(linePen(kLine));
    p->drawRect(x, y, cw * 5, t);
    for (int c = 1; c < 5; ++c)
        p->drawLine(x + c * cw, y, x + c * cw, y + t);
    // `lines` sets the ruled rows and `count` the filled ones; they differ for an empty right
    // block, which is ruled like the left one but holds no text.
    for (int r = 0; r < lines; ++r) {
        const int ly = y + m.headerRowHeight + r * m.rowHeight;
        p->drawLine(x, ly, x + cw * 5, ly);
    }
    p->setPen(kText);
    p->setFont(sheetFont("SimHei", true, m.H, 0.012));
    const QStringList header { QStringLiteral("扎号"), QStringLiteral("套序"), QStringLiteral("尺码"),
        QStringLiteral("颜色"), QStringLiteral("数量") };
    for (int c = 0; c < 5; ++c)
        p->drawText(QRect(x + c * cw, y, cw, m.headerRowHeight), Qt::AlignCenter, header.at(c));
    p->setFont(sheetFont("SimSun", false, m.H, 0.011));
    for (int i = 0; i < count; ++i) {
        // The caller caps `count` at the rows that remain, so the index stays in range. For an
        // empty right block `first` may equal the row count, but then this loop does not run.
        const cutSheetBundleRow &row = rows.at(first + i);
        const int top = y + m.headerRowHeight + i * m.rowHeight;
        const QString texts[5] = { row.bundle, row.sequence, row.size, row.colour, row.num };
        for (int c = 0; c < 5; ++c)
            p->drawText(QRect(x + c * cw, top, cw, m.rowHeight), Qt::AlignCenter, texts[c]);
    }
}

int CutSheetPrintDialog::drawFooter(QPainter *p, const CutSheetMetrics &m)
{
    const int w = m.W - 2 * m.pageMargin;
    const int f = m.footerHeight;
    // Placed from the page's bottom edge, whatever the blocks above have used; planPages() keeps
    // this height free. Of 150 units the two texts take 37 to 97 and 97 to 142.
    const int top = m.H - f;
    p->setPen(linePen(kLine));
    p->drawLine(m.pageMargin, top, m.pageMargin + w, top);
    p->setFont(sheetFont("SimHei", true, m.H, 0.014));
    p->setPen(kText);
    p->drawText(QRect(m.pageMargin, top + trunc(f * 0.25), w, trunc(f * 0.4)), Qt::AlignCenter,
        QStringLiteral("—— Tessaloom 软件提供技术支持 ——"));
    p->setFont(sheetFont("SimSun", false, m.H, 0.01));
    p->setPen(kSecondary);
    // The date is that of the dialog's stored moment, so a sheet printed after midnight still
    // bears the day it was opened.
    p->drawText(QRect(m.pageMargin, top + trunc(f * 0.65), w, trunc(f * 0.3)), Qt::AlignCenter,
        QStringLiteral("裁床单生成于 ") + m_now.date().toString(QStringLiteral("yyyy-MM-dd")));
    return f;
}
