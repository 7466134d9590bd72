#pragma once

// The nineteen-column layout of the registration tables and the seventeen
// settings that show or hide columns 1 to 17 ("CUT/ISZGYSHOWDATE" ...
// "CUT/ISZGYSHOWREMARK"). Column 0 ("选择") and 18 ("结算") are always shown.
//
// Two readings of one stored value: a table hides a column only for "0"
// (an unset key shows it); the chooser ticks a box only for "1".

#include <QString>
#include <QStringList>

class QTableView;

constexpr int kZgyColumnCount = 19;

// The header texts of the nineteen columns.
QStringList zgyColumnHeaders();
// The key of column 1 + i, for i in 0..16.
QStringList zgyColumnKeys();
// The settings key of a column, empty for columns 0 and 18.
QString zgyColumnKey(int column);

bool zgyColumnShownFor(const QString &storedValue);
bool zgyChooserTickedFor(const QString &storedValue);

// Reads the seventeen keys and hides or shows the columns of the table.
void applyZgyColumnVisibility(QTableView *table);
