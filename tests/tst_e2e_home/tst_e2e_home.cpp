// A new user's way from "我的订单" to "历史记录": the real stand-in with its
// demo factory, the demo administrator logged in. An order opened from the
// order list appears on the home list, whose row menu opens every window of
// the order; a favourite set from the order list is kept by the service; the
// message centre reads and marks the service's notices as it answers them.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "messages/messageform.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "orders/historyform.h"
#include "orders/neworderform.h"
#include "printing/printerform.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testopener.h"

#include <QAction>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Goes depth first in menu order: an action's own text is compared before its submenu is entered,
// and the first exact match ends the search. Null means no entry at any depth carries the text.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = entry(*a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Runs a trigger that blocks in a modal dialog's own event loop and returns "class|title" of that
// dialog. The timer has to be started before trigger(), since its ticks arrive only inside that
// nested loop. An empty result means no modal window was seen, for instance because the trigger
// returned without running an event loop.
QString modalOpenedBy(const std::function<void()> &trigger)
{
    QString seen;
    QTimer poll;
    poll.setInterval(10);
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            seen = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('|') + w->windowTitle();
            // The name and title are taken first; reject() then ends the dialog's loop, which lets
            // trigger() return.
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            poll.stop();
        } else if (++tries > 500) {
            poll.stop();
        }
    });
    poll.start();
    trigger();
    return seen;
}

// A cell without an item reads as empty text, so a waiting comparison can poll a table that is
// still being filled.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// Hidden windows and subclasses of T count too. The list is a snapshot of plain pointers and owns
// nothing.
template <typename T> QList<T *> topLevels()
{
    QList<T *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w))
            out << t;
    }
    return out;
}

} // namespace

class TestE2eHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs these in the order declared, on one service and one pair of windows. The first
    // needs the history still empty, and the second works on the order rows that the first has
    // loaded.
    void orderOpenedFromListReachesHome();
    void favouriteKeptByService();
    void messagesMarkedReadAsTheServiceAnswers();

private:
    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<allOrderForm> list;
    std::unique_ptr<historyForm> home;
};

void TestE2eHome::initTestCase()
{
    TestOpener::installApp();
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();

    const StandinProcess::Login login = standin->signIn();
    QVERIFY2(login.ok, QJsonDocument(login.reply).toJson().constData());
    SetInidate(QStringLiteral("FIRST/FILE_ISFIRSTSHOWHELP"), "1");

    list = std::make_unique<allOrderForm>();
    list->resize(1400, 800);
    list->show();
    home = std::make_unique<historyForm>();
    home->resize(1400, 800);
}

void TestE2eHome::orderOpenedFromListReachesHome()
{
    // A new computer: nothing recent yet.
    QTRY_COMPARE(cellText(home->ui->tableWidget, 0, 0), QStringLiteral("------暂无历史数据------"));

    list->switchUpdate();
    QTableWidget *orders = list->ui->tableWidget;
    // Row index 3 is used below, so at least four rows are needed, in a table that takes input
    // again.
    QTRY_VERIFY(orders->rowCount() > 3 && orders->isEnabled());
    orders->setCurrentCell(3, 0);
    // Column 2 shows the order number and carries the order's id as user data; column 0 shows the
    // style.
    const QString orderId = orders->item(3, 2)->data(Qt::UserRole).toString();
    const QString style = orders->item(3, 0)->text();
    const QString number = orders->item(3, 2)->text();
    QCOMPARE(modalOpenedBy([&] { entry(list->orderTable->rowMenu, QStringLiteral("工序管理"))->trigger(); }),
        QStringLiteral("ZgyManager|工序管理-款式：%1 编号：%2").arg(style, number));

    // The home list picks it up by itself.
    QTableWidget *recent = home->ui->tableWidget;
    // A single row is not enough: the placeholder for an empty history also sits in row 0, at
    // column 0. Until column 2 has an item, an empty string is compared and the wait goes on.
    QTRY_COMPARE(
        recent->rowCount() == 1 && recent->item(0, 2) ? recent->item(0, 2)->data(Qt::UserRole).toString() : QString(),
        orderId);
    QCOMPARE(recent->item(0, 0)->text(), style);
    QVERIFY(recent->isEnabled());
    QTRY_VERIFY(home->isEnabled());

    recent->setCurrentCell(0, 0);
    const QStringList modal { QStringLiteral("进度仪表盘"), QStringLiteral("登记和统计"), QStringLiteral("裁床管理"),
        QStringLiteral("打印菲票") };
    // Each of these entries blocks in a modal dialog, whose title must name the style of the
    // selected row.
    for (const QString &text : modal) {
        const QString seen = modalOpenedBy([&] { entry(home->orderTable->rowMenu, text)->trigger(); });
        QVERIFY2(!seen.isEmpty() && seen.contains(style), qPrintable(text + QStringLiteral(": ") + seen));
    }
    // These three open ordinary windows and return at once, so they are triggered without the
    // modal helper and their windows are counted afterwards.
    entry(home->orderTable->rowMenu, QStringLiteral("编辑订单"))->trigger();
    entry(home->orderTable->rowMenu, QStringLiteral("复制订单"))->trigger();
    entry(home->orderTable->rowMenu, QStringLiteral("扎号二维码"))->trigger();
    const QList<newOrderForm *> editors = topLevels<newOrderForm>();
    QCOMPARE(editors.size(), 2);
    // Editing and copying both start from the same order, so both editors must report its id.
    for (newOrderForm *e : editors)
        QCOMPARE(e->orderId(), orderId);
    QCOMPARE(topLevels<printerform>().size(), 1);
    // topLevels looks through the whole application, so windows left here would still be there for
    // the later tests.
    qDeleteAll(editors);
    qDeleteAll(topLevels<printerform>());
    QCOMPARE(GetStockNumList(), orderId);
}

