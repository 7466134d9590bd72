#pragma once

// What may be registered on a bundle and on a bed, one rule for every path
// that adds registered pieces or raises them: batch registration, a
// correction, a batch correction, a restore from the bin, the cutting work
// of a bed. A refusal throws Refusal with a message naming the bundle (or
// bed) and the process.

#include "db.h"
#include "input.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace standin {

// How a process bounds what is registered on one bundle (its "limit"). A
// process without a limit of its own has the editor's default, a running
// total within the bundle.
struct PieceLimit
{
    bool once = false; // one registration per bundle
    bool withinBundle = true; // at most the bundle's pieces
    bool runningTotal = true; // counted over all registrations of the bundle
};
PieceLimit pieceLimit(const QJsonObject &process);

// Pieces of one registration of a process without a quantity limit.
constexpr qint64 kMaxUnlimitedPieces = 99999;

// What is already registered of one process on one bundle.
struct Tally
{
    qint64 pieces = 0;
    qint64 count = 0;
};

// The live registrations of one process on one bundle of the order (names
// compared trimmed), leaving out the ids in `except`.
Tally storedTally(Db &db, const QString &belongId, const QString &mainid, const QString &bundleId,
    const QString &process, const QSet<QString> &except = {});

// What is registered on one bundle of the order, by process (names trimmed):
// summed by the statement per stored name, so a bundle's registrations cost
// a few rows, however many they are.
QHash<QString, Tally> storedTallies(Db &db, const QString &belongId, const QString &mainid, const QString &bundleId);

// The process of an order's three lists named `name` (trimmed), or an empty
// object when the order has none: a registration whose process is gone keeps
// the default limit.
QJsonObject orderProcess(const QVariantMap &order, const QString &name);

// The bundle a registration lands on.
struct BundlePieces
{
    qint64 number = 0; // its number, as the user knows it
    qint64 pieces = 0; // what was cut into it
    qint64 loss = 0; // pieces lost from it, a whole number (a part of one counts as none)

    // What each process may register on it: its pieces less its loss.
    qint64 room() const { return pieces - loss; }
};
// A bundle of the bundles table: its "bundleno", "num" and "loss" columns.
BundlePieces bundlePieces(const QVariantMap &row);

// Refuses `num` pieces of `process` on the bundle when `before` is what the
// bundle holds of it besides. `adding`: a registration joins the process on
// the bundle (batch registration, restore, a correction moving it to this
// process); otherwise an existing one is raised to `num`.
void checkBundlePieces(
    const QJsonObject &process, const QString &name, const BundlePieces &bundle, const Tally &before, qint64 num,
    bool adding);

// The cutting work of a bed: a whole-order registration of "裁床".
extern const QString kCutProcess;
// Pieces cut on the bed `batch` of an order (its live bundles; "0" is also
// the bed of bundles without a bed number, as the cutting form sends it).
qint64 bedCutPieces(Db &db, const QString &belongId, const QString &mainid, const QString &batch);
// Pieces registered as the cutting work of that bed, leaving out `exceptId`.
qint64 bedRegisteredPieces(
    Db &db, const QString &belongId, const QString &mainid, const QString &batch, const QString &exceptId = {});
// Refuses `num` more pieces of cutting work on the bed: the bed's cutting
// work at most what the bed holds now, the order's at most what it cut.
void checkBedPieces(Db &db, const QString &belongId, const QString &mainid, const QString &batch, qint64 num,
    const QString &exceptId = {});
// Refuses a bundle change that leaves the bed `batch` holding less than its
// cutting work (a bundle moved to another bed).
void checkBedKeepsItsWork(
    Db &db, const QString &belongId, const QString &mainid, const QString &batch, qint64 bundleNumber);

// Whether a stored registration row (bundle_id, zgyname) is the cutting work of a bed.
bool isCutWork(const QVariantMap &registration);
// Refuses a change of process that would make cutting work of a registration
// that is none, or the other way round: the bounds of the two differ.
void checkSameKind(const QVariantMap &registration, const QString &zgyname);

// Checks a registration row about to count again or to count more (restore,
// correction): on its bundle by its process's limit, on its bed and order when
// it is cutting work, and any other registration without a bundle at most at
// the order's cut. `row` holds the registration's columns (_id, mainid,
// bundle_id, zgyname, batch); `num` its pieces after the change; `adding` as
// for checkBundlePieces.
void checkRegistrationPieces(
    Db &db, const QString &belongId, const QVariantMap &row, const QString &zgyname, qint64 num, bool adding,
    const QSet<QString> &except = {});

// What a bundle change made with 同步 ("isSyncZgy") touches.
struct SyncScope
{
    QString mainid;
    QString bundleId; // a live bundle whose registrations follow it; empty for none (a removed one)
    QString bed; // the bundle's bed
};
// The refusal of a 同步 that would have to lower a settled registration (the
// settled ones alone are over): it would change a submitted registration, so
// a lock on submitted registrations refuses it first.
class SettledOver : public Refusal
{
public:
    using Refusal::Refusal;
};
// Lowers registrations until the bundle, the bed and the order hold by the
// rules above: on the bundle each process by its limit (its pieces less its
// loss; a process without a limit each registration at most the bundle's
// pieces, as the question promises), the cutting work of the bed at most
// what it holds, the order's at most its cut, any other whole-order
// registration at most the order's cut. Settled registrations keep theirs
// (SettledOver when they alone are over), then the earliest keep theirs first.
// `lower` stores one registration row's new pieces.
void syncRegistrations(Db &db, const QString &belongId, const SyncScope &scope,
    const std::function<void(const QVariantMap &row, qint64 num)> &lower);

} // namespace standin
