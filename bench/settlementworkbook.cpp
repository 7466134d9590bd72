// One settlement workbook of `workers` x `records` registrations with all
// five sheet kinds, written by the project's writer ("client") or by plain
// libxlsxwriter writing the same cells with the same formats ("raw").
// Prints "times <ms>..." and "peak_kib <n>".
//
//     bench_settlementworkbook client|raw <workers> <records per worker> <repeats>

#include "wages/settlementrecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Peak resident memory of this process in KiB, or -1 where the status file cannot be opened or has
// no such line.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmHWM:   12345 kB": dropping the six characters of the label and
        // trimming leaves "12345 kB", and the part before the space is the number.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Builds the input that both writers share, so that they differ only in how they write it. The
// content depends on the counts alone, apart from the file path.
SettlementExportJob makeJob(int workers, int records, const QString &path)
{
    SettlementExportJob job;
    job.settlementId = QStringLiteral("65f0c1a2b3c4d5e6f7a8b9c0");
    job.settledAtText = QStringLiteral("2026-03-31 10:05");
    job.settlement = QJsonObject { { "desc", "三月工资" } };
    for (int o = 0; o < 20; ++o)
        job.orders.append(QJsonObject { { "id", QStringLiteral("NO-%1").arg(o) }, { "batch", "2" }, { "style", "风衣" },
            { "actualnum", 300 }, { "progress", 80 }, { "work", "陈厂长" }, { "time", "2026-03-01 08:00:00" },
            { "desc", "返单" } });
    for (int w = 0; w < workers; ++w) {
        QJsonArray groups;
        // The twenty groups add up to the worker's fixed totals: 20 x 100 = 2000 pieces and 20 x
        // 150 = 3000 in money.
        for (int g = 0; g < 20; ++g)
            groups.append(QJsonObject { { "orderid", QStringLiteral("NO-%1").arg(g) }, { "batch", "2" },
                { "style", "风衣" }, { "zgyname", QStringLiteral("工序%1").arg(g) }, { "price", "1.5" },
                { "totalNum", 100 }, { "totalIncome", 150.0 } });
        QJsonArray recs;
        // Records cycle through the same twenty orders and processes. Each is 10 pieces at 1.5,
        // income 15, so they match the worker's totals of 2000 and 3000 at 200 records; with
        // another count the totals stay as they are.
        for (int r = 0; r < records; ++r)
            recs.append(QJsonObject { { "_id", QStringLiteral("%1-%2").arg(w).arg(r) },
                { "orderid", QStringLiteral("NO-%1").arg(r % 20) }, { "batch", "2" }, { "style", "风衣" },
                { "zgyname", QStringLiteral("工序%1").arg(r % 20) }, { "colour", "红" }, { "size", "M" },
                { "bundle", QString::number(r) }, { "num", "10" }, { "price", "1.5" }, { "income", 15.0 },
                { "date", "2026-03-05 10:11:12" } });
        job.worklist.append(QJsonObject { { "workname", QStringLiteral("员工%1").arg(w) }, { "totalNum", 2000 },
            { "totalIncome", 3000.0 }, { "workGroups", groups }, { "records", recs } });
    }
    // Switches on the five sheet kinds, the same ones that writeRaw writes without looking at the
    // options.
    job.options.summary = job.options.orders = job.options.allDetails = job.options.workGroups = job.options.details
        = true;
    job.filePath = path;
    return job;
}

