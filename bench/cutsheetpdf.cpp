// The A4 cut sheet of `bundles` bundles written to a PDF file, by the
// project's cut sheet ("client": the bundles read, the grid built, the pages
// planned and painted) or by a plain QPdfWriter program ("raw") that reads
// the same bundles and draws the same cells, lines and texts with the same
// fonts on the same page layout. Both write at 1200 dpi, the resolution of a
// high-resolution printer. Prints "times <ms>...", "pages <n>" and
// "peak_kib <n>".
//
//     bench_cutsheet client|raw <bundles> <repeats>

#include "printing/cutsheetprint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times repeated writes of one cut sheet to a PDF and reports milliseconds, page count and peak
// memory. main builds the JSON bundles once, picks one of two writers that share a signature,
// throws away a first run and times the rest on the same path. Both writers take their page setup
// from one function, so they paint on the same pixel grid. The plain writer first gathers rows and
// totals, then counts the pages, and only then draws, since each page header shows the page total.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:   51200 kB": dropping six characters, trimming and cutting at
    // the first space leaves 51200. A missing file or line gives -1, which main prints as it is.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Bundles as the service sends them: four colours x five sizes, one lay.
QJsonArray makeBundles(int count)
{
    const QStringList colours { "白", "黑", "藏青", "卡其" };
    const QStringList sizes { "S", "M", "L", "XL", "XXL" };
    QJsonArray a;
    // For i = 27 the size is sizes[2] = "L", the colour is colours[(27 / 5) % 4] = colours[1], the
    // sequence is 8 and the number is 10 + 5 = 15. The colour changes after five bundles, so
    // twenty bundles fill the whole grid. One bundle in fifty, starting with the first, has a loss
    // of 1.
    for (int i = 0; i < count; ++i)
        a.append(QJsonObject { { "_id", QStringLiteral("b-%1").arg(i) }, { "bundle", QString::number(i + 1) },
            { "sequence", QString::number(i % 20 + 1) }, { "size", sizes.at(i % sizes.size()) },
            { "colour", colours.at((i / sizes.size()) % colours.size()) }, { "num", QString::number(10 + i % 11) },
            { "loss", i % 50 == 0 ? 1 : 0 }, { "batch", "3" }, { "work", "王师傅" },
            { "date", "2026-12-01 09:30:00" } });
    return a;
}

