/*
 * Shows the staff in a table where an administrator can filter, approve, refuse, edit, remove and
 * export them. loadList asks the service for the whole list or for the members waiting for
 * approval, and onSuccess fills the table from the reply. From then on the table is the working
 * copy: row actions take the member id kept in the name cell, while search and export read the
 * cell texts without a request. Status changes and removals patch their row when the reply comes,
 * and an unknown outcome reads the list again. m_showingRows tells real members from the single
 * "no data" row.
 */
#include "userform.h"

#include "base/clock.h"
#include "newfakeuser.h"
#include "usertrashdialog.h"

#include "base/settings.h"
#include "common/csvexport.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowopener.h"
#include "records/staffrecord.h"
#include "usereditform.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSaveFile>
#include <QStringListModel>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStaff, "tess.staff")

namespace {

const QString kListPath = QStringLiteral("/admin/getuserlist");
const QString kSearchPath = QStringLiteral("/admin/searchUser");
const QString kUpdatePath = QStringLiteral("/miniapps/updateuser");
const QString kRemovePath = QStringLiteral("/miniapps/removeuser");
// Settings keys: the first keeps the past search words for the completer, the second the folder of
// the last export.
const QString kHistoryKey = QStringLiteral("COMPLETER/SEARCHUSER");
const QString kDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
const QString kHint = QStringLiteral("温馨提示");
const QString kPlaceholder = QStringLiteral("------暂无数据------");
// Room for three lines; the whole text of a cell is in its tool tip.
constexpr int kRowHeight = 60;

// Column indexes of the table. The order must match headers(), which also names the columns of the
// exported file, and kColumns must equal the number of entries, since search and export walk the
// columns from 0 to kColumns - 1.
enum Column { ColNumber, ColName, ColWx, ColPhone, ColPlace, ColPrice, ColCategory, ColExtra, ColStatus, ColTag };

QStringList headers()
{
    return { QStringLiteral("序号"), QStringLiteral("名字"), QStringLiteral("微信"), QStringLiteral("电话"),
        QStringLiteral("位置"), QStringLiteral("优先单价"), QStringLiteral("权限分类"), QStringLiteral("额外权限"),
        QStringLiteral("权限状态"), QStringLiteral("备注") };
}

QStringList readHistory()
{
    return GetInidateVariant(kHistoryKey).toStringList();
}

// Makes a cell that can be selected but not edited. Leaving out ItemIsUserCheckable too means that
// a cell meant to carry a tick must add that flag itself, as fillRow does for the number column.
QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

// Applies just the parts of the style that are set: an empty colour or a weight of 0 leaves the
// item's present look. On an item that is styled a second time, as in changeStatus, whatever the
// new style leaves unset therefore stays from the earlier one.
void applyStaffCellStyle(QTableWidgetItem *item, const StaffCellStyle &style)
{
    if (!style.foreground.isEmpty())
        item->setForeground(QBrush(QColor(style.foreground)));
    if (!style.background.isEmpty())
        item->setBackground(QBrush(QColor(style.background)));
    if (style.weight > 0) {
        QFont f = item->font();
        f.setWeight(style.weight);
        item->setFont(f);
    }
}

// The page is created on the first call, without a parent, and the same pointer is returned
// afterwards. Whoever embeds it shares this one object and must not delete it, because the static
// pointer would then dangle.
userForm *userForm::instance()
{
    static userForm *page = new userForm;
    return page;
}

userForm::userForm(QWidget *parent)
    : QWidget(parent)
{
    buildForm();
    buildTable();
    // The first load waits for the event loop, so the constructor returns before a request goes
    // out. With this as the context object, the timer does not fire into a page that has been
    // destroyed in the meantime.
    QTimer::singleShot(100, this, &userForm::on_pushButton_All_clicked);
}

userForm::~userForm()
{
    // The list requests are dropped before ui goes away, because their reply handler writes to the
    // table and the labels through ui.
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
    // Frees the struct that holds the pointers. The widgets have Qt parents and are deleted later
    // by the QWidget destructor.
    delete ui;
}

// Creates the widgets, their connections, the completer and the row menu. It must run before
// buildTable, which configures the table created here.
void userForm::buildForm()
{
    ui = new Form;
    resize(1280, 720);
    setWindowTitle(QStringLiteral("我的员工"));

    auto *pageLayout = new QVBoxLayout(this);
    ui->groupBox = new QGroupBox(this);
    ui->groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *groupLayout = new QVBoxLayout(ui->groupBox);

    auto *searchRow = new QHBoxLayout;
    ui->lineEdit_Search = new QLineEdit(ui->groupBox);
    ui->lineEdit_Search->setObjectName(QStringLiteral("lineEdit_Search"));
    ui->lineEdit_Search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui->lineEdit_Search->setClearButtonEnabled(true);
    ui->lineEdit_Search->setPlaceholderText(
        QStringLiteral("输入员工姓名、微信、电话、位置、员工权限、备注等关键词搜索员工，支持模糊搜索"));
    ui->pushButton_Search = new QPushButton(QStringLiteral("筛选员工"), ui->groupBox);
    ui->pushButton_Search->setObjectName(QStringLiteral("pushButton_Search"));
    searchRow->addWidget(ui->lineEdit_Search);
    searchRow->addWidget(ui->pushButton_Search);
    groupLayout->addLayout(searchRow);

    auto *buttonRow = new QHBoxLayout;
    // Takes the field by reference, so one call both creates the button and stores it in ui. The
    // order of these calls does not affect the screen; the two loops below decide the positions.
    auto button = [this](QPushButton *&field, const char *name, const char *text) {
        field = new QPushButton(QString::fromUtf8(text), ui->groupBox);
        field->setObjectName(QLatin1String(name));
    };
    button(ui->pushButton_Wage, "pushButton_Wage", "导出登记|数据导出");
    button(ui->pushButton_addUser, "pushButton_addUser", "添加员工");
    button(ui->pushButton_addFakeUser, "pushButton_addFakeUser", "添加虚拟员工");
    button(ui->pushButton_All, "pushButton_All", "全部员工");
    button(ui->waitingButton, "waitingButton", "等待审核");
    button(ui->pushButton_fakeUser, "pushButton_fakeUser", "虚拟员工");
    button(ui->pushButton_saveFile, "pushButton_saveFile", "导出员工");
    button(ui->pushButton_trash, "pushButton_trash", "员工回收站");
    button(ui->pushButton_refresh, "pushButton_refresh", "刷新列表");
    for (QPushButton *b : { ui->pushButton_Wage, ui->pushButton_addUser, ui->pushButton_addFakeUser, ui->pushButton_All,
             ui->waitingButton, ui->pushButton_fakeUser })
        buttonRow->addWidget(b);
    buttonRow->addStretch();
    for (QPushButton *b : { ui->pushButton_saveFile, ui->pushButton_trash, ui->pushButton_refresh })
        buttonRow->addWidget(b);
    groupLayout->addLayout(buttonRow);
    pageLayout->addWidget(ui->groupBox);

    ui->tableWidget = new QTableWidget(this);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    pageLayout->addWidget(ui->tableWidget, 1);

    auto *bottomRow = new QHBoxLayout;
    ui->label_msg = new QLabel(QStringLiteral("正在加载"), this);
    ui->label_msg->setObjectName(QStringLiteral("label_msg"));
    bottomRow->addWidget(ui->label_msg);
    bottomRow->addStretch();
    ui->selectButton = new QPushButton(QStringLiteral("全选/取消"), this);
    ui->selectButton->setObjectName(QStringLiteral("selectButton"));
    ui->refuseButton = new QPushButton(QStringLiteral("拒绝权限"), this);
    ui->refuseButton->setObjectName(QStringLiteral("refuseButton"));
    ui->agreeButton = new QPushButton(QStringLiteral("同意权限"), this);
    ui->agreeButton->setObjectName(QStringLiteral("agreeButton"));
    bottomRow->addWidget(ui->selectButton);
    bottomRow->addWidget(ui->refuseButton);
    bottomRow->addWidget(ui->agreeButton);
    pageLayout->addLayout(bottomRow);

    // Connected explicitly: the style sheet's object names below replace the
    // form's names.
    connect(ui->pushButton_Search, &QPushButton::clicked, this, &userForm::on_pushButton_Search_clicked);
    connect(ui->lineEdit_Search, &QLineEdit::returnPressed, this, &userForm::on_LineEditReturnPressed);
    connect(ui->pushButton_addUser, &QPushButton::clicked, this, &userForm::on_pushButton_addUser_clicked);
    connect(ui->pushButton_All, &QPushButton::clicked, this, &userForm::on_pushButton_All_clicked);
    connect(ui->waitingButton, &QPushButton::clicked, this, &userForm::on_waitingButton_clicked);
    connect(ui->pushButton_fakeUser, &QPushButton::clicked, this, &userForm::on_pushButton_fakeUser_clicked);
    connect(ui->pushButton_saveFile, &QPushButton::clicked, this, &userForm::on_pushButton_saveFile_clicked);
    connect(ui->pushButton_refresh, &QPushButton::clicked, this, &userForm::on_pushButton_refresh_clicked);
    connect(ui->selectButton, &QPushButton::clicked, this, &userForm::on_selectButton_clicked);
    connect(ui->refuseButton, &QPushButton::clicked, this, &userForm::on_refuseButton_clicked);
    connect(ui->agreeButton, &QPushButton::clicked, this, &userForm::on_agreeButton_clicked);
    // An empty search shows every row again.
    connect(ui->lineEdit_Search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Reacts to the text becoming empty and to nothing else: typing does not filter until a
        // search is started. Clearing a box that is already empty emits no signal, so no rows are
        // touched then.
        if (!text.isEmpty())
            return;
        for (int r = 0; r < ui->tableWidget->rowCount(); ++r)
            ui->tableWidget->setRowHidden(r, false);
    });

