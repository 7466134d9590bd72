// The cutting form's changes of bundles: the single add, both edits and both
// deletes, the batch changes run one request after another, and the lookup
// of a bundle with its detail dialog.
//
// Every write keeps the form busy until its final outcome: a time-out's retry
// may still be on its way, and a second click must not send the change again.

#include "addcutdialog.h"
#include "bundledialogs.h"
#include "bundleprogressdialog.h"
#include "cutform.h"

#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/userstore.h"
#include "net/service.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcCut)

namespace {

const QString kAdd = QStringLiteral("/admin/addcutting");
const QString kUpdate = QStringLiteral("/admin/updatecutting");
const QString kRemove = QStringLiteral("/admin/removecutting");
const QString kSearch = QStringLiteral("/admin/searchbundle");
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

QString recordId(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->item(row, cutForm::COL_NUM);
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
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QString lossText(const QJsonValue &v)
{
    return QString::number(v.isString() ? v.toString().toDouble() : v.toDouble(), 'g', 6);
}

QString textOf(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.isString() ? v.toString() : QString();
}

// The reply object; a reply that cannot be read says so in a box.
bool readReply(QWidget *parent, const QByteArray &body, QJsonObject *reply, const QString &logName)
{
    if (Service::parseReply(body, reply, logName))
        return true;
    MessageBoxStyle::information(parent, kTip, Service::badReplyText());
    return false;
}

} // namespace

// ---------------------------------------------------------------- helpers

QJsonObject cutForm::withOrderAndOperator(QJsonObject record) const
{
    const UserStore &user = UserStore::current();
    record.insert(QStringLiteral("style"), m_style);
    record.insert(QStringLiteral("orderid"), m_orderid);
    record.insert(QStringLiteral("work"), user.name);
    record.insert(QStringLiteral("workid"), user.userId());
    return record;
}

int cutForm::rowOfRecord(const QString &id) const
{
    if (id.isEmpty() || !m_showingRows)
        return -1;
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
        if (recordId(ui->tableWidget, r) == id)
            return r;
    }
    return -1;
}

int cutForm::askQuantityDecrease(const QString &bundle, qint64 oldQty, qint64 newQty, bool hover)
{
    return BundleDialogs::quantityDecrease(this, bundle, oldQty, newQty, hover);
}

int cutForm::confirmDeleteChoice(bool isBatch, int count)
{
    return BundleDialogs::deleteChoice(this, isBatch, count);
}

