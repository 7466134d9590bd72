/*
 * Lets the user pick a stored process template for an order, and create, edit or delete templates
 * on the way. A load replaces m_templates, applyFilter narrows it by the search text and fillTable
 * shows the result, keeping each row's template in its first item. The actions read the template
 * back from the current row; apply and edit then pass it through withProcesses, which fetches the
 * detail when the row has no processes. A choice leaves through templateChosen, emitted just
 * before the dialog accepts. Saves and deletions do not change the table themselves but load the
 * list again.
 */
#include "processtemplatelistdialog.h"

#include "processtemplateeditdialog.h"
#include "records/processentry.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"

#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("选择工序模板");

// Gives the widget the object name its style sheet rule selects by. Qt does not match the rules
// again when a name changes, so the widget is unpolished and polished to pick up the new look.
// Several buttons share one name here, so the name does not identify a button.
void styleAs(QWidget *w, const QString &styleName)
{
    w->setObjectName(styleName);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// A missing key or a value that is not an array reads as an empty array, so it counts as having no
// processes.
bool hasProcesses(const QJsonObject &tpl)
{
    return !tpl.value(QStringLiteral("processes")).toArray().isEmpty();
}

} // namespace

// setupUi must come first: loadTemplates writes to the status label at once and hands the
// indicator to the request, and its reply reads the search field and fills the table.
ProcessTemplateListDialog::ProcessTemplateListDialog(const QJsonArray &currentProcesses, QWidget *parent)
    : QDialog(parent)
    , m_currentProcesses(currentProcesses)
{
    setupUi();
    loadTemplates();
}

ProcessTemplateListDialog::~ProcessTemplateListDialog()
{
    // The request convention drops the callbacks of a window that is gone
    // and frees the main window it held.
    if (m_indicator)
        m_indicator->stopAnimation();
}

void ProcessTemplateListDialog::setupUi()
{
    setWindowTitle(kTitle);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint)
        | Qt::WindowMaximizeButtonHint);
    resize(980, 680);
    setMinimumSize(860, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    auto *heading = new QLabel(kTitle, this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    layout->addWidget(heading);
    auto *hint = new QLabel(QStringLiteral("选择一个模板应用到当前订单，双击可快速选择"), this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #888; font-size: 12px; padding-bottom: 5px;"));
    layout->addWidget(hint);

    auto *group = new QGroupBox(QStringLiteral("搜索与操作"), this);
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: 10px; "
        "padding-top: 10px; }QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 "
        "8px; }"));
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(15, 20, 15, 10);
    row->setSpacing(8);
    m_searchEdit = new QLineEdit(group);
    m_searchEdit->setObjectName(QStringLiteral("templateSearch"));
    m_searchEdit->setPlaceholderText(QStringLiteral("输入关键字搜索模板..."));
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->setStyleSheet(QStringLiteral("padding: 6px 10px; border: 1px solid #ddd; border-radius: 3px; "
                                               "background-color: #f9f9f9; font-weight: normal;"));
    row->addWidget(m_searchEdit, 1);
    auto *line = new QFrame(group);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    m_addButton = new QPushButton(QStringLiteral("新增模板"), group);
    m_refreshButton = new QPushButton(QStringLiteral("刷新列表"), group);
    styleAs(m_addButton, QStringLiteral("SmallBlackButton"));
    styleAs(m_refreshButton, QStringLiteral("SmallBlackButton"));
    row->addWidget(m_addButton);
    row->addWidget(m_refreshButton);
    m_statusLabel = new QLabel(group);
    m_statusLabel->setObjectName(QStringLiteral("templateListStatus"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("color: #2196F3; font-size: 11px; font-weight: normal;"));
    row->addWidget(m_statusLabel);
    layout->addWidget(group);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("templateList"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("模板名称"), QStringLiteral("工序数量"),
        QStringLiteral("更新时间"), QStringLiteral("创建时间") });
    // Cells are read-only, which leaves the double click free to apply the row's template.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this policy the table never emits customContextMenuRequested, and the menu connected
    // below would not open.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_table, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 10, 0, 0);
    bottom->setSpacing(8);
    bottom->addStretch(1);
    m_editButton = new QPushButton(QStringLiteral("编辑选中模板"), this);
    m_deleteButton = new QPushButton(QStringLiteral("删除选中模板"), this);
    m_applyButton = new QPushButton(QStringLiteral("应用选中模板"), this);
    styleAs(m_editButton, QStringLiteral("BlackButton"));
    styleAs(m_deleteButton, QStringLiteral("BlackButton"));
    styleAs(m_applyButton, QStringLiteral("SmallButton"));
    for (QPushButton *b : { m_editButton, m_deleteButton, m_applyButton }) {
        b->setMinimumSize(120, 40);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    connect(m_searchEdit, &QLineEdit::textChanged, this, &ProcessTemplateListDialog::applyFilter);
    connect(m_addButton, &QPushButton::clicked, this, &ProcessTemplateListDialog::onAddTemplate);
    connect(m_refreshButton, &QPushButton::clicked, this, &ProcessTemplateListDialog::loadTemplates);
    connect(m_editButton, &QPushButton::clicked, this, &ProcessTemplateListDialog::onEditTemplate);
    connect(m_deleteButton, &QPushButton::clicked, this, &ProcessTemplateListDialog::onDeleteTemplate);
    connect(m_applyButton, &QPushButton::clicked, this, &ProcessTemplateListDialog::onApplyTemplate);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &ProcessTemplateListDialog::onRowDoubleClicked);
    connect(m_table, &QTableWidget::customContextMenuRequested, this,
        &ProcessTemplateListDialog::onTableContextMenuRequested);

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    m_indicator->resize(64, 32);
}