    connect(ui->pushButton_Wage, &QPushButton::clicked, this, &userForm::on_pushButton_Wage_clicked);
    connect(ui->pushButton_addFakeUser, &QPushButton::clicked, this, &userForm::on_pushButton_addFakeUser_clicked);
    connect(ui->pushButton_trash, &QPushButton::clicked, this, &userForm::on_pushButton_trash_clicked);

    // From here on several widgets share one object name, which the style sheet uses like a class.
    // Code that looks up one of these widgets by the name it was created with will no longer find
    // it; use the ui fields instead.
    ui->lineEdit_Search->setObjectName(QStringLiteral("search"));
    for (QPushButton *b :
        { ui->pushButton_Wage, ui->pushButton_addUser, ui->pushButton_saveFile, ui->pushButton_refresh })
        b->setObjectName(QStringLiteral("SmallButton"));
    for (QPushButton *b :
        { ui->pushButton_All, ui->waitingButton, ui->pushButton_addFakeUser, ui->pushButton_fakeUser })
        b->setObjectName(QStringLiteral("SmallBlackButton"));
    ui->pushButton_trash->setObjectName(QStringLiteral("TrashButton"));
    ui->refuseButton->setObjectName(QStringLiteral("BlackButton"));

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);

    m_completer = new QCompleter(ui->lineEdit_Search);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->popup()->setObjectName(QStringLiteral("completerPopup"));
    // The model is parented to the completer on purpose: QCompleter deletes its old model on
    // setModel only when it is the parent, and rememberSearch relies on that.
    m_completer->setModel(new QStringListModel(readHistory(), m_completer));
    ui->lineEdit_Search->setCompleter(m_completer);

    // The menu entries carry no row. Each handler that needs one reads the table's current row
    // when it runs.
    tableMenu.addAction(QStringLiteral("编辑"), this, &userForm::tableEditRow);
    tableMenu.addAction(QStringLiteral("同意权限"), this, &userForm::tableAgreeRow);
    tableMenu.addAction(QStringLiteral("拒绝使用"), this, &userForm::tableRefuseRow);
    tableMenu.addAction(QStringLiteral("删除员工"), this, &userForm::tableDeleteRow);
    tableMenu.addAction(QStringLiteral("全选/取消"), this, &userForm::tableSelectAll);
    tableMenu.addAction(QStringLiteral("取消"), this, &userForm::tableCancelRow);
}

