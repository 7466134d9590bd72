// Money on the stand-in, over real HTTP against the service itself: every
// path that makes or changes a registration's amount (batch registration, a
// single registration, the cutting work of a bed, a correction, a batch
// correction), for piece, hourly and per-bed work, with awkward figures and
// the largest each field takes. Each amount must be the integer-cents answer
// (half up, once) wherever it shows: the record, the order's list, every
// total it joins, and the settlement that pays it. An older database file's
// figures move over to whole cents when the service opens it.

#include "db.h"
#include "modules.h"
#include "money.h"
#include "moneyfigures.h"
#include "orderstore.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Rounding to the nearest whole takes back what the binary double loses: 1.15 * 100 may come out a
// hair beside 115 and still gives 115. A value that is missing or is not a number reads as 0, so a
// reply without the field compares as zero cents instead of stopping the test. Negative amounts
// keep their sign, as -2.68 gives -268.
qint64 cents(const QJsonValue &yuan)
{
    return qRound64(yuan.toDouble() * 100);
}

// What an amount shows in: the order's registration list total, the
// worker's month total, the wage list, the process statistics and the
// order's per-worker wages (all workers together).
struct Totals
{
    // A total whose entry is absent from the reply stays 0. The tests therefore compare two
    // snapshots and look at the difference, which also leaves out whatever the order and the
    // worker already had.
    qint64 order = 0, month = 0, wageList = 0, processStats = 0, orderWorkers = 0;
};

// What one factory may have on its books: fifteen digits of cents, the most a
// reply's number carries exactly.
constexpr qint64 kFactoryBound = 999999999999999;
// The largest amount of one registration the test makes: 9999999.999999 x
// 99999.
constexpr qint64 kLargest = 99998999999990;

} // namespace

// The slots run in the order they are declared, against one service and one database, so what a
// slot writes is still there for the ones after it. For that reason they compare totals before and
// after instead of absolute sums, and the slot that fills the factory has to stay last. A new slot
// that books large amounts uses up room which that last one needs.
class TstStandinMoney : public QObject
{
    Q_OBJECT

private:
    // Owned for the whole run; initTestCase creates it and olderFileMovesOver restarts it on the
    // same database. After a restart admin must be assigned from a new login, since the request
    // helpers take their id and token from it.
    std::unique_ptr<StandinProcess> standin;
    StandinProcess::Login admin;
    // Filled once by initTestCase from the rows the service starts with. worker is deliberately
    // another user than admin: cutting work is booked on admin, so it must leave worker's own
    // totals unchanged.
    QString mainid, orderNo, style, worker, workerName, batch;
    QStringList bundles; // ids of the order's live bundles

    // Sends the credentials held in admin at the moment of the call, so it works only after a
    // login has been stored there.
    QJsonObject post(const QString &path, const QJsonObject &body) const
    {
        return standin->post(path, body, admin.userId, admin.token);
    }
    // The batch route takes a bare array as its body, so this goes through the raw sender and has
    // to supply the login headers and the content type itself. The password header carries the
    // session token, not a password.
    QJsonObject postArray(const QString &path, const QJsonArray &body) const
    {
        return standinPostRaw(standin->port(), path, QJsonDocument(body).toJson(QJsonDocument::Compact),
            { { QStringLiteral("username"), admin.userId }, { QStringLiteral("password"), admin.token },
                { QStringLiteral("Content-Type"), QStringLiteral("application/json") } });
    }
    // Opens a second connection to the file of the running service and closes it when f returns,
    // so f must hand back plain values and nothing that still refers to db. What f throws passes
    // through to the caller; amountTable relies on this to see a refused write.
    template <typename F> auto withDb(F &&f)
    {
        standin::Db db;
        db.open(standin->databasePath());
        // Its triggers keep the registrations' text index.
        standin::trustOwnSchema(db, standin::allModules());
        return f(db);
    }

    // A correction of registration `id`: the given figures, the stored ones
    // for the rest.
    QJsonObject correction(const QString &id, const QJsonObject &figures) const
    {
        // Reads the record afresh, so the body holds what is stored now. Sending the stored
        // figures along lets a test change one of them, as with a wage of 1.15 and a duration of
        // 0.5 on an hourly registration, while num, price and sumup go back as they were.
        const QJsonObject r = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
        QJsonObject body { { "_id", id }, { "updatereason", "改正" } };
        // These five keys are what is taken from `figures`; any other key in it is dropped. A
        // value goes in with its JSON type, so a caller passing a number gets a number on the wire
        // and one passing text gets text.
        for (const char *key : { "num", "price", "duration", "wage", "sumup" })
            body.insert(QLatin1String(key),
                figures.contains(QLatin1String(key)) ? figures.value(QLatin1String(key)) : r.value(QLatin1String(key)));
        return body;
    }

    // Price and quantity are text here; a test that needs a JSON number overwrites the key on the
    // returned object. `bundle` is an index into bundles, not a bundle number, and must be below
    // its size; initTestCase makes sure that 0 and 1 exist.
    QJsonObject batchRecord(const QString &process, const QString &price, const QString &num, int bundle = 0) const
    {
        return { { "mainid", mainid }, { "orderid", orderNo }, { "style", style }, { "zgyname", process },
            { "gyname", "车缝工坊" }, { "price", price }, { "wage", "" }, { "measure", "计件方式" },
            { "bundletype", "分扎登记" }, { "bundle", "" }, { "num", num }, { "colour", "" }, { "size", "" },
            { "batch", "" }, { "maincutid", bundles.at(bundle) }, { "work", workerName }, { "workid", worker },
            { "loss", "0" }, { "desc", "批量登记" }, { "logo", "" }, { "pushname", "" }, { "pushid", "" } };
    }
    // The newest registration of the order: the one a write just made.
    QString newest()
    {
        // Takes the highest rowid as the latest insert. Besides finding what a route made, it
        // serves as a witness: if it returns the same id before and after a refused request, no
        // registration was added to the order. It is empty when the order has none.
        return withDb([&](standin::Db &d) {
            return d
                .scalar(QStringLiteral("SELECT _id FROM registrations WHERE mainid = ? ORDER BY rowid DESC LIMIT 1"),
                    { mainid })
                .toString();
        });
    }
    // For a batch of several records this is the id of the one inserted last; amounts() looks up
    // the one before it by itself. An empty string means that the route refused the batch.
    QString addBatch(const QJsonArray &records)
    {
        const QJsonObject reply = postArray(QStringLiteral("/admin/addzgy"), records);
        return reply.value("status").toInt() == 1 ? newest() : QString();
    }
    // Booked on admin, so it moves the order's totals but not worker's month, wage list or process
    // statistics. Per-bed work carries its amount in `sumup`, piece work in `price` and `num`; the
    // caller leaves the unused one empty. The id comes from the reply, and is empty on refusal.
    QString addCutWork(const QString &measure, const QString &num, const QString &price, const QString &sumup)
    {
        const QJsonObject reply = post(QStringLiteral("/admin/addzgymain"),
            { { "mainid", mainid }, { "batch", batch }, { "orderid", orderNo }, { "style", style }, { "work", "" },
                { "workid", admin.userId }, { "gyname", "裁床" }, { "zgyname", "裁床" }, { "measure", measure },
                { "num", num }, { "price", price }, { "sumup", sumup }, { "bundle", "全部" }, { "colour", "全部" },
                { "size", "全部" } });
        return reply.value("status").toInt() == 1 ? reply.value("data").toObject().value("_id").toString() : QString();
    }
    // An hourly registration as the phones make them (the service has no
    // route for it): 25 an hour for 2 hours.
    QString addHourly()
    {
        return withDb([&](standin::Db &d) {
            // Inserted as a single piece without a price and then turned into hourly work by the
            // update, which is what gives it an amount: 25 x 2 = 50.00, or 5000 cents. The process
            // is one of its own, so the priced processes of initTestCase stay out of it.
            const QString id = standin::insertRegistration(d, admin.belongId, mainid, bundles.at(0),
                QStringLiteral("裁片检验"), worker, 1, QString(), TestEnv::moment().toSecsSinceEpoch(), false);
            d.exec(QStringLiteral("UPDATE registrations SET measure = '计时方式', wage = '25', duration = '2'"
                                  " WHERE _id = ?"),
                { id });
            return id;
        });
    }

