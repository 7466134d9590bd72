/*
 * Lists a factory's orders in a window, each row with a tick, and settles or removes the ticked
 * ones. loadOrders empties the table and asks the service for the orders between the two dates or
 * for a keyword's matches; onSuccess then fills m_orders and the table in the same order. That
 * shared row order ties a tick to an order id in checkedOrderIds, where settling and removing both
 * start. Settling passes on all ids in one request, while removeOrders works through them one
 * request at a time. A finished removal reloads the list, as does a settlement that succeeded or
 * whose outcome is unknown.
 */
#include "ordersettlementform.h"

#include "base/clock.h"
#include "common/calendarstyle.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "records/settlerequest.h"
#include "settlementrecord.h"
#include "settlementsend.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {

const QString kListPath = QStringLiteral("/admin/getorderforsettle");
const QString kSearchPath = QStringLiteral("/admin/searchorder");
const QString kRemovePath = QStringLiteral("/admin/removeorder");
// One format for the date fields and for startDate and endDate in the request, so changing it for
// the display also changes what the service receives.
const QString kDay = QStringLiteral("yyyy-MM-dd");
const QString kError = QStringLiteral("错误");
const QString kHint = QStringLiteral("提示");
const QString kTimeoutText = QStringLiteral("网络请求超时");

// Must agree with the nine labels in retranslateUi. Column 0 is the tick with the row number, and
// onSuccess writes its seven texts from column 1 on.
constexpr int kColumns = 9;
constexpr int kRowHeight = 30;

QString failureText(const QString &error)
{
    return QStringLiteral("网络请求失败: ") + error;
}

} // namespace

QPair<QDate, QDate> orderSettlementRange(const QDate &today)
{
    // addMonths keeps the day where the month has it, else takes the month's
    // last day: 31 May gives 31 March, 30 April the end of February.
    return { today.addMonths(-2), today };
}

// The window owns itself: closing it deletes it, so the returned pointer must not be used after
// that unless it is held in a QPointer.
OrderSettlementForm *OrderSettlementForm::openNew()
{
    auto *form = new OrderSettlementForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

// The order matters: setupUi creates the fields and connects their slots, the indicator must exist
// before a request is given it, and the dates must be set before loadOrders, which reads them from
// the fields.
OrderSettlementForm::OrderSettlementForm(QWidget *parent)
    : QWidget(parent)
{
    qCInfo(lcWages) << "OrderSettlementForm init.";
    setupUi();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);

    const QPair<QDate, QDate> range = orderSettlementRange(Clock::today());
    // The date rule runs as the dates are set; the end goes first so the
    // start never passes it on the way.
    dateEdit_end->setDate(range.second);
    dateEdit_start->setDate(range.first);
    m_startDate = dateEdit_start->date();
    m_endDate = dateEdit_end->date();
    loadOrders(QString());
}

