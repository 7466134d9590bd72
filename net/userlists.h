#pragma once

// The account's own lists kept on the service: the preset process names
// ("gynameArray"), the preset ticket remarks ("markArray") and the favourite
// orders ("favoriteOrders"). The login reply fills them into UserStore; these
// functions change them afterwards and upload the whole list through the one
// account-update request.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace UserLists {

void setMarkList(const QStringList &list);
void setGynameList(const QStringList &list);

// Outcome of an upload: ok, or the reason to show the user.
using Done = std::function<void(bool ok, const QString &reason)>;

// POST /miniapps/updateuser with "_id" plus the given fields, in the
// background (no busy state). On acceptance each sent list becomes the
// local list. done (optional) runs unless context is gone.
void updateUserLists(const QJsonObject &fields, QObject *context = nullptr, Done done = {});

// Upload the whole list; the toast "设置完成" on parent follows the service's
// acceptance, a refusal or failure is said on parent instead.
void syncMarkArray(const QStringList &list, QWidget *parent = nullptr);
void syncGynameArray(const QStringList &list, QWidget *parent = nullptr);

// Adds the order to the favourites or removes every copy of it, uploads the
// new list and answers through done: result "added" / "removed" and ok once
// the service accepted it. A refused or failed upload puts the confirmed list
// back (the list as it stood before the first toggle still unanswered) and
// answers ok false with the reason. An upload replaced by a newer
// toggle before it answered is not reported: only the newest counts. An empty
// id changes and sends nothing and returns false; otherwise true.
using FavoriteDone = std::function<void(const QString &result, bool ok, const QString &reason)>;
bool toggleFavoriteOrder(const QString &orderId, QObject *context, FavoriteDone done);

} // namespace UserLists
