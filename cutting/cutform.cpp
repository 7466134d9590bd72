/*
 * Builds and runs the window for one order's cut bundles: a paged table with a totals grid above
 * it, plus adding, editing, printing, export and registration. reload() sends two requests, the
 * statistics through CutStatistics and page 0 through loadCuttingPage; the page's reply goes
 * through onSuccess to handleCuttingReply, which fills the table or puts up a placeholder row,
 * then refreshes the paging and the table height. m_showingRows tells real rows from the
 * placeholder, while m_currentPage, m_pageSize and m_totalCount drive the paging. The constructor
 * must build the widgets before the helper objects, because their hosts take pointers to them.
 * Closing may first ask the service whether the cutting work is registered, so closeEvent and
 * finishCloseCheck share two flags.
 */
#include "cutform.h"

#include "batchcutdialog.h"
#include "cutbundlewrites.h"
#include "cutregisterdialog.h"
#include "cutstatistics.h"
#include "jggcutadddialog.h"
#include "layercutdialog.h"
#include "newbatchcutdialog.h"
#include "orderdetailview.h"

#include "base/settings.h"
#include "common/consumablesdialog.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/qprocessindicator.h"
#include "common/rowscroller.h"
#include "common/stepguidewidget.h"
#include "common/userstore.h"
#include "common/windowopener.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCut, "tess.cutting")

