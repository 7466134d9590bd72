/*
 * Shows one worker's bonuses and deductions in a period and lets the user add or delete them; its
 * free functions also serve the batch dialog. The constructor builds the form and starts the first
 * read. Each list reply goes through parseList, which fills the table and the totals line. Adding
 * and deleting never change rows directly: they send a request and then read the list again, so
 * the table shows what the service holds. m_entries keeps the last list read, and
 * m_reloadBeforeAdd holds back a further add while the outcome of the previous one is unknown.
 */
#include "bonusdialog.h"

#include "base/clock.h"
#include "base/settings.h"
#include "common/calendarstyle.h"
#include "common/wholefigures.h"
#include "common/getlistdialog.h"
#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "records/jsonvalue.h"
#include "records/moneyrule.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {

const QString kListPath = QStringLiteral("/admin/getbonuslist");
const QString kAddPath = QStringLiteral("/admin/addbonusrecord");
const QString kRemovePath = QStringLiteral("/admin/removebonusrecord");
// Holds the presets of both dialogs as one text with commas between the items.
const QString kPresetKey = QStringLiteral("BONUS_PRESET_LIST");
const QString kTodayKey = QStringLiteral("BONUS_DEFAULT_TODAY");
const QString kHint = QStringLiteral("提示");
const QString kGreen = QStringLiteral("#52c41a");
const QString kRed = QStringLiteral("#ff4d4f");

// A money figure of a reply, to the cent by the money rule.
QString money(const QJsonValue &v)
{
    return Money::centsText(Money::cents(v));
}

// A deduction as the dialog writes it: "-" before its size, whatever sign
// the service sent it with, and none before 0.00 ("-0.00" read as a debt).
QString deductionText(qint64 cents)
{
    // The size is taken first, so 5000 and -5000 cents both give "-50.00".
    return cents == 0 ? Money::centsText(0) : QStringLiteral("-") + Money::centsText(qAbs(cents));
}

// Makes a centred, read-only table cell; an empty colour keeps the table's own text colour. The
// new item has no owner until setItem hands it to the table.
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

} // namespace

// The list used while nothing is stored. The first ten entries contain none of the words
// isDeductionReason looks for, and the other eight each contain at least one, so picking a default
// ticks the fitting type.
QStringList bonusDefaultPresets()
{
    return QStringLiteral("全勤奖,加班补贴,绩效奖金,工龄补贴,高温补贴,节日福利,特别贡献奖,交通补贴,餐费补贴,住房补贴,"
                          "迟到扣款,早退扣款,旷工扣款,损坏赔偿,借支扣款,请假扣款,违规罚款,质量扣款")
        .split(QLatin1Char(','));
}

// Splits at the plain comma, trims each part and drops empty ones, so "全勤奖,, 餐费补贴" gives two
// items. Order and duplicates are kept. A full-width comma does not split and stays part of the
// item.
QStringList bonusPresetItems(const QString &stored)
{
    QStringList items;
    for (const QString &part : stored.split(QLatin1Char(','))) {
        const QString text = part.trimmed();
        if (!text.isEmpty())
            items << text;
    }
    return items;
}

// A keyword anywhere in the text is enough, and a text without one counts as a bonus. "质量扣款" is a
// deduction through "扣款", and "请假补贴" counts as one too, through "请假". The user can still change
// the type after picking.
bool isDeductionReason(const QString &reason)
{
    static const QStringList keywords { QStringLiteral("扣减"), QStringLiteral("扣款"), QStringLiteral("罚款"),
        QStringLiteral("赔偿"), QStringLiteral("旷工"), QStringLiteral("迟到"), QStringLiteral("早退"),
        QStringLiteral("借支"), QStringLiteral("请假"), QStringLiteral("违规") };
    for (const QString &k : keywords)
        if (reason.contains(k))
            return true;
    return false;
}