void TestE2eHome::favouriteKeptByService()
{
    QTableWidget *orders = list->ui->tableWidget;
    int row = -1;
    // Stops at the first order that is not yet a favourite, because the toast expected below
    // speaks of one being added.
    for (int r = 0; r < orders->rowCount() && row < 0; ++r) {
        if (!UserStore::current().isFavoriteOrder(orders->item(r, 2)->data(Qt::UserRole).toString()))
            row = r;
    }
    QVERIFY(row >= 0);
    // Kept as text because the filter loads the table again, after which the row index no longer
    // stands for this order.
    const QString orderId = orders->item(row, 2)->data(Qt::UserRole).toString();
    orders->setCurrentCell(row, 0);
    UiSeam::clearRecords();
    list->orderTable->favoriteAction->trigger();
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("toast")).first().text, QStringLiteral("已添加到收藏"));

    // The favourites filter is the service's view of the list.
    QTest::mouseClick(
        [&] {
            for (QPushButton *b : list->findChildren<QPushButton *>()) {
                if (b->text() == QStringLiteral("我的收藏"))
                    return b;
            }
            // The cast gives both returns the same type, which a lambda with a deduced return type
            // requires.
            return static_cast<QPushButton *>(nullptr);
        }(),
        Qt::LeftButton);
    QTRY_VERIFY(list->isEnabled() && list->filterMode == QStringLiteral("favorites"));
    QStringList shown;
    for (int r = 0; r < orders->rowCount(); ++r)
        shown << (orders->item(r, 2) ? orders->item(r, 2)->data(Qt::UserRole).toString() : QString());
    QVERIFY(shown.contains(orderId));
}

void TestE2eHome::messagesMarkedReadAsTheServiceAnswers()
{
    // The demo administrator has five notices, three of them unread.
    QTRY_COMPARE(home->unreadCount, 3);
    UiSeam::clearRecords();
    home->ui->pushButton_message->click();
    // The guarded pointer turns null when the window is deleted, which the end of this test waits
    // for. value(0) gives null for an empty list, so a window that did not open fails the next
    // check.
    QPointer<MessageForm> centre = topLevels<MessageForm>().value(0);
    QVERIFY(centre);
    // Hides the member of the same name: from here on this is the list of messages, not the order
    // window.
    auto *list = centre->findChild<QListWidget *>(QStringLiteral("listWidget"));
    QTRY_COMPARE(list->count(), 5);
    // The card of a message, looked up afresh: a list read again holds new items.
    const auto card = [list](const QString &id) -> QListWidgetItem * {
        for (int r = 0; r < list->count(); ++r) {
            if (list->item(r)->data(Qt::UserRole).toString() == id)
                return list->item(r);
        }
        return nullptr;
    };
    QString id;
    for (int r = 0; r < list->count() && id.isEmpty(); ++r) {
        // User data holds the message id, and five roles further its read state. The first unread
        // message is taken.
        if (list->item(r)->data(Qt::UserRole + 5).toString() == QLatin1String("unread"))
            id = list->item(r)->data(Qt::UserRole).toString();
    }
    QVERIFY(!id.isEmpty());

    // A mark-read the service did turns the card read; nothing is said and
    // the list stays as it is.
    centre->onItemClicked(card(id));
    // The answer must be in before the boxes are checked: looked at earlier, an empty list would
    // prove nothing about a failed call.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QVERIFY2(UiSeam::boxes().isEmpty(), qPrintable(UiSeam::boxes().value(0).text));
    QCOMPARE(list->count(), 5);
    QVERIFY(card(id));
    QCOMPARE(card(id)->data(Qt::UserRole + 5).toString(), QStringLiteral("read"));
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(list->itemWidget(card(id))->graphicsEffect());
    QVERIFY(fade);
    QCOMPARE(fade->opacity(), 0.6);

    // "全部已读" under "未读" leaves nothing unread.
    for (QPushButton *b : centre->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("未读"))
            b->click();
    }
    // Three were unread and one has just been read, so two remain under this filter.
    QTRY_COMPARE(list->count(), 2);
    centre->findChild<QPushButton *>(QStringLiteral("btnMarkAll"))->click();
    QTRY_COMPARE(list->count(), 0);
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    QVERIFY(UiSeam::boxes().isEmpty());
    QVERIFY(Service::refusedCalls().isEmpty());

    // Closed, the home list counts again.
    centre->close();
    // The window may be deleted only after control returns to the event loop, hence the wait.
    QTRY_VERIFY(!centre);
    QTRY_COMPARE(home->unreadCount, 0);
}

TESS_TEST_MAIN(TestE2eHome)
#include "tst_e2e_home.moc"
