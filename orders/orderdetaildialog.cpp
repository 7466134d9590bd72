/*
 * Lets the user enter an order's quantities as a grid of colours by sizes and turns the result
 * into a JSON table, a ratio text and a total. A stored table comes in through the constructor, is
 * unpacked by loadTable into the grid, and is edited there by typing or by double-clicking preset
 * names. Saving reads names and quantities back from the grid, has buildOrderDetail compute every
 * total anew, and keeps the results in members just before the dialog is accepted. Building and
 * loading share one layout, with a header row first, a totals row last and a totals column at the
 * right, so a change to one needs the same change in the other.
 */
#include "orderdetaildialog.h"

#include "base/settings.h"
#include "common/customheader.h"
#include "common/messageboxstyle.h"
#include "common/presetlist.h"
#include "common/quantitygrid.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonValue>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// Written as the last header entry and as the name of the last row. Loading drops both by position
// and never compares this text.
const QString kTotalsName = QStringLiteral("合计");
// The constructor reads the preset lists under these keys and the preset buttons edit under the
// same ones, so the two uses must stay in step.
const QString kSizeKey = QStringLiteral("PRESET/SIZE");
const QString kColourKey = QStringLiteral("PRESET/COLOUR");
const QString kTipTitle = QStringLiteral("温馨提示");

// Qt does not re-evaluate style sheet rules that select by object name when the name changes
// later, so the style has to be taken off and applied again.
void repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// A stored quantity as the text of its cell: stored zeros show empty.
QString cellTextOf(const QJsonValue &value)
{
    // Stays empty for null, missing or any other kind of value. A number loses its fraction, so
    // 12.7 becomes "12".
    QString text;
    if (value.isDouble())
        text = QString::number(static_cast<qint64>(value.toDouble()));
    else if (value.isString())
        text = value.toString();
    return text == QLatin1String("0") ? QString() : text;
}

// Sums stop at the 64-bit edge instead of wrapping.
qint64 addQuantity(qint64 a, qint64 b)
{
    // Comparing against max - b tests for overflow without performing it: with a = max - 3 and b =
    // 5, a exceeds max - 5 and the result is max. This needs b to be zero or more, since
    // subtracting a negative b would itself overflow.
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

} // namespace

// Quantities are indexed by colour first, then size. Sizes S, M and colours 黑, 白 with
// {{1,2},{3,4}} give the rows 黑 1 2 3, 白 3 4 7 and 合计 4 6 10 under the header, a total of 10 and
// the ratio text "S:M=4:6 黑:白=3:7".
OrderDetail buildOrderDetail(
    const QStringList &sizes, const QStringList &colours, const QVector<QVector<qint64>> &quantities)
{
    OrderDetail d;
    QJsonArray header;
    header << QStringLiteral("颜色/尺码");
    for (const QString &s : sizes)
        header << s;
    header << kTotalsName;
    d.table << header;

    QVector<qint64> sizeTotals(sizes.size(), 0);
    QStringList colourTotalTexts;
    for (int r = 0; r < colours.size(); ++r) {
        QJsonArray row;
        row << colours.at(r);
        qint64 rowTotal = 0;
        for (int c = 0; c < sizes.size(); ++c) {
            // The name lists decide the table's shape: a missing row or a short one counts as
            // zeros, and surplus quantities are ignored.
            const qint64 v = (r < quantities.size() && c < quantities.at(r).size()) ? quantities.at(r).at(c) : 0;
            // JSON numbers are stored as doubles, which hold whole numbers exactly up to 2^53. The
            // sums are kept in qint64 and converted only on output.
            row << double(v);
            rowTotal = addQuantity(rowTotal, v);
            sizeTotals[c] = addQuantity(sizeTotals[c], v);
        }
        row << double(rowTotal);
        d.table << row;
        d.total = addQuantity(d.total, rowTotal);
        colourTotalTexts << QString::number(rowTotal);
    }

    QJsonArray totals;
    totals << kTotalsName;
    QStringList sizeTotalTexts;
    for (qint64 v : sizeTotals) {
        totals << double(v);
        sizeTotalTexts << QString::number(v);
    }
    totals << double(d.total);
    d.table << totals;

    // The part before the space pairs sizes with column totals, the part after it colours with row
    // totals, each in table order.
    d.ratioText = sizes.join(QLatin1Char(':')) + QLatin1Char('=') + sizeTotalTexts.join(QLatin1Char(':'))
        + QLatin1Char(' ') + colours.join(QLatin1Char(':')) + QLatin1Char('=')
        + colourTotalTexts.join(QLatin1Char(':'));
    return d;
}

