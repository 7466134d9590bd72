/*
 * Shows registrations page by page, either as the plain list of recent ones or as the result of a
 * search, and offers the actions on them. Each load leaves through sendLoad and comes back through
 * onSuccess and fillRegistrationTable to applyReply. The type of the last accepted reply, kept in
 * listType, then decides whether paging and refreshing go on with the list or with the search.
 * Page numbers and the shown keyword change when a reply is accepted, not when a request is sent,
 * so a failed load leaves them matching the rows.
 */
#include "allzgyform.h"

#include "base/clock.h"
#include "editregist.h"
#include "zgyrecorddetaildialog.h"

#include "common/selectzgyitemshow.h"
#include "common/zgycolumns.h"
#include "common/zgytable.h"
#include "records/moneyrule.h"
#include "records/zgyrecord.h"

#include "base/settings.h"
#include "common/csvexport.h"
#include "common/menuentry.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/searchinputdialog.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowopener.h"
#include "net/registrationdeletion.h"
#include "net/service.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDate>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSaveFile>
#include <QSpacerItem>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

Q_LOGGING_CATEGORY(lcZgy, "tess.registrations")

namespace {

const QString kListPath = QStringLiteral("/admin/findzgylistbyordermake");
const QString kSearchPath = QStringLiteral("/admin/searchzgy");
const QString kHistoryKey = QStringLiteral("COMPLETER/SEARCH");
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
// The type of a plain list's reply; a reply of any other type is treated as a search result.
const QString kListType = QStringLiteral("SUCCESS");
// Stands in the table until a first reply arrives. kEmptyPlaceholder takes its place for a reply
// without rows and for a table emptied by deletions.
const QString kFirstPlaceholder = QStringLiteral("------暂无数据------");
const QString kEmptyPlaceholder = QStringLiteral("------暂无相关数据------");
const QString kHint = QStringLiteral("温馨提示");

using namespace ZgyColumn;

QStringList readHistory()
{
    return GetInidateVariant(kHistoryKey).toStringList();
}

// A count or offset of a reply: a number or a number in text; 0 otherwise.
qint64 replyInt(const QJsonValue &v)
{
    double d = 0;
    if (v.isDouble())
        d = v.toDouble();
    else if (v.isString())
        d = zgyNumber(v.toString());
    // Written as a negation so that NaN ends here too, along with 0 and negative numbers.
    if (!(d > 0))
        return 0;
    // The cut comes before the cast, because casting a double outside the range of qint64 is
    // undefined. It also keeps sums such as allCount + pageSize - 1 far from overflow.
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<qint64>(d);
}

// Reads a total for display: unlike replyInt it keeps the sign and the fraction, and it has no
// upper limit other than being finite.
double replyNumber(const QJsonValue &v)
{
    if (v.isDouble())
        return qIsFinite(v.toDouble()) ? v.toDouble() : 0;
    if (v.isString())
        return zgyNumber(v.toString());
    return 0;
}

int toPage(qint64 v)
{
    // -1 is let through on purpose of the paging: it is the last page of an empty list, which the
    // page label turns into 0 pages.
    return static_cast<int>(qBound<qint64>(-1, v, std::numeric_limits<int>::max()));
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// onCompleterActivated recognises the two shortcuts by the beginning of these texts, so a change
// of wording has to be made there as well.
const QString allZgyForm::quickBundleText = QStringLiteral("【快捷功能】指定扎号 (@5)");
const QString allZgyForm::quickDateRangeText = QStringLiteral("【快捷功能】指定日期范围");

// The page is built on the first call and shared by the later ones, so its rows, page number and
// search text are still there when it is shown again.
allZgyForm *allZgyForm::instance()
{
    static allZgyForm *page = new allZgyForm;
    return page;
}

allZgyForm::allZgyForm(QWidget *parent)
    : QWidget(parent)
{
    // Has to come first: it creates ui and the table that buildTable connects to.
    buildForm();
    buildTable();
    buildMenu();
}

allZgyForm::~allZgyForm()
{
    // The loads are dropped before ui goes, because their onBody handlers capture this and end up
    // writing to ui's widgets.
    m_loads.dropAll();
    if (indicator)
        indicator->stopAnimation();
    // The widgets belong to the page through their parents; what is deleted here is the Form that
    // holds the pointers to them.
    delete ui;
}

void allZgyForm::buildForm()
{
    ui = new Form;
    resize(1280, 720);
    setWindowTitle(QStringLiteral("登记管理"));

    auto *pageLayout = new QVBoxLayout(this);
    ui->groupBox_2 = new QGroupBox(this);
    ui->groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto *groupLayout = new QVBoxLayout(ui->groupBox_2);

    auto *searchRow = new QHBoxLayout;
    ui->lineEdit_Search = new QLineEdit(ui->groupBox_2);
    ui->lineEdit_Search->setObjectName(QStringLiteral("lineEdit_Search"));
    ui->lineEdit_Search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui->lineEdit_Search->setClearButtonEnabled(true);
    // The syntax described here is not parsed in this class: getSearchData sends the text as it
    // was typed.
    ui->lineEdit_Search->setPlaceholderText(QStringLiteral(
        "输入订单款式、登记人、订单日期(如:2022-03 查看3月份订单)等搜索；多关键词用空格隔开；@5指定第5扎；"
        "2012-01-01@2012-02-01指定日期范围；"));
    ui->pushButton_Search = new QPushButton(QStringLiteral("登记搜索"), ui->groupBox_2);
    ui->pushButton_Search->setObjectName(QStringLiteral("pushButton_Search"));
    searchRow->addWidget(ui->lineEdit_Search);
    searchRow->addWidget(ui->pushButton_Search);
    groupLayout->addLayout(searchRow);

    auto *buttonRow = new QHBoxLayout;
    // Takes the pointer by reference, so the new button lands in the form's own field. The label
    // is a plain char literal with Chinese text, hence fromUtf8.
    auto button = [this](QPushButton *&field, const char *name, const char *text) {
        field = new QPushButton(QString::fromUtf8(text), ui->groupBox_2);
        field->setObjectName(QLatin1String(name));
    };
    button(ui->pushButton_continue, "pushButton_continue", "切回最近登记");
    button(ui->pushButton_showSet, "pushButton_showSet", "列显示设置");
    button(ui->pushButton_today, "pushButton_today", "今日登记");
    button(ui->pushButton_lastDay, "pushButton_lastDay", "昨日登记");
    button(ui->pushButton_month, "pushButton_month", "本月登记");
    button(ui->pushButton_lastMonth, "pushButton_lastMonth", "上月登记");
    for (QPushButton *b : { ui->pushButton_continue, ui->pushButton_showSet, ui->pushButton_today,
             ui->pushButton_lastDay, ui->pushButton_month, ui->pushButton_lastMonth })
        buttonRow->addWidget(b);
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->labelCount = new QLabel(QStringLiteral("暂无数据"), ui->groupBox_2);
    ui->labelCount->setObjectName(QStringLiteral("labelCount"));
    ui->labelCount->setTextFormat(Qt::RichText);
    // Stays hidden until a search brings totals; applyReply shows it for a search and hides it for
    // the plain list.
    ui->labelCount->hide();
    buttonRow->addWidget(ui->labelCount);
    groupLayout->addLayout(buttonRow);
    pageLayout->addWidget(ui->groupBox_2);

    ZgyTable::Options options;
    options.orderIdInOrderColumn = true;
    ui->tableWidget = new ZgyTable(options, this);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    pageLayout->addWidget(ui->tableWidget, 1);

    auto *bottomRow = new QHBoxLayout;
    ui->label_msg = new QLabel(QStringLiteral("当前首页"), this);
    ui->label_msg->setObjectName(QStringLiteral("label_msg"));
    bottomRow->addWidget(ui->label_msg);
    bottomRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->pushButton_firstPage = new QPushButton(QStringLiteral("首页"), this);
    ui->pushButton_firstPage->setObjectName(QStringLiteral("pushButton_firstPage"));
    ui->pushButton_prePage = new QPushButton(QStringLiteral("上一页"), this);
    ui->pushButton_prePage->setObjectName(QStringLiteral("pushButton_prePage"));
    ui->pushButton_nextPage = new QPushButton(QStringLiteral("下一页"), this);
    ui->pushButton_nextPage->setObjectName(QStringLiteral("pushButton_nextPage"));
    bottomRow->addWidget(ui->pushButton_firstPage);
    bottomRow->addWidget(ui->pushButton_prePage);
    bottomRow->addWidget(ui->pushButton_nextPage);
    pageLayout->addLayout(bottomRow);

    // Connected explicitly: the style sheet's object names below replace the
    // form's names.
    connect(ui->pushButton_Search, &QPushButton::clicked, this, &allZgyForm::on_pushButton_Search_clicked);
    connect(ui->lineEdit_Search, &QLineEdit::returnPressed, this, &allZgyForm::on_LineEditReturnPressed);
    connect(ui->lineEdit_Search, &QLineEdit::textChanged, this, &allZgyForm::onSearchTextChanged);
    connect(ui->pushButton_continue, &QPushButton::clicked, this, &allZgyForm::on_pushButton_continue_clicked);
    connect(ui->pushButton_showSet, &QPushButton::clicked, this, &allZgyForm::on_pushButton_showSet_clicked);
    connect(ui->pushButton_today, &QPushButton::clicked, this, &allZgyForm::on_pushButton_today_clicked);
    connect(ui->pushButton_lastDay, &QPushButton::clicked, this, &allZgyForm::on_pushButton_lastDay_clicked);
    connect(ui->pushButton_month, &QPushButton::clicked, this, &allZgyForm::on_pushButton_month_clicked);
    connect(ui->pushButton_lastMonth, &QPushButton::clicked, this, &allZgyForm::on_pushButton_lastMonth_clicked);
    connect(ui->pushButton_firstPage, &QPushButton::clicked, this, &allZgyForm::on_pushButton_firstPage_clicked);
    connect(ui->pushButton_prePage, &QPushButton::clicked, this, &allZgyForm::on_pushButton_prePage_clicked);
    connect(ui->pushButton_nextPage, &QPushButton::clicked, this, &allZgyForm::on_pushButton_nextPage_clicked);

    // From here on these object names select a style, and four buttons share one of them, so a
    // lookup by the names given above no longer finds the renamed widgets.
    ui->lineEdit_Search->setObjectName(QStringLiteral("search"));
    ui->pushButton_continue->setObjectName(QStringLiteral("SmallButton"));
    for (QPushButton *b :
        { ui->pushButton_today, ui->pushButton_lastDay, ui->pushButton_month, ui->pushButton_lastMonth })
        b->setObjectName(QStringLiteral("SmallBlackButton"));
    ui->pushButton_showSet->setObjectName(QStringLiteral("TrashButton"));
    ui->pushButton_prePage->setObjectName(QStringLiteral("BlackButton"));

    indicator = new QProcessIndicator(this);
    indicator->m_type = 2;
    indicator->resize(64, 32);

    searchCompleter = new QCompleter(ui->lineEdit_Search);
    searchCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    // Unfiltered, so the popup offers both shortcuts and the whole history whatever has been
    // typed.
    searchCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    searchCompleter->setMaxVisibleItems(10);
    searchCompleter->popup()->setObjectName(QStringLiteral("completerPopup"));
    refreshCompleterModel();
    ui->lineEdit_Search->setCompleter(searchCompleter);
    // After the line's own connection, so what this slot leaves in the line stays.
    connect(searchCompleter, QOverload<const QString &>::of(&QCompleter::activated), this,
        &allZgyForm::onCompleterActivated);
    // Lets eventFilter open the popup on an empty line; by itself a line edit offers completions
    // while the user types.
    ui->lineEdit_Search->installEventFilter(this);
}

void allZgyForm::buildTable()
{
    ZgyTable *table = ui->tableWidget;
    connect(table, &QTableWidget::customContextMenuRequested, this, &allZgyForm::tableContextMenuRequested);
    // Order managers correct a registration by a double click; everyone else
    // reads its detail.
    connect(table, &QTableWidget::doubleClicked, this, [this] {
        if (UserStore::current().hasPermission(QStringLiteral("业务跟单")))
            on_pushButton_edit_clicked();
        else
            on_viewRecordDetail();
    });
    table->showPlaceholder(kFirstPlaceholder);
}

void allZgyForm::buildMenu()
{
    // Left empty here, because its entries carry the values of the clicked row;
    // tableContextMenuRequested fills it before each showing.
    quickSearchMenu = tableMenu.addMenu(QStringLiteral("快捷搜索"));
    tableMenu.addAction(QStringLiteral("复制单元格"), this, &allZgyForm::on_copyContent);
    tableMenu.addSeparator();
    tableMenu.addAction(QStringLiteral("最近登记"), this, &allZgyForm::on_pushButton_firstPage_clicked);
    detailAction = tableMenu.addAction(QStringLiteral("登记明细"), this, &allZgyForm::on_viewRecordDetail);

    // The rest is for order managers (and super administrators).
    QList<QAction *> managerActions;
    // Separators are collected like the other entries, so that none is left behind when the
    // managers' part is hidden.
    managerActions << tableMenu.addSeparator();
    editAction = tableMenu.addAction(QStringLiteral("编辑登记"), this, &allZgyForm::on_pushButton_edit_clicked);
    managerActions << editAction;
    managerActions << tableMenu.addAction(
        QStringLiteral("导出保存"), this, &allZgyForm::on_pushButton_saveFile_clicked);
    managerActions << tableMenu.addAction(
        QStringLiteral("修改工价"), this, &allZgyForm::on_pushButton_editPrice_clicked);
    managerActions << tableMenu.addAction(QStringLiteral("删除登记"), this, &allZgyForm::on_pushButton_delete_clicked);
    managerActions << tableMenu.addSeparator();
    orderZgyAction = tableMenu.addAction(QStringLiteral("该订单的登记"), this, &allZgyForm::on_orderZgyShow);
    orderZgyAction->setEnabled(WindowOpener::installed());
    managerActions << orderZgyAction;
    managerActions << tableMenu.addSeparator();
    managerActions << tableMenu.addSeparator();
    managerActions << tableMenu.addAction(QStringLiteral("全选/取消"), this, &allZgyForm::tableSelectAll);
    managerActions << tableMenu.addAction(QStringLiteral("关闭"), &tableMenu, &QMenu::close);
    managerActions << tableMenu.addSeparator();

    // Asked once, while the page is built. on_pushButton_edit_clicked asks again at the moment of
    // use, because a double click gets there without the menu.
    const bool manager = UserStore::current().hasPermission(QStringLiteral("业务跟单"));
    for (QAction *a : managerActions)
        a->setVisible(manager);
}

void allZgyForm::refreshCompleterModel()
{
    // The shortcuts come first, then the history from the oldest search to the newest, as
    // rememberSearch appends.
    const QStringList items = QStringList { quickBundleText, quickDateRangeText } + readHistory();
    // setModel deletes the previous model, which the completer owns.
    searchCompleter->setModel(new QStringListModel(items, searchCompleter));
}

void allZgyForm::rememberSearch(const QString &text)
{
    // An empty text or a single character is not worth offering again.
    if (text.size() < 2)
        return;
    QStringList history = readHistory();
    // The comparison ignores case: with "abc" stored, "ABC" is not added and the stored spelling
    // stays.
    if (history.contains(text, Qt::CaseInsensitive))
        return;
    history.append(text);
    SetInidate(kHistoryKey, QVariant(history));
    refreshCompleterModel();
}

// Refreshes the page on view, but just for the plain list; the result of a search stays as it is.
void allZgyForm::switchUpdate()
{
    qCInfo(lcZgy, "allZgyForm::switchUpdate()");
    if (listType == kListType)
        getListData(currentPage);
}

void allZgyForm::sendLoad(const QString &path, const QJsonObject &body, int page, const QString &keyword)
{
    // Kept for applyReply, which needs to know what the reply answers. Each new load overwrites
    // both, so they describe the latest request.
    m_sentPage = page;
    m_sentKeyword = keyword;
    Service::Call call;
    call.path = path;
    call.body = body;
    call.window = this;
    call.indicator = indicator;
    // List and search loads share one series, since they fill the same table.
    call.series = &m_loads;
    call.logName = path == kListPath ? QStringLiteral("getListData") : QStringLiteral("getSearchData");
    call.onBody = [this](const QByteArray &reply) { onSuccess(reply); };
    Service::send(call);
}

void allZgyForm::getListData(int page)
{
    qCInfo(lcZgy, "getListData() page is:%d", page);
    // A negative page counts as the first one. The offset below is widened before the
    // multiplication, so a high page number cannot overflow an int; with 50 rows a page, page 3
    // starts at offset 150.
    page = qMax(0, page);
    QJsonObject body;
    body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    body.insert(QStringLiteral("limit"), pageSize);
    body.insert(QStringLiteral("offset"), static_cast<qint64>(page) * pageSize);
    // The plain list is sent with an empty keyword; a search cannot have one, as getSearchData
    // refuses it.
    sendLoad(kListPath, body, page, QString());
}

void allZgyForm::getSearchData(const QString &keyword, int page)
{
    // Nothing is sent in this case, so the rows stay. The column searches also end here when the
    // chosen cell is empty.
    if (keyword.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请输入至少1个字符"));
        return;
    }
    qCInfo(lcZgy).noquote() << "searchStr: " << keyword;
    page = qMax(0, page);
    // The page number changes only with the reply, so a failed search leaves
    // the number of the table shown.
    QJsonObject body;
    body.insert(QStringLiteral("keywords"), keyword);
    body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    body.insert(QStringLiteral("limit"), pageSize);
    body.insert(QStringLiteral("offset"), static_cast<qint64>(page) * pageSize);
    sendLoad(kSearchPath, body, page, keyword);
}

void allZgyForm::onSuccess(const QByteArray &result)
{
    // Ten bytes are enough to tell the kind of reply and keep the registrations themselves out of
    // the log.
    qCDebug(lcZgy).noquote() << "result: " << QString::fromUtf8(result.left(10));
    fillRegistrationTable(QString::fromUtf8(result));
}

void allZgyForm::on_LineEditReturnPressed()
{
    qCInfo(lcZgy, "on_LineEditReturnPressed");
    on_pushButton_Search_clicked();
}

void allZgyForm::on_pushButton_Search_clicked()
{
    const QString text = ui->lineEdit_Search->text();
    getSearchData(text, 0);
    // The text is kept whether or not the search finds anything; too short and already known ones
    // are sorted out by rememberSearch.
    rememberSearch(text);
}

// Emptying the line, by its clear button or by code, brings back the plain list. A text that is
// not empty has no effect here, so a setText followed by getSearchData sends a single search.
void allZgyForm::onSearchTextChanged(const QString &text)
{
    if (!text.isEmpty())
        return;
    qCInfo(lcZgy, "on_pushButton_Continue_clicked() current page: %d", currentPage);
    getListData(currentPage);
}

void allZgyForm::on_pushButton_continue_clicked()
{
    qCInfo(lcZgy, "on_pushButton_Continue_clicked() current page: %d", currentPage);
    ui->lineEdit_Search->clear();
    // Called explicitly because clear() emits textChanged just when the line held some text; with
    // an empty line nothing else would start the load.
    getListData(currentPage);
}

void allZgyForm::on_pushButton_showSet_clicked()
{
    selectZgyItemShow chooser(nullptr);
    chooser.exec();
    // exec() returns once the chooser is closed, so the columns are adjusted here without loading
    // the rows again.
    ui->tableWidget->applyColumnVisibility();
}

void allZgyForm::on_pushButton_today_clicked()
{
    qCInfo(lcZgy, "on_pushButton_today_clicked()");
    // The date serves as an ordinary keyword, just as if it had been typed. Unlike a typed search
    // it does not go into the history.
    const QString text = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    ui->lineEdit_Search->setText(text);
    getSearchData(text, 0);
}

void allZgyForm::on_pushButton_lastDay_clicked()
{
    qCInfo(lcZgy, "on_pushButton_lastDay_clicked()");
    const QString text = Clock::today().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    ui->lineEdit_Search->setText(text);
    getSearchData(text, 0);
}

void allZgyForm::on_pushButton_month_clicked()
{
    qCInfo(lcZgy, "on_pushButton_month_clicked()");
    // Without the day the keyword stands for the whole month, in the form that the line's
    // placeholder shows.
    const QString text = Clock::today().toString(QStringLiteral("yyyy-MM"));
    ui->lineEdit_Search->setText(text);
    getSearchData(text, 0);
}

void allZgyForm::on_pushButton_lastMonth_clicked()
{
    qCInfo(lcZgy, "on_pushButton_lastMonth_clicked()");
    // addMonths shortens the day where needed, so 2022-03-31 leads to 2022-02 and no month is
    // skipped.
    const QString text = Clock::today().addMonths(-1).toString(QStringLiteral("yyyy-MM"));
    ui->lineEdit_Search->setText(text);
    getSearchData(text, 0);
}

void allZgyForm::loadPage(int page)
{
    // A search goes on with m_shownKeyword and not with the text in the line, which may have been
    // edited since; paging must stay within the result on view.
    if (listType == kListType)
        getListData(page);
    else
        getSearchData(m_shownKeyword, page);
}

void allZgyForm::on_pushButton_firstPage_clicked()
{
    qCInfo(lcZgy, "on_pushButton_firstPage_clicked() current page: %d", currentPage);
    // In a search the text stays in the line, because the page loaded next belongs to that same
    // search.
    if (listType == kListType)
        ui->lineEdit_Search->clear();
    loadPage(0);
}

void allZgyForm::on_pushButton_prePage_clicked()
{
    qCInfo(lcZgy, "on_pushButton_prePage_clicked() current page: %d", currentPage);
    // Pages count from 0 here and from 1 in the label.
    if (currentPage - 1 < 0) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("已经是第一页了"));
        return;
    }
    loadPage(currentPage - 1);
}

