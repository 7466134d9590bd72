/*
 * Turns a host dialog's QTableWidget into an editable list of bundles and sends that list to the
 * service as one cutting. Rows come from fill(), appendRow() or the context menu, and the cell
 * texts are the only store: validate(), body() and the recounted totals read them back. A table
 * without bundles may hold one disabled, spanned placeholder row, which the counting and checking
 * code must not take for a bundle. Copied rows are shared by the tables of one kind, so they
 * outlive a dialog. submit() runs validate() first, then builds the body, and its reply callbacks
 * decide whether the dialog closes.
 */
#include "bundletable.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/presetlist.h"
#include "common/wholenumbervalidator.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>

// Bundle number and batch get a validator; sequence and quantity fall through to the plain editor,
// so a wrong quantity is caught as late as validate(). Size and colour do not get here, because a
// column delegate takes precedence over the table's own delegate.
QWidget *MyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == BundleTable::COL_BUNDLE) {
        auto *edit = new QLineEdit(parent);
        auto *v = new QDoubleValidator(0, 9999999, 3, edit);
        // The validator's default is scientific notation, which would let a text like 1e5 in as a
        // bundle number.
        v->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(v);
        return edit;
    }
    if (index.column() == BundleTable::COL_BATCH) {
        auto *edit = new QLineEdit(parent);
        edit->setValidator(new WholeNumberValidator(9999999, edit));
        return edit;
    }
    return QItemDelegate::createEditor(parent, option, index);
}

PresetComboDelegate::PresetComboDelegate(const QString &key, const QString &defaults, QObject *parent)
    : QItemDelegate(parent)
    , m_key(key)
    , m_defaults(defaults)
{
}

QStringList PresetComboDelegate::presets(const QString &key, const QString &defaults)
{
    return PresetList::read(key, defaults);
}

// The key and the defaults are kept instead of the list, so the presets are asked for again each
// time an editor opens.
QWidget *PresetComboDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(presets(m_key, m_defaults));
    return combo;
}

void PresetComboDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    const QString text = index.model()->data(index, Qt::EditRole).toString();
    // findText() matches exactly and with case by default. A cell holding "xl" is not found among
    // F, XS, S, M, L, XL, so "xl" becomes entry 0 and F moves to entry 1.
    int at = combo->findText(text);
    if (at < 0) {
        // Kept as the first choice: leaving the editor writes the cell back
        // unchanged unless another preset was picked.
        combo->insertItem(0, text);
        at = 0;
    }
    combo->setCurrentIndex(at);
}

void PresetComboDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    model->setData(index, combo->currentText(), Qt::EditRole);
}

// key() and defaults() are static, so they may be called here before the base class is
// constructed.
ComboBoxDelegateSize::ComboBoxDelegateSize(QObject *parent)
    : PresetComboDelegate(key(), defaults(), parent)
{
}

ComboBoxDelegateColour::ComboBoxDelegateColour(QObject *parent)
    : PresetComboDelegate(key(), defaults(), parent)
{
}

// The same colour as the #28B8A1 of the totals label: 0x28 is 40, 0xB8 is 184 and 0xA1 is 161.
QColor BundleTable::teal()
{
    return QColor(40, 184, 161);
}
QColor BundleTable::red()
{
    return QColor(255, 0, 0);
}

// One list per kind, created on first use and handed out by reference, so a copy made in one
// dialog can be pasted in a later dialog of the same kind. The kind is used as an array index:
// KindCount itself must not be passed.
QList<BundleTable::RowCopy> &BundleTable::copiedRows(Kind kind)
{
    static QList<RowCopy> rows[KindCount];
    return rows[kind];
}

