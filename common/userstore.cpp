#include "userstore.h"

#include "records/jsonvalue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <initializer_list>
#include <utility>

Q_LOGGING_CATEGORY(lcLoginReading, "tess.login")

namespace {

// The presets of a factory whose administrator has set none.
const QStringList kDefaultGynames { QStringLiteral("车缝"), QStringLiteral("整烫"), QStringLiteral("包装"),
    QStringLiteral("检验"), QStringLiteral("裁床"), QStringLiteral("绣花"), QStringLiteral("印花"),
    QStringLiteral("洗水") };
const QStringList kDefaultMarks { QStringLiteral("上衣"), QStringLiteral("裤子"), QStringLiteral("前幅"),
    QStringLiteral("后幅"), QStringLiteral("印花"), QStringLiteral("袖子") };

QStringList textList(const QJsonValue &value, bool skipEmpty)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        const QString text = JsonValue::text(element);
        if (skipEmpty && text.isEmpty())
            continue;
        list.append(text);
    }
    return list;
}

// Role texts as the service sends them.
const QString kSuperAdmin = QStringLiteral("超级管理员");
const QString kOrderManager = QStringLiteral("业务跟单");
const QString kCuter = QStringLiteral("裁床");
const char *const kFallbackAvatar = ":/assets/images/userset.png";
const int kAvatarTimeoutMs = 5000;
const int kAvatarTries = 3;
const int kAvatarRingWidth = 3;

// Wait after a failed try before the next one: 400 ms after the first, 800 ms
// after the second.
int retryDelayMs(int failedTries)
{
    return 400 * failedTries;
}

QNetworkRequest avatarRequest(const QString &address)
{
    QNetworkRequest request(QUrl(address.trimmed()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Pictures come uncompressed: with the header set, Qt does not inflate a
    // compressed body on its own (which it would do whole, whatever its size).
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// The address comes from the service; a picture larger than this is no
// avatar, and is not taken into memory.
const qint64 kAvatarMaxBytes = 8 * 1024 * 1024;

QNetworkReply *getAvatar(QNetworkAccessManager *manager, const QString &address)
{
    QNetworkReply *reply = manager->get(avatarRequest(address));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kAvatarMaxBytes || total > kAvatarMaxBytes)
            reply->abort();
    });
    return reply;
}

// A finished reply's body as a picture, or a null picture on any error.
QPixmap pixmapFromReply(QNetworkReply *reply)
{
    QPixmap pixmap;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        pixmap.loadFromData(reply->readAll());
    return pixmap;
}

// "name=value" pairs for the permission log lines.
QString flags(std::initializer_list<std::pair<const char *, bool>> values)
{
    QStringList parts;
    for (const auto &value : values)
        parts << QString::fromLatin1(value.first) + (value.second ? QLatin1String("true") : QLatin1String("false"));
    return parts.join(QLatin1Char(' '));
}

} // namespace

QPointer<QWidget> UserStore::s_mainWindow;

UserStore &UserStore::current()
{
    static UserStore store;
    return store;
}

void UserStore::reset()
{
    *this = UserStore();
}

bool loginFlagValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed();
        bool isNumber = false;
        const qlonglong number = text.toLongLong(&isNumber);
        if (isNumber)
            return number != 0;
        // The service sends booleans; a flag written as a word still counts.
        const QString lower = text.toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("yes");
    }
    default:
        return false;
    }
}

