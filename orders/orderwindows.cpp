/*
 * Turns the current row of an order table into an OrderRowRef and hands its fields to the windows
 * that work on one order. currentOrderRow has to succeed first, since the open functions use the
 * row as given and check nothing themselves. The order form is created here, the other windows
 * come from the shared WindowOpener.
 */
#include "orderwindows.h"

#include "neworderform.h"

#include "base/settings.h"
#include "common/userstore.h"
#include "common/windowopener.h"

#include <QDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QTableWidget>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcOrderList)

namespace {

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

bool currentOrderRow(const QTableWidget *table, OrderRowRef *row)
{
    const int r = table->currentRow();
    // Column positions are fixed here: 0, 2, 5 and 6. A column inserted before them would put
    // wrong texts into the row without any error.
    const QTableWidgetItem *numberCell = r < 0 ? nullptr : table->item(r, 2);
    if (!numberCell) {
        qCInfo(lcOrderList) << "当前行为-1";
        return false;
    }
    // The row is written only from here on, so after a false return the caller's struct is
    // unchanged.
    row->id = numberCell->data(Qt::UserRole).toString();
    row->number = numberCell->text();
    row->style = cellText(table, r, 0);
    row->cutQuantity = cellText(table, r, 5);
    row->ratio = cellText(table, r, 6);
    return true;
}

bool canEditOrders()
{
    return UserStore::current().hasPermission(QStringLiteral("业务跟单"));
}

void openOrderEditor(const OrderRowRef &row, const QString &mode)
{
    // Without a parent nothing else owns the form, so WA_DeleteOnClose frees it. show() returns at
    // once and the caller runs on while it is open.
    auto *editor = new newOrderForm(row.id, mode, nullptr);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
}

void openDashboard(const OrderRowRef &row, QWidget *page)
{
    WindowOpener::instance()->openDashboard(row.id, row.style, row.number, row.cutQuantity, row.ratio, page);
}

void openProcessEditor(const OrderRowRef &row, QWidget *page)
{
    WindowOpener::instance()->openProcessEditor(row.id, row.style, row.number, page);
}

bool openProgress(const OrderRowRef &row, QWidget *page)
{
    return WindowOpener::instance()->openOrderRegistrations(row.id, row.style, row.number, page);
}

bool openCutting(const OrderRowRef &row, QWidget *page)
{
    return WindowOpener::instance()->openCutting(row.id, row.style, row.number, row.cutQuantity, row.ratio, page);
}

void openLabelPrinting(const OrderRowRef &row, QWidget *page, const std::function<void()> &printed)
{
    WindowOpener::instance()->printLabels(row.id, nullptr, nullptr, page, printed);
}
