#pragma once

// The window that downloads the installer of a new version: progress with
// sizes and the remaining time, "取消" while it runs. The file is written as
// "<name>.part" and gets its name only once its SHA-256 matches the one the
// update feed gave. This program never starts the installer: the window says
// where it was saved and opens its folder.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QNetworkReply;
class QProgressBar;
class QPushButton;

// "正在下载 (4 KB / 2 MB)" and the like: whole bytes, KB or MB.
QString downloadSizeText(qint64 bytes);
// The remaining time as the label shows it ("2 分钟", "预计 3 小时").
QString remainingTimeText(double seconds);
// A name fit for a file in the download folder: the last part of a path,
// only letters, digits, ".", "_", "-" and blanks, no leading dot; empty
// becomes "QSU_Update.bin".
QString plainFileName(const QString &name);
// Addresses an update may open or download from: https, or plain http to
// this computer (the local stand-in service).
bool isSafeUpdateUrl(const QUrl &url);

class Downloader : public QWidget
{
    Q_OBJECT

public:
    explicit Downloader(QWidget *parent = nullptr);
    ~Downloader() override;

    QString downloadDir() const { return m_downloadDir; }
    // Only when the path differs from the current one.
    void setDownloadDir(const QString &dir);
    QString fileName() const { return m_fileName; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    // A download is on its way.
    bool isRunning() const { return m_token != nullptr; }
    // The verified installer of the last download; empty when none.
    QString savedFilePath() const { return m_savedPath; }

    // What the feed says of the file: its SHA-256 (hex) and its size (0 when
    // it does not say). A download without a checksum is never offered.
    void setExpectedFile(const QString &sha256, qint64 size);

    // The most bytes an installer may have when the feed gives no size.
    static constexpr qint64 maxInstallerBytes = 1024LL * 1024 * 1024;

signals:
    void downloadFinished(const QString &url, const QString &filepath);

public slots:
    void setUrlId(const QString &url);
    // False (and nothing changes) while another download runs or when the
    // address is not safe.
    bool startDownload(const QUrl &url);
    void setFileName(const QString &file);
    void setUserAgentString(const QString &agent);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);

private slots:
    void finished(const QString &partPath);
    void failed(const QString &error);
    void metaDataChanged(QNetworkReply *reply);
    void openDownload();
    void installUpdate();
    void cancelDownload();
    void calculateSizes(qlonglong received, qlonglong total);
    void updateProgress(qlonglong received, qlonglong total);
    void calculateTimeRemaining(qlonglong received, qlonglong total);

private:
    void stopRunning();
    void fitHeight();
    void giveUp(const QString &message);

    QString m_urlId;
    QString m_fileName;
    QString m_downloadDir;
    QString m_partPath;
    QString m_savedPath;
    QString m_userAgentString;
    QString m_expectedSha256;
    qint64 m_expectedSize = 0;
    bool m_useCustomInstallProcedures = false;
    bool m_mandatoryUpdate = false;
    qint64 m_startTime = 0;
    int m_baseHeight = 168;
    // Owns the running download: deleting it aborts the download and
    // removes its file.
    QPointer<QObject> m_token;

    QLabel *m_icon = nullptr;
    QLabel *m_downloadLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_stopButton = nullptr;
};