QList<int> cutForm::checkedRows() const
{
    QList<int> rows;
    const QTableWidget *table = ui->tableWidget;
    if (!m_showingRows)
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

// ---------------------------------------------------------------- single add

void cutForm::on_pushButton_add_clicked()
{
    const UserStore &user = UserStore::current();
    // A number counted from an unknown highest one would repeat bundle 1.
    const QString proposed = m_maxBundleKnown ? QString::number(static_cast<qint64>(m_maxBundle) + 1) : QString();
    qCInfo(lcCut) << "new bundle num (from m_maxBundle + 1):" << proposed;
    const QJsonObject start { { QStringLiteral("bundle"), proposed }, { QStringLiteral("work"), user.name },
        { QStringLiteral("workid"), user.userId() }, { QStringLiteral("size"), QStringLiteral("F") },
        { QStringLiteral("colour"), QStringLiteral("白") } };
    QJsonObject element;
    {
        addCutDialog dialog(m_mainid, nullptr);
        dialog.setRecord(start);
        if (dialog.exec() != QDialog::Accepted)
            return;
        element = withOrderAndOperator(dialog.record());
    }
    element.insert(QStringLiteral("sequence"), QString());
    const QString bundle = element.value(QStringLiteral("bundle")).toString();
    QTableWidget *table = ui->tableWidget;
    if (m_showingRows) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (cellText(table, r, COL_BUNDLE) == bundle) {
                MessageBoxStyle::information(
                    this, kTip, QStringLiteral("扎号已存在，不可重复提交，如需修改，请点击编辑扎"));
                return;
            }
        }
    } else {
        table->clearSpans();
        table->setRowCount(0);
        table->setEnabled(true);
    }

    // The new row shows at once; it leaves again unless the add succeeds.
    const QString mark = QString::number(++m_pendingAdds);
    const int row = table->rowCount();
    table->insertRow(row);
    auto *bundleItem = centredItem(bundle);
    bundleItem->setData(kPendingRole, mark);
    table->setItem(row, COL_BUNDLE, bundleItem);
    table->setItem(row, COL_SEQUENCE, centredItem(QStringLiteral("-")));
    table->setItem(row, COL_NUM, centredItem(element.value(QStringLiteral("num")).toString()));
    table->setItem(row, COL_SIZE, centredItem(element.value(QStringLiteral("size")).toString()));
    table->setItem(row, COL_COLOUR, centredItem(element.value(QStringLiteral("colour")).toString()));
    table->setItem(row, COL_LOSS, centredItem(lossText(element.value(QStringLiteral("loss")))));
    table->setItem(row, COL_WORK, centredItem(element.value(QStringLiteral("work")).toString()));
    table->setItem(row, COL_BATCH, centredItem(element.value(QStringLiteral("batch")).toString()));
    table->setItem(row, COL_DATE, centredItem(QString()));
    table->setItem(row, COL_DES, new QTableWidgetItem(element.value(QStringLiteral("des")).toString()));
    fitTableHeight();

    auto dropPending = [this, mark] {
        QTableWidget *t = ui->tableWidget;
        for (int r = t->rowCount() - 1; r >= 0; --r) {
            const QTableWidgetItem *item = t->item(r, COL_BUNDLE);
            if (item && item->data(kPendingRole).toString() == mark)
                t->removeRow(r);
        }
        if (t->rowCount() == 0)
            showEmptyRow();
        fitTableHeight();
    };

    Service::Call call;
    call.path = kAdd;
    call.body
        = QJsonObject { { QStringLiteral("data"), QJsonArray { element } }, { QStringLiteral("mainid"), m_mainid } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("addcutting");
    call.onBody = [this, dropPending](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("addcutting"))) {
            dropPending();
            return;
        }
        if (reply.value(QStringLiteral("status")).toInt() == 1) {
            MessageBoxStyle::information(this, kTip, QStringLiteral("单扎裁床数据已经添加成功"));
            reload();
            return;
        }
        dropPending();
        MessageBoxStyle::information(this, kTip, Service::refusalText(reply));
    };
    call.onFailed = [dropPending](const QString &) { dropPending(); };
    call.unknownText = QStringLiteral("单扎裁床数据添加失败");
    call.onUnknown = [this, dropPending] {
        dropPending();
        reload();
    };
    Service::send(call);
}

// ---------------------------------------------------------------- edits

void cutForm::on_pushButton_edit_clicked()
{
    QTableWidget *table = ui->tableWidget;
    const int row = m_showingRows ? table->currentRow() : -1;
    if (row < 0 || row >= table->rowCount()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请先选中一行，然后再点击编辑"));
        return;
    }
    const QString id = recordId(table, row);
    const QJsonObject old { { QStringLiteral("bundle"), cellText(table, row, COL_BUNDLE) },
        { QStringLiteral("num"), cellText(table, row, COL_NUM) },
        { QStringLiteral("size"), cellText(table, row, COL_SIZE) },
        { QStringLiteral("colour"), cellText(table, row, COL_COLOUR) },
        { QStringLiteral("loss"), cellText(table, row, COL_LOSS).toDouble() },
        { QStringLiteral("work"), cellText(table, row, COL_WORK) },
        { QStringLiteral("batch"), cellText(table, row, COL_BATCH) },
        { QStringLiteral("des"), cellText(table, row, COL_DES) } };
    QJsonObject record;
    {
        addCutDialog dialog(m_mainid, nullptr);
        dialog.setRecord(old);
        if (dialog.exec() != QDialog::Accepted)
            return;
        record = withOrderAndOperator(dialog.record());
    }
    const qint64 oldQty = wholeQty(old.value(QStringLiteral("num")));
    const qint64 newQty = wholeQty(record.value(QStringLiteral("num")));
    bool sync = false;
    if (newQty < oldQty) {
        const int choice = askQuantityDecrease(record.value(QStringLiteral("bundle")).toString(), oldQty, newQty, true);
        if (choice == 0)
            return;
        sync = choice == 1;
    }
    record.insert(QStringLiteral("isSyncZgy"), sync);
    record.insert(QStringLiteral("_id"), id);
    qCInfo(lcCut) << "cutForm::on_pushButton_edit_clicked()" << record;

    Service::Call call;
    call.path = kUpdate;
    call.body = record;
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("updatecutting");
    call.failedToast.clear(); // the box below says it
    call.onBody = [this, record, id](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("updatecutting")))
            return;
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, kError, Service::refusalText(reply));
            return;
        }
        // The row shows the change before the reload arrives.
        const int r = rowOfRecord(id);
        if (r >= 0) {
            QTableWidget *t = ui->tableWidget;
            t->item(r, COL_BUNDLE)->setText(record.value(QStringLiteral("bundle")).toString());
            auto *num = centredItem(record.value(QStringLiteral("num")).toString());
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
        MessageBoxStyle::information(
            this, QStringLiteral("更新成功"), QStringLiteral("该条裁床数据已经更新成功，手机端请下拉刷新或再次扫码"));
        reload();
    };
    call.onFailed = [this](const QString &) { MessageBoxStyle::information(this, kError, kLoadError); };
    call.unknownTitle = kError;
    call.unknownText = QStringLiteral("裁床数据更新失败");
    call.onUnknown = [this] { reload(); };
    Service::send(call);
}