namespace {

const QString kListPath = QStringLiteral("/admin/getcuttinglist");
// Compared word for word with the service's refusal in handleCuttingReply. That refusal gets no
// box, because the placeholder row already tells the user there is no data; a change of wording on
// either side brings the box back.
const QString kSilentRefusal = QStringLiteral("查无裁床数据，请和管理员确认是否已录入");
const QString kEmptyText = QStringLiteral("------暂无裁床数据------");
const QString kGuideKey = QStringLiteral("cutForm/showCutDataGuide");
const QString kRefreshText = QStringLiteral("刷新列表");
// Both the default and the smallest section height of the bundle table. fitTableHeight multiplies
// the row count by the default section size, so rows must not grow beyond it.
constexpr int kRowHeight = 30;

const QString kTeal = QStringLiteral("#28b7a1");

const char *kTopFrameStyle
    = "QFrame#topToolFrame { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fafafa, stop:1 #eeeeee);"
      " border: 1px solid #dddddd; border-radius: 6px; }";
const char *kPaginationStyle = "QFrame#paginationFrame { background: white; border: 1px solid #dcdcdc;"
                               " border-radius: 4px; }";
const char *kPrintStatsStyle = "QLabel { color: #28b8a1; background: #e8f7f4; border-radius: 3px; padding: 2px 6px; }";
const char *kOrangeStyle = "QPushButton { background: #ed7b2f; color: white; border: none; border-radius: 4px;"
                           " padding: 4px 10px; } QPushButton:disabled { background: #f4c09c; }";
const char *kTealStyle = "QPushButton { background: #28b8a1; color: white; border: none; border-radius: 4px;"
                         " padding: 5px 14px; } QPushButton:disabled { background: #a8e0d6; }";
const char *kWhiteStyle = "QPushButton { background: white; color: #333333; border: 1px solid #cccccc;"
                          " border-radius: 4px; padding: 5px 14px; } QPushButton:disabled { color: #aaaaaa; }";
const char *kMenuStyle = "QMenu { background: white; border: 1px solid #dddddd; }"
                         " QMenu::item { padding: 5px 24px; } QMenu::item:selected { background: #28b8a1;"
                         " color: white; } QMenu::item:disabled { color: #aaaaaa; }";

const QString kCutWorkTip = QStringLiteral("裁床登记工作分两个步骤：\n"
                                           "第一步：录入每一扎的码数、颜色、数量等数据，可单个添加或批量添加；\n"
                                           "第二步：进行裁床工艺登记，用于统计裁床工人的工资。");

// The two steps of cutting, on the registration button.
const QString kCutRegisterTip
    = QStringLiteral("<p style='font-size:12pt; font-weight:bold;'>裁床登记工作分两个步骤：</p>"
                     "<p style='font-size:12pt; font-weight:bold;'>第一步：</p>"
                     "<p>录入裁床数据，即每一扎的详细数据，可以选则单个添加或者批量添加。</p>"
                     "<p>单个添加扎：即一扎一扎地录入裁床数据，单个添加适用于少量扎数的情况。</p>"
                     "<p>批量添加扎：可通过选择码数和颜色等信息，自动生成多扎数据，只需填写数量即可完成。</p>"
                     "<p style='font-size:12pt; font-weight:bold;'>第二步：</p>"
                     "<p>登记裁床工艺，即登记工作内容，以便核算工资。</p>");

// The caller hands the item to a table with setItem, which takes ownership; an item that is not
// handed on has to be deleted by the caller.
QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The most the demand line asks for beside the tools.
constexpr int kDemandRoom = 420;

// Joined with + rather than arg(), so a "%1" inside the order's own ratio text is shown as it is
// and not taken for a placeholder.
QString demandText(const QString &cutNum, const QString &ratio)
{
    return QStringLiteral("裁床需求 【数量 ") + cutNum + QStringLiteral("  比例 ") + ratio + QStringLiteral("】");
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click one
// of them. Switching that off leaves Enter in the bundle search field to onLocateReturn alone.
QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

cutForm::cutForm(QString mainid, QString style, QString orderid, QString cutNum, QString ratio, QWidget *parent)
    : QDialog(parent)
    , m_mainid(std::move(mainid))
    , m_style(std::move(style))
    , m_orderid(std::move(orderid))
{
    setObjectName(QStringLiteral("cutForm"));
    // Must come before cutNum and ratio are moved into CutStatistics further down; after that the
    // two parameters no longer hold their text.
    m_demandText = demandText(cutNum, ratio);
    // The home list shows the orders opened last.
    AddStockNumToFile(m_mainid);

    // Creates ui and its widgets. The hosts below copy these pointers, so nothing that reads ui
    // may move above this call.
    buildForm();

    // The statistics object writes straight into these widgets of the form, so it needs them built
    // and must not outlive them.
    CutStatistics::Host statsHost;
    statsHost.window = this;
    statsHost.grid = ui->tableWidget_all;
    statsHost.gridTitle = ui->label_all;
    statsHost.gridGap = ui->label_all2;
    statsHost.listTitle = ui->label_all_2;
    statsHost.printStats = ui->label_printStats;
    statsHost.mainid = m_mainid;
    statsHost.style = m_style;
    // Reads the figures back through m_stats, which is set only once make_unique has returned; the
    // callback must therefore not run from within the CutStatistics constructor.
    statsHost.demandChanged = [this] {
        m_demandText = demandText(m_stats->cutNum(), m_stats->ratio());
        updateDemandLabel();
    };
    m_stats = std::make_unique<CutStatistics>(std::move(statsHost), std::move(cutNum), std::move(ratio));
    // Qt hides a visible window when its flags change, so this is done here, before the first
    // show. The & parts take the help and minimise buttons away and the | part adds maximise.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(QStringLiteral("裁床管理   款式：") + m_style + QStringLiteral("   编号：") + m_orderid);

    updateDemandLabel();
    // Runs again once the event loop has started, when the layout has had a chance to give the
    // label its real width; the call before it works with whatever width the label has during
    // construction.
    QTimer::singleShot(0, this, &cutForm::updateDemandLabel);

    setupBundleTable();
    buildContextMenu();

    // The timer fires from the event loop, so the indicator and the helper objects created below
    // exist by the time reload() uses them. With this as context the call is dropped if the form
    // is destroyed first.
    QTimer::singleShot(100, this, [this] {
        qCInfo(lcCut) << "update()";
        reload();
    });

    // Created before the write host below, which copies the pointer. The position centres a 64 by
    // 32 box: in a form of 1280 by 720 it lands at x 608, y 344.
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    CutBundleWrites::Host host;
    host.window = this;
    host.indicator = m_indicator;
    host.table = ui->tableWidget;
    host.mainid = m_mainid;
    host.style = m_style;
    host.orderid = m_orderid;
    // A callback instead of a copied bool, because each page reply and showEmptyRow change the
    // flag after this host has been made.
    host.showingRows = [this] { return m_showingRows; };
    host.showEmptyRow = [this] { showEmptyRow(); };
    host.fitTableHeight = [this] { fitTableHeight(); };
    host.reload = [this] { reload(); };
    m_writes = std::make_unique<CutBundleWrites>(std::move(host));

    CutListExport::Host exportHost;
    exportHost.window = this;
    exportHost.table = ui->tableWidget;
    exportHost.style = m_style;
    exportHost.orderid = m_orderid;
    exportHost.showingRows = [this] { return m_showingRows; };
    m_export = std::make_unique<CutListExport>(std::move(exportHost));

    // Any stored value other than "1", a missing one included, leaves the box unticked and the
    // registration button hidden. The same tick later decides whether closeEvent asks about the
    // registration.
    const bool useCutZgy = GetInidate(QStringLiteral("CUT/ISUSECUTZGY")) == QLatin1String("1");
    ui->checkBox_useCutZgy->setChecked(useCutZgy);
    ui->pushButton_gyRegister->setVisible(useCutZgy);
    // Connected after the stored state is shown: only the user's toggles are written.
    connect(ui->checkBox_useCutZgy, &QCheckBox::toggled, this, &cutForm::on_checkBox_useCutZgy_toggled);

    // The totals grid and its labels stay out of sight until there is something to show in them.
    ui->tableWidget_all->hide();
    ui->label_all->hide();
    ui->label_all2->hide();
    // The table takes no room until the first page has been handled; fitTableHeight then replaces
    // this fixed height, and with it the minimum set in buildScrollArea.
    ui->tableWidget->setFixedHeight(0);
}

cutForm::~cutForm()
{
    // Replies still on their way are dropped: the form owns its requests,
    // and the series forget them.
    m_pageRequests.dropAll();
    m_stats->dropAll();
    if (m_indicator)
        m_indicator->stopAnimation();
    setEnabled(true);
    delete ui;
    // updateDemandLabel, restoreRefreshButton and cutDataGuideSteps test ui before touching a
    // widget, so the pointer has to be null once the struct is gone.
    ui = nullptr;
}

// The three parts are stacked from top to bottom in the order of these calls. widenToRows comes
// last because it works on rows the build functions have to create first.
void cutForm::buildForm()
{
    ui = new Form;
    resize(1280, 720);
    auto *outer = new QGridLayout(this);
    auto *column = new QVBoxLayout;
    outer->addLayout(column, 0, 0);
    buildTopFrame(column);
    buildScrollArea(column);
    buildBottomRow(column);
    RowScroller::widenToRows(this);
}

void cutForm::buildTopFrame(QLayout *outer)
{
    ui->topToolFrame = new QFrame(this);
    ui->topToolFrame->setObjectName(QStringLiteral("topToolFrame"));
    ui->topToolFrame->setStyleSheet(QString::fromLatin1(kTopFrameStyle));
    auto *row = new QHBoxLayout(ui->topToolFrame);
    row->setContentsMargins(8, 6, 8, 6);

    ui->widget_ratioRow = new QWidget(ui->topToolFrame);
    ui->widget_ratioRow->setObjectName(QStringLiteral("widget_ratioRow"));
    ui->widget_ratioRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *ratioRow = new QHBoxLayout(ui->widget_ratioRow);
    ratioRow->setContentsMargins(0, 0, 50, 0);
    ui->label = new QLabel(ui->widget_ratioRow);
    ui->label->setObjectName(QStringLiteral("label"));
    // With the Ignored policy the text has no say in the label's width. Otherwise each new elided
    // text would change the width from which updateDemandLabel works out the next one.
    ui->label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ui->label->setMinimumWidth(40);
    ui->pushButton_orderDetail
        = makeButton(QStringLiteral("pushButton_orderDetail"), QStringLiteral("下单明细"), ui->widget_ratioRow);
    ratioRow->addWidget(ui->label, 1);
    ratioRow->addWidget(ui->pushButton_orderDetail);
    row->addWidget(ui->widget_ratioRow, 1);
    // The demand line and the tools side by side, or the tools under the
    // demand line where the window is too narrow for both.
    auto *tools = new QHBoxLayout;
    tools->addStretch();
    row->addLayout(tools);

    ui->lineEdit_bundleLocate = new QLineEdit(ui->topToolFrame);
    ui->lineEdit_bundleLocate->setObjectName(QStringLiteral("lineEdit_bundleLocate"));
    ui->lineEdit_bundleLocate->setPlaceholderText(QStringLiteral("输入扎号回车定位，右键看进度"));
    ui->lineEdit_bundleLocate->setClearButtonEnabled(true);
    ui->lineEdit_bundleLocate->setMinimumWidth(260);
    ui->lineEdit_bundleLocate->setMaximumWidth(320);
    tools->addWidget(ui->lineEdit_bundleLocate);

    ui->checkBox_useCutZgy = new QCheckBox(QStringLiteral("使用裁床工艺登记统计及提示"), ui->topToolFrame);
    ui->checkBox_useCutZgy->setObjectName(QStringLiteral("checkBox_useCutZgy"));
    tools->addWidget(ui->checkBox_useCutZgy);
    ui->pushButton_gyRegister
        = makeButton(QStringLiteral("pushButton_gyRegister"), QStringLiteral("裁床工艺登记"), ui->topToolFrame);
    ui->pushButton_gyRegister->setToolTip(kCutRegisterTip);
    ui->pushButton_gyRegister->setStyleSheet(QString::fromLatin1(kOrangeStyle));
    tools->addWidget(ui->pushButton_gyRegister);
    ui->pushButton_buySupplies
        = makeButton(QStringLiteral("pushButton_buySupplies"), QStringLiteral("购买耗材"), ui->topToolFrame);
    tools->addWidget(ui->pushButton_buySupplies);
    ui->pushButton_printQrcode
        = makeButton(QStringLiteral("pushButton_printQrcode"), QStringLiteral("打印菲票二维码"), ui->topToolFrame);
    ui->pushButton_printQrcode->setStyleSheet(QString::fromLatin1(kOrangeStyle));
    tools->addWidget(ui->pushButton_printQrcode);
    ui->pushButton_printCutSheet
        = makeButton(QStringLiteral("pushButton_printCutSheet"), QStringLiteral("打印裁床单"), ui->topToolFrame);
    ui->pushButton_printCutSheet->setToolTip(
        QStringLiteral("打印A4纸格式的裁床单，包含基本信息、九宫格统计表和扎号明细"));
    tools->addWidget(ui->pushButton_printCutSheet);
    ui->pushButton_saveFile
        = makeButton(QStringLiteral("pushButton_saveFile"), QStringLiteral("导出保存"), ui->topToolFrame);
    tools->addWidget(ui->pushButton_saveFile);
    ui->pushButton_refresh = makeButton(QStringLiteral("pushButton_refresh"), kRefreshText, ui->topToolFrame);
    tools->addWidget(ui->pushButton_refresh);
    // Ties the label to the height of the buttons beside it, so the row keeps its height whatever
    // the demand text is. It has to follow the creation of the refresh button, whose size hint it
    // uses.
    ui->label->setFixedHeight(ui->pushButton_refresh->sizeHint().height());

    connect(ui->pushButton_gyRegister, &QPushButton::clicked, this, &cutForm::on_pushButton_gyRegister_clicked);
    connect(ui->pushButton_refresh, &QPushButton::clicked, this, &cutForm::on_pushButton_refresh_clicked);
    connect(ui->pushButton_printQrcode, &QPushButton::clicked, this, &cutForm::on_pushButton_printQrcode_clicked);
    connect(ui->pushButton_printCutSheet, &QPushButton::clicked, this, &cutForm::on_pushButton_printCutSheet_clicked);
    connect(ui->pushButton_orderDetail, &QPushButton::clicked, this, &cutForm::on_pushButton_orderDetail_clicked);
    connect(ui->pushButton_saveFile, &QPushButton::clicked, this, &cutForm::on_pushButton_saveFile_clicked);
    connect(ui->pushButton_buySupplies, &QPushButton::clicked, this, &cutForm::on_pushButton_buySupplies_clicked);
    connect(ui->lineEdit_bundleLocate, &QLineEdit::returnPressed, this, &cutForm::onLocateReturn);
    // On a narrow screen the tool rows scroll sideways, never the bundle list.
    auto *scroller = new RowScroller(ui->topToolFrame, this);
    outer->addWidget(scroller);
    scroller->stackWhenNarrow(row);
}

void cutForm::buildScrollArea(QLayout *outer)
{
    ui->scrollArea = new QScrollArea(this);
    ui->scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The contents follow the viewport's width, while their height comes from the widgets inside.
    // This area does the vertical scrolling for the grid and the bundle table together, so neither
    // has a scroll bar of its own.
    ui->scrollArea->setWidgetResizable(true);
    ui->scrollArea->setFrameShape(QFrame::NoFrame);
    auto *contents = new QWidget(ui->scrollArea);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *v = new QVBoxLayout(contents);
    v->setContentsMargins(0, 0, 0, 0);

    ui->label_all = new QLabel(QStringLiteral("九宫格合计"), contents);
    ui->label_all->setObjectName(QStringLiteral("label_all"));
    ui->label_all->setTextFormat(Qt::RichText);
    ui->tableWidget_all = new QTableWidget(contents);
    ui->tableWidget_all->setObjectName(QStringLiteral("tableWidget_all"));
    ui->tableWidget_all->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableWidget_all->setSelectionMode(QAbstractItemView::NoSelection);
    ui->tableWidget_all->setFocusPolicy(Qt::NoFocus);
    ui->tableWidget_all->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->tableWidget_all->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->tableWidget_all->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->label_all2 = new QLabel(contents);
    ui->label_all2->setObjectName(QStringLiteral("label_all2"));
    ui->label_all_2 = new QLabel(QStringLiteral("裁床扎明细"), contents);
    ui->label_all_2->setObjectName(QStringLiteral("label_all_2"));
    ui->label_all_2->setTextFormat(Qt::RichText);
    ui->label_all_2->setWordWrap(true);
    ui->tableWidget = new QTableWidget(contents);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    ui->tableWidget->setMinimumHeight(200);

    v->addWidget(ui->label_all);
    v->addWidget(ui->tableWidget_all);
    v->addWidget(ui->label_all2);
    v->addWidget(ui->label_all_2);
    v->addWidget(ui->tableWidget);
    // Takes up the space left under a short page, so the tables stay at the top instead of being
    // spread over the area.
    v->addStretch(1);
    ui->scrollArea->setWidget(contents);
    outer->addWidget(ui->scrollArea);
}

void cutForm::buildBottomRow(QLayout *outer)
{
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottomRow"));
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);

    ui->paginationFrame = new QFrame(this);
    ui->paginationFrame->setObjectName(QStringLiteral("paginationFrame"));
    ui->paginationFrame->setStyleSheet(QString::fromLatin1(kPaginationStyle));
    auto *pages = new QHBoxLayout(ui->paginationFrame);
    pages->setContentsMargins(10, 4, 10, 4);
    pages->addWidget(new QLabel(QStringLiteral("每页："), ui->paginationFrame));
    ui->comboBox_pageSize = new QComboBox(ui->paginationFrame);
    ui->comboBox_pageSize->setObjectName(QStringLiteral("comboBox_pageSize"));
    // The number is stored as item data as well as text; the change handler reads the data, so the
    // label could be reworded without touching the paging.
    for (int n : { 50, 100, 200, 500, 1000 })
        ui->comboBox_pageSize->addItem(QString::number(n), n);
    // Set before the signal is connected at the end of this function, so choosing the initial size
    // sends no request from the middle of the construction.
    ui->comboBox_pageSize->setCurrentIndex(0);
    pages->addWidget(ui->comboBox_pageSize);
    pages->addSpacing(10);
    ui->pushButton_firstPage
        = makeButton(QStringLiteral("pushButton_firstPage"), QStringLiteral("首页"), ui->paginationFrame);
    ui->pushButton_prevPage
        = makeButton(QStringLiteral("pushButton_prevPage"), QStringLiteral("上一页"), ui->paginationFrame);
    ui->label_pageInfo = new QLabel(QStringLiteral("第 1 / 1 页，共 0 条"), ui->paginationFrame);
    ui->label_pageInfo->setObjectName(QStringLiteral("label_pageInfo"));
    ui->label_pageInfo->setAlignment(Qt::AlignCenter);
    ui->pushButton_nextPage
        = makeButton(QStringLiteral("pushButton_nextPage"), QStringLiteral("下一页"), ui->paginationFrame);
    ui->pushButton_lastPage
        = makeButton(QStringLiteral("pushButton_lastPage"), QStringLiteral("末页"), ui->paginationFrame);
    pages->addWidget(ui->pushButton_firstPage);
    pages->addWidget(ui->pushButton_prevPage);
    pages->addWidget(ui->label_pageInfo);
    pages->addWidget(ui->pushButton_nextPage);
    pages->addWidget(ui->pushButton_lastPage);
    auto *separator = new QFrame(ui->paginationFrame);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet(QStringLiteral("color: #dddddd;"));
    pages->addWidget(separator);
    ui->label_printStats = new QLabel(ui->paginationFrame);
    ui->label_printStats->setObjectName(QStringLiteral("label_printStats"));
    ui->label_printStats->setStyleSheet(QString::fromLatin1(kPrintStatsStyle));
    ui->label_printStats->hide(); // an empty tinted box until there are counters
    pages->addWidget(ui->label_printStats);
    row->addWidget(ui->paginationFrame);
    row->addSpacing(15);

    ui->actionFrame = new QFrame(this);
    ui->actionFrame->setObjectName(QStringLiteral("actionFrame"));
    auto *actions = new QHBoxLayout(ui->actionFrame);
    actions->setContentsMargins(0, 0, 0, 0);
    ui->pushButton_add = makeButton(QStringLiteral("pushButton_add"), QStringLiteral("单个添加扎"), ui->actionFrame);
    ui->pushButton_batchAdd
        = makeButton(QStringLiteral("pushButton_batchAdd"), QStringLiteral("批量添加扎"), ui->actionFrame);
    ui->pushButton_layerCutAdd
        = makeButton(QStringLiteral("pushButton_layerCutAdd"), QStringLiteral("按铺布套数添加"), ui->actionFrame);
    ui->pushButton_jggAdd
        = makeButton(QStringLiteral("pushButton_jggAdd"), QStringLiteral("按分包模式添加"), ui->actionFrame);
    ui->pushButton_add->setToolTip(kCutWorkTip);
    ui->pushButton_batchAdd->setToolTip(kCutWorkTip);
    ui->pushButton_batchAdd->setStyleSheet(QString::fromLatin1(kTealStyle));
    // The batch button keeps the filled style set above and so stands out as the main way to add;
    // the other three share the plain one.
    for (QPushButton *b : { ui->pushButton_add, ui->pushButton_layerCutAdd, ui->pushButton_jggAdd })
        b->setStyleSheet(QString::fromLatin1(kWhiteStyle));
    for (QPushButton *b :
        { ui->pushButton_add, ui->pushButton_batchAdd, ui->pushButton_layerCutAdd, ui->pushButton_jggAdd }) {
        actions->addWidget(b);
    }
    connect(ui->pushButton_jggAdd, &QPushButton::clicked, this, &cutForm::on_pushButton_jggAdd_clicked);
    connect(ui->pushButton_add, &QPushButton::clicked, this, &cutForm::on_pushButton_add_clicked);
    connect(ui->pushButton_batchAdd, &QPushButton::clicked, this, &cutForm::on_pushButton_batchAdd_clicked);
    connect(ui->pushButton_layerCutAdd, &QPushButton::clicked, this, &cutForm::on_pushButton_layerCutAdd_clicked);
    row->addWidget(ui->actionFrame);
    row->addStretch(1);
    // The page controls and the add buttons side by side, or the buttons
    // under the page controls where the window is too narrow for both.
    row->setAlignment(ui->paginationFrame, Qt::AlignHCenter);
    row->setAlignment(ui->actionFrame, Qt::AlignHCenter);
    auto *scroller = new RowScroller(bottom, this);
    outer->addWidget(scroller);
    scroller->stackWhenNarrow(row);

    connect(ui->comboBox_pageSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &cutForm::on_comboBox_pageSize_currentIndexChanged);
    connect(ui->pushButton_firstPage, &QPushButton::clicked, this, &cutForm::on_pushButton_firstPage_clicked);
    connect(ui->pushButton_prevPage, &QPushButton::clicked, this, &cutForm::on_pushButton_prevPage_clicked);
    connect(ui->pushButton_nextPage, &QPushButton::clicked, this, &cutForm::on_pushButton_nextPage_clicked);
    connect(ui->pushButton_lastPage, &QPushButton::clicked, this, &cutForm::on_pushButton_lastPage_clicked);
    // Needs the page label and all four page buttons, so it stays at the end. It replaces the
    // label's first text and switches off the buttons that have no page to go to.
    updatePagination();
}

void cutForm::setupBundleTable()
{
    QTableWidget *table = ui->tableWidget;
    table->setColumnCount(COL_COUNT);
    // The labels must stand in the order of the COL_ constants, because fillRows places the cells
    // by constant and nothing else links a heading to its data.
    table->setHorizontalHeaderLabels({ QStringLiteral("扎号"), QStringLiteral("套序"), QStringLiteral("数量"),
        QStringLiteral("尺码"), QStringLiteral("颜色"), QStringLiteral("损耗"), QStringLiteral("打印"),
        QStringLiteral("作业员"), QStringLiteral("床号批次"), QStringLiteral("日期"), QStringLiteral("备注") });
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Selecting rows is separate from ticking them: the batch actions and the printing read the
    // check boxes in COL_BUNDLE, not this selection.
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = table->horizontalHeader();
    QFont headerFont = header->font();
    headerFont.setWeight(75);
    header->setFont(headerFont);
    // This call sets the mode of every section, so the exception for the date column further down
    // must come after it or it would be overwritten.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    // Rows have one line, so the date column is as wide as a whole date and
    // time instead of an equal share that cuts it off.
    header->setSectionResizeMode(COL_DATE, QHeaderView::Fixed);
    table->setColumnWidth(
        COL_DATE, QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 24);
    table->verticalHeader()->setVisible(true);
    // Rows keep one height, so a page of a thousand bundles is laid out
    // without measuring each cell.
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area scrolls; the table is as tall as its rows.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(true);
    table->setAlternatingRowColors(true);
    table->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(table, &QTableWidget::itemSelectionChanged, this, &cutForm::on_tableWidget_itemSelectionChanged);
    connect(table, &QTableWidget::customContextMenuRequested, this, &cutForm::tableContextMenuRequested);
    // The lambda drops the item argument. A double click edits through the same handler as the
    // menu entry; the placeholder row does not get here, since its table is disabled.
    connect(table, &QTableWidget::itemDoubleClicked, this, [this] { on_pushButton_edit_clicked(); });
}

// The menu is a member, filled once and reused for each right click. Its entries call handlers of
// the form directly, so each handler must cope with its own preconditions, such as an empty table.
void cutForm::buildContextMenu()
{
    m_contextMenu.setStyleSheet(QString::fromLatin1(kMenuStyle));
    m_contextMenu.addAction(QStringLiteral("刷新"), this, &cutForm::on_pushButton_refresh_clicked);
    m_contextMenu.addSeparator();
    m_contextMenu.addAction(QStringLiteral("扎的进度"), this, &cutForm::on_viewBundleProgress_clicked);
    m_contextMenu.addAction(QStringLiteral("编辑"), this, &cutForm::on_pushButton_edit_clicked);
    m_contextMenu.addAction(QStringLiteral("全选/取消"), this, &cutForm::on_pushButton_selectAll_clicked);
    m_contextMenu.addAction(QStringLiteral("删除"), this, &cutForm::on_pushButton_cancel_clicked);
    m_contextMenu.addSeparator();
    m_contextMenu.addAction(QStringLiteral("批量修改数量"), this, &cutForm::on_batchEditNum_triggered);
    m_contextMenu.addAction(QStringLiteral("批量修改尺码"), this, &cutForm::on_batchEditSize_triggered);
    m_contextMenu.addAction(QStringLiteral("批量修改颜色"), this, &cutForm::on_batchEditColour_triggered);
    m_contextMenu.addAction(QStringLiteral("批量修改床号"), this, &cutForm::on_batchEditBatch_triggered);
}

// ---------------------------------------------------------------- demand line

void cutForm::updateDemandLabel()
{
    // Also called from a zero timer and from resizeEvent, which can arrive when there are no
    // widgets to update.
    if (!ui)
        return;
    QLabel *label = ui->label;
    // The tooltip always carries the whole text, because the label itself may show it shortened.
    label->setToolTip(m_demandText);
    // Room for the demand text (a long ratio is still cut short), or the
    // tools go under it: squeezed beside them it showed two characters.
    const int wanted = qMin(QFontMetrics(label->font()).horizontalAdvance(m_demandText) + 24, kDemandRoom);
    const QMargins around = ui->widget_ratioRow->layout()->contentsMargins();
    // Adds up what the row needs side by side. With a wanted width of 420, spacing 6, a button of
    // 80 and a right margin of 50 the minimum is 556; leaving one part out would squeeze the label
    // by that much.
    ui->widget_ratioRow->setMinimumWidth(wanted + ui->widget_ratioRow->layout()->spacing()
        + ui->pushButton_orderDetail->sizeHint().width() + around.left() + around.right());
    // Before the first layout the label may have no width; the fallback estimates it from the row,
    // less the button and 16 pixels for the gaps.
    int w = label->width();
    if (w <= 0)
        w = ui->widget_ratioRow->width() - 16 - ui->pushButton_orderDetail->width();
    // Keeps 24 pixels of slack and never elides to less than 40: a label of 300 gets text cut to
    // 276, one of 50 gets 40 instead of 26.
    if (w > 0)
        label->setText(QFontMetrics(label->font()).elidedText(m_demandText, Qt::ElideRight, qMax(w - 24, 40)));
    else
        label->setText(m_demandText);
}

// ---------------------------------------------------------------- loading

void cutForm::reload()
{
    // Reset before sending, because updatePagination reads it when the reply comes and would
    // otherwise print the old page number over the rows of page 0.
    m_currentPage = 0;
    loadCuttingStats();
    loadCuttingPage(0);
}

void cutForm::on_pushButton_refresh_clicked()
{
    reload();
}

// Takes a page index counted from 0 and does not change m_currentPage itself; callers set that
// first so the label matches the rows. The rows already shown stay until a valid reply is handled.
void cutForm::loadCuttingPage(int page)
{
    ui->pushButton_refresh->setText(QStringLiteral("加载中..."));
    Service::Call call;
    call.path = kListPath;
    // The service is asked for a row offset, not a page: page 3 at 100 rows gives offset 300. The
    // product is taken in 64 bits, since an int page times 1000 rows could overflow.
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid }, { QStringLiteral("limit"), m_pageSize },
        { QStringLiteral("offset"), static_cast<qint64>(page) * m_pageSize } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_pageRequests;
    call.logName = QStringLiteral("loadCuttingPage");
    // The button gets its text back before the reply is handled, as that can put up a message box
    // and the button should not go on saying it is loading. Failure and time-out restore it too,
    // so no outcome leaves it stuck.
    call.onBody = [this](const QByteArray &body) {
        restoreRefreshButton();
        onSuccess(body);
    };
    call.onFailed = [this](const QString &) { restoreRefreshButton(); };
    call.onTimeout = [this] { restoreRefreshButton(); };
    Service::send(call);
}

