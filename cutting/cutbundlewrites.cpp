// The cutting form's changes of bundles (see cutbundlewrites.h).

#include "cutbundlewrites.h"

#include "addcutdialog.h"
#include "bundledialogs.h"

#include "common/messageboxstyle.h"
#include "common/userstore.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QDialog>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QTableWidget>

Q_DECLARE_LOGGING_CATEGORY(lcCut)

namespace {

// The path BundleTable::submit() uses for a whole table; addOne() sends it a data array with a
// single bundle.
const QString kAdd = QStringLiteral("/admin/addcutting");
const QString kUpdate = QStringLiteral("/admin/updatecutting");
const QString kRemove = QStringLiteral("/admin/removecutting");
const QString kTip = QStringLiteral("温馨提示");
const QString kError = QStringLiteral("错误提示");
const QString kLoadError = QStringLiteral("加载数据出错，请确认网络正常后再试");
// Marks the row a pending add shows before its reply.
constexpr int kPendingRole = Qt::UserRole + 7;

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// The record id is kept in the quantity cell's user role. Code that replaces that cell must put
// the id back, or the row can no longer be found, edited or deleted. A row that addOne() has just
// inserted has no id yet and gives an empty string.
QString recordId(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->item(row, CutFormColumns::COL_NUM);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// A quantity as a whole number; anything else reads as 0.
qint64 wholeQty(const QJsonValue &v)
{
    // A JSON number is cut towards zero, so 12.7 reads as 12.
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    // Text has to be a whole number after trimming: " 12 " gives 12, but "12.5" gives 0.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Takes a number or a text and writes it with at most six significant digits: "2.50" becomes
// "2.5", and text that is no number becomes "0".
QString lossText(const QJsonValue &v)
{
    return QString::number(v.isString() ? v.toString().toDouble() : v.toDouble(), 'g', 6);
}

// The reply object; a reply that cannot be read says so in a box.
bool readReply(QWidget *parent, const QByteArray &body, QJsonObject *reply, const QString &logName)
{
    if (Service::parseReply(body, reply, logName))
        return true;
    MessageBoxStyle::information(parent, kTip, Service::badReplyText());
    return false;
}

// A reply that can be read and says the write was done; a bad reply or a
// refusal is said in a box.
bool acceptedReply(
    QWidget *parent, const QByteArray &body, QJsonObject *reply, const QString &logName, const QString &refusedTitle)
{
    if (!readReply(parent, body, reply, logName))
        return false;
    // A missing status, or one sent as text, reads as 0 here and is treated as a refusal.
    if (reply->value(QStringLiteral("status")).toInt() == 1)
        return true;
    MessageBoxStyle::information(parent, refusedTitle, Service::refusalText(*reply));
    return false;
}

QJsonObject removal(const QString &id, bool sync)
{
    return QJsonObject { { QStringLiteral("_id"), id }, { QStringLiteral("isSyncZgy"), sync } };
}

} // namespace

// ---------------------------------------------------------------- helpers

CutBundleWrites::CutBundleWrites(Host host)
    : m_host(std::move(host))
{
}

// The record comes by value, so the caller's object stays untouched. insert() overwrites existing
// keys: after an edit the record names the current user as operator, whoever was named before.
QJsonObject CutBundleWrites::withOrderAndOperator(QJsonObject record) const
{
    const UserStore &user = UserStore::current();
    record.insert(QStringLiteral("style"), m_host.style);
    record.insert(QStringLiteral("orderid"), m_host.orderid);
    record.insert(QStringLiteral("work"), user.name);
    record.insert(QStringLiteral("workid"), user.userId());
    return record;
}

// Used when a reply arrives, because the row index from before the request may no longer fit. The
// empty id is refused first: it would otherwise match a pending row, whose id is also empty.
int CutBundleWrites::rowOfRecord(const QString &id) const
{
    if (id.isEmpty() || !m_host.showingRows())
        return -1;
    for (int r = 0; r < m_host.table->rowCount(); ++r) {
        if (recordId(m_host.table, r) == id)
            return r;
    }
    return -1;
}

// Returns rows in ascending order. With no check mark it falls back to the current row, so callers
// can act on one row that was merely clicked. The list is empty when the table shows no records or
// has no current row either.
QList<int> CutBundleWrites::checkedRows() const
{
    QList<int> rows;
    const QTableWidget *table = m_host.table;
    if (!m_host.showingRows())
        return rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *item = table->item(r, COL_BUNDLE);
        if (item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            rows << r;
    }
    if (rows.isEmpty() && table->currentRow() >= 0 && table->currentRow() < table->rowCount())
        rows << table->currentRow();
    return rows;
}

// The common part of the single update and delete requests; the caller adds onBody and may replace
// the other callbacks. After an unknown outcome the list is loaded again to show what the service
// holds. The callbacks use this object, so it must still exist when the outcome arrives.
Service::Call CutBundleWrites::bundleWrite(const QString &path, const QJsonObject &body, const QString &logName) const
{
    Service::Call call;
    call.path = path;
    call.body = body;
    call.window = m_host.window;
    call.indicator = m_host.indicator;
    call.logName = logName;
    call.failedToast.clear(); // the box of onFailed says it
    call.onFailed = [this](const QString &) { MessageBoxStyle::information(m_host.window, kError, kLoadError); };
    call.onUnknown = [this] { m_host.reload(); };
    return call;
}

// Returns the complete record to send, or nothing when the user cancels the form or the question
// about a smaller quantity. Editing 30 to 25 asks that question; 30 to 30 or to 35 does not, and
// sync stays false. An old quantity that cannot be read counts as 0, so it is not seen as a
// decrease.
std::optional<QJsonObject> CutBundleWrites::askChanges(const QJsonObject &old, const QString &id, bool hover) const
{
    QJsonObject record;
    {
        addCutDialog dialog(m_host.mainid, nullptr);
        dialog.setRecord(old);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        record = withOrderAndOperator(dialog.record());
    }
    const qint64 oldQty = wholeQty(old.value(QStringLiteral("num")));
    const qint64 newQty = wholeQty(record.value(QStringLiteral("num")));
    bool sync = false;
    if (newQty < oldQty) {
        const int choice = BundleDialogs::quantityDecrease(
            m_host.window, record.value(QStringLiteral("bundle")).toString(), oldQty, newQty, hover);
        // 0 cancels the whole edit, 1 saves with sync, and another answer saves without it.
        if (choice == 0)
            return std::nullopt;
        sync = choice == 1;
    }
    record.insert(QStringLiteral("isSyncZgy"), sync);
    // Set last, so the update goes to the record that was opened, whatever the form returned.
    record.insert(QStringLiteral("_id"), id);
    return record;
}

// ---------------------------------------------------------------- single add

void CutBundleWrites::addOne(const QString &proposed)
{
    const UserStore &user = UserStore::current();
    // Starting values for the form. Operator name and id are written again by
    // withOrderAndOperator() once the form is accepted.
    const QJsonObject start { { QStringLiteral("bundle"), proposed }, { QStringLiteral("work"), user.name },
        { QStringLiteral("workid"), user.userId() }, { QStringLiteral("size"), QStringLiteral("F") },
        { QStringLiteral("colour"), QStringLiteral("白") } };
    QJsonObject element;
    {
        addCutDialog dialog(m_host.mainid, nullptr);
        dialog.setRecord(start);
        if (dialog.exec() != QDialog::Accepted)
            return;
        element = withOrderAndOperator(dialog.record());
    }
    // The service gets an empty sequence, while the table row below shows "-".
    element.insert(QStringLiteral("sequence"), QString());
    const QString bundle = element.value(QStringLiteral("bundle")).toString();
    QTableWidget *table = m_host.table;
    if (m_host.showingRows()) {
        for (int r = 0; r < table->rowCount(); ++r) {
            // Compared as exact text with the rows on show, so "1" and "01" count as different. A
            // pending row takes part as well, which stops the same number from being added twice
            // while the first request is still running.
            if (cellText(table, r, COL_BUNDLE) == bundle) {
                MessageBoxStyle::information(
                    m_host.window, kTip, QStringLiteral("扎号已存在，不可重复提交，如需修改，请点击编辑扎"));
                return;
            }
        }
    } else {
        // The table shows its empty row now. The span has to go with it, so that the new row gets
        // separate cells.
        table->clearSpans();
        table->setRowCount(0);
        table->setEnabled(true);
    }

    // The new row shows at once; it leaves again unless the add succeeds.
    const QString mark = QString::number(++m_pendingAdds);
    const int row = table->rowCount();
    table->insertRow(row);
    auto *bundleItem = centredItem(bundle);
    // The mark identifies this add's row later on. An index would not do, because rows can be
    // added, removed or reloaded before the reply. Two adds under way have different marks, so
    // each takes back just its own row.
    bundleItem->setData(kPendingRole, mark);
    table->setItem(row, COL_BUNDLE, bundleItem);
    table->setItem(row, COL_SEQUENCE, centredItem(QStringLiteral("-")));
    // No record id is attached, as the service has not given one yet. Until a reload the row is
    // therefore left out by batchItems() and refused by the single delete.
    table->setItem(row, COL_NUM, centredItem(element.value(QStringLiteral("num")).toString()));
    table->setItem(row, COL_SIZE, centredItem(element.value(QStringLiteral("size")).toString()));
    table->setItem(row, COL_COLOUR, centredItem(element.value(QStringLiteral("colour")).toString()));
    table->setItem(row, COL_LOSS, centredItem(lossText(element.value(QStringLiteral("loss")))));
    table->setItem(row, COL_WORK, centredItem(element.value(QStringLiteral("work")).toString()));
    table->setItem(row, COL_BATCH, centredItem(element.value(QStringLiteral("batch")).toString()));
    table->setItem(row, COL_DATE, centredItem(QString()));
    table->setItem(row, COL_DES, new QTableWidgetItem(element.value(QStringLiteral("des")).toString()));
    m_host.fitTableHeight();

    // Searches the table as it is when the outcome arrives. If a reload has already replaced the
    // pending row, nothing matches, because cells without a mark read as an empty string. When the
    // last row goes, the empty row is put back.
    auto dropPending = [this, mark] {
        QTableWidget *t = m_host.table;
        for (int r = t->rowCount() - 1; r >= 0; --r) {
            const QTableWidgetItem *item = t->item(r, COL_BUNDLE);
            if (item && item->data(kPendingRole).toString() == mark)
                t->removeRow(r);
        }
        if (t->rowCount() == 0)
            m_host.showEmptyRow();
        m_host.fitTableHeight();
    };

    // Built by hand instead of through bundleWrite(), because each outcome other than success also
    // has to take the pending row out again.
    Service::Call call;
    call.path = kAdd;
    call.body = QJsonObject { { QStringLiteral("data"), QJsonArray { element } },
        { QStringLiteral("mainid"), m_host.mainid } };
    call.window = m_host.window;
    call.indicator = m_host.indicator;
    call.logName = QStringLiteral("addcutting");
    call.onBody = [this, dropPending](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(m_host.window, body, &reply, QStringLiteral("addcutting"))) {
            dropPending();
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() == 1) {
            MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("单扎裁床数据已经添加成功"));
            // On success the pending row stays in place until the reload brings the stored record
            // with its id and date.
            m_host.reload();
            return;
        }
        dropPending();
        MessageBoxStyle::information(m_host.window, kTip, Service::refusalText(reply));
    };
    // No message box here: unlike bundleWrite(), this call leaves failedToast as it is.
    call.onFailed = [dropPending](const QString &) { dropPending(); };
    call.onUnknown = [this, dropPending] {
        // The pending row goes before the reload. If the service did store the bundle, the reload
        // brings it back as a real record.
        dropPending();
        m_host.reload();
    };
    Service::send(call);
}

