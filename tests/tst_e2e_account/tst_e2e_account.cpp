/*
 * Drives the login window against a real service process through the three ways of leaving a
 * login: a forced password change, a switch of factory and a logout. Each ends in a restart that
 * is only recorded, after which newCopy() builds a fresh login window. What carries over between
 * the two windows is the settings file, the in-memory credential store and the service's own data,
 * so these decide whether the new window logs in by itself. One service process serves all cases,
 * while the settings and credentials are cleared before each.
 */
#include "standinprocess.h"
#include "testenv.h"
#include "testhelpers.h"

#include "app/loginform.h"
#include "app/mainview.h"
#include "base/settings.h"
#include "common/restartprogram.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "orders/allorderform.h"
#include "platform/credentialstore.h"
#include "testopener.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

// Leaving a login against the real stand-in service, as a user would. The
// restart is recorded, not run; the "new copy" is a fresh login window with
// an empty user store, which is what a new process starts with.
class tst_E2eAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void workerOnInitialPasswordChangesIt();
    void administratorSwitchesFactory();
    void logoutReturnsToAnEmptyLoginWindow();

private:
    // Replaces m_form, so pointers to widgets of the previous window are invalid afterwards.
    // Settings and credentials are left alone, as they would be across a restart.
    loginForm *newCopy();
    void typeAndLogin(const QString &phone, const QString &password);
    // Looks in the current m_form on each call, so it stays right after newCopy().
    QLineEdit *edit(const char *name) const { return m_form->findChild<QLineEdit *>(QLatin1String(name)); }
    QPushButton *loginButton() const { return m_form->findChild<QPushButton *>(QStringLiteral("pushButton_login")); }

    std::unique_ptr<StandinProcess> m_standin;
    // Held in memory, so the test neither reads nor changes the credentials stored on the machine.
    MemoryCredentialStore m_credentials;
    std::unique_ptr<loginForm> m_form;
    QTimer m_cardCloser;
};

void tst_E2eAccount::initTestCase()
{
    TestOpener::installApp();
    m_standin = std::make_unique<StandinProcess>();
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    // Must come before initServiceAddresses, which takes the address from the environment.
    qputenv("TESSALOOM_SERVICE_URL", m_standin->baseUrl().toUtf8());
    QString error;
    QVERIFY2(initServiceAddresses(&error), qPrintable(error));
    // Keeps the remembered phone number in the test's own folder.
    settingsFilePath = TestEnv::home() + QStringLiteral("/tessaloom.ini");
    CredentialStore::setCurrent(&m_credentials);

    // The success dialog waits for its button, so a repeating timer presses it whenever it is
    // visible. It runs through all cases, since each of them logs in.
    m_cardCloser.setInterval(50);
    connect(&m_cardCloser, &QTimer::timeout, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible()) {
                if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("OkButton")))
                    QTest::mouseClick(ok, Qt::LeftButton);
            }
        }
    });
    m_cardCloser.start();
}

void tst_E2eAccount::init()
{
    // Cleared before the window is built, because a new login window may log in by itself from
    // what is stored.
    m_credentials.clear();
    SetInidate("LOGIN/PHONE", "");
    newCopy();
}

void tst_E2eAccount::cleanup()
{
    m_form.reset();
    mainView::instance()->hide();
}

loginForm *tst_E2eAccount::newCopy()
{
    m_form.reset();
    mainView::instance()->hide();
    // A new process starts with no user. The records are cleared as well, so counts after this
    // call concern the new window only.
    UserStore::current().reset();
    UiSeam::clearRecords();
    clearRestartRequest();
    m_form = std::make_unique<loginForm>();
    m_form->show();
    return m_form.get();
}

// Types as a user would, which adds to what a field already holds; fields that are not empty have
// to be cleared first.
void tst_E2eAccount::typeAndLogin(const QString &phone, const QString &password)
{
    QTest::keyClicks(edit("lineEdit_phone"), phone);
    QTest::keyClicks(edit("lineEdit_password"), password);
    QTest::keyClick(edit("lineEdit_password"), Qt::Key_Return);
}