OrderSettlementForm::~OrderSettlementForm()
{
    // A list reply still on its way finds no window; the request holds and
    // the batch hold let go of this window and the main window.
    m_loads.dropAll();
    // The indicator is a child widget, which QWidget deletes only after this body has run, so the
    // pointer can still be used here.
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Builds the widgets, then the menu, then the texts, and connects the slots last. The object names
// are more than labels: connectSlotsByName finds the on_..._... slots through them, so a widget
// and its slot have to be renamed together.
void OrderSettlementForm::setupUi()
{
    setObjectName(QStringLiteral("OrderSettlementForm"));
    resize(1334, 756);

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    dateEdit_start = new QDateEdit(this);
    dateEdit_start->setObjectName(QStringLiteral("dateEdit_start"));
    dateEdit_start->setDisplayFormat(kDay);
    CalendarStyle::apply(dateEdit_start);
    horizontalLayout->addWidget(dateEdit_start);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout->addWidget(label_2);
    dateEdit_end = new QDateEdit(this);
    dateEdit_end->setObjectName(QStringLiteral("dateEdit_end"));
    dateEdit_end->setDisplayFormat(kDay);
    CalendarStyle::apply(dateEdit_end);
    horizontalLayout->addWidget(dateEdit_end);
    pushButton_search = new QPushButton(this);
    pushButton_search->setObjectName(QStringLiteral("pushButton_search"));
    horizontalLayout->addWidget(pushButton_search);
    label_search = new QLabel(this);
    label_search->setObjectName(QStringLiteral("label_search"));
    horizontalLayout->addWidget(label_search);
    lineEdit_search = new QLineEdit(this);
    lineEdit_search->setObjectName(QStringLiteral("lineEdit_search"));
    lineEdit_search->setMinimumWidth(160);
    lineEdit_search->setClearButtonEnabled(true);
    horizontalLayout->addWidget(lineEdit_search);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_4 = new QLabel(this);
    label_4->setObjectName(QStringLiteral("label_4"));
    horizontalLayout->addWidget(label_4);
    lineEdit_desc = new QLineEdit(this);
    lineEdit_desc->setObjectName(QStringLiteral("lineEdit_desc"));
    horizontalLayout->addWidget(lineEdit_desc);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_selectAll = new QPushButton(this);
    pushButton_selectAll->setObjectName(QStringLiteral("pushButton_selectAll"));
    horizontalLayout->addWidget(pushButton_selectAll);
    pushButton_unselectAll = new QPushButton(this);
    pushButton_unselectAll->setObjectName(QStringLiteral("pushButton_unselectAll"));
    horizontalLayout->addWidget(pushButton_unselectAll);
    verticalLayout->addLayout(horizontalLayout);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    tableWidget = new QTableWidget(scrollAreaWidgetContents);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    verticalLayout_2->addWidget(tableWidget);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    horizontalLayout_2->addWidget(label_3);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_record = new QPushButton(this);
    pushButton_record->setObjectName(QStringLiteral("pushButton_record"));
    horizontalLayout_2->addWidget(pushButton_record);
    pushButton_settlement = new QPushButton(this);
    pushButton_settlement->setObjectName(QStringLiteral("pushButton_settlement"));
    pushButton_settlement->setMinimumSize(10, 10);
    horizontalLayout_2->addWidget(pushButton_settlement);
    verticalLayout->addLayout(horizontalLayout_2);

    // The order table: ticks are checkable items, rows a fixed height.
    QTableWidget *t = tableWidget;
    // Has to come before the header's column 0 is sized and before retranslateUi sets the labels,
    // as both need the columns to exist.
    t->setColumnCount(kColumns);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row n of the table must stay entry n of m_orders. If a click on the header could sort the
    // rows, checkedOrderIds would pair a tick with another order's id, and the wrong order would
    // be settled or removed.
    t->setSortingEnabled(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Makes the table emit customContextMenuRequested, which opens the row menu, instead of
    // handling the right click itself.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setDefaultSectionSize(kRowHeight);
    t->setWordWrap(true);
    t->setAlternatingRowColors(true);
    QHeaderView *header = t->horizontalHeader();
    QFont bold = header->font();
    bold.setWeight(75);
    header->setFont(bold);
    header->setHighlightSections(false);
    // This form sets the mode of all columns at once, so it goes before the call that fixes column
    // 0; the other way round the tick column would stretch too.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 80);
    header->setStretchLastSection(true);

    // The menu's entries run the same slots as the buttons, except removal, which is offered only
    // here. They act on the ticked rows, not on the row under the mouse or the selected rows.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("rowMenu"));
    connect(m_menu->addAction(QStringLiteral("全选")), &QAction::triggered, this,
        &OrderSettlementForm::on_pushButton_selectAll_clicked);
    connect(m_menu->addAction(QStringLiteral("取消全选")), &QAction::triggered, this,
        &OrderSettlementForm::on_pushButton_unselectAll_clicked);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("结算选中")), &QAction::triggered, this,
        &OrderSettlementForm::on_pushButton_settlement_clicked);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("删除选中")), &QAction::triggered, this,
        &OrderSettlementForm::batchDeleteSelectedOrders);

    retranslateUi();
    // Connects each slot named on_<object>_<signal> to the child with that object name. It must
    // run after every widget has its name and before the buttons are renamed below; a slot whose
    // name finds no child stays unconnected.
    QMetaObject::connectSlotsByName(this);
    // These two slots don't follow the on_<object>_<signal> pattern, so they need a connection of
    // their own.
    connect(lineEdit_search, &QLineEdit::returnPressed, this, &OrderSettlementForm::onSearchReturnPressed);
    connect(t, &QTableWidget::customContextMenuRequested, this, &OrderSettlementForm::onTableContextMenuRequested);

    // The style sheet's names, given once the slots are connected by name.
    pushButton_search->setObjectName(QStringLiteral("SmallButton"));
    pushButton_selectAll->setObjectName(QStringLiteral("SmallButton"));
    pushButton_unselectAll->setObjectName(QStringLiteral("SmallBlackButton"));
    pushButton_record->setObjectName(QStringLiteral("BlackButton"));
}

