/*
 * Shows the account's orders in one table, either a page of the list narrowed by a filter tab or
 * the result of a search, and lets the user remove, import and export orders. Page and search
 * requests both leave through sendOrderRequest, and their replies come back through onSuccess to
 * applyReply. The shown state (listMode, currentPage, lastPage, m_listCount) is taken from an
 * accepted reply, so a failed request leaves the table and its footer as they were. Paging,
 * numbering and reloading then follow that state, while filterMode and the search inputs decide
 * what is asked next. buildForm has to run before anything else, because the other methods use the
 * widgets it creates.
 */
#include "allorderform.h"

#include "base/clock.h"
#include "csvexport.h"
#include "orderimporter.h"
#include "orderwindows.h"
#include "records/orderrecord.h"
#include "trashbindialog.h"

#include "base/settings.h"
#include "common/calendarstyle.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSpacerItem>
#include <QStringListModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

Q_LOGGING_CATEGORY(lcOrderList, "tess.orders")

namespace {

const QString kListPath = QStringLiteral("/admin/getorderlist");
const QString kSearchPath = QStringLiteral("/admin/searchorder");
const QString kHistoryKey = QStringLiteral("COMPLETER/SEARCH");
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");

// Earlier search words, kept in the settings and offered by the search line.
struct OrderSearchHistory
{
    // The words as last read from the settings, plus the one just added. rememberSearchWord reads
    // them again before it adds to them.
    QStringList words;
    QPointer<QCompleter> completer;
};

// One history for the whole program, made at the first call.
OrderSearchHistory &orderSearchHistory()
{
    static OrderSearchHistory history;
    return history;
}

QStringList readSearchHistory()
{
    return GetInidateVariant(kHistoryKey).toStringList();
}

const char *kDateEditStyle
    = "QDateEdit { font-size: 13px; border: 1px solid #ddd; border-radius: 4px; "
      "background: #fafafa; padding: 2px 4px; }"
      "QDateEdit:focus { border: 1px solid #28b8a1; background: white; }"
      "QDateEdit:disabled { background: #f5f5f5; color: #aaa; }"
      "QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: top right; "
      "width: 20px; border-left: 1px solid #ddd; }"
      "QDateEdit::down-arrow { image: url(:/assets/images/more.png); width: 12px; height: 12px; }";

// Limits before the cast, since a plain cast would wrap: 3000000000 becomes 2147483647 here
// instead of -1294967296.
int clampToInt(qint64 v)
{
    return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

namespace {
// Null until instance() has finished building the page, and null again if the page is deleted.
// This lets reloadIfCreated ask for the page without creating it.
QPointer<allOrderForm> createdPage;
} // namespace

allOrderForm *allOrderForm::instance()
{
    // Runs once, at the first call. The static pointer is not renewed, so the page must live as
    // long as anyone may still call instance().
    static allOrderForm *page = createdPage = new allOrderForm;
    return page;
}

// For callers that changed orders elsewhere: a page nobody has opened is not built just to be
// refreshed. The reload itself goes through switchUpdate and so leaves a search result alone.
void allOrderForm::reloadIfCreated()
{
    if (createdPage)
        createdPage->switchUpdate();
}

// Only builds the widgets. No list is requested here, so the table gets its orders from a later
// call such as switchUpdate.
allOrderForm::allOrderForm(QWidget *parent)
    : QWidget(parent)
{
    buildForm();
}

allOrderForm::~allOrderForm()
{
    // Replies still on their way are dropped by the service layer (the page is
    // their owner) and by the series.
    m_requests.dropAll();
    if (indicator)
        indicator->stopAnimation();
    // Comes after dropAll, because the reply handlers reach the widgets through ui. The widgets
    // themselves are children of the page and are deleted by the base class after this body.
    delete ui;
}

// The order of the steps matters: the group box and its layout come before buildSearchRow, which
// inserts into them, and the search line has to exist before it gets the completer. The table's
// callbacks capture the page and read its state when they run, not now.
void allOrderForm::buildForm()
{
    ui = new Form;
    resize(1280, 720);
    setWindowTitle(QStringLiteral("Form"));

    auto *pageLayout = new QVBoxLayout(this);
    ui->groupBox = new QGroupBox(this);
    auto *groupLayout = new QVBoxLayout(ui->groupBox);

    auto *secondRow = new QHBoxLayout;
    ui->pushButton_continue = new QPushButton(QStringLiteral("切回我的订单"), ui->groupBox);
    ui->pushButton_saveFile = new QPushButton(QStringLiteral("导出保存"), ui->groupBox);
    ui->pushButton_trash = new QPushButton(QStringLiteral("回收站"), ui->groupBox);
    ui->pushButton_orderImport = new QPushButton(QStringLiteral("批量导入"), ui->groupBox);
    secondRow->addWidget(ui->pushButton_continue);
    secondRow->addWidget(ui->pushButton_saveFile);
    secondRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    secondRow->addWidget(ui->pushButton_trash);
    secondRow->addWidget(ui->pushButton_orderImport);
    groupLayout->addLayout(secondRow);
    pageLayout->addWidget(ui->groupBox);

    OrderTable::Options table;
    table.customerColumn = true;
    table.emptyText = QStringLiteral("------暂无数据------");
    table.runningProgress = QColor(0xFF, 0x95, 0x00);
    table.fixedRowHeight = true;
    table.firstEntry = QStringLiteral("首页");
    table.onFirstEntry = [this] { on_pushButton_firstPage_clicked(); };
    table.deleteEntry = QStringLiteral("删除订单");
    table.onDelete = [this] { tableDelRow(); };
    table.favorites = true;
    // The returned value tells the table whether the page has already asked for a fresh list.
    // Outside the favourites filter the order stays in view and nothing is reloaded.
    table.favoriteRemoved = [this] {
        // In the favourites filter the reload takes the order off the list.
        if (filterMode != QLatin1String("favorites"))
            return false;
        getListData(currentPage);
        return true;
    };
    table.lockRegisterTexts = { QStringLiteral("锁定登记"),
        QStringLiteral("锁定登记后，已提交的工序登记无法被删除或修改，仅超级管理员可以解锁"),
        QStringLiteral("解锁登记"), QStringLiteral("解锁登记后，已提交的工序登记可以被删除或修改"),
        QStringLiteral("登记锁定状态已更新") };
    table.stopRegisterTexts = { QStringLiteral("暂停登记"),
        QStringLiteral("停止登记后，订单无法继续登记工序，仅超级管理员可以解锁"), QStringLiteral("继续登记"),
        QStringLiteral("解除暂停后，订单可以继续正常登记工序"), QStringLiteral("登记状态已更新") };
    // This asks for the list page even after a search, so its reply replaces the search result.
    // reloadAfterWindow below repeats whichever of the two is shown.
    table.reload = [this] { getListData(currentPage); };
    table.reloadAfterWindow = [this] { reloadShown(); };
    // The page supplies the numbering because it depends on currentPage and pageSize.
    table.numberRows = [this] { numberRows(); };
    orderTable = new OrderTable(table, this);
    ui->tableWidget = orderTable->table();
    pageLayout->addWidget(ui->tableWidget, 1);

    auto *bottomRow = new QHBoxLayout;
    ui->label_msg = new QLabel(QStringLiteral("当前首页"), this);
    ui->label_msg->setObjectName(QStringLiteral("label_msg"));
    ui->pushButton_firstPage = new QPushButton(QStringLiteral("首页"), this);
    ui->pushButton_firstPage->setObjectName(QStringLiteral("pushButton_firstPage"));
    ui->pushButton_prePage = new QPushButton(QStringLiteral("上一页"), this);
    ui->pushButton_nextPage = new QPushButton(QStringLiteral("下一页"), this);
    ui->pushButton_nextPage->setObjectName(QStringLiteral("pushButton_nextPage"));
    bottomRow->addWidget(ui->label_msg);
    bottomRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottomRow->addWidget(ui->pushButton_firstPage);
    bottomRow->addWidget(ui->pushButton_prePage);
    bottomRow->addWidget(ui->pushButton_nextPage);
    pageLayout->addLayout(bottomRow);

    // Connected explicitly: the style sheet's object names replace the form's.
    connect(ui->pushButton_continue, &QPushButton::clicked, this, &allOrderForm::on_pushButton_continue_clicked);
    connect(ui->pushButton_saveFile, &QPushButton::clicked, this, &allOrderForm::on_pushButton_saveFile_clicked);
    connect(ui->pushButton_trash, &QPushButton::clicked, this, &allOrderForm::on_pushButton_trash_clicked);
    connect(ui->pushButton_orderImport, &QPushButton::clicked, this, &allOrderForm::on_pushButton_orderImport_clicked);
    connect(ui->pushButton_firstPage, &QPushButton::clicked, this, &allOrderForm::on_pushButton_firstPage_clicked);
    connect(ui->pushButton_prePage, &QPushButton::clicked, this, &allOrderForm::on_pushButton_prePage_clicked);
    connect(ui->pushButton_nextPage, &QPushButton::clicked, this, &allOrderForm::on_pushButton_nextPage_clicked);

    ui->pushButton_continue->setObjectName(QStringLiteral("SmallButton"));
    ui->pushButton_saveFile->setObjectName(QStringLiteral("SmallButton"));
    ui->pushButton_orderImport->setObjectName(QStringLiteral("SmallButton"));
    ui->pushButton_prePage->setObjectName(QStringLiteral("BlackButton"));

    // Checked once, while the form is built. A permission that changes later neither shows nor
    // hides the button on an existing page.
    if (UserStore::current().hasPermission(QStringLiteral("业务跟单")))
        ui->pushButton_trash->setObjectName(QStringLiteral("TrashButton"));
    else
        ui->pushButton_trash->hide();

    indicator = new QProcessIndicator(this);
    indicator->m_type = 2;
    indicator->resize(64, 32);

    OrderSearchHistory &history = orderSearchHistory();
    history.words = readSearchHistory();
    auto *completer = new QCompleter(history.words, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->popup()->setObjectName(QStringLiteral("completerPopup"));
    history.completer = completer;

    buildSearchRow();
    ui->search->setCompleter(completer);
    // Position 2 lies behind the two buttons on the left and before the stretching spacer, so the
    // tabs stay on the left and the bin and import buttons on the right.
    buildFilterTabs(secondRow, 2);
}

void allOrderForm::buildSearchRow()
{
    auto *firstRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(8);

    ui->search = new QLineEdit(ui->groupBox);
    ui->search->setObjectName(QStringLiteral("search"));
    ui->search->setPlaceholderText(
        QStringLiteral("输入订单款式、编号、客户、创建人、备注等关键词搜索，可勾选日期范围搜索"));
    ui->search->setMinimumWidth(180);
    ui->search->setClearButtonEnabled(true);
    firstRow->addWidget(ui->search, 1);

    ui->chkDateFilter = new QCheckBox(QStringLiteral("日期"), ui->groupBox);
    ui->chkDateFilter->setObjectName(QStringLiteral("chkDateFilter"));
    ui->chkDateFilter->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #666; font-size: 13px; } QCheckBox::indicator { width: 14px; height: 14px; }"));
    firstRow->addWidget(ui->chkDateFilter);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(4);
    // Both date fields start disabled to match the unchecked box; onDateFilterToggled switches
    // them together with it.
    auto makeDateEdit = [this](const QString &name, const QDate &date) {
        auto *edit = new QDateEdit(date, ui->groupBox);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        CalendarStyle::apply(edit);
        edit->setMinimumWidth(118);
        edit->setEnabled(false);
        edit->setStyleSheet(QString::fromLatin1(kDateEditStyle));
        return edit;
    };
    const QDate today = Clock::today();
    ui->editSearchDateStart = makeDateEdit(QStringLiteral("editSearchDateStart"), today.addDays(-30));
    auto *tilde = new QLabel(QStringLiteral("~"), ui->groupBox);
    tilde->setAlignment(Qt::AlignCenter);
    tilde->setFixedWidth(10);
    tilde->setStyleSheet(QStringLiteral("color: #666; font-size: 13px; padding: 0; margin: 0;"));
    ui->editSearchDateEnd = makeDateEdit(QStringLiteral("editSearchDateEnd"), today);
    dates->addWidget(ui->editSearchDateStart);
    dates->addWidget(tilde);
    dates->addWidget(ui->editSearchDateEnd);
    firstRow->addLayout(dates);

    ui->btnOrderSearch = new QPushButton(QStringLiteral("订单搜索"), ui->groupBox);
    ui->btnOrderSearch->setObjectName(QStringLiteral("btnOrderSearch"));
    firstRow->addWidget(ui->btnOrderSearch);

    // Position 0 puts the search row above the button row already in the layout. The cast relies
    // on buildForm having given the group box a QVBoxLayout.
    static_cast<QVBoxLayout *>(ui->groupBox->layout())->insertLayout(0, firstRow);

    connect(ui->btnOrderSearch, &QPushButton::clicked, this, &allOrderForm::startSearch);
    // Enter goes through the button rather than straight to startSearch: click() does nothing
    // while the button is disabled, so the key obeys the same state as the mouse.
    connect(ui->search, &QLineEdit::returnPressed, ui->btnOrderSearch, &QPushButton::click);
    connect(ui->search, &QLineEdit::textChanged, this, &allOrderForm::onSearchTextChanged);
    connect(ui->chkDateFilter, &QCheckBox::toggled, this, &allOrderForm::onDateFilterToggled);
}

// secondRow must really be a QHBoxLayout, as the cast is unchecked. insertAt moves on with each
// insertion: starting from 2, the separator takes position 2 and the seven tabs take 3 to 9.
void allOrderForm::buildFilterTabs(QLayout *secondRow, int insertAt)
{
    auto *row = static_cast<QHBoxLayout *>(secondRow);
    auto *line = new QFrame(ui->groupBox);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background-color: #ddd; margin: 0 8px;"));
    row->insertWidget(insertAt++, line);

    filterTabs = new QButtonGroup(this);
    filterTabs->setExclusive(true);
    // Each pair is the caption and the filterMode value that getListData sends to the service, so
    // the second text has to be one the service knows.
    static const std::pair<const char *, const char *> tabs[] = {
        { "全部订单", "all" },
        { "我的收藏", "favorites" },
        { "今日登记", "todayRegistered" },
        { "今日订单", "todayCreated" },
        { "本月订单", "monthCreated" },
        { "正在生产", "inProgress" },
        { "已经完成", "completed" },
    };
    for (const auto &tab : tabs) {
        auto *button = new QPushButton(QString::fromUtf8(tab.first), ui->groupBox);
        button->setObjectName(QStringLiteral("FilterTabButton"));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        const QString mode = QString::fromLatin1(tab.second);
        button->setProperty("filterMode", mode);
        button->setChecked(mode == filterMode);
        filterTabs->addButton(button);
        row->insertWidget(insertAt++, button);
        // Uses clicked, not toggled: setChecked does not emit clicked, so syncFilterTabs can move
        // the mark without sending a request.
        connect(button, &QPushButton::clicked, this, [this, mode] { setFilter(mode); });
    }
}

// Pages are counted from 0 inside and shown from 1: currentPage 0 and lastPage 2 read as page 1 of
// 3. For a search there are no pages, only the number of results.
void allOrderForm::showFooter()
{
    if (listMode == QLatin1String("SUCCESS")) {
        ui->label_msg->setText(QStringLiteral("第%1页，共%2页，全部%3条记录，更新时间：")
                                   .arg(currentPage + 1)
                                   .arg(lastPage + 1)
                                   .arg(m_listCount)
            + m_listTime);
    } else {
        ui->label_msg->setText(QStringLiteral("共搜索到%1条结果，更新时间：").arg(m_listCount) + m_listTime);
    }
}

void allOrderForm::numberRows()
{
    // A page is numbered from its offset; search results use the header's
    // own numbering from 1.
    QTableWidget *table = ui->tableWidget;
    // The row that stands for an empty table is not an order and must not get a number. Otherwise,
    // with a pageSize of 20, the first row of currentPage 2 gets 2 * 20 + 0 + 1 = 41.
    if (listMode != QLatin1String("SUCCESS") || !orderTable->showingOrders())
        return;
    QStringList rowNumbers;
    rowNumbers.reserve(table->rowCount());
    for (int row = 0; row < table->rowCount(); ++row)
        rowNumbers << QString::number(currentPage * pageSize + row + 1);
    table->setVerticalHeaderLabels(rowNumbers);
}

// Repeats what is shown. A search is run again from the inputs as they stand now, not from the
// stored keyword, so text edited since the last search counts; with no condition left, the user is
// asked for one and nothing is sent.
void allOrderForm::reloadShown()
{
    if (listMode == QLatin1String("SUCCESS"))
        getListData(currentPage);
    else
        startSearch();
}

// A search result is left as it is, because a list request would replace it under the user's eyes.
void allOrderForm::switchUpdate()
{
    qCInfo(lcOrderList, "allOrderForm::switchUpdate()");
    if (listMode == QLatin1String("SUCCESS"))
        getListData(currentPage);
}

void allOrderForm::enableButton(bool enable)
{
    // A hold like a request's: the main window comes back only when no
    // request of another window holds it any more.
    if (enable)
        m_busyHold.release();
    else if (!m_busyHold.isActive())
        m_busyHold.start(this, indicator);
}

// The one way out for list and search requests. They share the series m_requests, which the
// destructor drops, and the handler onSuccess, which tells the two kinds apart by the reply alone.
// control is null for a list page and the search button for a search.
void allOrderForm::sendOrderRequest(
    const QString &path, const QJsonObject &body, QWidget *control, const QString &logName)
{
    Service::Call call;
    call.path = path;
    call.body = body;
    call.window = this;
    call.indicator = indicator;
    call.control = control;
    call.logName = logName;
    call.series = &m_requests;
    call.onBody = [this](const QByteArray &reply) { onSuccess(reply); };
    Service::send(call);
}

// page counts from 0 and is not stored here: currentPage follows only when the reply names its
// offset. With a pageSize of 20, page 2 asks for offset 40, and a reply with offset 40 sets
// currentPage to 2. If the request fails, the paging buttons still start from the page shown.
void allOrderForm::getListData(int page)
{
    QJsonObject body;
    body.insert(QStringLiteral("limit"), pageSize);
    body.insert(QStringLiteral("offset"), page * pageSize);
    body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    body.insert(QStringLiteral("filterMode"), filterMode);
    sendOrderRequest(kListPath, body, nullptr, QStringLiteral("getListData"));
}

void allOrderForm::getSearchData(const QString &keyword, const QString &dateStart, const QString &dateEnd)
{
    searchKeyword = keyword.trimmed();
    searchDateStart = dateStart.trimmed();
    searchDateEnd = dateEnd.trimmed();

    QStringList terms;
    if (!searchKeyword.isEmpty())
        terms << searchKeyword;
    // A range counts only with both ends and is joined by "@". The keyword and the range are then
    // parted by a blank, as in "coat start@end". If neither is there, the box asks for a condition
    // and no request goes out.
    if (!searchDateStart.isEmpty() && !searchDateEnd.isEmpty())
        terms << searchDateStart + QLatin1Char('@') + searchDateEnd;
    const QString keywords = terms.join(QLatin1Char(' '));
    if (keywords.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请输入至少1个搜索条件"));
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("keywords"), keywords);
    body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    sendOrderRequest(kSearchPath, body, ui->btnOrderSearch, QStringLiteral("getSearchData"));
}

void allOrderForm::getSearchData(const QString &keyword, const QString &dateStart)
{
    getSearchData(keyword, dateStart, QString());
}

void allOrderForm::getSearchData(const QString &keyword)
{
    getSearchData(keyword, QString(), QString());
}

void allOrderForm::getSearchData()
{
    getSearchData(QString(), QString(), QString());
}

void allOrderForm::startSearch()
{
    // The search request carries no filter, so the tabs go back to "all" to match what is
    // searched. A later list request then asks for all orders too.
    filterMode = QStringLiteral("all");
    syncFilterTabs();
    const QString keyword = ui->search->text().trimmed();
    QString start;
    QString end;
    if (ui->chkDateFilter->isChecked()) {
        start = ui->editSearchDateStart->date().toString(QStringLiteral("yyyy-MM-dd"));
        end = ui->editSearchDateEnd->date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    getSearchData(keyword, start, end);
    // Words of one character are not kept for the completer: "A" is searched but not remembered,
    // "A1" is. The word is kept whatever the reply turns out to be.
    if (keyword.size() >= 2)
        rememberSearchWord();
}

void allOrderForm::rememberSearchWord()
{
    OrderSearchHistory &history = orderSearchHistory();
    // Read again from the settings first, so that the list written back below includes words
    // stored there since the form was built. A word that differs only in case counts as known and
    // adds nothing.
    history.words = readSearchHistory();
    const QString text = ui->search->text();
    if (history.words.contains(text, Qt::CaseInsensitive))
        return;
    history.words.append(text);
    SetInidate(kHistoryKey, QVariant(history.words));
    // setModel deletes the previous model, which the completer owns.
    if (QCompleter *completer = ui->search->completer())
        completer->setModel(new QStringListModel(history.words, completer));
}

// The tab already in force sends nothing; only its mark is set again. For a new mode the inputs
// are cleared before the request, so that old search text does not stand above a filtered list.
void allOrderForm::setFilter(const QString &mode)
{
    if (mode == filterMode) {
        syncFilterTabs();
        return;
    }
    filterMode = mode;
    syncFilterTabs();
    resetSearchInputs();
    // Set ahead of the reply: if the request fails, a later reload asks the new filter for its
    // first page and not for a page number that belonged to the old one.
    currentPage = 0;
    getListData(0);
}

void allOrderForm::syncFilterTabs()
{
    if (!filterTabs)
        return;
    for (QAbstractButton *button : filterTabs->buttons()) {
        // The group is exclusive, so setChecked(false) on the checked tab has no effect; it loses
        // its mark when the wanted tab is checked. The order of the loop therefore does not
        // matter. Afterwards each button gets its earlier blocking state back.
        const bool blocked = button->blockSignals(true);
        button->setChecked(button->property("filterMode").toString() == filterMode);
        button->blockSignals(blocked);
    }
}

// Signals are blocked while the inputs are cleared. Otherwise, during a search, emptying them
// would call on_pushButton_continue_clicked, which calls this method again and sends a request of
// its own.
void allOrderForm::resetSearchInputs()
{
    bool blocked = ui->chkDateFilter->blockSignals(true);
    ui->chkDateFilter->setChecked(false);
    ui->chkDateFilter->blockSignals(blocked);
    blocked = ui->search->blockSignals(true);
    ui->search->clear();
    ui->search->blockSignals(blocked);
    const QDate today = Clock::today();
    // Done by hand, because the blocked checkbox does not reach onDateFilterToggled.
    ui->editSearchDateStart->setEnabled(false);
    ui->editSearchDateEnd->setEnabled(false);
    ui->editSearchDateStart->setDate(today.addDays(-30));
    ui->editSearchDateEnd->setDate(today);
    searchDateStart.clear();
    searchDateEnd.clear();
    searchKeyword.clear();
}

// Emptying the search line ends the search and brings the list back. With the date box checked the
// result stays, since the range alone is still a condition.
void allOrderForm::onSearchTextChanged(const QString &text)
{
    if (text.isEmpty() && listMode == QLatin1String("SEARCH") && !ui->chkDateFilter->isChecked())
        on_pushButton_continue_clicked();
}

void allOrderForm::onDateFilterToggled(bool checked)
{
    ui->editSearchDateStart->setEnabled(checked);
    ui->editSearchDateEnd->setEnabled(checked);
    // The counterpart of onSearchTextChanged: unchecking the dates ends the search only when no
    // text is left either.
    if (!checked && listMode == QLatin1String("SEARCH") && ui->search->text().isEmpty())
        on_pushButton_continue_clicked();
}

void allOrderForm::on_pushButton_continue_clicked()
{
    resetSearchInputs();
    filterMode = QStringLiteral("all");
    syncFilterTabs();
    // Returns to the page shown before the search, because a search reply does not touch
    // currentPage.
    getListData(currentPage);
}

// Clears the search inputs but keeps filterMode, so this is the first page of the current filter.
// The continue button goes back to all orders instead.
void allOrderForm::on_pushButton_firstPage_clicked()
{
    resetSearchInputs();
    getListData(0);
}

void allOrderForm::on_pushButton_prePage_clicked()
{
    if (currentPage - 1 < 0) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("已经是第一页了"));
        return;
    }
    getListData(currentPage - 1);
}

void allOrderForm::on_pushButton_nextPage_clicked()
{
    // lastPage is an index, not a count: with three pages it is 2, so from currentPage 2 the test
    // 3 > 2 stops here.
    if (currentPage + 1 > lastPage) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("已经是最后一页了"));
        return;
    }
    getListData(currentPage + 1);
}

