#pragma once

// The user's "now" and "today": what windows put in date filters, default
// periods and the times they stamp on data. It is the machine's time unless
// a moment was set, from which time then flows on (tests run windows at any
// hour of any day this way). Log lines, file names and elapsed-time
// measurements keep the machine's time.

#include <QDate>
#include <QDateTime>

namespace Clock {

QDateTime now();
QDate today();

// Makes "now" this moment; an invalid one goes back to the machine's time.
void setNow(const QDateTime &moment);

} // namespace Clock
