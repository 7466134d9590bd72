/*
 * Lets the user edit a process template, a name plus a table of processes, and saves it to the
 * service. The table itself is the working data: rows are filled from JSON, changed through
 * dialogs or a paste, and read back into JSON on copy and save. A save of a new template first
 * reads which templates exist, then sends the request. If the answer is lost, the sent draft is
 * kept and compared with what the service holds before another save goes out. The outcome of that
 * check decides whether the window closes, sends again, or leaves the choice to the user.
 */
#include "processtemplateeditdialog.h"

#include "gydialog.h"
#include "processclipboard.h"
#include "records/processentry.h"
#include "records/processmerge.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "net/service.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels in setupUi, which are given as a plain list. ColumnCount
// has to stay last because it is used as the table's width and as the loop limit in
// appendProcessRow.
enum Column {
    ColName = 0,
    ColCategory,
    ColPrice,
    ColSecondPrice,
    ColWage,
    ColContent,
    ColMeasure,
    ColBundleType,
    ColLimit,
    ColAutoNum,
    ColShowAll,
    ColHidePrice,
    ColMultiPrices,
    ColumnCount
};

const QString kSewing = QStringLiteral("车缝工坊");
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; padding-top: "
    "10px; }QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 8px; }");

// Column of each text key and what the cell shows when the value is empty.
const struct
{
    // ColMultiPrices has no entry because its value is an array kept in the item's user data. The
    // other columns must be listed here, or appendProcessRow would leave a cell without an item
    // and fail when it aligns it.
    int column;
    const char *key;
    // UTF-8 text that becomes the real cell content and not just a hint: collectProcesses reads it
    // back. A stored process with an empty "limit" is therefore saved with "多次登记但不超总数".
    const char *shownWhenEmpty;
} kTextColumns[] = {
    { ColName, "zgyname", "" },
    { ColCategory, "gyname", "车缝工坊" },
    { ColPrice, "price", "" },
    { ColSecondPrice, "secondprice", "" },
    { ColWage, "wage", "" },
    { ColContent, "content", "" },
    { ColMeasure, "measure", "计件方式" },
    { ColBundleType, "bundletype", "分扎登记" },
    { ColLimit, "limit", "多次登记但不超总数" },
    { ColAutoNum, "autonum", "自动填入裁床数量" },
    { ColShowAll, "showallbundle", "只显示扫码扎" },
    { ColHidePrice, "hideprice", "不隐藏工价" },
};

// The object name picks the style sheet rule. A widget that was already polished does not pick up
// a new name by itself, hence the unpolish and polish pair.
void styleAs(QWidget *w, const QString &styleName)
{
    w->setObjectName(styleName);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QByteArray jsonValueText(const QJsonValue &v)
{
    // A one-element array is the simplest way to have Qt escape one value.
    const QByteArray text = QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: ["a"] is 5 bytes, and the 3 from index 1 are "a" with its
    // quotes.
    return text.mid(1, text.size() - 2);
}

// Text that is empty, broken or no array gives an empty array, so callers treat a missing group
// list and an unreadable one the same way.
QJsonArray groupsFromText(const QString &text)
{
    if (text.isEmpty())
        return QJsonArray();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && doc.isArray() ? doc.array() : QJsonArray();
}

// The cell shows a count such as "3组", while the groups themselves sit as JSON in the user role.
// The two must be set together, since saving reads only the user role and the user sees only the
// text.
void setGroups(QTableWidgetItem *item, const QJsonArray &groups)
{
    item->setText(groups.isEmpty() ? QString() : QStringLiteral("%1组").arg(groups.size()));
    item->setData(Qt::UserRole, QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact)));
}

} // namespace

