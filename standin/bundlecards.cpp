// The bundle cards of an order. Of all the order's bundles a page needs
// only their figures by colour and size (the total, the count the filter
// keeps, the filter's choices in the order the bundles first show them):
// those come from bundlekinds.h, kept in memory between writes. Each card
// by bundle is then one ordered pass: a piece of the kept bundles along
// their numbers, merged in the same statement with the registrations of the
// card's process summed by bundle over that piece's numbers, read along
// `registrations_order_bundles` in the bundles' own order (no look-up per
// bundle, no sort of the order). A process registered for the whole order
// is one sum; "cuttingList" carries the kept bundles' count alone, as that
// many 0s.

#include "bundlecards.h"

#include "bundlekinds.h"
#include "input.h"
#include "recordtext.h"
#include "router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <limits>
#include <memory>

namespace standin {

namespace {

const char *const kProcessLists[] = { "bcpgy", "cpgf", "cpgy" };
const QString kWholeOrder = QStringLiteral("整单登记");
// Processes of one page, and the values one filter may hold.
constexpr qint64 kMaxProcessPage = 50;
constexpr int kMaxFilterValues = 200;
// States of one card a piece at a time; zeros of "cuttingList" so too.
constexpr qint64 kStatesPiece = 1000;
constexpr qint64 kZerosPiece = 16384;

QString jsonText(const QStringList &values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// 0 nothing registered, 1 complete, 2 short, 3 over, 4 registered on a
// bundle whose cut quantity is 0.
int bundleState(qint64 done, qint64 cut)
{
    if (done == 0)
        return 0;
    if (cut <= 0)
        return 4;
    return done == cut ? 1 : done < cut ? 2 : 3;
}

// One piece of a card's states: the kept bundles after (?6, ?7) in number
// order, at most ?8, each with what the process ?1 registered on it. The
// registrations are walked over the piece's numbers alone and summed by
// bundle in that order; only the piece's own bundles are kept from them (a
// deleted bundle may share a number), so the statement holds a piece, never
// the order. A filter keeping a few bundles finds them through
// `bundles_order_kinds` by its values and sorts them (at most a piece);
// otherwise the walk goes along `bundles_order_number`, which holds each
// bundle's colour and size, and no piece sorts.
QString piecesStatement(bool few, bool byColour, bool bySize)
{
    return QStringLiteral("WITH piece AS MATERIALIZED (SELECT b._id AS id, b.bundleno AS bundleno, b.rowid AS row,"
                          " b.num AS num FROM bundles b INDEXED BY ")
        + (few ? QStringLiteral("bundles_order_kinds") : QStringLiteral("bundles_order_number"))
        + QStringLiteral(" WHERE b.mainid = ?2 AND b.belong_id = ?3 AND b.deleted = 0")
        + (byColour ? QStringLiteral(" AND b.colour IN (SELECT value FROM json_each(?4))") : QString())
        + (bySize ? QStringLiteral(" AND b.size IN (SELECT value FROM json_each(?5))") : QString())
        + QStringLiteral(
            " AND (b.bundleno, b.rowid) > (?6, ?7) ORDER BY b.bundleno, b.rowid LIMIT ?8),"
            " done AS MATERIALIZED (SELECT r.bundle_id AS id, SUM(r.num) AS done"
            " FROM registrations r INDEXED BY registrations_order_bundles"
            " WHERE r.mainid = ?2 AND r.belong_id = ?3 AND r.deleted = 0 AND r.zgyname = ?1"
            " AND r.bundleno BETWEEN (SELECT MIN(bundleno) FROM piece) AND (SELECT MAX(bundleno) FROM piece)"
            " AND r.bundle_id IN (SELECT id FROM piece) GROUP BY r.bundleno, r.bundle_id)"
            " SELECT p.bundleno, p.row, p.num, COALESCE((SELECT d.done FROM done d WHERE d.id = p.id), 0)"
            " FROM piece p ORDER BY p.bundleno, p.row");
}

// Where the reply's text stands between pieces.
struct Place
{
    int card = 0;
    bool headWritten = false;
    bool inCard = false; // its states begun
    qint64 states = 0; // written of the card
    qint64 bundle = 0;
    qint64 row = 0;
    qint64 done = 0;
    qint64 cut = 0;
    bool cardsDone = false;
    qint64 zerosLeft = 0;
    bool finished = false;
};

} // namespace

QVector<OrderProcess> orderProcesses(const QVariantMap &order)
{
    QVector<OrderProcess> list;
    QSet<QString> known;
    for (const char *key : kProcessLists) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(key)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QJsonObject p = v.toObject();
            const QString name = p.value(QStringLiteral("zgyname")).toString().trimmed();
            if (name.isEmpty() || known.contains(name))
                continue;
            known.insert(name);
            const QString type = p.value(QStringLiteral("bundletype")).toString();
            list.append({ name, type == kWholeOrder, type });
        }
    }
    return list;
}

