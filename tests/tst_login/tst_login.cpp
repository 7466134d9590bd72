/*
 * Drives the login window against a local TestServer and checks its message boxes, the requests it
 * sends, and what it leaves in UserStore, the settings file and the credential store. A test
 * scripts the server's replies, lets typeAndLogin fill in and click, then waits with the QTRY_
 * macros, because replies arrive through the event loop. The store, the box records, the settings
 * and mainView::instance() are shared by the whole process, so init() resets them before each
 * test. The success card runs modally inside the login, so a timer started in initTestCase()
 * closes it; without that a good login would not return.
 */
#include "fixtures.h"
#include "heldtimeout.h"
#include "loginform.h"
#include "loginsuccesscard.h"
#include "mainview.h"
#include "testenv.h"
#include "testhelpers.h"
#include "testserver.h"

#include "base/settings.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/service.h"
#include "platform/credentialstore.h"
#include "platform/machineid.h"
#include "testopener.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

const QString kPhone = QStringLiteral("13800000001");
// kTyped is what the user types, kSession what the service answers in its "password" field. They
// differ so that a test can tell which of the two has turned up somewhere.
const QString kTyped = QStringLiteral("secret-pass1");
const QString kSession = QStringLiteral("session-token-7f3a");

QString md5Latin1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// A complete user as the service sends it; tests copy it and change single fields. Its "password"
// is the session token, not the typed password, and its role is the super administrator, so tests
// about single rights replace "permissions".
QJsonObject sampleUser()
{
    return QJsonObject { { "_id", "u-1001" }, { "wxphone", kPhone }, { "name", "张三" }, { "belong_name", "一号工厂" },
        { "belong_id", "f-1" }, { "openid", "open-1" }, { "wximg", "" }, { "permissions", QJsonArray { "超级管理员" } },
        { "password", kSession } };
}

// "company" sits beside "data", not inside it, so a test that replaces the user data keeps the
// print name, and the other way round.
QJsonObject loginReply(const QJsonObject &data)
{
    return QJsonObject { { "status", 1 }, { "message", "" }, { "data", data },
        { "company", QJsonObject { { "isshowprintname", 1 }, { "printname", "一厂印名" } } } };
}

// Every Qt message of the process, so tests can look for secrets in what
// would reach the log file.
QMutex g_logMutex;
// Guarded by g_logMutex, because Qt calls the message handler on whichever thread logs.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// The lock ends before the message is passed on, so the previous handler does not run under it.
// Only debug messages are held back: QtInfoMsg has the value 4, above QtWarningMsg with 1, so info
// passes the comparison as well.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(message);
    }
    if (type >= QtWarningMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

// The in-memory store, telling when the login window reads a password.
class WatchedCredentialStore : public MemoryCredentialStore
{
public:
    // Called before the read is handed to the in-memory store, so a test sees the state of the
    // window at that moment. It may be empty; init() clears it.
    std::function<void()> beforeRead;
    void read(const QString &phone, ReadDone done) override
    {
        if (beforeRead)
            beforeRead();
        MemoryCredentialStore::read(phone, std::move(done));
    }
};

// Counts the paint events of one widget. The counter is that widget's child and goes away with it.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *watched)
        : QObject(watched)
    {
        watched->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint event and 0 for others; returning false lets the
        // widget handle the event as usual.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The parts the login face does not show, by object name ("fontButton" is
// "重置密码"; "取消" shares "BlackButton" with the QR button and is counted).
const QStringList kLateParts { "label_factory", "comboBox_factory", "fontButton", "label_old", "lineEdit_oldPassword",
    "label_new", "lineEdit_newPassword", "label_new2", "lineEdit_newPassword2", "pushButton_confirm" };

// Lists the parts found, in the order of kLateParts, then "BlackButton" once per button of that
// name. With the QR button alone the result is { "BlackButton" }; once the window is complete it
// is kLateParts and two of them.
QStringList presentParts(const QWidget *form)
{
    QStringList present;
    for (const QString &name : kLateParts) {
        if (form->findChild<QWidget *>(name))
            present << name;
    }
    const int blackButtons = form->findChildren<QPushButton *>("BlackButton").size();
    for (int i = 0; i < blackButtons; ++i)
        present << "BlackButton";
    return present;
}

// What of the window exists when its first paint arrives.
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(QWidget *watched)
        : QObject(watched)
        , m_watched(watched)
    {
        watched->installEventFilter(this);
    }
    bool painted = false;
    QStringList presentAtPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // An event filter runs before the widget handles the event, so this is the state the first
        // paint starts from. Later paints leave the list alone.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            presentAtPaint = presentParts(m_watched);
        }
        return false;
    }

private:
    // Not owned; the watched widget is also this object's parent.
    QWidget *m_watched;
};

// The items of a layout, top to bottom: object names, "spacer" for spacers.
QStringList layoutItems(const QLayout *layout)
{
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        // A layout item is a widget, a nested layout or a spacer. Nested layouts are listed by
        // name and not entered, so a caller checks their contents with a second call.
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            items << item->widget()->objectName();
        else if (item->layout())
            items << item->layout()->objectName();
        else
            items << "spacer";
    }
    return items;
}

// What a login leaves in the store, the factory list the window asks for
// afterwards left out.
QJsonObject storeFields(const UserStore &s)
{
    // As one JSON object, two logins can be compared with a single QCOMPARE. A field missing here
    // would escape testsLogInAsTheWindowDoes, so new login fields belong in this list.
    return QJsonObject { { "isLoggedIn", s.isLoggedIn }, { "name", s.name }, { "wxphone", s.wxphone },
        { "_id", s._id }, { "password", s.password }, { "belong_name", s.belong_name },
        { "belong_id", s.belong_id }, { "openid", s.openid }, { "wximg", s.wximg },
        { "isshowprintname", s.isshowprintname }, { "printname", s.printname },
        { "permissions", s.permissionTexts }, { "gynameList", QJsonArray::fromStringList(s.gynameList) },
        { "markList", QJsonArray::fromStringList(s.markList) },
        { "favoriteOrders", QJsonArray::fromStringList(s.favoriteOrders) },
        { "allowViewAllOrder", s.allowViewAllOrder }, { "allowEditAddOrder", s.allowEditAddOrder },
        { "allowEditModifyCut", s.allowEditModifyCut }, { "allowEditModifyRegister", s.allowEditModifyRegister },
        { "allowViewWageManagement", s.allowViewWageManagement } };
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void inputChecksInOrder_data();
    void inputChecksInOrder();
    void phoneEditRefusesLettersAndLength();
    void requestBodyAndNoCredentialHeaders_data();
    void requestBodyAndNoCredentialHeaders();
    void refusedLoginShowsServiceMessage();
    void unusableDataIsRefused_data();
    void unusableDataIsRefused();
    void statusIsReadAsANumber_data();
    void statusIsReadAsANumber();
    void printNameFlagIsANumber_data();
    void printNameFlagIsANumber();
    void networkFailureRestoresLoginFace();
    void unreadableReplyRestoresLoginFace_data();
    void unreadableReplyRestoresLoginFace();
    void onlyTheNewestLoginRequestCounts_data();
    void onlyTheNewestLoginRequestCounts();
    void presetListsAndFavourites_data();
    void presetListsAndFavourites();
    void flagRule_data();
    void flagRule();
    void testsLogInAsTheWindowDoes_data();
    void testsLogInAsTheWindowDoes();
    void factoryChooser();
    void initialPasswordStopsAtChangePanel_data();
    void initialPasswordStopsAtChangePanel();
    void goodLoginShowsMainWindow_data();
    void goodLoginShowsMainWindow();
    void passwordNeverInSettingsOrLog();
    void automaticLoginWithRememberedLogin_data();
    void automaticLoginWithRememberedLogin();
    void rememberedBadNumberFailsFormatCheck();
    void noAutomaticLoginWithoutKeychainEntry_data();
    void noAutomaticLoginWithoutKeychainEntry();
    void loginWorksWithoutKeychain();
    void factoryListFailureKeepsLoggedInFace();
    void factoryListTimeoutKeepsLoggedInFace();
    void greetingBoundaries_data();
    void greetingBoundaries();
    void successCardClosesWithEscape();
    void successCardShowsNamesAsPlainText();
    void hiddenPartsComeAfterTheFirstPaint();
    void hiddenPartsBuiltWhereNeeded_data();
    void hiddenPartsBuiltWhereNeeded();

private:
    // Replaces m_form and returns a pointer the test must not delete. The automatic login is timed
    // from construction, so a remembered number and its keychain entry have to be in place before
    // the call.
    loginForm *newForm();
    void typeAndLogin(const QString &phone, const QString &password);
    template <typename T> T *child(const QString &name) const
    {
        // QVERIFY can't be used in a function that returns a value, so a missing child ends the
        // program with its name instead of handing out a null pointer.
        T *w = m_form->findChild<T *>(name);
        if (!w)
            qFatal("no child %s", qPrintable(name));
        return w;
    }
    // Reads one field from the newest login request; empty if none has arrived or the field is no
    // text.
    QString loginBody(const QString &key) const
    {
        const auto requests = m_server->requests("/admin/login");
        return requests.isEmpty() ? QString() : requests.last().json().value(key).toString();
    }
    QList<UiSeam::BoxRecord> infoBoxes() const { return UiSeam::boxesOfKind("information"); }

    std::unique_ptr<TestServer> m_server;
    WatchedCredentialStore m_credentials;
    // Made by newForm(), or by typeAndLogin() when a test has not made one. Declared after the
    // server and the credential store, so it is destroyed before them.
    std::unique_ptr<loginForm> m_form;
    QTimer m_cardCloser;
    // The greetings of the cards m_cardCloser has closed, so its size also tells how many cards
    // came up during the test.
    QStringList m_cardGreetings;
    // Set to false by tests that examine the card with a timer of their own. init() leaves it
    // alone, so such a test has to set it back to true.
    bool m_autoCloseCards = true;
};

