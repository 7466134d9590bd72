/*
 * Drives the login window against a scripted test server and checks three things: what the window
 * shows, what reaches the server and what stays stored. Logging in, changing the password,
 * switching the factory, logging out and the QR codes are covered. A typical test scripts the
 * reply for its path, calls logIn() and perhaps openPanel(), acts with mouse or keys, and waits
 * with the QTRY_ macros for the effect. Boxes, questions and started processes are read from
 * UiSeam's records, which both helpers clear, so later counts belong to the test's own action.
 * Replies have to be scripted and answers set before the click that uses them.
 */
#include "modalanswerer.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include "app/loginform.h"
#include "app/mainview.h"
#include "app/qrcodepwdform.h"
#include "base/settings.h"
#include "common/consumablesdialog.h"
#include "common/restartprogram.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/windowhelpers.h"
#include "net/service.h"
#include "platform/credentialstore.h"
#include "testopener.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <ZXing/ReadBarcode.h>

#include <functional>
#include <memory>

namespace {

// Typed as the login name, and also the key of the remembered password in the credential store and
// the value expected in LOGIN/PHONE.
const QString kPhone = QStringLiteral("13800000001");
// The password in clear, as typed. The credential store is expected to hold it in this form, while
// the service gets md5() of it.
const QString kTyped = QStringLiteral("secret-pass1");
// Comes back in the "password" field of the login reply and is expected in the "password" header
// of later requests, so it must differ from kTyped and its hash.
const QString kSession = QStringLiteral("session-token-7f3a");

// Gives 32 lowercase hex digits, the form expected in request bodies. The Latin-1 conversion loses
// nothing because the passwords used here are plain ASCII.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// One entry of the /admin/userbyopenid list. The openid is the one in loginReply(), as both
// factories belong to the same person; a switch sends it back together with the chosen belong_id.
QJsonObject account(const QString &name, const QString &belongId, bool active)
{
    return QJsonObject { { "belong_name", name }, { "belong_id", belongId }, { "openid", "open-1" },
        { "isactive", active } };
}

// Must agree with the account list scripted in init(): f-1 is the active factory in both. The
// "_id" given here is what later requests carry as their "username" header.
QJsonObject loginReply()
{
    const QJsonObject data { { "_id", "u-1001" }, { "wxphone", kPhone }, { "name", "张三" },
        { "belong_name", "一号工厂" }, { "belong_id", "f-1" }, { "openid", "open-1" }, { "wximg", "" },
        { "permissions", QJsonArray { "超级管理员" } }, { "password", kSession } };
    return QJsonObject { { "status", 1 }, { "message", "" }, { "data", data } };
}

// The code read back with zxing-cpp, with the white margin the dialog's
// background gives it on screen.
QString decodeQr(const QImage &code)
{
    // In pixels on each side: a code 37 pixels wide is read from an image of 37 + 2 * 16 = 69.
    const int border = 16;
    QImage framed(code.width() + 2 * border, code.height() + 2 * border, QImage::Format_Grayscale8);
    // A new QImage has undefined contents, so the margin is white only because of this fill.
    framed.fill(255);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter p(&framed);
        p.drawImage(border, border, code);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view refers to the pixels of `framed` without copying them, so the image has to outlive
    // the read. The row length is passed too, as QImage pads its rows to four bytes: 69 grey
    // pixels take 72 bytes.
    const ZXing::ImageView view(
        framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum, framed.bytesPerLine());
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An unreadable code gives an empty string, so a comparison with the expected address fails
    // instead of crashing.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// Runs `act` on the next modal widget, whichever it is. Call it before the click that opens the
// dialog: the click returns only when the dialog has closed, so `act` has to close it.
void whenModal(std::function<void(QWidget *)> act)
{
    ModalAnswerer::onNext([](QWidget *) { return true; }, act);
}

} // namespace

// The server and the credential store live for the whole run and are emptied before each test; the
// login window is made anew by each test that needs one.
class tst_AccountActions : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test; init() and cleanup() run around each test function and
    // around each row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();

    void enterInPasswordFieldLogsIn();

    // Qt Test fills the table from the slot ending in _data, then runs the slot of the same name
    // once per row.
    void passwordChecksInOrder_data();
    void passwordChecksInOrder();
    void failedChangeKeepsTheLogin_data();
    void failedChangeKeepsTheLogin();
    void successfulChangeRestartsWithoutPassword();
    void cancelClosesThePanel();
    void lostPasswordAnswerIsAskedAgainUnderItsId();

    void decliningSwitchShowsActiveFactoryAgain();
    void choosingActiveFactoryStillAsksAndSends();
    void refusedSwitchStaysWithActiveFactory();
    void accountRequestsLeaveTheMainWindowEnabled_data();
    void accountRequestsLeaveTheMainWindowEnabled();
    void lostSwitchAnswerReadsTheFactoriesAgain();