void cutForm::editBundleFromDetail(QJsonObject given, QDialog *detailDialog)
{
    const QPointer<QDialog> detail = detailDialog;
    const QString id = textOf(given, "_id");
    QJsonObject record;
    {
        addCutDialog dialog(m_mainid, nullptr);
        dialog.setRecord(given);
        if (dialog.exec() != QDialog::Accepted)
            return;
        record = withOrderAndOperator(dialog.record());
    }
    const qint64 oldQty = wholeQty(given.value(QStringLiteral("num")));
    const qint64 newQty = wholeQty(record.value(QStringLiteral("num")));
    bool sync = false;
    if (newQty < oldQty) {
        const int choice
            = askQuantityDecrease(record.value(QStringLiteral("bundle")).toString(), oldQty, newQty, false);
        if (choice == 0)
            return;
        sync = choice == 1;
    }
    record.insert(QStringLiteral("isSyncZgy"), sync);
    record.insert(QStringLiteral("_id"), id);
    qCInfo(lcCut) << "cutForm::editBundleFromDetail()" << record;

    Service::Call call;
    call.path = kUpdate;
    call.body = record;
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("updatecutting");
    call.failedToast.clear();
    call.onBody = [this, detail](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("updatecutting")))
            return;
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, kError, Service::refusalText(reply));
            return;
        }
        MessageBoxStyle::information(this, QStringLiteral("更新成功"), QStringLiteral("更新成功"));
        if (detail)
            detail->accept();
        reload();
    };
    call.onFailed = [this](const QString &) { MessageBoxStyle::information(this, kError, kLoadError); };
    call.unknownTitle = kError;
    call.unknownText = QStringLiteral("裁床数据更新失败");
    call.onUnknown = [this] { reload(); };
    Service::send(call);
}

// ---------------------------------------------------------------- deletes

void cutForm::on_pushButton_cancel_clicked()
{
    const QList<int> rows = checkedRows();
    if (rows.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请先勾选一行或多行，然后再点击删除"));
        return;
    }
    if (rows.size() >= 2) {
        const int choice = confirmDeleteChoice(true, rows.size());
        if (choice == -1) {
            qCInfo(lcCut) << "cutForm::on_pushButton_cancel_clicked() user canceled sync choice";
            return;
        }
        const QList<BatchItem> items = batchItems(rows, COL_NUM);
        if (items.isEmpty()) {
            MessageBoxStyle::information(this, kTip, QStringLiteral("选中行缺少有效删除ID，已取消操作"));
            return;
        }
        setEnabled(false);
        batchRemoveStep(items, choice == 1, 0, std::make_shared<BatchTally>());
        return;
    }
    const int row = rows.first();
    const int choice = confirmDeleteChoice(false, 1);
    if (choice == -1) {
        qCInfo(lcCut) << "cutForm::on_pushButton_cancel_clicked() cancel by user";
        return;
    }
    const bool sync = choice == 1;
    QTableWidget *table = ui->tableWidget;
    const QString id = recordId(table, row);
    const QString bundle = cellText(table, row, COL_BUNDLE);
    const QString qty = cellText(table, row, COL_NUM);
    if (id.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("选中行缺少有效删除ID，已取消操作"));
        return;
    }
    Service::Call call;
    call.path = kRemove;
    call.body = QJsonObject { { QStringLiteral("_id"), id }, { QStringLiteral("isSyncZgy"), sync } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("removecutting");
    call.failedToast.clear();
    call.onBody = [this, id, bundle, qty, sync](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("removecutting")))
            return;
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("删除失败"), Service::refusalText(reply));
            return;
        }
        const int r = rowOfRecord(id);
        if (r >= 0)
            ui->tableWidget->removeRow(r);
        reload();
        const QString text = sync ? reply.value(QStringLiteral("message")).toString()
                                  : QStringLiteral("已删除 第%1扎 共%2件").arg(bundle, qty);
        if (!text.isEmpty())
            MessageBoxStyle::information(this, QStringLiteral("删除完成"), text);
    };
    call.onFailed = [this](const QString &) { MessageBoxStyle::information(this, kError, kLoadError); };
    call.unknownTitle = kError;
    call.unknownText = QStringLiteral("裁床数据删除失败");
    call.onUnknown = [this] { reload(); };
    Service::send(call);
}

