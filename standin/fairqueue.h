#pragma once

// Work shared out by owner: the one turn rule of the stand-in's workers, its
// reply builders and its write lock.
//
// Work waits in its owner's queue (one queue per lane; within an owner the
// work queued first goes first, lane limits allowing). Each owner has an
// account of what it has been served: its work is charged what it cost (the
// caller's measure, such as the time it held the slot; 1 when it gives
// none), in advance by what
// its last work cost and put right when the work ends. An owner that starts
// to wait begins no lower than the account of the last work taken, so
// waiting banks nothing, and an owner whose work cost more than the others'
// keeps that debt while it rests. The next work is the owner's whose account
// is lowest (it already holds the owner's last work, so it is where its next
// starts), then whose last work cost least, replies before list pieces and
// turn order among equals: an owner that starts to wait is served before
// every owner that was waiting but those with an account as low and smaller
// work, and nobody waits for more than the others' share of what its own
// work cost (the others catch up with it, one piece each past it at most).
//
// A free slot goes first to an owner with nothing running, by that order;
// then, only while more than `reserve` slots are free, to any owner by it.
// So one owner alone uses every slot but the reserve, and an owner with
// nothing running is served next whatever the others have queued: a member,
// or a caller nobody verified (every such caller of a kind waits as one
// owner, so together they hold at most one slot of the reserve).
//
// Live, the slots are not the whole bound. Beside 100 members each keeping
// one request busy (more owners with nothing running than workers), the
// server adds workers rather than let such an owner wait for one; a login
// and another member's small save then wait at the write lock, less than
// one write of a busy member in all (p50 0.4-1.6 s beside their 2.2-6.6 s,
// on a shared machine). In the members' first round they wait that round
// (28-30 s at load 40): members new to the lock stand at its clock with no
// cost known and go first at the tie (bench/NOTES.md, saturation).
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
        long long charged = 0; // charged in advance when it was taken
    };

    FairQueue(int slotCount, int reserve, int lanes = 1)
        : m_slots(std::max(1, slotCount))
        , m_reserve(std::max(0, reserve))
        , m_laneLimits(size_t(std::max(1, lanes)), m_slots)
        , m_laneRunning(size_t(std::max(1, lanes)), 0)
    {
    }

    // One slot more from now on (a pool that grows); a lane that had every
    // slot has this one too.
    void addSlot()
    {
        for (int &limit : m_laneLimits)
            limit += limit >= m_slots;
        ++m_slots;
    }
    // One slot fewer (a worker of a grown pool has ended): a lane that had
    // every slot loses it too. Never below one.
    void removeSlot()
    {
        if (m_slots <= 1)
            return;
        for (int &limit : m_laneLimits)
            limit -= limit >= m_slots;
        --m_slots;
    }
    // Owners with work waiting and nothing running.
    int idleWaiting() const
    {
        int n = 0;
        for (const std::string &key : m_turns)
            n += m_owners.at(key).running == 0;
        return n;
    }

    // At most this many of the lane's work run at once.
    void setLaneLimit(int lane, int limit) { m_laneLimits[size_t(lane)] = std::max(0, limit); }

    void push(const std::string &owner, T item, int lane = 0)
    {
        Owner &o = m_owners[owner];
        if (o.lanes.empty())
            o.lanes.resize(m_laneLimits.size());
        if (o.idle()) {
            m_turns.push_back(owner);
            o.account = std::max(o.account, m_clock);
        }
        o.lanes[size_t(lane)].push_back(Queued { m_sequence++, std::move(item) });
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
            size_t best = m_turns.size();
            int bestLane = -1;
            const Owner *bestOwner = nullptr;
            for (size_t i = 0; i < m_turns.size(); ++i) {
                const Owner &o = m_owners[m_turns[i]];
                if (idleOnly && o.running > 0)
                    continue;
                const int lane = nextLane(o);
                if (lane < 0)
                    continue;
                // The account already holds the owner's last work (charged in
                // advance): it is where its next work starts.
                if (!bestOwner || o.account < bestOwner->account
                    || (o.account == bestOwner->account
                        && (o.cost < bestOwner->cost || (o.cost == bestOwner->cost && lane < bestLane)))) {
                    best = i;
                    bestLane = lane;
                    bestOwner = &o;
                }
            }
            if (best < m_turns.size()) {
                takeFrom(best, size_t(bestLane), item, turn);
                return true;
            }
        }
        return false;
    }

    // The work of a Turn has ended; `cost` is what it cost (at least 1).
    void done(const Turn &turn, long long cost = 1)
    {
        --m_running;
        --m_laneRunning[size_t(turn.lane)];
        charge(turn, cost);
        ownerDone(turn.owner);
    }

    // Ends `ended` and takes the work that runs in its place, choosing as if
    // the ended owner were still running: an owner that has just had its
    // turn goes after every owner with nothing running. With one slot (the
    // write lock) a member's next write so never comes before another
    // member's that waits.
    bool handOver(Turn ended, T *item, Turn *next, int busy = 0, long long cost = 1)
    {
        --m_running;
        --m_laneRunning[size_t(ended.lane)];
        charge(ended, cost);
        const bool taken = take(item, next, busy);
        ownerDone(ended.owner);
        return taken;
    }

    // Takes back work that waits (its owner no longer wants it run); false
    // when it is not waiting (taken already).
    bool remove(const std::string &owner, const T &item)
    {
        const auto it = m_owners.find(owner);
        if (it == m_owners.end())
            return false;
        Owner &o = it->second;
        for (std::deque<Queued> &lane : o.lanes) {
            const auto at = std::find_if(lane.begin(), lane.end(), [&item](const Queued &q) { return q.item == item; });
            if (at == lane.end())
                continue;
            lane.erase(at);
            --m_waiting;
            if (o.idle()) {
                m_turns.erase(std::find(m_turns.begin(), m_turns.end(), owner));
                // As one whose work ended: kept only while it owes.
                if (o.running == 0 && o.account <= m_clock)
                    m_owners.erase(it);
            }
            return true;
        }
        return false;
    }

    int waiting() const { return m_waiting; }
    int running() const { return m_running; }
    // Owners the queue keeps: those with work waiting or running, and those
    // resting with a debt (their account ahead of the last work taken).
    size_t owners() const { return m_owners.size(); }

    // Every waiting item, to be dropped with the queue's owners (at stop).
    void clear()
    {
        m_owners.clear();
        m_turns.clear();
        m_waiting = 0;
    }

