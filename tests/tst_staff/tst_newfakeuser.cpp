// Adding a virtual member of staff against the loopback test server: the
// checks before sending, the body, what a refusal leaves, and a form sent
// again after a time-out going out under the first request's id.

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "fixtures.h"
#include "heldtimeout.h"
#include "net/service.h"
#include "staff/newfakeuser.h"
#include "staff/userform.h"
#include "testenv.h"
#include "testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Drives the newFakeUser dialog against a loopback server and checks both what the user is shown
// and what reaches this path. Before each test init() clears the server and the recorded boxes and
// opens a fresh dialog, so counts concern that test alone. A test scripts its reply first, then
// fills the form and clicks confirm, and reads the requests back from the server and the messages
// from UiSeam. One test instead lets userForm open the dialog itself.
const QString kAdd = QStringLiteral("/miniapps/adduserinfo");

// Joins title and text with a slash so that one comparison covers both, as well as the number and
// order of the boxes. Boxes of a kind other than "information" don't appear here.
QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind("information"))
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

} // namespace

// The server is a member, so its address stays valid for all tests and is set once in
// initTestCase(); the dialog is replaced for each test.
class TestNewFakeUser : public QObject
{
    Q_OBJECT

    TestServer server;
    std::unique_ptr<newFakeUser> dialog;

    void open()
    {
        dialog = std::make_unique<newFakeUser>();
        dialog->show();
    }
    // The phone is typed key by key because setText() would go past a validator, and the rows on
    // refused letters and extra digits depend on what the field accepts from the keyboard. It is
    // cleared first so that the typed digits aren't added to older ones.
    void fill(const QString &name, const QString &phone)
    {
        dialog->ui->lineEdit_name->setText(name);
        dialog->ui->lineEdit_phone->clear();
        QTest::keyClicks(dialog->ui->lineEdit_phone, phone);
    }

private slots:
    void initTestCase()
    {
        serviceBaseUrl = server.baseUrl();
        // Only a held answer meets a time-out (HeldRepliesTimeOut).
        Service::setTestLimits(120000, 0);
        // The two belong_ values return in theBody(), which expects them in the request although
        // the form is never given them.
        Fixtures::logInAs({ { "_id", "u-1" }, { "name", "陈厂长" }, { "password", "token" }, { "belong_id", "f-1" },
            { "belong_name", "演示厂" } });
    }
    void init()
    {
        server.clear();
        UiSeam::clearRecords();
        open();
    }
    // Also runs after a test that has already dropped the dialog; resetting an empty unique_ptr
    // does nothing.
    void cleanup() { dialog.reset(); }

