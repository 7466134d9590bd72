/*
 * Shows what one settlement paid, in two tables side by side: the employees on the left and the
 * chosen employee's totals per process on the right. The constructor builds the window and sends
 * the one request; onDetailsLoaded keeps the parsed reply in m_details and fills the left table,
 * and everything shown later is read from there without asking the service again. m_current is the
 * index in m_details.worklist of the employee on show: showWorkGroups sets it and
 * showEmployeeRecords reads it. The two list dialogs share one frame and copy what they are given
 * into their table while being constructed.
 */
#include "settlementdetail.h"

#include "common/wholefigures.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "records/moneyrule.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kDetailsPath = QStringLiteral("/admin/getsettlementdetails");
const QString kEmpty = QStringLiteral("暂无明细数据");

// Used by the two tables of the main window; the list dialogs go without it. It is read as Latin-1
// in detailTable, so it must stay plain ASCII.
const char *const kTableStyle
    = "QTableWidget {    border: 1px solid #bdc3c7;    border-radius: 4px;    gridline-color: #dcdde1; } "
      "QTableWidget::item {    padding: 6px; } QTableWidget::item:selected {    background-color: #3498db;    "
      "color: white; } QHeaderView::section {    background-color: #34495e;    color: white;    padding: 8px;    "
      "border: none;    font-weight: bold; } QHeaderView::section:horizontal {    border-bottom: 2px solid "
      "#2c3e50; } QHeaderView::section:vertical {    background-color: #95a5a6;    border-right: 1px solid "
      "#7f8c8d;    min-width: 40px; }";

const Qt::Alignment kCentred = Qt::AlignCenter;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// The item belongs to the table once setItem has taken it.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

QLabel *headerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The title over the right table later carries an employee's name from the service; as plain
    // text it cannot be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(11);
    f.setWeight(75);
    label->setFont(f);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: #2c3e50; padding: 8px; background-color: #ecf0f1; border-radius: 4px; }"));
    return label;
}

