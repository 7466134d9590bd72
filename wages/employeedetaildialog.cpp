/*
 * Shows one worker's registrations for a period in a table and offers filtering, export, settling,
 * deletion and the way into related windows. loadData asks the service for the period; its reply
 * passes through updateShow, which fills the table, and then updateSummary, which adds up the rows
 * left visible. After that the table itself is the store: the actions read record ids, order ids,
 * ticks and amounts back from its cells, with hasRecords telling real rows from the empty-period
 * placeholder. Actions that may change data on the service end in another loadData, except a
 * confirmed deletion, which just takes its row out.
 */
#include "employeedetaildialog.h"

#include "base/clock.h"

#include "records/jsonvalue.h"
#include "records/moneyrule.h"
#include "records/settlerequest.h"
#include "settlementrecord.h"
#include "settlementsend.h"

#include "base/settings.h"
#include "common/csvexport.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/qprocessindicator.h"
#include "common/selectzgyitemshow.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wholefigures.h"
#include "common/windowopener.h"
#include "common/zgycolumns.h"
#include "net/registrationdeletion.h"
#include "net/service.h"
#include "periodread.h"
#include "platform/freedmemory.h"
#include "records/zgyrecord.h"

#include <QDate>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {

// Both paths go to the service through Service::send: the first reads the worker's registrations,
// the second reads one order before its cutting form opens.
const QString kLoadPath = QStringLiteral("/admin/getuserzgybydate");
const QString kOrderPath = QStringLiteral("/admin/getorderinfo");
// Settings key of the folder last chosen for an export; onExportClicked reads it for the file
// dialog and writes it back once a path was picked.
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
const QString kHint = QStringLiteral("提示");
const QString kDay = QStringLiteral("yyyy-MM-dd");
// updateShow writes this text into the state column and updateSummary compares against it to tell
// the two groups apart, so both must keep using the same constant.
const QString kUnsettled = QStringLiteral("未结算");
constexpr int kRowHeight = 32;

const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; padding-top: "
    "10px; } QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 5px; }");

// The row number, dates, numbers and figures: never cut short.
const QList<int> kWholeColumns { EmployeeDetailDialog::ColSelect, EmployeeDetailDialog::ColDate,
    EmployeeDetailDialog::ColOrder, 9, 12, EmployeeDetailDialog::ColNum, 14, 15, EmployeeDetailDialog::ColAmount,
    EmployeeDetailDialog::ColSettled };

// Columns that hold numbers sort by their value: 9 before 10.
bool numericColumn(int column)
{
    // Columns 12 to 16 are price, pieces, duration, wage and amount, and 9 is the bundle, as the
    // key list in updateShow orders them. A column added or moved there has to be moved here and
    // in kWholeColumns as well.
    return column == EmployeeDetailDialog::ColSelect || column == 9 || (column >= 12 && column <= 16);
}

// Pieces are summed as sent (a half piece counts half) and shown whole.
QString piecesText(double pieces)
{
    // The clamp keeps the text to at most sixteen digits however large the sum is. Rounding to no
    // decimals can leave a signed zero: -0.4 becomes "-0", which the next line turns into "0".
    QString text = QString::number(qBound(-9.0e15, pieces, 9.0e15), 'f', 0);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Builds the rich text of the statistics line; the amounts come in cents. Each arg call replaces
// the lowest numbered marker still in the text, so the calls must stay in the order of %1 to %5.
QString summaryText(double total, double settledNum, qint64 settledCents, double unsettledNum, qint64 unsettledCents)
{
    return QStringLiteral("总计：<b>%1件</b>  |  已结算：<b>%2件 (%3元)</b>  |  未结算：<b "
                          "style='color:#FF5733;'>%4件 (%5元)</b>")
        .arg(piecesText(total))
        .arg(piecesText(settledNum))
        .arg(Money::centsText(settledCents))
        .arg(piecesText(unsettledNum))
        .arg(Money::centsText(unsettledCents));
}

} // namespace

// The statistics line with every figure at zero, used as the label's first text and again by
// updateSummary when there are no records.
QString employeeDetailZeroSummary()
{
    return summaryText(0, 0, 0, 0, 0);
}

// The editing permission is read once here, before setupUi, because the context menu is built from
// it; a permission changed later shows only in a newly opened dialog. The dates are kept as text
// and go to the service as they came.
EmployeeDetailDialog::EmployeeDetailDialog(const QString &workerId, const QString &workerName, const QString &startDate,
    const QString &endDate, QWidget *parent)
    : QDialog(parent)
    , m_workerId(workerId)
    , m_workerName(workerName)
    , m_startDate(startDate)
    , m_endDate(endDate)
    , m_canEdit(UserStore::current().hasPermission(QStringLiteral("业务跟单")))
{
    setupUi();
    // Created after setupUi so that it lies above the other child widgets: Qt stacks later
    // siblings on top. The position worked out here is provisional, since the window has yet to be
    // maximized; loadData centres it again.
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    // The first load waits until the event loop runs, so the constructor returns and the window
    // can appear first. Passing this as the context drops the call if the dialog is destroyed
    // within the 50 ms.
    QTimer::singleShot(50, this, [this] { loadData(); });
}

