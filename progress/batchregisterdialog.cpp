/*
 * Builds registration records for many bundles and processes of one order, from ticked lists with
 * one worker or from bundle ranges given to several, and sends them to the service. The order
 * reply supplies the id the bundle load needs; the staff load runs independently. Both submit
 * buttons end in confirmAndSubmit, where m_sends reads what is stored and plans the requests.
 * These go out one at a time through sendNext and submitBatchData, their outcomes return to
 * m_sends, and report shows the result. Process rows refer to processArray by index, so lists and
 * array must be replaced together.
 */
#include "batchregisterdialog.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"
#include "records/jsonvalue.h"
#include "records/zgyrecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// Log lines written with this category can be switched on or off by its name through Qt's logging
// rules.
Q_LOGGING_CATEGORY(lcBatchRegister, "tess.registrations")

namespace {

const char kTeal[] = "#28b8a1";
const QString kHint = QStringLiteral("温馨提示");
const QString kCountStyle = QStringLiteral("color: #666; font-size: 12px;");

const QString kDialogStyle = QStringLiteral(
    "QDialog { background: #f5f5f5; }"
    "QLabel { color: #333; font-size: 13px; }"
    "QGroupBox { font-weight: bold; font-size: 14px; border: 2px solid #e0e0e0; border-radius: 6px;"
    " background: white; margin-top: 14px; padding-top: 8px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; color: #28b8a1; }"
    "QLineEdit, QSpinBox, QComboBox { padding: 6px 10px; border: 1px solid #ddd; }"
    "QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border: 1px solid #28b8a1; }"
    "QListWidget::item { padding: 4px 8px; }"
    "QListWidget::item:selected { background: #e8f5f2; color: #333; }"
    "QTabWidget::pane { border: 2px solid #28b8a1; }"
    "QTabBar::tab { background: #f0f0f0; padding: 10px 30px; font-weight: bold; font-size: 14px; }"
    "QTabBar::tab:selected { background: #28b8a1; color: white; }");
const QString kTealButton = QStringLiteral(
    "QPushButton { background: #28b8a1; color: white; font-weight: bold; font-size: 14px; padding: 10px 24px;"
    " border: none; border-radius: 4px; }"
    "QPushButton:hover { background: #239688; } QPushButton:pressed { background: #1d7a6e; }"
    "QPushButton:disabled { background: #ccc; }");
const QString kPlainButton
    = QStringLiteral("QPushButton { background: white; border: 1px solid #ddd; font-size: 12px; padding: 6px 14px; }"
                     "QPushButton:hover { background: #f0f0f0; border-color: #28b8a1; color: #28b8a1; }");
const QString kSubmitButton = QStringLiteral(
    "QPushButton { background: #ed7b2f; color: white; font-weight: bold; font-size: 16px; padding: 12px 24px;"
    " border: none; border-radius: 6px; }"
    "QPushButton:hover { background: #d96a20; } QPushButton:pressed { background: #c55a15; }"
    "QPushButton:disabled { background: #ccc; }");
const QString kRangeSubmitButton
    = QStringLiteral("QPushButton { background: #ed7b2f; color: white; font-weight: bold; font-size: 14px;"
                     " padding: 10px 30px; border: none; border-radius: 4px; }"
                     "QPushButton:hover { background: #d96a20; } QPushButton:disabled { background: #ccc; }");
const QString kBannerStyle
    = QStringLiteral("color: #28b8a1; font-size: 16px; font-weight: bold; padding: 8px 12px; background: #f0faf8;");
const QString kSummaryStyle
    = QStringLiteral("color: #28b8a1; font-size: 13px; font-weight: bold; padding: 10px; background: #f0faf8;");
const QString kLostStyle
    = QStringLiteral("color: #c0392b; font-size: 13px; padding: 6px 12px; background: #fff4e5; border-radius: 4px;");

// In a dialog, push buttons are auto-default, so Enter in a spin box or combo box could press one
// of them. Turning that off means a batch is not submitted, nor an assignment added, by Enter in a
// field.
QPushButton *button(const QString &name, const QString &text, const QString &style, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setStyleSheet(style);
    b->setAutoDefault(false);
    return b;
}

// The range 1 to 99999 holds until the bundles are loaded; onCuttingDataLoaded then lowers the
// maximum to the highest bundle number. The prefix and suffix are display only: a box showing 第5扎
// still has the value 5.
QSpinBox *bundleSpin(const QString &name, int value, bool decorated, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(1, 99999);
    s->setValue(value);
    if (decorated) {
        s->setPrefix(QStringLiteral("第"));
        s->setSuffix(QStringLiteral("扎"));
    }
    return s;
}

// Editable so that a worker can be searched for by typing any part of the name, in either case.
// NoInsert keeps typed text from becoming an entry of its own. The completer works on the combo's
// own model, so it follows when onStaffDataLoaded refills the list. The text shown may match no
// entry, which is why the worker is read through chosenStaffIndex.
QComboBox *staffCombo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    auto *completer = new QCompleter(c->model(), c);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    c->setCompleter(completer);
    return c;
}

