/*
 * Runs the wage window of a period: it asks the service for the wage totals per worker, lists
 * them, and starts settlements, exports and the windows for details, bonuses and records. A query
 * goes out from querySalaryTotals(), and parseReply() keeps the rows in m_rows and has
 * fillEmployeeTable() draw them. Table row i stands for m_rows element i, and the selection, the
 * search and the settlement requests all rest on that match. Ticks and the search filter live in
 * the table itself; updateSelection() recomputes the figures from them after each change. Actions
 * that may move the totals end in a fresh query instead of patching rows. The constructor needs
 * its order: start day, widgets, indicator, date range, first query.
 */
#include "monthsettleform.h"

#include "allwageform.h"
#include "base/clock.h"
#include "base/settings.h"
#include "batchbonusdialog.h"
#include "bonusdialog.h"
#include "common/calendarstyle.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wholefigures.h"
#include "common/windowhelpers.h"
#include "common/windowopener.h"
#include "common/workbook.h"
#include "employeedetaildialog.h"
#include "monthworkbook.h"
#include "ordersettlementform.h"
#include "records/jsonvalue.h"
#include "records/moneyrule.h"
#include "records/settlerequest.h"
#include "records/wagemonth.h"
#include "settlementrecord.h"
#include "settlementsend.h"
#include "wageform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcWages, "tess.wages")

namespace {
// The pieces and amounts: never cut short.
const QList<int> kWholeColumns { 4, 5, 6, 7, 8, 9 };

// A QPointer, so it turns null by itself when the window is destroyed and instance() then builds a
// new one instead of handing out a dangling pointer.
QPointer<monthSettleForm> s_window;

const QString kHint = QStringLiteral("提示");
// Serves both the date edits and the dates in the request body, so changing it for display also
// changes what the service receives.
const QString kDay = QStringLiteral("yyyy-MM-dd");
const QString kQueryPath = QStringLiteral("/admin/getmonthsalarytotal");
// Pixels; the vertical header is fixed to it, so rows do not grow with their content.
constexpr int kRowHeight = 40;

// A money figure of the reply in cents, by the one money rule.
qint64 cents(const QJsonObject &o, const char *key)
{
    // A missing key is passed on as an undefined value, so Money::cents() decides what an absent
    // figure is worth.
    return Money::cents(o.value(QLatin1String(key)));
}

// A count of the reply (pieces), as the workbook reads it.
qint64 integer(const QJsonObject &o, const char *key)
{
    return JsonValue::whole(o.value(QLatin1String(key)));
}

// Builds a centred table item that can be selected but not edited or ticked. An empty colour
// leaves the table's own text colour in place. The caller hands the item to setItem(), which takes
// ownership.
QTableWidgetItem *cell(const QString &text, const QString &colour = QString(), bool bold = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (!colour.isEmpty())
        item->setForeground(QColor(colour));
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}

// styleName becomes the object name, which is what a style sheet can select on; an empty one
// leaves the button unnamed, for callers that set a style sheet directly.
QPushButton *button(const QString &text, const QString &styleName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (!styleName.isEmpty())
        b->setObjectName(styleName);
    return b;
}

// A reply's text for the user: this reply carries it under "msg", others
// under "message".
QString replyText(const QJsonObject &reply)
{
    // toString() gives an empty string when "msg" is absent or not a string, so those cases fall
    // through to Service::refusalText() just like an empty text.
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    return msg.isEmpty() ? Service::refusalText(reply) : msg;
}

} // namespace

QString wageMoneyText(const QJsonValue &amount)
{
    // Goes through whole cents, so a figure shown through this function is rounded the same way as
    // the amounts summed in this window.
    return Money::centsText(Money::cents(amount));
}

monthSettleForm *monthSettleForm::instance()
{
    // Built on first use and without a parent, so no other window owns it or takes it down.
    if (!s_window)
        s_window = new monthSettleForm;
    return s_window;
}

void monthSettleForm::showFirst()
{
    qDebug("monthSettleForm::showFirst()");
    monthSettleForm *w = instance();
    // close() does not delete the window, since the constructor sets no WA_DeleteOnClose, so w is
    // still valid for show(). Closing first makes an already open window appear anew. No query is
    // started here; the rows of the last one stay.
    w->close();
    w->show();
    w->raise();
    w->activateWindow();
}

monthSettleForm::monthSettleForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("monthSettleForm"));
    setWindowTitle(QStringLiteral("工资管理"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowCloseButtonHint);
    resize(1280, 800);
    setWindowState(Qt::WindowMaximized);

    const QString stored = GetInidate(QStringLiteral("MONTH/STARTDATE"));
    // No stored value means the wage month starts on the 1st. Text that is not a number becomes 0
    // in toInt() and is then clamped like any other value out of range. buildForm() turns the
    // result into a combo index, so this must come first.
    m_monthStartDay = stored.isEmpty() ? 1 : clampMonthStartDay(stored.trimmed().toInt());

    buildForm();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);

    // Needs the date edits made by buildForm(), and must precede the query, which reads its range
    // from them.
    setMonthRange(false);
    querySalaryTotals();
    // Put off so that the window is shown and laid out before the guide points at its widgets.
    // With this as the context object, the timer does nothing if the window is destroyed within
    // the 100 ms.
    QTimer::singleShot(100, this, [this] { showStepGuide(); });
}

monthSettleForm::~monthSettleForm()
{
    // The callbacks of a running query capture this, so the query series is dropped before the
    // window's members go.
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Returns the card and hands its value label back through value, so the caller can keep it for
// later updates. The label belongs to the card and shows "--" until a reply fills it.
QFrame *monthSettleForm::createStatCard(const QString &title, const QString &colour, QLabel **value)
{
    auto *card = new QFrame(this);
    card->setStyleSheet(QStringLiteral("QFrame { background: #f8f9fa; border-radius: 6px; }"));
    card->setMinimumHeight(50);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(6, 4, 6, 4);
    auto *titleLabel = new QLabel(title, card);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("color: #888888; font-size: 9pt;"));
    *value = new QLabel(QStringLiteral("--"), card);
    (*value)->setAlignment(Qt::AlignCenter);
    (*value)->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt; font-weight: bold;").arg(colour));
    layout->addWidget(titleLabel);
    layout->addWidget(*value);
    return card;
}