    void logoutClearsTheLoginAndRestarts();
    void declinedLogoutChangesNothing();

    void resetQrDecodesToTheResetAddress();
    void qrCodeSizes();
    void shopCodeReadsWithCrispModules_data();
    void shopCodeReadsWithCrispModules();
    void tooLongQrTextShowsABox();

private:
    void logIn();
    void openPanel();
    // Looks a widget up by object name at any depth below m_form, which must exist. A missing or
    // differently typed widget ends the whole run with its name, so callers use the result without
    // a null check.
    template <typename T> T *child(const QString &name) const
    {
        T *w = m_form->findChild<T *>(name);
        if (!w)
            qFatal("no child %s", qPrintable(name));
        return w;
    }
    // The information boxes recorded since the last UiSeam::clearRecords(), oldest first.
    QList<UiSeam::BoxRecord> infoBoxes() const { return UiSeam::boxesOfKind(QStringLiteral("information")); }
    QComboBox *chooser() const { return child<QComboBox>(QStringLiteral("comboBox_factory")); }

    std::unique_ptr<TestServer> m_server;
    // Registered by address in initTestCase(), so it has to outlive the windows using it. Being
    // declared before m_form, it is also destroyed after it.
    MemoryCredentialStore m_credentials;
    // Empty between tests: set by logIn() or by the test itself, and destroyed in cleanup().
    std::unique_ptr<loginForm> m_form;
    // Keeps ticking through the whole run, so a login in any test gets its card closed.
    QTimer m_cardCloser;
};

// Order matters here: the server has to listen before its address is known, and the address has to
// be in the environment before initServiceAddresses() sets up the service.
void tst_AccountActions::initTestCase()
{
    TestOpener::installApp();
    m_server = std::make_unique<TestServer>();
    qputenv("TESSALOOM_SERVICE_URL", m_server->baseUrl().toUtf8());
    QString error;
    QVERIFY2(initServiceAddresses(&error), qPrintable(error));
    // The tests read and clear the very object the window stores passwords in, so they see its
    // effect directly.
    CredentialStore::setCurrent(&m_credentials);
    settingsFilePath = TestEnv::home() + QStringLiteral("/tessaloom.ini");

    // The success card of a login runs modally; close it as the user does.
    m_cardCloser.setInterval(20);
    // Timers also fire in the event loop of a modal dialog, so this reaches the card while the
    // login code is still waiting for it. Hidden cards are passed over.
    connect(&m_cardCloser, &QTimer::timeout, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("loginSuccessDialog") && w->isVisible()) {
                if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("OkButton")))
                    ok->click();
            }
        }
    });
    m_cardCloser.start();
}

// Puts back everything that outlives a single test: the current user, the recorded boxes and
// processes, the restart request, the server's scripts, the credentials, the settings file and the
// main window.
void tst_AccountActions::init()
{
    UserStore::current().reset();
    UiSeam::clearRecords();
    clearRestartRequest();
    m_server->clear();
    m_server->scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/login"), loginReply());
    // Two factories, the first one active. logIn() waits for this count of two, and a single
    // Key_Down in the chooser therefore lands on f-2.
    m_server->scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/userbyopenid"),
        TestServer::ok(QJsonArray { account(QStringLiteral("一号工厂"), QStringLiteral("f-1"), true),
            account(QStringLiteral("二号工厂"), QStringLiteral("f-2"), false) }));
    m_credentials.clear();
    m_credentials.setAvailable(true);
    // The result is ignored, as there may be no file yet.
    QFile::remove(settingsFilePath);
    mainView::instance()->hide();
}

// Qt Test calls this after a failed test too, so no login window is carried over into the next
// one.
void tst_AccountActions::cleanup()
{
    m_form.reset();
    mainView::instance()->hide();
}

// Logs in through the window as a user would and returns once everything the login set off has
// settled. Script the replies a test needs before calling it: the scripts stay, while the requests
// and boxes recorded so far are dropped.
void tst_AccountActions::logIn()
{
    m_form = std::make_unique<loginForm>();
    m_form->show();
    child<QLineEdit>(QStringLiteral("lineEdit_phone"))->setText(kPhone);
    child<QLineEdit>(QStringLiteral("lineEdit_password"))->setText(kTyped);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pushButton_login")), Qt::LeftButton);
    QTRY_VERIFY(m_form->isLoggedIn());
    // The factory list and the remembered password can arrive after the logged-in state, so each
    // is waited for separately.
    QTRY_COMPARE(chooser()->count(), 2);
    QTRY_COMPARE(m_credentials.entries().value(kPhone), kTyped);
    // What the login started has ended: a later click's requests are its own.
    QTRY_VERIFY(TestHelpers::nothingInFlight());
    // Counts start again from zero here. A later count of 1 for /admin/userbyopenid, for example,
    // means the list was read again after the login.
    UiSeam::clearRecords();
    m_server->clearRequests();
}