// Ticks a row's check box on the press of a click anywhere left of the
// row's text. With the list's item padding the style draws the box of a row
// that is not selected a few pixels left of where the view looks for it (and
// moves it there once the row is selected), so a click on the box as drawn
// only selected the row and a second click was needed.
class PressToTickDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Takes over the left-button handling of the check box and leaves other events, such as the
    // space key, to the base class. A press in the box area toggles the row at once and returns
    // true, which marks the event as handled; a press elsewhere returns false.
    bool editorEvent(
        QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        const QEvent::Type type = event->type();
        // A double click arrives as press, release, double click, release, and the double click is
        // treated like a press. Two quick clicks on a box therefore tick and untick it, as two
        // slow ones do.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const Qt::ItemFlags flags = model->flags(index);
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonRelease) {
            // The release of a press that ticked belongs to that press.
            const bool ours = m_pressed.isValid() && m_pressed == index;
            // Cleared whether or not the release was ours, so that one press accounts for one
            // release at most.
            m_pressed = QPersistentModelIndex();
            return ours;
        }
        // Forgets an earlier press whose release did not come here, for instance because the mouse
        // was let go outside the list.
        m_pressed = QPersistentModelIndex();
        if (mouse->button() != Qt::LeftButton || !boxArea(option, index).contains(mouse->pos()))
            return false;
        // Remembered before setData, since the change runs the itemChanged handlers before this
        // method returns.
        m_pressed = index;
        // The new state is the opposite of what the model holds at this moment, so nothing about
        // ticks is kept in the delegate, which serves all rows of its list.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // The row from its left edge to its text: the box wherever it is drawn.
    QRect boxArea(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        // The option handed in does not yet carry the row's text and check state. The style needs
        // both to place the box and the text, so a copy is filled in for this index first.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // The area ends just before the text, or at the box's right edge if that lies further
        // right. With a box from 8 to 20 and text starting at 26, it reaches from the row's left
        // edge to 25, over the row's full height.
        const int right = qMax(box.right(), text.left() - 1);
        return QRect(QPoint(option.rect.left(), option.rect.top()), QPoint(right, option.rect.bottom()));
    }

    // A persistent index follows its row when others are added or removed and turns invalid when
    // the row itself goes, so a list refilled between press and release does not leave it pointing
    // at another row.
    QPersistentModelIndex m_pressed;
};

// The blue-green selection and the ticks are separate things: several rows can be selected, but
// the submissions read check states. The delegate gets the list as its parent because a view does
// not take ownership of its delegate. Uniform sizes let the view measure one row for the whole
// list, which matters for orders with many bundles.
QListWidget *checkList(const QString &name, QWidget *parent)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(name);
    l->setItemDelegate(new PressToTickDelegate(l));
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setUniformItemSizes(true);
    return l;
}

