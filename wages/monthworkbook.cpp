#include "monthworkbook.h"

#include "common/workbook.h"
#include "records/jsonvalue.h"
#include "records/moneyrule.h"

#include <QJsonObject>

#include <limits>

namespace {

// A count of the row (pieces), as the page reads it.
qint64 integer(const QJsonObject &row, const char *key)
{
    return JsonValue::whole(row.value(QLatin1String(key)));
}

// A money figure of the row in cents, by the money rule.
qint64 cents(const QJsonObject &row, const char *key)
{
    return Money::cents(row.value(QLatin1String(key)));
}

// Adds to a total row's figure; a reply's counts saturate at the 64-bit
// range, and so does their sum.
void addTo(qint64 &sum, qint64 value)
{
    if (__builtin_add_overflow(sum, value, &sum))
        sum = value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

} // namespace

QString wageRowStatus(const QJsonObject &row)
{
    // By the waiting amount alone, as its cell shows it: nothing is owed to a
    // worker at 0.00 or below, whatever entries wait (the selection does not
    // go by the status).
    return cents(row, "unsettledAmount") > 0 ? QStringLiteral("待结算") : QStringLiteral("已结清");
}

QString monthWorkbookFileName(const QDate &start, const QDate &end)
{
    return QStringLiteral("工资统计_%1-%2.xlsx")
        .arg(start.toString(QStringLiteral("yyyyMMdd")), end.toString(QStringLiteral("yyyyMMdd")));
}

void buildMonthWorkbook(Workbook &book, const QJsonArray &rows, const QDate &start, const QDate &end)
{
    using Align = Workbook::Align;
    Workbook::Format title;
    title.bold = true;
    title.fontSize = 14;
    title.align = Align::Center;
    Workbook::Format header;
    header.bold = true;
    header.fill = QColor(220, 220, 220);
    header.thinBorder = true;
    header.align = Align::Center;
    Workbook::Format cell;
    cell.thinBorder = true;
    cell.align = Align::Center;
    // Amounts are numbers to the cent, the cents the page shows (a
    // spreadsheet's sum adds what it shows); the format shows two decimals.
    Workbook::Format amount = cell;
    amount.align = Align::Right;
    amount.numberFormat = QStringLiteral("0.00");
    Workbook::Format total = header;
    total.fill = QColor(255, 255, 200);
    Workbook::Format totalAmount = total;
    totalAmount.align = Align::Right;
    totalAmount.numberFormat = QStringLiteral("0.00");

    book.write(1, 1, QStringLiteral("工资统计表"), title);
    book.mergeCells(1, 1, 1, 9, title);
    book.write(2, 1,
        QStringLiteral("统计范围: %1 至 %2")
            .arg(start.toString(QStringLiteral("yyyy-MM-dd")), end.toString(QStringLiteral("yyyy-MM-dd"))));
    book.mergeCells(2, 1, 2, 9);
    const QStringList headers { QStringLiteral("姓名"), QStringLiteral("工序"), QStringLiteral("状态"),
        QStringLiteral("总件数"), QStringLiteral("总金额"), QStringLiteral("已结件数"), QStringLiteral("已结金额"),
        QStringLiteral("待结件数"), QStringLiteral("待结金额") };
    for (int c = 0; c < headers.size(); ++c)
        book.write(4, c + 1, headers.at(c), header);

    qint64 totalNum = 0, settledNum = 0, unsettledNum = 0;
    qint64 totalSum = 0, settledSum = 0, unsettledSum = 0; // cents
    int r = 5;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QString process = row.value(QStringLiteral("zgyname")).toString();
        const qint64 unsettled = cents(row, "unsettledAmount");
        book.write(r, 1, row.value(QStringLiteral("name")).toString(), cell);
        book.write(r, 2, process.isEmpty() ? process : process + QStringLiteral("等"), cell);
        book.write(r, 3, wageRowStatus(row), cell);
        book.write(r, 4, integer(row, "totalNum"), cell);
        book.write(r, 5, Money::centsNumber(cents(row, "totalSumup")), amount);
        book.write(r, 6, integer(row, "settledNum"), cell);
        book.write(r, 7, Money::centsNumber(cents(row, "settledAmount")), amount);
        book.write(r, 8, integer(row, "unsettledNum"), cell);
        book.write(r, 9, Money::centsNumber(unsettled), amount);
        addTo(totalNum, integer(row, "totalNum"));
        addTo(settledNum, integer(row, "settledNum"));
        addTo(unsettledNum, integer(row, "unsettledNum"));
        addTo(totalSum, cents(row, "totalSumup"));
        addTo(settledSum, cents(row, "settledAmount"));
        addTo(unsettledSum, unsettled);
        ++r;
    }
    book.write(r, 1, QStringLiteral("合计"), total);
    book.write(r, 2, QStringLiteral("%1人").arg(rows.size()), total);
    book.write(r, 3, QString(), total);
    book.write(r, 4, totalNum, total);
    book.write(r, 5, Money::centsNumber(totalSum), totalAmount);
    book.write(r, 6, settledNum, total);
    book.write(r, 7, Money::centsNumber(settledSum), totalAmount);
    book.write(r, 8, unsettledNum, total);
    book.write(r, 9, Money::centsNumber(unsettledSum), totalAmount);

    book.setColumnWidth(1, 12);
    book.setColumnWidth(2, 20);
    for (int c = 3; c <= 9; ++c)
        book.setColumnWidth(c, 12);
}
