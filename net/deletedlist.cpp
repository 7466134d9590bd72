/*
 * Shows deleted records in a table, loads more as the user scrolls, and restores or finally
 * deletes the selected one. load requests a page and pageArrived adds it to m_records and to the
 * table, through rebuild for the first page and appendRows for later ones. restore and hardDelete
 * both go through send, which reloads the list on success. m_loading and the number from m_series
 * together decide whether a list reply still counts, so every path that ends a load must clear
 * m_loading.
 */
#include "deletedlist.h"

#include "records/jsonvalue.h"
#include "common/messageboxstyle.h"
#include "common/numerictablewidgetitem.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"

#include <QDateTime>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>

#include <climits>
#include <memory>

namespace DeletedCells {

// The form with milliseconds is tried first, then the plain one. No time zone conversion is made:
// a time of 08:05:30.000Z prints as 08:05. A missing, non-string or unreadable value gives an
// empty cell.
QString deletedAt(const QJsonValue &value)
{
    const QString raw = value.toString().trimmed();
    if (raw.isEmpty())
        return QString();
    QDateTime at = QDateTime::fromString(raw, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(raw, Qt::ISODate);
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// An array of "a" and "b" becomes "a | b"; anything but an array gives an empty cell.
QString joinedTexts(const QJsonValue &value)
{
    if (!value.isArray())
        return QString();
    QStringList parts;
    for (const QJsonValue &element : value.toArray())
        parts << JsonValue::string(element);
    return parts.join(QStringLiteral(" | "));
}

} // namespace DeletedCells

namespace {

const QString kErrorTitle = QStringLiteral("错误");
const QString kNetworkFailed = QStringLiteral("网络请求失败");
const QString kEmptyText = QStringLiteral("回收站是空的");

// The reply as the envelope; false when it is not one JSON object.
bool readEnvelope(const QByteArray &body, QJsonObject *reply, const QString &logName)
{
    return Service::parseReply(body, reply, logName);
}

} // namespace

// The dialog is the QObject parent, so the list is destroyed with it. The first entry of the
// kind's columns is the row number: fillRow fills it itself and never reads that column's key. The
// table's own sorting stays off, because rows are filled by index and would move while their cells
// are being set.
DeletedList::DeletedList(QWidget *dialog, QProcessIndicator *indicator, QTableWidget *table, QLabel *summary, Kind kind)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_indicator(indicator)
    , m_table(table)
    , m_summary(summary)
    , m_kind(std::move(kind))
{
    QStringList headers;
    for (const Column &c : qAsConst(m_kind.columns))
        headers << c.header;
    m_table->setColumnCount(headers.size());
    m_table->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < m_kind.columns.size(); ++i)
        m_table->setColumnWidth(i, m_kind.columns.at(i).width);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setVisible(false);
    QHeaderView *header = m_table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    QFont bold = header->font();
    bold.setWeight(75);
    header->setFont(bold);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);

    // No parent: the menu runs as its own window; the list deletes it.
    m_menu = new QMenu;
    connect(m_menu->addAction(m_kind.restoreEntry), &QAction::triggered, this, &DeletedList::restore);
    connect(m_menu->addAction(QStringLiteral("彻底删除")), &QAction::triggered, this, &DeletedList::hardDelete);

    if (m_kind.sortable) {
        header->setSectionsClickable(true);
        connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
            if (m_records.isEmpty())
                return;
            // A further click on the same column turns the order round, and another column starts
            // ascending: clicking a new column three times gives ascending, descending, ascending.
            m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                      : Qt::AscendingOrder;
            m_sortColumn = column;
            m_table->horizontalHeader()->setSortIndicatorShown(true);
            m_table->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
            resort();
        });
    }
}

DeletedList::~DeletedList()
{
    delete m_menu;
}