void userForm::buildTable()
{
    QTableWidget *table = ui->tableWidget;
    table->setColumnCount(kColumns);
    table->setHorizontalHeaderLabels(headers());
    table->verticalHeader()->setVisible(false);
    QHeaderView *header = table->horizontalHeader();
    QFont headerFont = header->font();
    headerFont.setWeight(75);
    header->setFont(headerFont);
    header->setHighlightSections(false);
    header->setDefaultSectionSize(140);
    // The call without an index sets the mode of all columns, so it has to come before the
    // exception for the number column; in the reverse order the exception would be overwritten.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(ColNumber, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->setAlternatingRowColors(true);
    // One row height for every row: a fill stays one layout pass however
    // many members come.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QTableWidget::customContextMenuRequested, this, &userForm::tableContextMenuRequested);
    connect(table, &QTableWidget::doubleClicked, this, [this] { tableEditRow(); });
    // Mouse and tool tip events of a scroll area arrive at its viewport, so the filter has to sit
    // there rather than on the table itself.
    table->viewport()->installEventFilter(this);
}

// The id travels with the name cell under Qt::UserRole, so it moves along when rows are removed
// above it. A row of -1, or the placeholder row, which has no name cell, gives an empty string;
// callers use that as their test for "no member".
QString userForm::memberId(int row) const
{
    const QTableWidgetItem *item = ui->tableWidget->item(row, ColName);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Finds the row a member occupies now, or -1 when the list no longer shows it. An empty id is
// rejected first, as it would otherwise match the first row whose member came without an id.
int userForm::rowOfMember(const QString &id) const
{
    if (id.isEmpty() || !m_showingRows)
        return -1;
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r)
        if (memberId(r) == id)
            return r;
    return -1;
}

