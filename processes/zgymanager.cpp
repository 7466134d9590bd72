/*
 * Runs the dialog that edits the processes of one order. The constructor builds the widgets and
 * requests the order, whose lists are kept by category key in m_orderData; fillTable shows one
 * list or all of them and notes which in m_filledView. Edits change the table and, at once or
 * later through storeTableRows, the lists. m_modified marks table changes still to be stored in
 * the lists, m_unsaved marks changes not yet saved on the service. Saving checks the names in the
 * body from buildSubmitData, sends it and reloads. Excel, clipboard and templates feed the same
 * table and lists.
 */
#include "zgymanager.h"

#include "gydialog.h"
#include "pricedelegate.h"
#include "processclipboard.h"
#include "processtemplateeditdialog.h"
#include "processtemplatelistdialog.h"
#include "processworkbook.h"
#include "records/moneyrule.h"
#include "records/processentry.h"
#include "records/processmerge.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/qprocessindicator.h"
#include "common/rowscroller.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowopener.h"
#include "common/workbook.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// This is no category name, so m_nameToKey has no entry for it and currentViewKey returns an empty
// key. The code below reads an empty key as the view of all categories.
const QString kAll = QStringLiteral("全部");
const QString kPriceTip = QStringLiteral("单击编辑，↑/↓ 切换行，回车下一行，Esc 取消");

// No table column holds these fields. rowProcess adds them as empty strings, and clipboardProcess
// takes them out again.
const char *const kPlaceholders[] = { "date", "desc", "duration", "loss", "num", "status", "work", "workerid" };

// The price as millionths, exactly as written (records/moneyrule.h).
bool priceMicros(const QString &text, qint64 *micros)
{
    const qint64 value = Money::micros(text);
    if (value < 0)
        return false;
    *micros = value;
    return true;
}

// Sums stay in millionths up to this point, so the conversion to cents happens once, on the total.
// Three prices of 0.125 are added as 125000 each, and their sum of 375000 is what gets converted.
// A negative amount is shown as zero.
QString moneyText(qint64 micros)
{
    return Money::centsText(qMax<qint64>(0, Money::centsOfMicros(micros)));
}

// Qt does not look up the style sheet rules again when the object name of a polished widget
// changes. Unpolishing and polishing makes a rule for the new name take effect.
void styleAs(QWidget *w, const QString &styleName)
{
    w->setObjectName(styleName);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QFrame *separatorLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The order of the steps matters: buildWindow fills the combo box from m_keyToName, and loadData
// writes to the status label and the table and hands m_indicator to the request. The window flags
// are changed before the dialog is shown, because setWindowFlags hides a visible window.
ZgyManager::ZgyManager(const QString &orderId, const QString &style, const QString &orderNumber, QWidget *parent)
    : QDialog(parent)
    , m_orderId(orderId)
    , m_style(style)
    , m_orderNumber(orderNumber)
{
    setWindowTitle(QStringLiteral("工序管理-款式：%1 编号：%2").arg(style, orderNumber));
    resize(1334, 756);
    for (const QString &key : ProcessCategory::keys()) {
        m_keyToName.insert(key, ProcessCategory::displayName(key));
        m_nameToKey.insert(ProcessCategory::displayName(key), key);
    }
    AddStockNumToFile(orderId);
    buildWindow();
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
    loadData();
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
}

ZgyManager::~ZgyManager()
{
    // The request convention drops the callbacks of a window that is gone
    // and gives back the main window it held.
    if (m_indicator)
        m_indicator->stopAnimation();
}

void ZgyManager::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("工序管理"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(10);
    f.setWeight(75);
    title->setFont(f);
    layout->addWidget(title);
    layout->addSpacing(10);

    // The tool row: the category and its totals, a stretch, the button
    // groups. Where the window is too narrow for it on one line (a laptop
    // screen), the button groups go under the totals instead of scrolling.
    auto *toolRow = new QWidget(this);
    toolRow->setObjectName(QStringLiteral("toolRow"));
    auto *tools = new QHBoxLayout(toolRow);
    tools->setContentsMargins(0, 0, 0, 0);
    auto *summaryPart = new QWidget(toolRow);
    auto *summary = new QHBoxLayout(summaryPart);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->addWidget(new QLabel(QStringLiteral("工序分类:"), this));
    comboBox_category = new QComboBox(this);
    comboBox_category->setObjectName(QStringLiteral("comboBox_category"));
    comboBox_category->addItem(kAll);
    for (const QString &key : ProcessCategory::keys())
        comboBox_category->addItem(m_keyToName.value(key));
    summary->addWidget(comboBox_category);
    label_count = new QLabel(QStringLiteral("工序数量: 0"), this);
    label_count->setObjectName(QStringLiteral("label_count"));
    label_total = new QLabel(QStringLiteral("计件总价: 0.00"), this);
    label_total->setObjectName(QStringLiteral("label_total"));
    summary->addWidget(label_count);
    summary->addWidget(label_total);
    auto *buttonPart = new QWidget(toolRow);
    auto *buttons = new QHBoxLayout(buttonPart);
    buttons->setContentsMargins(0, 0, 0, 0);

    auto button = [this](const QString &text, const char *name, const QString &styleName) {
        auto *b = new QPushButton(text, this);
        // The object name is taken by the style name, which several buttons share, so this
        // property is what tells one button from another.
        b->setProperty("testName", QLatin1String(name));
        styleAs(b, styleName);
        return b;
    };
    const QString small = QStringLiteral("SmallButton");
    const QString smallBlack = QStringLiteral("SmallBlackButton");
    // Adds a label and its buttons to the row, followed by a separator line with 8 pixels on
    // either side, which the last group goes without.
    auto group = [&](const QString &label, const QList<QPushButton *> &groupButtons, bool last) {
        buttons->addWidget(new QLabel(label, this));
        for (QPushButton *b : groupButtons)
            buttons->addWidget(b);
        if (!last) {
            buttons->addSpacing(8);
            buttons->addWidget(separatorLine(this));
            buttons->addSpacing(8);
        }
    };
    pushButton_add = button(QStringLiteral("新增工序"), "add", small);
    pushButton_delete = button(QStringLiteral("删除工序"), "delete", smallBlack);
    pushButton_export = button(QStringLiteral("导出"), "export", small);
    pushButton_import = button(QStringLiteral("导入"), "import", smallBlack);
    pushButton_copy = button(QStringLiteral("复制工序"), "copy", small);
    pushButton_paste = button(QStringLiteral("粘贴工序"), "paste", smallBlack);
    pushButton_viewClipboard = button(QStringLiteral("查看剪切板"), "viewClipboard", small);
    pushButton_templates = button(QStringLiteral("模板管理"), "templates", small);
    pushButton_saveTemplate = button(QStringLiteral("保存为模板"), "saveTemplate", smallBlack);
    group(QStringLiteral(" "), { pushButton_add, pushButton_delete }, false);
    group(QStringLiteral("Excel:"), { pushButton_export, pushButton_import }, false);
    group(QStringLiteral("剪切:"), { pushButton_copy, pushButton_paste, pushButton_viewClipboard }, false);
    group(QStringLiteral("模板:"), { pushButton_templates, pushButton_saveTemplate }, true);
    tools->addWidget(summaryPart, 0, Qt::AlignLeft);
    tools->addStretch(1);
    tools->addWidget(buttonPart, 0, Qt::AlignLeft);
    auto *toolScroller = new RowScroller(toolRow, this);
    layout->addWidget(toolScroller);
    toolScroller->stackWhenNarrow(tools);
    layout->addSpacing(10);

    tableWidget = new QTableWidget(0, COLUMN_COUNT, this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setHorizontalHeaderLabels({ QStringLiteral("工序名称"), QStringLiteral("所属分类"),
        QStringLiteral("计件单价"), QStringLiteral("第二单价"), QStringLiteral("计时时薪"), QStringLiteral("工序备注"),
        QStringLiteral("计量方式"), QStringLiteral("是否分扎"), QStringLiteral("防错限制"), QStringLiteral("自动上数"),
        QStringLiteral("扎号显示"), QStringLiteral("隐藏工价"), QStringLiteral("分码单价") });
    tableWidget->horizontalHeaderItem(COL_PRICE)->setToolTip(
        QStringLiteral("单击单元格直接编辑\n↑/↓ 切换上下行\n回车 / Tab 提交并下一行\nEsc 取消编辑"));
    // With the triggers off, Qt opens no editor by itself. The price cell is opened by editItem
    // from the click handlers instead, and the other items also lose their editable flag in
    // appendProcessRow.
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setAlternatingRowColors(true);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableWidget->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tableWidget->verticalHeader()->setVisible(true);
    tableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    m_delegate = new PriceDelegate(tableWidget, this);
    tableWidget->setItemDelegateForColumn(COL_PRICE, m_delegate);
    layout->addWidget(tableWidget, 1);

    auto *bottom = new QHBoxLayout;
    label_status = new QLabel(QStringLiteral("就绪"), this);
    label_status->setObjectName(QStringLiteral("label_status"));
    // Status texts can contain process names and titles typed by users. As plain text, a name like
    // "<b>A" is shown literally instead of being rendered as markup.
    label_status->setTextFormat(Qt::PlainText);
    bottom->addWidget(label_status);
    bottom->addStretch(1);
    pushButton_details = button(QStringLiteral("查看员工登记明细"), "details", QStringLiteral("BlackButton"));
    pushButton_submit = button(QStringLiteral("确定保存"), "submit", QStringLiteral("BigButton"));
    bottom->addWidget(pushButton_details);
    bottom->addWidget(pushButton_submit);
    layout->addLayout(bottom);

    // The signals are connected after the widgets are filled. Adding the first entry to an empty
    // combo box already changes its current text and would otherwise run onCategoryChanged in the
    // middle of construction.
    connect(pushButton_add, &QPushButton::clicked, this, &ZgyManager::onAddProcess);
    connect(pushButton_delete, &QPushButton::clicked, this, &ZgyManager::onDeleteProcess);
    connect(pushButton_submit, &QPushButton::clicked, this, &ZgyManager::onSubmitChanges);
    connect(pushButton_export, &QPushButton::clicked, this, &ZgyManager::onExportToExcel);
    connect(pushButton_import, &QPushButton::clicked, this, &ZgyManager::onImportFromExcel);
    connect(pushButton_copy, &QPushButton::clicked, this, &ZgyManager::onCopyProcesses);
    connect(pushButton_paste, &QPushButton::clicked, this, &ZgyManager::onPasteProcesses);
    connect(pushButton_viewClipboard, &QPushButton::clicked, this, &ZgyManager::onViewClipboardProcesses);
    connect(pushButton_templates, &QPushButton::clicked, this, &ZgyManager::onOpenTemplateList);
    connect(pushButton_saveTemplate, &QPushButton::clicked, this, &ZgyManager::onSaveAsTemplate);
    connect(pushButton_details, &QPushButton::clicked, this, &ZgyManager::onEmployeeDetails);
    connect(comboBox_category, &QComboBox::currentTextChanged, this, &ZgyManager::onCategoryChanged);
    connect(tableWidget, &QTableWidget::customContextMenuRequested, this, &ZgyManager::showContextMenu);
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this, &ZgyManager::onEditProcess);
    connect(tableWidget, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column != COL_PRICE)
            return;
        tableWidget->setCurrentCell(row, column);
        if (QTableWidgetItem *item = tableWidget->item(row, column))
            tableWidget->editItem(item);
    });
    // Marks a price changed in place, or by setText in onEditProcess. Code that fills or
    // rearranges cells blocks the table's signals, or loading an order would already look like an
    // edit.
    connect(tableWidget, &QTableWidget::cellChanged, this, [this](int, int column) {
        if (column != COL_PRICE)
            return;
        m_modified = true;
        m_unsaved = true;
        updateTotalsFromTable();
        setStatus(QStringLiteral("已修改计件单价，请点击\"确定保存\"提交"));
    });

    // onEmployeeDetails needs the opener's instance and repeats this check before it uses it.
    pushButton_details->setEnabled(WindowOpener::installed());
}