// Turns a time from the service, a number or a text, into local time to the minute. A missing or
// unreadable value gives an empty text, so the cell stays blank. For example,
// "2024-05-01T08:30:00Z" shows as 2024-05-01 16:30 on a machine eight hours ahead of UTC.
QString ProcessTemplateListDialog::formatTime(const QJsonValue &value)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm");
    if (value.isDouble()) {
        qint64 secs = static_cast<qint64>(value.toDouble());
        // Numbers may be seconds or milliseconds and are told apart by size: 1700000000 is kept as
        // seconds, while 1700000000000 is above the limit and is divided down to the same moment.
        // As seconds, the limit itself would lie tens of thousands of years ahead.
        if (secs > 1000000000000LL)
            secs /= 1000;
        return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(format);
    }
    const QString text = value.toString();
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return t.isValid() ? t.toLocalTime().toString(format) : QString();
}

// Sends the request and returns; m_templates is replaced only when a good reply arrives. Until
// then the old rows can still be used.
void ProcessTemplateListDialog::loadTemplates()
{
    m_statusLabel->setText(QStringLiteral("正在加载模板..."));
    Service::Call call;
    call.path = QStringLiteral("/admin/getprocesstemplatelist");
    call.body = QJsonObject();
    call.window = this;
    call.indicator = m_indicator;
    call.series = &m_loads;
    call.logName = QStringLiteral("ProcessTemplateListDialog::loadTemplates");
    call.onBody = [this](const QByteArray &body) {
        QJsonObject reply;
        const bool parsed
            = Service::parseReply(body, &reply, QStringLiteral("ProcessTemplateListDialog::loadTemplates"));
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // Status 1 means success, and a missing status reads as 0, which is not. An empty array is
        // a good reply and empties the table.
        if (!parsed || reply.value(QStringLiteral("status")).toInt() != 1 || !data.isArray()) {
            // A refusal, or a reply that cannot be read: the list stays as it was.
            m_statusLabel->setText(QStringLiteral("加载失败"));
            // The service's own words are shown only when the reply could be read and its status
            // is not 1. Status 1 with data that is not an array counts as a bad reply.
            const bool refused = parsed && reply.value(QStringLiteral("status")).toInt() != 1;
            showToast(this, refused ? Service::refusalText(reply) : Service::badReplyText(), 500);
            return;
        }
        m_templates = data.toArray();
        // Filtering with the current search text keeps the user's search across a refresh, and
        // also replaces the loading message with the count.
        applyFilter(m_searchEdit->text());
    };
    call.onFailed = [this](const QString &) { m_statusLabel->setText(QStringLiteral("网络错误")); };
    call.onTimeout = [this] { m_statusLabel->setText(QStringLiteral("网络超时")); };
    Service::send(call);
}

