#include "loginform.h"
#include "ui_loginform.h"

#include "loginsuccesscard.h"
#include "mainview.h"
#include "qrcodepwdform.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/restartprogram.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "platform/credentialstore.h"
#include "platform/machineid.h"
#include "records/jsonvalue.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcLogin, "tess.login")

namespace {

const QString kPhoneKey = QStringLiteral("LOGIN/PHONE");
// Older versions kept the typed password here; it is emptied wherever the
// remembered password is given up.
const QString kPasswordKey = QStringLiteral("LOGIN/PASSWORD");
const QString kInitialPasswordKey = QStringLiteral("LOGIN/INITIALPASSWORD");
const QString kLogoutText = QStringLiteral("退出登录");

QString md5OfLatin1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

} // namespace

loginForm *loginForm::instance()
{
    static loginForm *form = new loginForm(); // lives until the process ends
    return form;
}

loginForm::loginForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::loginForm)
{
    m_sinceConstruction.start();
    ui->setupUi(this);
    resize(400, 620);

    setWindowFlags(Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Style hooks of the application style sheet; set after setupUi so the
    // slots stay connected by their original names.
    ui->label_tip->setObjectName(QStringLiteral("main"));
    ui->label_tip->setTextFormat(Qt::PlainText); // shows the name the service sent
    ui->pushButton_qrcodeSetPwd->setObjectName(QStringLiteral("BlackButton"));

    ui->lineEdit_password->setEchoMode(QLineEdit::Password);
    ui->lineEdit_phone->setPlaceholderText(QStringLiteral("输入手机号"));
    ui->lineEdit_password->setPlaceholderText(QStringLiteral("请输入密码"));
    ui->lineEdit_phone->setMaxLength(11);
    ui->lineEdit_password->setMaxLength(20);
    ui->lineEdit_phone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), ui->lineEdit_phone));

    // The login face. The parts it does not show cost the first paint
    // their creation and styling, so they come after it (event()).
    ui->pushButton_login->setVisible(true);
    setFixedSize(400, 400);

    // Enter in the password field logs in, as the button does.
    connect(ui->lineEdit_password, &QLineEdit::returnPressed, this, [this] {
        QPushButton *button = ui->pushButton_login;
        if (button->isEnabled() && !button->isHidden() && button->text() != kLogoutText)
            on_pushButton_login_clicked();
    });

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 1;
    m_indicator->setGeometry((width() - 64) / 2, (height() - 182) / 2, 64, 32);

    // The remembered login: the number in the settings, its password in the
    // credential store. Without both there is no automatic login.
    // The number is shown even when no password can be read back (a
    // desktop without a keychain): the user then types only the password.
    const QString phone = GetInidate(kPhoneKey);
    if (!phone.isEmpty()) {
        ui->lineEdit_phone->setText(phone);
        ui->lineEdit_password->setFocus();
        readRememberedPassword(phone);
    }
}

void loginForm::readRememberedPassword(const QString &phone)
{
    QPointer<loginForm> self(this);
    m_readRemembered = [self, phone] {
        CredentialStore::current()->read(phone, [self, phone](bool ok, const QString &password, const QString &) {
            if (self && ok && !password.isEmpty())
                self->startAutomaticLogin(phone, password);
        });
    };
    // The keychain (its library, a D-Bus connection) costs more than this
    // window's first paint, and the automatic login waits 200 ms after
    // construction anyway: a window on screen reads once it has been
    // painted (event()), one that is not shown reads at once.
    QTimer::singleShot(0, this, [this] {
        if (m_readRemembered && !isVisible())
            std::exchange(m_readRemembered, {})();
    });
}

bool loginForm::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // After the paint has been handled and the window flushed.
    if ((event->type() == QEvent::Paint || event->type() == QEvent::Hide) && (m_readRemembered || !m_late)) {
        QTimer::singleShot(0, this, [this] {
            ensureLateParts();
            if (m_readRemembered)
                std::exchange(m_readRemembered, {})();
        });
    }
    return handled;
}