void userForm::setBusy(bool busy)
{
    // A hold like a request's: the main window comes back only when no
    // request of another window holds it any more.
    if (!busy)
        m_busyHold.release();
    else if (!m_busyHold.isActive())
        m_busyHold.start(this, m_indicator);
}

// Clearing the search box first also brings back rows that a filter had hidden. This slot doubles
// as the reload after the dialogs, so returning from one of them leaves the waiting list and shows
// the full staff.
void userForm::on_pushButton_All_clicked()
{
    ui->lineEdit_Search->clear();
    loadList(false);
}

void userForm::on_pushButton_refresh_clicked()
{
    on_pushButton_All_clicked();
}

void userForm::on_waitingButton_clicked()
{
    loadList(true);
}

void userForm::loadList(bool waitingOnly)
{
    // Remembered so that a reload after an unknown outcome asks for the same kind of list the
    // administrator chose last.
    m_listWaitingOnly = waitingOnly;
    Service::Call call;
    call.path = waitingOnly ? kSearchPath : kListPath;
    if (waitingOnly)
        call.body.insert(QStringLiteral("keyword"), StaffTexts::waiting);
    call.body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    // The list is requested in one piece: at most 10000 members from the start, with no further
    // pages requested.
    call.body.insert(QStringLiteral("limit"), 10000);
    call.body.insert(QStringLiteral("offset"), 0);
    call.window = this;
    call.indicator = m_indicator;
    // The full list and the waiting list share one series, so when the administrator switches
    // quickly, a late reply to the earlier request does not replace the newer list.
    call.series = &m_loads;
    call.logName = waitingOnly ? QStringLiteral("searchUser") : QStringLiteral("getUserList");
    call.onData = [this](const QJsonObject &reply) { onSuccess(reply); };
    Service::send(call);
}

// Replaces the table's content with the members of the reply. The steps depend on each other:
// spans and cells of the old content go first, then the row count is set, then the rows are filled
// or the placeholder is shown.
void userForm::onSuccess(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // A reply without a data array ends here, before anything is cleared, so the rows shown so far
    // stay usable.
    if (!data.isArray()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    const QJsonArray rows = data.toArray();
    QTableWidget *table = ui->tableWidget;
    // Painting is held back until the table is complete; each path from here must reach the
    // matching setUpdatesEnabled(true), or the table stays frozen on screen.
    table->setUpdatesEnabled(false);
    // The placeholder spans the whole first row, and clearContents does not remove spans. Without
    // this call the first member after an empty list would show one wide cell.
    table->clearSpans();
    table->clearContents();
    table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        // Being hidden belongs to the row and not to its cells, so a row that is reused would stay
        // hidden from an earlier search.
        table->setRowHidden(r, false);
        fillRow(r, r + 1, StaffRecord::fromJson(rows.at(r).toObject()));
    }
    // Set before the table is enabled and before any later action runs, because the row count
    // alone cannot tell: an empty list also has one row, the placeholder.
    m_showingRows = !rows.isEmpty();
    if (rows.isEmpty())
        showPlaceholder();
    table->setEnabled(m_showingRows);
    table->setUpdatesEnabled(true);

    // The reply's own type decides whether this was a waiting list. The visibility test keeps a
    // message box from popping up for a page that is not on screen.
    if (reply.value(QStringLiteral("type")).toString() == StaffTexts::waiting && rows.isEmpty() && isVisible())
        MessageBoxStyle::information(this, kHint, QStringLiteral("当前无等待审核的员工及相关员工数据"));

    ui->label_msg->setText(QStringLiteral("共查询到%1条结果，更新时间：").arg(rows.size())
        + Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));

    // The guide is scheduled once per page, after the first usable reply, so it points at a table
    // that already has its content. Later reloads skip it.
    if (!m_guideScheduled) {
        m_guideScheduled = true;
        QTimer::singleShot(100, this, &userForm::showStepGuide);
    }
}