// During a category switch this already names the new view while the table still holds the rows of
// the old one. Code that stores table rows therefore has to go by m_filledView, not by this.
QString ZgyManager::currentViewKey() const
{
    return m_nameToKey.value(comboBox_category->currentText());
}

void ZgyManager::setStatus(const QString &text)
{
    label_status->setText(MessageBoxStyle::boundedText(text));
}

void ZgyManager::setTotals(int count, qint64 microSum)
{
    label_count->setText(QStringLiteral("工序数量: <b>%1</b>").arg(count));
    label_total->setText(QStringLiteral("计件总价: <b>%1</b>").arg(moneyText(microSum)));
}

// Adds one row at the end and creates an item for each column. It changes the table alone: the
// caller updates m_orderData, the totals and the change flags. An unknown category key is shown as
// its own name.
void ZgyManager::appendProcessRow(const QJsonObject &process, const QString &categoryKey)
{
    // The previous state is remembered and restored rather than simply switched off, because
    // fillTable and the Excel import call this with signals already blocked and need them to stay
    // so.
    const bool blocked = tableWidget->blockSignals(true);
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    const struct
    {
        int column;
        const char *key;
    } texts[] = { { COL_NAME, "zgyname" }, { COL_PRICE, "price" }, { COL_SECONDPRICE, "secondprice" },
        { COL_WAGE, "wage" }, { COL_CONTENT, "content" }, { COL_MEASURE, "measure" }, { COL_BUNDLETYPE, "bundletype" },
        { COL_LIMIT, "limit" }, { COL_AUTONUM, "autonum" }, { COL_SHOWALL, "showallbundle" },
        { COL_HIDEPRICE, "hideprice" } };
    for (const auto &t : texts) {
        const QString text = JsonValue::string(process.value(QLatin1String(t.key)));
        // The three amounts get the numeric item type; the remaining columns are ordinary text
        // items.
        const bool numeric = t.column == COL_PRICE || t.column == COL_SECONDPRICE || t.column == COL_WAGE;
        QTableWidgetItem *item = numeric ? new NumericTableWidgetItem(text) : new QTableWidgetItem(text);
        if (t.column == COL_PRICE)
            item->setToolTip(kPriceTip);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        tableWidget->setItem(row, t.column, item);
    }
    const QString name = m_keyToName.value(categoryKey, categoryKey);
    auto *category = new QTableWidgetItem(name);
    // The key is kept beside the visible name, so edit and delete find the stored list without
    // translating the name back.
    category->setData(Qt::UserRole, categoryKey);
    category->setFlags(category->flags() & ~Qt::ItemIsEditable);
    tableWidget->setItem(row, COL_CATEGORY, category);

    const QJsonArray groups = process.value(QStringLiteral("multiprices")).toArray();
    auto *multi = new QTableWidgetItem(groups.isEmpty() ? QString() : QStringLiteral("%1组").arg(groups.size()));
    // The cell shows a count such as "3组", while the groups themselves travel as JSON in the user
    // role. rowMultiPrices reads them from there, so text and data have to be changed together.
    multi->setData(Qt::UserRole, QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact)));
    multi->setFlags(multi->flags() & ~Qt::ItemIsEditable);
    tableWidget->setItem(row, COL_MULTIPRICES, multi);

    // By now each column must have an item: this loop and most readers of the table use item()
    // without a null check. A new column needs its item created above.
    for (int c = 0; c < COLUMN_COUNT; ++c)
        tableWidget->item(row, c)->setTextAlignment(Qt::AlignCenter);
    tableWidget->blockSignals(blocked);
}