void allZgyForm::on_pushButton_nextPage_clicked()
{
    qCInfo(lcZgy, "on_pushButton_nextPage_clicked() current page: %d", currentPage);
    // Both numbers count from 0: three pages give lastPage 2, so a step on from page 2 is refused.
    // After an empty list lastPage is -1, which refuses the step as well.
    if (lastPage < currentPage + 1) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("已经是最后一页了"));
        return;
    }
    loadPage(currentPage + 1);
}

void allZgyForm::onCompleterActivated(const QString &text)
{
    int mode = -1;
    if (text.contains(QStringLiteral("【快捷功能】指定扎号")))
        mode = SearchInputDialog::BundleNumber;
    else if (text.contains(QStringLiteral("【快捷功能】指定日期范围")))
        mode = SearchInputDialog::DateRange;
    // An entry of the history needs nothing more: the completer has already put it into the line,
    // and the user starts the search.
    if (mode < 0)
        return;
    QLineEdit *line = ui->lineEdit_Search;
    // The completer has written the shortcut's label into the line, and that must not become part
    // of the keywords. Clearing also loads the plain list, through onSearchTextChanged, even if
    // the dialog is then cancelled.
    line->clear();
    SearchInputDialog dialog(mode, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString current = line->text();
    if (!current.isEmpty() && !current.endsWith(QLatin1Char(' ')))
        current += QLatin1Char(' ');
    // The blank at the end separates this keyword from the next one typed. No search starts here,
    // so further words can be added first.
    line->setText(current + dialog.resultText() + QLatin1Char(' '));
}

void allZgyForm::quickSearchFromColumn(int column, int length)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->currentRow();
    // Without a current row, or while a placeholder stands in for the registrations, there is no
    // cell to search by.
    if (row < 0 || !showingRows())
        return;
    const QTableWidgetItem *item = table->item(row, column);
    QString text = item ? item->text() : QString();
    // A length below 0 means the whole text. The date search passes 10, which cuts "2022-03-05
    // 08:30:00" to "2022-03-05".
    if (length >= 0)
        text = text.left(length);
    ui->lineEdit_Search->setText(text);
    getSearchData(text, 0);
}