// Opens the password panel of a logged-in window, agreeing to the question that comes first. The
// answer is set ahead of the click because the question is asked while the click is still being
// handled.
void tst_AccountActions::openPanel()
{
    UiSeam::setNextAnswer(true);
    // "重置密码" (its object name is a style hook).
    QPushButton *change = nullptr;
    for (QPushButton *b : m_form->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("重置密码"))
            change = b;
    }
    QVERIFY(change);
    m_form->show();
    QTest::mouseClick(change, Qt::LeftButton);
    const auto questions = UiSeam::boxesOfKind(QStringLiteral("question"));
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().text, QStringLiteral("确定要去重置你的登录密码？"));
    // isHidden() tells whether the field itself was hidden, whatever the state of its parents. The
    // window grows with the panel, from 400 x 400 to 400 x 600.
    QVERIFY(!child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->isHidden());
    QCOMPARE(m_form->size(), QSize(400, 600));
    // Drops the question just answered, so the caller sees its own boxes alone.
    UiSeam::clearRecords();
}

// Logs in by hand instead of through logIn(), as the key press is what is tested and the login
// request itself must remain countable.
void tst_AccountActions::enterInPasswordFieldLogsIn()
{
    m_form = std::make_unique<loginForm>();
    m_form->show();
    child<QLineEdit>(QStringLiteral("lineEdit_phone"))->setText(kPhone);
    auto *password = child<QLineEdit>(QStringLiteral("lineEdit_password"));
    QTest::keyClicks(password, kTyped);
    // Key_Return is the key of the main block; Key_Enter, used further down, is the one on the
    // number pad.
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_COMPARE(m_server->count(QStringLiteral("/admin/login")), 1);
    QCOMPARE(
        m_server->requests(QStringLiteral("/admin/login")).first().json().value("password").toString(), md5(kTyped));
    QTRY_VERIFY(m_form->isLoggedIn());
    // Logged in: Enter neither logs in again nor asks to log out.
    QTest::keyClick(password, Qt::Key_Enter);
    // Still 1 in total, the request of the first key press: nothing has cleared the server's
    // records since init().
    QCOMPARE(m_server->count(QStringLiteral("/admin/login")), 1);
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("question")).isEmpty());
}

// Several rows break more than one rule at once; the message expected then shows which check comes
// first. The order is length, repeat, old password against the remembered one, old against new.
void tst_AccountActions::passwordChecksInOrder_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("remembered"); // the keychain holds the login password
    QTest::addColumn<QString>("message"); // empty: sent to the service

    // All of old password, length and repeat are wrong here, and the length is what gets reported.
    QTest::newRow("5 characters first") << "wrong-old"
                                        << "12345"
                                        << "99999" << true << "密码长度必须为6-20位";
    // One character over the limit of 20, with everything else right.
    QTest::newRow("21 characters") << kTyped << QString(21, 'a') << QString(21, 'a') << true << "密码长度必须为6-20位";
    QTest::newRow("mismatch beats a wrong old password") << "wrong-old"
                                                         << "newpass1"
                                                         << "newpass2" << true << "新密码两次输入的密码不一致";
    // This check needs the remembered password to compare with; the last-but-one row gives the
    // same input without it.
    QTest::newRow("wrong old password, remembered") << "wrong-old"
                                                    << "newpass1"
                                                    << "newpass1" << true << "旧密码输入错误";
    // The old password is right, so the check before this one passes and the equality is what
    // remains.
    QTest::newRow("old equals new") << kTyped << kTyped << kTyped << true << "新密码不能与旧密码相同";
    // Without a remembered password the old one cannot be judged here, but old and new can still
    // be compared with each other.
    QTest::newRow("old equals new, nothing remembered") << "newpass1"
                                                        << "newpass1"
                                                        << "newpass1" << false << "新密码不能与旧密码相同";
    QTest::newRow("nothing remembered: the service checks") << "wrong-old"
                                                            << "newpass1"
                                                            << "newpass1" << false << "";
    // Twenty characters is the upper bound and still goes out.
    QTest::newRow("6 and 20 characters pass") << kTyped << QString(20, 'b') << QString(20, 'b') << true << "";
}

