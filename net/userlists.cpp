#include "userlists.h"

#include "netlog.h"
#include "service.h"

#include "common/messageboxstyle.h"
#include "common/userstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWidget>

namespace UserLists {

namespace {

const QString kFavorites = QStringLiteral("favoriteOrders");

QStringList texts(const QJsonValue &value, bool skipEmpty)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray()) {
        const QString text = v.toString();
        if (!skipEmpty || !text.isEmpty())
            out << text;
    }
    return out;
}

QString joined(const QJsonObject &fields)
{
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

// Favourite uploads: only the newest one decides; the list the service
// holds for sure is kept so that a refused upload can put it back.
struct FavoriteUploads
{
    quint64 last = 0;
    quint64 lastAccepted = 0;
    int inFlight = 0;
    QStringList confirmed;
};

FavoriteUploads &favoriteUploads()
{
    static FavoriteUploads state;
    return state;
}

void syncList(const QString &key, const QStringList &list, QWidget *parent, const std::function<void()> &showHeld)
{
    QPointer<QWidget> target = parent;
    updateUserLists(QJsonObject { { key, QJsonArray::fromStringList(list) } }, parent,
        [target, showHeld](Upload outcome, const QString &reason) {
            if (!target)
                return;
            // A reason is longer than a toast holds.
            if (outcome == Upload::Accepted) {
                showToast(target, QStringLiteral("设置完成"), 500);
            } else if (outcome == Upload::NotSaved) {
                MessageBoxStyle::information(
                    target, QStringLiteral("温馨提示"), QStringLiteral("设置未保存：") + reason);
            } else {
                if (showHeld)
                    showHeld();
                MessageBoxStyle::information(
                    target, Service::unknownOutcomeTitle(), QStringLiteral("设置结果未知：") + reason);
            }
        });
}

// The sent process and remark lists become the local ones.
void takeSentLists(const QJsonObject &fields)
{
    if (fields.contains(QStringLiteral("gynameArray")))
        setGynameList(texts(fields.value(QStringLiteral("gynameArray")), false));
    if (fields.contains(QStringLiteral("markArray")))
        setMarkList(texts(fields.value(QStringLiteral("markArray")), false));
}

// The upload with what the service was found to hold after an unknown
// outcome (the account's fields read again; empty when that read failed).
using Answer = std::function<void(Upload outcome, const QString &reason, const QJsonObject &held)>;

// Reads the account again after an upload whose outcome is unknown and
// takes the process and remark lists it holds of the sent keys; the
// favourites are left to their caller.
void readAgain(const QJsonObject &fields, const Answer &answer)
{
    qCInfo(lcNet).noquote() << "管理员信息更新结果未知，重新读取:" << fields.keys().join(QLatin1Char(','));
    Service::Call call;
    call.path = QStringLiteral("/admin/getuserinfo");
    call.body = QJsonObject { { QStringLiteral("_id"), UserStore::current().userId() } };
    call.busyState = false;
    call.logName = QStringLiteral("readUserListsAgain");
    call.failedToast.clear();
    call.timeoutToast.clear();
    const QString unread = QStringLiteral("未收到服务器的确认，也未能重新读取，请稍后查看");
    // Read here, so that a reply that cannot be read ends in the answer
    // too: every path below answers once.
    call.onBody = [fields, answer, unread](const QByteArray &body) {
        QJsonObject reply;
        if (!Service::parseReply(body, &reply, QStringLiteral("readUserListsAgain"))
            || reply.value(QStringLiteral("status")).toInt() != 1) {
            answer(Upload::Unknown, unread, QJsonObject());
            return;
        }
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        QJsonObject held;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QJsonValue value = data.value(it.key());
            if (value.isArray())
                held.insert(it.key(), value);
        }
        if (held.isEmpty()) {
            answer(Upload::Unknown, QStringLiteral("未收到服务器的确认，重新读取时服务器上没有这份列表"), held);
            return;
        }
        takeSentLists(held);
        answer(Upload::Unknown, QStringLiteral("未收到服务器的确认，已按服务器上的数据显示"), held);
    };
    call.onFailed = [answer, unread](const QString &) { answer(Upload::Unknown, unread, QJsonObject()); };
    Service::send(call);
}