private:
    struct Queued
    {
        unsigned long long sequence;
        T item;
    };
    struct Owner
    {
        std::vector<std::deque<Queued>> lanes;
        int running = 0;
        long long account = 0; // what it has been served, charged in advance
        long long cost = 0; // what its last work cost; 0 for an owner new to the queue
        bool idle() const
        {
            return std::all_of(lanes.begin(), lanes.end(), [](const std::deque<Queued> &q) { return q.empty(); });
        }
    };

    // The lane of the owner's work queued first among those whose lane has
    // room, or -1.
    int nextLane(const Owner &o) const
    {
        int lane = -1;
        for (size_t l = 0; l < o.lanes.size(); ++l) {
            if (o.lanes[l].empty() || m_laneRunning[l] >= m_laneLimits[l])
                continue;
            if (lane < 0 || o.lanes[l].front().sequence < o.lanes[size_t(lane)].front().sequence)
                lane = int(l);
        }
        return lane;
    }

    void charge(const Turn &turn, long long cost)
    {
        auto it = m_owners.find(turn.owner);
        if (it == m_owners.end())
            return;
        cost = std::max(1LL, cost);
        it->second.account += cost - turn.charged;
        it->second.cost = cost;
    }

    void ownerDone(const std::string &owner)
    {
        auto it = m_owners.find(owner);
        if (it == m_owners.end() || --it->second.running > 0 || !it->second.idle())
            return;
        // Resting: kept only while it owes (its account is ahead).
        if (it->second.account <= m_clock) {
            m_owners.erase(it);
            return;
        }
        if (m_owners.size() < m_sweepAt)
            return;
        // Forgets the resting owners whose debt the others' work has paid
        // since; looked for again once the queue has kept as many more.
        for (auto o = m_owners.begin(); o != m_owners.end();) {
            if (o->second.running == 0 && o->second.idle() && o->second.account <= m_clock)
                o = m_owners.erase(o);
            else
                ++o;
        }
        m_sweepAt = std::max(kSweepAt, 2 * m_owners.size());
    }

    void takeFrom(size_t turnAt, size_t lane, T *item, Turn *turn)
    {
        const std::string key = m_turns[turnAt];
        Owner &o = m_owners[key];
        *item = std::move(o.lanes[lane].front().item);
        o.lanes[lane].pop_front();
        m_clock = std::max(m_clock, o.account);
        const long long advance = std::max(1LL, o.cost);
        o.account += advance;
        ++o.running;
        ++m_running;
        ++m_laneRunning[lane];
        --m_waiting;
        m_turns.erase(m_turns.begin() + long(turnAt));
        if (!o.idle())
            m_turns.push_back(key);
        turn->owner = key;
        turn->lane = int(lane);
        turn->charged = advance;
    }

    static constexpr size_t kSweepAt = 256;

    int m_slots;
    const int m_reserve;
    std::vector<int> m_laneLimits;
    std::vector<int> m_laneRunning;
    std::unordered_map<std::string, Owner> m_owners;
    std::deque<std::string> m_turns; // owners with waiting work, in turn
    int m_running = 0;
    int m_waiting = 0;
    size_t m_sweepAt = kSweepAt; // owners kept at which resting ones are looked for
    long long m_clock = 0; // the account of the last work taken
    unsigned long long m_sequence = 0;
};

} // namespace standin