namespace ProcessTemplate {

// The order of this list is the order of the keys in the request body, and holds() compares
// exactly these keys. A key added here also needs a column or other source in collectProcesses.
const QStringList &processKeys()
{
    static const QStringList keys { QStringLiteral("zgyname"), QStringLiteral("gyname"), QStringLiteral("price"),
        QStringLiteral("secondprice"), QStringLiteral("wage"), QStringLiteral("content"), QStringLiteral("measure"),
        QStringLiteral("bundletype"), QStringLiteral("limit"), QStringLiteral("autonum"),
        QStringLiteral("showallbundle"), QStringLiteral("hideprice"), QStringLiteral("multiprices") };
    return keys;
}

// Builds the JSON by hand to keep the key order. The same draft gives the same bytes, which
// matters because sendSave derives the request id from them. An empty templateId leaves the key
// out, so a new template's body starts with "name".
QByteArray requestBody(const QString &templateId, const QString &name, const QJsonArray &processes)
{
    // QJsonObject sorts its keys; the service reads them in the order built.
    QByteArray out = "{";
    if (!templateId.isEmpty())
        out += "\"template_id\":" + jsonValueText(templateId) + ',';
    out += "\"name\":" + jsonValueText(name) + ",\"processes\":[";
    for (int i = 0; i < processes.size(); ++i) {
        const QJsonObject p = processes.at(i).toObject();
        if (i > 0)
            out += ',';
        out += '{';
        const QStringList &keys = processKeys();
        for (int k = 0; k < keys.size(); ++k) {
            if (k > 0)
                out += ',';
            out += jsonValueText(keys.at(k)) + ':' + jsonValueText(p.value(keys.at(k)));
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// Tells whether a stored template is what was sent: same trimmed name, same number of processes,
// and equal keys position by position, so the same processes in another order do not match. Keys
// that the service adds for itself are not looked at.
bool holds(const QJsonObject &stored, const QString &name, const QJsonArray &processes)
{
    const QJsonValue kept = stored.value(QStringLiteral("processes"));
    if (JsonValue::string(stored.value(QStringLiteral("name"))).trimmed() != name.trimmed() || !kept.isArray()
        || kept.toArray().size() != processes.size())
        return false;
    for (int i = 0; i < processes.size(); ++i) {
        if (!kept.toArray().at(i).isObject())
            return false;
        const QJsonObject have = kept.toArray().at(i).toObject();
        const QJsonObject sent = processes.at(i).toObject();
        for (const QString &key : processKeys()) {
            // Group lists are compared as arrays, where a missing or null value equals an empty
            // list. The other keys are compared as text, so the JSON type the service chose for a
            // value need not be the one that was sent.
            const bool same = key == QLatin1String("multiprices")
                ? have.value(key).toArray() == sent.value(key).toArray()
                : JsonValue::text(have.value(key)) == JsonValue::text(sent.value(key));
            if (!same)
                return false;
        }
    }
    return true;
}

} // namespace ProcessTemplate

// The widgets must exist before the template is loaded, because loadTemplate writes straight into
// the name field and the table. A template without "_id" leaves the id empty.
ProcessTemplateEditDialog::ProcessTemplateEditDialog(qint32 isEdit, const QJsonObject &tpl, QWidget *parent)
    : QDialog(parent)
    , m_isEdit(isEdit)
    , m_template(tpl)
    , m_templateId(JsonValue::string(tpl.value(QStringLiteral("_id"))))
{
    setupUi();
    loadTemplate();
}

ProcessTemplateEditDialog::~ProcessTemplateEditDialog()
{
    // The request convention drops the callbacks of a window that is gone
    // and frees the main window it held.
    if (m_indicator)
        m_indicator->stopAnimation();
}

// Serves as the first row of a new template and as the base that onAddRow fills in. The name is
// empty on purpose of the row's use: onSave refuses it until the user has named or removed it.
QJsonObject ProcessTemplateEditDialog::defaultProcess()
{
    return QJsonObject { { QStringLiteral("zgyname"), QString() }, { QStringLiteral("gyname"), kSewing },
        { QStringLiteral("price"), QString() }, { QStringLiteral("secondprice"), QString() },
        { QStringLiteral("wage"), QString() }, { QStringLiteral("content"), QString() },
        { QStringLiteral("measure"), ProcessTexts::pieceRate() },
        { QStringLiteral("bundletype"), QStringLiteral("分扎登记") },
        { QStringLiteral("limit"), QStringLiteral("多次登记但不超总数") },
        { QStringLiteral("autonum"), QStringLiteral("自动填入裁床数量") },
        { QStringLiteral("showallbundle"), QStringLiteral("只显示扫码扎") },
        { QStringLiteral("hideprice"), QStringLiteral("不隐藏工价") },
        { QStringLiteral("multiprices"), QJsonArray() } };
}

void ProcessTemplateEditDialog::setupUi()
{
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    const bool edit = m_isEdit != 0;
    setWindowTitle(edit ? QStringLiteral("编辑模板") : QStringLiteral("新增模板"));
    resize(1126, 720);
    setMinimumSize(860, 640);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto *heading = new QLabel(edit ? QStringLiteral("编辑工序模板") : QStringLiteral("新增工序模板"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    layout->addWidget(heading);
    auto *subtitle = new QLabel(edit ? QStringLiteral("修改模板信息后点击保存，双击工序行可编辑详细参数")
                                     : QStringLiteral("创建新的工序模板，可用于快速批量添加工序到订单"),
        this);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: #888; font-size: 12px; padding-bottom: 5px;"));
    layout->addWidget(subtitle);

    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    basic->setStyleSheet(kGroupStyle);
    auto *basicRow = new QHBoxLayout(basic);
    basicRow->setContentsMargins(15, 20, 15, 10);
    basicRow->setSpacing(10);
    auto *nameLabel = new QLabel(QStringLiteral("模板名称："), basic);
    nameLabel->setStyleSheet(QStringLiteral("font-weight: normal; color: #666;"));
    nameLabel->setMinimumWidth(80);
    m_nameEdit = new QLineEdit(basic);
    m_nameEdit->setObjectName(QStringLiteral("templateName"));
    m_nameEdit->setPlaceholderText(QStringLiteral("请输入模板名称"));
    m_nameEdit->setStyleSheet(QStringLiteral("padding: 6px 10px; border: 1px solid #ddd; border-radius: 3px; "
                                             "background-color: #f9f9f9; font-weight: normal;"));
    m_statusLabel = new QLabel(basic);
    m_statusLabel->setObjectName(QStringLiteral("templateStatus"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("color: #2196F3; font-size: 11px; font-weight: normal;"));
    basicRow->addWidget(nameLabel);
    basicRow->addWidget(m_nameEdit, 1);
    basicRow->addWidget(m_statusLabel);
    layout->addWidget(basic);

    auto *ops = new QGroupBox(QStringLiteral("工序操作"), this);
    ops->setStyleSheet(kGroupStyle);
    auto *opsRow = new QHBoxLayout(ops);
    opsRow->setContentsMargins(15, 20, 15, 10);
    opsRow->setSpacing(8);
    auto button = [this](const QString &text, QWidget *owner, const QString &styleName) {
        auto *b = new QPushButton(text, owner);
        styleAs(b, styleName);
        return b;
    };
    const QString smallBlack = QStringLiteral("SmallBlackButton");
    m_addButton = button(QStringLiteral("新增工序"), ops, smallBlack);
    m_removeButton = button(QStringLiteral("删除工序"), ops, smallBlack);
    m_copyButton = button(QStringLiteral("复制工序"), ops, smallBlack);
    m_pasteButton = button(QStringLiteral("粘贴工序"), ops, smallBlack);
    m_viewClipboardButton = button(QStringLiteral("查看剪切板"), ops, smallBlack);
    opsRow->addWidget(m_addButton);
    opsRow->addWidget(m_removeButton);
    opsRow->addSpacing(4);
    auto *line = new QFrame(ops);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    opsRow->addWidget(line);
    opsRow->addSpacing(4);
    opsRow->addWidget(m_copyButton);
    opsRow->addWidget(m_pasteButton);
    opsRow->addWidget(m_viewClipboardButton);
    opsRow->addStretch(1);
    layout->addWidget(ops);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("templateTable"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("工序名称"), QStringLiteral("所属分类"),
        QStringLiteral("计件单价"), QStringLiteral("第二单价"), QStringLiteral("计时时薪"), QStringLiteral("工序备注"),
        QStringLiteral("计量方式"), QStringLiteral("是否分扎"), QStringLiteral("防错限制"), QStringLiteral("自动上数"),
        QStringLiteral("扎号显示"), QStringLiteral("隐藏工价"), QStringLiteral("分码单价") });
    // Cells cannot be typed into. Changes go through onEditProcess on a double click, which keeps
    // the price cells, the group text and the data behind it in step.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, because onRemoveRow deletes the current row only.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setVisible(true);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    layout->addWidget(m_table, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 10, 0, 0);
    bottom->addStretch(1);
    m_cancelButton = button(QStringLiteral("取消"), this, smallBlack);
    m_cancelButton->setMinimumSize(100, 38);
    m_saveButton = button(QStringLiteral("保存模板"), this, QStringLiteral("SmallButton"));
    m_saveButton->setMinimumSize(120, 40);
    bottom->addWidget(m_cancelButton);
    bottom->addSpacing(12);
    bottom->addWidget(m_saveButton);
    layout->addLayout(bottom);

    connect(m_addButton, &QPushButton::clicked, this, &ProcessTemplateEditDialog::onAddRow);
    connect(m_removeButton, &QPushButton::clicked, this, &ProcessTemplateEditDialog::onRemoveRow);
    connect(m_copyButton, &QPushButton::clicked, this, &ProcessTemplateEditDialog::onCopyProcesses);
    connect(m_pasteButton, &QPushButton::clicked, this, &ProcessTemplateEditDialog::onPasteProcesses);
    connect(m_viewClipboardButton, &QPushButton::clicked, this, &ProcessTemplateEditDialog::onViewClipboardProcesses);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &ProcessTemplateEditDialog::onEditProcess);
    connect(m_saveButton, &QPushButton::clicked, this, &ProcessTemplateEditDialog::onSave);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Created last and shared by the requests of this window, which pass it on in their call
    // settings. The destructor stops it.
    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
}

void ProcessTemplateEditDialog::setStatus(const QString &text)
{
    m_statusLabel->setText(MessageBoxStyle::boundedText(text));
}

void ProcessTemplateEditDialog::loadTemplate()
{
    m_nameEdit->setText(JsonValue::string(m_template.value(QStringLiteral("name"))));
    const QJsonArray processes = m_template.value(QStringLiteral("processes")).toArray();
    // Only a new template without processes gets the default row. An existing template that has
    // none opens with an empty table, so that the window does not show a process the service does
    // not have.
    if (!processes.isEmpty() || m_isEdit != 0) {
        for (const QJsonValue &v : processes)
            appendProcessRow(v.toObject());
    } else {
        appendProcessRow(defaultProcess());
    }
}

// Puts an item into each column of the new row. Other methods read the name cell without testing
// for null, so rows must be added through here and not by inserting into the table directly.
void ProcessTemplateEditDialog::appendProcessRow(const QJsonObject &process)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (const auto &c : kTextColumns) {
        QString text = JsonValue::string(process.value(QLatin1String(c.key)));
        // An empty value is replaced at this point, before the item is made, so the defaults of
        // kTextColumns apply to loaded, added and pasted rows alike.
        if (text.isEmpty())
            text = QString::fromUtf8(c.shownWhenEmpty);
        m_table->setItem(row, c.column, new QTableWidgetItem(text));
    }
    auto *multi = new QTableWidgetItem;
    setGroups(multi, process.value(QStringLiteral("multiprices")).toArray());
    m_table->setItem(row, ColMultiPrices, multi);
    for (int c = 0; c < ColumnCount; ++c)
        m_table->item(row, c)->setTextAlignment(Qt::AlignCenter);
}

// The reverse of appendProcessRow: one object per row in table order, with each key of
// processKeys() set. Names are taken as they stand, untrimmed and possibly empty; onSave does the
// checking.
QJsonArray ProcessTemplateEditDialog::collectProcesses() const
{
    QJsonArray out;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QJsonObject p;
        for (const auto &c : kTextColumns) {
            const QTableWidgetItem *item = m_table->item(r, c.column);
            p.insert(QLatin1String(c.key), item ? item->text() : QString());
        }
        const QTableWidgetItem *multi = m_table->item(r, ColMultiPrices);
        p.insert(
            QStringLiteral("multiprices"), groupsFromText(multi ? multi->data(Qt::UserRole).toString() : QString()));
        out.append(p);
    }
    return out;
}

// The caller passes a trimmed name, and the cells are trimmed for the comparison, so " a" in the
// table blocks "a". Case matters. The row given as except is skipped, which lets an edited row
// keep its own name.
bool ProcessTemplateEditDialog::nameTaken(const QString &trimmedName, int except) const
{
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (r != except && m_table->item(r, ColName)->text().trimmed() == trimmedName)
            return true;
    }
    return false;
}

// Asks for the category first, then for the process details, and adds the row only when both
// dialogs were accepted and the name is free. Leaving at any earlier point changes nothing in the
// table.
void ProcessTemplateEditDialog::onAddRow()
{
    QDialog picker(this);
    picker.setObjectName(QStringLiteral("categoryPicker"));
    picker.setWindowTitle(QStringLiteral("选择工序类型"));
    picker.setWindowFlags(picker.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    picker.setMinimumWidth(340);
    auto *layout = new QVBoxLayout(&picker);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("请选择工序所属分类"), &picker);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #333; padding-bottom: 2px;"));
    layout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("新增的工序将归入选定的分类中"), &picker);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #888; font-size: 11px; padding-bottom: 8px;"));
    layout->addWidget(hint);
    QString chosen;
    const struct
    {
        const char *name;
        const char *tip;
    } choices[] = { { "半成品工艺", "裁剪、绣花等前工序" }, { "车缝工坊", "车缝相关工序" },
        { "成品工艺", "后整、包装等工序" } };
    for (const auto &c : choices) {
        auto *b = new QPushButton(QString::fromUtf8(c.name), &picker);
        b->setToolTip(QString::fromUtf8(c.tip));
        b->setMinimumHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { padding: 12px 20px; border: 1px solid #d0d0d0; border-radius: 5px; background-color: "
            "#fafafa; font-size: 13px; font-weight: bold; color: #28b8a1; text-align: center; }QPushButton:hover { "
            "background-color: #e8f0fe; border-color: #28b8a1; color: #1f9a87; }"));
        layout->addWidget(b);
        // The captured locals outlive the clicks, because exec() below runs within this function
        // and the picker is destroyed at its end.
        connect(b, &QPushButton::clicked, &picker, [&picker, &chosen, b] {
            chosen = b->text();
            picker.accept();
        });
    }
    layout->addSpacing(6);
    auto *cancel = new QPushButton(QStringLiteral("取消"), &picker);
    styleAs(cancel, QStringLiteral("SmallBlackButton"));
    cancel->setMinimumHeight(36);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, &picker, &QDialog::reject);
    // The category must be set as well as the dialog accepted, so no row can be added with an
    // empty one.
    if (picker.exec() != QDialog::Accepted || chosen.isEmpty())
        return;

    gyDialog dialog(this, QStringLiteral("新增工序"), false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.getZgyName();
    if (nameTaken(name.trimmed())) {
        showToast(this, QStringLiteral("工序名称已存在"), 500);
        return;
    }
    // The dialog gives a single price for whichever measure was picked. ProcessEntry takes it
    // together with the measure, and the row then uses the entry's price, wage, second price and
    // groups instead of the dialog's raw values.
    ProcessEntry e;
    e.setPay(dialog.getMeasureType(), dialog.getPrice(), dialog.getSecondPrice(), dialog.getMultiPrices());
    QJsonObject p = defaultProcess();
    p.insert(QStringLiteral("zgyname"), name);
    p.insert(QStringLiteral("gyname"), chosen);
    p.insert(QStringLiteral("content"), dialog.getContent());
    p.insert(QStringLiteral("measure"), e.measure);
    p.insert(QStringLiteral("price"), e.price);
    p.insert(QStringLiteral("wage"), e.wage);
    p.insert(QStringLiteral("secondprice"), e.secondprice);
    p.insert(QStringLiteral("bundletype"), dialog.getIsBundle());
    p.insert(QStringLiteral("limit"), dialog.getLimitType());
    p.insert(QStringLiteral("autonum"), dialog.getAutoNum());
    p.insert(QStringLiteral("showallbundle"), dialog.getShowAllBundle());
    p.insert(QStringLiteral("hideprice"), dialog.getIsHidePrice());
    p.insert(QStringLiteral("multiprices"), e.multiprices);
    appendProcessRow(p);
    setStatus(QStringLiteral("已添加工序"));
}

