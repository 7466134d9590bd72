#include "orderwindows.h"

#include "neworderform.h"

#include "base/settings.h"
#include "common/userstore.h"
#include "printing/printerform.h"
#include "processes/zgymanager.h"
#include "progress/dashboard.h"
#include "progress/progressform.h"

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

// The cutting window until the cutting work replaces this opener.
class CutFormStandIn : public QDialog
{
public:
    CutFormStandIn(const QString &orderId, const QString &style, const QString &orderNumber, const QString &cutQuantity,
        const QString &ratio, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("cutForm"));
        setWindowTitle(QStringLiteral("裁床管理-款式：%1 编号：%2").arg(style, orderNumber));
        resize(800, 480);
        auto *layout = new QVBoxLayout(this);
        auto *heading = new QLabel(
            QStringLiteral("款式：%1  编号：%2  需裁：%3  比例：%4").arg(style, orderNumber, cutQuantity, ratio), this);
        heading->setObjectName(QStringLiteral("heading"));
        layout->addWidget(heading);
        layout->addStretch(1);
        setProperty("orderId", orderId);
        AddStockNumToFile(orderId);
    }
    ~CutFormStandIn() override
    {
        if (QWidget *main = UserStore::mainWindow(); main && UserStore::current().isLoggedIn)
            main->setEnabled(true);
    }
};

} // namespace

bool currentOrderRow(const QTableWidget *table, OrderRowRef *row)
{
    const int r = table->currentRow();
    const QTableWidgetItem *numberCell = r < 0 ? nullptr : table->item(r, 2);
    if (!numberCell) {
        qCInfo(lcOrderList) << "当前行为-1";
        return false;
    }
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

void openCutForm(const QString &orderId, const QString &style, const QString &orderNumber, const QString &cutQuantity,
    const QString &ratio, QWidget *parent)
{
    CutFormStandIn form(orderId, style, orderNumber, cutQuantity, ratio, parent);
    form.exec();
}

void openOrderEditor(const OrderRowRef &row, const QString &mode)
{
    auto *editor = new newOrderForm(row.id, mode, nullptr);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
}

void openDashboard(const OrderRowRef &row, QWidget *page)
{
    Dashboard dashboard(row.id, row.style, row.number, row.cutQuantity, row.ratio, page);
    dashboard.exec();
}

void openProcessEditor(const OrderRowRef &row, QWidget *page)
{
    ZgyManager manager(row.id, row.style, row.number, page);
    manager.exec();
}

void openProgress(const OrderRowRef &row, QWidget *page)
{
    progressForm progress(row.id, row.style, row.number, page);
    progress.exec();
}

void openCutting(const OrderRowRef &row, QWidget *page)
{
    openCutForm(row.id, row.style, row.number, row.cutQuantity, row.ratio, page);
}

void openLabelPrinting(const OrderRowRef &row)
{
    auto *printer = new printerform(row.id, nullptr);
    printer->setAttribute(Qt::WA_DeleteOnClose);
    printer->requestCuttingForPrint();
}