void tst_AccountActions::passwordChecksInOrder()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(bool, remembered);
    QFETCH(QString, message);

    // A request that does go out is refused, so the rows that reach the service end without a
    // restart.
    m_server->scriptJson(QStringLiteral("POST"), QStringLiteral("/miniapps/updateuser"),
        TestServer::refused(QStringLiteral("原密码错误")));
    logIn();
    // Has to follow logIn(), which waits until the password has been stored, and come before the
    // click that compares against it.
    if (!remembered)
        m_credentials.clear();
    openPanel();
    child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->setText(oldPassword);
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->setText(newPassword);
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword2"))->setText(repeat);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);

    // A message means the form was stopped in the window: one box, no request, and the button
    // still usable for another try.
    if (!message.isEmpty()) {
        QTRY_COMPARE(infoBoxes().size(), 1);
        QCOMPARE(infoBoxes().first().title, QStringLiteral("温馨提示"));
        QCOMPARE(infoBoxes().first().text, message);
        // The click's own request; a late one of the login is not what is checked here.
        QVERIFY(TestHelpers::nothingInFlightTo(QStringLiteral("/miniapps/updateuser")));
        QCOMPARE(m_server->count(QStringLiteral("/miniapps/updateuser")), 0);
        QVERIFY(child<QPushButton>(QStringLiteral("pushButton_confirm"))->isEnabled());
        return;
    }
    QTRY_COMPARE(m_server->count(QStringLiteral("/miniapps/updateuser")), 1);
    const TestServer::Request request = m_server->requests(QStringLiteral("/miniapps/updateuser")).first();
    const QJsonObject body = request.json();
    QCOMPARE(body.value("_id").toString(), QStringLiteral("u-1001"));
    QCOMPARE(body.value("password").toString(), md5(newPassword));
    QCOMPARE(body.value("oldpassword").toString(), md5(oldPassword));
    // Exactly three fields, so nothing else, such as a password in clear, travels along.
    QCOMPARE(body.size(), 3);
    QCOMPARE(request.header("username"), QStringLiteral("u-1001"));
    // The session token from the login reply, neither the typed password nor its hash.
    QCOMPARE(request.header("password"), kSession);
}

void tst_AccountActions::failedChangeKeepsTheLogin_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // An answer with a refusal shows the service's own words in a box.
    QTest::newRow("refused") << TestServer::Reply::json(TestServer::refused(QStringLiteral("原密码错误")))
                             << "information"
                             << "原密码错误";
    // An HTTP error carries no such words, so a short general notice appears instead.
    QTest::newRow("the service busy") << TestServer::Reply::error(503) << "toast"
                              << "网络错误";
}

// Whichever way the change fails, the login, the remembered password and the open panel are to
// stay as they were.
void tst_AccountActions::failedChangeKeepsTheLogin()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    m_server->script(QStringLiteral("POST"), QStringLiteral("/miniapps/updateuser"), { reply });
    logIn();
    openPanel();
    child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->setText(kTyped);
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->setText(QStringLiteral("newpass1"));
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword2"))->setText(QStringLiteral("newpass1"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);

    QTRY_VERIFY(!UiSeam::boxesOfKind(kind).isEmpty());
    QCOMPARE(UiSeam::boxesOfKind(kind).first().text, text);
    if (kind == QLatin1String("information"))
        QCOMPARE(UiSeam::boxesOfKind(kind).first().title, QStringLiteral("错误提示"));
    // Waited for, as the message can be recorded before the window is enabled again.
    QTRY_VERIFY(m_form->isEnabled());
    QVERIFY(m_form->isLoggedIn());
    QVERIFY(UiSeam::startedProcesses().isEmpty());
    QVERIFY(!restartRequested());
    QCOMPARE(m_credentials.entries().value(kPhone), kTyped);
    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);
    QVERIFY(!child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->isHidden());
}

void tst_AccountActions::successfulChangeRestartsWithoutPassword()
{
    m_server->scriptJson(QStringLiteral("POST"), QStringLiteral("/miniapps/updateuser"), TestServer::ok());
    logIn();
    // Planted after the login so that the empty value checked below proves the change erases this
    // entry.
    SetInidate("LOGIN/PASSWORD", "left by an older version");
    openPanel();
    child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->setText(kTyped);
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->setText(QStringLiteral("newpass1"));
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword2"))->setText(QStringLiteral("newpass1"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);

    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);
    QCOMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QStringLiteral("温馨提示"));
    QCOMPARE(infoBoxes().first().text, QStringLiteral("您的密码已经修改成功"));
    // The password is gone before the new copy starts; the number stays.
    QVERIFY(!m_credentials.entries().contains(kPhone));
    QCOMPARE(GetInidate("LOGIN/PASSWORD"), QString());
    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);

    const UiSeam::ProcessRecord started = UiSeam::startedProcesses().first();
    QCOMPARE(started.program, QCoreApplication::applicationFilePath());
    QVERIFY(started.arguments.isEmpty());
    // The restarted copy gets no arguments; the process id of this one is the single entry in the
    // recorded environment.
    QCOMPARE(started.environment,
        QStringList { QStringLiteral("TESSALOOM_RESTART_PID=%1").arg(QCoreApplication::applicationPid()) });
    // Lets anything still queued run, so that a second start would be counted.
    TestHelpers::drainEvents();
    QCOMPARE(UiSeam::startedProcesses().size(), 1);
}