// Does nothing while a page is on its way. m_page moves only when a page arrives, so after a
// failure the next append asks for the same page again. The offset counts records: with a page
// size of 20, page 2 would start at 40.
void DeletedList::load(bool append)
{
    if (m_loading)
        return;
    m_loading = true;
    const int page = append ? m_page + 1 : 0;

    QJsonObject body;
    body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    body.insert(QStringLiteral("limit"), pageSize);
    body.insert(QStringLiteral("offset"), page * pageSize);
    m_summary->setText(QStringLiteral("加载中..."));

    Service::Call call;
    call.path = m_kind.listPath;
    call.body = body;
    call.window = m_dialog;
    call.indicator = m_indicator;
    // loadFailed reports these failures in a box, so the call's own toast texts are emptied.
    call.failedToast.clear();
    call.timeoutToast.clear();
    // Only the newest list request of this list is applied; the busy state
    // of an older one still ends with it.
    const quint64 number = m_series.next();
    // The reply can come after the dialog and this list are gone; the guarded pointer is then null
    // and the handlers return.
    QPointer<DeletedList> self(this);
    const QString logName = m_kind.listPath;
    call.onBody = [self, number, page, append, logName](const QByteArray &raw) {
        if (!self)
            return;
        QJsonObject reply;
        if (!readEnvelope(raw, &reply, logName)) {
            self->loadFailed(number, Service::badReplyText());
            return;
        }
        // toInt gives 0 for a missing or non-numeric status, so such a reply counts as refused.
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            self->loadFailed(number, Service::refusalText(reply));
            return;
        }
        const QJsonValue data = reply.value(QStringLiteral("data"));
        const QJsonValue count = reply.value(QStringLiteral("allCount"));
        // A null or missing "data" passes as an empty page, and a missing count is accepted too.
        // Any other type is a bad reply, caught here before toArray could quietly turn it into an
        // empty list.
        if (!(data.isArray() || data.isNull() || data.isUndefined())
            || !(count.isDouble() || count.isString() || count.isUndefined())) {
            self->loadFailed(number, Service::badReplyText());
            return;
        }
        // The count is bounded before the cast, so a negative one becomes 0 and one too large for
        // an int becomes INT_MAX.
        const qint64 total = qBound<qint64>(0, JsonValue::whole(count), INT_MAX);
        self->pageArrived(number, page, append, data.toArray(), static_cast<int>(total));
    };
    call.onFailed = [self, number](const QString &) {
        if (self)
            self->loadFailed(number, kNetworkFailed);
    };
    call.onTimeout = [self, number] {
        if (self)
            self->loadFailed(number, kNetworkFailed);
    };
    Service::send(call);
}

void DeletedList::reload()
{
    // A restore or delete changed the list: a page still on its way is out
    // of date, so it gives way to the first page.
    if (m_loading) {
        m_series.dropAll();
        // Without this, load would return at its first test and the list would never be read
        // again.
        m_loading = false;
    }
    load(false);
}

void DeletedList::loadFailed(quint64 number, const QString &message)
{
    // A time-out and the failure that follows it report once.
    if (!m_loading || !m_series.isCurrent(number))
        return;
    // Both are reset before the box opens, so a second callback of the same request stops at the
    // test above. The rows, m_page and m_total stay as they were, and scrolling can try the page
    // again.
    m_loading = false;
    m_series.dropAll();
    MessageBoxStyle::information(m_dialog, kErrorTitle, message);
    m_summary->setText(QStringLiteral("加载失败"));
}

// A late reply, overtaken by reload, is dropped here before it touches anything. The total is the
// service's count of all records, not of those loaded; scrolled compares the two to see whether
// more remain.
void DeletedList::pageArrived(quint64 number, int page, bool append, const QJsonArray &data, int total)
{
    if (!m_loading || !m_series.isCurrent(number))
        return;
    m_loading = false;
    m_page = page;
    m_total = total;
    if (append) {
        for (const QJsonValue &record : data)
            m_records.append(record);
        appendRows(data);
    } else {
        m_records = data;
        rebuild();
    }
    m_summary->setText(QStringLiteral("共 %1 条记录").arg(m_total));
}

void DeletedList::rebuild()
{
    m_table->setUpdatesEnabled(false);
    m_table->clearSpans();
    m_table->setRowCount(0);
    if (m_records.isEmpty()) {
        // An empty bin is shown as one row whose first cell spans all the columns. It is no
        // record, so the other methods test m_records and not the row count.
        m_table->setRowCount(1);
        auto *item = new QTableWidgetItem(kEmptyText);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFont(QFont(QStringLiteral("Arial"), 12));
        item->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(0, 0, item);
        m_table->setSpan(0, 0, 1, m_table->columnCount());
        m_table->setEnabled(false);
    } else {
        m_table->setEnabled(true);
        appendRows(m_records);
    }
    m_table->setUpdatesEnabled(true);
}

// New rows go after the existing ones whatever the sort order, and are sorted in only once all are
// filled, since sorting moves rows while fillRow addresses them by index.
void DeletedList::appendRows(const QJsonArray &records)
{
    if (records.isEmpty())
        return;
    m_table->setUpdatesEnabled(false);
    // A single row with a widened first cell can only be the placeholder, as record rows have no
    // spans.
    if (m_table->rowCount() == 1 && m_table->columnSpan(0, 0) > 1) {
        // The placeholder of an empty bin makes way for the first rows.
        m_table->clearSpans();
        m_table->setRowCount(0);
        m_table->setEnabled(true);
    }
    int row = m_table->rowCount();
    m_table->setRowCount(row + records.size());
    for (const QJsonValue &record : records)
        fillRow(row++, record.toObject());
    m_table->setUpdatesEnabled(true);
    resort();
}

