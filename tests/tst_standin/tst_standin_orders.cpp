// The order list and order search of the stand-in: paging, the filters,
// the search terms, the computed figures, and that a caller only ever sees
// orders of the factory of its session.

#include "fixture.h"
#include "querywatchtestaccess.h"
#include "testenv.h"

#include "orderstore.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

namespace {
// Noon of a past day; for today some minutes ago, but never before midnight,
// so that the tests hold at any time of day.
qint64 daysAgo(int days, int minutes = 0)
{
    const QDateTime midnight(standin::today(), QTime(0, 0));
    // More minutes mean an earlier time: daysAgo(1, 5) is yesterday at 11:55. Starting from noon
    // leaves hours to spare on both sides, so the small offsets used in these tests cannot move an
    // order into a neighbouring day.
    if (days > 0)
        return midnight.addDays(-days).addSecs(12 * 3600 - 60 * minutes).toSecsSinceEpoch();
    // The extra minute keeps the time in the past: daysAgo(0) is one minute ago and daysAgo(0, 5)
    // six. Shortly after midnight several calls give the same value, midnight itself. Tests that
    // compare an order of rows therefore create the older orders first and count on the later one
    // being listed first when times are equal.
    return qMax(midnight.toSecsSinceEpoch(), standin::nowSecs() - 60 * minutes - 60);
}

// The styles come out in the order of the reply, so comparing this list checks the sorting as well
// as the selection. A reply without data gives an empty list.
QStringList styles(const QJsonObject &reply)
{
    QStringList s;
    for (const QJsonValue &o : reply.value(QStringLiteral("data")).toArray())
        s << o.toObject().value(QStringLiteral("style")).toString();
    return s;
}
} // namespace

class TstStandinOrders : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    // The ids of the two factories, set again by init() for each run. Factory B exists so that its
    // orders can turn up where they must not.
    QString factoryA, factoryB;
    Caller alice; // administrator of A

    // Writes past the service's routes, because the tests must choose the creation time
    // themselves. The result is the _id of the new order, which later SQL and registrations refer
    // to.
    QString order(const QString &factory, const QJsonObject &record, qint64 createdAt)
    {
        return f.db([&](standin::Db &d) { return standin::insertOrder(d, factory, record, createdAt); });
    }
    // The short form for tests that tell their orders apart by style alone. A plain string as
    // second argument selects this overload, a braced list of pairs the one above.
    QString order(const QString &factory, const QString &style, qint64 createdAt, bool completed = false)
    {
        return order(
            factory, { { QStringLiteral("style"), style }, { QStringLiteral("completed"), completed } }, createdAt);
    }
    // The registration belongs to an order but to no bundle: the bundle id stays empty. Its price
    // is fixed at 1, since the tests that use this helper look at times, numbers and the settled
    // flag only.
    void registration(const QString &factory, const QString &orderId, qint64 at, int num = 1,
        const QString &process = QStringLiteral("车缝"), bool settled = false)
    {
        f.db([&](standin::Db &d) {
            standin::insertRegistration(
                d, factory, orderId, QString(), process, QStringLiteral("w"), num, QStringLiteral("1"), at, settled);
        });
    }
    // The body goes out exactly as given, so a test can leave out limit, offset or filterMode, or
    // send values of the wrong type. The session is Alice's whatever the body says.
    QJsonObject list(const QJsonObject &body) const
    {
        return f.post(QStringLiteral("/admin/getorderlist"), body, alice.headers());
    }
    QJsonObject search(const QString &keywords) const
    {
        return f.post(
            QStringLiteral("/admin/searchorder"), { { QStringLiteral("keywords"), keywords } }, alice.headers());
    }