// The table is the QObject parent, so this object goes when the table goes. The totals label is a
// child of the dialog but is put into no layout here; totalsLabel() hands it out. The label has to
// exist before cellChanged is connected, because updateTotals() writes to it without a null test.
BundleTable::BundleTable(QTableWidget *table, Kind kind, QDialog *dialog)
    : QObject(table)
    , m_table(table)
    , m_kind(kind)
    , m_dialog(dialog)
{
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    QHeaderView *h = m_table->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Stretch);
    h->setHighlightSections(false);
    QFont f = h->font();
    f.setWeight(75);
    h->setFont(f);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->setWordWrap(true);
    m_table->setAlternatingRowColors(true);
    m_table->setColumnCount(COL_COUNT);
    m_table->setHorizontalHeaderLabels({ QStringLiteral("扎号偏移"), QStringLiteral("套序"), QStringLiteral("尺码"),
        QStringLiteral("颜色"), QStringLiteral("床号批次"), QStringLiteral("数量") });
    // A view does not take ownership of its delegates, so the table is given as their parent to
    // have them deleted with it.
    m_table->setItemDelegate(new MyDelegate(m_table));
    m_table->setItemDelegateForColumn(COL_SIZE, new ComboBoxDelegateSize(m_table));
    m_table->setItemDelegateForColumn(COL_COLOUR, new ComboBoxDelegateColour(m_table));
    showPlaceholder(openingPlaceholder());

    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &BundleTable::tableContextMenuRequested);
    buildMenu();

    m_totals = new QLabel(QStringLiteral("总扎数：0    总数量：0"), dialog);
    m_totals->setStyleSheet(QStringLiteral("QLabel { color: #28B8A1; font-weight: bold; font-size: 14px; }"));
    // cellChanged comes for setItem(), for typed text and for check marks alike, and each one
    // recounts the whole table. Removing a row does not send it, which is why cutSelected() and
    // deleteSelected() call updateTotals() themselves.
    connect(m_table, &QTableWidget::cellChanged, this, [this] { updateTotals(); });
    if (offersFillDown())
        connect(m_table, &QTableWidget::currentCellChanged, this, &BundleTable::currentCellChanged);
}

void BundleTable::buildMenu()
{
    // A null slot leaves the action unconnected: the cancel entry just closes the menu.
    const auto add = [this](const QString &text, void (BundleTable::*slot)()) {
        QAction *a = m_menu.addAction(text);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("编辑"), &BundleTable::editHint);
    m_menu.addSeparator();
    add(QStringLiteral("插入空白行"), &BundleTable::insertBlankRow);
    add(QStringLiteral("复制多一行"), &BundleTable::copyInsertRow);
    add(QStringLiteral("上移↑"), &BundleTable::moveUp);
    add(QStringLiteral("下移↓"), &BundleTable::moveDown);
    add(QStringLiteral("重排扎序号"), &BundleTable::renumber);
    m_menu.addSeparator();
    add(QStringLiteral("复制/可多选"), &BundleTable::copySelected);
    add(QStringLiteral("剪切/可多选"), &BundleTable::cutSelected);
    add(QStringLiteral("粘贴/可多选"), &BundleTable::pasteCopied);
    m_menu.addSeparator();
    add(QStringLiteral("删除/可多选"), &BundleTable::deleteSelected);
    add(QStringLiteral("取消"), nullptr);
}

QList<QAction *> BundleTable::actions() const
{
    QList<QAction *> list;
    for (QAction *a : m_menu.actions()) {
        if (!a->isSeparator())
            list << a;
    }
    return list;
}

// No flag is kept; the state is read from the table. isEnabled() is also false while the dialog
// around the table is disabled, so the span is what tells a real single row (span 1) from the
// placeholder (span COL_COUNT).
bool BundleTable::showsPlaceholder() const
{
    return !m_table->isEnabled() && m_table->rowCount() == 1 && m_table->columnSpan(0, 0) == COL_COUNT;
}

