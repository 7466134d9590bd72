/*
 * Shows the staff with their day and period wages on the left and the chosen worker's
 * registrations, page by page, on the right, where they can be filtered, exported, settled and
 * deleted. A refresh sends the dates; parseWageList fills the staff table from the reply and then
 * requests the worker's first page, which fillRegistrationTable puts into the model behind the
 * filter. Counting, ticking and exporting read rows through that filter. The chosen worker, the
 * page numbers and the query time of the staff reply are shared state that later requests and
 * settlements read.
 */
#include "allwageform.h"

#include "base/clock.h"
#include "common/calendarstyle.h"
#include "monthsettleform.h"
#include "ordersettlementform.h"
#include "records/moneyrule.h"
#include "records/settlerequest.h"
#include "settlementrecord.h"
#include "settlementsend.h"
#include "zgypagemodel.h"

#include "base/settings.h"
#include "common/csvexport.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/qprocessindicator.h"
#include "common/rowscroller.h"
#include "common/selectzgyitemshow.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wholefigures.h"
#include "common/windowhelpers.h"
#include "common/windowopener.h"
#include "common/zgycolumns.h"
#include "net/registrationdeletion.h"
#include "records/zgyrecord.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStringListModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcWages)

namespace {
// Dates, numbers and figures of the registrations (the running number has
// its own fitting): never cut short.
const QList<int> kWholeColumns { ZgyPageModel::ColDate, ZgyPageModel::ColOrder, 9, 12, ZgyPageModel::ColNum, 14, 15,
    ZgyPageModel::ColAmount, ZgyPageModel::ColSettled };
// The day's and the period's wages of the staff list.
const QList<int> kStaffFigures { 1, 2 };

// A QPointer turns null by itself when the page is destroyed, so instance() can test it and never
// hands out a dangling pointer.
QPointer<allWageForm> s_page;

const QString kStaffPath = QStringLiteral("/admin/getuserwagelist");
const QString kListPath = QStringLiteral("/admin/getuserzgybydate");
const QString kStartDayKey = QStringLiteral("MONTH/STARTDATE");
const QString kVersionKey = QStringLiteral("WAGE/USENEWVERSION");
const QString kHistoryKey = QStringLiteral("COMPLETER/SEARCH");
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
// Used alike for the date fields, the request bodies and the keyword of the day filters; a change
// here changes what the service receives and what those filters look for.
const QString kDay = QStringLiteral("yyyy-MM-dd");
const QString kHint = QStringLiteral("温馨提示");
// updateCount compares the settled column's text with this word, so the unsettled sum depends on
// the model writing exactly the same text.
const QString kUnsettled = QStringLiteral("未结算");
// Earlier start dates are put back to this day by on_dateEdit_start_dateChanged. The hint shown
// there spells out the same day, so the two have to change together.
const QDate kFirstStart(2024, 7, 1);
constexpr int kRowHeight = 30;

// The text goes into rich-text labels as markup, so callers escape names before passing them. Both
// values go into one arg() call, which keeps a "%1" inside the text from being taken for a
// placeholder.
QString bold(const QString &text, const QString &style = QStringLiteral("font-size:10pt;"))
{
    return QStringLiteral("<b style='%1'>%2</b>").arg(style, text);
}

// A sum of quantities: whole numbers as they are, fractions with two
// decimals; a sum that rounds to nothing (a floating-point residue below 0)
// reads 0.00, never -0.00.
QString quantityText(double q)
{
    // NaN and infinity have to leave here, because converting them to an integer further down
    // would be undefined.
    if (!std::isfinite(q))
        return QStringLiteral("0");
    // Below 9.0e15 a double still holds whole numbers exactly and the cast fits qint64. So 12.0
    // reads "12", while 12.5 goes on to the two-decimal form and reads "12.50".
    if (q == std::floor(q) && std::fabs(q) < 9.0e15)
        return QString::number(static_cast<qint64>(q));
    const QString text = QString::number(q, 'f', 2);
    // For example -0.001 is formatted as "-0.00" and becomes "0.00"; -0.006 is formatted as
    // "-0.01" and stays.
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

// A money figure of the service in cents: a number or money text, or 0.
qint64 replyMoney(const QJsonValue &value)
{
    return Money::cents(value);
}

// A count of the service, kept within what a page line can show.
qint64 replyCount(const QJsonValue &value)
{
    // The count may arrive as text or as a number. Negative and non-finite values become 0, a
    // fraction is cut (7.9 gives 7), and the cap at 1.0e12 keeps the cast inside qint64.
    const double v = value.isString() ? zgyNumber(value.toString()) : value.toDouble();
    if (!std::isfinite(v) || v < 0)
        return 0;
    return static_cast<qint64>(qMin(v, 1.0e12));
}

// Stores the day clamped and padded to two digits, so 5 is kept as "05". olderWagePeriod later
// turns that text back into a number.
void storeStartDay(int day)
{
    SetInidate(kStartDayKey, QStringLiteral("%1").arg(clampMonthStartDay(day), 2, 10, QLatin1Char('0')));
}

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QDateEdit *makeDateEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(kDay);
    CalendarStyle::apply(edit);
    edit->setMinimumWidth(116);
    QFont f = edit->font();
    f.setPointSize(7);
    edit->setFont(f);
    return edit;
}

} // namespace

// A blank setting means that the period starts on day 1. Text that is no number becomes 0 through
// toInt and is then brought into range by the same clamp that storeStartDay uses.
DateRange olderWagePeriod(const QDate &reference, const QString &storedStartDay)
{
    if (storedStartDay.trimmed().isEmpty())
        return currentWageMonth(reference, 1);
    return currentWageMonth(reference, clampMonthStartDay(storedStartDay.trimmed().toInt()));
}

