/*
 * Lays out a table of quantities, colours as rows and sizes as columns, with totals at the right
 * and below and an optional factor row under them. The figures live in the line edits of the cells
 * and are read from there each time. A typed change goes to onLineEditChanged(), which may copy
 * the text to other cells, then to calculateTotals(), which ends by emitting totalsChanged(). Each
 * quantity edit carries its position in the properties "row" and "col", so code that removes or
 * moves cells has to renumber them.
 */
#include "quantitygrid.h"

#include "customheader.h"
#include "nonnavigablelineedit.h"

#include "base/settings.h"
#include "wholenumbervalidator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QTableWidget>

#include <limits>

namespace {

const QString kTotalsName = QStringLiteral("合计");
const QColor kTeal(40, 184, 161);
// Far above any real order, far below the 64-bit edge: a cell or sum that
// gets here stays here instead of wrapping.
constexpr qint64 kQuantityCap = Q_INT64_C(999999999999999999);

// Takes figures from 0 to the cap. The test subtracts, so no sum beyond the cap is formed: cap - 5
// and 7 give the cap.
qint64 capAdd(qint64 a, qint64 b)
{
    return (a >= kQuantityCap - b) ? kQuantityCap : a + b;
}

// A text that is no whole number converts to 0 and so counts as off.
bool settingOn(const QString &key)
{
    return GetInidate(key).trimmed().toInt() != 0;
}

QFont totalsFont(int pointSize)
{
    QFont f;
    f.setWeight(75);
    f.setBold(true);
    f.setPointSize(pointSize);
    return f;
}

void setTextColour(QLineEdit *edit, const QColor &colour)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::All, QPalette::Text, colour);
    edit->setPalette(pal);
    // The application style sheet gives every widget its text colour, which
    // wins over the palette; a sheet of the cell's own wins over that. Only
    // set when it changes: the totals are rewritten on every keystroke.
    const QString sheet = QStringLiteral("color: %1;").arg(colour.name());
    if (edit->styleSheet() != sheet)
        edit->setStyleSheet(sheet);
}

} // namespace

QuantityGrid::QuantityGrid(QTableWidget *table)
    : QObject(table)
    , m_table(table)
{
    m_hHeader = new CustomHeader(Qt::Horizontal, table);
    m_vHeader = new CustomHeader(Qt::Vertical, table);
    table->setHorizontalHeader(m_hHeader);
    table->setVerticalHeader(m_vHeader);

    // Order matters: the table drops the column, then the totals are
    // counted, then the remaining cells learn their new positions.
    connect(m_hHeader, &CustomHeader::removeColumn, table, &QTableWidget::removeColumn);
    // calculateTotals() finds the edits by their place in the table, not by "col", so it can run
    // before the renumbering.
    connect(m_hHeader, &CustomHeader::removeColumn, this, &QuantityGrid::calculateTotals);
    connect(m_hHeader, &CustomHeader::removeColumn, this, &QuantityGrid::removeColumn);
    connect(m_vHeader, &CustomHeader::removeRow, this, &QuantityGrid::requestRemoveRow);

    connect(table, &QTableWidget::currentCellChanged, this, &QuantityGrid::onCellChanged);
    connect(table, &QTableWidget::itemChanged, this, &QuantityGrid::calculateTotals);

    initEmptyTable();
}

QString QuantityGrid::rowCopyKey()
{
    return QStringLiteral("CUT/ISROWCOPYCHECKED");
}

QString QuantityGrid::colCopyKey()
{
    return QStringLiteral("CUT/ISCOLCOPYCHECKED");
}

qint64 QuantityGrid::quantityOf(const QString &text)
{
    if (text.isEmpty())
        return 0;
    qint64 value = 0;
    for (const QChar ch : text) {
        // One character that is no ASCII digit makes the text count as 0, not as its leading
        // digits: "12a" is 0, while "012" is 12.
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return 0;
        const int digit = ch.unicode() - '0';
        // Tested before the multiplication, so the product cannot pass the cap. The cap is
        // eighteen nines, so a nineteenth significant digit returns it at once, without reading
        // the rest.
        if (value > (kQuantityCap - digit) / 10)
            return kQuantityCap;
        value = value * 10 + digit;
    }
    return value;
}

