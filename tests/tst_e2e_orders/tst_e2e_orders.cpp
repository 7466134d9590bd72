// A new user's first look at "我的订单": the real stand-in with its demo
// factory, the demo administrator logged in, the page driven as a user would.

#include "common/progressdelegate.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// Searches the whole widget tree below root and returns the first button whose caption matches
// exactly, or null. Callers use the result unchecked, so the caption has to exist.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Compares column 0 and skips rows whose cell has no item. The first match wins; -1 means none, so
// callers check the row before using it.
int rowOfStyle(QTableWidget *t, const QString &style)
{
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0) && t->item(r, 0)->text() == style)
            return r;
    }
    return -1;
}

QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared. Both tests drive the
// one page, and the second starts from what the first loaded, so the order matters.
class TestE2eOrders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoOrdersWithColoursAndPaging();
    void filtersAndSearchStayInTheFactory();

private:
    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<allOrderForm> page;
};

void TestE2eOrders::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();

    const StandinProcess::Login login = standin->signIn();
    QVERIFY2(login.ok, QJsonDocument(login.reply).toJson().constData());

    page = std::make_unique<allOrderForm>();
    page->resize(1400, 800);
    page->show();
}

void TestE2eOrders::demoOrdersWithColoursAndPaging()
{
    // The main window calls this each time it shows the page.
    page->switchUpdate();
    QTableWidget *t = page->ui->tableWidget;
    // The rows come from a reply that arrives later, so this runs the event loop until the label
    // shows the summary; the plain checks below rely on that wait. The update time varies, so just
    // the prefix is compared.
    QTRY_VERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("第1页，共1页，全部12条记录，更新时间：")));
    QCOMPARE(t->rowCount(), 12);
    QVERIFY(t->isEnabled());
    QCOMPARE(t->verticalHeaderItem(11)->text(), QStringLiteral("12"));
    QVERIFY(!column(t, 0).contains(QStringLiteral("针织衫-B01"))); // the other factory's
    QVERIFY(!buttonWithText(page.get(), QStringLiteral("回收站"))->isHidden());

    // Fully locked, completed and fully printed.
    const int polo = rowOfStyle(t, QStringLiteral("POLO衫-2407"));
    QVERIFY(polo >= 0);
    QCOMPARE(t->item(polo, 10)->text(), QStringLiteral("订单, 裁床, 登记, 暂停"));
    QCOMPARE(t->item(polo, 10)->background().color(), QColor(255, 200, 200));
    // The user role of column 2 holds the order id, the value the favourites check later passes to
    // isFavoriteOrder.
    QVERIFY(!t->item(polo, 2)->data(Qt::UserRole).toString().isEmpty());
    QCOMPARE(t->item(polo, 1)->background().color(), QColor(248, 236, 250)); // 已打印
    QCOMPARE(t->item(polo, 0)->background().color(), QColor(231, 248, 246)); // 有工序

    // No processes yet, nothing cut.
    const int hoodie = rowOfStyle(t, QStringLiteral("卫衣-2402"));
    QVERIFY(hoodie >= 0);
    QCOMPARE(t->item(hoodie, 10)->text(), QStringLiteral("正常"));
    QCOMPARE(t->item(hoodie, 0)->toolTip().section('\n', 2, 2), QStringLiteral("无工序"));
    QCOMPARE(t->item(hoodie, 4)->text(), QStringLiteral("0"));
    QVERIFY(t->item(hoodie, 3)->toolTip().endsWith(QStringLiteral("实裁为0，暂不显示进度颜色")));

    // Every row has its progress bar, and cut rows are coloured.
    int coloured = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QTableWidgetItem *bar = t->item(r, 11);
        QVERIFY(bar);
        const QVariant value = bar->data(ProgressDelegate::ValueRole);
        QVERIFY(value.isValid() && value.toInt() >= 0 && value.toInt() <= 100);
        // A cell whose background was never set returns an invalid variant here, which is how
        // coloured rows are told from uncoloured ones.
        coloured += t->item(r, 4)->data(Qt::BackgroundRole).isValid() ? 1 : 0;
    }
    QVERIFY(coloured >= 8);

    // The 12 orders fit on page 1 of 1, so there is no next page and the click has to end in a
    // message box.
    QTest::mouseClick(page->ui->pushButton_nextPage, Qt::LeftButton);
    QCOMPARE(UiSeam::boxes().last().text, QStringLiteral("已经是最后一页了"));
}

void TestE2eOrders::filtersAndSearchStayInTheFactory()
{
    QTableWidget *t = page->ui->tableWidget;
    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("已经完成")), Qt::LeftButton);
    QTRY_VERIFY(page->ui->label_msg->text().contains(QStringLiteral("全部3条记录")));
    // The label can change before the page is enabled again. A disabled widget ignores mouse
    // clicks, so the next click has to wait for this.
    QTRY_VERIFY(page->isEnabled());
    QStringList completed = column(t, 0);
    completed.sort();
    QCOMPARE(completed,
        (QStringList { QStringLiteral("POLO衫-2407"), QStringLiteral("短裤-2411"), QStringLiteral("马甲-2410") }));

    QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("我的收藏")), Qt::LeftButton);
    QTRY_VERIFY(page->ui->label_msg->text().contains(QStringLiteral("全部2条记录")));
    QTRY_VERIFY(page->isEnabled());
    for (int r = 0; r < t->rowCount(); ++r)
        QVERIFY(UserStore::current().isFavoriteOrder(t->item(r, 2)->data(Qt::UserRole).toString()));

    // "针织" only exists in the other factory.
    page->ui->search->insert(QStringLiteral("针织"));
    QTest::mouseClick(page->ui->btnOrderSearch, Qt::LeftButton);
    QTRY_VERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("共搜索到0条结果")));
    QTRY_VERIFY(page->isEnabled());
    // An empty result still leaves a row, with the placeholder in its first cell, so the row count
    // alone does not show that nothing was found.
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("------暂无数据------"));

    // insert replaces the selection. Without selectAll the new text would be added to the earlier
    // one and the search would be for both.
    page->ui->search->selectAll();
    page->ui->search->insert(QStringLiteral("优衣坊"));
    QTest::mouseClick(page->ui->btnOrderSearch, Qt::LeftButton);
    QTRY_VERIFY(page->ui->label_msg->text().startsWith(QStringLiteral("共搜索到3条结果")));
    QCOMPARE(
        column(t, 7), (QStringList { QStringLiteral("优衣坊"), QStringLiteral("优衣坊"), QStringLiteral("优衣坊") }));
}

TESS_TEST_MAIN(TestE2eOrders)
#include "tst_e2e_orders.moc"