EmployeeDetailDialog::~EmployeeDetailDialog()
{
    // The table is nearly all the window holds (19 items a registration, up to
    // 50,000 registrations): once it is gone, that memory goes back to the
    // system instead of staying with the program.
    delete m_table;
    // The base class would delete the table only after this body has ended, too late for
    // returnFreedMemory to give its memory back. A child deleted by hand leaves its parent's list,
    // so it is not deleted a second time.
    m_table = nullptr;
    returnFreedMemory();
}

// Builds the window from top to bottom: heading, filter row, table, info row, buttons, then the
// context menu and the connections. It loads nothing; the table starts without rows and the
// summary at zero.
void EmployeeDetailDialog::setupUi()
{
    setWindowTitle(QStringLiteral("员工登记明细 - ") + m_workerName);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    auto *root = new QVBoxLayout(this);
    root->setSpacing(15);
    root->setContentsMargins(20, 20, 20, 20);

    auto *heading = new QLabel(QStringLiteral("员工登记明细"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    root->addWidget(heading);

    auto *filterBox = new QGroupBox(QStringLiteral("筛选条件"), this);
    filterBox->setStyleSheet(kGroupStyle);
    auto *filterRow = new QHBoxLayout(filterBox);
    filterRow->setSpacing(15);
    // The label shows rich text, so the name and dates are escaped and a "<" in a name appears as
    // a character. The arg call with three strings fills the markers in one pass, so a name that
    // contains "%2" is not filled in again.
    auto *info
        = new QLabel(QStringLiteral("员工：<b>%1</b>    统计区间：%2 至 %3")
                         .arg(m_workerName.toHtmlEscaped(), m_startDate.toHtmlEscaped(), m_endDate.toHtmlEscaped()),
            filterBox);
    info->setTextFormat(Qt::RichText);
    info->setStyleSheet(QStringLiteral("font-weight: normal; color: #666; font-size: 14px;"));
    filterRow->addWidget(info);
    filterRow->addStretch();
    m_search = new QLineEdit(filterBox);
    m_search->setObjectName(QStringLiteral("searchEdit"));
    m_search->setPlaceholderText(QStringLiteral("输入关键词筛选"));
    m_search->setMinimumWidth(180);
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet(QStringLiteral("padding: 5px; border: 1px solid #ddd; border-radius: 3px;"));
    filterRow->addWidget(m_search);
    // The style argument becomes the object name, and several buttons share one, so findChild with
    // such a name cannot tell them apart. Use the member pointers instead.
    auto button = [](const QString &text, const char *style, int w, int h, QWidget *parent) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(style));
        b->setMinimumSize(w, h);
        return b;
    };
    m_filter = button(QStringLiteral("筛选"), "SmallButton", 50, 30, filterBox);
    QPushButton *today = button(QStringLiteral("今日"), "SmallBlackButton", 50, 30, filterBox);
    QPushButton *yesterday = button(QStringLiteral("昨日"), "SmallBlackButton", 50, 30, filterBox);
    QPushButton *columns = button(QStringLiteral("显示设置"), "SmallButton", 70, 30, filterBox);
    m_refresh = button(QStringLiteral("刷新"), "SmallButton", 50, 30, filterBox);
    for (QPushButton *b : { m_filter, today, yesterday, columns, m_refresh })
        filterRow->addWidget(b);
    root->addWidget(filterBox);

    auto *listBox = new QGroupBox(QStringLiteral("登记明细"), this);
    listBox->setStyleSheet(kGroupStyle);
    auto *listLayout = new QVBoxLayout(listBox);
    m_table = new QTableWidget(0, kZgyColumnCount, listBox);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    QStringList headers = zgyColumnHeaders();
    headers[ColAmount] = QStringLiteral("小计"); // this window's own heading of the amount
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ColSelect, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Before any header click the rows are sorted by "选择" descending: the
    // last registration of the reply first.
    m_table->horizontalHeader()->setSortIndicator(ColSelect, Qt::DescendingOrder);
    // Switching sorting on sorts at once by the header's indicator, which is why the indicator is
    // set first. updateShow switches it off and on again for each load, so a header the user
    // clicked keeps its order after a reload.
    m_table->setSortingEnabled(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    applyZgyColumnVisibility(m_table);
    keepColumnsWhole(m_table, kWholeColumns);
    listLayout->addWidget(m_table);
    root->addWidget(listBox, 1);

    auto *infoRow = new QHBoxLayout;
    m_countLabel = new QLabel(QStringLiteral("共 0 条记录"), this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setStyleSheet(QStringLiteral("color: #666; font-size: 13px;"));
    m_countLabel->setMinimumWidth(280);
    m_summaryLabel = new QLabel(employeeDetailZeroSummary(), this);
    m_summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    m_summaryLabel->setTextFormat(Qt::RichText);
    m_summaryLabel->setAlignment(Qt::AlignCenter);
    m_summaryLabel->setStyleSheet(
        QStringLiteral("font-size: 14px; color: #333; padding: 10px; background-color: #f5f7fa; border-radius: 5px;"));
    auto *hint = new QLabel(QStringLiteral("提示：双击编辑，右键更多操作"), this);
    hint->setStyleSheet(QStringLiteral("color: #999; font-size: 12px;"));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The same minimum width as the count label on the other side, so the stretched summary
    // between them stays in the middle as long as neither text needs more room.
    hint->setMinimumWidth(280);
    infoRow->addWidget(m_countLabel);
    infoRow->addWidget(m_summaryLabel, 1);
    infoRow->addWidget(hint);
    root->addLayout(infoRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_stats = button(QStringLiteral("工序统计"), "SmallBlackButton", 80, 40, this);
    QPushButton *records = button(QStringLiteral("结算记录"), "SmallBlackButton", 80, 40, this);
    m_settle = button(QStringLiteral("结算选中"), "SmallBlackButton", 80, 40, this);
    QPushButton *selectAll = button(QStringLiteral("全选/取消"), "SmallBlackButton", 80, 40, this);
    m_export = button(QStringLiteral("导出数据"), "SmallBlackButton", 80, 40, this);
    QPushButton *close = button(QStringLiteral("关闭"), "SmallButton", 80, 40, this);
    for (QPushButton *b : { m_stats, records, m_settle, selectAll, m_export, close })
        buttons->addWidget(b);
    buttons->addStretch();
    root->addLayout(buttons);

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("刷新"), this, &EmployeeDetailDialog::onRefreshClicked);
    // The registration's detail and correction windows come with their own
    // work; until then their entries stay visible and disabled.
    m_menu->addAction(QStringLiteral("登记明细"), this, &EmployeeDetailDialog::onViewRecordDetail);
    // Without the permission the menu ends after refreshing and viewing a registration.
    // onTableDoubleClicked asks the same flag, so a double click and the menu offer the same
    // choice between editing and viewing.
    if (m_canEdit) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("编辑登记"), this, &EmployeeDetailDialog::onEditRecord);
        m_menu->addAction(QStringLiteral("导出保存"), this, &EmployeeDetailDialog::onExportClicked);
        m_menu->addAction(QStringLiteral("删除登记"), this, &EmployeeDetailDialog::onDeleteRecord);
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("编辑订单"), this, &EmployeeDetailDialog::onEditOrder);
        m_menu->addAction(QStringLiteral("裁床管理"), this, &EmployeeDetailDialog::onCuttingManage);
        m_menu->addAction(QStringLiteral("该订单的登记"), this, &EmployeeDetailDialog::onViewOrderRecords);
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("全选/取消"), this, &EmployeeDetailDialog::onSelectAllClicked);
    }

    connect(m_refresh, &QPushButton::clicked, this, &EmployeeDetailDialog::onRefreshClicked);
    connect(m_export, &QPushButton::clicked, this, &EmployeeDetailDialog::onExportClicked);
    connect(m_filter, &QPushButton::clicked, this, &EmployeeDetailDialog::onSearchClicked);
    connect(m_search, &QLineEdit::returnPressed, this, &EmployeeDetailDialog::onSearchClicked);
    // This signal also fires for setText and clear, not just for typing. The slot acts on empty
    // text alone, so the today and yesterday buttons can fill the field without filtering twice.
    connect(m_search, &QLineEdit::textChanged, this, &EmployeeDetailDialog::onSearchTextChanged);
    connect(today, &QPushButton::clicked, this, &EmployeeDetailDialog::onFilterTodayClicked);
    connect(yesterday, &QPushButton::clicked, this, &EmployeeDetailDialog::onFilterYesterdayClicked);
    connect(selectAll, &QPushButton::clicked, this, &EmployeeDetailDialog::onSelectAllClicked);
    connect(m_settle, &QPushButton::clicked, this, &EmployeeDetailDialog::onSettleSelectedClicked);
    connect(m_stats, &QPushButton::clicked, this, &EmployeeDetailDialog::onProcessStatsClicked);
    connect(columns, &QPushButton::clicked, this, &EmployeeDetailDialog::onShowSettingsClicked);
    connect(records, &QPushButton::clicked, this, &EmployeeDetailDialog::onSettleRecordClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_table, &QTableWidget::customContextMenuRequested, this, &EmployeeDetailDialog::onTableContextMenu);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &EmployeeDetailDialog::onTableDoubleClicked);
}