QString olderWageExportName(const QString &workerName, const QDate &start, const QDate &end)
{
    // The name is the service's text: no folder steps, no characters a file
    // system refuses.
    QString name;
    for (const QChar c : workerName) {
        // Each refused character is replaced by one underscore, so "A/B" becomes "A_B" and the
        // length of the name stays the same.
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            name += QLatin1Char('_');
        else
            name += c;
    }
    // A leading dot would hide the file on Unix-like systems. The first replacement already ends
    // the loop: "..x" becomes "_.x".
    while (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    // Name "A" with 2024-07-01 and 2024-07-31 gives "A20240701-20240731登记工资导出.csv". The
    // fixed-width dates leave out the dashes, so the one between them clearly parts start from
    // end.
    return name + start.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
        + end.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("登记工资导出.csv");
}

// Creates the page on the first call, without a parent, and returns the same one until it is
// destroyed; the next call after that builds a new page.
allWageForm *allWageForm::instance()
{
    if (!s_page)
        s_page = new allWageForm;
    return s_page;
}

// The order of the steps matters. m_canEdit is set before buildRowMenu reads it, buildForm creates
// the widgets, model and filter that later steps use, and the first request goes out last, when
// the indicator and the notice are in place.
allWageForm::allWageForm(QWidget *parent)
    : QWidget(parent)
    , m_canEdit(UserStore::current().hasPermission(QStringLiteral("业务跟单")))
{
    setObjectName(QStringLiteral("allWageForm"));
    buildForm();
    setWindowTitle(QStringLiteral("工资管理"));
    setWindowState(Qt::WindowMaximized);
    buildRowMenu();
    refreshCompleter();
    applyZgyColumnVisibility(tableWidget);

    dateEdit_today->setDate(Clock::today());
    setPeriod(olderWagePeriod(Clock::today(), GetInidate(kStartDayKey)));
    // The signal of the start date is not connected yet, so the check is called by hand: it moves
    // a start that is too early to kFirstStart, or else stores its day.
    on_dateEdit_start_dateChanged(dateEdit_start->date());

    connect(dateEdit_start, &QDateEdit::dateChanged, this, &allWageForm::on_dateEdit_start_dateChanged);
    connect(tableWidget_user, &QTableWidget::itemSelectionChanged, this, &allWageForm::onStaffSelectionChanged);
    connect(lineEdit_user, &QLineEdit::returnPressed, this, &allWageForm::on_pushButton_SearchUser_clicked);
    // Typing alone hides nothing; that waits for Return or the button. Emptying the field, by hand
    // or by a refresh, shows the hidden staff rows again.
    connect(lineEdit_user, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            return;
        for (int r = 0; r < tableWidget_user->rowCount(); ++r)
            tableWidget_user->setRowHidden(r, false);
    });
    connect(lineEdit_Search, &QLineEdit::returnPressed, this, &allWageForm::on_LineEditReturnPressed);
    // Emptying the field drops the filter at once, and code that calls clear() on it relies on
    // that. Other text changes leave the filter alone until a search is started.
    connect(lineEdit_Search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            m_filter->setKeyword(QString());
        updateCount();
    });

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;

    // With no records the model shows its notice instead of rows. showNotice comes after this
    // because it spans the row that the model has just provided.
    m_model->setRecords(QJsonArray());
    showNotice(true);
    updateCount();
    on_pushButton_refreshUser_clicked();
}

allWageForm::~allWageForm()
{
    // Replies still on their way find no page.
    m_staffSeries.dropAll();
    m_listSeries.dropAll();
    // A hold may still be running when the page goes. It ends here while the indicator still
    // exists, since child widgets are deleted later, in the destructor of QWidget.
    m_hold.release();
}