// Writes one member into an existing row, replacing any cells there. number is the one-based
// position shown, so row 0 gets "1". The tick always starts cleared, which means a reload drops
// earlier ticks.
void userForm::fillRow(int row, int number, const StaffRecord &record)
{
    QTableWidget *table = ui->tableWidget;
    auto *numberItem = textItem(QString::number(number));
    numberItem->setFlags(numberItem->flags() | Qt::ItemIsUserCheckable);
    numberItem->setCheckState(Qt::Unchecked);
    table->setItem(row, ColNumber, numberItem);
    auto *nameItem = textItem(record.name);
    // This is the one place where the id enters the table; memberId and, through it, the actions
    // on a member depend on it.
    nameItem->setData(Qt::UserRole, record._id);
    table->setItem(row, ColName, nameItem);
    table->setItem(row, ColWx, textItem(record.wxname));
    table->setItem(row, ColPhone, textItem(record.wxphone));
    table->setItem(row, ColPlace, textItem(record.wxaddress));

    auto *price = textItem(record.pricepriority);
    applyStaffCellStyle(price, staffPriceStyle(price->text()));
    table->setItem(row, ColPrice, price);
    // One category per line: two categories "A" and "B" give "A\nB". The export later turns these
    // line breaks into blanks.
    auto *category = textItem(record.permissions.join(QLatin1Char('\n')));
    applyStaffCellStyle(category, staffCategoryStyle(category->text()));
    table->setItem(row, ColCategory, category);
    auto *extra = textItem(staffExtraText(record));
    applyStaffCellStyle(extra, staffExtraStyle(record));
    table->setItem(row, ColExtra, extra);
    auto *status = textItem(record.status);
    applyStaffCellStyle(status, staffStatusStyle(status->text()));
    table->setItem(row, ColStatus, status);
    table->setItem(row, ColTag, textItem(record.tag1));
}

// Shows the "no data" text across the full width. Just cell 0,0 is set, so memberId(0) is empty
// and edit, approve, refuse and remove do nothing on this row.
void userForm::showPlaceholder()
{
    QTableWidget *table = ui->tableWidget;
    table->setRowCount(1);
    table->setSpan(0, 0, 1, kColumns);
    auto *item = textItem(kPlaceholder);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(QFont(QStringLiteral("Arial"), 12));
    table->setItem(0, 0, item);
}

// Filters the loaded rows locally by hiding those without a match; no request is sent. A row
// matches when any of its cells contains the text, case included, and the number column counts
// too: "12" keeps row 12, row 112 and a phone number with 12 in it.
void userForm::on_pushButton_Search_clicked()
{
    const QString text = ui->lineEdit_Search->text();
    setBusy(true);
    if (text.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请输入至少1个字符"));
        // The hold must be released on both ways out, or the window would stay busy.
        setBusy(false);
        return;
    }
    QTableWidget *table = ui->tableWidget;
    int visible = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        bool match = false;
        for (int c = 0; c < kColumns && !match; ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            match = item && item->text().contains(text, Qt::CaseSensitive);
        }
        table->setRowHidden(r, !match);
        visible += match ? 1 : 0;
    }
    if (visible == 0)
        MessageBoxStyle::information(this, kHint, QStringLiteral("没有筛选到相关用户"));
    setBusy(false);
    // The word is remembered even when nothing matched.
    rememberSearch(text);
}

// Adds a word to the stored history and to the completer. Single characters are skipped, and so is
// a word that differs from a stored one just in case: after "anna", "Anna" is not added.
void userForm::rememberSearch(const QString &text)
{
    if (text.size() < 2)
        return;
    QStringList history = readHistory();
    if (history.contains(text, Qt::CaseInsensitive))
        return;
    history.append(text);
    SetInidate(kHistoryKey, QVariant(history));
    // setModel deletes the previous model, which the completer owns.
    m_completer->setModel(new QStringListModel(history, m_completer));
}

