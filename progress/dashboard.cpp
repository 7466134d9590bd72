/*
 * Runs the order dashboard, a dialog whose tabs are filled from the service when first shown.
 * onTabChanged marks a tab as loaded and calls its createTab method, which sends a request; the
 * reply handler checks the answer, builds a fresh content widget and hands it to setPageContent.
 * Failures, time-outs and unreadable replies go through onTabRequestFailed, which takes the mark
 * back so the tab can be asked for again. The m_loaded marks are therefore the state that loaders
 * and handlers share. Buttons and table cells open further windows, and the wage export sends a
 * request of its own.
 */
#include "dashboard.h"

#include "cellbuttondelegate.h"
#include "processsummary.h"
#include "progressform.h"
#include "wagesummary.h"
#include "zgydetaildialog.h"

#include "base/settings.h"
#include "common/wholefigures.h"
#include "common/messageboxstyle.h"
#include "common/progressdelegate.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowopener.h"
#include "common/workbook.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

Q_LOGGING_CATEGORY(lcDashboard, "tess.progress.dashboard")

namespace {

const QString kHint = QStringLiteral("温馨提示");
constexpr int kProcessRowHeight = 40;
constexpr int kAbnormalRowHeight = 32;

// Process table columns.
enum { ColTitle, ColFigures, ColBar, ColBundleDetail, ColGridDetail, ProcessColumns };
// Holds the bare process name on the title cell. The cell's text is built from the row number as
// well, so it cannot serve as the name when a button in the row is clicked.
constexpr int kNameRole = Qt::UserRole + 1;

const QString kTabStyle = QStringLiteral(
    "QTabWidget::pane{border:none;margin:0px;padding:0px;top:0px;}"
    "QTabBar{background:#f0f0f0;}"
    "QTabBar::tab{background:#f0f0f0;padding:4px 10px;margin-right:2px;border-top-left-radius:4px;"
    "border-top-right-radius:4px;font-size:8pt;}"
    "QTabBar::tab:selected{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f5a962,stop:0.45 #f8d4a8,"
    "stop:0.75 #f2e2d0,stop:1 #f0f0f0);color:#a85a20;margin-bottom:-1px;padding-bottom:5px;}"
    "QTabBar::tab:!selected:hover{background:#e0e0e0;}");

// The text format is fixed to plain, so a text with angle brackets is shown as typed and not
// guessed to be rich text.
QLabel *centredLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The tooltip repeats the text, so a cell whose column is too narrow can still be read in full.
QTableWidgetItem *cell(const QString &text, int alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    item->setToolTip(text);
    return item;
}

// The role alone does not draw a button: the column needs a CellButtonDelegate too. The click
// handlers test the same role, so a cell made by cell() in that column does not react to clicks.
QTableWidgetItem *buttonCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setData(CellButtonDelegate::ButtonRole, true);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Gives the rows one fixed height, which the callers rely on when they work out a table's height
// from its row count. It also selects whole rows; a caller that wants single cells selected must
// say so after this call, or it is overridden.
void fixRows(QTableWidget *table, int height)
{
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(height);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(false);
}

constexpr int kWageRowHeight = 30;
const QString kExportDirKey = QStringLiteral("FILE/PROGRESSSELECTDIR");
const QString kExportFailed = QStringLiteral("导出失败");

// One section of the wage tab: per worker and process (seven columns) or
// per worker (six). As tall as its rows: the page scrolls, not the table.
QTableWidget *wageTable(const QVector<WageSummaryRow> &rows, bool perWorker, const QString &name, QWidget *parent)
{
    // The order of the headers must match the order in which the cell texts are gathered below,
    // since both are placed by position.
    const QStringList headers = perWorker
        ? QStringList { QStringLiteral("款式"), QStringLiteral("订单号"), QStringLiteral("员工姓名"),
              QStringLiteral("总数量"), QStringLiteral("总收入(元)"), QStringLiteral("签名") }
        : QStringList { QStringLiteral("款式"), QStringLiteral("订单号"), QStringLiteral("员工姓名"),
              QStringLiteral("工艺名称"), QStringLiteral("工序名称"), QStringLiteral("数量"),
              QStringLiteral("收入(元)") };
    // The income stands right after the quantity in both layouts: columns 3 and 4 per worker, 5
    // and 6 per worker and process. Both the alignment and the columns kept whole are derived from
    // this one number.
    const int quantityColumn = perWorker ? 3 : 5;
    auto *table = new QTableWidget(parent);
    table->setObjectName(name);
    // Painting is held back while the cells are filled and must be switched on again before the
    // table is returned, or it would stay blank.
    table->setUpdatesEnabled(false);
    table->setColumnCount(headers.size());
    table->setRowCount(rows.size());
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kWageRowHeight);
    const int centred = Qt::AlignCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < rows.size(); ++r) {
        const WageSummaryRow &row = rows.at(r);
        QStringList texts { row.style, row.orderid, row.work };
        if (!perWorker)
            texts << row.gyname << row.zgyname;
        texts << wageQuantityText(row.totalNum) << wageIncomeText(row.totalIncome);
        // The signature column has no figure; the empty text keeps the number of cells equal to
        // the six headers.
        if (perWorker)
            texts << QString();
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            item->setTextAlignment(c == quantityColumn || c == quantityColumn + 1 ? right : centred);
            table->setItem(r, c, item);
        }
    }
    table->setShowGrid(true);
    table->setStyleSheet(QStringLiteral("QTableWidget{border:1px solid #d0d0d0;gridline-color:#d0d0d0;}"
                                        "QTableWidget::item:selected{background:#e0e0e0;color:black;}"));
    // The order number, the quantity and the income: never cut short. The
    // table is as tall as its rows, with no room for a sideways scroll bar:
    // the tab is wider than the seven columns' headers and figures.
    keepColumnsWhole(table, { 1, quantityColumn, quantityColumn + 1 });
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a header of 25 pixels, 3 rows and a frame of 1 this is 25 + 3 * 30 + 2 = 117. It is
    // worked out after the style sheet is set, because the border given there can change the frame
    // width.
    table->setFixedHeight(
        table->horizontalHeader()->sizeHint().height() + rows.size() * kWageRowHeight + 2 * table->frameWidth());
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    table->setUpdatesEnabled(true);
    return table;
}

// An array under key, or false when the key holds something else.
bool arrayAt(const QJsonObject &reply, const QString &key, QJsonArray *array)
{
    // A missing or null key counts as an empty array and succeeds, so callers can tell "nothing
    // there" from a reply of the wrong shape. On false the caller's array is left untouched.
    const QJsonValue value = reply.value(key);
    if (value.isUndefined() || value.isNull()) {
        *array = QJsonArray();
        return true;
    }
    if (!value.isArray())
        return false;
    *array = value.toArray();
    return true;
}

} // namespace

