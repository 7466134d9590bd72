#pragma once

// The row actions both order lists share: the lock submenu and its six
// requests, completion, the progress refresh, and the order QR entries.
// The order table of both lists (ordertable.h) calls these with its table,
// the row's order and the page's reload.
//
// The lock state a row acts on is the one the list loaded: the fill stores
// the four flags in the lock cell (lockFlagsRole) next to the words shown,
// so an edited cell text never changes what is sent.

#include <QJsonObject>
#include <QString>
#include <Qt>
#include <functional>

class QAction;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
struct OrderRecord;
struct OrderRowRef;

namespace OrderRowActions {

enum LockFlag {
    LockOrder = 1, // "订单", "lockorder"
    LockCutting = 2, // "裁床", "lockcutting"
    LockRegister = 4, // "登记", "lockregister"
    StopRegister = 8, // "暂停", "stopregister"
};
constexpr int lockFlagsRole = Qt::UserRole + 1;

int lockFlagsOf(const OrderRecord &order);
// Stores the loaded flags in the lock cell.
void setLockFlags(QTableWidgetItem *lockCell, const OrderRecord &order);
// The loaded flags of a row; 0 when the row has no lock cell.
int rowLockFlags(const QTableWidget *table, int row, int lockColumn);

struct LockActions
{
    QAction *lockOrder = nullptr;
    QAction *lockCutting = nullptr;
    QAction *lockRegister = nullptr;
    QAction *stopRegister = nullptr;
};
// "锁定订单"/"解锁订单" and the like, from the flags.
void setLockMenuTexts(const LockActions &actions, int flags);

// The order of the table's current row, or false after the box
// "提示" / "请先选择一个订单".
bool requireCurrentRow(QWidget *page, const QTableWidget *table, OrderRowRef *row);

// The confirmation texts of one toggle (which differ between the lists).
struct ToggleTexts
{
    QString lockTitle, lockText, unlockTitle, unlockText, done;
};
// Asks and sends one flag set to the opposite of what the row loaded.
void toggleLock(QWidget *page, const QTableWidget *table, int lockColumn, LockFlag flag, const ToggleTexts &texts,
    const std::function<void()> &reload);
// Asks and sends all four flags true (lock) or false (unlock), whatever the
// row shows.
void setAllLocks(QWidget *page, const QTableWidget *table, bool lock, const std::function<void()> &reload);
void setCompleted(QWidget *page, const QTableWidget *table, const std::function<void()> &reload);
void refreshProgress(QWidget *page, const QTableWidget *table, const std::function<void()> &reload);

// "复制订单码": the card to the clipboard, then the offer to open the
// messaging client. "订单二维码": the card, modal.
void copyOrderQr(QWidget *page, const QTableWidget *table);
void showOrderQr(QWidget *page, const QTableWidget *table);
// "去购买耗材": the fixed dialog of the consumables shop, modal.
void showConsumablesDialog();
// The shop page opened by "官网购买".
QString consumablesShopUrl();

} // namespace OrderRowActions
