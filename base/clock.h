#pragma once

// The user's "now" and "today": what windows put in date filters, default
// periods and the times they stamp on data. It is the machine's time unless
// a moment was set, from which time then flows on (tests run windows at any
// hour of any day this way). Log lines, file names and elapsed-time
// measurements keep the machine's time.
//
// What lasts a while the user sees (a toast's life, a found row's tint) is
// timed on this clock too (`after`), so a test can stand the clock still and
// move it on by exactly the time it means, with no wait on the machine.

#include <QDate>
#include <QDateTime>

#include <functional>

class QObject;

namespace Clock {

QDateTime now();
QDate today();

// Makes "now" this moment; an invalid one goes back to the machine's time.
// On a clock standing still it moves the still reading and runs nothing.
void setNow(const QDateTime &moment);

// Runs `fn` in `context`'s thread once `ms` have passed on this clock; never
// once `context` is gone. A timer of the machine's time, unless the clock
// stands still.
void after(int ms, QObject *context, std::function<void()> fn);

// For tests. Standing still, "now" keeps its reading and moves only by
// advance(), which runs the `after` steps falling due on the way in the order
// of their times (a step that falls due at the same time as another runs
// after it), each while "now" reads its time. Let go, time flows on from
// the reading and the steps still waiting get timers for the rest of theirs.
void standStill(bool still);
void advance(qint64 ms);

} // namespace Clock