// Going through zero rows drops the old items before the single new row is made. The table's
// signals are blocked, so the totals label keeps its old text until someone calls updateTotals(),
// as deleteSelected() does afterwards.
void BundleTable::showPlaceholder(const QString &text)
{
    QSignalBlocker block(m_table);
    m_table->clearSpans();
    m_table->setRowCount(0);
    m_table->setRowCount(1);
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(QFont(QStringLiteral("Arial"), 12));
    item->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(0, 0, item);
    m_table->setSpan(0, 0, 1, COL_COUNT);
    m_table->setEnabled(false);
}

// The check box appears because a check state is set; an item without one shows no box. The state
// starts as unchecked, so replacing a bundle cell through here clears its mark unless the caller
// sets it again.
QTableWidgetItem *BundleTable::bundleItem(const QString &text) const
{
    auto *item = new NumericTableWidgetItem(text);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// value() gives an empty string past the end of a short list, so every column gets an item and
// later code can set colours on the quantity cell without a null test.
void BundleTable::setRowTexts(int row, const QStringList &texts)
{
    m_table->setItem(row, COL_BUNDLE, bundleItem(texts.value(COL_BUNDLE)));
    for (int c = COL_SEQUENCE; c < COL_COUNT; ++c)
        m_table->setItem(row, c, new QTableWidgetItem(texts.value(c)));
}

void BundleTable::fill(const QVector<GeneratedBundle> &bundles)
{
    {
        QSignalBlocker block(m_table);
        m_table->clearSpans();
        m_table->setRowCount(0);
        m_table->setRowCount(bundles.size());
        // Each item is complete before the table takes it, and the model
        // stays quiet while the rows are filled: the views already know of
        // the new rows and lay out and repaint all of them below, so a
        // change signal per cell (thousands of them) would only repeat that.
        const QBrush teal(BundleTable::teal());
        const QBrush red(BundleTable::red());
        // The row count must be set before this line: with the model silent, the views would not
        // learn of rows added later. Both blockers end with this scope, before the layout below.
        QSignalBlocker quiet(m_table->model());
        for (int i = 0; i < bundles.size(); ++i) {
            const GeneratedBundle &b = bundles.at(i);
            m_table->setItem(i, COL_BUNDLE, bundleItem(QString::number(i + 1)));
            m_table->setItem(i, COL_SEQUENCE, new QTableWidgetItem(b.sequence));
            m_table->setItem(i, COL_SIZE, new QTableWidgetItem(b.size));
            m_table->setItem(i, COL_COLOUR, new QTableWidgetItem(b.colour));
            m_table->setItem(i, COL_BATCH, new QTableWidgetItem(b.batch));
            auto *num = new QTableWidgetItem(b.num);
            // A bundle that holds a remainder shows its quantity in red, a regular one in teal.
            num->setForeground(b.remainder ? red : teal);
            m_table->setItem(i, COL_NUM, num);
        }
    }
    m_table->setEnabled(true);
    // The new rows are laid out now rather than on the view's own timers,
    // so the filled table is painted once, not once before and once after
    // that layout. When the scroll bar comes or goes (the first fill after
    // the placeholder), the stretched columns follow the narrower viewport
    // here too: the scroll bar is shown at once, the header's resize
    // notices are held back (each would repaint the columns once more,
    // later) and the rows laid out again for the new widths.
    m_table->doItemsLayout();
    {
        QSignalBlocker quietHeader(m_table->horizontalHeader());
        // Delivers just the queued calls of the table; processEvents() would also let user input
        // in while the table is half laid out.
        QCoreApplication::sendPostedEvents(m_table, QEvent::MetaCall);
    }
    m_table->doItemsLayout();
    // The totals from the bundles themselves: the same texts the table now
    // shows, without reading thousands of cells back.
    qint64 quantity = 0;
    for (const GeneratedBundle &b : bundles) {
        // The same rule as in totalQuantity(), so the label does not jump when a later edit makes
        // the table recount itself. The label is set directly because the blocked signals
        // announced none of the new cells.
        const qint64 q = BundleGeneration::valueOf(b.num);
        if (q > 0)
            quantity += q;
    }
    showTotals(bundles.size(), quantity);
}

// The first append replaces the placeholder: its span goes too, or the new row's first cell would
// cover all columns. The totals need no call here, since each setItem() sends cellChanged. An
// invalid colour, the default, leaves the quantity in the table's normal text colour.
void BundleTable::appendRow(const QStringList &texts, const QColor &numColour)
{
    if (showsPlaceholder()) {
        QSignalBlocker block(m_table);
        m_table->clearSpans();
        m_table->setRowCount(0);
        m_table->setEnabled(true);
    }
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    setRowTexts(row, texts);
    if (numColour.isValid())
        m_table->item(row, COL_NUM)->setForeground(numColour);
}

QString BundleTable::text(int row, int column) const
{
    const QTableWidgetItem *item = m_table->item(row, column);
    return item ? item->text() : QString();
}

// The span test keeps the placeholder out, so checkedRows() cannot return it.
bool BundleTable::isChecked(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, COL_BUNDLE);
    return item && m_table->columnSpan(row, 0) == 1 && item->checkState() == Qt::Checked;
}