// ---------------------------------------------------------------- edits

void CutBundleWrites::editCurrent()
{
    QTableWidget *table = m_host.table;
    // While the empty row is on show its index must not count as a choice, hence -1.
    const int row = m_host.showingRows() ? table->currentRow() : -1;
    if (row < 0 || row >= table->rowCount()) {
        MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("请先选中一行，然后再点击编辑"));
        return;
    }
    const QString id = recordId(table, row);
    // The form starts from the texts on show, not from a fresh record. Only the loss is turned
    // into a number; a text that is none becomes 0.
    const QJsonObject old { { QStringLiteral("bundle"), cellText(table, row, COL_BUNDLE) },
        { QStringLiteral("num"), cellText(table, row, COL_NUM) },
        { QStringLiteral("size"), cellText(table, row, COL_SIZE) },
        { QStringLiteral("colour"), cellText(table, row, COL_COLOUR) },
        { QStringLiteral("loss"), cellText(table, row, COL_LOSS).toDouble() },
        { QStringLiteral("work"), cellText(table, row, COL_WORK) },
        { QStringLiteral("batch"), cellText(table, row, COL_BATCH) },
        { QStringLiteral("des"), cellText(table, row, COL_DES) } };
    const std::optional<QJsonObject> changed = askChanges(old, id, true);
    if (!changed)
        return;
    const QJsonObject record = *changed;
    qCInfo(lcCut) << "CutBundleWrites::editCurrent()" << record;

    Service::Call call = bundleWrite(kUpdate, record, QStringLiteral("updatecutting"));
    call.onBody = [this, record, id](const QByteArray &body) {
        QJsonObject reply;
        if (!acceptedReply(m_host.window, body, &reply, QStringLiteral("updatecutting"), kError))
            return;
        // The row shows the change before the reload arrives.
        const int r = rowOfRecord(id);
        // -1 means the record is no longer on show, for example after a reload; then just the
        // message and the new reload remain.
        if (r >= 0) {
            QTableWidget *t = m_host.table;
            // The bundle cell is changed in place, so its check box and other data survive; the
            // cells below are replaced.
            t->item(r, COL_BUNDLE)->setText(record.value(QStringLiteral("bundle")).toString());
            auto *num = centredItem(record.value(QStringLiteral("num")).toString());
            // The new quantity cell needs the id again, since recordId() reads it from here.
            num->setData(Qt::UserRole, id);
            t->setItem(r, COL_NUM, num);
            t->setItem(r, COL_SIZE, centredItem(record.value(QStringLiteral("size")).toString()));
            t->setItem(r, COL_COLOUR, centredItem(record.value(QStringLiteral("colour")).toString()));
            t->setItem(r, COL_LOSS, centredItem(lossText(record.value(QStringLiteral("loss")))));
            t->setItem(r, COL_WORK, centredItem(record.value(QStringLiteral("work")).toString()));
            t->setItem(r, COL_BATCH, centredItem(record.value(QStringLiteral("batch")).toString()));
            t->setItem(r, COL_DATE, centredItem(QString()));
            t->setItem(r, COL_DES, new QTableWidgetItem(record.value(QStringLiteral("des")).toString()));
        }
        MessageBoxStyle::information(m_host.window, QStringLiteral("更新成功"),
            QStringLiteral("该条裁床数据已经更新成功，手机端请下拉刷新或再次扫码"));
        m_host.reload();
    };
    Service::send(call);
}

