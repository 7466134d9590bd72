// Batch registration: the bundles of one order for choosing, and one batch
// of piece-work registrations stored whole or not at all. Who entered the
// batch comes from the session; every worker must be of the caller's
// factory, every bundle of the order named, every process one of the order's
// piece-rate processes, and the order must take registrations. Price and
// pieces follow the order: a price its process pays, and no more pieces than
// the process's limit leaves on the bundle, counting what is registered.

#include "clock.h"
#include "cuttingstore.h"
#include "input.h"
#include "lockrefusal.h"
#include "modules.h"
#include "money.h"
#include "orderstore.h"
#include "piecelimits.h"
#include "registrationstore.h"
#include "rights.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <limits>

namespace standin {

namespace {

// Far above a real batch (every process of an order on every bundle of a
// big cutting), well below what the request size allows.
constexpr int kMaxRecords = 20000;
constexpr int kNumberText = 20;
const QString kPieceRate = QStringLiteral("计件方式");

QJsonObject bundlesForBatch(Call &call)
{
    const QString mainid = boundedId(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单信息，请关闭窗口后重新打开"));
    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));
    // Every bundle of a large order: read and sent in pieces.
    call.nextItems = bundlePieces(call.session.belongId, mainid, order.value(QStringLiteral("style")).toString(),
        order.value(QStringLiteral("id")).toString());
    return ok(QJsonArray());
}

bool mayRegisterForOthers(Db &db, const QString &userId)
{
    return rightsOf(db, userId).manager;
}

struct ProcessFacts
{
    QString category;
    QJsonObject process; // as the order stores it
};

struct BundleFacts
{
    QString batch;
    QString size;
    qint64 number = 0;
    qint64 num = 0;
    qint64 loss = 0; // whole pieces
};

struct OrderFacts
{
    QString logo;
    // Piece-rate process name -> its category and stored record.
    QHash<QString, ProcessFacts> processes;
    QHash<QString, BundleFacts> bundles; // by _id
    // Live registrations by bundle and process, this batch's included; a
    // bundle's stored ones are read (summed per process) when a record first
    // needs them: a process without a bound never does (a bundle can hold
    // any number of its registrations).
    QHash<QString, QHash<QString, Tally>> registered;
    QSet<QString> storedRead; // bundles whose stored registrations are counted in
};

// The batch dialog pays the process's price; the price of the bundle's size
// group, and the second price to a worker set to prefer it, are the other
// prices the process allows.
bool priceAllowed(const QJsonObject &process, const QString &size, bool secondPrice, qint64 priceMicros)
{
    auto same = [priceMicros](const QJsonValue &v) { return parseMoney(v, money::kPrice) == priceMicros; };
    if (same(process.value(QStringLiteral("price"))))
        return true;
    if (secondPrice && same(process.value(QStringLiteral("secondprice"))))
        return true;
    for (const QJsonValue &g : process.value(QStringLiteral("multiprices")).toArray()) {
        const QJsonObject group = g.toObject();
        if (group.value(QStringLiteral("sizes")).toArray().contains(size) && same(group.value(QStringLiteral("price"))))
            return true;
    }
    return false;
}

// The order of the factory with its piece-rate processes and live bundles;
// refuses an order that is gone, locked or paused for registration.
// The order's facts with those of the bundles the batch names (only those:
// an order may have tens of thousands).
OrderFacts orderFacts(Db &db, const QString &belongId, const QString &mainid, const QSet<QString> &bundleIds)
{
    const QVariantMap order = findOrder(db, belongId, mainid);
    if (order.isEmpty())
        throw Refusal(QStringLiteral("订单不存在或已被删除"));
    refuseIfLocked(order, { OrderLock::Order, OrderLock::Registration, OrderLock::Paused }, LockedAction::Register,
        order.value(QStringLiteral("id")).toString());
    OrderFacts facts;
    facts.logo = order.value(QStringLiteral("logo")).toString();
    const std::pair<const char *, const char *> lists[]
        = { { "bcpgy", "半成品工艺" }, { "cpgf", "车缝工坊" }, { "cpgy", "成品工艺" } };
    for (const auto &list : lists) {
        const QJsonArray processes
            = QJsonDocument::fromJson(order.value(QLatin1String(list.first)).toString().toUtf8()).array();
        for (const QJsonValue &v : processes) {
            const QJsonObject p = v.toObject();
            const QString measure = p.value(QStringLiteral("measure")).toString();
            const QString name = p.value(QStringLiteral("zgyname")).toString().trimmed();
            if ((measure.isEmpty() || measure == kPieceRate) && !name.isEmpty() && !facts.processes.contains(name))
                facts.processes.insert(name, { QString::fromUtf8(list.second), p });
        }
    }
    QJsonArray named;
    for (const QString &id : bundleIds)
        named.append(id);
    const QList<QVariantMap> bundles = db.query(QStringLiteral("SELECT _id, batch, size, bundleno, num, loss FROM bundles"
                                                               " WHERE _id IN (SELECT value FROM json_each(?))"
                                                               " AND mainid = ? AND belong_id = ? AND deleted = 0"),
        { QString::fromUtf8(QJsonDocument(named).toJson(QJsonDocument::Compact)), mainid, belongId });
    for (const QVariantMap &b : bundles)
        facts.bundles.insert(b.value(QStringLiteral("_id")).toString(),
            { b.value(QStringLiteral("batch")).toString(), b.value(QStringLiteral("size")).toString(),
                b.value(QStringLiteral("bundleno")).toLongLong(), b.value(QStringLiteral("num")).toLongLong(),
                bundlePieces(b).loss });
    return facts;
}

QJsonObject addBatch(Call &call)
{
    const QJsonValue value = call.body.value(QStringLiteral("records"));
    if (!value.isArray())
        return refuse(QStringLiteral("请求格式错误，请更新客户端后重试"));
    const QJsonArray records = value.toArray();
    checkListSize(records, kMaxRecords);
    if (records.isEmpty())
        return refuse(QStringLiteral("没有可提交的登记"));
    if (!mayRegisterForOthers(call.db, call.session.userId))
        return refuse(QStringLiteral("没有批量登记的权限，请联系管理员"));
    const QString pushName
        = call.db.scalar(QStringLiteral("SELECT name FROM users WHERE _id = ?"), { call.session.userId }).toString();

    QHash<QString, OrderFacts> orders;
    struct Worker
    {
        QString name;
        bool secondPrice = false; // paid the process's second price
    };
    QHash<QString, Worker> workers; // by _id, of this factory
    const qint64 now = standin::nowSecs();
    QJsonArray rows; // what each record stores, in the order of the batch
    QHash<QString, QSet<QString>> bundlesOfOrder; // the bundles each order's records name
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        bundlesOfOrder[boundedId(r, QStringLiteral("mainid")).trimmed()].insert(
            boundedId(r, QStringLiteral("maincutid")).trimmed());
    }
    for (const QJsonValue &v : records) {
        if (!v.isObject())
            return refuse(QStringLiteral("请求格式错误，请更新客户端后重试"));
        const QJsonObject r = v.toObject();
        const QString mainid = boundedId(r, QStringLiteral("mainid")).trimmed();
        if (!orders.contains(mainid))
            orders.insert(mainid, orderFacts(call.db, call.session.belongId, mainid, bundlesOfOrder.value(mainid)));
        OrderFacts &facts = orders[mainid];

        const QString workId = boundedId(r, QStringLiteral("workid")).trimmed();
        if (!workers.contains(workId)) {
            const QVariantMap worker = call.db.one(QStringLiteral("SELECT name, pricepriority FROM users"
                                                                  " WHERE _id = ? AND belong_id = ? AND deleted = 0"),
                { workId, call.session.belongId });
            if (worker.isEmpty())
                return refuse(
                    QStringLiteral("员工“%1”不是本工厂的员工，请重新选择").arg(boundedText(r, QStringLiteral("work"))));
            workers.insert(workId,
                { worker.value(QStringLiteral("name")).toString(),
                    worker.value(QStringLiteral("pricepriority")).toString() == QStringLiteral("第二单价") });
        }

        const QString bundleId = boundedId(r, QStringLiteral("maincutid")).trimmed();
        if (!facts.bundles.contains(bundleId))
            return refuse(QStringLiteral("第%1扎不属于该订单，请刷新后重试")
                              .arg(boundedText(r, QStringLiteral("bundle"), kNumberText)));

        const QString process = boundedText(r, QStringLiteral("zgyname")).trimmed();
        const auto p = facts.processes.constFind(process);
        if (p == facts.processes.cend())
            return refuse(QStringLiteral("工序“%1”不是该订单的计件工序").arg(process));

        const BundleFacts &bundle = facts.bundles[bundleId];
        boundedText(r, QStringLiteral("price"), kNumberText); // measured before it is read
        const QString price = moneyText(r.value(QStringLiteral("price"))).trimmed();
        const qint64 priceMicros = parseMoney(price, money::kPrice);
        if (priceMicros < 0)
            return refuse(QStringLiteral("工序“%1”没有有效的单价，请先设置工价").arg(process));
        if (!priceAllowed(p->process, bundle.size, workers.value(workId).secondPrice, priceMicros))
            return refuse(QStringLiteral("工序“%1”的单价%2与订单工价不符，请刷新后重试").arg(process, price));
        bool numOk = false;
        const qint64 num = boundedText(r, QStringLiteral("num"), kNumberText).trimmed().toLongLong(&numOk);
        if (!numOk || num < 1 || num > std::numeric_limits<int>::max())
            return refuse(QStringLiteral("第%1扎的数量不正确：%2（应为1件以上的整数）")
                              .arg(bundle.number)
                              .arg(boundedText(r, QStringLiteral("num"), kNumberText)));
        // Every registration's amount is capped as the cutting work's is.
        const qint64 cents = pieceCents(priceMicros, num);
        if (cents < 0 || cents > kMaxAmountCents)
            return refuse(QStringLiteral("第%1扎的登记金额超过上限%2元，请检查单价和数量")
                              .arg(bundle.number)
                              .arg(centsText(kMaxAmountCents)));
        const PieceLimit limit = pieceLimit(p->process);
        QHash<QString, Tally> &onBundle = facts.registered[bundleId];
        if ((limit.once || (limit.withinBundle && limit.runningTotal)) && !facts.storedRead.contains(bundleId)) {
            facts.storedRead.insert(bundleId);
            const QHash<QString, Tally> stored = storedTallies(call.db, call.session.belongId, mainid, bundleId);
            for (auto t = stored.cbegin(); t != stored.cend(); ++t) {
                onBundle[t.key()].pieces += t->pieces;
                onBundle[t.key()].count += t->count;
            }
        }
        Tally &tally = onBundle[process];
        checkBundlePieces(p->process, process, { bundle.number, bundle.num, bundle.loss }, tally, num, true);
        tally.pieces += num;
        ++tally.count;

        rows.append(QJsonArray { newId(), mainid, bundleId, process, workId, num, price,
            p->process.value(QStringLiteral("bundletype")).toString(), p->category,
            p->process.value(QStringLiteral("wage")).toString(), boundedText(r, QStringLiteral("desc")),
            workers.value(workId).name, bundle.batch, facts.logo, cents, bundle.number });
    }

    // The batch in one statement, every column at once, once every record
    // has passed: a statement of its own a record cost each record a walk of
    // all the batch had changed so far (SQLite's statement journal, kept in
    // memory, is cut back at the end of each statement from its start), so
    // a batch cost more the larger the order it landed on.
    call.db.exec(QString::fromLatin1(kInsertRegistrationRowsSql),
        { QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)), call.session.belongId, now,
            kPieceRate, pushName, call.session.userId });
    return ok(QJsonValue(), QJsonObject { { QStringLiteral("count"), records.size() } });
}

} // namespace

Module batchZgyModule()
{
    Module m;
    m.name = QStringLiteral("batchzgy");
    m.routes = [](Router &r) {
        r.postList(QStringLiteral("/admin/getcuttinglistforbatch"), bundlesForBatch);
        r.postArray(QStringLiteral("/admin/addzgy"), addBatch);
    };
    return m;
}

} // namespace standin