void userForm::on_LineEditReturnPressed()
{
    on_pushButton_Search_clicked();
}

// Uses the ordinary text filter, so it works on the rows loaded now and finds members in whose
// cells this text appears. The word also enters the search history like a typed one.
void userForm::on_pushButton_fakeUser_clicked()
{
    ui->lineEdit_Search->clear();
    ui->lineEdit_Search->setText(QStringLiteral("虚拟用户"));
    on_pushButton_Search_clicked();
}

void userForm::on_selectButton_clicked()
{
    if (!ui->tableWidget->isEnabled())
        return;
    setBusy(true);
    tableSelectAll();
    setBusy(false);
}

// Ticks every row unless all are ticked already, in which case it clears them. With 3 rows and 2
// ticks the first call gives 3 ticks and the next gives none. Rows hidden by a filter are ticked
// as well; changeTicked leaves those out when it acts.
void userForm::tableSelectAll()
{
    if (!m_showingRows)
        return;
    QTableWidget *table = ui->tableWidget;
    bool allTicked = true;
    for (int r = 0; r < table->rowCount() && allTicked; ++r)
        allTicked = table->item(r, ColNumber) && table->item(r, ColNumber)->checkState() == Qt::Checked;
    table->setUpdatesEnabled(false);
    for (int r = 0; r < table->rowCount(); ++r)
        if (QTableWidgetItem *item = table->item(r, ColNumber))
            item->setCheckState(allTicked ? Qt::Unchecked : Qt::Checked);
    table->setUpdatesEnabled(true);
}

void userForm::tableContextMenuRequested(const QPoint &pos)
{
    // rowAt gives -1 below the last row, where there is no member for the menu to act on. The
    // position is relative to the viewport, which is why the viewport also maps it to the screen.
    if (ui->tableWidget->rowAt(pos.y()) < 0)
        return;
    tableMenu.popup(ui->tableWidget->viewport()->mapToGlobal(pos));
}

// Opens the editor for the current row, from the menu or a double click, and waits for it to
// close. The list is read again whether or not anything was saved, as the dialog's result is not
// looked at.
void userForm::tableEditRow()
{
    const int row = ui->tableWidget->currentRow();
    const QString id = memberId(row);
    if (row < 0 || id.isEmpty())
        return;
    {
        // The inner scope destroys the editor before the list is requested again.
        userEditForm editor(id);
        editor.exec();
    }
    on_pushButton_All_clicked();
}

void userForm::tableCancelRow() { }

// Adds nobody itself: it explains how to invite a member by phone. The new member turns up in the
// waiting list after applying, so no reload follows here.
void userForm::on_pushButton_addUser_clicked()
{
    // A rich text of the program's own, so the box is built here rather
    // than through information(), which shows plain text.
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("添加员工"));
    box.setTextFormat(Qt::RichText);
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral(
        "<h3>如何添加员工</h3><p>请通过<strong>手机微信</strong>打开「Tessaloom」小程序完成邀请。</p>"
        "<p><b>操作步骤：</b></p><ol><li>打开微信，进入「Tessaloom」小程序</li><li>点击底部「工作台」</li>"
        "<li>选择「邀请员工」</li><li>点击「发送给员工」，将邀请海报或链接发送给员工</li>"
        "<li>员工使用微信扫码，按页面提示完成加入工厂</li></ol>"
        "<p>员工提交加入申请后，将出现在本页「<b>等待审核</b>」列表中，请在此审核并分配权限。</p>"
        "<p style=\"color:#888;\">提示：如需添加无需扫码的虚拟账号，请使用「添加虚拟员工」功能。</p>"));
    MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    MessageBoxStyle::execBox(&box);
}