int QuantityGrid::sizeCount() const
{
    // The last column holds the row totals. A table with no columns gives 0, not -1.
    return qMax(0, m_table->columnCount() - 1);
}

int QuantityGrid::colourCount() const
{
    return qMax(0, m_table->rowCount() - trailingRows());
}

void QuantityGrid::setFactorRow(const QString &headerName)
{
    m_factorRow = true;
    m_factorHeader = headerName;
    // Builds the table anew with the extra row, which discards the sizes, colours and quantities
    // it held; call this before filling the grid.
    initEmptyTable();
}

void QuantityGrid::setFactorHeader(const QString &headerName)
{
    // Kept as well as shown, because reset() writes the row headers again from it.
    m_factorHeader = headerName;
    if (!m_factorRow)
        return;
    const int r = m_table->rowCount() - 1;
    if (QTableWidgetItem *item = m_table->verticalHeaderItem(r))
        item->setText(headerName);
    else
        m_table->setVerticalHeaderItem(r, new QTableWidgetItem(headerName));
}

QLineEdit *QuantityGrid::factorEdit(int col) const
{
    if (!m_factorRow || col < 0 || col >= sizeCount())
        return nullptr;
    QWidget *cell = m_table->cellWidget(m_table->rowCount() - 1, col);
    return cell ? cell->findChild<QLineEdit *>(QStringLiteral("setsLineEdit")) : nullptr;
}

qint64 QuantityGrid::factor(int col) const
{
    const QLineEdit *edit = factorEdit(col);
    const qint64 f = edit ? quantityOf(edit->text()) : 0;
    // An empty or out-of-range factor counts as 1, so a column's total does not drop to 0 while
    // its factor is being retyped.
    return (f >= 1 && f <= maxFactor) ? f : 1;
}

QVector<qint64> QuantityGrid::factors() const
{
    QVector<qint64> out;
    for (int c = 0; c < sizeCount(); ++c)
        out << factor(c);
    return out;
}

QWidget *QuantityGrid::createFactorCell(int col)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto *edit = new NonNavigableLineEdit(cell);
    edit->setObjectName(QStringLiteral("setsLineEdit"));
    edit->setFont(totalsFont(10));
    setTextColour(edit, QColor(200, 120, 30));
    edit->setAlignment(Qt::AlignCenter);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    edit->setValidator(new WholeNumberValidator(1, 9999, edit));
    edit->setProperty("col", col);
    // Set before the connection below, so building the cell does not start a recount.
    edit->setText(QStringLiteral("1"));
    connect(edit, &QLineEdit::textChanged, this, &QuantityGrid::calculateTotals);
    layout->addWidget(edit);
    return cell;
}

void QuantityGrid::fillFactorRow()
{
    const int r = m_table->rowCount() - 1;
    const int cols = sizeCount();
    for (int c = 0; c < cols; ++c)
        m_table->setCellWidget(r, c, createFactorCell(c));
    // The cell under the grand total stays blank: calculateTotals() does not write to the factor
    // row.
    setTotalsCell(r, cols);
}

QStringList QuantityGrid::sizeNames() const
{
    QStringList names;
    for (int c = 0; c < sizeCount(); ++c) {
        const QTableWidgetItem *item = m_table->horizontalHeaderItem(c);
        // A column without a header item still adds an empty name, so positions in the list match
        // the columns.
        names << (item ? item->text() : QString());
    }
    return names;
}

QStringList QuantityGrid::colourNames() const
{
    QStringList names;
    for (int r = 0; r < colourCount(); ++r) {
        const QTableWidgetItem *item = m_table->verticalHeaderItem(r);
        names << (item ? item->text() : QString());
    }
    return names;
}