// Shows the templates whose name contains the trimmed keyword, ignoring case; an empty keyword
// shows them all. It starts from m_templates, not from the rows on show, so shortening the keyword
// brings rows back. With "Cut A", "cut b" and "Weld", the keyword " CUT " leaves two rows and the
// status counts 2, not 3.
void ProcessTemplateListDialog::applyFilter(const QString &keyword)
{
    const QString key = keyword.trimmed();
    QJsonArray shown;
    for (const QJsonValue &v : m_templates) {
        if (key.isEmpty()
            || JsonValue::string(v.toObject().value(QStringLiteral("name"))).contains(key, Qt::CaseInsensitive))
            shown.append(v);
    }
    fillTable(shown);
    m_statusLabel->setText(QStringLiteral("共%1个模板").arg(shown.size()));
}

// Rebuilds the table, one row per template in the given order. The earlier selection is lost, so
// after a search or a refresh the user picks a row again.
void ProcessTemplateListDialog::fillTable(const QJsonArray &templates)
{
    m_table->setUpdatesEnabled(false);
    // Going through zero rows deletes the old items and clears the current cell, so no row keeps a
    // template from the previous list.
    m_table->setRowCount(0);
    m_table->setRowCount(templates.size());
    for (int r = 0; r < templates.size(); ++r) {
        const QJsonObject tpl = templates.at(r).toObject();
        auto *name = new QTableWidgetItem(JsonValue::string(tpl.value(QStringLiteral("name"))));
        // The row carries its whole template because a row number is no index into m_templates
        // once a filter is on: row 0 may be the third template there.
        name->setData(Qt::UserRole, tpl);
        name->setToolTip(name->text());
        // The number of processes comes from the entry's own count field, since a list entry may
        // arrive without its processes.
        const QString texts[] = { QString::number(JsonValue::whole(tpl.value(QStringLiteral("count")))),
            formatTime(tpl.value(QStringLiteral("updatedAt"))), formatTime(tpl.value(QStringLiteral("createdAt"))) };
        m_table->setItem(r, 0, name);
        for (int c = 1; c < 4; ++c)
            m_table->setItem(r, c, new QTableWidgetItem(texts[c - 1]));
        for (int c = 0; c < 4; ++c)
            m_table->item(r, c)->setTextAlignment(Qt::AlignCenter);
    }
    m_table->setUpdatesEnabled(true);
}

// Goes by the current row. With no current row the result is an empty object, which the callers
// test for before they act.
QJsonObject ProcessTemplateListDialog::selectedTemplate() const
{
    const int row = m_table->currentRow();
    const QTableWidgetItem *item = row < 0 ? nullptr : m_table->item(row, 0);
    return item ? item->data(Qt::UserRole).toJsonObject() : QJsonObject();
}