void cutForm::removeBundleFromDetail(QJsonObject record, QDialog *detailDialog)
{
    const QPointer<QDialog> detail = detailDialog;
    const QString id = textOf(record, "_id");
    const QString bundle = textOf(record, "bundle");
    const QString qty = textOf(record, "num");
    const int choice = confirmDeleteChoice(false, 1);
    if (choice == -1)
        return;
    const bool sync = choice == 1;
    Service::Call call;
    call.path = kRemove;
    call.body = QJsonObject { { QStringLiteral("_id"), id }, { QStringLiteral("isSyncZgy"), sync } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("removecutting");
    call.failedToast.clear();
    call.onBody = [this, detail, bundle, qty, sync](const QByteArray &body) {
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("removecutting")))
            return;
        if (reply.value(QStringLiteral("status")).toInt() != 1) {
            MessageBoxStyle::information(this, QStringLiteral("删除失败"), Service::refusalText(reply));
            return;
        }
        const QString text = sync ? reply.value(QStringLiteral("message")).toString()
                                  : QStringLiteral("已删除 第%1扎 共%2件").arg(bundle, qty);
        MessageBoxStyle::information(this, QStringLiteral("删除完成"), text);
        if (detail)
            detail->accept();
        reload();
    };
    call.onFailed = [this](const QString &) {
        MessageBoxStyle::information(this, kError, QStringLiteral("删除失败，请确认网络正常后再试"));
    };
    call.unknownTitle = kError;
    call.unknownText = QStringLiteral("裁床数据删除失败");
    // The detail shows the bundle as it was before: the list shows it now.
    call.onUnknown = [this, detail] {
        if (detail)
            detail->accept();
        reload();
    };
    Service::send(call);
}

// ---------------------------------------------------------------- batch changes

QList<cutForm::BatchItem> cutForm::batchItems(const QList<int> &rows, int column) const
{
    QList<BatchItem> items;
    const QTableWidget *table = ui->tableWidget;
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

void cutForm::on_batchEditNum_triggered()
{
    batchEditField(QStringLiteral("num"), QStringLiteral("数量"), COL_NUM);
}

void cutForm::on_batchEditSize_triggered()
{
    batchEditField(QStringLiteral("size"), QStringLiteral("尺码"), COL_SIZE);
}

void cutForm::on_batchEditColour_triggered()
{
    batchEditField(QStringLiteral("colour"), QStringLiteral("颜色"), COL_COLOUR);
}

void cutForm::on_batchEditBatch_triggered()
{
    batchEditField(QStringLiteral("batch"), QStringLiteral("床号"), COL_BATCH);
}

void cutForm::batchEditField(const QString &key, const QString &label, int column)
{
    const QList<int> rows = checkedRows();
    if (rows.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请先勾选一行或多行，然后再批量修改%1").arg(label));
        return;
    }
    QString value;
    bool sync = false;
    if (!BundleDialogs::batchValue(this, key, label, rows.size(), &value, &sync))
        return;
    if (value.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("新%1不能为空").arg(label));
        return;
    }
    if (!MessageBoxStyle::question(this, QStringLiteral("批量修改确认"),
            QStringLiteral("确定要将选中的 <b>%1 扎</b> 的%2统一修改为 <b>%3</b> 吗？")
                .arg(rows.size())
                .arg(label, MessageBoxStyle::boundedText(value).toHtmlEscaped()),
            QString(), 1))
        return;
    const QList<BatchItem> items = batchItems(rows, column);
    if (items.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("选中行缺少有效ID，已取消操作"));
        return;
    }
    setEnabled(false);
    auto tally = std::make_shared<BatchTally>();
    tally->label = label;
    batchUpdateStep(items, key, label, value, sync, 0, tally);
}