// Reads the JSON kept in the user role and falls back to the visible text when that is empty. A
// text that is not a JSON array, such as "3组", gives an empty array rather than an error.
QJsonArray ZgyManager::rowMultiPrices(int row) const
{
    const QTableWidgetItem *item = tableWidget->item(row, COL_MULTIPRICES);
    if (!item)
        return QJsonArray();
    QString text = item->data(Qt::UserRole).toString();
    if (text.isEmpty())
        text = item->text();
    if (text.isEmpty())
        return QJsonArray();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isArray() ? doc.array() : QJsonArray();
}

// Rebuilds the table from the given lists for the view chosen in the combo box. Rows not yet
// stored are lost, so a caller with m_modified set runs storeTableRows first. The rows come in the
// order of the category keys, then in list order.
void ZgyManager::fillTable(const QJsonObject &orderData)
{
    const bool blocked = tableWidget->blockSignals(true);
    tableWidget->setUpdatesEnabled(false);
    tableWidget->setRowCount(0);
    int count = 0;
    qint64 sum = 0;
    const QString view = currentViewKey();
    for (const QString &key : ProcessCategory::keys()) {
        if (!view.isEmpty() && view != key)
            continue;
        for (const QJsonValue &v : orderData.value(key).toArray()) {
            const QJsonObject p = v.toObject();
            appendProcessRow(p, key);
            ++count;
            qint64 micros = 0;
            // The count covers each row shown, but the sum takes in piece-rate rows with a
            // readable price alone; a time-rate process adds nothing to the total.
            if (JsonValue::string(p.value(QStringLiteral("measure"))) == ProcessTexts::pieceRate()
                && priceMicros(JsonValue::string(p.value(QStringLiteral("price"))), &micros))
                sum += micros;
        }
    }
    // Records what the rows represent from now on. storeTableRows, buildSubmitData and
    // namesOutsideTable depend on it, so code that fills the table for another view has to update
    // it as well.
    m_filledView = view;
    setTotals(count, sum);
    tableWidget->setUpdatesEnabled(true);
    tableWidget->blockSignals(blocked);
}

// Applies the same rule as fillTable to the cells instead of the lists, so that changes not yet
// stored count too. Each row needs its measure and price items.
void ZgyManager::updateTotalsFromTable()
{
    qint64 sum = 0;
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        qint64 micros = 0;
        if (tableWidget->item(r, COL_MEASURE)->text() == ProcessTexts::pieceRate()
            && priceMicros(tableWidget->item(r, COL_PRICE)->text(), &micros))
            sum += micros;
    }
    setTotals(tableWidget->rowCount(), sum);
}

// Rebuilds a process purely from the cells of a row, with amounts as the text shown. A field
// without a column here is lost as soon as the row passes through storeTableRows, so a new field
// needs a place in the table, in appendProcessRow and in this list.
QJsonObject ZgyManager::rowProcess(int row) const
{
    auto text = [&](int column) { return tableWidget->item(row, column)->text(); };
    QJsonObject o {
        { QStringLiteral("zgyname"), text(COL_NAME) },
        { QStringLiteral("content"), text(COL_CONTENT) },
        { QStringLiteral("measure"), text(COL_MEASURE) },
        { QStringLiteral("price"), text(COL_PRICE) },
        { QStringLiteral("secondprice"), text(COL_SECONDPRICE) },
        { QStringLiteral("wage"), text(COL_WAGE) },
        { QStringLiteral("bundletype"), text(COL_BUNDLETYPE) },
        { QStringLiteral("limit"), text(COL_LIMIT) },
        { QStringLiteral("autonum"), text(COL_AUTONUM) },
        { QStringLiteral("showallbundle"), text(COL_SHOWALL) },
        { QStringLiteral("hideprice"), text(COL_HIDEPRICE) },
        { QStringLiteral("multiprices"), rowMultiPrices(row) },
    };
    for (const char *key : kPlaceholders)
        o.insert(QLatin1String(key), QString());
    return o;
}

// Copies the table back into m_orderData according to m_filledView. In the view of one category
// all rows go into that list and the others stay. In the view of all categories the rows are split
// by their category cell, keeping their relative order. Swapping two rows of different categories
// there leaves the stored lists as they were.
void ZgyManager::storeTableRows()
{
    if (m_filledView.isEmpty()) {
        QMap<QString, QJsonArray> lists;
        for (int r = 0; r < tableWidget->rowCount(); ++r) {
            const QString key = m_nameToKey.value(tableWidget->item(r, COL_CATEGORY)->text());
            if (!key.isEmpty())
                lists[key].append(rowProcess(r));
        }
        QJsonObject data;
        // All keys are written, so a category whose last row was removed gets an empty list. Other
        // fields of the loaded order are not carried over; the save does not send them either.
        for (const QString &key : ProcessCategory::keys())
            data.insert(key, lists.value(key));
        m_orderData = data;
        return;
    }
    QJsonArray rows;
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        rows.append(rowProcess(r));
    m_orderData.insert(m_filledView, rows);
}

bool ZgyManager::hasDuplicateNames() const
{
    QSet<QString> seen;
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const QString name = tableWidget->item(r, COL_NAME)->text().trimmed();
        if (seen.contains(name))
            return true;
        seen.insert(name);
    }
    return false;
}

// The names a new process could collide with although the table does not show them. In the view of
// all categories the table holds the whole order, so the list is empty.
QStringList ZgyManager::namesOutsideTable() const
{
    QStringList names;
    if (m_filledView.isEmpty())
        return names;
    for (const QString &key : ProcessCategory::keys()) {
        if (key == m_filledView)
            continue;
        for (const QJsonValue &v : m_orderData.value(key).toArray())
            names << JsonValue::string(v.toObject().value(QStringLiteral("zgyname"))).trimmed();
    }
    return names;
}