// Removes the row from the table only. The stored template stays as it is until the next save.
void ProcessTemplateEditDialog::onRemoveRow()
{
    const int row = m_table->currentRow();
    if (row < 0) {
        showToast(this, QStringLiteral("请先选择要删除的工序"), 500);
        return;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("确认删除工序"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("确定要删除工序「%1」吗？")
                    .arg(MessageBoxStyle::boundedText(m_table->item(row, ColName)->text())));
    box.setInformativeText(QStringLiteral("删除后需重新保存模板才会生效。"));
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确认删除"), QMessageBox::AcceptRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    MessageBoxStyle::execBox(&box);
    // The box runs its own event loop, so the row is checked again before it is removed. Closing
    // the box or pressing Escape counts as 取消.
    if (box.clickedButton() != ok || row >= m_table->rowCount())
        return;
    m_table->removeRow(row);
    setStatus(QStringLiteral("已删除工序"));
}

void ProcessTemplateEditDialog::onEditProcess(int row, int)
{
    if (row < 0 || row >= m_table->rowCount() || !m_table->item(row, ColName))
        return;
    auto text = [&](int c) {
        const QTableWidgetItem *item = m_table->item(row, c);
        return item ? item->text() : QString();
    };
    const QString name = text(ColName);
    // The dialog is not given the category, so it is remembered here and written back with the
    // other cells at the end. A row without a category item falls back to 车缝工坊.
    const QString category = m_table->item(row, ColCategory) ? text(ColCategory) : kSewing;
    const QString measure = text(ColMeasure);
    const QTableWidgetItem *multi = m_table->item(row, ColMultiPrices);

    // A row without a name (the default row of a new template) can only be
    // saved once it has one, so its name is asked for here; a named row keeps
    // its name.
    const bool nameless = name.trimmed().isEmpty();
    gyDialog dialog(this, QStringLiteral("编辑工序"), !nameless);
    dialog.setZgyName(name);
    dialog.setContent(text(ColContent));
    dialog.setMeasureType(measure);
    // The dialog has one price field for two columns, so the measure decides which cell fills it:
    // a piece-rate row with price "2.5" and wage "" shows 2.5, a time-rate row shows its wage. For
    // another measure the price is not set.
    if (measure == ProcessTexts::pieceRate())
        dialog.setPrice(text(ColPrice));
    else if (measure == ProcessTexts::timeRate())
        dialog.setPrice(text(ColWage));
    dialog.setSecondPrice(text(ColSecondPrice));
    dialog.setIsBundle(text(ColBundleType));
    dialog.setLimitType(text(ColLimit));
    dialog.setAutoNum(text(ColAutoNum));
    dialog.setShowAllBundle(text(ColShowAll));
    dialog.setIsHidePrice(text(ColHidePrice));
    dialog.setMultiPricesJson(groupsFromText(multi ? multi->data(Qt::UserRole).toString() : QString()));
    // The row number is checked again after the dialog, since events handled while it was open
    // could have changed the table.
    if (dialog.exec() != QDialog::Accepted || row >= m_table->rowCount())
        return;
    // Only a row that had no name can receive one. The row itself is left out of the comparison,
    // and a name taken elsewhere ends the edit before any cell is written, so the row stays as it
    // was.
    if (nameless) {
        const QString newName = dialog.getZgyName();
        if (nameTaken(newName.trimmed(), row)) {
            showToast(this, QStringLiteral("工序名称已存在"), 500);
            return;
        }
        m_table->item(row, ColName)->setText(newName);
    }

    ProcessEntry e;
    e.setPay(dialog.getMeasureType(), dialog.getPrice(), dialog.getSecondPrice(), dialog.getMultiPrices());
    // Price and wage are both written, whatever the measure is now. If only the matching one were,
    // a row switched from piece rate to time rate would keep its old price next to the new wage.
    m_table->item(row, ColPrice)->setText(e.price);
    m_table->item(row, ColWage)->setText(e.wage);
    m_table->item(row, ColSecondPrice)->setText(e.secondprice);
    m_table->item(row, ColContent)->setText(dialog.getContent());
    m_table->item(row, ColMeasure)->setText(e.measure);
    m_table->item(row, ColBundleType)->setText(dialog.getIsBundle());
    m_table->item(row, ColLimit)->setText(dialog.getLimitType());
    m_table->item(row, ColAutoNum)->setText(dialog.getAutoNum());
    m_table->item(row, ColShowAll)->setText(dialog.getShowAllBundle());
    m_table->item(row, ColHidePrice)->setText(dialog.getIsHidePrice());
    setGroups(m_table->item(row, ColMultiPrices), e.multiprices);
    m_table->item(row, ColCategory)->setText(category);
    setStatus(QStringLiteral("已修改工序"));
}

void ProcessTemplateEditDialog::onCopyProcesses()
{
    // Copies the whole table in row order, not just the selected row, and includes changes that
    // are not saved yet.
    const QJsonArray processes = collectProcesses();
    if (processes.isEmpty()) {
        showToast(this, QStringLiteral("当前没有可复制的工序"), 500);
        return;
    }
    ProcessClipboard::setClipboardText(ProcessClipboard::encode(processes));
    setStatus(QStringLiteral("已复制%1个工序").arg(processes.size()));
}

void ProcessTemplateEditDialog::onPasteProcesses()
{
    QStringList tableNames;
    for (int r = 0; r < m_table->rowCount(); ++r)
        tableNames << m_table->item(r, ColName)->text();
    // The plan is complete before the table is touched. No names besides the table's own are
    // reserved, as a template has no second list of processes to clash with.
    const ProcessClipboard::PastePlan plan = ProcessClipboard::planPaste(
        this, tableNames, QStringList(), [](const QJsonObject &source, MergeNames &names) {
            // A template keeps the category's display name: the source's
            // "gyname", else 车缝工坊; "category" and "categoryname" are not read.
            QJsonObject p = normalizeProcess(source, names, false, QString());
            // Normalizing yields a row with a category code, while this table and the request know
            // only the display name in "gyname".
            p.remove(QStringLiteral("category"));
            const QString gyname = JsonValue::string(source.value(QStringLiteral("gyname")));
            p.insert(QStringLiteral("gyname"),
                gyname.isEmpty() ? ProcessCategory::displayName(QStringLiteral("cpgf")) : gyname);
            return p;
        });
    if (plan.stop != ProcessClipboard::PastePlan::Stop::None) {
        if (!plan.stopText().isEmpty())
            showToast(this, plan.stopText(), 500);
        return;
    }
    const bool replace = plan.replace;
    const QJsonArray &pasted = plan.processes;
    // Rows are cleared only here, after the stop check, so a cancelled or unreadable paste leaves
    // the table as it was.
    if (replace)
        m_table->setRowCount(0);
    for (const QJsonValue &v : pasted)
        appendProcessRow(v.toObject());
    // After a replace the table's row count equals the pasted count. After an append the message
    // gives only the rows that were added: 2 pasted onto 5 says 2, not 7.
    if (replace)
        setStatus(QStringLiteral("已粘贴并覆盖为%1个工序").arg(m_table->rowCount()));
    else
        setStatus(QStringLiteral("已追加%1个工序").arg(pasted.size()));
    if (plan.renamed > 0)
        MessageBoxStyle::information(this, QStringLiteral("工序名称已调整"),
            QStringLiteral("为避免重名，已自动调整 %1 个工序名称").arg(plan.renamed));
}

void ProcessTemplateEditDialog::onViewClipboardProcesses()
{
    QJsonArray source;
    const ProcessClipboard::ReadState state = ProcessClipboard::decode(ProcessClipboard::clipboardText(), &source);
    if (state == ProcessClipboard::ReadState::Invalid) {
        showToast(this, QStringLiteral("剪切板内容不是工序数据"), 500);
        return;
    }
    // This covers blank text as well as valid JSON without processes, because decode leaves the
    // array empty in both cases.
    if (source.isEmpty()) {
        showToast(this, QStringLiteral("剪切板为空"), 500);
        return;
    }
    ClipboardProcessViewDialog view(ProcessClipboard::viewText(source, true), this);
    view.exec();
    // The clipboard is emptied only after the dialog has closed, and only if 清空 was clicked there.
    // 确定 and the close button leave it alone.
    if (view.isCleared()) {
        ProcessClipboard::clearClipboard();
        setStatus(QStringLiteral("剪切板已清空"));
    }
}

// Checks the draft first and stops at the first problem: no template name, a repeated process
// name, no rows, then an unnamed row. Only a draft that passes goes on, either straight to
// sendSave or through checkUnsureSave when an earlier save is still unsettled.
void ProcessTemplateEditDialog::onSave()
{
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        showToast(this, QStringLiteral("请输入模板名称"), 500);
        return;
    }
    QSet<QString> seen;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QString n = m_table->item(r, ColName)->text().trimmed();
        // Blank names are passed over here; two of them would otherwise be reported as duplicates.
        // The loop further down reports them with a message of their own.
        if (n.isEmpty())
            continue;
        if (seen.contains(n)) {
            showToast(this, QStringLiteral("存在重复的工序名称"), 500);
            return;
        }
        seen.insert(n);
    }
    const QJsonArray processes = collectProcesses();
    if (processes.isEmpty()) {
        showToast(this, QStringLiteral("请至少添加一个工序"), 500);
        return;
    }
    // A process without a name can never be registered against; the row is
    // shown so the user can name or remove it.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (m_table->item(r, ColName)->text().trimmed().isEmpty()) {
            m_table->selectRow(r);
            showToast(this, QStringLiteral("工序名称不能为空"), 500);
            return;
        }
    }

    // The update flag and the id are left blank because sendSave fills them in when it sends.
    // Checking an earlier save can turn a new template into an existing one in between. The name
    // is already trimmed, as the later comparison with the service's list expects.
    const Draft draft { false, QString(), name, processes };
    // A save whose outcome is unknown may have stored the template: the
    // service is asked first, so this save never makes a second one.
    if (m_unsure)
        checkUnsureSave(draft);
    else
        sendSave(draft);
}