void TestLogin::initTestCase()
{
    TestOpener::installApp();
    m_server = std::make_unique<TestServer>();
    // The address has to be in the environment before initServiceAddresses() is called, so that
    // requests go to the local server.
    qputenv("TESSALOOM_SERVICE_URL", m_server->baseUrl().toUtf8());
    QString error;
    QVERIFY2(initServiceAddresses(&error), qPrintable(error));
    CredentialStore::setCurrent(&m_credentials);
    settingsFilePath = TestEnv::home() + "/tessaloom.ini";

    // In Qt's filter rules a later line wins: debug output is switched off for all categories
    // first, then back on for "tess.*" and "default". This keeps the debug chatter of other
    // categories out of g_log, while the test for secrets still sees the program's own.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ntess.*.debug=true\ndefault.debug=true"));
    g_previousHandler = qInstallMessageHandler(captureMessage);

    // The success card runs modally inside the login flow; close it the way
    // the user does, remembering what it greeted.
    m_cardCloser.setInterval(20);
    // The card's modal run has an event loop of its own, and this timer keeps firing in it. That
    // is how the button gets clicked while the login code is still waiting for the card.
    connect(&m_cardCloser, &QTimer::timeout, this, [this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The visibility test skips a card that has been closed but not deleted yet, so it is
            // not greeted twice.
            if (!m_autoCloseCards || w->objectName() != QLatin1String("loginSuccessDialog") || !w->isVisible())
                continue;
            // The text is taken before the click, since the click closes the card.
            if (auto *greeting = w->findChild<QLabel *>("label_greeting"))
                m_cardGreetings.append(greeting->text());
            if (auto *ok = w->findChild<QPushButton *>("OkButton"))
                ok->click();
        }
    });
    m_cardCloser.start();
}

void TestLogin::init()
{
    UserStore::current().reset();
    UiSeam::clearRecords();
    m_server->clear();
    // A good login asks for the factory list straight away, so an empty list stands ready; tests
    // that care about the list script their own.
    m_server->script("POST", "/admin/userbyopenid", { TestServer::Reply::json(TestServer::ok(QJsonArray())) });
    m_credentials.clear();
    m_credentials.setAvailable(true);
    // An earlier test's callback may hold references to local variables that are gone by now.
    m_credentials.beforeRead = {};
    m_cardGreetings.clear();
    // The file is removed first and the two entries are then written as empty: no remembered
    // number means no automatic login, and an empty initial password means the built-in one.
    QFile::remove(settingsFilePath);
    SetInidate("LOGIN/PHONE", "");
    SetInidate("LOGIN/INITIALPASSWORD", "");
    // The main window is a single instance and stays visible after a good login, while several
    // tests check that it did not appear.
    mainView::instance()->hide();
}

void TestLogin::cleanup()
{
    // A logged-in form asks for the factory list; let that request reach the
    // server before the next test clears the counts, or a slow machine
    // credits it to the next test.
    if (m_form && m_form->isLoggedIn())
        QTRY_VERIFY(m_server->count("/admin/userbyopenid") >= 1);
    m_form.reset();
    Service::setTestLimits(-1, -1);
}

// Assigning builds the new form before an old one is destroyed; cleanup() has normally reset the
// pointer by then, so two forms do not meet.
loginForm *TestLogin::newForm()
{
    m_form = std::make_unique<loginForm>();
    return m_form.get();
}

void TestLogin::typeAndLogin(const QString &phone, const QString &password)
{
    if (!m_form)
        newForm();
    // setText() is not held back by a line edit's validator, unlike typed keys. That is how a
    // number with a letter in it gets as far as the checks made at login.
    child<QLineEdit>("lineEdit_phone")->setText(phone);
    child<QLineEdit>("lineEdit_password")->setText(password);
    QTest::mouseClick(child<QPushButton>("pushButton_login"), Qt::LeftButton);
}

void TestLogin::inputChecksInOrder_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // Taken together, the rows fix the order of the checks: empty fields, phone length, password
    // length, phone format. An 11-character number with a letter and a 5-character password, for
    // instance, gets the password message, because the format is looked at last.
    QTest::newRow("10 digits") << "1380000000"
                               << "anything"
                               << "手机号必须为11位，请重新输入";
    QTest::newRow("both empty") << ""
                                << ""
                                << "手机号或密码不能为空，请重新输入";
    QTest::newRow("empty password beats length") << "138"
                                                 << ""
                                                 << "手机号或密码不能为空，请重新输入";
    QTest::newRow("5-character password") << "13800000001"
                                          << "12345"
                                          << "密码必须为6-20位，请重新输入";
    QTest::newRow("length before password") << "1380000000"
                                            << "12345"
                                            << "手机号必须为11位，请重新输入";
    QTest::newRow("11 characters with a letter") << "1380000000a"
                                                 << "123456"
                                                 << "手机号格式不正确，请重新输入";
    QTest::newRow("password before format") << "1380000000a"
                                            << "12345"
                                            << "密码必须为6-20位，请重新输入";
}

void TestLogin::inputChecksInOrder()
{
    QFETCH(QString, phone);
    QFETCH(QString, password);
    QFETCH(QString, message);

    typeAndLogin(phone, password);

    const auto boxes = infoBoxes();
    // One box, not two: the checks stop at the first one that fails, and nothing has been sent by
    // then.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QString("温馨提示"));
    QCOMPARE(boxes.first().text, message);
    QCOMPARE(m_server->requests().size(), 0);
    QVERIFY(child<QPushButton>("pushButton_login")->isEnabled());
    QVERIFY(child<QLineEdit>("lineEdit_phone")->isEnabled());
}

void TestLogin::phoneEditRefusesLettersAndLength()
{
    newForm();
    QVERIFY(m_form->isWindow());
    QCOMPARE(m_form->windowTitle(), QString("Tessaloom"));
    QCOMPARE(m_form->size(), QSize(400, 400));
    auto *phone = child<QLineEdit>("lineEdit_phone");
    // A refused key is dropped by itself and typing goes on: the "a" is ignored, the digits after
    // it are taken until there are 11, and the final "23" no longer fits.
    QTest::keyClicks(phone, "138a0000000123");
    QCOMPARE(phone->text(), QString("13800000001"));
    auto *password = child<QLineEdit>("lineEdit_password");
    // Of 25 typed characters the first 20 stay, the upper limit the login check names.
    QTest::keyClicks(password, QString(25, QLatin1Char('x')));
    QCOMPARE(password->text().size(), 20);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

void TestLogin::requestBodyAndNoCredentialHeaders_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "secret-pass1";
    // Both accented letters exist in Latin-1 and are hashed as one byte each, which would not
    // match a UTF-8 hash.
    QTest::newRow("latin-1 letters") << "pässwörd";
    QTest::newRow("outside latin-1 counts as ?") << "密码abc123";
}