// Sends the new status for one member and returns at once. The cell changes when the service has
// confirmed, so until then the table shows the old status. The handler captures id, status and
// toast by value because it runs after the caller has returned.
void userForm::changeStatus(const QString &id, const QString &status, const QString &toast)
{
    Service::Call call;
    call.path = kUpdatePath;
    call.body = QJsonObject { { QStringLiteral("_id"), id }, { QStringLiteral("status"), status } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("updateUserStatus");
    // The reply finds its row by the member, wherever the row is by now.
    call.onData = [this, id, status, toast](const QJsonObject &) {
        const int row = rowOfMember(id);
        // The member may be gone from the table if another list was loaded while the request ran;
        // the change still counts, so the toast appears either way.
        if (row >= 0) {
            QTableWidgetItem *item = ui->tableWidget->item(row, ColStatus);
            if (!item) {
                item = textItem(QString());
                ui->tableWidget->setItem(row, ColStatus, item);
            }
            item->setText(status);
            applyStaffCellStyle(item, staffStatusStyle(status));
        }
        showToast(this, toast, 500);
    };
    // Without a clear answer the table cannot know which status holds now, so the list is read
    // again instead of guessing.
    call.onUnknown = [this] { loadList(m_listWaitingOnly); };
    Service::send(call);
}

// Acts on the ticked rows first, with a separate request for each member. If none was sent it
// falls back to the current row, provided something is selected, and otherwise asks the
// administrator to choose. With rows 0, 1 and 2 ticked and row 1 hidden, requests go out for row 2
// and then row 0.
void userForm::changeTicked(const QString &status, const QString &toast)
{
    QTableWidget *table = ui->tableWidget;
    int sent = 0;
    if (m_showingRows) {
        // Last row first. Rows the filter hides are not acted on: the
        // administrator cannot see what they would change.
        for (int r = table->rowCount() - 1; r >= 0; --r) {
            const QTableWidgetItem *tick = table->item(r, ColNumber);
            if (!tick || tick->checkState() != Qt::Checked || table->isRowHidden(r))
                continue;
            const QString id = memberId(r);
            if (id.isEmpty())
                continue;
            changeStatus(id, status, toast);
            ++sent;
        }
    }
    // Ticks take precedence: once a request has gone out, the selected row is ignored.
    if (sent > 0)
        return;
    if (!table->selectedItems().isEmpty()) {
        // Any status other than approved is treated as a refusal here, so a third status would
        // need its own branch, both here and in the message below.
        if (status == StaffTexts::approved)
            tableAgreeRow();
        else
            tableRefuseRow();
        return;
    }
    MessageBoxStyle::information(this, kHint,
        status == StaffTexts::approved ? QStringLiteral("请先选择要同意的员工，再点击同意权限")
                                       : QStringLiteral("请先选择要拒绝的员工，再点击拒绝权限"));
}

void userForm::on_agreeButton_clicked()
{
    changeTicked(StaffTexts::approved, QStringLiteral("同意选中"));
}

void userForm::on_refuseButton_clicked()
{
    changeTicked(StaffTexts::refused, QStringLiteral("拒绝选中"));
}

// With no current row the id is empty and nothing is sent.
void userForm::tableAgreeRow()
{
    const QString id = memberId(ui->tableWidget->currentRow());
    if (!id.isEmpty())
        changeStatus(id, StaffTexts::approved, QStringLiteral("同意权限"));
}

void userForm::tableRefuseRow()
{
    const QString id = memberId(ui->tableWidget->currentRow());
    if (!id.isEmpty())
        changeStatus(id, StaffTexts::refused, QStringLiteral("拒绝权限"));
}

// Asks twice and stops at the first refusal. The removal itself is in tableDeleteRowTmp, which
// asks nothing, so it must be reached through these questions.
void userForm::tableDeleteRow()
{
    if (!MessageBoxStyle::question(this, QStringLiteral("移除员工"),
            QStringLiteral("<h3>确定要将该员工移入回收站吗？</h3>"),
            QStringLiteral(
                "移入回收站后，如果需再次加入，可在「员工回收站」中恢复。不要再次加入工厂，否则将以新用户身份关联，"
                "原绑定数据不再关联。<br/><br/>移除不会删除该员工的登记和数据。"),
            2))
        return;
    if (!MessageBoxStyle::question(this, QStringLiteral("再次确认"), QStringLiteral("<h3>请再次确认移入回收站</h3>"),
            QStringLiteral(
                "建议先将权限设为「拒绝使用」，便于后期管理。如确定移除，请确认工钱已结清。恢复请前往员工回收站。"),
            2))
        return;
    tableDeleteRowTmp();
}

void userForm::tableDeleteRowTmp()
{
    const QString id = memberId(ui->tableWidget->currentRow());
    if (id.isEmpty())
        return;
    Service::Call call;
    call.path = kRemovePath;
    call.body = QJsonObject { { QStringLiteral("_id"), id } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("removeUser");
    // The row is looked up again by member, as rows may have moved since the request. Removing it
    // does not renumber the others: taking 2 out of 1, 2, 3 leaves 1 and 3 until the next load.
    call.onData = [this, id](const QJsonObject &) {
        const int row = rowOfMember(id);
        if (row >= 0)
            ui->tableWidget->removeRow(row);
        showToast(this, QStringLiteral("已经删除"), 500);
    };
    call.onUnknown = [this] { loadList(m_listWaitingOnly); };
    Service::send(call);
}

void userForm::on_pushButton_saveFile_clicked()
{
    const QString dir = GetInidate(kDirKey);
    const QString path = UiSeam::getSaveFileName(
        this, QStringLiteral("保存文件"), dir + QStringLiteral("/员工导出.csv"), QStringLiteral("CSV文件(*.csv)"));
    // Keeps the folder part for the next export: "D:/out/staff.csv" stores "D:/out". A cancelled
    // dialog gives an empty path, so lastIndexOf returns -1 and the stored folder stays. The
    // folder is kept even if writing fails later.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        SetInidate(kDirKey, path.left(slash));
    if (path.isEmpty())
        return;

    // The rows shown, as shown; line breaks of a cell become blanks in the
    // file only. The "no data" row is no member and is not written.
    QTableWidget *table = ui->tableWidget;
    QList<QStringList> rows;
    if (m_showingRows) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->isRowHidden(r))
                continue;
            QStringList fields;
            for (int c = 0; c < kColumns; ++c) {
                const QTableWidgetItem *item = table->item(r, c);
                QString text = item ? item->text() : QString();
                // The pair has to be replaced before the single characters; otherwise one Windows
                // line break would become two blanks.
                text.replace(QLatin1String("\r\n"), QLatin1String(" "));
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                text.replace(QLatin1Char('\r'), QLatin1Char(' '));
                fields << text;
            }
            rows << fields;
        }
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file of that name as it was. The one condition covers opening, writing
    // and committing, hence the single message for all three.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csvDocument(headers(), rows)) < 0 || !file.commit()) {
        MessageBoxStyle::information(this, QStringLiteral("警告"), QStringLiteral("文件打开失败！"));
        return;
    }
    showToast(this, QStringLiteral("导出成功"), 500);
}

