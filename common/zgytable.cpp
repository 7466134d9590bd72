/*
 * Shows a page of registrations, or one disabled row with a message, and answers which rows are
 * ticked, selected or to be deleted. A fill turns JSON objects into cells and hides the ids in the
 * user data of the date and order cells, so they travel with their row when it is sorted.
 * m_showingRows tells real rows from the message row, and most of the queries check it first. Row
 * numbers handed out hold only until the next sort or fill.
 */
#include "zgytable.h"

#include "records/zgyrecord.h"

#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/wholefigures.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QToolTip>

namespace {
constexpr int kRowHeight = 30;

// Dates, numbers and figures: never cut short.
const QList<int> kWholeColumns { ZgyColumn::Date, ZgyColumn::Order, ZgyColumn::Bundle, ZgyColumn::Price, ZgyColumn::Num,
    ZgyColumn::Duration, ZgyColumn::Wage, ZgyColumn::Amount, ZgyColumn::Settled };
} // namespace

ZgyTable::ZgyTable(const Options &options, QWidget *parent)
    : QTableWidget(parent)
    , m_options(options)
{
    setColumnCount(kZgyColumnCount);
    setHorizontalHeaderLabels(zgyColumnHeaders());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = horizontalHeader();
    QFont headerFont = header->font();
    headerFont.setWeight(QFont::Bold);
    header->setFont(headerFont);
    header->setHighlightSections(false);
    if (options.sortIndicatorShown)
        header->setSortIndicatorShown(true);
    // Zero or less leaves the header's own default width.
    if (options.defaultColumnWidth > 0)
        header->setDefaultSectionSize(options.defaultColumnWidth);
    // The call without a column sets the mode of the whole header, so it must come before the one
    // for the tick column or it would overwrite it.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(ZgyColumn::Tick, QHeaderView::ResizeToContents);
    // No sort column until the user clicks a header: rows keep the reply's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    verticalHeader()->setVisible(false);
    // A fixed row height keeps a fill one layout pass however many rows come;
    // the full text of a long cell is in its tool tip.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setWordWrap(false);
    setAlternatingRowColors(true);
    applyColumnVisibility();
    keepColumnsWhole(this, kWholeColumns);
}

void ZgyTable::applyColumnVisibility()
{
    applyZgyColumnVisibility(this);
}

// Replaces the whole content, so earlier ticks and selections are lost. firstNumber is the number
// shown in the top row: with 21 and three rows the tick column reads 21, 22, 23.
void ZgyTable::fillRegistrations(const QJsonArray &rows, qint64 firstNumber, const QString &emptyText)
{
    setUpdatesEnabled(false);
    // With sorting on, setItem could move the row being filled, and the remaining cells would land
    // in another row.
    setSortingEnabled(false);
    // A message shown before has row 0 spanning the full width; the span must go before real cells
    // are placed.
    clearSpans();
    setRowCount(0);
    // Counts only the objects, so that skipped values leave no blank rows: an array of object,
    // number, object gives two rows. The rows must exist before setItem can fill them.
    int count = 0;
    for (const QJsonValue &v : rows)
        count += v.isObject() ? 1 : 0;
    setRowCount(count);
    int r = 0;
    for (const QJsonValue &v : rows) {
        if (!v.isObject())
            continue;
        const QJsonObject obj = v.toObject();
        const ZgyRecord rec = ZgyRecord::fromJson(obj);
        auto put = [&](int c, QTableWidgetItem *item) {
            if (m_options.centredCells)
                item->setTextAlignment(Qt::AlignCenter);
            setItem(r, c, item);
        };
        auto plain = [&](int c, const QString &text) { put(c, new QTableWidgetItem(text)); };
        auto numeric = [&](int c, const QString &text) { put(c, new NumericTableWidgetItem(text)); };
        auto *date = new QTableWidgetItem(rec.date);
        // The id read back by registrationId(), and through it by deletion.
        date->setData(Qt::UserRole, rec._id);
        put(ZgyColumn::Date, date);
        plain(ZgyColumn::Style, rec.style);
        auto *order = new QTableWidgetItem(rec.orderid);
        // Without this option orderId() returns an empty string for the rows.
        if (m_options.orderIdInOrderColumn)
            order->setData(Qt::UserRole, rec.mainid);
        put(ZgyColumn::Order, order);
        plain(ZgyColumn::Batch, rec.batch);
        plain(ZgyColumn::Measure, rec.measure);
        plain(ZgyColumn::Worker, rec.work);
        plain(ZgyColumn::Category, rec.gyname);
        plain(ZgyColumn::Process, rec.zgyname);
        numeric(ZgyColumn::Bundle, rec.bundle);
        plain(ZgyColumn::Size, rec.size);
        numeric(ZgyColumn::Colour, rec.colour);
        numeric(ZgyColumn::Price, rec.price);
        numeric(ZgyColumn::Num, rec.num);
        numeric(ZgyColumn::Duration, rec.duration);
        numeric(ZgyColumn::Wage, rec.wage);
        // Takes the raw JSON object, unlike its neighbours, which take fields of the parsed
        // record.
        numeric(ZgyColumn::Amount, zgyAmountCellText(obj));
        numeric(ZgyColumn::Remark, rec.desc);
        auto *settled = new NumericTableWidgetItem(rec.settledText());
        if (rec.settled)
            settled->setBackground(QColor(200, 200, 200));
        put(ZgyColumn::Settled, settled);
        auto *tick = new NumericTableWidgetItem;
        tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        // Set directly rather than through put(), so the centring option does not reach the tick
        // cell. Its text stays empty until the rows are numbered below.
        setItem(r, ZgyColumn::Tick, tick);
        ++r;
    }
    // A sort the user chose applies to the new page; the row numbers then
    // count down the rows as shown.
    QHeaderView *header = horizontalHeader();
    // The header still holds the user's sort column while sorting is off; it is -1 before the
    // first click. The tick column is left out because its numbers do not exist yet.
    const int sortColumn = header->sortIndicatorSection();
    if (sortColumn > ZgyColumn::Tick && sortColumn < kZgyColumnCount)
        sortItems(sortColumn, header->sortIndicatorOrder());
    // Numbering must follow the sort, or the numbers would be shuffled with the rows. The item
    // needs no null check, as the loop above gave every row one.
    for (int k = 0; k < count; ++k)
        item(k, ZgyColumn::Tick)->setText(QString::number(firstNumber + k));
    m_showingRows = count > 0;
    if (m_showingRows) {
        // Undoes the disabling done by showPlaceholder().
        setEnabled(true);
        setSortingEnabled(true);
    } else {
        showPlaceholder(emptyText);
    }
    keepColumnsWhole(this, kWholeColumns);
    setUpdatesEnabled(true);
}