void TestLogin::requestBodyAndNoCredentialHeaders()
{
    QFETCH(QString, password);
    // Credentials left from an earlier login must not leak into this one.
    UserStore::current()._id = "stale-id";
    UserStore::current().password = "stale-session";
    // A refusal is enough here, as only the request is examined; it also keeps the success card
    // and the factory list out of the test.
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(TestServer::refused("账号或密码错误")) });

    typeAndLogin(kPhone, password);
    QTRY_COMPARE(m_server->count("/admin/login"), 1);

    const TestServer::Request request = m_server->requests("/admin/login").first();
    const QJsonObject body = request.json();
    QCOMPARE(body.value("wxphone").toString(), kPhone);
    QCOMPARE(body.value("password").toString(), md5Latin1(password));
    // Checks the same hash from a written-out text, so that the result does not rest on the test's
    // own conversion of the Chinese characters alone.
    if (password.startsWith(QStringLiteral("密码")))
        QCOMPARE(body.value("password").toString(), md5Latin1("??abc123"));
    // Two forms are accepted: 32 lower-case hex digits, or a number of at least 13 digits.
    QVERIFY(QRegularExpression("^([0-9a-f]{32}|\\d{13,})$").match(body.value("machineCode").toString()).hasMatch());
    QCOMPARE(body.value("machineMac").toString(), MachineId::machineMac());
    QCOMPARE(body.value("machineIp").toString(), MachineId::machineIp());
    // The five fields are the ones checked above: phone, password, machine code, MAC and IP. A
    // field added to the request has to be added here on purpose.
    QCOMPARE(body.keys().size(), 5);
    // Requests after a login carry these two headers, as factoryChooser() checks; the login itself
    // must go without them.
    QVERIFY(!request.hasHeader("username"));
    QVERIFY(!request.hasHeader("password"));
    QVERIFY(request.header("Content-Type").startsWith("application/json"));
}

void TestLogin::refusedLoginShowsServiceMessage()
{
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(TestServer::refused("账号或密码错误")) });
    // The spy has to be connected before the click, or an early signal would be missed; hence the
    // form is made here and not in typeAndLogin().
    QSignalSpy success(newForm(), &loginForm::loginSuccess);

    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QString("温馨提示"));
    QCOMPARE(infoBoxes().first().text, QString("账号或密码错误"));

    // After a refusal the window is back in its login state, ready for another try.
    QCOMPARE(child<QLabel>("main")->text(), QString("登录"));
    auto *button = child<QPushButton>("pushButton_login");
    QCOMPARE(button->text(), QString("登录"));
    QVERIFY(button->isEnabled());
    QVERIFY(child<QLineEdit>("lineEdit_password")->isEnabled());
    QVERIFY(m_form->isEnabled());
    QVERIFY(!m_form->isLoggedIn());
    QVERIFY(m_form->userId().isEmpty());
    // The number is remembered only after a good login.
    QVERIFY(GetInidate("LOGIN/PHONE").isEmpty());
    QCOMPARE(success.count(), 0);
}

void TestLogin::unusableDataIsRefused_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QJsonObject noPhone = sampleUser();
    noPhone.remove("wxphone");
    QTest::newRow("_id without wxphone") << loginReply(noPhone);
    QJsonObject arrayData = loginReply(QJsonObject());
    // The array holds a perfectly good user, so the refusal comes from the wrong type of "data"
    // and not from a missing field.
    arrayData.insert("data", QJsonArray { sampleUser() });
    QTest::newRow("data as an array") << arrayData;
    QTest::newRow("empty data") << loginReply(QJsonObject());
    // Both must be texts: a number is no user id or phone number.
    QJsonObject numberId = sampleUser();
    numberId.insert("_id", 1001);
    QTest::newRow("_id as a number") << loginReply(numberId);
    QJsonObject numberPhone = sampleUser();
    // Written as a double because the number does not fit a 32-bit int; a double holds it exactly.
    numberPhone.insert("wxphone", 13800000001.0);
    QTest::newRow("wxphone as a number") << loginReply(numberPhone);
    QJsonObject emptyId = sampleUser();
    emptyId.insert("_id", "");
    QTest::newRow("empty _id") << loginReply(emptyId);
}

void TestLogin::unusableDataIsRefused()
{
    QFETCH(QJsonObject, reply);
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(reply) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);

    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QString("登录失败"));
    // This text differs from the one for unreadable replies: here the status is 1 and "data" is
    // present, but it yields no usable user id or phone number. A reply with no "data" at all gets
    // the other box.
    QCOMPARE(infoBoxes().first().text, QString("未能获取到用户数据,请检查网络后重新登录。如多次出现请联系客服。"));
    QVERIFY(!m_form->isLoggedIn());
    QVERIFY(m_form->userId().isEmpty());
    QVERIFY(m_form->password().isEmpty());
    QCOMPARE(child<QPushButton>("pushButton_login")->text(), QString("登录"));
    QVERIFY(GetInidate("LOGIN/PHONE").isEmpty());
    // The credential store and the factory list are left alone too: the user is judged before
    // anything is kept or asked for.
    QVERIFY(m_credentials.entries().isEmpty());
    QCOMPARE(m_server->count("/admin/userbyopenid"), 0);
    QCOMPARE(success.count(), 0);
}

// "status" is a JSON number, as in every reply: a text or a boolean is no
// success.
void TestLogin::statusIsReadAsANumber_data()
{
    QTest::addColumn<QJsonValue>("status");
    QTest::newRow("text 1") << QJsonValue("1");
    QTest::newRow("true") << QJsonValue(true);
    // Shows that the number is not cut to a whole one, which would turn 1.5 into a success.
    QTest::newRow("1.5") << QJsonValue(1.5);
}

void TestLogin::statusIsReadAsANumber()
{
    QFETCH(QJsonValue, status);
    QJsonObject reply = loginReply(sampleUser());
    reply.insert("status", status);
    // With a message present, a status that is no success counts as an ordinary refusal, so the
    // box shows the service's text and not the general one.
    reply.insert("message", "账号异常");
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(reply) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);

    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QString("温馨提示"));
    QCOMPARE(infoBoxes().first().text, QString("账号异常"));
    QVERIFY(!m_form->isLoggedIn());
    QVERIFY(m_form->userId().isEmpty());
    QCOMPARE(child<QPushButton>("pushButton_login")->text(), QString("登录"));
    QCOMPARE(success.count(), 0);
}

// "isshowprintname" is a number, any but 0 meaning yes.
void TestLogin::printNameFlagIsANumber_data()
{
    QTest::addColumn<QJsonValue>("flag");
    QTest::addColumn<bool>("shown");
    QTest::newRow("2") << QJsonValue(2) << true;
    QTest::newRow("0") << QJsonValue(0) << false;
    // Stricter than the rights in flagRule_data(), where the text "1" and true both mean yes.
    QTest::newRow("text 1") << QJsonValue("1") << false;
    QTest::newRow("true") << QJsonValue(true) << false;
}

void TestLogin::printNameFlagIsANumber()
{
    QFETCH(QJsonValue, flag);
    QFETCH(bool, shown);
    QJsonObject reply = loginReply(sampleUser());
    // insert() replaces the whole "company" object, so the print name has to be given again.
    reply.insert("company", QJsonObject { { "isshowprintname", flag }, { "printname", "一厂印名" } });
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(reply) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(success.count(), 1);
    QCOMPARE(m_form->isShowPrintName(), shown);
}