loginForm::LateParts &loginForm::ensureLateParts()
{
    if (m_late)
        return *m_late;
    m_late = std::make_unique<LateParts>();
    LateParts &late = *m_late;

    // Hidden before they join the layout: on a window already shown the
    // layout would show them.
    auto label = [this](const char *name, const QString &text) {
        auto *w = new QLabel(text, this);
        w->setObjectName(QLatin1String(name));
        w->hide();
        return w;
    };
    auto passwordEdit = [this](const char *name) {
        auto *w = new QLineEdit(this);
        w->setObjectName(QLatin1String(name));
        w->setEchoMode(QLineEdit::Password);
        w->hide();
        return w;
    };
    // "fontButton" and "BlackButton" are style hooks of the application style sheet.
    auto button = [this](const char *name, const QString &text) {
        auto *w = new QPushButton(text, this);
        w->setObjectName(QLatin1String(name));
        w->hide();
        return w;
    };
    late.label_factory = label("label_factory", QStringLiteral("切换工厂："));
    late.comboBox_factory = new QComboBox(this);
    late.comboBox_factory->setObjectName(QStringLiteral("comboBox_factory"));
    late.comboBox_factory->hide();
    late.pushButton_ChangePwd = button("fontButton", QStringLiteral("重置密码"));
    late.pushButton_ChangePwd->setFlat(true);
    late.label_old = label("label_old", QStringLiteral("原密码："));
    late.lineEdit_oldPassword = passwordEdit("lineEdit_oldPassword");
    late.label_new = label("label_new", QStringLiteral("新的密码："));
    late.lineEdit_newPassword = passwordEdit("lineEdit_newPassword");
    late.label_new2 = label("label_new2", QStringLiteral("再次输入："));
    late.lineEdit_newPassword2 = passwordEdit("lineEdit_newPassword2");
    late.pushButton_cancel = button("BlackButton", QStringLiteral("取消"));
    late.pushButton_confirm = button("pushButton_confirm", QStringLiteral("确认"));

    // The column, top to bottom: number, password, factory chooser, the
    // "重置密码" row, login and QR buttons, the panel's three fields, a
    // spacer, "取消" and "确认".
    QVBoxLayout *column = ui->verticalLayout_column;
    int at = column->indexOf(ui->lineEdit_password) + 1;
    column->insertWidget(at++, late.label_factory);
    column->insertWidget(at++, late.comboBox_factory);
    ui->horizontalLayout_changePwd->insertWidget(1, late.pushButton_ChangePwd);
    at = column->indexOf(ui->pushButton_qrcodeSetPwd) + 1;
    for (QWidget *w : { static_cast<QWidget *>(late.label_old), static_cast<QWidget *>(late.lineEdit_oldPassword),
             static_cast<QWidget *>(late.label_new), static_cast<QWidget *>(late.lineEdit_newPassword),
             static_cast<QWidget *>(late.label_new2), static_cast<QWidget *>(late.lineEdit_newPassword2) })
        column->insertWidget(at++, w);
    at = column->indexOf(ui->verticalSpacer_panel) + 1;
    column->insertWidget(at++, late.pushButton_cancel);
    column->insertWidget(at++, late.pushButton_confirm);

    // Tab follows the column; the busy indicator stays on top.
    QWidget::setTabOrder(ui->lineEdit_password, late.comboBox_factory);
    QWidget::setTabOrder(late.comboBox_factory, late.pushButton_ChangePwd);
    QWidget::setTabOrder(late.pushButton_ChangePwd, ui->pushButton_login);
    QWidget::setTabOrder(ui->pushButton_qrcodeSetPwd, late.lineEdit_oldPassword);
    QWidget::setTabOrder(late.lineEdit_oldPassword, late.lineEdit_newPassword);
    QWidget::setTabOrder(late.lineEdit_newPassword, late.lineEdit_newPassword2);
    QWidget::setTabOrder(late.lineEdit_newPassword2, late.pushButton_cancel);
    QWidget::setTabOrder(late.pushButton_cancel, late.pushButton_confirm);
    m_indicator->raise();

    // The chooser's slot takes the chosen text: activated(QString).
    connect(late.comboBox_factory, SIGNAL(activated(QString)), this, SLOT(on_comboBox_factory_activated(QString)));
    connect(late.pushButton_ChangePwd, &QPushButton::clicked, this, &loginForm::on_pushButton_ChangePwd_clicked);
    connect(late.pushButton_cancel, &QPushButton::clicked, this, &loginForm::on_pushButton_cancel_clicked);
    connect(late.pushButton_confirm, &QPushButton::clicked, this, &loginForm::on_pushButton_confirm_clicked);
    return late;
}

loginForm::~loginForm()
{
    delete ui;
}

