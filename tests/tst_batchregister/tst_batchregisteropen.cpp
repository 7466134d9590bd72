// The order's registration list opens the batch registration for its order
// and reloads the page shown only when a batch was stored.

#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "net/service.h"
#include "progress/progressform.h"
#include "progress/batchregisterdialog.h"
#include "testenv.h"
#include "testserver.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Runs a progressForm against a scripted TestServer and counts the requests to the list path to
// tell whether the page was read again. Each data row gives the result the modal dialog ends with
// and whether a reload must follow. The rows share one server, so its state is cleared before each
// form is built.
const QString kList = QStringLiteral("/admin/getzgylistpaged");

} // namespace

class TestBatchRegisterOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensForTheOrderAndReloadsOnlyWhenAccepted_data();
    void opensForTheOrderAndReloadsOnlyWhenAccepted();

private:
    TestServer server;
};

void TestBatchRegisterOpen::initTestCase()
{
    serviceBaseUrl = server.baseUrl();
    Fixtures::logInAs({ { "_id", "u-1" }, { "password", "session-token" }, { "belong_id", "f-1" },
        { "permissions", QJsonArray { "超级管理员" } } });
}

void TestBatchRegisterOpen::opensForTheOrderAndReloadsOnlyWhenAccepted_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("reloads");
    // The second value acts as a flag: 1 expects two list requests in all, the first load plus one
    // reload.
    QTest::newRow("stored") << int(QDialog::Accepted) << 1;
    QTest::newRow("cancelled") << int(QDialog::Rejected) << 0;
}

void TestBatchRegisterOpen::opensForTheOrderAndReloadsOnlyWhenAccepted()
{
    QFETCH(int, result);
    QFETCH(int, reloads);
    server.clear();
    server.scriptJson(
        "POST", kList, TestServer::ok(QJsonArray(), QJsonObject { { "total", 0 }, { "limit", 100 }, { "num", "10" } }));
    server.scriptJson("POST", "/admin/getorderinfobyorderid", TestServer::refused(QStringLiteral("稍后")));
    server.scriptJson("POST", "/admin/getuserlist", TestServer::ok(QJsonArray()));
    progressForm form(QStringLiteral("o-1"), QStringLiteral("衬衫"), QStringLiteral("NO-1"));
    form.show();
    QTRY_COMPARE(server.count(kList), 1);
    // The cancelled row later reads an enabled window as proof of no reload, so the first load
    // must be over before the click.
    QTRY_VERIFY(form.isEnabled());

    QString title;
    QString header;
    // Queued before the click, because the click returns only once the modal dialog has closed. If
    // another widget is modal or none is, title stays empty and the comparison after the click
    // fails.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<BatchRegisterDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        header = dialog->findChild<QLabel *>(QStringLiteral("headerLabel"))->text();
        QCOMPARE(dialog->mainid(), QStringLiteral("o-1"));
        dialog->done(result);
    });
    form.findChild<QPushButton *>(QStringLiteral("batchRegisterBtn"))->click();
    QCOMPARE(title, QStringLiteral("批量登记 - 衬衫"));
    QCOMPARE(header, QStringLiteral("批量登记 - 款式：衬衫  编号：NO-1"));
    if (reloads) {
        QTRY_COMPARE(server.count(kList), 2);
        // The reload asks for the page already shown, here the first, so its offset is 0.
        QCOMPARE(server.requests(kList).last().json().value("offset").toInt(), 0);
    } else {
        // A reload would have made the window busy at once.
        QVERIFY(form.isEnabled());
    }
}

TESS_TEST_MAIN(TestBatchRegisterOpen)
#include "tst_batchregisteropen.moc"