void tst_AccountActions::cancelClosesThePanel()
{
    logIn();
    openPanel();
    // Some text is needed in the field, or the check that cancelling empties it would prove
    // nothing.
    child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->setText(QStringLiteral("abc"));
    QPushButton *cancel = nullptr;
    for (QPushButton *b : m_form->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("取消"))
            cancel = b;
    }
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->isHidden());
    QCOMPARE(child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->text(), QString());
    // Back to the height without the panel, 200 pixels less than openPanel() found.
    QCOMPARE(m_form->size(), QSize(400, 400));
    QVERIFY(!child<QPushButton>(QStringLiteral("pushButton_login"))->isHidden());
}

// Whether the new password is in force is unknown, and nothing here shows
// it: the box says how to find out. The unchanged form confirmed again goes
// out under the same request id, so the service answers for the first
// attempt instead of refusing the old password.
void tst_AccountActions::lostPasswordAnswerIsAskedAgainUnderItsId()
{
    const QString path = QStringLiteral("/miniapps/updateuser");
    // The connection ends without an answer, so the window cannot tell whether the service acted
    // on the request.
    m_server->script(QStringLiteral("POST"), path, { TestServer::Reply::dropped() });
    logIn();
    openPanel();
    child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->setText(kTyped);
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->setText(QStringLiteral("newpass1"));
    child<QLineEdit>(QStringLiteral("lineEdit_newPassword2"))->setText(QStringLiteral("newpass1"));
    auto *confirm = child<QPushButton>(QStringLiteral("pushButton_confirm"));
    QTest::mouseClick(confirm, Qt::LeftButton);

    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, Service::unknownOutcomeTitle());
    QCOMPARE(infoBoxes().first().text,
        Service::unknownOutcomeFirstLine()
            + QStringLiteral(
                "\n未能确认新密码是否已经生效。请不要改动输入的密码，再点一次“确认”，以服务器的答复为准。"));
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
    QTRY_VERIFY(m_form->isEnabled());
    QVERIFY(UserStore::mainWindow()->isEnabled());
    QVERIFY(m_form->isLoggedIn());
    QVERIFY(!restartRequested());
    QCOMPARE(m_credentials.entries().value(kPhone), kTyped);
    // The input has to survive, since the same form is about to be confirmed again.
    QCOMPARE(child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->text(), QStringLiteral("newpass1"));
    // One click, three requests: the lost one is repeated twice before the user is told.
    QCOMPARE(m_server->count(path), 3);

    // From here on the path answers with success.
    m_server->scriptJson(QStringLiteral("POST"), path, TestServer::ok());
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);
    QCOMPARE(infoBoxes().last().text, QStringLiteral("您的密码已经修改成功"));
    const QList<TestServer::Request> sent = m_server->requests(path);
    // Three from the first click and one from the second, and the loop below wants one id across
    // both clicks.
    QCOMPARE(sent.size(), 4);
    QVERIFY(!sent.first().header("X-Request-Id").isEmpty());
    for (const TestServer::Request &r : sent)
        QCOMPARE(r.header("X-Request-Id"), sent.first().header("X-Request-Id"));
}

void tst_AccountActions::decliningSwitchShowsActiveFactoryAgain()
{
    logIn();
    QCOMPARE(chooser()->currentText(), QStringLiteral("一号工厂"));
    UiSeam::setNextAnswer(false);
    // The user picks the second factory with the keyboard.
    chooser()->setFocus();
    // On a closed combo box the key moves straight to the next entry and counts as the user's
    // choice, so the question comes up during this call.
    QTest::keyClick(chooser(), Qt::Key_Down);
    const auto questions = UiSeam::boxesOfKind(QStringLiteral("question"));
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().title, QStringLiteral("温馨提示"));
    QCOMPARE(questions.first().text, QStringLiteral("是否确认要切换到 二号工厂 工厂？"));
    // The key had already moved the chooser to the second entry; declining has to put it back.
    QCOMPARE(chooser()->currentText(), QStringLiteral("一号工厂"));
    QCOMPARE(chooser()->count(), 2);
    QVERIFY(TestHelpers::nothingInFlight());
    // Events still queued are run before counting, so a request sent late would not be missed.
    TestHelpers::drainEvents();
    QCOMPARE(m_server->count(QStringLiteral("/admin/cloneuserifneed")), 0);
    QVERIFY(UiSeam::startedProcesses().isEmpty());
}