// Also ends a fill that found no objects. The table stays disabled until a fill brings rows.
void ZgyTable::showPlaceholder(const QString &text)
{
    m_showingRows = false;
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    clearSpans();
    // Going through zero rows drops the old items with their ids and ticks, so the new row starts
    // empty.
    setRowCount(0);
    setRowCount(1);
    setSpan(0, 0, 1, kZgyColumnCount);
    auto *placeholder = new QTableWidgetItem(text);
    placeholder->setTextAlignment(Qt::AlignCenter);
    placeholder->setFont(QFont(QStringLiteral("Arial"), 12));
    setItem(0, 0, placeholder);
    setEnabled(false);
    // Sorting a single placeholder row would do nothing; keep the user's choice.
    setSortingEnabled(sorting);
}

// Row positions in the order shown at the moment, top to bottom; empty while the message is shown.
QList<int> ZgyTable::tickedRows() const
{
    QList<int> rows;
    if (!m_showingRows)
        return rows;
    for (int r = 0; r < rowCount(); ++r) {
        const QTableWidgetItem *tick = item(r, ZgyColumn::Tick);
        if (tick && tick->checkState() == Qt::Checked)
            rows << r;
    }
    return rows;
}

// Empty for a row out of range, and for the message row, which has an item in column 0 only.
QString ZgyTable::registrationId(int row) const
{
    const QTableWidgetItem *date = item(row, ZgyColumn::Date);
    return date ? date->data(Qt::UserRole).toString() : QString();
}

// With several rows selected, the answer is the row of the first item in the selection list.
QString ZgyTable::selectedRegistrationId() const
{
    const QList<QTableWidgetItem *> selected = selectedItems();
    if (selected.isEmpty() || !m_showingRows)
        return QString();
    return registrationId(selected.first()->row());
}

QString ZgyTable::orderId(int row) const
{
    const QTableWidgetItem *order = m_showingRows ? item(row, ZgyColumn::Order) : nullptr;
    return order ? order->data(Qt::UserRole).toString() : QString();
}

// Asks the user and returns the ids to delete; the rows themselves stay in place. Ticked rows take
// precedence, and the current row counts only when nothing is ticked. An empty list means there is
// nothing to delete or the user declined.
QStringList ZgyTable::confirmedDeletion(QWidget *parent) const
{
    if (!m_showingRows)
        return {};
    const QString title = QStringLiteral("温馨提示");
    QStringList ids;
    const QList<int> ticked = tickedRows();
    if (!ticked.isEmpty()) {
        if (!MessageBoxStyle::question(
                parent, title, QStringLiteral("确定删除选中的登记吗？删除后无法恢复！"), QString(), 2))
            return {};
        for (int r : ticked)
            ids << registrationId(r);
    } else {
        const int row = currentRow();
        if (row < 0)
            return {};
        if (!MessageBoxStyle::question(
                parent, title, QStringLiteral("确定删除该行登记吗？删除后无法恢复！"), QString(), 2))
            return {};
        ids << registrationId(row);
    }
    // Rows without an id are dropped, so the list can be shorter than the number of ticked rows.
    ids.removeAll(QString());
    return ids;
}

// Sets the visible rows alike instead of flipping them one by one. Ticked, unticked, ticked
// becomes all ticked; calling it again clears them.
void ZgyTable::toggleAllTicks()
{
    if (!m_showingRows)
        return;
    setUpdatesEnabled(false);
    bool allTicked = true;
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem *tick = item(r, ZgyColumn::Tick);
        if (!tick)
            continue;
        if (isRowHidden(r)) {
            tick->setCheckState(Qt::Unchecked);
            continue;
        }
        if (tick->checkState() != Qt::Checked) {
            // One unticked visible row settles the outcome, so the search can stop.
            allTicked = false;
            break;
        }
    }
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem *tick = item(r, ZgyColumn::Tick);
        if (tick && !isRowHidden(r))
            tick->setCheckState(allTicked ? Qt::Unchecked : Qt::Checked);
    }
    setUpdatesEnabled(true);
}

bool ZgyTable::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The whole text of the cell under the pointer; nothing over an empty spot.
        auto *help = static_cast<QHelpEvent *>(event);
        const QTableWidgetItem *cell = itemAt(help->pos());
        if (cell && !cell->text().isEmpty())
            QToolTip::showText(help->globalPos(), cell->text(), this);
        else
            QToolTip::hideText();
        // Handled here even when nothing is shown, so the base class does not add a tool tip of
        // its own.
        return true;
    }
    return QTableWidget::viewportEvent(event);
}