    // Five routes are asked, one after the other, so a snapshot is consistent only while nothing
    // writes in between. Each figure is turned into cents as it is read and sums are built from
    // integers, so adding up cannot bring in a floating-point error of its own.
    Totals totals()
    {
        Totals t;
        // Wide enough to take in every date the tests write, so a registration cannot drop out of
        // a total because of its day.
        const QJsonObject wide { { "startDate", "2000-01-01" }, { "endDate", "2100-12-31" } };
        // One row is enough, since the figure wanted is the total beside the rows. It also checks
        // that this total covers the whole list and not just the page returned.
        QJsonObject paged = post(QStringLiteral("/admin/getzgylistpaged"), { { "mainid", mainid }, { "limit", 1 } });
        t.order = cents(paged.value("sumTotalIncome"));
        for (const QJsonValue &v : post(QStringLiteral("/admin/getmonthsalarytotal"), wide).value("data").toArray())
            if (v.toObject().value("_id").toString() == worker)
                t.month = cents(v.toObject().value("totalSumup"));
        QJsonObject list = wide;
        // The wage list is asked with the test environment's day, the same clock the tests stamp
        // their rows with.
        list.insert("today", TestEnv::moment().date().toString(QStringLiteral("yyyy-MM-dd")));
        for (const QJsonValue &v : post(QStringLiteral("/admin/getuserwagelist"), list).value("data").toArray())
            if (v.toObject().value("_id").toString() == worker)
                t.wageList = cents(v.toObject().value("totalMonthlySalary"));
        QJsonObject stats = wide;
        // Settled and unsettled parts are added together, so settling a registration moves its
        // amount from one to the other and leaves this total as it was.
        stats.insert("workid", worker);
        stats.insert("groupMode", "process");
        for (const QJsonValue &v : post(QStringLiteral("/admin/getprocessstats"), stats).value("data").toArray())
            t.processStats += cents(v.toObject().value("settledAmount")) + cents(v.toObject().value("unsettledAmount"));
        // One order is asked for, so the first entry is taken as that order's. Its rows are added
        // over all the workers, which is why cutting work booked on admin counts here.
        const QJsonArray byUser
            = post(QStringLiteral("/admin/getzgysumbyuser"), { { "mainid", mainid } }).value("data").toArray();
        for (const QJsonValue &v : byUser.first().toObject().value("allData").toArray())
            t.orderWorkers += cents(v.toObject().value("totalIncome"));
        return t;
    }

    // The registration's amount wherever it shows, then settled on its own.
    void checkShownAndSettled(const QString &id, qint64 expected)
    {
        // Needs a registration that is not yet settled, and leaves it settled, so an id can go
        // through here once. The checks are QtTest macros: a failing one returns from this helper
        // and not from the slot that called it, so the call belongs at the end of a slot.
        const QJsonObject record
            = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
        QCOMPARE(cents(record.value("income")), expected);
        // The text is compared besides the number, because a correction sends this text back: 101
        // cents must read "1.01".
        QCOMPARE(record.value("sumup").toString(), standin::centsText(expected));
        // Without this flag a registration absent from the list would pass, since the comparison
        // in the loop would simply not run.
        bool listed = false;
        for (const QJsonValue &v :
            post(QStringLiteral("/admin/getzgylistpaged"), { { "mainid", mainid }, { "limit", 3000 } })
                .value("data")
                .toArray()) {
            // The limit of 3000 has to stay above the number of registrations the slots put on
            // this order, otherwise the wanted row could fall on a later page.
            if (v.toObject().value("_id").toString() == id) {
                listed = true;
                QCOMPARE(cents(v.toObject().value("income")), expected);
            }
        }
        QVERIFY(listed);

        // Settling this one record by its id makes a settlement whose total is that record's
        // amount. The checks below may therefore take the first worker and the first work group
        // and expect the same figure at every level.
        const QJsonObject settled
            = post(QStringLiteral("/admin/settlerecords"), { { "recordIds", QJsonArray { id } } });
        QCOMPARE(settled.value("status").toInt(), 1);
        QCOMPARE(cents(settled.value("data").toObject().value("amount")), expected);
        const QString settlement = settled.value("data").toObject().value("settlementId").toString();
        const QJsonObject details
            = post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", settlement } });
        const QJsonObject workerRow = details.value("worklist").toArray().first().toObject();
        QCOMPARE(cents(workerRow.value("totalIncome")), expected);
        QCOMPARE(cents(workerRow.value("workGroups").toArray().first().toObject().value("totalIncome")), expected);
        const QJsonObject confirm
            = post(QStringLiteral("/admin/getsalaryconfirmstatus"), { { "settlementId", settlement } });
        QCOMPARE(cents(confirm.value("settlement").toObject().value("totalAmount")), expected);
        QCOMPARE(cents(confirm.value("workers").toArray().first().toObject().value("totalIncome")), expected);
        // Same guard as for the registration list: the settlement must be found, and not merely be
        // right where it is found.
        bool inList = false;
        for (const QJsonValue &v :
            post(QStringLiteral("/admin/getsettlements"), { { "limit", 100 } }).value("settlements").toArray()) {
            if (v.toObject().value("_id").toString() == settlement) {
                inList = true;
                QCOMPARE(cents(v.toObject().value("totalAmount")), expected);
            }
        }
        QVERIFY(inList);
    }