// Combines the rows shown with the stored lists of the categories not shown, without changing
// m_orderData. Rows are assigned as in storeTableRows, and the two have to stay in step. Because
// the shown rows are read directly from the table, a save need not store them first.
QJsonObject ZgyManager::buildSubmitData() const
{
    QMap<QString, QJsonArray> lists;
    if (m_filledView.isEmpty()) {
        for (int r = 0; r < tableWidget->rowCount(); ++r) {
            const QString key = m_nameToKey.value(tableWidget->item(r, COL_CATEGORY)->text());
            if (!key.isEmpty())
                lists[key].append(rowProcess(r));
        }
    } else {
        for (const QString &key : ProcessCategory::keys()) {
            if (key == m_filledView) {
                for (int r = 0; r < tableWidget->rowCount(); ++r)
                    lists[key].append(rowProcess(r));
            } else if (m_orderData.contains(key)) {
                lists[key] = m_orderData.value(key).toArray();
            }
        }
    }
    QJsonObject body;
    int total = 0;
    for (const QString &key : ProcessCategory::keys()) {
        // Each key is sent even when its list is empty, as lists.value returns an empty array for
        // a missing one. Lists of 4, 2 and 1 processes give "7" as allzgynum, sent as a string and
        // not as a number.
        body.insert(key, lists.value(key));
        total += lists.value(key).size();
    }
    body.insert(QStringLiteral("allzgynum"), QString::number(total));
    body.insert(QStringLiteral("otherzgynum"), 1);
    return body;
}

// Requests the order and returns at once; the rows arrive later in onLoadReply. It runs at
// construction, after a successful save and after a save whose outcome is unknown.
void ZgyManager::loadData()
{
    setStatus(QStringLiteral("正在加载数据..."));
    tableWidget->setRowCount(0);
    Service::Call call;
    call.path = QStringLiteral("/admin/getorderinfo");
    call.body = QJsonObject { { QStringLiteral("_id"), m_orderId },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("ZgyManager::loadData");
    call.onBody = [this](const QByteArray &body) { onLoadReply(body); };
    call.onFailed = [this](const QString &) { setStatus(QStringLiteral("网络错误")); };
    call.onTimeout = [this] { setStatus(QStringLiteral("网络超时")); };
    Service::send(call);
}

void ZgyManager::onLoadReply(const QByteArray &body)
{
    QJsonObject reply;
    const bool parsed = Service::parseReply(body, &reply, QStringLiteral("ZgyManager::loadData"));
    // A reply that cannot be parsed and one whose status is not 1 end the same way; they differ in
    // the text shown, as a parsed refusal brings its own.
    if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), parsed ? Service::refusalText(reply) : Service::badReplyText());
        setStatus(QStringLiteral("数据加载失败"));
        return;
    }
    // An order whose lists cannot be read is not loaded: a save from it
    // would replace the order's processes with empty lists.
    const QJsonValue data = reply.value(QStringLiteral("data"));
    bool usable = data.isObject();
    for (const QString &key : ProcessCategory::keys()) {
        const QJsonValue list = data.toObject().value(key);
        // A missing or null list is accepted and later reads as empty. Another type, for example a
        // string, makes the whole reply unusable, even if the other lists are fine.
        if (!list.isUndefined() && !list.isNull() && !list.isArray())
            usable = false;
    }
    if (!usable) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
        setStatus(QStringLiteral("数据加载失败"));
        return;
    }
    m_orderData = data.toObject();
    m_loaded = true;
    m_modified = false;
    m_unsaved = false;
    // The table is filled for the category currently chosen, so a reload after saving keeps the
    // user's view.
    fillTable(m_orderData);
    int n = 0;
    for (const QString &key : ProcessCategory::keys())
        n += m_orderData.value(key).toArray().size();
    if (n == 0) {
        const QString text = QStringLiteral("当前款式没有工序数据，请添加工序或导入工序模板");
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), text);
        setStatus(text);
    } else {
        setStatus(QStringLiteral("小技巧：把工序导出作为模版，存放本地，可以很方便管理各个款式的工序，"
                                 "再次使用直接导入工序模版。"));
    }
    // The dialog is the timer's receiver, so the call is dropped if the window is destroyed within
    // the delay.
    QTimer::singleShot(100, this, &ZgyManager::showStepGuide);
}

void ZgyManager::onSubmitChanges()
{
    // Until the order was read, the window does not know its processes, and
    // a save would replace them with what the empty table holds.
    if (!m_loaded) {
        setStatus(QStringLiteral("数据加载失败"));
        MessageBoxStyle::information(
            this, QStringLiteral("提交失败"), QStringLiteral("工序数据尚未加载成功，不能保存，请关闭窗口后重新打开"));
        return;
    }
    // One object is both checked and sent, so what passed the checks below is what the service
    // receives. It covers hidden categories too, which means a clash with a process not on screen
    // also stops the save.
    const QJsonObject body = buildSubmitData();
    // Names are unique within the whole order, all three lists together.
    QSet<QString> seen;
    for (const QString &key : ProcessCategory::keys()) {
        for (const QJsonValue &v : body.value(key).toArray()) {
            // Names are compared without surrounding blanks: "车缝" and "车缝 " count as the same
            // name. The check stops at the first problem and sends nothing.
            const QString name = JsonValue::string(v.toObject().value(QStringLiteral("zgyname"))).trimmed();
            if (name.isEmpty()) {
                setStatus(QStringLiteral("发现空白的工序名称"));
                MessageBoxStyle::information(
                    this, QStringLiteral("提交失败"), QStringLiteral("存在空白的工序名称，请修改后再提交"));
                return;
            }
            if (seen.contains(name)) {
                setStatus(QStringLiteral("发现重复的工序名称: %1").arg(name));
                MessageBoxStyle::information(
                    this, QStringLiteral("提交失败"), QStringLiteral("存在重复的工序名称，请修改后再提交"));
                return;
            }
            seen.insert(name);
        }
    }
    setStatus(QStringLiteral("正在提交数据..."));
    QJsonObject sent = body;
    sent.insert(QStringLiteral("_id"), m_orderId);
    Service::Call call;
    call.path = QStringLiteral("/admin/updateorder");
    call.body = sent;
    call.window = this;
    call.indicator = m_indicator;
    call.control = pushButton_submit;
    call.logName = QStringLiteral("ZgyManager::onSubmitChanges");
    call.onBody = [this](const QByteArray &reply) { onSubmitReply(reply); };
    call.onFailed = [this](const QString &) { setStatus(QStringLiteral("网络错误")); };
    // Here it is not known whether the service took the change. Rather than sending again, the
    // window gives up its own state and shows whatever the order holds now.
    call.onUnknown = [this] {
        setStatus(QStringLiteral("提交结果未知，已重新读取订单"));
        m_modified = false;
        m_unsaved = false;
        loadData();
    };
    Service::send(call);
}

// On a refusal the rows and both flags stay as they are, so the user can correct and send again,
// and closing still asks. After success the order is read anew, which shows what the service
// actually stored.
void ZgyManager::onSubmitReply(const QByteArray &body)
{
    QJsonObject reply;
    const bool parsed = Service::parseReply(body, &reply, QStringLiteral("ZgyManager::onSubmitChanges"));
    if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(
            this, QStringLiteral("提交失败"), parsed ? Service::refusalText(reply) : Service::badReplyText());
        setStatus(QStringLiteral("提交失败"));
        return;
    }
    MessageBoxStyle::information(this, QStringLiteral("提交成功"), QStringLiteral("工序数据已成功更新"));
    m_modified = false;
    m_unsaved = false;
    loadData();
}