void monthSettleForm::buildForm()
{
    auto *root = new QVBoxLayout(this);
    root->setSpacing(12);
    root->setContentsMargins(16, 16, 16, 16);

    // Date range.
    auto *rangeBox = new QGroupBox(QStringLiteral("日期范围"), this);
    auto *range = new QHBoxLayout(rangeBox);
    range->setSpacing(10);
    range->addWidget(new QLabel(QStringLiteral("月初:"), rangeBox));
    m_monthStart = new QComboBox(rangeBox);
    m_monthStart->setObjectName(QStringLiteral("comboMonthStart"));
    // Stops at 28, the last day that exists in each month of the year. Index and day differ by
    // exactly one, which onMonthStartChanged() counts on.
    for (int d = 1; d <= 28; ++d)
        m_monthStart->addItem(QStringLiteral("%1号").arg(d), d);
    // Done before currentIndexChanged is connected further down; otherwise building the form would
    // already store the setting and send a query.
    m_monthStart->setCurrentIndex(m_monthStartDay - 1);
    range->addWidget(m_monthStart);
    range->addSpacing(20);
    range->addWidget(new QLabel(QStringLiteral("统计范围:"), rangeBox));
    const QString dateStyle = QStringLiteral(
        "QDateEdit { border: 1px solid #d9d9d9; border-radius: 4px; padding: 3px 6px; background: #ffffff; }"
        "QDateEdit:focus { border-color: #28b8a1; }"
        "QDateEdit::drop-down { border: none; width: 20px; }"
        "QDateEdit::down-arrow { image: url(:/assets/images/more.png); width: 12px; height: 12px; }");
    auto dateEdit = [&](const QString &name) {
        auto *e = new QDateEdit(rangeBox);
        e->setObjectName(name);
        e->setDisplayFormat(kDay);
        CalendarStyle::apply(e);
        e->setMinimumWidth(118);
        e->setStyleSheet(dateStyle);
        keepDateWhole(e);
        return e;
    };
    m_start = dateEdit(QStringLiteral("dateStart"));
    m_end = dateEdit(QStringLiteral("dateEnd"));
    m_labelTo = new QLabel(QStringLiteral("至"), rangeBox);
    range->addWidget(m_start);
    range->addWidget(m_labelTo);
    range->addWidget(m_end);
    range->addSpacing(10);
    QPushButton *today = button(QStringLiteral("只看今日"), QStringLiteral("SmallButton"), rangeBox);
    QPushButton *yesterday = button(QStringLiteral("只看昨日"), QStringLiteral("SmallBlackButton"), rangeBox);
    QPushButton *thisMonth = button(QStringLiteral("只看本月"), QStringLiteral("SmallButton"), rangeBox);
    QPushButton *lastMonth = button(QStringLiteral("只看上月"), QStringLiteral("SmallBlackButton"), rangeBox);
    for (QPushButton *b : { today, yesterday, thisMonth, lastMonth })
        range->addWidget(b);
    range->addStretch();
    m_query = button(QStringLiteral("查询统计"), QString(), rangeBox);
    range->addWidget(m_query);
    root->addWidget(rangeBox);

    // Statistics on the left, employees on the right.
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(6);
    splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: #e0e0e0; } QSplitter::handle:hover { background: #28b8a1; }"));
    auto *statsBox = new QGroupBox(QStringLiteral("统计信息"), splitter);
    statsBox->setMinimumWidth(260);
    auto *stats = new QVBoxLayout(statsBox);
    stats->setSpacing(8);
    stats->setContentsMargins(10, 15, 10, 10);
    // A layout added to stats passes its cards on to statsBox, so the parent given in
    // createStatCard() is just temporary.
    auto cardRow = [&](QFrame *a, QFrame *b) {
        auto *row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        stats->addLayout(row);
    };
    auto rule = [&] {
        auto *line = new QFrame(statsBox);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #d0d0d0;"));
        stats->addWidget(line);
    };
    auto heading = [&](const QString &text, const QString &colour) {
        auto *l = new QLabel(text, statsBox);
        l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 9pt;").arg(colour));
        stats->addWidget(l);
    };
    cardRow(createStatCard(QStringLiteral("员工人数"), QStringLiteral("#333333"), &m_staffCount),
        createStatCard(QStringLiteral("工资总额"), QStringLiteral("#28b8a1"), &m_totalAmount));
    rule();
    heading(QStringLiteral("已结算"), QStringLiteral("#52c41a"));
    cardRow(createStatCard(QStringLiteral("金额"), QStringLiteral("#52c41a"), &m_settledAmount),
        createStatCard(QStringLiteral("件数"), QStringLiteral("#333333"), &m_settledNum));
    rule();
    heading(QStringLiteral("待结算"), QStringLiteral("#fa8c16"));
    cardRow(createStatCard(QStringLiteral("金额"), QStringLiteral("#fa8c16"), &m_waitAmount),
        createStatCard(QStringLiteral("件数"), QStringLiteral("#333333"), &m_waitNum));
    // The labels exist from here on, because createStatCard() has filled the member pointers in
    // the cardRow() calls above.
    m_staffCount->setObjectName(QStringLiteral("cardStaffCount"));
    m_totalAmount->setObjectName(QStringLiteral("cardTotalAmount"));
    m_settledAmount->setObjectName(QStringLiteral("cardSettledAmount"));
    m_settledNum->setObjectName(QStringLiteral("cardSettledNum"));
    m_waitAmount->setObjectName(QStringLiteral("cardWaitAmount"));
    m_waitNum->setObjectName(QStringLiteral("cardWaitNum"));

    m_selectPanel = new QFrame(statsBox);
    m_selectPanel->setObjectName(QStringLiteral("selectPanel"));
    m_selectPanel->setStyleSheet(
        QStringLiteral("QFrame#selectPanel { background: #e6f7ff; border: 1px solid #91d5ff; border-radius: 6px; }"));
    auto *panel = new QVBoxLayout(m_selectPanel);
    auto centred = [&](const QString &text, const QString &style) {
        auto *l = new QLabel(text, m_selectPanel);
        l->setAlignment(Qt::AlignCenter);
        if (!style.isEmpty())
            l->setStyleSheet(style);
        panel->addWidget(l);
        return l;
    };
    centred(QStringLiteral("已选择"), QString());
    m_selectCount
        = centred(QStringLiteral("0 / 0"), QStringLiteral("color: #1890ff; font-size: 12pt; font-weight: bold;"));
    m_selectCount->setObjectName(QStringLiteral("labelSelectCount"));
    centred(QStringLiteral("待结金额"), QString());
    m_selectAmount
        = centred(QStringLiteral("0.00"), QStringLiteral("color: #fa8c16; font-size: 13pt; font-weight: bold;"));
    m_selectAmount->setObjectName(QStringLiteral("labelSelectAmount"));
    // Shown by onSelectModeClicked() and hidden again by leaveSelectionMode(), together with the
    // tick column and the matching button group.
    m_selectPanel->hide();
    stats->addWidget(m_selectPanel);
    stats->addStretch();

    auto *listBox = new QGroupBox(QStringLiteral("员工列表"), splitter);
    listBox->setMinimumWidth(600);
    auto *list = new QVBoxLayout(listBox);
    auto *top = new QHBoxLayout;
    auto *hint = new QLabel(QStringLiteral("提示：<b style='color:#28b8a1; font-size:11pt;'>双击</b>查看登记详情，"
                                           "<b style='color:#ed7b2f; font-size:11pt;'>右键</b>查看工序统计/明细/奖惩"),
        listBox);
    hint->setTextFormat(Qt::RichText);
    hint->setStyleSheet(QStringLiteral("color: #888888;"));
    top->addWidget(hint);
    top->addStretch();
    m_search = new QLineEdit(listBox);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("搜索员工姓名..."));
    m_search->setFixedWidth(200);
    m_search->setClearButtonEnabled(true);
    top->addWidget(m_search);
    list->addLayout(top);

    m_table = new QTableWidget(0, kColumns, listBox);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels({ QString(), QStringLiteral("姓名"), QStringLiteral("工序"),
        QStringLiteral("状态"), QStringLiteral("总件数"), QStringLiteral("总金额"), QStringLiteral("已结件数"),
        QStringLiteral("已结金额"), QStringLiteral("待结件数"), QStringLiteral("待结金额") });
    QFont headerFont = m_table->horizontalHeader()->font();
    headerFont.setBold(true);
    m_table->horizontalHeader()->setFont(headerFont);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The call for the whole header overwrites the mode of each column, so the fixed tick column
    // has to be set after it.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->setColumnWidth(0, 40);
    // The tick column is there from the start and merely hidden; selection mode reveals it, so row
    // filling needs no second layout.
    m_table->setColumnHidden(0, true);
    keepColumnsWhole(m_table, kWholeColumns);
    // Makes the table emit customContextMenuRequested, which onTableContextMenu() answers.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    list->addWidget(m_table);

    // The windows still missing come with their own work; until then their
    // entries stay visible and disabled.
    m_menu = new QMenu(this);
    connect(m_menu->addAction(QStringLiteral("工序统计")), &QAction::triggered, this, [this] {
        const int row = m_table->currentRow();
        // The check against m_rows rather than the table's row count rejects the "no data" line:
        // with no employees the table has one row, but 0 < 0 is false.
        QTableWidgetItem *name = row >= 0 && row < m_rows.size() ? m_table->item(row, 1) : nullptr;
        if (!name) {
            MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("请先选择一个员工"));
            return;
        }
        // The id comes from the name cell's UserRole, where fillEmployeeTable() puts it, and the
        // range from the date edits as they stand at the click.
        WindowOpener::instance()->showProcessStats(name->data(Qt::UserRole).toString(), name->text(),
            m_start->date().toString(QStringLiteral("yyyy-MM-dd")),
            m_end->date().toString(QStringLiteral("yyyy-MM-dd")), this, WindowOpener::Shown::Modeless);
    });
    m_menu->addAction(QStringLiteral("查看明细"), this, &monthSettleForm::onViewEmployeeDetail);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("奖惩管理"), this, &monthSettleForm::onBonusClicked);

    splitter->addWidget(statsBox);
    splitter->addWidget(listBox);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 420, 760 });
    root->addWidget(splitter, 1);

    // Button bar.
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("buttonBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#buttonBar { background: #fafafa; border-radius: 6px; }"));
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(15, 10, 15, 10);
    const QString orangeOutline = QStringLiteral(
        "QPushButton { color: #fa8c16; border: 1px solid #fa8c16; border-radius: 4px; padding: 6px 14px; }"
        "QPushButton:disabled { color: #cccccc; border-color: #cccccc; }");
    const QString tealOutline = QStringLiteral(
        "QPushButton { color: #28b8a1; border: 1px solid #28b8a1; border-radius: 4px; padding: 6px 14px; }"
        "QPushButton:disabled { color: #cccccc; border-color: #cccccc; }");
    const QString tealFilled = QStringLiteral(
        "QPushButton { color: #ffffff; background: #28b8a1; border-radius: 4px; padding: 6px 14px; font-weight: bold; }"
        "QPushButton:disabled { background: #cccccc; }");
    m_settleRecord = button(QStringLiteral("结算记录"), QString(), bar);
    m_settleRecord->setStyleSheet(orangeOutline);
    bl->addWidget(m_settleRecord);
    // The button's text picks its slot below. The last branch catches whatever is not named before
    // it, so a new text added here without a branch of its own would open the settlement by order.
    for (const QString &text : { QStringLiteral("去按订单结算"), QStringLiteral("导出保存"), QStringLiteral("导出登记"),
             QStringLiteral("批量奖扣") }) {
        QPushButton *b = button(text, QString(), bar);
        b->setStyleSheet(tealOutline);
        bl->addWidget(b);
        if (text == QStringLiteral("批量奖扣"))
            connect(b, &QPushButton::clicked, this, &monthSettleForm::onBatchBonusClicked);
        else if (text == QStringLiteral("导出保存"))
            connect(b, &QPushButton::clicked, this, &monthSettleForm::onExportClicked);
        else if (text == QStringLiteral("导出登记"))
            connect(b, &QPushButton::clicked, this, &monthSettleForm::onExportRegisterClicked);
        else
            connect(b, &QPushButton::clicked, this, &monthSettleForm::onOrderSettleClicked);
    }
    QPushButton *switchOld = button(QStringLiteral("切换旧版"), QStringLiteral("SmallBlackButton"), bar);
    connect(switchOld, &QPushButton::clicked, this, &monthSettleForm::onSwitchToOldVersion);
    bl->addWidget(switchOld);
    bl->addStretch();

    // m_normalGroup and m_selectGroup share one place in the bar; just one is visible at a time,
    // depending on the selection mode.
    m_normalGroup = new QWidget(bar);
    auto *normal = new QHBoxLayout(m_normalGroup);
    normal->setContentsMargins(0, 0, 0, 0);
    QPushButton *selectMode = button(QStringLiteral("选择结算"), QString(), m_normalGroup);
    selectMode->setStyleSheet(tealOutline);
    m_settleAll = button(QStringLiteral("全部结算"), QString(), m_normalGroup);
    m_settleAll->setStyleSheet(tealFilled);
    normal->addWidget(selectMode);
    normal->addWidget(m_settleAll);
    bl->addWidget(m_normalGroup);

    m_selectGroup = new QWidget(bar);
    auto *select = new QHBoxLayout(m_selectGroup);
    select->setContentsMargins(0, 0, 0, 0);
    QPushButton *selectAll = button(QStringLiteral("全选/取消"), QStringLiteral("SmallBlackButton"), m_selectGroup);
    QPushButton *cancel = button(QStringLiteral("取消"), QStringLiteral("SmallBlackButton"), m_selectGroup);
    m_settleSelected = button(QStringLiteral("结算选中 (0人)"), QString(), m_selectGroup);
    m_settleSelected->setStyleSheet(tealFilled);
    // Stays disabled until updateSelection() counts at least one ticked row that is shown.
    m_settleSelected->setEnabled(false);
    select->addWidget(selectAll);
    select->addWidget(cancel);
    select->addWidget(m_settleSelected);
    m_selectGroup->hide();
    bl->addWidget(m_selectGroup);
    root->addWidget(bar);

    connect(today, &QPushButton::clicked, this, &monthSettleForm::onTodayClicked);
    connect(yesterday, &QPushButton::clicked, this, &monthSettleForm::onYesterdayClicked);
    connect(thisMonth, &QPushButton::clicked, this, &monthSettleForm::onThisMonthClicked);
    connect(lastMonth, &QPushButton::clicked, this, &monthSettleForm::onLastMonthClicked);
    connect(
        m_monthStart, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &monthSettleForm::onMonthStartChanged);
    connect(m_query, &QPushButton::clicked, this, &monthSettleForm::onQueryClicked);
    connect(selectMode, &QPushButton::clicked, this, &monthSettleForm::onSelectModeClicked);
    connect(cancel, &QPushButton::clicked, this, &monthSettleForm::onCancelSelectClicked);
    connect(selectAll, &QPushButton::clicked, this, &monthSettleForm::onSelectAllClicked);
    connect(m_settleAll, &QPushButton::clicked, this, &monthSettleForm::onSettleAllClicked);
    connect(m_settleRecord, &QPushButton::clicked, this, &monthSettleForm::onSettleRecordClicked);
    connect(m_settleSelected, &QPushButton::clicked, this, &monthSettleForm::onSettleSelectedClicked);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &monthSettleForm::onRowDoubleClicked);
    connect(m_table, &QTableWidget::customContextMenuRequested, this, &monthSettleForm::onTableContextMenu);
    // itemChanged comes for a change in any column, so other columns are filtered out. Filling the
    // table and bulk ticking block the table's signals, which leaves this for single ticks; those
    // bulk paths call updateSelection() themselves.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 0)
            onCheckboxChanged(item->checkState());
    });
    connect(m_search, &QLineEdit::textChanged, this, &monthSettleForm::onSearchTextChanged);
}