// Rows whose state changes send itemChanged through the list, so a caller that wants one summary
// update blocks the list's signals around this call.
void setAllChecked(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int checkedCount(const QListWidget *list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

// The data array of a list reply: false (and the user told) when it is
// missing or of another kind.
bool readDataArray(QWidget *parent, const QJsonObject &reply, QJsonArray *data)
{
    const QJsonValue value = reply.value(QLatin1String("data"));
    if (!value.isArray()) {
        MessageBoxStyle::information(parent, kHint, Service::badReplyText());
        return false;
    }
    *data = value.toArray();
    return true;
}

} // namespace

// m_sends is taken for the id passed in and replaced in onOrderDataLoaded once the service has
// named the order's own id. The two loads start from the event loop after 100 ms and do not run if
// the dialog is gone by then. They do not depend on each other; the bundles are not requested here
// because they need the reply of loadOrderData.
BatchRegisterDialog::BatchRegisterDialog(
    const QString &orderNumber, const QString &style, const QString &mainid, QWidget *parent)
    : QDialog(parent)
    , m_orderNumber(orderNumber)
    , m_style(style)
    , m_mainid(mainid)
    , m_sends(BatchSends::forOrder(mainid))
{
    buildForm();
    QTimer::singleShot(100, this, [this] {
        loadOrderData();
        loadStaffData();
    });
}

BatchRegisterDialog::~BatchRegisterDialog()
{
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Creates the widgets of both tabs and connects them; no data is read here. The lists and combo
// boxes stay empty until the replies arrive. The object names are also used by style rules such as
// "#bundleRangePanel", so they cannot be changed on their own.
void BatchRegisterDialog::buildForm()
{
    setWindowTitle(QStringLiteral("批量登记 - %1").arg(m_style));
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(1000, 700);
    resize(1100, 750);
    setStyleSheet(kDialogStyle);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 15, 20, 15);
    outer->setSpacing(12);
    auto *banner = new QLabel(QStringLiteral("批量登记 - 款式：%1  编号：%2").arg(m_style, m_orderNumber), this);
    banner->setObjectName(QStringLiteral("headerLabel"));
    banner->setTextFormat(Qt::PlainText);
    banner->setStyleSheet(kBannerStyle);
    outer->addWidget(banner);
    // Hidden until showLostBatch gives it a text, so it takes no room in the layout in the usual
    // case.
    m_lostLabel = new QLabel(this);
    m_lostLabel->setObjectName(QStringLiteral("lostBatchLabel"));
    m_lostLabel->setTextFormat(Qt::PlainText);
    m_lostLabel->setWordWrap(true);
    m_lostLabel->setStyleSheet(kLostStyle);
    m_lostLabel->hide();
    outer->addWidget(m_lostLabel);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("modeTabs"));
    outer->addWidget(m_tabs, 1);

    // Tick mode.
    auto *tick = new QWidget(m_tabs);
    auto *tickRow = new QHBoxLayout(tick);
    tickRow->setContentsMargins(15, 15, 15, 15);
    tickRow->setSpacing(15);

    auto *processBox = new QGroupBox(QStringLiteral("① 选择工序"), tick);
    auto *processLayout = new QVBoxLayout(processBox);
    m_processList = checkList(QStringLiteral("processList"), processBox);
    processLayout->addWidget(m_processList);
    m_processCount = new QLabel(QStringLiteral("加载中..."), processBox);
    m_processCount->setObjectName(QStringLiteral("processCountLabel"));
    m_processCount->setStyleSheet(kCountStyle);
    processLayout->addWidget(m_processCount);
    auto *processButtons = new QHBoxLayout;
    auto *processAll = button(QStringLiteral("processSelectAllBtn"), QStringLiteral("全选"), kPlainButton, processBox);
    auto *processNone
        = button(QStringLiteral("processDeselectAllBtn"), QStringLiteral("取消"), kPlainButton, processBox);
    connect(processAll, &QPushButton::clicked, this, &BatchRegisterDialog::onProcessSelectAll);
    connect(processNone, &QPushButton::clicked, this, &BatchRegisterDialog::onProcessDeselectAll);
    processButtons->addWidget(processAll);
    processButtons->addWidget(processNone);
    processButtons->addStretch();
    processLayout->addLayout(processButtons);
    tickRow->addWidget(processBox, 1);

    auto *bundleBox = new QGroupBox(QStringLiteral("② 勾选扎号"), tick);
    auto *bundleLayout = new QVBoxLayout(bundleBox);
    auto *rangePanel = new QWidget(bundleBox);
    rangePanel->setObjectName(QStringLiteral("bundleRangePanel"));
    // Makes this plain widget paint the background from its style sheet; the rule goes by object
    // name so that the labels and boxes inside do not take it on.
    rangePanel->setAttribute(Qt::WA_StyledBackground);
    rangePanel->setStyleSheet(QStringLiteral("#bundleRangePanel { background: #f8f8f8; border-radius: 4px; }"));
    auto *rangeRow = new QHBoxLayout(rangePanel);
    m_rangeFrom = bundleSpin(QStringLiteral("rangeFromSpin"), 1, true, rangePanel);
    m_rangeTo = bundleSpin(QStringLiteral("rangeToSpin"), 100, true, rangePanel);
    auto *apply = button(QStringLiteral("bundleRangeApplyBtn"), QStringLiteral("选中范围"), kTealButton, rangePanel);
    connect(apply, &QPushButton::clicked, this, &BatchRegisterDialog::onBundleRangeApply);
    rangeRow->addWidget(m_rangeFrom);
    rangeRow->addWidget(new QLabel(QStringLiteral("-"), rangePanel));
    rangeRow->addWidget(m_rangeTo);
    rangeRow->addWidget(apply);
    bundleLayout->addWidget(rangePanel);
    m_bundleList = checkList(QStringLiteral("bundleList"), bundleBox);
    bundleLayout->addWidget(m_bundleList);
    m_bundleCount = new QLabel(QStringLiteral("加载中..."), bundleBox);
    m_bundleCount->setObjectName(QStringLiteral("bundleCountLabel"));
    m_bundleCount->setStyleSheet(kCountStyle);
    bundleLayout->addWidget(m_bundleCount);
    auto *bundleButtons = new QHBoxLayout;
    auto *bundleAll = button(QStringLiteral("bundleSelectAllBtn"), QStringLiteral("全选"), kPlainButton, bundleBox);
    auto *bundleNone = button(QStringLiteral("bundleDeselectAllBtn"), QStringLiteral("取消"), kPlainButton, bundleBox);
    connect(bundleAll, &QPushButton::clicked, this, &BatchRegisterDialog::onBundleSelectAll);
    connect(bundleNone, &QPushButton::clicked, this, &BatchRegisterDialog::onBundleDeselectAll);
    bundleButtons->addWidget(bundleAll);
    bundleButtons->addWidget(bundleNone);
    bundleButtons->addStretch();
    bundleLayout->addLayout(bundleButtons);
    tickRow->addWidget(bundleBox, 1);

    auto *staffBox = new QGroupBox(QStringLiteral("③ 选择员工并提交"), tick);
    auto *staffLayout = new QVBoxLayout(staffBox);
    staffLayout->addWidget(new QLabel(QStringLiteral("登记给员工："), staffBox));
    m_staffCombo = staffCombo(QStringLiteral("staffCombo"), staffBox);
    m_staffCombo->setMinimumHeight(35);
    staffLayout->addWidget(m_staffCombo);
    staffLayout->addSpacing(10);
    staffLayout->addWidget(new QLabel(QStringLiteral("每扎数量："), staffBox));
    m_useCutNum = new QCheckBox(QStringLiteral("使用裁床数量（推荐）"), staffBox);
    m_useCutNum->setObjectName(QStringLiteral("useCutNumCheck"));
    m_useCutNum->setChecked(true);
    staffLayout->addWidget(m_useCutNum);
    m_quantity = new QSpinBox(staffBox);
    m_quantity->setObjectName(QStringLiteral("quantitySpin"));
    m_quantity->setPrefix(QStringLiteral("每扎 "));
    m_quantity->setSuffix(QStringLiteral(" 件"));
    m_quantity->setRange(1, 99999);
    m_quantity->setValue(50);
    m_quantity->setVisible(false);
    // The fixed quantity shows up once the cut quantity is switched off. Its value is kept while
    // hidden, and buildRecords passes the check box and the value together.
    connect(m_useCutNum, &QCheckBox::toggled, m_quantity, [this](bool on) { m_quantity->setVisible(!on); });
    staffLayout->addWidget(m_quantity);
    staffLayout->addStretch();
    m_summary = new QLabel(QStringLiteral("请选择工序和扎号"), staffBox);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    m_summary->setStyleSheet(kSummaryStyle);
    staffLayout->addWidget(m_summary);
    staffLayout->addSpacing(10);
    m_submit = button(QStringLiteral("submitBtn"), QStringLiteral("确认登记"), kSubmitButton, staffBox);
    m_submit->setMinimumHeight(45);
    connect(m_submit, &QPushButton::clicked, this, &BatchRegisterDialog::onSubmitClicked);
    staffLayout->addWidget(m_submit);
    auto *cancel = button(QStringLiteral("cancelBtn"), QStringLiteral("取消"), kPlainButton, staffBox);
    connect(cancel, &QPushButton::clicked, this, &BatchRegisterDialog::onCancelClicked);
    staffLayout->addWidget(cancel);
    tickRow->addWidget(staffBox, 1);
    m_tabs->addTab(tick, QStringLiteral("勾选模式"));

    // Range mode.
    auto *range = new QWidget(m_tabs);
    auto *rangeModeRow = new QHBoxLayout(range);
    rangeModeRow->setContentsMargins(15, 15, 15, 15);
    rangeModeRow->setSpacing(15);
    auto *rangeProcessBox = new QGroupBox(QStringLiteral("① 选择工序"), range);
    auto *rangeProcessLayout = new QVBoxLayout(rangeProcessBox);
    m_rangeProcessList = checkList(QStringLiteral("rangeProcessList"), rangeProcessBox);
    rangeProcessLayout->addWidget(m_rangeProcessList);
    auto *onlyPiece = new QLabel(QStringLiteral("勾选要登记的工序（仅适合计件方式）"), rangeProcessBox);
    onlyPiece->setStyleSheet(kCountStyle);
    rangeProcessLayout->addWidget(onlyPiece);
    auto *rangeProcessButtons = new QHBoxLayout;
    auto *rangeAll
        = button(QStringLiteral("rangeProcessSelectAllBtn"), QStringLiteral("全选"), kPlainButton, rangeProcessBox);
    auto *rangeNone
        = button(QStringLiteral("rangeProcessDeselectAllBtn"), QStringLiteral("取消"), kPlainButton, rangeProcessBox);
    connect(rangeAll, &QPushButton::clicked, this, [this] { setAllChecked(m_rangeProcessList, true); });
    connect(rangeNone, &QPushButton::clicked, this, [this] { setAllChecked(m_rangeProcessList, false); });
    rangeProcessButtons->addWidget(rangeAll);
    rangeProcessButtons->addWidget(rangeNone);
    rangeProcessButtons->addStretch();
    rangeProcessLayout->addLayout(rangeProcessButtons);
    rangeModeRow->addWidget(rangeProcessBox, 1);

    auto *assignBox = new QGroupBox(QStringLiteral("② 添加分配任务"), range);
    auto *assignLayout = new QVBoxLayout(assignBox);
    auto *assignPanel = new QWidget(assignBox);
    assignPanel->setObjectName(QStringLiteral("assignmentPanel"));
    assignPanel->setAttribute(Qt::WA_StyledBackground);
    assignPanel->setStyleSheet(QStringLiteral("#assignmentPanel { background: #f0faf8; border-radius: 6px; }"));
    auto *grid = new QGridLayout(assignPanel);
    m_rangeStaffCombo = staffCombo(QStringLiteral("rangeStaffCombo"), assignPanel);
    m_rangeStaffCombo->setMinimumWidth(120);
    m_assignStart = bundleSpin(QStringLiteral("assignStartSpin"), 1, false, assignPanel);
    m_assignEnd = bundleSpin(QStringLiteral("assignEndSpin"), 100, false, assignPanel);
    auto *add = button(QStringLiteral("addAssignmentBtn"), QStringLiteral("添加"), kTealButton, assignPanel);
    connect(add, &QPushButton::clicked, this, &BatchRegisterDialog::onAddAssignment);
    grid->addWidget(new QLabel(QStringLiteral("员工："), assignPanel), 0, 0);
    grid->addWidget(m_rangeStaffCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("扎号："), assignPanel), 0, 2);
    grid->addWidget(m_assignStart, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("-"), assignPanel), 0, 4);
    grid->addWidget(m_assignEnd, 0, 5);
    grid->addWidget(add, 0, 6);
    assignLayout->addWidget(assignPanel);
    // The first three columns are filled with text by refreshAssignmentTable; the fourth holds a
    // delete button.
    m_assignmentTable = new QTableWidget(0, 4, assignBox);
    m_assignmentTable->setObjectName(QStringLiteral("assignmentTable"));
    m_assignmentTable->setHorizontalHeaderLabels(
        { QStringLiteral("员工"), QStringLiteral("起始扎"), QStringLiteral("结束扎"), QStringLiteral("操作") });
    m_assignmentTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_assignmentTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_assignmentTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_assignmentTable->verticalHeader()->setVisible(false);
    m_assignmentTable->setStyleSheet(
        QStringLiteral("QTableWidget { background: white; border: 1px solid #e0e0e0; }"
                       "QHeaderView::section { background: #f8f8f8; padding: 8px; font-weight: bold;"
                       " border: none; border-bottom: 2px solid #28b8a1; }"));
    assignLayout->addWidget(m_assignmentTable);
    m_assignmentCount = new QLabel(QStringLiteral("添加分配任务后，点击提交登记"), assignBox);
    m_assignmentCount->setObjectName(QStringLiteral("assignmentCountLabel"));
    m_assignmentCount->setStyleSheet(kCountStyle);
    assignLayout->addWidget(m_assignmentCount);
    auto *assignButtons = new QHBoxLayout;
    auto *clear = button(QStringLiteral("clearAssignmentsBtn"), QStringLiteral("清空全部"), kPlainButton, assignBox);
    connect(clear, &QPushButton::clicked, this, &BatchRegisterDialog::onClearAssignments);
    m_rangeSubmit = button(QStringLiteral("rangeSubmitBtn"), QStringLiteral("确认登记"), kRangeSubmitButton, assignBox);
    connect(m_rangeSubmit, &QPushButton::clicked, this, &BatchRegisterDialog::onSubmitRangeMode);
    assignButtons->addWidget(clear);
    assignButtons->addStretch();
    assignButtons->addWidget(m_rangeSubmit);
    assignLayout->addLayout(assignButtons);
    rangeModeRow->addWidget(assignBox, 2);
    m_tabs->addTab(range, QStringLiteral("范围分配模式"));

    // These handlers cover ticks made by hand. Code that ticks many bundles blocks the signal and
    // calls updateSummary itself. The range tab's list is not connected, as the summary label
    // stands on the tick tab.
    connect(m_processList, &QListWidget::itemChanged, this, [this] { updateSummary(); });
    connect(m_bundleList, &QListWidget::itemChanged, this, [this] { updateSummary(); });

    // Created last and placed by hand, so it lies above the tabs and outside the layout. The
    // position comes from the size set at the top: (1100 - 64) / 2 = 518 across and (750 - 32) / 2
    // = 359 down.
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
}