// The edit started from the detail dialog. That dialog may be closed before the reply comes, so a
// guarded pointer is kept. A refusal leaves it open with its old values; success closes it and
// loads the list again.
void CutBundleWrites::editFromDetail(QJsonObject given, QDialog *detailDialog)
{
    const QPointer<QDialog> detail = detailDialog;
    const QString id = JsonValue::text(given.value(QLatin1String("_id")));
    const std::optional<QJsonObject> changed = askChanges(given, id, false);
    if (!changed)
        return;
    const QJsonObject record = *changed;
    qCInfo(lcCut) << "CutBundleWrites::editFromDetail()" << record;

    Service::Call call = bundleWrite(kUpdate, record, QStringLiteral("updatecutting"));
    call.onBody = [this, detail](const QByteArray &body) {
        QJsonObject reply;
        if (!acceptedReply(m_host.window, body, &reply, QStringLiteral("updatecutting"), kError))
            return;
        MessageBoxStyle::information(m_host.window, QStringLiteral("更新成功"), QStringLiteral("更新成功"));
        if (detail)
            detail->accept();
        m_host.reload();
    };
    Service::send(call);
}

// ---------------------------------------------------------------- deletes

void CutBundleWrites::removeChecked()
{
    // One row goes out as a single request with its own messages; two or more become a run with
    // one summary at the end. Through checkedRows() a current row without a check mark can be
    // deleted too.
    const QList<int> rows = checkedRows();
    if (rows.isEmpty()) {
        MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("请先勾选一行或多行，然后再点击删除"));
        return;
    }
    if (rows.size() >= 2) {
        const int choice = BundleDialogs::deleteChoice(m_host.window, true, rows.size());
        if (choice == -1) {
            qCInfo(lcCut) << "CutBundleWrites::removeChecked() user canceled sync choice";
            return;
        }
        // Rows without a record id drop out here, so the run can be shorter than the number the
        // user was asked about.
        const QList<BatchItem> items = batchItems(rows, COL_NUM);
        if (items.isEmpty()) {
            MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("选中行缺少有效删除ID，已取消操作"));
            return;
        }
        // Disabled for the whole run and enabled again by its last step. Each early return has to
        // stay above this line, or the form would remain locked.
        m_host.window->setEnabled(false);
        batchRemoveStep(items, choice == 1, 0, std::make_shared<BatchTally>());
        return;
    }
    const int row = rows.first();
    const int choice = BundleDialogs::deleteChoice(m_host.window, false, 1);
    if (choice == -1) {
        qCInfo(lcCut) << "CutBundleWrites::removeChecked() cancel by user";
        return;
    }
    const bool sync = choice == 1;
    QTableWidget *table = m_host.table;
    // Id, number and quantity are read now, because the row may have moved or gone when the reply
    // arrives and the closing message still names them.
    const QString id = recordId(table, row);
    const QString bundle = cellText(table, row, COL_BUNDLE);
    const QString qty = cellText(table, row, COL_NUM);
    if (id.isEmpty()) {
        MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("选中行缺少有效删除ID，已取消操作"));
        return;
    }
    Service::Call call = bundleWrite(kRemove, removal(id, sync), QStringLiteral("removecutting"));
    call.onBody = [this, id, bundle, qty, sync](const QByteArray &body) {
        QJsonObject reply;
        if (!acceptedReply(m_host.window, body, &reply, QStringLiteral("removecutting"), QStringLiteral("删除失败")))
            return;
        const int r = rowOfRecord(id);
        if (r >= 0)
            m_host.table->removeRow(r);
        m_host.reload();
        // With sync the service's own message is shown, and an empty one means no box. Without
        // sync the text is built here: bundle 5 with 30 pieces gives "已删除 第5扎 共30件". Both values
        // go into one arg() call, so a "%2" inside a bundle number is not replaced in turn.
        const QString text = sync ? reply.value(QStringLiteral("message")).toString()
                                  : QStringLiteral("已删除 第%1扎 共%2件").arg(bundle, qty);
        if (!text.isEmpty())
            MessageBoxStyle::information(m_host.window, QStringLiteral("删除完成"), text);
    };
    Service::send(call);
}