QDate monthSettleForm::startDate() const
{
    return m_start->date();
}

QDate monthSettleForm::endDate() const
{
    return m_end->date();
}

// Moves the two date edits to the current or the previous wage month, counted from
// m_monthStartDay. It does not query: nothing is connected to the edits' date changes, so callers
// follow it with querySalaryTotals().
void monthSettleForm::setMonthRange(bool previous)
{
    const QDate today = Clock::today();
    const DateRange r = previous ? previousWageMonth(today, m_monthStartDay) : currentWageMonth(today, m_monthStartDay);
    m_start->setDate(r.first);
    m_end->setDate(r.second);
}

void monthSettleForm::onTodayClicked()
{
    m_start->setDate(Clock::today());
    m_end->setDate(Clock::today());
    querySalaryTotals();
}

void monthSettleForm::onYesterdayClicked()
{
    // Read once, so both ends of the range are the same day.
    const QDate yesterday = Clock::today().addDays(-1);
    m_start->setDate(yesterday);
    m_end->setDate(yesterday);
    querySalaryTotals();
}

void monthSettleForm::onThisMonthClicked()
{
    setMonthRange(false);
    querySalaryTotals();
}

void monthSettleForm::onLastMonthClicked()
{
    setMonthRange(true);
    querySalaryTotals();
}

