#pragma once

// Figures are read whole: an amount cut to "1000…" or a date to "2026-1…"
// is worse than no column. The given columns of a table take the width of
// their widest cell and of their header; the other columns that stretched
// (the text columns) share what is left, each at least as wide as its
// header, and cut their text (a cut cell shows its whole text in its tool
// tip where the table offers one). A header is never cut: "床号批次"
// squeezed to its middle reads as another word. A table narrower than its
// whole columns and its headers scrolls sideways rather than hiding or
// cutting them.
//
// Call after every fill: the widths follow the rows the table holds then,
// hidden ones included, so a later sort or a row shown again needs nothing.
// Cells spanning several columns (a placeholder row) do not count. The text
// columns follow the table's width, a column shown or hidden and the sorted
// column's arrow by themselves.

#include <QList>

class QDateTimeEdit;
class QTableView;

void keepColumnsWhole(QTableView *table, const QList<int> &columns);

// A date field at least as wide as its widest date needs beside its style's
// padding, border and pop-up arrow: a style sheet's padding is not in the
// field's own size hint, and a date wider than its field scrolls, its first
// digits hidden. Call once its style sheet is set; keeps a larger minimum.
void keepDateWhole(QDateTimeEdit *edit);