// The new process goes into the table and into its stored list in the same step, so m_unsaved is
// set but m_modified is not needed. In the view of all categories the user first picks a category,
// since the view does not supply one.
void ZgyManager::onAddProcess()
{
    QString key = currentViewKey();
    if (key.isEmpty()) {
        QDialog chooser(this);
        chooser.setObjectName(QStringLiteral("categoryChooser"));
        chooser.setWindowTitle(QStringLiteral("选择工序类型"));
        chooser.setWindowFlags(chooser.windowFlags() & ~Qt::WindowContextHelpButtonHint);
        auto *layout = new QVBoxLayout(&chooser);
        for (const QString &k : ProcessCategory::keys()) {
            auto *b = new QPushButton(m_keyToName.value(k), &chooser);
            b->setMinimumWidth(200);
            layout->addWidget(b);
            // key and chooser are captured by reference, which holds because exec returns before
            // either goes out of scope. The loop variable k is copied, as it changes with each
            // button.
            connect(b, &QPushButton::clicked, &chooser, [&chooser, &key, k] {
                key = k;
                chooser.accept();
            });
        }
        if (chooser.exec() != QDialog::Accepted || key.isEmpty())
            return;
    }

    gyDialog dialog(this, QStringLiteral("新增工序"), false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.getZgyName().trimmed();
    // The whole order is checked: the stored names of hidden categories and the names in the
    // table, which may include changes not stored yet.
    QStringList taken = namesOutsideTable();
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        taken << tableWidget->item(r, COL_NAME)->text().trimmed();
    if (name.isEmpty() || taken.contains(name)) {
        MessageBoxStyle::information(
            this, QStringLiteral("添加失败"), QStringLiteral("工序名称 \"%1\" 已存在，不能重复添加").arg(name));
        return;
    }
    ProcessEntry e;
    e.zgyname = name;
    e.content = dialog.getContent();
    e.bundletype = dialog.getIsBundle();
    e.limit = dialog.getLimitType();
    e.autonum = dialog.getAutoNum();
    e.showallbundle = dialog.getShowAllBundle();
    e.hideprice = dialog.getIsHidePrice();
    e.setPay(dialog.getMeasureType(), dialog.getPrice(), dialog.getSecondPrice(), dialog.getMultiPrices());
    const QJsonObject process = e.toJson();
    appendProcessRow(process, key);
    QJsonArray list = m_orderData.value(key).toArray();
    list.append(process);
    m_orderData.insert(key, list);
    m_unsaved = true;
    updateTotalsFromTable();
    setStatus(QStringLiteral("已添加新工序，请点击提交更改保存"));
}

// A double click on the price opens the cell editor; on another column it opens the dialog. The
// result is written to the cells and to the stored entry, while the name stays as it was, because
// nothing here takes a new one from the dialog.
void ZgyManager::onEditProcess(int row, int column)
{
    if (row < 0 || row >= tableWidget->rowCount())
        return;
    if (column == COL_PRICE) {
        tableWidget->setCurrentCell(row, column);
        tableWidget->editItem(tableWidget->item(row, column));
        return;
    }
    auto text = [&](int c) { return tableWidget->item(row, c)->text(); };
    const QString name = text(COL_NAME);
    const QString key = tableWidget->item(row, COL_CATEGORY)->data(Qt::UserRole).toString();
    const QString measure = text(COL_MEASURE);

    gyDialog dialog(this, QStringLiteral("编辑工序"), true);
    dialog.setZgyName(name);
    dialog.setContent(text(COL_CONTENT));
    dialog.setMeasureType(measure);
    // The dialog has one field for both kinds of pay. It is filled from the price for piece rate
    // and from the wage for time rate; another measure leaves it unset.
    if (measure == ProcessTexts::pieceRate())
        dialog.setPrice(text(COL_PRICE));
    else if (measure == ProcessTexts::timeRate())
        dialog.setPrice(text(COL_WAGE));
    dialog.setSecondPrice(text(COL_SECONDPRICE));
    dialog.setIsBundle(text(COL_BUNDLETYPE));
    dialog.setLimitType(text(COL_LIMIT));
    dialog.setAutoNum(text(COL_AUTONUM));
    dialog.setShowAllBundle(text(COL_SHOWALL));
    dialog.setIsHidePrice(text(COL_HIDEPRICE));
    dialog.setMultiPricesJson(rowMultiPrices(row));
    // The dialog runs its own event loop, so the row is checked again before its items are used.
    if (dialog.exec() != QDialog::Accepted || row >= tableWidget->rowCount())
        return;

    ProcessEntry e;
    e.content = dialog.getContent();
    e.bundletype = dialog.getIsBundle();
    e.limit = dialog.getLimitType();
    e.autonum = dialog.getAutoNum();
    e.showallbundle = dialog.getShowAllBundle();
    e.hideprice = dialog.getIsHidePrice();
    e.setPay(dialog.getMeasureType(), dialog.getPrice(), dialog.getSecondPrice(), dialog.getMultiPrices());

    // The price cell is written with signals on, so a new price marks the
    // table as modified like a price typed in place.
    tableWidget->item(row, COL_PRICE)->setText(e.price);
    const bool blocked = tableWidget->blockSignals(true);
    tableWidget->item(row, COL_SECONDPRICE)->setText(e.secondprice);
    tableWidget->item(row, COL_WAGE)->setText(e.wage);
    tableWidget->item(row, COL_CONTENT)->setText(e.content);
    tableWidget->item(row, COL_MEASURE)->setText(e.measure);
    tableWidget->item(row, COL_BUNDLETYPE)->setText(e.bundletype);
    tableWidget->item(row, COL_LIMIT)->setText(e.limit);
    tableWidget->item(row, COL_AUTONUM)->setText(e.autonum);
    tableWidget->item(row, COL_SHOWALL)->setText(e.showallbundle);
    tableWidget->item(row, COL_HIDEPRICE)->setText(e.hideprice);
    QTableWidgetItem *multi = tableWidget->item(row, COL_MULTIPRICES);
    multi->setText(e.multiprices.isEmpty() ? QString() : QStringLiteral("%1组").arg(e.multiprices.size()));
    multi->setData(Qt::UserRole, QString::fromUtf8(QJsonDocument(e.multiprices).toJson(QJsonDocument::Compact)));
    tableWidget->blockSignals(blocked);

    QJsonArray list = m_orderData.value(key).toArray();
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject p = list.at(i).toObject();
        // The stored entry is found by its name and not by the row number, because a row number in
        // the view of all categories runs across the lists, and moved rows may not be stored yet.
        if (JsonValue::string(p.value(QStringLiteral("zgyname"))) != name)
            continue;
        const QJsonObject changed = e.toJson();
        // These fields are replaced one by one in the stored object, so its name and fields the
        // table does not show survive the edit.
        for (const char *k : { "content", "measure", "price", "secondprice", "wage", "bundletype", "limit", "autonum",
                 "showallbundle", "hideprice", "multiprices" })
            p.insert(QLatin1String(k), changed.value(QLatin1String(k)));
        list.replace(i, p);
        m_orderData.insert(key, list);
        break;
    }
    m_unsaved = true;
    updateTotalsFromTable();
    setStatus(QStringLiteral("已修改工序，请点击提交更改保存"));
}

