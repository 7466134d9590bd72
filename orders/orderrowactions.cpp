/*
 * Carries out the menu actions of an order table's current row. An action that changes an order
 * reads the row into an OrderRowRef, asks for confirmation, builds a small JSON body around the
 * order's id and passes it to sendAction; the outcome arrives later in callbacks, which tell the
 * user and run the page's reload. Both lock paths meet in sendLocks and rely on the flags that
 * setLockFlags stored in the lock cell during the fill. The QR actions send no request from here
 * and work through a qrcodeForm card.
 */
#include "orderrowactions.h"

#include "records/orderrecord.h"
#include "orderwindows.h"
#include "qrcodeform.h"

#include "common/consumablesdialog.h"
#include "common/messageboxstyle.h"
#include "common/qrcodeimage.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wechatlaunch.h"
#include "net/service.h"

#include <QAction>
#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace OrderRowActions {

namespace {

// Ties a lock bit to the key the service expects in the request body.
struct FlagInfo
{
    LockFlag flag;
    const char *key;
};
// Drives both the single toggle and the lock-all request. A new flag needs an entry here as well
// as in lockFlagsOf and setLockMenuTexts, or it is never sent.
const FlagInfo kFlags[] = { { LockOrder, "lockorder" }, { LockCutting, "lockcutting" },
    { LockRegister, "lockregister" }, { StopRegister, "stopregister" } };

// One request of this file: the page stays usable while it is out, the
// reply is handled on its own (several may be out at once). A lost answer
// is said in the unknown outcome's box, then the page reads its rows again.
void sendAction(QWidget *page, const QString &path, const QJsonObject &body,
    const std::function<void(const QJsonObject &)> &onData, const std::function<void(const QJsonObject &)> &onRefused,
    const std::function<void()> &reload)
{
    Service::Call call;
    call.path = path;
    call.body = body;
    call.window = page;
    call.busyState = false;
    // The last path segment: "/admin/setlockstatus" is logged as "setlockstatus". Without a slash
    // lastIndexOf gives -1, so mid(0) keeps the whole path.
    call.logName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    call.onData = onData;
    call.onRefused = onRefused;
    // Calling an empty std::function throws, hence the test before the call.
    call.onUnknown = [reload] {
        if (reload)
            reload();
    };
    Service::send(call);
}

void sendLocks(QWidget *page, const QString &orderId, const QJsonObject &flags, const QString &done,
    const std::function<void()> &reload)
{
    // Works on a copy, to which the order's id is added. Only the lock keys the caller put in are
    // sent, so a single toggle does not mention the other three.
    QJsonObject body = flags;
    body.insert(QStringLiteral("_id"), orderId);
    // The callbacks run after this function has returned. The QPointer becomes null when the page
    // is destroyed, and the success path tests it after the box, so a page that is gone by then is
    // not reloaded.
    QPointer<QWidget> guard(page);
    sendAction(
        page, QStringLiteral("/admin/setlockstatus"), body,
        [guard, done, reload](const QJsonObject &) {
            MessageBoxStyle::information(guard, QStringLiteral("成功"), done);
            if (guard && reload)
                reload();
        },
        [guard](const QJsonObject &reply) {
            MessageBoxStyle::information(guard, QStringLiteral("错误"), Service::refusalText(reply));
        },
        reload);
}

// A missing "message", or one that is no string, reads as an empty text and gives the fallback.
QString messageOr(const QJsonObject &reply, const QString &fallback)
{
    const QString message = reply.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? fallback : message;
}

} // namespace

int lockFlagsOf(const OrderRecord &order)
{
    // One bit for each flag: an order with lockorder and lockregister set gives 1 | 4 = 5.
    return (order.lockorder ? LockOrder : 0) | (order.lockcutting ? LockCutting : 0)
        | (order.lockregister ? LockRegister : 0) | (order.stopregister ? StopRegister : 0);
}