void cutForm::restoreRefreshButton()
{
    if (ui)
        ui->pushButton_refresh->setText(kRefreshText);
}

void cutForm::onSuccess(QByteArray result)
{
    // Logs the first ten bytes only, enough to tell JSON from something else without filling the
    // log with a page of bundles.
    qCInfo(lcCut) << "onSuccess" << result.left(10);
    handleCuttingReply(QString::fromUtf8(result));
}

void cutForm::onFailed(QByteArray errorString)
{
    qCWarning(lcCut).noquote() << "getcuttinglist failed:" << QString::fromUtf8(errorString);
    handleCuttingReply(QStringLiteral("failed"));
}

void cutForm::onTimeout()
{
    handleCuttingReply(QStringLiteral("failed"));
}

// Turns one page reply into the table. All checks that can return early stand before the first
// change to the table, so a bad reply leaves the old rows, counts and paging as they were.
void cutForm::handleCuttingReply(const QString &reply)
{
    // This bare word is the marker onFailed and onTimeout pass in; it is not valid JSON, so it
    // cannot be mistaken for a real reply.
    if (reply == QLatin1String("failed")) {
        showToast(this, QStringLiteral("网络错误"), 500);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &parseError);
    // An array or a bare value parses without error but has no fields to read, so it is refused
    // along with broken JSON.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcCut).noquote() << QStringLiteral("JsonParseError: %1")
                                          .arg(parseError.error != QJsonParseError::NoError
                                                  ? parseError.errorString()
                                                  : QStringLiteral("not an object"));
        // The rows shown stay; the user learns the page did not come.
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        return;
    }
    const QJsonObject o = doc.object();
    const int status = o.value(QStringLiteral("status")).toInt();
    if (status == 1 && !o.value(QStringLiteral("data")).isArray()) {
        // A page without its rows: say so rather than show an empty page.
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        return;
    }
    const QString message = Service::refusalText(o);
    // A negative count becomes 0 and one too big for an int is clamped, so pageCount can rely on a
    // value from 0 up to the int limit.
    m_totalCount = qMax(0, CutStatistics::clampToInt(JsonValue::whole(o.value(QStringLiteral("totalCount")))));
    m_stats->setPrintCounts(CutStatistics::clampToInt(JsonValue::whole(o.value(QStringLiteral("printedCount")))),
        CutStatistics::clampToInt(JsonValue::whole(o.value(QStringLiteral("unprintedCount")))));
    const QJsonArray data = o.value(QStringLiteral("data")).toArray();

    QTableWidget *table = ui->tableWidget;
    // Painting and input are off while the rows are replaced. Both are switched on again further
    // down, so a new return between here and there would leave the form frozen.
    table->setUpdatesEnabled(false);
    setEnabled(false);
    // The placeholder spans the whole first row; without this the first bundle of the new page
    // would be drawn across all columns.
    table->clearSpans();
    table->setRowCount(0);

    if (status == 1) {
        fillRows(data);
        updatePagination();
        ui->label_printStats->setText(
            QStringLiteral("已打印: %1 | 未打印: %2").arg(m_stats->printedCount()).arg(m_stats->unprintedCount()));
        ui->label_printStats->show();
    } else {
        // For any status other than 1 the refusal is shown, except the one that merely says there
        // is no data. The total then drops to 0, which also makes the two print actions stop with
        // a hint.
        if (message != kSilentRefusal)
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), message);
        m_totalCount = 0;
        updatePagination();
    }

    // Goes by the rows and not by the status, so an accepted reply with an empty array also ends
    // in the placeholder.
    m_showingRows = table->rowCount() > 0;
    if (m_showingRows) {
        // Undoes what showEmptyRow did to the table, which stays disabled and without row numbers
        // until this runs.
        table->setEnabled(true);
        table->verticalHeader()->setVisible(true);
    } else {
        showEmptyRow();
    }
    fitTableHeight();
    table->setUpdatesEnabled(true);
    setEnabled(true);

    showCutDataGuide();
}

