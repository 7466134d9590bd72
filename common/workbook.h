#pragma once

// One .xlsx workbook in memory: sheets of cells with their formats, merged
// ranges and column widths. saveAs writes it (libxlsxwriter); load reads the
// values of a workbook back (minizip + QXmlStreamReader): shared and inline
// strings, numbers, booleans, merged ranges, sheet names in workbook order.
// Formats and widths are written only, never read.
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

    // The value of a cell: QString, double or bool; invalid when absent.
    QVariant read(int row, int column) const;
    // The value as text: numbers without a needless ".0", booleans as
    // "TRUE"/"FALSE", absent cells as "".
    QString text(int row, int column) const;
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

    static QString defaultSheetName() { return QStringLiteral("Sheet1"); }
    // At most 31 characters, none of / \ ? * [ ] :, not empty, no leading or
    // trailing apostrophe.
    static bool isValidSheetName(const QString &name);
    // A valid name close to wanted that is not in taken (case-insensitive):
    // forbidden characters become "_", the name is cut to fit, and " (2)",
    // " (3)" ... is added when needed.
    static QString uniqueSheetName(const QString &wanted, const QStringList &taken);

private:
    struct Cell
    {
        QVariant value;
        int format = -1;
    };
    struct Merge
    {
        int firstRow, firstColumn, lastRow, lastColumn;
        int format;
    };
    struct Sheet
    {
        QString name;
        QHash<quint64, Cell> cells;
        QVector<Merge> merges;
        QMap<int, double> widths;
        int lastRow = 0;
        int lastColumn = 0;
    };
    friend class WorkbookReader;

    static quint64 key(int row, int column) { return (quint64(row) << 16) | quint64(column); }
    static bool inRange(int row, int column);
    Sheet *current();
    const Sheet *current() const;
    int formatIndex(const Format &format);
    void clear();

    QVector<Sheet> m_sheets;
    int m_current = -1;
    QVector<Format> m_formats;
    QString m_error;
};

// A chosen file name with ".xlsx" appended unless it ends in it (any case).
QString withXlsxSuffix(const QString &path);