void setLockFlags(QTableWidgetItem *lockCell, const OrderRecord &order)
{
    lockCell->setData(lockFlagsRole, lockFlagsOf(order));
}

int rowLockFlags(const QTableWidget *table, int row, int lockColumn)
{
    // Callers may pass currentRow() as it is, -1 included. A cell without stored flags also gives
    // 0, since an invalid QVariant converts to 0, and the row then counts as unlocked.
    const QTableWidgetItem *cell = row < 0 ? nullptr : table->item(row, lockColumn);
    return cell ? cell->data(lockFlagsRole).toInt() : 0;
}

void setLockMenuTexts(const LockActions &actions, int flags)
{
    // The text names what a click will do, so a set flag shows the unlocking word. All four
    // actions must be set; LockActions starts them as null and no test is made here.
    actions.lockOrder->setText(flags & LockOrder ? QStringLiteral("解锁订单") : QStringLiteral("锁定订单"));
    actions.lockCutting->setText(flags & LockCutting ? QStringLiteral("解锁裁床") : QStringLiteral("锁定裁床"));
    actions.lockRegister->setText(flags & LockRegister ? QStringLiteral("解锁登记") : QStringLiteral("锁定登记"));
    actions.stopRegister->setText(flags & StopRegister ? QStringLiteral("恢复登记") : QStringLiteral("暂停登记"));
}

bool requireCurrentRow(QWidget *page, const QTableWidget *table, OrderRowRef *row)
{
    // The order of the tests matters: row is looked at only after currentOrderRow has filled it.
    // An empty id is refused because the requests name their order by it.
    if (table->currentRow() < 0 || !currentOrderRow(table, row) || row->id.isEmpty()) {
        MessageBoxStyle::information(page, QStringLiteral("提示"), QStringLiteral("请先选择一个订单"));
        return false;
    }
    return true;
}

void toggleLock(QWidget *page, const QTableWidget *table, int lockColumn, LockFlag flag, const ToggleTexts &texts,
    const std::function<void()> &reload)
{
    OrderRowRef row;
    if (!requireCurrentRow(page, table, &row))
        return;
    // Taken from the loaded flags, not asked from the service again: with flags 5, LockRegister
    // (4) is set, so the unlock texts are shown and false is sent.
    const bool locked = rowLockFlags(table, table->currentRow(), lockColumn) & flag;
    if (!MessageBoxStyle::question(page, locked ? texts.unlockTitle : texts.lockTitle,
            locked ? texts.unlockText : texts.lockText, QString(), 1))
        return;
    // Ends with exactly one key. For the example of flags 5 and LockRegister the body is
    // lockregister = false plus the id.
    QJsonObject flags;
    for (const FlagInfo &f : kFlags) {
        if (f.flag == flag)
            flags.insert(QLatin1String(f.key), !locked);
    }
    sendLocks(page, row.id, flags, texts.done, reload);
}

void setAllLocks(QWidget *page, const QTableWidget *table, bool lock, const std::function<void()> &reload)
{
    OrderRowRef row;
    if (!requireCurrentRow(page, table, &row))
        return;
    const bool ok = lock
        ? MessageBoxStyle::question(page, QStringLiteral("锁定全部"),
            QStringLiteral("将同时锁定订单、裁床、登记，并暂停登记。仅超级管理员可以解锁"), QString(), 1)
        : MessageBoxStyle::question(page, QStringLiteral("解锁全部"),
            QStringLiteral("将同时解锁订单、裁床、登记，并恢复登记。对应功能将恢复为可编辑状态"), QString(), 1);
    if (!ok)
        return;
    // All four keys get the same value, so a mixed row ends up uniform.
    QJsonObject flags;
    for (const FlagInfo &f : kFlags)
        flags.insert(QLatin1String(f.key), lock);
    sendLocks(page, row.id, flags, lock ? QStringLiteral("锁定全部已更新") : QStringLiteral("解锁全部已更新"), reload);
}