void BundleTable::setChecked(int row, bool checked)
{
    if (QTableWidgetItem *item = m_table->item(row, COL_BUNDLE))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int BundleTable::totalBundles() const
{
    return showsPlaceholder() ? 0 : m_table->rowCount();
}

// Quantities of 0 or less add nothing: rows of 20, 0 and 15 give 35, while totalBundles() still
// counts three rows.
qint64 BundleTable::totalQuantity() const
{
    if (showsPlaceholder())
        return 0;
    qint64 sum = 0;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const qint64 q = BundleGeneration::valueOf(text(r, COL_NUM));
        if (q > 0)
            sum += q;
    }
    return sum;
}

void BundleTable::updateTotals()
{
    showTotals(totalBundles(), totalQuantity());
}

void BundleTable::showTotals(int bundles, qint64 quantity)
{
    m_totals->setText(QStringLiteral("总扎数：%1    总数量：%2").arg(bundles).arg(quantity));
}

// Reduces a selection of cells to one whole row, the topmost one touched: cells in rows 3 to 5
// leave row 3. selectRow() also makes that row current and selects its bundle cell, which are what
// the actions based on currentRow() and firstSelectedBundleRow() look at. The behaviour is
// switched to rows just for this and then back, so that single cells can be selected again.
void BundleTable::selectEntireRowsForSelectedCells()
{
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QModelIndexList selected = m_table->selectionModel()->selectedIndexes();
    QSet<int> rows;
    for (const QModelIndex &i : selected)
        rows.insert(i.row());
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (rows.contains(r)) {
            m_table->selectRow(r);
            break; // contiguous selection: the first such row wins
        }
    }
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
}

// The selection is changed before the position is tested, so a right click below the last row
// still reduces it but opens no menu.
void BundleTable::tableContextMenuRequested(QPoint pos)
{
    selectEntireRowsForSelectedCells();
    if (m_table->rowAt(pos.y()) == -1)
        return;
    m_menu.popup(m_table->viewport()->mapToGlobal(pos));
}

void BundleTable::editHint()
{
    MessageBoxStyle::information(
        m_dialog, QStringLiteral("温馨提示"), QStringLiteral("直接双击某一格即可编辑该格内容"));
}

// The new row is numbered by its position: with the third row current (index 2) it goes to index 3
// and gets "4". The rows below keep their numbers until renumber() runs. Without a current row
// nothing happens.
void BundleTable::insertBlankRow()
{
    const int cur = m_table->currentRow();
    if (cur < 0)
        return;
    const QString seq = m_kind == BatchKind ? QString() : QStringLiteral("-");
    m_table->insertRow(cur + 1);
    setRowTexts(cur + 1, { QString::number(cur + 2), seq, QString(), QString(), QString(), QString() });
    updateTotals();
}

