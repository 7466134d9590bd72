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

void syncList(const QString &key, const QStringList &list, QWidget *parent)
{
    QPointer<QWidget> target = parent;
    updateUserLists(
        QJsonObject { { key, QJsonArray::fromStringList(list) } }, parent, [target](bool ok, const QString &reason) {
            if (!target)
                return;
            showToast(
                target, ok ? QStringLiteral("设置完成") : QStringLiteral("设置未保存：") + reason, ok ? 500 : 2000);
        });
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
    qCInfo(lcNet).noquote() << "开始更新管理员信息:" << joined(fields);
    QJsonObject body { { QStringLiteral("_id"), UserStore::current().userId() } };
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());

    QPointer<QObject> guard = context;
    const bool hasContext = context != nullptr;
    auto report = [guard, hasContext, done](bool ok, const QString &reason) {
        if (done && (!hasContext || guard))
            done(ok, reason);
    };

    Service::Call call;
    call.path = QStringLiteral("/miniapps/updateuser");
    call.body = body;
    call.busyState = false;
    call.timeoutMs = 12000;
    call.retryCount = 2;
    call.logName = QStringLiteral("updateUserLists");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [fields, report](const QByteArray &reply) {
        qCInfo(lcNet).noquote() << "管理员信息更新成功:" << QString::fromUtf8(reply);
        const QJsonObject obj = QJsonDocument::fromJson(reply).object();
        if (obj.value(QStringLiteral("status")).toInt() != 1) {
            QString message = obj.value(QStringLiteral("message")).toString();
            if (message.isEmpty())
                message = QStringLiteral("服务器未接受修改");
            qCWarning(lcNet).noquote() << "管理员信息更新失败:" << message;
            report(false, message);
            return;
        }
        qCInfo(lcNet) << "管理员信息更新成功";
        if (fields.contains(QStringLiteral("gynameArray")))
            setGynameList(texts(fields.value(QStringLiteral("gynameArray")), false));
        if (fields.contains(QStringLiteral("markArray")))
            setMarkList(texts(fields.value(QStringLiteral("markArray")), false));
        report(true, QString());
    };
    call.onFailed = [report](const QString &error) {
        qCWarning(lcNet).noquote() << "管理员信息更新失败:" << error;
        report(false, QStringLiteral("网络错误"));
    };
    Service::send(call);
}

void syncMarkArray(const QStringList &list, QWidget *parent)
{
    qCInfo(lcNet).noquote() << "同步菲票备注列表到服务器:" << list.join(QLatin1Char(','));
    syncList(QStringLiteral("markArray"), list, parent);
}

void syncGynameArray(const QStringList &list, QWidget *parent)
{
    qCInfo(lcNet).noquote() << "同步工序列表到服务器:" << list.join(QLatin1Char(','));
    syncList(QStringLiteral("gynameArray"), list, parent);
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
    updateUserLists(QJsonObject { { kFavorites, QJsonArray::fromStringList(sent) } }, nullptr,
        [number, sent, result, done, guard = QPointer<QObject>(context)](bool ok, const QString &reason) {
            FavoriteUploads &uploads = favoriteUploads();
            --uploads.inFlight;
            const bool newest = number == uploads.last;
            UserStore &store = UserStore::current();
            if (ok && number > uploads.lastAccepted) {
                QStringList accepted;
                for (const QString &id : sent) {
                    if (!id.isEmpty())
                        accepted << id;
                }
                uploads.lastAccepted = number;
                uploads.confirmed = accepted;
                // An older list is taken only when nothing newer is still
                // on its way (the newer one failed and was put back).
                if (newest || uploads.inFlight == 0)
                    store.favoriteOrders = accepted;
            } else if (!ok && newest) {
                store.favoriteOrders = uploads.confirmed;
            }
            if (!newest) {
                qCInfo(lcNet) << "favourite upload replaced by a newer one";
                return;
            }
            if (done && guard)
                done(result, ok, reason);
        });
    return true;
}

} // namespace UserLists
