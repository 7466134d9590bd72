#pragma once

// The logged-in user's data: one store per process, filled by the login
// reply (readLoginReply) and read by every window and every request. It is a
// plain object so tests can fill it without a login window
// (tests/support/fixtures.h: Fixtures::logIn runs the same reading);
// loginForm wraps it.

#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QJsonObject;
class QJsonValue;
class QObject;
class QWidget;

// The flag rule of the login reply: booleans as they are, numbers and numeric
// texts when not 0, the texts "true" and "yes"; anything else is false.
bool loginFlagValue(const QJsonValue &value);

struct UserPermissions
{
    bool isSuperAdmin = false;
    bool isOrderManager = false;
    bool isCuter = false;
    bool canViewAllOrders = false;
    bool canCreateOrder = false;
    bool canEditCut = false;
    bool canEditOrderRegister = false;
    bool canViewWageManagement = false;
};

class UserStore
{
public:
    static UserStore &current();

    // Back to the empty state of a fresh process (tests only; the program
    // itself restarts instead of clearing).
    void reset();

    // What readLoginReply made of a login reply.
    enum class LoginReading {
        Read, // the person and the factory are in the store
        Refused, // "status" is not 1: the reply's message says why
        NoData, // no "data", or null
        NoUser, // "data" is no object, or has no _id or no phone number
        NoSession, // no session token ("password"): every later request would be refused
    };
    // Reads a login reply ({"status", "data": the person, "company": the
    // factory's print name}) into the store: names, ids, session token,
    // roles, extra rights (loginFlagValue), favourite orders, and the process
    // and label-note presets (their defaults when the reply has none). Only
    // Read changes the store; isLoggedIn is left to the caller, which sets it
    // once the user is through (not while a first password is changed).
    LoginReading readLoginReply(const QJsonObject &reply);

    bool isLoggedIn = false;
    QString name;
    QString wxphone;
    QString _id;
    QString password; // the session value the login reply returned
    QString belong_name;
    QString belong_id;
    QString openid;
    QString wximg;
    bool isshowprintname = false;
    QString printname;
    QJsonArray permissionTexts; // role texts such as "超级管理员"
    QJsonArray accounts; // factory accounts of the person
    QStringList gynameList;
    QStringList markList;
    QStringList favoriteOrders;
    bool allowViewAllOrder = false;
    bool allowEditAddOrder = false;
    bool allowEditModifyCut = false;
    bool allowEditModifyRegister = false;
    bool allowViewWageManagement = false;

    QString userId() const { return _id; }
    QString belongId() const { return belong_id; }
    QString belongName() const { return belong_name; }
    bool isFavoriteOrder(const QString &orderId) const { return favoriteOrders.contains(orderId); }
    UserPermissions permissions() const;
    bool hasPermission(const QString &role) const;
    QIcon avatarIcon(int size) const;

    // The main window, once it exists: requests disable it while they run
    // when a user is logged in.
    static void setMainWindow(QWidget *w);
    static QWidget *mainWindow();

private:
    static QPointer<QWidget> s_mainWindow;
};

// Avatar helpers.
QPixmap circularPixmap(const QPixmap &source, int size, int ringWidth);
// Blocks while it downloads (three tries of up to 5 s): not for the GUI path,
// which uses cachedAvatarPixmap + loadAvatarAsync instead.
QPixmap circularAvatarPixmap(const QString &address, int size);
QPixmap downloadPixmap(const QString &address, int timeoutMs);

// Downloaded avatars by trimmed address; only good pictures are entered.
QHash<QString, QPixmap> &avatarCache();
// The circular avatar from the cache, or the fallback picture; never touches
// the network.
QPixmap cachedAvatarPixmap(const QString &address, int size);
// Downloads the avatar without blocking (same three tries and waits as the
// blocking helper), fills avatarCache and then calls done(true) in the GUI
// thread; done(false) when every try failed. Nothing is called once context
// is destroyed. An empty address or a cached one answers at once.
void loadAvatarAsync(const QString &address, QObject *context, std::function<void(bool ok)> done);
