#pragma once

// The rules for reading one value of a service reply, so one value shows
// the same way in every window; a window picks the rule its field needs
// (the few fields with a reading of their own are listed in NOTES.md):
//
//   string       the field is a text and nothing else
//   text         the field is shown as the service typed it
//   decimalText  the field is a number shown as text
//   whole        the field is a count
//   strictWhole  the field is a count sent as a whole JSON number only
//   money        the field is an amount shown with two decimals
//   flag         the field is a yes/no
//   strictFlag   the field is a yes/no the service must send as a boolean
//   rightFlag    the field grants a right (a staff member's flags)
//
// How each JSON type reads (2.5 and 1e20 are numbers; "7" is numeric text):
//
//   value     string    text      decimalText whole      strictWhole money   flag
//   "abc"     "abc"     "abc"     ""          0          0           "0.00"  true
//   "7"       "7"       "7"       "7"         7          0           "7.00"  true
//   " 2.50 "  " 2.50 "  " 2.50 "  "2.5"       3          0           "2.50"  true
//   ""        ""        ""        ""          0          0           "0.00"  false
//   12        ""        "12"      "12"        12         12          "12.00" true
//   2.5       ""        "2.5"     "2.5"       3          0           "2.50"  true
//   -2.5      ""        "-2.5"    "-2.5"      -3         0           "-2.50" true
//   1e20      ""        "1e+20"   "1e+20"     INT64_MAX  0           "100000000000000000000.00" true
//   true      ""        "true"    ""          0          0           "0.00"  true
//   null      ""        ""        ""          0          0           "0.00"  false
//   [1]       ""        ""        ""          0          0           "0.00"  false
//
// The three yes/no rules side by side:
//
//   value     true  false  1      0      2      "1"    "true" "yes"  "0"    ""     missing
//   flag      true  false  true   false  true   true   true   true   false  false  false
//   strictFlag true false  false  false  false  false  false  false  false  false  false
//   rightFlag true  false  true   false  false  true   true   false  false  false  false
//
// Numbers: whole numbers below 9e15 in full, any other with up to 15
// significant digits (beyond that a double holds no more, and the exponent
// marks a figure that is no real count). Whole numbers round half away from
// zero and saturate at the 64-bit range. Money never uses an exponent.

#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace JsonValue {

// A JSON string as it is; any other type, a number included, is empty.
QString string(const QJsonValue &value);

// Text as typed: a string as it is, a number as its decimal text, a
// boolean as "true" or "false" (the service's yes/no fields are read with
// flag; this is what a text field shows when a boolean arrives in it); null,
// a missing key, a list or an object is empty.
QString text(const QJsonValue &value);

// A number as decimal text (see above).
QString decimalText(double value);

// A number, or a text holding one (trimmed), as decimal text; anything
// else is empty. A long whole-number text stays exact.
QString decimalText(const QJsonValue &value);

// A count: a number or a numeric text, rounded; anything else is 0.
qint64 whole(const QJsonValue &value);

// A count where the service must send a whole JSON number: a text, a
// fraction, a figure beyond 9e15 or anything else is 0.
qint64 strictWhole(const QJsonValue &value);

// An amount with two decimals by the money rule (moneyrule.h: the number's
// shortest text to the cent, half up), never "-0.00"; not finite is "0.00".
QString money(double amount);

// A number or a numeric text as money; anything else is "0.00".
QString money(const QJsonValue &value);

// A yes/no: a boolean; a number (not 0); a text (anything but empty, "0"
// and "false" in any letter case). Null, a missing key, a list or an object
// is no flag at all: false, and ok (when given) is false.
bool flag(const QJsonValue &value, bool *ok = nullptr);

// The same rule for a value already converted to a variant.
bool flag(const QVariant &value, bool *ok = nullptr);

// A yes/no only a JSON true sets; any other value, a missing key included,
// is false.
bool strictFlag(const QJsonValue &value);

// A right: a boolean as it is; a number or a text only when its text form is
// exactly "true" or "1" (so the number 1 counts, "yes" does not); anything
// else is false. An unknown value never grants a right.
bool rightFlag(const QJsonValue &value);

} // namespace JsonValue