void loginForm::startAutomaticLogin(const QString &phone, const QString &password)
{
    // The user may have started typing or logging in meanwhile.
    if (!ui->lineEdit_phone->isEnabled() || ui->lineEdit_phone->text() != phone
        || !ui->lineEdit_password->text().isEmpty() || UserStore::current().isLoggedIn)
        return;
    ui->lineEdit_phone->setText(phone);
    ui->lineEdit_password->setText(password);
    const int wait = qMax<qint64>(0, 200 - m_sinceConstruction.elapsed());
    QTimer::singleShot(wait, this, [this] {
        qCInfo(lcLogin) << "login...";
        on_pushButton_login_clicked();
    });
}

// ---- store reads ----

bool loginForm::isLoggedIn() const
{
    return UserStore::current().isLoggedIn;
}
QString loginForm::userId() const
{
    return UserStore::current().userId();
}
QString loginForm::password() const
{
    return UserStore::current().password;
}
QString loginForm::name() const
{
    return UserStore::current().name;
}
QString loginForm::wxphone() const
{
    return UserStore::current().wxphone;
}
QString loginForm::belongId() const
{
    return UserStore::current().belongId();
}
QString loginForm::belongName() const
{
    return UserStore::current().belongName();
}
bool loginForm::isShowPrintName() const
{
    return UserStore::current().isshowprintname;
}
QString loginForm::printName() const
{
    return UserStore::current().printname;
}
QStringList loginForm::markList() const
{
    return UserStore::current().markList;
}
QStringList loginForm::gynameList() const
{
    return UserStore::current().gynameList;
}
bool loginForm::isFavoriteOrder(const QString &orderId) const
{
    return UserStore::current().isFavoriteOrder(orderId);
}
UserPermissions loginForm::permissions() const
{
    return UserStore::current().permissions();
}
bool loginForm::hasPermission(const QString &role) const
{
    return UserStore::current().hasPermission(role);
}
QIcon loginForm::avatarIcon(int size) const
{
    return UserStore::current().avatarIcon(size);
}

QString loginForm::machineCode()
{
    return MachineId::machineCode();
}
QString loginForm::machineMac()
{
    return MachineId::machineMac();
}
QString loginForm::machineIp()
{
    return MachineId::machineIp();
}

QString loginForm::greetingText(const QTime &time)
{
    return ::greetingText(time);
}

void loginForm::showLoginSuccessCard(
    const QString &userName, const QString &factoryName, const QString &avatarAddress, QWidget *parent)
{
    runLoginSuccessCard(userName, factoryName, avatarAddress, parent);
}

QString loginForm::initialPassword()
{
    const QString configured = GetInidate(kInitialPasswordKey);
    return configured.isEmpty() ? QStringLiteral("Tg530982") : configured;
}

// ---- login ----

void loginForm::on_pushButton_login_clicked()
{
    if (ui->pushButton_login->text() == kLogoutText) {
        logout();
        return;
    }

    const QString phone = ui->lineEdit_phone->text();
    const QString typed = ui->lineEdit_password->text();
    const QString tip = QStringLiteral("温馨提示");
    if (phone.isEmpty() || typed.isEmpty()) {
        MessageBoxStyle::information(this, tip, QStringLiteral("手机号或密码不能为空，请重新输入"));
        return;
    }
    if (phone.size() != 11) {
        MessageBoxStyle::information(this, tip, QStringLiteral("手机号必须为11位，请重新输入"));
        return;
    }
    if (typed.size() < 6 || typed.size() > 20) {
        MessageBoxStyle::information(this, tip, QStringLiteral("密码必须为6-20位，请重新输入"));
        return;
    }
    static const QRegularExpression elevenDigits(QStringLiteral("^\\d{11}$"));
    if (!elevenDigits.match(phone).hasMatch()) {
        MessageBoxStyle::information(this, tip, QStringLiteral("手机号格式不正确，请重新输入"));
        return;
    }

    // Its reply shows the factory chooser or the password panel. A login
    // started before the first paint was handled (keys typed early) finds
    // them built too.
    ensureLateParts();
    ui->label_tip->setText(QStringLiteral("正在登录"));
    ui->pushButton_login->setEnabled(false);
    ui->lineEdit_phone->setEnabled(false);
    ui->lineEdit_password->setEnabled(false);
    ui->pushButton_qrcodeSetPwd->hide();

    // The digest stands in for the password on the wire, so it is not logged.
    QJsonObject body;
    body.insert(QStringLiteral("wxphone"), phone);
    body.insert(QStringLiteral("password"), md5OfLatin1(typed));
    body.insert(QStringLiteral("machineCode"), machineCode());
    body.insert(QStringLiteral("machineMac"), machineMac());
    body.insert(QStringLiteral("machineIp"), machineIp());
    qCDebug(lcLogin) << "machineCode:" << body.value(QStringLiteral("machineCode")).toString()
                     << "machineMac:" << body.value(QStringLiteral("machineMac")).toString()
                     << "machineIp:" << body.value(QStringLiteral("machineIp")).toString();

    Service::Call call;
    call.path = QStringLiteral("/admin/login");
    call.body = body;
    call.withCredentials = false;
    call.window = this;
    call.indicator = m_indicator;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("login");
    // A failed login says so in its own box; the toast would only repeat it.
    call.failedToast.clear();
    // A time-out gives the form back while the request still retries, and
    // the automatic login may fire while a login runs: a request that a newer
    // one has replaced must neither log in a second time nor put the login
    // face back over the newer one's outcome.
    call.series = &m_logins;
    QPointer<loginForm> self(this);
    call.onBody = [self](const QByteArray &reply) {
        if (self)
            self->onSuccess(reply);
    };
    call.onFailed = [self](const QString &) {
        if (!self)
            return;
        MessageBoxStyle::information(
            self, QStringLiteral("登录错误"), QStringLiteral("网络出现错误，数据获取失败，请确保网络正常后重试"));
        self->restoreLoginFace();
    };
    call.onTimeout = [self] {
        if (self)
            self->restoreLoginFace();
    };
    Service::send(call);
}

