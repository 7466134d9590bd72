// The shared colour x size quantity grid: totals, auto-fill, insertion,
// removal through the header buttons, clearing and the typing focus.

#include "base/settings.h"
#include "common/customheader.h"
#include "common/nonnavigablelineedit.h"
#include "common/quantitygrid.h"
#include "testenv.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// A shown table of the given size with the grid installed.
struct Grid
{
    std::unique_ptr<QTableWidget> table;
    QuantityGrid *grid = nullptr;

    Grid(const QStringList &sizes, const QStringList &colours)
        : table(std::make_unique<QTableWidget>())
    {
        grid = new QuantityGrid(table.get());
        for (const QString &s : sizes)
            grid->insertColumnBeforeLast(s);
        for (const QString &c : colours)
            grid->insertRowBeforeLast(c);
        grid->calculateTotals();
        table->resize(800, 500);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    }

    QString corner() const { return grid->totalsEdit(grid->colourCount(), grid->sizeCount())->text(); }

    // The input area as rows of texts.
    QList<QStringList> texts() const
    {
        QList<QStringList> rows;
        for (int r = 0; r < grid->colourCount(); ++r) {
            QStringList row;
            for (int c = 0; c < grid->sizeCount(); ++c)
                row << grid->cellText(r, c);
            rows << row;
        }
        return rows;
    }

    // Types into the input cell as a user would.
    void type(int row, int col, const QString &text)
    {
        QLineEdit *edit = grid->inputEdit(row, col);
        QVERIFY(edit);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    // Hovers the header section and clicks its "X".
    static void clickRemove(CustomHeader *header, int section)
    {
        const int pos = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        const QPoint at = header->orientation() == Qt::Horizontal ? QPoint(pos, header->height() / 2)
                                                                  : QPoint(header->width() / 2, pos);
        // A plain move, no button held: the header tracks the mouse.
        QTest::mouseMove(header->viewport(), at);
        QTRY_COMPARE(header->hoveredSection(), section);
        QTRY_VERIFY(header->removeButton()->isVisible());
        QTest::mouseClick(header->removeButton(), Qt::LeftButton);
    }
};

QList<QStringList> filled(int rows, int cols, const QString &text)
{
    QList<QStringList> out;
    for (int r = 0; r < rows; ++r)
        out << QStringList(QVector<QString>(cols, text).toList());
    return out;
}

void setCopy(bool row, bool col)
{
    SetInidate(QuantityGrid::rowCopyKey(), row ? "1" : "0");
    SetInidate(QuantityGrid::colCopyKey(), col ? "1" : "0");
}

} // namespace

class tst_QuantityGrid : public QObject
{
    Q_OBJECT
private slots:
    void init() { setCopy(false, false); }

    void quantityOfTexts_data();
    void quantityOfTexts();
    void totalsOfTheExample();
    void copyCascade_data();
    void copyCascade();
    void cellsTakeNineDigitsAtMost();
    void removalRenumbersForTheCopy();
    void headerButtonsSpareTheTotals();
    void clearLeavesTheCorner();
    void arrowKeysMoveTheTypingFocus();
};

void tst_QuantityGrid::quantityOfTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("leading zeros") << "007" << qint64(7);
    QTest::newRow("nine nines") << "999999999" << qint64(999999999);
    // Beyond the 32-bit range a stored value still counts, so a save can
    // refuse it instead of taking it as 0.
    QTest::newRow("eleven nines") << "99999999999" << qint64(99999999999);
    QTest::newRow("not a number") << "12a" << qint64(0);
    QTest::newRow("negative") << "-5" << qint64(0);
    QTest::newRow("absurdly long stays capped, never wraps")
        << QString(40, QLatin1Char('9')) << qint64(999999999999999999);
}

void tst_QuantityGrid::quantityOfTexts()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(QuantityGrid::quantityOf(text), value);
}

