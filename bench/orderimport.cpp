// The order workbook of the batch import with `rows` orders: read into the
// import dialog's table ("read-client") beside minizip + QXmlStreamReader
// filling a plain QTableWidget ("read-raw"), and written through the
// project's workbook ("write-client") beside plain libxlsxwriter writing the
// same cells with the same formats ("write-raw"). Each repeat of a read ends
// once the table has been painted. Prints "times <ms>...".
//
//     bench_orderimport read-client|read-raw|write-client|write-raw <rows> <repeats>

#include "orders/orderimporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <unzip.h>
#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Builds order rows in memory, saves them once as a source workbook, then times one of four ways
// to read that file or write the same rows. The plain reader goes from zip parts through an XML
// stream to a row list and then to table items. It relies on the layout both writers share, with
// data from sheet row 4 and seven columns. main shows the table of a read mode before the clock
// starts, and a failed step ends the program without printing times.
QVector<QStringList> makeRows(int count)
{
    QVector<QStringList> rows;
    rows.reserve(count);
    // For i = 57 the first cell ends in 0000007 (57 % 50, padded to seven digits), the third is
    // 157 and the date ends in 02. Some columns repeat and others are unique, so the shared string
    // table gets both kinds.
    for (int i = 0; i < count; ++i)
        rows.append({ QStringLiteral("S2241024885%1").arg(i % 50, 7, 10, QLatin1Char('0')),
            QStringLiteral("21363187-%1").arg(i), QString::number(100 + i % 400),
            QStringLiteral("S:20,M:30,L:30,XL:20"),
            QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(i % 30),
            QStringLiteral("客户款号-A%1").arg(i) });
    return rows;
}

bool writeRaw(const QString &path, const QVector<QStringList> &rows)
{
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    if (!wb)
        return false;
    // Formats and sheets belong to the workbook and are released by workbook_close, so nothing is
    // freed here.
    lxw_format *title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 14);
    format_set_align(title, LXW_ALIGN_CENTER);
    lxw_format *header = workbook_add_format(wb);
    format_set_bold(header);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, 0xDCDCDC);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format *data = workbook_add_format(wb);
    format_set_border(data, LXW_BORDER_THIN);
    format_set_align(data, LXW_ALIGN_CENTER);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // Rows and columns count from 0, so this merges A1 to G1.
    worksheet_merge_range(ws, 0, 0, 0, 6, "订单导入模板", title);
    worksheet_merge_range(ws, 1, 0, 1, 6, "请在下方表格中填写订单信息，从第4行开始填写数据", title);
    const QStringList &titles = OrderImportTemplate::columnTitles();
    for (int c = 0; c < titles.size(); ++c) {
        worksheet_write_string(ws, 2, lxw_col_t(c), titles.at(c).toUtf8().constData(), header);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 15, nullptr);
    }
    // Zero-based 3 is sheet row 4, the first row readRaw accepts.
    lxw_row_t r = 3;
    for (const QStringList &row : rows) {
        // Numbers and dates are written as strings too, so the cells refer to the shared string
        // table.
        for (int c = 0; c < row.size(); ++c)
            worksheet_write_string(ws, r, lxw_col_t(c), row.at(c).toUtf8().constData(), data);
        ++r;
    }
    // The xlsx file is put together here, so this call holds much of the cost and its result
    // decides success. It also frees the workbook when it fails.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Returns the unpacked bytes of one archive member, or nothing if it cannot be found or opened;
