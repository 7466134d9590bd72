/*
 * Lists the registrations of one process, for one bundle or for the whole cutting, and lets the
 * user view, correct or delete the selected one. loadData requests the list and updateShow
 * rebuilds the table from the reply, keeping each registration's id as hidden data in the first
 * column. The actions of the context menu, and a double click, get that id through currentId.
 * m_showingRows tells real rows from the placeholder row and guards every one of these paths.
 * After a correction or deletion the list is loaded again instead of being patched in place.
 */
#include "zgyrecordlistdialog.h"

#include "editregist.h"
#include "records/moneyrule.h"
#include "records/zgycorrection.h"
#include "records/zgyrecord.h"
#include "zgyrecorddetaildialog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/wholefigures.h"

#include <QColor>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("温馨提示");
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; padding-top: "
    "10px; }\nQGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 5px; }");
constexpr int kRowHeight = 30;
// The order is shared with the header labels in the constructor and the cells array in updateShow;
// a column added here must be added at the same place in both. ColumnCount has to stay last, since
// its value is the number of columns.
enum Column {
    ColBundle,
    ColSize,
    ColColour,
    ColBatch,
    ColMeasure,
    ColPrice,
    ColWage,
    ColDuration,
    ColNum,
    ColTotal,
    ColWork,
    ColDate,
    ColumnCount
};
// Numbers, figures and the date: never cut short.
const QList<int> kWholeColumns { ColBundle, ColPrice, ColWage, ColDuration, ColNum, ColTotal, ColDate };

// A registration leaves the terms of the other measure empty (an hourly one
// has no price): an empty value shows as a blank cell, as in every other
// registration table; any other text that is no number counts as 0.
QString decimals(const QString &text, int places)
{
    if (text.trimmed().isEmpty())
        return QString();
    // Pads to a fixed number of places: "3" with one place shows as 3.0.
    return QString::number(zgyNumber(text), 'f', places);
}

// A price or wage to the cent by the money rule (1.005 shows 1.01, as the
// amount it makes); a text that is no number shows 0.00, an empty one blank.
QString rateText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    // The floor at 0 keeps a negative figure from showing; it appears as 0.00.
    return Money::centsText(qMax<qint64>(0, Money::centsOfMicros(Money::micros(text))));
}

// A whole number in decimal digits; anything else (12.5, abc) counts as 0.
QString wholeNumber(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are accepted, so " 12 " gives 12. An empty text or a number beyond 64
    // bits fails the conversion and gives 0, so unlike a rate the quantity is never blank.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return QString::number(ok ? n : 0);
}
} // namespace