// Looks the order up by m_orderNumber, not by m_mainid; the id in the reply is what the later
// requests and records use.
void BatchRegisterDialog::loadOrderData()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getorderinfobyorderid");
    call.body = QJsonObject { { QStringLiteral("id"), m_orderNumber },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("BatchRegisterDialog::loadOrderData");
    call.failedToast = QStringLiteral("加载工序数据失败");
    call.timeoutToast = QStringLiteral("加载工序数据超时");
    call.onBody = [this](const QByteArray &body) { onOrderDataLoaded(body); };
    Service::send(call);
}

// Depends on m_mainid, so it is started from onOrderDataLoaded after the reply's id has been
// stored. With an empty id it sends nothing, and the bundle list and its count label stay as they
// are.
void BatchRegisterDialog::loadCuttingData()
{
    if (m_mainid.isEmpty()) {
        qCInfo(lcBatchRegister) << "BatchRegisterDialog::loadCuttingData - mainid is empty, skipping";
        return;
    }
    Service::Call call;
    call.path = QStringLiteral("/admin/getcuttinglistforbatch");
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("BatchRegisterDialog::loadCuttingData");
    call.failedToast = QStringLiteral("加载裁床数据失败");
    call.timeoutToast = QStringLiteral("加载裁床数据超时");
    call.onBody = [this](const QByteArray &body) { onCuttingDataLoaded(body); };
    Service::send(call);
}

