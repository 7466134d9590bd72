#pragma once

// The monthly wage page's rows as one workbook: title, the range the rows
// were queried for, a header, one row per employee and a totals row.

#include "common/workbook.h" // withXlsxSuffix

#include <QDate>
#include <QJsonArray>
#include <QString>

class Workbook;

// Fills an empty workbook; the totals row is row 5 + the number of rows.
void buildMonthWorkbook(Workbook &book, const QJsonArray &rows, const QDate &start, const QDate &end);
// The proposed file name of a range: "工资统计_yyyyMMdd-yyyyMMdd.xlsx".
QString monthWorkbookFileName(const QDate &start, const QDate &end);
