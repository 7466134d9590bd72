/*
 * Shows an order's registrations page by page, with searching, sorting, correcting, deleting and
 * exporting. Searches, sort buttons and the page bar set fields such as keyword, m_searchValues,
 * sortField and pageSize and then call requestPage(), which sends them together. An accepted reply
 * passes through updateShow() into the table, the page bar and the summary, so filtering and
 * paging are the service's work. Actions that may change data set m_changedData or load a page
 * again afterwards. buildForm() must run before buildTable(), which connects the table it creates.
 */
#include "progressform.h"

#include "base/clock.h"
#include "base/settings.h"
#include "common/calendarstyle.h"
#include "common/csvexport.h"
#include "common/itemslabel.h"
#include "common/menuentry.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/rowscroller.h"
#include "common/selectzgyitemshow.h"
#include "common/uiseam.h"
#include "common/windowopener.h"
#include "common/zgycolumns.h"
#include "common/zgytable.h"
#include "net/registrationdeletion.h"
#include "progress/batcheditzgydialog.h"
#include "progress/batchregisterdialog.h"
#include "progress/dashboard.h"
#include "progress/exportname.h"
#include "progress/processcheck.h"
#include "records/moneyrule.h"
#include "records/processentry.h"
#include "records/zgyrecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcProgress, "tess.progress")

namespace {

const QString kListPath = QStringLiteral("/admin/getzgylistpaged");
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
const QString kHint = QStringLiteral("温馨提示");
const QString kPlaceholder = QStringLiteral("------暂无进度数据------");

// The search lines, in the order of the first seven search keys.
const char *const kSearchLines[] = { "editSearchZgyname", "editSearchBatch", "editSearchWork", "editSearchBundle",
    "editSearchSize", "editSearchColour", "editSearchPrice" };
// What a search line takes: the longest value the service keeps in a field
// these lines search, a process name. A quick search copies a cell whole;
// cut short, it would find every process sharing the first part.
constexpr int kSearchTextLength = ProcessEntry::kMaxNameLength;

// A count of a reply: a whole number or a number in text, at least 0.
qint64 replyCount(const QJsonValue &v, qint64 fallback = 0)
{
    // The fallback applies only to a value that is neither a number nor text, such as a missing
    // field. A number or text that is not above 0 gives 0 instead.
    double d = 0;
    if (v.isDouble())
        d = v.toDouble();
    else if (v.isString())
        d = zgyNumber(v.toString());
    else
        return fallback;
    // Written as a negation so that NaN, for which any comparison is false, also ends here.
    if (!(d > 0))
        return 0;
    // The cap keeps the conversion of a huge double defined and the result within int. Below it
    // the fraction is cut off: 12.9 gives 12.
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<qint64>(d);
}

// Unlike replyCount() this keeps fractions and negative values; only a value that is not finite,
// or not numeric at all, becomes 0.
double replyNumber(const QJsonValue &v)
{
    double d = 0;
    if (v.isDouble())
        d = v.toDouble();
    else if (v.isString())
        d = zgyNumber(v.toString());
    return std::isfinite(d) ? d : 0;
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The object name matters beyond styling: updatePageBar() and the process check find their buttons
// by it.
QPushButton *colouredButton(const QString &name, const QString &text, const char *normal, const char *hover,
    const char *pressed, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border:none;"
                                    "border-radius:4px;padding:6px 12px;}"
                                    "QPushButton:hover{background:%2;}QPushButton:pressed{background:%3;}"
                                    "QPushButton:disabled{background:#ccc;color:#888;}")
                         .arg(QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed)));
    return b;
}

QFrame *separator(const char *colour, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(colour)));
    return line;
}

} // namespace

// Going through click() means Return does nothing while the button is disabled. quickSearch()
// relies on this connection too, as it emits returnPressed to start a search.
void clickButtonOnReturn(QLineEdit *line, QPushButton *button)
{
    QObject::connect(line, &QLineEdit::returnPressed, button, &QPushButton::click);
}

// Reacts only to changes of the box, so the caller must give both widgets a state that matches it
// at the start. The connection ends with first, so second must live at least as long.
void setPairEnabled(QCheckBox *box, QWidget *first, QWidget *second)
{
    QObject::connect(box, &QCheckBox::toggled, first, [first, second](bool on) {
        first->setEnabled(on);
        second->setEnabled(on);
    });
}

// The order is shared with m_searchValues: indexes 0 to 6 follow kSearchLines, 7 is the start date
// and 8 the end date. A new key must keep these positions or change searchByFields() as well.
const QStringList &progressForm::searchKeys()
{
    static const QStringList keys { QStringLiteral("searchZgyname"), QStringLiteral("searchBatch"),
        QStringLiteral("searchWork"), QStringLiteral("searchBundle"), QStringLiteral("searchSize"),
        QStringLiteral("searchColour"), QStringLiteral("searchPrice"), QStringLiteral("searchDateStart"),
        QStringLiteral("searchDateEnd") };
    return keys;
}

progressForm::progressForm(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent)
    : QDialog(parent)
    , mainid(orderId)
    , style(style)
    , orderNumber(orderNumber)
{
    // One empty value per key, so that requestPage() and searchByFields() can index the list
    // without checking its length.
    for (int i = 0; i < searchKeys().size(); ++i)
        m_searchValues << QString();
    resize(1334, 756);
    AddStockNumToFile(orderId);
    setWindowState(Qt::WindowMaximized);
    setStyleSheet(
        QStringLiteral("QDialog{background:#f5f5f5;}"
                       "QLineEdit,QDateEdit,QComboBox,QSpinBox{background:white;border:1px solid #ddd;"
                       "border-radius:3px;padding:3px;}"
                       "QLineEdit:focus,QDateEdit:focus,QComboBox:focus,QSpinBox:focus{border-color:#28b8a1;}"));
    setWindowTitle(QStringLiteral("订单登记管理   款式：") + style + QStringLiteral("   编号：") + orderNumber);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);

    // The order counts: buildForm() creates tableWidget, which buildTable() connects. The edit
    // action appears only in buildMenu(), which is why the double-click handler tests it when it
    // runs.
    buildForm();
    buildTable();
    buildMenu();
    RowScroller::widenToRows(this);
    // Created after the form's widgets, so Qt stacks it above them.
    m_indicator = new QProcessIndicator(this);
    m_indicator->resize(64, 32);
    m_indicator->m_type = 2; // dots

    // The short delay lets the window appear before the first request starts. As the timer is
    // bound to this object, it does not fire if the window is gone by then.
    QTimer::singleShot(50, this, &progressForm::reloadFirstPage);
}