void tst_QuantityGrid::totalsOfTheExample()
{
    Grid g({ "S", "M" }, { "白", "黑" });
    QCOMPARE(g.corner(), QStringLiteral("总数：0"));
    g.type(0, 0, "10");
    g.type(0, 1, "20");
    g.type(1, 0, "5");
    g.type(1, 1, "5");
    QCOMPARE(g.grid->totalsEdit(2, 0)->text(), QStringLiteral("15"));
    QCOMPARE(g.grid->totalsEdit(2, 1)->text(), QStringLiteral("25"));
    QCOMPARE(g.grid->totalsEdit(0, 2)->text(), QStringLiteral("30"));
    QCOMPARE(g.grid->totalsEdit(1, 2)->text(), QStringLiteral("10"));
    QCOMPARE(g.corner(), QStringLiteral("总数：40"));
    QCOMPARE(g.grid->grandTotal(), qint64(40));
    QCOMPARE(g.grid->sizeNames(), QStringList({ "S", "M" }));
    QCOMPARE(g.grid->colourNames(), QStringList({ "白", "黑" }));
    // Totals cells are read-only and hold no input line edit.
    QVERIFY(g.grid->totalsEdit(2, 2)->isReadOnly());
    QVERIFY(!g.grid->inputEdit(2, 0));
    QVERIFY(!g.grid->inputEdit(0, 2));
}

void tst_QuantityGrid::copyCascade_data()
{
    QTest::addColumn<bool>("rowCopy");
    QTest::addColumn<bool>("colCopy");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::addColumn<QString>("corner");

    QTest::newRow("both, top left fills all nine")
        << true << true << 0 << 0 << filled(3, 3, "5") << QStringLiteral("总数：45");
    QTest::newRow("row only, middle cell fills to its right")
        << true << false << 1 << 1 << QList<QStringList> { { "", "", "" }, { "", "5", "5" }, { "", "", "" } }
        << QStringLiteral("总数：10");
    QTest::newRow("column only, middle cell fills below")
        << false << true << 1 << 1 << QList<QStringList> { { "", "", "" }, { "", "5", "" }, { "", "5", "" } }
        << QStringLiteral("总数：10");
    QTest::newRow("both, middle cell fills its lower right rectangle")
        << true << true << 1 << 1 << QList<QStringList> { { "", "", "" }, { "", "5", "5" }, { "", "5", "5" } }
        << QStringLiteral("总数：20");
    QTest::newRow("none, only the typed cell")
        << false << false << 1 << 1 << QList<QStringList> { { "", "", "" }, { "", "5", "" }, { "", "", "" } }
        << QStringLiteral("总数：5");
}

void tst_QuantityGrid::copyCascade()
{
    QFETCH(bool, rowCopy);
    QFETCH(bool, colCopy);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QList<QStringList>, expected);
    QFETCH(QString, corner);

    setCopy(rowCopy, colCopy);
    Grid g({ "S", "M", "L" }, { "白", "黑", "红" });
    g.type(row, col, "5");
    QCOMPARE(g.texts(), expected);
    QCOMPARE(g.corner(), corner);

    // Clearing the typed cell is copied the same way.
    g.type(row, col, "");
    QCOMPARE(g.texts(), filled(3, 3, ""));
    QCOMPARE(g.corner(), QStringLiteral("总数：0"));
}

void tst_QuantityGrid::cellsTakeNineDigitsAtMost()
{
    Grid g({ "S" }, { "白", "黑" });
    g.type(0, 0, "123456789012");
    QCOMPARE(g.grid->cellText(0, 0), QStringLiteral("123456789"));
    g.type(1, 0, "999999999");
    // Sums are 64-bit: two full cells do not wrap.
    QCOMPARE(g.corner(), QStringLiteral("总数：1123456788"));
    g.type(1, 0, "x1");
    QCOMPARE(g.grid->cellText(1, 0), QStringLiteral("1"));
}