void userForm::showStepGuide()
{
    // Prevents a second guide while one is still held in m_guide.
    if (m_guide)
        return;
    StepGuideWidget::Step step;
    step.title = QStringLiteral("右键操作员工");
    step.text = QStringLiteral(
        "在列表中选中一名员工，右键点击可打开菜单，进行编辑员工、修改权限、同意权限、拒绝使用、删除员工等操作。");
    step.target = ui->tableWidget;
    step.placeBelow = false;
    m_guide = StepGuideWidget::showGuide(this, QStringLiteral("userForm/stepGuide"), { step }, this);
}

// Shows a cell's whole text as its tool tip, since the fixed row height can cut off longer texts.
// An empty cell or a blank area hides any tip still showing. The event is consumed in both cases,
// so the view's own tool tip handling does not run; other events pass through.
bool userForm::eventFilter(QObject *watched, QEvent *event)
{
    QTableWidget *table = ui ? ui->tableWidget : nullptr;
    if (table && watched == table->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const QTableWidgetItem *item = table->itemAt(help->pos()); item && !item->text().isEmpty())
            QToolTip::showText(help->globalPos(), item->text(), table);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The one all-staff export window; the page does not wait for it.
void userForm::on_pushButton_Wage_clicked()
{
    WindowOpener::instance()->openAllStaffExport();
}

// A virtual member; whatever the outcome, the list is read again.
void userForm::on_pushButton_addFakeUser_clicked()
{
    newFakeUser dialog;
    // When the dialog cannot tell whether the member was created, the list is already read again
    // while it is still open. The reload after exec joins the same request series, so the two do
    // not compete.
    connect(&dialog, &newFakeUser::outcomeUnknown, this, &userForm::on_pushButton_All_clicked);
    dialog.exec();
    on_pushButton_All_clicked();
}

// The staff recycle bin; whatever happened there, the list is read again.
void userForm::on_pushButton_trash_clicked()
{
    UserTrashDialog dialog(this);
    dialog.exec();
    on_pushButton_All_clicked();
}
