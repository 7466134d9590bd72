// Settlement by order as a new user handles it against the real stand-in
// with its demo factory: the orders of the last two months listed and
// ticked, settled with a remark, the settlement found in the list that
// opens, and a second settlement of the same orders refused.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"
#include "wages/ordersettlementform.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

namespace {

} // namespace

class TestE2eOrderSettle : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;

private slots:
    void initTestCase()
    {
        standin = std::make_unique<StandinProcess>();
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        serviceBaseUrl = standin->baseUrl();
        login = standin->signIn();
        QVERIFY(login.ok);
        UserStore::current().permissionTexts = QJsonArray { QStringLiteral("超级管理员") };
    }

    void settleTheDemoOrdersOfTheRange()
    {
        OrderSettlementForm form;
        form.show();
        auto *table = form.findChild<QTableWidget *>("tableWidget");
        QTRY_VERIFY(form.isEnabled() && table->rowCount() > 0);
        QVERIFY(UiSeam::boxes().isEmpty());
        QCOMPARE(form.checkedOrderIds().size(), table->rowCount());

        // The settlement list opens once the settlement is booked: read its
        // newest row and close it.
        QString newestDesc;
        QTimer closer;
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->inherits("SettlementRecord"))
                return;
            auto *list = modal->findChild<QTableWidget *>("settlementTable");
            if (modal->isEnabled() && list && list->item(0, 4)) {
                newestDesc = list->item(0, 4)->text();
                modal->close();
            }
        });
        closer.start();

        form.findChild<QLineEdit *>("lineEdit_desc")->setText(QStringLiteral("三月订单"));
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(&form, QStringLiteral("结算选中订单"))->click();
        QTRY_VERIFY(!newestDesc.isEmpty());
        QCOMPARE(newestDesc, QStringLiteral("三月订单"));
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, QStringLiteral("订单结算成功！"));
        QTRY_VERIFY(form.isEnabled() && table->rowCount() > 0);

        // Everything those orders had is settled now: a second time is refused.
        UiSeam::clearRecords();
        UiSeam::setNextAnswer(true);
        TestHelpers::buttonByText(&form, QStringLiteral("结算选中订单"))->click();
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
        QCOMPARE(UiSeam::boxesOfKind("information").first().title, QStringLiteral("错误"));
        QVERIFY(!UiSeam::boxesOfKind("information").first().text.isEmpty());
        QTRY_VERIFY(form.isEnabled());
    }
};

TESS_TEST_MAIN(TestE2eOrderSettle)
#include "tst_e2e_ordersettle.moc"
