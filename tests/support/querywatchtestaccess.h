#pragma once

// What tests may do to the watch that bounds a request's statements
// (standin::Db::Watch) beyond its public face.

#include "standin/db.h"

#include <chrono>

class QueryWatchTestAccess
{
public:
    using Clock = std::chrono::steady_clock::time_point (*)();
    // The clock every watch reads, asked when a watch starts and at each of
    // its looks at a running statement (every few thousand steps of it);
    // nullptr: the steady clock again. Set while no request runs.
    static void setClock(Clock clock) { standin::Db::s_watchClock = clock; }
    // Watched requests ended for this reason since the program started.
    static int stops(standin::Db::Stop why) { return standin::Db::s_stops[int(why)]; }
};