// The slots are connected by hand at the end through pointers; their on_..._clicked names connect
// nothing by themselves here. Calling QMetaObject::connectSlotsByName in addition could make a
// slot run twice for one click.
void allWageForm::buildForm()
{
    resize(1334, 720);
    auto *root = new QHBoxLayout(this);

    // Left column: staff with their wages.
    auto *left = new QVBoxLayout;
    auto *staffBox = new QGroupBox(QStringLiteral("员工选择"), this);
    auto *staffRows = new QVBoxLayout(staffBox);
    auto *row = new QHBoxLayout;
    lineEdit_user = new QLineEdit(staffBox);
    lineEdit_user->setObjectName(QStringLiteral("lineEdit_user"));
    lineEdit_user->setPlaceholderText(QStringLiteral("请输入员工姓名进行搜索"));
    lineEdit_user->setClearButtonEnabled(true);
    row->addWidget(lineEdit_user);
    QPushButton *searchUser = makeButton(QStringLiteral("员工搜索"), QStringLiteral("pushButton_SearchUser"), staffBox);
    row->addWidget(searchUser);
    staffRows->addLayout(row);

    // The variable is reused for the next line of widgets; the previous layout already belongs to
    // staffRows.
    row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("日选择:"), staffBox));
    dateEdit_today = makeDateEdit(QStringLiteral("dateEdit_today"), staffBox);
    row->addWidget(dateEdit_today);
    row->addStretch();
    QPushButton *setToday = makeButton(QStringLiteral("设为今日"), QStringLiteral("pushButton_setToday"), staffBox);
    QPushButton *setLastday = makeButton(QStringLiteral("设为昨日"), QStringLiteral("pushButton_setLastday"), staffBox);
    row->addWidget(setToday);
    row->addWidget(setLastday);
    staffRows->addLayout(row);

    row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("月选择:"), staffBox));
    dateEdit_start = makeDateEdit(QStringLiteral("dateEdit_start"), staffBox);
    dateEdit_end = makeDateEdit(QStringLiteral("dateEdit_end"), staffBox);
    row->addWidget(dateEdit_start);
    row->addWidget(new QLabel(QStringLiteral("-"), staffBox));
    row->addWidget(dateEdit_end);
    row->addStretch();
    QPushButton *curMonth = makeButton(QStringLiteral("本月"), QStringLiteral("pushButton_setCurMonth"), staffBox);
    QPushButton *lastMonth = makeButton(QStringLiteral("上月"), QStringLiteral("pushButton_setLastMonth"), staffBox);
    row->addWidget(curMonth);
    row->addWidget(lastMonth);
    staffRows->addLayout(row);

    row = new QHBoxLayout;
    label_user = new QLabel(QStringLiteral("当前员工："), staffBox);
    label_user->setObjectName(QStringLiteral("label_user"));
    label_user->setTextFormat(Qt::RichText);
    row->addWidget(label_user);
    row->addStretch();
    QPushButton *refreshUser
        = makeButton(QStringLiteral("确定/刷新"), QStringLiteral("pushButton_refreshUser"), staffBox);
    row->addWidget(refreshUser);
    staffRows->addLayout(row);
    left->addWidget(staffBox);

    tableWidget_user = new QTableWidget(0, 3, this);
    tableWidget_user->setObjectName(QStringLiteral("tableWidget_user"));
    tableWidget_user->setHorizontalHeaderLabels(
        { QStringLiteral("姓名"), QStringLiteral("日工资"), QStringLiteral("月工资") });
    tableWidget_user->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget_user->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget_user->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget_user->setAlternatingRowColors(true);
    tableWidget_user->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableWidget_user->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableWidget_user->verticalHeader()->setDefaultSectionSize(kRowHeight);
    keepColumnsWhole(tableWidget_user, kStaffFigures);
    left->addWidget(tableWidget_user);

    row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("按月选择的日期结算工资，可取消。"), this));
    row->addStretch();
    QPushButton *monthSettle = makeButton(QStringLiteral("结算月工资"), QStringLiteral("pushButton_monthSettle"), this);
    row->addWidget(monthSettle);
    left->addLayout(row);

    // Right column: the chosen worker's registrations.
    auto *right = new QVBoxLayout;
    auto *listBox = new QGroupBox(QStringLiteral("员工登记记录"), this);
    auto *listRows = new QVBoxLayout(listBox);
    row = new QHBoxLayout;
    lineEdit_Search = new QLineEdit(listBox);
    lineEdit_Search->setObjectName(QStringLiteral("lineEdit_Search"));
    lineEdit_Search->setPlaceholderText(
        QStringLiteral("请输入订单款式、编号、码数、颜色、订单日期(如:2022-03 查看3月份订单)等关键词筛选表格内登记"));
    lineEdit_Search->setClearButtonEnabled(true);
    row->addWidget(lineEdit_Search);
    QPushButton *search = makeButton(QStringLiteral("表格筛选"), QStringLiteral("pushButton_Search"), listBox);
    row->addWidget(search);
    listRows->addLayout(row);

    row = new QHBoxLayout;
    QPushButton *showSet = makeButton(QStringLiteral("显示设置"), QStringLiteral("pushButton_showSet"), listBox);
    QPushButton *today = makeButton(QStringLiteral("筛选今日"), QStringLiteral("pushButton_today"), listBox);
    QPushButton *lastDay = makeButton(QStringLiteral("筛选昨日"), QStringLiteral("pushButton_lastDay"), listBox);
    QPushButton *switchNew = makeButton(QStringLiteral("切换新版"), QStringLiteral("pushButton_switchNew"), listBox);
    QPushButton *orderSettle
        = makeButton(QStringLiteral("去按订单结算"), QStringLiteral("pushButton_orderSettle"), listBox);
    QPushButton *settle = makeButton(QStringLiteral("结算记录"), QStringLiteral("pushButton_settle"), listBox);
    row->addWidget(showSet);
    row->addWidget(today);
    row->addWidget(lastDay);
    row->addStretch();
    row->addWidget(switchNew);
    row->addWidget(orderSettle);
    row->addWidget(settle);
    listRows->addLayout(row);
    right->addWidget(listBox);

    // The rows of totals and of page buttons put their parts under each
    // other where the right column is too narrow for them (a laptop screen).
    auto stackingRow = [this, right](QWidget *first, QWidget *second, const char *name) {
        // Each call appends its row to the right column at once, so the place of the call decides
        // the place on the screen: the totals are added before the table, the page buttons after
        // it.
        auto *rowWidget = new QWidget(this);
        rowWidget->setObjectName(QLatin1String(name));
        auto *parts = new QHBoxLayout(rowWidget);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->addWidget(first, 0, Qt::AlignLeft);
        parts->addStretch();
        parts->addWidget(second, 0, Qt::AlignLeft);
        auto *scroller = new RowScroller(rowWidget, this);
        right->addWidget(scroller);
        scroller->stackWhenNarrow(parts);
    };
    label_SelectUser = new QLabel(QStringLiteral("已选员工："), this);
    label_SelectUser->setObjectName(QStringLiteral("label_SelectUser"));
    label_SelectUser->setTextFormat(Qt::RichText);
    labelCount = new QLabel(QStringLiteral("暂无数据"), this);
    labelCount->setObjectName(QStringLiteral("labelCount"));
    labelCount->setTextFormat(Qt::RichText);
    stackingRow(label_SelectUser, labelCount, "totalsRow");

    m_model = new ZgyPageModel(this);
    // The view sits on the filter, not on the model, so a row of the view is not a row of the
    // model. modelRow translates an index, while shownRows and allRows already give model rows.
    m_filter = new ZgyPageFilter(m_model, this);
    tableWidget = new QTableView(this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setModel(m_filter);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::ContiguousSelection);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->verticalHeader()->hide();
    // Fixed rows: 50,000 of them lay out without measuring a single cell.
    tableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableWidget->verticalHeader()->setDefaultSectionSize(kRowHeight);
    tableWidget->setWordWrap(false);
    tableWidget->setAlternatingRowColors(true);
    QHeaderView *header = tableWidget->horizontalHeader();
    QFont headerFont = header->font();
    headerFont.setWeight(QFont::Bold);
    header->setFont(headerFont);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // "选择" is fitted to its widest cell whenever the rows change
    // (`fitSelectColumn`); the user may still widen it.
    header->setSectionResizeMode(ZgyPageModel::ColSelect, QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // The service's order until the user clicks a header.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator. With the indicator cleared
    // just before, no column is chosen and the rows keep the order they came in.
    tableWidget->setSortingEnabled(true);
    tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(tableWidget);

    label_msg = new QLabel(QStringLiteral("当前首页"), this);
    label_msg->setObjectName(QStringLiteral("label_msg"));
    auto *pageButtons = new QWidget(this);
    row = new QHBoxLayout(pageButtons);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton *stats = makeButton(QStringLiteral("工序统计"), QStringLiteral("pushButton_processStats"), this);
    QPushButton *selectSettle = makeButton(QStringLiteral("结算选中"), QStringLiteral("pushButton_selectSettle"), this);
    QPushButton *selectAll = makeButton(QStringLiteral("全选/取消"), QStringLiteral("pushButton_selectAll"), this);
    QPushButton *refresh2 = makeButton(QStringLiteral("刷新"), QStringLiteral("pushButton_refreshUser_2"), this);
    QPushButton *first = makeButton(QStringLiteral("首页"), QStringLiteral("pushButton_firstPage"), this);
    QPushButton *prev = makeButton(QStringLiteral("上一页"), QStringLiteral("pushButton_prePage"), this);
    QPushButton *next = makeButton(QStringLiteral("下一页"), QStringLiteral("pushButton_nextPage"), this);
    for (QPushButton *b : { stats, selectSettle, selectAll, refresh2, first, prev, next })
        row->addWidget(b);
    stackingRow(label_msg, pageButtons, "pageRow");

    // The stretch factors give the registrations three quarters of the spare width and the staff
    // one quarter.
    root->addLayout(left, 1);
    root->addLayout(right, 3);

    connect(searchUser, &QPushButton::clicked, this, &allWageForm::on_pushButton_SearchUser_clicked);
    connect(setToday, &QPushButton::clicked, this, &allWageForm::on_pushButton_setToday_clicked);
    connect(setLastday, &QPushButton::clicked, this, &allWageForm::on_pushButton_setLastday_clicked);
    connect(curMonth, &QPushButton::clicked, this, &allWageForm::on_pushButton_setCurMonth_clicked);
    connect(lastMonth, &QPushButton::clicked, this, &allWageForm::on_pushButton_setLastMonth_clicked);
    connect(refreshUser, &QPushButton::clicked, this, &allWageForm::on_pushButton_refreshUser_clicked);
    connect(monthSettle, &QPushButton::clicked, this, &allWageForm::on_pushButton_monthSettle_clicked);
    connect(search, &QPushButton::clicked, this, &allWageForm::on_pushButton_Search_clicked);
    connect(showSet, &QPushButton::clicked, this, &allWageForm::on_pushButton_showSet_clicked);
    connect(today, &QPushButton::clicked, this, &allWageForm::on_pushButton_today_clicked);
    connect(lastDay, &QPushButton::clicked, this, &allWageForm::on_pushButton_lastDay_clicked);
    connect(switchNew, &QPushButton::clicked, this, &allWageForm::onSwitchToNewVersion);
    connect(orderSettle, &QPushButton::clicked, this, &allWageForm::on_pushButton_orderSettle_clicked);
    connect(settle, &QPushButton::clicked, this, &allWageForm::on_pushButton_settle_clicked);
    connect(stats, &QPushButton::clicked, this, &allWageForm::on_pushButton_processStats_clicked);
    connect(selectSettle, &QPushButton::clicked, this, &allWageForm::on_pushButton_selectSettle_clicked);
    connect(selectAll, &QPushButton::clicked, this, &allWageForm::tableSelectAll);
    connect(refresh2, &QPushButton::clicked, this, &allWageForm::on_pushButton_refreshUser_2_clicked);
    connect(first, &QPushButton::clicked, this, &allWageForm::on_pushButton_firstPage_clicked);
    connect(prev, &QPushButton::clicked, this, &allWageForm::on_pushButton_prePage_clicked);
    connect(next, &QPushButton::clicked, this, &allWageForm::on_pushButton_nextPage_clicked);
    connect(tableWidget, &QTableView::customContextMenuRequested, this, &allWageForm::tableContextMenuRequested);
    connect(tableWidget, &QTableView::doubleClicked, this, &allWageForm::onTableDoubleClicked);

    // The style sheet knows buttons and search fields by these names.
    for (QPushButton *b : { today, lastDay, orderSettle, lastMonth, setLastday, switchNew })
        b->setObjectName(QStringLiteral("SmallBlackButton"));
    for (QPushButton *b : { showSet, curMonth, setToday })
        b->setObjectName(QStringLiteral("SmallButton"));
    for (QPushButton *b : { prev, refresh2, selectAll })
        b->setObjectName(QStringLiteral("BlackButton"));
    lineEdit_user->setObjectName(QStringLiteral("search"));
    lineEdit_Search->setObjectName(QStringLiteral("search"));
}