void TestLogin::networkFailureRestoresLoginFace()
{
    m_server->script("POST", "/admin/login", { TestServer::Reply::dropped() });
    newForm();
    typeAndLogin(kPhone, kTyped);
    QTRY_VERIFY(!UiSeam::boxesOfKind("information").isEmpty());
    const auto box = infoBoxes().first();
    QCOMPARE(box.title, QString("登录错误"));
    QCOMPARE(box.text, QString("网络出现错误，数据获取失败，请确保网络正常后重试"));
    // No waiting is needed: the box comes after the last attempt, so by now the server has counted
    // the three sends.
    QCOMPARE(m_server->count("/admin/login"), 3); // first try and two retries
    QCOMPARE(child<QLabel>("main")->text(), QString("登录"));
    QVERIFY(child<QPushButton>("pushButton_login")->isEnabled());
    QVERIFY(child<QLineEdit>("lineEdit_phone")->isEnabled());
    QVERIFY(m_form->isEnabled());
    QVERIFY(!m_form->isLoggedIn());
    QVERIFY(UiSeam::boxesOfKind("toast").isEmpty()); // the box alone reports it
}

void TestLogin::unreadableReplyRestoresLoginFace_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("sends");
    const QString tip = QStringLiteral("温馨提示");
    const QString bad = QStringLiteral("服务器返回的数据有误，请稍后再试");
    // An answer that arrives but can't be used is final and is sent for once. HTTP 500, in the
    // last row, is treated like a network failure, with two retries and the network text.
    QTest::newRow("not JSON") << TestServer::Reply::raw("<html>bad gateway</html>") << tip << bad << 1;
    QTest::newRow("empty body") << TestServer::Reply::raw("") << tip << bad << 1;
    // The array wraps a reply that would log in by itself; the top level has to be an object.
    QTest::newRow("JSON array") << TestServer::Reply::raw("[" + QJsonDocument(loginReply(sampleUser())).toJson() + "]")
                                << tip << bad << 1;
    QTest::newRow("refusal without message") << TestServer::Reply::raw(R"({"status":0})") << tip << bad << 1;
    QTest::newRow("refusal with an empty message")
        << TestServer::Reply::raw(R"({"status":0,"message":""})") << tip << bad << 1;
    QJsonObject noData = loginReply(sampleUser());
    noData.remove("data");
    QTest::newRow("status 1 without data") << TestServer::Reply::json(noData) << tip << bad << 1;
    QJsonObject noToken = sampleUser();
    noToken.remove("password");
    QTest::newRow("status 1 without session token") << TestServer::Reply::json(loginReply(noToken)) << tip << bad << 1;
    // Puts back the field removed above, now empty; an empty token is as unusable as a missing
    // one.
    noToken.insert("password", "");
    QTest::newRow("status 1 with an empty session token")
        << TestServer::Reply::json(loginReply(noToken)) << tip << bad << 1;
    QTest::newRow("HTTP 500") << TestServer::Reply::error(500) << QString("登录错误")
                              << QString("网络出现错误，数据获取失败，请确保网络正常后重试") << 3;
}

void TestLogin::unreadableReplyRestoresLoginFace()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    QFETCH(int, sends);
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    m_server->script("POST", "/admin/login", { reply });
    typeAndLogin(kPhone, kTyped);
    // The number of sends is awaited first, because with HTTP 500 the window is not ready again
    // until the third attempt has failed.
    QTRY_COMPARE(m_server->count("/admin/login"), sends);
    QTRY_VERIFY(child<QPushButton>("pushButton_login")->isEnabled());
    QCOMPARE(child<QLabel>("main")->text(), QString("登录"));
    QCOMPARE(child<QPushButton>("pushButton_login")->text(), QString("登录"));
    QVERIFY(child<QLineEdit>("lineEdit_phone")->isEnabled());
    QVERIFY(child<QLineEdit>("lineEdit_password")->isEnabled());
    // Two buttons share the object name, so the QR button is looked up by its text. isHidden() is
    // used because this form is not shown: isVisible() would be false for its children whatever
    // their own state.
    bool qrButtonShown = false;
    for (QPushButton *b : m_form->findChildren<QPushButton *>())
        qrButtonShown |= b->text().contains(QStringLiteral("忘记密码")) && !b->isHidden();
    QVERIFY(qrButtonShown);
    QVERIFY(m_form->isEnabled());
    QVERIFY(!m_form->isLoggedIn());
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, boxTitle);
    QCOMPARE(infoBoxes().first().text, boxText);
    // Nothing of the reply was taken in: no user, no session, nothing remembered.
    QVERIFY(m_form->userId().isEmpty());
    QVERIFY(m_form->password().isEmpty());
    QVERIFY(GetInidate("LOGIN/PHONE").isEmpty());
    QCOMPARE(m_server->count("/admin/userbyopenid"), 0);
    QCOMPARE(success.count(), 0);
    QVERIFY(!mainView::instance()->isVisible());
}

void TestLogin::onlyTheNewestLoginRequestCounts_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("both accepted") << true;
    QTest::newRow("both refused") << false;
}

void TestLogin::onlyTheNewestLoginRequestCounts()
{
    QFETCH(bool, accepted);
    const QJsonObject reply = accepted ? loginReply(sampleUser()) : TestServer::refused("账号或密码错误");
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(reply) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    m_form->show();

    // The user clicks, and the automatic login fires while that login runs.
    typeAndLogin(kPhone, kTyped);
    // Calling the slot starts the second login whatever state the button is in, while the first
    // request is still under way.
    m_form->on_pushButton_login_clicked();
    QTRY_COMPARE(m_server->count("/admin/login"), 2);
    // The form comes back when both requests have ended, each one's reply
    // handled (or dropped) right after its end.
    QTRY_VERIFY(m_form->isEnabled());

    auto *button = child<QPushButton>("pushButton_login");
    if (accepted) {
        // The server accepted both logins, yet one success, one card and one factory request
        // follow: the reply to the older request is dropped.
        QCOMPARE(success.count(), 1);
        QCOMPARE(m_cardGreetings.size(), 1);
        QVERIFY(m_form->isLoggedIn());
        QCOMPARE(button->text(), QString("退出登录"));
        QTRY_COMPARE(m_server->count("/admin/userbyopenid"), 1);
    } else {
        // Two refusals reached the window, but the user sees a single box.
        QCOMPARE(infoBoxes().size(), 1);
        QCOMPARE(infoBoxes().first().text, QString("账号或密码错误"));
        QCOMPARE(button->text(), QString("登录"));
        QVERIFY(button->isEnabled());
        QCOMPARE(success.count(), 0);
    }
}

void TestLogin::presetListsAndFavourites_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<QStringList>("gynames");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QStringList>("favourites");

    // What the window uses when the reply has no such key at all; a change of the built-in lists
    // has to be repeated here.
    const QStringList defaultGynames { "车缝", "整烫", "包装", "检验", "裁床", "绣花", "印花", "洗水" };
    const QStringList defaultMarks { "上衣", "裤子", "前幅", "后幅", "印花", "袖子" };

    QTest::newRow("keys missing: defaults") << QJsonObject() << defaultGynames << defaultMarks << QStringList();
    QTest::newRow("empty arrays stay empty")
        << QJsonObject { { "gynameArray", QJsonArray() }, { "markArray", QJsonArray() } } << QStringList()
        << QStringList() << QStringList();
    QTest::newRow("empty texts: kept in lists, skipped in favourites")
        << QJsonObject { { "gynameArray", QJsonArray { "锁边" } }, { "markArray", QJsonArray { "A", "", "B" } },
               { "favoriteOrders", QJsonArray { "o1", "", "o2" } } }
        << QStringList { "锁边" } << QStringList { "A", "", "B" } << QStringList { "o1", "o2" };
    // QJsonValue() is null, and inserting null keeps the key in the object. The result is an empty
    // list, while the missing "markArray" still gets its defaults.
    QTest::newRow("null is present, not missing")
        << QJsonObject { { "gynameArray", QJsonValue() } } << QStringList() << defaultMarks << QStringList();
}

