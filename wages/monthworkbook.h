#pragma once

// The monthly wage page's rows as one workbook: title, the range the rows
// were queried for, a header, one row per employee and a totals row.

#include "common/workbook.h" // withXlsxSuffix

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class Workbook;

// A worker's status, the same on the page and in the workbook: "待结算"
// while anything is unsettled (the waiting amount, in the cents its cell
// shows, above 0; an unsettled entry, by "unsettledCount" when the service
// sends it, else a piece waiting), else "已结清". An amount of 0.00 or less
// waits for nothing by itself: a sender's residue (5.55e-17) is 0.00.
QString wageRowStatus(const QJsonObject &row);

// Fills an empty workbook; the totals row is row 5 + the number of rows.
void buildMonthWorkbook(Workbook &book, const QJsonArray &rows, const QDate &start, const QDate &end);
// The proposed file name of a range: "工资统计_yyyyMMdd-yyyyMMdd.xlsx".
QString monthWorkbookFileName(const QDate &start, const QDate &end);