void allZgyForm::on_searchProcess()
{
    quickSearchFromColumn(Process);
}

void allZgyForm::on_searchUserZgy()
{
    quickSearchFromColumn(Worker);
}

void allZgyForm::on_searchStyle()
{
    quickSearchFromColumn(Style);
}

void allZgyForm::on_searchOrderId()
{
    quickSearchFromColumn(Order);
}

void allZgyForm::on_searchDate()
{
    quickSearchFromColumn(Date, 10);
}

void allZgyForm::fillRegistrationTable(const QString &reply)
{
    // A bare word in place of JSON is treated as a network error, with a brief toast instead of a
    // box to close.
    if (reply == QLatin1String("failed")) {
        showToast(this, QStringLiteral("网络错误"), 500);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    // Valid JSON that is not an object, such as a list, is refused in the same way as broken JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcZgy).noquote() << QStringLiteral("JsonParseError: %1").arg(error.errorString());
        // A reply the page cannot read says so; the rows shown stay.
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    applyReply(doc.object());
}

void allZgyForm::applyReply(const QJsonObject &reply)
{
    // toInt() gives 0 for a missing status and for a text, so "1" in quotes is refused too. This
    // check and the next come before any member is changed, which leaves page, keyword and rows
    // untouched by a refused reply.
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        QString message = reply.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = QStringLiteral("服务器返回的数据有误，请稍后再试");
        MessageBoxStyle::information(this, kHint, message);
        return;
    }
    if (!reply.value(QStringLiteral("data")).isArray()) {
        // The rows shown stay: a reply without a list is not an empty page.
        qCWarning(lcZgy) << "registrations: data is not a list";
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    const QJsonArray rows = reply.value(QStringLiteral("data")).toArray();
    // From here on the reply is accepted and the page's state follows it.
    listType = reply.value(QStringLiteral("type")).toString();
    const qint64 allCount = replyInt(reply.value(QStringLiteral("allCount")));
    QString text;
    if (listType == kListType) {
        // Rounds up and then counts from 0: 120 records at 50 a page give 169 / 50 - 1 = 2, the
        // third page. No records give -1.
        lastPage = toPage((allCount + pageSize - 1) / pageSize - 1);
        // The page comes from the offset in the reply, not from the one asked for: offset 100 at
        // 50 a page is page 2.
        currentPage = toPage(replyInt(reply.value(QStringLiteral("offset"))) / pageSize);
        m_shownKeyword.clear();
        text = QStringLiteral("第%1页，共%2页，全部%3条记录，更新时间：");
    } else {
        // A search reply can bring its own page size. When it is missing or 0, pageSize takes its
        // place, so the divisions below never divide by 0.
        qint64 limit = replyInt(reply.value(QStringLiteral("limit")));
        if (limit <= 0)
            limit = pageSize;
        // Held at 0 or more, so a search without results reads as one empty page, where the plain
        // list would show 0 pages.
        lastPage = toPage(qMax<qint64>(0, (allCount + limit - 1) / limit - 1));
        // A reply without an offset leaves the page that was asked for as the best answer.
        currentPage = reply.contains(QStringLiteral("offset"))
            ? toPage(replyInt(reply.value(QStringLiteral("offset"))) / limit)
            : m_sentPage;
        m_shownKeyword = m_sentKeyword;
        text = QStringLiteral("第%1页，共%2页，搜索到%3条结果，更新时间：");
    }
    // The page numbers are widened before 1 is added, since toPage lets them reach the largest
    // int.
    ui->label_msg->setText(text.arg(qint64(currentPage) + 1).arg(qint64(lastPage) + 1).arg(allCount) + nowText());

    // The second argument is the position of the page's first row in the whole result: page 2 at
    // 50 a page passes 101.
    ui->tableWidget->fillRegistrations(rows, qint64(currentPage) * pageSize + 1, kEmptyPlaceholder);

    if (listType != kListType) {
        const double allnum = replyNumber(reply.value(QStringLiteral("allnum")));
        // The wage total goes through Money to whole cents like the amounts of single rows, while
        // the quantity beside it is a plain number shown without decimals.
        const qint64 allprice = Money::cents(reply.value(QStringLiteral("allprice")));
        ui->labelCount->setText(QStringLiteral("搜索合计 数量：<b style='font-size:10pt;'>")
            + QString::number(allnum, 'f', 0) + QStringLiteral("</b>  |  工资：<b style='font-size:10pt;'>")
            + Money::centsText(allprice) + QStringLiteral("</b>  "));
        ui->labelCount->show();
    } else {
        ui->labelCount->hide();
    }
}

QList<int> allZgyForm::tickedRows() const
{
    return ui->tableWidget->tickedRows();
}

QString allZgyForm::registrationId(int row) const
{
    return ui->tableWidget->registrationId(row);
}

bool allZgyForm::showingRows() const
{
    return ui->tableWidget->showingRows();
}

void allZgyForm::on_copyContent()
{
    const QTableWidgetItem *item = ui->tableWidget->currentItem();
    if (!item)
        return;
    QApplication::clipboard()->setText(item->text());
}

void allZgyForm::tableSelectAll()
{
    ui->tableWidget->toggleAllTicks();
}

void allZgyForm::on_pushButton_saveFile_clicked()
{
    // Without a remembered folder the suggestion has none, and the dialog
    // starts in the home folder, as every export of the program does.
    const QString dir = GetInidate(kExportDirKey);
    const QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"),
        dir + QLatin1Char('/') + QStringLiteral("登记导出.csv"), QStringLiteral("CSV文件(*.csv)"));
    qCInfo(lcZgy).noquote() << "fileName: " << path;
    const QString chosenDir = path.left(path.lastIndexOf(QLatin1Char('/')));
    // Saved before the export is written, so the folder is remembered even if writing fails. A
    // cancelled dialog gives an empty path and keeps the old folder, and so does a file directly
    // under "/".
    if (!path.isEmpty() && !chosenDir.isEmpty())
        SetInidate(kExportDirKey, chosenDir);
    if (path.isEmpty())
        return;

    // The table stays as shown; the written fields lose their line breaks.
    if (!writeTableCsv(this, path, ui->tableWidget, kZgyColumnCount, showingRows()))
        qCWarning(lcZgy) << "registration export could not be written:" << path;
}