void OrderSettlementForm::retranslateUi()
{
    setWindowTitle(QStringLiteral("按订单结算"));
    label->setText(QStringLiteral("订单开始日期："));
    label_2->setText(QStringLiteral("结束日期："));
    pushButton_search->setText(QStringLiteral("查询订单"));
    label_search->setText(QStringLiteral("搜索："));
    lineEdit_search->setPlaceholderText(
        QStringLiteral("输入款式/编号/客户/备注等关键字，支持日期如2025-03 或范围2025-03-01@2025-03-31，回车搜索"));
    label_4->setText(QStringLiteral("结算备注:"));
    lineEdit_desc->setPlaceholderText(QStringLiteral("输入一个结算备注"));
    pushButton_selectAll->setText(QStringLiteral("全选"));
    pushButton_unselectAll->setText(QStringLiteral("取消全选"));
    label_3->setText(QStringLiteral("注意：首次结算时，请先进行一次结算，把已经发放工资的订单结算掉，再开始结算工资"));
    pushButton_record->setText(QStringLiteral("结算记录"));
    pushButton_settlement->setText(QStringLiteral("结算选中订单"));
    // Labels are set only for columns that exist, so setupUi sets the column count before it calls
    // retranslateUi.
    tableWidget->setHorizontalHeaderLabels({ QStringLiteral("序号"), QStringLiteral("款式"), QStringLiteral("编号"),
        QStringLiteral("床次"), QStringLiteral("总裁"), QStringLiteral("比例"), QStringLiteral("创建"),
        QStringLiteral("日期"), QStringLiteral("备注") });
}

// ---------------------------------------------------------------- dates and search

void OrderSettlementForm::on_dateEdit_start_dateChanged(const QDate &date)
{
    // Keeps start <= end by pulling the other date along. With 1 to 10 March shown, a start of 15
    // March moves the end to 15 March; that runs the end's slot, which finds the two equal and
    // stops, so the slots don't call each other endlessly.
    m_startDate = date;
    if (date > dateEdit_end->date())
        dateEdit_end->setDate(date);
}

void OrderSettlementForm::on_dateEdit_end_dateChanged(const QDate &date)
{
    // The mirror case: with 1 to 10 March shown, an end of 20 February moves the start back to 20
    // February.
    m_endDate = date;
    if (date < dateEdit_start->date())
        dateEdit_start->setDate(date);
}

void OrderSettlementForm::on_pushButton_search_clicked()
{
    // A changed date doesn't reload the list by itself; the new range takes effect with the next
    // load that has no keyword. While the search field holds a keyword, the dates play no part.
    loadOrders(lineEdit_search->text().trimmed());
}

void OrderSettlementForm::onSearchReturnPressed()
{
    on_pushButton_search_clicked();
}