// The callbacks of the page requests capture this and use the table and the buttons, so they are
// dropped before those are destroyed.
progressForm::~progressForm()
{
    m_loads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
}

void progressForm::buildForm()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);

    auto *searchFrame = new QFrame(this);
    searchFrame->setObjectName(QStringLiteral("searchFrame"));
    searchFrame->setStyleSheet(
        QStringLiteral("#searchFrame{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #E0E0E0,stop:1 #FFFFFF);"
                       "border:1px solid #ccd1d9;border-radius:5px;}"));
    auto *frameLayout = new QVBoxLayout(searchFrame);
    auto *searchRow = new QHBoxLayout;
    frameLayout->addLayout(searchRow);
    frameLayout->addSpacing(12);
    // The totals and the tools: side by side, or the totals above the tools
    // where the window is too narrow for both on one line.
    auto *toolRow = new QHBoxLayout;
    frameLayout->addLayout(toolRow);
    auto *toolButtons = new QHBoxLayout;
    // On a narrow screen the search and tool rows scroll sideways, never the table.
    auto *rowScroller = new RowScroller(searchFrame, this);
    outer->addWidget(rowScroller);

    // The search row.
    auto *advButton = colouredButton(
        QStringLiteral("btnAdvSearch"), QStringLiteral("组合搜索"), "#28b8a1", "#24d4b8", "#1d8a7a", this);
    // Must stay in the order of kSearchLines, as the loop below takes name and placeholder by the
    // same index.
    const QStringList placeholders { QStringLiteral("工序"), QStringLiteral("床号"), QStringLiteral("员工"),
        QStringLiteral("扎号"), QStringLiteral("尺码"), QStringLiteral("颜色"), QStringLiteral("单价") };
    for (int i = 0; i < 7; ++i) {
        auto *edit = new QLineEdit(this);
        // line() finds the edit again by this name when a search is read or reset.
        edit->setObjectName(QLatin1String(kSearchLines[i]));
        edit->setPlaceholderText(placeholders.at(i));
        edit->setClearButtonEnabled(true);
        edit->setMinimumWidth(i < 3 ? 60 : 50);
        edit->setMaxLength(kSearchTextLength);
        searchRow->addWidget(edit, 1);
        clickButtonOnReturn(edit, advButton);
    }
    m_dateFilter = new QCheckBox(QStringLiteral("日期"), this);
    m_dateFilter->setObjectName(QStringLiteral("chkDateFilter"));
    searchRow->addWidget(m_dateFilter);
    // The date fields start disabled to match the unticked box; setPairEnabled() only follows
    // later changes.
    auto makeDate = [this](const char *name, const QDate &date) {
        auto *edit = new QDateEdit(date, this);
        edit->setObjectName(QLatin1String(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        CalendarStyle::apply(edit);
        edit->setMinimumWidth(118);
        edit->setEnabled(false);
        return edit;
    };
    // The range offered covers the last 30 days up to today. resetSearchInputs() restores the same
    // range, so a change here belongs there too.
    m_dateStart = makeDate("editSearchDateStart", Clock::today().addDays(-30));
    m_dateEnd = makeDate("editSearchDateEnd", Clock::today());
    setPairEnabled(m_dateFilter, m_dateStart, m_dateEnd);
    searchRow->addWidget(m_dateStart);
    auto *tilde = new QLabel(QStringLiteral("~"), this);
    tilde->setFixedWidth(10);
    searchRow->addWidget(tilde);
    searchRow->addWidget(m_dateEnd);
    searchRow->addWidget(advButton);
    searchRow->addWidget(separator("#ddd", this));
    searchRow->addWidget(new QLabel(QStringLiteral("关键词:"), this));
    m_keywordLine = new QLineEdit(this);
    m_keywordLine->setObjectName(QStringLiteral("editSearchKeyword"));
    m_keywordLine->setPlaceholderText(QStringLiteral("全局搜索..."));
    m_keywordLine->setClearButtonEnabled(true);
    m_keywordLine->setMinimumWidth(180);
    m_keywordLine->setMaximumWidth(270);
    m_keywordLine->setMaxLength(kSearchTextLength);
    searchRow->addWidget(m_keywordLine);
    auto *keywordButton = colouredButton(
        QStringLiteral("btnKeywordSearch"), QStringLiteral("搜索"), "#ed7b2f", "#f08a45", "#d96a20", this);
    searchRow->addWidget(keywordButton);
    auto *clearButton = colouredButton(
        QStringLiteral("btnClearSearch"), QStringLiteral("取消搜索"), "#909399", "#a6a9ad", "#767a82", this);
    searchRow->addWidget(clearButton);
    clickButtonOnReturn(m_keywordLine, keywordButton);
    connect(advButton, &QPushButton::clicked, this, &progressForm::searchByFields);
    connect(keywordButton, &QPushButton::clicked, this, &progressForm::searchByKeyword);
    connect(clearButton, &QPushButton::clicked, this, &progressForm::clearSearch);

    // The toolbar row.
    // Filled in once the first page is in, its totals can make the row wider
    // than the window opened for it: they go on two lines or more then, each
    // total whole.
    labelName = new ItemsLabel(QStringLiteral("当前暂无登记"), this);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setStyleSheet(
        QStringLiteral("color:#28b8a1;font-weight:bold;background:#f0faf8;padding:4px 8px;border-radius:4px;"));
    toolRow->addWidget(labelName);
    toolRow->addLayout(toolButtons, 1);
    toolButtons->addStretch();
    // One entry of the tool row. An entry without a name stands for a separator, and the order of
    // the table is the order on screen.
    struct Tool
    {
        const char *name;
        const char *text;
        const char *normal, *hover, *pressed;
        void (progressForm::*slot)();
        bool enabled;
    };
    const Tool tools[] = {
        { "pushButton_processStats", "核查工序", "#28b8a1", "#24d4b8", "#1d8a7a",
            &progressForm::on_pushButton_processStats_clicked, true },
        { "pushButton_dashboard_3", "统计工序", "#3b82f6", "#2563eb", "#1d4ed8",
            &progressForm::on_pushButton_dashboard_3_clicked, true },
        { "pushButton_dashboard", "进度仪表盘", "#a855f7", "#9333ea", "#7e22ce",
            &progressForm::on_pushButton_dashboard_clicked, true },
        { "pushButton_processManage", "工价和工序管理", "#10b981", "#059669", "#047857",
            &progressForm::on_pushButton_processManage_clicked, true },
        { "pushButton_cuttingManage", "各扎进度管理", "#06b6d4", "#0891b2", "#0e7490",
            &progressForm::on_pushButton_cuttingManage_clicked, true },
        { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true },
        { "pushButton_zgySort", "按工序排", "#ed7b2f", "#f08a45", "#d96a20",
            &progressForm::on_pushButton_zgySort_clicked, true },
        { "pushButton_timeSort", "按日期排", "#f97316", "#fb923c", "#ea580c",
            &progressForm::on_pushButton_timeSort_clicked, true },
        { "pushButton_workSort", "按员工排", "#f59e0b", "#fbbf24", "#d97706",
            &progressForm::on_pushButton_workSort_clicked, true },
    };
    for (const Tool &t : tools) {
        // Checked first, because the rest of the loop turns the name and the text into strings.
        if (!t.name) {
            toolButtons->addWidget(separator("#ccd1d9", this));
            continue;
        }
        QPushButton *b
            = colouredButton(QLatin1String(t.name), QString::fromUtf8(t.text), t.normal, t.hover, t.pressed, this);
        b->setEnabled(t.enabled);
        if (t.slot)
            connect(b, &QPushButton::clicked, this, t.slot);
        toolButtons->addWidget(b);
    }
    toolButtons->addWidget(separator("#ccd1d9", this));
    auto *showSet = new QPushButton(QStringLiteral("显示设置"), this);
    showSet->setObjectName(QStringLiteral("pushButton_showSet"));
    connect(showSet, &QPushButton::clicked, this, &progressForm::on_pushButton_showSet_clicked);
    toolButtons->addWidget(showSet);
    auto *saveFile = new QPushButton(QStringLiteral("导出保存"), this);
    saveFile->setObjectName(QStringLiteral("pushButton_saveFile"));
    connect(saveFile, &QPushButton::clicked, this, &progressForm::on_pushButton_saveFile_clicked);
    toolButtons->addWidget(saveFile);
    pushButton_refresh = colouredButton(
        QStringLiteral("pushButton_refresh"), QStringLiteral("刷新"), "#28b8a1", "#239688", "#1d7a6e", this);
    connect(pushButton_refresh, &QPushButton::clicked, this, &progressForm::on_pushButton_refresh_clicked);
    toolButtons->addWidget(pushButton_refresh);
    // The totals label gets at least the height of a button, so the row looks even while the label
    // holds one line.
    labelName->setMinimumHeight(pushButton_refresh->sizeHint().height());
    rowScroller->stackWhenNarrow(toolRow);
    // Kept hidden: the old filter line and its buttons.
    m_hiddenSearchLine = new QLineEdit(this);
    // Although it is hidden, on_pushButton_search_clicked() takes the keyword from this edit.
    m_hiddenSearchLine->setObjectName(QStringLiteral("lineEdit_Search"));
    m_hiddenSearchLine->hide();
    auto *hiddenCancel = new QPushButton(QStringLiteral("取消排序"), this);
    hiddenCancel->setObjectName(QStringLiteral("pushButton_cancel"));
    hiddenCancel->hide();
    auto *hiddenSearch = new QPushButton(QStringLiteral("筛选"), this);
    hiddenSearch->setObjectName(QStringLiteral("pushButton_search"));
    hiddenSearch->hide();

    ZgyTable::Options options;
    options.sortIndicatorShown = true;
    options.defaultColumnWidth = 140;
    options.centredCells = true;
    tableWidget = new ZgyTable(options, this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    outer->addWidget(tableWidget, 1);

    // The page bar.
    auto *pageFrame = new QFrame(this);
    pageFrame->setObjectName(QStringLiteral("paginationFrame"));
    pageFrame->setStyleSheet(QStringLiteral("#paginationFrame{background:white;border:2px solid #e0e0e0;"
                                            "border-radius:6px;}"));
    auto *pageRow = new QHBoxLayout(pageFrame);
    pageRow->addWidget(new QLabel(QStringLiteral("每页："), pageFrame));
    m_pageSizeCombo = new QComboBox(pageFrame);
    m_pageSizeCombo->setObjectName(QStringLiteral("pageSizeCombo"));
    for (int n : { 50, 100, 200, 500, 1000, 2000, 3000 })
        m_pageSizeCombo->addItem(QString::number(n), n);
    // Index 1 is 100 rows a page. It is chosen before currentIndexChanged is connected, so
    // building the form sends no request.
    m_pageSizeCombo->setCurrentIndex(1);
    pageRow->addWidget(m_pageSizeCombo);
    pageRow->addStretch();
    // Adds the button to the row at once, so the order of the calls is the order on screen.
    auto pageButton = [pageFrame, pageRow](const char *name, const QString &text) {
        auto *b = new QPushButton(text, pageFrame);
        b->setObjectName(QLatin1String(name));
        pageRow->addWidget(b);
        return b;
    };
    QPushButton *first = pageButton("firstPageBtn", QStringLiteral("首页"));
    QPushButton *prev = pageButton("prevPageBtn", QStringLiteral("上一页"));
    auto *info = new QLabel(QStringLiteral("第 1 / 1 页，共 0 条"), pageFrame);
    info->setObjectName(QStringLiteral("pageInfoLabel"));
    info->setAlignment(Qt::AlignCenter);
    info->setMinimumWidth(150);
    info->setStyleSheet(QStringLiteral("font-weight:bold;"));
    pageRow->addWidget(info);
    m_pageSpin = new QSpinBox(pageFrame);
    m_pageSpin->setObjectName(QStringLiteral("pageSpinBox"));
    // Until a reply gives the number of pages there is only page 1; updatePageBar() raises the
    // maximum.
    m_pageSpin->setRange(1, 1);
    m_pageSpin->setMinimumWidth(70);
    pageRow->addWidget(m_pageSpin);
    auto *go = colouredButton(
        QStringLiteral("goPageBtn"), QStringLiteral("跳转"), "#28b8a1", "#239688", "#1d7a6e", pageFrame);
    pageRow->addWidget(go);
    QPushButton *next = pageButton("nextPageBtn", QStringLiteral("下一页"));
    QPushButton *last = pageButton("lastPageBtn", QStringLiteral("末页"));
    pageRow->addStretch();
    auto *batchRegister = colouredButton(
        QStringLiteral("batchRegisterBtn"), QStringLiteral("批量登记"), "#28b8a1", "#239688", "#1d7a6e", pageFrame);
    connect(batchRegister, &QPushButton::clicked, this, &progressForm::onBatchRegisterClicked);
    pageRow->addWidget(batchRegister);
    auto *batchEdit = colouredButton(
        QStringLiteral("batchEditBtn"), QStringLiteral("批量修改"), "#ed7b2f", "#f08a45", "#d96a20", pageFrame);
    connect(batchEdit, &QPushButton::clicked, this, &progressForm::onBatchEditClicked);
    pageRow->addWidget(batchEdit);
    outer->addWidget(new RowScroller(pageFrame, this));

    // The paging handlers compare currentPage and pageCount at the time of the click, so a page
    // outside the known range, or the one already shown, is not requested.
    connect(first, &QPushButton::clicked, this, [this] {
        if (currentPage > 1)
            goToPage(1);
    });
    connect(prev, &QPushButton::clicked, this, [this] {
        if (currentPage > 1)
            goToPage(currentPage - 1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (currentPage < pageCount)
            goToPage(currentPage + 1);
    });
    connect(last, &QPushButton::clicked, this, [this] {
        if (currentPage < pageCount)
            goToPage(pageCount);
    });
    connect(go, &QPushButton::clicked, this, [this] {
        const int v = m_pageSpin->value();
        // Entering the page already shown does nothing; pushButton_refresh is the way to read
        // again.
        if (v != currentPage && v > 0 && v <= pageCount)
            goToPage(v);
    });
    connect(m_pageSizeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index < 0)
            return;
        // A page number means other rows under another size: page 5 starts at row 201 with 50 a
        // page, but at row 801 with 200. Therefore the list starts over at page 1.
        pageSize = m_pageSizeCombo->itemData(index).toInt();
        requestPage(1);
    });

    // The status row.
    auto *statusRow = new QHBoxLayout;
    label_msg = new QLabel(QStringLiteral("已就绪"), this);
    label_msg->setObjectName(QStringLiteral("label_msg"));
    statusRow->addWidget(label_msg);
    statusRow->addStretch();
    statusRow->addWidget(new QLabel(QStringLiteral("订单进度："), this));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setMinimumSize(200, 20);
    statusRow->addWidget(progressBar);
    outer->addLayout(statusRow);
    // Brings the label, the page field and the four paging buttons in line with the fields before
    // any reply has arrived.
    updatePageBar();
}

void progressForm::buildTable()
{
    connect(tableWidget, &QTableWidget::customContextMenuRequested, this, &progressForm::tableContextMenuRequested);
    // The edit action does not exist yet when this is connected, so it is looked up at the time of
    // the double click.
    connect(tableWidget, &QTableWidget::doubleClicked, this, [this] {
        // Only for users whom the menu offers the correction.
        if (editAction && editAction->isEnabled() && editAction->isVisible())
            on_pushButton_edit_clicked();
    });
    tableWidget->showPlaceholder(kPlaceholder);
}

void progressForm::buildMenu()
{
    // Left empty here: tableContextMenuRequested() fills it with the values of the clicked row
    // each time the menu opens.
    quickSearchMenu = tableMenu.addMenu(QStringLiteral("快捷搜索"));
    tableMenu.addAction(QStringLiteral("复制单元格"), this, &progressForm::onCopyCellContent);
    tableMenu.addSeparator();
    tableMenu.addAction(QStringLiteral("刷新"), this, &progressForm::on_pushButton_refresh_clicked);
    detailAction = tableMenu.addAction(QStringLiteral("登记明细"), this, &progressForm::on_viewRecordDetail);
    tableMenu.addSeparator();
    // Kept in a member because its state also decides whether a double click or the advice dialog
    // may open the correction.
    editAction = tableMenu.addAction(QStringLiteral("编辑登记"), this, &progressForm::on_pushButton_edit_clicked);
    batchEditAction = tableMenu.addAction(QStringLiteral("批量修改"), this, &progressForm::onBatchEditClicked);
    tableMenu.addAction(QStringLiteral("导出保存"), this, &progressForm::on_pushButton_saveFile_clicked);
    tableMenu.addAction(QStringLiteral("修改工价"), this, &progressForm::on_pushButton_editPrice_clicked);
    tableMenu.addAction(QStringLiteral("修改数量"), this, &progressForm::on_pushButton_editNum_clicked);
    tableMenu.addAction(QStringLiteral("删除登记"), this, &progressForm::on_pushButton_delete_clicked);
    tableMenu.addSeparator();
    tableMenu.addAction(QStringLiteral("取消排序"), this, &progressForm::on_pushButton_cancel_clicked);
    tableMenu.addAction(QStringLiteral("按日期排序"), this, &progressForm::on_pushButton_timeSort_clicked);
    tableMenu.addAction(QStringLiteral("按员工排序"), this, &progressForm::on_pushButton_workSort_clicked);
    tableMenu.addAction(QStringLiteral("按扎号排序"), this, &progressForm::on_pushButton_bundleSort_clicked);
    tableMenu.addAction(QStringLiteral("按工序排序"), this, &progressForm::on_pushButton_zgySort_clicked);
    tableMenu.addAction(QStringLiteral("了解更多"), this, &progressForm::on_pushButton_moreSort_clicked);
    tableMenu.addSeparator();
    tableMenu.addAction(QStringLiteral("全选/取消"), this, &progressForm::tableSelectAll);
    tableMenu.addAction(QStringLiteral("关闭"), this, &progressForm::on_pushButton_search_clicked);
}

// Returns null when no edit has this name. resetSearchInputs() and searchByFields() use the result
// unchecked, which holds as long as they pass names from kSearchLines, the ones buildForm() gave
// out.
QLineEdit *progressForm::line(const char *name) const
{
    return findChild<QLineEdit *>(QLatin1String(name));
}

// ---- requests

void progressForm::reloadFirstPage()
{
    // Only the keyword is dropped. m_searchValues and the sort order stay, so a refresh repeats a
    // search by fields from its first page but ends a keyword search.
    keyword.clear();
    requestPage(1);
}

void progressForm::goToPage(int page)
{
    requestPage(page);
}

void progressForm::requestPage(int page)
{
    page = qMax(1, page);
    // Copied, since the user may pick another page size before the reply arrives; the reply must
    // be shown with the size it was asked for.
    const int size = pageSize;
    QJsonObject body;
    body.insert(QStringLiteral("mainid"), mainid);
    body.insert(QStringLiteral("limit"), size);
    // Page 3 with 100 rows a page starts at offset 200. The cast comes before the multiplication
    // so that a high page number cannot overflow int.
    body.insert(QStringLiteral("offset"), static_cast<qint64>(page - 1) * size);
    body.insert(QStringLiteral("sortField"), sortField);
    body.insert(QStringLiteral("sortOrder"), sortOrder);
    if (!keyword.isEmpty())
        body.insert(QStringLiteral("keyword"), keyword);
    bool fieldSearch = false;
    for (int i = 0; i < searchKeys().size(); ++i) {
        // Empty values are left out of the request; one value that is sent is enough to mark the
        // result as a search.
        if (!m_searchValues.at(i).isEmpty()) {
            body.insert(searchKeys().at(i), m_searchValues.at(i));
            fieldSearch = true;
        }
    }
    // The search mark of the page bar and the summary follows what this
    // request sends; it is shown with its reply.
    const bool mark = !keyword.isEmpty() || fieldSearch;

    pushButton_refresh->setEnabled(false);
    pushButton_refresh->setText(QStringLiteral("加载中..."));
    // Needed after each outcome, success or not, or the refresh button would stay disabled with
    // its loading text. It is captured by value because the callbacks run after this function has
    // returned.
    auto restore = [this] {
        pushButton_refresh->setEnabled(true);
        pushButton_refresh->setText(QStringLiteral("刷新"));
        tableWidget->verticalHeader()->setVisible(false);
    };
    Service::Call call;
    call.path = kListPath;
    call.body = body;
    call.window = this;
    call.indicator = m_indicator;
    // Page requests belong to one series, which the destructor drops.
    call.series = &m_loads;
    call.logName = QStringLiteral("getzgylistpaged");
    call.onBody = [this, restore, page, size, mark](const QByteArray &body) {
        restore();
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("getzgylistpaged"))) {
            MessageBoxStyle::information(this, kHint, Service::badReplyText());
            return;
        }
        // A status that is missing or sent as text reads as 0 and is handled as a refusal.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
            return;
        }
        if (!reply.value(QStringLiteral("data")).isArray()) {
            // A page without its rows: say so and keep the page shown.
            MessageBoxStyle::information(this, kHint, Service::badReplyText());
            return;
        }
        // The page moves only with an accepted reply. After an error the bar still names the page
        // on screen, and the next and previous buttons count from there.
        currentPage = page;
        m_shownPageSize = size;
        m_shownPage = page;
        searchResultShown = mark;
        // Comes after the assignments above, because it numbers the rows and labels the result
        // from them.
        updateShow(reply);
    };
    call.onFailed = [restore](const QString &) { restore(); };
    call.onTimeout = [restore] { restore(); };
    Service::send(call);
}