// Without the permission behind m_canEdit the menu ends after refresh and details. The refresh
// entry goes to the first page of the list and does not reload the staff totals.
void allWageForm::buildRowMenu()
{
    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("刷新"), this, &allWageForm::on_pushButton_firstPage_clicked);
    m_menu->addAction(QStringLiteral("登记明细"), this, &allWageForm::on_viewRecordDetail);
    if (!m_canEdit)
        return;
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("编辑登记"), this, &allWageForm::on_pushButton_edit_clicked);
    m_menu->addAction(QStringLiteral("导出保存"), this, &allWageForm::on_pushButton_saveFile_clicked);
    m_menu->addAction(QStringLiteral("修改工价"), this, &allWageForm::on_pushButton_editPrice_clicked);
    m_menu->addAction(QStringLiteral("删除登记"), this, &allWageForm::on_pushButton_delete_clicked);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("该订单的登记"), this, &allWageForm::on_orderZgyShow);
    m_menu->addSeparator();
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("全选/取消"), this, &allWageForm::tableSelectAll);
    // Needs no handler, since a popup menu closes when an entry is chosen.
    m_menu->addAction(QStringLiteral("关闭"));
    m_menu->addSeparator();
}

void allWageForm::refreshCompleter()
{
    // The completer is created once and stays attached to the field; later calls, made when a new
    // search word was stored, replace just its word list.
    if (!m_completer) {
        m_completer = new QCompleter(lineEdit_Search);
        m_completer->setCaseSensitivity(Qt::CaseInsensitive);
        m_completer->popup()->setObjectName(QStringLiteral("completerPopup"));
        lineEdit_Search->setCompleter(m_completer);
    }
    // setModel deletes the completer's previous model.
    m_completer->setModel(new QStringListModel(GetInidateVariant(kHistoryKey).toStringList(), m_completer));
}

void allWageForm::enableButton(bool on)
{
    if (on) {
        m_hold.release();
        return;
    }
    // Repeated calls with false start one hold, so a single call with true ends it, however many
    // came before.
    if (!m_hold.isActive())
        m_hold.start(this, m_indicator);
}

// ---- period and staff

void allWageForm::setPeriod(const DateRange &range)
{
    // An invalid end of the range leaves its field as it is. Once the signals are connected, a
    // changed start also runs on_dateEdit_start_dateChanged, which may move it to kFirstStart and
    // stores its day.
    if (range.first.isValid())
        dateEdit_start->setDate(range.first);
    if (range.second.isValid())
        dateEdit_end->setDate(range.second);
}

void allWageForm::on_dateEdit_start_dateChanged(const QDate &date)
{
    if (date < kFirstStart) {
        MessageBoxStyle::information(this, kHint,
            QStringLiteral("由于系统升级，开始日期不能小于2024年7月1日，此日期之前的数据可使用导出功能导出统计"));
        // When the signal is connected, this setDate calls the slot again with the allowed date,
        // and that inner call stores the day. The outer call returns without storing the refused
        // one.
        dateEdit_start->setDate(kFirstStart);
        return;
    }
    storeStartDay(date.day());
}

void allWageForm::on_pushButton_setToday_clicked()
{
    dateEdit_today->setDate(Clock::today());
    on_pushButton_refreshUser_clicked();
}

void allWageForm::on_pushButton_setLastday_clicked()
{
    // Moves the single day and leaves the period fields alone; the refresh then sends both, so the
    // period wages are asked for again as well.
    dateEdit_today->setDate(Clock::today().addDays(-1));
    on_pushButton_refreshUser_clicked();
}

void allWageForm::on_pushButton_setCurMonth_clicked()
{
    setPeriod(olderWagePeriod(Clock::today(), GetInidate(kStartDayKey)));
    on_pushButton_refreshUser_clicked();
}

void allWageForm::on_pushButton_setLastMonth_clicked()
{
    // Going back one month with the reference date moves the whole period back. addMonths shortens
    // the day where needed: 31 March becomes the last day of February.
    setPeriod(olderWagePeriod(Clock::today().addMonths(-1), GetInidate(kStartDayKey)));
    on_pushButton_refreshUser_clicked();
}

