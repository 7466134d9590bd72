// The settlement workbook: what SettlementRecord's export thread writes.
// Nothing here touches a widget; progress goes through the callback.

#include "common/workbook.h"
#include "records/jsonvalue.h"
#include "records/moneyrule.h"
#include "settlementrecord.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// A money figure (a JSON number) in cents, by the money rule.
qint64 cents(const QJsonObject &o, const char *key)
{
    // A missing key gives an undefined value, which is not a double, so a figure that is absent,
    // null or sent as text counts as 0 cents.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? Money::cents(v) : 0;
}

// The figure goes through whole cents and back, so a money cell shows the same rounding that the
// cent sums in the worker sheets are built from.
double amount(const QJsonObject &o, const char *key)
{
    return Money::centsNumber(cents(o, key));
}

// A count as the details dialog reads it (SettlementWorker): a whole JSON
// number only.
qint64 integer(const QJsonObject &o, const char *key)
{
    return JsonValue::strictWhole(o.value(QLatin1String(key)));
}

// Bundle, quantity and price arrive as texts. One that reads as a plain
// decimal number ("7", "10", "1.5", "-2") is written as that number, so a
// spreadsheet's SUM and COUNT take it; anything else ("007", "1e3", "12 ",
// "", a text) stays the text it was. Fifteen significant digits at most, so
// the number shows back as the same figure.
QVariant numberOrText(const QString &text)
{
    // The pattern is built once, on the first call. It wants a digit on both sides of the point,
    // so ".5" and "5." stay texts, as does a number with a plus sign.
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    if (!plain.match(text).hasMatch())
        return text;
    // Counts the significant digits. For "-0.0500" the sign and point go first, leaving "00500";
    // the leading zeros go next, leaving "500"; then the trailing zeros, leaving "5", one digit.
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Trailing zeros are dropped only when there was a decimal point: "1.500" counts two digits,
    // while "1500" counts four. The size check keeps one digit, so "0.00" ends as "0" and not as
    // nothing.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')) && text.contains(QLatin1Char('.')))
        digits.chop(1);
    // A double carries any 15 significant decimal digits there and back unchanged. With 16 or more
    // the figure could come back altered, so a long number keeps its text.
    if (digits.size() > 15)
        return text;
    const double value = text.toDouble();
    // "-0" and "-0.0" pass the pattern and convert to negative zero, which compares equal to 0 and
    // is replaced here by a positive one.
    return value == 0 ? QVariant(0.0) : QVariant(value); // never "-0"
}

// The cell styles shared by all the sheets, filled in once per export and then read as const. The
// format called plain is left at the Workbook defaults on purpose of use: merged ranges and
// unbordered values take it.
struct Formats
{
    Workbook::Format title, header, cell, textCell, numberCell, moneyCell, label, plain, totalLabel, totalValue,
        totalMoney, signature;

    Formats()
    {
        title.bold = true;
        title.fontSize = 14;
        title.align = Workbook::Align::Center;
        header.bold = true;
        header.fill = QColor(220, 220, 220);
        header.thinBorder = true;
        header.align = Workbook::Align::Center;
        cell.thinBorder = true;
        textCell.thinBorder = true;
        textCell.align = Workbook::Align::Center;
        numberCell.thinBorder = true;
        numberCell.align = Workbook::Align::Right;
        // A copy, so numberCell must have its border and alignment before this line; whatever is
        // set on it later would not reach the money cells.
        moneyCell = numberCell;
        moneyCell.numberFormat = QStringLiteral("0.00");
        label.bold = true;
        totalLabel.bold = true;
        totalLabel.align = Workbook::Align::Right;
        totalValue.thinBorder = true;
        totalValue.align = Workbook::Align::Right;
        totalValue.bold = true;
        // Copied after totalValue is complete, for the same reason as moneyCell.
        totalMoney = totalValue;
        totalMoney.numberFormat = QStringLiteral("0.00");
        signature.bold = true;
        signature.align = Workbook::Align::Left;
    }
};

// A sheet of its own for every worker, whatever the names: the worker's
// part is cut so the suffix stays, and a name taken gets " (2)" ...
void addWorkerSheet(Workbook &wb, const QString &workname, const QString &suffix)
{
    // Excel allows 31 characters in a sheet name. A suffix of five characters leaves 26 for the
    // worker's name, so a long name loses its end and not the part that tells the two kinds of
    // sheet apart. The suffix has to stay shorter than 31.
    const QString wanted = workname.left(31 - suffix.size()) + suffix;
    wb.addSheet(Workbook::uniqueSheetName(wanted, wb.sheetNames()));
}

