/*
 * Reads an update feed, decides whether its version is newer than the installed one, and leads the
 * user from the question to a download, a web page or the end of the program. QSimpleUpdater finds
 * or creates one Updater per feed address and passes settings and signals through. In an Updater,
 * checkForUpdates() sends the request, onReply() stores the feed's fields, setUpdateAvailable()
 * shows the boxes and startUpdate() acts on a yes. Settings must be in place before the check,
 * because the reply is judged by the values held when it arrives. Every way a check can end emits
 * checkingFinished.
 */
#include "updater.h"

#include "downloader.h"

#include "common/messageboxstyle.h"
#include "common/uiseam.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

// Counts requests outside test mode too; only the quit itself depends on the mode.
int g_quitRequests = 0;

const char *const kModuleName = "Tessaloom";

#ifdef Q_OS_WIN
const char *const kPlatformKey = "windows";
#else
const char *const kPlatformKey = "linux";
#endif

// A SHA-256 digest has 256 bits, four per hex digit, hence 64 digits. Either letter case is
// accepted, while an empty or shortened checksum is not. The static expression is built once.
bool isSha256(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

// quit() returns to the caller, so the rest of the call chain still runs, including the
// checkingFinished signal after a refused mandatory update.
void requestUpdateQuit()
{
    ++g_quitRequests;
    qInfo("update: the program ends for a mandatory update");
    if (!UiSeam::testMode())
        QCoreApplication::quit();
}

int updateQuitRequests()
{
    return g_quitRequests;
}

void clearUpdateQuitRequests()
{
    g_quitRequests = 0;
}

// The application version is read here, so it must be set before the first updater is created;
// otherwise setModuleVersion() has to supply it.
Updater::Updater()
    : QObject(nullptr)
    , m_platformKey(QString::fromLatin1(kPlatformKey))
    , m_moduleName(QString::fromLatin1(kModuleName))
    , m_moduleVersion(QCoreApplication::applicationVersion())
{
    m_userAgentString = QStringLiteral("%1/%2 (Qt; QSimpleUpdater)").arg(m_moduleName, m_moduleVersion);
    // Created without a parent, so the destructor has to delete it. It also serves as the window
    // of the check request, and must therefore exist before checkForUpdates().
    m_downloader = new Downloader;
    m_downloader->setUserAgentString(m_userAgentString);
    connect(m_downloader, &Downloader::downloadFinished, this, &Updater::downloadFinished);
}

Updater::~Updater()
{
    delete m_downloader;
}

bool Updater::compareVersions(const QString &x, const QString &y)
{
    const QStringList xs = x.split(QLatin1Char('.'));
    const QStringList ys = y.split(QLatin1Char('.'));
    const int common = qMin(xs.size(), ys.size());
    for (int i = 0; i < common; ++i) {
        // toLongLong gives 0 for a part that is no number.
        const qint64 a = xs.at(i).toLongLong();
        const qint64 b = ys.at(i).toLongLong();
        if (a > b)
            return true;
        if (a < b)
            return false;
    }
    return xs.size() > ys.size();
}

// Returns before the answer is there; the result comes through onReply() or onFailed(). An address
// outside the service takes the same failure path as a network error, so listeners still get
// checkingFinished.
void Updater::checkForUpdates()
{
    // The feed is public: it is read before anyone logs in.
    if (!m_url.startsWith(serviceBaseUrl + QLatin1Char('/'))) {
        qWarning().noquote() << "update: feed address outside the service:" << m_url;
        onFailed(QStringLiteral("feed address outside the service"));
        return;
    }
    Service::Call call;
    call.method = QStringLiteral("GET");
    // Keeps the leading slash, because only the base address, without the slash tested above, is
    // cut off.
    call.path = m_url.mid(serviceBaseUrl.size());
    call.withCredentials = false;
    call.busyState = false;
    call.followRedirects = true;
    if (!m_userAgentString.isEmpty())
        call.headers.append({ QStringLiteral("User-Agent"), m_userAgentString });
    call.logName = QStringLiteral("checkForUpdates");
    // A silent check stays silent; a hand check gets a box below.
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [this](const QByteArray &body) { onReply(body); };
    call.onFailed = [this](const QString &error) { onFailed(error); };
    // The updater lives until the process ends; the downloader window is
    // its owner for the request.
    call.window = m_downloader;
    Service::send(call);
}

// checkingFinished is emitted for failures as well, so a listener cannot take it as a sign of
// success. Fields from an earlier reply keep their values; only the availability flag is cleared.
void Updater::onFailed(const QString &error)
{
    qWarning().noquote() << "update: check failed:" << error;
    m_updateAvailable = false;
    // Only the user who asked hears of it; it is never "up to date".
    if (m_notifyOnFinish)
        MessageBoxStyle::information(
            nullptr, QStringLiteral("更新提示"), QStringLiteral("检查更新失败，请检查网络后重试。"));
    emit checkingFinished(m_url);
}

void Updater::onReply(const QByteArray &body)
{
    // In this mode the raw body goes to the listener of appcastDownloaded. Nothing is parsed, no
    // field changes and no box appears.
    if (m_useCustomAppcast) {
        emit appcastDownloaded(m_url, body);
        emit checkingFinished(m_url);
        return;
    }
    QJsonObject root;
    if (!Service::parseReply(body, &root, QStringLiteral("checkForUpdates"))) {
        m_updateAvailable = false;
        if (m_notifyOnFinish)
            MessageBoxStyle::information(nullptr, QStringLiteral("更新提示"), Service::badReplyText());
        emit checkingFinished(m_url);
        return;
    }
    // toObject() turns a missing or wrongly typed level into an empty object, so a feed without
    // this platform's entry needs no separate branch here.
    const QJsonObject entry = root.value(QLatin1String("updates")).toObject().value(m_platformKey).toObject();
    m_openUrl = JsonValue::string(entry.value(QLatin1String("openUrl")));
    m_changelog = JsonValue::string(entry.value(QLatin1String("changelog")));
    m_downloadUrl = JsonValue::string(entry.value(QLatin1String("downloadUrl")));
    m_latestVersion = JsonValue::string(entry.value(QLatin1String("latestVersion")));
    m_sha256 = JsonValue::string(entry.value(QLatin1String("sha256")));
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53. A missing or
    // non-numeric size becomes 0.
    m_size = qint64(entry.value(QLatin1String("size")).toDouble());
    // A feed without this key leaves the flag alone, so a value given through setMandatoryUpdate()
    // or by an earlier reply stays in force.
    if (entry.contains(QLatin1String("mandatoryUpdate")))
        m_mandatoryUpdate = entry.value(QLatin1String("mandatoryUpdate")).toBool(false);
    // Must come after all fields are stored: the user's yes starts the download from them within
    // this call.
    setUpdateAvailable(compareVersions(m_latestVersion, m_moduleVersion));
    emit checkingFinished(m_url);
}

void Updater::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;
    if (available && (m_notifyOnUpdate || m_notifyOnFinish)) {
        QMessageBox box;
        box.setTextFormat(Qt::RichText);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("更新提示"));
        // The version comes from the service: escaped and cut.
        const QString version = MessageBoxStyle::boundedText(m_latestVersion, 40).toHtmlEscaped();
        // The arg() with two values fills both places in one pass, so a "%2" inside the feed's
        // version is not replaced by the module name.
        box.setText(QStringLiteral("<h3>") + QStringLiteral("最新版本 %1 的 %2 已经推出!").arg(version, m_moduleName)
            + QStringLiteral("</h3>"));
        box.setInformativeText(m_mandatoryUpdate ? QStringLiteral("这是一个强制更新，退出更新将关闭当前应用")
                                                 : QStringLiteral("立即下载最新版本?"));
        QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
        QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        // Escape and closing the box count as cancel, so for a mandatory update they end the
        // program just as the button does.
        box.setEscapeButton(cancel);
        MessageBoxStyle::execBox(&box);
        // Relies on execBox() returning only once the box has been answered, as the box lives on
        // the stack and its clicked button is read here.
        if (box.clickedButton() == ok) {
            startUpdate();
        } else if (m_mandatoryUpdate) {
            requestUpdateQuit();
        }
        return;
    }
    if (!available && m_notifyOnFinish) {
        QMessageBox box;
        box.setTextFormat(Qt::RichText);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("更新提示"));
        box.setText(QStringLiteral("<h3>") + QStringLiteral("你安装的程序已是最新版本的 %1").arg(m_moduleName)
            + QStringLiteral("</h3>"));
        box.setInformativeText(QStringLiteral("暂无可用更新"));
        QPushButton *ok = MessageBoxStyle::addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        MessageBoxStyle::execBox(&box);
    }
}