// Reads the text under the limits and sign rule set on the amount fields, then brings the result
// to whole cents. Both dialogs go through here, so the same text means the same amount in each;
// "12." gives 1200.
qint64 bonusAmountCents(const QString &text)
{
    return Money::centsOfMicros(MoneyValidator::read(text, Money::kBonus, MoneyValidator::Sign::Plus));
}

// The totals and counts come from the service's figures and are not added up here. With 300 in two
// bonuses, 50 in one deduction and a net of 250, the line shows +300.00, -50.00 and +250.00.
QString bonusStatsText(const QJsonObject &stats)
{
    const qint64 net = Money::cents(stats.value(QStringLiteral("netAmount")));
    // A net of zero counts as positive and is shown green with a plus. For a negative net no sign
    // is added here.
    const bool up = net >= 0;
    return QStringLiteral("增项合计：<b style='color:#52c41a;'>+%1</b> 元（%2笔）  |  减项合计：<b "
                          "style='color:#ff4d4f;'>%3</b> 元（%4笔）  |  净额：<b style='color:%5;'>%6%7</b> 元")
        .arg(money(stats.value(QStringLiteral("bonusTotal"))))
        .arg(JsonValue::whole(stats.value(QStringLiteral("bonusCount"))))
        .arg(deductionText(Money::cents(stats.value(QStringLiteral("deductTotal")))))
        .arg(JsonValue::whole(stats.value(QStringLiteral("deductCount"))))
        .arg(up ? kGreen : kRed, up ? QStringLiteral("+") : QString(), Money::centsText(net));
}

// Today wins when asked for, then the first day of the period, then the first of the current
// month; the time is 00:00 in each case. On the 18th, with a period from the 5th, the ticked box
// gives the 18th and the unticked one the 5th.
QDateTime bonusDefaultDateTime(bool today, const QString &start, const QDate &currentDate)
{
    if (today)
        return QDateTime(currentDate, QTime(0, 0));
    // Only this exact format is accepted. A start day that does not parse is invalid and leads to
    // the first of the month instead of an invalid date in the editor.
    const QDate first = QDate::fromString(start, QStringLiteral("yyyy-MM-dd"));
    if (first.isValid())
        return QDateTime(first, QTime(0, 0));
    return QDateTime(QDate(currentDate.year(), currentDate.month(), 1), QTime(0, 0));
}

// The order matters: setupUi needs the worker and period members, and loadData needs both the
// finished widgets and the indicator it passes to its call.
BonusDialog::BonusDialog(const QString &workerId, const QString &workerName, const QString &startDate,
    const QString &endDate, QWidget *parent)
    : QDialog(parent)
    , m_workerId(workerId)
    , m_workerName(workerName)
    , m_start(startDate)
    , m_end(endDate)
{
    setObjectName(QStringLiteral("BonusDialog"));
    setWindowTitle(QStringLiteral("奖惩管理 - ") + workerName);
    resize(1334, 756);
    // The dialog's usual flags are kept here; only the maximize button is added and the help and
    // minimize buttons are taken away.
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint)
        & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint));
    setupUi();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
    // Centres the 64 by 32 indicator for the size set above: at 1334 by 756 it stands at 635, 362.
    m_indicator->move((width() - 64) / 2, (height() - 32) / 2);
    loadData();
}