QString allZgyForm::selectedRegistrationId() const
{
    return ui->tableWidget->selectedRegistrationId();
}

void allZgyForm::on_viewRecordDetail()
{
    const QString id = selectedRegistrationId();
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要查看的登记"));
        return;
    }
    qCInfo(lcZgy).noquote() << "allZgyForm::on_viewRecordDetail() id:" << id;
    ZgyRecordDetailDialog dialog(id, this);
    dialog.exec();
}

void allZgyForm::on_pushButton_edit_clicked()
{
    // Only users whom the menu offers "编辑登记" may correct, by the menu or
    // by a double click.
    if (!UserStore::current().hasPermission(QStringLiteral("业务跟单")))
        return;
    const QString id = selectedRegistrationId();
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要编辑的行"));
        return;
    }
    // A window of its own, as the other registration lists open it.
    int result = QDialog::Rejected;
    {
        // The inner block destroys the dialog before the list is loaded again; result is declared
        // outside so that it outlives the dialog.
        editRegist dialog(id, nullptr);
        result = dialog.exec();
    }
    if (result != QDialog::Accepted)
        return;
    qCInfo(lcZgy, "allZgyForm::switchUpdate()");
    // A search result is left as it is; the plain list shows the change.
    if (listType == kListType)
        getListData(currentPage);
}