// Takes over the order's figures first, then fills the table, then writes the summary. The
// quantity and size texts kept here are later passed to the cutting window and the dashboards.
void progressForm::updateShow(const QJsonObject &reply)
{
    bundleCount = MessageBoxStyle::boundedText(JsonValue::text(reply.value(QStringLiteral("allcuttingnum"))), 100);
    orderQuantity = MessageBoxStyle::boundedText(JsonValue::text(reply.value(QStringLiteral("num"))), 100);
    sizeRatio = MessageBoxStyle::boundedText(JsonValue::text(reply.value(QStringLiteral("content"))), 100);
    actualCutCount = replyCount(reply.value(QStringLiteral("actualnum")));
    totalCount = replyCount(reply.value(QStringLiteral("total")));
    // The service's own limit takes precedence over the size asked for, since it may deliver fewer
    // rows a page.
    qint64 limit = replyCount(reply.value(QStringLiteral("limit")), m_shownPageSize);
    // A limit of 0 would divide by zero: the page size sent stands in.
    if (limit <= 0)
        limit = m_shownPageSize > 0 ? m_shownPageSize : 100;
    sumTotalNum = replyNumber(reply.value(QStringLiteral("sumTotalNum")));
    sumTotalIncome = Money::cents(reply.value(QStringLiteral("sumTotalIncome")));
    // Rounds up: 250 rows at 100 a page give (250 + 99) / 100 = 3 pages. No rows give 0, raised to
    // 1 so that the bar can show page 1 of 1.
    pageCount = static_cast<int>(qBound<qint64>(1, (totalCount + limit - 1) / limit, std::numeric_limits<int>::max()));
    updatePageBar();
    // A progress above 100 percent is shown as a full bar, since the bar's range ends there.
    progressBar->setValue(
        static_cast<int>(qBound<qint64>(0, replyCount(reply.value(QStringLiteral("progress"))), 100)));
    // The second argument is the number of the first row, counted across pages: page 3 with 100
    // rows a page starts at (3 - 1) * 100 + 1 = 201.
    tableWidget->fillRegistrations(reply.value(QStringLiteral("data")).toArray(),
        static_cast<qint64>(m_shownPage - 1) * m_shownPageSize + 1, kPlaceholder);
    // Must follow the fill, because the summary asks the table how many rows it has and whether
    // they are real ones.
    updateSummaryLabels();
}