void TestLogin::presetListsAndFavourites()
{
    QFETCH(QJsonObject, extra);
    QFETCH(QStringList, gynames);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, favourites);

    QJsonObject data = sampleUser();
    // Lays the row's fields over the sample user; a key that exists already is replaced.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(data)) });
    typeAndLogin(kPhone, kTyped);
    QTRY_VERIFY(m_form->isLoggedIn());

    QCOMPARE(m_form->gynameList(), gynames);
    QCOMPARE(m_form->markList(), marks);
    QCOMPARE(UserStore::current().favoriteOrders, favourites);
    if (!favourites.isEmpty()) {
        // Order ids are compared with regard to case.
        QVERIFY(m_form->isFavoriteOrder("o1"));
        QVERIFY(!m_form->isFavoriteOrder("O1"));
    }
}

void TestLogin::flagRule_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("1") << QJsonValue(1) << true;
    // Texts are read as numbers: "1" and "2" are not 0 and mean yes, "0" and a text that is no
    // number mean no.
    QTest::newRow("\"1\"") << QJsonValue("1") << true;
    QTest::newRow("\"2\"") << QJsonValue("2") << true;
    QTest::newRow("0") << QJsonValue(0) << false;
    QTest::newRow("false") << QJsonValue(false) << false;
    QTest::newRow("\"0\"") << QJsonValue("0") << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("array") << QJsonValue(QJsonArray { 1 }) << false;
    QTest::newRow("other text") << QJsonValue("abc") << false;
}

void TestLogin::flagRule()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, expected);

    QJsonObject data = sampleUser();
    // This role does not bring the two rights with it, as the rows expecting false show, so the
    // flags alone decide them.
    data.insert("permissions", QJsonArray { "业务跟单" });
    // The sample user has neither key, so leaving out the insert makes the "missing" case.
    if (!value.isUndefined()) {
        data.insert("allowViewAllOrder", value);
        data.insert("allowViewWageManagement", value);
    }
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(data)) });
    typeAndLogin(kPhone, kTyped);
    QTRY_VERIFY(m_form->isLoggedIn());

    QCOMPARE(UserStore::current().allowViewAllOrder, expected);
    QCOMPARE(m_form->permissions().canViewAllOrders, expected);
    QCOMPARE(m_form->permissions().canViewWageManagement, expected);
    // A right whose flag is not sent stays off, even when the other two are on.
    QVERIFY(!m_form->permissions().canCreateOrder);
}

// The tests of every other window log in through Fixtures::logIn: it must
// leave the store exactly as a login through this window does.
void TestLogin::testsLogInAsTheWindowDoes_data()
{
    QTest::addColumn<QJsonObject>("reply");

    QTest::newRow("plain") << loginReply(sampleUser());
    QJsonObject data = sampleUser();
    // Numbers where texts belong, texts where numbers belong, and empty entries: the two ways of
    // logging in must convert them alike. No expected values are written down, since the window's
    // own result is the measure.
    data.insert("name", 7);
    data.insert("belong_id", 12);
    data.insert("wximg", "http://127.0.0.1:1/a.png");
    data.insert("gynameArray", QJsonArray { "锁边", 3 });
    data.insert("markArray", QJsonArray());
    data.insert("favoriteOrders", QJsonArray { "o1", "", "o2" });
    data.insert("permissions", QJsonArray { "业务跟单" });
    data.insert("allowViewAllOrder", "1");
    data.insert("allowEditAddOrder", "yes");
    data.insert("allowEditModifyCut", 2);
    data.insert("allowEditModifyRegister", "0");
    QJsonObject reply = loginReply(data);
    reply.insert("company", QJsonObject { { "isshowprintname", "1" }, { "printname", 5 } });
    QTest::newRow("every field, awkward values") << reply;
    // reply is a copy whose "data" keeps the awkward values, so the last row differs from the one
    // before in the missing company only.
    reply.remove("company");
    QTest::newRow("no company") << reply;
}

void TestLogin::testsLogInAsTheWindowDoes()
{
    QFETCH(QJsonObject, reply);

    m_server->script("POST", "/admin/login", { TestServer::Reply::json(reply) });
    typeAndLogin(kPhone, kTyped);
    QTRY_VERIFY(m_form->isLoggedIn());
    const QJsonObject byWindow = storeFields(UserStore::current());

    // The reset comes after the snapshot, so that a field Fixtures::logIn fails to fill shows up
    // as a difference instead of keeping the window's value.
    UserStore::current().reset();
    Fixtures::logIn(reply);
    QCOMPARE(storeFields(UserStore::current()), byWindow);
}

void TestLogin::factoryChooser()
{
    // Two accounts share a name, and the later one has the text "true" where a boolean belongs.
    // The chooser therefore ends with two entries in the order first seen, and the account with a
    // real true is selected.
    const QJsonArray accounts {
        QJsonObject { { "belong_name", "A厂" }, { "belong_id", "fa" }, { "openid", "oa" }, { "isactive", false } },
        QJsonObject { { "belong_name", "B厂" }, { "belong_id", "fb" }, { "openid", "ob" }, { "isactive", true } },
        QJsonObject { { "belong_name", "A厂" }, { "belong_id", "fa2" }, { "openid", "oa2" }, { "isactive", "true" } },
    };
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });
    m_server->script("POST", "/admin/userbyopenid", { TestServer::Reply::json(TestServer::ok(accounts)) });
    typeAndLogin(kPhone, kTyped);
    // The store keeps the three accounts; only the chooser merges equal names.
    QTRY_COMPARE(UserStore::current().accounts.size(), 3);

    auto *chooser = child<QComboBox>("comboBox_factory");
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->itemText(0), QString("A厂"));
    QCOMPARE(chooser->itemText(1), QString("B厂"));
    QCOMPARE(chooser->currentText(), QString("B厂"));
    QVERIFY(!chooser->isHidden());

    const auto request = m_server->requests("/admin/userbyopenid").first();
    // Requests after the login identify the user by "_id" and the session token, in the headers
    // "username" and "password"; the body carries just the openid.
    QCOMPARE(request.json(), (QJsonObject { { "openid", "open-1" } }));
    QCOMPARE(request.header("username"), QString("u-1001"));
    QCOMPARE(request.header("password"), kSession);
}

void TestLogin::initialPasswordStopsAtChangePanel_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stopped");
    // An empty setting means the built-in initial password applies.
    QTest::newRow("built-in default") << ""
                                      << "Tg530982" << true;
    // One character more than the initial password: the whole text is compared, not its beginning.
    QTest::newRow("other password") << ""
                                    << "Tg5309821" << false;
    QTest::newRow("configured initial password") << "Start12345"
                                                 << "Start12345" << true;
    // A configured initial password replaces the built-in one, so the latter logs in like any
    // other.
    QTest::newRow("default no longer initial when configured") << "Start12345"
                                                               << "Tg530982" << false;
}

void TestLogin::initialPasswordStopsAtChangePanel()
{
    QFETCH(QString, setting);
    QFETCH(QString, typed);
    QFETCH(bool, stopped);

    SetInidate("LOGIN/INITIALPASSWORD", setting);
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    m_form->show();
    typeAndLogin(kPhone, typed);
    // The service's answer is taken in even when the login stops at the panel: the store has the
    // user, the number is remembered and the factory list is asked for. What is held back is
    // isLoggedIn(), the signal and the main window.
    QTRY_COMPARE(UserStore::current()._id, QString("u-1001"));
    QTRY_COMPARE(m_server->count("/admin/userbyopenid"), 1);
    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);

    const bool panelShown = !child<QLineEdit>("lineEdit_newPassword")->isHidden();
    QCOMPARE(panelShown, stopped);
    if (stopped) {
        QCOMPARE(infoBoxes().size(), 1);
        QCOMPARE(infoBoxes().first().title, QString("温馨提示"));
        QCOMPARE(infoBoxes().first().text, QString("您的密码为初始密码，请先修改密码！"));
        QVERIFY(!child<QLineEdit>("lineEdit_oldPassword")->isHidden());
        QVERIFY(!child<QLineEdit>("lineEdit_newPassword2")->isHidden());
        QVERIFY(child<QPushButton>("pushButton_login")->isHidden());
        // The panel makes the window 200 pixels taller than the 400 by 400 login face.
        QCOMPARE(m_form->size(), QSize(400, 600));
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->isLoggedIn());
        QVERIFY(!mainView::instance()->isVisible());
        QCOMPARE(success.count(), 0);

        // "取消" goes back to the logged-in face, still without a main window.
        // (Two buttons share the style name "BlackButton"; the other opens
        // the reset-password QR.)
        QPushButton *cancel = nullptr;
        for (QPushButton *b : m_form->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("取消"))
                cancel = b;
        }
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(child<QLineEdit>("lineEdit_newPassword")->isHidden());
    } else {
        QTRY_COMPARE(success.count(), 1);
        QVERIFY(m_form->isLoggedIn());
    }
}

