#include "wholefigures.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTimeEdit>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QStyleOptionSpinBox>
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

void keepDateWhole(QDateTimeEdit *edit)
{
    if (!edit)
        return;
    edit->ensurePolished();
    auto *field = edit->findChild<QLineEdit *>();
    const QFontMetrics metrics(field ? field->font() : edit->font());
    // The widest date the format gives: every digit the widest digit.
    QChar widestDigit = QLatin1Char('0');
    for (char c = '0'; c <= '9'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(c);
    }
    QString text = QDateTime(QDate(2000, 10, 20), QTime(10, 20, 30)).toString(edit->displayFormat());
    for (QChar &c : text) {
        if (c.isDigit())
            c = widestDigit;
    }
    // The line edit shows its text whole when the text, a pixel and its
    // cursor fit inside its 2 px margins.
    const QMargins margins = field ? field->textMargins() : QMargins();
    const int needs = metrics.horizontalAdvance(text) + 2 + 4 + margins.left() + margins.right();
    // What the style leaves of a field of any width for its text: with a
    // pop-up the field is laid out as an editable combo box.
    const int probe = 400;
    int room = probe;
    if (edit->calendarPopup()) {
        QStyleOptionComboBox option;
        option.initFrom(edit);
        option.editable = true;
        option.subControls = QStyle::SC_ComboBoxEditField;
        option.rect = QRect(0, 0, probe, edit->sizeHint().height());
        room = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, edit).width();
    } else {
        QStyleOptionSpinBox option;
        option.initFrom(edit);
        option.frame = edit->hasFrame();
        option.buttonSymbols = edit->buttonSymbols();
        option.subControls
            = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.rect = QRect(0, 0, probe, edit->sizeHint().height());
        room = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, edit).width();
    }
    edit->setMinimumWidth(qMax(edit->minimumWidth(), needs + probe - room));
}