void BatchRegisterDialog::loadStaffData()
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getuserlist");
    // Asks for the staff in one request from the start of the list, up to 9999 entries; no further
    // page is fetched.
    call.body = QJsonObject { { QStringLiteral("belong_id"), UserStore::current().belongId() },
        { QStringLiteral("limit"), 9999 }, { QStringLiteral("offset"), 0 } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("BatchRegisterDialog::loadStaffData");
    // Without the staff list nobody can be chosen: say so now rather than
    // at the worker check.
    call.failedToast = QStringLiteral("加载员工数据失败");
    call.timeoutToast = QStringLiteral("加载员工数据超时");
    call.onBody = [this](const QByteArray &body) { onStaffDataLoaded(body); };
    Service::send(call);
}

// Takes the order's id, its logo and its processes from the reply and starts the bundle load. The
// checks come before anything is stored, so a refused or unusable reply leaves the ids, m_sends
// and the lists untouched.
void BatchRegisterDialog::onOrderDataLoaded(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("BatchRegisterDialog::onOrderDataLoaded"))) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QLatin1String("status")).toInt() != 1) {
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    const QJsonValue dataValue = reply.value(QLatin1String("data"));
    if (!dataValue.isObject()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    const QJsonObject data = dataValue.toObject();
    // Without the order's id no bundle can be found or registered.
    if (JsonValue::string(data.value(QLatin1String("_id"))).isEmpty()) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    // Replaces the id given to the constructor. It has to be set before forOrder and
    // loadCuttingData below, which both work from it.
    m_mainid = JsonValue::string(data.value(QLatin1String("_id")));
    m_logo = JsonValue::string(data.value(QLatin1String("logo")));
    // A lost send of this order, also from a dialog closed since.
    m_sends = BatchSends::forOrder(m_mainid);
    // When nothing is in doubt the empty text hides the label. Otherwise the user sees, before
    // ticking anything, that an earlier batch of this order was left open.
    showLostBatch(m_sends->inDoubt() ? m_sends->line() : QString());
    loadCuttingData();

    processArray = batchPieceRateProcesses(data);
    // Adding checkable rows would send itemChanged for them, and each signal would count both
    // lists again. Blocking the widget's signals avoids that, while the view still redraws because
    // its model is a separate object. The summary is updated once at the end.
    const QSignalBlocker block(m_processList);
    m_processList->clear();
    m_rangeProcessList->clear();
    for (int i = 0; i < processArray.size(); ++i) {
        // The number in the text counts from 1, while the index stored in the row counts from 0:
        // the first row reads "1.name" and holds 0. tickedProcesses uses the stored index and does
        // not parse the text.
        const QString text = QStringLiteral("%1.%2").arg(i + 1).arg(
            JsonValue::string(processArray.at(i).toObject().value(QLatin1String("zgyname"))));
        for (QListWidget *list : { m_processList, m_rangeProcessList }) {
            auto *item = new QListWidgetItem(text, list);
            item->setData(Qt::UserRole, i);
            // PressToTickDelegate ignores presses on rows without this flag, and the check state
            // set next is what makes a box appear at all.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    m_processCount->setText(QStringLiteral("共 %1 个计件工序（仅适合计件方式）").arg(processArray.size()));
    updateSummary();
}

// Fills the bundle list and fits the four bundle number boxes to it. A reply that fails a check
// leaves the earlier list and limits in place.
void BatchRegisterDialog::onCuttingDataLoaded(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("BatchRegisterDialog::onCuttingDataLoaded"))) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QLatin1String("status")).toInt() != 1) {
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    QJsonArray data;
    if (!readDataArray(this, reply, &data))
        return;
    bundleArray = data;
    // Starts again from 0, so that a highest number from an earlier reply cannot survive a shorter
    // list.
    m_highestBundle = 0;
    {
        const QSignalBlocker block(m_bundleList);
        m_bundleList->setUpdatesEnabled(false);
        m_bundleList->clear();
        for (const QJsonValue &v : qAsConst(bundleArray)) {
            const QJsonObject bundle = v.toObject();
            const qint64 number = batchWholeNumber(bundle.value(QLatin1String("bundle")));
            m_highestBundle = qMax(m_highestBundle, number);
            auto *item = new QListWidgetItem(batchBundleItemText(bundle), m_bundleList);
            // The row keeps the bundle number itself, unlike the process rows, which keep an
            // index. Range ticking and tickedBundles compare and return this number.
            item->setData(Qt::UserRole, number);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        m_bundleList->setUpdatesEnabled(true);
    }
    // Limited before the cast because the number is 64 bits wide and the boxes stop at 99999: a
    // bundle 120000 gives 99999 here.
    const int highest = static_cast<int>(qMin<qint64>(m_highestBundle, 99999));
    // With a highest bundle of 37 the maximum of the four boxes becomes 37 and both end boxes show
    // 37, so the default range covers the whole order. If no number of 1 or more was found, the
    // limit stays 99999 and the end boxes go to 100.
    for (QSpinBox *spin : { m_rangeFrom, m_rangeTo, m_assignStart, m_assignEnd })
        spin->setMaximum(highest < 1 ? 99999 : highest);
    m_rangeTo->setValue(highest < 1 ? 100 : highest);
    m_assignEnd->setValue(highest < 1 ? 100 : highest);
    m_bundleCount->setText(QStringLiteral("共 %1 扎").arg(bundleArray.size()));
    updateSummary();
}

// Fills both worker boxes alike, with the name as the text and the user id as the data of each
// entry. Clearing them first means a choice made before the reply is lost.
void BatchRegisterDialog::onStaffDataLoaded(const QByteArray &body)
{
    QJsonObject reply;
    if (!Service::parseReply(body, &reply, QStringLiteral("BatchRegisterDialog::onStaffDataLoaded"))) {
        MessageBoxStyle::information(this, kHint, Service::badReplyText());
        return;
    }
    if (reply.value(QLatin1String("status")).toInt() != 1) {
        MessageBoxStyle::information(this, kHint, Service::refusalText(reply));
        return;
    }
    QJsonArray data;
    if (!readDataArray(this, reply, &data))
        return;
    staffArray = data;
    const UserStore &user = UserStore::current();
    for (QComboBox *combo : { m_staffCombo, m_rangeStaffCombo }) {
        combo->clear();
        // The current user goes in first and so becomes the entry shown, since a combo box selects
        // the first item added to an empty list. The loop skips the same id, so the user is not
        // listed twice, and is listed even if the reply leaves them out.
        combo->addItem(user.name, user.userId());
        for (const QJsonValue &v : qAsConst(staffArray)) {
            const QJsonObject staff = v.toObject();
            const QString id = JsonValue::string(staff.value(QLatin1String("_id")));
            if (id != user.userId())
                combo->addItem(JsonValue::string(staff.value(QLatin1String("name"))), id);
        }
    }
}

void BatchRegisterDialog::onProcessSelectAll()
{
    setAllChecked(m_processList, true);
    updateSummary();
}

void BatchRegisterDialog::onProcessDeselectAll()
{
    setAllChecked(m_processList, false);
    updateSummary();
}

// Blocked because each changed row would otherwise run updateSummary, which counts the whole list
// again: 500 bundles would mean 500 passes over 500 rows. One call afterwards gives the same text.
void BatchRegisterDialog::onBundleSelectAll()
{
    const QSignalBlocker block(m_bundleList);
    setAllChecked(m_bundleList, true);
    updateSummary();
}

void BatchRegisterDialog::onBundleDeselectAll()
{
    const QSignalBlocker block(m_bundleList);
    setAllChecked(m_bundleList, false);
    updateSummary();
}

// Sets the ticks to exactly the range and does not add to what was ticked. With 3 to 5 chosen,
// bundles 3, 4 and 5 are ticked and the rest unticked, also those ticked by hand before. Numbers
// in the range that have no row are passed over. Equal ends choose one bundle.
void BatchRegisterDialog::onBundleRangeApply()
{
    const int from = m_rangeFrom->value();
    const int to = m_rangeTo->value();
    if (to < from) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("起始扎号不能大于结束扎号"));
        return;
    }
    {
        const QSignalBlocker block(m_bundleList);
        for (int i = 0; i < m_bundleList->count(); ++i) {
            QListWidgetItem *item = m_bundleList->item(i);
            const qint64 number = item->data(Qt::UserRole).toLongLong();
            item->setCheckState(from <= number && number <= to ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_bundleList->viewport()->update();
    updateSummary();
}

// Adds one worker's bundle range to the assignments after three checks: a known worker, ends in
// the right order, and no overlap with a range already there. The check boxes of the processes
// play no part here; they are read at submission.
void BatchRegisterDialog::onAddAssignment()
{
    const int index = chosenStaffIndex(m_rangeStaffCombo);
    if (index < 0) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先选择有效的员工"));
        return;
    }
    const int start = m_assignStart->value();
    const int end = m_assignEnd->value();
    if (end < start) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("起始扎号不能大于结束扎号"));
        return;
    }
    // The worker is not passed in, so an overlap is refused whoever holds the other range, even
    // the same person. A result of 0 or more is the position of the assignment in the way, which
    // the message then names.
    const int overlap = batchFindOverlap(assignments, start, end);
    if (overlap >= 0) {
        const BatchAssignment &a = assignments.at(overlap);
        MessageBoxStyle::information(
            this, kHint, QStringLiteral("与已有分配 %1-%2 (%3) 重叠").arg(a.start).arg(a.end).arg(a.workerName));
        return;
    }
    // Name and id come from the same row of the combo box. Reading the typed text and the data of
    // the current row separately could pair one person's name with another's id.
    assignments.append(
        { start, end, m_rangeStaffCombo->itemText(index), m_rangeStaffCombo->itemData(index).toString() });
    refreshAssignmentTable();
}