// The index counts from 0, so index 14 means day 15. The new start day is stored for the next
// start, and the range jumps to the current wage month even if another range was set, because the
// old one was cut by the old start day.
void monthSettleForm::onMonthStartChanged(int index)
{
    m_monthStartDay = clampMonthStartDay(index + 1);
    SetInidate(QStringLiteral("MONTH/STARTDATE"), QString::number(m_monthStartDay));
    setMonthRange(false);
    querySalaryTotals();
}

void monthSettleForm::onQueryClicked()
{
    querySalaryTotals();
}

// Sends the query for the range in the date edits and returns at once; the table changes later,
// when parseReply() runs. A refusal, a failure or a time-out shows a box and leaves the rows of
// the previous query in place.
void monthSettleForm::querySalaryTotals()
{
    const UserStore &user = UserStore::current();
    Service::Call call;
    call.path = kQueryPath;
    // Asks for the list in one go: from offset 0, at most 10000 rows. There is no paging here, and
    // the totals computed from the rows cover just what this reply brings.
    call.body = QJsonObject { { QStringLiteral("limit"), 10000 }, { QStringLiteral("offset"), 0 },
        { QStringLiteral("user_id"), user.userId() }, { QStringLiteral("belong_id"), user.belongId() },
        { QStringLiteral("startDate"), m_start->date().toString(kDay) },
        { QStringLiteral("endDate"), m_end->date().toString(kDay) } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("querySalaryTotals");
    // The toasts are emptied because onFailed and onTimeout below show message boxes; otherwise
    // the user could be told twice.
    call.failedToast.clear();
    call.timeoutToast.clear();
    // Copied into the onData callback, because the user may change the date edits while the query
    // runs. The rows are then kept with the range that was asked for.
    const QDate start = m_start->date();
    const QDate end = m_end->date();
    call.onData = [this, start, end](const QJsonObject &reply) { parseReply(reply, start, end); };
    call.onRefused = [this](const QJsonObject &reply) { MessageBoxStyle::information(this, kHint, replyText(reply)); };
    call.onFailed = [this](const QString &error) {
        qCWarning(lcWages).noquote() << "Request failed:" << error;
        MessageBoxStyle::information(this, QStringLiteral("错误"), QStringLiteral("网络请求失败"));
    };
    // The time-out box is the query's outcome: no failure box follows it.
    call.timeoutEnds = true;
    call.onTimeout
        = [this] { MessageBoxStyle::information(this, QStringLiteral("超时"), QStringLiteral("请求超时，请重试")); };
    Service::send(call);
}

// Takes over a reply. "data" that is missing or null counts as an empty list; any other value that
// is not an array is reported, and the function returns before touching a member, so rows, range
// and query time still belong together.
void monthSettleForm::parseReply(const QJsonObject &reply, const QDate &start, const QDate &end)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    m_rows = data.toArray();
    // Kept for the export, which names its file and workbook by the range of these rows.
    m_rowsStart = start;
    m_rowsEnd = end;
    // JSON numbers arrive as doubles, so the value is rounded back to a whole number. It goes out
    // again with each settlement request; a missing one becomes 0.
    m_queryTime = std::llround(reply.value(QStringLiteral("queryTime")).toDouble());
    // Reads m_rows, so it has to follow the assignment above. It also sets the staff count and the
    // total amount from the rows, whereas the four cards below take the reply's own "stats".
    fillEmployeeTable();
    const QJsonObject stats = reply.value(QStringLiteral("stats")).toObject();
    m_settledAmount->setText(QStringLiteral("%1 ").arg(Money::centsText(cents(stats, "settledAmount"))));
    m_settledNum->setText(QString::number(integer(stats, "settledNum")) + QStringLiteral(" 件"));
    m_waitAmount->setText(QStringLiteral("%1 ").arg(Money::centsText(cents(stats, "unsettledAmount"))));
    m_waitNum->setText(QString::number(integer(stats, "unsettledNum")) + QStringLiteral(" 件"));
}

