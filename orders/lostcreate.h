#pragma once

// After a create whose answer was lost, the order form searches the service
// for the number it sent (neworderform.h, checkLostCreate): what the search
// says of that create.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

enum class LostCreate { Created, NotCreated, Unsure };

// How far the service's clock may be from this machine's for an order's
// creation time to say it was made by this create.
inline constexpr qint64 kLostCreateClockSlackSecs = 60;

// The create as it went out: its body, and this machine's clock when the
// first attempt under its request id was sent.
struct SentCreate
{
    QJsonObject body;
    QDateTime sentAt;
};

// What a search reply for the lost create's number says of it. Order numbers
// are the second a form proposed them, so a colleague's form of the same
// second, or another copy of this user's form, may have made an order of
// the same number and style. Only the one order of that number and style
// whose creator ("workid") is userId can be the create's own, and it is
// taken (*order set to it) only when it holds what the create sent (its
// customer and quantity, and every other key of the body the row gives back)
// and was made after the create went out: its creation time ("time") no
// earlier than sentAt and no later than checkedAt, both give or take the
// clocks' slack. Anything else of the number (another order, a row without
// its creator or its creation time, more than one own order, a search cut
// short before every match, "allCount" above its rows) leaves it unsure; no
// order of the number in a whole answer is not created.
LostCreate lostCreateIn(const QJsonObject &reply, const SentCreate &sent, const QString &userId,
    const QDateTime &checkedAt, QJsonObject *order);

// An order's creation time as the search gives it ("yyyy-MM-dd hh:mm:ss",
// the service's local time; or ISO 8601), else an invalid one.
QDateTime orderCreationTime(const QJsonValue &value);