void tst_E2eAccount::workerOnInitialPasswordChangesIt()
{
    const QString phone = QString::fromLatin1(StandinProcess::kInitialPhone);
    const QString initial = QString::fromLatin1(StandinProcess::kInitialPassword);
    const QString chosen = QStringLiteral("mine2026");

    typeAndLogin(phone, initial);
    // The correct initial password does not log in; it brings up the fields for a new one instead.
    QTRY_VERIFY(!edit("lineEdit_newPassword")->isHidden());
    QVERIFY(!m_form->isLoggedIn());

    // A wrong old password is refused by the service itself.
    m_credentials.clear();
    edit("lineEdit_oldPassword")->setText(QStringLiteral("not-it-1"));
    edit("lineEdit_newPassword")->setText(chosen);
    edit("lineEdit_newPassword2")->setText(chosen);
    UiSeam::clearRecords();
    QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().title, QStringLiteral("错误提示"));
    // A refused change must not restart the program.
    QVERIFY(UiSeam::startedProcesses().isEmpty());

    edit("lineEdit_oldPassword")->setText(initial);
    UiSeam::clearRecords();
    QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
    // The recorded restart marks the end of the change, so the success message can be read right
    // after it.
    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).first().text, QStringLiteral("您的密码已经修改成功"));

    // The new copy: the remembered number shown, no password, no automatic
    // login.
    newCopy();
    QCOMPARE(edit("lineEdit_phone")->text(), phone);
    QCOMPARE(edit("lineEdit_password")->text(), QString());
    // The initial password no longer opens the account; the new one does.
    typeAndLogin(phone, initial);
    QTRY_COMPARE(UiSeam::boxesOfKind(QStringLiteral("information")).size(), 1);
    QVERIFY(!m_form->isLoggedIn());
    // The phone number was filled in and the refused attempt left text behind; typing on top would
    // give wrong values.
    edit("lineEdit_phone")->clear();
    edit("lineEdit_password")->clear();
    typeAndLogin(phone, chosen);
    QTRY_VERIFY(m_form->isLoggedIn());
    QVERIFY(mainView::instance()->isVisible());
}

void tst_E2eAccount::administratorSwitchesFactory()
{
    const QString first = QString::fromUtf8(StandinProcess::kFactoryName);
    const QString second = QString::fromUtf8(StandinProcess::kSecondFactoryName);
    typeAndLogin(QString::fromLatin1(StandinProcess::kAdminPhone), QString::fromLatin1(StandinProcess::kAdminPassword));
    QTRY_VERIFY(m_form->isLoggedIn());
    QCOMPARE(m_form->belongName(), first);
    auto *chooser = m_form->findChild<QComboBox *>(QStringLiteral("comboBox_factory"));
    // The list may be filled after the login is complete, so it is awaited.
    QTRY_COMPARE(chooser->count(), 2);
    QCOMPARE(chooser->currentText(), first);

    // The user opens the login window and picks the other factory.
    m_form->show();
    // The answer has to be ready first, because the question appears while the key press is being
    // handled.
    UiSeam::setNextAnswer(true);
    chooser->setFocus();
    // The order of the list is not fixed here, so the key is chosen by where the other factory
    // stands relative to the current one.
    QTest::keyClick(chooser, chooser->findText(second) > chooser->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).last().text,
        QStringLiteral("是否确认要切换到 ") + second + QStringLiteral(" 工厂？"));
    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);

    // The new copy logs in by itself, into the other factory.
    newCopy();
    // Nothing is typed: the stored login alone must lead into the chosen factory.
    QTRY_VERIFY(m_form->isLoggedIn());
    QCOMPARE(m_form->belongName(), second);

    allOrderForm page;
    page.resize(1400, 800);
    page.show();
    page.switchUpdate();
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    auto hasStyle = [table](const QString &style) {
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->item(r, c) && table->item(r, c)->text() == style)
                    return true;
            }
        }
        return false;
    };
    // Waits for an order of the second factory before checking that one of the first is absent; on
    // a table still empty the second check would prove nothing.
    QTRY_VERIFY(hasStyle(QStringLiteral("针织衫-B01")));
    QVERIFY(!hasStyle(QStringLiteral("POLO衫-2407")));
}

void tst_E2eAccount::logoutReturnsToAnEmptyLoginWindow()
{
    typeAndLogin(QString::fromLatin1(StandinProcess::kAdminPhone), QString::fromLatin1(StandinProcess::kAdminPassword));
    QTRY_VERIFY(m_form->isLoggedIn());
    // Makes sure a credential was stored, so that finding none after the logout means it was
    // removed.
    QTRY_COMPARE(m_credentials.entries().size(), 1);

    m_form->show();
    UiSeam::setNextAnswer(true);
    // While logged in, this same button logs out; in the new window it reads "登录" again.
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);
    QCOMPARE(GetInidate("LOGIN/PHONE"), QString());
    QVERIFY(m_credentials.entries().isEmpty());

    // The new copy: empty fields, and it stays so (the automatic login
    // would start 200 ms after construction).
    newCopy();
    // Lets the moment for the automatic login pass, since a check made at once would succeed even
    // if one were about to start.
    TestHelpers::letTimersFire(200);
    QVERIFY(!m_form->isLoggedIn());
    QCOMPARE(edit("lineEdit_phone")->text(), QString());
    QCOMPARE(edit("lineEdit_password")->text(), QString());
    QCOMPARE(loginButton()->text(), QStringLiteral("登录"));
    QVERIFY(loginButton()->isEnabled());
}

TESS_TEST_MAIN(tst_E2eAccount)
#include "tst_e2e_account.moc"
