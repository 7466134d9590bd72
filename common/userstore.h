#pragma once

// The logged-in user's data: one store per process, filled by the login
// reply and read by every window and every request. It is a plain object so
// tests can fill it without a login window; loginForm wraps it.

#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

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
