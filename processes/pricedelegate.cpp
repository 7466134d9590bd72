/*
 * Edits table cells as prices in a line edit and turns Tab, Enter and the up and down arrows into
 * moves along the same column. The view fills the editor from the cell's display text and, on
 * commit, has the figure read back and written only if it differs. A move key commits and closes
 * the editor first, then opens the neighbouring row's cell from the event loop.
 */
#include "pricedelegate.h"

#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

namespace {
// 0 to 9999999, six decimals.
constexpr Money::Rule kCellRule { 9999999000000, 6 };
} // namespace

PriceDelegate::PriceDelegate(QTableWidget *table, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_table(table)
{
}

PriceDelegate::~PriceDelegate() = default;

bool PriceDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || event->type() != QEvent::KeyPress || !m_table)
        return QStyledItemDelegate::eventFilter(object, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    int step = 0;
    if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
        step = 1;
    else if (key == Qt::Key_Up || key == Qt::Key_Backtab)
        step = -1;
    if (step == 0)
        return QStyledItemDelegate::eventFilter(object, event);

    // Taken before the commit, whose model change may run handlers that move the current cell.
    const int row = m_table->currentRow();
    const int column = m_table->currentColumn();
    emit commitData(editor);
    // NoHint keeps the view from opening another cell itself; the step below picks the target.
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    // With 5 rows, Enter in row 4 gives 5, which is out of range: the price is committed and no
    // editor opens.
    const int target = row + step;
    if (row >= 0 && target >= 0 && target < m_table->rowCount()) {
        m_table->setCurrentCell(target, column);
        if (QTableWidgetItem *item = m_table->item(target, column))
            m_table->scrollToItem(item);
        QPointer<QTableWidget> table = m_table;
        // Deferred until the closing editor has been dealt with. By then the table may be gone or
        // have fewer rows, so both are checked again.
        QTimer::singleShot(0, this, [table, target, column] {
            if (!table || target >= table->rowCount())
                return;
            if (QTableWidgetItem *item = table->item(target, column))
                table->editItem(item);
        });
    }
    // Consumed even at the first or last row, so the base class does not handle the key a second
    // time.
    return true;
}

QWidget *PriceDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("priceEditor"));
    editor->setFrame(false);
    editor->setAlignment(Qt::AlignCenter);
    MoneyValidator::install(editor, kCellRule);
    return editor;
}

void PriceDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit)
        return;
    edit->setText(index.data(Qt::DisplayRole).toString());
    edit->selectAll();
}

void PriceDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit)
        return;
    const QString current = index.data(Qt::DisplayRole).toString();
    const QString text = edit->text().trimmed();
    if (text == current)
        return;
    // The figure read goes in ("12." as "12"); a lone point changes nothing.
    const QString figure = text.isEmpty() ? QString() : MoneyValidator::figureText(text, kCellRule);
    // An emptied field passes this test and clears the cell.
    if (figure.isEmpty() && !text.isEmpty()) {
        if (m_table)
            showFieldHint(
                m_table->viewport(), QStringLiteral("不是完整的数字，单价未修改"), m_table->visualRect(index));
        return;
    }
    // "12." over "12" ends here without a model change.
    if (figure != current)
        model->setData(index, figure, Qt::EditRole);
}

void PriceDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