// Deletes the current row from the table and the entry of the same name from its stored list, so
// no later storeTableRows is needed for it. The list is searched by name because row numbers and
// list positions differ.
void ZgyManager::onDeleteProcess()
{
    const int row = tableWidget->currentRow();
    if (row < 0) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请先选择要删除的工序"));
        return;
    }
    const QString name = tableWidget->item(row, COL_NAME)->text();
    if (!MessageBoxStyle::question(this, QStringLiteral("确认删除"),
            QStringLiteral("确定要删除工序 \"%1\" 吗？").arg(MessageBoxStyle::boundedText(name).toHtmlEscaped())))
        return;
    const QString key = tableWidget->item(row, COL_CATEGORY)->data(Qt::UserRole).toString();
    QJsonArray list = m_orderData.value(key).toArray();
    for (int i = 0; i < list.size(); ++i) {
        if (JsonValue::string(list.at(i).toObject().value(QStringLiteral("zgyname"))) == name) {
            list.removeAt(i);
            m_orderData.insert(key, list);
            break;
        }
    }
    tableWidget->removeRow(row);
    m_unsaved = true;
    updateTotalsFromTable();
    setStatus(QStringLiteral("已删除工序，请点击提交更改保存"));
}

// The combo box already shows the new category while the table holds the old rows. They are stored
// first, under m_filledView, and then the table is refilled; the other way round, moves, menu
// deletes and typed prices would be lost. Before an order is loaded there is nothing to store or
// show.
void ZgyManager::onCategoryChanged(const QString &)
{
    if (m_modified && !m_orderData.isEmpty()) {
        storeTableRows();
        m_modified = false;
    }
    if (!m_orderData.isEmpty())
        fillTable(m_orderData);
}

// The position decides whether the menu opens and where, while the actions work on the current
// row. With three rows, the first cannot move up and the last cannot move down.
void ZgyManager::showContextMenu(const QPoint &pos)
{
    const int row = tableWidget->currentRow();
    if (!tableWidget->itemAt(pos) || row < 0)
        return;
    QMenu menu(this);
    QAction *up = menu.addAction(QStringLiteral("上移"), this, &ZgyManager::moveRowUp);
    QAction *down = menu.addAction(QStringLiteral("下移"), this, &ZgyManager::moveRowDown);
    menu.addSeparator();
    menu.addAction(QStringLiteral("删除"), this, &ZgyManager::deleteSelectedRow);
    up->setEnabled(row > 0);
    down->setEnabled(row < tableWidget->rowCount() - 1);
    menu.exec(tableWidget->viewport()->mapToGlobal(pos));
}

// Exchanges whole items, so the hidden key and JSON in the user role move along with the texts.
// The signals are blocked, so the flags are set by hand; the lists get the new order at the next
// storeTableRows.
void ZgyManager::swapRows(int a, int b)
{
    const bool blocked = tableWidget->blockSignals(true);
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        // takeItem hands over the item without deleting it. Both cells are emptied before either
        // is filled, because setItem deletes an item that is still in the cell.
        QTableWidgetItem *first = tableWidget->takeItem(a, c);
        QTableWidgetItem *second = tableWidget->takeItem(b, c);
        tableWidget->setItem(a, c, second);
        tableWidget->setItem(b, c, first);
    }
    // The current cell follows the moved process: moving row 3 up swaps it with row 2 and makes
    // row 2 current, so the next move continues with the same process.
    tableWidget->setCurrentCell(b, COL_NAME);
    m_modified = true;
    m_unsaved = true;
    tableWidget->blockSignals(blocked);
    updateTotalsFromTable();
}

void ZgyManager::moveRowUp()
{
    const int row = tableWidget->currentRow();
    if (row > 0)
        swapRows(row, row - 1);
}

void ZgyManager::moveRowDown()
{
    const int row = tableWidget->currentRow();
    if (row >= 0 && row < tableWidget->rowCount() - 1)
        swapRows(row, row + 1);
}

// Unlike onDeleteProcess, this removes the row from the table alone. m_modified makes the next
// category switch or export store the remaining rows; a save reads the table directly.
void ZgyManager::deleteSelectedRow()
{
    const int row = tableWidget->currentRow();
    if (row < 0)
        return;
    const QString name = tableWidget->item(row, COL_NAME)->text();
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("确认删除"));
    box.setIcon(QMessageBox::Question);
    // As plain text the name needs no HTML escaping, which onDeleteProcess has to do for its
    // question.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("确定要删除工序 \"%1\" 吗？").arg(MessageBoxStyle::boundedText(name)));
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter and Esc both lead to cancelling, so a hasty key press does not delete the row.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    MessageBoxStyle::execBox(&box);
    if (box.clickedButton() != ok || row >= tableWidget->rowCount())
        return;
    tableWidget->removeRow(row);
    m_modified = true;
    m_unsaved = true;
    updateTotalsFromTable();
    setStatus(QStringLiteral("已删除工序: %1").arg(name));
}

// Called after each successful load, including the reload that follows a save, so an existing
// guide makes it return at once. Each step points at a button, which buildWindow must have created
// before.
void ZgyManager::showStepGuide()
{
    if (m_guide)
        return;
    const struct
    {
        const char *title;
        const char *text;
        QPushButton *target;
        bool below;
    } rows[] = {
        { "第一步 · 导出模板",
            "可先点击「新增工序」添加至少一条工序，再点击「导出」生成 Excel 模板。在模板中补充或修改工序后保存文件，"
            "便于本地管理各款式工序。",
            pushButton_export, true },
        { "第二步 · 导入工序", "点击「导入」，选择编辑好的 Excel 模板文件，即可批量导入工序到当前款式。",
            pushButton_import, true },
        { "第三步 · 保存为模板", "当前表格中的工序可点击「保存为模板」存入模板库，方便其他款式复用。",
            pushButton_saveTemplate, true },
        { "第四步 · 从模板导入", "点击「模板管理」，可从已有模板中选择工序，覆盖或追加到当前款式。",
            pushButton_templates, true },
        { "第五步 · 复制工序", "点击「复制工序」，将当前表格中的工序复制到剪切板，便于在其他订单间快速复用。",
            pushButton_copy, true },
        { "第六步 · 粘贴工序", "点击「粘贴工序」将剪切板中的工序导入表格；也可点「查看剪切板」预览内容后再粘贴。",
            pushButton_paste, true },
        { "第七步 · 确定保存", "确认工序无误后，点击「确定保存」提交修改。", pushButton_submit, false },
    };
    QVector<StepGuideWidget::Step> steps;
    for (const auto &r : rows) {
        StepGuideWidget::Step step;
        step.title = QString::fromUtf8(r.title);
        step.text = QString::fromUtf8(r.text);
        step.target = r.target;
        // The save button sits at the bottom of the window, so its step is the one not placed
        // below its target.
        step.placeBelow = r.below;
        steps << step;
    }
    m_guide = StepGuideWidget::showGuide(this, QStringLiteral("zgyManager/stepGuide"), steps, this);
}

// Esc and the window's close button both end up here, as QDialog routes closing through reject.
// The question depends on m_unsaved, because adding, importing or deleting with the button can
// leave m_modified false although the service lacks the change.
void ZgyManager::reject()
{
    if (m_unsaved
        && !MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("工序有修改尚未保存，关闭后修改将丢失，确定关闭吗？")))
        return;
    QDialog::reject();
}

void ZgyManager::onEmployeeDetails()
{
    if (WindowOpener::installed())
        WindowOpener::instance()->openOrderRegistrations(m_orderId, m_style, m_orderNumber, this);
}

bool ZgyManager::isProcessTemplate(const Workbook &book)
{
    return ProcessWorkbook::isProcessTemplate(book);
}