// Tries three ways in order: the feed's web page if it names one, the download address in the
// browser if the downloader is turned off, and last the program's own download. The checksum is
// required only for the last.
void Updater::startUpdate()
{
    if (!m_openUrl.isEmpty()) {
        // Strict parsing makes a malformed address invalid instead of repairing it.
        const QUrl page(m_openUrl, QUrl::StrictMode);
        if (!isSafeUpdateUrl(page)) {
            qWarning().noquote() << "update: page address refused:" << m_openUrl;
            MessageBoxStyle::information(
                nullptr, QStringLiteral("更新提示"), QStringLiteral("更新页面的地址不安全，已拒绝打开。"));
            return;
        }
        UiSeam::openUrl(page);
        return;
    }
    const QUrl address(m_downloadUrl, QUrl::StrictMode);
    // If the address fails the test, the code goes on to the refusal below, even with the
    // downloader turned off.
    if (!m_downloaderEnabled && isSafeUpdateUrl(address)) {
        UiSeam::openUrl(address);
        return;
    }
    if (!isSafeUpdateUrl(address) || !isSha256(m_sha256)) {
        // Nothing is downloaded that could not be checked afterwards.
        qWarning().noquote() << "update: download refused:" << m_downloadUrl << "checksum" << m_sha256;
        MessageBoxStyle::information(
            nullptr, QStringLiteral("更新提示"), QStringLiteral("升级包信息不完整或下载地址不安全，请稍后重试。"));
        // A mandatory update that cannot be downloaded ends the program, like one the user
        // declined.
        if (m_mandatoryUpdate)
            requestUpdateQuit();
        return;
    }
    // Checked before the setters below, so that a running download keeps its own file name,
    // checksum and size.
    if (m_downloader->isRunning()) {
        m_downloader->startDownload(address); // refused; brings the running one up
        return;
    }
    m_downloader->setUrlId(m_url);
    // The part after the last slash, so the header's sample address gives
    // "Tessaloom-8.26.07.21.tar.gz". split() returns at least one part, so last() has something to
    // return.
    m_downloader->setFileName(m_downloadUrl.split(QLatin1Char('/')).last());
    m_downloader->setMandatoryUpdate(m_mandatoryUpdate);
    m_downloader->setExpectedFile(m_sha256, m_size);
    m_downloader->startDownload(address);
}

