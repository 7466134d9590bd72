#pragma once

// Lenient readers of numbers in a service reply, for values that arrive as
// a JSON number one time and as a numeric text another.

#include <QJsonValue>
#include <QString>
#include <QVariant>

// A number as decimal text: whole numbers in full (no fraction, no exponent),
// others with up to 15 significant digits.
QString jsonNumberText(double value);

// A whole number from a JSON number or a numeric text, rounded (99.6 reads
// as 100) and saturated at the 64-bit range; anything else is 0.
qint64 jsonWholeNumber(const QJsonValue &value);

// A service flag read as a boolean: true/false, a number (not 0) or a text
// (anything but empty, "0" and "false" in any case). Null, lists and objects
// do not convert; ok tells which.
bool readServiceBool(const QVariant &value, bool *ok = nullptr);