// List reads still under way are dropped before the widgets their replies would fill are
// destroyed.
BonusDialog::~BonusDialog()
{
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

void BonusDialog::setupUi()
{
    auto *root = new QHBoxLayout(this);
    root->setSpacing(12);
    root->setContentsMargins(16, 16, 16, 16);

    auto *presetBox = new QGroupBox(QStringLiteral("预置列表"), this);
    presetBox->setFixedWidth(140);
    auto *presetLayout = new QVBoxLayout(presetBox);
    presetLayout->setContentsMargins(8, 12, 8, 8);
    presetList = new QListWidget(presetBox);
    presetList->setObjectName(QStringLiteral("presetList"));
    presetList->setToolTip(QStringLiteral("点击选择常用项，自动填入备注"));
    presetLayout->addWidget(presetList, 1);
    presetButton = new QPushButton(QStringLiteral("设置"), presetBox);
    presetButton->setObjectName(QStringLiteral("SmallButton"));
    presetButton->setToolTip(QStringLiteral("点击设置可以增加或减少预置项"));
    presetLayout->addWidget(presetButton);
    root->addWidget(presetBox);

    auto *main = new QVBoxLayout;
    main->setSpacing(12);
    auto *header
        = new QLabel(QStringLiteral("员工：<b style='color:#28b8a1; font-size:12pt;'>%1</b>  统计范围：%2 至 %3")
                         .arg(m_workerName.toHtmlEscaped(), m_start.toHtmlEscaped(), m_end.toHtmlEscaped()),
            this);
    header->setTextFormat(Qt::RichText);
    main->addWidget(header);

    auto *addBox = new QGroupBox(QStringLiteral("新增奖惩"), this);
    auto *addLayout = new QVBoxLayout(addBox);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("类型："), addBox));
    bonusCheck = new QCheckBox(QStringLiteral("增项（奖励/补贴）"), addBox);
    bonusCheck->setObjectName(QStringLiteral("bonusCheck"));
    bonusCheck->setChecked(true);
    deductCheck = new QCheckBox(QStringLiteral("减项（扣款/罚款）"), addBox);
    deductCheck->setObjectName(QStringLiteral("deductCheck"));
    typeRow->addWidget(bonusCheck);
    typeRow->addWidget(deductCheck);
    typeRow->addStretch();
    addLayout->addLayout(typeRow);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(QStringLiteral("金额："), addBox));
    amountEdit = new QLineEdit(addBox);
    amountEdit->setObjectName(QStringLiteral("amountEdit"));
    amountEdit->setPlaceholderText(QStringLiteral("请输入金额"));
    amountEdit->setFixedWidth(120);
    // Only an unsigned amount can be entered; the type box says which way it counts.
    // bonusAmountCents must read with the same two settings.
    MoneyValidator::install(amountEdit, Money::kBonus, MoneyValidator::Sign::Plus);
    amountRow->addWidget(amountEdit);
    amountRow->addSpacing(20);
    amountRow->addWidget(new QLabel(QStringLiteral("备注："), addBox));
    reasonEdit = new QLineEdit(addBox);
    reasonEdit->setObjectName(QStringLiteral("reasonEdit"));
    reasonEdit->setPlaceholderText(QStringLiteral("请输入备注说明"));
    amountRow->addWidget(reasonEdit, 1);
    addLayout->addLayout(amountRow);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("日期："), addBox));
    dateEdit = new QDateTimeEdit(addBox);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    CalendarStyle::apply(dateEdit);
    dateEdit->setMinimumWidth(160);
    dateEdit->setStyleSheet(QStringLiteral("QDateTimeEdit { font-size: 10pt; padding: 4px; }"));
    dateRow->addWidget(dateEdit);
    todayCheck = new QCheckBox(QStringLiteral("默认今日"), addBox);
    todayCheck->setObjectName(QStringLiteral("todayCheck"));
    dateRow->addWidget(todayCheck);
    auto *hint = new QLabel(QStringLiteral("<span style='color:#888;'>（未勾选默认月初00:00）</span>"), addBox);
    hint->setTextFormat(Qt::RichText);
    dateRow->addWidget(hint);
    dateRow->addStretch();
    addButton = new QPushButton(QStringLiteral("确定添加"), addBox);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #28b8a1; color: #ffffff; font-weight: bold; border-radius: 4px; padding: 6px 16px; }"
        "QPushButton:disabled { background: #a0dcd2; }"));
    dateRow->addWidget(addButton);
    addLayout->addLayout(dateRow);
    main->addWidget(addBox);

    statsLabel = new QLabel(this);
    statsLabel->setObjectName(QStringLiteral("statsLabel"));
    statsLabel->setTextFormat(Qt::RichText);
    statsLabel->setStyleSheet(QStringLiteral("QLabel { background: #f0f9ff; padding: 8px; border-radius: 4px; }"));
    main->addWidget(statsLabel);

    auto *listBox = new QGroupBox(QStringLiteral("奖惩记录（与登记工资一起结算）"), this);
    auto *listLayout = new QVBoxLayout(listBox);
    table = new QTableWidget(0, 5, listBox);
    table->setObjectName(QStringLiteral("bonusTable"));
    table->setHorizontalHeaderLabels({ QStringLiteral("日期"), QStringLiteral("类型"), QStringLiteral("金额"),
        QStringLiteral("备注"), QStringLiteral("结算状态") });
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setBold(true);
    table->horizontalHeader()->setFont(headerFont);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Deleting works on the current row alone, so no more than one row can be selected.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(36);
    // Without this policy the table would not emit customContextMenuRequested, and the delete menu
    // would never open.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    keepColumnsWhole(table, { 0, 2, 4 });
    listLayout->addWidget(table);
    main->addWidget(listBox, 1);
    // One menu is built here and opened again for each right click. The dialog owns it.
    tableMenu = new QMenu(this);
    tableMenu->addAction(QStringLiteral("删除"), this, &BonusDialog::onDeleteClicked);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    refreshButton = new QPushButton(QStringLiteral("刷新"), this);
    refreshButton->setObjectName(QStringLiteral("SmallBlackButton"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("SmallButton"));
    buttons->addWidget(refreshButton);
    buttons->addWidget(closeButton);
    main->addLayout(buttons);
    root->addLayout(main, 1);

    // Ticking one type clears the other. Clearing raises toggled(false), which is ignored, so
    // there is no loop, and both boxes can be off at once.
    connect(bonusCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            deductCheck->setChecked(false);
    });
    connect(deductCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            bonusCheck->setChecked(false);
    });
    const bool today = GetInidate(kTodayKey) == QLatin1String("1");
    // Set before the handler below is connected, so showing the stored choice does not write it
    // back.
    todayCheck->setChecked(today);
    dateEdit->setDateTime(bonusDefaultDateTime(today, m_start, Clock::today()));
    // Ticking also moves the date to today at 00:00. Unticking only stores the choice and leaves
    // the date in the field alone.
    connect(todayCheck, &QCheckBox::toggled, this, [this](bool on) {
        SetInidate(kTodayKey, on ? QStringLiteral("1") : QStringLiteral("0"));
        if (on)
            dateEdit->setDateTime(QDateTime(Clock::today(), QTime(0, 0)));
    });
    connect(addButton, &QPushButton::clicked, this, &BonusDialog::onAddClicked);
    connect(refreshButton, &QPushButton::clicked, this, &BonusDialog::onRefreshClicked);
    // The close button ends the dialog as accepted even when nothing was added, while closing it
    // from the title bar gives rejected. The result therefore does not tell whether entries
    // changed.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(table, &QTableWidget::customContextMenuRequested, this, &BonusDialog::onTableContextMenu);
    connect(presetList, &QListWidget::itemClicked, this, &BonusDialog::onPresetItemClicked);
    connect(presetButton, &QPushButton::clicked, this, &BonusDialog::onPresetSettingClicked);
    loadBonusPresets();
}

