// A new user opens the cutting form of demo orders: the real stand-in with
// its demo factory, the order taken from the order list as its row menu
// does, the bundles paged through as a user would.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/cutform.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

class TestE2eCutting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesThroughTheBundlesOfAnOrder();
    void orderWithoutBundles();

private:
    // The cutting form of the order list's row with that style, built with
    // the row's texts as the row menu builds it.
    std::unique_ptr<cutForm> openFromOrderList(const QString &style);

    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<allOrderForm> orders;
};

void TestE2eCutting::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    const StandinProcess::Login login = standin->login();
    QVERIFY(login.ok);
    UserStore &user = UserStore::current();
    user.reset();
    user.isLoggedIn = true;
    user._id = login.userId;
    user.password = login.token;
    user.belong_id = login.belongId;
    user.permissionTexts = login.reply.value("data").toObject().value("permissions").toArray();

    orders = std::make_unique<allOrderForm>();
    orders->show();
    orders->switchUpdate();
    QTRY_VERIFY(orders->ui->label_msg->text().contains(QStringLiteral("全部12条记录")));
}

std::unique_ptr<cutForm> TestE2eCutting::openFromOrderList(const QString &style)
{
    QTableWidget *t = orders->ui->tableWidget;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() != style)
            continue;
        auto form = std::make_unique<cutForm>(t->item(r, 2)->data(Qt::UserRole).toString(), t->item(r, 0)->text(),
            t->item(r, 2)->text(), t->item(r, 5)->text(), t->item(r, 6)->text(), orders.get());
        form->show();
        return form;
    }
    return nullptr;
}

void TestE2eCutting::pagesThroughTheBundlesOfAnOrder()
{
    auto form = openFromOrderList(QStringLiteral("风衣-2409"));
    QVERIFY(form);
    QVERIFY(form->windowTitle().startsWith(QStringLiteral("裁床管理   款式：风衣-2409   编号：")));
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/3 页 (共115条)"));
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_VERIFY(form->isEnabled());
    QTableWidget *table = form->ui->tableWidget;
    QCOMPARE(table->rowCount(), 50);
    QCOMPARE(table->item(0, cutForm::COL_BUNDLE)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(0, cutForm::COL_PRINTED)->text(), QStringLiteral("已打印"));
    QCOMPARE(table->item(0, cutForm::COL_WORK)->text(), QStringLiteral("王裁床"));
    QCOMPARE(form->ui->label_printStats->text(), QStringLiteral("已打印: 40 | 未打印: 75"));
    QCOMPARE(form->maxBundle(), 115);

    // The grid of what was cut, against the order.
    QVERIFY(!form->ui->tableWidget_all->isHidden());
    QVERIFY(form->ui->label_all->text().contains(QStringLiteral("风衣-2409 第1、2床 共115扎 合230件")));
    const int lastRow = form->ui->tableWidget_all->rowCount() - 1;
    const int lastColumn = form->ui->tableWidget_all->columnCount() - 1;
    QCOMPARE(form->ui->tableWidget_all->item(lastRow, lastColumn)->text(), QStringLiteral("230"));
    QVERIFY(form->m_hasOrderDetail);
    QVERIFY(form->m_demandText.startsWith(QStringLiteral("裁床需求 【数量 230  比例 ")));

    QTest::mouseClick(form->ui->pushButton_nextPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 2/3 页 (共115条)"));
    QTRY_COMPARE(table->item(0, cutForm::COL_BUNDLE)->text(), QStringLiteral("51"));
    QTRY_VERIFY(form->isEnabled());
    QTest::mouseClick(form->ui->pushButton_lastPage, Qt::LeftButton);
    QTRY_COMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 3/3 页 (共115条)"));
    QTRY_COMPARE(table->rowCount(), 15);
    QCOMPARE(table->item(14, cutForm::COL_BUNDLE)->text(), QStringLiteral("115"));
    QTRY_VERIFY(form->isEnabled());

    form->ui->comboBox_pageSize->setCurrentIndex(form->ui->comboBox_pageSize->findText(QStringLiteral("200")));
    QTRY_COMPARE(table->rowCount(), 115);
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共115条)"));
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("information")).isEmpty());
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
}

void TestE2eCutting::orderWithoutBundles()
{
    UiSeam::clearRecords();
    auto form = openFromOrderList(QStringLiteral("卫衣-2402"));
    QVERIFY(form);
    QTRY_VERIFY(form->isMaxBundleKnown());
    QTRY_COMPARE(form->ui->tableWidget->item(0, 0)->text(), QStringLiteral("------暂无裁床数据------"));
    QCOMPARE(form->ui->label_pageInfo->text(), QStringLiteral("第 1/1 页 (共0条)"));
    QCOMPARE(form->maxBundle(), 0);
    QVERIFY(form->ui->tableWidget_all->isHidden());
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(UiSeam::boxes().isEmpty());
}

TESS_TEST_MAIN(TestE2eCutting)
#include "tst_e2e_cutting.moc"