// ---- loading and the table

void EmployeeDetailDialog::loadData()
{
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    Service::Call call;
    call.path = kLoadPath;
    call.body = QJsonObject { { QStringLiteral("workid"), m_workerId },
        { QStringLiteral("belong_id"), UserStore::current().belongId() }, { QStringLiteral("startDate"), m_startDate },
        { QStringLiteral("endDate"), m_endDate }, { QStringLiteral("limit"), kPeriodRegistrationLimit },
        { QStringLiteral("offset"), 0 } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("loadData");
    readWholePeriod(call, kHint);
    call.onData = [this](const QJsonObject &reply) {
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // A missing or null "data" counts as an empty period and leads to the placeholder row. Any
        // other type that is not an array is reported as a bad reply, and the rows already shown
        // stay.
        if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
            MessageBoxStyle::information(this, QStringLiteral("错误"), Service::badReplyText());
            return;
        }
        updateShow(data.toArray());
        // Must follow updateShow, since the sums are read from the table's cells and not from the
        // reply.
        updateSummary();
        // The count shown is the service's own figure, not the number of table rows; anything but
        // a number counts as 0. It is bounded before the cast because converting a double outside
        // the range of qint64 is undefined: -3 becomes 0.
        const QJsonValue all = reply.value(QStringLiteral("allCount"));
        m_countLabel->setText(QStringLiteral("共 %1 条记录，更新时间：%2")
                                  .arg(all.isDouble() ? static_cast<qint64>(qBound(0.0, all.toDouble(), 9.0e15)) : 0)
                                  .arg(Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    };
    call.onRefused = [this](const QJsonObject &reply) {
        MessageBoxStyle::information(this, QStringLiteral("错误"), Service::refusalText(reply));
    };
    Service::send(call);
}

// Replaces all rows with the given records, or with one placeholder row when there are none. Ticks
// and hidden rows of the former content are lost, because every item is created anew.
void EmployeeDetailDialog::updateShow(const QJsonArray &records)
{
    m_hasRecords = !records.isEmpty();
    m_table->setUpdatesEnabled(false);
    // With sorting on, setting an item in the sort column can move its row at once, and the cells
    // that follow for the same index would land in another registration's row. Sorting comes back
    // only after the last row is filled.
    m_table->setSortingEnabled(false);
    // The placeholder of an earlier empty period spans the full width; without this the first real
    // row would still be merged into one cell.
    m_table->clearSpans();
    m_table->setRowCount(0);
    m_table->setRowCount(records.size());
    // The position in this list is the column number. Entries 0 and 16 are blank because the row
    // number and the amount are worked out here and not read from a field of the record.
    const QStringList keys { QString(), QStringLiteral("date"), QStringLiteral("style"), QStringLiteral("orderid"),
        QStringLiteral("batch"), QStringLiteral("measure"), QStringLiteral("work"), QStringLiteral("gyname"),
        QStringLiteral("zgyname"), QStringLiteral("bundle"), QStringLiteral("size"), QStringLiteral("colour"),
        QStringLiteral("price"), QStringLiteral("num"), QStringLiteral("duration"), QStringLiteral("wage"), QString(),
        QStringLiteral("desc") };
    const QColor settledColour(200, 200, 200);
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject record = records.at(i).toObject();
        auto item = [&](int column, const QString &text) {
            QTableWidgetItem *it
                = numericColumn(column) ? new NumericTableWidgetItem(text) : new QTableWidgetItem(text);
            it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            m_table->setItem(i, column, it);
            return it;
        };
        // Numbered in the order of the reply, starting at 1. With the initial descending sort on
        // this column, three records appear as 3, 2, 1. The item also carries the tick that
        // settling and deletion read.
        QTableWidgetItem *select = item(ColSelect, QString::number(i + 1));
        select->setFlags(select->flags() | Qt::ItemIsUserCheckable);
        select->setCheckState(Qt::Unchecked);
        select->setData(Qt::UserRole, i + 1);
        for (int c = 1; c <= 17; ++c) {
            if (c == ColAmount) {
                // The amount is computed from the record and written as text made from cents;
                // updateSummary later turns that text back into cents, so the total matches the
                // figures on screen.
                item(c, Money::centsText(computeZgyAmount(record, ZgyAmountFallback::IncomeFirst)));
                continue;
            }
            QTableWidgetItem *it = item(c, JsonValue::string(record.value(keys.at(c))));
            // The record's id is stored behind the date cell and the order's id behind the order
            // number cell. Being part of the items they move along when the table is sorted, and
            // recordId and orderId read them from there.
            if (c == ColDate)
                it->setData(Qt::UserRole, JsonValue::string(record.value(QStringLiteral("_id"))));
            else if (c == ColOrder)
                it->setData(Qt::UserRole, JsonValue::string(record.value(QStringLiteral("mainid"))));
        }
        const bool settled = JsonValue::flag(record.value(QStringLiteral("settled")));
        QTableWidgetItem *state = item(ColSettled, settled ? QStringLiteral("已结算") : kUnsettled);
        if (settled)
            state->setBackground(settledColour);
    }
    m_table->setSortingEnabled(true);
    if (records.isEmpty()) {
        m_table->setSortingEnabled(false);
        // One row is added for the message alone, so rowCount is 1 although there is no data.
        // m_hasRecords is false by then, and disabling the table keeps mouse input away from this
        // row.
        m_table->setRowCount(1);
        auto *empty = new QTableWidgetItem(QStringLiteral("------暂无登记数据------"));
        empty->setTextAlignment(Qt::AlignCenter);
        empty->setFont(QFont(QStringLiteral("Arial"), 12));
        empty->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(0, 0, empty);
        m_table->setSpan(0, 0, 1, kZgyColumnCount);
        m_table->setEnabled(false);
        m_table->setSortingEnabled(true);
    } else {
        m_table->setEnabled(true);
    }
    keepColumnsWhole(m_table, kWholeColumns);
    m_table->setUpdatesEnabled(true);
}

// Both conditions are needed: the flag is false while the placeholder row stands in the table, and
// the row count reaches 0 when deletions have removed the last real row without a new load.
bool EmployeeDetailDialog::hasRecords() const
{
    return m_hasRecords && m_table->rowCount() > 0;
}

// Gives an empty string for a cell without an item, so callers need no null check of their own.
QString EmployeeDetailDialog::cellText(int row, int column) const
{
    const QTableWidgetItem *item = m_table->item(row, column);
    return item ? item->text() : QString();
}

QString EmployeeDetailDialog::recordId(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, ColDate);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QString EmployeeDetailDialog::orderId(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, ColOrder);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Finds a registration by its id in the present row order and gives -1 when it is not there. Row
// numbers cannot be kept across a request, since sorting, a deletion or a reload may change them
// before the reply comes.
int EmployeeDetailDialog::rowOfRecord(const QString &id) const
{
    if (!hasRecords())
        return -1;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (recordId(r) == id)
            return r;
    }
    return -1;
}

