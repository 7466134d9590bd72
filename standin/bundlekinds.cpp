#include "bundlekinds.h"

#include "db.h"

namespace standin {

KindMemo::KindMemo(int orders, int kinds)
    : m_maxOrders(orders)
    , m_maxKinds(kinds)
{
}

bool KindMemo::find(const QString &key, quint64 generation, BundleKinds *kinds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->generation != generation)
        return false;
    it->used = ++m_clock;
    *kinds = it->kinds; // shared, not copied
    return true;
}

void KindMemo::store(const QString &key, quint64 generation, const BundleKinds &kinds)
{
    if (generation == 0 || (generation & 1) || kinds.size() > m_maxKinds)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto old = m_entries.find(key);
    if (old != m_entries.end()) {
        m_kinds -= old->kinds.size();
        m_entries.erase(old);
    }
    while (!m_entries.isEmpty() && (m_entries.size() >= m_maxOrders || m_kinds + kinds.size() > m_maxKinds))
        evictOne();
    m_entries.insert(key, Entry { generation, ++m_clock, kinds });
    m_kinds += kinds.size();
}

// Under m_mutex. A scan of at most a few hundred entries, only when figures
// were read anew.
void KindMemo::evictOne()
{
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->used < oldest->used)
            oldest = it;
    }
    m_kinds -= oldest->kinds.size();
    m_entries.erase(oldest);
}

int KindMemo::orders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

int KindMemo::kinds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kinds;
}

quint64 snapshotGeneration(Db &db, const std::function<void()> &firstRead)
{
    // The generation is read before the snapshot is fixed and again after:
    // the same even value both times means no write held the lock between,
    // so the snapshot holds every write up to that value and none after.
    const quint64 before = db.writeGeneration();
    const bool pending = db.snapshotPending();
    firstRead();
    const quint64 after = db.writeGeneration();
    if (!pending || before != after || (before & 1))
        return 0;
    return before;
}

BundleKinds orderKinds(Db &db, const QString &belongId, const QString &mainid, quint64 generation)
{
    // A few hundred orders; at most some 50,000 kinds in all (a few MB).
    // Never destroyed: a worker may still read it while the process ends.
    static KindMemo &memo = *new KindMemo(256, 50000);
    const QString key = belongId + QLatin1Char('\n') + mainid;
    BundleKinds kinds;
    if (generation != 0 && memo.find(key, generation, &kinds))
        return kinds;
    // One pass over an index (`bundles_order_kinds`).
    db.forEach(QStringLiteral("SELECT colour, size, MIN(bundleno) AS first, MIN(rowid) AS seq, SUM(num) AS pieces,"
                              " COUNT(*) AS n FROM bundles WHERE mainid = ? AND belong_id = ? AND deleted = 0"
                              " GROUP BY colour, size ORDER BY first, seq"),
        { mainid, belongId }, [&](const QVariantMap &row) {
            kinds.append(BundleKind { row.value(QStringLiteral("colour")).toString(),
                row.value(QStringLiteral("size")).toString(), row.value(QStringLiteral("first")).toLongLong(),
                row.value(QStringLiteral("seq")).toLongLong(), row.value(QStringLiteral("pieces")).toLongLong(),
                row.value(QStringLiteral("n")).toLongLong() });
        });
    memo.store(key, generation, kinds);
    return kinds;
}

} // namespace standin