// Rebuilds the table from m_rows, one table row per element in the same order. The table must not
// be sorted by itself: the tick, the filter and the amounts are matched by row index. A refill
// drops the earlier ticks and applies the search text again.
void monthSettleForm::fillEmployeeTable()
{
    // One fill, one repaint.
    m_table->setUpdatesEnabled(false);
    // Holds until the function returns, so the hundreds of setItem() calls do not each run the
    // itemChanged handler; the selection figures are brought up to date once at the end.
    const QSignalBlocker blocker(m_table);
    // The "no data" line spans the whole row; left in place, that span would cover the cells of
    // the first employee.
    m_table->clearSpans();
    // Going through 0 deletes the old items and forgets which rows were hidden, so nothing of the
    // last list shows through.
    m_table->setRowCount(0);
    m_table->setRowCount(m_rows.size());
    qint64 total = 0; // cents
    for (int i = 0; i < m_rows.size(); ++i) {
        const QJsonObject row = m_rows.at(i).toObject();
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Unchecked);
        m_table->setItem(i, 0, check);
        QTableWidgetItem *name = cell(row.value(QStringLiteral("name")).toString());
        // The worker's id travels with the name cell; requests and detail windows read it from
        // column 1.
        name->setData(Qt::UserRole, row.value(QStringLiteral("_id")).toString());
        m_table->setItem(i, 1, name);
        // A process name gets "等" after it; an empty one stays blank, without a lone suffix.
        const QString zgyname = row.value(QStringLiteral("zgyname")).toString();
        m_table->setItem(i, 2, cell(zgyname.isEmpty() ? QString() : zgyname + QStringLiteral("等")));
        const QString status = wageRowStatus(row);
        // Orange marks the one status that still awaits settlement; any other text from
        // wageRowStatus() is green.
        m_table->setItem(i, 3,
            cell(status, status == QStringLiteral("待结算") ? QStringLiteral("#fa8c16") : QStringLiteral("#52c41a")));
        m_table->setItem(i, 4, cell(QString::number(integer(row, "totalNum"))));
        m_table->setItem(i, 5, cell(Money::centsText(cents(row, "totalSumup")), QStringLiteral("#28b8a1"), true));
        m_table->setItem(i, 6, cell(QString::number(integer(row, "settledNum"))));
        m_table->setItem(i, 7, cell(Money::centsText(cents(row, "settledAmount")), QStringLiteral("#52c41a")));
        m_table->setItem(i, 8, cell(QString::number(integer(row, "unsettledNum"))));
        m_table->setItem(i, 9, cell(Money::centsText(cents(row, "unsettledAmount")), QStringLiteral("#fa8c16"), true));
        // Summed in whole cents, so no rounding error builds up over many rows: 1230 and 5 make
        // exactly 1235, where doubles for 12.30 and 0.05 could drift.
        total += cents(row, "totalSumup");
    }
    m_staffCount->setText(QString::number(m_rows.size()) + QStringLiteral(" 人"));
    m_totalAmount->setText(QStringLiteral("%1 ").arg(Money::centsText(total)));
    // The notice occupies a real table row while m_rows stays empty. Code that walks or checks
    // rows must therefore go by m_rows.size(), not by rowCount().
    if (m_rows.isEmpty()) {
        m_table->setRowCount(1);
        QTableWidgetItem *empty = cell(QStringLiteral("------暂无员工数据------"));
        empty->setFont(QFont(QStringLiteral("Arial"), 12));
        m_table->setItem(0, 0, empty);
        m_table->setSpan(0, 0, 1, kColumns);
        // A disabled table takes no double click or context menu, so the notice cannot be used as
        // an employee; the next fill with rows enables it again.
        m_table->setEnabled(false);
    } else {
        m_table->setEnabled(true);
    }
    // The new rows are all visible at first, so the text still in the search field has to be
    // applied to them.
    onSearchTextChanged(m_search->text());
    keepColumnsWhole(m_table, kWholeColumns);
    m_table->setUpdatesEnabled(true);
    updateSelection();
}