// Builds the frame of the dialog with empty pages, then asks for the first tab's figures; the
// other tabs wait until they are shown.
Dashboard::Dashboard(const QString &mainid, const QString &style, const QString &orderNumber, const QString &quantity,
    const QString &ratio, QWidget *parent)
    : QDialog(parent)
    , mainid(mainid)
    , style(style)
    , orderNumber(orderNumber)
    , quantity(quantity)
    , ratio(ratio)
{
    setWindowTitle(QStringLiteral("进度仪表盘 - 订单款式：") + style);
    resize(1334, 756);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    AddStockNumToFile(mainid);

    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->tabBar()->setDrawBase(false);
    layout->addWidget(m_tabs);

    m_indicator = new QProcessIndicator(this);
    m_indicator->setProperty("m_type", 2);
    // Centred by hand for the size set above: at 1334 x 756 the corner is at (635, 362). The
    // indicator is not in the layout, so nothing else gives it a place.
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    // Entry i becomes page i and tab i, and m_pages and m_loaded use the same index. The order
    // here must therefore follow the tab constants that onTabChanged switches on.
    const struct
    {
        const char *name;
        const char *title;
    } tabs[TabCount] = {
        { "tabProcessSummary", "工序进度总览" },
        { "tabComparison", "成品/裁床/下单对比" },
        { "tabBundleProgress", "各扎进度" },
        { "tabCutOverview", "裁床表单总览" },
        { "tabWageSummary", "工序工资总览" },
    };
    for (int i = 0; i < TabCount; ++i) {
        m_pages[i] = new QWidget(this);
        m_pages[i]->setObjectName(QLatin1String(tabs[i].name));
        auto *pageLayout = new QVBoxLayout(m_pages[i]);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_tabs->addTab(m_pages[i], QString::fromUtf8(tabs[i].title));
    }
    m_tabs->setStyleSheet(kTabStyle);
    // Connected after the tabs are added: adding the first one already makes it current and emits
    // currentChanged, while later pages do not exist yet. The direct call below then loads the
    // first tab.
    connect(m_tabs, &QTabWidget::currentChanged, this, &Dashboard::onTabChanged);
    onTabChanged(ProcessSummaryTab);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const struct
    {
        const char *name;
        const char *text;
        void (Dashboard::*slot)();
    } actions[] = {
        { "pushButton_progressDetail", "员工登记明细", &Dashboard::on_pushButton_progressDetail_clicked },
        { "pushButton_processManage", "工价和工序管理", &Dashboard::on_pushButton_processManage_clicked },
        { "pushButton_cuttingManage", "各扎进度管理", &Dashboard::on_pushButton_cuttingManage_clicked },
    };
    for (const auto &a : actions) {
        auto *button = new QPushButton(QString::fromUtf8(a.text), this);
        // Connected by pointer, not by the naming pattern of the slots: the buttons share the
        // object name SmallButton, so Qt could not match them by name.
        connect(button, &QPushButton::clicked, this, a.slot);
        // The look comes from the application style sheet by object name.
        button->setObjectName(QStringLiteral("SmallButton"));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

Dashboard::~Dashboard()
{
    m_summaryLoads.dropAll();
    m_bundleLoads.dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
    setEnabled(true);
    qCInfo(lcDashboard) << "Dashboard destroyed";
}

// Returns null for an index outside the tabs, so a caller has to check before using the page.
QWidget *Dashboard::page(int index) const
{
    return index >= 0 && index < TabCount ? m_pages[index] : nullptr;
}

// Starts a tab's request when the tab is first shown. The mark means "asked for", not "filled": it
// is set while the reply is still on its way, so switching to and fro sends no second request. The
// range check also turns away -1, which a tab widget reports when no tab is current.
void Dashboard::onTabChanged(int index)
{
    if (index < 0 || index >= TabCount || m_loaded[index])
        return;
    // Set before switching, so the switch's own signal finds the tab loaded.
    m_loaded[index] = true;
    switch (index) {
    case ProcessSummaryTab:
        createTab1();
        break;
    case ComparisonTab:
        createTab2();
        break;
    case BundleProgressTab:
        createTab5();
        break;
    case CutOverviewTab:
        createTab3();
        break;
    case WageSummaryTab:
        createTab4();
        break;
    }
    // Does nothing when the call came from the tab widget's own signal; it matters for a direct
    // call, which may name a tab that is not in front.
    m_tabs->setCurrentIndex(index);
}

// Shows nothing itself. The reply handlers call it before they put up a message, so the mark is
// already right while the message is on screen.
void Dashboard::onTabRequestFailed(int index)
{
    // The page stays as it was; showing the tab again asks again.
    m_loaded[index] = false;
}

// Swaps the whole content of a page. The page's layout takes the new widget over as a child of the
// page, so callers hand it in and do not delete it.
void Dashboard::setPageContent(int index, QWidget *content)
{
    QLayout *layout = m_pages[index]->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Hidden now: until it is deleted it would still be painted under
        // the new content.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deleted later from the event loop and not here, because the call may come from a
            // signal of a widget inside the old content.
            w->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting the item does not delete its widget,
        // which is why the two are dealt with separately.
        delete item;
    }
    layout->addWidget(content);
}

void Dashboard::showNotAvailable(int index)
{
    auto *content = new QWidget(m_pages[index]);
    auto *layout = new QVBoxLayout(content);
    QLabel *label
        = centredLabel(QStringLiteral("该页的统计数据暂未开放"), QStringLiteral("notAvailableLabel"), content);
    label->setStyleSheet(QStringLiteral("color:#888888; padding: 8px;"));
    layout->addWidget(label);
    setPageContent(index, content);
}

// Asks for the process totals of the order. A failure and a time-out both take the loaded mark
// back, but a reply that comes after the time-out is still accepted and sets the mark again.
void Dashboard::createTab1()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgysumbyorder");
    call.body = QJsonObject { { QStringLiteral("mainid"), mainid } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_summaryLoads;
    call.logName = QStringLiteral("getzgysumbyorder");
    call.onBody = [this](const QByteArray &body) { onProcessSummaryReply(body); };
    call.onFailed = [this](const QString &) { onTabRequestFailed(ProcessSummaryTab); };
    call.onTimeout = [this] { onTabRequestFailed(ProcessSummaryTab); };
    Service::send(call);
}

// The other tabs are filled by their own loaders as their figures become
// available.
void Dashboard::createTab2()
{
    qCInfo(lcDashboard) << "createTab2";
    // reloadComparisonTab also calls this method directly, past onTabChanged, and so has to see to
    // the loaded mark itself.
    Service::Call call;
    call.path = QStringLiteral("/admin/getfinishedjgg");
    call.body = QJsonObject { { QStringLiteral("mainid"), mainid } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_comparisonLoads;
    call.logName = QStringLiteral("getfinishedjgg");
    call.onBody = [this](const QByteArray &body) { onComparisonReply(body); };
    call.onFailed = [this](const QString &) { onTabRequestFailed(ComparisonTab); };
    call.onTimeout = [this] { onTabRequestFailed(ComparisonTab); };
    Service::send(call);
}

void Dashboard::createTab3()
{
    qCInfo(lcDashboard) << "createTab3";
    Service::Call call;
    call.path = QStringLiteral("/admin/getorderinfo");
    // Unlike the other loaders here, this request names the order as "_id" and adds the belong_id
    // of the current user.
    call.body = QJsonObject { { QStringLiteral("_id"), mainid },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_cutLoads;
    call.logName = QStringLiteral("getorderinfo");
    call.onBody = [this](const QByteArray &body) { onCutOverviewReply(body); };
    call.onFailed = [this](const QString &) { onTabRequestFailed(CutOverviewTab); };
    call.onTimeout = [this] { onTabRequestFailed(CutOverviewTab); };
    Service::send(call);
}

// Uses the same address and body as exportToExcel, and both replies are read by
// WageSummary::fromReply, so a change to the request or to its reading concerns the page and the
// workbook alike.
void Dashboard::createTab4()
{
    qCInfo(lcDashboard) << "createTab4";
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgysumbyuser");
    call.body = QJsonObject { { QStringLiteral("mainid"), mainid } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_wageLoads;
    call.logName = QStringLiteral("getzgysumbyuser");
    call.onBody = [this](const QByteArray &body) { onWorkerSummaryReply(body); };
    call.onFailed = [this](const QString &) { onTabRequestFailed(WageSummaryTab); };
    call.onTimeout = [this] { onTabRequestFailed(WageSummaryTab); };
    Service::send(call);
}

// Checks the reply in three steps before the page is touched: it must parse, have status 1 and
// hold arrays under both keys. If a step fails, the old content stays and the mark is taken back.
// The new content is put together first and replaces the page only in the last line.
void Dashboard::onProcessSummaryReply(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("getzgysumbyorder"))) {
        onTabRequestFailed(ProcessSummaryTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        onTabRequestFailed(ProcessSummaryTab);
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    QJsonArray data, abnormal;
    // A reply without one of these keys passes as an empty list; a key that holds, say, a text
    // makes the whole reply unreadable.
    if (!arrayAt(reply, QStringLiteral("data"), &data)
        || !arrayAt(reply, QStringLiteral("abnormalProcesses"), &abnormal)) {
        onTabRequestFailed(ProcessSummaryTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    // A late reply of a request that timed out still fills the page.
    m_loaded[ProcessSummaryTab] = true;

    auto *content = new QWidget(m_pages[ProcessSummaryTab]);
    auto *layout = new QVBoxLayout(content);
    QLabel *title = centredLabel(QStringLiteral("订单工序进度总览"), QStringLiteral("summaryTitle"), content);
    QFont font = title->font();
    font.setPointSize(10);
    font.setWeight(75);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(10);

    // There are three cases: neither list has entries, so one line says so; only abnormal entries
    // exist, so a hint explains why no process table is shown; or the processes get their table.
    // The abnormal section below is added on its own condition and can follow either of the last
    // two.
    if (data.isEmpty() && abnormal.isEmpty()) {
        layout->addWidget(centredLabel(QStringLiteral("暂无数据"), QStringLiteral("emptyLabel"), content));
    } else if (data.isEmpty()) {
        QLabel *hint = centredLabel(
            QStringLiteral("订单暂未定义工序，下方为已登记的异常工序。"), QStringLiteral("noProcessHint"), content);
        hint->setStyleSheet(QStringLiteral("color:#888888; padding: 8px;"));
        layout->addWidget(hint);
    } else {
        // The stretch lets the table grow with the page up to the maximum height that processTable
        // sets; the stretch at the end of the layout takes what remains.
        layout->addWidget(processTable(data, content), 1);
    }

    if (!abnormal.isEmpty()) {
        auto *line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setStyleSheet(QStringLiteral("color:#f0d4d4;"));
        layout->addWidget(line);
        layout->addSpacing(8);
        auto *heading
            = new QLabel(QStringLiteral("异常登记 (工序表中不存在该工序)  共 %1 个").arg(abnormal.size()), content);
        heading->setObjectName(QStringLiteral("abnormalTitle"));
        heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; padding: 5px; color: #c62828;"));
        layout->addWidget(heading);
        layout->addWidget(abnormalTable(abnormal, content));
        layout->addSpacing(10);
    }
    layout->addStretch(1);
    setPageContent(ProcessSummaryTab, content);
}

// Follows the same order of checks as the process summary, with WageSummary::fromReply judging the
// shape of the data. The title and the export button stay outside the scroll area, so they remain
// in view while the tables scroll.
void Dashboard::onWorkerSummaryReply(const QByteArray &body)
{
    qCDebug(lcDashboard) << "worker data reply of" << body.size() << "bytes";
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("getzgysumbyuser"))) {
        onTabRequestFailed(WageSummaryTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        qCInfo(lcDashboard) << "load worker data failed";
        onTabRequestFailed(WageSummaryTab);
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    WageSummary summary;
    if (!WageSummary::fromReply(reply, &summary)) {
        onTabRequestFailed(WageSummaryTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    qCInfo(lcDashboard) << "load worker data success";
    m_loaded[WageSummaryTab] = true;

    auto *content = new QWidget(m_pages[WageSummaryTab]);
    auto *layout = new QVBoxLayout(content);
    auto *headerRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("工序工资总览"), content);
    title->setObjectName(QStringLiteral("wageTitle"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = title->font();
    font.setPointSize(10);
    font.setBold(true);
    title->setFont(font);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *exportButton = new QPushButton(QStringLiteral("导出Excel"), content);
    exportButton->setObjectName(QStringLiteral("SmallButton"));
    connect(exportButton, &QPushButton::clicked, this, &Dashboard::exportToExcel);
    // Kept so that exportToExcel can pass the button along with its request. A rebuilt page has a
    // new button, so this is set again with each build.
    m_wageExportButton = exportButton;
    headerRow->addWidget(exportButton);
    layout->addLayout(headerRow);
    layout->addSpacing(10);

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("wageScroll"));
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *sections = new QVBoxLayout(inner);
    // With no data at all, one line replaces the sections. Otherwise the three headings are shown
    // even if a section has no rows, with a remark in place of its table.
    if (summary.empty) {
        QLabel *empty = centredLabel(QStringLiteral("暂无员工工序数据"), QStringLiteral("wageEmptyLabel"), inner);
        QFont emptyFont = empty->font();
        emptyFont.setPointSize(10);
        empty->setFont(emptyFont);
        sections->addWidget(empty);
    } else {
        // The rows are references into the local summary, which outlives the loop. The tables copy
        // the texts into their items, so nothing points at the summary after this method returns.
        const struct
        {
            const QVector<WageSummaryRow> &rows;
            const char *heading;
            const char *name;
            bool perWorker;
        } parts[] = {
            { summary.today, "今日工序数据", "wageTodayTable", false },
            { summary.processes, "工序明细数据", "wageProcessTable", false },
            { summary.workers, "员工总数据", "wageWorkerTable", true },
        };
        for (const auto &part : parts) {
            const QString heading = QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(part.heading));
            auto *label = new QLabel(part.rows.isEmpty() ? heading + QStringLiteral("：暂无数据") : heading, inner);
            // The label's name is the table's with "Label" added, for example
            // "wageTodayTableLabel", and it exists even when the table does not.
            label->setObjectName(QLatin1String(part.name) + QStringLiteral("Label"));
            label->setTextFormat(Qt::RichText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            sections->addWidget(label);
            if (!part.rows.isEmpty())
                sections->addWidget(wageTable(part.rows, part.perWorker, QLatin1String(part.name), inner));
            // The gap separates a section from the next, so the worker section, the last one, goes
            // without.
            if (!part.perWorker)
                sections->addSpacing(20);
        }
    }
    sections->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    setPageContent(WageSummaryTab, content);
}

// Asks for the file name first and for the figures afterwards, so cancelling the file dialog costs
// no request. The file is written from the reply handler, after this method has returned.
void Dashboard::exportToExcel()
{
    qCInfo(lcDashboard) << "Exporting to Excel";
    const QString suggested
        = wageWorkbookSuggestion(GetInidate(kExportDirKey), style, orderNumber, QDateTime::currentDateTime());
    QString path = UiSeam::getSaveFileName(
        this, QStringLiteral("保存Excel文件"), suggested, QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    // The folder is remembered as soon as it is chosen, so the next export starts there even if
    // this one fails.
    SetInidate(kExportDirKey, QFileInfo(path).absolutePath());
    path = withXlsxSuffix(path);

    // The figures are fetched again, so the file holds what the service has
    // now. The button stays off until the outcome, so a second click cannot
    // start a second export. The time-out ends the export: the user has been
    // told, and no retry may write a file behind the user's back later.
    Service::Call call;
    call.path = QStringLiteral("/admin/getzgysumbyuser");
    call.body = QJsonObject { { QStringLiteral("mainid"), mainid } };
    call.window = this;
    call.indicator = m_indicator;
    // This is the button of the page as it stands now; onWorkerSummaryReply sets the member
    // whenever it rebuilds the page.
    call.control = m_wageExportButton;
    call.logName = QStringLiteral("exportToExcel");
    call.failedToast = QString();
    call.timeoutToast = QString();
    call.timeoutEnds = true;
    // Read here, so that a reply that is not JSON also ends under "导出失败".
    call.onBody = [this, path](const QByteArray &body) {
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("exportToExcel"))) {
            MessageBoxStyle::information(this, kExportFailed, Service::badReplyText());
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, kExportFailed, QStringLiteral("获取数据失败"));
            return;
        }
        // Reached only with a reply that parsed and has status 1. The path was captured by value,
        // because the local variable is gone by the time the reply arrives.
        saveWageWorkbook(path, reply);
    };
    call.onFailed = [this](const QString &) {
        MessageBoxStyle::information(this, kExportFailed, QStringLiteral("网络错误，无法获取数据"));
    };
    call.onTimeout
        = [this] { MessageBoxStyle::information(this, kExportFailed, QStringLiteral("网络超时，无法获取数据")); };
    Service::send(call);
}

// Expects a reply whose status has been checked. The figures are read and the workbook is filled
// before saveAs is called, so an unreadable reply leaves a file already at that path as it was.
void Dashboard::saveWageWorkbook(const QString &path, const QJsonObject &reply)
{
    WageSummary summary;
    if (!WageSummary::fromReply(reply, &summary)) {
        MessageBoxStyle::information(this, kExportFailed, Service::badReplyText());
        return;
    }
    Workbook book;
    fillWageWorkbook(book, summary);
    if (!book.saveAs(path)) {
        // The exact cause goes to the log; the user gets a general hint to check the path and the
        // permissions.
        qCWarning(lcDashboard) << "workbook not saved:" << book.errorString();
        MessageBoxStyle::information(this, kExportFailed, QStringLiteral("无法保存文件，请检查文件路径和权限"));
        return;
    }
    MessageBoxStyle::information(this, QStringLiteral("导出成功"), QStringLiteral("数据已成功导出到:\n%1").arg(path));
}

// Shows the order's cut table. Entry 0 of the array holds the column headings and the entries
// after it are the rows. The whole array is checked before any widget is made, so a bad row cannot
// leave a half-built page.
void Dashboard::onCutOverviewReply(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("getorderinfo"))) {
        onTabRequestFailed(CutOverviewTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        qCInfo(lcDashboard) << "load product data failed";
        onTabRequestFailed(CutOverviewTab);
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    QJsonArray cutTable;
    // The "data" object itself is required, but a missing "tabledatacut" in it counts as an order
    // without a cut table and leads to the "no data" line.
    if (!dataValue.isObject() || !arrayAt(dataValue.toObject(), QStringLiteral("tabledatacut"), &cutTable)) {
        onTabRequestFailed(CutOverviewTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    // Without this check a row of another type would turn into an empty array through toArray and
    // show up as a line of missing values.
    for (const QJsonValue &row : cutTable) {
        if (!row.isArray()) {
            onTabRequestFailed(CutOverviewTab);
            MessageBoxStyle::information(this, kHint, Service::badReplyText());
            return;
        }
    }
    qCInfo(lcDashboard) << "load product data success";
    m_loaded[CutOverviewTab] = true;
    const QJsonObject order = dataValue.toObject();

    auto *content = new QWidget(m_pages[CutOverviewTab]);
    auto *layout = new QVBoxLayout(content);
    QLabel *title = centredLabel(QStringLiteral("订单裁床表单总览"), QStringLiteral("cutTitle"), content);
    QFont font = title->font();
    font.setPointSize(10);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(10);
    layout->addWidget(cutFacts(order, cutTable, content));

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("cutScroll"));
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *innerLayout = new QVBoxLayout(inner);
    if (cutTable.isEmpty()) {
        innerLayout->addWidget(centredLabel(QStringLiteral("暂无数据"), QStringLiteral("emptyLabel"), inner));
    } else {
        const QJsonArray heading = cutTable.at(0).toArray();
        const int columns = heading.size();
        // Of 5 entries, 1 is the heading and 4 are rows: row r is read from entry r + 1, and r = 3
        // is the last. A table of nothing but a heading gives 0 rows.
        const int rows = cutTable.size() - 1;
        auto *table = new QTableWidget(inner);
        table->setObjectName(QStringLiteral("cutTable"));
        fixRows(table, kAbnormalRowHeight);
        // Has to come after fixRows, which sets the selection to whole rows.
        table->setSelectionBehavior(QAbstractItemView::SelectItems);
        table->setAlternatingRowColors(true);
        table->setShowGrid(true);
        table->setStyleSheet(QStringLiteral("QTableWidget{border:1px solid #d0d0d0;gridline-color:#d0d0d0;}"
                                            "QTableWidget::item:selected{background:#e0e0e0;color:black;}"));
        table->setUpdatesEnabled(false);
        table->setColumnCount(columns);
        table->setRowCount(rows);
        QStringList titles;
        // Headings are passed as column 0, the label column, whatever their own position, so they
        // are not treated as figures of their column.
        for (int c = 0; c < columns; ++c)
            titles << cutCellText(heading.at(c), 0);
        table->setHorizontalHeaderLabels(titles);
        table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        QFont bold = table->font();
        bold.setBold(true);
        for (int r = 0; r < rows; ++r) {
            const QJsonArray row = cutTable.at(r + 1).toArray();
            for (int c = 0; c < columns; ++c) {
                // The heading decides the number of columns. A shorter row is filled up with
                // undefined values, and cells beyond the heading are not shown.
                const QJsonValue value = c < row.size() ? row.at(c) : QJsonValue(QJsonValue::Undefined);
                auto *item = new QTableWidgetItem(cutCellText(value, c));
                item->setTextAlignment(c == 0 ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter));
                // The last row and the last column are set in bold by position alone;
                // buildColourSizeTable finds its total row by the label instead.
                if (r == rows - 1 || c == columns - 1)
                    item->setFont(bold);
                table->setItem(r, c, item);
            }
        }
        table->setUpdatesEnabled(true);
        innerLayout->addWidget(table, 1);
        auto *note = new QLabel(QStringLiteral("注：表格统计数据是将同色同码各扎数据合并后的汇总数据"), inner);
        note->setObjectName(QStringLiteral("cutNote"));
        note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        innerLayout->addWidget(note);
    }
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    setPageContent(CutOverviewTab, content);
}

// Shows three grids one above the other: finished, cut and ordered. The finished grid stands at
// the top of the reply, the other two inside "order". All three are checked before the page is
// touched, and the second and third are built with each other as the grid to compare with.
void Dashboard::onComparisonReply(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("getfinishedjgg"))) {
        onTabRequestFailed(ComparisonTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        qCInfo(lcDashboard) << "load product data failed";
        onTabRequestFailed(ComparisonTab);
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    // Every grid must be an array of rows; anything else is an unreadable reply.
    const QJsonValue orderValue = reply.value(QStringLiteral("order"));
    // For a missing or null "order" this is an empty object, so the cut and ordered grids come out
    // empty and the reply still counts as readable. An "order" of another type is refused below.
    const QJsonObject order = orderValue.toObject();
    QJsonArray finished, cut, ordered;
    bool readable = (orderValue.isObject() || orderValue.isUndefined() || orderValue.isNull())
        && arrayAt(reply, QStringLiteral("data"), &finished) && arrayAt(order, QStringLiteral("tabledatacut"), &cut)
        && arrayAt(order, QStringLiteral("ordertabledata"), &ordered);
    // Goes over pointers, so the arrays are not copied. Once a row has failed, readable stays
    // false.
    for (const QJsonArray *grid : { &finished, &cut, &ordered }) {
        for (const QJsonValue &row : *grid)
            readable = readable && row.isArray();
    }
    if (!readable) {
        onTabRequestFailed(ComparisonTab);
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    qCInfo(lcDashboard) << "load product data success";
    m_loaded[ComparisonTab] = true;

    auto *content = new QWidget(m_pages[ComparisonTab]);
    auto *layout = new QVBoxLayout(content);
    QLabel *title
        = centredLabel(QStringLiteral("订单 成品 / 裁床 / 下单 对比总览"), QStringLiteral("comparisonTitle"), content);
    QFont font = title->font();
    font.setPointSize(10);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(cutFacts(order, cut, content));
    auto *legend = new QLabel(
        QStringLiteral("<span style='color:#07C160;'>■ 相等(一致)</span>&nbsp;&nbsp;<span style='color:#FA9D3B;'>■ "
                       "警告(裁床&gt;下单 / 成品&lt;裁床)</span>&nbsp;&nbsp;<span style='color:#FA5151;'>■ "
                       "危险(裁床&lt;下单 / 成品&gt;裁床)</span>"),
        content);
    legend->setObjectName(QStringLiteral("comparisonLegend"));
    legend->setAlignment(Qt::AlignCenter);
    legend->setStyleSheet(QStringLiteral("padding: 4px;"));
    // The sections' buttons stand beside the legend, above the grids: the
    // grids of an order scroll, and a button at the foot of the third one
    // was out of view on a 1366 x 768 screen. A section without a grid has
    // no button, as before.
    auto *legendRow = new QHBoxLayout;
    legendRow->setSpacing(8);
    legendRow->addWidget(legend, 1);
    // Returns null for an empty grid, so a caller that uses the result must test it first. The
    // action is copied into the connection, as the reference passed in does not outlive the call.
    auto sectionButton
        = [this, content, legendRow](const QJsonArray &grid, const QString &text, const std::function<void()> &action) {
              if (grid.isEmpty())
                  return static_cast<QPushButton *>(nullptr);
              auto *button = new QPushButton(text, content);
              button->setObjectName(QStringLiteral("SmallButton"));
              button->setCursor(Qt::PointingHandCursor);
              connect(button, &QPushButton::clicked, this, [action] { action(); });
              legendRow->addWidget(button, 0, Qt::AlignVCenter);
              return button;
          };
    // The reload replaces the page this button stands on, so it waits for the event loop and lets
    // the click finish first.
    sectionButton(
        finished, QStringLiteral("刷新页面"), [this] { QTimer::singleShot(0, this, &Dashboard::reloadComparisonTab); });
    sectionButton(cut, QStringLiteral("修改裁床"), [this] { openCuttingForComparison(); });
    // Editing needs an installed WindowOpener; openOrderEditor tests the same condition again
    // before it uses one.
    if (QPushButton *edit = sectionButton(ordered, QStringLiteral("编辑订单"), [this] { openOrderEditor(); }))
        edit->setEnabled(WindowOpener::installed());
    layout->addLayout(legendRow);

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("comparisonScroll"));
    scroll->setWidgetResizable(true);
    // In the scroll area before it is filled: moved there full, every table
    // in it would be styled a second time.
    auto *inner = new QWidget;
    scroll->setWidget(inner);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setSpacing(15);
    QString process = reply.value(QStringLiteral("zgyname")).toString();
    // The name goes into a rich text note, so it is escaped: a process called "a<b" would
    // otherwise lose its end as a broken tag.
    process = process.isEmpty() ? QStringLiteral("(未配置)") : process.toHtmlEscaped();
    // No second grid is needed in this mode, as a cell carries both figures in its own text, done
    // and cut.
    QWidget *done = buildColourSizeTable(QStringLiteral("一、成品九宫格（已完成 / 裁床）"), finished, DoneOverCut,
        false, QJsonArray(),
        QStringLiteral("注：基于最后一道分扎登记工序 <b>%1</b> 统计；格式为 <b>已完成/裁床</b>。"
                       "等于=绿色，少于=橙色(进行中/未达)，多于=红色(异常超出)。")
            .arg(process),
        QString(), nullptr, inner);
    done->setObjectName(QStringLiteral("finishedSection"));
    innerLayout->addWidget(done);
    QWidget *cutSection = buildColourSizeTable(QStringLiteral("二、裁床九宫格"), cut, CompareWithGrid, true, ordered,
        QStringLiteral(
            "注：与下方 <b>客户下单九宫格</b> 同色同码逐格对比。等于=绿色，多裁=橙色(警告)，少裁=红色(危险)。"),
        QString(), nullptr, inner);
    cutSection->setObjectName(QStringLiteral("cutSection"));
    innerLayout->addWidget(cutSection);
    // The mirror image of the cut section: the ordered grid is now the one shown and the cut grid
    // the one looked up, with thisGridIsCut false so that a pair of figures gets the same colours
    // in both places.
    QWidget *orderedSection
        = buildColourSizeTable(QStringLiteral("三、客户下单九宫格"), ordered, CompareWithGrid, false, cut,
            QStringLiteral("注：与上方 <b>裁床九宫格</b> 同色同码逐格对比。若客户下单未维护(为空)则不显示。"
                           "编辑订单-选择设置比例，可以修改。"),
            QString(), nullptr, inner);
    orderedSection->setObjectName(QStringLiteral("orderedSection"));
    innerLayout->addWidget(orderedSection);
    innerLayout->addStretch(1);
    layout->addWidget(scroll, 1);
    setPageContent(ComparisonTab, content);
    // Shown and laid out now, so the first paint is of the finished page,
    // not of a layout still settling.
    content->show();
}

// Builds one section: heading, table and an optional footer with note and button. Entry 0 of the
// grid holds the headings. In DoneOverCut mode a cell is coloured from its own text; in
// CompareWithGrid mode it is compared with the cell of the same row label and heading in the other
// grid. The caller gets the section back and places it in a layout.
QWidget *Dashboard::buildColourSizeTable(const QString &title, const QJsonArray &grid, ComparisonMode mode,
    bool thisGridIsCut, const QJsonArray &comparison, const QString &note, const QString &buttonText,
    const std::function<void()> &action, QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *heading = new QLabel(title, section);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSize(10);
    font.setBold(true);
    heading->setFont(font);
    heading->setStyleSheet(QStringLiteral("color: #333; padding: 4px 0;"));
    layout->addWidget(heading);
    // Returns before entry 0 is read. The note is left out as well, since it explains colours that
    // are not there.
    if (grid.isEmpty()) {
        QLabel *empty = centredLabel(QStringLiteral("暂无数据"), QStringLiteral("emptyLabel"), section);
        empty->setStyleSheet(QStringLiteral("color: #888; padding: 10px; border: 1px dashed #ccc;"));
        layout->addWidget(empty);
        return section;
    }

    const QJsonArray titles = grid.at(0).toArray();
    const int columns = titles.size();
    const int rows = grid.size() - 1;
    auto *table = new QTableWidget(section);
    table->setObjectName(QStringLiteral("gridTable"));
    fixRows(table, kAbnormalRowHeight);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setUpdatesEnabled(false);
    table->setColumnCount(columns);
    table->setRowCount(rows);
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers << cutCellText(titles.at(c), 0);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QFont bold = table->font();
    bold.setBold(true);
    // Made from an empty array in the other mode, where it is not consulted.
    const GridLookup other(mode == CompareWithGrid ? comparison : QJsonArray());
    for (int r = 0; r < rows; ++r) {
        const QJsonArray row = grid.at(r + 1).toArray();
        const QString label = row.isEmpty() ? QString() : cutCellText(row.at(0), 0);
        // Found by its label, so a total row is bold wherever it stands in the grid.
        const bool totalRow = label == QStringLiteral("合计");
        for (int c = 0; c < columns; ++c) {
            const QString text = cutCellText(c < row.size() ? row.at(c) : QJsonValue(QJsonValue::Undefined), c);
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(c == 0 ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter));
            if (totalRow || c == columns - 1)
                item->setFont(bold);
            QColor background, foreground;
            bool coloured = false;
            // Column 0 holds the row's label and gets no comparison colour in either mode.
            if (c > 0 && mode == DoneOverCut) {
                coloured = gridCellColours(text, &background, &foreground);
            } else if (c > 0) {
                const qint64 own = gridInteger(text);
                // Looked up by label and heading, not by position, so the two grids may list their
                // colours and sizes in a different order.
                const qint64 theirs = other.valueAt(label, headers.at(c));
                // The cut figure goes first and the ordered one second. With 12 cut and 10
                // ordered, the cut grid passes own 12 and theirs 10, and the ordered grid passes
                // theirs 12 and own 10: both ask for (12, 10) and get the same colours.
                coloured = thisGridIsCut ? cutOrderedColours(own, theirs, &background, &foreground)
                                         : cutOrderedColours(theirs, own, &background, &foreground);
            }
            // Without a match the cell keeps the table's normal colours; the two QColor values are
            // not used then.
            if (coloured) {
                item->setBackground(background);
                item->setForeground(foreground);
            }
            table->setItem(r, c, item);
        }
    }
    table->setStyleSheet(QStringLiteral("QTableWidget {    border: 1px solid #d0d0d0;    gridline-color: #d0d0d0;    "
                                        "selection-background-color: rgba(0,0,0,0.05);}QTableWidget::item:selected {  "
                                        "  color: black;}"));
    table->setShowGrid(true);
    // The table is given its full height below, so the scroll area around the sections does the
    // scrolling and not the table.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are of one fixed height: the table is as tall as all of them.
    table->setFixedHeight(
        table->horizontalHeader()->sizeHint().height() + rows * kAbnormalRowHeight + 2 * table->frameWidth());
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    table->setUpdatesEnabled(true);
    layout->addWidget(table);

    // A button takes both a text and something to call; an empty function counts as none, as with
    // the nullptr passed by onComparisonReply.
    const bool withButton = !buttonText.isEmpty() && action;
    if (!note.isEmpty() || withButton) {
        auto *footer = new QWidget(section);
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (!note.isEmpty()) {
            auto *noteLabel = new QLabel(note, footer);
            noteLabel->setObjectName(QStringLiteral("sectionNote"));
            noteLabel->setTextFormat(Qt::RichText);
            noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            noteLabel->setStyleSheet(QStringLiteral("color: #777; padding-top: 2px;"));
            noteLabel->setWordWrap(true);
            row->addWidget(noteLabel, 1);
        } else {
            // Fills the place of the note, so a button without one still stands at the right edge.
            row->addStretch(1);
        }
        if (withButton) {
            auto *button = new QPushButton(buttonText, footer);
            button->setObjectName(QStringLiteral("SmallButton"));
            button->setCursor(Qt::PointingHandCursor);
            // Copied into the connection: the parameter is a reference and ends with this call,
            // while the click comes later.
            connect(button, &QPushButton::clicked, this, [action] { action(); });
            row->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        layout->addWidget(footer);
    }
    return section;
}

void Dashboard::reloadComparisonTab()
{
    // The page empties at once; the new reply fills it. A failed reply leaves
    // the tab to be asked again the next time it is shown.
    setPageContent(ComparisonTab, new QWidget(m_pages[ComparisonTab]));
    // Set here because createTab2 is called without onTabChanged. Otherwise, switching tabs while
    // the reply is on its way would send a second request; a failure takes the mark back.
    m_loaded[ComparisonTab] = true;
    createTab2();
}

// Opens the same window, with the same arguments, as the cutting button at the foot of the dialog.
// The comparison page is not reloaded from here.
void Dashboard::openCuttingForComparison()
{
    WindowOpener::instance()->openCutting(mainid, style, orderNumber, quantity, ratio, this);
}

// Runs the order editor, which is a widget and not a dialog, inside a modal dialog of its own.
// Whichever way the dialog is closed, the comparison tab is loaded again afterwards; without an
// opener or an editor nothing is shown and nothing reloaded.
void Dashboard::openOrderEditor()
{
    if (!WindowOpener::installed())
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("编辑订单"));
    dialog.setWindowFlags((dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *editor = WindowOpener::instance()->makeOrderEditor(mainid, &dialog);
    if (!editor)
        return;
    // Makes the editor an embedded child even if it was built as a window; with window flags it
    // would open beside the dialog instead of in it.
    editor->setWindowFlags(Qt::Widget);
    // Closing the editor thereby destroys it, and its destroyed signal is what ends the dialog
    // below.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    layout->addWidget(editor);
    // The editor closes itself when its work ends; that ends the dialog.
    auto running = std::make_shared<bool>(true);
    // The editor is a child of the dialog and can also be destroyed along with it, after the
    // dialog has finished. By then running is false, so accept is not called on a dialog that is
    // being taken down.
    QPointer<QDialog> guard(&dialog);
    connect(editor, &QObject::destroyed, &dialog, [running, guard] {
        if (*running && guard)
            guard->accept();
    });
    // finished is emitted for an accepted and for a rejected dialog alike, before exec returns and
    // the dialog goes out of scope.
    connect(&dialog, &QDialog::finished, &dialog, [running] { *running = false; });
    dialog.resize(1334, 756);
    dialog.exec();
    // Queued, so this method and the click that led to it are over before the page with the
    // clicked button is replaced.
    QTimer::singleShot(0, this, &Dashboard::reloadComparisonTab);
}

// Makes the box of order facts that stands above both the cut overview and the comparison grids.
// The order may be an empty object: the texts then come out blank and the counts and the total as
// 0, except for the bundle count, which is blank too.
QWidget *Dashboard::cutFacts(const QJsonObject &order, const QJsonArray &cutTable, QWidget *parent)
{
    auto *facts = new QWidget(parent);
    facts->setObjectName(QStringLiteral("cutFacts"));
    facts->setStyleSheet(QStringLiteral("QLabel { padding: 3px; }QWidget { background-color: #f5f5f5; border: 1px "
                                        "solid #d0d0d0; border-radius: 5px; }"));
    auto *grid = new QGridLayout(facts);
    grid->setSpacing(10);
    // Service texts are escaped: a style "<b>x" reads as typed.
    auto text = [&order](const char *key) {
        // A JSON number is formatted by gridNumberText; any other type goes through toString,
        // which gives an empty text for whatever is not a string.
        const QJsonValue v = order.value(QLatin1String(key));
        return (v.isDouble() ? gridNumberText(v.toDouble()) : v.toString()).toHtmlEscaped();
    };
    // The heading and the total row are not colours: 5 entries make 3 colours. The lower limit
    // keeps an empty table at 0 instead of -2.
    const int colours = qMax(0, cutTable.size() - 2);
    // The label column and the total column are not sizes: a heading of 7 cells makes 5 sizes. The
    // heading is read only if there is one.
    const int sizes = qMax(0, cutTable.isEmpty() ? 0 : cutTable.at(0).toArray().size() - 2);
    // The text is taken as rich text, so whatever comes from the service must be escaped before it
    // gets here, as the text helper does.
    auto fact = [facts](const QString &name, const QString &html) {
        auto *label = new QLabel(html, facts);
        label->setObjectName(name);
        label->setTextFormat(Qt::RichText);
        return label;
    };
    grid->addWidget(fact(QStringLiteral("factStyle"), QStringLiteral("款号：<b>%1</b>").arg(text("style"))), 0, 0);
    grid->addWidget(fact(QStringLiteral("factBatch"), QStringLiteral("床号批次：<b>%1</b>").arg(text("batch"))), 0, 1);
    grid->addWidget(fact(QStringLiteral("factCutter"), QStringLiteral("师傅：<b>%1</b>").arg(text("cutwork"))), 0, 2);
    grid->addWidget(fact(QStringLiteral("factDate"), QStringLiteral("裁床日期：<b>%1</b>").arg(text("cutdate"))), 0, 3);
    grid->addWidget(fact(QStringLiteral("factNumber"), QStringLiteral("单号：<b>%1</b>").arg(text("id"))), 1, 0);
    // The service's text is filled in last. With chained arg calls, a "%2" inside it would
    // otherwise be taken for the next place to fill.
    grid->addWidget(
        fact(QStringLiteral("factCounts"),
            QStringLiteral("颜色码数：<b>%1色/%2码/%3扎</b>").arg(colours).arg(sizes).arg(text("allcuttingnum"))),
        1, 1);
    // Passed without escaping, because makeRatioLabel shortens the text first and then escapes it
    // itself.
    QLabel *ratioLabel = makeRatioLabel(order.value(QStringLiteral("content")).toString(), facts);
    ratioLabel->setObjectName(QStringLiteral("factRatio"));
    grid->addWidget(ratioLabel, 1, 2);
    const QJsonValue actual = order.value(QStringLiteral("actualnum"));
    // A number is formatted, a text that is not empty is escaped and shown as it is, and anything
    // else, such as null or a missing key, reads "0".
    const QString actualText = actual.isDouble()            ? gridNumberText(actual.toDouble())
        : actual.isString() && !actual.toString().isEmpty() ? actual.toString().toHtmlEscaped()
                                                            : QStringLiteral("0");
    grid->addWidget(fact(QStringLiteral("factTotal"), QStringLiteral("裁床总数：<b>%1</b>").arg(actualText)), 1, 3);
    return facts;
}

// The text is cut to 300 pixels before it is escaped. The other way round, the cut could fall
// inside an entity such as "&amp;" and the entity's characters would count towards the width.
QLabel *Dashboard::makeRatioLabel(const QString &text, QWidget *parent)
{
    const QString shown
        = text.isEmpty() ? text : QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideRight, 300);
    auto *label = new QLabel(QStringLiteral("比例：<b>%1</b>").arg(shown.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    // The tooltip is needed only when something was cut off; it holds the full text.
    if (shown != text)
        label->setToolTip(text);
    return label;
}

// Builds one row per process: title, figures, progress bar and two cells that act as buttons. Bars
// and buttons are painted by delegates, so the rows hold no widgets and one clicked connection
// serves the whole table.
QTableWidget *Dashboard::processTable(const QJsonArray &data, QWidget *parent)
{
    auto *table = new QTableWidget(parent);
    table->setObjectName(QStringLiteral("processTable"));
    fixRows(table, kProcessRowHeight);
    table->horizontalHeader()->setVisible(false);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // No style sheet of its own: the cell buttons are drawn by the table's
    // style, which a table style sheet would reduce to plain text.
    table->setFrameShape(QFrame::NoFrame);
    auto *bar = new ProgressDelegate(table);
    bar->setBarHeight(20);
    table->setItemDelegateForColumn(ColBar, bar);
    // One delegate serves both button columns. Setting a delegate does not hand over ownership, so
    // the table is its parent and deletes it.
    auto *buttons = new CellButtonDelegate(table);
    table->setItemDelegateForColumn(ColBundleDetail, buttons);
    table->setItemDelegateForColumn(ColGridDetail, buttons);

    table->setUpdatesEnabled(false);
    table->setColumnCount(ProcessColumns);
    table->setRowCount(data.size());
    QFont bold = table->font();
    bold.setBold(true);
    for (int r = 0; r < data.size(); ++r) {
        const ProcessSummaryEntry e = ProcessSummaryEntry::fromJson(data.at(r).toObject());
        QTableWidgetItem *name = cell(e.title(r + 1), Qt::AlignLeft | Qt::AlignVCenter);
        name->setFont(bold);
        name->setData(kNameRole, e.zgyname);
        table->setItem(r, ColTitle, name);
        table->setItem(r, ColFigures, cell(e.figures(), Qt::AlignLeft | Qt::AlignVCenter));
        auto *progress = new QTableWidgetItem;
        // Brought into 0 .. 100 before it is narrowed to int, so a large value cannot overflow:
        // 130 is drawn as 100 and -5 as 0.
        progress->setData(ProgressDelegate::ValueRole, static_cast<int>(qBound<qint64>(0, e.progress, 100)));
        progress->setToolTip(ProgressDelegate::valueText(static_cast<int>(qBound<qint64>(0, e.progress, 100))));
        table->setItem(r, ColBar, progress);
        // For a whole-order process the two button columns become one plain cell. It carries no
        // ButtonRole, so the click handler passes over it.
        if (e.isWholeOrder()) {
            table->setSpan(r, ColBundleDetail, 1, 2);
            table->setItem(r, ColBundleDetail, cell(QStringLiteral("整单登记 明细无效"), Qt::AlignCenter));
        } else {
            table->setItem(r, ColBundleDetail, buttonCell(QStringLiteral("按各扎查看明细")));
            table->setItem(r, ColGridDetail, buttonCell(QStringLiteral("按尺码颜色查看")));
        }
    }
    QHeaderView *header = table->horizontalHeader();
    // The modes are set per column and so need the columns to exist already. The header is hidden
    // but still decides the widths.
    header->setSectionResizeMode(ColTitle, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColFigures, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColBar, QHeaderView::Stretch);
    header->setSectionResizeMode(ColBundleDetail, QHeaderView::Fixed);
    header->setSectionResizeMode(ColGridDetail, QHeaderView::Fixed);
    header->resizeSection(ColBundleDetail, 130);
    header->resizeSection(ColGridDetail, 130);
    // As tall as its rows, shrinking (and scrolling) when the page is short.
    table->setMaximumHeight(kProcessRowHeight * data.size() + 2 * table->frameWidth() + 2);
    table->setUpdatesEnabled(true);

    // clicked comes for any cell, so the role is tested first; of the two button columns, the
    // column number then picks the dialog.
    connect(table, &QTableWidget::clicked, this, [this, table](const QModelIndex &index) {
        if (!CellButtonDelegate::isButton(index))
            return;
        // Read from the title cell of the same row and copied into a local, so the dialog does not
        // depend on the table while it is open.
        const QString name = table->item(index.row(), ColTitle)->data(kNameRole).toString();
        if (index.column() == ColBundleDetail)
            openBundleDetail(name);
        else if (index.column() == ColGridDetail)
            openSizeColourDetail(name);
    });
    return table;
}

// Lists registrations whose process is not in the order's process table, with a button in the last
// column of each row. Names and totals are red on a light red ground to set them apart from the
// normal processes.
QTableWidget *Dashboard::abnormalTable(const QJsonArray &entries, QWidget *parent)
{
    auto *table = new QTableWidget(parent);
    table->setObjectName(QStringLiteral("abnormalTable"));
    fixRows(table, kAbnormalRowHeight);
    table->setItemDelegateForColumn(3, new CellButtonDelegate(table));
    table->setUpdatesEnabled(false);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels(
        { QStringLiteral("工序名称"), QStringLiteral("今日登记"), QStringLiteral("登记总数"), QStringLiteral("明细") });
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setRowCount(entries.size());
    const QColor background(QStringLiteral("#ffebee"));
    const QColor red(QStringLiteral("#c62828"));
    QFont bold = table->font();
    bold.setBold(true);
    for (int r = 0; r < entries.size(); ++r) {
        const AbnormalProcessEntry e = AbnormalProcessEntry::fromJson(entries.at(r).toObject());
        QTableWidgetItem *name = cell(e.name, Qt::AlignLeft | Qt::AlignVCenter);
        name->setBackground(background);
        name->setForeground(red);
        name->setFont(bold);
        table->setItem(r, 0, name);
        QTableWidgetItem *today = cell(AbnormalProcessEntry::numberText(e.todayNum), Qt::AlignCenter);
        today->setBackground(background);
        table->setItem(r, 1, today);
        QTableWidgetItem *total = cell(AbnormalProcessEntry::numberText(e.totalNum), Qt::AlignCenter);
        total->setBackground(background);
        total->setForeground(red);
        total->setFont(bold);
        table->setItem(r, 2, total);
        QTableWidgetItem *button = buttonCell(QStringLiteral("查看登记"));
        // The delegate fills the cell with this colour before it draws the button, so the tint
        // runs through to the end of the row.
        button->setBackground(background);
        table->setItem(r, 3, button);
    }
    const int height = abnormalTableHeight(table->horizontalHeader()->sizeHint().height(), entries.size());
    // Minimum and maximum are the same, so the page's layout can neither squeeze nor stretch the
    // table.
    table->setMinimumHeight(height);
    table->setMaximumHeight(height);
    table->setUpdatesEnabled(true);

    // Here the first cell's text is the bare process name, with no number in front, so it can be
    // read back directly and no extra role is needed.
    connect(table, &QTableWidget::clicked, this, [this, table](const QModelIndex &index) {
        if (index.column() == 3 && CellButtonDelegate::isButton(index))
            openAbnormalRegistrations(table->item(index.row(), 0)->text());
    });
    return table;
}

// The dialog lives on the stack: exec returns once it is closed, and it is destroyed right after.
// openSizeColourDetail works the same way with the other detail dialog.
void Dashboard::openBundleDetail(const QString &zgyname)
{
    ZgyBundleDetailDialog dialog(mainid, style, orderNumber, zgyname, this);
    dialog.exec();
}

void Dashboard::openSizeColourDetail(const QString &zgyname)
{
    ZgyDetailDialog dialog(mainid, style, orderNumber, zgyname, this);
    dialog.exec();
}

// Opens the registration form already searching for one process, by filling in its search field
// and sending the signal that the Enter key would.
void Dashboard::openAbnormalRegistrations(const QString &name)
{
    progressForm form(mainid, style, orderNumber, this);
    // Runs only once exec has started the event loop, so the search begins with the form already
    // open. The form is the timer's context object, so the call is dropped if the form is gone.
    // Without a field of that name the form simply opens unfiltered.
    QTimer::singleShot(0, &form, [&form, name] {
        if (auto *edit = form.findChild<QLineEdit *>(QStringLiteral("editSearchZgyname"))) {
            edit->setText(name);
            emit edit->returnPressed();
        }
    });
    form.exec();
}

// Opens the same form as openAbnormalRegistrations, but with no process name filled in.
void Dashboard::on_pushButton_progressDetail_clicked()
{
    progressForm form(mainid, style, orderNumber, this);
    form.exec();
}

void Dashboard::on_pushButton_processManage_clicked()
{
    WindowOpener::instance()->openProcessEditor(mainid, style, orderNumber, this);
}

void Dashboard::on_pushButton_cuttingManage_clicked()
{
    WindowOpener::instance()->openCutting(mainid, style, orderNumber, quantity, ratio, this);
}