// Copies the texts, the bundle number included, but not the check mark. The copy's quantity is
// teal even when the source row shows a red remainder.
void BundleTable::copyInsertRow()
{
    const int cur = m_table->currentRow();
    if (cur < 0)
        return;
    QStringList texts;
    for (int c = 0; c < COL_COUNT; ++c)
        texts << text(cur, c);
    m_table->insertRow(cur + 1);
    setRowTexts(cur + 1, texts);
    m_table->item(cur + 1, COL_NUM)->setForeground(teal());
    updateTotals();
}

// A cell without an item keeps the CellCopy defaults: empty text, unchecked, no colour. The colour
// is taken as raw role data, so "no colour set" stays an invalid QVariant and setRow() can leave
// the new cell uncoloured too.
BundleTable::RowCopy BundleTable::copyRow(int row) const
{
    RowCopy copy(COL_COUNT);
    for (int c = 0; c < COL_COUNT; ++c) {
        if (const QTableWidgetItem *item = m_table->item(row, c)) {
            copy[c].text = item->text();
            copy[c].check = c == COL_BUNDLE ? item->checkState() : Qt::Unchecked;
            copy[c].foreground = item->data(Qt::ForegroundRole);
        }
    }
    return copy;
}

void BundleTable::setRow(int row, const RowCopy &copy)
{
    for (int c = 0; c < COL_COUNT; ++c) {
        QTableWidgetItem *item
            = c == COL_BUNDLE ? bundleItem(copy.value(c).text) : new QTableWidgetItem(copy.value(c).text);
        // bundleItem() starts unchecked, so the copied mark has to be set after it. Moved and
        // pasted rows keep their check marks this way.
        if (c == COL_BUNDLE)
            item->setCheckState(copy.value(c).check);
        if (copy.value(c).foreground.isValid())
            item->setData(Qt::ForegroundRole, copy.value(c).foreground);
        m_table->setItem(row, c, item);
    }
}

// The row is copied first because removeRow() deletes its items. The target index is the final one
// in both directions: for 2 to 3, the removal shifts old row 3 up to 2 and the insertion at 3
// lands below it. The current cell follows the row, so the same action can be repeated; qMax()
// covers a current column of -1.
void BundleTable::moveRow(int from, int to)
{
    const RowCopy copy = copyRow(from);
    m_table->removeRow(from);
    m_table->insertRow(to);
    setRow(to, copy);
    m_table->setCurrentCell(to, qMax(0, m_table->currentColumn()));
}

void BundleTable::moveUp()
{
    const int cur = m_table->currentRow();
    if (cur <= 0)
        return;
    moveRow(cur, cur - 1);
}

void BundleTable::moveDown()
{
    const int cur = m_table->currentRow();
    // The last row must stop here: moveRow() would take it out and then ask for an insertion past
    // the end, which the table refuses, and the bundle would be lost.
    if (cur < 0 || cur >= m_table->rowCount() - 1)
        return;
    moveRow(cur, cur + 1);
}

// Numbers the rows 1, 2, 3 and so on in their present order. The bundle cells are replaced by new
// ones, so typed numbers and check marks are gone afterwards.
void BundleTable::renumber()
{
    for (int r = 0; r < m_table->rowCount(); ++r)
        m_table->setItem(r, COL_BUNDLE, bundleItem(QString::number(r + 1)));
}

// The rows come in ascending order; cutSelected() and deleteSelected() rely on that when they
// remove from the end.
QList<int> BundleTable::checkedRows() const
{
    QList<int> rows;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (isChecked(r))
            rows << r;
    }
    return rows;
}

int BundleTable::firstSelectedBundleRow() const
{
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (const QTableWidgetItem *item = m_table->item(r, COL_BUNDLE)) {
            if (item->isSelected())
                return r;
        }
    }
    return -1;
}