void loginForm::onSuccess(const QByteArray &body)
{
    qCDebug(lcLogin) << "result: " << maskSecrets(body.left(10));
    updateShow(QString::fromUtf8(body));
}

void loginForm::onFailed(const QByteArray &)
{
    updateShow(QStringLiteral("failed"));
}

void loginForm::onTimeout()
{
    updateShow(QStringLiteral("failed"));
}

void loginForm::restoreLoginFace()
{
    ui->pushButton_login->setText(QStringLiteral("登录"));
    ui->label_tip->setText(QStringLiteral("登录"));
    ui->pushButton_login->setEnabled(true);
    ui->lineEdit_phone->setEnabled(true);
    ui->lineEdit_password->setEnabled(true);
    ui->pushButton_qrcodeSetPwd->show();
}

void loginForm::updateShow(const QString &text)
{
    if (text == QLatin1String("failed")) {
        restoreLoginFace();
        showToast(this, QStringLiteral("网络错误"), 500);
        return;
    }

    // A reply the client cannot use (not JSON, not an object, no "data", no
    // session) says so like every other request and gives the form back.
    auto refuseReply = [this] {
        if (ui->pushButton_login->text() != kLogoutText)
            restoreLoginFace();
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
    };
    QJsonObject reply;
    if (!Service::parseReply(text.toUtf8(), &reply, QStringLiteral("login"))) {
        refuseReply();
        return;
    }
    UserStore &store = UserStore::current();
    switch (store.readLoginReply(reply)) {
    case UserStore::LoginReading::Read:
        break;
    case UserStore::LoginReading::Refused:
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
        restoreLoginFace();
        return;
    case UserStore::LoginReading::NoData:
        qCWarning(lcLogin).noquote() << "login reply without data";
        store.isLoggedIn = false;
        refuseReply();
        return;
    case UserStore::LoginReading::NoUser:
        qCWarning(lcLogin).noquote() << "登录响应异常: status=1 但 data 无效"
                                     << QString::fromUtf8(maskSecrets(text.toUtf8().left(4096)));
        restoreLoginFace();
        store.isLoggedIn = false;
        MessageBoxStyle::information(this, QStringLiteral("登录失败"),
            QStringLiteral("未能获取到用户数据,请检查网络后重新登录。如多次出现请联系客服。"));
        return;
    case UserStore::LoginReading::NoSession:
        // Every later request carries the session token; without one the
        // main window would open and each of its requests be refused.
        qCWarning(lcLogin).noquote() << "login reply without a session token";
        store.isLoggedIn = false;
        refuseReply();
        return;
    }

    LateParts &late = ensureLateParts();
    late.pushButton_ChangePwd->show();
    late.label_factory->show();
    late.comboBox_factory->show();

    ui->label_tip->setText(
        MessageBoxStyle::boundedText(store.name, 40) + QStringLiteral(",") + QStringLiteral("欢迎您！"));
    ui->pushButton_login->setEnabled(true);
    ui->pushButton_login->setText(kLogoutText);

    const QString typed = ui->lineEdit_password->text();
    rememberLogin(ui->lineEdit_phone->text(), typed);
    requestFactoryList();

    if (typed == initialPassword()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("您的密码为初始密码，请先修改密码！"));
        showChangePasswordPanel(true);
        return;
    }

    hide();
    store.isLoggedIn = true;
    mainView *main = mainView::instance();
    main->refreshSidebar();
    main->show();
    main->raise();
    main->activateWindow();
    showLoginSuccessCard(store.name, store.belong_name, store.wximg, main);
    emit loginSuccess(QStringLiteral("show"));
}