ZgyRecordListDialog::ZgyRecordListDialog(const QString &mainid, const QString &zgyname, const QString &bundle,
    const QString &style, const QString &orderid, QWidget *parent)
    : QDialog(parent)
    , m_mainid(mainid)
    , m_zgyname(zgyname)
    , m_bundle(bundle)
    , m_style(style)
    , m_orderid(orderid)
{
    const QString title = zgyProcessListTitle(zgyname, bundle);
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(1334, 756);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("label_title"));
    // The title contains the process name and bundle passed in; plain text keeps them from being
    // read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    layout->addWidget(titleLabel);

    auto *info = new QGroupBox(QStringLiteral("基本信息"), this);
    info->setObjectName(QStringLiteral("groupBox_info"));
    info->setStyleSheet(kGroupStyle);
    auto *grid = new QGridLayout(info);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    // Adds a caption and a read-only value to the grid; col counts such pairs, so col 1 fills grid
    // cells 2 and 3.
    auto addValue = [this, info, grid](
                        int row, int col, const QString &caption, const char *name, const QString &value) {
        auto *label = new QLabel(caption, info);
        label->setStyleSheet(QStringLiteral("font-weight: normal; color: #666;"));
        // Both rows share the grid's columns, so a minimum width on the first row's captions is
        // enough for the second row too.
        if (row == 0)
            label->setMinimumWidth(90);
        auto *edit = new QLineEdit(value, info);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setCursorPosition(0);
        edit->setStyleSheet(
            QStringLiteral("padding: 5px; border: 1px solid #ddd; border-radius: 3px; background-color: #f9f9f9;"));
        grid->addWidget(label, row, col * 2);
        grid->addWidget(edit, row, col * 2 + 1);
    };
    addValue(0, 0, QStringLiteral("工序名称："), "lineEdit_zgyname", zgyname);
    addValue(0, 1, QStringLiteral("扎号："), "lineEdit_bundle", bundle);
    addValue(1, 0, QStringLiteral("款式："), "lineEdit_style", style);
    addValue(1, 1, QStringLiteral("订单编号："), "lineEdit_orderid", orderid);
    layout->addWidget(info);

    auto *list = new QGroupBox(QStringLiteral("登记明细"), this);
    list->setObjectName(QStringLiteral("groupBox_list"));
    list->setStyleSheet(kGroupStyle);
    auto *listLayout = new QVBoxLayout(list);
    auto *tip = new QLabel(QStringLiteral("双击或右键可查看详细信息、编辑或删除登记"), list);
    tip->setObjectName(QStringLiteral("label_tip"));
    tip->setStyleSheet(QStringLiteral("color: #888; padding: 5px; font-size: 12px;"));
    listLayout->addWidget(tip);
    m_table = new QTableWidget(list);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setColumnCount(ColumnCount);
    // One label for each entry of Column, in the same order.
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("扎号"), QStringLiteral("尺码"), QStringLiteral("颜色"), QStringLiteral("床号"),
            QStringLiteral("计量方式"), QStringLiteral("单价"), QStringLiteral("时薪"), QStringLiteral("时长"),
            QStringLiteral("数量"), QStringLiteral("总价"), QStringLiteral("员工"), QStringLiteral("登记日期") });
    // With editing off, a double click is free to open the details.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(m_table);
    layout->addWidget(list, 1);
    // Only the exact setting "0" hides the column; a different or empty value leaves it shown. The
    // settings are read once here, so a change takes effect the next time the dialog is opened.
    // Hidden columns are still filled by updateShow.
    m_table->setColumnHidden(ColWage, GetInidate(QStringLiteral("CUT/ISZGYSHOWWAGE")) == QLatin1String("0"));
    m_table->setColumnHidden(ColDuration, GetInidate(QStringLiteral("CUT/ISZGYSHOWDURATION")) == QLatin1String("0"));
    keepColumnsWhole(m_table, kWholeColumns);

    auto *buttons = new QHBoxLayout;
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("pushButton_refresh"));
    refresh->setMinimumSize(100, 40);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    close->setMinimumSize(120, 40);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(refresh, &QPushButton::clicked, this, &ZgyRecordListDialog::on_pushButton_refresh_clicked);
    connect(m_table, &QTableWidget::doubleClicked, this, &ZgyRecordListDialog::on_tableWidget_doubleClicked);
    connect(m_table, &QTableWidget::customContextMenuRequested, this, &ZgyRecordListDialog::tableContextMenuRequested);
    // These names replace the ones given above. The connections were made by pointer and don't
    // depend on them.
    refresh->setObjectName(QStringLiteral("SmallBlackButton"));
    close->setObjectName(QStringLiteral("BlackButton"));

    // The actions carry no row of their own: they work on the table's current row, which
    // tableContextMenuRequested sets before the menu opens.
    m_menu.addAction(QStringLiteral("查看明细"), this, &ZgyRecordListDialog::on_viewDetail_clicked);
    m_menu.addAction(QStringLiteral("编辑登记"), this, &ZgyRecordListDialog::on_editRecord_clicked);
    m_menu.addSeparator();
    m_menu.addAction(QStringLiteral("删除登记"), this, &ZgyRecordListDialog::on_deleteRecord_clicked);

    m_indicator = new QProcessIndicator(this);
    m_indicator->setProperty("m_type", 2);
    m_indicator->resize(64, 32);
    // Runs from the event loop once the constructor is done, and not at all if the dialog is
    // destroyed before.
    QTimer::singleShot(100, this, &ZgyRecordListDialog::loadData);
}

ZgyRecordListDialog::~ZgyRecordListDialog()
{
    // Reply callbacks of the loads hold this, so they are dropped first; the indicator is a child
    // and lives until the base class destructor.
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Used for the first load, the refresh button and after each change. It asks for a single page
// from offset 0, so registrations beyond kMaxRows are not listed.
void ZgyRecordListDialog::loadData()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgylist");
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid }, { QStringLiteral("zgyname"), m_zgyname },
        { QStringLiteral("limit"), kMaxRows }, { QStringLiteral("offset"), 0 } };
    // For the whole cutting the bundle key is left out altogether, and the request is narrowed
    // only by mainid and process name.
    if (m_bundle != kWholeCutting)
        call.body.insert(QStringLiteral("bundle"), m_bundle);
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("getzgylist");
    call.onBody = [this](const QByteArray &body) { updateShow(body); };
    Service::send(call);
}