// Sends one draft as an add or an update. For a new template it may run twice: the first pass
// finds no reading of the list for this request id and hands over to readTemplatesBeforeSave,
// which calls back here once it has one.
void ProcessTemplateEditDialog::sendSave(const Draft &draft)
{
    setStatus(QStringLiteral("正在保存..."));
    const bool update = m_isEdit != 0;
    // Taken from the members at this moment, not from the draft. This copy is what onUnknown
    // keeps, so a later check knows whether to look up one known id or search the list.
    const Draft sent { update, update ? m_templateId : QString(), draft.name, draft.processes };
    Service::Call call;
    call.path = update ? QStringLiteral("/admin/updateprocesstemplate") : QStringLiteral("/admin/addprocesstemplate");
    call.rawBody = ProcessTemplate::requestBody(sent.templateId, sent.name, sent.processes);
    // The id is asked for by path and body, so it belongs to the exact content being sent. The
    // check below relies on the same content giving the same id on the second pass; otherwise the
    // list would be read over and over.
    const QString requestId = m_resend.idFor(QJsonObject {
        { QStringLiteral("path"), call.path }, { QStringLiteral("body"), QString::fromUtf8(call.rawBody) } });
    // A new template has no id to ask for after a lost answer: what the
    // service held before it went out tells the check which one is new.
    if (!update && m_heldBeforeId != requestId) {
        readTemplatesBeforeSave(draft, requestId);
        return;
    }
    call.headers.append({ QStringLiteral("X-Request-Id"), requestId });
    call.window = this;
    call.indicator = m_indicator;
    call.control = m_saveButton;
    call.logName = QStringLiteral("ProcessTemplateEditDialog::onSave");
    // A reply that is not the service's readable answer is an unknown
    // outcome (onUnknown below), never one of these.
    call.onData = [this](const QJsonObject &reply) {
        // The outcome is known, so the id has served its purpose and is dropped. The next save
        // then counts as a request of its own.
        m_resend.forget();
        m_stored = true;
        const QString message = reply.value(QStringLiteral("message")).toString();
        // The dialog closes at once: the note goes over its opener.
        if (!message.isEmpty())
            showToast(parentWidget() ? parentWidget() : this, message, 500);
        accept();
    };
    // A refusal is a clear answer too, so nothing is kept for checking. The window stays open with
    // the user's input, and the next click sends directly.
    call.onRefused = [this](const QJsonObject &reply) {
        m_resend.forget();
        setStatus(QStringLiteral("保存失败"));
        showToast(this, Service::refusalText(reply), 500);
    };
    // The request id is kept and m_unsure stays unset, so the next click goes to sendSave without
    // a check beforehand.
    call.onFailed = [this](const QString &) { setStatus(QStringLiteral("网络错误")); };
    // The service is asked first; what it holds is then said once, never
    // after the shared box of an unknown outcome, which would contradict a
    // template found stored.
    call.unknownSaidByCaller = true;
    call.onUnknown = [this, sent] {
        // The sent copy must be stored before the check starts, since checkUnsureSave reads it.
        // The empty argument says that no click is waiting: this check follows the loss itself.
        m_unsure = sent;
        checkUnsureSave(std::nullopt);
    };
    Service::send(call);
}