void loginForm::rememberLogin(const QString &phone, const QString &typedPassword)
{
    // The number goes to the settings; the password only to the credential
    // store. A number remembered before keeps no password behind.
    const QString previous = GetInidate(kPhoneKey);
    SetInidate(kPhoneKey, phone);
    CredentialStore *credentials = CredentialStore::current();
    if (!previous.isEmpty() && previous != phone)
        credentials->remove(previous);
    QPointer<CredentialStore> store(credentials);
    credentials->store(phone, typedPassword, [store](bool ok, const QString &error) {
        if (ok)
            return;
        qCInfo(lcLogin) << "no keychain: the login will not be remembered:" << error;
        // A broken installation (not a desktop without a keychain) is said
        // once a run, over the window the user now works in.
        static bool told = false;
        const QString text = store ? store->notWorkingText() : QString();
        if (text.isEmpty() || std::exchange(told, true))
            return;
        MessageBoxStyle::information(UserStore::mainWindow(), QStringLiteral("温馨提示"), text);
    });
}

void loginForm::requestFactoryList()
{
    const QString errorTitle = QStringLiteral("错误提示");
    const QString loadError = QStringLiteral("加载数据出错，请确认网络正常后再试");

    Service::Call call;
    call.path = QStringLiteral("/admin/userbyopenid");
    call.body.insert(QStringLiteral("openid"), UserStore::current().openid);
    call.window = this;
    call.busyState = false;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("userbyopenid");
    // The box below is the one report of a failed list: no toasts on top.
    call.failedToast.clear();
    call.timeoutToast.clear();
    QPointer<loginForm> self(this);
    call.onData = [self, errorTitle](const QJsonObject &reply) {
        if (!self)
            return;
        const QJsonValue data = reply.value(QStringLiteral("data"));
        if (!data.isArray()) {
            MessageBoxStyle::information(self, errorTitle, Service::badReplyText());
            return;
        }
        self->setFactoryList(data.toArray());
    };
    call.onRefused = [self, errorTitle](const QJsonObject &reply) {
        if (self)
            MessageBoxStyle::information(self, errorTitle, Service::refusalText(reply));
    };
    // Time-outs of every attempt and the final failure all end here; the
    // user hears about the failed request once. A late time-out only reports
    // itself: the window keeps its logged-in face.
    auto reported = std::make_shared<bool>(false);
    auto reportLoadError = [self, errorTitle, loadError, reported] {
        if (!self || *reported)
            return;
        *reported = true;
        MessageBoxStyle::information(self, errorTitle, loadError);
    };
    call.onFailed = [reportLoadError](const QString &) { reportLoadError(); };
    call.onTimeout = reportLoadError;
    Service::send(call);
}

void loginForm::setFactoryList(const QJsonArray &accounts)
{
    UserStore::current().accounts = accounts;
    QComboBox *chooser = ensureLateParts().comboBox_factory;
    const QSignalBlocker blocker(chooser);
    chooser->clear();
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        const QString name = JsonValue::text(account.value(QLatin1String("belong_name")));
        if (chooser->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            chooser->addItem(name);
        if (account.value(QStringLiteral("isactive")).toBool(false)) {
            chooser->setCurrentText(name);
            qCDebug(lcLogin) << "当前选中公司为：" << name;
        }
    }
}