// A reply that cannot be parsed ends in a message, with the rows, page and count left unchanged.
void allOrderForm::onSuccess(const QByteArray &result)
{
    // Parsed as it came: a long list is not copied to UTF-16 and back first.
    QJsonObject reply;
    if (!Service::parseReply(result, &reply, QStringLiteral("allOrderForm"))) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        return;
    }
    applyReply(reply);
}

// For a reply held as text; it takes the same path as one from the network.
void allOrderForm::fillOrderTable(const QString &reply)
{
    onSuccess(reply.toUtf8());
}

void allOrderForm::applyReply(const QJsonObject &reply)
{
    // A missing or non-numeric status reads as 0 and is handled as a refusal.
    const int status = reply.value(QStringLiteral("status")).toInt();
    if (status == 1 && !reply.value(QStringLiteral("data")).isArray()) {
        // A list without its rows: say so rather than show an empty page.
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        return;
    }
    if (status == 1) {
        const QJsonArray orders = reply.value(QStringLiteral("data")).toArray();
        // The reply says which kind of list it is, "SUCCESS" for a page; the later choices between
        // list and search rest on this value.
        listMode = reply.value(QStringLiteral("type")).toString();
        if (listMode == QLatin1String("SUCCESS")) {
            const int allCount = clampToInt(JsonValue::whole(reply.value(QStringLiteral("allCount"))));
            const int offset = clampToInt(JsonValue::whole(reply.value(QStringLiteral("offset"))));
            // Rounds up to whole pages and takes off one for the index. With a pageSize of 20, 45
            // orders give (45 + 19) / 20 - 1 = 2 and 40 give 1; no orders give -1, so the
            // next-page button stops at once. The sum is 64-bit because a count near the int limit
            // would overflow.
            lastPage = clampToInt((qint64(allCount) + pageSize - 1) / pageSize - 1);
            currentPage = offset / pageSize;
            m_listCount = allCount;
        } else {
            // A search reply has no pages, so its rows are the whole count.
            m_listCount = orders.size();
        }
        m_listTime = nowText();
        showFooter();
        // Filled last, because numberRows, which the table can call, reads the listMode and
        // currentPage set above.
        orderTable->fill(orders);
    } else {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
        // The rows stay; a table that had none shows its empty row.
        if (!orderTable->showingOrders())
            orderTable->showEmptyRow();
    }

    // Only the first accepted reply starts the guide, even if its list is empty. The timer is
    // bound to the page and does not fire once the page is gone.
    if (status == 1 && !stepGuideShown) {
        stepGuideShown = true;
        QTimer::singleShot(100, this, &allOrderForm::showStepGuide);
    }
}