void BatchRegisterDialog::onClearAssignments()
{
    assignments.clear();
    refreshAssignmentTable();
}

// Builds the table anew from the assignments after every change to them. Each delete button
// remembers its row number, and a removal shifts the rows after it, so buttons must not be kept
// from one state to the next.
void BatchRegisterDialog::refreshAssignmentTable()
{
    // Going through zero rows removes the old delete buttons along with their rows before new ones
    // with the right numbers are set.
    m_assignmentTable->setRowCount(0);
    m_assignmentTable->setRowCount(assignments.size());
    for (int row = 0; row < assignments.size(); ++row) {
        const BatchAssignment &a = assignments.at(row);
        const QStringList cells { a.workerName, QString::number(a.start), QString::number(a.end) };
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            m_assignmentTable->setItem(row, c, item);
        }
        // A handful of rows the user added one by one: a button each is fine.
        auto *remove = new QPushButton(QStringLiteral("删除"), m_assignmentTable);
        remove->setObjectName(QStringLiteral("removeAssignmentBtn"));
        remove->setFlat(true);
        remove->setStyleSheet(
            QStringLiteral("color: #e74c3c; border: none; background: transparent; font-size: 12px;"));
        connect(remove, &QPushButton::clicked, this, [this, row] {
            // A button lives on until the delayed rebuild. If the last of two rows is deleted and
            // its button is clicked again before then, row is 1 and the size is 1, so the second
            // click does nothing.
            if (row >= assignments.size())
                return;
            assignments.removeAt(row);
            // Rebuilt after this click has returned: the button goes with it.
            QTimer::singleShot(0, this, [this] { refreshAssignmentTable(); });
        });
        m_assignmentTable->setCellWidget(row, 3, remove);
    }
    m_assignmentCount->setText(assignments.isEmpty() ? QStringLiteral("添加分配任务后，点击提交登记")
                                                     : QStringLiteral("已添加 %1 个分配任务").arg(assignments.size()));
}