void tst_AccountActions::choosingActiveFactoryStillAsksAndSends()
{
    m_server->scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/cloneuserifneed"), TestServer::ok());
    logIn();
    UiSeam::setNextAnswer(true);
    // The popup, Enter on the entry already shown.
    chooser()->showPopup();
    QTRY_VERIFY(chooser()->view()->isVisible());
    // Choosing the entry already current emits activated() but not currentIndexChanged(), so this
    // test fails if the window listens to the latter alone.
    QTest::keyClick(chooser()->view(), Qt::Key_Return);

    QTRY_COMPARE(m_server->count(QStringLiteral("/admin/cloneuserifneed")), 1);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("是否确认要切换到 一号工厂 工厂？"));
    const TestServer::Request request = m_server->requests(QStringLiteral("/admin/cloneuserifneed")).first();
    // Compares the whole object, so an additional field would fail as well.
    QCOMPARE(request.json(), (QJsonObject { { "belong_id", "f-1" }, { "openid", "open-1" } }));
    QCOMPARE(request.header("username"), QStringLiteral("u-1001"));
    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);
    // A switch keeps the remembered login: the new copy logs in by itself.
    QCOMPARE(m_credentials.entries().value(kPhone), kTyped);
    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);
}

void tst_AccountActions::refusedSwitchStaysWithActiveFactory()
{
    m_server->scriptJson(QStringLiteral("POST"), QStringLiteral("/admin/cloneuserifneed"),
        TestServer::refused(QStringLiteral("该工厂账号已停用")));
    logIn();
    UiSeam::setNextAnswer(true);
    chooser()->setFocus();
    QTest::keyClick(chooser(), Qt::Key_Down);
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QStringLiteral("错误提示"));
    QCOMPARE(infoBoxes().first().text, QStringLiteral("该工厂账号已停用"));
    // The request has to name the factory picked, although the chooser is showing the active one
    // again by the time this is read.
    QCOMPARE(m_server->requests(QStringLiteral("/admin/cloneuserifneed")).first().json().value("belong_id").toString(),
        QStringLiteral("f-2"));
    QCOMPARE(chooser()->currentText(), QStringLiteral("一号工厂"));
    QVERIFY(m_form->isEnabled());
    QVERIFY(UiSeam::startedProcesses().isEmpty());
}

void tst_AccountActions::accountRequestsLeaveTheMainWindowEnabled_data()
{
    QTest::addColumn<QString>("path");
    // The path also selects the action in the test: the switch for this row, the password panel
    // for the other.
    QTest::newRow("factory switch") << "/admin/cloneuserifneed";
    QTest::newRow("password change") << "/miniapps/updateuser";
}

// The login window's own requests keep the login window busy, never the main
// window behind it.
void tst_AccountActions::accountRequestsLeaveTheMainWindowEnabled()
{
    QFETCH(QString, path);
    // Held until the busy login window has been seen.
    m_server->script(
        QStringLiteral("POST"), path, { TestServer::Reply::held(TestServer::refused(QStringLiteral("请稍后再试"))) });
    logIn();
    QWidget *main = UserStore::mainWindow();
    QVERIFY(main);
    if (path == QLatin1String("/admin/cloneuserifneed")) {
        UiSeam::setNextAnswer(true);
        chooser()->setFocus();
        QTest::keyClick(chooser(), Qt::Key_Down);
    } else {
        openPanel();
        child<QLineEdit>(QStringLiteral("lineEdit_oldPassword"))->setText(kTyped);
        child<QLineEdit>(QStringLiteral("lineEdit_newPassword"))->setText(QStringLiteral("newpass1"));
        child<QLineEdit>(QStringLiteral("lineEdit_newPassword2"))->setText(QStringLiteral("newpass1"));
        QTest::mouseClick(child<QPushButton>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
    }
    // The reply is still held, so the busy state lasts until it is seen and cannot slip by between
    // two polls.
    QTRY_VERIFY(!m_form->isEnabled());
    QVERIFY(main->isEnabled());
    QTRY_COMPARE(m_server->count(path), 1);
    m_server->releaseDelayedReplies();
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().text, QStringLiteral("请稍后再试"));
    QTRY_VERIFY(m_form->isEnabled());
    QVERIFY(main->isEnabled());
    // A refusal is an answer and is not repeated, unlike a dropped connection, which leads to
    // three requests.
    QCOMPARE(m_server->count(path), 1);
}