void allOrderForm::on_pushButton_saveFile_clicked()
{
    // Without a remembered folder the suggestion has none, and the dialog
    // starts in the home folder, as every export of the program does.
    const QString dir = GetInidate(kExportDirKey);
    const QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"),
        dir + QLatin1Char('/') + QStringLiteral("订单导出.csv"), QStringLiteral("CSV文件(*.csv)"));
    // Keeps the folder part: "/home/a/list.csv" gives "/home/a". A cancelled dialog returns an
    // empty path and leaves the remembered folder alone; a chosen folder is stored before the file
    // is written. The export takes the rows in the table, so for a list that is the page shown and
    // not all pages.
    const QString chosenDir = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!path.isEmpty() && !chosenDir.isEmpty())
        SetInidate(kExportDirKey, chosenDir);
    if (path.isEmpty())
        return;

    // The table stays as shown; the written fields lose their line breaks.
    if (!writeTableCsv(this, path, ui->tableWidget, orderTable->progressColumn(), orderTable->showingOrders()))
        qCWarning(lcOrderList) << "order export could not be written:" << path;
}

void allOrderForm::on_pushButton_orderImport_clicked()
{
    auto *dialog = new OrderImporter(this);
    // The dialog deletes itself after closing, so the pointer must not be used once exec() has
    // returned.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
    // Imported orders may not match the filter or search in force: show the
    // whole list again, or the import looks as if nothing arrived.
    on_pushButton_continue_clicked();
}

