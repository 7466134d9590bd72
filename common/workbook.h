#pragma once

// One .xlsx workbook in memory: sheets of cells with their formats, merged
// ranges and column widths, kept compact (a text is held once, as the UTF-8
// the file takes) so that a large export costs little more than writing the
// file directly. saveAs writes it (libxlsxwriter); load reads the
// values of a workbook back (minizip + QXmlStreamReader): shared and inline
// strings, numbers, booleans, dates, merged ranges, sheet names in workbook
// order. Formats and widths are written only, never read; a number shown with
// a date or time format (built-in or a custom code with y, m, d, h or s) reads
// as a date, honouring workbooks that count days from 1904.
//
// Rows and columns count from 1. A new workbook has no sheet; the first write
// adds defaultSheetName(). One instance belongs to one thread; instances on
// different threads share nothing.

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <string>
#include <vector>

// How a written cell looks.
struct WorkbookFormat
{
    enum class Align { General, Left, Center, Right };

    bool bold = false;
    double fontSize = 0; // 0: the workbook's default size
    Align align = Align::General;
    bool thinBorder = false; // on all four sides
    QColor fill; // solid background when valid
    QString numberFormat; // "0.00" shows two decimals; the stored number keeps every digit

    bool isDefault() const;
    bool operator==(const WorkbookFormat &other) const;
};
uint qHash(const WorkbookFormat &format, uint seed = 0);

class Workbook
{
public:
    using Format = WorkbookFormat;
    using Align = WorkbookFormat::Align;

    static constexpr int maxRows = 1048576;
    static constexpr int maxColumns = 16384;
    // What a cell can hold; longer texts are cut when saved.
    static constexpr int maxTextLength = 32767;
    // Limits for reading files from outside.
    static constexpr qint64 maxEntryBytes = 64 * 1024 * 1024;
    static constexpr int maxCells = 2000000;
    static constexpr int maxSharedStrings = 2000000;
    static constexpr int maxMerges = 100000;

    Workbook();

    // Replaces this workbook with the file's sheets and values and selects
    // the first sheet. False (with errorString) when the file is missing, is
    // not a readable workbook or exceeds the limits; the workbook is then
    // empty (no sheet).
    bool load(const QString &path);
    QString errorString() const { return m_error; }

    QStringList sheetNames() const;
    // Adds a sheet and selects it. An empty name takes the next free
    // "SheetN". False for an invalid name or one already taken (compared
    // without regard to case, as spreadsheet programs do).
    bool addSheet(const QString &name = QString());
    bool selectSheet(const QString &name);
    bool selectSheet(int index);
    QString currentSheetName() const;

    // The value of a cell: QString, double, bool, or for a date cell QDate
    // (a whole day), QDateTime (a day and a time) or QTime (a time only);
    // invalid when absent.
    QVariant read(int row, int column) const;
    // The value as text: numbers without a needless ".0", booleans as
    // "TRUE"/"FALSE", dates as "yyyy-MM-dd" (times "hh:mm:ss" after it),
    // absent cells as "".
    QString text(int row, int column) const;
    // The same text for a value as read() gives it.
    static QString valueText(const QVariant &value);
    // Last row / column holding a cell in the current sheet (0 when none).
    int lastRow() const;
    int lastColumn() const;

    // Text (QString) is written as text, numbers (int, qint64, double) as
    // numbers, bool as a boolean; an empty value leaves a formatted blank.
    bool write(int row, int column, const QVariant &value, const Format &format = Format());
    // Merges the range; the top-left cell's value shows across it. A range of
    // one cell, or one overlapping an earlier merge, is refused.
    bool mergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn, const Format &format = Format());
    // The merged ranges of the current sheet as references ("A12:F12"), in
    // the order they were merged or read.
    QStringList mergedRanges() const;
    bool setColumnWidth(int column, double width);

    // Writes the file through a temporary file beside it, so an existing
    // file is replaced whole or not at all.
    bool saveAs(const QString &path);

    // A spreadsheet day number as a date (see read()); invalid outside the
    // days a spreadsheet shows. In the 1900 system day 1 is 1900-01-01 and
    // the non-existent 1900-02-29 (day 60) reads as 1900-02-28.
    static QVariant dateFromSerial(double serial, bool date1904 = false);

    static QString defaultSheetName() { return QStringLiteral("Sheet1"); }
    // At most 31 characters, none of / \ ? * [ ] :, not empty, no leading or
    // trailing apostrophe.
    static bool isValidSheetName(const QString &name);
    // A valid name close to wanted that is not in taken (case-insensitive):
    // forbidden characters become "_", the name is cut to fit, and " (2)",
    // " (3)" ... is added when needed.
    static QString uniqueSheetName(const QString &wanted, const QStringList &taken);

private:
    // Dates keep their type: a date's Julian day, a time's milliseconds of
    // the day, or both, in the two halves of the text reference. A Shared
    // cell (read from a file) holds the index of its text among the file's
    // shared strings in the offset half.
    enum class Kind : quint8 { Blank, Text, Number, Bool, Date, Time, DateTime, Shared };
    struct TextRef
    {
        quint32 offset; // into Sheet::texts
        quint32 length; // bytes, without the closing 0
    };
    // 24 bytes a cell; texts live once, as UTF-8, in the sheet's pool.
    struct Cell
    {
        quint32 row;
        quint16 column;
        Kind kind;
        qint32 format;
        union {
            double number;
            TextRef text;
            bool flag;
        };
    };
    struct Merge
    {
        int firstRow, firstColumn, lastRow, lastColumn;
        int format;
    };
    struct Sheet
    {
        QString name;
        // In the order written. While `sorted`, also in row and column order
        // with every position once; otherwise tidy() puts it so, keeping the
        // last write of a position. Mutable: reading tidies.
        mutable std::vector<Cell> cells;
        mutable bool sorted = true;
        // Just past the cell found last: reading cell after cell finds the
        // next one here without a search.
        mutable size_t hint = 0;
        // Every text followed by a 0, so that the writer takes it as it is.
        std::string texts;
        // The shared strings of the file the sheet was read from, held once
        // for every sheet and every cell that uses them.
        QStringList shared;
        QVector<Merge> merges;
        QMap<int, double> widths;
        int lastRow = 0;
        int lastColumn = 0;

        bool put(int row, int column, const QVariant &value, int format);
        void putShared(int row, int column, int index);
        void append(const Cell &cell);
        void tidy() const;
        const Cell *find(int row, int column) const;
        QVariant value(const Cell &cell) const;
    };
    friend class WorkbookReader;

    static bool inRange(int row, int column);
    Sheet *current();
    const Sheet *current() const;
    int formatIndex(const Format &format);
    void clear();

    std::vector<Sheet> m_sheets;
    int m_current = -1;
    QVector<Format> m_formats;
    QHash<Format, int> m_formatIndex;
    int m_lastFormat = -1; // the format found last: rows of cells mostly repeat it
    QString m_error;
};

// A chosen file name with ".xlsx" appended unless it ends in it (any case).
QString withXlsxSuffix(const QString &path);
