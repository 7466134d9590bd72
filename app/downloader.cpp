/*
 * Downloads an installer into a .part file, checks its SHA-256 and gives it its final name,
 * showing progress in a small window. The expected checksum and the options are set first, then
 * startDownload() is called. From there the HTTP client calls back: headers may change the file
 * name, progress updates the labels, and the end goes to finished() or failed(). Problems and a
 * confirmed cancel meet in giveUp(), success in installUpdate(). m_token marks the running
 * download and is what isRunning() tests, so it has to be cleared on every way out.
 */
#include "downloader.h"

#include "updater.h"

#include "common/messageboxstyle.h"
#include "common/uiseam.h"
#include "net/httpclient.h"
#include "platform/loopbackhost.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char *const kDefaultName = "QSU_Update.bin";
// Longer names are cut; a folder entry holds 255 bytes.
const int kMaxNameChars = 80;

bool isNameChar(QChar c)
{
    // isLetterOrNumber() goes by Unicode, so Chinese names pass, while separators, colons, quotes
    // and control characters do not.
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-')
        || c == QLatin1Char(' ');
}

// Returns lower-case hex, or an empty string when the file cannot be read. The hash reads from the
// open file, so the installer is not loaded into memory whole.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// Whole-number division cuts off the rest: 1536 bytes show as 1 KB and 1048575 bytes as 1023 KB.
QString downloadSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 MB").arg(bytes / 1048576);
}

// Rounds to the nearest unit: 90 seconds give int(1.5 + 0.5), so 2 minutes, and 9000 seconds give
// int(2.5 + 0.5), so 3 hours. Exactly 7200 seconds still show as 120 minutes, and zero shows as 1
// second.
QString remainingTimeText(double r)
{
    if (r > 7200) {
        const int h = int(r / 3600 + 0.5);
        return h > 1 ? QStringLiteral("预计 %1 小时").arg(h) : QStringLiteral("预计1小时左右");
    }
    if (r > 60) {
        const int m = int(r / 60 + 0.5);
        return m > 1 ? QStringLiteral("%1 分钟").arg(m) : QStringLiteral("1 分钟");
    }
    const int s = int(r + 0.5);
    return s > 1 ? QStringLiteral("%1 秒").arg(s) : QStringLiteral("1 秒");
}

QString plainFileName(const QString &name)
{
    // The last part of any path, whichever separator it used.
    QString last = name;
    // From ../x/.setup*1.exe this cut leaves .setup*1.exe, the filter .setup1.exe and the dot
    // removal setup1.exe.
    const int cut = qMax(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        last = last.mid(cut + 1);
    QString plain;
    for (const QChar c : qAsConst(last)) {
        if (isNameChar(c))
            plain.append(c);
    }
    plain = plain.trimmed();
    // No hidden file, no "." or "..".
    while (plain.startsWith(QLatin1Char('.')))
        plain.remove(0, 1);
    // 80 characters of at most three UTF-8 bytes make 240, and the .part ending adds 5, which
    // stays below 255. The cut can end on a blank, hence the second trim.
    plain = plain.left(kMaxNameChars).trimmed();
    return plain.isEmpty() ? QString::fromLatin1(kDefaultName) : plain;
}

bool isSafeUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    return isLoopbackHost(url.host());
}

