#pragma once

// What the client knows of the messaging client it hands QR pictures to: the
// setting that names its install folder, its program file in that folder and
// the link that opens the workers' mini-program. Starting it and opening the
// link go through the UI seam (common/wechatlaunch.h).

#include <QString>
#include <QUrl>

namespace WeChatClient {

// Settings key of the install folder; empty (the default) means the
// messaging client is not installed on this computer.
extern const char *const installPathKey;

// The program file inside the install folder: "Weixin.exe" on Windows,
// "wechat" elsewhere.
QString programFileName();

// The program to start for an install folder: the folder's program file;
// empty when the folder is empty. Never a command line: the result is run as
// one program path, whatever blanks or quotes it holds.
QString programPath(const QString &installPath);

// The launch link of a mini-program: weixin://launchapplet/?app_id=<appId>,
// the id encoded as a query value.
QUrl appletUrl(const QString &appId);

} // namespace WeChatClient
