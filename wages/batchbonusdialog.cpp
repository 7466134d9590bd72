/*
 * Lets the user tick workers, enter one type, amount, remark and date, and send them as a single
 * batch request. The constructor fills the worker table from the given array. The ticks then live
 * only in that table, and the count label and the request are read from it. Pressing add checks
 * the entry, asks for confirmation and sends; the answer comes back later to the callbacks set on
 * the call. The preset list, the keyword rule, the amount reading and the default date are the
 * functions shared with the single-worker dialog. Any outcome without a booked entry leaves the
 * form open as filled in.
 */
#include "batchbonusdialog.h"

#include "base/clock.h"
#include "base/settings.h"
#include "bonusdialog.h"
#include "common/calendarstyle.h"
#include "common/messageboxstyle.h"
#include "common/moneyvalidator.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"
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
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {

const QString kPath = QStringLiteral("/admin/addbonusbatch");
// The single-worker dialog reads and writes the same key, so a tick made in one is the default in
// the other.
const QString kTodayKey = QStringLiteral("BONUS_DEFAULT_TODAY");
const QString kHint = QStringLiteral("提示");

} // namespace

// Returns plain text with line breaks; the caller must escape it before showing it as rich text.
// For 3 workers, "增项", 5000 cents and no remark, the amount reads 50.00 and the details line reads
// "增项".
QString batchBonusQuestion(int count, const QString &typeText, qint64 cents, const QString &remark)
{
    // The count is filled in first, then the four texts in one pass. A remark that itself contains
    // something like "%2" is therefore shown as typed and not replaced. The type text is given
    // twice because it stands in two places.
    return QStringLiteral("确定要为选中的 %1 名员工添加 %2 ？\n\n类型：%3\n金额：%4\n详情：%5")
        .arg(count)
        .arg(typeText, typeText, Money::centsText(cents), remark.isEmpty() ? typeText : remark);
}

// The members are set before setupUi runs, because it fills the table from m_employees and takes
// the default date from m_start. The indicator is created last, so it is stacked above the form's
// widgets.
BatchBonusDialog::BatchBonusDialog(
    const QJsonArray &employees, const QString &startDate, const QString &endDate, QWidget *parent)
    : QDialog(parent)
    , m_employees(employees)
    , m_start(startDate)
    , m_end(endDate)
{
    setupUi();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
}

BatchBonusDialog::~BatchBonusDialog()
{
    // Reply callbacks are bound to this dialog through Call::window.
    if (m_indicator)
        m_indicator->stopAnimation();
    setEnabled(true);
}

