/*
 * Turns the service's JSON into process totals and grid figures, and decides the texts and colours
 * the windows show for them. The fromJson() functions fill plain structs, while the grid functions
 * read a table whose first row holds the titles and whose first column holds the labels.
 * GridLookup indexes such a table once and finds its keys through cutCellText(), so look-ups go by
 * the text form of a label. Bad input is not reported: numbers fall back to 0, texts to empty, and
 * the colour functions that return bool answer false and leave their outputs untouched.
 */
#include "processsummary.h"

#include "records/jsonvalue.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// Unlike the grid readers, this does not accept a number sent as text: it counts as 0.
double numberOf(const QJsonValue &value)
{
    const double number = value.isDouble() ? value.toDouble() : 0.0;
    return std::isfinite(number) ? number : 0.0;
}

// Surrounding blanks are allowed, so " 12 " reads 12, while "12.5" and an empty text fail. On
// failure *value is 0.
bool wholeNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

ProcessSummaryEntry ProcessSummaryEntry::fromJson(const QJsonObject &object)
{
    ProcessSummaryEntry e;
    e.zgyname = object.value(QStringLiteral("zgyname")).toString();
    e.progress = JsonValue::whole(object.value(QStringLiteral("progress")));
    e.totalNum = JsonValue::whole(object.value(QStringLiteral("totalNum")));
    e.actualnum = JsonValue::whole(object.value(QStringLiteral("actualnum")));
    e.todayNum = JsonValue::whole(object.value(QStringLiteral("todayNum")));
    e.bundletype = object.value(QStringLiteral("bundletype")).toString();
    return e;
}

// The name is inserted last, so a "%1" inside a process name stays as it is.
QString ProcessSummaryEntry::title(int number) const
{
    return QStringLiteral("%1、%2工序").arg(number).arg(zgyname);
}

QString ProcessSummaryEntry::figures() const
{
    return QStringLiteral("数量总进度：%1/%2  今日登记：%3").arg(totalNum).arg(actualnum).arg(todayNum);
}

AbnormalProcessEntry AbnormalProcessEntry::fromJson(const QJsonObject &object)
{
    AbnormalProcessEntry e;
    e.name = object.value(QStringLiteral("zgyname")).toString();
    if (e.name.isEmpty())
        e.name = object.value(QStringLiteral("_id")).toString();
    e.todayNum = numberOf(object.value(QStringLiteral("todayNum")));
    e.totalNum = numberOf(object.value(QStringLiteral("totalNum")));
    return e;
}

QString AbnormalProcessEntry::numberText(double value)
{
    return QString::number(value, 'g', 6);
}

int abnormalTableHeight(int headerHeight, int rows)
{
    // A header of 30 px with 3 rows wants 30 + 96 + 4 = 130 px; with 20 rows it wants 674 and gets
    // 360. The sum is 64-bit so that a huge row count cannot overflow before it is bounded.
    const qint64 wanted = qint64(headerHeight) + 32 * qint64(qMax(0, rows)) + 4;
    return static_cast<int>(qBound<qint64>(80, wanted, 360));
}

QColor bundleShowColour(const QString &show, const QString &num)
{
    // Tested before the complete case, so a bundle of 0 pieces showing "0/0" comes out red, not
    // green.
    if (show == QLatin1String("0/") + num)
        return QColor(255, 200, 200);
    if (show == num + QLatin1Char('/') + num)
        return QColor(200, 255, 200);
    return QColor(255, 255, 200);
}

bool gridCellColours(const QString &text, QColor *background, QColor *foreground)
{
    // Only the first slash splits the text. In "3/5/7" the second part is "5/7", which is no whole
    // number, so the cell takes no colour.
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    qint64 done = 0, planned = 0;
    if (!wholeNumber(text.left(slash), &done) || !wholeNumber(text.mid(slash + 1), &planned))
        return false;
    // "5/5" is green, "7/5" and "3/0" are red, and "3/5" is orange. The test for a plan other than
    // 0 lets "0/0" fall through to the uncoloured case.
    if (done == planned && planned != 0) {
        *background = QColor(QStringLiteral("#DCF5DC"));
        *foreground = QColor(QStringLiteral("#07C160"));
    } else if (done == 0 && planned == 0) {
        return false;
    } else if (done > planned) {
        *background = QColor(QStringLiteral("#FFD6D6"));
        *foreground = QColor(QStringLiteral("#FA5151"));
    } else {
        *background = QColor(QStringLiteral("#FFE9C9"));
        *foreground = QColor(QStringLiteral("#FA9D3B"));
    }
    return true;
}

