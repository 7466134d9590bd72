#pragma once

// The nineteen-column registration table of the registration list page and of
// the registrations of one order: the table set-up, the row fill of a page of
// registrations, the placeholder row, ticking all rows, the row getters and
// the choice of rows to delete.
// What differs between the two windows is an option.
//
// Column 0 holds the row number and the tick box, column 1 the registration
// id as user data, column 18 the settled state. The columns are in
// zgycolumns.h; the windows keep their menus, requests and labels. Dates,
// numbers and figures are shown whole (wholefigures.h); the text columns
// share the rest of the width, none narrower than its header.

#include "zgycolumns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

class QJsonArray;

namespace ZgyColumn {
enum : int {
    Tick = 0,
    Date = 1,
    Style = 2,
    Order = 3,
    Batch = 4,
    Measure = 5,
    Worker = 6,
    Category = 7,
    Process = 8,
    Bundle = 9,
    Size = 10,
    Colour = 11,
    Price = 12,
    Num = 13,
    Duration = 14,
    Wage = 15,
    Amount = 16,
    Remark = 17,
    Settled = 18,
};
}

class ZgyTable : public QTableWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // The header shows the sort indicator from the start.
        bool sortIndicatorShown = false;
        // Default column width; 0 keeps the view's own.
        int defaultColumnWidth = 0;
        // Every value cell is centred (column 0 keeps the default).
        bool centredCells = false;
        // The order number cell carries the order's id as user data.
        bool orderIdInOrderColumn = false;
    };

    explicit ZgyTable(const Options &options, QWidget *parent = nullptr);

    // Fills one page: one row per object of `rows`, in order (a sort column
    // the user chose applies), numbered from `firstNumber` down the rows as
    // shown. Without rows the placeholder `emptyText` is shown.
    void fillRegistrations(const QJsonArray &rows, qint64 firstNumber, const QString &emptyText);
    // One centred row spanning all columns; the table is disabled.
    void showPlaceholder(const QString &text);
    // True while the table shows registrations, not a placeholder.
    bool showingRows() const { return m_showingRows; }

    // The rows ticked in column 0, top to bottom.
    QList<int> tickedRows() const;
    // The registration id of a row (user data of column 1).
    QString registrationId(int row) const;
    // The registration of the first selected cell, empty without one.
    QString selectedRegistrationId() const;
    // The order's id of a row, with orderIdInOrderColumn; empty otherwise.
    QString orderId(int row) const;
    // The registrations to delete: the ticked rows, else the current row,
    // once the user confirmed in a box over `parent`. Empty when the table
    // shows none, no row is chosen or the user declined.
    QStringList confirmedDeletion(QWidget *parent) const;

    // Ticks every visible row, or unticks them all when all were ticked.
    void toggleAllTicks();
    // Reads the seventeen column keys again.
    void applyColumnVisibility();

protected:
    bool viewportEvent(QEvent *event) override;

private:
    Options m_options;
    bool m_showingRows = false;
};