void progressForm::updateSummaryLabels()
{
    const QString head
        = QStringLiteral("实裁：") + QString::number(actualCutCount) + QStringLiteral("  总扎数：") + bundleCount;
    // The placeholder also occupies the table, so the row count alone would not tell an empty
    // result from a filled one.
    if (showingRows()) {
        label_msg->setText((searchResultShown ? QStringLiteral("(搜索结果) ") : QString())
            + QStringLiteral("本页%1条，共%2条，更新时间：").arg(tableWidget->rowCount()).arg(totalCount) + nowText());
        // The pieces are summed as a double and shown rounded to a whole number; the wages stay in
        // cents until this text.
        labelName->setText(head + QStringLiteral("  累计件数：") + QString::number(sumTotalNum, 'f', 0)
            + QStringLiteral("  累计工资：") + Money::centsText(sumTotalIncome));
    } else {
        label_msg->setText(QStringLiteral("暂无数据，更新时间：") + nowText());
        labelName->setText(head + QStringLiteral("  完成工序件数：0  总工资：0"));
    }
}

void progressForm::updatePageBar()
{
    if (auto *info = findChild<QLabel *>(QStringLiteral("pageInfoLabel"))) {
        const QString text
            = QStringLiteral("第 %1 / %2 页，共 %3 条").arg(currentPage).arg(qMax(pageCount, 1)).arg(totalCount);
        info->setText((searchResultShown ? QStringLiteral("(搜索结果) ") : QString()) + text);
    }
    if (m_pageSpin) {
        // The maximum goes first: setValue() is limited to the current range, so with an old
        // maximum of 1 page 4 would be shown as 1.
        m_pageSpin->setMaximum(qMax(pageCount, 1));
        m_pageSpin->setValue(currentPage);
    }
    auto enable = [this](const char *name, bool on) {
        if (auto *b = findChild<QPushButton *>(QLatin1String(name)))
            b->setEnabled(on);
    };
    enable("firstPageBtn", currentPage > 1);
    enable("prevPageBtn", currentPage > 1);
    // Buttons that lead nowhere are disabled. On page 1 of 1 that is all four of them.
    enable("nextPageBtn", currentPage < pageCount);
    enable("lastPageBtn", currentPage < pageCount);
}