// Tells quantity cells from the rest. A totals cell is itself a line edit with no such child, and
// a factor edit bears the name "setsLineEdit", so both give null; removeColumn() and removeRow()
// rely on that when they walk through the trailing cells too.
QLineEdit *QuantityGrid::findInputEdit(QWidget *cell)
{
    return cell ? cell->findChild<QLineEdit *>(QStringLiteral("lineEdit")) : nullptr;
}

QLineEdit *QuantityGrid::inputEdit(int row, int col) const
{
    if (row < 0 || col < 0 || row >= colourCount() || col >= sizeCount())
        return nullptr;
    return findInputEdit(m_table->cellWidget(row, col));
}

QLineEdit *QuantityGrid::totalsEdit(int row, int col) const
{
    // The cast succeeds where the cell widget is itself a line edit, which is how totals cells are
    // built; quantity and factor cells have a plain container there and give null.
    return qobject_cast<QLineEdit *>(m_table->cellWidget(row, col));
}

QString QuantityGrid::cellText(int row, int col) const
{
    // Outside the quantity cells, totals included, there is no input edit: the text is empty and
    // cellValue() gives 0.
    const QLineEdit *edit = inputEdit(row, col);
    return edit ? edit->text() : QString();
}

qint64 QuantityGrid::cellValue(int row, int col) const
{
    return quantityOf(cellText(row, col));
}

// Setting a different text emits textChanged, so this also runs onLineEditChanged() for the cell,
// with its copying and recount.
void QuantityGrid::setCellText(int row, int col, const QString &text)
{
    if (QLineEdit *edit = inputEdit(row, col))
        edit->setText(text);
}

QVector<QVector<qint64>> QuantityGrid::quantities() const
{
    QVector<QVector<qint64>> rows;
    for (int r = 0; r < colourCount(); ++r) {
        QVector<qint64> row;
        for (int c = 0; c < sizeCount(); ++c)
            row << cellValue(r, c);
        rows << row;
    }
    return rows;
}

// Adds the cells as entered, without the factors. With 10 and 20 under factors 2 and 1 this is 30,
// while the corner cell shows 40.
qint64 QuantityGrid::grandTotal() const
{
    qint64 total = 0;
    for (const QVector<qint64> &row : quantities())
        for (qint64 v : row)
            total = capAdd(total, v);
    return total;
}

QWidget *QuantityGrid::createCellWidget(int row, int col, const QString &text)
{
    // Needs no parent: setCellWidget() passes ownership to the table.
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto *edit = new NonNavigableLineEdit(cell);
    edit->setObjectName(QStringLiteral("lineEdit"));
    edit->setFont(totalsFont(10));
    setTextColour(edit, kTeal);
    edit->setAlignment(Qt::AlignCenter);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The upper limit is a row of maxCellDigits nines; four digits, for example, would give 9999.
    edit->setValidator(new WholeNumberValidator(QString(maxCellDigits, QLatin1Char('9')).toLongLong(), edit));
    edit->setProperty("row", row);
    edit->setProperty("col", col);
    // The text goes in before textChanged is connected, so a new cell neither copies its text to
    // others nor starts a recount.
    edit->setText(text);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, &QuantityGrid::onLineEditChanged);
    layout->addWidget(edit);
    return cell;
}