// Writes one row for each array element, in the service's order. An element that is not an object
// is read as an empty one, so its row appears with blank or default cells instead of shifting the
// rows after it.
void cutForm::fillRows(const QJsonArray &data)
{
    QTableWidget *table = ui->tableWidget;
    table->setRowCount(data.size());
    const QColor printedColour(kTeal);
    const QColor unprintedColour(QStringLiteral("#999999"));
    for (int row = 0; row < data.size(); ++row) {
        const QJsonObject b = data.at(row).toObject();

        // The bundle number uses the numeric item type, unlike the other cells, and also carries
        // the row's check box. Select all, both print actions and checkedRecordIds read the tick
        // from this column.
        auto *bundle = new NumericTableWidgetItem(JsonValue::string(b.value(QStringLiteral("bundle"))));
        bundle->setTextAlignment(Qt::AlignCenter);
        bundle->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        bundle->setCheckState(Qt::Unchecked);
        table->setItem(row, COL_BUNDLE, bundle);

        QString sequence = JsonValue::string(b.value(QStringLiteral("sequence"))).trimmed();
        if (sequence.isEmpty())
            sequence = QStringLiteral("-");
        table->setItem(row, COL_SEQUENCE, centred(sequence));

        auto *num = centred(JsonValue::string(b.value(QStringLiteral("num"))));
        // The record's id travels hidden on the quantity cell, so the printing code must look in
        // COL_NUM and not in the bundle column. Replacing this item without copying its UserRole
        // data would lose the link to the record.
        num->setData(Qt::UserRole, JsonValue::string(b.value(QStringLiteral("_id"))));
        table->setItem(row, COL_NUM, num);
        table->setItem(row, COL_SIZE, centred(JsonValue::string(b.value(QStringLiteral("size")))));
        table->setItem(row, COL_COLOUR, centred(JsonValue::string(b.value(QStringLiteral("colour")))));
        // Six significant digits at most, shortest form: 2.5 stays 2.5, 3.0 is 3.
        table->setItem(row, COL_LOSS, centred(QString::number(b.value(QStringLiteral("loss")).toDouble(), 'g', 6)));

        // The flag decides both the text and the colour, so the two cannot disagree.
        const bool printed = JsonValue::flag(b.value(QStringLiteral("printed")));
        auto *printedItem = centred(printed ? QStringLiteral("已打印") : QStringLiteral("未打印"));
        printedItem->setForeground(printed ? printedColour : unprintedColour);
        table->setItem(row, COL_PRINTED, printedItem);

        table->setItem(row, COL_WORK, centred(JsonValue::string(b.value(QStringLiteral("work")))));
        table->setItem(row, COL_BATCH, centred(JsonValue::string(b.value(QStringLiteral("batch")))));
        table->setItem(row, COL_DATE, centred(JsonValue::string(b.value(QStringLiteral("date")))));
        table->setItem(row, COL_DES, new QTableWidgetItem(JsonValue::string(b.value(QStringLiteral("des")))));
    }
}