// Both failure exits come before the table is touched, so after a failed refresh the previous
// rows, and m_showingRows with them, stay usable.
void ZgyRecordListDialog::updateShow(const QByteArray &body)
{
    QJsonObject reply;
    const bool parsed = Service::parseReply(body, &reply, QStringLiteral("getzgylist"));
    if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(
            this, QStringLiteral("服务错误"), parsed ? Service::refusalText(reply) : Service::badReplyText());
        return;
    }
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    if (!dataValue.isArray()) {
        MessageBoxStyle::information(this, QStringLiteral("服务错误"), Service::badReplyText());
        return;
    }
    const QJsonArray data = dataValue.toArray();
    // Holds the table to the requested limit even if the reply has more entries.
    const int rows = qMin(data.size(), kMaxRows);

    // Painting is off until the rows are complete. There must be no return between here and the
    // call that turns it on again, or the table would stay frozen.
    m_table->setUpdatesEnabled(false);
    // Removes the full-width span that showPlaceholder puts on row 0. Going through zero rows then
    // deletes all old items, so no id from the last load survives.
    m_table->clearSpans();
    m_table->setRowCount(0);
    m_table->setRowCount(rows);
    QFont totalFont(QStringLiteral("Microsoft YaHei"));
    totalFont.setBold(true);
    for (int r = 0; r < rows; ++r) {
        // A copy, so the rewritten quantity below doesn't reach the reply. An entry that is no
        // object becomes an empty record and still takes a row.
        QJsonObject record = data.at(r).toObject();
        // The amount uses the quantity as shown (a fraction shows, and counts, as 0).
        record.insert(QStringLiteral("num"), wholeNumber(JsonValue::string(record.value(QStringLiteral("num")))));
        // Captures the record by reference and is used after the quantity was rewritten, so
        // text("num") gives the whole number: a sent "12.5" is already "0" here.
        auto text = [&record](const char *key) { return JsonValue::string(record.value(QLatin1String(key))); };
        // Must follow the order of Column. The compiler rejects too many entries but not too few:
        // a forgotten one shifts the later values to the left and leaves the last cell empty.
        const QString cells[ColumnCount] = { text("bundle"), text("size"), text("colour"), text("batch"),
            text("measure"), rateText(text("price")), rateText(text("wage")), decimals(text("duration"), 1),
            wholeNumber(text("num")), Money::centsText(computeZgyAmount(record, ZgyAmountFallback::StoredTotal)),
            text("work"), text("date") };
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            // The id travels with the bundle cell; currentId reads it from this column and role,
            // so both places must change together.
            if (c == ColBundle)
                item->setData(Qt::UserRole, text("_id"));
            if (c == ColTotal) {
                item->setForeground(QColor(0x28, 0xB8, 0xA1));
                item->setFont(totalFont);
            }
            m_table->setItem(r, c, item);
        }
    }
    // Set before the user can act on the new table: the placeholder is also a row and could
    // otherwise be taken for a registration.
    m_showingRows = rows > 0;
    if (m_showingRows) {
        // Undoes what showPlaceholder switched off, since an earlier load may have been empty.
        m_table->setEnabled(true);
        m_table->verticalHeader()->setVisible(true);
    } else {
        showPlaceholder();
    }
    // Repeated after each fill, because the constructor's call ran while the table had no rows.
    keepColumnsWhole(m_table, kWholeColumns);
    m_table->setUpdatesEnabled(true);
}

// Shows a single message cell across all columns. It expects a table already emptied by updateShow
// and m_showingRows already false; enabling the table again is left to the next load that has
// rows.
void ZgyRecordListDialog::showPlaceholder()
{
    m_table->setRowCount(1);
    m_table->setSpan(0, 0, 1, ColumnCount);
    auto *item = new QTableWidgetItem(QStringLiteral("------暂无登记数据------"));
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(QFont(QStringLiteral("Arial"), 12));
    m_table->setItem(0, 0, item);
    m_table->setEnabled(false);
    m_table->verticalHeader()->setVisible(false);
}