// Does nothing when the row is already gone, for instance after a reload between sending the
// deletion and its confirmation.
void EmployeeDetailDialog::removeRecordRow(const QString &id)
{
    const int row = rowOfRecord(id);
    if (row >= 0)
        m_table->removeRow(row);
}

// Adds up the rows the filter leaves visible, so it has to run after each change of the rows or of
// their visibility. With 10 unsettled and 5 settled pieces in view the total is 15; hiding the
// settled row makes it 10.
void EmployeeDetailDialog::updateSummary()
{
    if (!hasRecords()) {
        m_summaryLabel->setText(employeeDetailZeroSummary());
        return;
    }
    double total = 0, settledNum = 0, unsettledNum = 0;
    // Money is added as whole cents, which keeps the sum free of the rounding errors that decimal
    // fractions have in a double.
    qint64 settledAmount = 0, unsettledAmount = 0; // cents of the amounts shown
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (m_table->isRowHidden(r))
            continue;
        const double pieces = zgyNumber(cellText(r, ColNum));
        const qint64 amount = Money::cents(cellText(r, ColAmount));
        total += pieces;
        // Decided by the cell's text: just the unsettled wording goes to the unsettled side, and
        // any other text counts as settled.
        if (cellText(r, ColSettled) == kUnsettled) {
            unsettledNum += pieces;
            unsettledAmount += amount;
        } else {
            settledNum += pieces;
            settledAmount += amount;
        }
    }
    m_summaryLabel->setText(summaryText(total, settledNum, settledAmount, unsettledNum, unsettledAmount));
}