// Fills the list from the settings. When nothing is stored the defaults are written back first, so
// the editor, which reads the setting directly, starts from the same items. Saving an empty list
// therefore brings the defaults back at the next fill.
void fillBonusPresetList(QListWidget *list)
{
    QString stored = GetInidate(kPresetKey);
    if (stored.isEmpty()) {
        stored = bonusDefaultPresets().join(QLatin1Char(','));
        SetInidate(kPresetKey, stored);
    }
    list->clear();
    for (const QString &text : bonusPresetItems(stored)) {
        // Creating the item with the list as its parent also appends it, and the list then owns
        // it. The clear above deletes the items of the previous fill.
        auto *item = new QListWidgetItem(text, list);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

// Returns true only when the edited list was stored, and the caller must then refill its own list.
// Cancelling leaves the setting as it was. Items are joined with commas, so one that contains a
// comma comes back as two.
bool editBonusPresetList(QWidget *parent)
{
    getListDialog dialog(parent, QStringLiteral("正在编辑预置列表"), QStringLiteral("请输入如\"全勤奖\"，并点击增加"));
    dialog.setList(GetInidate(kPresetKey).split(QLatin1Char(',')));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SetInidate(kPresetKey, dialog.getList().join(QLatin1Char(',')));
    return true;
}

// Replaces any remark already typed and ticks one box. It leaves the other box to the toggled
// handlers of the calling dialog; without them both types could stay ticked.
void pickBonusPreset(const QString &text, QLineEdit *reason, QCheckBox *bonus, QCheckBox *deduct)
{
    reason->setText(text);
    if (isDeductionReason(text))
        deduct->setChecked(true);
    else
        bonus->setChecked(true);
}

void BonusDialog::loadBonusPresets()
{
    fillBonusPresetList(presetList);
}

// Shared by reading, adding and deleting. The user sees a general message, and the detail goes
// only to the log.
void BonusDialog::failed(const QString &error)
{
    qCWarning(lcWages).noquote() << "Request failed:" << error;
    MessageBoxStyle::information(this, QStringLiteral("错误"), QStringLiteral("网络请求失败"));
}

void BonusDialog::timedOut()
{
    MessageBoxStyle::information(this, QStringLiteral("超时"), QStringLiteral("请求超时，请重试"));
}

// Starts a read and returns at once; the table changes when parseList gets the reply. It asks for
// up to 10000 entries from the first one, since the dialog has no paging. Every list read uses the
// series m_loads, which lets the destructor drop them together.
void BonusDialog::loadData()
{
    Service::Call call;
    call.path = kListPath;
    call.body = QJsonObject { { QStringLiteral("belong_id"), UserStore::current().belongId() },
        { QStringLiteral("workid"), m_workerId }, { QStringLiteral("startDate"), m_start },
        { QStringLiteral("endDate"), m_end }, { QStringLiteral("limit"), 10000 }, { QStringLiteral("offset"), 0 } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("getBonusList");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onData = [this](const QJsonObject &reply) { parseList(reply); };
    // A refused read shows the reason and leaves the table, the totals and m_reloadBeforeAdd as
    // they were.
    call.onRefused
        = [this](const QJsonObject &reply) { MessageBoxStyle::information(this, kHint, Service::refusalText(reply)); };
    call.onFailed = [this](const QString &error) { failed(error); };
    // The time-out box is the read's outcome: no failure box follows it.
    call.timeoutEnds = true;
    call.onTimeout = [this] { timedOut(); };
    Service::send(call);
}

// Replaces the whole table with the list in the reply. Without an array under "data" it returns
// before touching anything, so the old rows stay and a held-back add stays held back.
void BonusDialog::parseList(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    m_entries = data.toArray();
    // The only place that lifts the hold on adding: the user can now see whether the last entry
    // was booked.
    m_reloadBeforeAdd = false;
    // Painting is off while the rows are rebuilt, so half-filled states do not flicker. There must
    // be no return between here and the line that turns it on again.
    table->setUpdatesEnabled(false);
    // An earlier empty list may have left its notice spread over five columns. Without clearing
    // that span, the first entry's date would cover its whole row.
    table->clearSpans();
    table->clearContents();
    table->setRowCount(m_entries.size());
    for (int r = 0; r < m_entries.size(); ++r) {
        const QJsonObject e = m_entries.at(r).toObject();
        // Only the exact text "增项" makes a bonus; an entry with any other style is shown as a
        // deduction.
        const bool bonus = e.value(QStringLiteral("style")).toString() == QStringLiteral("增项");
        const QString colour = bonus ? kGreen : kRed;
        auto *date = cell(e.value(QStringLiteral("date")).toString());
        // The entry's id is kept with the date cell, where onDeleteClicked looks it up.
        date->setData(Qt::UserRole, e.value(QStringLiteral("_id")).toString());
        table->setItem(r, 0, date);
        table->setItem(r, 1, cell(bonus ? QStringLiteral("增项") : QStringLiteral("减项"), colour, true));
        const qint64 income = Money::cents(e.value(QStringLiteral("income")));
        table->setItem(r, 2,
            cell(bonus ? QStringLiteral("+") + Money::centsText(qAbs(income)) : deductionText(income), colour, true));
        table->setItem(r, 3, cell(e.value(QStringLiteral("zgyname")).toString()));
        // onDeleteClicked recognises a settled entry by this cell's wording, so the text must be
        // changed in both places.
        const bool settled = JsonValue::flag(e.value(QStringLiteral("settled")));
        table->setItem(r, 4,
            cell(settled ? QStringLiteral("已结算") : QStringLiteral("未结算"),
                settled ? QStringLiteral("#888888") : QStringLiteral("#fa8c16")));
    }
    updateStatistics(reply.value(QStringLiteral("stats")).toObject());
    // The notice takes a row of its own, so the table has one row although m_entries is empty. Its
    // cell carries no id, and the table is disabled below, so it cannot be deleted like an entry.
    if (m_entries.isEmpty()) {
        table->setRowCount(1);
        table->setSpan(0, 0, 1, 5);
        auto *item = cell(QStringLiteral("------暂无奖惩记录------"));
        item->setFont(QFont(QStringLiteral("Arial"), 12));
        table->setItem(0, 0, item);
    }
    table->setEnabled(!m_entries.isEmpty());
    // The date, the amount and the settled state: never cut short.
    keepColumnsWhole(table, { 0, 2, 4 });
    table->setUpdatesEnabled(true);
}

void BonusDialog::updateStatistics(const QJsonObject &stats)
{
    statsLabel->setText(bonusStatsText(stats));
}

// Checks the entry and sends it for this worker. Each failed check ends with a message and nothing
// sent, and the result arrives later in the callbacks below.
void BonusDialog::onAddClicked()
{
    // In this state a press only reads the list and sends nothing, which avoids booking the same
    // entry twice. The amount and remark are still in their fields, so once the list has arrived
    // the user can compare and press again if needed.
    if (m_reloadBeforeAdd) {
        // The last add's outcome is not known yet: read the list first.
        loadData();
        return;
    }
    if (!bonusCheck->isChecked() && !deductCheck->isChecked()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请选择增项或减项类型"));
        return;
    }
    const QString amountText = amountEdit->text().trimmed();
    if (amountText.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请输入金额"));
        amountEdit->setFocus();
        return;
    }
    // Read as typed, to the cent: the service reads the number sent as its
    // shortest text.
    const qint64 amount = bonusAmountCents(amountText);
    if (amount <= 0) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("金额必须大于0"));
        amountEdit->setFocus();
        return;
    }
    const UserStore &user = UserStore::current();
    Service::Call call;
    call.path = kAddPath;
    // The amount is always positive and "type" says which way it counts. An empty remark is
    // allowed and sent as it is.
    call.body = QJsonObject { { QStringLiteral("workid"), m_workerId }, { QStringLiteral("work"), m_workerName },
        { QStringLiteral("belong_id"), user.belongId() },
        { QStringLiteral("type"), bonusCheck->isChecked() ? QStringLiteral("bonus") : QStringLiteral("deduct") },
        { QStringLiteral("amount"), Money::centsNumber(amount) },
        { QStringLiteral("reason"), reasonEdit->text().trimmed() },
        { QStringLiteral("date"), dateEdit->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) },
        { QStringLiteral("operatorId"), user.userId() }, { QStringLiteral("operatorName"), user.name } };
    call.window = this;
    call.indicator = m_indicator;
    call.control = addButton;
    call.logName = QStringLiteral("addBonusRecord");
    call.failedToast.clear();
    call.timeoutToast.clear();
    // Only the amount and remark are cleared. The type and date stay, which helps when several
    // entries follow each other. The new read is started before the message is shown.
    call.onData = [this](const QJsonObject &) {
        amountEdit->clear();
        reasonEdit->clear();
        loadData();
        MessageBoxStyle::information(this, QStringLiteral("成功"), QStringLiteral("添加成功"));
    };
    call.onRefused = [this](const QJsonObject &reply) {
        // The flag still being set means no list has arrived since the outcome became unknown, so
        // another read is started before the refusal is shown.
        if (m_reloadBeforeAdd)
            loadData();
        MessageBoxStyle::information(this, QStringLiteral("失败"), Service::refusalText(reply));
    };
    call.onFailed = [this](const QString &error) {
        if (m_reloadBeforeAdd)
            loadData();
        failed(error);
    };
    // The entry may or may not have been booked. The flag is set before the read starts, so a
    // quick second press cannot send it again; it falls only when a readable list arrives.
    call.onUnknown = [this] {
        m_reloadBeforeAdd = true;
        loadData();
    };
    Service::send(call);
}

