#pragma once

// What tests may read of the stand-in's router beyond its public face: the
// longest text one reply, or one piece of a list, was built into, counted
// only while a test has switched the count on.

#include "standin/router.h"

#include <cstddef>

class StandinRouterTestAccess
{
public:
    // Starts (or stops) keeping the longest text of `router`'s replies.
    static void countTexts(standin::Router &router, bool on)
    {
        router.m_longestText.store(0);
        router.m_countingTexts.store(on);
    }
    // The longest text since the count was switched on or last taken.
    static size_t takeLongestText(standin::Router &router) { return router.m_longestText.exchange(0); }
};