// ---- sorting and searching

void progressForm::on_pushButton_refresh_clicked()
{
    reloadFirstPage();
}

void progressForm::on_pushButton_search_clicked()
{
    keyword = m_hiddenSearchLine->text().trimmed();
    requestPage(1);
}

// The sort is part of the request, so the list starts over at page 1 in the new order. The field
// and direction are kept and go with later page requests, and a running search stays in force.
void progressForm::on_pushButton_timeSort_clicked()
{
    sortField = QStringLiteral("date");
    sortOrder = QStringLiteral("desc");
    requestPage(1);
}

// There is no unsorted state: cancelling a sort means going back to the newest registrations
// first.
void progressForm::on_pushButton_cancel_clicked()
{
    on_pushButton_timeSort_clicked();
}

void progressForm::on_pushButton_workSort_clicked()
{
    sortField = QStringLiteral("work");
    sortOrder = QStringLiteral("asc");
    requestPage(1);
}

void progressForm::on_pushButton_bundleSort_clicked()
{
    sortField = QStringLiteral("bundle");
    sortOrder = QStringLiteral("asc");
    requestPage(1);
}

void progressForm::on_pushButton_zgySort_clicked()
{
    sortField = QStringLiteral("zgyname");
    sortOrder = QStringLiteral("asc");
    requestPage(1);
}