void loginForm::showChangePasswordPanel(bool on)
{
    const LateParts &late = ensureLateParts();
    late.pushButton_ChangePwd->setVisible(!on);
    ui->pushButton_login->setVisible(!on);
    const QList<QWidget *> panel { late.lineEdit_oldPassword, late.lineEdit_newPassword, late.lineEdit_newPassword2,
        late.pushButton_cancel, late.pushButton_confirm, late.label_new2, late.label_new, late.label_old };
    for (QWidget *w : panel)
        w->setVisible(on);
    setFixedSize(400, on ? 600 : 400);
}

void loginForm::on_pushButton_cancel_clicked()
{
    const LateParts &late = ensureLateParts();
    late.lineEdit_oldPassword->clear();
    late.lineEdit_newPassword->clear();
    late.lineEdit_newPassword2->clear();
    showChangePasswordPanel(false);
}

// ---- leaving a login: logout, factory switch, password change ----

void loginForm::forgetPasswordAndRestart(const QString &phone)
{
    // The keychain answers later; the new copy must not find the password,
    // so the restart waits for the answer (or gives up waiting after 3 s).
    auto restarted = std::make_shared<bool>(false);
    auto restartOnce = [restarted] {
        if (*restarted)
            return;
        *restarted = true;
        restartProgram();
    };
    if (phone.isEmpty()) {
        restartOnce();
        return;
    }
    CredentialStore::current()->remove(phone, [restartOnce](bool ok, const QString &error) {
        if (!ok)
            qCInfo(lcLogin) << "remembered password not removed:" << error;
        restartOnce();
    });
    QTimer::singleShot(3000, this, restartOnce);
}

void loginForm::logout()
{
    if (!MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("你正在退出Tessaloom登录，确认退出登录？"), QString(), 1))
        return;
    ui->pushButton_login->setText(QStringLiteral("登录"));
    ui->pushButton_login->setEnabled(true);
    ui->pushButton_qrcodeSetPwd->show();
    ui->label_tip->setText(QStringLiteral("登录"));
    ui->lineEdit_phone->setEnabled(true);
    ui->lineEdit_password->setEnabled(true);
    ui->lineEdit_phone->clear();
    ui->lineEdit_password->clear();

    const QString phone = GetInidate(kPhoneKey);
    SetInidate(kPhoneKey, "");
    SetInidate(kPasswordKey, "");
    qCInfo(lcLogin) << "logout";
    forgetPasswordAndRestart(phone);
}

void loginForm::on_comboBox_factory_activated(const QString &text)
{
    const QJsonArray accounts = UserStore::current().accounts;
    if (!MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
            QStringLiteral("是否确认要切换到 ") + text + QStringLiteral(" 工厂？"), QString(), 1)) {
        setFactoryList(accounts);
        return;
    }
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        if (JsonValue::text(account.value(QLatin1String("belong_name"))) == text)
            sendFactorySwitch(account);
    }
}

void loginForm::sendFactorySwitch(const QJsonObject &account)
{
    Service::Call call;
    call.path = QStringLiteral("/admin/cloneuserifneed");
    call.body.insert(QStringLiteral("belong_id"), JsonValue::text(account.value(QLatin1String("belong_id"))));
    call.body.insert(QStringLiteral("openid"), JsonValue::text(account.value(QLatin1String("openid"))));
    call.window = this;
    call.indicator = m_indicator;
    // The login window stands beside the main window and leaves it alone.
    call.holdMainWindow = false;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("cloneuserifneed");
    QPointer<loginForm> self(this);
    // Whatever went wrong, the user stays with the active factory, and the
    // chooser shows it again.
    auto showActiveFactory = [self] {
        if (self)
            self->setFactoryList(UserStore::current().accounts);
    };
    call.onData = [](const QJsonObject &) {
        qCInfo(lcLogin) << "factory switched";
        restartProgram();
    };
    call.onRefused = [self, showActiveFactory](const QJsonObject &reply) {
        if (!self)
            return;
        MessageBoxStyle::information(self, QStringLiteral("错误提示"), Service::refusalText(reply));
        showActiveFactory();
    };
    call.onFailed = [showActiveFactory](const QString &) { showActiveFactory(); };
    // The switch takes effect at the next login: with its answer lost, that
    // login may open the chosen factory. Choosing a factory again is safe.
    call.unknownNote
        = QStringLiteral("下次登录时可能进入“%1”。").arg(JsonValue::text(account.value(QLatin1String("belong_name"))));
    call.onUnknown = [self, showActiveFactory] {
        showActiveFactory();
        if (self)
            self->requestFactoryList();
    };
    Service::send(call);
}

