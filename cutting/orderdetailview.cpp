/*
 * Compares two JSON tables, quantities ordered and quantities cut, and shows the result in a modal
 * dialog. The order table sets the layout: its header gives the size names, and sizes and colours
 * are matched by text against the cut table, so the two tables may list them in different orders.
 * showOrderDetailView takes the sums from orderDetailTotals, fills the cut/ordered grid itself
 * and, when there is cut data, fills a second grid from buildUncutTable. No state is kept between
 * calls, and sums read their cells through orderDetailCell, so number cells and text cells count
 * alike.
 */
#include "orderdetailview.h"

#include "records/jsonvalue.h"

#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A first cell equal to this text marks a totals row. buildUncutTable writes the same text, so
// isColourRow also tells the totals row apart in that output.
const QString kTotal = QStringLiteral("合计");

const char *kGroupStyle = "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: "
                          "10px; padding-top: 10px; }QGroupBox::title { subcontrol-origin: margin; "
                          "subcontrol-position: top left; padding: 0 5px; }";
const char *kTableStyle
    = "QTableWidget {    border: 1px solid #ddd;    gridline-color: #e0e0e0;    selection-background-color: "
      "rgba(0,0,0,0.05);    background-color: #ffffff;}QTableWidget::item:selected { color: black; "
      "}QHeaderView::section {    background-color: #f5f7fa;    padding: 6px;    border: 1px solid #e0e0e0;    "
      "font-weight: bold;    color: #333;}";

// A cell of the order table as shown: a number as its integer, anything
// else as typed; a missing cell is "0", or empty in the name column.
QString cellText(const QJsonArray &row, int column)
{
    if (column >= row.size())
        return column == 0 ? QString() : QStringLiteral("0");
    const QJsonValue v = row.at(column);
    // A JSON number loses its fraction, so 12.7 reads "12". Text is not parsed: "abc" is shown as
    // typed although it counts as 0 in the sums.
    return v.isDouble() ? QString::number(orderDetailCell(v)) : JsonValue::text(v);
}

// The quantity in one column. A row shorter than the header counts as 0 in the columns it lacks.
qint64 at(const QJsonArray &row, int column)
{
    return column < row.size() ? orderDetailCell(row.at(column)) : 0;
}

// toString() is empty for a cell that is not text, so a row named by a number, or with an empty
// name, still counts as a colour row. A row without cells does not.
bool isColourRow(const QJsonArray &row)
{
    return !row.isEmpty() && row.at(0).toString() != kTotal;
}

// CutState::None has no entry in the list, so a cell with nothing ordered and nothing cut keeps
// the table's plain colours.
void colour(QTableWidgetItem *item, CutState state)
{
    static const struct
    {
        CutState state;
        const char *background;
        const char *text;
    } colours[] = { { CutState::Complete, "#DCF5DC", "#07C160" }, { CutState::Incomplete, "#FFE9C9", "#FA9D3B" },
        { CutState::NotCut, "#FFD6D6", "#FA5151" } };
    for (const auto &c : colours) {
        if (c.state == state) {
            item->setBackground(QColor(QLatin1String(c.background)));
            item->setForeground(QColor(QLatin1String(c.text)));
        }
    }
}

// rows leaves out the header: the first JSON row becomes the column labels, and callers put JSON
// row r into table row r - 1.
QTableWidget *makeTable(QWidget *parent, const QJsonArray &header, int rows, const QString &name)
{
    auto *table = new QTableWidget(rows, header.size(), parent);
    table->setObjectName(name);
    QStringList labels;
    for (const QJsonValue &h : header)
        labels << JsonValue::text(h);
    table->setHorizontalHeaderLabels(labels);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setAlternatingRowColors(false);
    table->setShowGrid(true);
    table->setStyleSheet(QLatin1String(kTableStyle));
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The table never scrolls itself: fitHeight makes room for its rows, and the scroll area
    // around both grids does the scrolling.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return table;
}

