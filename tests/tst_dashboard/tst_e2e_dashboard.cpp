// A new user opens the dashboard of a demo order against the real stand-in:
// every process shows its progress, the registrations of a process the order
// does not have are listed, and one process opens bundle by bundle.

#include "common/progressdelegate.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "progress/dashboard.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTableWidget>
#include <QTimer>

#include <memory>

class TestE2eDashboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoOrderShowsEachProcess();

private:
    // Created in initTestCase rather than in a constructor, so a failed start is reported through
    // QVERIFY2 with the process's own error text.
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;
};

void TestE2eDashboard::initTestCase()
{
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    login = standin->login();
    QVERIFY(login.ok);
    Fixtures::logIn(login.reply);
}

void TestE2eDashboard::demoOrderShowsEachProcess()
{
    const QJsonObject list = standin->post(QStringLiteral("/admin/searchorder"),
        { { "keywords", QStringLiteral("牛仔裤-2405") } }, login.userId, login.token);
    const QJsonObject order = list.value("data").toArray().first().toObject();
    const QString mainid = order.value("_id").toString();
    // An empty result list gives an undefined first element and so an empty id. The test then
    // stops here and prints the whole reply.
    QVERIFY2(!mainid.isEmpty(), qPrintable(QJsonDocument(list).toJson()));

    Dashboard dashboard(mainid, order.value("style").toString(), order.value("id").toString(),
        order.value("num").toString(), order.value("content").toString());
    dashboard.show();
    // The table is looked up again on each try, because it need not exist yet when the window is
    // first shown.
    QTRY_VERIFY(dashboard.isEnabled() && dashboard.page(0)->findChild<QTableWidget *>("processTable"));
    QVERIFY(UiSeam::boxes().isEmpty());
    QTableWidget *processes = dashboard.page(0)->findChild<QTableWidget *>("processTable");
    QCOMPARE(processes->rowCount(), 3);
    QCOMPARE(processes->item(0, 0)->text(), QStringLiteral("1、车缝工序"));
    for (int r = 0; r < processes->rowCount(); ++r) {
        QVERIFY2(processes->item(r, 2)->data(ProgressDelegate::ValueRole).toInt() > 0,
            qPrintable(processes->item(r, 1)->text()));
    }
    QTableWidget *abnormal = dashboard.page(0)->findChild<QTableWidget *>("abnormalTable");
    QVERIFY(abnormal);
    QCOMPARE(abnormal->item(0, 0)->text(), QStringLiteral("整床裁剪"));

    // The first process, bundle by bundle: the first bundles are complete.
    int rows = 0;
    QString firstShow;
    // Armed before the click, because the click does not return while the modal dialog runs its
    // own event loop; the timer fires inside that loop. With no dialog, rows stays 0 and the check
    // after the click fails.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        (void)QTest::qWaitFor([w] { return w->isEnabled() && w->findChild<QTableWidget *>("detailTable"); }, 30000);
        if (auto *t = w->findChild<QTableWidget *>("detailTable")) {
            rows = t->rowCount();
            // Column 4 goes first and column 3 second, joined by a bar that is split again below.
            firstShow = t->item(0, 4)->text() + QLatin1Char('|') + t->item(0, 3)->text();
        }
        // Ends the dialog's loop even when the table never came; without it mouseClick would never
        // return.
        qobject_cast<QDialog *>(w)->reject();
    });
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // table.
    const QRect cell = processes->visualRect(processes->model()->index(0, 3));
    QTest::mouseClick(processes->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(rows > 0);
    const QStringList parts = firstShow.split(QLatin1Char('|'));
    // With "20" in column 3, column 4 must read "20/20". If nothing was captured, an empty text is
    // compared with "/" and fails.
    QCOMPARE(parts.value(0), parts.value(1) + QLatin1Char('/') + parts.value(1));
}

TESS_TEST_MAIN(TestE2eDashboard)
#include "tst_e2e_dashboard.moc"