// Works on the table's current row. The right click that opens the menu also makes the row under
// the pointer current, so the two agree.
void BonusDialog::onDeleteClicked()
{
    const int row = table->currentRow();
    const QTableWidgetItem *date = row >= 0 ? table->item(row, 0) : nullptr;
    const QString id = date ? date->data(Qt::UserRole).toString() : QString();
    // Covers three cases with one message: no current row, a table showing only the notice, and an
    // entry that came without an id.
    if (row < 0 || m_entries.isEmpty() || id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要删除的记录"));
        return;
    }
    // Settled entries are turned away before the question is asked. The state is that of the last
    // list read.
    const QTableWidgetItem *status = table->item(row, 4);
    if (status && status->text() == QStringLiteral("已结算")) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("已结算的记录不能删除"));
        return;
    }
    if (!MessageBoxStyle::question(
            this, QStringLiteral("确认删除"), QStringLiteral("确定要删除这条奖惩记录吗？"), QString(), 1))
        return;
    Service::Call call;
    call.path = kRemovePath;
    call.body = QJsonObject { { QStringLiteral("_id"), id } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("removeBonusRecord");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onData = [this](const QJsonObject &) {
        loadData();
        MessageBoxStyle::information(this, QStringLiteral("成功"), QStringLiteral("删除成功"));
    };
    call.onRefused = [this](const QJsonObject &reply) {
        MessageBoxStyle::information(this, QStringLiteral("失败"), Service::refusalText(reply));
    };
    call.onFailed = [this](const QString &error) { failed(error); };
    // Reading the list again is enough here. Unlike an add, a repeated delete names the same entry
    // by its id, so further presses need not be held back.
    call.onUnknown = [this] { loadData(); };
    Service::send(call);
}

void BonusDialog::onRefreshClicked()
{
    loadData();
}

// The position is relative to the table's viewport, as itemAt expects, and has to be mapped from
// there to the screen. Below the last row there is no item, so no menu appears.
void BonusDialog::onTableContextMenu(const QPoint &pos)
{
    if (!table->itemAt(pos))
        return;
    tableMenu->popup(table->viewport()->mapToGlobal(pos));
}

void BonusDialog::onPresetItemClicked(QListWidgetItem *item)
{
    if (item)
        pickBonusPreset(item->text(), reasonEdit, bonusCheck, deductCheck);
}

// loadBonusPresets runs only after a saved edit; a cancelled one leaves the shown list untouched.
void BonusDialog::onPresetSettingClicked()
{
    if (editBonusPresetList(this))
        loadBonusPresets();
}