void ZgyManager::onExportToExcel()
{
    // Import and export share this setting, so each starts in the folder the other used last.
    QString dir = GetInidate(QStringLiteral("ExportDir"));
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString suggested = ProcessWorkbook::suggestedFileName(m_style, QDateTime::currentDateTime());
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存Excel文件"), dir + QLatin1Char('/') + suggested,
        QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    SetInidate(QStringLiteral("ExportDir"), QFileInfo(path).absolutePath());
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    // The file holds what the table shows: changes made in place, moves and
    // menu deletes are stored first.
    if (m_modified && !m_orderData.isEmpty()) {
        storeTableRows();
        m_modified = false;
    }
    // The file receives the whole order, including categories the current view hides.
    if (ProcessWorkbook::write(m_orderData, path))
        MessageBoxStyle::information(this, QStringLiteral("导出成功"),
            QStringLiteral("数据已成功导出到:\n%1").arg(QDir::toNativeSeparators(path)));
    else
        MessageBoxStyle::information(
            this, QStringLiteral("导出失败"), QStringLiteral("无法保存文件，请检查文件路径和权限"));
}

// Replaces the processes of the whole order with those of the file, not just the category shown.
// Until the file has been opened and recognised, the table and the lists stay untouched.
void ZgyManager::onImportFromExcel()
{
    QString dir = GetInidate(QStringLiteral("ExportDir"));
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString path
        = UiSeam::getOpenFileName(this, QStringLiteral("选择Excel文件"), dir, QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    SetInidate(QStringLiteral("ExportDir"), QFileInfo(path).absolutePath());
    Workbook book;
    if (!book.load(path) || book.sheetNames().isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("导入失败"), QStringLiteral("无法打开文件，请确认文件格式正确"));
        return;
    }
    // isProcessTemplate and read both work on the selected sheet, so the first one is chosen
    // before either runs.
    book.selectSheet(0);
    if (!isProcessTemplate(book)) {
        MessageBoxStyle::information(this, QStringLiteral("导入工序失败"),
            QStringLiteral("所选文件不是本系统导出的工序 Excel 模板。\n\n请按以下步骤操作：\n"
                           "1. 先点击「新增工序」添加至少一条工序\n2. 再点击「导出」生成 Excel 模板\n"
                           "3. 在模板中补充或修改工序后保存文件\n4. 最后点击「导入」，选择编辑好的模板文件"));
        return;
    }
    const ProcessWorkbook::Result result = ProcessWorkbook::read(book);

    const bool blocked = tableWidget->blockSignals(true);
    tableWidget->setUpdatesEnabled(false);
    tableWidget->setRowCount(0);
    // The lists are emptied first, so a category without a row in the file ends up empty instead
    // of keeping its old processes.
    for (const QString &key : ProcessCategory::keys())
        m_orderData.insert(key, QJsonArray());
    const QString view = currentViewKey();
    QMap<QString, QJsonArray> lists;
    for (const ProcessWorkbook::Row &row : result.rows) {
        lists[row.categoryKey].append(row.process);
        // Rows of a hidden category go into the lists without appearing in the table, so the count
        // reported below can be larger than the number of rows shown.
        if (view.isEmpty() || view == row.categoryKey)
            appendProcessRow(row.process, row.categoryKey);
    }
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        m_orderData.insert(it.key(), it.value());
    // The table was filled here without fillTable, so the view it stands for has to be recorded
    // here too.
    m_filledView = view;
    tableWidget->setUpdatesEnabled(true);
    tableWidget->blockSignals(blocked);
    updateTotalsFromTable();
    // The table and the stored lists agree now; the order on the service
    // does not, so closing asks first.
    m_modified = false;
    m_unsaved = true;

    const int count = result.rows.size();
    if (count == 0) {
        MessageBoxStyle::information(
            this, QStringLiteral("导入提示"), QStringLiteral("Excel文件中没有找到有效的工序数据，请检查文件"));
        setStatus(QStringLiteral("导入的Excel文件中没有工序数据"));
        return;
    }
    setStatus(QStringLiteral("已导入数据，请点击提交更改保存"));
    const int warnings = result.warnings.size();
    if (warnings == 0) {
        MessageBoxStyle::information(
            this, QStringLiteral("导入成功"), QStringLiteral("已成功导入 %1 条工序数据").arg(count));
        return;
    }
    QString text = QStringLiteral("已成功导入 %1 条工序数据，但有以下警告：\n\n").arg(count);
    // At most ten warnings are listed to keep the message readable: with 13 of them, ten are shown
    // and the last line says that 3 more exist.
    for (int i = 0; i < warnings && i < 10; ++i)
        text += result.warnings.at(i) + QLatin1Char('\n');
    if (warnings > 10)
        text += QStringLiteral("\n... 还有 %1 个警告未显示").arg(warnings - 10);
    MessageBoxStyle::information(this, QStringLiteral("导入成功但有 %1 个警告").arg(warnings), text);
}

// Adds the category to the row's fields, as key and as name, so that it travels with the process
// to another order. The key comes from the user role, or else from the visible name; if neither
// gives one, the key is empty and the cell text serves as the name.
QJsonObject ZgyManager::clipboardProcess(int row) const
{
    QJsonObject o = rowProcess(row);
    for (const char *key : kPlaceholders)
        o.remove(QLatin1String(key));
    const QTableWidgetItem *categoryItem = tableWidget->item(row, COL_CATEGORY);
    QString key = categoryItem->data(Qt::UserRole).toString();
    if (key.isEmpty())
        key = m_nameToKey.value(categoryItem->text());
    o.insert(QStringLiteral("category"), key);
    o.insert(QStringLiteral("categoryname"), key.isEmpty() ? categoryItem->text() : m_keyToName.value(key, key));
    return o;
}

// Copies the rows the table shows, with changes not yet stored; in the view of one category the
// others are left out.
void ZgyManager::onCopyProcesses()
{
    const int rows = tableWidget->rowCount();
    if (rows == 0) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("当前没有可复制的工序"));
        return;
    }
    QJsonArray processes;
    for (int r = 0; r < rows; ++r)
        processes.append(clipboardProcess(r));
    ProcessClipboard::setClipboardText(ProcessClipboard::encode(processes));
    setStatus(QStringLiteral("已复制%1个工序").arg(rows));
    MessageBoxStyle::information(
        this, QStringLiteral("复制成功"), QStringLiteral("已复制 %1 个工序到剪切板").arg(rows));
}

