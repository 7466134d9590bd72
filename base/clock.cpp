#include "clock.h"

#include <atomic>

namespace Clock {

namespace {
// Milliseconds added to the machine's time.
std::atomic<qint64> g_offsetMs { 0 };
} // namespace

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + g_offsetMs.load());
}

QDate today()
{
    return now().date();
}

void setNow(const QDateTime &moment)
{
    g_offsetMs = moment.isValid() ? moment.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch() : 0;
}

} // namespace Clock