Downloader::Downloader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Downloader"));
    resize(464, 168);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);

    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("widget"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(row);
    m_icon->setObjectName(QStringLiteral("updater_icon"));
    m_icon->setMinimumSize(96, 96);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/icons/update.png")));
    m_icon->setAlignment(Qt::AlignCenter);
    rowLayout->addWidget(m_icon);

    auto *progressFrame = new QFrame(row);
    progressFrame->setObjectName(QStringLiteral("progressFrame"));
    auto *progressLayout = new QVBoxLayout(progressFrame);
    m_downloadLabel = new QLabel(progressFrame);
    m_downloadLabel->setObjectName(QStringLiteral("downloadLabel"));
    m_progressBar = new QProgressBar(progressFrame);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMinimumWidth(320);
    m_progressBar->setValue(0);
    m_timeLabel = new QLabel(progressFrame);
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    // The saved path can be long; it breaks rather than widening the window.
    m_timeLabel->setWordWrap(true);
    m_timeLabel->setTextFormat(Qt::PlainText);
    progressLayout->addWidget(m_downloadLabel);
    progressLayout->addWidget(m_progressBar);
    progressLayout->addWidget(m_timeLabel);
    rowLayout->addWidget(progressFrame);
    outer->addWidget(row);

    auto *buttonFrame = new QFrame(this);
    buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    auto *buttonLayout = new QHBoxLayout(buttonFrame);
    buttonLayout->setContentsMargins(12, 12, 12, 12);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_openButton = new QPushButton(QStringLiteral("安装"), buttonFrame);
    m_openButton->setObjectName(QStringLiteral("openButton"));
    m_stopButton = new QPushButton(QStringLiteral("取消"), buttonFrame);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    buttonLayout->addWidget(m_openButton);
    buttonLayout->addWidget(m_stopButton);
    outer->addWidget(buttonFrame);

    setWindowTitle(QStringLiteral("更新提示"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(QIcon());
    m_downloadLabel->setText(QStringLiteral("正在下载升级软件"));
    m_timeLabel->setText(QStringLiteral("预计剩余时间: 正在计算"));
    setFixedSize(minimumSizeHint().expandedTo(QSize(464, 168)));
    // Kept because fitHeight() may enlarge the window; startDownload() goes back to this height.
    m_baseHeight = height();

    // This program never starts the installer itself.
    m_openButton->setEnabled(false);
    m_openButton->hide();
    connect(m_stopButton, &QPushButton::clicked, this, &Downloader::cancelDownload);
    connect(m_openButton, &QPushButton::clicked, this, &Downloader::installUpdate);

    m_downloadDir = QDir::homePath() + QStringLiteral("/Downloads/");
}

// The token is also a child of this widget, but the base class would delete it after the members
// are gone. Deleting it here ends the request while the members its callbacks use still exist.
// Deleting a null token does nothing.
Downloader::~Downloader()
{
    // The running download ends with its token (its file is removed).
    delete m_token;
}

// Call it before startDownload(): the .part path is worked out there and the final path in
// finished(), both from this folder.
void Downloader::setDownloadDir(const QString &dir)
{
    if (QDir(m_downloadDir).absolutePath() != QDir(dir).absolutePath())
        m_downloadDir = dir;
}

void Downloader::setExpectedFile(const QString &sha256, qint64 size)
{
    // Digests are compared as text and sha256Of() writes lower case, so the feed's value is
    // brought to the same form.
    m_expectedSha256 = sha256.trimmed().toLower();
    m_expectedSize = qMax<qint64>(0, size);
}

void Downloader::setUrlId(const QString &url)
{
    m_urlId = url;
}

void Downloader::setFileName(const QString &file)
{
    m_fileName = plainFileName(file);
}

void Downloader::setUserAgentString(const QString &agent)
{
    m_userAgentString = agent;
}

void Downloader::setUseCustomInstallProcedures(bool custom)
{
    m_useCustomInstallProcedures = custom;
}

void Downloader::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

bool Downloader::startDownload(const QUrl &url)
{
    if (isRunning()) {
        // One download at a time: the running one goes on.
        qWarning() << "Downloader: a download is already running";
        raise();
        activateWindow();
        return false;
    }
    if (!isSafeUpdateUrl(url)) {
        qWarning().noquote() << "Downloader: address refused:" << url.toString();
        MessageBoxStyle::information(
            nullptr, QStringLiteral("更新提示"), QStringLiteral("升级包的下载地址不安全，已停止下载。"));
        return false;
    }
    if (m_fileName.isEmpty())
        setFileName(QString());

    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_openButton->setEnabled(false);
    m_openButton->hide();
    m_stopButton->setText(QStringLiteral("取消"));
    m_downloadLabel->setText(QStringLiteral("正在下载升级软件"));
    m_timeLabel->setText(QStringLiteral("预计剩余时间: 正在计算"));
    m_savedPath.clear();
    setFixedHeight(m_baseHeight);

    QDir().mkpath(m_downloadDir);
    // A ".part" left by an earlier run is ours; a finished file of the same
    // name is only replaced once the new one is verified.
    m_partPath = QDir(m_downloadDir).filePath(m_fileName + QStringLiteral(".part"));
    QFile::remove(m_partPath);

    // Makes isRunning() true, so it must exist before the request is sent. As the request's owner
    // it ends the download when deleted.
    m_token = new QObject(this);
    m_startTime = QDateTime::currentSecsSinceEpoch();
    AeaQt::HttpRequest request = AeaQt::HttpClient::instance()->get(url.toString(QUrl::FullyEncoded));
    request.setOwner(m_token).download(m_partPath).timeout(0).retryCount(0);
    // An installer is far larger than any reply, but never larger than the
    // feed said.
    request.maxBytes(m_expectedSize > 0 ? m_expectedSize : maxInstallerBytes);
    if (!m_userAgentString.isEmpty())
        request.header(QStringLiteral("User-Agent"), m_userAgentString);
    request.onHeaders([this](QNetworkReply *reply) { metaDataChanged(reply); });
    request.onProgress([this](qint64 received, qint64 total) { updateProgress(received, total); });
    request.onSuccess([this](const QByteArray &path) { finished(QString::fromUtf8(path)); });
    request.onFailed([this](const QByteArray &error) { failed(QString::fromUtf8(error)); });
    request.exec();

    showNormal();
    return true;
}

void Downloader::metaDataChanged(QNetworkReply *reply)
{
    if (!reply->hasRawHeader("Content-Disposition"))
        return;
    const QString header = QUrl::fromPercentEncoding(reply->rawHeader("Content-Disposition"));
    static const QRegularExpression pattern(QStringLiteral(".*filename=\"(?<filename>.*)\""));
    const QRegularExpressionMatch match = pattern.match(header);
    // The server's name is only ever a plain name in the download folder.
    setFileName(match.hasMatch() ? match.captured(QStringLiteral("filename")) : QString());
}

void Downloader::updateProgress(qlonglong received, qlonglong total)
{
    if (total <= 0) {
        // A minimum and maximum of 0 turn the bar into a busy indicator, as no percentage can be
        // worked out without a total.
        m_progressBar->setRange(0, 0);
        m_progressBar->setValue(-1);
        m_downloadLabel->setText(QStringLiteral("正在下载..."));
        m_timeLabel->setText(QStringLiteral("%1: %2").arg(QStringLiteral("剩余时间"), QStringLiteral("未知")));
        return;
    }
    m_progressBar->setRange(0, 100);
    // 3000 of 12000 bytes give 300000 / 12000, so 25. The cap holds the bar at 100 if more arrives
    // than announced.
    m_progressBar->setValue(int(qMin<qint64>(100, received * 100 / total)));
    calculateSizes(received, total);
    calculateTimeRemaining(received, total);
}

void Downloader::calculateSizes(qlonglong received, qlonglong total)
{
    m_downloadLabel->setText(
        QStringLiteral("正在下载 (%1 / %2)").arg(downloadSizeText(received), downloadSizeText(total)));
}

// Uses the average rate since the start. With 10000000 of 50000000 bytes after 5 seconds the rate
// is 2000000, and the remaining 40000000 bytes take 20 seconds.
void Downloader::calculateTimeRemaining(qlonglong received, qlonglong total)
{
    const qint64 elapsed = QDateTime::currentSecsSinceEpoch() - m_startTime;
    // Within the first second, or if the clock was set back, there is no usable rate and the label
    // stays as it is.
    if (elapsed <= 0)
        return;
    const qint64 rate = received / elapsed;
    // Fewer bytes than seconds so far: nothing to divide by yet.
    if (rate <= 0) {
        m_timeLabel->setText(QStringLiteral("剩余时间: 正在计算"));
        return;
    }
    const qint64 remaining = qMax<qint64>(0, total - received) / rate;
    m_timeLabel->setText(QStringLiteral("剩余时间: ") + remainingTimeText(double(remaining)));
}

// Call it after the label's text is set. The layout is brought up to date first, so that the
// label's width and height are current when they are measured.
void Downloader::fitHeight()
{
    // The window's size is fixed; it grows by what the time label lacks.
    layout()->activate();
    const int lacking = m_timeLabel->heightForWidth(m_timeLabel->width()) - m_timeLabel->height();
    if (lacking > 0)
        setFixedHeight(height() + lacking);
}

// m_token is cleared before the object is deleted, so code that runs during the deletion already
// sees isRunning() as false.
void Downloader::stopRunning()
{
    QObject *token = m_token;
    m_token = nullptr;
    delete token;
}

// The common end of a download that brought no file. The request is stopped before its .part is
// removed, and removing a file that is already gone does no harm. The window is hidden before the
// message appears, and the program is asked to quit after the message, so the user can read the
// reason.
void Downloader::giveUp(const QString &message)
{
    stopRunning();
    QFile::remove(m_partPath);
    hide();
    MessageBoxStyle::information(nullptr, QStringLiteral("更新提示"), message);
    // A mandatory update cannot be put off: without it the program ends.
    if (m_mandatoryUpdate)
        requestUpdateQuit();
}

void Downloader::failed(const QString &error)
{
    qWarning().noquote() << "Downloader: download failed:" << error;
    giveUp(QStringLiteral("升级包下载失败，未保存任何文件，请检查网络后重试。"));
}

void Downloader::finished(const QString &partPath)
{
    const QString digest = sha256Of(partPath);
    // A missing expected checksum counts as a mismatch. So does an unreadable file, whose digest
    // is empty and cannot equal a checksum that is not.
    if (m_expectedSha256.isEmpty() || digest != m_expectedSha256) {
        qWarning().noquote() << "Downloader: checksum mismatch, expected" << m_expectedSha256 << "got" << digest;
        QFile::remove(partPath);
        giveUp(QStringLiteral("升级包校验失败，文件已删除，请稍后重试。"));
        return;
    }
    const QString target = QDir(m_downloadDir).filePath(m_fileName);
    // QFile::rename() does not overwrite, so an older file of the same name has to go first.
    QFile::remove(target);
    if (!QFile::rename(partPath, target)) {
        qWarning().noquote() << "Downloader: cannot rename" << partPath << "to" << target;
        QFile::remove(partPath);
        giveUp(QStringLiteral("升级包无法保存到下载文件夹，请检查磁盘空间后重试。"));
        return;
    }
    // The token goes after the rename, when the file no longer bears the .part name that is
    // removed with the download. Listeners of downloadFinished then find isRunning() false and
    // savedFilePath() filled.
    stopRunning();
    m_savedPath = target;
    emit downloadFinished(m_urlId, target);
    installUpdate();
}

void Downloader::installUpdate()
{
    // With custom procedures the listener of downloadFinished takes over, and neither the finished
    // state nor the folder is shown here.
    if (m_useCustomInstallProcedures)
        return;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(100);
    m_stopButton->setText(QStringLiteral("关闭"));
    m_downloadLabel->setText(QStringLiteral("下载完成！"));
    // A long path breaks after its separators rather than being cut off.
    QString shown = QDir::toNativeSeparators(m_savedPath);
    // The zero-width space gives the label a place to wrap. It goes into the shown copy, so
    // m_savedPath stays a usable path.
    shown.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    m_timeLabel->setText(QStringLiteral("已保存到：%1\n请关闭本程序后安装新版本。").arg(shown));
    fitHeight();
    openDownload();
}

void Downloader::openDownload()
{
    if (m_savedPath.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("错误提示"), QStringLiteral("无法找到软件升级包!"));
        return;
    }
    // The folder, never the file: what was downloaded is not run from here.
    UiSeam::openUrl(QUrl::fromLocalFile(QFileInfo(m_savedPath).absolutePath()));
}

void Downloader::cancelDownload()
{
    // The same button closes the window once the download is done. After a mandatory update that
    // click also asks the program to quit.
    if (!isRunning()) {
        hide();
        if (m_mandatoryUpdate)
            requestUpdateQuit();
        return;
    }
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("更新提示"));
    box.setIcon(QMessageBox::Question);
    box.setText(m_mandatoryUpdate
            ? QStringLiteral("更新正在下载中，确定要取消吗？本次升级是强制升级，点击取消将退出程序")
            : QStringLiteral("更新正在下载中，确定要取消吗?"));
    QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter and Escape both mean that the download goes on, so stopping it takes a deliberate
    // choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    MessageBoxStyle::execBox(&box);
    if (box.clickedButton() != ok)
        return; // the download goes on
    // The download may have ended while the box was open.
    if (!isRunning()) {
        hide();
        if (m_mandatoryUpdate)
            requestUpdateQuit();
        return;
    }
    giveUp(QStringLiteral("已取消下载，未保存任何文件。"));
}