// Works from the record the detail shows instead of a table row, so the table is not searched and
// the list changes through the reload alone.
void CutBundleWrites::removeFromDetail(QJsonObject record, QDialog *detailDialog)
{
    const QPointer<QDialog> detail = detailDialog;
    const QString id = JsonValue::text(record.value(QLatin1String("_id")));
    const QString bundle = JsonValue::text(record.value(QLatin1String("bundle")));
    const QString qty = JsonValue::text(record.value(QLatin1String("num")));
    const int choice = BundleDialogs::deleteChoice(m_host.window, false, 1);
    if (choice == -1)
        return;
    const bool sync = choice == 1;
    Service::Call call = bundleWrite(kRemove, removal(id, sync), QStringLiteral("removecutting"));
    call.onBody = [this, detail, bundle, qty, sync](const QByteArray &body) {
        QJsonObject reply;
        if (!acceptedReply(m_host.window, body, &reply, QStringLiteral("removecutting"), QStringLiteral("删除失败")))
            return;
        const QString text = sync ? reply.value(QStringLiteral("message")).toString()
                                  : QStringLiteral("已删除 第%1扎 共%2件").arg(bundle, qty);
        MessageBoxStyle::information(m_host.window, QStringLiteral("删除完成"), text);
        if (detail)
            detail->accept();
        m_host.reload();
    };
    // Replaces the callback set by bundleWrite(), whose text speaks of loading data.
    call.onFailed = [this](const QString &) {
        MessageBoxStyle::information(m_host.window, kError, QStringLiteral("删除失败，请确认网络正常后再试"));
    };
    // The detail shows the bundle as it was before: the list shows it now.
    call.onUnknown = [this, detail] {
        if (detail)
            detail->accept();
        m_host.reload();
    };
    Service::send(call);
}