// Records the ids the service holds before a new template goes out, then continues the save. With
// A and B held before and C found after a lost answer, only C can be the lost save's. The draft is
// captured by value, so what the user types during the read does not get into it.
void ProcessTemplateEditDialog::readTemplatesBeforeSave(const Draft &draft, const QString &requestId)
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getprocesstemplatelist");
    call.body = QJsonObject();
    call.window = this;
    call.indicator = m_indicator;
    call.control = m_saveButton;
    call.series = &m_checks;
    // Nothing was sent yet: a read that runs late must not send the save
    // over what was typed meanwhile.
    call.timeoutEnds = true;
    call.logName = QStringLiteral("ProcessTemplateEditDialog::readTemplatesBeforeSave");
    call.onBody = [this, draft, requestId](const QByteArray &body) {
        QJsonObject reply;
        const bool parsed
            = Service::parseReply(body, &reply, QStringLiteral("ProcessTemplateEditDialog::readTemplatesBeforeSave"));
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // Anything but a readable list ends the save here, with nothing sent. Going on without the
        // list would leave a later check unable to tell old templates from the new one.
        if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1 || !data.isArray()) {
            const bool refused = parsed && reply.value(QStringLiteral("status")).toInt() != 1;
            setStatus(QStringLiteral("保存失败"));
            showToast(this, refused ? Service::refusalText(reply) : Service::badReplyText(), 500);
            return;
        }
        // The old set is replaced only once a good list has arrived. The request id is then noted
        // before sendSave is called again, because that is what lets the second pass go through.
        m_heldBefore.clear();
        for (const QJsonValue &v : data.toArray())
            m_heldBefore.insert(JsonValue::string(v.toObject().value(QStringLiteral("_id"))));
        m_heldBeforeId = requestId;
        sendSave(draft);
    };
    // After a failure or a time-out no save was sent, so there is nothing to check later and
    // m_unsure is not set.
    call.onFailed = [this](const QString &) { setStatus(QStringLiteral("网络错误")); };
    call.onTimeout = [this] { setStatus(QStringLiteral("网络超时")); };
    Service::send(call);
}

