#pragma once

// What the dashboard's bundle cards read from the service and the rules that
// colour them: one process with its registered total against its cut total
// and one state per bundle. No widgets, no network.

#include <QCborMap>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// One bundle of a process card.
struct BundleState
{
    QString bundle; // the bundle number as shown
    int color = 0; // bundleStateCode
    qint64 finishedNum = 0; // registered
    qint64 targetNum = 0; // cut

    static BundleState fromJson(const QJsonObject &object);
    static BundleState fromMap(const QCborMap &map);
};

// One process card.
struct BundleProcessEntry
{
    QString zgyname;
    QString bundletype;
    qint64 totalFinished = 0;
    qint64 totalTarget = 0;
    // Each bundle, in the order received, read whole: the reply is freed
    // once the page is filled (a page holds thousands of bundles, and a kept
    // reply would stay beside the next one while it is read).
    QVector<BundleState> bundleStates;

    // Counts read as whole numbers: a number sent as text is read, anything
    // else (a missing key included) reads 0.
    static BundleProcessEntry fromJson(const QJsonObject &object);
    bool isWholeOrder() const { return bundletype == QStringLiteral("整单登记"); }
};

// The look of a bundle square by its bundleStateCode: 1 complete, 2 short,
// 3 or 4 over, anything else not registered.
struct BundleStateLook
{
    QString text; // the state as the tooltip says it
    QColor foreground;
    QColor background;
    QColor border;
};
BundleStateLook bundleStateLook(int code);

// "<b>第 n 扎</b><br/>工序：…<br/>裁床数：…<br/>已登记：…<br/>state", the
// bundle number and the process name escaped.
QString bundleSquareToolTip(const BundleState &state, const QString &process);

// Colour of a card's "总进度" figures: grey without a cut quantity, else by
// registered against cut (nothing yet, short, equal, over).
QString bundleTotalColour(qint64 finished, qint64 target);
// Colour of a card's progress chunk: grey with nothing registered, else by
// registered against cut, with no guard on the cut quantity (cut 0 with
// registrations is over).
QString bundleChunkColour(qint64 finished, qint64 target);