// ---------------------------------------------------------------- batch changes

QList<CutBundleWrites::BatchItem> CutBundleWrites::batchItems(const QList<int> &rows, int column) const
{
    // Takes a snapshot of ids and texts before a run begins, so the steps do not depend on row
    // positions. For rows 0, 2 and 5 with row 2 still pending, two items result. The column
    // decides which text the result lines show: the old value for an edit, the quantity for a
    // delete.
    QList<BatchItem> items;
    const QTableWidget *table = m_host.table;
    for (int r : rows) {
        BatchItem item;
        item.row = r;
        item.id = recordId(table, r);
        item.bundle = cellText(table, r, COL_BUNDLE);
        item.shown = cellText(table, r, column);
        if (!item.id.isEmpty())
            items << item;
    }
    return items;
}

void CutBundleWrites::batchEdit(const QString &key, const QString &label, int column)
{
    const QList<int> rows = checkedRows();
    if (rows.isEmpty()) {
        MessageBoxStyle::information(
            m_host.window, kTip, QStringLiteral("请先勾选一行或多行，然后再批量修改%1").arg(label));
        return;
    }
    QString value;
    bool sync = false;
    // False means the user cancelled. The three questions (value, empty test, confirmation) come
    // before anything is locked or sent.
    if (!BundleDialogs::batchValue(m_host.window, key, label, rows.size(), &value, &sync))
        return;
    if (value.isEmpty()) {
        MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("新%1不能为空").arg(label));
        return;
    }
    // The text contains <b> tags, so the label's companion, the typed value, is escaped; a value
    // such as "<i>" would otherwise act as markup instead of being shown.
    if (!MessageBoxStyle::question(m_host.window, QStringLiteral("批量修改确认"),
            QStringLiteral("确定要将选中的 <b>%1 扎</b> 的%2统一修改为 <b>%3</b> 吗？")
                .arg(rows.size())
                .arg(label, MessageBoxStyle::boundedText(value).toHtmlEscaped()),
            QString(), 1))
        return;
    const QList<BatchItem> items = batchItems(rows, column);
    if (items.isEmpty()) {
        MessageBoxStyle::information(m_host.window, kTip, QStringLiteral("选中行缺少有效ID，已取消操作"));
        return;
    }
    m_host.window->setEnabled(false);
    // One tally is shared by all steps of the run and collects the counts and lines for the final
    // box.
    auto tally = std::make_shared<BatchTally>();
    tally->label = label;
    batchUpdateStep(items, key, label, value, sync, 0, tally);
}