// Hides the rows in which no cell contains the keyword, ignoring case, and brings the summary in
// line. An empty keyword shows every row again without a message.
void EmployeeDetailDialog::filterRows(const QString &keyword)
{
    const bool rows = hasRecords();
    if (keyword.isEmpty()) {
        for (int r = 0; r < m_table->rowCount(); ++r)
            m_table->setRowHidden(r, false);
        updateSummary();
        return;
    }
    int shown = 0;
    if (rows) {
        for (int r = 0; r < m_table->rowCount(); ++r) {
            bool match = false;
            // All columns are searched, including the row number and those switched off in the
            // display settings. The keyword "5" therefore also keeps row 15, and a match may lie
            // in a column the user does not see.
            for (int c = 0; c < kZgyColumnCount && !match; ++c) {
                const QString text = cellText(r, c);
                match = !text.isEmpty() && text.contains(keyword, Qt::CaseInsensitive);
            }
            m_table->setRowHidden(r, !match);
            shown += match ? 1 : 0;
        }
    }
    // Also reached when there are no records at all, as the loop is then skipped and the count
    // stays 0.
    if (shown == 0)
        MessageBoxStyle::information(this, kHint, QStringLiteral("没有筛选到相关内容"));
    updateSummary();
}

void EmployeeDetailDialog::onRefreshClicked()
{
    // Clearing a filled field fires textChanged, which shows the hidden rows again through
    // filterRows before the new data is requested.
    m_search->clear();
    loadData();
}

