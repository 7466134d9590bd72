#pragma once

// Handing a QR picture on through the messaging client. Callers copy the
// picture to the clipboard, ask whether to send it and then call startWeChat
// so that the user can paste it into a chat; the home list opens the workers'
// mini-program with openMiniProgram. Both tell the user
// "没有找到微信程序，请先安装微信" when the client is missing or cannot be
// started. The program is started, and the link opened, through UiSeam.

#include <QString>

class QWidget;

// The messaging client's install folder (setting "WECHAT/INSTALLPATH"),
// empty when none is set.
QString weChatInstallPath();

// Starts the messaging client as a program of its own (never through a
// shell), or shows the box on parent when it is not installed or does not
// start.
void startWeChat(QWidget *parent);

// Opens the mini-program's launch link with the desktop's handler; the box
// (without parent) when nothing handles the link.
void openMiniProgram(const QString &appId);
