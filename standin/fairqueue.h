#pragma once

// Work shared out by owner: the one turn rule of the stand-in's workers, its
// reply builders and its write lock.
//
// Work waits in its owner's queue (one queue per lane; lane 0 first). A
// free slot goes first to an owner with nothing running, in turn order;
// then, only while more than `reserve` slots are free, to the owners in
// turn. So one owner alone uses every slot but the reserve, and an owner
// with nothing running is served next whatever the others have queued. The
// reserve is kept for verified owners (members whose session was checked):
// work nobody verified is served in its turn beside theirs, never in the
// slots kept for them. An owner that is taken from goes to the end of the
// turns.
//
// Not thread-safe: the caller holds its own mutex around every call.

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace standin {

template <typename T> class FairQueue
{
public:
    // Who runs a taken piece of work, handed back to done().
    struct Turn
    {
        std::string owner;
        int lane = 0;
    };

    FairQueue(int slotCount, int reserve, int lanes = 1)
        : m_slots(std::max(1, slotCount))
        , m_reserve(std::max(0, reserve))
        , m_laneLimits(size_t(std::max(1, lanes)), m_slots)
        , m_laneRunning(size_t(std::max(1, lanes)), 0)
    {
    }

    // At most this many of the lane's work run at once.
    void setLaneLimit(int lane, int limit) { m_laneLimits[size_t(lane)] = std::max(0, limit); }

    void push(const std::string &owner, bool verified, T item, int lane = 0)
    {
        Owner &o = m_owners[owner];
        if (o.lanes.empty())
            o.lanes.resize(m_laneLimits.size());
        if (o.idle())
            m_turns.push_back(owner);
        o.verified = verified;
        o.lanes[size_t(lane)].push_back(std::move(item));
        ++m_waiting;
    }

    // The next work that may run now, counted as running; false when none
    // may. `busy`: slots taken by work outside the queue.
    bool take(T *item, Turn *turn, int busy = 0)
    {
        const int free = m_slots - m_running - busy;
        if (free <= 0)
            return false;
        for (const bool idleOnly : { true, false }) {
            if (!idleOnly && free <= m_reserve)
                return false;
            for (size_t lane = 0; lane < m_laneLimits.size(); ++lane) {
                if (m_laneRunning[lane] >= m_laneLimits[lane])
                    continue;
                for (size_t i = 0; i < m_turns.size(); ++i) {
                    Owner &o = m_owners[m_turns[i]];
                    if (o.lanes[lane].empty() || (idleOnly && o.running > 0))
                        continue;
                    // The reserve is for verified owners only.
                    if (!o.verified && free <= m_reserve)
                        continue;
                    takeFrom(i, lane, item, turn);
                    return true;
                }
            }
        }
        return false;
    }

    // The work of a Turn has ended.
    void done(const Turn &turn)
    {
        --m_running;
        --m_laneRunning[size_t(turn.lane)];
        ownerDone(turn.owner);
    }

    // Ends `ended` and takes the work that runs in its place, choosing as if
    // the ended owner were still running: an owner that has just had its
    // turn goes after every owner with nothing running. With one slot (the
    // write lock) a member's next write so never comes before another
    // member's that waits.
    bool handOver(Turn ended, T *item, Turn *next, int busy = 0)
    {
        --m_running;
        --m_laneRunning[size_t(ended.lane)];
        const bool taken = take(item, next, busy);
        ownerDone(ended.owner);
        return taken;
    }

    int waiting() const { return m_waiting; }
    int running() const { return m_running; }

    // Every waiting item, to be dropped with the queue's owners (at stop).
    void clear()
    {
        m_owners.clear();
        m_turns.clear();
        m_waiting = 0;
    }

private:
    struct Owner
    {
        std::vector<std::deque<T>> lanes;
        int running = 0;
        bool verified = false;
        bool idle() const
        {
            return std::all_of(lanes.begin(), lanes.end(), [](const std::deque<T> &q) { return q.empty(); });
        }
    };

    void ownerDone(const std::string &owner)
    {
        auto it = m_owners.find(owner);
        if (it != m_owners.end() && --it->second.running == 0 && it->second.idle())
            m_owners.erase(it);
    }

    void takeFrom(size_t turnAt, size_t lane, T *item, Turn *turn)
    {
        const std::string key = m_turns[turnAt];
        Owner &o = m_owners[key];
        *item = std::move(o.lanes[lane].front());
        o.lanes[lane].pop_front();
        ++o.running;
        ++m_running;
        ++m_laneRunning[lane];
        --m_waiting;
        m_turns.erase(m_turns.begin() + long(turnAt));
        if (!o.idle())
            m_turns.push_back(key);
        turn->owner = key;
        turn->lane = int(lane);
    }

    const int m_slots;
    const int m_reserve;
    std::vector<int> m_laneLimits;
    std::vector<int> m_laneRunning;
    std::unordered_map<std::string, Owner> m_owners;
    std::deque<std::string> m_turns; // owners with waiting work, in turn
    int m_running = 0;
    int m_waiting = 0;
};

} // namespace standin