void OrderSettlementForm::on_lineEdit_search_textChanged(const QString &text)
{
    // Clearing the field returns to the date range without a press of Enter. A text of spaces
    // alone counts as empty, while any other text waits for Enter or the button.
    if (text.trimmed().isEmpty())
        loadOrders(QString());
}

// ---------------------------------------------------------------- the list

void OrderSettlementForm::loadOrders(const QString &keyword)
{
    // Emptied before the request leaves, so that after a failure, or while the reply is on its
    // way, no tick from the previous list can be settled or removed.
    tableWidget->setRowCount(0);
    m_orders.clear();

    QJsonObject body { { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    Service::Call call;
    if (keyword.isEmpty()) {
        call.path = kListPath;
        // Read from the fields when the request is made, so a reload after settling or removing
        // uses the dates shown at that moment.
        body.insert(QStringLiteral("startDate"), dateEdit_start->date().toString(kDay));
        body.insert(QStringLiteral("endDate"), dateEdit_end->date().toString(kDay));
    } else {
        // The service reads the keyword's forms (a month, a from@to range).
        call.path = kSearchPath;
        body.insert(QStringLiteral("keywords"), keyword);
    }
    // Assigned only now, because the body is copied: a key inserted into the local object after
    // this line would not reach the request.
    call.body = body;
    call.window = this;
    call.indicator = m_indicator;
    // Ties the request to this window's series, which the destructor drops; onData and the other
    // handlers use the bare this pointer and must not run after that.
    call.series = &m_loads;
    call.logName = QStringLiteral("loadOrders");
    call.failedToast.clear();
    call.timeoutToast.clear();
    // One box at the final outcome: a time-out is told as such unless a
    // retry still brings the list.
    auto timedOut = std::make_shared<bool>(false);
    call.onData = [this](const QJsonObject &reply) { onSuccess(reply); };
    call.onRefused
        = [this](const QJsonObject &reply) { MessageBoxStyle::information(this, kError, Service::refusalText(reply)); };
    // Only notes the time-out and shows nothing. The flag is shared because both lambdas hold
    // copies of the pointer and must see the same value; if a retry brings the list, onFailed
    // doesn't run and the flag is never read.
    call.onTimeout = [timedOut] { *timedOut = true; };
    call.onFailed = [this, timedOut](const QString &error) {
        if (*timedOut)
            onTimeout();
        else
            onFailed(error);
    };
    Service::send(call);
}

void OrderSettlementForm::onSuccess(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // A missing or null "data" is let through and counts as an empty list, which ends in the hint
    // below. Another type, such as an object or a string, is reported as a bad reply.
    if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
        MessageBoxStyle::information(this, kError, Service::badReplyText());
        return;
    }
    const QJsonArray list = data.toArray();
    m_orders.clear();
    m_orders.reserve(list.size());
    for (const QJsonValue &v : list) {
        // Entries that are not objects are skipped, so m_orders can be shorter than the reply's
        // list. The rows are therefore counted from m_orders and not from the list.
        if (v.isObject())
            m_orders.append(OrderRecord::fromJsonFields(v.toObject()));
    }
    if (m_orders.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("没有找到符合条件的订单数据"));
        return;
    }

    // One fill, one repaint.
    QTableWidget *t = tableWidget;
    t->setUpdatesEnabled(false);
    {
        // Keeps the table from emitting its item signals for every cell while it is filled. The
        // braces end the block before painting is turned on again.
        const QSignalBlocker blocker(t);
        t->setRowCount(m_orders.size());
        for (int row = 0; row < m_orders.size(); ++row) {
            const OrderRecord &o = m_orders.at(row);
            // One item is both the row number and the check box: index 0 shows "1". It starts
            // ticked, and the table owns it once setItem has taken it.
            auto *tick = new QTableWidgetItem(QString::number(row + 1));
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Checked);
            tick->setTextAlignment(Qt::AlignCenter);
            t->setItem(row, 0, tick);
            const QString texts[] = { o.style, o.id, o.batch, QString::number(o.actualnum), o.content, o.work, o.time };
            // Shifted by one because column 0 is the tick: texts[0], the style, goes to column 1
            // and texts[6], the time, to column 7. The array's order must follow the header
            // labels.
            for (int c = 0; c < 7; ++c) {
                auto *item = new QTableWidgetItem(texts[c]);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                t->setItem(row, c + 1, item);
            }
        }
    }
    t->setUpdatesEnabled(true);
}

