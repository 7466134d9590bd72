#include "wholecolumns.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVector>

namespace {

const char *const kColumnsProperty = "tessWholeColumns";
const int kMeasuredCells = 32;

// What the header's label needs. Qt's own size hint keeps room for a sort
// arrow on every section once sorting is on; only the sorted one draws it,
// and on a table of nineteen columns that room is what the text columns lack.
int headerWidth(const QHeaderView *header, int section)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.section = section;
    QFont font = header->font();
    font.setBold(true); // as the header measures itself
    option.fontMetrics = QFontMetrics(font);
    option.text = header->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

void fit(QTableView *table, const QList<int> &columns)
{
    const QAbstractItemModel *model = table->model();
    QHeaderView *header = table->horizontalHeader();
    const int rows = model->rowCount(table->rootIndex());
    const QFontMetricsF metrics(table->font());
    for (int column : columns) {
        if (column < 0 || column >= model->columnCount(table->rootIndex()))
            continue;
        // Texts measured by the font alone are cheap for thousands of rows;
        // the view lays a cell out its own way (margins, grid line, a cell's
        // own font or check box, hinting), which may rank two texts within a
        // pixel of each other the other way round. So the cells within a
        // pixel of the widest are measured as the view does (a few dozen at
        // most: numbers of one length are all alike), and a pixel is kept
        // for the rest.
        QVector<qreal> advance(rows, -1);
        qreal widest = -1;
        for (int r = 0; r < rows; ++r) {
            if (table->columnSpan(r, column) > 1)
                continue;
            advance[r] = metrics.horizontalAdvance(
                model->index(r, column, table->rootIndex()).data(Qt::DisplayRole).toString());
            widest = qMax(widest, advance.at(r));
        }
        int width = headerWidth(header, column);
        int measured = 0;
        for (int r = 0; r < rows && measured < kMeasuredCells; ++r) {
            if (advance.at(r) < 0 || advance.at(r) < widest - 1)
                continue;
            ++measured;
            const QModelIndex cell = model->index(r, column, table->rootIndex());
            width = qMax(width, table->sizeHintForIndex(cell).width() + (table->showGrid() ? 1 : 0) + 1);
        }
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    }
}

} // namespace

void keepColumnsWhole(QTableView *table, const QList<int> &columns)
{
    if (!table || !table->model())
        return;
    // The program's style sheet may set the table's font.
    table->ensurePolished();
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (!table->property(kColumnsProperty).isValid()) {
        // The sorted column's header draws its arrow: it needs that room.
        QObject::connect(header, &QHeaderView::sortIndicatorChanged, table,
            [table] { fit(table, table->property(kColumnsProperty).value<QList<int>>()); });
    }
    table->setProperty(kColumnsProperty, QVariant::fromValue(columns));
    fit(table, columns);
}