// Leaves the table with one row that is not a bundle. rowCount() is then 1 and not 0, which is why
// handlers must test m_showingRows before they treat the rows as data.
void cutForm::showEmptyRow()
{
    QTableWidget *table = ui->tableWidget;
    m_showingRows = false;
    table->clearSpans();
    table->setRowCount(1);
    table->setSpan(0, 0, 1, COL_COUNT);
    auto *item = new QTableWidgetItem(kEmptyText);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(QFont(QStringLiteral("Arial"), 12));
    // Without the selectable and checkable flags the message can be neither selected nor ticked,
    // so loops over ticked rows pass over it.
    item->setFlags(Qt::ItemIsEnabled);
    table->setItem(0, 0, item);
    // More than looks: closeEvent takes a disabled table to mean there are no bundles, and then
    // closes without asking about the registration.
    table->setEnabled(false);
    table->verticalHeader()->setVisible(false);
}

void cutForm::fitTableHeight()
{
    QTableWidget *table = ui->tableWidget;
    // Fixed rows: the height is a product, not a walk over every row.
    const int headerHeight = table->horizontalHeader()->sizeHint().height();
    // For 50 rows of 30 pixels this is 1500, to which the header and both frame edges are added.
    // The 64-bit product is capped at Qt's largest widget size before it is narrowed to int.
    const qint64 rows = static_cast<qint64>(table->rowCount()) * table->verticalHeader()->defaultSectionSize();
    const int frame = 2 * table->frameWidth();
    table->setMinimumHeight(0);
    table->setFixedHeight(static_cast<int>(qMin<qint64>(headerHeight + rows + frame, QWIDGETSIZE_MAX)));
}

