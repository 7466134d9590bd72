#pragma once

// An order's live bundles by colour and size: how many, their pieces and the
// first of each. A page of bundle cards needs these of the whole order (the
// total, the count the filter keeps, the filter's choices), and counting
// them is a pass over every bundle of the order, which for a large order
// costs more than the rest of the page. So they are kept in memory per order
// for the write generation they were read at (WriteLock::generation): any
// committed write makes them unusable, and figures read on a snapshot that
// cannot be tied to one generation are neither kept nor used.

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <mutex>

namespace standin {

class Db;

struct BundleKind
{
    QString colour;
    QString size;
    qint64 first = 0; // the lowest bundle number
    qint64 seq = 0; // the rowid of the first bundle stored
    qint64 pieces = 0;
    qint64 bundles = 0;
};
// In the order their first bundles come: by number, then as stored.
using BundleKinds = QVector<BundleKind>;

// Figures by key and generation, thread-safe, bounded in orders and in the
// kinds they hold together (the least recently used go first; an order with
// more kinds than the whole bound is not kept).
class KindMemo
{
public:
    KindMemo(int orders, int kinds);

    // The figures kept under this key for exactly this generation.
    bool find(const QString &key, quint64 generation, BundleKinds *kinds);
    // Keeps them, unless the generation is not a settled one (0 or odd).
    void store(const QString &key, quint64 generation, const BundleKinds &kinds);
    int orders() const;
    int kinds() const;

private:
    struct Entry
    {
        quint64 generation = 0;
        quint64 used = 0;
        BundleKinds kinds;
    };
    void evictOne();

    const int m_maxOrders;
    const int m_maxKinds;
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    int m_kinds = 0;
    quint64 m_clock = 0;
};

// Runs `firstRead`, which must fix the snapshot of the connection's read
// transaction (its first read), and returns the write generation that
// snapshot shows, or 0 when that is not known: a write held the lock
// meanwhile, the snapshot was fixed before, or the connection is no pool's.
quint64 snapshotGeneration(Db &db, const std::function<void()> &firstRead);

// The order's kinds on the connection's snapshot, from memory when they are
// kept for `generation` (snapshotGeneration), else read and kept for it.
BundleKinds orderKinds(Db &db, const QString &belongId, const QString &mainid, quint64 generation);

} // namespace standin