bool monthSettleForm::rowChecked(int row) const
{
    // The bound keeps out the "no data" line, and a cell that does not exist counts as not ticked.
    // row must not be negative; the callers pass loop indexes.
    const QTableWidgetItem *item = row < m_rows.size() ? m_table->item(row, 0) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

// Gives the indexes of the employees the search leaves visible, top to bottom. They are valid for
// both the table and m_rows; with no employees the list is empty.
QList<int> monthSettleForm::visibleRows() const
{
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_table->isRowHidden(i))
            rows << i;
    }
    return rows;
}

// A tick on a row hidden by the search does not count, so nobody is settled whom the user cannot
// see. The tick itself stays and counts again once the row is shown.
QStringList monthSettleForm::checkedWorkerIds() const
{
    QStringList ids;
    for (int i : visibleRows()) {
        if (rowChecked(i))
            ids << m_table->item(i, 1)->data(Qt::UserRole).toString();
    }
    return ids;
}

// Recounts from the table each time instead of adding and subtracting, so it can be called after
// any change. Example: three employees, the search hides one that is ticked, and one of the two
// shown is ticked with 100.00 unsettled. The count reads "1 / 2", the amount is 10000 cents, and
// the settle button is enabled for 1.
void monthSettleForm::updateSelection()
{
    int k = 0;
    qint64 amount = 0; // cents
    for (int i : visibleRows()) {
        if (rowChecked(i)) {
            ++k;
            amount += cents(m_rows.at(i).toObject(), "unsettledAmount");
        }
    }
    m_selectCount->setText(QStringLiteral("%1 / %2 人").arg(k).arg(visibleRows().size()));
    m_selectAmount->setText(QStringLiteral("%1 ").arg(Money::centsText(amount)));
    m_settleSelected->setText(QStringLiteral("结算选中 (%1人)").arg(k));
    m_settleSelected->setEnabled(k > 0);
}

// Switches the tick column, the button group and the panel together; leaveSelectionMode() undoes
// the same set, so a widget added to one belongs in the other too.
void monthSettleForm::onSelectModeClicked()
{
    m_selectMode = true;
    m_table->setColumnHidden(0, false);
    m_normalGroup->hide();
    m_selectGroup->show();
    m_selectPanel->show();
    updateSelection();
}

// clearBoxes is true for a cancel, where the rows stay and their ticks would otherwise reappear
// the next time. After a settlement it is false, because the query that follows rebuilds the rows
// without ticks.
void monthSettleForm::leaveSelectionMode(bool clearBoxes)
{
    if (clearBoxes) {
        // Without it each cleared box would run updateSelection(), which itself walks the whole
        // table; one call at the end does the same.
        const QSignalBlocker blocker(m_table);
        for (int i = 0; i < m_rows.size(); ++i) {
            if (QTableWidgetItem *item = m_table->item(i, 0))
                item->setCheckState(Qt::Unchecked);
        }
    }
    m_selectMode = false;
    m_table->setColumnHidden(0, true);
    m_normalGroup->show();
    m_selectGroup->hide();
    m_selectPanel->hide();
    updateSelection();
}

void monthSettleForm::onCancelSelectClicked()
{
    leaveSelectionMode(true);
}

