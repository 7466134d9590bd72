/*
 * Types phone numbers and passwords into the login window and checks what each account then meets:
 * the main window, a refusal, a demanded password change or a message about the keychain. One
 * service process serves the whole run; initTestCase starts it, points the program at it and puts
 * an in-memory credential store in place. The user store, the recorded boxes and the main window
 * are shared by the whole program, so init resets them before each test and each data row.
 * typeAndLogin only sets a login going, and the tests then wait for the success signal or a
 * recorded box. A repeating timer clicks away the card that a successful login shows.
 */
#include "loginform.h"
#include "mainview.h"
#include "standinprocess.h"
#include "testenv.h"

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "platform/credentialstore.h"
#include "testopener.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <memory>

// Logs in against the real stand-in service, as a user at the keyboard.
class TestE2eLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void demoAdministratorSeesMainWindow();
    void wrongPasswordIsRefusedByTheService();
    void initialPasswordAccountMustChangeIt();
    // Qt Test pairs a _data function with the test of the same name and runs that test once per
    // row, with init before each run.
    void shutOutMemberIsToldWhy_data();
    void shutOutMemberIsToldWhy();
    void passwordThatCannotBeRememberedIsSaid_data();
    void passwordThatCannotBeRememberedIsSaid();

private:
    void typeAndLogin(loginForm *form, const QString &phone, const QString &password);

    std::unique_ptr<StandinProcess> m_standin;
    // The program is handed this object's address, so it is a member and lives as long as the
    // tests do.
    MemoryCredentialStore m_credentials;
    QTimer m_cardCloser;
    // Set back to zero by init, so it counts the cards of the current test alone.
    int m_cardsClosed = 0;
};

void TestE2eLogin::initTestCase()
{
    TestOpener::installApp();
    m_standin = std::make_unique<StandinProcess>();
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    // Has to be in the environment before initServiceAddresses works out the addresses.
    qputenv("TESSALOOM_SERVICE_URL", m_standin->baseUrl().toUtf8());
    QString error;
    QVERIFY2(initServiceAddresses(&error), qPrintable(error));
    // Keeps the remembered phone number in the test's own home, away from the settings of whoever
    // runs the test.
    settingsFilePath = TestEnv::home() + "/tessaloom.ini";
    CredentialStore::setCurrent(&m_credentials);

    m_cardCloser.setInterval(50);
    // Ticks arrive in nested event loops as well, so a card that blocks its caller is still
    // closed. The visibility check keeps a card that is closed but not yet deleted from being
    // clicked and counted twice.
    connect(&m_cardCloser, &QTimer::timeout, this, [this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible()) {
                if (auto *ok = w->findChild<QPushButton *>("OkButton")) {
                    ++m_cardsClosed;
                    QTest::mouseClick(ok, Qt::LeftButton);
                }
            }
        }
    });
    m_cardCloser.start();
}

void TestE2eLogin::init()
{
    UserStore::current().reset();
    UiSeam::clearRecords();
    m_credentials.clear();
    // typeAndLogin does not empty the phone field before typing, so no number from an earlier test
    // may be on record when the next form is built.
    SetInidate("LOGIN/PHONE", "");
    // There is one main window for the whole run. Hidden here, it can be visible later only
    // through the login under test.
    mainView::instance()->hide();
    m_cardsClosed = 0;
}

// Returns right after the click without waiting for the service's answer, so callers must poll for
// the outcome. The form stays the caller's and has to live until then.
void TestE2eLogin::typeAndLogin(loginForm *form, const QString &phone, const QString &password)
{
    form->show();
    QTest::keyClicks(form->findChild<QLineEdit *>("lineEdit_phone"), phone);
    QTest::keyClicks(form->findChild<QLineEdit *>("lineEdit_password"), password);
    QTest::mouseClick(form->findChild<QPushButton *>("pushButton_login"), Qt::LeftButton);
}

