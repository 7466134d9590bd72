/*
 * Hands out two fixed addresses as they are, while the mini-program id is looked up in the
 * settings first and falls back on the constant here.
 */
#include "productlinks.h"

#include "base/settings.h"

namespace ProductLinks {

namespace {

const char *const kHomePage = "http://www.tessaloom.com/";
const char *const kServiceChat = "https://work.weixin.qq.com/kfid/kfc-tessaloom";
const char *const kMiniProgramAppId = "wx7d3a5c19e84b206f";

} // namespace

QString homePage()
{
    return QString::fromLatin1(kHomePage);
}

QString serviceChat()
{
    return QString::fromLatin1(kServiceChat);
}

QString miniProgramAppIdKey()
{
    return QStringLiteral("WECHAT/MINIAPPID");
}

QString miniProgramAppId()
{
    const QString stored = GetInidate(miniProgramAppIdKey()).trimmed();
    // A setting of blanks counts as empty and is overwritten; a stored id is returned trimmed.
    if (!stored.isEmpty())
        return stored;
    const QString builtIn = QString::fromLatin1(kMiniProgramAppId);
    SetInidate(miniProgramAppIdKey(), builtIn);
    return builtIn;
}

} // namespace ProductLinks