    // A stored figure written plainly ("0.000001", "12.5", "7").
    static QString decimalOfMicros(qint64 micros)
    {
        // The fraction is padded to six digits before zeros are cut, so 1 gives "0.000001" and
        // 12500000 gives "12.500000", then "12.5". Only non-negative values work: the remainder of
        // a negative one would bring its own minus sign after the point.
        QString text = QStringLiteral("%1.%2").arg(micros / 1000000).arg(micros % 1000000, 6, 10, QLatin1Char('0'));
        // The point stops this loop, so zeros of the whole part survive: 10000000 goes from
        // "10.000000" to "10." and then to "10".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }

    // One row of the figure table through its route; what went wrong, or
    // nothing.
    QString walkFigure(const MoneyFigure &row, const QString &name)
    {
        // Cut to 300 characters, because the failures of all rows end up joined in one message.
        const auto shown = [](const QJsonObject &reply) {
            return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)).left(300);
        };
        // The rule name picks the route, and the raw JSON value of the row is sent to it, so
        // numbers, text, booleans and null arrive as they stand in the table. A negative `micros`
        // marks a value that has to be refused. An empty result means that the row behaved as
        // expected.
        if (row.ruleName == QLatin1String("bonus")) {
            const QJsonObject reply = post(QStringLiteral("/admin/addbonusrecord"),
                { { "workid", worker }, { "type", "bonus" }, { "amount", row.value },
                    { "date", TestEnv::moment().toString(QStringLiteral("yyyy-MM-dd HH:mm")) }, { "reason", name } });
            // Zero is refused here as well as negative values, unlike for a price or a wage, where
            // a zero is accepted and pays nothing.
            if (row.micros <= 0)
                return reply.value("status").toInt() == 0 ? QString() : QStringLiteral("taken: ") + shown(reply);
            const QString id = reply.value("data").toObject().value("_id").toString();
            const QJsonArray list = post(QStringLiteral("/admin/getbonuslist"),
                { { "workid", worker }, { "startDate", "2000-01-01" }, { "endDate", "2100-12-31" } })
                                        .value("data")
                                        .toArray();
            // Looked up by the id from the reply, which must not be empty: a refused bonus gives
            // an empty id, and the row then ends as "not booked". The expected cents come from
            // rounding the millionths, as a bonus has no quantity to multiply by.
            for (const QJsonValue &v : list)
                if (v.toObject().value("_id").toString() == id && !id.isEmpty())
                    return cents(v.toObject().value("income")) == Money::centsOfMicros(row.micros)
                        ? QString()
                        : QStringLiteral("booked as ") + shown(v.toObject());
            return QStringLiteral("not booked: ") + shown(reply);
        }
        if (row.ruleName == QLatin1String("price")) {
            // The order's process list is sent back with one process added, so it has to be read
            // first; posting just the new process would put the earlier ones at risk. The name
            // differs from row to row, so a registration below meets the price of its own row.
            QJsonArray cpgf = withDb([&](standin::Db &d) {
                return QJsonDocument::fromJson(
                    d.scalar(QStringLiteral("SELECT cpgf FROM orders WHERE _id = ?"), { mainid }).toString().toUtf8())
                    .array();
            });
            cpgf.append(QJsonObject { { "zgyname", name }, { "measure", "计件方式" }, { "price", row.value },
                { "bundletype", "分扎登记" }, { "limit", "不限制" }, { "multiprices", QJsonArray() } });
            const QJsonObject reply
                = post(QStringLiteral("/admin/updateorder"), { { "_id", mainid }, { "cpgf", cpgf } });
            if (row.micros < 0)
                return reply.value("status").toInt() == 0 ? QString() : QStringLiteral("taken: ") + shown(reply);
            if (reply.value("status").toInt() != 1)
                return QStringLiteral("refused: ") + shown(reply);
            // With 10000 pieces the amount in cents equals the price in millionths, so no digit of
            // the price is lost in rounding: 0.125 is 125000 millionths, and 10000 pieces pay
            // 1250.00, which is 125000 cents.
            QJsonObject record = batchRecord(name, QString(), QStringLiteral("10000"));
            // Replaces the empty text with the row's own value, so a number travels as a JSON
            // number and meets the same reading as the process price did.
            record.insert("price", row.value);
            const QString id = addBatch({ record });
            if (id.isEmpty())
                return QStringLiteral("no registration at that price");
            const QJsonObject made
                = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
            return cents(made.value("income")) == row.micros ? QString() : QStringLiteral("paid ") + shown(made);
        }
        if (row.ruleName == QLatin1String("typed")) {
            // Every row starts from a fresh hourly registration. 10000 hours do here what 10000
            // pieces do for a price: a wage of 2.5 pays 25000.00, which is 2500000 cents and also
            // its millionths.
            const QString id = addHourly();
            const QJsonObject reply = post(
                QStringLiteral("/admin/updatezgy"), correction(id, { { "wage", row.value }, { "duration", "10000" } }));
            if (row.micros < 0)
                return reply.value("status").toInt() == 0 ? QString() : QStringLiteral("taken: ") + shown(reply);
            const QJsonObject made
                = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
            // The status is checked together with the amount, because a refused correction leaves
            // the old 50.00 in place, which by chance could be the expected figure.
            return reply.value("status").toInt() == 1 && cents(made.value("income")) == row.micros
                ? QString()
                : QStringLiteral("paid ") + shown(reply) + shown(made);
        }
        // A stored figure: the search finds the registration holding it.
        QString id;
        // Written straight into the database with a plain decimal price, so the search alone is
        // tested and not the reading of a price on input. With zero pieces the registration adds
        // nothing to the factory's books. For a value that must be refused nothing is stored, and
        // id stays empty.
        if (row.micros >= 0)
            id = withDb([&](standin::Db &d) {
                return standin::insertRegistration(d, admin.belongId, mainid, bundles.at(0), name, worker, 0,
                    decimalOfMicros(row.micros), TestEnv::moment().toSecsSinceEpoch(), false);
            });
        // The raw value goes in as the search text or number. The limit leaves room for every
        // registration of the order, since the row looked for may stand anywhere in the list.
        const QJsonObject reply = post(QStringLiteral("/admin/getzgylistpaged"),
            { { "mainid", mainid }, { "limit", 3000 }, { "searchPrice", row.value } });
        // No text at all is no search, not a figure.
        const bool noSearch = row.value.isBool() || row.value.isNull()
            || (row.value.isString() && row.value.toString().trimmed().isEmpty());
        if (row.micros < 0)
            return reply.value("status").toInt() == 0 || (noSearch && reply.value("status").toInt() == 1)
                ? QString()
                : QStringLiteral("taken: ") + shown(reply);
        for (const QJsonValue &v : reply.value("data").toArray())
            if (v.toObject().value("_id").toString() == id)
                return QString();
        return QStringLiteral("not found: ") + shown(reply);
    }