// Looks at all employees, including those hidden by the search. If one is not ticked, all get
// ticked, otherwise all are cleared: with 2 of 3 ticked the first click ticks 3 and the second
// clears 3. Ticks on hidden rows still stay out of the count and the request.
void monthSettleForm::onSelectAllClicked()
{
    bool anyUnchecked = false;
    for (int i = 0; i < m_rows.size(); ++i)
        anyUnchecked = anyUnchecked || !rowChecked(i);
    {
        const QSignalBlocker blocker(m_table);
        for (int i = 0; i < m_rows.size(); ++i) {
            if (QTableWidgetItem *item = m_table->item(i, 0))
                item->setCheckState(anyUnchecked ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_table->viewport()->update();
    updateSelection();
}

void monthSettleForm::onCheckboxChanged(int)
{
    // The new state is not needed, as the figures are recounted from the boxes.
    updateSelection();
}

// Hides the rows whose name does not contain the text, ignoring case; an empty text shows
// everyone. Since hidden rows do not count as selected, the selection figures have to follow each
// key press.
void monthSettleForm::onSearchTextChanged(const QString &text)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const QTableWidgetItem *name = m_table->item(i, 1);
        const bool show = text.isEmpty() || (name && name->text().contains(text, Qt::CaseInsensitive));
        m_table->setRowHidden(i, !show);
    }
    updateSelection();
}

// Describes a settlement of the employees shown. ids stays empty when no row is hidden, so an
// empty ids with a rowCount above 0 stands for the whole list. With 5 employees and 2 left by the
// search, ids holds those 2 and rowCount is 2.
SettleRequest monthSettleForm::settleAllRequest() const
{
    SettleRequest r = userSettleRequest(SettleRequest::Variant::RangeAllWorkers);
    r.startDate = m_start->date();
    r.endDate = m_end->date();
    r.queryTime = m_queryTime;
    const QList<int> shown = visibleRows();
    r.rowCount = shown.size();
    // With rows hidden by the search, only the rows shown are settled.
    if (shown.size() < m_rows.size()) {
        for (int i : shown)
            r.ids << m_table->item(i, 1)->data(Qt::UserRole).toString();
    }
    return r;
}

SettleRequest monthSettleForm::settleSelectedRequest() const
{
    // Starts from the request for all to share its dates, query time and row count, then replaces
    // the variant and the ids. The ids are set here in any case, even when the search hides
    // nothing.
    SettleRequest r = settleAllRequest();
    r.variant = SettleRequest::Variant::RangeChosenWorkers;
    r.ids = checkedWorkerIds();
    return r;
}

void monthSettleForm::onSettleAllClicked()
{
    sendSettle(settleAllRequest());
}

void monthSettleForm::onSettleSelectedClicked()
{
    sendSettle(settleSelectedRequest());
}

// Hands the request to confirmAndSendSettlement() with the texts and callbacks of this window.
// Both settle buttons come through here, so they differ in nothing but the request.
void monthSettleForm::sendSettle(const SettleRequest &request)
{
    const auto reload = [this] {
        leaveSelectionMode(false);
        querySalaryTotals();
    };
    SettlementSend how;
    how.window = this;
    how.indicator = m_indicator;
    // sender() is set just while a slot runs for a signal, here the clicked button; called in any
    // other way it is null, and so is control.
    how.control = qobject_cast<QWidget *>(sender());
    how.settledText = QStringLiteral("结算成功");
    how.refusedTitle = QStringLiteral("失败");
    // This window's own function is passed so that a refusal text under "msg" is found as well as
    // one under "message".
    how.refusalText = replyText;
    how.failedText = QStringLiteral("结算请求失败");
    how.settled = reload;
    // When it is not known whether the settlement was booked, the totals are read again too, so
    // the table shows the service's state and not a guess.
    how.unknown = reload;
    confirmAndSendSettlement(request, how);
}

void monthSettleForm::onRowDoubleClicked(int row, int)
{
    // Also rules out the "no data" line, whose row 0 is not below an m_rows.size() of 0.
    if (row < 0 || row >= m_rows.size())
        return;
    openEmployeeDetail(row);
}

void monthSettleForm::onViewEmployeeDetail()
{
    // The menu entry works on the current row, which onTableContextMenu() has set to the row under
    // the pointer.
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rows.size()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择一个员工"));
        return;
    }
    openEmployeeDetail(row);
}

void monthSettleForm::openEmployeeDetail(int row)
{
    const QTableWidgetItem *name = m_table->item(row, 1);
    if (!name)
        return;
    // Opened modeless and made anew on each call, so several workers can be looked at side by
    // side. The window belongs to this one and deletes itself on close, so no pointer is kept.
    auto *details = new EmployeeDetailDialog(name->data(Qt::UserRole).toString(), name->text(),
        m_start->date().toString(kDay), m_end->date().toString(kDay), this);
    details->setAttribute(Qt::WA_DeleteOnClose);
    // A settlement cancelled from within the detail window changes the totals here, so they are
    // queried again while that window stays open.
    connect(details, &EmployeeDetailDialog::settlementsChanged, this, &monthSettleForm::querySalaryTotals);
    details->show();
}

void monthSettleForm::onSettleRecordClicked()
{
    // Modeless and deleted on close like the detail window; cancelling a settlement there makes
    // this window query again.
    auto *records = new SettlementRecord(this);
    records->setAttribute(Qt::WA_DeleteOnClose);
    connect(records, &SettlementRecord::settlementCancelled, this, &monthSettleForm::querySalaryTotals);
    records->show();
}

void monthSettleForm::onOrderSettleClicked()
{
    OrderSettlementForm::openNew();
}