void progressForm::on_pushButton_moreSort_clicked()
{
    MessageBoxStyle::information(this, kHint,
        QStringLiteral("点击首行表头如【选择】、【登记时间】、【登记员工】、【扎号】、【尺码】等进行排序，操作更便捷"));
}

// Clears both the widgets and the values kept for requests, but not the keyword; the callers set
// or clear that themselves.
void progressForm::resetSearchInputs()
{
    for (const char *name : kSearchLines)
        line(name)->clear();
    // If the box was ticked, this also disables both date fields through setPairEnabled().
    m_dateFilter->setChecked(false);
    m_dateStart->setDate(Clock::today().addDays(-30));
    m_dateEnd->setDate(Clock::today());
    for (QString &v : m_searchValues)
        v.clear();
}

void progressForm::searchByKeyword()
{
    // The two kinds of search exclude each other: the fields are emptied here, as searchByFields()
    // empties the keyword. Otherwise the request would carry both.
    resetSearchInputs();
    keyword = m_keywordLine->text().trimmed();
    requestPage(1);
}

void progressForm::searchByFields()
{
    m_keywordLine->clear();
    keyword.clear();
    // What is sent are these copies, not the edits, so text typed later has no effect on paging
    // until a search is started.
    for (int i = 0; i < 7; ++i)
        m_searchValues[i] = line(kSearchLines[i])->text().trimmed();
    const bool dates = m_dateFilter->isChecked();
    // Without the tick both dates stay empty, and requestPage() then leaves them out of the
    // request.
    m_searchValues[7] = dates ? m_dateStart->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    m_searchValues[8] = dates ? m_dateEnd->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    requestPage(1);
}

// Ends both kinds of search, unlike a refresh, which keeps the values searched by field. The sort
// order stays.
void progressForm::clearSearch()
{
    resetSearchInputs();
    m_keywordLine->clear();
    keyword.clear();
    requestPage(1);
}

// Searches for the value of a cell in the current row by typing it into the matching edit. Values
// already in the other edits stay and narrow the search further.
void progressForm::quickSearch(int column, const char *lineName)
{
    const int row = tableWidget->currentRow();
    if (row < 0 || !showingRows())
        return;
    const QTableWidgetItem *item = tableWidget->item(row, column);
    QLineEdit *edit = line(lineName);
    if (!edit)
        return;
    edit->setText(item ? item->text() : QString());
    // Emitting the signal takes the same way as the Return key: it clicks the search button, which
    // runs searchByFields().
    emit edit->returnPressed();
}

// The search slots take no argument because the menu connects them as plain member pointers. Each
// ties a table column to its edit, and a mismatch would search the wrong field.
void progressForm::on_searchProcess()
{
    quickSearch(ZgyColumn::Process, "editSearchZgyname");
}

void progressForm::on_searchBatch()
{
    quickSearch(ZgyColumn::Batch, "editSearchBatch");
}

void progressForm::on_searchWork()
{
    quickSearch(ZgyColumn::Worker, "editSearchWork");
}

void progressForm::on_searchBundle()
{
    quickSearch(ZgyColumn::Bundle, "editSearchBundle");
}

void progressForm::on_searchSize()
{
    quickSearch(ZgyColumn::Size, "editSearchSize");
}

void progressForm::on_searchColour()
{
    quickSearch(ZgyColumn::Colour, "editSearchColour");
}

void progressForm::on_searchPrice()
{
    quickSearch(ZgyColumn::Price, "editSearchPrice");
}

// ---- table services

QList<int> progressForm::tickedRows() const
{
    return tableWidget->tickedRows();
}

QString progressForm::registrationId(int row) const
{
    return tableWidget->registrationId(row);
}

bool progressForm::showingRows() const
{
    return tableWidget->showingRows();
}

void progressForm::on_pushButton_showSet_clicked()
{
    selectZgyItemShow chooser(nullptr);
    chooser.exec();
    // Runs however the chooser was closed, as its result is not looked at here.
    tableWidget->applyColumnVisibility();
}

