#pragma once

// The one write lock of the database. Writes take it in turn by member, as
// reads take the reply builders (fairqueue.h), each charged the time it held
// the lock: one member's flood of large writes delays another member's small
// save by about the write being run, not by everything queued before it,
// nor by a turn of every other member's large write.

#include "fairqueue.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

namespace standin {

class WriteLock
{
public:
    WriteLock() = default;
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    // Waits for the owner's turn (the member, or one name for every caller
    // of a kind nobody verified).
    void lock(const std::string &owner) { lock(owner, {}); }
    // As lock(), while `wanted` says yes: asked every few milliseconds of
    // the wait and at once after wake(), on the caller's thread. Once it says
    // no, the caller leaves the queue without the lock (handed on untouched
    // if it came meanwhile) and false is returned: a write whose time is up
    // before its turn is never begun.
    bool lock(const std::string &owner, const std::function<bool()> &wanted)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        Waiter me;
        ++m_waiting;
        m_queue.push(owner, &me);
        m_waiters.insert(&me);
        grantNext();
        while (!me.isGranted) {
            if (!wanted) {
                me.granted.wait(guard, [&me] { return me.isGranted; });
                break;
            }
            me.granted.wait_for(guard, std::chrono::milliseconds(kLookMs), [&me] { return me.isGranted || me.woken; });
            if (me.isGranted)
                break;
            me.woken = false;
            guard.unlock();
            const bool still = wanted();
            guard.lock();
            if (!still) {
                m_waiters.erase(&me);
                --m_waiting;
                if (!me.isGranted) {
                    m_queue.remove(owner, &me);
                } else {
                    Waiter *next = nullptr;
                    if (m_queue.handOver(m_holder, &next, &m_holder, 0, 1))
                        grant(next);
                }
                return false;
            }
        }
        m_waiters.erase(&me);
        --m_waiting;
        m_heldSince = Clock::now();
        m_generation = nextGeneration() | 1;
        return true;
    }
    // Every waiter asks its `wanted` now (the service stops).
    void wake()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Waiter *waiter : m_waiters) {
            waiter->woken = true;
            waiter->granted.notify_one();
        }
    }
    // The service's own work (start-up, tests): an owner of its own.
    void lock() { lock("#service"); }
    void unlock()
    {
        // Before the next owner may write: the write just ended committed.
        m_generation = nextGeneration();
        std::lock_guard<std::mutex> guard(m_mutex);
        // Charged the microseconds it held the lock.
        const long long held
            = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_heldSince).count();
        Waiter *next = nullptr;
        if (m_queue.handOver(m_holder, &next, &m_holder, 0, held))
            grant(next);
    }
    // Writes waiting for the lock now (tests wait for a write to reach it).
    int waiting() const { return m_waiting; }
    // Odd while the lock is held; a new even value once it is given back
    // (after its write committed). No two locks of the process ever show the
    // same value, so a value names one state of one database: a reader that
    // sees the same even value before its snapshot is fixed and after has a
    // snapshot of exactly that state (bundlekinds.h).
    quint64 generation() const { return m_generation; }

    // Held for one scope by one owner.
    class Hold
    {
    public:
        Hold(WriteLock &lock, const std::string &owner)
            : m_lock(lock)
        {
            m_lock.lock(owner);
        }
        // Held only while `wanted` says yes until the owner's turn (held()).
        Hold(WriteLock &lock, const std::string &owner, const std::function<bool()> &wanted)
            : m_lock(lock)
            , m_held(m_lock.lock(owner, wanted))
        {
        }
        ~Hold()
        {
            if (m_held)
                m_lock.unlock();
        }
        bool held() const { return m_held; }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        WriteLock &m_lock;
        bool m_held = true;
    };

private:
    using Clock = std::chrono::steady_clock;

    struct Waiter
    {
        std::condition_variable granted; // one per waiter: a release wakes only the next
        bool isGranted = false;
        bool woken = false; // by wake()
    };
    // How often a waiter asks whether it is still wanted.
    static constexpr int kLookMs = 10;

    // Under m_mutex.
    void grantNext()
    {
        Waiter *next = nullptr;
        if (m_queue.take(&next, &m_holder))
            grant(next);
    }
    static void grant(Waiter *waiter)
    {
        waiter->isGranted = true;
        waiter->granted.notify_one();
    }

    std::mutex m_mutex;
    FairQueue<Waiter *> m_queue { 1, 0 };
    FairQueue<Waiter *>::Turn m_holder;
    Clock::time_point m_heldSince; // under m_mutex
    std::atomic<int> m_waiting { 0 };
    std::unordered_set<Waiter *> m_waiters; // under m_mutex
    static quint64 nextGeneration();
    std::atomic<quint64> m_generation { nextGeneration() };
};

} // namespace standin