// Must run before a painter opens on the writer. With these settings the paintable area is about
// 8,970 x 13,090 pixels; the worked numbers below use that size.
void setUpWriter(QPdfWriter &writer)
{
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

int writeClient(const QJsonArray &bundles, const QString &path)
{
    // Built inside the timed call, so reading the bundles counts here just as the row gathering
    // does in writeRaw. The fixed date and time give each run the same input.
    CutSheetPrintDialog sheet(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-2026-001"),
        QStringLiteral("示例服装厂"), bundles, nullptr, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    QPdfWriter writer(path);
    setUpWriter(writer);
    QPainter painter(&writer);
    const int pages = sheet.paintPages(&painter, &writer, writer.pageLayout().paintRectPixels(writer.resolution()));
    // Finishes the document while the writer still exists. The writer goes away on return, so main
    // can check the size of a closed file.
    painter.end();
    return pages;
}

// ---------------------------------------------------------------- raw

struct RawRow
{
    QString bundle, sequence, size, colour, num;
};

// Weights are on Qt 5's scale, where 50 is normal and 75 bold. The pixel size follows the page
// height: 13,090 * 0.012 gives 157. The lower bound of 1 is there because Qt rejects a pixel size
// of zero.
QFont font(const QString &family, bool bold, int H, double fraction)
{
    QFont f(family);
    f.setWeight(bold ? 75 : 50);
    f.setPixelSize(std::max(1, static_cast<int>(H * fraction)));
    return f;
}

int writeRaw(const QJsonArray &bundles, const QString &path)
{
    // The data: rows, totals and the colour x size grid.
    std::vector<RawRow> rows;
    rows.reserve(bundles.size());
    QStringList sizes, colours;
    QHash<QString, qint64> cell, sizeTotal, colourTotal;
    qint64 total = 0;
    double loss = 0;
    for (const QJsonValue &v : bundles) {
        const QJsonObject o = v.toObject();
        RawRow r { o.value("bundle").toString(), o.value("sequence").toString(), o.value("size").toString(),
            o.value("colour").toString(), o.value("num").toString() };
        // Text that is not a whole number counts as 0: the row is still listed with its own text
        // but adds nothing to the totals.
        const qint64 n = r.num.toLongLong();
        // The lists keep sizes and colours in the order they first appear, which becomes the
        // column and row order of the grid. The hashes below have no dependable order and serve
        // for lookup.
        if (!sizes.contains(r.size))
            sizes << r.size;
        if (!colours.contains(r.colour))
            colours << r.colour;
        // The tab keeps pairs apart that would otherwise join to the same key, such as "A" + "BC"
        // and "AB" + "C". A new key starts at 0.
        cell[r.colour + QLatin1Char('\t') + r.size] += n;
        sizeTotal[r.size] += n;
        colourTotal[r.colour] += n;
        total += n;
        loss += o.value("loss").toDouble();
        // Empties r, so whatever needs its strings has to come before this.
        rows.push_back(std::move(r));
    }

    QPdfWriter writer(path);
    setUpWriter(writer);
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    const int W = page.width(), H = page.height();
    // Lengths are fractions of the page cut to whole pixels: margin 269, titleH 785, footerH 654,
    // gap 196, pad 134, and below them rowH 327, headH 366 and w 8,432.
    const int margin = W * 0.03, titleH = H * 0.06, footerH = H * 0.05, gap = H * 0.015, pad = W * 0.015;
    const int rowH = H * 0.025, headH = H * 0.028, w = W - 2 * margin;
    const QStringList families = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    QString cjk = families.value(0);
    // The first wanted family that is installed wins; otherwise the first one listed for
    // Simplified Chinese stays.
    for (const QString &wanted : { QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC") }) {
        if (families.contains(wanted)) {
            cjk = wanted;
            break;
        }
    }
    const QFont titleFont = font(cjk, true, H, 0.025), sectionFont = font(cjk, true, H, 0.016),
                infoFont = font(cjk, false, H, 0.013), headFont = font(cjk, true, H, 0.012),
                cellFont = font(cjk, false, H, 0.011), gridFont = font(cjk, false, H, 0.012),
                creditFont = font(cjk, true, H, 0.014), smallFont = font(cjk, false, H, 0.01);
    const QColor fill(0xf0, 0xf0, 0xf0), line(0x99, 0x99, 0x99), grey(0x66, 0x66, 0x66);
    // One row per colour plus the totals row, the header, the padding and the heading. Four
    // colours give 5 * 327 + 366 + 402 + 327 = 2,730. Both linesOn and the drawn box use this
    // value, so a taller grid table needs a change here.
    const int gridH = (colours.size() + 1) * rowH + headH + 3 * pad + int(H * 0.025);

    QPainter p(&writer);
    // Draws an empty table whose height is the header plus `lines` rows. The fill goes first so
    // that the frame and rules stay visible on top of it. It leaves the pen black but does not
    // touch the font, so callers set that themselves.
    auto table = [&](int x, int y, int cw, int columns, int lines) {
        const int t = lines * rowH + headH;
        p.fillRect(x, y, cw * columns, headH, fill);
        p.setPen(QPen(line, 1));
        p.drawRect(x, y, cw * columns, t);
        for (int c = 1; c < columns; ++c)
            p.drawLine(x + c * cw, y, x + c * cw, y + t);
        for (int r = 0; r < lines; ++r)
            p.drawLine(x, y + headH + r * rowH, x + cw * columns, y + headH + r * rowH);
        p.setPen(Qt::black);
    };
    // A dry run of the page breaks, for "第 n / m 页".
    auto linesOn = [&](bool first) {
        // Repeats the steps by which the drawing loop moves y down to the detail tables. The two
        // must change together, or the page total and the breaks no longer agree with what is
        // drawn.
        int y = margin + titleH + gap + int(int(H * 0.025) * 1.5);
        if (first)
            y += int(H * 0.12) + gap + gridH + gap;
        // On the first page of a four-colour sheet y is 6,432, so 5,539 / 327 gives 16 lines; on
        // later pages y is 1,740 and 31 lines fit. The table header is not subtracted: its 366
        // pixels fit in the 465 of gap and margin taken off here. At least one line is returned so
        // that the count below ends.
        return std::max(1, (H - gap - footerH - y - margin) / rowH);
    };
    int pages = 0;
    // Two blocks stand side by side, hence twice the lines. 100 bundles take 32, then 62, then the
    // last 6, so 3 pages. No bundles give 0 pages, and the drawing loop does not run.
    for (size_t done = 0; done < rows.size(); ++pages)
        done += 2 * linesOn(pages == 0);

    // Index of the next undrawn row, carried across blocks and pages.
    size_t next = 0;
    for (int pg = 0; pg < pages; ++pg) {
        // The writer already has its first page once the painter is open, so a break is needed
        // only between pages.
        if (pg > 0)
            writer.newPage();
        p.setFont(titleFont);
        p.drawText(QRect(margin, margin, w, titleH * 0.6), Qt::AlignCenter, QStringLiteral("示例服装厂裁床单"));
        p.setPen(QPen(line, 1));
        p.drawLine(margin, margin + int(titleH * 0.65), W - margin, margin + int(titleH * 0.65));
        p.setFont(headFont);
        p.setPen(grey);
        p.drawText(QRect(W - margin - int(0.15 * w), margin, int(0.15 * w), titleH / 2),
            Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("第 %1 / %2 页").arg(pg + 1).arg(pages));
        p.setPen(Qt::black);
        int y = margin + titleH + gap;
        if (pg == 0) {
            const int b = H * 0.12;
            p.setPen(QPen(line, 1));
            p.drawRect(margin, y, w, b);
            p.setPen(Qt::black);
            p.setFont(sectionFont);
            // This drawText overload takes the baseline, not the top edge, so part of the text
            // height is added to y.
            p.drawText(margin + pad, y + pad + int(b * 0.18 * 0.8), QStringLiteral("基本信息"));
            p.setFont(infoFont);
            const QString texts[8] = { QStringLiteral("总裁: %1").arg(total), QStringLiteral("床次: 3"),
                QStringLiteral("款式: 卫衣"), QStringLiteral("师傅: 王师傅"),
                QStringLiteral("总扎: 共%1扎").arg(rows.size()), QStringLiteral("裁床日期: 2026-12-01 09:30"),
                QStringLiteral("单号: NO-2026-001"), QStringLiteral("损耗: %1").arg(loss) };
            // i % 2 picks the column and i / 2 the line: i = 5 lands in the right half at 4 * 0.18
            // of the box height. The last line sits at 0.9, still inside the box.
            for (int i = 0; i < 8; ++i)
                p.drawText(margin + pad + (i % 2) * w / 2, y + int(b * 0.18 * (2 + i / 2)), texts[i]);
            y += b + gap;

            p.setPen(QPen(line, 1));
            p.drawRect(margin, y, w, gridH);
            p.setPen(Qt::black);
            p.setFont(sectionFont);
            p.drawText(margin + pad, y + pad + int(H * 0.016), QStringLiteral("九宫格列表"));
            const int columns = sizes.size() + 2;
            // Columns are a tenth of the width, 843 pixels, until they no longer fit: from ten
            // columns on, the available width is shared out, 816 each for ten.
            const int cw = std::min(int(w * 0.1), (w - 2 * pad) / columns);
            const int top = y + pad + int(H * 0.022) + pad;
            table(margin + pad, top, cw, columns, colours.size() + 1);
            auto text = [&](int c, int rowTop, int h, const QString &s, const QFont &f) {
                p.setFont(f);
                p.drawText(QRect(margin + pad + c * cw, rowTop, cw, h), Qt::AlignCenter, s);
            };
            text(0, top, headH, QStringLiteral("色/码"), headFont);
            for (int s = 0; s < sizes.size(); ++s)
                text(s + 1, top, headH, sizes.at(s), headFont);
            text(columns - 1, top, headH, QStringLiteral("合计"), headFont);
            int rowTop = top + headH;
            for (const QString &colour : colours) {
                text(0, rowTop, rowH, colour, headFont);
                // value() returns 0 for a colour and size that never met, so that cell shows 0.
                for (int s = 0; s < sizes.size(); ++s)
                    text(s + 1, rowTop, rowH, QString::number(cell.value(colour + QLatin1Char('\t') + sizes.at(s))),
                        gridFont);
                text(columns - 1, rowTop, rowH, QString::number(colourTotal.value(colour)), headFont);
                rowTop += rowH;
            }
            text(0, rowTop, rowH, QStringLiteral("合计"), headFont);
            for (int s = 0; s < sizes.size(); ++s)
                text(s + 1, rowTop, rowH, QString::number(sizeTotal.value(sizes.at(s))), headFont);
            text(columns - 1, rowTop, rowH, QString::number(total), headFont);
            y += gridH + gap;
        }
        p.setFont(sectionFont);
        p.drawText(
            margin + pad, y + int(H * 0.02), pg == 0 ? QStringLiteral("扎号明细") : QStringLiteral("扎号明细（续）"));
        y += int(int(H * 0.025) * 1.5);

        const int lines = linesOn(pg == 0);
        const int bw = (w - int(w * 0.02)) / 2, cw = bw / 5;
        for (int block = 0; block < 2; ++block) {
            const int x = margin + block * (bw + int(w * 0.02));
            // The left block fills before the right one. With 6 rows remaining the left takes 6
            // and the right 0, and the right is then drawn as a header over one blank row.
            const int count = int(std::min<size_t>(lines, rows.size() - next));
            table(x, y, cw, 5, std::max(count, 1));
            p.setFont(headFont);
            const QString header[5] = { "扎号", "套序", "尺码", "颜色", "数量" };
            for (int c = 0; c < 5; ++c)
                p.drawText(QRect(x + c * cw, y, cw, headH), Qt::AlignCenter, header[c]);
            p.setFont(cellFont);
            for (int i = 0; i < count; ++i, ++next) {
                const RawRow &r = rows[next];
                const int top = y + headH + i * rowH;
                const QString *cells[5] = { &r.bundle, &r.sequence, &r.size, &r.colour, &r.num };
                for (int c = 0; c < 5; ++c)
                    p.drawText(QRect(x + c * cw, top, cw, rowH), Qt::AlignCenter, *cells[c]);
            }
        }

        const int top = H - footerH;
        p.setPen(QPen(line, 1));
        p.drawLine(margin, top, margin + w, top);
        p.setPen(Qt::black);
        p.setFont(creditFont);
        p.drawText(QRect(margin, top + footerH / 4, w, int(footerH * 0.4)), Qt::AlignCenter,
            QStringLiteral("—— Tessaloom 软件提供技术支持 ——"));
        p.setFont(smallFont);
        p.drawText(QRect(margin, top + int(footerH * 0.65), w, int(footerH * 0.3)), Qt::AlignCenter,
            QStringLiteral("裁床单生成于 2026-12-01"));
    }
    p.end();
    return pages;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform plugin is chosen in the QApplication constructor, so this has to come first. A
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args.at(1) != QLatin1String("client") && args.at(1) != QLatin1String("raw"))) {
        std::fprintf(stderr, "usage: bench_cutsheet client|raw <bundles> <repeats>\n");
        return 2;
    }
    const bool client = args.at(1) == QLatin1String("client");
    const int count = args.at(2).toInt();
    // Text that is no number reads as 0 and becomes one repeat, so there is at least one time to
    // print.
    const int repeats = std::max(1, args.at(3).toInt());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
    const QJsonArray bundles = makeBundles(count);

    // One unmeasured run loads the fonts and the PDF engine for both.
    (client ? writeClient : writeRaw)(bundles, path);
    QList<double> times;
    int pages = 0;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        pages = (client ? writeClient : writeRaw)(bundles, path);
        times << clock.nsecsElapsed() / 1e6;
        // Checked after the clock has been read, so the file lookup is not part of the time.
        if (QFile(path).size() <= 0) {
            std::fprintf(stderr, "no PDF written\n");
            return 1;
        }
    }
    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    // The peak covers the whole process, the unmeasured run included, and cannot fall again;
    // compare the two modes from separate processes.
    std::printf("\npages %d\npeak_kib %lld\n", pages, peakKiB());
    return 0;
}