UserStore::LoginReading UserStore::readLoginReply(const QJsonObject &reply)
{
    // As every reply: the status is a JSON number.
    if (reply.value(QStringLiteral("status")).toInt() != 1)
        return LoginReading::Refused;
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    if (dataValue.isUndefined() || dataValue.isNull())
        return LoginReading::NoData;
    const QJsonObject data = dataValue.toObject();
    if (!dataValue.isObject() || data.isEmpty() || JsonValue::string(data.value(QLatin1String("_id"))).isEmpty()
        || JsonValue::string(data.value(QLatin1String("wxphone"))).isEmpty())
        return LoginReading::NoUser;
    if (JsonValue::text(data.value(QLatin1String("password"))).isEmpty())
        return LoginReading::NoSession;

    const QJsonObject company = reply.value(QStringLiteral("company")).toObject();
    isshowprintname = company.value(QStringLiteral("isshowprintname")).toInt() != 0;
    printname = JsonValue::text(company.value(QLatin1String("printname")));
    qCDebug(lcLoginReading) << "isshowprintname:" << isshowprintname << "printname:" << printname;

    name = JsonValue::text(data.value(QLatin1String("name")));
    _id = JsonValue::string(data.value(QLatin1String("_id")));
    wxphone = JsonValue::string(data.value(QLatin1String("wxphone")));
    belong_name = JsonValue::text(data.value(QLatin1String("belong_name")));
    belong_id = JsonValue::text(data.value(QLatin1String("belong_id")));
    openid = JsonValue::text(data.value(QLatin1String("openid")));
    wximg = JsonValue::text(data.value(QLatin1String("wximg")));
    permissionTexts = data.value(QStringLiteral("permissions")).toArray();
    password = JsonValue::text(data.value(QLatin1String("password")));

    if (data.contains(QStringLiteral("gynameArray"))) {
        gynameList = textList(data.value(QStringLiteral("gynameArray")), false);
        qCDebug(lcLoginReading) << "登录时保存管理员工序列表:" << gynameList;
    } else {
        gynameList = kDefaultGynames;
        qCDebug(lcLoginReading) << "管理员未设置工序列表，使用默认列表:" << gynameList;
    }
    if (data.contains(QStringLiteral("markArray"))) {
        markList = textList(data.value(QStringLiteral("markArray")), false);
        qCDebug(lcLoginReading) << "登录时保存管理员菲票备注列表:" << markList;
    } else {
        markList = kDefaultMarks;
        qCDebug(lcLoginReading) << "管理员未设置菲票备注列表，使用默认列表:" << markList;
    }
    favoriteOrders = textList(data.value(QStringLiteral("favoriteOrders")), true);

    allowViewAllOrder = loginFlagValue(data.value(QStringLiteral("allowViewAllOrder")));
    allowEditAddOrder = loginFlagValue(data.value(QStringLiteral("allowEditAddOrder")));
    allowEditModifyCut = loginFlagValue(data.value(QStringLiteral("allowEditModifyCut")));
    allowEditModifyRegister = loginFlagValue(data.value(QStringLiteral("allowEditModifyRegister")));
    allowViewWageManagement = loginFlagValue(data.value(QStringLiteral("allowViewWageManagement")));
    qCDebug(lcLoginReading) << "权限角色:" << permissionTexts;
    qCDebug(lcLoginReading).noquote() << "额外功能限制加载:"
                                      << flags({ { "allowViewAllOrder=", allowViewAllOrder },
                                             { "allowEditAddOrder=", allowEditAddOrder },
                                             { "allowEditModifyCut=", allowEditModifyCut },
                                             { "allowEditModifyRegister=", allowEditModifyRegister },
                                             { "allowViewWageManagement=", allowViewWageManagement } });
    return LoginReading::Read;
}

bool UserStore::hasPermission(const QString &role) const
{
    for (const QJsonValue &value : permissionTexts) {
        const QString text = value.toString();
        if (text == kSuperAdmin || text == role)
            return true;
    }
    return false;
}

UserPermissions UserStore::permissions() const
{
    UserPermissions p;
    p.isSuperAdmin = hasPermission(kSuperAdmin);
    p.isOrderManager = hasPermission(kOrderManager);
    p.isCuter = hasPermission(kCuter);

    if (p.isSuperAdmin) {
        p.canViewAllOrders = p.canCreateOrder = p.canEditCut = p.canEditOrderRegister = p.canViewWageManagement = true;
        qDebug().noquote() << "权限判断: 超级管理员 - 拥有所有权限";
    } else if (p.isOrderManager) {
        p.canViewAllOrders = allowViewAllOrder;
        p.canCreateOrder = allowEditAddOrder;
        p.canEditCut = allowEditModifyCut;
        p.canEditOrderRegister = allowEditModifyRegister;
        p.canViewWageManagement = allowViewWageManagement;
        qDebug().noquote() << "权限判断: 业务跟单"
                           << flags({ { "canViewAllOrders=", p.canViewAllOrders },
                                  { "canCreateOrder=", p.canCreateOrder }, { "canEditCut=", p.canEditCut },
                                  { "canEditOrderRegister=", p.canEditOrderRegister },
                                  { "canViewWageManagement=", p.canViewWageManagement } });
    } else if (p.isCuter) {
        p.canViewAllOrders = allowViewAllOrder;
        p.canCreateOrder = allowEditAddOrder;
        p.canEditCut = true;
        qDebug().noquote() << "权限判断: 裁床"
                           << flags({ { "canViewAllOrders=", p.canViewAllOrders },
                                  { "canCreateOrder=", p.canCreateOrder }, { "canEditCut=", p.canEditCut } });
    } else {
        // Without any of the three roles a user may still see all orders.
        p.canViewAllOrders = allowViewAllOrder;
        qDebug().noquote() << "权限判断: 其它角色 - 无特殊权限";
    }

    qDebug().noquote() << "最终权限结果:"
                       << flags({ { "isSuperAdmin=", p.isSuperAdmin }, { "isOrderManager=", p.isOrderManager },
                              { "isCuter=", p.isCuter }, { "canViewAllOrders=", p.canViewAllOrders },
                              { "canCreateOrder=", p.canCreateOrder }, { "canEditCut=", p.canEditCut },
                              { "canEditOrderRegister=", p.canEditOrderRegister },
                              { "canViewWageManagement=", p.canViewWageManagement } });
    return p;
}

