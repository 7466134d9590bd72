#pragma once

// The colour x size quantity grid, shared by every dialog that asks for one
// quantity per colour and size (the order's quantity dialog, the bundle
// dialogs of the cutting room). The host owns the QTableWidget and its
// buttons; this object turns the table into the grid and carries the grid
// operations.
//
// Layout of the table: R colour rows and C size columns of input cells, then
// a totals row and a totals column, both headed "合计"; the corner reads
// "总数：" and the grand total. The header texts are the only place the
// sizes and colours are kept.
//
// Input cell: a container widget holding one NonNavigableLineEdit named
// "lineEdit", with the dynamic properties "row" and "col" (its position,
// renumbered after removals). Totals cell: a bare read-only line edit.
//
// Auto-fill: a change in an input cell is copied to the right when the
// setting "CUT/ISROWCOPYCHECKED" is on and downward when
// "CUT/ISCOLCOPYCHECKED" is on (both read afresh on each change); each
// copied cell copies on in turn, a cell already holding the text ends it.
//
// Quantities: a cell takes at most nine digits, so one cell always fits the
// 32-bit range; sums are 64-bit.
//
// Factor row (optional, setFactorRow): one more row below the totals row
// holding a factor of 1 to 9999 per size ("setsLineEdit", property "col");
// the column totals and the grand total are then multiplied by it, the
// colour totals are not. An empty or unreadable factor counts 1. Header
// buttons never remove the totals row or the factor row.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QLineEdit;
class QTableWidget;
class CustomHeader;
class NonNavigableLineEdit;

class QuantityGrid : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxCellDigits = 9;

    // Installs CustomHeaders on both sides of the table and wires the grid;
    // the table starts as the empty grid (the corner alone).
    explicit QuantityGrid(QTableWidget *table);

    QTableWidget *table() const { return m_table; }
    CustomHeader *horizontalHeader() const { return m_hHeader; }
    CustomHeader *verticalHeader() const { return m_vHeader; }

    // The settings keys of the two auto-fill options.
    static QString rowCopyKey();
    static QString colCopyKey();

    // A cell text read as a quantity: digits only; empty or anything else 0.
    static qint64 quantityOf(const QString &text);

    int sizeCount() const; // C
    int colourCount() const; // R

    // Turns the factor row on (before the grid is filled: the next reset
    // builds it) and names it.
    void setFactorRow(const QString &headerName);
    bool hasFactorRow() const { return m_factorRow; }
    void setFactorHeader(const QString &headerName);
    static constexpr int maxFactor = 9999;
    // The factor of size column col: 1 when empty, unreadable or missing.
    qint64 factor(int col) const;
    QVector<qint64> factors() const;
    QLineEdit *factorEdit(int col) const;
    // Header texts of the input columns / rows, untrimmed; a missing header
    // item reads as an empty name.
    QStringList sizeNames() const;
    QStringList colourNames() const;

    // The input line edit at (row, col), or null for a totals cell or a
    // position outside the input area.
    QLineEdit *inputEdit(int row, int col) const;
    QLineEdit *totalsEdit(int row, int col) const;
    QString cellText(int row, int col) const;
    qint64 cellValue(int row, int col) const;
    void setCellText(int row, int col, const QString &text);

    // Quantities of the input area, rows by colour.
    QVector<QVector<qint64>> quantities() const;
    qint64 grandTotal() const;

    // Rebuilds the grid with the given sizes and colours and empty cells
    // (no recount).
    void reset(const QStringList &sizes, const QStringList &colours);
    // A new input cell (container with its line edit) for (row, col).
    QWidget *createCellWidget(int row, int col, const QString &text);

public slots:
    void initEmptyTable();
    void insertColumnBeforeLast(const QString &headerName);
    void insertRowBeforeLast(const QString &headerName);
    void calculateTotals();
    void onLineEditChanged(const QString &text);
    void onCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void removeColumn(int index);
    void removeRow(int index);
    // A header's removal request for row index: ignored for the totals row
    // and the factor row.
    void requestRemoveRow(int index);
    // Removes every size and colour; the corner alone remains.
    void clear();

signals:
    // After each recount.
    void totalsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NonNavigableLineEdit *createTotalsCell();
    void setTotalsCell(int row, int col);
    static QLineEdit *findInputEdit(QWidget *cell);
    QWidget *createFactorCell(int col);
    void fillFactorRow();
    int trailingRows() const { return m_factorRow ? 2 : 1; }

    QTableWidget *m_table = nullptr;
    CustomHeader *m_hHeader = nullptr;
    CustomHeader *m_vHeader = nullptr;
    bool m_factorRow = false;
    QString m_factorHeader;
};