void upload(const QJsonObject &fields, const Answer &answer)
{
    qCInfo(lcNet).noquote() << "开始更新管理员信息:" << joined(fields);
    QJsonObject body { { QStringLiteral("_id"), UserStore::current().userId() } };
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());

    Service::Call call;
    call.path = QStringLiteral("/miniapps/updateuser");
    call.body = body;
    call.busyState = false;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("updateUserLists");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [fields, answer](const QByteArray &reply) {
        qCInfo(lcNet).noquote() << "管理员信息更新成功:" << QString::fromUtf8(reply);
        const QJsonObject obj = QJsonDocument::fromJson(reply).object();
        if (obj.value(QStringLiteral("status")).toInt() != 1) {
            QString message = obj.value(QStringLiteral("message")).toString();
            if (message.isEmpty())
                message = QStringLiteral("服务器未接受修改");
            qCWarning(lcNet).noquote() << "管理员信息更新失败:" << message;
            answer(Upload::NotSaved, message, QJsonObject());
            return;
        }
        qCInfo(lcNet) << "管理员信息更新成功";
        takeSentLists(fields);
        answer(Upload::Accepted, QString(), QJsonObject());
    };
    call.onFailed = [answer](const QString &error) {
        qCWarning(lcNet).noquote() << "管理员信息更新失败:" << error;
        answer(Upload::NotSaved, QStringLiteral("网络错误"), QJsonObject());
    };
    // The service may hold the sent lists: they stay, unsure, until the
    // account read again says what it holds.
    call.unknownSaidByCaller = true;
    call.onUnknown = [fields, answer] {
        takeSentLists(fields);
        readAgain(fields, answer);
    };
    Service::send(call);
}

} // namespace

void setMarkList(const QStringList &list)
{
    UserStore::current().markList = list;
    qCInfo(lcNet).noquote() << "设置管理员菲票备注列表:" << list.join(QLatin1Char(','));
}

void setGynameList(const QStringList &list)
{
    UserStore::current().gynameList = list;
    qCInfo(lcNet).noquote() << "设置管理员工序列表:" << list.join(QLatin1Char(','));
}

void updateUserLists(const QJsonObject &fields, QObject *context, Done done)
{
    QPointer<QObject> guard = context;
    const bool hasContext = context != nullptr;
    upload(fields, [guard, hasContext, done](Upload outcome, const QString &reason, const QJsonObject &) {
        if (done && (!hasContext || guard))
            done(outcome, reason);
    });
}

void syncMarkArray(const QStringList &list, QWidget *parent, const std::function<void()> &showHeld)
{
    qCInfo(lcNet).noquote() << "同步菲票备注列表到服务器:" << list.join(QLatin1Char(','));
    syncList(QStringLiteral("markArray"), list, parent, showHeld);
}

void syncGynameArray(const QStringList &list, QWidget *parent, const std::function<void()> &showHeld)
{
    qCInfo(lcNet).noquote() << "同步工序列表到服务器:" << list.join(QLatin1Char(','));
    syncList(QStringLiteral("gynameArray"), list, parent, showHeld);
}

bool toggleFavoriteOrder(const QString &orderId, QObject *context, FavoriteDone done)
{
    if (orderId.isEmpty())
        return false;
    UserStore &store = UserStore::current();
    FavoriteUploads &uploads = favoriteUploads();
    // With nothing on its way the local list is the one the service holds.
    if (uploads.inFlight == 0)
        uploads.confirmed = store.favoriteOrders;

    QString result;
    if (store.favoriteOrders.contains(orderId)) {
        store.favoriteOrders.removeAll(orderId);
        result = QStringLiteral("removed");
    } else {
        store.favoriteOrders.append(orderId);
        result = QStringLiteral("added");
    }
    const QStringList sent = store.favoriteOrders;
    const quint64 number = ++uploads.last;
    ++uploads.inFlight;

    // The list state is settled even when the caller's window is gone.
    upload(QJsonObject { { kFavorites, QJsonArray::fromStringList(sent) } },
        [number, sent, result, done, guard = QPointer<QObject>(context)](
            Upload outcome, const QString &reason, const QJsonObject &held) {
            FavoriteUploads &uploads = favoriteUploads();
            --uploads.inFlight;
            const bool newest = number == uploads.last;
            UserStore &store = UserStore::current();
            const auto take = [&](const QJsonValue &list) {
                const QStringList ids = texts(list, true);
                uploads.lastAccepted = qMax(uploads.lastAccepted, number);
                uploads.confirmed = ids;
                // An older list is taken only when nothing newer is still
                // on its way (the newer one failed and was put back).
                if (newest || uploads.inFlight == 0)
                    store.favoriteOrders = ids;
            };
            if (outcome == Upload::Accepted && number > uploads.lastAccepted) {
                take(QJsonArray::fromStringList(sent));
            } else if (outcome == Upload::NotSaved && newest) {
                store.favoriteOrders = uploads.confirmed;
            } else if (outcome == Upload::Unknown && held.contains(kFavorites)) {
                // Read after the upload: what the service holds now.
                take(held.value(kFavorites));
            }
            // An unknown outcome whose list could not be read keeps the
            // sent list: the next toggle sends the whole list again.
            if (!newest) {
                qCInfo(lcNet) << "favourite upload replaced by a newer one";
                return;
            }
            if (done && guard)
                done(result, outcome, reason);
        });
    return true;
}

} // namespace UserLists