// Fetches one template in full and passes it to callback later, after this method has returned. On
// a refusal or an unusable reply a toast is shown and callback is not run, so nothing that must
// happen in every case belongs in it.
void ProcessTemplateListDialog::loadTemplateDetail(
    const QString &templateId, const std::function<void(const QJsonObject &)> &callback)
{
    Service::Call call;
    call.path = QStringLiteral("/admin/getprocesstemplatedetail");
    call.body = QJsonObject { { QStringLiteral("template_id"), templateId } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("ProcessTemplateListDialog::loadTemplateDetail");
    call.onBody = [this, callback](const QByteArray &body) {
        QJsonObject reply;
        const bool parsed
            = Service::parseReply(body, &reply, QStringLiteral("ProcessTemplateListDialog::loadTemplateDetail"));
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // A detail without its list of processes is of no use to apply or edit.
        if (parsed && reply.value(QStringLiteral("status")).toInt() == 1 && data.isObject()
            && data.toObject().value(QStringLiteral("processes")).isArray()) {
            // The callback opens boxes and dialogs: run it outside the reply's
            // own handling.
            const QJsonObject tpl = data.toObject();
            // The timer holds copies of callback and template, as the reply's locals are gone when
            // it fires. With the dialog as its context, it does not fire once the dialog is
            // destroyed.
            QTimer::singleShot(0, this, [callback, tpl] { callback(tpl); });
            return;
        }
        const bool refused = parsed && reply.value(QStringLiteral("status")).toInt() != 1;
        showToast(this, refused ? Service::refusalText(reply) : Service::badReplyText(), 500);
    };
    Service::send(call);
}

// Runs callback with a template that has its processes: at once when tpl holds them, otherwise
// after the detail arrives. Callbacks must therefore capture by value, not refer to the caller's
// locals. An entry with an empty list is fetched too, and if the detail's list is also empty,
// callback still gets it.
void ProcessTemplateListDialog::withProcesses(
    const QJsonObject &tpl, const std::function<void(const QJsonObject &)> &callback)
{
    if (hasProcesses(tpl))
        callback(tpl);
    else
        loadTemplateDetail(JsonValue::string(tpl.value(QStringLiteral("_id"))), callback);
}

// The new template starts from the order's current processes when there are any, so an order can
// be saved as a template.
void ProcessTemplateListDialog::onAddTemplate()
{
    QJsonObject tpl;
    if (!m_currentProcesses.isEmpty())
        tpl.insert(QStringLiteral("processes"), m_currentProcesses);
    ProcessTemplateEditDialog editor(0, tpl, this);
    // Closed with "取消" too, the editor may have stored the template (a save
    // it could not confirm, or one it found stored before a later save failed).
    editor.exec();
    if (editor.serviceMayHoldSave())
        loadTemplates();
}

void ProcessTemplateListDialog::onEditTemplate()
{
    const QJsonObject tpl = selectedTemplate();
    if (tpl.isEmpty()) {
        showToast(this, QStringLiteral("请选择模板"), 500);
        return;
    }
    // The editor needs the full template, since a list entry may lack the processes it is to
    // change.
    withProcesses(tpl, [this](const QJsonObject &full) {
        ProcessTemplateEditDialog editor(1, full, this);
        editor.exec();
        if (editor.serviceMayHoldSave())
            loadTemplates();
    });
}

// The template is copied before the box opens. The box runs an event loop in which a load may
// refill the table, but the deletion still goes to the template the box names.
void ProcessTemplateListDialog::onDeleteTemplate()
{
    const QJsonObject tpl = selectedTemplate();
    if (tpl.isEmpty()) {
        showToast(this, QStringLiteral("请先选择要删除的模板"), 500);
        return;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("确认删除模板"));
    // Plain text keeps a template name that contains markup from being rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("确定要删除模板「%1」吗？")
                    .arg(MessageBoxStyle::boundedText(JsonValue::string(tpl.value(QStringLiteral("name"))))));
    box.setInformativeText(QStringLiteral("删除后无法恢复，请谨慎操作。"));
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确认删除"), QMessageBox::AcceptRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    // Escape or closing the box counts as cancel, so the check below sends nothing.
    box.setEscapeButton(cancel);
    MessageBoxStyle::execBox(&box);
    if (box.clickedButton() != ok)
        return;

    Service::Call call;
    call.path = QStringLiteral("/admin/removeprocesstemplate");
    call.body = QJsonObject { { QStringLiteral("template_id"), JsonValue::string(tpl.value(QStringLiteral("_id"))) } };
    call.window = this;
    call.indicator = m_indicator;
    call.control = m_deleteButton;
    call.logName = QStringLiteral("ProcessTemplateListDialog::onDeleteTemplate");
    call.onBody = [this](const QByteArray &body) {
        QJsonObject reply;
        const bool parsed
            = Service::parseReply(body, &reply, QStringLiteral("ProcessTemplateListDialog::onDeleteTemplate"));
        if (parsed && reply.value(QStringLiteral("status")).toInt() == 1) {
            showToast(this, QStringLiteral("已删除"), 500);
            loadTemplates();
            return;
        }
        showToast(this, parsed ? Service::refusalText(reply) : Service::badReplyText(), 500);
    };
    // When the outcome of the removal is unknown, the list is read again to show whether the
    // template is still there.
    call.onUnknown = [this] { loadTemplates(); };
    Service::send(call);
}

