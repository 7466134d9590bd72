#pragma once

// After a create whose answer was lost, the order form searches the service
// for the number it sent (neworderform.h, checkLostCreate): what the search
// says of that create.

#include <QJsonObject>
#include <QString>

enum class LostCreate { Created, NotCreated, Unsure };

// What a search reply for the lost create's number says of it. Order numbers
// are the second a form proposed them, so a colleague's form of the same
// second may have made an order of the same number and style: only an order
// of that number and style whose creator ("workid") is userId is the
// create's own, and only when it is the one such order (*order is set to
// it). Any other order of the number, a row without its creator, more than
// one own order of it, or a search cut short before every match ("allCount"
// above its rows) leaves it unsure; no order of the number in a whole answer
// is not created.
LostCreate lostCreateIn(const QJsonObject &reply, const QString &number, const QString &style, const QString &userId,
    QJsonObject *order);