// One request of a run at a time. Each bundle is counted once, on the final
// outcome of its request (a time-out's retry may still answer), and the run
// moves on and ends exactly once.
void cutForm::batchUpdateStep(QList<BatchItem> items, QString key, QString label, QString value, bool isSyncZgy,
    int index, std::shared_ptr<BatchTally> tally)
{
    if (index >= items.size()) {
        setEnabled(true);
        reload();
        showBatchUpdateResult(*tally);
        return;
    }
    const BatchItem item = items.at(index);
    QJsonObject body { { QStringLiteral("_id"), item.id }, { key, value } };
    if (key == QLatin1String("num"))
        body.insert(QStringLiteral("isSyncZgy"), isSyncZgy);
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
    call.window = this;
    call.busyState = false; // the run keeps the form disabled itself
    call.logName = QStringLiteral("batchUpdate");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [item, label, value, finish](const QByteArray &bytes) {
        QJsonObject reply;
        if (!Service::parseReply(bytes, &reply, QStringLiteral("batchUpdate"))) {
            finish(BatchTally::Failed,
                QStringLiteral("× 第%1扎 %2修改失败：%3").arg(item.bundle, label, Service::badReplyText()));
            return;
        }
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
    call.onUnknown = [item, label, finish] {
        finish(BatchTally::Unknown, QStringLiteral("× 第%1扎 %2修改结果未知").arg(item.bundle, label));
    };
    Service::send(call);
}

void cutForm::batchRemoveStep(QList<BatchItem> items, bool isSyncZgy, int index, std::shared_ptr<BatchTally> tally)
{
    if (index >= items.size()) {
        setEnabled(true);
        reload();
        showBatchRemoveResult(*tally);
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
    call.body = QJsonObject { { QStringLiteral("_id"), item.id }, { QStringLiteral("isSyncZgy"), isSyncZgy } };
    call.window = this;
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
        if (reply.value(QStringLiteral("status")).toInt() == 1)
            finish(BatchTally::Done, QStringLiteral("√ 第%1扎 共%2件 删除成功").arg(item.bundle, item.shown));
        else
            finish(BatchTally::Failed,
                QStringLiteral("× 第%1扎 共%2件 删除失败：%3")
                    .arg(item.bundle, item.shown, MessageBoxStyle::boundedText(Service::refusalText(reply), 200)));
    };
    call.onFailed = [item, finish](const QString &) {
        finish(BatchTally::Failed, QStringLiteral("× 第%1扎 共%2件 删除失败：网络错误").arg(item.bundle, item.shown));
    };
    call.unknownSaidByCaller = true;
    call.onUnknown = [item, finish] {
        finish(BatchTally::Unknown, QStringLiteral("× 第%1扎 共%2件 删除结果未知").arg(item.bundle, item.shown));
    };
    Service::send(call);
}

void cutForm::showBatchUpdateResult(const BatchTally &tally)
{
    BundleDialogs::batchResult(this, QStringLiteral("批量修改%1完成").arg(tally.label), tally.succeeded, tally.failed,
        tally.lines, tally.unknown);
}

void cutForm::showBatchRemoveResult(const BatchTally &tally)
{
    BundleDialogs::batchResult(
        this, QStringLiteral("批量删除完成"), tally.succeeded, tally.failed, tally.lines, tally.unknown);
}

// ---------------------------------------------------------------- lookup and detail

QString cutForm::normalizeBundle(const QString &text)
{
    QString key = text.trimmed();
    int i = 0;
    while (i < key.size() && key.at(i) == QLatin1Char('0'))
        ++i;
    key = key.mid(i);
    return key.isEmpty() ? QStringLiteral("0") : key;
}

void cutForm::onLocateReturn()
{
    const QString text = ui->lineEdit_bundleLocate->text().trimmed();
    if (text.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请输入有效扎号"));
        return;
    }
    searchBundle(text);
}

void cutForm::searchBundle(const QString &text)
{
    if (m_totalCount <= 0) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("暂无裁床数据，无法定位"));
        return;
    }
    const QString key = text.trimmed();
    if (key.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请输入有效扎号"));
        return;
    }
    const QString normal = normalizeBundle(key);
    QTableWidget *table = ui->tableWidget;
    if (m_showingRows) {
        for (int r = 0; r < table->rowCount(); ++r) {
            const QString cell = cellText(table, r, COL_BUNDLE).trimmed();
            if (cell == key || normalizeBundle(cell) == normal) {
                highlightRow(r);
                return;
            }
        }
    }
    // A reply after the time-out was told opens nothing.
    auto told = std::make_shared<bool>(false);
    Service::Call call;
    call.path = kSearch;
    call.body = QJsonObject { { QStringLiteral("mainid"), m_mainid }, { QStringLiteral("bundle"), key } };
    call.window = this;
    call.indicator = m_indicator;
    call.logName = QStringLiteral("searchbundle");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [this, told](const QByteArray &body) {
        if (*told)
            return;
        *told = true;
        QJsonObject reply;
        if (!readReply(this, body, &reply, QStringLiteral("searchbundle")))
            return;
        if (reply.value(QStringLiteral("status")).toInt() == 1 && reply.value(QStringLiteral("data")).isObject())
            showBundleDetail(reply.value(QStringLiteral("data")).toObject());
        else
            MessageBoxStyle::information(this, kTip, QStringLiteral("未找到该扎号"));
    };
    call.onFailed = [this, told](const QString &error) {
        if (*told)
            return;
        *told = true;
        qCWarning(lcCut).noquote() << "searchbundle failed:" << error;
        MessageBoxStyle::information(this, kTip, QStringLiteral("搜索失败，请检查网络"));
    };
    call.onTimeout = [this, told] {
        if (*told)
            return;
        *told = true;
        MessageBoxStyle::information(this, kTip, QStringLiteral("搜索超时"));
    };
    Service::send(call);
}