    // "typed" is what the keys send and "phoneHeld" what the field keeps of it. An empty "box"
    // means that the form passes the checks and a request goes out.
    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("phoneHeld");
        QTest::addColumn<QString>("box");
        QTest::newRow("both empty: the name first") << ""
                                                    << ""
                                                    << ""
                                                    << "温馨提示/虚拟用户名字不能为空";
        QTest::newRow("ten digits") << "李四"
                                    << "1391234567"
                                    << "1391234567"
                                    << "温馨提示/虚拟用户电话必须为11位";
        // The field drops a, b and c, so 11 typed characters leave 8 digits, and the length check
        // then fails.
        QTest::newRow("letters refused") << "李四"
                                         << "139abc12345"
                                         << "13912345"
                                         << "温馨提示/虚拟用户电话必须为11位";
        // Of 12 digits the last 9 isn't taken; the 11 that remain pass the check.
        QTest::newRow("a twelfth digit dropped") << "李四"
                                                 << "139123456789"
                                                 << "13912345678"
                                                 << "";
        // The name isn't trimmed: three blanks pass the check for an empty name and arrive at the
        // server as three blanks.
        QTest::newRow("blanks are a name") << "   "
                                           << "13912345678"
                                           << "13912345678"
                                           << "";
    }
    void checksBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, phoneHeld);
        QFETCH(QString, box);
        server.scriptJson("POST", kAdd, TestServer::refused("稍后再试"));
        fill(name, typed);
        QCOMPARE(dialog->ui->lineEdit_phone->text(), phoneHeld);
        dialog->ui->confirmButton->click();
        if (!box.isEmpty()) {
            QCOMPARE(boxTexts(), QStringList { box });
            // Read without waiting, once the box is known to have been shown.
            QCOMPARE(server.count(kAdd), 0);
            return;
        }
        QTRY_COMPARE(server.count(kAdd), 1);
        QCOMPARE(server.requests(kAdd).first().json().value("name").toString(), name);
    }

    void theBody()
    {
        server.scriptJson("POST", kAdd, TestServer::ok());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("添加虚拟用户"));
        fill("王五", "13912345678");
        dialog->ui->comboBox_sex->setCurrentText("先生");
        dialog->ui->lineEdit_depart->setText("车缝");
        dialog->ui->lineEdit_tag->clear();
        QJsonObject sent;
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(server.count(kAdd), 1);
        sent = server.requests(kAdd).first().json();
        // Pins the number of fields, so adding or removing one in the request fails here even if
        // it isn't among those compared below.
        QCOMPARE(sent.size(), 18);
        QCOMPARE(sent.value("permissions").toArray(), QJsonArray());
        // The one name typed into the form is sent in two fields.
        QCOMPARE(sent.value("wxname").toString(), QStringLiteral("王五"));
        QCOMPARE(sent.value("name").toString(), QStringLiteral("王五"));
        QCOMPARE(sent.value("isfakeuser").toBool(), true);
        QCOMPARE(sent.value("status").toString(), QStringLiteral("同意使用"));
        QCOMPARE(sent.value("tag1").toString(), QString());
        QCOMPARE(sent.value("wxsex").toString(), QStringLiteral("先生"));
        QCOMPARE(sent.value("department").toString(), QStringLiteral("车缝"));
        QCOMPARE(sent.value("belong_id").toString(), QStringLiteral("f-1"));
        QCOMPARE(sent.value("belong_name").toString(), QStringLiteral("演示厂"));
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(boxTexts(), QStringList { "温馨提示/虚拟用户已经添加成功" });
    }

    void permissionsInTheirOrder_data()
    {
        QTest::addColumn<QStringList>("tick");
        QTest::addColumn<QStringList>("sent");
        // The list sent has an order of its own, whatever order the boxes are ticked in:
        // checkBox_admin is ticked first here, yet its "超级管理员" comes last.
        QTest::newRow("all") << QStringList { "checkBox_admin", "checkBox_wlzb", "checkBox_cc", "checkBox_bcpgy",
            "checkBox_cfgf", "checkBox_cpgy" }
                             << QStringList { "业务跟单", "成品工艺", "车缝工坊", "裁床", "半成品工艺", "超级管理员" };
        QTest::newRow("two") << QStringList { "checkBox_cc", "checkBox_admin" } << QStringList { "裁床", "超级管理员" };
    }
    void permissionsInTheirOrder()
    {
        QFETCH(QStringList, tick);
        QFETCH(QStringList, sent);
        // The rows hold object names from the form, which findChild() looks up; a check box
        // renamed in the form must be renamed in the rows too.
        for (const QString &name : tick)
            dialog->findChild<QCheckBox *>(name)->setChecked(true);
        QCOMPARE(dialog->permissions(), sent);
    }

    void aRefusalKeepsTheForm()
    {
        server.scriptJson("POST", kAdd, TestServer::refused("该电话已被使用"));
        fill("赵六", "13912345678");
        dialog->ui->checkBox_cfgf->setChecked(true);
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(boxTexts(), QStringList { "温馨提示/该电话已被使用" });
        // The form is disabled while a request is under way, so its state is judged only once it
        // is enabled again.
        QTRY_VERIFY(dialog->isEnabled());
        QVERIFY(dialog->isVisible());
        // Rejected is also the result of a QDialog that hasn't been closed, so this says "not
        // accepted"; isVisible() above shows that it is still open.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(dialog->ui->lineEdit_name->text(), QStringLiteral("赵六"));
        QCOMPARE(dialog->ui->lineEdit_phone->text(), QStringLiteral("13912345678"));
        QVERIFY(dialog->ui->checkBox_cfgf->isChecked());
    }

    // A form whose reply was lost goes out again under the same id; a changed
    // form is a new request.
    void sentAgainAfterATimeOutKeepsItsId()
    {
        // Held, and timed out once the server has it; it comes late, to
        // nobody.
        std::optional<HeldRepliesTimeOut> timeOut(std::in_place, server);
        server.script("POST", kAdd, { TestServer::Reply::held(TestServer::ok()) });
        fill("孙七", "13912345678");
        dialog->ui->confirmButton->click();
        // Checked without waiting: the click itself disables the form. It's the time-out that
        // enables it again, as the reply is still held.
        QVERIFY(!dialog->isEnabled());
        QTRY_VERIFY(dialog->isEnabled());
        QVERIFY(dialog->isVisible());
        timeOut.reset(); // the next attempts are answered
        // Lets the late reply go before the second attempt, which must still get its own answer
        // and send its own request.
        server.releaseDelayedReplies();
        server.scriptJson("POST", kAdd, TestServer::refused("稍后再试"));
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(server.count(kAdd), 2);
        const QString first = server.requests(kAdd).at(0).header("X-Request-Id");
        QVERIFY(!first.isEmpty());
        QCOMPARE(server.requests(kAdd).at(1).header("X-Request-Id"), first);
        // After a definite answer the next confirm is a new request.
        QTRY_VERIFY(dialog->isEnabled());
        // The form is unchanged since the first attempt, so a new id here comes from the refusal
        // and not from an edit.
        dialog->ui->confirmButton->click();
        QTRY_COMPARE(server.count(kAdd), 3);
        QVERIFY(server.requests(kAdd).at(2).header("X-Request-Id") != first);
    }

    // "添加虚拟员工" runs the dialog modally; the list is read again after it,
    // whatever the outcome.
    void thePageReloadsAfterTheDialog()
    {
        // Drops the dialog that init() opened, leaving the one the page opens as the only
        // newFakeUser.
        dialog.reset();
        SetInidate("userForm/stepGuide", "false");
        server.scriptJson("POST", "/admin/getuserlist", TestServer::ok(QJsonArray {}));
        userForm page;
        page.show();
        // Waits for the page's first reading of the list, so that a count of 2 later can only come
        // from a second one.
        QTRY_VERIFY(server.count("/admin/getuserlist") == 1 && page.isEnabled());
        QVERIFY(page.ui->pushButton_addFakeUser->isEnabled());
        bool seen = false;
        auto *closer = new QTimer(&page);
        connect(closer, &QTimer::timeout, closer, [&seen, closer] {
            if (auto *d = qobject_cast<newFakeUser *>(QApplication::activeModalWidget())) {
                seen = true;
                closer->stop();
                d->ui->cancelButton->click();
            }
        });
        // Must be running before the click below, which doesn't return until the modal dialog is
        // closed. The timer fires inside the dialog's own event loop, finds it as the active modal
        // widget, stops itself and cancels it.
        closer->start(20);
        page.ui->pushButton_addFakeUser->click();
        // No wait is needed, as the closer has done its work by the time click() returns.
        QVERIFY(seen);
        QTRY_COMPARE(server.count("/admin/getuserlist"), 2);
        QCOMPARE(server.count(kAdd), 0);
    }

    void cancelSendsNothing()
    {
        // Name and phone would pass the checks, so it is the cancel alone that keeps the request
        // from going out.
        fill("周八", "13912345678");
        dialog->ui->cancelButton->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(server.count(kAdd), 0);
    }
};

TESS_TEST_MAIN(TestNewFakeUser)
#include "tst_newfakeuser.moc"
