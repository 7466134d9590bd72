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

// How an upload ended.
enum class Upload {
    Accepted, // the service holds the sent list
    NotSaved, // refused, or failed before the service could act on it
    // The service may hold the sent list or the one before: the sent list
    // is kept, unsure, and the account's lists are read again.
    Unknown,
};
// The outcome and, unless accepted, the reason to show the user.
using Done = std::function<void(Upload outcome, const QString &reason)>;

// POST /miniapps/updateuser with "_id" plus the given fields, in the
// background (no busy state). On acceptance each sent process or remark list
// becomes the local list. With an unknown outcome it does so too, then reads
// the account again (/admin/getuserinfo) and takes the lists the service
// holds; done runs after that read. done (optional) runs unless context is
// gone.
void updateUserLists(const QJsonObject &fields, QObject *context = nullptr, Done done = {});

// Upload the whole list; the toast "设置完成" on parent follows the service's
// acceptance, a refusal, failure or unknown outcome is said in a box on parent
// instead. After an unknown outcome showHeld runs first, so that the window
// shows the list as it now stands (UserStore: what the service was found to
// hold, else the sent list).
void syncMarkArray(const QStringList &list, QWidget *parent = nullptr, const std::function<void()> &showHeld = {});
void syncGynameArray(const QStringList &list, QWidget *parent = nullptr, const std::function<void()> &showHeld = {});

// Adds the order to the favourites or removes every copy of it, uploads the
// new list and answers through done: result "added" / "removed" and the
// upload's outcome. A refused or failed upload puts the confirmed list back
// (the list as it stood before the first toggle still unanswered). An
// unknown one keeps the sent list until the account read again says what
// the service holds, which then becomes the list. An upload replaced by a
// newer toggle before it answered is not reported: only the newest counts.
// An empty id changes and sends nothing and returns false; otherwise true.
using FavoriteDone = std::function<void(const QString &result, Upload outcome, const QString &reason)>;
bool toggleFavoriteOrder(const QString &orderId, QObject *context, FavoriteDone done);

} // namespace UserLists