// Finds out whether the save in m_unsure reached the service; m_unsure must be set. The argument
// is the draft of a click that waits for the answer, or empty right after the loss. It is carried
// through the whole chain of reads to learnedUnsureSave.
void ProcessTemplateEditDialog::checkUnsureSave(const std::optional<Draft> &then)
{
    setStatus(QStringLiteral("正在核对服务器上的模板..."));
    if (m_unsure->update) {
        // An update has a known id, so reading that one template settles it: either it holds what
        // was sent or it does not.
        checkCandidates({ m_unsure->templateId }, {}, then);
        return;
    }
    // A new template has no id yet, and a template names no creator: every
    // template of its name that the service did not hold before the save is
    // a candidate, the list holding its processes or not. One of the name
    // that was there before (made earlier, or by another user) is never this
    // save's; one made since by anyone may be, so the save is learned only
    // when exactly one of them holds it.
    Service::Call call;
    call.path = QStringLiteral("/admin/getprocesstemplatelist");
    call.body = QJsonObject();
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_checks;
    // A check that runs late must not close the editor on what was typed
    // meanwhile: its time-out ends it.
    call.timeoutEnds = true;
    call.logName = QStringLiteral("ProcessTemplateEditDialog::checkUnsureSave");
    call.onBody = [this, then](const QByteArray &body) {
        // The unsettled save may be gone by the time the reply arrives, and the code below reads
        // it without a further test.
        if (!m_unsure)
            return;
        QJsonObject reply;
        const bool parsed
            = Service::parseReply(body, &reply, QStringLiteral("ProcessTemplateEditDialog::checkUnsureSave"));
        const QJsonValue data = reply.value(QStringLiteral("data"));
        if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1 || !data.isArray()) {
            const bool refused = parsed && reply.value(QStringLiteral("status")).toInt() != 1;
            showToast(this, refused ? Service::refusalText(reply) : Service::badReplyText(), 500);
            // m_unsure is kept, so the save stays unsettled. A check that follows the loss shows a
            // box; one started by a click shows only the status line and the message above.
            uncheckedUnsureSave(!then);
            return;
        }
        // ids collects templates whose processes must still be read one by one, holding those that
        // already match. A template that lists other processes goes into neither. For example, B
        // with matching processes and C with an empty list give holding {B} and ids {C}.
        QStringList ids;
        QStringList holding;
        for (const QJsonValue &v : data.toArray()) {
            const QJsonObject tpl = v.toObject();
            const QString id = JsonValue::string(tpl.value(QStringLiteral("_id")));
            if (JsonValue::string(tpl.value(QStringLiteral("name"))).trimmed() != m_unsure->name || id.isEmpty()
                || m_heldBefore.contains(id))
                continue;
            // No template is saved without processes: an empty list of them
            // is one the list left out, as the template list reads it too.
            if (ProcessTemplate::holds(tpl, m_unsure->name, m_unsure->processes))
                holding << id;
            else if (tpl.value(QStringLiteral("processes")).toArray().isEmpty())
                ids << id;
        }
        // Two matches already make the answer undecidable, so further reads are dropped. With one
        // match the rest are still read, because a second could turn up among them.
        checkCandidates(holding.size() > 1 ? QStringList() : ids, holding, then);
    };
    call.onFailed = [this, afterLoss = !then](const QString &) { uncheckedUnsureSave(afterLoss); };
    call.onTimeout = [this, afterLoss = !then] { uncheckedUnsureSave(afterLoss); };
    Service::send(call);
}