// The address is not checked here but in checkForUpdates(). QSimpleUpdater looks updaters up in
// its own list, so a change here does not move the updater to the new address there.
void Updater::setUrl(const QString &url)
{
    m_url = url;
}
void Updater::setModuleName(const QString &name)
{
    m_moduleName = name;
}
void Updater::setNotifyOnUpdate(bool notify)
{
    m_notifyOnUpdate = notify;
}
// Meant for checks the user asked for: it turns on the failure and "up to date" boxes, and by
// itself is enough for the update question too.
void Updater::setNotifyOnFinish(bool notify)
{
    m_notifyOnFinish = notify;
}
// Kept in two places, for the check request here and for the downloader. With an empty agent the
// check sends no such header of its own.
void Updater::setUserAgentString(const QString &agent)
{
    m_userAgentString = agent;
    m_downloader->setUserAgentString(agent);
}
void Updater::setModuleVersion(const QString &version)
{
    m_moduleVersion = version;
}
void Updater::setDownloaderEnabled(bool enabled)
{
    m_downloaderEnabled = enabled;
}
void Updater::setDownloadDir(const QString &dir)
{
    m_downloader->setDownloadDir(dir);
}
// Names the feed entry to read; it is looked up when the reply arrives and must match the feed's
// key exactly, such as "linux".
void Updater::setPlatformKey(const QString &platformKey)
{
    m_platformKey = platformKey;
}
void Updater::setUseCustomAppcast(bool customAppcast)
{
    m_useCustomAppcast = customAppcast;
}
void Updater::setUseCustomInstallProcedures(bool custom)
{
    m_downloader->setUseCustomInstallProcedures(custom);
}
void Updater::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