void setCompleted(QWidget *page, const QTableWidget *table, const std::function<void()> &reload)
{
    OrderRowRef row;
    if (!requireCurrentRow(page, table, &row))
        return;
    // The style is the user's own text inside rich text.
    const QString style = MessageBoxStyle::boundedText(row.style).toHtmlEscaped();
    if (!MessageBoxStyle::question(page, QStringLiteral("确认完成"),
            QStringLiteral("确定将订单\"") + style + QStringLiteral("\"设置为完成状态吗？这会将进度设置为100%。"),
            QString(), 1))
        return;
    // The reply comes after this call has ended, perhaps after the page is gone; the guard decides
    // whether reload may still run.
    QPointer<QWidget> guard(page);
    sendAction(
        page, QStringLiteral("/admin/setordercompleted"), { { QStringLiteral("_id"), row.id } },
        [guard, reload](const QJsonObject &) {
            showToast(guard, QStringLiteral("设置成功"), 500);
            if (guard && reload)
                reload();
        },
        [guard](const QJsonObject &reply) {
            MessageBoxStyle::information(
                guard, QStringLiteral("操作失败"), messageOr(reply, QStringLiteral("设置完成状态失败")));
        },
        reload);
}

void refreshProgress(QWidget *page, const QTableWidget *table, const std::function<void()> &reload)
{
    OrderRowRef row;
    if (!requireCurrentRow(page, table, &row))
        return;
    // Escaped because the style is placed in rich text, where characters such as < would be read
    // as markup.
    const QString style = MessageBoxStyle::boundedText(row.style).toHtmlEscaped();
    if (!MessageBoxStyle::question(page, QStringLiteral("刷新进度"),
            QStringLiteral("确定要刷新订单\"") + style + QStringLiteral("\"的进度吗？"), QString(), 1))
        return;
    QPointer<QWidget> guard(page);
    sendAction(
        page, QStringLiteral("/admin/refreshorderprogress"), { { QStringLiteral("_id"), row.id } },
        [guard, reload](const QJsonObject &) {
            showToast(guard, QStringLiteral("刷新成功"), 500);
            if (guard && reload)
                reload();
        },
        [guard](const QJsonObject &reply) {
            MessageBoxStyle::information(
                guard, QStringLiteral("刷新失败"), messageOr(reply, QStringLiteral("刷新进度失败")));
        },
        reload);
}

void copyOrderQr(QWidget *page, const QTableWidget *table)
{
    OrderRowRef row;
    // Without a readable row this ends silently, unlike the requests, which show a box through
    // requireCurrentRow.
    if (!currentOrderRow(table, &row))
        return;
    // The card is never shown here, it only produces the clipboard content. As a child of the page
    // it would stay until the page goes, so it is released right after use.
    auto *card = new qrcodeForm(row.number, page);
    const bool copied = card->copyOrderQrToClipboard(row.number, row.style, row.cutQuantity);
    card->deleteLater();
    if (!copied)
        return;
    if (MessageBoxStyle::question(page, QStringLiteral("温馨提示"),
            MessageBoxStyle::boundedText(row.style).toHtmlEscaped()
                + QStringLiteral("二维码已经复制至剪切板，是否去微信粘贴发送？"),
            QString(), 1))
        startWeChat(page);
}

void showOrderQr(QWidget *page, const QTableWidget *table)
{
    OrderRowRef row;
    if (!currentOrderRow(table, &row))
        return;
    auto *card = new qrcodeForm(row.number, page);
    // The result is not looked at: the card opens whether or not the copy succeeded.
    card->copyOrderQrToClipboard(row.number, row.style, row.cutQuantity);
    card->exec(); // deletes itself when closed
}

QString consumablesShopUrl()
{
    return Consumables::shopUrl();
}

void showConsumablesDialog()
{
    Consumables::showDialog();
}

} // namespace OrderRowActions