// Works in three stages whose order matters: build the widgets, give them their starting values,
// then connect the signals. Starting values set before the connections cannot write settings or
// set off the handlers.
void BatchBonusDialog::setupUi()
{
    setWindowTitle(QStringLiteral("批量奖扣"));
    resize(1334, 756);
    // This replaces the flags rather than adding to them. With the customize hint only the listed
    // title bar buttons are asked for, so there is no help or minimize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowCloseButtonHint);
    auto *root = new QHBoxLayout(this);
    root->setSpacing(12);
    root->setContentsMargins(16, 16, 16, 16);

    // Employees.
    auto *staffBox = new QGroupBox(QStringLiteral("选择员工"), this);
    staffBox->setMinimumWidth(180);
    staffBox->setMaximumWidth(220);
    auto *staffLayout = new QVBoxLayout(staffBox);
    auto *selectRow = new QHBoxLayout;
    selectAllButton = new QPushButton(QStringLiteral("全选/取消"), staffBox);
    selectAllButton->setObjectName(QStringLiteral("SmallBlackButton"));
    selectedLabel = new QLabel(staffBox);
    selectedLabel->setObjectName(QStringLiteral("selectedLabel"));
    selectedLabel->setStyleSheet(QStringLiteral("QLabel { color: #28b8a1; font-weight: bold; }"));
    selectRow->addWidget(selectAllButton);
    selectRow->addStretch();
    staffLayout->addLayout(selectRow);
    // On a line of its own: beside the button the narrow box cut the count.
    staffLayout->addWidget(selectedLabel);
    table = new QTableWidget(0, 2, staffBox);
    table->setObjectName(QStringLiteral("employeeTable"));
    table->setHorizontalHeaderLabels({ QStringLiteral("选择"), QStringLiteral("姓名") });
    // This stops the names from being edited in place. The tick boxes still work, since ticking
    // does not open an editor.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(32);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 40);
    // Checkable items, not a widget per row: the page may list every worker.
    table->setRowCount(m_employees.size());
    // Each employee gets one row in the order of the array, and both cells are always created.
    // Later loops over the rows rely on that and use the items without a null check.
    for (int r = 0; r < m_employees.size(); ++r) {
        const QJsonObject e = m_employees.at(r).toObject();
        auto *check = new QTableWidgetItem;
        // The box can be ticked but not selected, so a click on it changes the tick without moving
        // the row selection.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        // The worker's id travels with the tick item, hidden under the user role. onAddClicked
        // takes it from there and does not go back to m_employees.
        check->setData(Qt::UserRole, e.value(QStringLiteral("_id")).toString());
        check->setTextAlignment(Qt::AlignCenter);
        auto *name = new QTableWidgetItem(e.value(QStringLiteral("name")).toString());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name->setTextAlignment(Qt::AlignCenter);
        table->setItem(r, 0, check);
        table->setItem(r, 1, name);
    }
    staffLayout->addWidget(table, 1);
    root->addWidget(staffBox);

    // Presets.
    auto *presetBox = new QGroupBox(QStringLiteral("备注列表"), this);
    presetBox->setFixedWidth(160);
    auto *presetLayout = new QVBoxLayout(presetBox);
    presetLayout->setContentsMargins(8, 12, 8, 8);
    presetList = new QListWidget(presetBox);
    presetList->setObjectName(QStringLiteral("presetList"));
    presetList->setToolTip(QStringLiteral("点击选择常用项，自动填入备注"));
    presetLayout->addWidget(presetList, 1);
    presetButton = new QPushButton(QStringLiteral("设置"), presetBox);
    presetButton->setObjectName(QStringLiteral("SmallButton"));
    presetLayout->addWidget(presetButton);
    root->addWidget(presetBox);

    // The entry.
    auto *entryBox = new QGroupBox(QStringLiteral("奖惩信息"), this);
    entryBox->setMinimumWidth(350);
    auto *entry = new QVBoxLayout(entryBox);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("类型："), entryBox));
    bonusCheck = new QCheckBox(QStringLiteral("增项（奖励/补贴）"), entryBox);
    bonusCheck->setObjectName(QStringLiteral("bonusCheck"));
    // One type is ticked from the start, but the user can untick it, so onAddClicked still checks
    // that one is chosen.
    bonusCheck->setChecked(true);
    deductCheck = new QCheckBox(QStringLiteral("减项（扣款/罚款）"), entryBox);
    deductCheck->setObjectName(QStringLiteral("deductCheck"));
    typeRow->addWidget(bonusCheck);
    typeRow->addWidget(deductCheck);
    typeRow->addStretch();
    entry->addLayout(typeRow);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(QStringLiteral("金额："), entryBox));
    amountEdit = new QLineEdit(entryBox);
    amountEdit->setObjectName(QStringLiteral("amountEdit"));
    amountEdit->setPlaceholderText(QStringLiteral("请输入金额大小"));
    // Only amounts without a minus are taken; whether money is added or deducted is carried by the
    // type. bonusAmountCents reads with the same limits and sign rule, so change both together.
    MoneyValidator::install(amountEdit, Money::kBonus, MoneyValidator::Sign::Plus);
    amountRow->addWidget(amountEdit, 1);
    entry->addLayout(amountRow);
    auto *reasonRow = new QHBoxLayout;
    reasonRow->addWidget(new QLabel(QStringLiteral("备注："), entryBox));
    reasonEdit = new QLineEdit(entryBox);
    reasonEdit->setObjectName(QStringLiteral("reasonEdit"));
    reasonEdit->setPlaceholderText(QStringLiteral("请输入备注说明"));
    reasonRow->addWidget(reasonEdit, 1);
    entry->addLayout(reasonRow);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("日期："), entryBox));
    dateEdit = new QDateTimeEdit(entryBox);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    CalendarStyle::apply(dateEdit);
    dateEdit->setMinimumWidth(160);
    dateEdit->setStyleSheet(QStringLiteral("QDateTimeEdit { font-size: 10pt; padding: 4px; }"));
    dateRow->addWidget(dateEdit);
    todayCheck = new QCheckBox(QStringLiteral("默认今日"), entryBox);
    todayCheck->setObjectName(QStringLiteral("todayCheck"));
    dateRow->addWidget(todayCheck);
    dateRow->addStretch();
    entry->addLayout(dateRow);
    auto *hint = new QLabel(QStringLiteral("<span style='color:#888;'>（未勾选默认月初00:00）</span>"), entryBox);
    hint->setTextFormat(Qt::RichText);
    entry->addWidget(hint);
    entry->addStretch();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    closeButton = new QPushButton(QStringLiteral("关闭"), entryBox);
    closeButton->setObjectName(QStringLiteral("SmallBlackButton"));
    addButton = new QPushButton(QStringLiteral("批量添加"), entryBox);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #28b8a1; color: white; font-weight: bold; padding: 10px 30px; "
                       "border-radius: 4px; font-size: 11pt; } QPushButton:hover { background-color: #1a7d6d; }"));
    buttonRow->addWidget(closeButton);
    buttonRow->addWidget(addButton);
    entry->addLayout(buttonRow);
    root->addWidget(entryBox, 1);

    // Only a stored "1" counts as ticked; a missing or different value means the start of the
    // period. The box is set before its handler is connected, so opening the dialog does not write
    // the setting.
    const bool today = GetInidate(kTodayKey) == QLatin1String("1");
    todayCheck->setChecked(today);
    dateEdit->setDateTime(bonusDefaultDateTime(today, m_start, Clock::today()));
    fillBonusPresetList(presetList);
    // Needed once by hand: the rows were added before itemChanged was connected, so nothing has
    // filled the label yet.
    updateSelectedLabel();

    // The two boxes exclude each other: ticking one unticks the other. The untick raises
    // toggled(false), which does nothing, so the handlers cannot chase each other. Both boxes may
    // be off together.
    connect(bonusCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            deductCheck->setChecked(false);
    });
    connect(deductCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            bonusCheck->setChecked(false);
    });
    // Ticking stores the choice and sets the date to today at 00:00. Unticking only stores it: the
    // date in the field stays, and the other default appears the next time a dialog opens.
    connect(todayCheck, &QCheckBox::toggled, this, [this](bool on) {
        SetInidate(kTodayKey, on ? QStringLiteral("1") : QStringLiteral("0"));
        if (on)
            dateEdit->setDateTime(QDateTime(Clock::today(), QTime(0, 0)));
    });
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 0)
            updateSelectedLabel();
    });
    connect(selectAllButton, &QPushButton::clicked, this, &BatchBonusDialog::onSelectAllClicked);
    connect(presetList, &QListWidget::itemClicked, this, &BatchBonusDialog::onPresetItemClicked);
    connect(presetButton, &QPushButton::clicked, this, &BatchBonusDialog::onPresetSettingClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton, &QPushButton::clicked, this, &BatchBonusDialog::onAddClicked);
}