private slots:
    // Everything the other slots share is set up here. QtTest skips them when this one fails, so
    // they may use the ids, the bundles and the priced processes without checking again.
    void initTestCase()
    {
        standin = std::make_unique<StandinProcess>();
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        admin = standin->login();
        QVERIFY(admin.ok);
        // The order is found by its style among the data the service starts with; if that sample
        // order is renamed, the check below fails first.
        const QVariantMap order = withDb([&](standin::Db &d) {
            return d.one(QStringLiteral("SELECT _id, id, style, cpgf FROM orders WHERE belong_id = ? AND style = ?"),
                { admin.belongId, QStringLiteral("衬衫-2403") });
        });
        QVERIFY(!order.isEmpty());
        mainid = order.value("_id").toString();
        orderNo = order.value("id").toString();
        style = order.value("style").toString();
        withDb([&](standin::Db &d) {
            // Ordered by bundle number, so that an index into bundles means the same bundle on
            // every run.
            for (const QVariantMap &b :
                d.query(QStringLiteral("SELECT _id FROM bundles WHERE mainid = ? AND deleted = 0 ORDER BY bundleno"),
                    { mainid }))
                bundles << b.value("_id").toString();
            // The batch with the most pieces is taken; the cutting work requests name it.
            batch = d.scalar(QStringLiteral("SELECT batch FROM bundles WHERE mainid = ? AND deleted = 0"
                                            " GROUP BY batch ORDER BY SUM(num) DESC LIMIT 1"),
                         { mainid })
                        .toString();
            // Excluding admin's own id matters: amounts() expects worker's totals to stay still
            // while cutting work is booked on admin.
            const QVariantMap w = d.one(QStringLiteral("SELECT _id, name FROM users WHERE belong_id = ? AND _id <> ?"
                                                       " AND deleted = 0 ORDER BY rowid LIMIT 1"),
                { admin.belongId, admin.userId });
            worker = w.value("_id").toString();
            workerName = w.value("name").toString();
            return 0;
        });
        // Several slots use bundle index 1 besides 0, for the second record of a batch and for the
        // registrations that corrections start from.
        QVERIFY(bundles.size() >= 2);
        QVERIFY(!worker.isEmpty());
        // Processes paying the awkward prices, without a quantity limit.
        QJsonArray cpgf = QJsonDocument::fromJson(order.value("cpgf").toString().toUtf8()).array();
        // Each price is there for a reason. 0.125 x 3 is 37.5 cents, a true half. 1.005 as a
        // double lies below its decimal, so careless rounding gives 100 instead of 101.
        // 9999999.999999 is the largest price with all six decimals, 0.01 is a single cent, and
        // 1.15 has no exact binary form.
        const std::pair<const char *, const char *> priced[] = { { "钱甲", "0.125" }, { "钱乙", "9999999.999999" },
            { "钱丙", "1.005" }, { "钱丁", "0.01" }, { "钱己", "1.15" } };
        for (const auto &p : priced)
            cpgf.append(QJsonObject { { "zgyname", p.first }, { "measure", "计件方式" }, { "price", p.second },
                { "bundletype", "分扎登记" }, { "limit", "不限制" }, { "multiprices", QJsonArray() } });
        // "位k" pays 10^k cents a piece: any amount is made of a few of them.
        for (int k = 0; k <= 8; ++k)
            cpgf.append(QJsonObject { { "zgyname", QStringLiteral("位%1").arg(k) }, { "measure", "计件方式" },
                { "price", standin::centsText(qint64(std::pow(10, k))) }, { "bundletype", "分扎登记" },
                { "limit", "不限制" }, { "multiprices", QJsonArray() } });
        // The process list is posted whole, the order's own processes first and the added ones
        // after them. If this is refused, every later batch would be booked against processes that
        // do not exist.
        QCOMPARE(
            post(QStringLiteral("/admin/updateorder"), { { "_id", mainid }, { "cpgf", cpgf } }).value("status").toInt(),
            1);
    }

    void amounts_data()
    {
        // path: how the amount is made; base: the registration a correction
        // starts from; the figures sent; the amount in cents.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QJsonObject>("figures");
        QTest::addColumn<qint64>("expected");
        // Keeps the rows short and converts the texts from UTF-8, as the process names in the
        // figures are Chinese.
        const auto row
            = [](const char *name, const char *path, const char *base, const QJsonObject &figures, qint64 expected) {
                  QTest::newRow(name) << QString::fromUtf8(path) << QString::fromUtf8(base) << figures << expected;
              };
        // 0.375 is 37.5 cents, rounded up to 38. Rounding the price first would give 0.13 x 3 =
        // 39, so this row also shows that rounding happens once, after multiplying.
        row("batch: piece 0.125 x 3", "batch", "", { { "process", "钱甲" }, { "price", "0.125" }, { "num", "3" } }, 38);
        row("batch: piece 1.005 x 1", "batch", "", { { "process", "钱丙" }, { "price", "1.005" }, { "num", "1" } },
            101);
        // The exact product is 999989999999.900001, or 99998999999990 cents after rounding; this
        // is the value of kLargest. With the price rounded first to 10000000.00 the result would
        // be ten cents more.
        row("batch: the largest price x the largest quantity", "batch", "",
            { { "process", "钱乙" }, { "price", "9999999.999999" }, { "num", "99999" } }, 99998999999990);
        row("single: piece 0.125 x 3", "single", "", { { "process", "钱甲" }, { "price", "0.125" }, { "num", "3" } },
            38);
        // 999999999.9999 cents round up to a full ten million yuan, so an amount can be larger
        // than the largest price that made it.
        row("single: the largest price x 1", "single", "",
            { { "process", "钱乙" }, { "price", "9999999.999999" }, { "num", "1" } }, 1000000000);
        row("cutting work: piece 0.125 x 3", "cutwork", "",
            { { "measure", "计件方式" }, { "price", "0.125" }, { "num", "3" } }, 38);
        // 9999999.999999 x 3 is 29999999.999997, which rounds to 30000000.00.
        row("cutting work: the largest price x 3", "cutwork", "",
            { { "measure", "计件方式" }, { "price", "9999999.999999" }, { "num", "3" } }, 3000000000);
        row("cutting work: per bed 1.005", "cutwork", "",
            { { "measure", "按床收费" }, { "sumup", "1.005" }, { "num", "1" } }, 101);
        row("cutting work: per bed, the largest total", "cutwork", "",
            { { "measure", "按床收费" }, { "sumup", "9999999.999999" }, { "num", "1" } }, 1000000000);
        // 1.15 x 0.5 = 0.575 is 57.5 cents and goes up to 58. In floating point the product falls
        // just short of the half and would give 57.
        row("correction: hourly 1.15 for 0.5 h", "correct", "hourly", { { "wage", "1.15" }, { "duration", "0.5" } },
            58);
        row("correction: hourly 1.005 for 1 h", "correct", "hourly", { { "wage", "1.005" }, { "duration", "1" } }, 101);
        // 99999 x 99999 = 9999800001.00. The top figure here is 99999 and not 9999999.999999,
        // because a correction takes smaller figures than a first booking does; refusals_data
        // sends 100000 to show the limit.
        row("correction: hourly, the largest wage and duration", "correct", "hourly",
            { { "wage", "99999" }, { "duration", "99999" } }, 999980000100);
        row("correction: per bed 1.005", "correct", "perbed", { { "sumup", "1.005" } }, 101);
        row("correction: per bed, the largest total", "correct", "perbed", { { "sumup", "99999" } }, 9999900);
        row("correction: piece 0.125 x 3", "correct", "piece", { { "price", "0.125" }, { "num", "3" } }, 38);
        row("correction: the largest price and quantity", "correct", "piece",
            { { "price", "99999" }, { "num", "99999" } }, 999980000100);
        row("batch correction: price 0.125 on 3 pieces", "batchcorrect", "piece3", { { "price", "0.125" } }, 38);
        // 99999 x 3 = 299997.00. The quantity is not sent in a batch correction, so the 3 must
        // come from the stored registration.
        row("batch correction: the largest price on 3 pieces", "batchcorrect", "piece3", { { "price", "99999" } },
            29999700);
    }

    void amounts()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QJsonObject, figures);
        QFETCH(qint64, expected);
        // A key that the row does not have reads as empty text, so one helper serves all the
        // paths.
        const auto fig = [&figures](const char *key) { return figures.value(QLatin1String(key)).toString(); };

        // The registration a correction starts from, and what it paid.
        QString id;
        // The starting amounts are 50.00 for hourly, 120.00 for per-bed, 1.01 for one piece at
        // 1.005 and 3.02 for three (3.015 is a half, rounded up). The piece registrations go on
        // bundle 1.
        if (base == QLatin1String("hourly"))
            id = addHourly();
        else if (base == QLatin1String("perbed"))
            id = addCutWork(QStringLiteral("按床收费"), QStringLiteral("1"), QString(), QStringLiteral("120"));
        else if (base == QLatin1String("piece"))
            id = addBatch({ batchRecord(QStringLiteral("钱丙"), QStringLiteral("1.005"), QStringLiteral("1"), 1) });
        else if (base == QLatin1String("piece3"))
            id = addBatch({ batchRecord(QStringLiteral("钱丙"), QStringLiteral("1.005"), QStringLiteral("3"), 1) });
        // Stays 0 for the paths that create a registration, since the whole amount is then new.
        // For a correction it holds the old amount, because the totals should move by the
        // difference alone: from 101 to 38 cents is a change of -63.
        qint64 before = 0;
        if (!base.isEmpty()) {
            QVERIFY(!id.isEmpty());
            before = cents(
                post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject().value("income"));
        }
        // Taken after the starting registration exists and before the request under test, so that
        // making the starting point does not count as part of the change.
        const Totals was = totals();

        if (path == QLatin1String("batch")) {
            // Two equal records in one request show that a batch pays each record in full and that
            // the totals take in both.
            QJsonArray records;
            records << batchRecord(fig("process"), fig("price"), fig("num"));
            records << batchRecord(fig("process"), fig("price"), fig("num"), 1);
            QVERIFY(!addBatch(records).isEmpty());
            // Two records: both paid the same; the first is checked below.
            id = withDb([&](standin::Db &d) {
                // The second newest row is the first record of the batch, as records are inserted
                // in the order they are sent.
                return d
                    .scalar(QStringLiteral("SELECT _id FROM registrations WHERE mainid = ? ORDER BY rowid DESC"
                                           " LIMIT 1 OFFSET 1"),
                        { mainid })
                    .toString();
            });
            // This makes the change come out as twice the amount: 38 - (-38) = 76.
            before = -expected; // the second record joins the totals too
        } else if (path == QLatin1String("single")) {
            // The same route as a batch, with a single record in the array.
            id = addBatch({ batchRecord(fig("process"), fig("price"), fig("num")) });
        } else if (path == QLatin1String("cutwork")) {
            id = addCutWork(fig("measure"), fig("num"), fig("price"), fig("sumup"));
        } else if (path == QLatin1String("correct")) {
            // A correction keeps the id, so the checks below look at the same registration with
            // its new figures.
            const QJsonObject reply = post(QStringLiteral("/admin/updatezgy"), correction(id, figures));
            QVERIFY2(reply.value("status").toInt() == 1, qPrintable(reply.value("message").toString()));
        } else if (path == QLatin1String("batchcorrect")) {
            // Takes a list of ids and one price for them; the quantity is left out of the request.
            const QJsonObject reply = post(QStringLiteral("/admin/batchupdatezgy"),
                { { "ids", QJsonArray { id } }, { "price", fig("price") }, { "updatereason", "批量修改登记" } });
            QVERIFY2(reply.value("status").toInt() == 1, qPrintable(reply.value("message").toString()));
        }
        QVERIFY(!id.isEmpty());

        // Every total moved by exactly the change of this amount.
        const Totals now = totals();
        const qint64 change = expected - before;
        QCOMPARE(now.order - was.order, change);
        // Cutting work, and the per-bed registration that is made as cutting work, belong to
        // admin. Worker's own three totals must then stay exactly where they were, while the two
        // totals of the order still move.
        QCOMPARE(
            now.month - was.month, path == QLatin1String("cutwork") || base == QLatin1String("perbed") ? 0 : change);
        QCOMPARE(now.wageList - was.wageList,
            path == QLatin1String("cutwork") || base == QLatin1String("perbed") ? 0 : change);
        QCOMPARE(now.processStats - was.processStats,
            path == QLatin1String("cutwork") || base == QLatin1String("perbed") ? 0 : change);
        QCOMPARE(now.orderWorkers - was.orderWorkers, change);
        // Has to come after the totals are compared, since it settles the registration, and last
        // in the slot, since a failed check inside it does not end the slot.
        checkShownAndSettled(id, expected);
    }

    // Figures outside what a field takes are refused, and nothing is stored.
    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("figures");
        QTest::newRow("batch: a price of seven decimals")
            << "batch" << QJsonObject { { "process", "钱甲" }, { "price", "0.1250000001" }, { "num", "1" } };
        // The price is one that amounts() books without trouble, so the quantity is what must
        // cause the refusal; 99999 is the largest one booked there.
        QTest::newRow("batch: more pieces than a registration takes")
            << "batch" << QJsonObject { { "process", "钱乙" }, { "price", "9999999.999999" }, { "num", "999999999" } };
        // One step past 9999999.999999, the largest total that amounts_data has accepted.
        QTest::newRow("cutting work: a per-bed total of ten million")
            << "cutwork" << QJsonObject { { "measure", "按床收费" }, { "sumup", "10000000" }, { "num", "1" } };
        QTest::newRow("cutting work: a price written as a sum")
            << "cutwork" << QJsonObject { { "measure", "计件方式" }, { "price", "1e2" }, { "num", "1" } };
        // Corrections take at most three decimals, while a first booking takes six; the same kind
        // of figure can therefore be valid on one route and refused on another.
        QTest::newRow("correction: a wage of four decimals")
            << "correct" << QJsonObject { { "wage", "1.0005" }, { "duration", "1" } };
        // The first whole number above the 99999 that amounts_data corrects a per-bed total to.
        QTest::newRow("correction: a total above 99999") << "correct" << QJsonObject { { "sumup", "100000" } };
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, figures);
        const auto fig = [&figures](const char *key) { return figures.value(QLatin1String(key)).toString(); };
        // Stays empty for the paths that create a registration. A correction needs one whose
        // measure fits the figure sent: per-bed work for a total, hourly work for a wage.
        QString id;
        if (path == QLatin1String("correct"))
            id = figures.contains("sumup")
                ? addCutWork(QStringLiteral("按床收费"), QStringLiteral("1"), QString(), QStringLiteral("120"))
                : addHourly();
        // Read after the starting registration is made, so it is the id that must still be the
        // newest once the request has been refused.
        const QString last = newest();
        const Totals was = totals();
        QJsonObject reply;
        if (path == QLatin1String("batch")) {
            reply
                = postArray(QStringLiteral("/admin/addzgy"), { batchRecord(fig("process"), fig("price"), fig("num")) });
        } else if (path == QLatin1String("cutwork")) {
            reply = post(QStringLiteral("/admin/addzgymain"),
                { { "mainid", mainid }, { "batch", batch }, { "measure", fig("measure") }, { "num", fig("num") },
                    { "price", fig("price") }, { "sumup", fig("sumup") } });
        } else {
            reply = post(QStringLiteral("/admin/updatezgy"), correction(id, figures));
        }
        // A refusal is a status of 0 with some message in it. The witness id and the totals then
        // show that the request left no registration behind and no amount changed, also when it
        // was a correction.
        QCOMPARE(reply.value("status").toInt(), 0);
        QVERIFY(!reply.value("message").toString().isEmpty());
        QCOMPARE(newest(), last);
        const Totals now = totals();
        QCOMPARE(now.order, was.order);
        QCOMPARE(now.month, was.month);
    }

    // A JSON number is read as the decimal it was written as, the same on
    // every route that takes money: 1.15 is 1.15 (three decimals at most for a
    // correction), never its binary neighbour 1.1499999999999999.
    void jsonNumbers_data()
    {
        QTest::addColumn<QString>("path");
        // Kept as a double so that the JSON carries a number and not text, which is the case this
        // test is about.
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("expected"); // -1: refused
        QTest::newRow("batch: price 1.15 on 2 pieces") << "batch" << 1.15 << qint64(230);
        QTest::newRow("cutting work: price 1.15 on 2 pieces") << "cutwork" << 1.15 << qint64(230);
        QTest::newRow("correction: price 1.15 on 2 pieces") << "correct" << 1.15 << qint64(230);
        // The starting registration has three pieces, so 1.15 gives 3.45; the other accepted rows
        // use two pieces and give 2.30.
        QTest::newRow("batch correction: price 1.15 on 3 pieces") << "batchcorrect" << 1.15 << qint64(345);
        QTest::newRow("correction: a price of four decimals") << "correct" << 1.1505 << qint64(-1);
        QTest::newRow("batch correction: a price of four decimals") << "batchcorrect" << 1.1505 << qint64(-1);
    }

    void jsonNumbers()
    {
        QFETCH(QString, path);
        QFETCH(double, value);
        QFETCH(qint64, expected);
        QString id;
        // The corrections start from 1.005 and not 1.15, so a request that changed nothing would
        // show in the price as well as in the amount.
        if (path == QLatin1String("correct"))
            id = addBatch({ batchRecord(QStringLiteral("钱丙"), QStringLiteral("1.005"), QStringLiteral("1"), 1) });
        else if (path == QLatin1String("batchcorrect"))
            id = addBatch({ batchRecord(QStringLiteral("钱丙"), QStringLiteral("1.005"), QStringLiteral("3"), 1) });
        // Taken after the starting registration, for the refused rows to compare with.
        const QString last = newest();

        QJsonObject reply;
        if (path == QLatin1String("batch")) {
            // Uses the process priced at 1.15, so the number sent has to match a price that the
            // order holds as text. The empty price is replaced by the number on the next line.
            QJsonObject record = batchRecord(QStringLiteral("钱己"), QString(), QStringLiteral("2"));
            record.insert("price", value);
            reply = postArray(QStringLiteral("/admin/addzgy"), { record });
            id = newest();
        } else if (path == QLatin1String("cutwork")) {
            reply = post(QStringLiteral("/admin/addzgymain"),
                { { "mainid", mainid }, { "batch", batch }, { "orderid", orderNo }, { "style", style },
                    { "workid", admin.userId }, { "gyname", "裁床" }, { "zgyname", "裁床" }, { "measure", "计件方式" },
                    { "num", "2" }, { "price", value }, { "sumup", "" } });
            id = reply.value("data").toObject().value("_id").toString();
        } else if (path == QLatin1String("correct")) {
            // The quantity is sent as text beside a price sent as a number, so the route meets
            // both forms in one body.
            reply = post(QStringLiteral("/admin/updatezgy"), correction(id, { { "price", value }, { "num", "2" } }));
        } else {
            reply = post(QStringLiteral("/admin/batchupdatezgy"),
                { { "ids", QJsonArray { id } }, { "price", value }, { "updatereason", "批量修改登记" } });
        }
        // The message must name the three-decimal limit, so a refusal for some other reason does
        // not pass. These rows end here, as there is no new figure to read back.
        if (expected < 0) {
            QCOMPARE(reply.value("status").toInt(), 0);
            QVERIFY2(reply.value("message").toString().contains(QStringLiteral("最多3位小数")),
                qPrintable(reply.value("message").toString()));
            QCOMPARE(newest(), last);
            return;
        }
        QVERIFY2(reply.value("status").toInt() == 1, qPrintable(reply.value("message").toString()));
        QVERIFY(!id.isEmpty());
        const QJsonObject record
            = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
        // The stored text shows how the number was read: a route that printed the double with too
        // many digits would leave 1.1499999999999999 here, even though the amount might still
        // round correctly.
        QCOMPARE(record.value("price").toString(), QStringLiteral("1.15"));
        QCOMPARE(cents(record.value("income")), expected);
        QCOMPARE(record.value("sumup").toString(), standin::centsText(expected));
    }

    // The shared table of money figures, each sent to a route that reads
    // that kind of figure: a process price (the order's pay, then a batch
    // registration at it), a typed hourly wage (a correction), a bonus
    // amount, and a stored figure (the registration list's price search).
    // Each is refused, or pays and finds what the client reads it as; the
    // factors (10000 pieces, 10000 hours) make the cents the millionths. A
    // number kept as an older file's amount moves over to its cents.
    void moneyFigures()
    {
        // The leading :: is needed because this slot has the same name as the free function and
        // hides it.
        const QList<MoneyFigure> rows = ::moneyFigures();
        // Guards against a table that could not be read or came back nearly empty, with which the
        // loop would pass without testing anything.
        QVERIFY(rows.size() > 20);
        // Failures are collected rather than stopping at the first one, so a single run names
        // every row that is wrong.
        QStringList wrong;
        int n = 0;
        for (const MoneyFigure &row : rows) {
            // Numbered names give each row a process or bonus reason of its own, so that one row
            // cannot match what another has left behind.
            const QString name = QStringLiteral("表%1").arg(++n);
            const QString said = walkFigure(row, name);
            if (!said.isEmpty())
                wrong << QStringLiteral("%1 (%2): %3").arg(row.line, row.ruleName, said);
            // A floating-point amount an older file kept moves over to the
            // cents a reply's number reads as.
            if (row.value.isDouble() && row.hasCents) {
                // Bound as a double, so SQLite sees a floating-point value like the ones an older
                // file holds. The function belongs to the connection that withDb sets up.
                const QVariant moved = withDb([&](standin::Db &d) {
                    return d.scalar(QStringLiteral("SELECT money_cents(?)"), { row.value.toDouble() });
                });
                // A null has to be caught on its own, since toLongLong would turn it into 0 and
                // pass a row that expects zero cents.
                if (moved.isNull() || moved.toLongLong() != row.cents)
                    wrong << QStringLiteral("%1: moves over as %2").arg(row.line, moved.toString());
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // The table's registration amounts as the service's triggers keep them
    // (hourly and salaried registrations have no route of their own), read
    // back over HTTP.
    void amountTable()
    {
        const QList<AmountRow> rows = amountRows();
        QVERIFY(rows.size() >= 10);
        QStringList wrong;
        for (const AmountRow &row : rows) {
            bool whole = false;
            // Empty text counts as zero pieces, as hourly and per-bed rows may carry no quantity.
            // `whole` then stays false, so the next line also asks whether there was any text:
            // "2.5" is skipped while "" is kept.
            const int num = row.terms.num.isEmpty() ? 0 : row.terms.num.trimmed().toInt(&whole);
            if (!row.terms.num.isEmpty() && !whole)
                continue; // the service keeps whole pieces only
            QString id;
            bool written = true;
            // withDb lets the exception out, and its connection is closed on the way. The outcome
            // is weighed below, because for some rows a refusal is the right answer.
            try {
                id = withDb([&](standin::Db &d) {
                    const QString made = standin::insertRegistration(d, admin.belongId, mainid, bundles.at(0),
                        QStringLiteral("表额"), worker, 0, QString(), TestEnv::moment().toSecsSinceEpoch(), false);
                    // All six fields are set in one statement, so the triggers work out the amount
                    // from the full set of figures and do not meet a half-changed row. The insert
                    // before it has zero pieces and no price, so it adds no amount.
                    d.exec(QStringLiteral("UPDATE registrations SET measure = ?, price = ?, num = ?, wage = ?,"
                                          " duration = ?, sumup = ? WHERE _id = ?"),
                        { row.terms.measure, row.terms.price, num, row.terms.wage, row.terms.duration, row.terms.total,
                            made });
                    return made;
                });
            } catch (const std::exception &) {
                written = false; // an amount that does not fit is refused
            }
            // A negative `cents` marks a row whose amount does not fit; it is wrong only if the
            // write went through.
            if (row.cents < 0) {
                if (written)
                    wrong << QStringLiteral("%1: kept").arg(row.line);
                continue;
            }
            const QJsonObject record
                = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
            // A refused write leaves `id` empty, and its record then reads as zero cents, so
            // `written` is needed to tell it from a row that is expected to be zero.
            if (!written || cents(record.value("income")) != row.cents)
                wrong << QStringLiteral("%1: %2").arg(row.line, QJsonDocument(record).toJson(QJsonDocument::Compact));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // A database file of before amounts were kept in whole cents: its
    // per-bed and corrected totals, hourly amounts, bonuses and settlements
    // move over when the service opens it.
    void olderFileMovesOver()
    {
        // Both registrations are made in the ordinary way first; their figures are overwritten
        // further down, after the triggers are gone, so that they stay exactly as typed.
        const QString perBed
            = addCutWork(QStringLiteral("按床收费"), QStringLiteral("1"), QString(), QStringLiteral("120"));
        const QString hourly = addHourly();
        QVERIFY(!perBed.isEmpty());
        // Any existing settlement will do, as its amount is replaced with a known one below.
        const QString settlement = withDb([&](standin::Db &d) {
            return d
                .scalar(QStringLiteral("SELECT _id FROM settlements WHERE belong_id = ? ORDER BY rowid LIMIT 1"),
                    { admin.belongId })
                .toString();
        });
        QVERIFY(!settlement.isEmpty());
        // The file as the service left it before: no cents columns or
        // triggers, figures as typed, bonuses and settlements in floating
        // point; the migrations that move it over not yet applied.
        withDb([&](standin::Db &d) {
            // The order counts: SQLite refuses to drop a column that an index or a trigger still
            // uses, so these go first. Lowering `applied` makes the service run the last steps of
            // a module again at its next start. The numbers must match the steps undone here, so a
            // migration added to progress, registrations or wages needs its undoing in this list
            // and a higher count.
            for (const char *sql : {
                     "DROP TRIGGER registrations_amounts_insert",
                     "DROP TRIGGER registrations_amounts_update",
                     "DROP TRIGGER registrations_amounts_delete",
                     "DROP TRIGGER bonuses_amounts_insert",
                     "DROP TRIGGER bonuses_amounts_update",
                     "DROP TRIGGER bonuses_amounts_delete",
                     "DROP TABLE factory_amounts",
                     "DELETE FROM schema_migrations WHERE module = 'amounts'",
                     "DROP TRIGGER registrations_cents_insert",
                     "DROP TRIGGER registrations_cents_update",
                     // The progress module's indexes of an order's and a bundle's sums came later,
                     // and the drop of the bundle's own index beside the latter; a registration's
                     // bundle number, its triggers and index later still.
                     "DROP INDEX registrations_order_bundles",
                     "DROP TRIGGER registrations_bundleno_insert",
                     "DROP TRIGGER registrations_bundleno_update",
                     "DROP TRIGGER bundles_bundleno",
                     "ALTER TABLE registrations DROP COLUMN bundleno",
                     "DROP INDEX registrations_bundle_sums",
                     "CREATE INDEX registrations_bundle_process ON registrations(bundle_id, zgyname, deleted)",
                     "CREATE INDEX registrations_bundle ON registrations(bundle_id)",
                     "DROP INDEX registrations_order_sums",
                     "UPDATE schema_migrations SET applied = applied - 10 WHERE module = 'progress'",
                     // The order page's index, a later step, holds the column.
                     "DROP INDEX registrations_order_page",
                     "ALTER TABLE registrations DROP COLUMN cents",
                     "UPDATE schema_migrations SET applied = applied - 10 WHERE module = 'registrations'",
                     "ALTER TABLE settlements ADD COLUMN amount REAL NOT NULL DEFAULT 0",
                     "UPDATE settlements SET amount = cents / 100.0",
                     "ALTER TABLE settlements DROP COLUMN cents",
                     "UPDATE schema_migrations SET applied = applied - 6 WHERE module = 'wages'",
                 })
                d.exec(QString::fromUtf8(sql));
            // The bonuses table as that version made it ("amount REAL NOT
            // NULL", which no ALTER TABLE adds to a table with rows), with
            // its indexes, the rows' cents back in floating point.
            const QList<QVariantMap> indexes = d.query(QStringLiteral(
                "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'bonuses' AND sql IS NOT NULL"));
            // Takes the table's definition from the module's own list of migrations, so the
            // rebuilt table is the one that the later steps expect to find.
            QString made;
            for (const QString &step : standin::wagesModule().migrations) {
                if (step.startsWith(QLatin1String("CREATE TABLE bonuses (")))
                    made = step;
            }
            // Checked before anything is dropped. It throws because the QtTest macros return
            // without a value and so cannot be used in a lambda that returns one.
            if (!made.contains(QLatin1String(" amount REAL NOT NULL,")))
                throw std::runtime_error("the bonuses table of that version is not among the migrations");
            // Holds the rows while the table is rebuilt. A table made this way has the data but
            // not the keys and constraints, so it cannot stand in for the real one.
            d.exec(QStringLiteral("CREATE TABLE bonuses_then AS SELECT * FROM bonuses"));
            // Dropping the table takes its indexes along, which is why their SQL was read
            // beforehand and is run again after the table is made.
            d.exec(QStringLiteral("DROP TABLE bonuses"));
            d.exec(made);
            for (const QVariantMap &index : indexes)
                d.exec(index.value(QStringLiteral("sql")).toString());
            // Dividing by 100.0 matters: both sides as integers would cut 1235 cents down to 12.
            d.exec(QStringLiteral("INSERT INTO bonuses (_id, belong_id, userid, amount, reason, day, operator_id,"
                                  " operator_name, settled, settlement_id, deleted, created_at)"
                                  " SELECT _id, belong_id, userid, cents / 100.0, reason, day, operator_id,"
                                  " operator_name, settled, settlement_id, deleted, created_at FROM bonuses_then"));
            d.exec(QStringLiteral("DROP TABLE bonuses_then"));
            // With the triggers gone this text stays as it is. The move has to read it as a
            // decimal and round the half up, to 101 cents.
            d.exec(QStringLiteral("UPDATE registrations SET sumup = '1.005' WHERE _id = ?"), { perBed });
            // The total of 0.57 is left wrong on purpose. The exact product 0.575 gives 58 cents,
            // so the check below shows that an hourly amount is worked out from wage and duration
            // and not copied from the old total.
            d.exec(QStringLiteral("UPDATE registrations SET wage = '1.15', duration = '0.5', sumup = '0.57'"
                                  " WHERE _id = ?"),
                { hourly });
            d.exec(QStringLiteral("INSERT INTO bonuses (_id, belong_id, userid, amount, reason, day, created_at)"
                                  " VALUES ('old-bonus', ?, ?, 12.35, '全勤', ?, ?)"),
                { admin.belongId, worker, TestEnv::moment().toSecsSinceEpoch(), TestEnv::moment().toSecsSinceEpoch() });
            // 1.005 and -2.675 as doubles lie just below their decimals:
            // ROUND(amount * 100) gave 100 and -267.
            for (const auto &b : { std::pair<const char *, double> { "old-bonus-1005", 1.005 },
                     std::pair<const char *, double> { "old-deduct-2675", -2.675 } })
                d.exec(QStringLiteral("INSERT INTO bonuses (_id, belong_id, userid, amount, reason, day, created_at)"
                                      " VALUES (?, ?, ?, ?, '旧账', ?, ?)"),
                    { QString::fromLatin1(b.first), admin.belongId, worker, b.second,
                        TestEnv::moment().toSecsSinceEpoch(), TestEnv::moment().toSecsSinceEpoch() });
            // A plain figure, 1234.5, which must come back as 123450 cents.
            d.exec(QStringLiteral("UPDATE settlements SET amount = 1234.5 WHERE _id = ?"), { settlement });
            return 0;
        });
        // The restart is what opens the changed file and runs the migrations on it. The login
        // after it renews the id and token that the requests below send.
        QVERIFY(standin->restart());
        admin = standin->login();
        QVERIFY(admin.ok);

        const auto record = [&](const QString &id) {
            return post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
        };
        QCOMPARE(cents(record(perBed).value("income")), qint64(101));
        QCOMPARE(record(perBed).value("sumup").toString(), QStringLiteral("1.01"));
        QCOMPARE(cents(record(hourly).value("income")), qint64(58));
        QCOMPARE(record(hourly).value("sumup").toString(), QStringLiteral("0.58"));
        const QJsonObject bonuses = post(QStringLiteral("/admin/getbonuslist"),
            { { "workid", worker }, { "startDate", "2000-01-01" }, { "endDate", "2100-12-31" } });
        // Looking up an id that is not there gives 0, which none of the three expected values is,
        // so a bonus lost in the move fails the checks as well.
        QMap<QString, qint64> booked;
        for (const QJsonValue &v : bonuses.value("data").toArray())
            booked.insert(v.toObject().value("_id").toString(), cents(v.toObject().value("income")));
        const QString shown = QString::fromUtf8(QJsonDocument(bonuses).toJson());
        QVERIFY2(booked.value("old-bonus") == 1235, qPrintable(shown));
        QVERIFY2(booked.value("old-bonus-1005") == 101, qPrintable(shown));
        QVERIFY2(booked.value("old-deduct-2675") == -268, qPrintable(shown));
        const QJsonObject confirm
            = post(QStringLiteral("/admin/getsalaryconfirmstatus"), { { "settlementId", settlement } });
        QCOMPARE(cents(confirm.value("settlement").toObject().value("totalAmount")), qint64(123450));
        // New writes go on in cents.
        const QJsonObject reply = post(QStringLiteral("/admin/updatezgy"),
            { { "_id", hourly }, { "num", "1" }, { "price", "" }, { "wage", "1.15" }, { "duration", "1.5" },
                { "sumup", "" }, { "updatereason", "改正" } });
        QCOMPARE(reply.value("status").toInt(), 1);
        QCOMPARE(cents(record(hourly).value("income")), qint64(173));
    }

    // The amount functions are innocuous: a connection that trusts no schema
    // (as SQLite may be built, or set) still works out amounts. (A new
    // registration there is refused: its text index is a virtual table.)
    void amountsUnderUntrustedSchema()
    {
        // The registration is made while the schema is still trusted, and the setting is turned
        // off just for the update. SQLite then lets triggers call a function of the program only
        // if it is marked innocuous, so without that mark the update would fail. Going from 2 to 3
        // pieces at 1.15 must move the amount from 230 to 345 cents. The setting belongs to this
        // connection, so the service is not affected.
        const QString id = withDb([&](standin::Db &d) {
            const QString made = standin::insertRegistration(d, admin.belongId, mainid, bundles.at(0),
                QStringLiteral("钱己"), worker, 2, QStringLiteral("1.15"), TestEnv::moment().toSecsSinceEpoch(), false);
            d.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
            d.exec(QStringLiteral("UPDATE registrations SET num = 3 WHERE _id = ?"), { made });
            d.exec(QStringLiteral("PRAGMA trusted_schema = ON"));
            return made;
        });
        const QJsonObject record
            = post(QStringLiteral("/admin/findzgybyid"), { { "_id", id } }).value("data").toObject();
        QCOMPARE(cents(record.value("income")), qint64(345));
    }

    // A file a newer version has written is refused at start, with a message
    // that says so, and left as it was.
    void newerFileRefused_data()
    {
        QTest::addColumn<QString>("change");
        // One more step than this build has for a module it does know; the second row is about a
        // module whose name it does not know at all.
        QTest::newRow("a part at a later step")
            << "UPDATE schema_migrations SET applied = applied + 1 WHERE module = 'wages'";
        QTest::newRow("a part this version does not know")
            << "INSERT INTO schema_migrations (module, applied) VALUES ('later', 1)";
    }

    void newerFileRefused()
    {
        QFETCH(QString, change);
        // A new directory for every data row, removed at the end. VACUUM INTO needs a target that
        // does not exist yet or is empty, so the two rows cannot share a file.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("newer.sqlite"));
        // Writes a complete copy of the database while the service goes on running on its own
        // file, so the change below touches only the copy.
        withDb([&](standin::Db &d) { return d.exec(QStringLiteral("VACUUM INTO ?"), { file }); });
        // Opens and closes the file on each call, so no connection of the test is left on it when
        // the second service starts.
        const auto steps = [&file] {
            standin::Db d;
            d.open(file);
            return d.query(QStringLiteral("SELECT module, applied FROM schema_migrations ORDER BY module"));
        };
        {
            // The inner block closes this connection before the steps are read and the service is
            // started.
            standin::Db d;
            d.open(file);
            d.exec(change);
        }
        const QList<QVariantMap> before = steps();

        QProcess service;
        // Port 0 lets the system choose a free one, so this second service cannot collide with the
        // one that the other slots use.
        service.start(QStringLiteral(TESS_STANDIN_BIN), { "--port", "0", "--db", file });
        QVERIFY(service.waitForStarted(30000));
        // Reading empties the process's buffer, so the output is gathered here; the word waited
        // for may arrive in two pieces.
        QByteArray out;
        // Only a hang ends this wait; a service that listens has failed.
        QTRY_VERIFY_WITH_TIMEOUT((out += service.readAllStandardOutput(),
                                     service.state() == QProcess::NotRunning || out.contains("listening")),
            60000);
        // Stopped before the failure is reported, because QFAIL returns at once and would leave a
        // running process behind.
        if (service.state() != QProcess::NotRunning) {
            service.kill();
            service.waitForFinished(30000);
            QFAIL("the service opened a file of a newer version");
        }
        // The exit code and the message together tell a deliberate refusal from a crash. Comparing
        // the recorded steps then shows that the service neither ran a migration on the file nor
        // wrote over what the newer version had noted.
        QCOMPARE(service.exitCode(), 1);
        const QString said = QString::fromUtf8(service.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("newer version")), qPrintable(said));
        QCOMPARE(steps(), before);
    }

    // More than a factory may have on its books (fifteen digits of cents,
    // registrations and bonuses together) is refused whole, with a message;
    // a reply's number would not carry the totals exactly any more.
    void pastTheFactoryBoundRefused()
    {
        // A hundred of the largest amounts come to about ten times the bound. The first few would
        // fit on their own, so the unchanged newest id and totals prove that the batch is refused
        // as a whole and not cut off where the room ends.
        QJsonArray records;
        for (int i = 0; i < 100; ++i)
            records << batchRecord(
                QStringLiteral("钱乙"), QStringLiteral("9999999.999999"), QStringLiteral("99999"), i % bundles.size());
        records << batchRecord(QStringLiteral("钱丁"), QStringLiteral("0.01"), QStringLiteral("1"));
        const QString last = newest();
        const Totals was = totals();
        const QJsonObject reply = postArray(QStringLiteral("/admin/addzgy"), records);
        QCOMPARE(reply.value("status").toInt(), 0);
        // This is kFactoryBound written in yuan, so the user is told the actual limit.
        QVERIFY2(reply.value("message").toString().contains(QStringLiteral("9999999999999.99")),
            qPrintable(reply.value("message").toString()));
        QCOMPARE(newest(), last);
        const Totals now = totals();
        QCOMPARE(now.order, was.order);
        QCOMPARE(now.month, was.month);
    }

    // A factory filled to its bound to the cent: every total is exact in the
    // replies, settling works, and one cent more, a bonus or a deduction, is
    // refused. Last: it leaves the factory full.
    void filledToTheFactoryBound()
    {
        // Absolute values are added, so a deduction, which is stored as a negative amount, uses up
        // room just as a bonus does. Deleted rows are not filtered out here, and settled ones
        // count too.
        const auto onBooks = [&] {
            return withDb([&](standin::Db &d) {
                return d
                    .scalar(QStringLiteral("SELECT (SELECT COALESCE(SUM(ABS(cents)), 0) FROM registrations"
                                           " WHERE belong_id = ?) + (SELECT COALESCE(SUM(ABS(cents)), 0)"
                                           " FROM bonuses WHERE belong_id = ?)"),
                        { admin.belongId, admin.belongId })
                    .toLongLong();
            });
        };
        const qint64 room = kFactoryBound - onBooks();
        // There must be room for at least one largest amount, or the filling below would not test
        // large sums. This fails if earlier slots book too much.
        QVERIFY(room > kLargest);
        // The room to the cent: the largest amounts, then the rest digit by
        // digit, at most 99999 pieces a registration.
        QJsonArray records;
        // At most ten of these fit under the bound, spread over the bundles in turn.
        for (qint64 i = 0; i < room / kLargest; ++i)
            records << batchRecord(QStringLiteral("钱乙"), QStringLiteral("9999999.999999"), QStringLiteral("99999"),
                int(i % bundles.size()));
        // Smaller than one largest amount, so it is made up from the "位k" processes.
        qint64 rest = room % kLargest;
        // Works like writing a number in digits, from 1000000.00 a piece down to 0.01. Only the
        // highest unit can need many pieces: a rest just under kLargest takes 999989 of them,
        // split into ten registrations of at most 99999. For the lower units at most nine pieces
        // are left, and the last unit brings the rest to exactly zero.
        for (int k = 8; k >= 0; --k) {
            const qint64 unit = qint64(std::pow(10, k));
            // The step uses the same minimum as the record made in the body, so what is subtracted
            // is what was booked: 250000 pieces become 99999, 99999 and 50002.
            for (qint64 pieces = rest / unit; pieces > 0; pieces -= qMin<qint64>(pieces, 99999))
                records << batchRecord(QStringLiteral("位%1").arg(k), standin::centsText(unit),
                    QString::number(qMin<qint64>(pieces, 99999)), int(records.size() % bundles.size()));
            rest %= unit;
        }
        const Totals was = totals();
        // Sent as one request, so it also shows that a batch which lands exactly on the bound is
        // still accepted.
        QJsonObject reply = postArray(QStringLiteral("/admin/addzgy"), records);
        QVERIFY2(reply.value("status").toInt() == 1, qPrintable(reply.value("message").toString()));
        QCOMPARE(onBooks(), kFactoryBound);

        const Totals now = totals();
        // Every record is booked on worker, so the worker's totals and the order's must all move
        // by the full room. A total added up in floating point along the way would be most likely
        // to lose a cent here.
        QCOMPARE(now.order - was.order, room);
        QCOMPARE(now.month - was.month, room);
        QCOMPARE(now.wageList - was.wageList, room);
        QCOMPARE(now.processStats - was.processStats, room);
        QCOMPARE(now.orderWorkers - was.orderWorkers, room);

        // One cent more, by any path, is refused with the bound.
        const QString last = newest();
        // The bound in the message is checked too, so a refusal for another reason, such as a bad
        // field, does not count.
        const auto refusedAtTheBound = [](const QJsonObject &r) {
            return r.value("status").toInt() == 0
                && r.value("message").toString().contains(QStringLiteral("9999999999999.99"));
        };
        reply = postArray(QStringLiteral("/admin/addzgy"),
            { batchRecord(QStringLiteral("钱丁"), QStringLiteral("0.01"), QStringLiteral("1")) });
        QVERIFY2(refusedAtTheBound(reply), qPrintable(QJsonDocument(reply).toJson()));
        // The amount is sent as positive for both types. A deduction would lower what the worker
        // gets, yet it is refused as well, because the bound counts sizes and not signs.
        for (const char *type : { "bonus", "deduct" }) {
            reply = post(QStringLiteral("/admin/addbonusrecord"),
                { { "workid", worker }, { "type", type }, { "amount", "0.01" },
                    { "date", TestEnv::moment().toString(QStringLiteral("yyyy-MM-dd HH:mm")) }, { "reason", "全勤" } });
            QVERIFY2(refusedAtTheBound(reply), qPrintable(QJsonDocument(reply).toJson()));
        }
        QCOMPARE(newest(), last);
        QCOMPARE(onBooks(), kFactoryBound);

        // The whole order settled at once: the settlement's amount, as every
        // reply shows it, is what its registrations hold.
        reply = post(QStringLiteral("/admin/settlerecords"), { { "orderIds", QJsonArray { mainid } } });
        QVERIFY2(reply.value("status").toInt() == 1, qPrintable(reply.value("message").toString()));
        const QString settlement = reply.value("data").toObject().value("settlementId").toString();
        const qint64 settled = withDb([&](standin::Db &d) {
            return d
                .scalar(QStringLiteral("SELECT SUM(cents) FROM registrations WHERE settlement_id = ?"), { settlement })
                .toLongLong();
        });
        QVERIFY(settled >= room);
        QCOMPARE(cents(reply.value("data").toObject().value("amount")), settled);
        const QJsonObject confirm
            = post(QStringLiteral("/admin/getsalaryconfirmstatus"), { { "settlementId", settlement } });
        QCOMPARE(cents(confirm.value("settlement").toObject().value("totalAmount")), settled);
        // The settlement may hold several workers, as cutting work on this order is booked on
        // admin, so their totals are added before comparing.
        qint64 details = 0;
        for (const QJsonValue &w :
            post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", settlement } })
                .value("worklist")
                .toArray())
            details += cents(w.toObject().value("totalIncome"));
        QCOMPARE(details, settled);
    }
};

// Supplies the program's main for this class. The .moc include below it is needed because the
// class with Q_OBJECT is defined in a source file and not in a header.
TESS_TEST_MAIN(TstStandinMoney)
#include "tst_standin_money.moc"