void monthSettleForm::onBonusClicked()
{
    const int row = m_table->currentRow();
    const QTableWidgetItem *name = row >= 0 ? m_table->item(row, 1) : nullptr;
    // The "no data" line has no cell in column 1, so name is null, the id stays empty and the
    // function ends without a message. Past the check below, name is therefore not null.
    const QString id = name ? name->data(Qt::UserRole).toString() : QString();
    if (id.isEmpty())
        return;
    {
        // The braces end the dialog's life before the next query starts; exec() returns once the
        // user has closed it.
        BonusDialog dialog(id, name->text(), startDate().toString(kDay), endDate().toString(kDay), this);
        dialog.exec();
    }
    // Whatever happened there, the totals may have moved.
    querySalaryTotals();
}

// The rows of the last query, hidden ones too, with the range they were
// queried for (not what the date edits show since).
void monthSettleForm::onExportClicked()
{
    if (m_rows.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("暂无数据可导出"));
        return;
    }
    QString dir = GetInidate(QStringLiteral("MonthSettleExportDir"));
    if (dir.isEmpty())
        dir = QDir::homePath();
    // Proposes the folder of the last export, or the home folder when none is stored. A cancelled
    // dialog gives an empty path, and the function then leaves before storing anything.
    const QString chosen = UiSeam::getSaveFileName(this, QStringLiteral("保存Excel文件"),
        dir + QLatin1Char('/') + monthWorkbookFileName(m_rowsStart, m_rowsEnd), QStringLiteral("Excel Files (*.xlsx)"));
    if (chosen.isEmpty())
        return;
    // The folder is remembered as soon as it is chosen, whether or not the workbook can then be
    // written.
    SetInidate(QStringLiteral("MonthSettleExportDir"), QFileInfo(chosen).absolutePath());
    const QString path = withXlsxSuffix(chosen);
    Workbook book;
    // Works from the reply's rows rather than the table's texts, so neither the search nor the
    // cell formatting affects the workbook.
    buildMonthWorkbook(book, m_rows, m_rowsStart, m_rowsEnd);
    if (book.saveAs(path))
        MessageBoxStyle::information(this, QStringLiteral("成功"), QStringLiteral("数据已成功导出到:\n%1").arg(path));
    else
        MessageBoxStyle::information(this, QStringLiteral("失败"), QStringLiteral("导出失败，请检查文件路径和权限"));
}

// Exports nothing itself: it brings up the single wageForm window.
void monthSettleForm::onExportRegisterClicked()
{
    wageForm *window = wageForm::instance();
    window->show();
    window->raise();
    window->activateWindow();
}

// Every employee of the last query; the totals are read again when the
// service booked at least one entry.
void monthSettleForm::onBatchBonusClicked()
{
    if (m_rows.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("提示"), QStringLiteral("暂无员工数据，请先查询"));
        return;
    }
    // With WA_DeleteOnClose the dialog is deleted when exec() ends. It must not be used after
    // that, and the QPointer is null by then.
    QPointer<BatchBonusDialog> dialog
        = new BatchBonusDialog(m_rows, startDate().toString(kDay), endDate().toString(kDay), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result of exec() covers just the accepted case. If the outcome of a booking is unknown,
    // this signal has the totals read again whatever the dialog returns.
    connect(dialog, &BatchBonusDialog::outcomeUnknown, this, &monthSettleForm::querySalaryTotals);
    if (dialog->exec() == QDialog::Accepted)
        querySalaryTotals();
}

void monthSettleForm::onTableContextMenu(const QPoint &pos)
{
    QTableWidgetItem *item = m_table->itemAt(pos);
    if (!item || m_rows.isEmpty())
        return;
    // The menu's actions take their worker from currentRow(), so the row under the pointer must be
    // current before the menu opens.
    m_table->setCurrentItem(item);
    // pos is relative to the viewport, not to the table with its header, so the viewport has to
    // map it. popup() returns at once; the actions run later.
    m_menu->popup(m_table->viewport()->mapToGlobal(pos));
}

// Explains the window in four steps, each tied to a widget made in buildForm(), so it cannot run
// before that. Nothing happens while m_guide is already set.
void monthSettleForm::showStepGuide()
{
    if (m_guide)
        return;
    // below says on which side of the target the text goes: the first two targets sit at the top
    // of the window and have it below, the last two are in the bottom bar and have it above.
    auto step = [](const QString &title, const QString &text, QWidget *target, bool below) {
        StepGuideWidget::Step s;
        s.title = title;
        s.text = text;
        s.target = target;
        s.placeBelow = below;
        return s;
    };
    const QVector<StepGuideWidget::Step> steps {
        step(QStringLiteral("第一步 · 选择结算范围"),
            QStringLiteral(
                "设置统计的起止日期，可使用「只看今日」「只看本月」等快捷按钮，或调整「月初」日期定义结算周期。"),
            m_labelTo, true),
        step(QStringLiteral("第二步 · 查询统计"),
            QStringLiteral("确认日期范围后，点击「查询统计」刷新员工工资汇总与待结算数据。"), m_query, true),
        step(QStringLiteral("第三步 · 全部结算"),
            QStringLiteral(
                "统计确认无误后，点击「全部结算」一键结算当前范围内所有待结工资；也可使用「选择结算」挑选部分员工。"),
            m_settleAll, false),
        step(QStringLiteral("第四步 · 结算记录"),
            QStringLiteral("点击「结算记录」查看历史结算明细，并可在记录中导出结算文档。"), m_settleRecord, false),
    };
    m_guide = StepGuideWidget::showGuide(this, QStringLiteral("monthSettleForm/stepGuide"), steps);
}

// Stores the choice of the old window, then changes over at once. This window is hidden, not
// destroyed, so instance() gives it back later with its rows and range as they were.
void monthSettleForm::onSwitchToOldVersion()
{
    SetInidate(QStringLiteral("WAGE/USENEWVERSION"), "0");
    hide();
    showActiveMaximized(allWageForm::instance());
}