// Counts afresh from the table on each call instead of keeping a running number, so it cannot
// drift from the ticks. With 3 of 12 rows ticked it shows "已选：3 / 12 人".
void BatchBonusDialog::updateSelectedLabel()
{
    int ticked = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0)->checkState() == Qt::Checked)
            ++ticked;
    selectedLabel->setText(QStringLiteral("已选：%1 / %2 人").arg(ticked).arg(table->rowCount()));
}

// Ticks everyone unless everyone is ticked already. With 2 of 5 ticked, the first press ticks all
// 5 and the next clears them. In an empty table allTicked stays true, but there is no row to
// change.
void BatchBonusDialog::onSelectAllClicked()
{
    bool allTicked = true;
    for (int r = 0; r < table->rowCount() && allTicked; ++r)
        allTicked = table->item(r, 0)->checkState() == Qt::Checked;
    const Qt::CheckState state = allTicked ? Qt::Unchecked : Qt::Checked;
    {
        // Without the blocker every changed tick would raise itemChanged and recount the whole
        // table; 200 changes would mean 200 counts of 200 rows. The label is therefore refreshed
        // once by hand after the block.
        const QSignalBlocker blocker(table);
        for (int r = 0; r < table->rowCount(); ++r)
            table->item(r, 0)->setCheckState(state);
    }
    table->viewport()->update();
    updateSelectedLabel();
}

// Puts the preset into the remark and ticks the type its wording suggests. The toggled handlers
// then clear the other box.
void BatchBonusDialog::onPresetItemClicked(QListWidgetItem *item)
{
    if (item)
        pickBonusPreset(item->text(), reasonEdit, bonusCheck, deductCheck);
}

// The presets are kept in the settings, so the list is refilled only when the editor was accepted
// and has stored a new one.
void BatchBonusDialog::onPresetSettingClicked()
{
    if (editBonusPresetList(this))
        fillBonusPresetList(presetList);
}