void OrderSettlementForm::onFailed(const QString &error)
{
    MessageBoxStyle::information(this, kError, failureText(error));
}

void OrderSettlementForm::onTimeout()
{
    MessageBoxStyle::information(this, kError, kTimeoutText);
}

QStringList OrderSettlementForm::checkedOrderIds() const
{
    QStringList ids;
    // The two sizes can differ between clearing and filling, when m_orders is already set but the
    // table still has no rows. The smaller one keeps both lookups in range.
    const int rows = qMin(tableWidget->rowCount(), m_orders.size());
    for (int row = 0; row < rows; ++row) {
        // item() returns null for a cell that was never set, and such a row counts as not ticked.
        const QTableWidgetItem *tick = tableWidget->item(row, 0);
        if (!tick || tick->checkState() != Qt::Checked)
            continue;
        // An order without an id can be neither settled nor removed; sending
        // "" would ask the service for something no row means.
        const QString id = m_orders.at(row)._id;
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

// Sets the tick of each row in the table, with painting off so that a long list is redrawn once
// and not row by row. It changes no order, only what checkedOrderIds will return.
void OrderSettlementForm::setAllChecked(bool checked)
{
    QTableWidget *t = tableWidget;
    t->setUpdatesEnabled(false);
    for (int row = 0; row < t->rowCount(); ++row) {
        if (QTableWidgetItem *tick = t->item(row, 0))
            tick->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    t->setUpdatesEnabled(true);
}

void OrderSettlementForm::on_pushButton_selectAll_clicked()
{
    setAllChecked(true);
}

void OrderSettlementForm::on_pushButton_unselectAll_clicked()
{
    setAllChecked(false);
}

void OrderSettlementForm::onTableContextMenuRequested(const QPoint &pos)
{
    // Below the last row there is nothing to act on.
    if (tableWidget->rowAt(pos.y()) < 0)
        return;
    // The position is in the viewport's coordinates, below the header, so it has to be mapped from
    // the viewport; mapping it from the table would open the menu too high by the header's height.
    m_menu->popup(tableWidget->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- settling

void OrderSettlementForm::on_pushButton_settlement_clicked()
{
    SettleRequest request = userSettleRequest(SettleRequest::Variant::ChosenOrders);
    // The ids are taken at the click, so ticks changed afterwards don't alter this request.
    request.ids = checkedOrderIds();
    request.name = lineEdit_desc->text(); // the remark as typed, possibly empty
    SettlementSend how;
    how.window = this;
    how.indicator = m_indicator;
    how.control = pushButton_settlement;
    how.logName = QStringLiteral("orderSettle");
    how.settledText = QStringLiteral("订单结算成功！");
    how.failedText = QStringLiteral("网络请求失败");
    how.failedWithError = true;
    // Goes back to the date range even if a keyword is still in the search field. The reload is
    // started first because exec holds this call until the record window is closed.
    how.settled = [this] {
        loadOrders(QString());
        openSettlementList();
    };
    // The orders may or may not have been settled, so the view the user was in, with its keyword,
    // is fetched again to show the service's state.
    how.unknown = [this] { loadOrders(lineEdit_search->text().trimmed()); };
    confirmAndSendSettlement(request, how);
}

void OrderSettlementForm::on_pushButton_record_clicked()
{
    openSettlementList();
}

void OrderSettlementForm::openSettlementList()
{
    // Lives on the stack for as long as exec runs, so each opening builds a new record window and
    // nothing is kept between two of them.
    SettlementRecord records;
    records.exec();
}

// ---------------------------------------------------------------- removing

void OrderSettlementForm::batchDeleteSelectedOrders()
{
    // The ids are fixed before the questions are asked, so the number shown in the first one is
    // the number removed. Declining either question ends here with nothing sent.
    const QStringList ids = checkedOrderIds();
    if (ids.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先勾选要删除的订单"));
        return;
    }
    if (!MessageBoxStyle::question(this, QStringLiteral("特别注意"),
            QStringLiteral("<h3>你正准备批量移除 %1 个生产订单，确定要删除吗？</h3>").arg(ids.size()),
            QStringLiteral("请注意，这是一个危险操作"), 2))
        return;
    if (!MessageBoxStyle::question(this, QStringLiteral("再次确认"),
            QStringLiteral("<h3>确认是否永久批量移除订单？删除后无法找回</h3>"),
            QStringLiteral("请注意，删除订单将同步删除该订单登记"), 2))
        return;
    // Starts the hold that spans all the requests; removeOrders releases it once the last one has
    // its outcome.
    m_removing.start(this, m_indicator);
    removeOrders(ids, 0, 0, 0, 0);
}

// Handles the order at index, then calls itself for the next one with the counts passed along, so
// no member holds the progress. For three ids that end removed, failed and unknown, the calls get
// (0, 0,0,0), (1, 1,0,0), (2, 1,1,0) and (3, 1,1,1); the last finds index equal to the size and
// reports 1, 1 and 1.
void OrderSettlementForm::removeOrders(const QStringList &ids, int index, int successes, int failures, int unknown)
{
    if (index >= ids.size()) {
        // Released before the result box and the reload, since the batch is over and loadOrders
        // uses the same indicator for its own request.
        m_removing.release();
        QString text = QStringLiteral("成功: %1 个，失败: %2 个").arg(successes).arg(failures);
        if (unknown > 0)
            text += QStringLiteral("，结果未知: %1 个\n").arg(unknown) + Service::unknownOutcomeLine();
        MessageBoxStyle::information(this, QStringLiteral("删除完成"), text);
        loadOrders(QString());
        return;
    }
    const QString id = ids.at(index);
    // Shared by the copies of next in the three handlers below. If two of them ran for one order
    // without it, the batch would split into two chains, count orders twice and show two result
    // boxes.
    auto done = std::make_shared<bool>(false);
    // 1 removed, 0 failed, -1 sent without an answer.
    auto next = [this, ids, index, successes, failures, unknown, done](int outcome) {
        if (*done)
            return;
        *done = true;
        removeOrders(ids, index + 1, successes + (outcome == 1 ? 1 : 0), failures + (outcome == 0 ? 1 : 0),
            unknown + (outcome == -1 ? 1 : 0));
    };
    Service::Call call;
    call.path = kRemovePath;
    call.body = QJsonObject { { QStringLiteral("_id"), id } };
    call.window = this;
    call.busyState = false; // the batch holds the window until its end
    call.logName = QStringLiteral("batch removeorder");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [id, next](const QByteArray &body) {
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("batch removeorder"))) {
            qCWarning(lcWages).noquote() << "batch removeorder failed:" << id << Service::badReplyText();
            next(0);
            return;
        }
        // toInt gives 0 for a missing status or one that is not a number, so only an explicit 1
        // counts as removed.
        if (reply.value(QStringLiteral("status")).toInt() == 1) {
            next(1);
            return;
        }
        qCWarning(lcWages).noquote() << "batch removeorder failed:" << id
                                     << MessageBoxStyle::boundedText(Service::refusalText(reply), 200);
        next(0);
    };
    call.onFailed = [id, next](const QString &error) {
        // The result box shows only the counts, so the log is where the id of an order that failed
        // can be found.
        qCWarning(lcWages).noquote() << "batch removeorder error:" << id << error;
        next(0);
    };
    // Counted apart and said once in the run's result box.
    call.unknownSaidByCaller = true;
    call.onUnknown = [next] { next(-1); };
    Service::send(call);
}