// Writes one registration as twelve cells starting at col: seven texts, three figures, the income
// and the date. The column titles are written by the callers, so a change of order or number here
// has to be made in both detail heading lists too. Starting at 2 it fills columns 2 to 13,
// starting at 1 columns 1 to 12.
void writeRecordRow(Workbook &wb, const Formats &f, int row, int col, const QJsonObject &r)
{
    for (const char *key : { "_id", "orderid", "batch", "style", "zgyname", "colour", "size" })
        wb.write(row, col++, JsonValue::string(r.value(QLatin1String(key))), f.textCell);
    // These values arrive as texts, so numberOrText decides cell by cell whether a number or the
    // text is written; the right-aligned format is used either way.
    for (const char *key : { "bundle", "num", "price" })
        wb.write(row, col++, numberOrText(JsonValue::string(r.value(QLatin1String(key)))), f.numberCell);
    wb.write(row, col++, amount(r, "income"), f.moneyCell);
    wb.write(row, col, JsonValue::string(r.value(QLatin1String("date"))), f.textCell);
}

} // namespace

// Builds the chosen sheets in memory and saves them in one go at the end. The cell calls name no
// sheet: they go to the one added last, so each section must add its sheet before writing. Both
// progress and error are optional. Progress runs 30, 40, 55, 65 to 90 and 95, leaving out the
// steps of sheets not asked for.
bool SettlementRecord::writeExportWorkbook(
    const SettlementExportJob &job, const std::function<void(const QString &, int)> &progress, QString *error)
{
    const auto report = [&](const QString &t, int percent) {
        // Calling an empty std::function throws, so a caller without a progress display is let
        // through here.
        if (progress)
            progress(t, percent);
    };
    Workbook wb;
    const Formats f;
    const SettlementExportOptions &o = job.options;

    // There is no check for an empty worklist: the sheet is then made with its headings and no
    // rows. The order sheet below differs, as it is left out when there are no orders.
    if (o.summary) {
        report(QStringLiteral("正在生成员工合计表..."), 30);
        wb.addSheet(QStringLiteral("员工合计"));
        wb.write(1, 1, QStringLiteral("员工结算合计"), f.title);
        wb.mergeCells(1, 1, 1, 3, f.plain);
        wb.write(3, 1, QStringLiteral("结算ID:"), f.label);
        wb.write(3, 2, job.settlementId, f.plain);
        wb.write(4, 1, QStringLiteral("结算日期:"), f.label);
        wb.write(4, 2, job.settledAtText, f.plain);
        const QStringList heads { QStringLiteral("员工姓名"), QStringLiteral("总数量"), QStringLiteral("总金额(元)") };
        for (int c = 0; c < heads.size(); ++c) {
            // Workbook columns count from 1 and the list from 0, hence c + 1.
            wb.write(6, c + 1, heads.at(c), f.header);
            wb.setColumnWidth(c + 1, 15);
        }
        int row = 7;
        for (const QJsonValue &v : job.worklist) {
            // An entry that is not an object turns into an empty one and still takes a row, with
            // an amount of 0.
            const QJsonObject w = v.toObject();
            wb.write(row, 1, JsonValue::string(w.value(QLatin1String("workname"))), f.textCell);
            wb.write(row, 2, integer(w, "totalNum"), f.numberCell);
            wb.write(row, 3, amount(w, "totalIncome"), f.moneyCell);
            ++row;
        }
    }

    if (o.orders && !job.orders.isEmpty()) {
        report(QStringLiteral("正在生成结算订单表..."), 40);
        wb.addSheet(QStringLiteral("结算订单数据"));
        wb.write(1, 1, QStringLiteral("结算订单数据"), f.title);
        wb.mergeCells(1, 1, 1, 8, f.plain);
        const QStringList heads { QStringLiteral("订单号"), QStringLiteral("床次"), QStringLiteral("款式"),
            QStringLiteral("实裁数量"), QStringLiteral("完成进度"), QStringLiteral("创建人"),
            QStringLiteral("创建时间"), QStringLiteral("备注") };
        for (int c = 0; c < heads.size(); ++c) {
            wb.write(3, c + 1, heads.at(c), f.header);
            wb.setColumnWidth(c + 1, 15);
        }
        int row = 4;
        for (const QJsonValue &v : job.orders) {
            const QJsonObject order = v.toObject();
            wb.write(row, 1, JsonValue::string(order.value(QLatin1String("id"))), f.textCell);
            wb.write(row, 2, JsonValue::string(order.value(QLatin1String("batch"))), f.textCell);
            wb.write(row, 3, JsonValue::string(order.value(QLatin1String("style"))), f.textCell);
            wb.write(row, 4, integer(order, "actualnum"), f.numberCell);
            wb.write(row, 5, integer(order, "progress"), f.numberCell);
            wb.write(row, 6, JsonValue::string(order.value(QLatin1String("work"))), f.textCell);
            wb.write(row, 7, JsonValue::string(order.value(QLatin1String("time"))), f.textCell);
            // The remark uses the bordered format without centring, unlike the texts beside it.
            wb.write(row, 8, JsonValue::string(order.value(QLatin1String("desc"))), f.cell);
            ++row;
        }
    }

    if (o.allDetails) {
        report(QStringLiteral("正在生成明细总表，数据量较大时会较慢..."), 55);
        wb.addSheet(QStringLiteral("明细总表"));
        wb.write(1, 1, QStringLiteral("所有员工登记明细总表"), f.title);
        wb.mergeCells(1, 1, 1, 13, f.plain);
        wb.write(3, 1, QStringLiteral("结算ID:"), f.label);
        wb.write(3, 2, job.settlementId, f.plain);
        wb.write(4, 1, QStringLiteral("结算日期:"), f.label);
        wb.write(4, 2, job.settledAtText, f.plain);
        const QStringList heads { QStringLiteral("员工姓名"), QStringLiteral("记录ID"), QStringLiteral("订单号"),
            QStringLiteral("批次"), QStringLiteral("款式"), QStringLiteral("工序名称"), QStringLiteral("颜色"),
            QStringLiteral("尺码"), QStringLiteral("捆数"), QStringLiteral("数量"), QStringLiteral("单价"),
            QStringLiteral("金额(元)"), QStringLiteral("日期") };
        for (int c = 0; c < heads.size(); ++c) {
            wb.write(6, c + 1, heads.at(c), f.header);
            wb.setColumnWidth(c + 1, 12);
        }
        // These three widths must follow the loop, which has just set every column to 12.
        wb.setColumnWidth(1, 10);
        wb.setColumnWidth(5, 18);
        wb.setColumnWidth(6, 15);
        // The row runs on through all the workers, giving one unbroken table. A worker whose
        // records are missing or empty adds no row.
        int row = 7;
        for (const QJsonValue &v : job.worklist) {
            const QJsonObject w = v.toObject();
            const QString name = JsonValue::string(w.value(QLatin1String("workname")));
            for (const QJsonValue &r : w.value(QStringLiteral("records")).toArray()) {
                wb.write(row, 1, name, f.textCell);
                // Column 1 holds the worker's name, so the record starts at column 2.
                writeRecordRow(wb, f, row, 2, r.toObject());
                ++row;
            }
        }
    }

    // One loop serves both options, so with both chosen a worker's summary sheet and detail sheet
    // lie next to each other.
    if (o.workGroups || o.details) {
        const QString step = QStringLiteral("正在生成员工工序汇总与明细表...");
        report(step, 65);
        const QString desc = JsonValue::string(job.settlement.value(QLatin1String("desc")));
        // Also the divisor of the progress below; with no workers the loop body never runs, so
        // there is no division by zero.
        const int n = job.worklist.size();
        for (int i = 0; i < n; ++i) {
            const QJsonObject w = job.worklist.at(i).toObject();
            const QString name = JsonValue::string(w.value(QLatin1String("workname")));
            if (o.workGroups) {
                addWorkerSheet(wb, name, QStringLiteral("-工序汇总"));
                wb.write(1, 1, name + QStringLiteral(" - 工序汇总"), f.title);
                wb.mergeCells(1, 1, 1, 7, f.plain);
                wb.write(2, 1, QStringLiteral("结算内容:"), f.label);
                wb.write(2, 2, desc, f.plain);
                wb.mergeCells(2, 2, 2, 7, f.plain);
                const QStringList heads { QStringLiteral("订单号"), QStringLiteral("批次"), QStringLiteral("款式"),
                    QStringLiteral("工序名称"), QStringLiteral("单价"), QStringLiteral("总数量"),
                    QStringLiteral("总金额(元)") };
                // One width per heading. The loop below indexes this array by the heading count,
                // so a new column needs an entry in both.
                const double widths[] = { 12, 8, 20, 20, 8, 8, 10 };
                for (int c = 0; c < heads.size(); ++c) {
                    wb.write(3, c + 1, heads.at(c), f.header);
                    wb.setColumnWidth(c + 1, widths[c]);
                }
                int row = 4;
                qint64 sumNum = 0;
                // Summed as integers, so binary fractions cannot build up: 0.10 and 0.20 add as 10
                // + 20 = 30 cents and are written as 0.30.
                qint64 sumIncome = 0; // cents
                for (const QJsonValue &gv : w.value(QStringLiteral("workGroups")).toArray()) {
                    const QJsonObject g = gv.toObject();
                    wb.write(row, 1, JsonValue::string(g.value(QLatin1String("orderid"))), f.textCell);
                    wb.write(row, 2, JsonValue::string(g.value(QLatin1String("batch"))), f.textCell);
                    wb.write(row, 3, JsonValue::string(g.value(QLatin1String("style"))), f.textCell);
                    wb.write(row, 4, JsonValue::string(g.value(QLatin1String("zgyname"))), f.textCell);
                    wb.write(row, 5, numberOrText(JsonValue::string(g.value(QLatin1String("price")))), f.numberCell);
                    const qint64 num = integer(g, "totalNum");
                    const qint64 income = cents(g, "totalIncome");
                    wb.write(row, 6, num, f.numberCell);
                    wb.write(row, 7, Money::centsNumber(income), f.moneyCell);
                    sumNum += num;
                    sumIncome += income;
                    ++row;
                }
                // The row is now the first one free. With three groups, in rows 4 to 6, the total
                // lands in row 7 and the signature in row 9; with none the total is 0 in row 4.
                wb.write(row, 5, QStringLiteral("总计"), f.totalLabel);
                wb.write(row, 6, sumNum, f.totalValue);
                wb.write(row, 7, Money::centsNumber(sumIncome), f.totalMoney);
                wb.write(row + 2, 4, QStringLiteral("员工签名："), f.signature);
                wb.mergeCells(row + 2, 5, row + 2, 7, f.plain);
            }
            if (o.details) {
                addWorkerSheet(wb, name, QStringLiteral("-明细记录"));
                wb.write(1, 1, name + QStringLiteral(" - 明细记录"), f.title);
                wb.mergeCells(1, 1, 1, 12, f.plain);
                const QStringList heads { QStringLiteral("记录ID"), QStringLiteral("订单号"), QStringLiteral("批次"),
                    QStringLiteral("款式"), QStringLiteral("工序名称"), QStringLiteral("颜色"), QStringLiteral("尺码"),
                    QStringLiteral("捆数"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额(元)"),
                    QStringLiteral("日期") };
                for (int c = 0; c < heads.size(); ++c) {
                    wb.write(3, c + 1, heads.at(c), f.header);
                    wb.setColumnWidth(c + 1, 15);
                }
                int row = 4;
                // The old row value is passed and then raised, so the first record goes into row
                // 4, right under the headings.
                for (const QJsonValue &r : w.value(QStringLiteral("records")).toArray())
                    writeRecordRow(wb, f, row++, 1, r.toObject());
            }
            // Reports after every tenth worker and after the last. The multiplication comes before
            // the integer division: for the tenth of 40 it gives 65 + 250 / 40 = 71, and the last
            // worker always gives 90.
            if ((i + 1) % 10 == 0 || i == n - 1)
                report(step, 65 + (25 * (i + 1)) / n);
        }
    }

    // No sheet exists if no option was set, or if orders was the sole choice and there were none;
    // index 0 would then name nothing.
    if (!wb.sheetNames().isEmpty())
        wb.selectSheet(0);
    report(QStringLiteral("正在保存Excel文件..."), 95);
    const bool ok = wb.saveAs(job.filePath);
    // On success the text is emptied, so a message left from an earlier try does not remain.
    if (error)
        *error = ok ? QString() : saveFailedText();
    return ok;
}