// One request of a run at a time. Each bundle is counted once, on the final
// outcome of its request (a time-out's retry may still answer), and the run
// moves on and ends exactly once.
void CutBundleWrites::batchUpdateStep(QList<BatchItem> items, QString key, QString label, QString value, bool isSyncZgy,
    int index, std::shared_ptr<BatchTally> tally)
{
    // Past the last item: the form is unlocked and reloaded first, then the result box appears
    // over the fresh list.
    if (index >= items.size()) {
        m_host.window->setEnabled(true);
        m_host.reload();
        BundleDialogs::batchResult(m_host.window, QStringLiteral("批量修改%1完成").arg(tally->label), tally->succeeded,
            tally->failed, tally->lines, tally->unknown);
        return;
    }
    const BatchItem item = items.at(index);
    // Holds just the id and the one changed field. The sync choice is added for a quantity and
    // left out for other fields.
    QJsonObject body { { QStringLiteral("_id"), item.id }, { key, value } };
    if (key == QLatin1String("num"))
        body.insert(QStringLiteral("isSyncZgy"), isSyncZgy);
    // The callbacks below each hold their own copy of finish, so the flag has to be shared through
    // a pointer. A plain bool captured by value would be separate in each copy, and a second
    // outcome could start the next step twice.
    auto done = std::make_shared<bool>(false);
    auto finish = [this, items, key, label, value, isSyncZgy, index, tally, done](
                      BatchTally::Outcome outcome, const QString &line) {
        if (*done)
            return;
        *done = true;
        tally->add(outcome, line);
        // The next request leaves from this outcome, so the run never
        // looks finished between two bundles.
        batchUpdateStep(items, key, label, value, isSyncZgy, index + 1, tally);
    };
    Service::Call call;
    call.path = kUpdate;
    call.body = body;
    call.window = m_host.window;
    call.busyState = false; // the run keeps the form disabled itself
    call.logName = QStringLiteral("batchUpdate");
    // No toast per bundle: a run over many rows would show one after another. Failures go into the
    // tally's lines instead.
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [item, label, value, finish](const QByteArray &bytes) {
        QJsonObject reply;
        if (!Service::parseReply(bytes, &reply, QStringLiteral("batchUpdate"))) {
            finish(BatchTally::Failed,
                QStringLiteral("× 第%1扎 %2修改失败：%3").arg(item.bundle, label, Service::badReplyText()));
            return;
        }
        // A success line shows old and new value, for example "√ 第3扎 尺码 M → L 修改成功". A refusal is
        // counted and the run goes on with the next bundle.
        if (reply.value(QStringLiteral("status")).toInt() == 1)
            finish(BatchTally::Done,
                QStringLiteral("√ 第%1扎 %2 %3 → %4 修改成功").arg(item.bundle, label, item.shown, value));
        else
            finish(BatchTally::Failed,
                QStringLiteral("× 第%1扎 %2修改失败：%3")
                    .arg(item.bundle, label, MessageBoxStyle::boundedText(Service::refusalText(reply), 200)));
    };
    call.onFailed = [item, label, finish](const QString &) {
        finish(BatchTally::Failed, QStringLiteral("× 第%1扎 %2修改失败：网络错误").arg(item.bundle, label));
    };
    // Said on the bundle's line; the result box adds the shared line.
    call.unknownSaidByCaller = true;
    // Counted apart from the failures, because the service may have made the change; the reload at
    // the end shows whether it did.
    call.onUnknown = [item, label, finish] {
        finish(BatchTally::Unknown, QStringLiteral("× 第%1扎 %2修改结果未知").arg(item.bundle, label));
    };
    Service::send(call);
}

