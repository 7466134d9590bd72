#pragma once

// "下单明细" of the cutting form: what the customer ordered against what has
// been cut, per colour and size, from the two tables of the cutting
// statistics (ordered: header row, colour rows, maybe a "合计" row, a totals
// column last; cut: header row of sizes from cell 1 on, then colour rows).
// Sends nothing. Totals and progress are 64-bit: cut x 100 outgrows an int.

#include <QJsonArray>
#include <QString>

class QWidget;

// A cell as a whole number: decimal text, a JSON number, else 0.
qint64 orderDetailCell(const QJsonValue &cell);

// The cut quantity of one colour and size; 0 when either is not found.
qint64 lookupCutQuantity(const QJsonArray &cutTable, const QString &colour, const QString &size);

// Still to cut, in the order table's layout: header, one row per colour
// (max(order - cut, 0) per size, then the row sum), then "合计". Empty when
// the order table has no colour row or no size column.
QJsonArray buildUncutTable(const QJsonArray &orderTable, bool hasCutData, const QJsonArray &cutTable);

struct OrderDetailTotals
{
    qint64 orderTotal = 0;
    qint64 cutTotal = 0;
    qint64 uncutTotal = 0;
    int progress = 0; // percent, 0..100
};
OrderDetailTotals orderDetailTotals(const QJsonArray &orderTable, bool hasCutData, const QJsonArray &cutTable);

// The cells' state colours: complete, incomplete, not cut.
enum class CutState { None, Complete, Incomplete, NotCut };
CutState cutState(qint64 cut, qint64 order);

// The view, modal, child of parent.
void showOrderDetailView(QWidget *parent, const QString &style, const QString &orderid, const QString &ratio,
    const QJsonArray &orderTable, const QJsonArray &cutTable);