void TestLogin::goodLoginShowsMainWindow_data()
{
    QTest::addColumn<QJsonArray>("roles");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("super administrator") << QJsonArray { "超级管理员" }
                                         << QStringList { "历史记录", "我的订单", "新增订单", "登记管理", "工资管理",
                                                "我的员工", "账号设置" };
    // The button names double as object names; this role gets two of the seven.
    QTest::newRow("cutting room") << QJsonArray { "裁床" } << QStringList { "历史记录", "账号设置" };
}

void TestLogin::goodLoginShowsMainWindow()
{
    QFETCH(QJsonArray, roles);
    QFETCH(QStringList, buttons);

    QJsonObject data = sampleUser();
    data.insert("permissions", roles);
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(data)) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    m_form->show();
    typeAndLogin(kPhone, kTyped);

    QTRY_COMPARE(success.count(), 1);
    // The signal carries one text, "show".
    QCOMPARE(success.first().first().toString(), QString("show"));
    // The window is hidden, not destroyed: its getters are still read below, and its logged-in
    // face stays ready.
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_form->isLoggedIn());
    QCOMPARE(m_form->userId(), QString("u-1001"));
    QCOMPARE(m_form->password(), kSession);
    QCOMPARE(m_form->name(), QString("张三"));
    QCOMPARE(m_form->wxphone(), kPhone);
    QCOMPARE(m_form->belongId(), QString("f-1"));
    QCOMPARE(m_form->belongName(), QString("一号工厂"));
    QVERIFY(m_form->isShowPrintName());
    QCOMPARE(m_form->printName(), QString("一厂印名"));
    // The super administrator counts as having a permission that is not in the reply's list; the
    // cutting room does not.
    QCOMPARE(m_form->hasPermission("业务跟单"), roles.contains("超级管理员"));

    mainView *main = mainView::instance();
    QVERIFY(main->isVisible());
    QStringList shown;
    for (QToolButton *b : main->findChildren<QToolButton *>()) {
        // Pages have tool buttons of their own (a line edit's clear button).
        if (!b->objectName().isEmpty())
            shown.append(b->objectName());
    }
    for (const QString &name : buttons)
        QVERIFY2(shown.contains(name), qPrintable(name));
    // Each expected name was found and the counts agree, so no further button is there.
    QCOMPARE(shown.size(), buttons.size());

    // The greeting card came up over the main window and was closed.
    QCOMPARE(m_cardGreetings.size(), 1);
    QVERIFY(m_cardGreetings.first().endsWith("张三"));

    // Logged-in face for when the tray brings the window back.
    QCOMPARE(child<QLabel>("main")->text(), QString("张三,欢迎您！"));
    QCOMPARE(child<QPushButton>("pushButton_login")->text(), QString("退出登录"));
    QVERIFY(!child<QComboBox>("comboBox_factory")->isHidden());
    QVERIFY(!child<QPushButton>("fontButton")->isHidden());

    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);
    // Waited for, because the test does not count on the password being stored by the time the
    // signal arrives.
    QTRY_COMPARE(m_credentials.entries().value(kPhone), kTyped);
}

void TestLogin::passwordNeverInSettingsOrLog()
{
    // A different number was remembered before: its password goes too.
    m_credentials.store("13900000009", "old-password");
    SetInidate("LOGIN/PHONE", "13900000009");
    {
        // Starts from an empty list, so that the messages searched below belong to this login.
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(success.count(), 1);
    // The factory request and both changes of the credential store are waited for, so that
    // messages logged on the way are in g_log before it is searched.
    QTRY_COMPARE(m_server->count("/admin/userbyopenid"), 1);
    QTRY_COMPARE(m_credentials.entries().value(kPhone), kTyped);
    QTRY_VERIFY(!m_credentials.entries().contains("13900000009"));

    // The typed password, the hash that is sent, and the session token that comes back: each would
    // be enough to act for the user.
    const QStringList secrets { kTyped, md5Latin1(kTyped), kSession };

    QFile ini(settingsFilePath);
    QVERIFY2(ini.open(QIODevice::ReadOnly), qPrintable(settingsFilePath));
    const QString iniText = QString::fromUtf8(ini.readAll());
    // Finding the number proves that this is the file the login wrote; otherwise the missing
    // secrets would prove nothing.
    QVERIFY(iniText.contains(kPhone));
    for (const QString &secret : secrets)
        QVERIFY2(!iniText.contains(secret), qPrintable(secret));
    QSettings settings(settingsFilePath, QSettings::IniFormat);
    QVERIFY(!settings.contains("LOGIN/PASSWORD") || settings.value("LOGIN/PASSWORD").toString().isEmpty());

    // Held until the function ends, so nothing below may log through Qt: captureMessage takes the
    // same mutex, which is not recursive, and would wait for itself.
    QMutexLocker lock(&g_logMutex);
    QVERIFY(g_log.size() > 5); // debug messages were captured at all
    bool replyLogged = false;
    for (const QString &line : qAsConst(g_log)) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
        // A line with the user id and "***" is the reply with its secret masked, which shows that
        // the search above had a reply to look at.
        if (line.contains("u-1001") && line.contains("***"))
            replyLogged = true;
    }
    QVERIFY(replyLogged); // the reply is logged, masked
}

void TestLogin::automaticLoginWithRememberedLogin_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("never shown: it logs in anyway") << false;
    QTest::newRow("shown: the keychain is read after its first paint") << true;
}

void TestLogin::automaticLoginWithRememberedLogin()
{
    QFETCH(bool, shown);
    SetInidate("LOGIN/PHONE", kPhone);
    m_credentials.store(kPhone, kTyped);
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });

    // Still null while the form is being constructed, so the callback treats a read during
    // construction as having seen no paint. The -1 below would mean that no read took place.
    PaintCounter *counter = nullptr;
    int reads = 0;
    int paintsBeforeRead = -1;
    m_credentials.beforeRead = [&] {
        ++reads;
        paintsBeforeRead = counter ? counter->paints : 0;
    };
    // Started before the form exists, so the measured time can't be shorter than the window's own
    // delay.
    QElapsedTimer timer;
    timer.start();
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    counter = new PaintCounter(m_form.get());
    if (shown)
        m_form->show();
    // One round of events must not be enough to send the login.
    QCoreApplication::processEvents();
    QCOMPARE(m_server->count("/admin/login"), 0);
    QTRY_COMPARE(m_server->count("/admin/login"), 1);
    // The delay is 200 ms; a coarse Qt timer may fire up to 5 percent early, which makes 190.
    QVERIFY(timer.elapsed() >= 190);
    QCOMPARE(reads, 1);
    if (shown)
        QVERIFY(paintsBeforeRead >= 1);
    QCOMPARE(loginBody("wxphone"), kPhone);
    QCOMPARE(loginBody("password"), md5Latin1(kTyped));
    QTRY_COMPARE(success.count(), 1);
}

void TestLogin::rememberedBadNumberFailsFormatCheck()
{
    SetInidate("LOGIN/PHONE", "1380000000a");
    m_credentials.store("1380000000a", kTyped);
    newForm();
    QTRY_COMPARE(infoBoxes().size(), 1);
    // The box appears without a click, so the automatic login goes through the same checks as a
    // typed one and sends nothing when they fail.
    QCOMPARE(infoBoxes().first().text, QString("手机号格式不正确，请重新输入"));
    QCOMPARE(child<QLineEdit>("lineEdit_phone")->text(), QString("1380000000a"));
    QCOMPARE(m_server->count("/admin/login"), 0);
}

