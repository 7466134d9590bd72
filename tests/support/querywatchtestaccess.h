#pragma once

// What tests may do to the watch that bounds a request's statements
// (standin::Db::Watch) beyond its public face, and a clock to hand it.

#include "standin/db.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class QueryWatchTestAccess
{
public:
    using Clock = std::chrono::steady_clock::time_point (*)();
    // The clock every watch reads, asked when a watch starts, before each
    // statement it watches and every few thousand steps of one; nullptr:
    // the steady clock again. Set while no request runs.
    static void setClock(Clock clock) { standin::Db::s_watchClock = clock; }
    // Watched requests ended for this reason since the program started.
    static int stops(standin::Db::Stop why) { return standin::Db::s_stops[int(why)]; }
};

// A clock for the watches that moves only when asked: `stepMs` further at
// every look, an hour further from look `jumpAt` on; held (the look waits)
// from hold() until release(), so that a test acts while a request is in
// the middle of its work.
struct TestWatchClock
{
    static inline std::atomic<long long> looks { 0 };
    static inline std::atomic<long long> stepMs { 0 };
    static inline std::atomic<long long> jumpAt { -1 };

    static void reset(long long step = 0)
    {
        looks = 0;
        stepMs = step;
        jumpAt = -1;
        std::lock_guard<std::mutex> lock(mutex());
        state() = State::Free;
    }
    static std::chrono::steady_clock::time_point now()
    {
        {
            std::unique_lock<std::mutex> lock(mutex());
            if (state() == State::Holding) {
                state() = State::Held;
                changed().notify_all();
                changed().wait(lock, [] { return state() == State::Free; });
            }
        }
        const long long look = looks++;
        const long long ms = look * stepMs + (jumpAt >= 0 && look >= jumpAt ? 3600000 : 0);
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
    }

    // The next look waits until release().
    static void hold()
    {
        std::lock_guard<std::mutex> lock(mutex());
        state() = State::Holding;
    }
    // Waits (at most `ms`, to catch a hang) until a look is held.
    static bool waitHeld(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex());
        return changed().wait_for(lock, std::chrono::milliseconds(ms), [] { return state() == State::Held; });
    }
    static void release()
    {
        std::lock_guard<std::mutex> lock(mutex());
        state() = State::Free;
        changed().notify_all();
    }

private:
    enum class State { Free, Holding, Held };
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable &changed()
    {
        static std::condition_variable c;
        return c;
    }
    static State &state()
    {
        static State s = State::Free;
        return s;
    }
};