void loginForm::on_pushButton_ChangePwd_clicked()
{
    if (MessageBoxStyle::question(
            this, QStringLiteral("温馨提示"), QStringLiteral("确定要去重置你的登录密码？"), QString(), 1))
        showChangePasswordPanel(true);
}

void loginForm::on_pushButton_confirm_clicked()
{
    const QString tip = QStringLiteral("温馨提示");
    const LateParts &late = ensureLateParts();
    const QString oldPassword = late.lineEdit_oldPassword->text();
    const QString newPassword = late.lineEdit_newPassword->text();
    if (newPassword.size() < 6 || newPassword.size() > 20) {
        MessageBoxStyle::information(this, tip, QStringLiteral("密码长度必须为6-20位"));
        return;
    }
    if (newPassword != late.lineEdit_newPassword2->text()) {
        MessageBoxStyle::information(this, tip, QStringLiteral("新密码两次输入的密码不一致"));
        return;
    }

    // The service checks the old password; where the keychain remembers it,
    // a mistyped one is caught here first.
    QPointer<loginForm> self(this);
    auto checkAndSend = [self, tip, oldPassword, newPassword](const QString &remembered) {
        if (!self)
            return;
        self->ensureLateParts().pushButton_confirm->setEnabled(true);
        if (!remembered.isEmpty() && oldPassword != remembered) {
            MessageBoxStyle::information(self, tip, QStringLiteral("旧密码输入错误"));
            return;
        }
        if (oldPassword == newPassword) {
            MessageBoxStyle::information(self, tip, QStringLiteral("新密码不能与旧密码相同"));
            return;
        }
        self->sendPasswordChange(oldPassword, newPassword);
    };
    const QString phone = GetInidate(kPhoneKey);
    if (phone.isEmpty()) {
        checkAndSend(QString());
        return;
    }
    late.pushButton_confirm->setEnabled(false);
    CredentialStore::current()->read(phone,
        [checkAndSend](bool ok, const QString &password, const QString &) { checkAndSend(ok ? password : QString()); });
}

void loginForm::sendPasswordChange(const QString &oldPassword, const QString &newPassword)
{
    Service::Call call;
    call.path = QStringLiteral("/miniapps/updateuser");
    call.body.insert(QStringLiteral("_id"), UserStore::current()._id);
    call.body.insert(QStringLiteral("password"), md5OfLatin1(newPassword));
    call.body.insert(QStringLiteral("oldpassword"), md5OfLatin1(oldPassword));
    call.headers.append({ QStringLiteral("X-Request-Id"), m_passwordChange.idFor(call.body) });
    call.window = this;
    call.indicator = m_indicator;
    call.holdMainWindow = false;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("updateuser");
    QPointer<loginForm> self(this);
    call.onData = [self](const QJsonObject &) {
        if (!self)
            return;
        self->m_passwordChange.forget();
        self->onPasswordChanged();
    };
    call.onRefused = [self](const QJsonObject &reply) {
        if (!self)
            return;
        self->m_passwordChange.forget();
        MessageBoxStyle::information(self, QStringLiteral("错误提示"), Service::refusalText(reply));
    };
    // Nothing on this window shows whether the new password is in force, so
    // there is nothing to read again. The unchanged form confirmed once more
    // goes out under the same request id: the service answers what it did
    // the first time, or does it now.
    call.unknownSaidByCaller = true;
    call.onUnknown = [self] {
        if (self)
            MessageBoxStyle::information(self, Service::unknownOutcomeTitle(),
                Service::unknownOutcomeFirstLine()
                    + QStringLiteral("\n未能确认新密码是否已经生效。"
                                     "请不要改动输入的密码，再点一次“确认”，以服务器的答复为准。"));
    };
    Service::send(call);
}

void loginForm::onPasswordChanged()
{
    MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("您的密码已经修改成功"));
    SetInidate(kPasswordKey, "");
    // The number stays; without the password the new copy waits for the
    // user to log in with the new one.
    forgetPasswordAndRestart(GetInidate(kPhoneKey));
}

void loginForm::on_pushButton_qrcodeSetPwd_clicked()
{
    auto *dialog = new qrcodePwdForm(resetPasswordQrUrl, this);
    if (!dialog->hasCode()) {
        delete dialog;
        MessageBoxStyle::information(
            this, QStringLiteral("错误提示"), QStringLiteral("二维码内容过长，无法生成二维码"));
        return;
    }
    dialog->exec();
}
