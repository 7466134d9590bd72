/*
 * Builds the order table of a page, fills it from the service's JSON and connects its row menu to
 * the actions. The constructor sets up columns and menu from the options; fill then replaces all
 * rows, or shows a single message row when there are no orders. Each row carries hidden data that
 * later steps depend on: the order's id in the number cell and the lock flags in the lock cell.
 * Menu slots read the current row, open a window or call OrderRowActions, and reach the page again
 * through the callbacks in the options. m_showingOrders tells real rows from the message row.
 */
#include "ordertable.h"

#include "records/orderrecord.h"
#include "orderrowstatus.h"
#include "orderwindows.h"

#include "common/messageboxstyle.h"
#include "common/progressdelegate.h"
#include "common/userstore.h"
#include "net/service.h"
#include "net/userlists.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QTableWidget>
#include <QToolTip>

#include <limits>

namespace {

// The order list's rows have one fixed height: measuring every row on each
// fill costs more than the fill itself once the list is long. A long size
// ratio is read in its tooltip.
constexpr int kFixedRowHeight = 34;
// Stays below kFixedRowHeight, so the bar fits in its row; used only together with fixed rows.
constexpr int kBarHeight = 32;
// Only the starting height of lists without fixed rows: fill resizes those rows to their contents.
constexpr int kDefaultRowHeight = 30;

// A plain cast of a count such as 3000000000 would not keep its value; here it becomes 2147483647,
// so the ratios and colours stay on the right side.
int clampToInt(qint64 v)
{
    return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

// The item belongs to the caller until setItem hands it to the table.
QTableWidgetItem *textItem(const QString &text, bool centred)
{
    auto *item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The page is the parent of this object and of the table, so both go with it. The column count
// must agree with the headers put together in setUpTable: seven fixed ones, the optional customer,
// then four more, which makes 11 or 12.
OrderTable::OrderTable(const Options &options, QWidget *page)
    : QObject(page)
    , m_options(options)
    , m_page(page)
    , m_columnCount(options.customerColumn ? 12 : 11)
{
    m_table = new QTableWidget(page);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    setUpTable();
    buildRowMenu();
}

void OrderTable::setUpTable()
{
    QTableWidget *table = m_table;
    table->setColumnCount(m_columnCount);
    // Editing a cell changes only what it shows; the same double click opens
    // the order.
    table->setEditTriggers(QAbstractItemView::DoubleClicked);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setWeight(75);
    table->horizontalHeader()->setFont(headerFont);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(true);
    // A view does not take ownership of a column delegate; the table as its parent is what deletes
    // it.
    auto *progressDelegate = new ProgressDelegate(table);
    // Fixed rows must not be resized later, so fill leaves out resizeRowsToContents under this
    // same option.
    if (m_options.fixedRowHeight) {
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(kFixedRowHeight);
        progressDelegate->setBarHeight(kBarHeight);
    } else {
        table->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
    }
    table->setItemDelegateForColumn(progressColumn(), progressDelegate);
    table->setWordWrap(true);
    table->setAlternatingRowColors(true);

    QStringList headers { QStringLiteral("款式"), QStringLiteral("床次"), QStringLiteral("编号"),
        QStringLiteral("成品"), QStringLiteral("实裁"), QStringLiteral("需裁"), QStringLiteral("比例") };
    if (m_options.customerColumn)
        headers << QStringLiteral("客户");
    // Taken before the creator's header is appended, so the size is its index: 7 without the
    // customer column, 8 with it.
    const int creatorColumn = headers.size();
    headers << QStringLiteral("创建人") << QStringLiteral("日期") << QStringLiteral("锁定状态")
            << QStringLiteral("进度");

    QHeaderView *header = table->horizontalHeader();
    // Every column is first set to stretch and the narrow ones are then fixed. In the other order
    // this loop would undo the fixed widths.
    for (int c = 0; c < m_columnCount; ++c)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    for (int c : { 1, 3, 4, 5, creatorColumn }) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        table->setColumnWidth(c, 80);
    }
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    table->setColumnWidth(2, 120);
    table->setHorizontalHeaderLabels(headers);

    connect(table, &QTableWidget::customContextMenuRequested, this, &OrderTable::tableContextMenuRequested);
    connect(table, &QTableWidget::doubleClicked, this, &OrderTable::tableEditRow);
    // Tooltip events can reach the table or its viewport, so eventFilter listens to both.
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
}

void OrderTable::buildRowMenu()
{
    // The lock submenu exists for every user, so its actions always do.
    auto *lockMenu = new QMenu(QStringLiteral("订单锁状态"), m_page);
    // The four toggles are kept as members because their texts change with the row. The lock-all
    // and unlock-all entries keep one wording, since they act the same whatever the row shows.
    lockAllAction = lockMenu->addAction(QStringLiteral("锁定全部"));
    lockMenu->addSeparator();
    lockOrderAction = lockMenu->addAction(QStringLiteral("锁定订单"));
    lockCuttingAction = lockMenu->addAction(QStringLiteral("锁定裁床"));
    lockRegisterAction = lockMenu->addAction(QStringLiteral("锁定登记"));
    stopRegisterAction = lockMenu->addAction(QStringLiteral("暂停登记"));
    lockMenu->addSeparator();
    unlockAllAction = lockMenu->addAction(QStringLiteral("解锁全部"));
    connect(lockAllAction, &QAction::triggered, this, &OrderTable::lockAll);
    connect(lockOrderAction, &QAction::triggered, this, &OrderTable::toggleLockOrder);
    connect(lockCuttingAction, &QAction::triggered, this, &OrderTable::toggleLockCutting);
    connect(lockRegisterAction, &QAction::triggered, this, &OrderTable::toggleLockRegister);
    connect(stopRegisterAction, &QAction::triggered, this, &OrderTable::toggleStopRegister);
    connect(unlockAllAction, &QAction::triggered, this, &OrderTable::unlockAll);

    // The callback is looked up when the entry is clicked, and an empty one makes the entry do
    // nothing.
    rowMenu.addAction(m_options.firstEntry, this, [this] {
        if (m_options.onFirstEntry)
            m_options.onFirstEntry();
    });
    // Decided once, while the constructor builds the menu. A permission that changes later does
    // not alter the entries of this table.
    if (canEditOrders()) {
        rowMenu.addSeparator();
        rowMenu.addAction(QStringLiteral("进度仪表盘"), this, &OrderTable::dashboardRow);
        rowMenu.addAction(QStringLiteral("编辑订单"), this, &OrderTable::tableEditRow);
        rowMenu.addAction(QStringLiteral("工序管理"), this, &OrderTable::showZgyManager);
        rowMenu.addAction(QStringLiteral("登记和统计"), this, &OrderTable::showProgress);
        rowMenu.addAction(QStringLiteral("裁床管理"), this, &OrderTable::tableCutRow);
        rowMenu.addAction(QStringLiteral("复制订单"), this, &OrderTable::additionAdd);
        // Labels are printed from the cutting window: both entries open it.
        if (m_options.printAfterCopy)
            rowMenu.addAction(QStringLiteral("打印菲票"), this, &OrderTable::tableCutRow);
        rowMenu.addAction(QStringLiteral("设置为完成"), this, &OrderTable::setOrderComplete);
        rowMenu.addAction(QStringLiteral("刷新进度"), this, &OrderTable::refreshOrderProgress);
        // The other half of the printAfterCopy choice: the label entry is added once, either after
        // copying or here after the progress refresh.
        if (!m_options.printAfterCopy)
            rowMenu.addAction(QStringLiteral("打印菲票"), this, &OrderTable::tableCutRow);
        rowMenu.addAction(m_options.deleteEntry, this, [this] {
            if (m_options.onDelete)
                m_options.onDelete();
        });
        rowMenu.addSeparator();
        rowMenu.addMenu(lockMenu);
    } else {
        // Copying creates a new order, so the right to create is enough for it, even without the
        // right to edit.
        if (UserStore::current().permissions().canCreateOrder)
            rowMenu.addAction(QStringLiteral("复制订单"), this, &OrderTable::additionAdd);
        rowMenu.addAction(QStringLiteral("裁床管理"), this, &OrderTable::tableCutRow);
        rowMenu.addAction(QStringLiteral("打印菲票"), this, &OrderTable::tableCutRow);
    }
    rowMenu.addSeparator();
    // The action exists only under this option, which is why updateFavoriteMenuText tests the
    // pointer first.
    if (m_options.favorites) {
        favoriteAction = rowMenu.addAction(QStringLiteral("添加到收藏"), this, &OrderTable::toggleFavoriteOrder);
        rowMenu.addSeparator();
    }
    auto *qrMenu = new QMenu(QStringLiteral("订单二维码"), m_page);
    qrMenu->addAction(QStringLiteral("复制订单码"), this, &OrderTable::tableCopyQrcode);
    qrMenu->addAction(QStringLiteral("订单二维码"), this, &OrderTable::tableShowQrcode);
    qrMenu->addAction(QStringLiteral("扎号二维码"), this, &OrderTable::tablePrintQrcode);
    qrMenu->addAction(QStringLiteral("去购买耗材"), this, &OrderTable::tableSaleQrcode);
    rowMenu.addMenu(qrMenu);
}

// Replaces the whole content. The updates switched off at the start must be switched on again at
// the end, so an early return in between would leave the table frozen.
void OrderTable::fill(const QJsonArray &orders)
{
    QTableWidget *table = m_table;
    // One fill, one repaint: the rows, the row numbers and the table's
    // enabled state all change while updates are off; sorting, should it
    // ever be switched on, would otherwise move each row as it is set.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    table->setUpdatesEnabled(false);
    // Also sets m_showingOrders, on which the branch below depends.
    fillRows(orders);
    if (m_showingOrders) {
        if (!m_options.fixedRowHeight)
            table->resizeRowsToContents();
        // Takes back what showEmptyRow did when an earlier fill had no orders: it disabled the
        // table and hid the row numbers.
        table->setEnabled(true);
        table->verticalHeader()->setVisible(true);
    } else {
        showEmptyRow();
    }
    table->setSortingEnabled(sorting);
    // Lays the rows out while updates are still off, so the first repaint already shows their
    // final places.
    table->doItemsLayout();
    table->setUpdatesEnabled(true);
}

void OrderTable::fillRows(const QJsonArray &orders)
{
    static const QColor complete(0x00, 0xA8, 0x70);
    const int lockCol = lockColumn();
    const int progressCol = progressColumn();
    // The customer column moves those behind it by one: the creator goes from 7 to 8 and the date
    // from 8 to 9.
    const int shift = m_options.customerColumn ? 1 : 0;

    QTableWidget *table = m_table;
    // A message row left by showEmptyRow spans all columns; the first order must not inherit that
    // span.
    table->clearSpans();
    // Going down to 0 deletes the old cells with their hidden data, so every row starts empty.
    // Both row count changes come before the signals are blocked, because the view has to hear of
    // the new rows.
    table->setRowCount(0);
    table->setRowCount(orders.size());
    // Each cell gets its text, colours and tooltip before it joins the table,
    // and the cells join without a signal each: the view hears of them once,
    // below. (itemChanged/cellChanged are for edits, not for a fill.)
    QAbstractItemModel *model = table->model();
    // Keeps the earlier state, so that the end of the loop restores it instead of simply
    // unblocking.
    const bool modelSignalsBlocked = model->blockSignals(true);
    for (int row = 0; row < orders.size(); ++row) {
        const QJsonObject obj = orders.at(row).toObject();
        const OrderRecord order = OrderRecord::fromJsonFields(obj);

        auto *styleCell = textItem(order.style, false);
        auto *batchCell = textItem(order.batch, true);
        auto *numberCell = textItem(order.id, false);
        // The order's id, apart from the visible number. rowOfOrder and the favourite functions
        // find the order by it, so an edited cell text does not mislead them.
        numberCell->setData(Qt::UserRole, order._id);
        // The three quantities are shown from the raw JSON value, while the colours below are
        // computed from the parsed record.
        auto *finishedCell = textItem(orderCountText(obj.value(QLatin1String("lastzgynum"))), true);
        auto *actualCell = textItem(orderCountText(obj.value(QLatin1String("actualnum"))), true);
        auto *neededCell = textItem(orderCountText(obj.value(QLatin1String("num"))), true);
        auto *dateCell = textItem(order.time, false);
        auto *lockCell = textItem(order.lockText(), false);
        // The flags that toggling and the menu texts read later; the lock text beside them is for
        // display only.
        OrderRowActions::setLockFlags(lockCell, order);
        applyLockCellStyle(lockCell, order.anyLock());
        // Comes after the three cells have their texts, since the tooltips quote them. The needed
        // quantity only serves as a divisor, and its own cell gets no colour.
        applyProgressColours(
            finishedCell, actualCell, clampToInt(order.lastzgynum), clampToInt(order.actualnum), clampToInt(order.num));
        // The states borrow existing columns: processes on the style, printing on the batch,
        // prices on the number and settlement on the date.
        applyOrderRowStatus(styleCell, batchCell, numberCell, dateCell, orderRowStatusOf(obj));

        table->setItem(row, 0, styleCell);
        table->setItem(row, 1, batchCell);
        table->setItem(row, 2, numberCell);
        table->setItem(row, 3, finishedCell);
        table->setItem(row, 4, actualCell);
        table->setItem(row, 5, neededCell);
        table->setItem(row, 6, textItem(order.content, false));
        if (m_options.customerColumn)
            table->setItem(row, 7, textItem(order.customer, false));
        table->setItem(row, 7 + shift, textItem(order.work, false));
        table->setItem(row, 8 + shift, dateCell);
        table->setItem(row, lockCol, lockCell);
        // The bar is drawn by the column's delegate from the value and
        // colour; without text the cell has no tooltip.
        table->setItem(row, progressCol,
            ProgressDelegate::makeItem(order.progress, order.progress == 100 ? complete : m_options.runningProgress));
    }
    model->blockSignals(modelSignalsBlocked);
    // Makes up for the blocked signals with one range over all cells: three orders and 12 columns
    // report (0, 0) to (2, 11). An empty list has no valid last index and is skipped.
    if (!orders.isEmpty())
        emit model->dataChanged(model->index(0, 0), model->index(orders.size() - 1, m_columnCount - 1));
    // Set before numberRows is called, and the page numbers rows only when they are orders.
    m_showingOrders = !orders.isEmpty();
    if (m_showingOrders && m_options.numberRows)
        m_options.numberRows();
}

// Shows the message as a single cell across the table. It clears m_showingOrders itself, so it
// does not depend on a fill having run before.
void OrderTable::showEmptyRow()
{
    QTableWidget *table = m_table;
    m_showingOrders = false;
    table->clearSpans();
    // Passing through 0 removes the cells of all earlier orders, including those of a first row
    // that would otherwise be kept.
    table->setRowCount(0);
    table->setRowCount(1);
    table->setSpan(0, 0, 1, m_columnCount);
    auto *item = new QTableWidgetItem(m_options.emptyText);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(QFont(QStringLiteral("Arial"), 12));
    table->setItem(0, 0, item);
    // A disabled table takes no double click on the message. fill enables it again as soon as
    // there are orders.
    table->setEnabled(false);
    table->verticalHeader()->setVisible(false);
}

// Looks the order up by its stored id and gives -1 when no row has it. Row numbers kept from
// before a reload cannot be trusted to mean the same order.
int OrderTable::rowOfOrder(const QString &orderId) const
{
    for (int r = 0; r < m_table->rowCount(); ++r) {
        // May be null: the message row has a cell in column 0 only.
        const QTableWidgetItem *cell = m_table->item(r, 2);
        if (cell && cell->data(Qt::UserRole).toString() == orderId)
            return r;
    }
    return -1;
}

void OrderTable::reload()
{
    if (m_options.reload)
        m_options.reload();
}

// Kept apart from reload: this one follows the work in a window opened from the row, the other a
// request sent from the menu.
void OrderTable::reloadAfterWindow()
{
    if (m_options.reloadAfterWindow)
        m_options.reloadAfterWindow();
}

void OrderTable::tableContextMenuRequested(const QPoint &pos)
{
    // The position is in viewport coordinates, as rowAt expects. Below the last row it gives -1,
    // and no menu opens.
    const int row = m_table->rowAt(pos.y());
    if (!m_showingOrders || row < 0)
        return;
    // One menu serves all rows, so its changing texts are set for the clicked row each time before
    // it is shown.
    updateLockMenuText(row);
    updateFavoriteMenuText(row);
    rowMenu.exec(m_table->viewport()->mapToGlobal(pos));
}

void OrderTable::updateLockMenuText(int row)
{
    // The flags the list loaded, not the cell's text.
    OrderRowActions::setLockMenuTexts({ lockOrderAction, lockCuttingAction, lockRegisterAction, stopRegisterAction },
        OrderRowActions::rowLockFlags(m_table, row, lockColumn()));
}

void OrderTable::updateFavoriteMenuText(int row)
{
    const QTableWidgetItem *cell = m_table->item(row, 2);
    if (!favoriteAction || !cell)
        return;
    favoriteAction->setText(UserStore::current().isFavoriteOrder(cell->data(Qt::UserRole).toString())
            ? QStringLiteral("取消收藏")
            : QStringLiteral("添加到收藏"));
}

void OrderTable::toggleFavoriteOrder()
{
    const int row = m_table->currentRow();
    const QTableWidgetItem *cell = row < 0 ? nullptr : m_table->item(row, 2);
    // The id is read now and captured by the callback, because the current row may be another one
    // when the answer comes. Without a row or an id nothing is sent.
    const QString orderId = cell ? cell->data(Qt::UserRole).toString() : QString();
    if (orderId.isEmpty())
        return;
    // The note and the entry follow what the service accepted; a refused
    // change has already been put back when this answer comes, and after an
    // unknown outcome the list is the one read again. A reason is longer
    // than a toast holds: it goes into a box, after the list is shown.
    UserLists::toggleFavoriteOrder(
        orderId, m_page, [this, orderId](const QString &result, UserLists::Upload outcome, const QString &reason) {
            // True when the order may have left the favourites: an accepted change with a result
            // other than "added", or an unknown outcome. An unsaved change never counts.
            const bool changed = outcome == UserLists::Upload::Unknown
                || (outcome == UserLists::Upload::Accepted && result != QLatin1String("added"));
            // favoriteRemoved is asked only after such a change. If it returns true, the entry's
            // text is left alone here; if it is absent or returns false, the text is brought up to
            // date.
            if (!changed || !m_options.favoriteRemoved || !m_options.favoriteRemoved()) {
                // The row may have moved since: find the order again.
                const int r = rowOfOrder(orderId);
                // The order may have left the list by now, in which case there is no entry to
                // update.
                if (r >= 0)
                    updateFavoriteMenuText(r);
            }
            // The two failures are tested before result, since "added" names the change that was
            // asked for and does not show that it was saved.
            if (outcome == UserLists::Upload::NotSaved)
                MessageBoxStyle::information(
                    m_page, QStringLiteral("温馨提示"), QStringLiteral("收藏未保存：") + reason);
            else if (outcome == UserLists::Upload::Unknown)
                MessageBoxStyle::information(
                    m_page, Service::unknownOutcomeTitle(), QStringLiteral("收藏结果未知：") + reason);
            else if (result == QLatin1String("added"))
                showToast(m_page, QStringLiteral("已添加到收藏"), 500);
            else
                showToast(m_page, QStringLiteral("已取消收藏"), 500);
        });
}

void OrderTable::tableEditRow()
{
    // The editor only for those whom the menu offers "编辑订单"; the others
    // have no read-only view of the order here.
    if (!canEditOrders())
        return;
    OrderRowRef row;
    if (currentOrderRow(m_table, &row))
        openOrderEditor(row, QStringLiteral("edit"));
}

// Makes no check of its own for the right to create; the menu offers the entry only to those who
// may edit or create orders.
void OrderTable::additionAdd()
{
    OrderRowRef row;
    if (currentOrderRow(m_table, &row))
        openOrderEditor(row, QStringLiteral("add"));
}

void OrderTable::dashboardRow()
{
    OrderRowRef row;
    if (currentOrderRow(m_table, &row))
        openDashboard(row, m_page);
}

void OrderTable::showZgyManager()
{
    OrderRowRef row;
    if (currentOrderRow(m_table, &row))
        openProcessEditor(row, m_page);
}

void OrderTable::showProgress()
{
    OrderRowRef row;
    // The row's figures as the service holds them after the window's work.
    if (currentOrderRow(m_table, &row) && openProgress(row, m_page))
        reloadAfterWindow();
}

void OrderTable::tableCutRow()
{
    OrderRowRef row;
    // The && opens the window only for a readable row, and the list is read again only if
    // openCutting returns true.
    if (currentOrderRow(m_table, &row) && openCutting(row, m_page))
        reloadAfterWindow();
}

void OrderTable::tablePrintQrcode()
{
    OrderRowRef row;
    // Here the reload is handed over as a callback, where the progress and cutting windows report
    // back through their return value.
    if (currentOrderRow(m_table, &row))
        openLabelPrinting(row, m_page, [this] { reloadAfterWindow(); });
}

// Chooses the wording for one flag and leaves asking, inverting and sending to
// OrderRowActions::toggleLock. The order and cutting texts are the same for every table; the two
// register texts come from the options.
void OrderTable::toggle(OrderRowActions::LockFlag flag)
{
    using namespace OrderRowActions;
    ToggleTexts texts;
    switch (flag) {
    case LockOrder:
        texts = { QStringLiteral("锁定订单"), QStringLiteral("锁定订单后，订单无法被删除或修改，仅超级管理员可以解锁"),
            QStringLiteral("解锁订单"), QStringLiteral("解锁订单后，订单可以被编辑或删除"),
            QStringLiteral("订单锁定状态已更新") };
        break;
    case LockCutting:
        texts = { QStringLiteral("锁定裁床"),
            QStringLiteral("锁定裁床后，订单裁床无法被删除、修改和增加，仅可以增加损耗，超级管理员可以解锁"),
            QStringLiteral("解锁裁床"), QStringLiteral("解锁裁床后，订单裁床数据可以被编辑或删除"),
            QStringLiteral("裁床锁定状态已更新") };
        break;
    case LockRegister:
        texts = m_options.lockRegisterTexts;
        break;
    case StopRegister:
        texts = m_options.stopRegisterTexts;
        break;
    }
    // The lambda goes through reload(), which copes with an options callback that was not set.
    OrderRowActions::toggleLock(m_page, m_table, lockColumn(), flag, texts, [this] { reload(); });
}

void OrderTable::toggleLockOrder()
{
    toggle(OrderRowActions::LockOrder);
}

void OrderTable::toggleLockCutting()
{
    toggle(OrderRowActions::LockCutting);
}

void OrderTable::toggleLockRegister()
{
    toggle(OrderRowActions::LockRegister);
}

void OrderTable::toggleStopRegister()
{
    toggle(OrderRowActions::StopRegister);
}

void OrderTable::lockAll()
{
    // true locks and false unlocks; the flags of the row play no part, so repeating the action
    // sends the same values.
    OrderRowActions::setAllLocks(m_page, m_table, true, [this] { reload(); });
}

void OrderTable::unlockAll()
{
    OrderRowActions::setAllLocks(m_page, m_table, false, [this] { reload(); });
}

void OrderTable::setOrderComplete()
{
    OrderRowActions::setCompleted(m_page, m_table, [this] { reload(); });
}

void OrderTable::refreshOrderProgress()
{
    OrderRowActions::refreshProgress(m_page, m_table, [this] { reload(); });
}

void OrderTable::tableCopyQrcode()
{
    OrderRowActions::copyOrderQr(m_page, m_table);
}

void OrderTable::tableShowQrcode()
{
    OrderRowActions::showOrderQr(m_page, m_table);
}

void OrderTable::tableSaleQrcode()
{
    OrderRowActions::showConsumablesDialog();
}

bool OrderTable::eventFilter(QObject *watched, QEvent *event)
{
    // A cell's tooltip, or its text when it has none (long ratios and names
    // are cut in the cell).
    if (event->type() == QEvent::ToolTip && (watched == m_table || watched == m_table->viewport())) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Mapped from the global position because the event may come from the table itself, whose
        // own coordinates include the headers, while itemAt expects those of the viewport.
        const QPoint viewportPos = m_table->viewport()->mapFromGlobal(help->globalPos());
        if (const QTableWidgetItem *item = m_table->itemAt(viewportPos)) {
            QString text = item->toolTip();
            if (text.isEmpty())
                text = item->text();
            if (!text.isEmpty())
                QToolTip::showText(help->globalPos(), text, m_table);
        }
        // Consumed even where no cell or text was found, so the view's own tooltip handling does
        // not run as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