QIcon UserStore::avatarIcon(int size) const
{
    return QIcon(circularAvatarPixmap(wximg, size));
}

void UserStore::setMainWindow(QWidget *w)
{
    s_mainWindow = w;
}

QWidget *UserStore::mainWindow()
{
    return s_mainWindow.data();
}

QPixmap circularPixmap(const QPixmap &source, int size, int ringWidth)
{
    QPixmap result(size, size);
    result.fill(Qt::transparent);
    if (size <= 0)
        return result;

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (ringWidth > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#e5e7eb")));
        painter.drawEllipse(0, 0, size, size);
    }

    const int inner = size - 2 * ringWidth;
    if (inner <= 0 || source.isNull())
        return result;

    const QPixmap scaled = source.scaled(inner, inner, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap clipped(inner, inner);
    clipped.fill(Qt::transparent);
    {
        QPainter inside(&clipped);
        inside.setRenderHint(QPainter::Antialiasing);
        inside.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(0, 0, inner, inner);
        inside.setClipPath(circle);
        inside.drawPixmap((inner - scaled.width()) / 2, (inner - scaled.height()) / 2, scaled);
    }
    painter.drawPixmap(ringWidth, ringWidth, clipped);
    return result;
}

QPixmap downloadPixmap(const QString &address, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = getAvatar(&manager, address);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    const QPixmap pixmap = pixmapFromReply(reply);
    if (!reply->isFinished())
        reply->abort();
    delete reply;
    return pixmap;
}

QHash<QString, QPixmap> &avatarCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QPixmap cachedAvatarPixmap(const QString &address, int size)
{
    const QString key = address.trimmed();
    if (!key.isEmpty()) {
        const QPixmap cached = avatarCache().value(key);
        if (!cached.isNull())
            return circularPixmap(cached, size, kAvatarRingWidth);
    }
    return circularPixmap(QPixmap(QString::fromLatin1(kFallbackAvatar)), size, kAvatarRingWidth);
}

QPixmap circularAvatarPixmap(const QString &address, int size)
{
    const QString key = address.trimmed();
    if (key.isEmpty())
        return cachedAvatarPixmap(QString(), size);
    if (!avatarCache().value(key).isNull())
        return cachedAvatarPixmap(key, size);

    for (int tries = 1; tries <= kAvatarTries; ++tries) {
        const QPixmap pixmap = downloadPixmap(key, kAvatarTimeoutMs);
        if (!pixmap.isNull()) {
            avatarCache().insert(key, pixmap);
            return circularPixmap(pixmap, size, kAvatarRingWidth);
        }
        if (tries < kAvatarTries)
            QThread::msleep(static_cast<unsigned long>(retryDelayMs(tries)));
    }
    return cachedAvatarPixmap(QString(), size);
}

namespace {

struct AvatarWaiter
{
    QPointer<QObject> context;
    std::function<void(bool)> done;
};

// Loads in flight by address: a second request for the same address waits for
// the first download instead of starting another one.
QHash<QString, QList<AvatarWaiter>> &pendingAvatarLoads()
{
    static QHash<QString, QList<AvatarWaiter>> pending;
    return pending;
}

QNetworkAccessManager *avatarNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

void finishAvatarLoad(const QString &key, bool ok)
{
    const QList<AvatarWaiter> waiters = pendingAvatarLoads().take(key);
    for (const AvatarWaiter &waiter : waiters) {
        if (waiter.context && waiter.done)
            waiter.done(ok);
    }
}

void tryAvatarDownload(const QString &key, int tries)
{
    QNetworkReply *reply = getAvatar(avatarNetwork(), key);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(kAvatarTimeoutMs);

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, key, tries]() {
        reply->deleteLater();
        const QPixmap pixmap = pixmapFromReply(reply);
        if (!pixmap.isNull()) {
            avatarCache().insert(key, pixmap);
            finishAvatarLoad(key, true);
            return;
        }
        if (tries >= kAvatarTries) {
            qWarning().noquote() << "头像下载失败:" << key;
            finishAvatarLoad(key, false);
            return;
        }
        QTimer::singleShot(
            retryDelayMs(tries), QCoreApplication::instance(), [key, tries]() { tryAvatarDownload(key, tries + 1); });
    });
}

} // namespace

void loadAvatarAsync(const QString &address, QObject *context, std::function<void(bool ok)> done)
{
    const QString key = address.trimmed();
    if (key.isEmpty() || !avatarCache().value(key).isNull()) {
        if (done)
            done(!key.isEmpty());
        return;
    }
    const bool started = pendingAvatarLoads().contains(key);
    pendingAvatarLoads()[key].append(AvatarWaiter { context, std::move(done) });
    if (!started)
        tryAvatarDownload(key, 1);
}
