#pragma once

// The process Excel file of the process editor: one sheet with the title
// "工序数据" in A1 (merged over A1:M1), the thirteen column titles in row 3
// and one process per row from row 4, every value a text cell. The export
// writes an order's three lists in key order; the import reads the rows back
// with each invalid value replaced by its default and a warning.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

class Workbook;

namespace ProcessWorkbook {

// 工序名称 … 分码单价, the titles of the process table.
const QStringList &columnTitles();

// The suggested name "工序模版_<style>_<yyyyMMdd_hhmmss>.xlsx", made safe
// as a file name: separators, reserved and control characters become "_",
// leading dots and blanks are dropped.
QString suggestedFileName(const QString &style, const QDateTime &when);

// Writes the lists "bcpgy", "cpgf", "cpgy" of orderData; false when the file
// could not be saved.
bool write(const QJsonObject &orderData, const QString &path);

// True when the selected sheet carries the title and the thirteen titles.
bool isProcessTemplate(const Workbook &book);

struct Row
{
    QString categoryKey;
    QJsonObject process;
};
struct Result
{
    QVector<Row> rows;
    QStringList warnings;
};

// The process rows of the selected sheet, from row 4 to the first empty
// name.
Result read(const Workbook &book);

} // namespace ProcessWorkbook