void EmployeeDetailDialog::onSearchClicked()
{
    filterRows(m_search->text());
}

void EmployeeDetailDialog::onSearchTextChanged(const QString &text)
{
    // Typing alone does not filter; that takes the button or Enter. Emptying the field takes
    // effect at once, so the full list returns without another click.
    if (text.isEmpty())
        filterRows(QString());
}

void EmployeeDetailDialog::onFilterTodayClicked()
{
    // The day is put into the field as an ordinary keyword, so the user sees what is filtered and
    // can clear it. It matches a date cell that holds more than the day as well, since the text
    // need only be contained.
    m_search->setText(Clock::today().toString(kDay));
    filterRows(m_search->text());
}

void EmployeeDetailDialog::onFilterYesterdayClicked()
{
    m_search->setText(Clock::today().addDays(-1).toString(kDay));
    filterRows(m_search->text());
}

void EmployeeDetailDialog::onSelectAllClicked()
{
    if (!hasRecords())
        return;
    m_table->setUpdatesEnabled(false);
    // The first loop decides the direction: one visible row without a tick is enough to tick all
    // visible rows, otherwise they are all cleared. With two of three visible rows ticked, the
    // first click ticks the third and the next clears all three.
    bool target = false;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem *item = m_table->item(r, ColSelect);
        if (!item)
            continue;
        if (m_table->isRowHidden(r)) {
            item->setCheckState(Qt::Unchecked);
            continue;
        }
        if (item->checkState() != Qt::Checked) {
            target = true;
            break;
        }
    }
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem *item = m_table->item(r, ColSelect);
        if (item && !m_table->isRowHidden(r))
            item->setCheckState(target ? Qt::Checked : Qt::Unchecked);
    }
    m_table->setUpdatesEnabled(true);
}

void EmployeeDetailDialog::onShowSettingsClicked()
{
    {
        // The inner block destroys the chooser before the columns are set again. The result of
        // exec is not looked at, so the visibility is applied on every way out of the chooser.
        selectZgyItemShow chooser(nullptr);
        chooser.exec();
    }
    applyZgyColumnVisibility(m_table);
}

// Writes what the table shows: visible columns, visible rows and the current sort order. Filtering
// or hiding a column therefore changes the exported file too.
void EmployeeDetailDialog::onExportClicked()
{
    // The placeholder of an empty period is no data either.
    if (!hasRecords()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("暂无数据可导出"));
        return;
    }
    const QString name = m_workerName + QLatin1Char('_') + m_startDate + QLatin1Char('-') + m_endDate
        + QStringLiteral("_登记明细.csv");
    // The worker's name is the service's text: no folder steps in a file name.
    QString safeName = name;
    // A name such as "A/B" is proposed as "A_B"; otherwise the file dialog would take "A" for a
    // folder. This affects the proposal only, not the path the user finally picks.
    safeName.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"),
        GetInidate(kExportDirKey) + QLatin1Char('/') + safeName, QStringLiteral("CSV文件(*.csv)"));
    if (path.isEmpty())
        return;
    // For "C:/out/list.csv" this keeps "C:/out". The folder is stored before writing, so it is
    // remembered even when the file cannot be written.
    const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!dir.isEmpty())
        SetInidate(kExportDirKey, dir);

    QList<int> columns;
    QStringList header;
    for (int c = 0; c < kZgyColumnCount; ++c) {
        if (m_table->isColumnHidden(c))
            continue;
        columns << c;
        header << m_table->horizontalHeaderItem(c)->text();
    }
    QList<QStringList> rows;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (m_table->isRowHidden(r))
            continue;
        QStringList fields;
        for (int c : columns) {
            // Line breaks inside a cell are removed so that each registration stays on one line of
            // the file.
            QString text = cellText(r, c);
            text.remove(QLatin1Char('\n'));
            text.remove(QLatin1Char('\r'));
            fields << text;
        }
        rows << fields;
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only at commit. If
    // opening, writing or committing fails, a file already at that path keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csvDocument(header, rows)) < 0 || !file.commit()) {
        MessageBoxStyle::information(this, QStringLiteral("警告"), QStringLiteral("文件打开失败！"));
        return;
    }
    MessageBoxStyle::information(this, QStringLiteral("成功"), QStringLiteral("导出成功！"));
}