void TestLogin::noAutomaticLoginWithoutKeychainEntry_data()
{
    QTest::addColumn<bool>("keychainAvailable");
    QTest::addColumn<QString>("storedFor");
    QTest::newRow("no keychain") << false << kPhone;
    QTest::newRow("no entry for the number") << true << "13911111111";
    QTest::newRow("no number remembered") << true << "";
}

void TestLogin::noAutomaticLoginWithoutKeychainEntry()
{
    // The number the stored password belongs to. Empty has a second meaning: no number goes into
    // the settings, and the password is stored for kPhone instead.
    QFETCH(bool, keychainAvailable);
    QFETCH(QString, storedFor);
    if (!storedFor.isEmpty()) {
        m_credentials.store(storedFor, kTyped);
        SetInidate("LOGIN/PHONE", kPhone);
    }
    m_credentials.setAvailable(keychainAvailable);
    if (storedFor.isEmpty())
        m_credentials.store(kPhone, kTyped); // a password alone does nothing
    // A good reply stands ready, so a login sent by mistake would succeed and be noticed.
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });

    newForm();
    // The automatic login would start 200 ms after construction.
    TestHelpers::letTimersFire(200);
    // Zero requests mean something only after the delay of the automatic login has passed, hence
    // the wait above.
    QCOMPARE(m_server->count("/admin/login"), 0);
    // The remembered number is shown whenever there is one; only the
    // password is left to type.
    QCOMPARE(child<QLineEdit>("lineEdit_phone")->text(), storedFor.isEmpty() ? QString() : kPhone);
    QVERIFY(child<QLineEdit>("lineEdit_password")->text().isEmpty());
    QVERIFY(infoBoxes().isEmpty());
}

void TestLogin::loginWorksWithoutKeychain()
{
    m_credentials.setAvailable(false);
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(success.count(), 1);
    QVERIFY(m_form->isLoggedIn());
    QCOMPARE(GetInidate("LOGIN/PHONE"), kPhone);
    // The password could not be kept, but the number is remembered all the same.
    QVERIFY(m_credentials.entries().isEmpty());
    QVERIFY(infoBoxes().isEmpty()); // nothing to bother the user with
}

void TestLogin::factoryListFailureKeepsLoggedInFace()
{
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });
    m_server->script("POST", "/admin/userbyopenid", { TestServer::Reply::dropped() });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(success.count(), 1);
    // The box comes after the login has already succeeded; losing the factory list does not undo
    // it.
    QTRY_COMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QString("错误提示"));
    QCOMPARE(infoBoxes().first().text, QString("加载数据出错，请确认网络正常后再试"));
    QVERIFY(UiSeam::boxesOfKind("toast").isEmpty()); // only the box reports it
    QCOMPARE(child<QPushButton>("pushButton_login")->text(), QString("退出登录"));
    QVERIFY(m_form->isLoggedIn());
}

void TestLogin::factoryListTimeoutKeepsLoggedInFace()
{
    // The factory list is held, and each attempt times out once the server
    // has it, so however late a busy machine wakes the client, it sees the
    // time-out; the login itself runs under the ordinary limits.
    const HeldRepliesTimeOut timeOut(*m_server);
    // A usable list, so that a held reply taken in by mistake would put an entry into the chooser;
    // the last check expects none.
    const QJsonArray accounts { QJsonObject { { "belong_name", "A厂" }, { "isactive", true } } };
    m_server->script("POST", "/admin/login", { TestServer::Reply::json(loginReply(sampleUser())) });
    m_server->script("POST", "/admin/userbyopenid", { TestServer::Reply::held(TestServer::ok(accounts)) });
    QSignalSpy success(newForm(), &loginForm::loginSuccess);
    typeAndLogin(kPhone, kTyped);
    QTRY_COMPARE(success.count(), 1);
    // Every attempt runs into its time-out; the user hears of it once, by
    // the box alone.
    QTRY_COMPARE(m_server->count("/admin/userbyopenid"), 3);
    QTRY_COMPARE(infoBoxes().size(), 1);
    // Once the held replies are let go and the server is idle, the boxes are counted again: a late
    // reply must bring neither a second box nor a toast.
    m_server->endDelayedReplies();
    QTRY_VERIFY(m_server->idle());
    QVERIFY(UiSeam::boxesOfKind("toast").isEmpty());
    QCOMPARE(infoBoxes().size(), 1);
    QCOMPARE(infoBoxes().first().title, QString("错误提示"));
    QCOMPARE(infoBoxes().first().text, QString("加载数据出错，请确认网络正常后再试"));
    QCOMPARE(child<QPushButton>("pushButton_login")->text(), QString("退出登录"));
    QCOMPARE(child<QLabel>("main")->text(), QString("张三,欢迎您！"));
    // The phone number can't be edited while logged in.
    QVERIFY(!child<QLineEdit>("lineEdit_phone")->isEnabled());
    QVERIFY(m_form->isLoggedIn());
    QVERIFY(mainView::instance()->isVisible());
    QCOMPARE(child<QComboBox>("comboBox_factory")->count(), 0);
}

void TestLogin::greetingBoundaries_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("greeting");
    // The rows come in pairs, the first and last minute of each greeting. The changes fall at 9,
    // 12, 14 and 20 o'clock, and the first greeting starts at midnight.
    QTest::newRow("00:00") << QTime(0, 0) << "早上好，";
    QTest::newRow("08:59") << QTime(8, 59) << "早上好，";
    QTest::newRow("09:00") << QTime(9, 0) << "上午好，";
    QTest::newRow("11:59") << QTime(11, 59) << "上午好，";
    QTest::newRow("12:00") << QTime(12, 0) << "中午好，";
    QTest::newRow("13:59") << QTime(13, 59) << "中午好，";
    QTest::newRow("14:00") << QTime(14, 0) << "下午好，";
    QTest::newRow("19:59") << QTime(19, 59) << "下午好，";
    QTest::newRow("20:00") << QTime(20, 0) << "晚上好，";
    QTest::newRow("23:59") << QTime(23, 59) << "晚上好，";
}

void TestLogin::greetingBoundaries()
{
    QFETCH(QTime, time);
    QFETCH(QString, greeting);
    QCOMPARE(loginForm::greetingText(time), greeting);
}

void TestLogin::successCardClosesWithEscape()
{
    // Without this the shared timer could close the card before the probe below has looked at it.
    m_autoCloseCards = false;
    QWidget parent;
    parent.setGeometry(100, 100, 900, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    // Long enough to need more than two lines in a card 360 pixels wide, which is what the wrap
    // check measures.
    const QString longName = QString("一家名字非常非常长的服装加工有限公司").repeated(3);
    // What the probe sees is noted here and checked after the card has closed: a failing QVERIFY
    // inside the callback would leave only the callback, with the card still open.
    struct Seen
    {
        bool card = false;
        int cardWidth = 0;
        bool wraps = false;
        bool avatar = false;
        QRect geometry;
        QString greeting;
    } seen;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("loginSuccessDialog") || !w->isVisible())
                continue;
            if (!seen.card) {
                seen.card = true;
                seen.cardWidth = w->findChild<QFrame *>("loginSuccessCard")->width();
                auto *factory = w->findChild<QLabel *>("label_factoryName");
                seen.wraps = factory->wordWrap() && factory->height() > factory->fontMetrics().height() * 2;
                auto *avatar = w->findChild<QLabel *>("label_avatar");
                seen.avatar = !avatar->pixmap(Qt::ReturnByValue).isNull();
                seen.geometry = w->geometry();
                seen.greeting = w->findChild<QLabel *>("label_greeting")->text();
                QTest::keyClick(w, Qt::Key_Escape);
            } else if (auto *ok = w->findChild<QPushButton *>("OkButton")) {
                ok->click(); // Escape did not close it: end the test instead of hanging
            }
        }
    });
    // Has to run before the card is shown, because the next call does not return until the card is
    // closed.
    probe.start();
    loginForm::showLoginSuccessCard("张三", longName, QString(), &parent);
    probe.stop();
    m_autoCloseCards = true;

    QVERIFY(seen.card);
    QCOMPARE(seen.cardWidth, 360);
    QVERIFY(seen.wraps);
    QVERIFY(seen.avatar); // the fallback picture, no network
    // The dialog covers the whole parent window, its frame included, while the card inside it
    // keeps its fixed width.
    QCOMPARE(seen.geometry, parent.frameGeometry());
    QCOMPARE(seen.greeting, loginForm::greetingText() + "张三");
    // topLevelWidgets() lists hidden widgets too, so this shows that the dialog was destroyed and
    // not just hidden.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != QLatin1String("loginSuccessDialog"));
}