private slots:
    // A failed check here makes Qt Test skip the test function. Without a token each request would
    // be refused, and tests that expect a refusal would then pass for the wrong reason.
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person p = f.person(QStringLiteral("13900000001"), QStringLiteral("alice-pw"), factoryA);
        f.account(p, factoryA, QStringLiteral("爱丽丝"));
        const Person q = f.person(QStringLiteral("13900000002"), QStringLiteral("bob-pw"), factoryB);
        f.account(q, factoryB, QStringLiteral("鲍勃"));
        alice = Caller::from(f.login(p.phone, p.password));
        QVERIFY(!alice.token.isEmpty());
    }

    // The fixture is a member and outlives the single test, so its server has to be dropped here;
    // init() starts the next one.
    void cleanup() { f.server.reset(); }

    void paging()
    {
        // A22 is the newest, one minute after A21, and A00 the oldest. The two-digit numbers only
        // keep the names equal in length; the expected order comes from the times.
        for (int i = 0; i < 23; ++i)
            order(factoryA, QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), daysAgo(0, 23 - i));
        // Three orders that would raise allCount from 23 to 26 if the list looked beyond the
        // session's factory.
        for (int i = 0; i < 3; ++i)
            order(factoryB, QStringLiteral("B%1").arg(i), daysAgo(0, 100 - i));

        QStringList seen;
        // Three pages of ten over 23 orders: 10, 10 and 3 rows. allCount has to stay 23 on each of
        // them, as it counts what the filter matches and not what the page holds.
        for (int offset : { 0, 10, 20 }) {
            // The factory id of the body counts for nothing: the session's does.
            const QJsonObject reply = list({ { QStringLiteral("limit"), 10 }, { QStringLiteral("offset"), offset },
                { QStringLiteral("belong_id"), factoryB }, { QStringLiteral("filterMode"), QStringLiteral("all") } });
            QCOMPARE(status(reply), 1);
            QCOMPARE(reply.value(QStringLiteral("type")).toString(), QStringLiteral("SUCCESS"));
            QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), 23);
            QCOMPARE(reply.value(QStringLiteral("offset")).toInt(), offset);
            QCOMPARE(reply.value(QStringLiteral("data")).toArray().size(), offset == 20 ? 3 : 10);
            seen << styles(reply);
        }
        // The three pages joined together must be A22 down to A00. An order shown on two pages, or
        // lost between two, would break this comparison even where the sizes are right.
        QStringList newestFirst;
        for (int i = 22; i >= 0; --i)
            newestFirst << QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(seen, newestFirst);

        // An offset behind the last order is no error: the page is empty, but the count still says
        // 23, so a client can find its way back. filterMode is left out here and the list answers
        // all the same.
        const QJsonObject past = list({ { QStringLiteral("limit"), 10 }, { QStringLiteral("offset"), 40 } });
        QCOMPARE(past.value(QStringLiteral("allCount")).toInt(), 23);
        QVERIFY(past.value(QStringLiteral("data")).toArray().isEmpty());
    }

    // Whatever a client sends as limit and offset, the page stays within
    // 1..200 rows and never starts before the first order.
    void pagingValuesOutOfRange_data()
    {
        // The columns hold QJsonValue and not int, so that one table can carry numbers, texts and
        // doubles far outside the range of an int, just as they arrive in a request.
        QTest::addColumn<QJsonValue>("limit");
        QTest::addColumn<QJsonValue>("offset");
        QTest::addColumn<int>("rows");
        QTest::newRow("limit as text") << QJsonValue(QStringLiteral("5")) << QJsonValue(0) << 5;
        // A text that is no number falls back to a page of 20, while a number out of range is
        // moved to the nearest bound: 0 and -7 become 1.
        QTest::newRow("limit not a number") << QJsonValue(QStringLiteral("abc")) << QJsonValue(0) << 20;
        QTest::newRow("limit zero") << QJsonValue(0) << QJsonValue(0) << 1;
        QTest::newRow("limit negative") << QJsonValue(-7) << QJsonValue(0) << 1;
        // Converting 1e300 straight to an int is undefined in C++, so the value must be bounded
        // while it is still a double. Bounded to 200, the page has room for all 23 orders.
        QTest::newRow("limit far too large") << QJsonValue(1e300) << QJsonValue(0) << 23;
        QTest::newRow("limit far too small") << QJsonValue(-1e300) << QJsonValue(0) << 1;
        QTest::newRow("offset negative") << QJsonValue(3) << QJsonValue(-40) << 3;
        QTest::newRow("offset far too small") << QJsonValue(3) << QJsonValue(-1e300) << 3;
        // A huge offset must stay huge enough to lie behind the last order. If it wrapped round or
        // fell back to 0, three rows would come instead of none.
        QTest::newRow("offset far too large") << QJsonValue(3) << QJsonValue(1e300) << 0;
    }
    void pagingValuesOutOfRange()
    {
        QFETCH(QJsonValue, limit);
        QFETCH(QJsonValue, offset);
        QFETCH(int, rows);
        for (int i = 0; i < 23; ++i)
            order(factoryA, QStringLiteral("A%1").arg(i), daysAgo(1, i));
        const QJsonObject reply = list({ { QStringLiteral("limit"), limit }, { QStringLiteral("offset"), offset } });
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), 23);
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().size(), rows);
        // Read as a double because toInt() gives 0 for a number that does not fit an int, and a
        // wrong large or negative offset would then pass unnoticed.
        QVERIFY(reply.value(QStringLiteral("offset")).toDouble() >= 0);
    }

    void filterModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        // The service's clock stands at the middle of a month: yesterday's
        // order is one of this month's.
        const QStringList month { QStringLiteral("今天收藏"), QStringLiteral("今天"), QStringLiteral("昨天") };
        // The expected lists are newest first. The deleted order and those of factory B are in
        // none of them, although each would match several filters.
        QTest::newRow("all") << "all" << QStringList { "今天收藏", "今天", "昨天", "上月完成", "去年" };
        QTest::newRow("favorites") << "favorites" << QStringList { "今天收藏" };
        // This filter goes by the time of the registration and not by that of the order: the order
        // of 400 days ago is listed because it was registered on today, while 今天 was created today
        // but has no registration.
        QTest::newRow("todayRegistered") << "todayRegistered" << QStringList { "今天收藏", "去年" };
        QTest::newRow("todayCreated") << "todayCreated" << QStringList { "今天收藏", "今天" };
        QTest::newRow("monthCreated") << "monthCreated" << month;
        QTest::newRow("inProgress") << "inProgress" << QStringList { "今天收藏", "今天", "昨天", "去年" };
        QTest::newRow("completed") << "completed" << QStringList { "上月完成" };
    }
    void filterModes()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);

        // 今天 is created before the favourite and is a minute older, so the favourite comes first
        // in the expected lists, also when both times are held at midnight.
        order(factoryA, QStringLiteral("今天"), daysAgo(0, 2));
        const QString favourite = order(factoryA, QStringLiteral("今天收藏"), daysAgo(0, 1));
        const QString yesterday = order(factoryA, QStringLiteral("昨天"), daysAgo(1));
        const QString lastMonth = order(factoryA, QStringLiteral("上月完成"), daysAgo(40), true);
        const QString lastYear = order(factoryA, QStringLiteral("去年"), daysAgo(400));
        // Created today, open, registered on today and among the favourites: only its deleted
        // flag, set further down, keeps this order out of the lists.
        const QString removed = order(factoryA, QStringLiteral("已删除"), daysAgo(0, 3));
        registration(factoryA, favourite, daysAgo(0, 5));
        registration(factoryA, lastYear, daysAgo(0, 5));
        // Two registrations that are not from today. They catch a todayRegistered filter that asks
        // whether an order has any registration at all.
        registration(factoryA, yesterday, daysAgo(1, 5));
        registration(factoryA, lastMonth, daysAgo(2));
        registration(factoryA, removed, daysAgo(0, 5));

        // Factory B has an order for every filter, and one of them is even
        // among Alice's favourites.
        const QString foreignFavourite = order(factoryB, QStringLiteral("乙今天收藏"), daysAgo(0, 1));
        order(factoryB, QStringLiteral("乙完成"), daysAgo(40), true);
        registration(factoryB, foreignFavourite, daysAgo(0, 5));

        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET deleted = 1 WHERE _id = ?"), { removed });
            // The favourites are kept as the text of a JSON array in the user's row. Of the three
            // ids only the first may come back: the second belongs to factory B and the third is
            // deleted, so the filter has to check both besides the id.
            d.exec(QStringLiteral("UPDATE users SET favoriteOrders = ? WHERE _id = ?"),
                { QString::fromUtf8(QJsonDocument(QJsonArray { favourite, foreignFavourite, removed }).toJson()),
                    alice.userId });
        });

        const QJsonObject reply = list({ { QStringLiteral("limit"), 20 }, { QStringLiteral("offset"), 0 },
            { QStringLiteral("belong_id"), factoryB }, { QStringLiteral("filterMode"), mode } });
        QCOMPARE(status(reply), 1);
        QCOMPARE(styles(reply), expected);
        // With at most five matches and a limit of 20 the page holds everything, so the count and
        // the rows must agree. This catches a count that is made under other conditions than the
        // rows.
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), expected.size());
    }

    void unknownFilterIsRefused()
    {
        // A mode outside the known names is answered with status 0 and a message. It neither
        // becomes part of a query nor falls back to showing all orders.
        const QJsonObject reply = list({ { QStringLiteral("filterMode"), QStringLiteral("all' OR 1=1 --") } });
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("expected");
        // A date range is written as two days joined by an @. Both ends count: with the same day
        // on both sides the orders of that whole day are found.
        const QString today = standin::today().toString(QStringLiteral("yyyy-MM-dd"));
        const QString todayRange = today + QLatin1Char('@') + today;
        const QString oldDay = standin::today().addDays(-40).toString(QStringLiteral("yyyy-MM-dd"));
        const QString quoted = QStringLiteral("O'Brien \"夹克\"");

        QTest::newRow("style") << "衬衫" << QStringList { "衬衫-901" };
        QTest::newRow("order number") << "SO-1" << QStringList { "衬衫-901" };
        QTest::newRow("customer") << "优衣坊" << QStringList { "衬衫-901" };
        QTest::newRow("creator") << "李跟单" << QStringList { "裤子" };
        // Finds the text that the record carries under desc; other tests write it to the column
        // remark directly.
        QTest::newRow("remark") << "加急" << QStringList { "衬衫-901" };
        QTest::newRow("quote") << "O'Brien" << QStringList { quoted };
        // The keywords are split at blanks, so this is looked for as four words: '); and DROP and
        // TABLE and orders;-- which all stand in the customer of the one order.
        QTest::newRow("sql fragment") << "'); DROP TABLE orders;--" << QStringList { quoted };
        // Taken as LIKE's wildcard the percent sign would match all three orders. As a character
        // it occurs only in "100% 棉".
        QTest::newRow("percent is a character") << "%" << QStringList { quoted };
        QTest::newRow("underscore is a character") << "_" << QStringList {};
        // Each word may be found in another column: 衬衫 is in the style, 加急 in the remark. In the
        // next row each word exists, but in different orders, and that is not enough.
        QTest::newRow("two words, both must match") << "衬衫 加急" << QStringList { "衬衫-901" };
        QTest::newRow("two words, one misses") << "衬衫 李跟单" << QStringList {};
        QTest::newRow("today") << todayRange << QStringList { quoted, "衬衫-901" };
        QTest::newRow("a past day") << oldDay + QLatin1Char('@') + oldDay << QStringList { "裤子" };
        QTest::newRow("word and dates") << "裤子 " + todayRange << QStringList {};
        QTest::newRow("only the other factory has it") << "东湖" << QStringList {};
        QTest::newRow("letters in another case") << "so-1" << QStringList { "衬衫-901" };
        QTest::newRow("three characters inside a word") << "衫-9" << QStringList { "衬衫-901" };
        QTest::newRow("double quotes are characters") << "\"夹克\"" << QStringList { quoted };
        // The style ends in 衬衫-901 and the order number is SO-1. The word would be found if the
        // columns were joined into one text without a boundary between them.
        QTest::newRow("a long term across two columns") << "衬衫-901SO-1" << QStringList {};
        QTest::newRow("long term, percent inside") << "100% 棉" << QStringList { quoted };
        // With the underscore as a wildcard this would match SO-1, SO being followed by one
        // character and then 1.
        QTest::newRow("long term, underscore inside") << "SO_1" << QStringList {};
        // Words of one and two letters are looked for by the characters and
        // neighbours a value holds: as a longer word, ASCII letters in either
        // case, any other character exactly, within one column.
        QTest::newRow("one letter in another case") << "b" << QStringList { quoted };
        // Both words are the same letter once case is folded, and SO- in the three order numbers
        // satisfies them both. One occurrence may serve several words.
        QTest::newRow("the same letter in both cases") << "s S" << QStringList { quoted, "衬衫-901", "裤子" };
        QTest::newRow("two letters in another case") << "bR" << QStringList { quoted };
        QTest::newRow("a letter that only folds outside ASCII") << "É" << QStringList {};
        QTest::newRow("letters outside ASCII as they are") << "é" << QStringList { "裤子" };
        // The two rules meet in one word: F finds the f of Café by folding, é has to be the same
        // character. In the next row É is not, so nothing is found.
        QTest::newRow("two letters, one folded, one kept") << "Fé" << QStringList { "裤子" };
        QTest::newRow("two letters, one outside ASCII in another case") << "fÉ" << QStringList {};
        QTest::newRow("a long word outside ASCII in another case") << "CAFÉ" << QStringList {};
        QTest::newRow("a long word, ASCII folded") << "CAFé" << QStringList { "裤子" };
        // In "100%" the first 0 is followed by another 0, so the match has to be taken up again at
        // the second one. A matcher that gave up after the first failed start would miss it.
        QTest::newRow("percent among two letters") << "0%" << QStringList { quoted };
        QTest::newRow("underscore among two letters") << "O_" << QStringList {};
        // The order number ends in 1 and the customer begins with 优. The two characters are
        // neighbours only if the end of one column is taken as next to the start of another.
        QTest::newRow("two letters across two columns") << "1优" << QStringList {};
        QTest::newRow("short words in three columns") << "衬 急 1" << QStringList { "衬衫-901" };
        QTest::newRow("short words, one in no column") << "衬 急 林" << QStringList {};
        QTest::newRow("a long word whose first letters come twice") << "00%" << QStringList { quoted };
        // The stored SO-1 ends while the word still has a character left. Running out of text must
        // not count as a match.
        QTest::newRow("a long word at a value's end, cut short") << "SO-10" << QStringList {};
        QTest::newRow("short and long words in other columns") << "急 衫-9 优衣" << QStringList { "衬衫-901" };
    }
    void search()
    {
        QFETCH(QString, keywords);
        QFETCH(QStringList, expected);
        // The minutes fix the order of the results: the jacket is five minutes younger than the
        // shirt, and the trousers are 40 days old, so a result with all three reads jacket, shirt,
        // trousers.
        order(factoryA,
            { { QStringLiteral("style"), QStringLiteral("衬衫-901") }, { QStringLiteral("id"), QStringLiteral("SO-1") },
                { QStringLiteral("customer"), QStringLiteral("优衣坊") },
                { QStringLiteral("work"), QStringLiteral("陈厂长") },
                { QStringLiteral("desc"), QStringLiteral("加急") } },
            daysAgo(0, 10));
        order(factoryA,
            { { QStringLiteral("style"), QStringLiteral("O'Brien \"夹克\"") },
                { QStringLiteral("id"), QStringLiteral("SO-2") },
                { QStringLiteral("customer"), QStringLiteral("x'); DROP TABLE orders;--") },
                { QStringLiteral("desc"), QStringLiteral("100% 棉") } },
            daysAgo(0, 5));
        order(factoryA,
            { { QStringLiteral("style"), QStringLiteral("裤子") }, { QStringLiteral("id"), QStringLiteral("SO-3") },
                { QStringLiteral("customer"), QStringLiteral("森林") },
                { QStringLiteral("work"), QStringLiteral("李跟单") },
                { QStringLiteral("desc"), QStringLiteral("Café") } },
            daysAgo(40));
        // The same words in factory B, which a search from A never reaches.
        order(factoryB,
            { { QStringLiteral("style"), QStringLiteral("衬衫-东湖") },
                { QStringLiteral("id"), QStringLiteral("SO-1") },
                { QStringLiteral("customer"), QStringLiteral("优衣坊") },
                { QStringLiteral("work"), QStringLiteral("李跟单") },
                { QStringLiteral("desc"), QStringLiteral("加急 O'Brien 100%") } },
            daysAgo(0, 1));

        const QJsonObject reply = search(keywords);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("type")).toString(), QStringLiteral("SEARCH"));
        QCOMPARE(styles(reply), expected);
        for (const QJsonValue &o : reply.value(QStringLiteral("data")).toArray())
            QCOMPARE(o.toObject().value(QStringLiteral("belong_id")).toString(), factoryA);
        // The table survived whatever was searched for.
        QCOMPARE(styles(list({ { QStringLiteral("limit"), 20 } })).size(), 3);
    }

    // The search finds an order by what it says now: after a change of its
    // texts, and never once it is gone.
    void searchFollowsChangedAndRemovedOrders()
    {
        // The orders are changed and deleted by plain SQL and not by a function of the store, so
        // whatever the search reads from has to follow the table itself.
        const QString changed = order(factoryA,
            { { QStringLiteral("style"), QStringLiteral("旧款风衣") }, { QStringLiteral("id"), QStringLiteral("SO-7") } },
            daysAgo(0, 3));
        const QString removed = order(factoryA, QStringLiteral("删除款风衣"), daysAgo(0, 2));
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE orders SET style = ?, remark = ? WHERE _id = ?"),
                { QStringLiteral("新款大衣"), QStringLiteral("返修单"), changed });
            d.exec(QStringLiteral("DELETE FROM orders WHERE _id = ?"), { removed });
        });
        QCOMPARE(styles(search(QStringLiteral("旧款风衣"))), QStringList {});
        // 风衣 has two characters and so takes the way of the short words, while the terms of three
        // and more take that of the long ones. Both ways must have forgotten the old text.
        QCOMPARE(styles(search(QStringLiteral("风衣"))), QStringList {});
        QCOMPARE(styles(search(QStringLiteral("新款大衣"))), QStringList { "新款大衣" });
        QCOMPARE(styles(search(QStringLiteral("返修单"))), QStringList { "新款大衣" });
        QCOMPARE(styles(search(QStringLiteral("删除款"))), QStringList {});
    }

    // The list's count is kept apart from the orders: after every kind of
    // change it must still be what counting the orders gives.
    void countFollowsEveryChange()
    {
        const QString a1 = order(factoryA, QStringLiteral("A1"), daysAgo(1));
        const QString a2 = order(factoryA, QStringLiteral("A2"), daysAgo(2), true);
        order(factoryB, QStringLiteral("B1"), daysAgo(1));
        // The steps build on each other. Beginning with one open and one completed order, all,
        // inProgress and completed go 2/1/1, then 2/0/2 once A1 is completed, and 2/1/1 when A2 is
        // opened again. Completing A1 twice changes nothing, and binning A2 leaves 1/0/1. A step
        // moved elsewhere tests something different.
        const struct
        {
            const char *step;
            QString sql;
            QVariantList values;
        } steps[] = {
            { "as created", QStringLiteral("SELECT 1"), {} },
            { "completed", QStringLiteral("UPDATE orders SET completed = 1 WHERE _id = ?"), { a1 } },
            { "opened again", QStringLiteral("UPDATE orders SET completed = 0 WHERE _id = ?"), { a2 } },
            { "completed twice", QStringLiteral("UPDATE orders SET completed = 1 WHERE _id = ?"), { a1 } },
            { "to the bin", QStringLiteral("UPDATE orders SET deleted = 1 WHERE _id = ?"), { a2 } },
            { "changed in the bin", QStringLiteral("UPDATE orders SET completed = 1 WHERE _id = ?"), { a2 } },
            { "restored", QStringLiteral("UPDATE orders SET deleted = 0 WHERE _id = ?"), { a2 } },
            { "to another factory", QStringLiteral("UPDATE orders SET belong_id = ? WHERE _id = ?"), { factoryB, a1 } },
            { "deleted for good", QStringLiteral("DELETE FROM orders WHERE _id = ?"), { a2 } },
            { "binned, then deleted", QStringLiteral("UPDATE orders SET deleted = 1 WHERE belong_id = ?"), { factoryB } },
            { "", QStringLiteral("DELETE FROM orders WHERE belong_id = ?"), { factoryB } },
        };
        for (const auto &step : steps) {
            f.db([&](standin::Db &d) { d.exec(step.sql, step.values); });
            if (!*step.step)
                continue;
            // Each mode of the list is paired with the SQL condition that means the same. The
            // plain 1 is true for each row and leaves only the conditions on factory and deleted.
            for (const auto &mode : { std::make_pair("all", QStringLiteral("1")),
                     std::make_pair("inProgress", QStringLiteral("completed = 0")),
                     std::make_pair("completed", QStringLiteral("completed = 1")) }) {
                const qint64 counted = f.db([&](standin::Db &d) {
                    return d
                        .scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE belong_id = ? AND deleted = 0 AND ")
                                + mode.second,
                            { factoryA })
                        .toLongLong();
                });
                const QJsonObject reply = list({ { QStringLiteral("filterMode"), QLatin1String(mode.first) } });
                QVERIFY2(reply.value(QStringLiteral("allCount")).toInt() == counted,
                    qPrintable(QStringLiteral("%1, %2: %3 instead of %4")
                                   .arg(QLatin1String(step.step), QLatin1String(mode.first))
                                   .arg(reply.value(QStringLiteral("allCount")).toInt())
                                   .arg(counted)));
            }
        }
    }

    // The list's registration figures are summed apart from the
    // registrations: after every kind of change they must still be what
    // summing the registrations gives.
    void registrationSumsFollowEveryChange()
    {
        // O1 starts with 3 of 车缝 unsettled and 4 of 包装 settled, O2 with 5 of 车缝 unsettled. O1 is
        // the newer order, so it is the first row of the list at the end.
        const QString o1 = order(factoryA, QStringLiteral("O1"), daysAgo(1));
        const QString o2 = order(factoryA, QStringLiteral("O2"), daysAgo(2));
        registration(factoryA, o1, daysAgo(0, 5), 3);
        registration(factoryA, o1, daysAgo(0, 4), 4, QStringLiteral("包装"), true);
        registration(factoryA, o2, daysAgo(0, 3), 5);
        // A group whose registrations have all gone may stay behind with n = 0, while the GROUP BY
        // below gives no row for it; hence the condition on n. Both queries sort by the same three
        // columns, so the rows can be compared one by one.
        const QString sums = QStringLiteral(
            "SELECT mainid, belong_id, zgyname, n, settled, num FROM registration_sums WHERE n <> 0 ORDER BY 1, 2, 3");
        const QString counted
            = QStringLiteral("SELECT mainid, belong_id, zgyname, COUNT(*) AS n, SUM(settled) AS settled, SUM(num) AS num"
                             " FROM registrations"
                             " WHERE deleted = 0 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3");
        // The numbers show what each step must move. O2's 5 becomes 15 and then changes its
        // process to 包装. With O1's registrations moved over, O2 has 3 of 车缝 and 4 + 15 = 19 of 包装.
        // The 3 is binned, becomes 99 while in the bin, and must come back as 99.
        const struct
        {
            const char *step;
            QString sql;
            QVariantList values;
        } steps[] = {
            { "as registered", QStringLiteral("SELECT 1"), {} },
            { "settled", QStringLiteral("UPDATE registrations SET settled = 1 WHERE mainid = ?"), { o1 } },
            { "number changed", QStringLiteral("UPDATE registrations SET num = num + 10 WHERE mainid = ?"), { o2 } },
            { "process changed", QStringLiteral("UPDATE registrations SET zgyname = '包装' WHERE mainid = ?"), { o2 } },
            { "to another order", QStringLiteral("UPDATE registrations SET mainid = ? WHERE mainid = ?"), { o2, o1 } },
            { "to the bin", QStringLiteral("UPDATE registrations SET deleted = 1 WHERE zgyname = '车缝'"), {} },
            { "changed in the bin", QStringLiteral("UPDATE registrations SET num = 99 WHERE deleted = 1"), {} },
            { "restored", QStringLiteral("UPDATE registrations SET deleted = 0"), {} },
            { "deleted for good", QStringLiteral("DELETE FROM registrations WHERE zgyname = '包装'"), {} },
        };
        for (const auto &step : steps) {
            f.db([&](standin::Db &d) { d.exec(step.sql, step.values); });
            const auto kept = f.db([&](standin::Db &d) { return d.query(sums); });
            const auto summed = f.db([&](standin::Db &d) { return d.query(counted); });
            // The sizes go first: a failed comparison ends the test, so the loop below cannot read
            // past the end of the shorter list.
            QCOMPARE(kept.size(), summed.size());
            for (int i = 0; i < kept.size(); ++i)
                QVERIFY2(kept.at(i) == summed.at(i), step.step);
        }
        // And the list shows them: O2 now holds every registration, all settled.
        const QJsonObject reply = list({ { QStringLiteral("limit"), 20 } });
        const QJsonObject first = reply.value(QStringLiteral("data")).toArray().at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("style")).toString(), QStringLiteral("O1"));
        // O1 has lost its registrations to O2. An order with none is shown as unsettled, although
        // nothing is left in it to settle.
        QCOMPARE(first.value(QStringLiteral("settlestatus")).toString(), QStringLiteral("未结算"));
        const QJsonObject second = reply.value(QStringLiteral("data")).toArray().at(1).toObject();
        QCOMPARE(second.value(QStringLiteral("settlestatus")).toString(), QStringLiteral("已结算"));
    }

    // A search's page is the newest of what it found, whether the found
    // orders are few (sorted at once) or many (the list walked newest
    // first): creation times shared by several orders included.
    void searchPagesNewestFirstHoweverManyFound_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("found");
        // 批次甲 is in the remark of all 5100 orders and 双 in that of every second one, which makes
        // 2550.
        QTest::newRow("many, through the text index") << "批次甲" << 5100;
        QTest::newRow("few, through the text index") << "批次甲 双" << 2550;
        QTest::newRow("many, one letter") << "甲" << 5100;
    }
    void searchPagesNewestFirstHoweverManyFound()
    {
        QFETCH(QString, keywords);
        QFETCH(int, found);
        f.db([&](standin::Db &d) {
            // One recursive statement writes all the orders. n / 3 is an integer division, so up
            // to three orders share a second: 5097, 5098 and 5099 all get 1699, and 5100 alone
            // gets 1700. Among equal times the higher n is expected first.
            return d.exec(
                QStringLiteral("INSERT INTO orders (_id, belong_id, style, remark, created_at)"
                               " WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 5100)"
                               " SELECT 'o' || n, ?, 'S' || n, '批次甲' || IIF(n % 2 = 0, '双', ''),"
                               " ? + n / 3 FROM k"),
                { factoryA, daysAgo(30) });
        });
        const QJsonObject reply = search(keywords);
        QCOMPARE(reply.value(QStringLiteral("allCount")).toInt(), found);
        // The page stops at 200 rows while allCount gives all that were found. With 5100 found the
        // page is S5100 down to S4901; with 2550 it is the even numbers from S5100 down to S4702.
        QStringList newest;
        for (int n = 5100; newest.size() < 200; --n) {
            if (found == 5100 || n % 2 == 0)
                newest << QStringLiteral("S%1").arg(n);
        }
        QCOMPARE(styles(reply), newest);
    }

    // The search's one-read matcher answers what a LIKE per word and column
    // answered, on texts made of letters in both cases, letters outside
    // ASCII of two, three and four bytes, and LIKE's own '%', '_' and '\'.
    void allWordsFindWhatLikeFound()
    {
        // The letters are strings and not QChars because the last one lies outside the basic
        // plane: in UTF-16 it takes two units that have to stay together.
        const QStringList alphabet { "a", "A", "b", "%", "_", "\\", "é", "É", "中", "文",
            QStringLiteral("\U00020000") };
        // The fixed seed gives the same texts on each run, so a failing case comes back when the
        // test is repeated.
        QRandomGenerator random(101);
        // The upper bound of bounded() is exclusive, hence the + 1: lengths run from from to to,
        // both included. A length of 0 gives an empty column, which has to be handled too.
        auto text = [&](int from, int to) {
            QString t;
            for (int n = random.bounded(from, to + 1); n > 0; --n)
                t += alphabet.at(random.bounded(alphabet.size()));
            return t;
        };
        // The backslash has to be escaped first. Done last, it would double the backslashes put
        // before % and _, and these would be wildcards again. The word a% becomes the pattern
        // %a\%%.
        auto like = [](const QString &word) {
            QString escaped = word;
            escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
            escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
            return QLatin1Char('%') + escaped + QLatin1Char('%');
        };
        int cases = 0, found = 0;
        for (int i = 0; i < 3000; ++i) {
            const QStringList values { text(0, 10), text(0, 10), text(0, 10) };
            QStringList words;
            // One to three words of one to three letters each. The alphabet has no blank, so
            // joining the words with blanks and splitting them again gives the same words.
            for (int n = random.bounded(1, 4); n > 0; --n)
                words << text(1, 3);
            const QVariantMap answers = f.db([&](standin::Db &d) {
                // Both answers come from one statement over the same values. The 1 begins the
                // second expression, so each word can add its own AND with three LIKEs joined by
                // OR: every word must be in some column.
                QString sql = QStringLiteral("SELECT has_all_words(?, ?, ?, ?) AS matcher, 1");
                QVariantList args { words.join(QLatin1Char(' ')), values.at(0), values.at(1), values.at(2) };
                for (const QString &word : words) {
                    sql += QStringLiteral(
                        " AND (? LIKE ? ESCAPE '\\' OR ? LIKE ? ESCAPE '\\' OR ? LIKE ? ESCAPE '\\')");
                    // The order of the arguments must follow the question marks: first the joined
                    // words and the three values, then a value and a pattern for each LIKE. One
                    // word makes 4 + 6 = 10 arguments, three words make 22.
                    for (const QString &value : values)
                        args << value << like(word);
                }
                return d.one(sql + QStringLiteral(" AS likes"), args);
            });
            const bool matcher = answers.value(QStringLiteral("matcher")).toBool();
            const bool likes = answers.value(QStringLiteral("likes")).toBool();
            QVERIFY2(matcher == likes,
                qPrintable(QStringLiteral("words [%1] in [%2]: %3, LIKE %4")
                               .arg(words.join(QLatin1Char(' ')), values.join(QStringLiteral("] [")))
                               .arg(matcher)
                               .arg(likes)));
            ++cases;
            found += likes ? 1 : 0;
        }
        // Both answers came up often.
        QVERIFY2(found > cases / 10 && found < cases - cases / 10, qPrintable(QString::number(found)));
    }

    // Many short words cost a read of each order's texts, not a read per
    // word: counted in looks of the request's watch (before each statement
    // and every 4,000 steps of one) on a clock that moves a millisecond a
    // look, against a limit of 100 ms (they take 17-40). Looked for word by
    // word, the search ran past it.
    void manyShortWordsCostOneReadOfEachOrder()
    {
        const int rows = 2000;
        QStringList letters;
        // Sixty different characters, seven code points apart. None of them is 林, which the last
        // search relies on.
        for (int i = 0; i < 60; ++i)
            letters << QString(QChar(0x4E00 + 7 * i));
        // The pairs and triples are cut from the same row of letters that is stored as the remark,
        // so their characters are neighbours there. This makes 30 words of two letters and 20 of
        // three, each contained in each order.
        QStringList pairs;
        for (int i = 0; i + 1 < letters.size(); i += 2)
            pairs << letters.at(i) + letters.at(i + 1);
        QStringList triples;
        for (int i = 0; i + 2 < letters.size(); i += 3)
            triples << letters.at(i) + letters.at(i + 1) + letters.at(i + 2);
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("INSERT INTO orders (_id, belong_id, style, remark, created_at)"
                                         " WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?)"
                                         " SELECT 'many' || n, ?, 'S' || n, ?, ? FROM k"),
                { rows, factoryA, letters.join(QString()), daysAgo(1) });
        });
        // The last search leaves out the first letter and adds 林 at the end, so it also has 60
        // words. 59 of them are in each order and only the last decides, which makes finding
        // nothing as much work as finding everything.
        const struct
        {
            const char *label;
            QString keywords;
            int found;
        } searches[] = {
            { "one-letter words, all in every order", letters.join(QLatin1Char(' ')), rows },
            { "two-letter words, all in every order", pairs.join(QLatin1Char(' ')), rows },
            { "three-letter words, all in every order", triples.join(QLatin1Char(' ')), rows },
            { "one-letter words, the last in no order", QStringList(letters.mid(1)).join(QLatin1Char(' ')) + " 林", 0 },
        };
        f.server->router().setQueryTimeLimit(100);
        // A failed QVERIFY2 returns from the function at once. The guard still puts back the clock
        // and the usual time limit, so that later tests do not run on a clock that moves only when
        // it is looked at.
        const auto steadyAgain = qScopeGuard([&] {
            QueryWatchTestAccess::setClock(nullptr);
            f.server->router().setQueryTimeLimit(standin::Router::kQueryTimeLimitMs);
        });
        for (const auto &search : searches) {
            // The clock starts anew for each search, so each has the whole 100 ms to itself and
            // none pays for the looks of the one before.
            TestWatchClock::reset(1);
            QueryWatchTestAccess::setClock(&TestWatchClock::now);
            // The loop's variable hides the method of the same name, hence this->.
            const QJsonObject reply = this->search(search.keywords);
            QVERIFY2(status(reply) == 1,
                qPrintable(QLatin1String(search.label) + QStringLiteral(": ")
                    + reply.value(QStringLiteral("message")).toString()));
            QVERIFY2(reply.value(QStringLiteral("allCount")).toInt() == search.found, search.label);
            QueryWatchTestAccess::setClock(nullptr);
        }
    }

    void searchRefuses_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        // There is no thirteenth month. A range that cannot be read as dates is refused instead of
        // being ignored or looked for as a word.
        QTest::newRow("impossible date") << "2024-13-01@2024-13-05";
        // No stored text holds a NUL: a word holding one is refused,
        // whatever comes before or after it.
        const QChar nul(0);
        QTest::newRow("NUL inside a long term") << QStringLiteral("衬衫") + nul + QStringLiteral("901");
        QTest::newRow("NUL after a long term") << QStringLiteral("衬衫-901") + nul;
        QTest::newRow("NUL before a short term") << nul + QStringLiteral("衫");
        // The first word is a proper one, yet the search as a whole is refused. Dropping the NUL
        // quietly would answer another question than the one asked.
        QTest::newRow("NUL as a word of its own") << QStringLiteral("衬衫 ") + nul;
    }
    void searchRefuses()
    {
        QFETCH(QString, keywords);
        const QJsonObject reply = search(keywords);
        QCOMPARE(status(reply), 0);
        QVERIFY(!reply.value(QStringLiteral("message")).toString().isEmpty());
        // The exact message shows that the NUL was the reason, and not one of the other refusals,
        // which also give status 0.
        if (keywords.contains(QChar(0)))
            QCOMPARE(reply.value(QStringLiteral("message")).toString(), standin::kNulRefusal);
    }

    void recordFiguresComeFromStoredData()
    {
        // A process paid by the piece without price groups, so that its own price alone decides
        // whether it counts as priced.
        auto piece = [](const QString &name, const QString &price) {
            return QJsonObject { { QStringLiteral("zgyname"), name },
                { QStringLiteral("measure"), QStringLiteral("计件方式") }, { QStringLiteral("price"), price },
                { QStringLiteral("multiprices"), QJsonArray() } };
        };
        // A heading, one row for white and the totals, with numbers among the texts. The table is
        // compared as a whole further down, so it has to come back with the same types.
        const QJsonArray table { QJsonArray {
                                     QStringLiteral("颜色/尺码"), QStringLiteral("M"), QStringLiteral("合计") },
            QJsonArray { QStringLiteral("白"), 100, 100 }, QJsonArray { QStringLiteral("合计"), 100, 100 } };
        // 车缝 has a price and 包装 has none; this one gap is what makes hasprice false for the order
        // while hasgy is true.
        const QString busy = order(factoryA,
            { { QStringLiteral("style"), QStringLiteral("在产") }, { QStringLiteral("num"), QStringLiteral("100") },
                { QStringLiteral("ordertabledata"), table },
                { QStringLiteral("cpgf"), QJsonArray { piece(QStringLiteral("车缝"), QStringLiteral("2")) } },
                { QStringLiteral("cpgy"), QJsonArray { piece(QStringLiteral("包装"), QString()) } },
                { QStringLiteral("lockcutting"), true } },
            daysAgo(0, 2));
        order(factoryA, QStringLiteral("空白"), daysAgo(0, 1));
        // Three bundles of 20, 20 and 15 pieces make the actualnum of 55. They lie in batches 1, 1
        // and 2, so two different batches, and two of the three are printed. Of the two
        // registrations one is settled, hence "partly" for both states.
        f.db([&](standin::Db &d) {
            const QString b1 = standin::insertBundle(d, factoryA, busy, QStringLiteral("1"), 1, QStringLiteral("白"),
                QStringLiteral("M"), 20, true, daysAgo(0));
            standin::insertBundle(d, factoryA, busy, QStringLiteral("1"), 2, QStringLiteral("白"), QStringLiteral("M"),
                20, false, daysAgo(0));
            standin::insertBundle(d, factoryA, busy, QStringLiteral("2"), 3, QStringLiteral("白"), QStringLiteral("M"),
                15, true, daysAgo(0));
            standin::insertRegistration(d, factoryA, busy, b1, QStringLiteral("车缝"), QStringLiteral("w"), 20,
                QStringLiteral("2"), daysAgo(0), true);
            standin::insertRegistration(
                d, factoryA, busy, b1, QStringLiteral("包装"), QStringLiteral("w"), 18, QString(), daysAgo(0), false);
        });

        const QJsonArray data = list({ { QStringLiteral("limit"), 20 } }).value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 2);
        // The blank order is a minute younger than the other and therefore comes first.
        const QJsonObject blank = data.at(0).toObject();
        const QJsonObject o = data.at(1).toObject();
        QCOMPARE(o.value(QStringLiteral("style")).toString(), QStringLiteral("在产"));
        // Written as text by the client, so returned as text.
        QCOMPARE(o.value(QStringLiteral("num")), QJsonValue(QStringLiteral("100")));
        QCOMPARE(o.value(QStringLiteral("actualnum")).toInt(), 55);
        QCOMPARE(o.value(QStringLiteral("lastzgynum")).toInt(), 18); // the last process's registrations
        // 18 fits the 18 registered for the last process out of the 100 ordered; measured against
        // the 55 in bundles it would be about 32.
        QCOMPARE(o.value(QStringLiteral("progress")).toInt(), 18);
        QCOMPARE(o.value(QStringLiteral("batch")).toInt(), 2);
        QCOMPARE(o.value(QStringLiteral("printstatus")).toString(), QStringLiteral("部分打印"));
        QCOMPARE(o.value(QStringLiteral("settlestatus")).toString(), QStringLiteral("部分结算"));
        // The flags are compared as JSON values and not through toBool(), which would also give
        // false for a field that is absent or of another type.
        QCOMPARE(o.value(QStringLiteral("settled")), QJsonValue(false));
        QCOMPARE(o.value(QStringLiteral("hasgy")), QJsonValue(true));
        QCOMPARE(o.value(QStringLiteral("hasprice")), QJsonValue(false));
        QCOMPARE(o.value(QStringLiteral("lockcutting")), QJsonValue(true));
        QCOMPARE(o.value(QStringLiteral("lockorder")), QJsonValue(false));
        QCOMPARE(o.value(QStringLiteral("ordertabledata")).toArray(), table);
        QCOMPARE(o.value(QStringLiteral("cpgf")).toArray().size(), 1);
        QVERIFY(!o.value(QStringLiteral("_id")).toString().isEmpty());
        QVERIFY(QDateTime::fromString(o.value(QStringLiteral("time")).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .isValid());

        QCOMPARE(blank.value(QStringLiteral("actualnum")).toInt(), 0);
        QCOMPARE(blank.value(QStringLiteral("lastzgynum")).toInt(), 0);
        // This order has no num, no bundles and no registrations. There is nothing to divide by,
        // and progress must still come out as 0.
        QCOMPARE(blank.value(QStringLiteral("progress")).toInt(), 0);
        QCOMPARE(blank.value(QStringLiteral("printstatus")).toString(), QStringLiteral("未打印"));
        QCOMPARE(blank.value(QStringLiteral("settlestatus")).toString(), QStringLiteral("未结算"));
        QCOMPARE(blank.value(QStringLiteral("hasgy")), QJsonValue(false));
    }

    void processPrices_data()
    {
        QTest::addColumn<QJsonObject>("process");
        QTest::addColumn<bool>("priced");
        auto p = [](const QString &measure, const QJsonValue &price, const QJsonArray &groups = QJsonArray()) {
            return QJsonObject { { QStringLiteral("measure"), measure }, { QStringLiteral("price"), price },
                { QStringLiteral("multiprices"), groups } };
        };
        auto g = [](const QString &price) { return QJsonObject { { QStringLiteral("price"), price } }; };
        const QString piece = QStringLiteral("计件方式");
        // Blanks around the number are accepted. Zero, in a row below, is a number but counts as
        // no price.
        QTest::newRow("price") << p(piece, QStringLiteral(" 3.5 ")) << true;
        QTest::newRow("no price") << p(piece, QString()) << false;
        QTest::newRow("zero") << p(piece, QStringLiteral("0")) << false;
        QTest::newRow("not a number") << p(piece, QStringLiteral("abc")) << false;
        // The process has no price of its own, but each of its groups has one, and that is enough.
        QTest::newRow("all groups priced") << p(piece, QString(), { g("1"), g("2") }) << true;
        // Once there are groups, each of them needs a price. The process's own 2 does not fill the
        // gap.
        QTest::newRow("one group without price") << p(piece, QStringLiteral("2"), { g("1"), g("") }) << false;
        // For work paid by time or by the month no price is asked for, so an empty one is no gap.
        QTest::newRow("time rate needs none") << p(QStringLiteral("计时方式"), QString()) << true;
        QTest::newRow("salaried needs none") << p(QStringLiteral("月薪人员"), QString()) << true;
    }
    void processPrices()
    {
        QFETCH(QJsonObject, process);
        QFETCH(bool, priced);
        QCOMPARE(standin::processHasPrice(process), priced);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the code moc generates for it is included
// below, after the class is complete.
TESS_TEST_MAIN(TstStandinOrders)
#include "tst_standin_orders.moc"
