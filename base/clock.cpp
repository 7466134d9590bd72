/*
 * Gives the program a clock that either runs at an offset from the machine's time or stands still
 * at a stored reading. While it runs, after() hands its work to a QTimer; while it stands, the
 * work is filed in g_steps until advance() reaches its time or standStill(false) turns it into
 * timers. The mutex guards the steps and changes of mode, while now() reads the atomics without
 * it.
 */
#include "clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <vector>

namespace Clock {

namespace {

// Milliseconds added to the machine's time.
std::atomic<qint64> g_offsetMs { 0 };
// The reading of a clock standing still.
std::atomic<bool> g_still { false };
std::atomic<qint64> g_stillMs { 0 };

struct Step
{
    // Due time as a reading of this clock in milliseconds since the epoch, not a remaining delay.
    qint64 dueMs = 0;
    quint64 order = 0;
    QPointer<QObject> context;
    std::function<void()> fn;
};

// The steps waiting on a clock standing still; the mutex also keeps a step
// from being filed while the clock is let go.
QMutex g_stepsMutex;
std::vector<Step> g_steps;
quint64 g_nextOrder = 0;

// In the context's own thread fn runs at once, before advance() goes on; for a context in another
// thread it is queued to that thread's event loop.
void runIn(QObject *context, const std::function<void()> &fn)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, fn, Qt::AutoConnection);
}

} // namespace

QDateTime now()
{
    if (g_still.load())
        return QDateTime::fromMSecsSinceEpoch(g_stillMs.load());
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + g_offsetMs.load());
}

QDate today()
{
    return now().date();
}

void setNow(const QDateTime &moment)
{
    QMutexLocker lock(&g_stepsMutex);
    if (g_still.load()) {
        g_stillMs = moment.isValid() ? moment.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
        return;
    }
    // With the machine at 1000 and a moment of 5000 the offset is 4000, so at machine time 1500
    // now() reads 5500.
    g_offsetMs = moment.isValid() ? moment.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch() : 0;
}

void after(int ms, QObject *context, std::function<void()> fn)
{
    if (!context)
        return;
    QMutexLocker lock(&g_stepsMutex);
    if (!g_still.load()) {
        lock.unlock();
        QTimer::singleShot(ms, context, std::move(fn));
        return;
    }
    g_steps.push_back({ g_stillMs.load() + qMax(0, ms), g_nextOrder++, context, std::move(fn) });
}

void standStill(bool still)
{
    QMutexLocker lock(&g_stepsMutex);
    if (still == g_still.load())
        return;
    if (still) {
        // Stored before the flag, as now() takes no lock and could otherwise return an older
        // reading.
        g_stillMs = QDateTime::currentMSecsSinceEpoch() + g_offsetMs.load();
        g_still = true;
        return;
    }
    const qint64 reading = g_stillMs.load();
    g_offsetMs = reading - QDateTime::currentMSecsSinceEpoch();
    g_still = false;
    std::vector<Step> waiting;
    waiting.swap(g_steps);
    lock.unlock();
    for (Step &s : waiting) {
        // A step due at 1500 with the reading at 1200 gets a 300 ms timer; an overdue one gets 0.
        if (s.context)
            QTimer::singleShot(int(qMax<qint64>(0, s.dueMs - reading)), s.context.data(), std::move(s.fn));
    }
}

void advance(qint64 ms)
{
    QMutexLocker lock(&g_stepsMutex);
    if (!g_still.load())
        return;
    const qint64 target = g_stillMs.load() + qMax<qint64>(0, ms);
    // Searched afresh each round, since the step just run may have filed another that is due
    // before the target.
    for (;;) {
        auto next = g_steps.end();
        for (auto it = g_steps.begin(); it != g_steps.end(); ++it) {
            if (it->dueMs <= target
                && (next == g_steps.end() || it->dueMs < next->dueMs
                    || (it->dueMs == next->dueMs && it->order < next->order)))
                next = it;
        }
        if (next == g_steps.end())
            break;
        Step step = std::move(*next);
        g_steps.erase(next);
        g_stillMs = step.dueMs;
        // A step may file another (or read the clock): run it unlocked.
        lock.unlock();
        runIn(step.context.data(), step.fn);
        lock.relock();
    }
    g_stillMs = target;
}

} // namespace Clock