QString gridNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    const double whole = std::round(value);
    // 12.0 gives "12" and 12.5 gives "12.50". The bound of 9e15 lies just under 2^53, up to which
    // a double holds whole numbers exactly, so the cast loses nothing.
    if (std::fabs(value - whole) < 1e-9 && std::fabs(whole) < 9e15)
        return QString::number(static_cast<qint64>(whole));
    return QString::number(value, 'f', 2);
}

QString cutCellText(const QJsonValue &cell, int column)
{
    switch (cell.type()) {
    // QJsonArray::at() returns Undefined past the end of a row, which is how a cell the row lacks
    // differs from one sent as null.
    case QJsonValue::Undefined:
        return column == 0 ? QString() : QStringLiteral("0");
    case QJsonValue::String:
        return cell.toString();
    case QJsonValue::Double:
        return gridNumberText(cell.toDouble());
    case QJsonValue::Bool:
        return cell.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

qint64 gridInteger(const QJsonValue &value)
{
    qint64 n = 0;
    if (value.isString())
        return wholeNumber(value.toString(), &n) ? n : 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A fraction is not rounded here: 12.5 reads 0, as the text "12.5" does.
        return std::isfinite(d) && std::fabs(d) < 9e15 && d == std::floor(d) ? static_cast<qint64>(d) : 0;
    }
    return 0;
}

// Each call indexes the whole grid again; use one GridLookup when several cells are needed.
qint64 gridValueAt(const QJsonArray &grid, const QString &rowLabel, const QString &columnTitle)
{
    return GridLookup(grid).valueAt(rowLabel, columnTitle);
}

GridLookup::GridLookup(const QJsonArray &grid)
    : m_grid(grid)
{
    if (grid.isEmpty())
        return;
    const QJsonArray titles = grid.at(0).toArray();
    for (int c = 0; c < titles.size(); ++c) {
        // Titles are indexed by their text form, so a size sent as the number 38 is found as "38".
        const QString title = cutCellText(titles.at(c), c);
        if (!m_columns.contains(title))
            m_columns.insert(title, c);
    }
    // r stays the row's index in the grid even when empty rows are skipped, because valueAt() uses
    // it to read m_grid.
    for (int r = 1; r < grid.size(); ++r) {
        const QJsonArray row = grid.at(r).toArray();
        if (row.isEmpty())
            continue;
        const QString label = cutCellText(row.at(0), 0);
        if (!m_rows.contains(label))
            m_rows.insert(label, r);
    }
}

qint64 GridLookup::valueAt(const QString &rowLabel, const QString &columnTitle) const
{
    // The label column is no value.
    const int column = m_columns.value(columnTitle, -1);
    const int r = m_rows.value(rowLabel, -1);
    // -1 means an unknown title and 0 the label column; both give 0, as an unknown row does.
    if (column <= 0 || r < 0)
        return 0;
    const QJsonArray row = m_grid.at(r).toArray();
    return column < row.size() ? gridInteger(row.at(column)) : 0;
}

// The colours for more and less are swapped against gridCellColours(). With 100 ordered, a cut of
// 110 is orange and one of 90 red.
bool cutOrderedColours(qint64 cut, qint64 ordered, QColor *background, QColor *foreground)
{
    if (cut == 0 && ordered == 0)
        return false;
    if (cut == ordered) {
        *background = QColor(QStringLiteral("#DCF5DC"));
        *foreground = QColor(QStringLiteral("#07C160"));
    } else if (cut > ordered) {
        *background = QColor(QStringLiteral("#FFE9C9"));
        *foreground = QColor(QStringLiteral("#FA9D3B"));
    } else {
        *background = QColor(QStringLiteral("#FFD6D6"));
        *foreground = QColor(QStringLiteral("#FA5151"));
    }
    return true;
}