// Makes an empty, read-only table in which a click selects one whole row. The row numbers stay
// visible and every row is 36 pixels high: the Fixed mode keeps the user from dragging the height,
// and the default section size sets it.
QTableWidget *detailTable(const QStringList &headers, QWidget *parent)
{
    auto *t = new QTableWidget(0, headers.size(), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setAlternatingRowColors(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setShowGrid(true);
    t->setGridStyle(Qt::SolidLine);
    t->horizontalHeader()->setVisible(true);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    t->verticalHeader()->setVisible(true);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setDefaultSectionSize(36);
    t->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    t->verticalHeader()->setMinimumWidth(40);
    t->setStyleSheet(QLatin1String(kTableStyle));
    return t;
}

// One row spanning the table with a centred note.
void showEmptyRow(QTableWidget *t, const QString &text)
{
    // Both callers run clearTable first. Without that, the items of an earlier first row would
    // stay in place beneath the label.
    t->setRowCount(1);
    // Spans however many columns the table has: 3 for the employees, 7 for the totals.
    t->setSpan(0, 0, 1, t->columnCount());
    auto *label = new QLabel(text, t);
    label->setObjectName(QStringLiteral("emptyLabel"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(10);
    label->setFont(f);
    t->setCellWidget(0, 0, label);
}

// Takes the spans away together with the rows, so that the merged cell of an empty note cannot
// swallow the first row of the next employee. Dropping the rows also deletes their items and the
// note's label; the column headings stay.
void clearTable(QTableWidget *t)
{
    t->clearSpans();
    t->setRowCount(0);
}

// The shared frame of the two list dialogs: title label, table, "关闭".
QTableWidget *listDialogFrame(QDialog *dialog, const QString &title, const QStringList &headers)
{
    // Installs a layout on the dialog, so it is to be called once per dialog. The table comes back
    // with its headings and no rows, and the caller fills it; the dialog owns everything made
    // here.
    dialog->resize(1248, 702);
    auto *root = new QVBoxLayout(dialog);
    auto *label = new QLabel(title, dialog);
    // The title can hold an employee's name, so it is kept from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(10);
    f.setWeight(75);
    label->setFont(f);
    root->addWidget(label);
    root->addSpacing(10);
    auto *t = new QTableWidget(0, headers.size(), dialog);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setAlternatingRowColors(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    t->verticalHeader()->setVisible(false);
    root->addWidget(t, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("NormalButton"));
    // Accepting ends the exec call the dialog was opened with; the callers do not look at the
    // result.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    buttons->addStretch();
    root->addLayout(buttons);
    return t;
}

} // namespace

SettlementDetail::SettlementDetail(const QString &settlementId, QWidget *parent)
    : QDialog(parent)
    , m_settlementId(settlementId)
{
    setWindowTitle(QStringLiteral("结算明细"));
    resize(1334, 756);
    // Swaps the minimise button for a maximise button, since the wide tables gain from more room,
    // and drops the context help button.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);

    auto *root = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;

    auto *left = new QVBoxLayout;
    auto *leftHeader = new QHBoxLayout;
    leftHeader->addStretch();
    leftHeader->addWidget(headerLabel(QStringLiteral("员工列表"), this));
    leftHeader->addStretch();
    m_ordersButton = new QPushButton(QStringLiteral("结算的订单"), this);
    m_ordersButton->setObjectName(QStringLiteral("SmallButton"));
    // Stays hidden until a reply shows that the settlement has orders, so the button does not
    // appear for a settlement without them.
    m_ordersButton->hide();
    leftHeader->addWidget(m_ordersButton);
    left->addLayout(leftHeader);
    left->addSpacing(8);
    m_workers = detailTable({ QStringLiteral("员工姓名"), QStringLiteral("总数量"), QStringLiteral("总金额") }, this);
    keepColumnsWhole(m_workers, { 1, 2 });
    m_workers->setObjectName(QStringLiteral("workerTable"));
    left->addWidget(m_workers, 1);

    auto *right = new QVBoxLayout;
    auto *rightHeader = new QHBoxLayout;
    rightHeader->addStretch();
    m_groupsTitle = headerLabel(QStringLiteral("明细信息"), this);
    m_groupsTitle->setObjectName(QStringLiteral("groupsTitle"));
    rightHeader->addWidget(m_groupsTitle);
    rightHeader->addStretch();
    m_recordsButton = new QPushButton(QStringLiteral("查看他工序明细"), this);
    m_recordsButton->setObjectName(QStringLiteral("SmallButton"));
    rightHeader->addWidget(m_recordsButton);
    right->addLayout(rightHeader);
    right->addSpacing(8);
    m_groups = detailTable(
        { QStringLiteral("款式"), QStringLiteral("订单号"), QStringLiteral("床号"), QStringLiteral("工序名称"),
            QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("金额") },
        this);
    m_groups->setObjectName(QStringLiteral("groupTable"));
    keepColumnsWhole(m_groups, { 1, 4, 5, 6 });
    right->addWidget(m_groups, 1);

    // The right side gets two thirds of the width, for its seven columns against three.
    columns->addLayout(left, 1);
    columns->addLayout(right, 2);
    root->addLayout(columns, 1);
    m_loading = new QLabel(QStringLiteral("加载中..."), this);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->hide();
    root->addWidget(m_loading);

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;

    connect(m_workers, &QTableWidget::cellClicked, this, [this](int row, int) {
        // The spanning note of an empty list is no employee.
        if (m_details.worklist.isEmpty())
            return;
        showWorkGroups(row);
    });
    connect(m_ordersButton, &QPushButton::clicked, this, &SettlementDetail::showSettledOrders);
    connect(m_recordsButton, &QPushButton::clicked, this, &SettlementDetail::showEmployeeRecords);

    // Comes last because loadDetails clears both tables, shows the loading text and places the
    // indicator, all of which must exist by then.
    loadDetails();
}

SettlementDetail::~SettlementDetail() = default;

// Sends the request and lets a reply through to onDetailsLoaded after three checks: it can be
// parsed, its status is 1, and it has the shape of settlement details. A reply that fails one of
// them is answered with a message box, and the tables stay empty.
void SettlementDetail::loadDetails()
{
    m_loading->show();
    clearTable(m_workers);
    clearTable(m_groups);
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    Service::Call call;
    call.path = kDetailsPath;
    call.body = QJsonObject { { QStringLiteral("settlementId"), m_settlementId },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("load settlement details");
    // The raw reply, so that the loading text goes with every answer.
    call.onBody = [this](const QByteArray &body) {
        // Hidden before anything is checked, so that none of the early returns below leaves the
        // text standing behind a message box.
        m_loading->hide();
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("load settlement details"))) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        // A missing status, or one sent as the text "1", reads as 0 here and counts as a refusal.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
            return;
        }
        if (!isReadableSettlementDetails(reply)) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        onDetailsLoaded(reply);
    };
    // A failed or timed-out request brings no body, so the loading text has to be taken away here
    // as well.
    call.onFailed = [this](const QString &) { m_loading->hide(); };
    call.onTimeout = [this] { m_loading->hide(); };
    Service::send(call);
}

// Replaces m_details before drawing anything, because the click handlers look their rows up in it.
// Row n of the left table is entry n of m_details.worklist, and that match must hold for as long
// as the table is shown.
void SettlementDetail::onDetailsLoaded(const QJsonObject &reply)
{
    m_details = SettlementDetails::fromJson(reply);
    m_ordersButton->setVisible(!m_details.orderIds.isEmpty());
    clearTable(m_workers);
    // With no employees the right table stays as loadDetails cleared it. m_current is then 0 in a
    // list of size 0, which showEmployeeRecords recognises as no choice.
    if (m_details.worklist.isEmpty()) {
        showEmptyRow(m_workers, kEmpty);
        return;
    }
    // Painting is held back until the table is filled. There must be no return before it is
    // switched on again, or the table would stay frozen.
    m_workers->setUpdatesEnabled(false);
    m_workers->setRowCount(m_details.worklist.size());
    for (int row = 0; row < m_details.worklist.size(); ++row) {
        const SettlementWorker &w = m_details.worklist.at(row);
        m_workers->setItem(row, 0, cell(w.workname, kCentred));
        m_workers->setItem(row, 1, cell(QString::number(w.totalNum), kCentred));
        // The income is held in whole cents and becomes text in this place; the counts are plain
        // numbers.
        m_workers->setItem(row, 2, cell(Money::centsText(w.totalIncome), kRight));
    }
    keepColumnsWhole(m_workers, { 1, 2 });
    m_workers->setUpdatesEnabled(true);
    // Selecting a row in code does not emit cellClicked, so the first employee's totals have to be
    // asked for separately.
    m_workers->selectRow(0);
    showWorkGroups(0);
}

// Makes `row` the current employee and redraws the right table for it. The row is remembered
// before it is checked: one outside the list, such as -1, leaves the table empty, and
// showEmployeeRecords then asks for a choice.
void SettlementDetail::showWorkGroups(int row)
{
    m_current = row;
    clearTable(m_groups);
    if (row < 0 || row >= m_details.worklist.size())
        return;
    const SettlementWorker &w = m_details.worklist.at(row);
    m_groupsTitle->setText(QStringLiteral("%1 的工序合计信息").arg(w.workname));
    // An employee without totals gets the note in place of rows, under a title that already
    // carries the name.
    if (w.workGroups.isEmpty()) {
        showEmptyRow(m_groups, kEmpty);
        return;
    }
    m_groups->setUpdatesEnabled(false);
    m_groups->setRowCount(w.workGroups.size());
    for (int i = 0; i < w.workGroups.size(); ++i) {
        const SettlementWorkGroup &g = w.workGroups.at(i);
        m_groups->setItem(i, 0, cell(g.style, kCentred));
        m_groups->setItem(i, 1, cell(g.orderid, kCentred));
        m_groups->setItem(i, 2, cell(g.batch, kCentred));
        m_groups->setItem(i, 3, cell(g.zgyname, kCentred));
        // The price is text already and is shown as it stands; the amount two columns on is in
        // cents and has to be formatted.
        m_groups->setItem(i, 4, cell(g.price, kRight));
        m_groups->setItem(i, 5, cell(QString::number(g.totalNum), kCentred));
        m_groups->setItem(i, 6, cell(Money::centsText(g.totalIncome), kRight));
    }
    keepColumnsWhole(m_groups, { 1, 4, 5, 6 });
    m_groups->setUpdatesEnabled(true);
}

void SettlementDetail::showSettledOrders()
{
    // The button is hidden when there are no orders, but the method is public and can be called
    // without it.
    if (m_details.orderIds.isEmpty())
        return;
    SettlementordersDialog dialog(m_details.orderIds, this);
    dialog.exec();
}

void SettlementDetail::showEmployeeRecords()
{
    // Tests m_current against the list as it is now: before a reply, or after an empty one, the
    // index 0 is not below the size 0, and the user is asked to choose an employee.
    if (m_current < 0 || m_current >= m_details.worklist.size()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("请先选择一个员工"));
        return;
    }
    const SettlementWorker &w = m_details.worklist.at(m_current);
    // Checked before the dialog is made, so an employee without registrations gets a short message
    // and not a window with an empty table.
    if (w.records.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("该员工没有工序明细记录"));
        return;
    }
    SettlementrecordsDialog dialog(w, this);
    dialog.exec();
}