// The same scheme as batchUpdateStep(): one request at a time, one count per bundle, and the next
// step started from finish(). Rows are not taken out of the table along the way; the reload in the
// last step brings the list up to date.
void CutBundleWrites::batchRemoveStep(
    QList<BatchItem> items, bool isSyncZgy, int index, std::shared_ptr<BatchTally> tally)
{
    if (index >= items.size()) {
        m_host.window->setEnabled(true);
        m_host.reload();
        BundleDialogs::batchResult(m_host.window, QStringLiteral("批量删除完成"), tally->succeeded, tally->failed,
            tally->lines, tally->unknown);
        return;
    }
    const BatchItem item = items.at(index);
    auto done = std::make_shared<bool>(false);
    auto finish = [this, items, isSyncZgy, index, tally, done](BatchTally::Outcome outcome, const QString &line) {
        if (*done)
            return;
        *done = true;
        tally->add(outcome, line);
        batchRemoveStep(items, isSyncZgy, index + 1, tally);
    };
    Service::Call call;
    call.path = kRemove;
    // Every delete carries the sync choice, unlike the updates, where it goes with a quantity
    // alone.
    call.body = QJsonObject { { QStringLiteral("_id"), item.id }, { QStringLiteral("isSyncZgy"), isSyncZgy } };
    call.window = m_host.window;
    call.busyState = false;
    call.logName = QStringLiteral("batchRemove");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [item, finish](const QByteArray &bytes) {
        QJsonObject reply;
        if (!Service::parseReply(bytes, &reply, QStringLiteral("batchRemove"))) {
            finish(BatchTally::Failed,
                QStringLiteral("× 第%1扎 共%2件 删除失败：%3").arg(item.bundle, item.shown, Service::badReplyText()));
            return;
        }
        // item.shown is the quantity here, since removeChecked() collected the items with COL_NUM:
        // bundle 5 with 30 pieces gives "√ 第5扎 共30件 删除成功".
        if (reply.value(QStringLiteral("status")).toInt() == 1)
            finish(BatchTally::Done, QStringLiteral("√ 第%1扎 共%2件 删除成功").arg(item.bundle, item.shown));
        else
            finish(BatchTally::Failed,
                QStringLiteral("× 第%1扎 共%2件 删除失败：%3")
                    .arg(item.bundle, item.shown, MessageBoxStyle::boundedText(Service::refusalText(reply), 200)));
    };
    // A failed request does not end the run: finish() records the line and sends the next delete.
    call.onFailed = [item, finish](const QString &) {
        finish(BatchTally::Failed, QStringLiteral("× 第%1扎 共%2件 删除失败：网络错误").arg(item.bundle, item.shown));
    };
    call.unknownSaidByCaller = true;
    call.onUnknown = [item, finish] {
        finish(BatchTally::Unknown, QStringLiteral("× 第%1扎 共%2件 删除结果未知").arg(item.bundle, item.shown));
    };
    Service::send(call);
}
