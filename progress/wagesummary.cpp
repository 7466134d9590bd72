/*
 * Turns the service's wage reply into typed rows and lays those rows out as a workbook sheet.
 * WageSummary::fromReply checks the shape of the reply and fills its three lists through rowsAt
 * and WageSummaryRow::fromJson; fillWageWorkbook then writes the per-process and the per-worker
 * list and leaves today's rows out. Incomes stay whole cents all the way and become a number or a
 * text only on output. Nothing is remembered between calls, so a caller only has to parse before
 * it fills the book.
 */
#include "wagesummary.h"

#include "exportname.h"

#include "common/workbook.h"
#include "records/jsonvalue.h"
#include "records/moneyrule.h"

#include <QDir>
#include <QJsonArray>

#include <cmath>

namespace {

// An array of row objects under key; a missing key is an empty array.
bool rowsAt(const QJsonObject &o, const char *key, QVector<WageSummaryRow> *rows)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isArray())
        return false;
    const QJsonArray array = v.toArray();
    rows->reserve(array.size());
    for (const QJsonValue &row : array) {
        // One element that is no object fails the whole list instead of being skipped, so a list
        // never lacks a row unnoticed. Rows read before it stay in *rows, which therefore counts
        // only when true is returned.
        if (!row.isObject())
            return false;
        rows->append(WageSummaryRow::fromJson(row.toObject()));
    }
    return true;
}

} // namespace

WageSummaryRow WageSummaryRow::fromJson(const QJsonObject &row)
{
    WageSummaryRow r;
    const QJsonObject id = row.value(QStringLiteral("_id")).toObject();
    r.style = JsonValue::text(id.value(QLatin1String("style")));
    r.orderid = JsonValue::text(id.value(QLatin1String("orderid")));
    r.work = JsonValue::text(id.value(QLatin1String("work")));
    r.gyname = JsonValue::text(id.value(QLatin1String("gyname")));
    r.zgyname = JsonValue::text(id.value(QLatin1String("zgyname")));
    r.totalNum = JsonValue::whole(row.value(QLatin1String("totalNum")));
    // To the cent by the money rule: the workbook holds what the page shows.
    r.totalIncome = Money::cents(row.value(QLatin1String("totalIncome")));
    return r;
}

// *out is reset first, so parsing into a used object can't mix two replies. Missing, null or empty
// "data" is a success that leaves empty set.
bool WageSummary::fromReply(const QJsonObject &reply, WageSummary *out)
{
    *out = WageSummary();
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return true;
    if (!data.isArray())
        return false;
    const QJsonArray array = data.toArray();
    if (array.isEmpty())
        return true;
    if (!array.first().isObject())
        return false;
    const QJsonObject first = array.first().toObject();
    // From here on empty only says that "data" had a first element: [{}] gives empty == false with
    // three empty lists.
    out->empty = false;
    return rowsAt(first, "todayData", &out->today) && rowsAt(first, "zgyData", &out->processes)
        && rowsAt(first, "allData", &out->workers);
}

QString wageQuantityText(qint64 quantity)
{
    return QString::number(quantity);
}

QString wageIncomeText(qint64 cents)
{
    return Money::centsText(cents);
}

QString wageWorkbookName(const QString &style, const QString &orderNumber, const QDateTime &now)
{
    return safeNamePart(style) + QLatin1Char('_') + safeNamePart(orderNumber) + QLatin1Char('_')
        + QStringLiteral("工序工资数据_%1.xlsx").arg(now.toString(QStringLiteral("yyyyMMdd_hhmmss")));
}

QString wageWorkbookSuggestion(
    const QString &folder, const QString &style, const QString &orderNumber, const QDateTime &now)
{
    return (folder.isEmpty() ? QDir::homePath() : folder) + QLatin1Char('/')
        + wageWorkbookName(style, orderNumber, now);
}

void fillWageWorkbook(Workbook &book, const WageSummary &summary)
{
    if (book.sheetNames().isEmpty())
        book.addSheet();

    Workbook::Format title;
    title.bold = true;
    title.fontSize = 14;
    title.align = Workbook::Align::Center;
    Workbook::Format header;
    header.bold = true;
    header.fill = QColor(220, 220, 220);
    header.thinBorder = true;
    header.align = Workbook::Align::Center;
    Workbook::Format text;
    text.align = Workbook::Align::Center;
    text.thinBorder = true;
    Workbook::Format quantity;
    quantity.align = Workbook::Align::Right;
    quantity.thinBorder = true;
    // A copy of quantity as it stands here: a change to quantity's look must come above this line
    // to reach the money cells.
    Workbook::Format money = quantity;
    money.numberFormat = QStringLiteral("0.00");

    // Headers sit two rows below the title, so a section's data begins at titleRow + 3: title in
    // row 1, headers in row 3, data from row 4. Both callers rely on that distance.
    auto section = [&](int titleRow, const QString &name, const QStringList &headers) {
        book.write(titleRow, 1, name, title);
        // The merge keeps the title's own look.
        book.mergeCells(titleRow, 1, titleRow, headers.size());
        for (int c = 0; c < headers.size(); ++c) {
            book.write(titleRow + 2, c + 1, headers.at(c), header);
            book.setColumnWidth(c + 1, 15);
        }
    };

    // Stays 1 without process rows, so the worker section then starts at the top. With two process
    // rows, in rows 4 and 5, row ends at 6 and next becomes 9: worker headers in row 11, data from
    // row 12.
    int next = 1;
    if (!summary.processes.isEmpty()) {
        section(1, QStringLiteral("工序明细数据"),
            { QStringLiteral("款式"), QStringLiteral("订单号"), QStringLiteral("员工姓名"), QStringLiteral("工艺名称"),
                QStringLiteral("工序名称"), QStringLiteral("数量"), QStringLiteral("收入(元)") });
        int row = 4;
        for (const WageSummaryRow &r : summary.processes) {
            book.write(row, 1, r.style, text);
            book.write(row, 2, r.orderid, text);
            book.write(row, 3, r.work, text);
            book.write(row, 4, r.gyname, text);
            book.write(row, 5, r.zgyname, text);
            book.write(row, 6, r.totalNum, quantity);
            book.write(row, 7, Money::centsNumber(r.totalIncome), money);
            ++row;
        }
        // Three empty rows before the next section.
        next = row + 3;
    }
    if (!summary.workers.isEmpty()) {
        section(next, QStringLiteral("员工总数据"),
            { QStringLiteral("款式"), QStringLiteral("订单号"), QStringLiteral("员工姓名"), QStringLiteral("总数量"),
                QStringLiteral("总收入(元)"), QStringLiteral("签名") });
        int row = next + 3;
        for (const WageSummaryRow &r : summary.workers) {
            book.write(row, 1, r.style, text);
            book.write(row, 2, r.orderid, text);
            book.write(row, 3, r.work, text);
            book.write(row, 4, r.totalNum, quantity);
            book.write(row, 5, Money::centsNumber(r.totalIncome), money);
            // The signature cell is written although it is empty, because the write is what gives
            // it its border.
            book.write(row, 6, QString(), text);
            ++row;
        }
    }
}
