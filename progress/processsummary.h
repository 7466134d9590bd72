#pragma once

// What the dashboard's process summary and the two process detail dialogs
// read from the service, and the rules that colour them. No widgets, no
// network: the windows lay out what these return.

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One process of the order with its registered totals.
struct ProcessSummaryEntry
{
    QString zgyname;
    qint64 progress = 0; // percent of actualnum
    qint64 totalNum = 0;
    qint64 actualnum = 0;
    qint64 todayNum = 0;
    QString bundletype;

    // Counts are whole pieces: a fractional value is rounded (12.5 -> 13),
    // a number sent as text is read, anything else reads 0.
    static ProcessSummaryEntry fromJson(const QJsonObject &object);
    bool isWholeOrder() const { return bundletype == QStringLiteral("整单登记"); }
    // "n、name工序" and "数量总进度：t/a  今日登记：d".
    QString title(int number) const;
    QString figures() const;
};

// Registrations of a process the order does not have.
struct AbnormalProcessEntry
{
    QString name; // "zgyname", or "_id" when that is empty
    double todayNum = 0;
    double totalNum = 0;

    static AbnormalProcessEntry fromJson(const QJsonObject &object);
    // Up to six significant digits: 12.5 stays 12.5.
    static QString numberText(double value);
};

// The abnormal table shows every row up to a point: header + 32 px a row +
// 4, kept within 80..360 px.
int abnormalTableHeight(int headerHeight, int rows);

// Background of a bundle's "完成情况" cell, compared as text: nothing
// registered ("0/num") light red, complete ("num/num") light green, else
// light yellow.
QColor bundleShowColour(const QString &show, const QString &num);

// Colours of one done/planned cell of the colour x size grid; false when the
// cell takes no colour (no slash, a part that is not a whole number, 0/0).
bool gridCellColours(const QString &text, QColor *background, QColor *foreground);

// A figure of the colour x size grids: a whole number in full (1234567), any
// other with two decimals (12.50), never in exponent form.
QString gridNumberText(double value);

// One cell of a cut table row as received: a text unchanged, a number by
// gridNumberText, true/false, null, an array or an object empty. A cell the
// row lacks (undefined) reads "0", except in the colour column.
QString cutCellText(const QJsonValue &cell, int column);

// A grid value as a whole number: a number, or a text reading as a decimal
// integer; anything else reads 0.
qint64 gridInteger(const QJsonValue &value);

// The value of `grid` in the first row labelled `rowLabel` and the first
// column titled `columnTitle` (the label column does not count); 0 when
// either is missing or the row is shorter.
qint64 gridValueAt(const QJsonArray &grid, const QString &rowLabel, const QString &columnTitle);

// gridValueAt for many cells of one grid: its row labels and column titles
// are read once.
class GridLookup
{
public:
    explicit GridLookup(const QJsonArray &grid);
    qint64 valueAt(const QString &rowLabel, const QString &columnTitle) const;

private:
    QJsonArray m_grid;
    QHash<QString, int> m_rows; // first row of each label
    QHash<QString, int> m_columns; // first column of each title
};

// Colours of a cut quantity against the ordered one: equal (and not 0)
// green, more cut orange, less cut red; false when both are 0.
bool cutOrderedColours(qint64 cut, qint64 ordered, QColor *background, QColor *foreground);
