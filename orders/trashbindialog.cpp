/*
 * Shows deleted orders, cuttings and registrations on three tabs, from which records can be
 * restored or deleted for good. The constructor builds a table and a summary label per tab and
 * gives each pair to a DeletedList, together with a Kind that holds the tab's paths, columns and
 * texts. Afterwards the dialog only routes events: menu requests, scrolling, refresh and tab
 * changes go to the list they belong to. The index 0, 1, 2 ties tab, table, label and list
 * together, and the lists share one busy indicator.
 */
#include "trashbindialog.h"

#include "common/qprocessindicator.h"
#include "net/deletedlist.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char *const kTabStyle = "QTabWidget::pane { border: 2px solid #e0e0e0; border-radius: 5px; background: white; }"
                              "QTabBar::tab { background: #f5f5f5; border: 1px solid #e0e0e0; padding: 10px 30px;"
                              " margin-right: 2px; border-top-left-radius: 5px; border-top-right-radius: 5px; }"
                              "QTabBar::tab:selected { background: #28B8A1; color: white; border-color: #28B8A1; }"
                              "QTabBar::tab:hover:!selected { background: #e8f5f3; }";

using Column = DeletedList::Column;

// Describes the order tab to DeletedList, which gets everything that differs between the tabs from
// such a Kind. A further sort of record needs another function like this, plus a page and a list
// in the constructor.
DeletedList::Kind orderKind()
{
    DeletedList::Kind k;
    k.listPath = QStringLiteral("/admin/getdeletedorders");
    k.restorePath = QStringLiteral("/admin/restoreorder");
    k.deletePath = QStringLiteral("/admin/harddeleteorder");
    // The third value of a column is the field name. Date marks the column that needs its own
    // formatting; the others keep the default of Column.
    k.columns = { { QStringLiteral("序号"), 60, QString() }, { QStringLiteral("订单号"), 150, QStringLiteral("id") },
        { QStringLiteral("款式"), 200, QStringLiteral("style") },
        { QStringLiteral("客户"), 150, QStringLiteral("customer") },
        { QStringLiteral("删除时间"), 165, QStringLiteral("deletedAt"), DeletedList::Date },
        { QStringLiteral("删除人"), 100, QStringLiteral("deletedBy") } };
    // Counted from 0 in the columns above: 序号 is 0, 订单号 is 1, 款式 is 2. Inserting a column before
    // it means raising this number as well.
    k.nameColumn = 2;
    k.restoreEntry = QStringLiteral("恢复订单");
    k.noRestorePrompt = QStringLiteral("请先选择要恢复的订单");
    k.noDeletePrompt = QStringLiteral("请先选择要删除的订单");
    // The %1 has to stay in the question, as it is the place for the record's name.
    k.restoreQuestion = QStringLiteral("确定要恢复订单「%1」吗？\n关联的裁床和登记数据也会一起恢复。");
    k.deleteQuestion = QStringLiteral("确定要彻底删除订单「%1」吗？\n\n此操作不可恢复！关联数据也将被删除！");
    return k;
}

DeletedList::Kind cutKind()
{
    DeletedList::Kind k;
    k.listPath = QStringLiteral("/admin/getdeletedcuttinglist");
    k.restorePath = QStringLiteral("/admin/restorecutting");
    k.deletePath = QStringLiteral("/admin/harddeletecutting");
    // Only cuttings switch these two flags off; the order and registration kinds leave them at the
    // defaults of Kind.
    k.restoreSendsFactory = false;
    k.deleteSendsFactory = false;
    k.columns = { { QStringLiteral("序号"), 60, QString() },
        { QStringLiteral("订单号"), 120, QStringLiteral("orderid") },
        { QStringLiteral("款式"), 150, QStringLiteral("style") },
        { QStringLiteral("床号"), 80, QStringLiteral("batch") },
        { QStringLiteral("扎号"), 80, QStringLiteral("bundle") },
        { QStringLiteral("颜色"), 80, QStringLiteral("colour") },
        { QStringLiteral("尺码"), 80, QStringLiteral("size") }, { QStringLiteral("数量"), 80, QStringLiteral("num") },
        { QStringLiteral("删除时间"), 165, QStringLiteral("deletedAt"), DeletedList::Date },
        { QStringLiteral("删除人"), 100, QStringLiteral("deletedBy") } };
    // Index 4 is 扎号, the value that both questions below ask about, and not the order number.
    k.nameColumn = 4;
    k.restoreEntry = QStringLiteral("恢复裁床");
    k.noRestorePrompt = QStringLiteral("请先选择要恢复的裁床");
    k.noDeletePrompt = QStringLiteral("请先选择要删除的裁床");
    k.restoreQuestion = QStringLiteral("确定要恢复扎号「%1」吗？");
    k.deleteQuestion = QStringLiteral("确定要彻底删除扎号「%1」吗？\n\n此操作不可恢复！");
    return k;
}