// ---------------------------------------------------------------- paging

int cutForm::pageCount() const
{
    // Rounds up: 101 bundles at 50 a page give (101 + 49) / 50 = 3 pages, and 100 give 2. An empty
    // list still counts as one page, and a page size below 1 is taken as 1 so the division cannot
    // fail.
    const qint64 size = qMax(1, m_pageSize);
    return CutStatistics::clampToInt(qMax<qint64>(1, (static_cast<qint64>(m_totalCount) + size - 1) / size));
}

// m_currentPage counts from 0 and is shown from 1. With 3 pages and index 2 the label says 3/3,
// and next and last are off because 2 is not below 3 - 1.
void cutForm::updatePagination()
{
    const int pages = pageCount();
    ui->label_pageInfo->setText(
        QStringLiteral("第 %1/%2 页 (共%3条)").arg(m_currentPage + 1).arg(pages).arg(m_totalCount));
    ui->pushButton_firstPage->setEnabled(m_currentPage > 0);
    ui->pushButton_prevPage->setEnabled(m_currentPage > 0);
    ui->pushButton_nextPage->setEnabled(m_currentPage < pages - 1);
    ui->pushButton_lastPage->setEnabled(m_currentPage < pages - 1);
}

void cutForm::on_pushButton_firstPage_clicked()
{
    if (m_currentPage == 0)
        return;
    m_currentPage = 0;
    loadCuttingPage(0);
}

void cutForm::on_pushButton_prevPage_clicked()
{
    // The buttons are switched on and off only when a reply is handled, so a quick second click
    // can come before that; the test here keeps the index from going below 0.
    if (m_currentPage <= 0)
        return;
    --m_currentPage;
    loadCuttingPage(m_currentPage);
}

void cutForm::on_pushButton_nextPage_clicked()
{
    // Uses the total of the last reply handled. The index moves before the request is sent, so two
    // quick clicks ask for two pages further, but not past the last one.
    if (m_currentPage >= pageCount() - 1)
        return;
    ++m_currentPage;
    loadCuttingPage(m_currentPage);
}

void cutForm::on_pushButton_lastPage_clicked()
{
    const int last = pageCount() - 1;
    if (m_currentPage == last)
        return;
    m_currentPage = last;
    loadCuttingPage(m_currentPage);
}

void cutForm::on_comboBox_pageSize_currentIndexChanged(int index)
{
    // An index of -1 yields no data and reads as 0, which falls back to 50. The list starts again
    // at page 0, because an old index means other rows at a new size: page 3 begins at row 150
    // with 50 a page and at 3000 with 1000.
    const int size = ui->comboBox_pageSize->itemData(index).toInt();
    m_pageSize = size < 1 ? 50 : size;
    m_currentPage = 0;
    loadCuttingPage(0);
}

// ---------------------------------------------------------------- statistics

void cutForm::loadCuttingStats()
{
    m_stats->load();
}

bool cutForm::isMaxBundleKnown() const
{
    return m_stats->isMaxBundleKnown();
}

int cutForm::maxBundle() const
{
    return m_stats->maxBundle();
}

bool cutForm::figuresChanged() const
{
    return m_stats->figuresChanged();
}

// ---------------------------------------------------------------- table actions

void cutForm::on_tableWidget_itemSelectionChanged() { }

void cutForm::tableContextMenuRequested(QPoint pos)
{
    QTableWidget *table = ui->tableWidget;
    // pos is relative to the viewport, so it fits rowAt as it is; a click below the last row gives
    // -1 and opens no menu. The same coordinates are mapped through the viewport for the popup.
    if (!m_showingRows || table->rowAt(pos.y()) < 0)
        return;
    m_contextMenu.popup(table->viewport()->mapToGlobal(pos));
}

// Acts on the rows of the current page, not on the whole order: the first pass counts the ticks,
// the second gives each row the same state.
void cutForm::on_pushButton_selectAll_clicked()
{
    QTableWidget *table = ui->tableWidget;
    if (!m_showingRows)
        return;
    const int rows = table->rowCount();
    int checked = 0;
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem *item = table->item(r, COL_BUNDLE);
        checked += item && item->checkState() == Qt::Checked ? 1 : 0;
    }
    // Unticks only when every row was ticked. With 3 of 50 ticked the first click ticks all 50,
    // and the next one clears them.
    const Qt::CheckState state = checked < rows ? Qt::Checked : Qt::Unchecked;
    table->setUpdatesEnabled(false);
    for (int r = 0; r < rows; ++r) {
        if (QTableWidgetItem *item = table->item(r, COL_BUNDLE))
            item->setCheckState(state);
    }
    table->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------- first-use tour