NonNavigableLineEdit *QuantityGrid::createTotalsCell()
{
    auto *edit = new NonNavigableLineEdit;
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    // Moving onto a total leaves the typing where it was.
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

void QuantityGrid::setTotalsCell(int row, int col)
{
    m_table->setCellWidget(row, col, createTotalsCell());
}

void QuantityGrid::initEmptyTable()
{
    reset(QStringList(), QStringList());
}

void QuantityGrid::reset(const QStringList &sizes, const QStringList &colours)
{
    // Shrinking to nothing first discards the old cell widgets, so none stays behind with an
    // outdated position. The new totals are blank until calculateTotals() next runs.
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_table->setRowCount(colours.size() + trailingRows());
    m_table->setColumnCount(sizes.size() + 1);
    m_table->setHorizontalHeaderLabels(QStringList(sizes) << kTotalsName);
    QStringList rowHeaders = QStringList(colours) << kTotalsName;
    if (m_factorRow)
        rowHeaders << m_factorHeader;
    m_table->setVerticalHeaderLabels(rowHeaders);
    const int rows = colours.size();
    const int cols = sizes.size();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            m_table->setCellWidget(r, c, createCellWidget(r, c, QString()));
        setTotalsCell(r, cols);
    }
    // Runs up to and including cols, which is the corner cell for the grand total.
    for (int c = 0; c <= cols; ++c)
        setTotalsCell(rows, c);
    if (m_factorRow)
        fillFactorRow();
}

void QuantityGrid::insertColumnBeforeLast(const QString &headerName)
{
    const int c = m_table->columnCount() - 1;
    // The new column takes the index of the totals column and pushes that one to the right. The
    // size columns before it do not move, so their edits keep a correct "col".
    m_table->insertColumn(c);
    m_table->setHorizontalHeaderItem(c, new QTableWidgetItem(headerName));
    const int rows = colourCount();
    for (int r = 0; r < rows; ++r)
        m_table->setCellWidget(r, c, createCellWidget(r, c, QString()));
    setTotalsCell(rows, c);
    // The factor row lies directly below the totals row, at rows + 1.
    if (m_factorRow)
        m_table->setCellWidget(rows + 1, c, createFactorCell(c));
}

void QuantityGrid::insertRowBeforeLast(const QString &headerName)
{
    const int r = m_table->rowCount() - trailingRows();
    // Inserted above the totals row, which moves down together with a factor row if there is one;
    // the colour rows keep their "row".
    m_table->insertRow(r);
    m_table->setVerticalHeaderItem(r, new QTableWidgetItem(headerName));
    const int cols = sizeCount();
    for (int c = 0; c < cols; ++c)
        m_table->setCellWidget(r, c, createCellWidget(r, c, QString()));
    setTotalsCell(r, cols);
}

// Counts everything anew from the cells. A column's total is multiplied by its factor, a row's
// total is not, and the corner adds up the column totals: 3 and 4 in one column with factor 2 show
// 3 and 4 at the right, 14 below and 14 in the corner.
void QuantityGrid::calculateTotals()
{
    const int rows = colourCount();
    const int cols = sizeCount();
    const QFont small = totalsFont(8);

    qint64 grand = 0;
    for (int c = 0; c < cols; ++c) {
        qint64 sum = 0;
        for (int r = 0; r < rows; ++r)
            if (const QLineEdit *edit = findInputEdit(m_table->cellWidget(r, c)))
                sum = capAdd(sum, quantityOf(edit->text()));
        if (m_factorRow) {
            const qint64 f = factor(c);
            // Compared by division, so the product cannot overflow; factor() returns at least 1,
            // so the divisor is not zero.
            sum = sum > kQuantityCap / f ? kQuantityCap : sum * f;
        }
        if (QLineEdit *total = totalsEdit(rows, c)) {
            // Totals edits have no textChanged connection, so writing them does not start another
            // recount.
            total->setText(QString::number(sum));
            total->setFont(small);
            setTextColour(total, Qt::black);
        }
        grand = capAdd(grand, sum);
    }
    for (int r = 0; r < rows; ++r) {
        qint64 sum = 0;
        for (int c = 0; c < cols; ++c)
            if (const QLineEdit *edit = findInputEdit(m_table->cellWidget(r, c)))
                sum = capAdd(sum, quantityOf(edit->text()));
        if (QLineEdit *total = totalsEdit(r, cols)) {
            total->setText(QString::number(sum));
            total->setFont(small);
            setTextColour(total, Qt::black);
        }
    }
    if (QLineEdit *corner = totalsEdit(rows, cols)) {
        corner->setText(QStringLiteral("总数：%1").arg(grand));
        corner->setFont(totalsFont(10));
        setTextColour(corner, kTeal);
    }
    emit totalsChanged();
}