// The same cells with plain libxlsxwriter.
bool writeRaw(const SettlementExportJob &job)
{
    lxw_workbook *wb = workbook_new(job.filePath.toUtf8().constData());
    if (!wb)
        return false;
    // The formats belong to the workbook and are freed with it when it is closed. They are created
    // once and shared by the sheets, not made per cell.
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
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);

    // Gives an empty text for a missing key or a value that is not a string, so number fields must
    // not go through it. The returned bytes are a temporary: constData() on them holds only until
    // the end of the calling statement.
    const auto s = [](const QJsonObject &o, const char *k) { return o.value(QLatin1String(k)).toString().toUtf8(); };
    // Writes the header cells from column 0 and sets the width of those same columns.
    const auto head = [&](lxw_worksheet *ws, int row, const QStringList &names, double width) {
        for (int c = 0; c < names.size(); ++c) {
            worksheet_write_string(ws, row, c, names.at(c).toUtf8().constData(), header);
            worksheet_set_column(ws, c, c, width, nullptr);
        }
    };
    // Fills twelve columns from col on: seven texts, three right-aligned values, the income and
    // the date. The order must match the header lists of both detail sheets, which start it at
    // column 1 (after the worker's name) and at column 0.
    const auto recordRow = [&](lxw_worksheet *ws, int row, int col, const QJsonObject &r) {
        for (const char *k : { "_id", "orderid", "batch", "style", "zgyname", "colour", "size" })
            worksheet_write_string(ws, row, col++, s(r, k).constData(), text);
        // These are strings in the job and stay text cells; the number format gives them only
        // border and alignment. Income alone is written as a number.
        for (const char *k : { "bundle", "num", "price" })
            worksheet_write_string(ws, row, col++, s(r, k).constData(), number);
        worksheet_write_number(ws, row, col++, r.value(QStringLiteral("income")).toDouble(), money);
        worksheet_write_string(ws, row, col, s(r, "date").constData(), text);
    };

    lxw_worksheet *ws = workbook_add_worksheet(wb, "员工合计");
    worksheet_merge_range(ws, 0, 0, 0, 2, "员工结算合计", title);
    worksheet_write_string(ws, 2, 0, "结算ID:", bold);
    worksheet_write_string(ws, 2, 1, job.settlementId.toUtf8().constData(), nullptr);
    head(ws, 5, { "员工姓名", "总数量", "总金额(元)" }, 15);
    // One row cursor serves the sheets in turn, and is set to the first row below the header each
    // time a sheet's data begins.
    int row = 6;
    for (const QJsonValue &v : job.worklist) {
        const QJsonObject w = v.toObject();
        worksheet_write_string(ws, row, 0, s(w, "workname").constData(), text);
        worksheet_write_number(ws, row, 1, w.value(QStringLiteral("totalNum")).toDouble(), number);
        // The cursor moves on in the last write of the row, so the writes before it still see the
        // same row.
        worksheet_write_number(ws, row++, 2, w.value(QStringLiteral("totalIncome")).toDouble(), money);
    }
    ws = workbook_add_worksheet(wb, "结算订单数据");
    worksheet_merge_range(ws, 0, 0, 0, 7, "结算订单数据", title);
    head(ws, 2, { "订单号", "床次", "款式", "实裁数量", "完成进度", "创建人", "创建时间", "备注" }, 15);
    row = 3;
    for (const QJsonValue &v : job.orders) {
        const QJsonObject o = v.toObject();
        int c = 0;
        for (const char *k : { "id", "batch", "style" })
            worksheet_write_string(ws, row, c++, s(o, k).constData(), text);
        worksheet_write_number(ws, row, c++, o.value(QStringLiteral("actualnum")).toDouble(), number);
        worksheet_write_number(ws, row, c++, o.value(QStringLiteral("progress")).toDouble(), number);
        for (const char *k : { "work", "time", "desc" })
            worksheet_write_string(ws, row, c++, s(o, k).constData(), text);
        ++row;
    }
    ws = workbook_add_worksheet(wb, "明细总表");
    worksheet_merge_range(ws, 0, 0, 0, 12, "所有员工登记明细总表", title);
    head(ws, 5,
        { "员工姓名", "记录ID", "订单号", "批次", "款式", "工序名称", "颜色", "尺码", "捆数", "数量", "单价",
            "金额(元)", "日期" },
        12);
    row = 6;
    // The cursor is not reset between workers, so their records follow one another in a single
    // list with the name repeated on each row. Two workers of 200 records fill rows 6 to 405.
    for (const QJsonValue &v : job.worklist) {
        const QJsonObject w = v.toObject();
        const QByteArray name = s(w, "workname");
        for (const QJsonValue &r : w.value(QStringLiteral("records")).toArray()) {
            worksheet_write_string(ws, row, 0, name.constData(), text);
            recordRow(ws, row++, 1, r.toObject());
        }
    }
    // Two sheets per worker, so the workbook has 3 + 2 x workers sheets. Sheet names must be
    // unique within a workbook; the worker's number in the name sees to that.
    for (const QJsonValue &v : job.worklist) {
        const QJsonObject w = v.toObject();
        const QString name = w.value(QStringLiteral("workname")).toString();
        ws = workbook_add_worksheet(wb, (name + QStringLiteral("-工序汇总")).toUtf8().constData());
        worksheet_merge_range(ws, 0, 0, 0, 6, (name + QStringLiteral(" - 工序汇总")).toUtf8().constData(), title);
        head(ws, 2, { "订单号", "批次", "款式", "工序名称", "单价", "总数量", "总金额(元)" }, 10);
        row = 3;
        // Added up from the group rows for the total line, not taken from the worker's
        // totalIncome.
        double sum = 0;
        for (const QJsonValue &gv : w.value(QStringLiteral("workGroups")).toArray()) {
            const QJsonObject g = gv.toObject();
            int c = 0;
            for (const char *k : { "orderid", "batch", "style", "zgyname" })
                worksheet_write_string(ws, row, c++, s(g, k).constData(), text);
            worksheet_write_string(ws, row, c++, s(g, "price").constData(), number);
            worksheet_write_number(ws, row, c++, g.value(QStringLiteral("totalNum")).toDouble(), number);
            worksheet_write_number(ws, row++, c, g.value(QStringLiteral("totalIncome")).toDouble(), money);
            sum += g.value(QStringLiteral("totalIncome")).toDouble();
        }
        // The cursor now stands just below the last group: twenty groups fill rows 3 to 22, the
        // total goes to row 23 and the signature line to row 25.
        worksheet_write_string(ws, row, 4, "总计", bold);
        worksheet_write_number(ws, row, 6, sum, money);
        worksheet_write_string(ws, row + 2, 3, "员工签名：", bold);
        worksheet_merge_range(ws, row + 2, 4, row + 2, 6, "", nullptr);
        ws = workbook_add_worksheet(wb, (name + QStringLiteral("-明细记录")).toUtf8().constData());
        worksheet_merge_range(ws, 0, 0, 0, 11, (name + QStringLiteral(" - 明细记录")).toUtf8().constData(), title);
        head(ws, 2,
            { "记录ID", "订单号", "批次", "款式", "工序名称", "颜色", "尺码", "捆数", "数量", "单价", "金额(元)",
                "日期" },
            15);
        row = 3;
        for (const QJsonValue &r : w.value(QStringLiteral("records")).toArray())
            recordRow(ws, row++, 0, r.toObject());
    }
    // Closing is what assembles and writes the file, so it belongs inside the measured time. It
    // also frees the workbook, so neither it nor its sheets and formats may be used afterwards.
    return workbook_close(wb) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    // Any word other than "raw" selects the project's writer.
    const bool raw = args.at(1) == QLatin1String("raw");
    // Removed with its content when main returns, also on the failure path.
    QTemporaryDir dir;
    // Built once before the clock starts, so the times cover writing only. Each repeat writes to
    // the same path again.
    const SettlementExportJob job
        = makeJob(args.at(2).toInt(), args.at(3).toInt(), dir.filePath(QStringLiteral("settlement.xlsx")));
    QList<double> times;
    for (int i = 0; i < args.at(4).toInt(); ++i) {
        QElapsedTimer clock;
        clock.start();
        // A run that fails ends the program with code 1 before anything is printed, so no partial
        // list of times appears.
        const bool ok = raw ? writeRaw(job) : SettlementRecord::writeExportWorkbook(job, {}, nullptr);
        if (!ok)
            return 1;
        times << clock.nsecsElapsed() / 1e6;
    }
    std::printf("times");
    for (double t : times)
        std::printf(" %.3f", t);
    // The peak covers the whole process, including the job's data and all repeats, so the two
    // writers can be compared only from separate runs.
    std::printf("\npeak_kib %lld\n", peakKiB());
    return 0;
}