QString orderDetailDialog::defaultSizes()
{
    return QStringLiteral("F,XS,S,M,L,XL,XXL,XXXL");
}

QString orderDetailDialog::defaultColours()
{
    return QStringLiteral("白,黑,杏,红,卡其,蓝,黄,绿,紫");
}

// The form must exist before slots are connected by name, and the grid before a table is loaded
// into it.
orderDetailDialog::orderDetailDialog(const QJsonArray &table, QWidget *parent)
    : QDialog(parent)
{
    buildForm();
    // Matches slots called on_<object name>_<signal> to child widgets, so it has to run after
    // buildForm has set the names and before the buttons are renamed below.
    QMetaObject::connectSlotsByName(this);
    resize(1248, 702);
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint)
        & ~(Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
    // From here the object name serves as a style selector shared by several buttons. Connections
    // already made are unaffected, but looking these buttons up by their former names no longer
    // works.
    pushButton_cancel->setObjectName(QStringLiteral("BlackButton"));
    pushButton_close->setObjectName(QStringLiteral("BlackButton"));
    pushButton_sizeSet->setObjectName(QStringLiteral("SmallBlackButton"));
    pushButton_colourSet->setObjectName(QStringLiteral("SmallBlackButton"));
    for (QWidget *w : { static_cast<QWidget *>(pushButton_cancel), static_cast<QWidget *>(pushButton_close),
             static_cast<QWidget *>(pushButton_sizeSet), static_cast<QWidget *>(pushButton_colourSet),
             static_cast<QWidget *>(pushButton_save) })
        repolish(w);
    tableWidget->setStyleSheet(QStringLiteral("QTableWidget::item:hover { background-color: transparent; }"));
    setWindowTitle(QStringLiteral("客户下单明细"));

    m_grid = new QuantityGrid(tableWidget);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setFixedHeight(40);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(40);
    m_grid->verticalHeader()->setFixedWidth(80);
    tableWidget->setFocusPolicy(Qt::StrongFocus);

    if (table.size() < 2)
        m_grid->initEmptyTable();
    else
        loadTable(table);
    // Stored totals are not loaded, so they are worked out here from the quantities.
    m_grid->calculateTotals();

    // Missing or non-numeric text converts to 0 and leaves the box clear. Ticking it fires the
    // toggled slot, already connected, which writes "1" back to the same setting.
    checkBox_rowCopy->setChecked(GetInidate(QuantityGrid::rowCopyKey()).trimmed().toInt() != 0);
    checkBox_colCopy->setChecked(GetInidate(QuantityGrid::colCopyKey()).trimmed().toInt() != 0);

    PresetList::fill(listWidget_preSize, PresetList::read(kSizeKey, defaultSizes()));
    PresetList::fill(listWidget_preColour, PresetList::read(kColourKey, defaultColours()));
}