// The number is the record's place in order of arrival, so with 20 rows present the next record
// gets 21. It stays with its row when the table is sorted.
void DeletedList::fillRow(int row, const QJsonObject &record)
{
    auto *number = new NumericTableWidgetItem(QString::number(row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    // The id travels in the number cell, so selectedId finds the right record after any sort; a
    // row index into m_records would not.
    number->setData(Qt::UserRole, record.value(QStringLiteral("_id")).toString());
    m_table->setItem(row, 0, number);
    for (int c = 1; c < m_kind.columns.size(); ++c) {
        const Column &column = m_kind.columns.at(c);
        const QJsonValue value = record.value(column.key);
        QString text;
        switch (column.kind) {
        case Date:
            // Year first and zero-padded, the date text sorts in time order even though the cell
            // compares as plain text.
            text = DeletedCells::deletedAt(value);
            break;
        case Money:
            text = JsonValue::money(value);
            break;
        case TextList:
            text = DeletedCells::joinedTexts(value);
            break;
        case Text:
            // A yes/no sent where a text belongs leaves the cell empty here.
            text = value.isBool() ? QString() : JsonValue::text(value);
            break;
        }
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setItem(row, c, item);
    }
}

// A negative column means no header was clicked yet, and the rows keep the service's order.
void DeletedList::resort()
{
    if (m_sortColumn >= 0 && !m_records.isEmpty())
        m_table->sortItems(m_sortColumn, m_sortOrder);
}

// Asks for the next page from 50 scroll steps before the end: with a maximum of 400, from 350 on.
// It stops once as many records are loaded as the service counted.
void DeletedList::scrolled(int value)
{
    if (value >= m_table->verticalScrollBar()->maximum() - 50 && m_records.size() < m_total && !m_loading)
        load(true);
}

void DeletedList::showMenu(const QPoint &pos)
{
    if (m_records.isEmpty() || m_table->currentRow() < 0)
        return;
    // The position is taken as relative to the viewport, which is how item views report it for a
    // custom context menu.
    m_menu->exec(m_table->viewport()->mapToGlobal(pos));
}

// An empty result covers no current row, an empty bin and a record without a text "_id"; restore
// and hardDelete answer it with their prompt and send nothing.
QString DeletedList::selectedId() const
{
    const int row = m_table->currentRow();
    if (row < 0 || m_records.isEmpty())
        return QString();
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void DeletedList::restore()
{
    const QString id = selectedId();
    if (id.isEmpty()) {
        MessageBoxStyle::information(m_dialog, QStringLiteral("提示"), m_kind.noRestorePrompt);
        return;
    }
    send(true, id);
}

void DeletedList::hardDelete()
{
    const QString id = selectedId();
    if (id.isEmpty()) {
        MessageBoxStyle::information(m_dialog, QStringLiteral("提示"), m_kind.noDeletePrompt);
        return;
    }
    send(false, id);
}

// The id was read before the question opens, so the answer applies to that record even if the
// current row changes meanwhile.
void DeletedList::send(bool restore, const QString &id)
{
    const int row = m_table->currentRow();
    auto cellText = [this, row](int column) {
        // A negative column number yields an empty text, so a kind can go without a name column or
        // a fallback.
        const QTableWidgetItem *item = column >= 0 ? m_table->item(row, column) : nullptr;
        return item ? item->text() : QString();
    };
    QString name = cellText(m_kind.nameColumn);
    if (name.isEmpty())
        name = cellText(m_kind.fallbackNameColumn);
    // The name comes from the service and the question is rich text.
    const QString shownName = MessageBoxStyle::boundedText(name, 100).toHtmlEscaped();
    const QString question = (restore ? m_kind.restoreQuestion : m_kind.deleteQuestion).arg(shownName);
    if (!MessageBoxStyle::question(
            m_dialog, restore ? QStringLiteral("确认恢复") : QStringLiteral("?? 彻底删除"), question, QString(), 1))
        return;

    Service::Call call;
    call.path = restore ? m_kind.restorePath : m_kind.deletePath;
    call.body.insert(QStringLiteral("_id"), id);
    // Each kind states separately for restoring and deleting whether the factory id goes along
    // with the record id.
    if (restore ? m_kind.restoreSendsFactory : m_kind.deleteSendsFactory)
        call.body.insert(QStringLiteral("belong_id"), UserStore::current().belongId());
    call.window = m_dialog;
    call.busyState = false;
    call.failedToast.clear();
    call.timeoutToast.clear();
    QPointer<DeletedList> self(this);
    const QString done = restore ? QStringLiteral("恢复成功") : QStringLiteral("已彻底删除");
    const QString logName = call.path;
    call.onBody = [self, done, logName](const QByteArray &raw) {
        if (!self)
            return;
        QJsonObject reply;
        if (!readEnvelope(raw, &reply, logName)) {
            MessageBoxStyle::information(self->m_dialog, kErrorTitle, Service::badReplyText());
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(self->m_dialog, kErrorTitle, Service::refusalText(reply));
            return;
        }
        showToast(self->m_dialog, done, 500);
        // The list starts again from the first page because removing a record shifts the rest up.
        // With 20 loaded and one removed, the record at offset 20 moves to 19, and a next page
        // from offset 20 would miss it.
        self->reload();
    };
    call.onFailed = [self](const QString &) {
        if (self)
            MessageBoxStyle::information(self->m_dialog, kErrorTitle, kNetworkFailed);
    };
    // No result is announced here; reading the list again shows whether the record is still in it.
    call.onUnknown = [self] {
        if (self)
            self->reload();
    };
    Service::send(call);
}
