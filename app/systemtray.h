#pragma once

// The program's place in the notification area: the tray icon and its menu.
// It brings the right window to the front (the main window once a user is
// logged in, the login window before), answers a second start and a
// successful login, and ends the program through its "退出" entry.

#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QMenu;
class QTimer;

class SystemTray : public QWidget
{
    Q_OBJECT

public:
    // Created on first use, kept until the process ends (GUI thread only).
    static SystemTray *instance();

    QSystemTrayIcon *icon() const { return trayIcon; }
    QMenu *accountMenu() const { return menu; }
    QAction *currentFactoryAction() const { return factoryAction; }

    // The text of the menu's first entry for the current login.
    static QString factoryText();

public slots:
    // A second start or a successful login: the text is not looked at.
    void sltMessageReceived(const QString &msg);
    void showMainWindow();
    // Updates the first entry and pops the menu up at the mouse.
    void showAccountMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    void ActionMyApp();
    void ActionScan();
    void ActionHome();
    void ActionHelp();
    void ActionUpdate();
    void ActionAbout();
    void ExitApp();

    // The silent update check after start-up.
    void PowerOnManage();
    void checkUpdateOnly();

private:
    explicit SystemTray(QWidget *parent = nullptr);
    void resetIcon();
    void updateFactoryText();

    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *menu = nullptr;
    QAction *factoryAction = nullptr;
    QTimer *startTimer = nullptr;
};