void tst_QuantityGrid::removalRenumbersForTheCopy()
{
    Grid g({ "S", "M", "L", "XL" }, { "白", "黑" });
    Grid::clickRemove(g.grid->horizontalHeader(), 1);
    QCOMPARE(g.grid->sizeNames(), QStringList({ "S", "L", "XL" }));
    QCOMPARE(g.grid->inputEdit(0, 1)->property("col").toInt(), 1);
    QCOMPARE(g.grid->inputEdit(1, 2)->property("col").toInt(), 2);

    // The former third column: the copy reaches exactly the cell to its right.
    setCopy(true, false);
    g.type(0, 1, "7");
    QCOMPARE(g.texts(), (QList<QStringList> { { "", "7", "7" }, { "", "", "" } }));
    QCOMPARE(g.corner(), QStringLiteral("总数：14"));

    // Rows renumber too: after removing the first colour the former second
    // one copies downward from row 0.
    g.table->hide(); // the mouse goes to the window on top
    Grid h({ "S" }, { "白", "黑", "红" });
    Grid::clickRemove(h.grid->verticalHeader(), 0);
    QCOMPARE(h.grid->colourNames(), QStringList({ "黑", "红" }));
    setCopy(false, true);
    h.type(0, 0, "3");
    QCOMPARE(h.texts(), (QList<QStringList> { { "3" }, { "3" } }));
}

void tst_QuantityGrid::headerButtonsSpareTheTotals()
{
    Grid g({ "S" }, { "白" });
    g.type(0, 0, "4");
    // The "X" on the totals column and the totals row does nothing.
    Grid::clickRemove(g.grid->horizontalHeader(), 1);
    Grid::clickRemove(g.grid->verticalHeader(), 1);
    QCOMPARE(g.table->columnCount(), 2);
    QCOMPARE(g.table->rowCount(), 2);
    QCOMPARE(g.corner(), QStringLiteral("总数：4"));

    // The only size column can go; the totals then read 0.
    Grid::clickRemove(g.grid->horizontalHeader(), 0);
    QCOMPARE(g.table->columnCount(), 1);
    QCOMPARE(g.grid->totalsEdit(0, 0)->text(), QStringLiteral("0"));
    QCOMPARE(g.corner(), QStringLiteral("总数：0"));

    // Leaving the header hides the button.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(g.grid->horizontalHeader(), &leave);
    QVERIFY(!g.grid->horizontalHeader()->removeButton()->isVisible());
    QCOMPARE(g.grid->horizontalHeader()->hoveredSection(), -1);
}

void tst_QuantityGrid::clearLeavesTheCorner()
{
    Grid g({ "S", "M", "L" }, { "白", "黑" });
    g.type(1, 2, "9");
    g.grid->clear();
    QCOMPARE(g.table->rowCount(), 1);
    QCOMPARE(g.table->columnCount(), 1);
    QCOMPARE(g.corner(), QStringLiteral("总数：0"));
    // The grid is usable again after clearing.
    g.grid->insertColumnBeforeLast("S");
    g.grid->insertRowBeforeLast("白");
    g.type(0, 0, "2");
    QCOMPARE(g.corner(), QStringLiteral("总数：2"));
}

void tst_QuantityGrid::arrowKeysMoveTheTypingFocus()
{
    Grid g({ "S", "M" }, { "白", "黑" });
    g.table->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(g.table.get()));
    g.type(0, 0, "1");
    QCOMPARE(g.table->currentRow(), 0);
    QCOMPARE(g.table->currentColumn(), 0);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(g.table->currentColumn(), 1);
    QCOMPARE(QApplication::focusWidget(), g.grid->inputEdit(0, 1));
    QTest::keyClicks(QApplication::focusWidget(), "2");
    QCOMPARE(g.grid->cellText(0, 1), QStringLiteral("2"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), g.grid->inputEdit(1, 1));

    // Onto the totals column: the current cell moves, the typing stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(g.table->currentColumn(), 2);
    QCOMPARE(QApplication::focusWidget(), g.grid->inputEdit(1, 1));
}

TESS_TEST_MAIN(tst_QuantityGrid)
#include "tst_quantitygrid.moc"
