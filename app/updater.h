#pragma once

// The update check: `Updater` reads one update feed, compares its newest
// version with the installed one and asks the user to update; accepting hands
// the installer to its `Downloader` (or opens the feed's web page).
// `QSimpleUpdater` keeps one updater per feed address.
//
// The feed (a GET of the address, no credentials) is a JSON object:
//   { "updates": { "linux": { "latestVersion": "8.26.07.21",
//       "downloadUrl": "https://…/Tessaloom-8.26.07.21.tar.gz",
//       "sha256": "<64 hex digits>", "size": 123456,
//       "changelog": "…", "openUrl": "", "mandatoryUpdate": false } } }
// The entry read is this platform's ("linux" here, "windows" on Windows).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class Downloader;

// Ends the program for a refused mandatory update. In test mode only counted
// (a test's own event loops must keep running).
void requestUpdateQuit();
int updateQuitRequests();
void clearUpdateQuitRequests();

class Updater : public QObject
{
    Q_OBJECT

public:
    Updater();
    ~Updater() override;

    // True when x is a later version than y: dotted parts compared as numbers
    // (a part that is no number counts as 0); equal parts, the longer wins.
    static bool compareVersions(const QString &x, const QString &y);

    QString url() const { return m_url; }
    QString latestVersion() const { return m_latestVersion; }
    QString changelog() const { return m_changelog; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString openUrl() const { return m_openUrl; }
    QString platformKey() const { return m_platformKey; }
    QString moduleVersion() const { return m_moduleVersion; }
    QString userAgentString() const { return m_userAgentString; }
    bool updateAvailable() const { return m_updateAvailable; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    bool notifyOnUpdate() const { return m_notifyOnUpdate; }
    bool notifyOnFinish() const { return m_notifyOnFinish; }
    Downloader *downloader() const { return m_downloader; }

signals:
    void checkingFinished(const QString &url);
    void downloadFinished(const QString &url, const QString &filepath);
    void appcastDownloaded(const QString &url, const QByteArray &data);

public slots:
    void checkForUpdates();
    void setUrl(const QString &url);
    void setModuleName(const QString &name);
    void setNotifyOnUpdate(bool notify);
    void setNotifyOnFinish(bool notify);
    void setUserAgentString(const QString &agent);
    void setModuleVersion(const QString &version);
    void setDownloaderEnabled(bool enabled);
    void setDownloadDir(const QString &dir);
    void setPlatformKey(const QString &platformKey);
    void setUseCustomAppcast(bool customAppcast);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);

private slots:
    void onReply(const QByteArray &body);
    void onFailed(const QString &error);
    void setUpdateAvailable(bool available);

private:
    void startUpdate();

    QString m_url;
    QString m_userAgentString;
    bool m_useCustomAppcast = false;
    bool m_notifyOnUpdate = true;
    bool m_notifyOnFinish = false;
    bool m_updateAvailable = false;
    bool m_downloaderEnabled = true;
    bool m_mandatoryUpdate = false;
    QString m_openUrl;
    QString m_changelog;
    QString m_downloadUrl;
    QString m_latestVersion;
    QString m_sha256;
    qint64 m_size = 0;
    QString m_platformKey;
    QString m_moduleName;
    QString m_moduleVersion;
    Downloader *m_downloader = nullptr;
};

class QSimpleUpdater : public QObject
{
    Q_OBJECT

public:
    // Created on first use, kept until the process ends (GUI thread only).
    static QSimpleUpdater *instance();

    // The updater of this feed address, created on first use.
    Updater *updaterFor(const QString &url);
    QString changelogFor(const QString &url);

signals:
    void checkingFinished(const QString &url);
    void appcastDownloaded(const QString &url, const QByteArray &data);
    void downloadFinished(const QString &url, const QString &filepath);

public slots:
    void checkForUpdates(const QString &url);
    void setDownloadDir(const QString &url, const QString &dir);
    void setModuleName(const QString &url, const QString &name);
    void setNotifyOnUpdate(const QString &url, bool notify);
    void setNotifyOnFinish(const QString &url, bool notify);
    void setPlatformKey(const QString &url, const QString &platform);
    void setModuleVersion(const QString &url, const QString &version);
    void setDownloaderEnabled(const QString &url, bool enabled);
    void setUserAgentString(const QString &url, const QString &agent);
    void setUseCustomAppcast(const QString &url, bool customAppcast);
    void setUseCustomInstallProcedures(const QString &url, bool custom);
    void setMandatoryUpdate(const QString &url, bool mandatory_update);

private:
    explicit QSimpleUpdater(QObject *parent = nullptr);
    ~QSimpleUpdater() override;

    QList<QString> m_urls;
    QList<Updater *> m_updaters;
};
