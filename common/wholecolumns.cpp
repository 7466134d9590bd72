#include "wholecolumns.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

namespace {

const char *const kColumnsProperty = "tessWholeColumns";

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
    const QFontMetrics metrics(table->font());
    for (int column : columns) {
        if (column < 0 || column >= model->columnCount(table->rootIndex()))
            continue;
        // The widest text by the font alone is cheap for thousands of rows;
        // only that cell is measured the way the view draws it (margins,
        // grid line, a cell's own font or check box).
        int widestRow = -1;
        int widest = -1;
        for (int r = 0; r < rows; ++r) {
            if (table->columnSpan(r, column) > 1)
                continue;
            const QString text = model->index(r, column, table->rootIndex()).data(Qt::DisplayRole).toString();
            const int w = metrics.horizontalAdvance(text);
            if (w > widest) {
                widest = w;
                widestRow = r;
            }
        }
        int width = headerWidth(header, column);
        if (widestRow >= 0) {
            const QModelIndex cell = model->index(widestRow, column, table->rootIndex());
            width = qMax(width, table->sizeHintForIndex(cell).width() + (table->showGrid() ? 1 : 0));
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