void allWageForm::on_pushButton_refreshUser_2_clicked()
{
    on_pushButton_refreshUser_clicked();
}

// Asks for the staff wages; the registrations follow from parseWageList once that reply is in.
// Clearing the two fields first also undoes their effects through the textChanged handlers: hidden
// staff rows return and the list filter is dropped.
void allWageForm::on_pushButton_refreshUser_clicked()
{
    lineEdit_Search->clear();
    lineEdit_user->clear();
    // The start day on screen becomes the default that the month buttons and the next opening of
    // the page read back.
    storeStartDay(dateEdit_start->date().day());
    Service::Call call;
    call.path = kStaffPath;
    call.body = QJsonObject { { QStringLiteral("belong_id"), UserStore::current().belongId() },
        { QStringLiteral("startDate"), dateEdit_start->date().toString(kDay) },
        { QStringLiteral("endDate"), dateEdit_end->date().toString(kDay) },
        { QStringLiteral("today"), dateEdit_today->date().toString(kDay) } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_staffSeries;
    call.logName = QStringLiteral("getuserwagelist");
    call.onData = [this](const QJsonObject &reply) { parseWageList(reply); };
    Service::send(call);
}

void allWageForm::parseWageList(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // Missing or null data counts as an empty staff list. Any other value that is no array is
    // refused before anything is changed, so the old rows and the old m_queryTime stay together.
    if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
        MessageBoxStyle::information(this, QStringLiteral("错误"), Service::badReplyText());
        return;
    }
    const QJsonValue queryTime = reply.value(QStringLiteral("queryTime"));
    const double queried = queryTime.isString() ? zgyNumber(queryTime.toString()) : queryTime.toDouble();
    // Kept for the settlement of the period. A negative or non-finite time becomes 0, and the
    // upper bound of 9.0e15 is small enough for both an exact double and a qint64. An absent time
    // also ends as 0.
    m_queryTime = std::llround(qBound(0.0, std::isfinite(queried) ? queried : 0.0, 9.0e15));

    // Refilling the table would otherwise report selection changes and make
    // onStaffSelectionChanged choose a worker. The block lasts to the end of the method, so the
    // sorting below is covered too.
    const QSignalBlocker blocker(tableWidget_user);
    // With sorting on, a row could move as soon as its cell in the sorted column is set, and the
    // remaining cells of r would land in another worker's row.
    tableWidget_user->setSortingEnabled(false);
    tableWidget_user->clearContents();
    tableWidget_user->setRowCount(0);
    const QJsonArray rows = data.toArray();
    tableWidget_user->setRowCount(rows.size());
    // Sums of the amounts shown, in cents.
    qint64 dayTotal = 0;
    qint64 periodTotal = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject o = rows.at(r).toObject();
        const qint64 day = replyMoney(o.value(QStringLiteral("totalTodaySalary")));
        const qint64 period = replyMoney(o.value(QStringLiteral("totalMonthlySalary")));
        dayTotal += day;
        periodTotal += period;
        auto *name = new QTableWidgetItem(JsonValue::string(o.value(QStringLiteral("name"))));
        // The id travels with the name cell, so it still belongs to the right worker after the
        // user sorts the table.
        name->setData(Qt::UserRole, JsonValue::string(o.value(QStringLiteral("_id"))));
        tableWidget_user->setItem(r, 0, name);
        // A plain item compares as text, which would place "900.00" above "1000.00" in descending
        // order; the choice of the top earner below depends on numeric order.
        tableWidget_user->setItem(r, 1, new NumericTableWidgetItem(Money::centsText(day)));
        tableWidget_user->setItem(r, 2, new NumericTableWidgetItem(Money::centsText(period)));
    }
    const QDate day = dateEdit_today->date();
    // The total is labelled 今日 when the chosen day is today, otherwise with its date: 5 March
    // reads "3月5日".
    const QString dayWord
        = day == Clock::today() ? QStringLiteral("今日") : QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
    label_user->setText(QStringLiteral("月累计：") + bold(Money::centsText(periodTotal)) + QStringLiteral("   |   ")
        + dayWord + QStringLiteral("累计：") + bold(Money::centsText(dayTotal)));
    tableWidget_user->setSortingEnabled(true);
    keepColumnsWhole(tableWidget_user, kStaffFigures);

    if (cur_user_id.isEmpty()) {
        // The top earner, once; later reloads keep the chosen worker.
        if (tableWidget_user->rowCount() == 0) {
            m_model->setRecords(QJsonArray());
            showNotice(true);
            updateCount();
            return;
        }
        // Sorting comes first so that row 0 holds the highest period wage when it is read.
        tableWidget_user->sortItems(2, Qt::DescendingOrder);
        const QTableWidgetItem *top = tableWidget_user->item(0, 0);
        cur_user_name = top->text();
        cur_user_id = top->data(Qt::UserRole).toString();
        label_SelectUser->setText(QStringLiteral("已选员工：") + bold(cur_user_name.toHtmlEscaped()));
    }
    // Reached after every accepted staff reply that leaves a worker chosen, which also reloads the
    // registrations. The kept id is not checked against the new staff rows.
    getListData(0);
}

void allWageForm::on_pushButton_SearchUser_clicked()
{
    const QString text = lineEdit_user->text();
    if (text.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请输入搜索键词"));
        return;
    }
    for (int r = 0; r < tableWidget_user->rowCount(); ++r) {
        bool match = false;
        for (int c = 0; c < tableWidget_user->columnCount() && !match; ++c) {
            const QTableWidgetItem *item = tableWidget_user->item(r, c);
            // All three columns are searched, so "12" also finds a worker whose wage contains
            // these digits. Upper and lower case are told apart here.
            match = item && item->text().contains(text, Qt::CaseSensitive);
        }
        tableWidget_user->setRowHidden(r, !match);
    }
}

void allWageForm::onStaffSelectionChanged()
{
    const QList<QTableWidgetItem *> selected = tableWidget_user->selectedItems();
    if (selected.isEmpty())
        return;
    // The selection covers a whole row, but the id is stored in the name cell alone, so column 0
    // is fetched whichever cell comes first.
    const QTableWidgetItem *name = tableWidget_user->item(selected.first()->row(), 0);
    if (!name)
        return;
    chooseWorker(name->data(Qt::UserRole).toString(), name->text());
}

