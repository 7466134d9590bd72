#pragma once

// The order's wages by worker as the service sums them: today's and all
// registrations per worker and process, and one total per worker. Read from
// the reply, shown by the dashboard's wage tab and written into its
// workbook; no widgets, no network.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

class Workbook;

struct WageSummaryRow
{
    QString style;
    QString orderid;
    QString work;
    QString gyname; // empty in the per-worker rows
    QString zgyname; // empty in the per-worker rows
    qint64 totalNum = 0;
    qint64 totalIncome = 0; // cents

    // The grouping values under "_id"; a number sent as text is read, a
    // missing text reads as empty and a missing number as 0.
    static WageSummaryRow fromJson(const QJsonObject &row);
};

struct WageSummary
{
    QVector<WageSummaryRow> today; // "todayData"
    QVector<WageSummaryRow> processes; // "zgyData"
    QVector<WageSummaryRow> workers; // "allData"
    bool empty = true; // "data" held nothing

    // From a reply of status 1: the first element of "data". False when a
    // key holds something other than what it should (the reply is unusable).
    static bool fromReply(const QJsonObject &reply, WageSummary *out);
};

// A quantity as a whole number, an income with exactly two decimals.
QString wageQuantityText(qint64 quantity);
QString wageIncomeText(qint64 cents);

// "<style>_<order>_工序工资数据_yyyyMMdd_hhmmss.xlsx", the style and order
// number made safe for a file name.
QString wageWorkbookName(const QString &style, const QString &orderNumber, const QDateTime &now);
// That name in folder, or in the home folder when folder is empty (the
// export folder was never chosen).
QString wageWorkbookSuggestion(
    const QString &folder, const QString &style, const QString &orderNumber, const QDateTime &now);

// Writes the two sections into the current sheet of book (a new sheet when
// it has none): the per-process rows under "工序明细数据" from row 1, the
// per-worker rows under "员工总数据" three rows below them (or from row 1).
// Quantities are integers, incomes numbers shown with "0.00".
void fillWageWorkbook(Workbook &book, const WageSummary &summary);
