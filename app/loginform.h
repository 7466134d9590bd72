#pragma once

// The login window. The one loginForm also fronts the logged-in user's data
// (UserStore::current()), so every window reaches the user through
// loginForm::instance().

#include "common/userstore.h"
#include "net/resendid.h"
#include "net/service.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;

namespace Ui {
class loginForm;
}

class loginForm : public QWidget
{
    Q_OBJECT

public:
    static loginForm *instance();

    explicit loginForm(QWidget *parent = nullptr);
    ~loginForm() override;

    // Store reads.
    bool isLoggedIn() const;
    QString userId() const;
    QString password() const;
    QString name() const;
    QString wxphone() const;
    QString belongId() const;
    QString belongName() const;
    bool isShowPrintName() const;
    QString printName() const;
    QStringList markList() const;
    QStringList gynameList() const;
    bool isFavoriteOrder(const QString &orderId) const;
    UserPermissions permissions() const;
    bool hasPermission(const QString &role) const;
    QIcon avatarIcon(int size) const;

    // The three values sent with every login.
    static QString machineCode();
    static QString machineMac();
    static QString machineIp();

    static QString greetingText(const QTime &time = QTime::currentTime());
    static void showLoginSuccessCard(
        const QString &userName, const QString &factoryName, const QString &avatarAddress, QWidget *parent);

    // Fills the factory chooser from the person's accounts.
    void setFactoryList(const QJsonArray &accounts);
    void showChangePasswordPanel(bool on);

    // The password a new account starts with; changeable in the settings.
    static QString initialPassword();

signals:
    void loginSuccess(const QString &message);

protected:
    bool event(QEvent *event) override;

public slots:
    void on_pushButton_login_clicked();
    void onSuccess(const QByteArray &body);
    void onFailed(const QByteArray &error);
    void onTimeout();
    void updateShow(const QString &text);
    void on_pushButton_cancel_clicked();
    void on_pushButton_ChangePwd_clicked();
    void on_pushButton_confirm_clicked();
    void on_comboBox_factory_activated(const QString &text);
    void on_pushButton_qrcodeSetPwd_clicked();
    void onPasswordChanged();

private:
    // What the login face does not show: the factory chooser, "重置密码" and
    // the change-password panel. Built once, by ensureLateParts(), after the
    // first paint or when something needs them first.
    struct LateParts
    {
        QLabel *label_factory = nullptr;
        QComboBox *comboBox_factory = nullptr;
        QPushButton *pushButton_ChangePwd = nullptr;
        QLabel *label_old = nullptr;
        QLineEdit *lineEdit_oldPassword = nullptr;
        QLabel *label_new = nullptr;
        QLineEdit *lineEdit_newPassword = nullptr;
        QLabel *label_new2 = nullptr;
        QLineEdit *lineEdit_newPassword2 = nullptr;
        QPushButton *pushButton_cancel = nullptr;
        QPushButton *pushButton_confirm = nullptr;
    };
    LateParts &ensureLateParts();

    void logout();
    void sendFactorySwitch(const QJsonObject &account);
    void sendPasswordChange(const QString &oldPassword, const QString &newPassword);
    // Forgets the password remembered for `phone`, then restarts the program.
    void forgetPasswordAndRestart(const QString &phone);
    void restoreLoginFace();
    void rememberLogin(const QString &phone, const QString &typedPassword);
    void requestFactoryList();
    void readRememberedPassword(const QString &phone);
    void startAutomaticLogin(const QString &phone, const QString &password);

    Ui::loginForm *ui;
    std::unique_ptr<LateParts> m_late;
    QProcessIndicator *m_indicator = nullptr;
    QElapsedTimer m_sinceConstruction;
    // The remembered password's read, until it has started.
    std::function<void()> m_readRemembered;
    // Only the newest login request's outcome is handled.
    Service::RequestSeries m_logins;
    // The same password change confirmed again after a lost answer.
    Service::ResendId m_passwordChange;
};
