#pragma once

// The window from which the user checks for a newer version by hand: logo,
// name, the release notes of the last feed read, the installed version and
// "检查更新". It also holds the silent check the tray starts after start-up,
// so it exists once per process, shown or not.

#include <QMainWindow>
#include <QString>

class QLabel;
class QPushButton;
class QSimpleUpdater;
class QTextBrowser;

class updateWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Created on first use, never destroyed before exit.
    static updateWindow *instance();

    QTextBrowser *changelogText() const { return m_changelogText; }
    QPushButton *checkButton() const { return m_checkButton; }

    // The most characters of release notes shown.
    static constexpr int maxChangelogChars = 20000;

public slots:
    void checkForUpdates();
    void updateChangelog(const QString &url);
    void displayAppcast(const QString &url, const QByteArray &reply);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit updateWindow(QWidget *parent = nullptr);

    QSimpleUpdater *m_updater = nullptr;
    QTextBrowser *m_changelogText = nullptr;
    QLabel *m_versionLabel = nullptr;
    QPushButton *m_checkButton = nullptr;
};
