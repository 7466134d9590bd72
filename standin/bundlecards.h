#pragma once

// The bundle cards of an order ("/admin/getallbundlesprogress"): a page of
// its processes, each with the state of every bundle a filter keeps and its
// totals over them, written in pieces as the reply's text has them.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>

namespace standin {

struct Call;

// The order's processes in the order of its three lists, each name once,
// with how it is registered.
struct OrderProcess
{
    QString name;
    bool wholeOrder = false; // "整单登记": counted against the whole order
    QString bundletype;
};
QVector<OrderProcess> orderProcesses(const QVariantMap &order);

// The route's handler for the order `mainid`; `readOrder` reads the order
// (refusing one that is not there) and is the page's first read, which
// fixes its snapshot.
QJsonObject bundleCards(Call &call, const QString &mainid, const std::function<QVariantMap()> &readOrder);

} // namespace standin