// Multiplies the ticked processes by the ticked bundles: 3 and 20 read as 60. This counts ticks.
// The number in the confirmation is taken from the records that were built or planned, so the two
// come from different places.
void BatchRegisterDialog::updateSummary()
{
    const QListWidget *processes = m_tabs->currentIndex() == 0 ? m_processList : m_rangeProcessList;
    const int p = checkedCount(processes);
    const int b = checkedCount(m_bundleList);
    m_summary->setText(p * b != 0 ? QStringLiteral("将生成 %1 条登记\n(%2个工序 × %3扎)").arg(p * b).arg(p).arg(b)
                                  : QStringLiteral("请选择工序和扎号"));
}

// The visible tab decides which of the two process lists is read, so this has to be called while
// the tab of the submission is still in front. The result follows the order of the list, not the
// order of ticking.
QList<QJsonObject> BatchRegisterDialog::tickedProcesses() const
{
    const QListWidget *list = m_tabs->currentIndex() == 0 ? m_processList : m_rangeProcessList;
    QList<QJsonObject> ticked;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const int index = item->data(Qt::UserRole).toInt();
        // Guards against a row whose index does not fit processArray; such a row is left out of
        // the result.
        if (index >= 0 && index < processArray.size())
            ticked.append(processArray.at(index).toObject());
    }
    return ticked;
}

// Returns bundle numbers, not row positions, in the order of the list.
QList<qint64> BatchRegisterDialog::tickedBundles() const
{
    QList<qint64> ticked;
    for (int i = 0; i < m_bundleList->count(); ++i) {
        const QListWidgetItem *item = m_bundleList->item(i);
        if (item->checkState() == Qt::Checked)
            ticked.append(item->data(Qt::UserRole).toLongLong());
    }
    return ticked;
}

QJsonObject BatchRegisterDialog::findBundle(qint64 number) const
{
    for (const QJsonValue &v : bundleArray) {
        const QJsonObject bundle = v.toObject();
        if (batchWholeNumber(bundle.value(QLatin1String("bundle"))) == number)
            return bundle;
    }
    return QJsonObject();
}

// Turns what the box shows into a row, or -1 if it names nobody. The current row is tried first:
// if two workers share a name at rows 4 and 9 and row 9 was picked, 9 is returned and not the
// first match. When the text was typed over, the current row no longer fits it and the loop looks
// for an equal entry.
int BatchRegisterDialog::chosenStaffIndex(const QComboBox *combo)
{
    const QString shown = combo->currentText();
    const int current = combo->currentIndex();
    if (current >= 0 && combo->itemText(current) == shown)
        return current;
    // Exact and case-sensitive: a name typed differently is nobody.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == shown)
            return i;
    }
    return -1;
}

// Holds the checks of the tick tab for process and worker; the bundles are checked by
// onSubmitClicked before this. The range tab does its own checks, as its workers come from the
// assignments.
bool BatchRegisterDialog::validateInputs()
{
    if (tickedProcesses().isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请至少选择一个工序"));
        return false;
    }
    if (chosenStaffIndex(m_staffCombo) < 0) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请选择有效的员工"));
        return false;
    }
    return true;
}

// Gathers what the records of a batch have in common at the moment of submission. m_mainid and
// m_logo are those from the order reply, and the user is whoever is current now.
BatchContext BatchRegisterDialog::context() const
{
    const UserStore &user = UserStore::current();
    return BatchContext { m_mainid, m_orderNumber, m_style, m_logo, user.name, user.userId() };
}

QJsonArray BatchRegisterDialog::buildRecords() const
{
    // Name and id from one staff entry, so the work is paid to the person shown.
    const int index = chosenStaffIndex(m_staffCombo);
    if (index < 0)
        return QJsonArray();
    // The flag and the fixed quantity both go along, and so does bundleArray, where the cut
    // quantities of the ticked numbers are to be found.
    return batchTickRecords(context(), tickedProcesses(), tickedBundles(), bundleArray, m_useCutNum->isChecked(),
        m_quantity->value(), m_staffCombo->itemText(index), m_staffCombo->itemData(index).toString());
}

// Submission of the tick tab. The checks go from bundles to process and worker, and the first that
// fails ends it with its own message. Records are built only after that, and a batch that comes
// out empty is stopped here, so confirmAndSubmit gets at least one record.
void BatchRegisterDialog::onSubmitClicked()
{
    if (tickedBundles().isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请至少选择一个扎号"));
        return;
    }
    if (!validateInputs())
        return;
    const QJsonArray records = buildRecords();
    if (records.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("没有可提交的数据"));
        return;
    }
    // The name is shortened before it is escaped. The other way round, the cut could fall inside
    // an escape such as "&lt;" and leave a broken piece of it in the question.
    confirmAndSubmit(records,
        QStringLiteral("\n登记员工：%1")
            .arg(MessageBoxStyle::boundedText(m_staffCombo->currentText()).toHtmlEscaped()));
}

// Submission of the range tab. The ticked processes are combined with the assignments, each of
// which carries its own worker, so the question gets no worker line.
void BatchRegisterDialog::onSubmitRangeMode()
{
    if (assignments.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请先添加分配任务"));
        return;
    }
    const QList<QJsonObject> processes = tickedProcesses();
    if (processes.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("请至少选择一个工序"));
        return;
    }
    const QJsonArray records = batchRangeRecords(context(), processes, assignments, bundleArray);
    if (records.isEmpty()) {
        MessageBoxStyle::information(this, kHint, QStringLiteral("没有可提交的数据"));
        return;
    }
    confirmAndSubmit(records, QString());
}

void BatchRegisterDialog::onCancelClicked()
{
    reject();
}

void BatchRegisterDialog::showLostBatch(const QString &text)
{
    m_lostLabel->setText(text);
    m_lostLabel->setVisible(!text.isEmpty());
}

// Disables the button of the tick tab and sets m_submitting, which confirmAndSubmit checks and
// which therefore also holds back the range tab's button. Calling it again during a round changes
// nothing, so submitBatchData can do so for each request.
void BatchRegisterDialog::setSubmitting()
{
    m_submitting = true;
    m_submit->setEnabled(false);
    m_submit->setText(QStringLiteral("提交中..."));
}

