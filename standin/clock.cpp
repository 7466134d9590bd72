/*
 * Keeps one atomic offset from the machine's time, which every reading adds, so a set moment runs
 * on.
 */
#include "clock.h"

#include <atomic>

namespace standin {

namespace {
// Milliseconds added to the machine's time.
std::atomic<qint64> g_offsetMs { 0 };
} // namespace

void setClockStart(const QDateTime &moment)
{
    // Machine at 10:00, moment 08:00: the offset is -7200000 ms.
    g_offsetMs = moment.isValid() ? moment.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch() : 0;
}

bool setClockStart(const QString &text)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    // Unreadable text leaves the current offset in force, whereas an invalid QDateTime resets it
    // to 0.
    if (!moment.isValid())
        return false;
    setClockStart(moment);
    return true;
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

qint64 nowSecs()
{
    return nowMs() / 1000;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch() + g_offsetMs.load();
}

QDate today()
{
    return now().date();
}

} // namespace standin