// Each object name set here is the middle part of a slot name where a slot exists, such as
// pushButton_save in on_pushButton_save_clicked. Renaming one side alone silently breaks the
// connection.
void orderDetailDialog::buildForm()
{
    // The constructor sets another size right after this, and that one takes effect.
    resize(1280, 720);
    auto *outer = new QVBoxLayout(this);

    groupBox = new QGroupBox(QStringLiteral("双击选择码数"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *sizeRow = new QHBoxLayout(groupBox);
    label_3 = new QLabel(groupBox);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setMinimumWidth(150);
    label_3->setMaximumWidth(160);
    listWidget_preSize = new QListWidget(groupBox);
    listWidget_preSize->setObjectName(QStringLiteral("listWidget_preSize"));
    listWidget_preSize->setMaximumHeight(50);
    listWidget_preSize->setFlow(QListView::LeftToRight);
    listWidget_preSize->setResizeMode(QListView::Adjust);
    listWidget_preSize->setSpacing(4);
    QFont presetFont = listWidget_preSize->font();
    presetFont.setPointSize(10);
    listWidget_preSize->setFont(presetFont);
    pushButton_sizeSet = new QPushButton(QStringLiteral("码数预置"), groupBox);
    pushButton_sizeSet->setObjectName(QStringLiteral("pushButton_sizeSet"));
    sizeRow->addWidget(label_3);
    sizeRow->addWidget(listWidget_preSize);
    sizeRow->addWidget(pushButton_sizeSet);

    auto *middle = new QHBoxLayout;
    groupBox_2 = new QGroupBox(QStringLiteral("双击选择颜色"), this);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    groupBox_2->setMaximumWidth(200);
    auto *colourCol = new QVBoxLayout(groupBox_2);
    listWidget_preColour = new QListWidget(groupBox_2);
    listWidget_preColour->setObjectName(QStringLiteral("listWidget_preColour"));
    listWidget_preColour->setMaximumWidth(200);
    pushButton_colourSet = new QPushButton(QStringLiteral("颜色预置"), groupBox_2);
    pushButton_colourSet->setObjectName(QStringLiteral("pushButton_colourSet"));
    colourCol->addWidget(listWidget_preColour);
    colourCol->addWidget(pushButton_colourSet);

    auto *gridCol = new QVBoxLayout;
    auto *checkRow = new QHBoxLayout;
    checkBox_rowCopy = new QCheckBox(QStringLiteral("输入时行自动向右填充"), this);
    checkBox_rowCopy->setObjectName(QStringLiteral("checkBox_rowCopy"));
    checkBox_colCopy = new QCheckBox(QStringLiteral("输入时列自动向下填充"), this);
    checkBox_colCopy->setObjectName(QStringLiteral("checkBox_colCopy"));
    checkRow->addWidget(checkBox_rowCopy);
    checkRow->addWidget(checkBox_colCopy);
    checkRow->addStretch(1);
    tableWidget = new QTableWidget(this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    gridCol->addLayout(checkRow);
    gridCol->addWidget(tableWidget);
    middle->addWidget(groupBox_2, 1);
    middle->addLayout(gridCol, 7);

    auto *bottom = new QHBoxLayout;
    label = new QLabel(
        QStringLiteral("特别注意：这里是录入客户下单的尺码和颜色数据，实际生产仍以裁床为准，每个订单都要在裁床管理录入"
                       "裁床明细（录入有多少包数据），才能进行扫码。"),
        this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color: #28B8A1; font-size: 12px;"));
    pushButton_cancel = new QPushButton(QStringLiteral("清空表格"), this);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    pushButton_close = new QPushButton(QStringLiteral("取消保存"), this);
    pushButton_close->setObjectName(QStringLiteral("pushButton_close"));
    pushButton_save = new QPushButton(QStringLiteral("确认保存"), this);
    pushButton_save->setObjectName(QStringLiteral("pushButton_save"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger saving, closing
    // or clearing while quantities are being typed.
    pushButton_save->setAutoDefault(false);
    pushButton_cancel->setAutoDefault(false);
    pushButton_close->setAutoDefault(false);
    bottom->addWidget(label);
    bottom->addStretch(1);
    bottom->addWidget(pushButton_cancel);
    bottom->addWidget(pushButton_close);
    bottom->addWidget(pushButton_save);

    outer->addWidget(groupBox, 1);
    outer->addLayout(middle, 7);
    outer->addLayout(bottom);
}

// Takes names and quantities by position and leaves out the stored totals, which the caller must
// recalculate afterwards.
void orderDetailDialog::loadTable(const QJsonArray &table)
{
    if (table.size() < 2) {
        m_grid->initEmptyTable();
        return;
    }
    const QJsonArray header = table.at(0).toArray();
    // Two entries are not sizes: the corner label and the totals heading. A header of 4 entries
    // therefore means 2 sizes; rows work the same way, less the header and the totals row.
    const int sizes = header.size() - 2;
    const int colours = table.size() - 2;
    // A table with just a header and a totals row gets here with colours at 0.
    if (sizes < 1 || colours < 1) {
        m_grid->initEmptyTable();
        return;
    }
    QStringList sizeNames;
    for (int s = 1; s <= sizes; ++s)
        sizeNames << header.at(s).toString(); // not a string: no name, refused on save
    QStringList colourNames;
    for (int r = 1; r <= colours; ++r)
        colourNames << table.at(r).toArray().at(0).toString();
    // Sizes the grid and names its rows and columns first, so that the cell positions used below
    // exist.
    m_grid->reset(sizeNames, colourNames);

    for (int r = 1; r <= colours; ++r) {
        // A row that is not an array reads as empty, and an index past its end gives an undefined
        // value, so short rows simply leave blank cells.
        const QJsonArray row = table.at(r).toArray();
        for (int s = 1; s <= sizes; ++s) {
            const QString text = cellTextOf(row.at(s));
            if (text.isEmpty())
                continue;
            // The cell is built before its signal is connected, as a new cell
            // with text would be, so loading copies nothing.
            QWidget *cell = m_grid->createCellWidget(r - 1, s - 1, text);
            // Table position (1, 1) goes to cell (0, 0), because the names are not cells here but
            // were given to reset. The table widget takes ownership of the cell.
            tableWidget->setCellWidget(r - 1, s - 1, cell);
        }
    }
}

void orderDetailDialog::on_pushButton_cancel_clicked()
{
    // Affects the grid alone; the result members change only on a successful save.
    m_grid->clear();
}

void orderDetailDialog::on_pushButton_close_clicked()
{
    reject();
}

// Each check that fails shows a message and returns with the dialog still open and the result
// members untouched.
void orderDetailDialog::on_pushButton_save_clicked()
{
    // Presets are inserted before the last row or column, which is kept for totals, so a single
    // row or column counts as empty.
    if (tableWidget->rowCount() < 2 || tableWidget->columnCount() < 2) {
        MessageBoxStyle::information(this, kTipTitle, QStringLiteral("表格为空，请先填写颜色、尺码和数量"));
        return;
    }
    const QStringList sizes = m_grid->sizeNames();
    for (const QString &s : sizes) {
        // Trimming applies to the test only; a name with surrounding spaces passes and is saved
        // with them.
        if (s.trimmed().isEmpty()) {
            MessageBoxStyle::information(this, kTipTitle, QStringLiteral("存在未命名的尺码列，请先设置好尺码"));
            return;
        }
    }
    const QStringList colours = m_grid->colourNames();
    for (const QString &c : colours) {
        if (c.trimmed().isEmpty()) {
            MessageBoxStyle::information(this, kTipTitle, QStringLiteral("存在未命名的颜色行，请先设置好颜色"));
            return;
        }
    }
    // Built before the limit is checked because the total is computed here. A sum that hit the
    // 64-bit edge stays at the maximum and is refused below, whereas a wrapped one could turn
    // negative and pass.
    const OrderDetail detail = buildOrderDetail(sizes, colours, m_grid->quantities());
    // The total becomes the order's quantity, which holds at most nine
    // digits: a larger one is refused rather than stored wrong.
    if (detail.total > maxOrderQuantity) {
        MessageBoxStyle::information(this, kTipTitle,
            QStringLiteral("数量合计为 %1，超过了订单数量的上限 %2，请检查数量")
                .arg(detail.total)
                .arg(maxOrderQuantity));
        return;
    }
    m_detailTable = detail.table;
    m_ratioText = detail.ratioText;
    // The limit checked above keeps the total to nine digits, so it fits an int.
    m_totalNum = static_cast<int>(detail.total);
    accept();
}

void orderDetailDialog::on_checkBox_rowCopy_toggled(bool checked)
{
    // Stored at once, not on save, so the choice survives even if the dialog is cancelled.
    SetInidate(QuantityGrid::rowCopyKey(), checked ? "1" : "0");
}

void orderDetailDialog::on_checkBox_colCopy_toggled(bool checked)
{
    SetInidate(QuantityGrid::colCopyKey(), checked ? "1" : "0");
}

void orderDetailDialog::on_pushButton_colourSet_clicked()
{
    PresetList::edit(this, listWidget_preColour, kColourKey, QStringLiteral("正在编辑预置颜色列表"),
        QStringLiteral("请输入如\"黑\"，并点击增加"));
}

void orderDetailDialog::on_pushButton_sizeSet_clicked()
{
    PresetList::edit(this, listWidget_preSize, kSizeKey, QStringLiteral("正在编辑预置尺码列表"),
        QStringLiteral("请输入如\"XL\"，并点击增加"));
}

void orderDetailDialog::on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // The new column goes in ahead of the totals column, and totals are recalculated afterwards to
    // match the new layout. No check is made here for a size already in the grid.
    m_grid->insertColumnBeforeLast(item->text());
    m_grid->calculateTotals();
}

void orderDetailDialog::on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // Works like the size list, but adds a row above the totals row.
    m_grid->insertRowBeforeLast(item->text());
    m_grid->calculateTotals();
}