void TestE2eLogin::demoAdministratorSeesMainWindow()
{
    loginForm form;
    QSignalSpy success(&form, &loginForm::loginSuccess);
    typeAndLogin(&form, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);

    QTRY_COMPARE(success.count(), 1);
    // Compared without waiting: when the success signal has come, the card must already have been
    // clicked away.
    QCOMPARE(m_cardsClosed, 1);
    QVERIFY(form.isLoggedIn());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.userId().isEmpty());
    QVERIFY(!form.password().isEmpty());
    QVERIFY(form.permissions().isSuperAdmin);
    QCOMPARE(form.belongName(), QString(StandinProcess::kFactoryName));

    mainView *main = mainView::instance();
    QVERIFY(main->isVisible());
    QStringList buttons;
    // The buttons are told apart by object name, not by the text they show.
    for (QToolButton *b : main->findChildren<QToolButton *>())
        buttons.append(b->objectName());
    for (const char *name : { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理", "我的员工", "账号设置" })
        QVERIFY2(buttons.contains(QString::fromUtf8(name)), name);

    // The person's two factories arrive in the chooser, the current one chosen.
    auto *chooser = form.findChild<QComboBox *>("comboBox_factory");
    // The factories may arrive after the success signal, so their number is waited for.
    QTRY_COMPARE(chooser->count(), 2);
    QCOMPARE(chooser->currentText(), QString(StandinProcess::kFactoryName));
    QVERIFY(UiSeam::boxesOfKind("information").isEmpty());

    // Remembered for the next start: the number in the settings, the password
    // in the credential store.
    QCOMPARE(GetInidate("LOGIN/PHONE"), QString(StandinProcess::kAdminPhone));
    // Entries are keyed by phone number. A missing key gives an empty string, so this can poll
    // until the password has been stored.
    QTRY_COMPARE(m_credentials.entries().value(StandinProcess::kAdminPhone), QString(StandinProcess::kAdminPassword));
}

void TestE2eLogin::wrongPasswordIsRefusedByTheService()
{
    loginForm form;
    typeAndLogin(&form, StandinProcess::kAdminPhone, "not-the-password");
    QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
    const auto box = UiSeam::boxesOfKind("information").first();
    QCOMPARE(box.title, QString("温馨提示"));
    // The wording is left to the service; only an empty message would be wrong.
    QVERIFY(!box.text.isEmpty());
    QVERIFY(!form.isLoggedIn());
    // The button must be back to its normal label, ready for another try.
    QCOMPARE(form.findChild<QPushButton *>("pushButton_login")->text(), QString("登录"));
}

void TestE2eLogin::initialPasswordAccountMustChangeIt()
{
    loginForm form;
    QSignalSpy success(&form, &loginForm::loginSuccess);
    typeAndLogin(&form, StandinProcess::kInitialPhone, StandinProcess::kInitialPassword);
    QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
    QCOMPARE(UiSeam::boxesOfKind("information").first().text, QString("您的密码为初始密码，请先修改密码！"));
    // isHidden reports the field's own state, whereas isVisible would also depend on its parents
    // being shown.
    QVERIFY(!form.findChild<QLineEdit *>("lineEdit_newPassword")->isHidden());
    QVERIFY(!form.isLoggedIn());
    QCOMPARE(success.count(), 0);
    QVERIFY(!mainView::instance()->isVisible());
}

void TestE2eLogin::shutOutMemberIsToldWhy_data()
{
    // The first column is the status written to the member's record, the second the exact text the
    // login window must then show.
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("told");
    QTest::newRow("refused") << QStringLiteral("拒绝使用")
                             << QStringLiteral("你的账号已被工厂管理员拒绝使用，请联系工厂管理员");
    QTest::newRow("waiting") << QStringLiteral("等待审核")
                             << QStringLiteral("你的账号正在等待工厂管理员审核，审核通过后才能登录");
}

// A member the factory refused or has not approved yet gets the service's
// reason in the login window, and no main window.
void TestE2eLogin::shutOutMemberIsToldWhy()
{
    QFETCH(QString, statusText);
    QFETCH(QString, told);
    const QString phone = QStringLiteral("13800000005"); // 钱师傅, a demo worker
    // The administrator's id and token authorise the requests below, which go straight to the
    // service and not through the login window.
    const StandinProcess::Login admin = m_standin->login();
    QVERIFY(admin.ok);
    QString workerId;
    const QJsonObject staff = m_standin->post(QStringLiteral("/admin/getuserlist"),
        { { QStringLiteral("limit"), 100 }, { QStringLiteral("offset"), 0 } }, admin.userId, admin.token);
    for (const QJsonValue &v : staff.value(QStringLiteral("data")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("钱师傅"))
            workerId = v.toObject().value(QStringLiteral("_id")).toString();
    QVERIFY(!workerId.isEmpty());
    // Returns the status of the reply, 1 for success. A reply without one reads as 0 and fails the
    // comparison.
    auto setStatus = [&](const QString &text) {
        return m_standin
            ->post(QStringLiteral("/miniapps/updateuser"),
                { { QStringLiteral("_id"), workerId }, { QStringLiteral("status"), text } }, admin.userId, admin.token)
            .value(QStringLiteral("status"))
            .toInt();
    };
    QCOMPARE(setStatus(statusText), 1);

    loginForm form;
    QSignalSpy success(&form, &loginForm::loginSuccess);
    typeAndLogin(&form, phone, StandinProcess::kStaffPassword);
    QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), 1);
    const auto box = UiSeam::boxesOfKind("information").first();
    QCOMPARE(box.title, QStringLiteral("温馨提示"));
    QCOMPARE(box.text, told);
    QVERIFY(!form.isLoggedIn());
    QCOMPARE(success.count(), 0);
    QVERIFY(!mainView::instance()->isVisible());
    QCOMPARE(form.findChild<QPushButton *>("pushButton_login")->text(), QStringLiteral("登录"));

    // The service keeps its data across rows and tests, so the member is let in again.
    QCOMPARE(setStatus(QStringLiteral("同意使用")), 1);
}