// Reads the remaining candidates one after the other, calling itself from each reply with a
// shorter list. From ids {a, b}, if a matches and b does not, the steps are {b} with {a}, then {}
// with {a}, and a is learned as the stored template.
void ProcessTemplateEditDialog::checkCandidates(
    QStringList ids, const QStringList &holding, const std::optional<Draft> &then)
{
    if (holding.size() > 1) {
        // Two templates made since hold what was sent: which one is this
        // save's (if either) cannot be told.
        undecidableUnsureSave(holding.size());
        return;
    }
    if (ids.isEmpty()) {
        // value(0) gives an empty string when nothing matched, which learnedUnsureSave reads as
        // not stored.
        learnedUnsureSave(holding.value(0), then);
        return;
    }
    // Taken off before the callback captures the list, so each reply goes on with one candidate
    // fewer and the chain comes to an end.
    const QString id = ids.takeFirst();
    Service::Call call;
    call.path = QStringLiteral("/admin/getprocesstemplatedetail");
    call.body = QJsonObject { { QStringLiteral("template_id"), id } };
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_checks;
    call.timeoutEnds = true;
    call.logName = QStringLiteral("ProcessTemplateEditDialog::checkCandidates");
    call.onBody = [this, id, ids, holding, then](const QByteArray &body) {
        if (!m_unsure)
            return;
        QJsonObject reply;
        const bool parsed
            = Service::parseReply(body, &reply, QStringLiteral("ProcessTemplateEditDialog::checkCandidates"));
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // A refusal is no reading of the template (a refusal of the rights,
        // of a busy service, or a template deleted since, which may have
        // been this save's): the next "保存模板" asks again.
        if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1 || !data.isObject()
            || !data.toObject().value(QStringLiteral("processes")).isArray()) {
            const bool refused = parsed && reply.value(QStringLiteral("status")).toInt() != 1;
            showToast(this, refused ? Service::refusalText(reply) : Service::badReplyText(), 500);
            // One candidate that cannot be read ends the whole check, even if another already
            // matched: the unread one might match as well. The next click starts again from the
            // list.
            uncheckedUnsureSave(!then);
            return;
        }
        QStringList found = holding;
        if (ProcessTemplate::holds(data.toObject(), m_unsure->name, m_unsure->processes))
            found << id;
        checkCandidates(ids, found, then);
    };
    call.onFailed = [this, afterLoss = !then](const QString &) { uncheckedUnsureSave(afterLoss); };
    call.onTimeout = [this, afterLoss = !then] { uncheckedUnsureSave(afterLoss); };
    Service::send(call);
}