// ---- actions

QStringList EmployeeDetailDialog::checkedRecordIds() const
{
    QStringList ids;
    if (!hasRecords())
        return ids;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem *item = m_table->item(r, ColSelect);
        if (item && item->checkState() == Qt::Checked)
            ids << recordId(r);
    }
    return ids;
}

void EmployeeDetailDialog::onSettleSelectedClicked()
{
    SettleRequest request = userSettleRequest(SettleRequest::Variant::RecordsDetails);
    request.ids = checkedRecordIds();
    request.name = m_workerName;
    SettlementSend how;
    how.window = this;
    how.indicator = m_indicator;
    how.settledText = QStringLiteral("选中记录结算成功！");
    how.failedText = QStringLiteral("网络请求失败");
    how.settled = [this] { loadData(); };
    // When the outcome of a settlement is unknown, reading the list again is the way to learn
    // which registrations were settled, so this case reloads just as success does.
    how.unknown = [this] { loadData(); };
    confirmAndSendSettlement(request, how);
}

void EmployeeDetailDialog::onDeleteRecord()
{
    // Ticked rows take precedence over the current row: with three ticked and a fourth row
    // selected, the three are deleted. The current row is used only when nothing is ticked.
    const QStringList checked = checkedRecordIds();
    if (!checked.isEmpty()) {
        if (!MessageBoxStyle::question(this, QStringLiteral("确认删除"),
                QStringLiteral("确定删除选中的 %1 条登记吗？删除后无法恢复！").arg(checked.size()), QString(), 2))
            return;
        deleteRecords(checked, false);
        return;
    }
    const int row = m_table->currentRow();
    if (row < 0 || !hasRecords()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要删除的登记"));
        return;
    }
    if (!MessageBoxStyle::question(
            this, QStringLiteral("确认删除"), QStringLiteral("确定删除该行登记吗？删除后无法恢复！"), QString(), 2))
        return;
    deleteRecords({ recordId(row) }, true);
}

void EmployeeDetailDialog::deleteRecords(const QStringList &ids, bool busy)
{
    // Each row leaves the table when the service confirms its own deletion.
    // Ticked rows are sent while the dialog stays usable.
    RegistrationDeletion run;
    run.window = this;
    run.indicator = m_indicator;
    run.busyState = busy;
    // Rows are looked up by id because each removal moves the rows below it up by one. The summary
    // follows every single confirmation, so it is right even while other deletions are still under
    // way.
    run.deleted = [this](const QString &id) {
        removeRecordRow(id);
        updateSummary();
    };
    run.finished = [this](const RegistrationDeletion::Outcome &outcome) {
        // Confirmed deletions have already left the table, so a reload is needed only when the
        // service's answer for some id is not known.
        if (!outcome.unknown.isEmpty())
            loadData();
    };
    run.send(ids);
}

void EmployeeDetailDialog::onTableContextMenu(const QPoint &pos)
{
    // A click below the last row opens no menu. The position is relative to the table's viewport,
    // hence the mapping through the viewport and not through the table.
    if (m_table->rowAt(pos.y()) < 0)
        return;
    m_menu->popup(m_table->viewport()->mapToGlobal(pos));
}

void EmployeeDetailDialog::onTableDoubleClicked(int row, int)
{
    if (row < 0)
        return;
    if (m_canEdit)
        onEditRecord();
    else
        onViewRecordDetail();
}

void EmployeeDetailDialog::onViewRecordDetail()
{
    const int row = m_table->currentRow();
    // The id stays empty when no row is current, when there are no records, or when the record
    // came without an id; each case ends in the same message.
    const QString id = row >= 0 && hasRecords() ? recordId(row) : QString();
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要查看的登记"));
        return;
    }
    WindowOpener::instance()->showRegistration(id, this);
}

void EmployeeDetailDialog::onEditRecord()
{
    const int row = m_table->currentRow();
    const QString id = row >= 0 && hasRecords() ? recordId(row) : QString();
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要编辑的登记"));
        return;
    }
    // A window of its own (no parent), as the older wage page opens it.
    if (WindowOpener::instance()->editRegistration(id, nullptr))
        loadData();
}