void cutForm::highlightRow(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    table->setCurrentCell(row, COL_BUNDLE);
    table->selectRow(row);
    if (QTableWidgetItem *item = table->item(row, COL_BUNDLE)) {
        const QPoint corner = table->visualItemRect(item).topLeft();
        const int y = table->viewport()->mapTo(ui->scrollArea->widget(), corner).y();
        QScrollBar *bar = ui->scrollArea->verticalScrollBar();
        bar->setValue(qBound(bar->minimum(), y - ui->scrollArea->viewport()->height() / 2, bar->maximum()));
    }
    const QColor tint(QStringLiteral("#FFF2CC"));
    for (int c = 0; c < table->columnCount(); ++c) {
        if (QTableWidgetItem *cell = table->item(row, c))
            cell->setBackground(tint);
    }
    QTimer::singleShot(1200, this, [this, row] {
        QTableWidget *t = ui->tableWidget;
        if (row >= t->rowCount())
            return;
        for (int c = 0; c < t->columnCount(); ++c) {
            if (QTableWidgetItem *cell = t->item(row, c))
                cell->setData(Qt::BackgroundRole, QVariant());
        }
    });
}

void cutForm::showBundleDetail(const QJsonObject &record)
{
    auto *dialog = new bundleDetailDialog(record, this);
    connect(dialog, &bundleDetailDialog::editClicked, this,
        [this, dialog] { editBundleFromDetail(dialog->record(), dialog); });
    connect(dialog, &bundleDetailDialog::removeClicked, this,
        [this, dialog] { removeBundleFromDetail(dialog->record(), dialog); });
    connect(dialog, &bundleDetailDialog::progressClicked, this, [this, dialog] {
        auto *progress
            = new BundleProgressDialog(m_mainid, textOf(dialog->record(), "bundle"), m_style, m_orderid, this);
        progress->exec();
        progress->deleteLater();
    });
    dialog->exec();
    delete dialog;
}

void cutForm::on_viewBundleProgress_clicked()
{
    qCInfo(lcCut) << "cutForm::on_viewBundleProgress_clicked()";
    QTableWidget *table = ui->tableWidget;
    const int row = m_showingRows ? table->currentRow() : -1;
    if (row < 0 || row >= table->rowCount()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("请先选中一行，然后再查看工序进度"));
        return;
    }
    const QString bundle = cellText(table, row, COL_BUNDLE);
    if (bundle.isEmpty()) {
        MessageBoxStyle::information(this, kTip, QStringLiteral("无法获取扎号"));
        return;
    }
    qCInfo(lcCut) << "Open BundleProgressDialog for bundle:" << bundle;
    auto *progress = new BundleProgressDialog(m_mainid, bundle, m_style, m_orderid, this);
    progress->exec();
    progress->deleteLater();
}