QList<cutForm::GuideStep> cutForm::cutDataGuideSteps() const
{
    QList<GuideStep> steps;
    if (!ui || !ui->pushButton_batchAdd)
        return steps;
    steps.append({ QStringLiteral("第一步 · 录入裁床数据"),
        QStringLiteral("录入每一扎的码数、颜色、数量等数据，请点下方按钮，选择你合适的添加方式，推荐使用批量添加方式"),
        ui->pushButton_batchAdd, false });
    // The second step points at the print button, so it is left out while that button cannot be
    // seen; the tour then has one step.
    if (ui->pushButton_printQrcode->isVisible()) {
        steps.append({ QStringLiteral("第二步 · 打印菲票二维码"),
            QStringLiteral(
                "录入完裁床数据后，点击「打印菲票二维码」打印各扎菲票，供员工扫码登记，也可以直接扫预览页面二维码体验"),
            ui->pushButton_printQrcode, true });
    }
    return steps;
}

void cutForm::showCutDataGuide()
{
    // Runs after each page that is handled, so a tour still open must not get a second one on top.
    if (m_stepGuide)
        return;
    const QVector<GuideStep> steps = cutDataGuideSteps().toVector();
    if (steps.isEmpty())
        return;
    // May return null, when there is no tour to follow. Otherwise the pointer is cleared once the
    // widget is destroyed, so the test above does not see a dead one.
    m_stepGuide = StepGuideWidget::showGuide(this, kGuideKey, steps, this);
    if (m_stepGuide)
        connect(m_stepGuide, &QObject::destroyed, this, [this] { m_stepGuide = nullptr; });
}

// ---------------------------------------------------------------- window

void cutForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    updateDemandLabel();
}

void cutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        // Set before showMaximized, so a show event caused by that call does not come back in
        // here. Later shows keep whatever size the user has chosen.
        m_shownOnce = true;
        showMaximized();
    }
}

// ---------------------------------------------------------------- printing and bundle dialogs

void cutForm::on_pushButton_printQrcode_clicked()
{
    // This is the total of the whole order, not of the page, so bundles on other pages can still
    // be printed when nothing here is ticked.
    if (m_totalCount == 0) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("暂无裁床数据，请先录入扎数据后再打印菲票二维码"));
        return;
    }
    // The checked rows of the current page, by record id.
    QStringList checked;
    QTableWidget *table = ui->tableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *mark = table->item(r, COL_BUNDLE);
        const QTableWidgetItem *num = table->item(r, COL_NUM);
        if (!mark || !num || mark->checkState() != Qt::Checked)
            continue;
        const QString id = num->data(Qt::UserRole).toString();
        if (!id.isEmpty())
            checked << id;
    }
    WindowOpener *opener = WindowOpener::instance();
    WindowOpener::BundleChoice choice;
    if (!opener->chooseBundles(
            m_totalCount, m_stats->printedCount(), m_stats->unprintedCount(), checked, false, this, &choice))
        return;
    // The page and its counters show the labels the service now counts as printed.
    opener->printLabels(m_mainid, &choice, this, this, [this] {
        // Loads the page the user is on instead of calling reload(), which would jump back to page
        // 0 after each print run.
        loadCuttingStats();
        loadCuttingPage(m_currentPage);
    });
}

void cutForm::on_pushButton_batchAdd_clicked()
{
    // Each batch dialog can hand over to the other: it stores the choice
    // under "CUT/BATCHADD_USENEW" and closes, and the other opens at once.
    for (;;) {
        const QString useNew = GetInidate(QStringLiteral("CUT/BATCHADD_USENEW"));
        bool switched = false;
        // Without a stored choice the new dialog is the one that opens. Each pass reads the
        // setting again, since the dialog just closed may have changed it.
        if (useNew.isEmpty() || useNew == QLatin1String("1")) {
            auto *dialog = new newBatchCutDialog(m_mainid, m_style, m_orderid, this);
            dialog->exec();
            // The flag has to be read before the dialog is released; deleteLater frees it only
            // once control is back in the event loop.
            switched = dialog->m_switchToOld;
            dialog->deleteLater();
        } else {
            auto *dialog = new batchCutDialog(m_mainid, m_style, m_orderid, this);
            dialog->exec();
            switched = dialog->m_switchToNew;
            dialog->deleteLater();
        }
        if (!switched)
            break;
    }
    // Once, after the last one; also after a cancel: the list shows what the
    // service holds.
    reload();
}

// Reached from its button and also from finishCloseCheck when the user chooses to register while
// closing, so the test for real rows must stay in here and not in a caller.
void cutForm::on_pushButton_gyRegister_clicked()
{
    QTableWidget *table = ui->tableWidget;
    if (!m_showingRows || !table->item(0, COL_BATCH)) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请先录入扎数据后再登记裁床工艺"));
        return;
    }
    // Batch and total of the page shown, as the user sees them.
    const QString batch = firstBatchShown(table);
    // Text that is not a whole number adds 0, so rows showing 20, 15 and a blank give 35. Summed
    // in 64 bits, as a page can have a thousand rows.
    qint64 total = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (const QTableWidgetItem *item = table->item(r, COL_NUM))
            total += item->text().trimmed().toLongLong();
    }
    auto *dialog = new cutRegisterDialog(m_mainid, m_style, m_orderid, batch, QString::number(total), this);
    // When the dialog cannot tell whether its registration went through, the list is loaded again
    // to show what the service holds.
    connect(dialog, &cutRegisterDialog::outcomeUnknown, this, &cutForm::reload);
    dialog->exec();
    dialog->deleteLater();
}

void cutForm::on_checkBox_useCutZgy_toggled(bool checked)
{
    ui->pushButton_gyRegister->setVisible(checked);
    SetInidate(QStringLiteral("CUT/ISUSECUTZGY"), checked ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---------------------------------------------------------------- closing

void cutForm::closeEvent(QCloseEvent *event)
{
    QTableWidget *table = ui->tableWidget;
    // Closes at once when finishCloseCheck has approved it, when there are no bundles (a disabled
    // table means the placeholder), or when the user has switched the registration off. The
    // approval is used up here, so it covers this one close.
    if (m_closeApproved || table->rowCount() == 0 || !table->isEnabled() || !ui->checkBox_useCutZgy->isChecked()) {
        m_closeApproved = false;
        QDialog::closeEvent(event);
        return;
    }
    // The form stays open while the service is asked; the answer closes it
    // or keeps it, without a second event loop inside this handler.
    event->ignore();
    // A second click on the close button while the answer is awaited, or while the question box is
    // open, is swallowed here and sends no second request.
    if (m_closeCheckPending)
        return;
    m_closeCheckPending = true;

    Service::Call call;
    call.path = QStringLiteral("/admin/iszgyexist");
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid },
        { QStringLiteral("gyname"), QStringLiteral("裁床") }, { QStringLiteral("zgyname"), QStringLiteral("裁床") } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_closeCheckRequests;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("iszgyexist");
    // Each path through this handler must end in finishCloseCheck; one that did not would leave
    // m_closeCheckPending set, and the form would ignore further attempts to close it. Unreadable
    // or refused answers are shown and then let the form close.
    call.onBody = [this](const QByteArray &body) {
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("iszgyexist"))) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            finishCloseCheck(true);
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
            finishCloseCheck(true);
            return;
        }
        const QJsonValue exists = reply.value(QStringLiteral("isexist"));
        if (!exists.isBool()) {
            // Neither yes nor no: the user is told, and the form is not held.
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            finishCloseCheck(true);
            return;
        }
        // The work is already registered, so there is nothing to remind the user of.
        if (exists.toBool()) {
            finishCloseCheck(true);
            return;
        }
        // The question returns true for "登记", so the result is negated: registering keeps the form
        // open, leaving closes it.
        finishCloseCheck(!askToRegisterCutWork());
    };
    // The toast is the kit's; the form closes all the same. A late answer to
    // a retry is dropped.
    call.onFailed = [this](const QString &) { finishCloseCheck(true); };
    call.onTimeout = [this] { finishCloseCheck(true); };
    Service::send(call);
}

