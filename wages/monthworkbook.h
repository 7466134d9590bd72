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
// when the waiting amount, in the cents its cell shows, is above 0, else
// "已结清" (a sender's residue of 5.55e-17 is 0.00; a negative amount, from
// deductions, is "已结清" even while entries wait).
QString wageRowStatus(const QJsonObject &row);

// Fills an empty workbook; the totals row is row 5 + the number of rows.
void buildMonthWorkbook(Workbook &book, const QJsonArray &rows, const QDate &start, const QDate &end);
// The proposed file name of a range: "工资统计_yyyyMMdd-yyyyMMdd.xlsx".
QString monthWorkbookFileName(const QDate &start, const QDate &end);