QTableWidgetItem *put(QTableWidget *table, int r, int c, const QString &text, bool bold)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(c == 0 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    // The table owns the item from here on; the pointer is returned so that the caller can still
    // colour it.
    table->setItem(r, c, item);
    return item;
}

// Call this after the cells are filled, since row heights come from their contents. A header of
// 30, a frame of 1 and three rows of 32 give 30 + 2 + 96 = 128.
void fitHeight(QTableWidget *table)
{
    table->resizeRowsToContents();
    int h = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int r = 0; r < table->rowCount(); ++r)
        h += table->rowHeight(r);
    table->setMinimumHeight(h);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The box comes with a vertical layout, so callers can add to box->layout() straight away.
QGroupBox *group(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setStyleSheet(QLatin1String(kGroupStyle));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 12, 10, 10);
    return box;
}

} // namespace

qint64 orderDetailCell(const QJsonValue &cell)
{
    if (cell.isString()) {
        bool ok = false;
        // The whole text must be one integer: " 12 " gives 12, while "12.5", "12 pcs" and an empty
        // cell give 0.
        const qint64 n = cell.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    if (cell.isDouble()) {
        const double d = cell.toDouble();
        // The range is tested before the cast because converting a double that does not fit a
        // qint64 is undefined. Within these bounds a double still holds whole numbers exactly.
        // Fractions are cut toward zero.
        return d > -1e15 && d < 1e15 ? static_cast<qint64>(d) : 0;
    }
    return 0;
}

qint64 lookupCutQuantity(const QJsonArray &cutTable, const QString &colour, const QString &size)
{
    if (cutTable.isEmpty())
        return 0;
    const QJsonArray header = cutTable.at(0).toArray();
    int column = -1;
    // Cell 0 heads the colour names, so the search for a size starts at 1. If a size name occurs
    // twice, the first column counts.
    for (int c = 1; c < header.size(); ++c) {
        if (JsonValue::text(header.at(c)) == size) {
            column = c;
            break;
        }
    }
    if (column < 0)
        return 0;
    for (int r = 1; r < cutTable.size(); ++r) {
        const QJsonArray row = cutTable.at(r).toArray();
        // The first row with this colour decides; a later row of the same name is not added to it.
        if (!row.isEmpty() && JsonValue::text(row.at(0)) == colour)
            return at(row, column);
    }
    return 0;
}

QJsonArray buildUncutTable(const QJsonArray &orderTable, bool hasCutData, const QJsonArray &cutTable)
{
    if (orderTable.size() < 2)
        return {};
    const QJsonArray header = orderTable.at(0).toArray();
    if (header.size() < 3)
        return {};
    // The first column holds names and the last holds row sums. A header of 5 cells therefore has
    // 3 sizes, in columns 1 to 3, and sums[c - 1] belongs to column c.
    const int sizes = header.size() - 2;
    QJsonArray out { header };
    QVector<qint64> sums(sizes, 0);
    for (int r = 1; r < orderTable.size(); ++r) {
        const QJsonArray row = orderTable.at(r).toArray();
        // A totals row of the order table is passed over; a new one is built below from what is
        // left to cut.
        if (!isColourRow(row))
            continue;
        const QString name = JsonValue::text(row.at(0));
        QJsonArray line { name };
        qint64 rowSum = 0;
        for (int c = 1; c <= sizes; ++c) {
            const qint64 cut = hasCutData ? lookupCutQuantity(cutTable, name, JsonValue::text(header.at(c))) : 0;
            // Cutting too much of one size leaves 0 there and does not make up for another size.
            // Without cut data the whole order is left.
            const qint64 left = std::max<qint64>(at(row, c) - cut, 0);
            line.append(left);
            rowSum += left;
            sums[c - 1] += left;
        }
        line.append(rowSum);
        out.append(line);
    }
    QJsonArray total { kTotal };
    qint64 grand = 0;
    // Adding up the column sums gives the same grand total as adding up the row sums.
    for (qint64 s : sums) {
        total.append(s);
        grand += s;
    }
    total.append(grand);
    out.append(total);
    return out;
}

// The zero cases come first, so the last test only sees a cut other than 0. Cut 8 of 10 is
// Incomplete and 10 of 10 is Complete; so is 5 cut with nothing ordered, as 5 < 0 is false.
CutState cutState(qint64 cut, qint64 order)
{
    if (cut == 0 && order == 0)
        return CutState::None;
    if (cut == 0)
        return CutState::NotCut;
    return cut < order ? CutState::Incomplete : CutState::Complete;
}

// Walks the order table's colour rows and looks up the cut quantity for each size. Colours or
// sizes that appear only in the cut table are therefore not part of cutTotal.
OrderDetailTotals orderDetailTotals(const QJsonArray &orderTable, bool hasCutData, const QJsonArray &cutTable)
{
    OrderDetailTotals t;
    const QJsonArray header = orderTable.isEmpty() ? QJsonArray() : orderTable.at(0).toArray();
    bool haveTotalRow = false;
    qint64 summed = 0;
    for (int r = 1; r < orderTable.size(); ++r) {
        const QJsonArray row = orderTable.at(r).toArray();
        if (row.isEmpty())
            continue;
        if (!isColourRow(row)) {
            // The first totals row settles orderTotal, read from the header's last column, and
            // takes precedence over the sum of the cells. Further totals rows are ignored.
            if (!haveTotalRow) {
                haveTotalRow = true;
                t.orderTotal = header.size() >= 2 ? at(row, header.size() - 1) : 0;
            }
            continue;
        }
        const QString name = JsonValue::text(row.at(0));
        for (int c = 1; c <= header.size() - 2; ++c) {
            const qint64 order = at(row, c);
            const qint64 cut = hasCutData ? lookupCutQuantity(cutTable, name, JsonValue::text(header.at(c))) : 0;
            summed += order;
            t.cutTotal += cut;
            // Clipped cell by cell, so uncutTotal can differ from orderTotal - cutTotal. Ordered
            // 10 and 5, cut 12 and 3: both totals are 15, yet 2 are still to cut.
            t.uncutTotal += std::max<qint64>(order - cut, 0);
        }
    }
    if (!haveTotalRow)
        t.orderTotal = summed;
    // Multiplying first keeps the percentage in whole numbers: 45 * 100 / 60 is 75, where 45 / 60
    // would be 0. The result is rounded down, so 199 of 200 shows 99, and it stops at 100 when
    // more was cut than ordered. An order total below 1 gives 0 and avoids dividing by zero.
    t.progress = t.orderTotal < 1 ? 0 : static_cast<int>(std::min<qint64>(t.cutTotal * 100 / t.orderTotal, 100));
    return t;
}

void showOrderDetailView(QWidget *parent, const QString &style, const QString &orderid, const QString &ratio,
    const QJsonArray &orderTable, const QJsonArray &cutTable)
{
    // Cut data means a header and at least one row. This flag decides between cut/ordered pairs
    // and plain cells, whether the second grid appears, and which summary is shown.
    const bool hasCut = cutTable.size() >= 2;
    const OrderDetailTotals totals = orderDetailTotals(orderTable, hasCut, cutTable);
    const QJsonArray header = orderTable.at(0).toArray();
    const int lastColumn = header.size() - 1;
    const QString ratioText = ratio.isEmpty() ? QStringLiteral("-") : ratio;

    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("orderDetailDialog"));
    // The dialog and its child widgets are gone once exec() returns at the end, so nothing may use
    // them after that call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("客户下单 / 裁床 对比明细"));
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    dialog->resize(1280, 720);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(15);

    auto *heading = new QLabel(QStringLiteral("客户下单 / 裁床 对比明细"), dialog);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    outer->addWidget(heading);

    QGroupBox *info = group(QStringLiteral("订单信息"), dialog);
    // group() has already given the box a vertical layout, and a widget takes only one. Without
    // the delete, the horizontal layout below would be refused.
    delete info->layout();
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setSpacing(20);
    const QString infoStyle = QStringLiteral("font-weight: normal; color: #666; font-size: 14px;");
    auto addInfo = [&](const QString &name, const QString &value, const QString &tip) {
        // The label text is HTML, so the value is escaped; a style named "A<B" would otherwise
        // lose the part read as a tag.
        auto *l = new QLabel(name + QStringLiteral("<b>") + value.toHtmlEscaped() + QStringLiteral("</b>"), info);
        l->setStyleSheet(infoStyle);
        l->setToolTip(tip);
        infoRow->addWidget(l);
        return l;
    };
    addInfo(QStringLiteral("款式："), style, QString());
    addInfo(QStringLiteral("编号："), orderid, QString());
    QString shownRatio = ratioText;
    QString ratioTip;
    if (ratioText != QLatin1String("-")) {
        // Measures at the 14 px of infoStyle. A ratio wider than 800 px ends in an ellipsis and
        // keeps its full text in the tooltip. Shortening comes before the escaping in addInfo, so
        // no entity such as "&lt;" is cut in half.
        QFont f = dialog->font();
        f.setPixelSize(14);
        shownRatio = QFontMetrics(f).elidedText(ratioText, Qt::ElideRight, 800);
        if (shownRatio != ratioText)
            ratioTip = ratioText;
    }
    addInfo(QStringLiteral("比例："), shownRatio, ratioTip)->setObjectName(QStringLiteral("label_ratio"));
    infoRow->addStretch();
    outer->addWidget(info);

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(15);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    // Grid 1: cut / ordered.
    QGroupBox *first = group(QStringLiteral("客户下单明细（裁床/下单）"), content);
    QTableWidget *grid = makeTable(first, header, orderTable.size() - 1, QStringLiteral("tableWidget_orderDetail"));
    for (int r = 1; r < orderTable.size(); ++r) {
        const QJsonArray row = orderTable.at(r).toArray();
        const bool colourRow = isColourRow(row);
        const QString name = row.isEmpty() ? QString() : JsonValue::text(row.at(0));
        qint64 cutSum = 0;
        qint64 orderSum = 0;
        for (int c = 0; c < header.size(); ++c) {
            const bool bold = !colourRow || c == lastColumn;
            if (hasCut && colourRow && c > 0 && c < lastColumn) {
                const qint64 order = at(row, c);
                const qint64 cut = lookupCutQuantity(cutTable, name, JsonValue::text(header.at(c)));
                cutSum += cut;
                orderSum += order;
                // With 8 cut of 10 ordered the cell reads "8/10" and is coloured as incomplete.
                colour(put(grid, r - 1, c, QStringLiteral("%1/%2").arg(cut).arg(order), bold), cutState(cut, order));
            } else if (hasCut && colourRow && c == lastColumn && c > 0) {
                // The row sum is built from the cells to its left, so the columns must be filled
                // from left to right. The order table's own last cell is not shown here.
                put(grid, r - 1, c, QStringLiteral("%1/%2").arg(cutSum).arg(orderSum), bold);
            } else {
                // Names, totals rows and, without cut data, the colour rows too are shown as the
                // order table holds them. A totals row therefore shows ordered quantities only.
                put(grid, r - 1, c, cellText(row, c), bold);
            }
        }
    }
    fitHeight(grid);
    first->layout()->addWidget(grid);
    contentLayout->addWidget(first);

    // Grid 2: still to cut.
    if (hasCut) {
        QGroupBox *second = group(QStringLiteral("未裁数量表（下单 - 裁床）"), content);
        const QJsonArray uncut = buildUncutTable(orderTable, true, cutTable);
        // buildUncutTable gives an empty array when the header has no size column between name and
        // sum; the notice then takes the grid's place.
        if (uncut.size() < 2) {
            auto *none = new QLabel(QStringLiteral("------暂无未裁数据------"), second);
            none->setAlignment(Qt::AlignCenter);
            none->setStyleSheet(QStringLiteral("color: #888; padding: 20px; font-size: 14px;"));
            second->layout()->addWidget(none);
        } else {
            const QJsonArray uncutHeader = uncut.at(0).toArray();
            QTableWidget *left = makeTable(second, uncutHeader, uncut.size() - 1, QStringLiteral("tableWidget_uncut"));
            const int last = uncutHeader.size() - 1;
            for (int r = 1; r < uncut.size(); ++r) {
                const QJsonArray row = uncut.at(r).toArray();
                const bool colourRow = isColourRow(row);
                for (int c = 0; c < uncutHeader.size(); ++c) {
                    QTableWidgetItem *item = put(left, r - 1, c, cellText(row, c), !colourRow || c == last);
                    // Two states only: anything left is Incomplete, even if nothing has been cut
                    // yet, and 0 left is Complete, even for a size that was not ordered, which the
                    // first grid leaves uncoloured.
                    if (colourRow && c > 0 && c < last)
                        colour(item, at(row, c) == 0 ? CutState::Complete : CutState::Incomplete);
                }
            }
            fitHeight(left);
            second->layout()->addWidget(left);
        }
        contentLayout->addWidget(second);
    }
    contentLayout->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *bottom = new QVBoxLayout;
    bottom->setSpacing(2);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto *legend
        = new QLabel(QStringLiteral("<span style='color:#07C160;'>■ 已完成（裁床≥下单）</span>&nbsp;&nbsp;&nbsp;"
                                    "<span style='color:#FA9D3B;'>■ 未完成（裁床&lt;下单）</span>&nbsp;&nbsp;&nbsp;"
                                    "<span style='color:#FA5151;'>■ 未裁（裁床=0）</span>"),
            dialog);
    legend->setObjectName(QStringLiteral("label_legend"));
    legend->setAlignment(Qt::AlignCenter);
    legend->setStyleSheet(QStringLiteral("font-size: 12px; color: #888; padding: 0; margin: 0;"));
    // In the second text the ratio is filled in last, so a "%1" typed in it cannot be taken for a
    // placeholder by a later arg(). It is the full ratio, not the shortened one.
    const QString summaryText = hasCut
        ? QStringLiteral(
            "下单总数：<b>%1</b>  |  裁床总数：<b>%2</b>  |  未裁总数：<b style='color:#FA9D3B;'>%3</b>  |  "
            "裁床进度：<b>%4%</b>  |  提示：明细仅供参考，实际生产以裁床录入为准。")
              .arg(totals.orderTotal)
              .arg(totals.cutTotal)
              .arg(totals.uncutTotal)
              .arg(totals.progress)
        : QStringLiteral("下单总数：<b>%1</b>  |  比例：<b>%2</b>  |  暂无裁床数据  |  "
                         "提示：明细仅供参考，实际生产以裁床录入为准。")
              .arg(totals.orderTotal)
              .arg(ratioText.toHtmlEscaped());
    auto *summary = new QLabel(summaryText, dialog);
    summary->setObjectName(QStringLiteral("label_summary"));
    summary->setAlignment(Qt::AlignCenter);
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("font-size: 14px; color: #333; padding: 8px 10px; background-color: #f5f7fa; "
                                          "border-radius: 5px; margin: 0;"));
    bottom->addWidget(legend);
    bottom->addWidget(summary);
    outer->addLayout(bottom);

    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("SmallBlackButton"));
    close->setMinimumSize(100, 40);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    outer->addLayout(buttons);
    dialog->exec();
}