void EmployeeDetailDialog::onProcessStatsClicked()
{
    WindowOpener::instance()->showProcessStats(
        m_workerId, m_workerName, m_startDate, m_endDate, this, WindowOpener::Shown::WindowModal);
}

void EmployeeDetailDialog::onSettleRecordClicked()
{
    // Created on the heap because open returns at once while the window stays up; the
    // delete-on-close attribute frees it afterwards. A cancelled settlement also emits
    // settlementsChanged, so that whoever listens to this dialog can update.
    auto *records = new SettlementRecord(this);
    records->setAttribute(Qt::WA_DeleteOnClose);
    connect(records, &SettlementRecord::settlementCancelled, this, [this] {
        loadData();
        emit settlementsChanged();
    });
    // Modal over this dialog, as every window it opens; a settlement
    // cancelled there still reloads the registrations here.
    records->open();
}

// Reads the order of the current row for the three order actions. The outputs are set only when it
// returns true, and even then the id may be empty, which callers that need one check themselves.
bool EmployeeDetailDialog::currentOrder(QString *id, QString *style, QString *number)
{
    const int row = m_table->currentRow();
    if (row < 0 || !hasRecords()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择一条登记"));
        return false;
    }
    *id = orderId(row);
    *style = cellText(row, ColStyle);
    *number = cellText(row, ColOrder);
    return true;
}

void EmployeeDetailDialog::onViewOrderRecords()
{
    QString id, style, number;
    if (!currentOrder(&id, &style, &number))
        return;
    WindowOpener::instance()->openOrderRegistrations(id, style, number, this);
}

void EmployeeDetailDialog::onEditOrder()
{
    QString id, style, number;
    if (!currentOrder(&id, &style, &number))
        return;
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("无法获取订单信息"));
        return;
    }
    {
        QDialog host(this);
        host.setWindowTitle(QStringLiteral("编辑订单"));
        host.setWindowFlags((host.windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *editor = WindowOpener::instance()->makeOrderEditor(id, &host);
        // Without an editor there is nothing to show, and nothing can have changed, so this way
        // out skips the reload.
        if (!editor)
            return;
        // An editor that comes as a window of its own is turned into a plain child widget, so that
        // it fills the host's layout.
        editor->setWindowFlags(Qt::Widget);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        layout->addWidget(editor);
        // The editor closes itself once saved; the host goes with it.
        QPointer<QDialog> hostGuard(&host);
        // With delete-on-close, closing the editor destroys it, and that ends the host's exec. The
        // editor is also destroyed when the host itself goes away; the pointer and the visibility
        // check then keep accept from being called on a host that is closed or being torn down.
        connect(editor, &QObject::destroyed, &host, [hostGuard] {
            if (hostGuard && hostGuard->isVisible())
                hostGuard->accept();
        });
        host.resize(1334, 756);
        host.exec();
    }
    // How the host was closed does not tell whether the order was saved, so the registrations are
    // read again in either case.
    loadData();
}

// Reads the order from the service first, because the cutting form needs its quantity and ratio,
// which the table does not hold. The form opens only from the reply.
void EmployeeDetailDialog::onCuttingManage()
{
    QString id, style, number;
    if (!currentOrder(&id, &style, &number))
        return;
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("无法获取订单信息"));
        return;
    }
    Service::Call call;
    call.path = kOrderPath;
    call.body = QJsonObject { { QStringLiteral("_id"), id },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("getorderinfo");
    call.onData = [this, id, style, number](const QJsonObject &reply) {
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        // Both fields may be absent, which gives empty text, but if present they must be strings:
        // "500" is accepted, while the bare number 500 is reported as a bad reply.
        const QJsonValue num = data.value(QStringLiteral("num"));
        const QJsonValue content = data.value(QStringLiteral("content"));
        // An order the reply does not describe opens no cutting form.
        if (!reply.value(QStringLiteral("data")).isObject() || !(num.isString() || num.isUndefined())
            || !(content.isString() || content.isUndefined())) {
            MessageBoxStyle::information(this, QStringLiteral("错误"), Service::badReplyText());
            return;
        }
        const QString quantity = num.toString();
        const QString ratio = content.toString();
        // Run after this reply's handling, so the request is fully done.
        QTimer::singleShot(0, this, [this, id, style, number, quantity, ratio] {
            WindowOpener::instance()->openCutting(id, style, number, quantity, ratio, this);
            loadData();
        });
    };
    // A refused order request says why (the kit's "温馨提示" box) and opens
    // no cutting form with empty figures.
    Service::send(call);
}
