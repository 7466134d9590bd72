#pragma once

// What the row menus of both order lists share: reading the order of the
// current row and opening the windows of one order.

#include <QString>

#include <functional>

class QTableWidget;
class QWidget;

// The order of a table row, from the cells both lists have in common.
struct OrderRowRef
{
    QString id; // user-role data of the "编号" cell
    QString number; // text of the "编号" cell
    QString style; // "款式"
    QString cutQuantity; // "需裁"
    QString ratio; // "比例"
};

// The table's current row; false (after the log line "当前行为-1") when there
// is none or the row holds no order.
bool currentOrderRow(const QTableWidget *table, OrderRowRef *row);

// Who may open the order editor: the same test that offers "编辑订单" in the
// row menu.
bool canEditOrders();

// The row actions that open a window, shared by both lists (the order form
// itself, the others through the window opener). The modal ones say whether
// the order's figures changed while they were open; label printing runs
// `printed` once the service took the printed labels.
void openOrderEditor(const OrderRowRef &row, const QString &mode);
void openDashboard(const OrderRowRef &row, QWidget *page);
void openProcessEditor(const OrderRowRef &row, QWidget *page);
bool openProgress(const OrderRowRef &row, QWidget *page);
bool openCutting(const OrderRowRef &row, QWidget *page);
void openLabelPrinting(const OrderRowRef &row, QWidget *page, const std::function<void()> &printed);
