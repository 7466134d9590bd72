#pragma once

// CSV files that spreadsheet programs open as they are: UTF-8 with a byte
// order mark, "\r\n" line ends, RFC 4180 quoting, and a leading apostrophe on
// fields that a spreadsheet would otherwise run as a formula.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

// One field as written: guarded against formulas, then quoted when needed.
QString csvField(const QString &text);
// The whole file: the header line, then one line per row.
QByteArray csvDocument(const QStringList &header, const QList<QStringList> &rows);

// The same file built field by field, for long files: nothing is gathered
// per row, and each field is encoded as it is added. csvDocument uses it.
class CsvBuilder
{
public:
    // reserveBytes: the expected size of the file, to grow it once.
    explicit CsvBuilder(int reserveBytes = 0);
    // The next field of the current line.
    void addField(const QString &text);
    // Ends the current line (an empty line when no field was added).
    void endLine();
    void addLine(const QStringList &fields);
    QByteArray document() const;

private:
    QByteArray m_bytes;
    bool m_lineStarted = false;
};

// Writes the table as shown to path: the visible columns below columnCount
// with their header texts, and (when withRows) every row, line breaks taken
// out of the written fields only, so the table itself is never changed. The
// file is replaced whole or not at all; a failure says "文件打开失败！" on
// parent. Returns whether the file was written.
bool writeTableCsv(QWidget *parent, const QString &path, const QTableWidget *table, int columnCount, bool withRows);