DeletedList::Kind zgyKind()
{
    DeletedList::Kind k;
    k.listPath = QStringLiteral("/admin/getdeletedzgylist");
    k.restorePath = QStringLiteral("/admin/restorezgy");
    k.deletePath = QStringLiteral("/admin/harddeletezgy");
    // The only kind with a Money column, 金额; the deletion time is marked as Date as in the other
    // two.
    k.columns = { { QStringLiteral("序号"), 60, QString() },
        { QStringLiteral("订单号"), 100, QStringLiteral("orderid") },
        { QStringLiteral("款式"), 120, QStringLiteral("style") },
        { QStringLiteral("工序"), 120, QStringLiteral("zgyname") },
        { QStringLiteral("床号"), 80, QStringLiteral("batch") },
        { QStringLiteral("扎号"), 80, QStringLiteral("bundle") },
        { QStringLiteral("员工"), 80, QStringLiteral("work") }, { QStringLiteral("数量"), 80, QStringLiteral("num") },
        { QStringLiteral("金额"), 80, QStringLiteral("income"), DeletedList::Money },
        { QStringLiteral("删除时间"), 165, QStringLiteral("deletedAt"), DeletedList::Date },
        { QStringLiteral("删除人"), 100, QStringLiteral("deletedBy") } };
    // Index 3 is 工序, so the questions name the process whose registration is concerned.
    k.nameColumn = 3;
    k.restoreEntry = QStringLiteral("恢复登记");
    k.noRestorePrompt = QStringLiteral("请先选择要恢复的登记");
    k.noDeletePrompt = QStringLiteral("请先选择要删除的登记");
    k.restoreQuestion = QStringLiteral("确定要恢复「%1」的登记吗？");
    k.deleteQuestion = QStringLiteral("确定要彻底删除「%1」的登记吗？\n\n此操作不可恢复！");
    return k;
}

QLabel *summaryLabel(QWidget *parent, const QString &name)
{
    // Starts with a count of 0 because the second and third tab load nothing until they are
    // opened.
    auto *label = new QLabel(QStringLiteral("共 0 条记录 | 右键点击可恢复或删除"), parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("font-size: 14px; color: #666; padding: 5px;"));
    return label;
}

} // namespace

// The order of the steps matters: the pages come first, then the lists that need their tables and
// labels, then the connections that use the lists, and the first load last.
TrashBinDialog::TrashBinDialog(QWidget *parent)
    : QDialog(parent)
{
    auto *main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("verticalLayout_main"));
    main->setSpacing(15);
    main->setContentsMargins(20, 20, 20, 20);

    auto *title = new QLabel(QStringLiteral("回收站管理"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #333; padding: 10px;"));
    main->addWidget(title);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setStyleSheet(QString::fromLatin1(kTabStyle));
    main->addWidget(m_tabs, 1);

    struct Page
    {
        const char *tab, *layout, *table, *summary, *text;
    };
    // The order of these rows sets the tab indexes. It has to agree with listAt() and with the
    // tables and summaries handed to the three lists below.
    const Page pages[] = {
        { "tab_order", "verticalLayout_order", "tableWidget_order", "label_orderSummary", "订单回收站" },
        { "tab_cut", "verticalLayout_cut", "tableWidget_cut", "label_cutSummary", "裁床回收站" },
        { "tab_zgy", "verticalLayout_zgy", "tableWidget_zgy", "label_zgySummary", "登记回收站" },
    };
    // Both arrays only carry the pointers to the code further down; the widgets themselves belong
    // to their pages.
    QTableWidget *tables[3];
    QLabel *summaries[3];
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget(m_tabs);
        page->setObjectName(QLatin1String(pages[i].tab));
        auto *layout = new QVBoxLayout(page);
        layout->setObjectName(QLatin1String(pages[i].layout));
        layout->setSpacing(15);
        layout->setContentsMargins(15, 15, 15, 15);
        tables[i] = new QTableWidget(page);
        tables[i]->setObjectName(QLatin1String(pages[i].table));
        summaries[i] = summaryLabel(page, QLatin1String(pages[i].summary));
        layout->addWidget(tables[i], 1);
        layout->addWidget(summaries[i]);
        // The title holds Chinese text and needs fromUtf8, while the object names are plain ASCII
        // and can go through QLatin1String.
        m_tabs->addTab(page, QString::fromUtf8(pages[i].text));
    }

    auto *footer = new QHBoxLayout;
    footer->setObjectName(QStringLiteral("horizontalLayout_footer"));
    auto *tip = new QLabel(
        QStringLiteral("提示：恢复订单会同时恢复关联的裁床和登记数据；恢复裁床/登记需要对应订单未被删除"), this);
    tip->setObjectName(QStringLiteral("label_tip"));
    tip->setStyleSheet(QStringLiteral("color: #888; font-size: 12px;"));
    footer->addWidget(tip);
    footer->addStretch(1);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("pushButton_refresh"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    for (QPushButton *b : { refresh, close }) {
        b->setMinimumSize(100, 40);
        // Push buttons in a QDialog are auto-default otherwise, and Enter could then press 刷新 or
        // 关闭.
        b->setAutoDefault(false);
        footer->addWidget(b);
    }
    main->addLayout(footer);

    setWindowTitle(QStringLiteral("回收站"));
    // Clears just these three hints and keeps the other flags the dialog already has.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint
        & ~Qt::WindowMaximizeButtonHint);
    resize(1334, 756);
    setMinimumSize(900, 600);

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    // The indicator is in no layout, so it is centred by hand, which requires the resize above to
    // come first: (1334 - 64) / 2 = 635 and (756 - 32) / 2 = 362.
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    m_orders = new DeletedList(this, m_indicator, tables[0], summaries[0], orderKind());
    m_cuts = new DeletedList(this, m_indicator, tables[1], summaries[1], cutKind());
    m_zgys = new DeletedList(this, m_indicator, tables[2], summaries[2], zgyKind());

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The slot is named in the style of connectSlotsByName, but the connection is made explicitly.
    // Calling that function as well could connect it twice and refresh twice per click.
    connect(refresh, &QPushButton::clicked, this, &TrashBinDialog::on_pushButton_refresh_clicked);
    // Connected only now because adding the first page already emits currentChanged(0), at a time
    // when m_orders is not yet assigned.
    connect(m_tabs, &QTabWidget::currentChanged, this, &TrashBinDialog::on_tabWidget_currentChanged);
    // Qt emits this signal only while the table's context menu policy is Qt::CustomContextMenu.
    connect(tables[0], &QWidget::customContextMenuRequested, this, &TrashBinDialog::orderTableContextMenu);
    connect(tables[1], &QWidget::customContextMenuRequested, this, &TrashBinDialog::cutTableContextMenu);
    connect(tables[2], &QWidget::customContextMenuRequested, this, &TrashBinDialog::zgyTableContextMenu);
    connect(tables[0]->verticalScrollBar(), &QScrollBar::valueChanged, this, &TrashBinDialog::onOrderTableScrolled);
    connect(tables[1]->verticalScrollBar(), &QScrollBar::valueChanged, this, &TrashBinDialog::onCutTableScrolled);
    connect(tables[2]->verticalScrollBar(), &QScrollBar::valueChanged, this, &TrashBinDialog::onZgyTableScrolled);

    // The first tab became current before the signal was connected, so its load has to be started
    // here.
    m_orders->load(false);
}

