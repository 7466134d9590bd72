// A plain table of `rows` x 7 columns (a header row, texts, numbers and
// money) written through the project's Workbook ("client") or by plain
// libxlsxwriter writing the same cells with the same formats ("raw"). The
// values are made before the clock starts. Prints "times <ms>..." and
// "peak_kib <n>".
//
//     bench_workbookrows client|raw <rows> <repeats>

#include "benchsupport.h"
#include "common/workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <vector>

namespace {

const int kColumns = 7;

// One data line of the table. Both writers take the same rows, so their times compare the writing
// alone.
struct Row
{
    QString order, style, process, date;
    double price;
    double count;
    double amount;
};

// Each field repeats on its own cycle, so the texts recur while every run gets the same data. Row
// 45 gives price 0.5 + 5 * 0.05 = 0.75, count 10 + 45 = 55 and amount 41.25.
std::vector<Row> makeRows(int rows)
{
    std::vector<Row> out;
    out.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const double price = 0.5 + (r % 40) * 0.05;
        const double count = 10 + r % 90;
        // The day runs from 01 to 28, padded to two digits with a zero, so all the date texts are
        // equally long.
        out.push_back({ QStringLiteral("NO-%1").arg(1000 + r % 300), QStringLiteral("款式%1").arg(r % 25),
            QStringLiteral("工序%1").arg(r % 60), QStringLiteral("2026-03-%1 08:00").arg(1 + r % 28, 2, 10, QChar('0')),
            price, count, price * count });
    }
    return out;
}

// Built on the first call and then shared by reference. Both writers index it from 0 to kColumns -
// 1, so the list and kColumns must change together.
const QStringList &heads()
{
    static const QStringList h { QStringLiteral("订单号"), QStringLiteral("款式"), QStringLiteral("工序名称"),
        QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("金额(元)"), QStringLiteral("日期") };
    return h;
}

// Cells are addressed from 1 here, while writeRaw counts from 0. A change to a cell, format or
// width must be made in both functions, or the two timings no longer measure the same table.
bool writeClient(const std::vector<Row> &rows, const QString &path)
{
    Workbook::Format header;
    header.bold = true;
    header.fill = QColor(220, 220, 220);
    header.thinBorder = true;
    header.align = Workbook::Align::Center;
    Workbook::Format text;
    text.thinBorder = true;
    text.align = Workbook::Align::Center;
    Workbook::Format number;
    number.thinBorder = true;
    number.align = Workbook::Align::Right;
    // Copied after the border and alignment are set, so money differs from number only in its two
    // decimals.
    Workbook::Format money = number;
    money.numberFormat = QStringLiteral("0.00");

    Workbook wb;
    wb.addSheet(QStringLiteral("工序工资"));
    for (int c = 0; c < kColumns; ++c) {
        wb.write(1, c + 1, heads().at(c), header);
        wb.setColumnWidth(c + 1, 14);
    }
    // Row 1 holds the heads, so the data starts at row 2.
    int r = 2;
    for (const Row &row : rows) {
        wb.write(r, 1, row.order, text);
        wb.write(r, 2, row.style, text);
        wb.write(r, 3, row.process, text);
        wb.write(r, 4, row.price, money);
        wb.write(r, 5, row.count, number);
        wb.write(r, 6, row.amount, money);
        wb.write(r, 7, row.date, text);
        ++r;
    }
    return wb.saveAs(path);
}

bool writeRaw(const std::vector<Row> &rows, const QString &path)
{
    // From here on the workbook owns the formats and the sheet made from it, and workbook_close
    // frees them all together.
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    if (!wb)
        return false;
    lxw_format *header = workbook_add_format(wb);
    format_set_bold(header);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    // The same grey as QColor(220, 220, 220) in writeClient, since 220 is 0xDC.
    format_set_bg_color(header, 0xDCDCDC);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format *text = workbook_add_format(wb);
    format_set_border(text, LXW_BORDER_THIN);
    format_set_align(text, LXW_ALIGN_CENTER);
    lxw_format *number = workbook_add_format(wb);
    format_set_border(number, LXW_BORDER_THIN);
    format_set_align(number, LXW_ALIGN_RIGHT);
    lxw_format *money = workbook_add_format(wb);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_align(money, LXW_ALIGN_RIGHT);
    format_set_num_format(money, "0.00");

    lxw_worksheet *ws = workbook_add_worksheet(wb, "工序工资");
    for (int c = 0; c < kColumns; ++c) {
        // The UTF-8 bytes are a temporary that lasts to the end of the statement, which is enough
        // because the library copies the text.
        worksheet_write_string(ws, 0, lxw_col_t(c), heads().at(c).toUtf8().constData(), header);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
    }
    // The library counts rows from 0, so this is the line under the heads.
    lxw_row_t r = 1;
    for (const Row &row : rows) {
        worksheet_write_string(ws, r, 0, row.order.toUtf8().constData(), text);
        worksheet_write_string(ws, r, 1, row.style.toUtf8().constData(), text);
        worksheet_write_string(ws, r, 2, row.process.toUtf8().constData(), text);
        worksheet_write_number(ws, r, 3, row.price, money);
        worksheet_write_number(ws, r, 4, row.count, number);
        worksheet_write_number(ws, r, 5, row.amount, money);
        worksheet_write_string(ws, r, 6, row.date.toUtf8().constData(), text);
        ++r;
    }
    // Closing assembles and writes the file, so it has to fall inside the timed call. It also
    // frees the workbook, and no pointer from it may be used afterwards.
    return workbook_close(wb) == LXW_NO_ERROR;
}

} // namespace

// Exits with 2 on a wrong argument count, 1 when a write fails and 0 after printing the times.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    // Any word other than "raw" selects the Workbook writer.
    const bool raw = args.at(1) == QLatin1String("raw");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
    const std::vector<Row> rows = makeRows(args.at(2).toInt());
    QList<double> times;
    // Every repeat writes to the same path in the temporary directory, which is removed with its
    // contents when dir goes out of scope.
    for (int i = 0; i < args.at(3).toInt(); ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!(raw ? writeRaw(rows, path) : writeClient(rows, path)))
            return 1;
        // Nanoseconds to milliseconds with the fraction kept: 2500000 ns becomes 2.5.
        times << clock.nsecsElapsed() / 1e6;
    }
    BenchSupport::printTimes(times);
    return 0;
}