QJsonObject bundleCards(Call &call, const QString &mainid, const std::function<QVariantMap()> &readOrder)
{
    QVariantMap order;
    const quint64 generation = snapshotGeneration(call.db, [&] { order = readOrder(); });
    const qint64 pageSize = qBound<qint64>(1, intArg(call.body, QStringLiteral("pageSize"), 10), kMaxProcessPage);
    const qint64 page = qBound<qint64>(0, intArg(call.body, QStringLiteral("page"), 0), 100000);
    QStringList colours, sizes;
    if (call.body.contains(QStringLiteral("filterColours")))
        colours = boundedTextList(call.body, QStringLiteral("filterColours"), kMaxFilterValues, bounds::kBundleText);
    if (call.body.contains(QStringLiteral("filterSizes")))
        sizes = boundedTextList(call.body, QStringLiteral("filterSizes"), kMaxFilterValues, bounds::kBundleText);

    const QVector<OrderProcess> all = orderProcesses(order);
    const QVector<OrderProcess> processes = page * pageSize < all.size()
        ? all.mid(static_cast<int>(page * pageSize), static_cast<int>(pageSize))
        : QVector<OrderProcess>();
    const bool more = (page + 1) * pageSize < all.size();
    const BundleKinds kinds = orderKinds(call.db, call.session.belongId, mainid, generation);

    // The filter's values as SQLite compares them with a bundle's (so the
    // count and the cards keep the same bundles).
    const QString colourJson = jsonText(colours);
    const QString sizeJson = jsonText(sizes);
    auto valuesOf = [&](const QString &json) {
        QSet<QString> values;
        call.db.forEachRow(QStringLiteral("SELECT value FROM json_each(?)"), { json },
            [&](const Db::RowView &row) { values.insert(row.value(0).toString()); });
        return values;
    };
    const QSet<QString> keptColours = valuesOf(colourJson);
    const QSet<QString> keptSizes = valuesOf(sizeJson);

    // A colour or size comes where its first bundle does; the filter keeps
    // what the statement keeps.
    QStringList allColours, allSizes;
    QSet<QString> colourSeen, sizeSeen;
    qint64 totalBundles = 0;
    qint64 matched = 0;
    qint64 orderCut = 0;
    for (const BundleKind &k : kinds) {
        totalBundles += k.bundles;
        orderCut += k.pieces;
        if ((colours.isEmpty() || keptColours.contains(k.colour)) && (sizes.isEmpty() || keptSizes.contains(k.size)))
            matched += k.bundles;
        if (!colourSeen.contains(k.colour)) {
            colourSeen.insert(k.colour);
            allColours << k.colour;
        }
        if (!sizeSeen.contains(k.size)) {
            sizeSeen.insert(k.size);
            allSizes << k.size;
        }
    }

    const bool few = (!colours.isEmpty() || !sizes.isEmpty()) && matched <= kStatesPiece;
    const QString pieces = piecesStatement(few, !colours.isEmpty(), !sizes.isEmpty());
    static const QString wholeSum
        = QStringLiteral("SELECT COALESCE(SUM(r.num), 0) FROM registrations r WHERE r.mainid = ? AND r.belong_id = ?"
                         " AND r.deleted = 0 AND r.zgyname = ?");

    auto place = std::make_shared<Place>();
    place->zerosLeft = matched;
    std::string head;
    {
        TextOut reply { nullptr, &head, nullptr };
        const auto texts = [&head](const QStringList &values) {
            head.push_back('[');
            for (int i = 0; i < values.size(); ++i) {
                if (i > 0)
                    head.push_back(',');
                appendJsonString(&head, values.at(i));
            }
            head.push_back(']');
        };
        reply.key("allColours");
        texts(allColours);
        reply.key("allSizes");
        texts(allSizes);
        reply.key("bundleProgressList");
        head.push_back('[');
    }
    std::string tail = "]";
    {
        TextOut reply { nullptr, &tail, nullptr, false };
        reply.boolean("hasMore", more);
        reply.number("totalBundles", double(totalBundles));
        reply.end();
    }
    const QVariantList scope { mainid, call.session.belongId, colourJson, sizeJson };

    call.itemsAreData = true;
    call.nextItems = [=](Db &db, std::string *out) -> int {
        Place &at = *place;
        if (at.finished)
            return 0;
        if (!at.headWritten) {
            at.headWritten = true;
            out->append(head);
        }
        if (!at.cardsDone) {
            if (at.card >= processes.size()) {
                at.cardsDone = true;
                out->append("],\"cuttingList\":[");
                return 1;
            }
            const OrderProcess &p = processes.at(at.card);
            if (!at.inCard) {
                if (at.card > 0)
                    out->push_back(',');
                TextOut card { nullptr, out, nullptr };
                card.key("bundleStates");
                out->push_back('[');
                at.inCard = true;
                at.bundle = std::numeric_limits<qint64>::min();
                at.row = std::numeric_limits<qint64>::min();
                at.states = 0;
                at.done = 0;
                at.cut = 0;
            }
            bool cardDone = true;
            if (p.wholeOrder) {
                at.done = db.scalar(wholeSum, { scope.at(0), scope.at(1), p.name }).toLongLong();
                at.cut = orderCut;
            } else {
                qint64 read = 0;
                db.forEachRow(pieces,
                    { p.name, scope.at(0), scope.at(1), scope.at(2), scope.at(3), at.bundle, at.row, kStatesPiece },
                    [&](const Db::RowView &view) {
                        const StoredRow row { view };
                        const qint64 number = row.integer(0);
                        const qint64 num = row.integer(2);
                        const qint64 done = row.integer(3);
                        if (at.states++ > 0)
                            out->push_back(',');
                        TextOut state { &row, out, nullptr };
                        state.decimal("bundle", number);
                        state.number("color", bundleState(done, num));
                        state.number("finishedNum", double(done));
                        state.number("targetNum", double(num));
                        state.end();
                        at.done += done;
                        at.cut += num;
                        at.bundle = number;
                        at.row = row.integer(1);
                        ++read;
                    });
                cardDone = read < kStatesPiece;
            }
            if (cardDone) {
                out->push_back(']');
                TextOut card { nullptr, out, nullptr, false };
                card.text("bundletype", p.bundletype);
                card.number("totalFinished", double(at.done));
                card.number("totalTarget", double(at.cut));
                card.text("zgyname", p.name);
                card.end();
                at.inCard = false;
                ++at.card;
            }
            return 1;
        }
        const qint64 zeros = qMin(at.zerosLeft, kZerosPiece);
        for (qint64 i = 0; i < zeros; ++i) {
            if (i > 0 || at.zerosLeft < matched)
                out->push_back(',');
            out->push_back('0');
        }
        at.zerosLeft -= zeros;
        if (at.zerosLeft == 0) {
            out->append(tail);
            at.finished = true;
        }
        return 1;
    };
    return ok(QJsonArray());
}

} // namespace standin