// Check marks win over the current row. The old copy is dropped first, so with neither a mark nor
// a current row the list ends up empty and pasteCopied() does nothing.
void BundleTable::copySelected()
{
    QList<RowCopy> &copied = copiedRows(m_kind);
    copied.clear();
    QList<int> rows = checkedRows();
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows << m_table->currentRow();
    for (int r : rows)
        copied.append(copyRow(r));
}

void BundleTable::cutSelected()
{
    QList<RowCopy> &copied = copiedRows(m_kind);
    copied.clear();
    QList<int> rows = checkedRows();
    if (rows.isEmpty()) {
        const int r = firstSelectedBundleRow();
        if (r < 0) {
            MessageBoxStyle::information(m_dialog, QStringLiteral("温馨提示"), QStringLiteral("请先勾选要剪切的行"));
            return;
        }
        rows << r;
    }
    // Everything is copied before the first removal, while the row indexes still hold.
    for (int r : rows)
        copied.append(copyRow(r));
    // From the bottom up, because a removal shifts the rows below it: with rows 1 and 3, taking 1
    // first would turn 3 into 2 and the wrong row would go.
    for (int i = rows.size() - 1; i >= 0; --i)
        m_table->removeRow(rows.at(i));
    updateTotals();
}

// Inserts below the current row and keeps the copied order: with row 1 current, three copies land
// in rows 2, 3 and 4. The copied list is left as it is, so it can be pasted again.
void BundleTable::pasteCopied()
{
    const QList<RowCopy> &copied = copiedRows(m_kind);
    if (copied.isEmpty())
        return;
    int at = m_table->currentRow() + 1; // 0 when there is no current row
    for (const RowCopy &row : copied) {
        m_table->insertRow(at);
        setRow(at, row);
        ++at;
    }
    updateTotals();
}

void BundleTable::deleteSelected()
{
    const QList<int> rows = checkedRows();
    if (!rows.isEmpty()) {
        for (int i = rows.size() - 1; i >= 0; --i)
            m_table->removeRow(rows.at(i));
        // In the batch dialog the numbers close up after a deletion; in the other dialogs the
        // remaining rows keep theirs. The new cells are unchecked, which loses nothing, since the
        // checked rows have just gone.
        if (m_kind == BatchKind)
            renumber();
        if (m_table->rowCount() == 0)
            showPlaceholder(emptyPlaceholder());
        else
            m_table->setEnabled(true);
        updateTotals();
        return;
    }
    const int r = firstSelectedBundleRow();
    if (r < 0) {
        MessageBoxStyle::information(m_dialog, QStringLiteral("温馨提示"), QStringLiteral("请先勾选要删除的行"));
        return;
    }
    m_table->removeRow(r);
    updateTotals();
}

// Acts on exactly one step down inside the quantity column: moving from row 4 with "30" to row 5
// writes "30" into row 5. Steps up, jumps and moves from another column change nothing. The text
// is set on the existing item, so its colour stays and cellChanged updates the totals.
void BundleTable::currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn)
{
    if (currentColumn != COL_NUM || previousColumn != COL_NUM || currentRow != previousRow + 1 || previousRow < 0)
        return;
    QTableWidgetItem *to = m_table->item(currentRow, COL_NUM);
    if (to)
        to->setText(text(previousRow, COL_NUM));
}

// Each check runs over the whole table before the next begins. If row 2 lacks a size and row 5 a
// quantity, row 5 is reported first. Rows are named from 1, as the user counts them. Sequence,
// colour and batch may be empty.
QString BundleTable::validate() const
{
    if (m_table->rowCount() == 0 || !m_table->isEnabled() || showsPlaceholder())
        return QStringLiteral("无预览列表数据，请先点击生成预览，再确认添加");
    const int rows = m_table->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QString num = text(r, COL_NUM);
        if (num == quantityPlaceholder() || BundleGeneration::valueOf(num) < 1)
            return QStringLiteral("第%1行未输入有效数量，请输入数量").arg(r + 1);
    }
    for (int r = 0; r < rows; ++r) {
        if (text(r, COL_SIZE).isEmpty())
            return QStringLiteral("第%1行未输入尺码，请输入尺码").arg(r + 1);
    }
    // A bundle without a number would get a label code ending in "_".
    for (int r = 0; r < rows; ++r) {
        if (text(r, COL_BUNDLE).trimmed().isEmpty())
            return QStringLiteral("第%1行未输入扎号，请输入扎号").arg(r + 1);
    }
    return QString();
}

