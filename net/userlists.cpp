#include "userlists.h"

#include "netlog.h"
#include "service.h"

#include "common/messageboxstyle.h"
#include "common/userstore.h"

#include <QJsonArray>

namespace UserLists {

namespace {

QStringList textsOf(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << v.toString();
    return out;
}

} // namespace

void update(const QJsonObject &fields)
{
    qCInfo(lcNet).noquote() << "开始更新管理员信息:" << fields.keys().join(QLatin1Char(','));
    QJsonObject body { { QStringLiteral("_id"), UserStore::current().userId() } };
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());

    Service::Call call;
    call.path = QStringLiteral("/miniapps/updateuser");
    call.body = body;
    call.busyState = false;
    call.logName = QStringLiteral("updateUserLists");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onData = [fields](const QJsonObject &) {
        qCInfo(lcNet) << "管理员信息更新成功";
        UserStore &user = UserStore::current();
        if (fields.contains(QStringLiteral("markArray")))
            user.markList = textsOf(fields.value(QStringLiteral("markArray")));
        if (fields.contains(QStringLiteral("gynameArray")))
            user.gynameList = textsOf(fields.value(QStringLiteral("gynameArray")));
    };
    call.onRefused = [](const QJsonObject &reply) {
        qCWarning(lcNet).noquote() << "管理员信息更新失败:" << reply.value(QStringLiteral("message")).toString();
    };
    Service::send(call);
}

void syncMarkArray(const QStringList &list, QWidget *parent)
{
    qCInfo(lcNet).noquote() << "同步菲票备注列表到服务器:" << list.join(QLatin1Char(','));
    update(QJsonObject { { QStringLiteral("markArray"), QJsonArray::fromStringList(list) } });
    if (parent)
        showToast(parent, QStringLiteral("设置完成"), 500);
}

} // namespace UserLists