void allOrderForm::on_pushButton_trash_clicked()
{
    {
        // Lives on the stack, so it must not be given WA_DeleteOnClose. The inner block destroys
        // it before the list is requested again.
        TrashBinDialog dialog(this);
        dialog.exec();
    }
    getListData(currentPage);
}

void allOrderForm::showStepGuide()
{
    if (stepGuide)
        return;
    StepGuideWidget::Step step;
    step.title = QStringLiteral("右键操作订单");
    step.text = QStringLiteral(
        "这里是最常用的功能，在列表中选中一条订单，右键点击可打开菜单，进行编辑订单、裁床管理、登记和统计、"
        "复制订单、打印菲票等多种操作。如还未有订单，请先点击「新建订单」按钮创建订单。");
    step.target = ui->tableWidget;
    step.placeBelow = false;
    stepGuide = StepGuideWidget::showGuide(this, QStringLiteral("allOrderForm/stepGuide"), { step }, this);
    // Clears the pointer when the guide goes away, so the check at the top never meets a deleted
    // guide.
    if (stepGuide)
        connect(stepGuide, &QObject::destroyed, this, [this] { stepGuide = nullptr; });
}

// Both questions have to be confirmed before anything is sent. The row leaves the table only once
// the service has answered, so a refusal leaves the list as it was.
void allOrderForm::tableDelRow()
{
    OrderRowRef row;
    if (!currentOrderRow(ui->tableWidget, &row) || row.id.isEmpty())
        return;
    if (!MessageBoxStyle::question(this, QStringLiteral("特别注意"),
            QStringLiteral("<h3>你正准备移除生产订单，确定要删除吗？</h3>"), QStringLiteral("请注意，这是一个危险操作"),
            2))
        return;
    if (!MessageBoxStyle::question(this, QStringLiteral("再次确认"),
            QStringLiteral("<h3>确认是否永久移除订单？删除后无法找回</h3>"),
            QStringLiteral("请注意，删除订单将同步删除该订单登记"), 2))
        return;
    Service::Call call;
    call.path = QStringLiteral("/admin/removeorder");
    call.body = QJsonObject { { QStringLiteral("_id"), row.id } };
    call.window = this;
    call.indicator = indicator;
    call.logName = QStringLiteral("tableDelRow");
    // Copied into the handler, because the row may have moved by the time the answer comes.
    const QString orderId = row.id;
    call.onData = [this, orderId](const QJsonObject &) {
        // The row of that order, wherever it is now: a list reply that
        // arrived meanwhile may have moved it or taken it away.
        const int r = orderTable->rowOfOrder(orderId);
        // A newer list already came without the order. Its count arrived with it, so taking one
        // off here would count the removal twice.
        if (r < 0)
            return;
        ui->tableWidget->removeRow(r);
        // The other rows stay as they are; their numbers and the footer's
        // count follow the removal.
        m_listCount = qMax(0, m_listCount - 1);
        // Comes before numberRows, which then sees that no orders are shown and leaves the
        // placeholder row without a number.
        if (ui->tableWidget->rowCount() == 0)
            orderTable->showEmptyRow();
        numberRows();
        showFooter();
    };
    // The order may or may not be gone, so the list or search is asked for again instead of
    // guessing at the row.
    call.onUnknown = [this] { reloadShown(); };
    Service::send(call);
}