// the caller then parses empty XML and ends up with no rows.
QByteArray part(unzFile zip, const char *name)
{
    QByteArray out;
    if (unzLocateFile(zip, name, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return out;
    char buffer[65536];
    int n;
    // The count is 0 at the end of the member and negative on an error; both stop the loop.
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    unzCloseCurrentFile(zip);
    return out;
}

// The least a reader of this one file needs: its shared strings and the
// cells of its one sheet, from row 4 to the first empty column A.
bool readRaw(const QString &path, QTableWidget *table)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    const QByteArray shared = part(zip, "xl/sharedStrings.xml");
    const QByteArray sheet = part(zip, "xl/worksheets/sheet1.xml");
    // Both parts are already copied into memory, so the archive can close before parsing.
    unzClose(zip);

    QStringList strings;
    QXmlStreamReader s(shared);
    while (!s.atEnd()) {
        s.readNext();
        // A cell refers to a string by its position, so this needs exactly one t element per
        // entry, as plain strings have. Rich text with several would shift the later positions.
        if (s.isStartElement() && s.name() == QLatin1String("t"))
            strings << s.readElementText();
    }
    QVector<QStringList> rows;
    QStringList current;
    int row = 0;
    QXmlStreamReader x(sheet);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            row = x.attributes().value(QLatin1String("r")).toInt();
            // Seven blanks up front, because a sheet may leave out empty cells; the fixed indexes
            // 0 to 6 stay valid.
            current = QStringList() << QString() << QString() << QString() << QString() << QString() << QString()
                                    << QString();
        } else if (x.isEndElement() && x.name() == QLatin1String("row") && row >= 4) {
            // Leaves the outer loop, so rows after the first one with an empty column A are not
            // read.
            if (current.at(0).isEmpty())
                break;
            rows.append(current);
        } else if (x.isStartElement() && x.name() == QLatin1String("c") && row >= 4) {
            const QStringRef ref = x.attributes().value(QLatin1String("r"));
            // "C7" gives 'C' - 'A' = 2. This works for single-letter columns, and those past G are
            // dropped below.
            const int column = ref.isEmpty() ? -1 : ref.at(0).unicode() - 'A';
            const bool isShared = x.attributes().value(QLatin1String("t")) == QLatin1String("s");
            // Reads up to the closing c tag. The atEnd test ends the loop on XML that is cut
            // short.
            while (!(x.isEndElement() && x.name() == QLatin1String("c")) && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    const QString v = x.readElementText();
                    // An index outside the string list gives an empty cell.
                    if (column >= 0 && column < 7)
                        current[column] = isShared ? strings.value(v.toInt()) : v;
                }
            }
        }
    }
    // With updates off, filling does not trigger repaints cell by cell. From the second repeat on,
    // setItem also deletes the item it replaces, and that is part of the measured time.
    table->setUpdatesEnabled(false);
    table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 7; ++c)
            table->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
    table->setUpdatesEnabled(true);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString mode = args.at(1);
    const QVector<QStringList> rows = makeRows(args.at(2).toInt());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("orders.xlsx"));
    // Written before any timing and with the project's writer, so both readers open the same file.
    if (!OrderImportTemplate::write(source, rows))
        return 1;

    OrderImporter importer;
    QTableWidget plain(0, 7);
    plain.resize(1334, 640);
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (mode == QLatin1String("read-client"))
        importer.show();
    else if (mode == QLatin1String("read-raw"))
        plain.show();
    // Lets the window handle its first show and paint events before any clock starts.
    app.processEvents();

    QList<double> times;
    for (int i = 0; i < args.at(3).toInt(); ++i) {
        const QString out = dir.filePath(QStringLiteral("out%1.xlsx").arg(i));
        QElapsedTimer clock;
        clock.start();
        // Stays false for an unknown mode, which then exits with 1 on the first repeat.
        bool ok = false;
        if (mode == QLatin1String("read-client")) {
            ok = importer.importFile(source);
            importer.findChild<QTableWidget *>()->repaint();
        } else if (mode == QLatin1String("read-raw")) {
            ok = readRaw(source, &plain);
            plain.repaint();
        } else if (mode == QLatin1String("write-client")) {
            ok = OrderImportTemplate::write(out, rows);
        } else if (mode == QLatin1String("write-raw")) {
            ok = writeRaw(out, rows);
        }
        // Still inside the timed span, so paint events left in the queue count as well.
        app.processEvents();
        if (!ok)
            return 1;
        times << clock.nsecsElapsed() / 1e6;
    }
    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    std::printf("\n");
    return 0;
}