void QuantityGrid::onLineEditChanged(const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (edit) {
        const int row = edit->property("row").toInt();
        const int col = edit->property("col").toInt();
        // Each copy that changes a cell enters this slot again for that cell, which copies on from
        // there. Back in the outer loop the later cells already hold the text, and setting an
        // equal text emits nothing, so the chain ends. With both settings on, a figure typed into
        // the first cell of an empty grid fills all of it.
        if (settingOn(rowCopyKey())) {
            for (int c = col + 1; c < sizeCount(); ++c)
                setCellText(row, c, text);
        }
        if (settingOn(colCopyKey())) {
            for (int r = row + 1; r < colourCount(); ++r)
                setCellText(r, col, text);
        }
    }
    calculateTotals();
}

void QuantityGrid::onCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn)
{
    Q_UNUSED(previousRow)
    Q_UNUSED(previousColumn)
    QWidget *cell = m_table->cellWidget(currentRow, currentColumn);
    // With no current cell the position is -1 and there is no widget, so nothing happens.
    QLineEdit *edit = findInputEdit(cell);
    if (!edit && cell)
        edit = cell->findChild<QLineEdit *>(QStringLiteral("setsLineEdit"));
    // The focus event comes back through eventFilter(), which finds this cell already current and
    // leaves it.
    if (edit)
        edit->setFocus(Qt::OtherFocusReason);
}

void QuantityGrid::removeColumn(int index)
{
    // Expects the table to have dropped the column already, so cells from index on sit one place
    // lower than their "col" says: after column 1 of four is removed, the edits marked 2 and 3
    // become 1 and 2. A stale value would send copies and the current cell to the wrong column.
    for (int c = qMax(0, index); c < m_table->columnCount(); ++c)
        for (int r = 0; r < m_table->rowCount(); ++r)
            if (QLineEdit *edit = findInputEdit(m_table->cellWidget(r, c)))
                edit->setProperty("col", c);
    for (int c = qMax(0, index); c < sizeCount(); ++c)
        if (QLineEdit *edit = factorEdit(c))
            edit->setProperty("col", c);
}

void QuantityGrid::requestRemoveRow(int index)
{
    // The totals row starts at colourCount(), so a request to remove it or the factor row is
    // dropped.
    if (index < 0 || index >= colourCount())
        return;
    m_table->removeRow(index);
    calculateTotals();
    removeRow(index);
}

void QuantityGrid::removeRow(int index)
{
    for (int r = qMax(0, index); r < m_table->rowCount(); ++r)
        for (int c = 0; c < m_table->columnCount(); ++c)
            if (QLineEdit *edit = findInputEdit(m_table->cellWidget(r, c)))
                edit->setProperty("row", r);
}

void QuantityGrid::clear()
{
    // Takes the column before the last, so the totals column survives; the rows go from the top,
    // which leaves the trailing ones. No renumbering follows, since no quantity cell is left.
    while (m_table->columnCount() > 1)
        m_table->removeColumn(m_table->columnCount() - 2);
    while (m_table->rowCount() > trailingRows())
        m_table->removeRow(0);
    calculateTotals();
}

bool QuantityGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A click into a cell makes it the table's current cell too, so the
    // arrow keys move on from where the user is typing.
    if (event->type() == QEvent::FocusIn) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            const int row = edit->property("row").toInt();
            const int col = edit->property("col").toInt();
            // Set only on a difference: setCurrentCell() leads to onCellChanged(), which focuses
            // the edit, and the two would otherwise keep calling on each other's work.
            if (m_table->currentRow() != row || m_table->currentColumn() != col)
                m_table->setCurrentCell(row, col);
        }
    }
    // The event is not consumed, so the edit still handles its focus as usual.
    return QObject::eventFilter(watched, event);
}