// The id has to be set before getListData, which reads it. The name goes into the suggested export
// file name and the settlement of ticked rows as well, so both members change together.
void allWageForm::chooseWorker(const QString &id, const QString &name)
{
    cur_user_id = id;
    cur_user_name = name;
    label_SelectUser->setText(QStringLiteral("已选员工：") + bold(name.toHtmlEscaped()));
    getListData(0);
}

void allWageForm::onSwitchToNewVersion()
{
    SetInidate(kVersionKey, "1");
    // The page is hidden, not destroyed, so instance() returns this same page with its worker and
    // dates if it is opened again.
    hide();
    monthSettleForm::instance()->show();
}

// ---- the registration list

void allWageForm::getListData(int page)
{
    // No worker (an empty staff list): nothing to ask for.
    if (cur_user_id.isEmpty())
        return;
    // Kept apart from cur_page, which changes only when a SUCCESS reply is taken over; a failed
    // request therefore leaves the page buttons working from the page on screen.
    m_requestedPage = page;
    Service::Call call;
    call.path = kListPath;
    call.body = QJsonObject { { QStringLiteral("limit"), kPageSize },
        { QStringLiteral("offset"), static_cast<qint64>(page) * kPageSize },
        { QStringLiteral("belong_id"), UserStore::current().belongId() }, { QStringLiteral("workid"), cur_user_id },
        { QStringLiteral("startDate"), dateEdit_start->date().toString(kDay) },
        { QStringLiteral("endDate"), dateEdit_end->date().toString(kDay) } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_listSeries;
    call.logName = QStringLiteral("getListData");
    readWholePeriod(call, kHint);
    call.onData = [this](const QJsonObject &reply) {
        fillRegistrationTable(reply);
        // The new rows are shown unfiltered, so the old keyword is removed from the field too and
        // the two agree.
        lineEdit_Search->clear();
    };
    Service::send(call);
}

void allWageForm::fillRegistrationTable(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // Missing or null data gives an empty list. Anything else that is no array is refused before
    // the page numbers or the rows change.
    if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
        MessageBoxStyle::information(this, QStringLiteral("错误"), Service::badReplyText());
        return;
    }
    const QJsonArray records = data.toArray();
    const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    listType = reply.value(QStringLiteral("type")).toString();
    if (listType == QLatin1String("SUCCESS")) {
        const qint64 all = replyCount(reply.value(QStringLiteral("allCount")));
        // Index of the last page, counted from 0. One to kPageSize records give 0, one record more
        // gives 1, and no records give -1, which the label shows as 0 pages.
        totalPage = static_cast<int>((all + kPageSize - 1) / kPageSize - 1);
        const QJsonValue offset = reply.value(QStringLiteral("offset"));
        // The page is taken from the offset in the reply, rounded down to a whole page, or from
        // the request when the reply has none. The cap leaves room for the cur_page + 1 used in
        // the label and for the next page.
        cur_page = offset.isUndefined() ? m_requestedPage
                                        : static_cast<int>(qMin<qint64>(replyCount(offset) / kPageSize, 1 << 30));
        label_msg->setText(
            QStringLiteral("第%1页，共%2页，全部%3条记录，更新时间：").arg(cur_page + 1).arg(totalPage + 1).arg(all)
            + now);
    } else {
        // For a reply of another type cur_page and totalPage keep their earlier values; the label
        // then shows just how many rows came.
        label_msg->setText(QStringLiteral("共搜索到%1条结果，更新时间：").arg(records.size()) + now);
    }

    tableWidget->setUpdatesEnabled(false);
    // Sorting is off while the rows are replaced and is applied once when it is turned on again.
    // Painting is held back meanwhile, so the steps in between are not seen.
    tableWidget->setSortingEnabled(false);
    m_filter->setKeyword(QString());
    m_model->setRecords(records);
    tableWidget->setSortingEnabled(true);
    const qint64 first = listType == QLatin1String("SUCCESS") ? static_cast<qint64>(cur_page) * kPageSize + 1 : 1;
    // Numbering comes after the sorting, as it follows the order on screen. It continues across
    // pages: the page with index 2 starts at 2 * kPageSize + 1.
    m_model->setNumbers(m_filter->shownRows(), first);
    showNotice(!m_model->hasRecords());
    tableWidget->setUpdatesEnabled(true);
    updateCount();
}

// Has to run whenever the model changes between having and lacking records. It joins the first row
// into one cell for the notice, or removes that join so real rows get their columns back, and then
// fits the column widths to the new content.
void allWageForm::showNotice(bool on)
{
    tableWidget->clearSpans();
    if (on)
        tableWidget->setSpan(0, 0, 1, kZgyColumnCount);
    // A disabled table takes no clicks, so the notice can be neither selected nor opened through a
    // double click.
    tableWidget->setEnabled(!on);
    fitSelectColumn();
    keepColumnsWhole(tableWidget, kWholeColumns);
}

void allWageForm::fitSelectColumn()
{
    // The check box with the running number, as wide as the widest cell of
    // the page (the number with the most digits) and never narrower than
    // its header. Measured on that one cell: the view's own fitting looks at
    // the rows in sight only (50,000 rows end with wider numbers than they
    // start with), and the notice row, which spans the table, is no cell of
    // this column.
    QHeaderView *header = tableWidget->horizontalHeader();
    int width = header->sectionSizeHint(ZgyPageModel::ColSelect);
    const QVector<int> shown = m_filter->shownRows();
    if (m_model->hasRecords() && !shown.isEmpty()) {
        int widest = 0;
        for (int r = 1; r < shown.size(); ++r) {
            if (m_model->text(shown.at(r), ZgyPageModel::ColSelect).size()
                > m_model->text(shown.at(widest), ZgyPageModel::ColSelect).size())
                widest = r;
        }
        // A position in shownRows is also the row in the view, so widest goes straight into the
        // filter's index, while the text lookups above need the model row behind it.
        width = qMax(width, tableWidget->sizeHintForIndex(m_filter->index(widest, ZgyPageModel::ColSelect)).width());
    }
    header->resizeSection(ZgyPageModel::ColSelect, width);
}

void allWageForm::updateCount()
{
    // Hidden only while the notice stands in for the rows.
    if (!m_model->hasRecords()) {
        labelCount->hide();
        return;
    }
    // The sums cover the rows the filter lets through on the loaded page, not the worker's whole
    // period. Money is added as integer cents, which avoids the rounding residue that the
    // quantities can pick up.
    double quantity = 0;
    qint64 amount = 0; // cents
    qint64 unsettled = 0;
    for (int row : m_filter->shownRows()) {
        quantity += m_model->quantity(row);
        amount += m_model->amount(row);
        if (m_model->text(row, ZgyPageModel::ColSettled) == kUnsettled)
            unsettled += m_model->amount(row);
    }
    labelCount->setText(QStringLiteral("总数量：") + bold(quantityText(quantity)) + QStringLiteral("  |  总工资：")
        + bold(Money::centsText(amount)) + QStringLiteral("  |  未结算：")
        + bold(Money::centsText(unsettled), QStringLiteral("font-size:10pt;color:#FF5733;")));
    labelCount->show();
}

