// A new user opens the bundle tab of a demo order against the real stand-in:
// every process has its card, a square opens that bundle's processes, and a
// process there lists its registrations.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "cutting/bundleprogressdialog.h"
#include "net/service.h"
#include "progress/bundleprocesscard.h"
#include "progress/dashboard.h"
#include "standinprocess.h"
#include "testenv.h"
#include "testopener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <memory>

class TestE2eBundleProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoOrderBundleCards();

private:
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login login;
};

void TestE2eBundleProgress::initTestCase()
{
    TestOpener::installApp();
    standin = std::make_unique<StandinProcess>();
    QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
    serviceBaseUrl = standin->baseUrl();
    login = standin->signIn();
    QVERIFY(login.ok);
}

void TestE2eBundleProgress::demoOrderBundleCards()
{
    const QJsonObject list = standin->post(QStringLiteral("/admin/searchorder"),
        { { "keywords", QStringLiteral("牛仔裤-2405") } }, login.userId, login.token);
    const QJsonObject order = list.value("data").toArray().first().toObject();
    const QString mainid = order.value("_id").toString();
    QVERIFY2(!mainid.isEmpty(), qPrintable(QJsonDocument(list).toJson()));

    Dashboard dashboard(mainid, order.value("style").toString(), order.value("id").toString(),
        order.value("num").toString(), order.value("content").toString());
    dashboard.show();
    QTRY_VERIFY(dashboard.isEnabled());
    dashboard.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(Dashboard::BundleProgressTab);
    QWidget *tab = dashboard.page(Dashboard::BundleProgressTab);
    // Both conditions are needed: the dashboard may still read as enabled just after the tab
    // switch, before any card exists.
    QTRY_VERIFY(dashboard.isEnabled() && tab->findChild<BundleProcessCard *>());
    QVERIFY(UiSeam::boxes().isEmpty());
    const QList<BundleProcessCard *> cards = tab->findChildren<BundleProcessCard *>(QStringLiteral("Tab5ZgyCard"));
    QCOMPARE(cards.size(), 3);
    BundleProcessCard *squares = cards.first();
    QVERIFY(squares->count() > 0);
    // The demo's first bundles are complete for its first process.
    QCOMPARE(squares->bundleAt(0).color, 1);

    // The first square: that bundle's processes, each with its figures.
    int rows = 0;
    QString first, title;
    // Queued before the click because the click opens a modal dialog and does not return until
    // that closes. The timer fires inside the dialog's own event loop, and the locals it captures
    // by reference are still alive then.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        auto *table = w->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        (void)QTest::qWaitFor([w, table] { return w->isEnabled() && table && table->rowCount() > 0; }, 30000);
        title = w->windowTitle();
        if (table && table->rowCount() > 0) {
            rows = table->rowCount();
            first = table->item(0, 1)->text() + QLatin1Char('/') + table->item(0, 2)->text() + QLatin1Char(' ')
                + table->item(0, 3)->text();
        }
        // Closing the dialog ends its event loop, which lets the mouseClick below return.
        qobject_cast<QDialog *>(w)->reject();
    });
    QTest::mouseClick(squares, Qt::LeftButton, Qt::NoModifier, squares->squareRect(0).center());
    QCOMPARE(title, QStringLiteral("第 %1 扎 - 工序进度").arg(squares->bundleAt(0).bundle));
    QCOMPARE(rows, 3);
    // A complete process shows the same figure twice: with a target of 50 the first row would read
    // "50/50 已完成".
    const QString cut = QString::number(squares->bundleAt(0).targetNum);
    QCOMPARE(first, cut + QLatin1Char('/') + cut + QStringLiteral(" 已完成"));
    QVERIFY(UiSeam::boxes().isEmpty());
}

TESS_TEST_MAIN(TestE2eBundleProgress)
#include "tst_e2e_bundleprogress.moc"