void progressForm::onCopyCellContent()
{
    // The placeholder text does not count as a cell, so it cannot be copied.
    const QTableWidgetItem *item = showingRows() ? tableWidget->currentItem() : nullptr;
    if (!item) {
        showToast(this, QStringLiteral("请先选择要复制的单元格"), 500);
        return;
    }
    QApplication::clipboard()->setText(item->text());
    showToast(this, QStringLiteral("已复制: ") + item->text(), 500);
}

void progressForm::tableSelectAll()
{
    tableWidget->toggleAllTicks();
}

QString progressForm::exportFileName() const
{
    QString name = safeNamePart(style) + QLatin1Char('_') + safeNamePart(orderNumber);
    // Removes dots and underscores at the front. If the style part comes out empty, "_A12" becomes
    // "A12"; a leading dot would hide the file on Unix-like systems. When nothing is left, a fixed
    // name is used.
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("登记导出");
    return name + QStringLiteral(".csv");
}

void progressForm::on_pushButton_saveFile_clicked()
{
    const QString dir = GetInidate(kExportDirKey);
    const QString path = UiSeam::getSaveFileName(
        this, QStringLiteral("保存文件"), dir + QLatin1Char('/') + exportFileName(), QStringLiteral("CSV文件(*.csv)"));
    qCInfo(lcProgress).noquote() << "fileName: " << path;
    // "D:/out/a.csv" gives "D:/out". The folder is remembered before the file is written, so it is
    // kept even if writing fails.
    const QString chosenDir = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!path.isEmpty() && !chosenDir.isEmpty())
        SetInidate(kExportDirKey, chosenDir);
    if (path.isEmpty())
        return;

    // The table stays as shown; the written fields lose their line breaks.
    if (!writeTableCsv(this, path, tableWidget, kZgyColumnCount, showingRows()))
        qCWarning(lcProgress) << "registration export could not be written:" << path;
}

// ---- row actions

void progressForm::tableContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = tableWidget;
    // rowAt() gives -1 below the last row. No menu opens there, nor over the placeholder.
    const int row = table->rowAt(pos.y());
    if (row < 0 || !showingRows())
        return;
    auto cell = [table, row](int c) {
        const QTableWidgetItem *item = table->item(row, c);
        return item ? item->text() : QString();
    };
    // Removes the entries of the previous opening; without this they would pile up beside the new
    // ones.
    quickSearchMenu->clear();
    // The action starts without a text, and MenuEntry::showValue() is given the label and the
    // cell's value to put on it.
    const auto add = [this](const QString &label, const QString &value, void (progressForm::*search)()) {
        MenuEntry::showValue(quickSearchMenu, quickSearchMenu->addAction(QString(), this, search), label, value);
    };
    add(QStringLiteral("搜索工序: "), cell(ZgyColumn::Process), &progressForm::on_searchProcess);
    add(QStringLiteral("搜索床号: "), cell(ZgyColumn::Batch), &progressForm::on_searchBatch);
    add(QStringLiteral("搜索员工: "), cell(ZgyColumn::Worker), &progressForm::on_searchWork);
    add(QStringLiteral("搜索扎号: "), cell(ZgyColumn::Bundle), &progressForm::on_searchBundle);
    add(QStringLiteral("搜索尺码: "), cell(ZgyColumn::Size), &progressForm::on_searchSize);
    add(QStringLiteral("搜索颜色: "), cell(ZgyColumn::Colour), &progressForm::on_searchColour);
    add(QStringLiteral("搜索单价: "), cell(ZgyColumn::Price), &progressForm::on_searchPrice);
    // The request's position is the viewport's: mapped through it, the menu
    // opens at the pointer, not a header's height above it. It runs until it
    // closes.
    tableMenu.exec(table->viewport()->mapToGlobal(pos));
}

void progressForm::on_pushButton_delete_clicked()
{
    const QStringList ids = tableWidget->confirmedDeletion(this);
    // An empty list means there is nothing to delete, so no request is sent.
    if (ids.isEmpty())
        return;
    // The first page is read once the last deletion has its outcome, however
    // many rows went, unless every request failed.
    RegistrationDeletion run;
    run.window = this;
    run.indicator = m_indicator;
    run.finished = [this](const RegistrationDeletion::Outcome &outcome) {
        // A deletion with an unknown outcome may have taken effect, so it counts as a change as
        // well.
        if (!outcome.deleted.isEmpty() || !outcome.unknown.isEmpty())
            m_changedData = true;
        if (outcome.answeredOrUnknown())
            reloadFirstPage();
    };
    run.send(ids);
}

QString progressForm::selectedRegistrationId() const
{
    return tableWidget->selectedRegistrationId();
}

void progressForm::on_pushButton_edit_clicked()
{
    // A window of its own (no parent), as the other registration lists open it.
    editSelectedRegistration(nullptr);
}

// The parent decides which window the correction belongs to: none from the table and menu, this
// window from the advice dialog. The checks run again here, since that dialog offers the
// correction whatever is selected.
void progressForm::editSelectedRegistration(QWidget *parent)
{
    if (!editAction->isEnabled())
        return;
    if (tableWidget->selectedItems().isEmpty() || !showingRows()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要编辑的行"));
        return;
    }
    const QString id = selectedRegistrationId();
    if (id.isEmpty())
        return;
    // A true result counts as a change, and the list is read again from its first page, which also
    // ends a keyword search.
    if (WindowOpener::instance()->editRegistration(id, parent)) {
        m_changedData = true;
        on_pushButton_refresh_clicked();
    }
}

