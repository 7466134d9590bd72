/*
 * Turns the configured install folder and a mini-program id into a program path and a link, and
 * hands them to UiSeam; each failure ends in a log line and the same hint box.
 */
#include "wechatlaunch.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/uiseam.h"
#include "platform/wechatclient.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcWeChat, "tess.common")

void showMissing(QWidget *parent)
{
    MessageBoxStyle::information(parent, QStringLiteral("温馨提示"), QStringLiteral("没有找到微信程序，请先安装微信"));
}

} // namespace

QString weChatInstallPath()
{
    // Blanks around the stored path are dropped, so a setting of blanks alone reads as empty, like
    // one never set.
    return GetInidate(QString::fromLatin1(WeChatClient::installPathKey)).trimmed();
}

void startWeChat(QWidget *parent)
{
    const QString program = WeChatClient::programPath(weChatInstallPath());
    // Checked first so that startDetached is not called with an empty program name.
    if (program.isEmpty()) {
        qCInfo(lcWeChat) << "WeChat InstallPath is empty.";
        showMissing(parent);
        return;
    }
    if (!UiSeam::startDetached(program, {})) {
        // Set but not startable (moved, uninstalled): the user can act on the same hint.
        qCWarning(lcWeChat).noquote() << "WeChat could not be started:" << program;
        showMissing(parent);
        // Without this return the success line below would be logged after a failed start.
        return;
    }
    qCInfo(lcWeChat).noquote() << QStringLiteral("WeChat InstallPath is %1.").arg(program);
}

void openMiniProgram(const QString &appId)
{
    const QUrl url = WeChatClient::appletUrl(appId);
    if (!UiSeam::openUrl(url)) {
        qCWarning(lcWeChat).noquote() << "Failed to open URL:" << url.toString();
        showMissing(nullptr);
    }
}