// The switch may be stored for the next login: the box names the factory,
// and the window reads the person's factories again. Nothing restarts and
// the main window stays usable.
void tst_AccountActions::lostSwitchAnswerReadsTheFactoriesAgain()
{
    const QString path = QStringLiteral("/admin/cloneuserifneed");
    m_server->script(QStringLiteral("POST"), path, { TestServer::Reply::dropped() });
    logIn();
    QWidget *main = UserStore::mainWindow();
    QVERIFY(main);
    UiSeam::setNextAnswer(true);
    chooser()->setFocus();
    QTest::keyClick(chooser(), Qt::Key_Down);

    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, Service::unknownOutcomeTitle());
    QCOMPARE(infoBoxes().first().text, Service::unknownOutcomeText(QStringLiteral("下次登录时可能进入“二号工厂”。")));
    QVERIFY(UiSeam::boxesOfKind(QStringLiteral("toast")).isEmpty());
    // The first attempt and two repeats, all of them dropped.
    QCOMPARE(m_server->count(path), 3);
    // The login's own read was cleared in logIn(), so this one was caused by the lost switch.
    QTRY_COMPARE(m_server->count(QStringLiteral("/admin/userbyopenid")), 1);
    QTRY_VERIFY(m_form->isEnabled() && TestHelpers::nothingInFlight());
    // The list read again still marks f-1 as active, and the chooser follows it.
    QCOMPARE(chooser()->currentText(), QStringLiteral("一号工厂"));
    QVERIFY(main->isEnabled());
    QVERIFY(UiSeam::startedProcesses().isEmpty());
}

void tst_AccountActions::logoutClearsTheLoginAndRestarts()
{
    logIn();
    // The same button logs in and out; its text tells which one it does now.
    auto *button = child<QPushButton>(QStringLiteral("pushButton_login"));
    QCOMPARE(button->text(), QStringLiteral("退出登录"));
    UiSeam::setNextAnswer(true);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).first().text,
        QStringLiteral("你正在退出Tessaloom登录，确认退出登录？"));
    QTRY_COMPARE(UiSeam::startedProcesses().size(), 1);
    // Logging out forgets the phone number as well, whereas a password change keeps it.
    QCOMPARE(GetInidate("LOGIN/PHONE"), QString());
    QCOMPARE(GetInidate("LOGIN/PASSWORD"), QString());
    QVERIFY(m_credentials.entries().isEmpty());
    QCOMPARE(button->text(), QStringLiteral("登录"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("lineEdit_phone"))->text(), QString());
    QCOMPARE(child<QLineEdit>(QStringLiteral("lineEdit_password"))->text(), QString());
    QVERIFY(child<QLineEdit>(QStringLiteral("lineEdit_password"))->isEnabled());
    TestHelpers::drainEvents();
    QCOMPARE(UiSeam::startedProcesses().size(), 1);
}

// Checks the settings, the store and the button after queued events have run, so a delayed logout
// would show too.
void tst_AccountActions::declinedLogoutChangesNothing()
{
    logIn();
    UiSeam::setNextAnswer(false);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("pushButton_login")), Qt::LeftButton);
    QCOMPARE(UiSeam::boxesOfKind(QStringLiteral("question")).size(), 1);
    QVERIFY(TestHelpers::nothingInFlight());
    TestHelpers::drainEvents();
    QVERIFY(UiSeam::startedProcesses().isEmpty());
    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);
    QCOMPARE(m_credentials.entries().value(kPhone), kTyped);
    QCOMPARE(child<QPushButton>(QStringLiteral("pushButton_login"))->text(), QStringLiteral("退出登录"));
}

void tst_AccountActions::resetQrDecodesToTheResetAddress()
{
    m_form = std::make_unique<loginForm>();
    m_form->show();
    QPushButton *qrButton = nullptr;
    for (QPushButton *b : m_form->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("首次登录 | 忘记密码"))
            qrButton = b;
    }
    QVERIFY(qrButton);

    QString decoded;
    QSize dialogSize;
    QString title;
    QString caption;
    QPointer<QWidget> dialog;
    // The dialog is gone once the click returns, so its values are copied out while it is open.
    // They are compared afterwards because a failing QCOMPARE in the lambda would leave the lambda
    // alone, not the test.
    whenModal([&](QWidget *modal) {
        dialog = modal;
        dialogSize = modal->size();
        title = modal->windowTitle();
        caption = modal->findChild<QLabel *>(QStringLiteral("label_id"))->text();
        const QPixmap code = modal->findChild<QLabel *>(QStringLiteral("label"))->pixmap(Qt::ReturnByValue);
        decoded = decodeQr(code.toImage());
        modal->close();
    });
    QTest::mouseClick(qrButton, Qt::LeftButton);
    QCOMPARE(decoded, resetPasswordQrUrl);
    QVERIFY(resetPasswordQrUrl.endsWith(QStringLiteral("/qrcode/resetpwd/1")));
    QCOMPARE(dialogSize, QSize(300, 400));
    QCOMPARE(title, QStringLiteral("Tessaloom"));
    QCOMPARE(caption, QStringLiteral("微信扫码 重置密码"));
    // Closing destroys it.
    QTRY_VERIFY(dialog.isNull());
}