// Takes the rows as they are, so validate() has to pass first; a placeholder row would be turned
// into a bundle.
QJsonObject BundleTable::body(const QString &mainid, const QString &style, const QString &orderid, const QString &work,
    const QString &workid) const
{
    QJsonArray data;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        data.append(QJsonObject {
            { QStringLiteral("bundle"), text(r, COL_BUNDLE) },
            { QStringLiteral("sequence"), text(r, COL_SEQUENCE) },
            { QStringLiteral("size"), text(r, COL_SIZE) },
            { QStringLiteral("colour"), text(r, COL_COLOUR) },
            { QStringLiteral("batch"), text(r, COL_BATCH) },
            { QStringLiteral("num"), text(r, COL_NUM) },
            { QStringLiteral("mainid"), mainid },
            { QStringLiteral("style"), style },
            { QStringLiteral("orderid"), orderid },
            { QStringLiteral("work"), work },
            { QStringLiteral("workid"), workid },
        });
    }
    return QJsonObject { { QStringLiteral("data"), data }, { QStringLiteral("mainid"), mainid } };
}

void BundleTable::submit(const QString &mainid, const QString &style, const QString &orderid, QPushButton *button,
    QProcessIndicator *indicator, const QString &buttonText, const QString &successText)
{
    const QString error = validate();
    if (!error.isEmpty()) {
        MessageBoxStyle::information(m_dialog, QStringLiteral("温馨提示"), error);
        return;
    }
    const UserStore &user = UserStore::current();
    const QJsonObject payload = body(mainid, style, orderid, user.name, user.userId());
    qInfo().noquote() << "POST DATA:" << QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));

    if (button)
        button->setText(QStringLiteral("提交中..."));
    // The outcome may arrive after the dialog has gone. The callbacks therefore hold guarded
    // pointers and plain copies, and do not capture this object.
    QPointer<QPushButton> btn(button);
    QPointer<QDialog> dialog(m_dialog);
    const auto restore = [btn, buttonText] {
        if (btn)
            btn->setText(buttonText);
    };

    Service::Call call;
    call.path = QStringLiteral("/admin/addcutting");
    call.body = payload;
    call.window = m_dialog;
    call.indicator = indicator;
    call.control = button;
    call.logName = QStringLiteral("addCutting");
    // Read here so that every reply, one that is not JSON too, gives the
    // button its text back.
    call.onBody = [restore, dialog, successText](const QByteArray &bytes) {
        restore();
        QJsonObject reply;
        if (!Service::parseReply(bytes, &reply, QStringLiteral("addCutting"))) {
            if (dialog)
                MessageBoxStyle::information(dialog, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        // toInt() gives 0 for a missing status or one that is not a number, so such a reply counts
        // as a refusal. The dialog then stays open with its rows for another try.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            if (dialog)
                MessageBoxStyle::information(dialog, QStringLiteral("温馨提示"), Service::refusalText(reply));
            return;
        }
        if (!dialog)
            return;
        MessageBoxStyle::information(dialog, QStringLiteral("温馨提示"), successText);
        // Tested again in case the dialog went away while the message box was open.
        if (dialog)
            dialog->accept();
    };
    call.onFailed = [restore](const QString &) { restore(); };
    // The cutting may be stored: the dialog closes so that the cutting form
    // behind it shows what the service holds, instead of inviting a second
    // cutting.
    call.onUnknown = [restore, dialog] {
        restore();
        if (dialog)
            dialog->reject();
    };
    Service::send(call);
}