// planPaste gets the names in use and, through the callback, the view to fit each process to. The
// table changes after the plan is complete, so a paste that stops leaves the rows alone.
void ZgyManager::onPasteProcesses()
{
    const QString viewKey = currentViewKey();
    const bool allView = viewKey.isEmpty();
    QStringList tableNames;
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        tableNames << tableWidget->item(r, COL_NAME)->text();
    // Names are unique within the order: in one category's view the other
    // categories' stored names are taken too, or the save would refuse the
    // pasted name later.
    const ProcessClipboard::PastePlan plan = ProcessClipboard::planPaste(
        this, tableNames, namesOutsideTable(), [&](const QJsonObject &source, MergeNames &names) {
            return normalizeProcess(source, names, allView, viewKey);
        });
    if (plan.stop != ProcessClipboard::PastePlan::Stop::None) {
        // A stop without a text ends the paste silently.
        if (!plan.stopText().isEmpty()) {
            const bool invalid = plan.stop == ProcessClipboard::PastePlan::Stop::Invalid;
            MessageBoxStyle::information(
                this, invalid ? QStringLiteral("粘贴失败") : QStringLiteral("温馨提示"), plan.stopText());
        }
        return;
    }
    const bool replace = plan.replace;
    const QJsonArray &pasted = plan.processes;
    tableWidget->setUpdatesEnabled(false);
    // Clears the rows shown. In the view of one category the other lists are kept, because
    // storeTableRows then writes that category's list alone.
    if (replace)
        tableWidget->setRowCount(0);
    for (const QJsonValue &v : pasted) {
        QJsonObject p = v.toObject();
        const QString key = p.take(QStringLiteral("category")).toString();
        appendProcessRow(p, key);
    }
    tableWidget->setUpdatesEnabled(true);
    updateTotalsFromTable();
    m_modified = true;
    m_unsaved = true;
    // In the view of one category this files each row under that category, whatever key the pasted
    // process carried.
    storeTableRows();
    if (replace)
        setStatus(QStringLiteral("已粘贴并覆盖为%1个工序").arg(tableWidget->rowCount()));
    else
        setStatus(QStringLiteral("已追加%1个工序").arg(pasted.size()));
    if (plan.renamed > 0)
        MessageBoxStyle::information(this, QStringLiteral("工序名称已调整"),
            QStringLiteral("为避免重名，已自动调整 %1 个工序名称").arg(plan.renamed));
}

// Shows the clipboard's processes without touching the table. Text that is not process data and a
// valid but empty list get different messages. The clipboard is cleared after the view closes, if
// the user asked for that there.
void ZgyManager::onViewClipboardProcesses()
{
    QJsonArray source;
    const ProcessClipboard::ReadState state = ProcessClipboard::decode(ProcessClipboard::clipboardText(), &source);
    if (state == ProcessClipboard::ReadState::Invalid) {
        MessageBoxStyle::information(this, QStringLiteral("剪切板内容无效"), QStringLiteral("剪切板不是工序数据"));
        return;
    }
    if (source.isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("剪切板为空"), QStringLiteral("复制工序和粘贴工序可用于跨订单复制工序"));
        return;
    }
    ClipboardProcessViewDialog view(ProcessClipboard::viewText(source, false), this);
    view.exec();
    if (view.isCleared()) {
        ProcessClipboard::clearClipboard();
        setStatus(QStringLiteral("剪切板已清空"));
    }
}

// Builds the rows in the form templates use: the category goes into gyname as its display name,
// not its key, and multiprices is written as an empty array whatever the row holds. The
// placeholder fields are left out.
QJsonArray ZgyManager::templateProcesses() const
{
    auto asTemplate = [](const QJsonObject &p, const QString &category) {
        auto text = [&p](const char *key) { return JsonValue::string(p.value(QLatin1String(key))); };
        return QJsonObject { { QStringLiteral("zgyname"), text("zgyname") }, { QStringLiteral("gyname"), category },
            { QStringLiteral("price"), text("price") }, { QStringLiteral("secondprice"), text("secondprice") },
            { QStringLiteral("wage"), text("wage") }, { QStringLiteral("content"), text("content") },
            { QStringLiteral("measure"), text("measure") }, { QStringLiteral("bundletype"), text("bundletype") },
            { QStringLiteral("limit"), text("limit") }, { QStringLiteral("autonum"), text("autonum") },
            { QStringLiteral("showallbundle"), text("showallbundle") },
            { QStringLiteral("hideprice"), text("hideprice") }, { QStringLiteral("multiprices"), QJsonArray() } };
    };
    // The rows the table shows, in its order: in one category's view a
    // template holds that category only, never processes the user did not see.
    QJsonArray out;
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        out.append(asTemplate(rowProcess(r), tableWidget->item(r, COL_CATEGORY)->text()));
    return out;
}

// setCurrentText runs onCategoryChanged before it returns, so the caller can work with the
// refilled table right away.
void ZgyManager::showAllCategories()
{
    // The switch stores flagged changes of the shown category and refills
    // the table with the whole order.
    if (comboBox_category->currentText() != kAll)
        comboBox_category->setCurrentText(kAll);
}

void ZgyManager::onOpenTemplateList()
{
    // A new template starts from the rows shown; the apply question counts
    // the whole order, because a template goes into the whole order
    // (applyTemplate) and "覆盖工序" replaces all of it. The view changes only
    // when a template is applied.
    ProcessTemplateListDialog list(templateProcesses(), this);
    // With 3 rows shown and 5 processes in other categories the question speaks of 8. In the view
    // of all categories the second part is 0.
    list.setOrderProcessCount(tableWidget->rowCount() + int(namesOutsideTable().size()));
    connect(&list, &ProcessTemplateListDialog::templateChosen, this, &ZgyManager::applyTemplate);
    list.exec();
}

void ZgyManager::onSaveAsTemplate()
{
    // Taken from the table, so typed prices and moved rows are included even before they are
    // stored. The order itself does not change, and no flag is set.
    const QJsonArray processes = templateProcesses();
    if (processes.isEmpty()) {
        showToast(this, QStringLiteral("请先添加工序"), 500);
        return;
    }
    ProcessTemplateEditDialog editor(
        0, QJsonObject { { QStringLiteral("name"), m_style }, { QStringLiteral("processes"), processes } }, this);
    editor.exec();
}

// Runs for a template picked in the list dialog and either replaces the whole order's processes or
// appends to them. An empty template is turned away before the view or a row changes.
void ZgyManager::applyTemplate(const QJsonObject &tpl, bool replace)
{
    const QJsonArray processes = tpl.value(QStringLiteral("processes")).toArray();
    if (processes.isEmpty()) {
        showToast(this, QStringLiteral("模板没有工序内容"), 500);
        return;
    }
    // In a one-category view the table holds that category only, and storing
    // it would file every row under it: the template goes into the whole order.
    showAllCategories();
    int adjusted = 0;
    if (replace) {
        // With the old rows gone there are no existing names to avoid, so this branch does without
        // the renaming of the append branch.
        tableWidget->setRowCount(0);
        for (const QJsonValue &v : processes) {
            const QJsonObject p = withTemplateDefaults(v.toObject());
            appendProcessRow(p, resolveCategory(p));
        }
    } else {
        MergeNames names;
        for (int r = 0; r < tableWidget->rowCount(); ++r)
            names.inUse.insert(tableWidget->item(r, COL_NAME)->text().trimmed());
        // The counter starts one past the present rows, at 5 when the table has 4, and the names
        // in use are collected trimmed, as the save compares them.
        names.counter = tableWidget->rowCount() + 1;
        const QJsonArray merged = uniqueProcessName(processes, names);
        for (const QJsonValue &v : merged)
            appendProcessRow(v.toObject(), resolveCategory(v.toObject()));
        adjusted = names.adjusted;
    }
    // The table shows all categories at this point, so storeTableRows sorts the rows into their
    // lists by the category cell.
    storeTableRows();
    m_modified = true;
    m_unsaved = true;
    updateTotalsFromTable();
    if (replace) {
        showToast(this, QStringLiteral("已应用模板"), 500);
    } else {
        showToast(this, QStringLiteral("已追加%1个工序").arg(processes.size()), 500);
        if (adjusted > 0)
            MessageBoxStyle::information(this, QStringLiteral("工序名称已调整"),
                QStringLiteral("为避免重名，已自动调整%1个工序名称。").arg(adjusted));
    }
    setStatus(QStringLiteral("已应用模板，请点击\"确定保存\"提交"));
}
