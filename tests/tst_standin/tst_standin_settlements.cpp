// Settlements after the fact on the stand-in: a worker's registrations of a
// period, the settlement list and content, and cancelling, which releases
// exactly what the settlement booked and nothing of another factory.

#include "fixture.h"
#include "testenv.h"

#include "jsontext.h"
#include "money.h"
#include "orderstore.h"
#include "registrationstore.h"
#include "settlementstore.h"
#include "wagestore.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTemporaryDir>


namespace {

// Reads the hour as local time, so the seconds agree with the local calendar days the requests
// name. The hour must be 0 to 23; the cases pass 9 to 13.
qint64 at(const QDate &day, int hour = 9)
{
    return QDateTime(day, QTime(hour, 0)).toSecsSinceEpoch();
}

} // namespace

// QTest uses one object for the whole run and calls init() before, and cleanup() after, each case
// and each data row. The fields therefore outlive a case, and init() has to set again whatever a
// case relies on.
class TstStandinSettlements : public QObject
{
    Q_OBJECT

private:
    // Holds the server, its port and the database. Cases write rows straight through f.db() and
    // then ask for them over the routes.
    Fixture f;
    // A list sent in pieces holds a connection of its own, which an
    // in-memory database has not: its case runs on a file.
    QTemporaryDir m_dir;
    // Numbers the database files, so that each case or row run on a file opens one of its own. It
    // grows only on the file branch of init(): five data rows use a file, which makes
    // settlements-1 to settlements-5.
    int m_starts = 0;
    QString factoryA, factoryB, workerId, otherId, order, orderB, workerB;
    // Each belongs to a factory of its own, alice to factoryA and bob to factoryB. A Caller with
    // an empty userId stands for alice in post().
    Caller alice, bob;
    // Both days are fixed when the object is made, so a run across midnight keeps one period. It
    // covers 11 days, as both ends count.
    QDate first = standin::today().addDays(-10);
    QDate last = standin::today();

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who = Caller()) const
    {
        // A default Caller has no userId and is replaced by alice, so only the calls of another
        // factory need to name who asks.
        return f.post(path, body, (who.userId.isEmpty() ? alice : who).headers());
    }
    // Writes the row directly, without a bundle, and returns its _id. The price is text in yuan
    // and the time is in seconds: 10 pieces at "2.5" later read as an income of 25.
    QString reg(
        const QString &factory, const QString &ord, const QString &user, qint64 when, int num, const QString &price)
    {
        return f.db([&](standin::Db &d) {
            return standin::insertRegistration(
                d, factory, ord, QString(), QStringLiteral("上领"), user, num, price, when, false);
        });
    }
    // Settles chosen registrations by their ids. A refused request has no settlementId, and
    // reading the missing value gives an empty string, so callers test the result with isEmpty().
    QString settleRecords(const QStringList &ids, const Caller &who = Caller())
    {
        const QJsonObject reply = post(QStringLiteral("/admin/settlerecords"),
            { { "recordIds", QJsonArray::fromStringList(ids) }, { "desc", "选择结算" } }, who);
        return reply.value("data").toObject().value("settlementId").toString();
    }
    // Settles one worker's whole period as alice. Unlike settleRecords() it names no rows: the
    // server picks what falls between the two dates, bonuses included, as
    // cancelReleasesExactlyItsOwn relies on.
    QString settleRange(const QString &worker)
    {
        const QJsonObject reply = post(QStringLiteral("/admin/settlerecords"),
            { { "startDate", first.toString("yyyy-MM-dd") }, { "endDate", last.toString("yyyy-MM-dd") },
                { "workerIds", QJsonArray { worker } }, { "desc", "x" } });
        return reply.value("data").toObject().value("settlementId").toString();
    }
    // Whatever does not convert to a number reads as 0, so the SQL should select a count or a
    // flag.
    qint64 scalar(const QString &sql, const QVariantList &values)
    {
        return f.db([&](standin::Db &d) { return d.scalar(sql, values).toLongLong(); });
    }
    // The body of workerId's list of the period, as each of its two routes
    // names the dates (newest first: the wage page's; else the export's).
    QByteArray workerListBody(bool newestFirst, int limit, int offset) const
    {
        const QString from = first.toString("yyyy-MM-dd");
        const QString to = last.toString("yyyy-MM-dd");
        // The two routes spell the keys differently: startDate and endDate on one, startdate and
        // enddate on the other. Mixing them up would send a request without its period.
        const QJsonObject body = newestFirst
            ? QJsonObject { { "workid", workerId }, { "startDate", from }, { "endDate", to }, { "limit", limit },
                  { "offset", offset } }
            : QJsonObject { { "workid", workerId }, { "startdate", from }, { "enddate", to }, { "limit", limit },
                  { "offset", offset } };
        // Returned as bytes, not as an object, so that a case can send the very same body over
        // HTTP and hand it to the router.
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    // Gives the flag as 0 or 1, so the flags of several registrations can be added up and compared
    // in one go.
    qint64 settled(const QString &id)
    {
        return scalar(QStringLiteral("SELECT settled FROM registrations WHERE _id = ?"), { id });
    }

private slots:
    void init()
    {
        // The first test names a whole case and the second a single data row. A case without rows
        // has a null tag, which qstrcmp accepts and finds unequal. Renaming the case or the row
        // "in pieces" without changing these strings would silently move it to the in-memory
        // database.
        const bool onFile = qstrcmp(QTest::currentTestFunction(), "workerListsComeInPieces") == 0
            || qstrcmp(QTest::currentDataTag(), "in pieces") == 0;
        // A failed check here makes QTest skip the case, so nothing runs against a server that did
        // not start.
        QVERIFY(onFile ? f.start(m_dir.filePath(QStringLiteral("settlements-%1.sqlite").arg(++m_starts))) : f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person w = f.person(QStringLiteral("13900000003"), QStringLiteral("worker-pw"), factoryA);
        // The workers carry a role list, while the accounts of alice and bob are made without one.
        // Only the ids of the workers' accounts are kept, because registrations and bonuses are
        // booked on them.
        workerId = f.account(w, factoryA, QStringLiteral("赵小红"), { QStringLiteral("员工") });
        const Person o = f.person(QStringLiteral("13900000004"), QStringLiteral("other-pw"), factoryA);
        otherId = f.account(o, factoryA, QStringLiteral("钱师傅"), { QStringLiteral("员工") });
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        const Person wb = f.person(QStringLiteral("13900000005"), QStringLiteral("wb-pw"), factoryB);
        workerB = f.account(wb, factoryB, QStringLiteral("孙阿姨"), { QStringLiteral("员工") });
        // The logins need the accounts made above, and they replace the callers left over from the
        // case before.
        alice = Caller::from(f.login(p.phone, p.password));
        bob = Caller::from(f.login(q.phone, q.password));
        // The value returned is the row's _id, which registrations refer to. "A-1" is the order's
        // own number, which the replies show as orderid or id; the two must not be mixed up.
        order = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryA, { { "style", "风衣" }, { "id", "A-1" } });
        });
        orderB = f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factoryB, { { "style", "毛衣" }, { "id", "B-1" } });
        });
    }
    // Runs after a failed case too, so the next init() never meets a server that is still up.
    void cleanup() { f.server.reset(); }

    void workerRegistrationsOfThePeriod()
    {
        const QString a = reg(factoryA, order, workerId, at(first.addDays(1)), 10, "2.5");
        // Lies on the last day of the period, so the count of 2 below also shows that the end date
        // is included.
        const QString b = reg(factoryA, order, workerId, at(last), 4, "1");
        reg(factoryA, order, workerId, at(first.addDays(-1)), 99, "1"); // before the period
        reg(factoryA, order, otherId, at(first.addDays(2)), 5, "1"); // another worker
        // The limit is far above the two rows expected, so a wrong count comes from the choice of
        // rows and not from paging.
        const auto load = [&](const QString &worker, const Caller &who = Caller()) {
            return post(QStringLiteral("/admin/getuserzgybydate"),
                { { "workid", worker }, { "startDate", first.toString("yyyy-MM-dd") },
                    { "endDate", last.toString("yyyy-MM-dd") }, { "limit", 50000 }, { "offset", 0 } },
                who);
        };
        const QJsonObject reply = load(workerId);
        QCOMPARE(status(reply), 1);
        // Four rows were written. The one a day too early and the one of the other worker must be
        // left out of the count as well as of the list.
        QCOMPARE(reply.value("allCount").toInt(), 2);
        const QJsonArray data = reply.value("data").toArray();
        QCOMPARE(data.size(), 2);
        // Newest first, as the record of the registration list.
        QCOMPARE(data.at(0).toObject().value("_id").toString(), b);
        QCOMPARE(data.at(1).toObject().value("_id").toString(), a);
        // 10 pieces at 2.5 give 25.
        QCOMPARE(data.at(1).toObject().value("income").toDouble(), 25.0);
        QCOMPARE(data.at(1).toObject().value("orderid").toString(), QStringLiteral("A-1"));
        // Another factory does not see this worker's registrations.
        QCOMPARE(load(workerId, bob).value("data").toArray().size(), 0);
        // A broken period is refused with a message.
        const QJsonObject bad = post(QStringLiteral("/admin/getuserzgybydate"),
            { { "workid", workerId }, { "startDate", "2026-02-30" }, { "endDate", "x" } });
        // 30 February looks like a date but is none, and "x" is not even the right shape. The
        // refusal is a reply with status 0, not an empty list that could pass for a period without
        // work.
        QCOMPARE(status(bad), 0);
        QVERIFY(!bad.value("message").toString().isEmpty());
    }

    // A worker's registrations of a period are read and sent a piece at a
    // time (chunked), each piece going on after the last one's date and row,
    // so that what a request holds does not grow with the list: the text is
    // that of the whole list, and every registration comes once, in order,
    // across pieces whose dates are all alike.
    void workerListsComeInPieces_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("offset");
        const QString wages = QStringLiteral("/admin/getuserzgybydate");
        const QString staff = QStringLiteral("/admin/zgybyworkiddate");
        // The case writes 1234 registrations. A limit of 50000 takes them all; 1001 from 499 runs
        // out after 735; 500 from 500 stops at the limit, with 234 rows still behind it.
        QTest::newRow("period, whole") << wages << true << 50000 << 0;
        QTest::newRow("period, a page across pieces") << wages << true << 1001 << 499;
        QTest::newRow("export, whole") << staff << false << 50000 << 0;
        QTest::newRow("export, a piece exactly") << staff << false << 500 << 500;
    }
    void workerListsComeInPieces()
    {
        QFETCH(QString, path);
        QFETCH(bool, newestFirst);
        QFETCH(int, limit);
        QFETCH(int, offset);
        f.db([&](standin::Db &d) {
            for (int i = 0; i < 1234; ++i) {
                // The day repeats every 3 rows and the hour every 2, so there are only six
                // different times, each shared by 205 or 206 rows. Going on after a date alone
                // would skip or repeat rows; the row number has to break the tie.
                const qint64 when = at(first.addDays(i % 3), 9 + i % 2);
                standin::insertRegistration(d, factoryA, order, QString(), QStringLiteral("上领"), workerId, 1 + i % 4,
                    QStringLiteral("1.5"), when, false);
                // Rows 0, 100 and so on to 1200 add 13 registrations of another worker at the same
                // times. A list that continues by date and row but forgets the worker would pick
                // them up.
                if (i % 100 == 0)
                    standin::insertRegistration(d, factoryA, order, QString(), QStringLiteral("上领"), otherId, 1,
                        QStringLiteral("1"), when, false);
            }
            return 0;
        });
        const QByteArray text = workerListBody(newestFirst, limit, offset);

        // Serves both ways of asking: sent with the HTTP request, and looked up by name when the
        // router is called directly. The two replies must come from the same caller to be
        // comparable.
        const QMap<QString, QString> sent = alice.headers();
        int httpStatus = 0;
        QMap<QString, QString> replyHeaders;
        const QByteArray received
            = standinSend(f.port, "POST", path, text, "application/json", sent, &httpStatus, &replyHeaders);
        QCOMPARE(httpStatus, 200);
        // Shows that the reply really went out in pieces. Without this check the comparison below
        // could pass on a reply sent whole.
        QCOMPARE(replyHeaders.value(QStringLiteral("Transfer-Encoding")), QStringLiteral("chunked"));
        // Calls the router in the same process, which gives the reply as one object. This is the
        // reference for the bytes received over HTTP.
        const QByteArray whole = QJsonDocument(f.server->router().dispatch(path, text,
                                                   [&](const char *name) { return sent.value(QLatin1String(name)); }))
                                     .toJson(QJsonDocument::Compact);
        // The comparison is byte for byte. QJsonObject writes its keys in sorted order, so the
        // text sent in pieces has to keep that order and the compact form too.
        QCOMPARE(received, whole);

        const QJsonObject reply = QJsonDocument::fromJson(whole).object();
        QCOMPARE(status(reply), 1);
        QStringList got;
        for (const QJsonValue &v : reply.value("data").toArray())
            got << v.toObject().value("_id").toString();
        QStringList expected;
        // The order expected is asked of the database itself, with rowid deciding between equal
        // dates in the same direction as the date. One arg() call fills both places of %1; an
        // empty string leaves the default, ascending.
        for (const QVariantMap &row : f.db([&](standin::Db &d) {
                 return d.query(QStringLiteral("SELECT _id FROM registrations WHERE userid = ? ORDER BY created_at %1,"
                                               " rowid %1 LIMIT ? OFFSET ?")
                                    .arg(newestFirst ? QStringLiteral("DESC") : QString()),
                     { workerId, limit, offset });
             }))
            expected << row.value("_id").toString();
        // With 1001 from 499 this is min(1001, 735) = 735. The outer qMax keeps an offset beyond
        // the last row from giving a negative count.
        QCOMPARE(got.size(), qMax(0, qMin(limit, 1234 - offset)));
        QCOMPARE(got, expected);
        // Counts the whole period, not the page: 1234 even where only 735 rows come back. It is
        // checked on the wage page's route only.
        if (newestFirst)
            QCOMPARE(reply.value("allCount").toInt(), 1234);
    }

    // The worker's lists write each record's text as they read its row;
    // every other reply builds the record by name (registrationRecord).
    // Both give the very same text for every kind of value a field holds,
    // sent in pieces (a file) or whole (one in-memory connection).
    void workerListsReadTheRecordAsEveryReplyDoes_data()
    {
        // QTest wants a column before it takes a row, but the case never fetches this one. The
        // row's tag does the work: init() reads it to choose between a file and memory.
        QTest::addColumn<bool>("unused");
        QTest::newRow("in pieces") << true;
        QTest::newRow("whole") << false;
    }
    void workerListsReadTheRecordAsEveryReplyDoes()
    {
        // Values that a writer of JSON may treat differently from Qt: an empty and a very long
        // text, quotes and backslashes, control characters, paths, a byte order mark, a character
        // beyond the basic plane, and noncharacters.
        const QStringList odd { QString(), QString(3000, QLatin1Char('x')), QStringLiteral("中文备注，含全角"),
            QStringLiteral("q\"uo\\te/"), QStringLiteral("ctl\x01\x1f\t\n\r\b\f\x7f"),
            QStringLiteral("/obj/a.png"), QStringLiteral("/pic/x.jpg?x=1"), QStringLiteral("\uFEFF开头"),
            QStringLiteral("衬衫\U0001F455"), QString(QChar(0xFFFE)) + QStringLiteral("a\uFDD0"),
            QStringLiteral("€½") };
        const QStringList columns { "remark", "pushname", "pushid", "logo", "updatename", "updatereason", "batch",
            "gyname", "loss", "oldprice", "oldwage", "work", "sumup", "duration", "wage", "oldnum", "oldduration" };
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET logo = '/obj/order.png' WHERE _id = ?"), { order });
            const QString bundle = standin::insertBundle(
                d, factoryA, order, QStringLiteral("cut-1"), 7, QStringLiteral("藏青"), QStringLiteral("XL"), 30, false, 0);
            d.exec(QStringLiteral("UPDATE bundles SET batch = '第3床' WHERE _id = ?"), { bundle });
            for (int i = 0; i < 24; ++i) {
                // Records 0, 3, 6 and so on have no bundle, 8 of the 24, so the fields taken from
                // a bundle are compared both filled and missing. The price alternates between 1.15
                // and 0.07.
                const QString id = standin::insertRegistration(d, factoryA, order, i % 3 ? bundle : QString(),
                    QStringLiteral("上领"), workerId, 1 + i, i % 2 ? QStringLiteral("0.07") : QStringLiteral("1.15"),
                    at(first.addDays(i % 3), 9 + i % 5), i % 4 == 0);
                // Every column meets every odd value, before the overwrites below. Its 24 sums i +
                // c hold each remainder of 11 at least twice, 11 apart, and two such sums cannot
                // both be multiples of 3, which are skipped. Record 0 leaves remark alone and puts
                // the 3000 letters in pushname. The column name goes in by arg(), since SQL binds
                // values only.
                for (int c = 0; c < columns.size(); ++c)
                    if ((i + c) % 3)
                        d.exec(QStringLiteral("UPDATE registrations SET %1 = ? WHERE _id = ?").arg(columns.at(c)),
                            { odd.at((i + c) % odd.size()), id });
                // Records 1, 5, 9 and so on to 21 have an update time, and the others do not, so
                // both forms of the field are compared.
                if (i % 4 == 1)
                    d.exec(QStringLiteral("UPDATE registrations SET updatedate = '2026-12-01 10:00:00'"
                                          " WHERE _id = ?"),
                        { id });
                // Bytes that are no UTF-8, a blob, and figures of whole yuan.
                if (i % 6 == 2)
                    d.exec(QStringLiteral("UPDATE registrations SET remark = CAST(x'e4b8' AS TEXT),"
                                          " pushname = x'41c3', work = CAST(x'41c0af42' AS TEXT) WHERE _id = ?"),
                        { id });
                // Records 3, 9, 15 and 21 have a price without decimals, in place of their 0.07.
                if (i % 6 == 3)
                    d.exec(QStringLiteral("UPDATE registrations SET price = '100' WHERE _id = ?"), { id });
            }
            return 0;
        });
        // The same host goes into the request's Host header and into registrationRecord() below,
        // so whatever a record derives from it is equal on both sides.
        const QString servedAt = QStringLiteral("127.0.0.1:%1").arg(f.port);
        QMap<QString, QString> headers = alice.headers();
        headers.insert(QStringLiteral("Host"), servedAt);
        for (const bool newestFirst : { true, false }) {
            int httpStatus = 0;
            const QByteArray text = standinSend(f.port, "POST",
                newestFirst ? QStringLiteral("/admin/getuserzgybydate") : QStringLiteral("/admin/zgybyworkiddate"),
                workerListBody(newestFirst, 100, 0), "application/json", headers, &httpStatus);
            QCOMPARE(httpStatus, 200);
            // The reply is parsed to keep its other fields. Only data is replaced by the expected
            // records before it is written out again, so a difference at the end lies in the
            // records or in the form of the text.
            QJsonObject reply = QJsonDocument::fromJson(text).object();
            QVERIFY2(status(reply) == 1, text.left(300).constData());
            QJsonArray expected;
            // Builds each record by name from the shared select, in the order of the route under
            // test, so the arrays can be compared without sorting.
            for (const QVariantMap &row : f.db([&](standin::Db &d) {
                     return d.query(standin::registrationSelect()
                             + QStringLiteral(" WHERE r.userid = ? ORDER BY r.created_at %1, r.rowid %1")
                                   .arg(newestFirst ? QStringLiteral("DESC") : QString()),
                         { workerId });
                 }))
                expected.append(standin::registrationRecord(row, servedAt));
            // Guards against comparing two empty lists. The request's limit of 100 is above 24, so
            // the reply is not cut either.
            QCOMPARE(expected.size(), 24);
            reply.insert(QStringLiteral("data"), expected);
            QCOMPARE(text, QJsonDocument(reply).toJson(QJsonDocument::Compact));
        }
    }

    // The text a list writes itself is Qt's text of the same value: strings
    // of every kind of character, numbers of every kind of amount, and
    // local dates across the zone's changes and outside the C library's
    // years.
    void jsonTextIsQtsOwn()
    {
        // A JSON document holds only an array or an object, so the value is wrapped in an array
        // and the brackets are cut off again: 2.5 becomes [2.5], and the three characters in the
        // middle are kept.
        const auto qtText = [](const QJsonValue &v) {
            const QByteArray t = QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact);
            return t.mid(1, t.size() - 2);
        };
        // The length 5 keeps the zero byte inside its string. The byte order mark and "bom" are
        // two literals because b is a hex digit and would be read into the last escape. Several
        // entries are no valid UTF-8, such as a character cut after two of its three bytes.
        QList<QByteArray> bytes { "", "plain", "中文，全角", "q\"\\/", QByteArray("nul\0x", 5), "\x01\x1f\x7f\t\n",
            "\xef\xbb\xbf" "bom", "x\xef\xbb\xbf", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\xf0\x9f\x91\x95",
            "\xef\xbf\xbe", "\xef\xb7\x90", "\xef\xbf\xbd", "\xe0\x80\x80", "\xc2\x80", "\xff" };
        // Tries both forms of appendJsonString, from bytes and from a QString. Bytes that are no
        // UTF-8 must come out as QString::fromUtf8 replaces them. The function appends, so out is
        // cleared before each use.
        for (const QByteArray &b : bytes) {
            std::string out;
            standin::appendJsonString(&out, b.constData(), b.size());
            const QString text = QString::fromUtf8(b.constData(), b.size());
            QCOMPARE(QByteArray::fromStdString(out), qtText(text));
            out.clear();
            standin::appendJsonString(&out, text);
            QCOMPARE(QByteArray::fromStdString(out), qtText(text));
        }
        // Half of a surrogate pair can stand in a QString but not in valid UTF-8, so only the
        // QString form can be given it.
        const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        std::string out;
        standin::appendJsonString(&out, lone);
        QCOMPARE(QByteArray::fromStdString(out), qtText(lone));
        // Every single byte, every UTF-16 unit (the surrogates alone
        // included) and every code point, each alone and between letters,
        // through both writers: a sample of control characters missed an
        // escape of its own. Qt writes a block of them as one array, whose
        // items are each value's own text.
        const auto allTheSame = [&](const QList<QByteArray> &values) {
            QJsonArray array;
            QByteArray ours = "[";
            QByteArray oursFromText = "[";
            for (const QByteArray &v : values) {
                const QString text = QString::fromUtf8(v.constData(), v.size());
                array.append(text);
                out.clear();
                standin::appendJsonString(&out, v.constData(), v.size());
                // Each item is followed by a comma, and the last comma is then turned into the
                // closing bracket. The list must not be empty, or the opening bracket would be
                // overwritten; inBlocks always passes at least one value.
                ours += QByteArray::fromStdString(out) + ',';
                out.clear();
                standin::appendJsonString(&out, text);
                oursFromText += QByteArray::fromStdString(out) + ',';
            }
            ours.back() = ']';
            oursFromText.back() = ']';
            const QByteArray qt = QJsonDocument(array).toJson(QJsonDocument::Compact);
            return ours == qt && oursFromText == qt;
        };
        // Returns the first value of the failing block in hex, or an empty string when all agree,
        // so a QCOMPARE against QString() shows where to look. The inner variable first hides the
        // period's first day here.
        const auto inBlocks = [&](uint from, uint to, const std::function<QByteArray(uint)> &utf8) {
            for (uint first = from; first <= to; first += 4096) {
                QList<QByteArray> values;
                for (uint c = first; c <= std::min(to, first + 4095); ++c) {
                    const QByteArray v = utf8(c);
                    values << v;
                    // Beyond the basic plane every text goes to Qt whole.
                    if (c < 0x10000)
                        values << "a" + v + "b";
                }
                if (!allTheSame(values))
                    return QString::number(first, 16);
            }
            return QString();
        };
        // A single byte from 0x80 up is no valid UTF-8, so the upper half of this range tests the
        // replacement of bad input.
        QCOMPARE(inBlocks(0, 0xFF, [](uint c) { return QByteArray(1, char(c)); }), QString());
        // The units as text: a lone surrogate has no UTF-8 of its own.
        for (uint unit = 0; unit <= 0xFFFF; ++unit) {
            const QString alone { QChar(ushort(unit)) };
            for (const QString &t : { alone, QStringLiteral("a") + alone + QStringLiteral("b") }) {
                out.clear();
                standin::appendJsonString(&out, t);
                if (QByteArray::fromStdString(out) != qtText(t))
                    QFAIL(qPrintable(QString::number(unit, 16)));
            }
        }
        QCOMPARE(inBlocks(0, 0x10FFFF,
                     [](uint c) {
                         // A surrogate as the three bytes it would take, which are no UTF-8.
                         if (c >= 0xD800 && c <= 0xDFFF) {
                             // Packs the number as UTF-8 would pack any other of its size: 0xD800
                             // gives ED A0 80. Going through QString would replace it first, and
                             // the bytes would never reach the writer.
                             const char bytes[] = { char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                                 char(0x80 | (c & 0x3F)) };
                             return QByteArray(bytes, 3);
                         }
                         return QString::fromUcs4(&c, 1).toUtf8();
                     }),
            QString());
        // Amounts with no, one and two decimals, below one yuan, negative, and large. The largest
        // is 2^53 times 100, and 2^53 is where a double stops holding every whole number.
        QList<qint64> cents { 0, 1, 7, 10, 99, 100, 101, 115, 12345, 100000, 99999999, 100000000, -1, -100, -115,
            900719925474099200LL };
        // Adds 429 small amounts and the same times 1001: 7 brings 7 and 7007, and the last, 2996,
        // brings 2998996.
        for (qint64 c = 0; c < 3000; c += 7)
            cents << c << c * 1001;
        for (const qint64 c : cents) {
            out.clear();
            standin::appendJsonNumber(&out, standin::centsNumber(c));
            QVERIFY2(QByteArray::fromStdString(out) == qtText(standin::centsNumber(c)), qPrintable(QString::number(c)));
        }
        // Numbers that no amount in cents gives: a negative zero, a huge exponent, a sum that
        // needs 17 digits, and 2^53 + 1, which a double rounds to 2^53.
        for (const double d : { -0.0, 1e300, 0.1 + 0.2, 9007199254740993.0 }) {
            out.clear();
            standin::appendJsonNumber(&out, d);
            QCOMPARE(QByteArray::fromStdString(out), qtText(d));
        }

        // A variable that is not set reads as null and one set to nothing as empty, so the guard
        // can tell whether to remove TZ or write it back.
        const QByteArray zone = qgetenv("TZ");
        // A failed check returns from the case at once. The guard still puts the zone back, which
        // the cases after this one need, as at() and the server use local time.
        const auto restore = qScopeGuard([&] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            tzset();
        });
        for (const char *name : { "Europe/Berlin", "America/Sao_Paulo", "Asia/Shanghai", "UTC" }) {
            qputenv("TZ", name);
            // Made anew for each zone, after TZ is set, so that nothing it may hold from the zone
            // before can be used.
            standin::LocalDateText dates;
            QList<qint64> moments { 0, -1, -86400LL * 400, 2145916799, 2145916800, 4102444800LL, 1711846800,
                1711846799, 1729990800, 1729990799 };
            // A step of 17 days, 59 minutes and 59 seconds moves through the seasons and the hours
            // of the day at once. Each moment is asked twice in a row, so a repeated answer is
            // checked as well as a first one.
            for (qint64 m = 1700000000; m < 1800000000; m += 86400 * 17 + 3599)
                moments << m << m;
            for (const qint64 m : moments)
                QCOMPARE(QString::fromStdString(dates.of(m)),
                    QDateTime::fromSecsSinceEpoch(m).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
    }

    void listAndDetails()
    {
        const QString a = reg(factoryA, order, workerId, at(first.addDays(1)), 10, "2.5");
        const QString b = reg(factoryA, order, workerId, at(first.addDays(2)), 2, "2.5");
        const QString id = settleRecords({ a, b });
        QVERIFY(!id.isEmpty());
        // Eleven settlements of one registration each, besides the one above, make 12: a full page
        // of 10 and a second page of 2.
        for (int i = 0; i < 11; ++i)
            settleRecords({ reg(factoryA, order, otherId, at(first.addDays(3)), 1, "1") });
        const QJsonObject page1 = post(QStringLiteral("/admin/getsettlements"), { { "page", 1 }, { "limit", 10 } });
        QCOMPARE(status(page1), 1);
        QCOMPARE(page1.value("total").toInt(), 12);
        QCOMPARE(page1.value("settlements").toArray().size(), 10);
        const QJsonArray page2 = post(QStringLiteral("/admin/getsettlements"), { { "page", 2 }, { "limit", 10 } })
                                     .value("settlements")
                                     .toArray();
        QCOMPARE(page2.size(), 2);
        // Sought on both pages, because the twelve are made almost at once and their order is not
        // what this case checks. If it is not found, the object stays empty and the amount below
        // fails.
        QJsonObject mine;
        for (const QJsonArray &rows : { page1.value("settlements").toArray(), page2 })
            for (const QJsonValue &v : rows)
                if (v.toObject().value("_id").toString() == id)
                    mine = v.toObject();
        // 10 and 2 pieces at 2.5 give 25 + 5 = 30.
        QCOMPARE(mine.value("totalAmount").toDouble(), 30.0);
        // The name of the account that settled, not of the worker who is paid.
        QCOMPARE(mine.value("work").toString(), QStringLiteral("爱丽丝"));
        QVERIFY(mine.value("settledAt").toDouble() > 1000000000);
        // The other factory has none.
        QCOMPARE(post(QStringLiteral("/admin/getsettlements"), { { "page", 1 }, { "limit", 10 } }, bob)
                     .value("total")
                     .toInt(),
            0);

        const QJsonObject details = post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", id } });
        QCOMPARE(status(details), 1);
        const QJsonArray workers = details.value("worklist").toArray();
        QCOMPARE(workers.size(), 1);
        const QJsonObject w = workers.at(0).toObject();
        QCOMPARE(w.value("workname").toString(), QStringLiteral("赵小红"));
        QCOMPARE(w.value("totalNum").toInt(), 12);
        QCOMPARE(w.value("totalIncome").toDouble(), 30.0);
        QCOMPARE(w.value("records").toArray().size(), 2);
        // Both registrations share process and price, so the two records fall into one group of 12
        // pieces.
        QCOMPARE(w.value("workGroups").toArray().size(), 1);
        QCOMPARE(w.value("workGroups").toArray().at(0).toObject().value("totalNum").toInt(), 12);
        // In a record the number of pieces is text, while the totals are numbers.
        QVERIFY(w.value("records").toArray().at(0).toObject().value("num").isString());
        QCOMPARE(status(post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", id } }, bob)), 0);
    }

    void cancelReleasesExactlyItsOwn()
    {
        const QString a = reg(factoryA, order, workerId, at(first.addDays(1)), 10, "1");
        const QString b = reg(factoryA, order, workerId, at(first.addDays(2)), 3, "1");
        const QString kept = reg(factoryA, order, otherId, at(first.addDays(2)), 7, "1");
        // Both workers get a bonus on the same day inside the period, so the cancelling can be
        // checked on bonuses as well as on registrations.
        f.db([&](standin::Db &d) {
            return standin::insertBonus(
                d, factoryA, workerId, 500, QStringLiteral("全勤"), first.addDays(3), at(first.addDays(3)));
        });
        f.db([&](standin::Db &d) {
            return standin::insertBonus(
                d, factoryA, otherId, 600, QStringLiteral("全勤"), first.addDays(3), at(first.addDays(3)));
        });
        // The worker's range with the bonus, then the other worker's.
        const QString mine = settleRange(workerId);
        // The two settlements cover the same dates and differ only in the worker. A cancel that
        // went by period instead of by settlement would release both.
        const QString theirs = settleRange(otherId);
        QVERIFY(!mine.isEmpty() && !theirs.isEmpty());
        // The sum is 3 only if every one of the three is settled, the state from which the
        // cancelling starts.
        QCOMPARE(settled(a) + settled(b) + settled(kept), 3);

        // Another factory's caller names a settlement it does not own.
        const QJsonObject foreign = post(QStringLiteral("/admin/unsettlerecords"), { { "settlementId", mine } }, bob);
        QCOMPARE(status(foreign), 0);
        QVERIFY(!foreign.value("message").toString().isEmpty());
        // A refusal must also leave the data alone: the status by itself would not show a release
        // that happened before the check.
        QCOMPARE(settled(a), 1);

        const QJsonObject done = post(QStringLiteral("/admin/unsettlerecords"), { { "settlementId", mine } });
        QCOMPARE(status(done), 1);
        QCOMPARE(settled(a), 0);
        QCOMPARE(settled(b), 0);
        // The other worker's registration stays booked, as do the bonus and the settlement row
        // checked below. The cancelled settlement's own row is gone, not just marked.
        QCOMPARE(settled(kept), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT settled FROM bonuses WHERE userid = ?"), { workerId }), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT settled FROM bonuses WHERE userid = ?"), { otherId }), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM settlements WHERE _id = ?"), { mine }), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM settlements WHERE _id = ?"), { theirs }), 1);
        // Cancelled once: a second cancel is refused, and the released
        // registrations can be settled again.
        QCOMPARE(status(post(QStringLiteral("/admin/unsettlerecords"), { { "settlementId", mine } })), 0);
        QVERIFY(!settleRecords({ a }).isEmpty());
    }

    // The counterpart of the refusal above: here alice of factoryA names a settlement of factoryB,
    // whose registration and row must both stay. An empty id is refused too.
    void foreignSettlementIsRefused()
    {
        const QString foreignReg = reg(factoryB, orderB, workerB, at(first.addDays(1)), 4, "1");
        const QString foreignId = settleRecords({ foreignReg }, bob);
        QVERIFY(!foreignId.isEmpty());
        const QJsonObject reply = post(QStringLiteral("/admin/unsettlerecords"), { { "settlementId", foreignId } });
        QCOMPARE(status(reply), 0);
        QCOMPARE(settled(foreignReg), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM settlements WHERE _id = ?"), { foreignId }), 1);
        QCOMPARE(status(post(QStringLiteral("/admin/unsettlerecords"), { { "settlementId", "" } })), 0);
    }

    void ordersOfASettlementByOrder()
    {
        reg(factoryA, order, workerId, at(first.addDays(1)), 10, "2.5");
        // Settles by order instead of by registration. Only this kind of settlement lists orders
        // in its details.
        const QJsonObject byOrder = post(
            QStringLiteral("/admin/settlerecords"), { { "orderIds", QJsonArray { order } }, { "desc", "按订单" } });
        const QString id = byOrder.value("data").toObject().value("settlementId").toString();
        QVERIFY(!id.isEmpty());
        const QJsonArray orders = post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", id } })
                                      .value("orderIds")
                                      .toArray();
        QCOMPARE(orders.size(), 1);
        const QJsonObject o = orders.at(0).toObject();
        QCOMPARE(o.value("id").toString(), QStringLiteral("A-1"));
        QCOMPARE(o.value("style").toString(), QStringLiteral("风衣"));
        // Only the types are checked for these two: batch must be text even when the order has
        // none, and actualnum a number.
        QVERIFY(o.value("batch").isString());
        QVERIFY(o.value("actualnum").isDouble());
        // A settlement of chosen registrations has no orders.
        const QString chosen = settleRecords({ reg(factoryA, order, workerId, at(first.addDays(2)), 1, "1") });
        QCOMPARE(post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", chosen } })
                     .value("orderIds")
                     .toArray()
                     .size(),
            0);
    }

    // The two registrations at 2.5 have the one at 3 between them in the list, so grouping only
    // neighbours would give three groups. Expected are two: 10 + 6 = 16 pieces, then 4.
    void groupsByProcessAndPrice()
    {
        const QString a = reg(factoryA, order, workerId, at(first.addDays(1)), 10, "2.5");
        const QString b = reg(factoryA, order, workerId, at(first.addDays(2)), 4, "3");
        const QString c = reg(factoryA, order, workerId, at(first.addDays(2)), 6, "2.5");
        const QString id = settleRecords({ a, b, c });
        const QJsonArray groups = post(QStringLiteral("/admin/getsettlementdetails"), { { "settlementId", id } })
                                      .value("worklist")
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value("workGroups")
                                      .toArray();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).toObject().value("price").toString(), QStringLiteral("2.5"));
        QCOMPARE(groups.at(0).toObject().value("totalNum").toInt(), 16);
        QCOMPARE(groups.at(1).toObject().value("totalNum").toInt(), 4);
    }

    void salaryConfirmations()
    {
        // 10 at 2.5 and 4 at 1 give 25 + 4 = 29, the total checked below.
        const QString a = reg(factoryA, order, workerId, at(first.addDays(1)), 10, "2.5");
        const QString b = reg(factoryA, order, otherId, at(first.addDays(1)), 4, "1");
        const QString id = settleRecords({ a, b });
        const qint64 confirmedAt = at(last, 10);
        // The second confirmation comes an hour later. The time read back at the end must still be
        // the first one.
        f.db([&](standin::Db &d) {
            standin::confirmSalary(d, factoryA, id, otherId, confirmedAt);
            standin::confirmSalary(d, factoryA, id, otherId, confirmedAt + 3600); // the first time stays
            return 0;
        });
        const QJsonObject reply = post(QStringLiteral("/admin/getsalaryconfirmstatus"), { { "settlementId", id } });
        QCOMPARE(status(reply), 1);
        const QJsonObject s = reply.value("settlement").toObject();
        QCOMPARE(s.value("desc").toString(), QStringLiteral("选择结算"));
        QCOMPARE(s.value("totalAmount").toDouble(), 29.0);
        // Here the time is ISO text, while the settlement list gives settledAt as a number.
        QVERIFY(QDateTime::fromString(s.value("settledAt").toString(), Qt::ISODate).isValid());
        const QJsonArray workers = reply.value("workers").toArray();
        QCOMPARE(workers.size(), 2);
        QJsonObject mine, theirs;
        // The conditional picks which of the two objects is assigned to, so the case does not
        // depend on the order of the workers.
        for (const QJsonValue &v : workers)
            (v.toObject().value("_id").toString() == workerId ? mine : theirs) = v.toObject();
        QCOMPARE(mine.value("workname").toString(), QStringLiteral("赵小红"));
        // Compared as a JSON value: a missing field is undefined and fails, whereas toBool() would
        // read it as false and pass.
        QCOMPARE(mine.value("hasConfirmed"), QJsonValue(false));
        QCOMPARE(mine.value("totalIncome").toDouble(), 25.0);
        QCOMPARE(theirs.value("hasConfirmed"), QJsonValue(true));
        QCOMPARE(
            QDateTime::fromString(theirs.value("confirmTime").toString(), Qt::ISODate).toSecsSinceEpoch(), confirmedAt);
    }

    void bothViewsRefuseAnotherFactory()
    {
        const QString id = settleRecords({ reg(factoryA, order, workerId, at(first.addDays(1)), 10, "2.5") });
        // The same id is then asked for by its owner and answered with 1, so the refusal comes
        // from the factory and not from a settlement that does not exist.
        for (const char *path : { "/admin/getsettlementdetails", "/admin/getsalaryconfirmstatus" }) {
            const QJsonObject refused = post(QLatin1String(path), { { "settlementId", id } }, bob);
            QCOMPARE(status(refused), 0);
            QVERIFY(!refused.value("message").toString().isEmpty());
            QCOMPARE(status(post(QLatin1String(path), { { "settlementId", id } })), 1);
        }
    }
};

// The moc file is included after the class because its generated code needs the full definition,
// which exists only in this source.
TESS_TEST_MAIN(TstStandinSettlements)
#include "tst_standin_settlements.moc"