QSimpleUpdater *QSimpleUpdater::instance()
{
    static QSimpleUpdater *updater = new QSimpleUpdater; // lives until the process ends
    return updater;
}

// The constructor is private, so instance() is the only way to get one.
QSimpleUpdater::QSimpleUpdater(QObject *parent)
    : QObject(parent)
{
}

// The updaters are created without a parent, so this list owns them.
QSimpleUpdater::~QSimpleUpdater()
{
    for (Updater *u : qAsConst(m_updaters))
        u->deleteLater();
}

// m_urls and m_updaters are parallel lists: the same index belongs to the same feed, so both must
// be appended to together. Addresses are compared as exact text, so one with an extra trailing
// slash gets its own updater with its own settings.
Updater *QSimpleUpdater::updaterFor(const QString &url)
{
    const int i = m_urls.indexOf(url);
    if (i >= 0)
        return m_updaters.at(i);
    auto *updater = new Updater;
    updater->setUrl(url);
    m_urls.append(url);
    m_updaters.append(updater);
    // Connected only on creation; connecting again on each lookup would deliver every signal
    // several times.
    connect(updater, &Updater::checkingFinished, this, &QSimpleUpdater::checkingFinished);
    connect(updater, &Updater::downloadFinished, this, &QSimpleUpdater::downloadFinished);
    connect(updater, &Updater::appcastDownloaded, this, &QSimpleUpdater::appcastDownloaded);
    return updater;
}

// Empty until a reply has been read. Like the setters below, a call with an unknown address
// creates its updater.
QString QSimpleUpdater::changelogFor(const QString &url)
{
    return updaterFor(url)->changelog();
}

// An address that was never configured is checked with the defaults: ask about a newer version,
// stay silent otherwise, and download within the program.
void QSimpleUpdater::checkForUpdates(const QString &url)
{
    updaterFor(url)->checkForUpdates();
}
void QSimpleUpdater::setDownloadDir(const QString &url, const QString &dir)
{
    updaterFor(url)->setDownloadDir(dir);
}
void QSimpleUpdater::setModuleName(const QString &url, const QString &name)
{
    updaterFor(url)->setModuleName(name);
}
void QSimpleUpdater::setNotifyOnUpdate(const QString &url, bool notify)
{
    updaterFor(url)->setNotifyOnUpdate(notify);
}
void QSimpleUpdater::setNotifyOnFinish(const QString &url, bool notify)
{
    updaterFor(url)->setNotifyOnFinish(notify);
}
void QSimpleUpdater::setPlatformKey(const QString &url, const QString &platform)
{
    updaterFor(url)->setPlatformKey(platform);
}
void QSimpleUpdater::setModuleVersion(const QString &url, const QString &version)
{
    updaterFor(url)->setModuleVersion(version);
}
void QSimpleUpdater::setDownloaderEnabled(const QString &url, bool enabled)
{
    updaterFor(url)->setDownloaderEnabled(enabled);
}
void QSimpleUpdater::setUserAgentString(const QString &url, const QString &agent)
{
    updaterFor(url)->setUserAgentString(agent);
}
void QSimpleUpdater::setUseCustomAppcast(const QString &url, bool customAppcast)
{
    updaterFor(url)->setUseCustomAppcast(customAppcast);
}
void QSimpleUpdater::setUseCustomInstallProcedures(const QString &url, bool custom)
{
    updaterFor(url)->setUseCustomInstallProcedures(custom);
}
void QSimpleUpdater::setMandatoryUpdate(const QString &url, bool mandatory_update)
{
    updaterFor(url)->setMandatoryUpdate(mandatory_update);
}