void TestE2eLogin::passwordThatCannotBeRememberedIsSaid_data()
{
    QTest::addColumn<QString>("notWorking"); // empty: a desktop without a keychain
    QTest::addColumn<int>("boxes");
    QTest::newRow("no keychain on this desktop") << QString() << 0;
    QTest::newRow("keychain module missing") << QStringLiteral("无法记住登录密码：组件缺失") << 1;
}

// Without a keychain nothing is kept, silently, as on any such desktop; an
// installation whose keychain module does not load says so once a run.
void TestE2eLogin::passwordThatCannotBeRememberedIsSaid()
{
    QFETCH(QString, notWorking);
    QFETCH(int, boxes);
    // In the first row the text is empty: the store is unavailable, has nothing to report, and no
    // box is expected. In the second it is available but carries a message, and one box is
    // expected.
    m_credentials.setAvailable(!notWorking.isEmpty()); // the broken module alone fails
    m_credentials.setNotWorking(notWorking);
    // The second login, with a fresh form and user store, must leave the number of boxes where it
    // was: one stays one, which shows that the message comes once a run.
    for (int login = 0; login < 2; ++login) {
        UserStore::current().reset();
        loginForm form;
        QSignalSpy success(&form, &loginForm::loginSuccess);
        typeAndLogin(&form, StandinProcess::kAdminPhone, StandinProcess::kAdminPassword);
        QTRY_COMPARE(success.count(), 1);
        QTRY_COMPARE(UiSeam::boxesOfKind("information").size(), boxes);
        mainView::instance()->hide();
    }
    QVERIFY(m_credentials.entries().isEmpty());
    if (boxes)
        QCOMPARE(UiSeam::boxesOfKind("information").first().text, notWorking);
    // The store outlives this row and init only calls clear() on it, so both settings are put back
    // here.
    m_credentials.setNotWorking(QString());
    m_credentials.setAvailable(true);
}

TESS_TEST_MAIN(TestE2eLogin)
#include "tst_e2e_login.moc"