void allZgyForm::on_pushButton_editPrice_clicked()
{
    // Changes nothing itself: it tells the user to change a process's price in the order, or a
    // single registration's through 编辑登记.
    MessageBoxStyle::information(this, kHint,
        QStringLiteral(
            "如需统一修改某工序多个登记的工价，请前往【编辑订单】页面，直接修改该工序工价，然后点击保存即可同步到"
            "已登记数据，如果只需修改该条登记工价，可点击【编辑登记】进行修改"));
}

void allZgyForm::on_orderZgyShow()
{
    if (ui->tableWidget->currentRow() < 0) {
        qCInfo(lcZgy, "当前行为-1");
        return;
    }
    const int row = ui->tableWidget->currentRow();
    const QString mainid = ui->tableWidget->orderId(row);
    // Both are needed, the order to show and an opener to show it; otherwise the action does
    // nothing.
    if (mainid.isEmpty() || !WindowOpener::installed())
        return;
    const QTableWidgetItem *order = ui->tableWidget->item(row, Order);
    const QTableWidgetItem *styleItem = ui->tableWidget->item(row, Style);
    WindowOpener::instance()->openOrderRegistrations(
        mainid, styleItem ? styleItem->text() : QString(), order->text(), this);
}

void allZgyForm::on_pushButton_delete_clicked()
{
    // The question to the user lies in confirmedDeletion. deleteRegistrations asks nothing, so
    // whoever calls it must have the consent already.
    deleteRegistrations(ui->tableWidget->confirmedDeletion(this));
}