void ZgyRecordListDialog::on_pushButton_refresh_clicked()
{
    loadData();
}

void ZgyRecordListDialog::on_tableWidget_doubleClicked(QModelIndex index)
{
    if (index.isValid() && m_showingRows)
        on_viewDetail_clicked();
}

void ZgyRecordListDialog::tableContextMenuRequested(QPoint pos)
{
    // rowAt gives -1 below the last row, where no menu is opened.
    const int row = m_table->rowAt(pos.y());
    if (row < 0 || !m_showingRows)
        return;
    // Makes the clicked row current, since the menu actions read the current row and not the click
    // position. Right of the last column columnAt gives -1, which is raised to 0 so that the cell
    // is valid.
    m_table->setCurrentCell(row, qMax(0, m_table->columnAt(pos.x())));
    m_menu.popup(m_table->viewport()->mapToGlobal(pos));
}

// Returns the id of the current row, or an empty string after telling the user why there is none.
// Callers therefore just return on an empty id, without a message of their own.
QString ZgyRecordListDialog::currentId()
{
    const int row = m_table->currentRow();
    if (row < 0 || !m_showingRows) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选中一行"));
        return QString();
    }
    const QTableWidgetItem *item = m_table->item(row, ColBundle);
    const QString id = item ? item->data(Qt::UserRole).toString() : QString();
    if (id.isEmpty())
        MessageBoxStyle::information(this, kHint, QStringLiteral("无法获取登记ID"));
    return id;
}

void ZgyRecordListDialog::on_viewDetail_clicked()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    // The details are read-only, so the list needs no reload afterwards.
    ZgyRecordDetailDialog dialog(id, this);
    dialog.exec();
}

void ZgyRecordListDialog::on_editRecord_clicked()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    // The result is kept outside the block so that the edit dialog is already destroyed when the
    // reload starts. Only Accepted reloads; after a cancel the list on screen still holds.
    int result = QDialog::Rejected;
    {
        editRegist dialog(id, this);
        result = dialog.exec();
    }
    if (result == QDialog::Accepted)
        loadData();
}

// Asks first, then sends the removal. The row is never taken out by hand: it disappears through
// the reload that follows the reply.
void ZgyRecordListDialog::on_deleteRecord_clicked()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    // The item can't be null here: currentId has just read a non-empty id from this very cell.
    const QString bundle = m_table->item(m_table->currentRow(), ColBundle)->text();
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("删除确认"));
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    // Both values are filled in by one arg call, so a "%2" inside the bundle text is not taken for
    // a placeholder.
    box.setText(QStringLiteral("确定要删除 第%1扎 的 %2 登记吗？").arg(bundle, m_zgyname));
    box.setInformativeText(QStringLiteral("删除后无法恢复！"));
    QPushButton *remove = MessageBoxStyle::addOkButton(&box, QStringLiteral("删除"), QMessageBox::YesRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::NoRole);
    // Enter and Esc both land on cancel, so deleting takes a deliberate choice of the other
    // button.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    MessageBoxStyle::fitButtonToText(remove);
    MessageBoxStyle::fitButtonToText(cancel);
    MessageBoxStyle::execBox(&box);
    // Compares with the delete button itself, so any other way of leaving the box keeps the
    // registration.
    if (box.clickedButton() != remove)
        return;

    // Unlike the list request, this call is given no series, so it is not among the loads dropped
    // through m_loads.
    Service::Call call;
    call.path = QStringLiteral("/admin/removezgy");
    call.body = QJsonObject { { QStringLiteral("_id"), id } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("removezgy");
    call.onData = [this](const QJsonObject &) {
        MessageBoxStyle::information(this, QStringLiteral("删除成功"), QStringLiteral("登记已删除"));
        loadData();
    };
    // A refusal leaves the registration in place, so the list is not reloaded.
    call.onRefused = [this](const QJsonObject &reply) {
        MessageBoxStyle::information(this, QStringLiteral("删除失败"), Service::refusalText(reply));
    };
    // Here it isn't known whether the removal took effect; the reloaded list shows whether the
    // registration is still there.
    call.onUnknown = [this] { loadData(); };
    Service::send(call);
}