// Checks the type, the amount and the workers in that order, and stops at the first one missing
// with nothing sent. The request goes out only after the question is confirmed, and this method
// returns without waiting for the answer.
void BatchBonusDialog::onAddClicked()
{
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
    // Read as typed, to the cent (the validator lets "12." through; it is 12);
    // the service reads the number sent as its shortest text.
    const qint64 amount = bonusAmountCents(amountText);
    // Zero is refused as well as anything below it. A deduction is also entered as a positive
    // figure.
    if (amount <= 0) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("金额必须大于0"));
        amountEdit->setFocus();
        return;
    }
    // Rows are taken in table order, so the same ticks give the same array. That keeps the body of
    // a repeated batch equal, which the request id depends on.
    QJsonArray picked;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->checkState() != Qt::Checked)
            continue;
        picked.append(QJsonObject { { QStringLiteral("workid"), table->item(r, 0)->data(Qt::UserRole).toString() },
            { QStringLiteral("work"), table->item(r, 1)->text() } });
    }
    if (picked.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请至少选择一个员工"));
        return;
    }
    const bool bonus = bonusCheck->isChecked();
    const QString typeText = bonus ? QStringLiteral("增项") : QStringLiteral("减项");
    const QString remark = reasonEdit->text().trimmed();
    // The text is escaped first and the line breaks are turned into tags afterwards; the other way
    // round the tags would be escaped too and shown as text. A remark such as "<b>" appears
    // literally.
    if (!MessageBoxStyle::question(this, QStringLiteral("确认批量添加"),
            batchBonusQuestion(picked.size(), typeText, amount, remark)
                .toHtmlEscaped()
                .replace(QLatin1Char('\n'), QStringLiteral("<br>")),
            QString(), 1))
        return;

    const UserStore &user = UserStore::current();
    // The remark is sent as entered, even when empty; the type text that replaces an empty one in
    // the question is for display only. The date is sent to the minute.
    const QJsonObject body { { QStringLiteral("belong_id"), user.belongId() }, { QStringLiteral("employees"), picked },
        { QStringLiteral("type"), bonus ? QStringLiteral("bonus") : QStringLiteral("deduct") },
        { QStringLiteral("amount"), Money::centsNumber(amount) }, { QStringLiteral("reason"), remark },
        { QStringLiteral("date"), dateEdit->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) },
        { QStringLiteral("operatorId"), user.userId() }, { QStringLiteral("operatorName"), user.name } };
    Service::Call call;
    call.path = kPath;
    call.body = body;
    // The same batch confirmed again after a time-out is booked once.
    call.headers.append({ QStringLiteral("X-Request-Id"), m_resend.idFor(body) });
    call.window = this;
    call.indicator = m_indicator;
    call.control = addButton;
    call.logName = QStringLiteral("addBonusBatch");
    // The toast texts are emptied because onFailed below reports the failure in a message box.
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onData = [this](const QJsonObject &reply) {
        // The batch has been answered, so its id is given up. Adding the same figures again later
        // is then a new batch and not a repeat of this one.
        m_resend.forget();
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        const qint64 success = JsonValue::whole(data.value(QStringLiteral("successCount")));
        const qint64 fail = JsonValue::whole(data.value(QStringLiteral("failCount")));
        MessageBoxStyle::information(this, QStringLiteral("完成"),
            QStringLiteral("批量添加完成\n\n成功：%1 人\n失败：%2 人").arg(success).arg(fail));
        // A reply may report that nobody was booked. With 0 booked and 5 failed the dialog stays
        // open with its entries; with 3 booked and 2 failed it closes as accepted.
        if (success > 0)
            accept();
    };
    // A refusal is a definite answer too, so the id is dropped. The form stays open for a
    // corrected attempt.
    call.onRefused = [this](const QJsonObject &reply) {
        m_resend.forget();
        MessageBoxStyle::information(this, QStringLiteral("失败"), Service::refusalText(reply));
    };
    // The id is deliberately not forgotten here: pressing add again with an unchanged form sends
    // the same id. The error text goes only to the log.
    call.onFailed = [this](const QString &error) {
        qCWarning(lcWages).noquote() << "Batch add failed:" << error;
        MessageBoxStyle::information(this, QStringLiteral("错误"), QStringLiteral("网络请求失败"));
    };
    call.onUnknown = [this] { emit outcomeUnknown(); };
    Service::send(call);
}