void allZgyForm::deleteRegistrations(const QStringList &ids)
{
    // Each row leaves the table when the service confirms its own deletion;
    // the page is read again only when an answer was lost.
    RegistrationDeletion run;
    run.window = this;
    run.indicator = indicator;
    // Rows are found again by id, because each removal moves the rows below it and a row number
    // noted earlier would no longer fit.
    run.deleted = [this](const QString &id) { removeRowOf(id); };
    run.finished = [this](const RegistrationDeletion::Outcome &outcome) {
        if (!outcome.unknown.isEmpty())
            loadPage(currentPage);
    };
    run.send(ids);
}

void allZgyForm::removeRowOf(const QString &id)
{
    if (!showingRows())
        return;
    ZgyTable *table = ui->tableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (registrationId(r) == id) {
            table->removeRow(r);
            // Stops at the row just removed; going on would pass over the one that has moved up
            // into its place.
            break;
        }
    }
    if (table->rowCount() == 0)
        table->showPlaceholder(kEmptyPlaceholder);
}

void allZgyForm::tableContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->tableWidget;
    // pos counts from the viewport, as the table's context menu signal gives it, so it suits rowAt
    // here and has to be mapped through the viewport for popup below.
    const int row = table->rowAt(pos.y());
    if (row < 0 || !showingRows())
        return;
    auto cell = [table, row](int c) {
        const QTableWidgetItem *item = table->item(row, c);
        return item ? item->text() : QString();
    };
    // Asked again at each opening, since an opener may have been installed after the page was
    // built.
    orderZgyAction->setEnabled(WindowOpener::installed());
    // Removes the entries of the last opening, whose values belonged to another row; the menu owns
    // these actions and deletes them.
    quickSearchMenu->clear();
    // The value is for display. When an entry is chosen, its slot reads the cell of the current
    // row again.
    const auto add = [this](const QString &label, const QString &value, void (allZgyForm::*search)()) {
        MenuEntry::showValue(quickSearchMenu, quickSearchMenu->addAction(QString(), this, search), label, value);
    };
    add(QStringLiteral("搜索工序: "), cell(Process), &allZgyForm::on_searchProcess);
    add(QStringLiteral("搜索员工: "), cell(Worker), &allZgyForm::on_searchUserZgy);
    add(QStringLiteral("搜索款式: "), cell(Style), &allZgyForm::on_searchStyle);
    add(QStringLiteral("搜索编号: "), cell(Order), &allZgyForm::on_searchOrderId);
    // Cut like the keyword in on_searchDate, so the entry shows exactly what will be searched.
    add(QStringLiteral("搜索日期: "), cell(Date).left(10), &allZgyForm::on_searchDate);
    // popup() returns while the menu is still open, which is why the menu is a member and not a
    // local variable.
    tableMenu.popup(table->viewport()->mapToGlobal(pos));
}

bool allZgyForm::eventFilter(QObject *watched, QEvent *event)
{
    // Opens the list of shortcuts and past searches when an empty line is clicked or gets the
    // focus. With text in the line nothing is opened here.
    if (ui && watched == ui->lineEdit_Search
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
        && ui->lineEdit_Search->text().isEmpty() && searchCompleter) {
        // Drops the prefix left by an earlier completion before the popup opens.
        searchCompleter->setCompletionPrefix(QString());
        searchCompleter->complete();
    }
    // The event is passed on in either case, so the line still gets its click and its focus.
    return QWidget::eventFilter(watched, event);
}