// An empty keyword is answered with a hint and leaves the current filter in place. A keyword
// without matches stays active, so the table is then empty and the sums read zero.
void allWageForm::getSearchData(const QString &keyword)
{
    if (keyword.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请输入搜索键词"));
        return;
    }
    m_filter->setKeyword(keyword);
    if (!m_model->hasRecords() || m_filter->rowCount() == 0)
        MessageBoxStyle::information(this, kHint, QStringLiteral("没有筛选到相关内容"));
    updateCount();
}

void allWageForm::on_pushButton_Search_clicked()
{
    const QString text = lineEdit_Search->text();
    getSearchData(text);
    // Words of one character are searched for but not remembered, and a word that differs from a
    // stored one just in upper and lower case is not added again.
    if (text.size() < 2)
        return;
    QStringList history = GetInidateVariant(kHistoryKey).toStringList();
    if (history.contains(text, Qt::CaseInsensitive))
        return;
    history << text;
    SetInidate(kHistoryKey, QVariant(history));
    refreshCompleter();
}

void allWageForm::on_LineEditReturnPressed()
{
    on_pushButton_Search_clicked();
}

void allWageForm::on_pushButton_today_clicked()
{
    lineEdit_Search->clear();
    // The day goes through the ordinary keyword filter, so it narrows the loaded page and sends no
    // request. Calling getSearchData directly keeps these dates out of the search history.
    lineEdit_Search->setText(Clock::today().toString(kDay));
    getSearchData(lineEdit_Search->text());
}

void allWageForm::on_pushButton_lastDay_clicked()
{
    lineEdit_Search->clear();
    lineEdit_Search->setText(Clock::today().addDays(-1).toString(kDay));
    getSearchData(lineEdit_Search->text());
}

void allWageForm::on_pushButton_firstPage_clicked()
{
    getListData(0);
}

void allWageForm::on_pushButton_prePage_clicked()
{
    // Pages count from 0, so on the first page cur_page - 1 is -1 and no request is sent.
    if (cur_page - 1 < 0) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("已经是第一页了"));
        return;
    }
    getListData(cur_page - 1);
}

void allWageForm::on_pushButton_nextPage_clicked()
{
    // Both numbers count from 0. With three pages totalPage is 2, so on page index 2 the test 2 <
    // 3 stops the step; with no records totalPage is -1 and stops it too.
    if (totalPage < cur_page + 1) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("已经是最后一页了"));
        return;
    }
    getListData(cur_page + 1);
}

// Ticks the rows on show, or unticks them if every one was ticked already. Hidden rows are
// unticked first in both cases, so a settlement or deletion started afterwards takes no rows the
// user cannot see.
void allWageForm::tableSelectAll()
{
    if (!m_model->hasRecords())
        return;
    const QVector<int> shown = m_filter->shownRows();
    // Rows the filter hides are never ticked by this.
    QVector<bool> isShown(m_model->recordCount(), false);
    for (int row : shown)
        isShown[row] = true;
    QVector<int> hidden;
    for (int r = 0; r < m_model->recordCount(); ++r)
        if (!isShown.at(r))
            hidden << r;
    m_model->setChecked(hidden, false);
    bool allChecked = true;
    for (int row : shown) {
        if (!m_model->isChecked(row)) {
            allChecked = false;
            break;
        }
    }
    m_model->setChecked(shown, !allChecked);
}

QStringList allWageForm::checkedRecordIds() const
{
    QStringList ids;
    // Goes through the hidden rows as well: a row ticked before a filter was set still counts as
    // ticked. The ids go to both the settlement and the deletion.
    for (int row : m_filter->allRows()) {
        const QString id = m_model->recordId(row);
        // A row without an id cannot be named to the service.
        if (m_model->isChecked(row) && !id.isEmpty())
            ids << id;
    }
    return ids;
}

void allWageForm::on_pushButton_showSet_clicked()
{
    {
        // The inner block ends the dialog's life before the columns are applied again. The dialog
        // has no parent and lives on the stack, so nothing else has to delete it.
        selectZgyItemShow chooser(nullptr);
        chooser.exec();
    }
    applyZgyColumnVisibility(tableWidget);
}

void allWageForm::tableContextMenuRequested(const QPoint &pos)
{
    // A click below the last row opens no menu, as its entries work on a row. The position is
    // relative to the viewport, hence the mapping through it.
    if (tableWidget->rowAt(pos.y()) < 0)
        return;
    m_menu->popup(tableWidget->viewport()->mapToGlobal(pos));
}

// Gives the model row that single-row actions work on: the first selected one, or the current one
// if nothing is selected. It is -1 while the notice is shown; callers pass the result to recordId
// and test for an empty id.
int allWageForm::currentRecordRow() const
{
    if (!m_model->hasRecords())
        return -1;
    const QModelIndexList selected = tableWidget->selectionModel()->selectedIndexes();
    return m_filter->modelRow(selected.isEmpty() ? tableWidget->currentIndex() : selected.first());
}

void allWageForm::onTableDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid() || !m_model->hasRecords())
        return;
    // Correcting a registration needs the role; others read its details.
    if (m_canEdit)
        on_pushButton_edit_clicked();
    else
        on_viewRecordDetail();
}

void allWageForm::on_pushButton_edit_clicked()
{
    const QString id = m_model->recordId(currentRecordRow());
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要编辑的行"));
        return;
    }
    // Reloads just the page on screen, and just when the last reply was of the paged type; only
    // then does cur_page belong to the rows shown.
    if (WindowOpener::instance()->editRegistration(id, nullptr) && listType == QLatin1String("SUCCESS"))
        getListData(cur_page);
}

void allWageForm::on_viewRecordDetail()
{
    const QString id = m_model->recordId(currentRecordRow());
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要查看的登记"));
        return;
    }
    WindowOpener::instance()->showRegistration(id, this);
}

void allWageForm::on_orderZgyShow()
{
    // Works from the current cell, not from the selection, so with several rows selected the one
    // last made current decides the order.
    const int row = m_filter->modelRow(tableWidget->currentIndex());
    if (row < 0)
        return;
    WindowOpener::instance()->openOrderRegistrations(m_model->mainId(row), m_model->text(row, ZgyPageModel::ColStyle),
        m_model->text(row, ZgyPageModel::ColOrder), this);
}