// Undoes setSubmitting. Each way out of a round has to come through here, or m_submitting would
// turn away later submissions without a message.
void BatchRegisterDialog::restoreSubmitButton()
{
    m_submitting = false;
    m_submit->setText(QStringLiteral("确认登记"));
    m_submit->setEnabled(true);
}

// Common end of both submit buttons. With nothing in doubt the user is asked first and the read
// and the sends follow. After a lost answer the read comes first, because only then is it known
// how many records still have to go. The workerLine is added to the question and may be empty.
void BatchRegisterDialog::confirmAndSubmit(const QJsonArray &records, const QString &workerLine)
{
    // A second click, or one on the other tab's button, while a round is running ends here, so two
    // rounds do not share m_pending.
    if (m_submitting)
        return;
    const QString title = QStringLiteral("确认提交");
    const QString question = QStringLiteral("确认提交 %1 条登记记录？");
    if (!m_sends->inDoubt()) {
        if (!MessageBoxStyle::question(this, title, question.arg(records.size()) + workerLine, QString(), 2))
            return;
        // Read first: what is there now tells this batch's registrations
        // from the others should its answer be lost.
        setSubmitting();
        m_sends->plan(this, m_indicator, records, [this](const BatchSends::Plan &plan) {
            // A plan without sends means the read failed or everything is stored already. Its
            // report then holds the text for the user, and there is no round to finish.
            if (plan.sends.isEmpty()) {
                restoreSubmitButton();
                report(plan.report);
                return;
            }
            sendRound(plan.sends);
        });
        return;
    }
    // An earlier send's answer was lost: what is stored is not sent again,
    // and what it held goes again under its id.
    setSubmitting();
    m_sends->plan(this, m_indicator, records, [this, workerLine, title, question](const BatchSends::Plan &plan) {
        // Released before the question, so that the dialog can be used again if the user declines.
        // On a yes the submitting state is set once more before the first request.
        restoreSubmitButton();
        if (plan.sends.isEmpty()) {
            report(plan.report);
            return;
        }
        // Shown before the question, so the user decides with the current state in view, and it
        // stays there if the answer is no.
        showLostBatch(plan.report.line);
        // The count is that of the plan, not of the records asked for. If 30 were asked for and 12
        // were found stored, the question speaks of 18 and the added line of the other 12.
        QString text = question.arg(plan.toSend);
        if (plan.stored > 0)
            text += QStringLiteral("\n另有 %1 条已保存，不再提交。").arg(plan.stored);
        if (!MessageBoxStyle::question(this, title, text + workerLine, QString(), 2))
            return;
        setSubmitting();
        sendRound(plan.sends);
    });
}

// Puts the planned requests in a queue and starts the first. Their order is that of the plan and
// is kept.
void BatchRegisterDialog::sendRound(const QList<BatchSends::Send> &sends)
{
    m_pending = sends;
    sendNext();
}

// The step between two requests. Each outcome in submitBatchData calls it again, so the next
// request leaves after the previous outcome has been told to m_sends. With two sends it runs three
// times: twice to send and once, with the queue empty, to finish the round.
void BatchRegisterDialog::sendNext()
{
    if (m_pending.isEmpty()) {
        // Read once all outcomes are in and before finishRound starts; the callback gets this copy
        // because it may run later.
        const bool lost = m_sends->roundLost();
        m_sends->finishRound(this, m_indicator, [this, lost](const BatchSends::Report &r) {
            restoreSubmitButton();
            report(r, lost);
        });
        return;
    }
    submitBatchData(m_pending.takeFirst());
}

// Shows the outcome of a round, or of a plan that had nothing to send. The line under the banner
// is set first and the box follows; the dialog closes after the box has been dismissed.
void BatchRegisterDialog::report(const BatchSends::Report &report, bool roundLost)
{
    showLostBatch(report.line);
    // The signal is for the case where the dialog stays open: something was stored, or an answer
    // was lost and something may have been. When the report is done, accept() tells the opener
    // instead. It is sent before the box, so listeners need not wait for the user to close it.
    if (!report.done && (report.stored || roundLost))
        emit registrationsChanged();
    MessageBoxStyle::information(this, report.title, report.text);
    if (report.done)
        accept();
}

// Posts one request of the round and hands its outcome to m_sends. Whatever the outcome, sendNext
// follows, so a refused or failed request does not keep the later ones from going out, and
// finishRound is reached in the end.
void BatchRegisterDialog::submitBatchData(const BatchSends::Send &send)
{
    setSubmitting();
    qCInfo(lcBatchRegister) << "BatchRegisterDialog::submitBatchData - submitting" << send.records.size() << "records";

    Service::Call call;
    call.path = QStringLiteral("/admin/addzgy");
    // The array itself, not wrapped in an object.
    call.rawBody = QJsonDocument(send.records).toJson(QJsonDocument::Indented);
    // The kit's retries carry it too: the service books the batch once.
    call.headers.append({ QStringLiteral("X-Request-Id"), send.requestId });
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("BatchRegisterDialog::submitBatchData");
    // The send is captured by value: the argument is a temporary from takeFirst in sendNext and is
    // gone by the time a reply arrives. The same holds for the two handlers below.
    call.onBody = [this, send](const QByteArray &body) {
        QJsonObject reply;
        // A reply that parses counts as an answer whatever its status, and m_sends tells success
        // from refusal. One that does not parse is reported apart, as it says nothing about what
        // was stored.
        if (Service::parseReply(body, &reply, QStringLiteral("BatchRegisterDialog::submitBatchData")))
            m_sends->answered(send, reply);
        else
            m_sends->badReply(send);
        sendNext();
    };
    // No message is shown at this point; the failure becomes part of the round's report, so the
    // user gets one box for the whole round.
    call.onFailed = [this, send](const QString &) {
        m_sends->failed(send);
        sendNext();
    };
    // The body may have reached the service and no answer came: the dialog
    // learns from the service what is stored and says so itself, and the
    // list behind is read again.
    call.unknownSaidByCaller = true;
    // Recorded before sendNext, because with an empty queue sendNext reads roundLost straight away
    // and would miss this send.
    call.onUnknown = [this, send] {
        m_sends->lost(send);
        sendNext();
    };
    Service::send(call);
}