TrashBinDialog::~TrashBinDialog()
{
    // Runs while the indicator still exists, as child widgets are deleted later, in the base class
    // destructor.
    m_indicator->stopAnimation();
}

// Maps a tab index to its list. Any other index, such as the -1 of a tab widget without a current
// page, gives null, and both callers test for that.
DeletedList *TrashBinDialog::listAt(int index) const
{
    switch (index) {
    case 0:
        return m_orders;
    case 1:
        return m_cuts;
    case 2:
        return m_zgys;
    default:
        return nullptr;
    }
}

void TrashBinDialog::on_tabWidget_currentChanged(int index)
{
    // A tab with records is shown as it is; an empty one (never loaded, or
    // its last load brought nothing) asks again.
    DeletedList *list = listAt(index);
    // Opening 裁床回收站 for the first time gives index 1 and an empty m_cuts, so it loads. Once it
    // holds records, coming back sends no request, and newer deletions need 刷新.
    if (list && list->isEmpty())
        list->load(false);
}

void TrashBinDialog::on_pushButton_refresh_clicked()
{
    // Refreshes the visible tab only; the other two keep what they have.
    if (DeletedList *list = listAt(m_tabs->currentIndex()))
        list->refresh();
}

void TrashBinDialog::orderTableContextMenu(const QPoint &pos)
{
    // The position is passed on unchanged; for a table Qt reports it in viewport coordinates, not
    // screen coordinates.
    m_orders->showMenu(pos);
}

void TrashBinDialog::orderRestore()
{
    // Neither row nor id is passed, so the list itself has to know which record is meant. The same
    // holds for the other restore and delete slots.
    m_orders->restore();
}

void TrashBinDialog::orderHardDelete()
{
    m_orders->hardDelete();
}

void TrashBinDialog::cutTableContextMenu(const QPoint &pos)
{
    m_cuts->showMenu(pos);
}

void TrashBinDialog::cutRestore()
{
    m_cuts->restore();
}

void TrashBinDialog::cutHardDelete()
{
    m_cuts->hardDelete();
}

void TrashBinDialog::zgyTableContextMenu(const QPoint &pos)
{
    m_zgys->showMenu(pos);
}

void TrashBinDialog::zgyRestore()
{
    m_zgys->restore();
}

void TrashBinDialog::zgyHardDelete()
{
    m_zgys->hardDelete();
}

void TrashBinDialog::onOrderTableScrolled(int value)
{
    // The value is the scroll bar's position, passed on for the list to judge. It also arrives
    // when code moves the bar, not just when the user scrolls.
    m_orders->scrolled(value);
}

void TrashBinDialog::onCutTableScrolled(int value)
{
    m_cuts->scrolled(value);
}

void TrashBinDialog::onZgyTableScrolled(int value)
{
    m_zgys->scrolled(value);
}