// Explains the bulk way and the single way to change a quantity or a price, then opens the window
// chosen. The flag selects the quantity texts and the bundle window, otherwise the price texts and
// the process window.
void progressForm::showAdvice(bool quantity)
{
    QDialog dialog(this);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setFixedSize(500, 200);
    dialog.setWindowTitle(quantity ? QStringLiteral("数量修改提示") : QStringLiteral("工价修改提示"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(quantity
            ? QStringLiteral("批量修改数量：点击【各扎进度管理】修改该扎的裁床数量并同步到该扎的全部登记数据。\n\n"
                             "单条修改数量：点击【编辑登记】仅修改当前单条登记的数量。")
            : QStringLiteral(
                "批量修改工价：点击【工价和工序管理】统一修改该工序工价并同步到该订单该工序所有已登记数据。\n\n"
                "单条修改工价：点击【编辑登记】仅修改当前单条登记的工价。"),
        &dialog);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; color: #333; line-height: 1.5; padding: 10px; }"));
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    auto button = [&dialog, row](const QString &caption, const char *bg, const char *hover) {
        auto *b = new QPushButton(caption, &dialog);
        b->setStyleSheet(QStringLiteral("QPushButton{color:white;font-size:14px;border:none;padding:8px 16px;"
                                        "border-radius:4px;background:%1;}QPushButton:hover{background:%2;}")
                             .arg(QLatin1String(bg), QLatin1String(hover)));
        row->addWidget(b);
        return b;
    };
    QPushButton *open
        = button(quantity ? QStringLiteral("各扎进度管理") : QStringLiteral("工价和工序管理"), "#28B8A1", "#239688");
    QPushButton *edit = button(QStringLiteral("编辑登记"), "#ed7b2f", "#ea6550");
    QPushButton *cancel = button(QStringLiteral("取消"), "#909399", "#767A82");
    layout->addLayout(row);
    // Stays 0 when the dialog is cancelled or closed, and nothing opens then. The handlers may
    // capture it by reference because exec() returns before it goes out of scope.
    int choice = 0;
    connect(open, &QPushButton::clicked, &dialog, [&] {
        choice = 1;
        dialog.accept();
    });
    connect(edit, &QPushButton::clicked, &dialog, [&] {
        choice = 2;
        dialog.accept();
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.exec();
    // Acts after exec() has returned, so the next window does not open on top of the advice.
    if (choice == 1) {
        if (quantity)
            on_pushButton_cuttingManage_clicked();
        else
            on_pushButton_processManage_clicked();
    } else if (choice == 2) {
        // From the advice, the correction opens over this window.
        editSelectedRegistration(this);
    }
}

void progressForm::on_pushButton_editNum_clicked()
{
    showAdvice(true);
}

void progressForm::on_pushButton_editPrice_clicked()
{
    showAdvice(false);
}

void progressForm::onBatchEditClicked()
{
    QStringList ids;
    QStringList names;
    for (int r : tickedRows()) {
        const QString id = registrationId(r);
        // Rows without an id cannot be sent and are passed over; if only such rows are ticked, the
        // notice below appears.
        if (id.isEmpty())
            continue;
        ids << id;
        const QTableWidgetItem *item = tableWidget->item(r, ZgyColumn::Process);
        const QString name = item ? item->text() : QString();
        // Keeps each process name once, in the order of the rows. Ten ticked rows of one process
        // give one name and no question.
        if (!names.contains(name))
            names << name;
    }
    if (ids.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先勾选要批量修改的登记记录"));
        return;
    }
    if (names.size() >= 2) {
        QStringList shown;
        // The names are escaped because they are placed in a message text, where markup in a name
        // would otherwise be able to take effect.
        for (const QString &name : qAsConst(names))
            shown << name.toHtmlEscaped();
        if (!MessageBoxStyle::question(this, kHint,
                QStringLiteral("您选择的登记包含不同工序： %1 确定要继续批量修改吗？")
                    .arg(shown.join(QStringLiteral("、"))),
                QString(), 2))
            return;
    }
    // The inner block destroys the dialog before the page is requested again, so only its result
    // is carried out.
    int result = QDialog::Rejected;
    {
        BatchEditZgyDialog dialog(ids, mainid, this);
        result = dialog.exec();
    }
    if (result == QDialog::Accepted) {
        m_changedData = true;
        // Stays on the current page and keeps the keyword, unlike reloadFirstPage(), so the user
        // sees the edited rows where they were.
        requestPage(currentPage);
    }
}

void progressForm::onBatchRegisterClicked()
{
    int result = QDialog::Rejected;
    {
        BatchRegisterDialog dialog(orderNumber, style, mainid, this);
        // Registrations made while the dialog is still open are shown in the list behind it at
        // once, and they count as a change even if the dialog is cancelled later.
        connect(&dialog, &BatchRegisterDialog::registrationsChanged, this, [this] {
            m_changedData = true;
            requestPage(currentPage);
        });
        result = dialog.exec();
    }
    if (result == QDialog::Accepted) {
        m_changedData = true;
        requestPage(currentPage);
    }
}

void progressForm::on_viewRecordDetail()
{
    const QString id = selectedRegistrationId();
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择要查看的登记"));
        return;
    }
    qCInfo(lcProgress).noquote() << "progressForm::on_viewRecordDetail() id:" << id;
    WindowOpener::instance()->showRegistration(id, this);
}

void progressForm::on_pushButton_cuttingManage_clicked()
{
    // Only a true result marks a change, but the list is read again in either case. The quantity
    // and size texts come from the last accepted page reply.
    if (WindowOpener::instance()->openCutting(mainid, style, orderNumber, orderQuantity, sizeRatio, this))
        m_changedData = true;
    qCInfo(lcProgress) << "success: ";
    reloadFirstPage();
}

void progressForm::on_pushButton_processManage_clicked()
{
    WindowOpener::instance()->openProcessEditor(mainid, style, orderNumber, this);
    qCInfo(lcProgress) << "success: ";
    reloadFirstPage();
}

void progressForm::on_pushButton_dashboard_clicked()
{
    Dashboard dashboard(mainid, style, orderNumber, orderQuantity, sizeRatio, this);
    dashboard.exec();
}

void progressForm::on_pushButton_dashboard_3_clicked()
{
    Dashboard dashboard(mainid, style, orderNumber, orderQuantity, sizeRatio, this);
    // The same dashboard as the other button opens; the tab is chosen before exec(), which does
    // not return until the window closes.
    dashboard.onTabChanged(Dashboard::WageSummaryTab);
    dashboard.exec();
}

void progressForm::on_pushButton_processStats_clicked()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getorderprocessstats");
    call.body.insert(QStringLiteral("mainid"), mainid);
    call.window = this;
    call.indicator = m_indicator;
    // The button that started the request, found by the name given in the tool table.
    call.control = findChild<QPushButton *>(QStringLiteral("pushButton_processStats"));
    call.logName = QStringLiteral("getorderprocessstats");
    call.failedToast = QStringLiteral("获取统计数据失败");
    call.onBody = [this](const QByteArray &body) { showProcessStats(body); };
    Service::send(call);
}

void progressForm::showProcessStats(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("getorderprocessstats"))) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    const ProcessCheck check = processCheckFromReply(reply);
    // An accepted reply without statistics gets a short notice in place of an empty dialog.
    if (!check.hasStats) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("暂无登记数据"));
        return;
    }
    createProcessCheckDialog(check, this)->exec();
}