// Returns true when the user wants to register, false only for a click on the leave button.
bool cutForm::askToRegisterCutWork()
{
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("登记提示"));
    box.setTextFormat(Qt::RichText);
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral("<h3>工艺登记用于统计裁床工的薪资</h3>"));
    box.setInformativeText(QStringLiteral("已完成扎数据录入，但未登记裁床工艺，要去登记吗？"));
    QPushButton *registerButton = MessageBoxStyle::addOkButton(&box, QStringLiteral("登记"), QMessageBox::NoRole);
    QPushButton *leaveButton = MessageBoxStyle::addBlackButton(&box, QStringLiteral("退出"), QMessageBox::YesRole);
    // Enter leaves without registering, whereas Esc stays, as told below; the two keys give
    // different results here.
    box.setDefaultButton(leaveButton);
    for (QPushButton *b : { registerButton, leaveButton })
        MessageBoxStyle::fitButtonToText(b);
    MessageBoxStyle::execBox(&box);
    // Esc and the box's close button count as "登记", the one No button.
    return box.clickedButton() != leaveButton;
}

// The single end of a close check. The first outcome clears the flag, so one that follows, such as
// an answer after the time-out, finds it cleared and does nothing.
void cutForm::finishCloseCheck(bool close)
{
    if (!m_closeCheckPending)
        return;
    m_closeCheckPending = false;
    // Forgets retries still on their way, so an old answer cannot act on a later close check.
    m_closeCheckRequests.dropAll();
    if (close) {
        // close() calls closeEvent before it returns, and the flag set here lets that call through
        // without asking the service a second time.
        m_closeApproved = true;
        this->close();
        // Still open when the close was refused after all.
        m_closeApproved = false;
        return;
    }
    // The registration dialog opens once this reply's handling has ended.
    QTimer::singleShot(0, this, &cutForm::on_pushButton_gyRegister_clicked);
}

// Reloads whether or not the dialog added anything, as its result is not looked at; page 0 is
// shown afterwards.
void cutForm::on_pushButton_layerCutAdd_clicked()
{
    auto *dialog = new layerCutDialog(m_mainid, m_style, m_orderid, this);
    dialog->exec();
    dialog->deleteLater();
    reload();
}

void cutForm::on_pushButton_jggAdd_clicked()
{
    {
        // The inner block ends the dialog's life before reload() runs, where the handlers using
        // deleteLater free theirs later.
        jggCutAddDialog dialog(m_mainid, m_style, m_orderid, this);
        dialog.exec();
    }
    // Also after a cancel: the list shows what the service holds.
    reload();
}

// ---------------------------------------------------------------- cut sheet, file, consumables

namespace {

// Record ids of the rows checked on the current page, in table order.
QStringList checkedRecordIds(const QTableWidget *table)
{
    // A row counts only if it has both cells, a tick and a non-empty id. The placeholder row has
    // no tick, so an empty table gives an empty list.
    QStringList ids;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *mark = table->item(r, cutForm::COL_BUNDLE);
        const QTableWidgetItem *num = table->item(r, cutForm::COL_NUM);
        if (!mark || !num || mark->checkState() != Qt::Checked)
            continue;
        const QString id = num->data(Qt::UserRole).toString();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

} // namespace

void cutForm::on_pushButton_printCutSheet_clicked()
{
    // Tests the order's total, so the sheet can be printed for bundles of other pages even if the
    // current page has no ticks.
    if (m_totalCount == 0) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("暂无裁床数据，请先录入扎数据后再打印裁床单"));
        return;
    }
    WindowOpener::BundleChoice choice;
    if (!WindowOpener::instance()->chooseBundles(m_totalCount, m_stats->printedCount(), m_stats->unprintedCount(),
            checkedRecordIds(ui->tableWidget), true, this, &choice))
        return;
    requestCutSheet(choice.type, choice.ids, choice.from, choice.to);
}

// Asks the service for the bundles to print instead of taking them from the table, which holds one
// page only. The preview opens when the reply arrives, not when this returns.
void cutForm::requestCutSheet(const QString &filterType, const QStringList &ids, int from, int to)
{
    QJsonObject body { { QStringLiteral("mainid"), m_mainid }, { QStringLiteral("filterType"), filterType } };
    // Sends only the fields the chosen filter needs: "range" from 5 to 20 adds bundleStart 5 and
    // bundleEnd 20, "selected" adds the ids, and any other type goes out with nothing but its name
    // and the order.
    if (filterType == QLatin1String("range")) {
        body.insert(QStringLiteral("bundleStart"), from);
        body.insert(QStringLiteral("bundleEnd"), to);
    } else if (filterType == QLatin1String("selected")) {
        body.insert(QStringLiteral("selectedIds"), QJsonArray::fromStringList(ids));
    }
    Service::Call call;
    call.path = QStringLiteral("/admin/getcuttingforprint");
    call.body = body;
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_cutSheetRequests;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("getcuttingforprint");
    // Both toasts are emptied because the handlers below report failure and time-out in a box; the
    // user would otherwise be told twice.
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onData = [this](const QJsonObject &reply) {
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // A missing or null list passes this test and ends as "no matching bundles" below; a value
        // of another type means the reply is malformed and is reported as such.
        if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
            return;
        }
        if (data.toArray().isEmpty()) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("没有符合条件的裁床数据"));
            return;
        }
        // An account without a factory name falls back to a fixed one, so the name handed to the
        // preview is not empty.
        const QString factory = UserStore::current().belongName();
        WindowOpener::instance()->previewCutSheet(m_mainid, m_style, m_orderid,
            factory.isEmpty() ? QStringLiteral("Tessaloom") : factory, data.toArray(), this);
    };
    call.onFailed = [this](const QString &) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("获取打印数据失败"));
    };
    call.onTimeout = [this] {
        // The retry's late answer must not open a preview after this box.
        m_cutSheetRequests.dropAll();
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("获取打印数据超时"));
    };
    Service::send(call);
}

void cutForm::on_pushButton_saveFile_clicked()
{
    m_export->save();
}

void cutForm::on_pushButton_buySupplies_clicked()
{
    Consumables::showDialog();
}

void cutForm::on_pushButton_orderDetail_clicked()
{
    // Without an entered order detail there is nothing to lay out, so the user is told where to
    // add it. Otherwise the view is built from what m_stats loaded last, without a new request.
    if (!m_stats->hasOrderDetail()) {
        MessageBoxStyle::information(
            this, QStringLiteral("暂无下单明细"), QStringLiteral("该订单尚未录入客户下单明细，请在订单编辑页面添加。"));
        return;
    }
    showOrderDetailView(this, m_style, m_orderid, m_stats->ratio(), m_stats->orderTableData(), m_stats->cutTableData());
}