// Ends the uncertainty: storedId is the template the lost save made or changed, or empty if none
// was found. What follows depends on that and on whether a click is waiting with a newer draft.
void ProcessTemplateEditDialog::learnedUnsureSave(const QString &storedId, const std::optional<Draft> &then)
{
    // Copied before the reset, because the comparison below still needs what was sent. The reset
    // comes before any new send, so that a second loss starts with a clean state.
    const Draft sent = *m_unsure;
    m_unsure.reset();
    if (storedId.isEmpty()) {
        // Not stored: what was typed is saved again only on a click. The
        // request id stays in case the lost save still arrives.
        if (then) {
            // The user has clicked 保存模板 again, so the current draft goes out without another
            // question.
            sendSave(*then);
            return;
        }
        setStatus(QStringLiteral("模板没有保存到服务器，请重新保存"));
        MessageBoxStyle::information(this, QStringLiteral("模板未保存"),
            QStringLiteral(
                "保存时未收到服务器的确认，核对后确认模板没有保存到服务器。\n编辑的内容已保留，可以再次保存。"));
        return;
    }
    // From here on a save changes the stored template.
    m_stored = true;
    // These two turn the window into an editor of the stored template. A draft sent below then
    // goes out as an update of that id and does not add a second template.
    m_isEdit = 1;
    m_templateId = storedId;
    // With no click waiting, or a draft equal to what was stored, there is nothing left to send
    // and the window closes. If the user changed a price after the loss, the drafts differ and the
    // newer one is sent as an update.
    if (!then || (then->name == sent.name && then->processes == sent.processes)) {
        m_resend.forget();
        // Shown over the parent, since this window closes right after; over the window itself only
        // when it has no parent.
        showToast(parentWidget() ? parentWidget() : this, QStringLiteral("模板已保存"), 500);
        accept();
        return;
    }
    sendSave(*then);
}

void ProcessTemplateEditDialog::uncheckedUnsureSave(bool afterLoss)
{
    // The next "保存模板" asks the service again before it sends.
    setStatus(QStringLiteral("未能确认模板是否已保存"));
    // The box appears only when the check followed the loss directly, where the user has not been
    // told of the lost answer yet. After a click the status line is enough.
    if (afterLoss)
        Service::showUnknownOutcome(
            this, QStringLiteral("未能确认模板是否已保存；再次点击“保存模板”时会先向服务器核对。"));
}

// Reached for new templates only, as an update has a single candidate. holding is the number of
// matching templates, 2 or more, and goes into the message.
void ProcessTemplateEditDialog::undecidableUnsureSave(int holding)
{
    // Every later check would find the same templates. The user may look at
    // the list, or save what the editor holds as a template of its own: it
    // goes under a new request id, after a new read of what the service
    // holds, so the templates found now are never taken for a later save's.
    // One of them may be this save's, so that save may repeat it; the box
    // says so before the user chooses.
    const QString name = m_unsure->name;
    // The name was copied beforehand because the reset destroys the draft it comes from. With
    // m_unsure empty, the next click on 保存模板 skips the check and goes to sendSave, still as a new
    // template since m_isEdit is not changed here.
    m_unsure.reset();
    m_resend.forget();
    m_saveUndecidable = true;
    // The status line stays after the box is closed, so the user can still see that another save
    // makes a separate template.
    setStatus(QStringLiteral("无法确认模板是否已保存，再次保存将另存为新模板"));
    MessageBoxStyle::information(this, Service::unknownOutcomeTitle(),
        Service::unknownOutcomeFirstLine() + QLatin1Char('\n')
            + QStringLiteral("服务器上有%1个名为“%2”、工序与本次保存相同的模板是在本次保存之后建立的（可能有其他用户"
                             "保存了相同的模板），无法确定本次保存是否已成功。\n"
                             "可以关闭本窗口，在模板列表中查看这些模板；也可以再次点击“保存模板”，把当前内容另存为"
                             "一个新模板（如果本次保存已成功，将多出一个相同的模板）。")
                  .arg(holding)
                  .arg(name));
}