void ProcessTemplateListDialog::onApplyTemplate()
{
    const QJsonObject tpl = selectedTemplate();
    if (tpl.isEmpty()) {
        showToast(this, QStringLiteral("请先选择要应用的模板"), 500);
        return;
    }
    // m_orderProcessCount wins when it is not negative; otherwise the processes given to the
    // constructor are counted. With three of those, a value of 5 gives 5 and -1 gives 3, while 0
    // gives 0 and the template is applied without a question.
    const int count = m_orderProcessCount >= 0 ? m_orderProcessCount : int(m_currentProcesses.size());
    withProcesses(tpl, [this, count](const QJsonObject &full) { askApplyMode(count, full); });
}

// The cell is not needed: the click has already made its row current, and onApplyTemplate reads
// that row.
void ProcessTemplateListDialog::onRowDoubleClicked(int, int)
{
    onApplyTemplate();
}

// Settles how the template joins the order and reports it through templateChosen: true replaces
// the order's processes, false appends to them. With none in the order there is nothing to lose,
// so it replaces without asking. The signal goes out before accept, so directly connected slots
// run while the dialog is still open.
void ProcessTemplateListDialog::askApplyMode(int currentCount, const QJsonObject &tpl)
{
    if (currentCount == 0) {
        emit templateChosen(tpl, true);
        accept();
        return;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("应用模板"));
    box.setText(QStringLiteral("当前订单已有 %1 个工序，模板包含 %2 个工序。")
                    .arg(currentCount)
                    .arg(tpl.value(QStringLiteral("processes")).toArray().size()));
    box.setInformativeText(QStringLiteral("请选择应用方式："));
    QPushButton *replace = MessageBoxStyle::addOrangeButton(&box, QStringLiteral("覆盖工序"), QMessageBox::AcceptRole);
    QPushButton *append = MessageBoxStyle::addOkButton(&box, QStringLiteral("追加到末尾"), QMessageBox::ActionRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    // Cancel and Escape match neither branch below, so the list stays open for another choice.
    box.setEscapeButton(cancel);
    MessageBoxStyle::execBox(&box);
    if (box.clickedButton() == replace) {
        emit templateChosen(tpl, true);
        accept();
    } else if (box.clickedButton() == append) {
        emit templateChosen(tpl, false);
        accept();
    }
}

void ProcessTemplateListDialog::onTableContextMenuRequested(const QPoint &pos)
{
    const int row = m_table->rowAt(pos.y());
    const bool onRow = row >= 0 && m_table->itemAt(pos);
    // The menu's actions are given no row and work on the current one, so the clicked row must
    // become current before the menu opens.
    if (onRow)
        m_table->setCurrentCell(row, 0);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("templateMenu"));
    menu.setStyleSheet(QStringLiteral(
        "QMenu { padding: 6px 0; }QMenu::item { padding: 8px 24px; }QMenu::item:selected { background-color: "
        "#e8f0fe; }QMenu::separator { height: 1px; background: #e0e0e0; margin: 4px 8px; }"));
    QAction *apply = menu.addAction(QStringLiteral("应用此模板"), this, &ProcessTemplateListDialog::onApplyTemplate);
    QAction *edit = menu.addAction(QStringLiteral("编辑模板内容"), this, &ProcessTemplateListDialog::onEditTemplate);
    QAction *remove = menu.addAction(QStringLiteral("删除此模板"), this, &ProcessTemplateListDialog::onDeleteTemplate);
    menu.addSeparator();
    menu.addAction(QStringLiteral("刷新列表"), this, &ProcessTemplateListDialog::loadTemplates);
    // Off the rows only the refresh stays enabled; the other three would act on whatever row was
    // current before.
    apply->setEnabled(onRow);
    edit->setEnabled(onRow);
    remove->setEnabled(onRow);
    // The position is relative to the viewport, not to the table with its headers, so it is mapped
    // from there. exec blocks until the menu closes, which lets the menu live on the stack.
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}