// One row per order, in the order of the list. An empty list would give a bare table without a
// note; showSettledOrders does not open the dialog for one.
SettlementordersDialog::SettlementordersDialog(const QList<SettledOrder> &orders, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SettlementordersDialog"));
    setWindowTitle(QStringLiteral("结算订单信息"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QTableWidget *t = listDialogFrame(this, QStringLiteral("结算订单信息"),
        { QStringLiteral("单号"), QStringLiteral("床次"), QStringLiteral("款式"), QStringLiteral("实裁数量"),
            QStringLiteral("完成进度"), QStringLiteral("创建人"), QStringLiteral("创建时间"), QStringLiteral("备注") });
    t->setRowCount(orders.size());
    for (int i = 0; i < orders.size(); ++i) {
        const SettledOrder &o = orders.at(i);
        t->setItem(i, 0, cell(o.id, kCentred));
        t->setItem(i, 1, cell(o.batch, kCentred));
        t->setItem(i, 2, cell(o.style, kCentred));
        t->setItem(i, 3, cell(QString::number(o.actualnum), kCentred));
        t->setItem(i, 4, cell(QString::number(o.progress), kCentred));
        t->setItem(i, 5, cell(o.work, kCentred));
        t->setItem(i, 6, cell(o.time, kCentred));
        t->setItem(i, 7, cell(o.desc, kLeft));
    }
    // The order number, the cut quantity, the progress and the creation time must stay readable in
    // full; the other columns share what width is left.
    keepColumnsWhole(t, { 0, 3, 4, 6 });
}

SettlementrecordsDialog::SettlementrecordsDialog(const SettlementWorker &worker, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SettlementrecordsDialog"));
    // One text serves as both the window title and the heading inside the window.
    const QString title = QStringLiteral("%1 的工序明细").arg(worker.workname);
    setWindowTitle(title);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    QTableWidget *t = listDialogFrame(this, title,
        { QStringLiteral("订单号"), QStringLiteral("批次"), QStringLiteral("款式"), QStringLiteral("工序名称"),
            QStringLiteral("颜色"), QStringLiteral("尺码"), QStringLiteral("捆数"), QStringLiteral("数量"),
            QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("日期") });
    t->setUpdatesEnabled(false);
    t->setRowCount(worker.records.size());
    for (int i = 0; i < worker.records.size(); ++i) {
        const SettledZgyRecord &r = worker.records.at(i);
        // The first eight columns are alike, centred text, and are filled from this array. Its
        // order is that of the headings, and the bound of 8 below must change with its length;
        // price, amount and date follow as columns 8 to 10, which makes the eleven headings.
        const QString texts[] = { r.orderid, r.batch, r.style, r.zgyname, r.colour, r.size, r.bundle, r.num };
        for (int c = 0; c < 8; ++c)
            t->setItem(i, c, cell(texts[c], kCentred));
        t->setItem(i, 8, cell(r.price, kRight));
        t->setItem(i, 9, cell(Money::centsText(r.income), kRight));
        t->setItem(i, 10, cell(r.date, kCentred));
    }
    keepColumnsWhole(t, { 0, 6, 7, 8, 9, 10 });
    // Painting resumes after the columns have been set, so the filled table appears in one go.
    t->setUpdatesEnabled(true);
}
