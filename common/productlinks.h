#pragma once

// The product's own addresses, opened in the desktop's browser from the
// tray, the home list and the consumables card.

#include <QString>

namespace ProductLinks {

// The product's web site (tray "官网首页", home list "官网首页").
QString homePage();
// The customer-service chat of the messaging platform ("客服微信", "微信客服").
QString serviceChat();

// The workers' mini-program id, setting "WECHAT/MINIAPPID"; an empty
// setting gets the built-in id written back, so it can be changed in the file.
QString miniProgramAppId();
QString miniProgramAppIdKey();

} // namespace ProductLinks