// Names come from the service: markup stays the characters it is, and a
// name of a million characters is cut, not laid out.
void TestLogin::successCardShowsNamesAsPlainText()
{
    m_autoCloseCards = false;
    QWidget parent;
    parent.setGeometry(100, 100, 900, 600);
    parent.show();
    const QString name = QStringLiteral("<b>张三</b>");
    // Markup at the start and a million characters behind it: the first must survive as text, the
    // rest must be cut.
    const QString factory = QStringLiteral("<img src='file:///etc/hostname'>") + QString(1000000, QLatin1Char('x'));
    QStringList texts;
    QList<Qt::TextFormat> formats;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("loginSuccessDialog") || !w->isVisible())
                continue;
            // The labels are read on the first tick that finds the card; the click after it ends
            // the modal run.
            if (texts.isEmpty()) {
                for (QLabel *label : w->findChildren<QLabel *>()) {
                    // Labels without text, such as one that holds a picture, have nothing to
                    // interpret, so their format is not collected.
                    if (label->text().isEmpty())
                        continue;
                    texts << label->text();
                    formats << label->textFormat();
                }
            }
            if (auto *ok = w->findChild<QPushButton *>("OkButton"))
                ok->click();
        }
    });
    probe.start();
    loginForm::showLoginSuccessCard(name, factory, QString(), &parent);
    probe.stop();
    m_autoCloseCards = true;

    QVERIFY(!texts.isEmpty());
    // AutoText is ruled out as well, since QLabel would then guess from the text whether it is
    // markup.
    QVERIFY(!formats.contains(Qt::RichText) && !formats.contains(Qt::AutoText));
    QVERIFY(texts.contains(name));
    bool factoryCut = false;
    for (const QString &text : texts) {
        QVERIFY(text.size() <= 100);
        // U+2026 is the ellipsis: the cut name still begins with its literal "<img" and shows that
        // something was left out.
        factoryCut |= text.startsWith(QStringLiteral("<img")) && text.endsWith(QChar(0x2026));
    }
    QVERIFY(factoryCut);
}

TESS_TEST_MAIN(TestLogin)
void TestLogin::hiddenPartsComeAfterTheFirstPaint()
{
    newForm();
    // The form is the probe's parent and deletes it.
    auto *probe = new FirstPaintProbe(m_form.get());
    m_form->show();
    QTRY_VERIFY(probe->painted);
    // At the first paint the QR button is the one part of this list that exists.
    QCOMPARE(probe->presentAtPaint, QStringList { "BlackButton" });
    // A single round of events after the paint must be enough to build the rest.
    QCoreApplication::processEvents();
    QCOMPARE(presentParts(m_form.get()), (kLateParts + QStringList { "BlackButton", "BlackButton" }));

    // In their places, hidden, as the login face has them.
    for (const QString &name : kLateParts)
        QVERIFY2(child<QWidget>(name)->isHidden(), qPrintable(name));
    QCOMPARE(m_form->size(), QSize(400, 400));
    // Late parts have to be inserted at their places, not appended: the QR button, which was there
    // first, ends up in the middle of the column.
    QCOMPARE(layoutItems(child<QLayout>("verticalLayout_column")),
        (QStringList { "lineEdit_phone", "lineEdit_password", "label_factory", "comboBox_factory",
            "horizontalLayout_changePwd", "pushButton_login", "BlackButton", "label_old", "lineEdit_oldPassword",
            "label_new", "lineEdit_newPassword", "label_new2", "lineEdit_newPassword2", "spacer", "BlackButton",
            "pushButton_confirm" }));
    QCOMPARE(layoutItems(child<QLayout>("horizontalLayout_changePwd")),
        (QStringList { "spacer", "fontButton", "spacer" }));
    // The parts are direct children of the form, with no container between; the tab order check
    // below relies on that.
    for (const QString &name : kLateParts)
        QCOMPARE(child<QWidget>(name)->parentWidget(), m_form.get());

    QVERIFY(child<QPushButton>("fontButton")->isFlat());
    QCOMPARE(child<QPushButton>("fontButton")->text(), QString("重置密码"));
    QCOMPARE(child<QLabel>("label_factory")->text(), QString("切换工厂："));
    QCOMPARE(child<QLabel>("label_old")->text(), QString("原密码："));
    QCOMPARE(child<QLabel>("label_new")->text(), QString("新的密码："));
    QCOMPARE(child<QLabel>("label_new2")->text(), QString("再次输入："));
    QCOMPARE(child<QPushButton>("pushButton_confirm")->text(), QString("确认"));
    for (const char *name : { "lineEdit_oldPassword", "lineEdit_newPassword", "lineEdit_newPassword2" })
        QCOMPARE(child<QLineEdit>(name)->echoMode(), QLineEdit::Password);

    // Tab goes top to bottom through the column.
    QStringList tabOrder;
    // The focus chain is a ring through the form, so the loop ends when it is back there. It also
    // holds inner children of the widgets, which the test for the parent leaves out; the two
    // buttons with a shared name are told apart by their text.
    for (QWidget *w = m_form->nextInFocusChain(); w != m_form.get(); w = w->nextInFocusChain()) {
        if (w->parentWidget() == m_form.get() && (w->focusPolicy() & Qt::TabFocus))
            tabOrder << (w->objectName() == "BlackButton" ? static_cast<QPushButton *>(w)->text() : w->objectName());
    }
    QCOMPARE(tabOrder,
        (QStringList { "lineEdit_phone", "lineEdit_password", "comboBox_factory", "fontButton", "pushButton_login",
            "首次登录 | 忘记密码", "lineEdit_oldPassword", "lineEdit_newPassword", "lineEdit_newPassword2", "取消",
            "pushButton_confirm" }));
}

void TestLogin::hiddenPartsBuiltWhereNeeded_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("hidden before its first paint") << "hide";
    QTest::newRow("factory list filled") << "factories";
    QTest::newRow("panel shown") << "panel";
    QTest::newRow("panel cancelled") << "cancel";
}

// A window that has not been painted yet still does all it did.
void TestLogin::hiddenPartsBuiltWhereNeeded()
{
    QFETCH(QString, path);
    newForm();
    if (path == "hide") {
        // Hidden again before events are handled, so the window may get no paint to wait for; the
        // parts must come all the same.
        m_form->show();
        m_form->hide();
        QCoreApplication::processEvents();
    } else if (path == "factories") {
        // Filling the list needs the chooser, so it has to be built on the spot. It stays hidden,
        // because nobody is logged in.
        m_form->setFactoryList(QJsonArray { QJsonObject { { "belong_name", "A厂" }, { "isactive", true } } });
        QCOMPARE(child<QComboBox>("comboBox_factory")->currentText(), QString("A厂"));
        QVERIFY(child<QComboBox>("comboBox_factory")->isHidden());
    } else if (path == "panel") {
        // The panel consists almost entirely of late parts, so they must exist before they can be
        // shown.
        m_form->showChangePasswordPanel(true);
        QVERIFY(!child<QWidget>("lineEdit_oldPassword")->isHidden());
        QVERIFY(child<QWidget>("fontButton")->isHidden());
        QCOMPARE(m_form->size(), QSize(400, 600));
    } else if (path == "cancel") {
        // Cancelling a panel that was not opened must end in the plain login face at its normal
        // size.
        m_form->on_pushButton_cancel_clicked();
        QVERIFY(child<QWidget>("lineEdit_oldPassword")->isHidden());
        QCOMPARE(m_form->size(), QSize(400, 400));
    }
    // Whatever the path, the parts are built once: building them twice would add a further
    // "BlackButton" to the list.
    QCOMPARE(presentParts(m_form.get()), (kLateParts + QStringList { "BlackButton", "BlackButton" }));
}

#include "tst_login.moc"