void tst_AccountActions::qrCodeSizes()
{
    // Never below version 5 (37 modules), no border of its own, two colours.
    const QImage tiny = qrcodePwdForm::renderCode(QStringLiteral("a"));
    // A QR code of version v has 17 + 4 * v modules a side: 37 for version 5 and 57 for version
    // 10. At one pixel per module these are the image sizes.
    QCOMPARE(tiny.size(), QSize(37, 37));
    // The top left module belongs to a finder pattern and is dark, so a border would show here as
    // the light colour.
    QCOMPARE(tiny.pixelColor(0, 0), QColor(46, 139, 87));
    const QImage full = qrcodePwdForm::renderCode(resetPasswordQrUrl);
    QVERIFY(full.width() >= 37 && full.width() <= 57);
    QCOMPARE(decodeQr(full), resetPasswordQrUrl);
    // Version 10 at level HIGH holds 119 bytes of text.
    QVERIFY(!qrcodePwdForm::renderCode(QString(119, 'x')).isNull());
    // One byte more than fits gives a null image, which is the case tooLongQrTextShowsABox()
    // follows up to the user.
    QVERIFY(qrcodePwdForm::renderCode(QString(120, 'x')).isNull());
}

// Two screen areas that give the code different sizes, so the sharp edges are checked at more than
// one enlargement.
void tst_AccountActions::shopCodeReadsWithCrispModules_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::newRow("1366 x 768 less a task bar: a smaller code") << QRect(0, 0, 1366, 728);
    QTest::newRow("1920 x 1080: 320 px") << QRect(0, 0, 1920, 1080);
}

// The consumables card's shop code is drawn one pixel per module and
// enlarged without smoothing, at whatever size the screen leaves it: every
// pixel black or white, no grey ramps across module edges, and it reads as
// the shop's page.
void tst_AccountActions::shopCodeReadsWithCrispModules()
{
    QFETCH(QRect, screen);
    setScreenAreaForTests(screen);
    // Takes the override back on every way out, including the early return of a failed check, so
    // later tests get the real screen.
    const auto back = qScopeGuard([] { setScreenAreaForTests(QRect()); });
    std::unique_ptr<QDialog> card(Consumables::makeDialog());
    auto *label = card->findChild<QLabel *>(QStringLiteral("shopCode"));
    QVERIFY(label);
    // In RGB32 every pixel is opaque, so it can be compared directly with qRgb() values.
    const QImage code = label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(code.width() >= 200);
    // Equal sizes mean the label neither scales nor crops the picture, either of which could spoil
    // the module edges.
    QCOMPARE(code.size(), label->size());
    // Smoothing would leave values between black and white along the edges; a single one fails the
    // test.
    int grey = 0;
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x) {
            const QRgb p = code.pixel(x, y);
            grey += (p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255)) ? 1 : 0;
        }
    QCOMPARE(grey, 0);
    // The code holds the shop address without its query part.
    QCOMPARE(decodeQr(code), QUrl(Consumables::shopUrl()).adjusted(QUrl::RemoveQuery).toString());
}

void tst_AccountActions::tooLongQrTextShowsABox()
{
    const QString saved = resetPasswordQrUrl;
    // The 300 digits make the address longer than the largest code renderCode() draws.
    resetPasswordQrUrl = serviceBaseUrl + QStringLiteral("/qrcode/resetpwd/") + QString(300, QLatin1Char('7'));
    m_form = std::make_unique<loginForm>();
    m_form->show();
    bool dialogShown = false;
    // Expected not to run. Should a dialog open after all, it is noted and closed, so the click
    // returns instead of hanging.
    whenModal([&](QWidget *modal) {
        dialogShown = true;
        modal->close();
    });
    for (QPushButton *b : m_form->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("首次登录 | 忘记密码"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    // The address is global and is put back before the checks, as a failing one returns at once
    // and would leave the long address to later tests.
    resetPasswordQrUrl = saved;
    QCOMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QStringLiteral("错误提示"));
    QVERIFY(!dialogShown);
    // The failed attempt must not leave a hidden dialog behind as a child of the window.
    QVERIFY(m_form->findChildren<qrcodePwdForm *>().isEmpty());
}

// The Q_OBJECT class is defined in a .cpp file, so the code moc generates for it has to be
// included below.
TESS_TEST_MAIN(tst_AccountActions)
#include "tst_accountactions.moc"
