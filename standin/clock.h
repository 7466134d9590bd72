#pragma once

// The service's "now" for the data it stores and the days it reports. It is
// the machine's time unless a start moment was set (--now), from which time
// then flows on, so a test can run the service at any hour of any day.
// Sessions, replay windows and signatures keep the machine's time: they are
// about real elapsed time, not about the factory's calendar.

#include <QDate>
#include <QDateTime>

namespace standin {

// Makes "now" this moment; an invalid one goes back to the machine's time.
void setClockStart(const QDateTime &moment);
// "yyyy-MM-ddTHH:mm[:ss]" in local time; false when the text is no moment.
bool setClockStart(const QString &text);

QDateTime now();
qint64 nowSecs();
qint64 nowMs();
QDate today();

} // namespace standin
