#pragma once

// A table cell that sorts by the number its text holds: "9" before "10".
// A text that is not a number counts as 0. Used wherever a column of
// quantities, prices or bundle numbers can be sorted by clicking its header.

#include <QTableWidgetItem>

class NumericTableWidgetItem : public QTableWidgetItem
{
public:
    NumericTableWidgetItem() = default;
    explicit NumericTableWidgetItem(const QString &text)
        : QTableWidgetItem(text)
    {
    }

    bool operator<(const QTableWidgetItem &other) const override;

    // The value a text sorts by.
    static double numericValue(const QString &text);
};
