#pragma once

// The logged-in user's own lists that live with the account on the service
// (the label remark presets "markArray", the process names "gynameArray").
// They are uploaded whole through the account update, in the background:
// nothing is shown when it fails, the local list keeps what the caller set,
// and the next upload of the same list sends it whole again.
//
//     UserStore::current().markList = list; // the caller sets the local list first
//     UserLists::syncMarkArray(list, this); // "设置完成" on this at once

#include <QJsonObject>
#include <QStringList>

class QWidget;

namespace UserLists {

// Sends {"_id": the user's id, ...fields}; when the service accepts it, each
// list sent is set again in the user's store from what was sent.
void update(const QJsonObject &fields);

// Uploads the remark presets; with a parent, the toast "设置完成" shows on it
// at once.
void syncMarkArray(const QStringList &list, QWidget *parent);

} // namespace UserLists