void allWageForm::on_pushButton_editPrice_clicked()
{
    MessageBoxStyle::information(this, kHint,
        QStringLiteral(
            "如需统一修改某工序多个登记的工价，请前往【编辑订单】页面，直接修改该工序工价，然后点击保存即可同步"
            "到已登记数据，如果只需修改该条登记工价，可点击【编辑登记】进行修改"));
}

void allWageForm::on_pushButton_processStats_clicked()
{
    if (cur_user_id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要统计的员工"));
        return;
    }
    // The statistics get the dates now in the fields, which may have been changed since the list
    // was last loaded.
    WindowOpener::instance()->showProcessStats(cur_user_id, cur_user_name, dateEdit_start->date().toString(kDay),
        dateEdit_end->date().toString(kDay), this, WindowOpener::Shown::Modal);
}

void allWageForm::on_pushButton_saveFile_clicked()
{
    // The notice row is no data.
    if (!m_model->hasRecords()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("暂无数据可导出"));
        return;
    }
    // Starts in the folder used last, or in the home folder if none is stored yet.
    QString dir = GetInidate(kExportDirKey);
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString proposed
        = dir + QLatin1Char('/') + olderWageExportName(cur_user_name, dateEdit_start->date(), dateEdit_end->date());
    const QString path
        = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"), proposed, QStringLiteral("CSV文件(*.csv)"));
    if (path.isEmpty())
        return;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // The folder is remembered as soon as a path is chosen, even if writing fails later. For
    // "/a/b.csv" the slash is at 2 and "/a" is stored; a file directly under "/" has it at 0 and
    // stores nothing.
    if (slash > 0)
        SetInidate(kExportDirKey, path.left(slash));

    QList<int> columns;
    QStringList header;
    const QStringList headers = zgyColumnHeaders();
    for (int c = 0; c < kZgyColumnCount; ++c) {
        // Columns hidden in the table are left out of the file. The header and the column numbers
        // are collected together, so titles and fields stay in step.
        if (tableWidget->isColumnHidden(c))
            continue;
        columns << c;
        header << headers.at(c);
    }
    // Every row, those the filter hides too, in the table's order.
    const QVector<int> order = m_filter->allRows();
    QList<QStringList> rows;
    rows.reserve(order.size());
    for (int row : order) {
        QStringList fields;
        for (int c : columns) {
            QString text = m_model->text(row, c);
            // Line breaks inside a cell are taken out so that one registration remains one line of
            // the file.
            text.remove(QLatin1Char('\n'));
            text.remove(QLatin1Char('\r'));
            fields << text;
        }
        rows << fields;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
    // existing file survives a failed export. Failure in opening, writing or committing ends in
    // the same message.
    if (!file.open(QIODevice::WriteOnly) || file.write(csvDocument(header, rows)) < 0 || !file.commit())
        MessageBoxStyle::information(this, QStringLiteral("警告"), QStringLiteral("文件打开失败！"));
}

// ---- settling and deleting

void allWageForm::settle(const SettleRequest &request, const QString &settledText)
{
    // Shared by the period and the ticked-row settlement, which differ in the request and the
    // success text. What happens after the answer is set here once for both.
    SettlementSend how;
    how.window = this;
    how.indicator = m_indicator;
    how.settledText = settledText;
    how.failedText = QStringLiteral("网络请求失败");
    how.failedWithError = true;
    how.settled = [this] {
        // The refresh is started before the records dialog opens, because exec() does not return
        // until the user closes it.
        on_pushButton_refreshUser_clicked();
        SettlementRecord records(nullptr);
        records.exec();
    };
    // The staff totals again, and with them the chosen worker's registrations.
    how.unknown = [this] { on_pushButton_refreshUser_clicked(); };
    confirmAndSendSettlement(request, how);
}

void allWageForm::on_pushButton_monthSettle_clicked()
{
    SettleRequest request = userSettleRequest(SettleRequest::Variant::RangeOlderPage);
    request.startDate = dateEdit_start->date();
    request.endDate = dateEdit_end->date();
    // Only what the staff list shows is settled, nothing entered after it.
    request.queryTime = m_queryTime;
    settle(request, QStringLiteral("登记工资结算成功！"));
}

void allWageForm::on_pushButton_selectSettle_clicked()
{
    SettleRequest request = userSettleRequest(SettleRequest::Variant::RecordsOlderPage);
    // Only rows of the loaded page can be ticked, so registrations on other pages are not part of
    // this settlement.
    request.ids = checkedRecordIds();
    request.name = cur_user_name;
    settle(request, QStringLiteral("选中记录结算成功！"));
}

void allWageForm::on_pushButton_orderSettle_clicked()
{
    OrderSettlementForm::openNew();
}

void allWageForm::on_pushButton_settle_clicked()
{
    SettlementRecord records(nullptr);
    records.exec();
    // The dialog can cancel settlements, which changes the wage figures; if nothing was cancelled,
    // the page keeps its rows and ticks without a reload.
    if (records.cancelledAny())
        on_pushButton_refreshUser_clicked();
}

void allWageForm::on_pushButton_delete_clicked()
{
    const QStringList checked = checkedRecordIds();
    // Ticked rows take precedence: if there are any, the selected row is ignored unless it is
    // ticked too. Without ticks the selected row is the one deleted, under its own wording of the
    // question.
    if (!checked.isEmpty()) {
        if (!MessageBoxStyle::question(
                this, kHint, QStringLiteral("确定删除选中的登记吗？删除后无法恢复！"), QString(), 2))
            return;
        deleteRecords(checked);
        return;
    }
    const QString id = m_model->recordId(currentRecordRow());
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要删除的登记"));
        return;
    }
    if (!MessageBoxStyle::question(this, kHint, QStringLiteral("确定删除该行登记吗？删除后无法恢复！"), QString(), 2))
        return;
    deleteRecords({ id });
}

void allWageForm::deleteRecords(const QStringList &ids)
{
    // One request per registration; a row leaves the table only when the
    // service confirms its own deletion, found by its id wherever it now
    // stands. The page stays busy until the last answer, then sums again.
    RegistrationDeletion run;
    run.window = this;
    run.indicator = m_indicator;
    run.deleted = [this](const QString &id) { m_model->removeRecord(id); };
    run.finished = [this](const RegistrationDeletion::Outcome &outcome) {
        // The last row may be gone by now, in which case the notice takes its place. The sums are
        // counted again from the remaining rows, without asking the service.
        showNotice(!m_model->hasRecords());
        updateCount();
        // For these ids it is not known whether the service deleted them, so the rows in the table
        // may no longer match it; a full reload settles that.
        if (!outcome.unknown.isEmpty())
            on_pushButton_refreshUser_clicked();
    };
    run.send(ids);
}
