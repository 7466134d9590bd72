#include "dashboard.h"

#include "cellbuttondelegate.h"
#include "processsummary.h"
#include "progressform.h"
#include "zgydetaildialog.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/progressdelegate.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "processes/zgymanager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDashboard, "tess.progress.dashboard")

namespace {

const QString kHint = QStringLiteral("温馨提示");
constexpr int kProcessRowHeight = 40;
constexpr int kAbnormalRowHeight = 32;

// Process table columns.
enum { ColTitle, ColFigures, ColBar, ColBundleDetail, ColGridDetail, ProcessColumns };
constexpr int kNameRole = Qt::UserRole + 1;

const QString kTabStyle = QStringLiteral(
    "QTabWidget::pane{border:none;margin:0px;padding:0px;top:0px;}"
    "QTabBar{background:#f0f0f0;}"
    "QTabBar::tab{background:#f0f0f0;padding:4px 10px;margin-right:2px;border-top-left-radius:4px;"
    "border-top-right-radius:4px;font-size:8pt;}"
    "QTabBar::tab:selected{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f5a962,stop:0.45 #f8d4a8,"
    "stop:0.75 #f2e2d0,stop:1 #f0f0f0);color:#a85a20;margin-bottom:-1px;padding-bottom:5px;}"
    "QTabBar::tab:!selected:hover{background:#e0e0e0;}");

QLabel *centredLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QTableWidgetItem *cell(const QString &text, int alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    item->setToolTip(text);
    return item;
}

QTableWidgetItem *buttonCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setData(CellButtonDelegate::ButtonRole, true);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void fixRows(QTableWidget *table, int height)
{
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(height);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(false);
}

// An array under key, or false when the key holds something else.
bool arrayAt(const QJsonObject &reply, const QString &key, QJsonArray *array)
{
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
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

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
    if (m_indicator)
        m_indicator->stopAnimation();
    setEnabled(true);
    if (QWidget *main = UserStore::mainWindow(); main && UserStore::current().isLoggedIn)
        main->setEnabled(true);
    qCInfo(lcDashboard) << "Dashboard destroyed";
}

QWidget *Dashboard::page(int index) const
{
    return index >= 0 && index < TabCount ? m_pages[index] : nullptr;
}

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
    m_tabs->setCurrentIndex(index);
}

void Dashboard::onTabRequestFailed(int index)
{
    // The page stays as it was; showing the tab again asks again.
    m_loaded[index] = false;
}

void Dashboard::setPageContent(int index, QWidget *content)
{
    QLayout *layout = m_pages[index]->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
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
    showNotAvailable(ComparisonTab);
}

void Dashboard::createTab3()
{
    showNotAvailable(CutOverviewTab);
}

void Dashboard::createTab4()
{
    showNotAvailable(WageSummaryTab);
}

void Dashboard::createTab5()
{
    showNotAvailable(BundleProgressTab);
}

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

    if (data.isEmpty() && abnormal.isEmpty()) {
        layout->addWidget(centredLabel(QStringLiteral("暂无数据"), QStringLiteral("emptyLabel"), content));
    } else if (data.isEmpty()) {
        QLabel *hint = centredLabel(
            QStringLiteral("订单暂未定义工序，下方为已登记的异常工序。"), QStringLiteral("noProcessHint"), content);
        hint->setStyleSheet(QStringLiteral("color:#888888; padding: 8px;"));
        layout->addWidget(hint);
    } else {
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
        progress->setData(ProgressDelegate::ValueRole, static_cast<int>(qBound<qint64>(0, e.progress, 100)));
        progress->setToolTip(ProgressDelegate::valueText(static_cast<int>(qBound<qint64>(0, e.progress, 100))));
        table->setItem(r, ColBar, progress);
        if (e.isWholeOrder()) {
            table->setSpan(r, ColBundleDetail, 1, 2);
            table->setItem(r, ColBundleDetail, cell(QStringLiteral("整单登记 明细无效"), Qt::AlignCenter));
        } else {
            table->setItem(r, ColBundleDetail, buttonCell(QStringLiteral("按各扎查看明细")));
            table->setItem(r, ColGridDetail, buttonCell(QStringLiteral("按尺码颜色查看")));
        }
    }
    QHeaderView *header = table->horizontalHeader();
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

    connect(table, &QTableWidget::clicked, this, [this, table](const QModelIndex &index) {
        if (!CellButtonDelegate::isButton(index))
            return;
        const QString name = table->item(index.row(), ColTitle)->data(kNameRole).toString();
        if (index.column() == ColBundleDetail)
            openBundleDetail(name);
        else if (index.column() == ColGridDetail)
            openSizeColourDetail(name);
    });
    return table;
}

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
        button->setBackground(background);
        table->setItem(r, 3, button);
    }
    const int height = abnormalTableHeight(table->horizontalHeader()->sizeHint().height(), entries.size());
    table->setMinimumHeight(height);
    table->setMaximumHeight(height);
    table->setUpdatesEnabled(true);

    connect(table, &QTableWidget::clicked, this, [this, table](const QModelIndex &index) {
        if (index.column() == 3 && CellButtonDelegate::isButton(index))
            openAbnormalRegistrations(table->item(index.row(), 0)->text());
    });
    return table;
}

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

void Dashboard::openAbnormalRegistrations(const QString &name)
{
    progressForm form(mainid, style, orderNumber, this);
    QTimer::singleShot(0, &form, [&form, name] {
        if (auto *edit = form.findChild<QLineEdit *>(QStringLiteral("editSearchZgyname"))) {
            edit->setText(name);
            emit edit->returnPressed();
        }
    });
    form.exec();
}

void Dashboard::on_pushButton_progressDetail_clicked()
{
    progressForm form(mainid, style, orderNumber, this);
    form.exec();
}

void Dashboard::on_pushButton_processManage_clicked()
{
    ZgyManager manager(mainid, style, orderNumber, this);
    manager.exec();
}

void Dashboard::on_pushButton_cuttingManage_clicked()
{
    cutForm form(mainid, style, orderNumber, quantity, ratio, this);
    form.exec();
}
