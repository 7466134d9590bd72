// Many orders at once on the stand-in: created in the caller's factory under
// the caller's name with numbers of their own, processes and picture taken
// from the factory's latest order of the same 款式分类 only, every row checked
// before anything is written, and a refusal that names the row.

#include "fixture.h"
#include "testenv.h"

#include "orderstore.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

// Shared by import() and by the two direct posts in refusedWholeBatches(), which need a body or
// headers that import() cannot send.
const QString kImport = QStringLiteral("/admin/batchimportorders");

// One process entry as an order stores it. The tests vary only the name and bundletype; bundletype
// is what the allzgynum and otherzgynum checks in createsOrdersWithBorrowedProcesses() depend on.
QJsonObject proc(const QString &name, const QString &bundleType)
{
    return { { QStringLiteral("zgyname"), name }, { QStringLiteral("measure"), QStringLiteral("计件方式") },
        { QStringLiteral("price"), QStringLiteral("0.5") }, { QStringLiteral("bundletype"), bundleType },
        { QStringLiteral("multiprices"), QJsonArray() } };
}

// A complete import row that the endpoint accepts as it stands, so a test spoils exactly one field
// and knows what caused the refusal. Every value is text, the quantity included; an omitted
// deadline goes out as an empty string, not as a missing key.
QJsonObject row(const QString &classId, const QString &style, const QString &num = QStringLiteral("100"),
    const QString &deadline = QString())
{
    return { { QStringLiteral("classid"), classId }, { QStringLiteral("style"), style }, { QStringLiteral("num"), num },
        { QStringLiteral("content"), QStringLiteral("S:1") }, { QStringLiteral("deadline"), deadline },
        { QStringLiteral("customer"), QStringLiteral("客户") },
        { QStringLiteral("customerstyle"), QStringLiteral("K") } };
}

// The process columns hold JSON as text, so this parses them and keeps the zgyname values in
// stored order. Text that is empty or does not parse gives an empty list, the same as a stored
// "[]".
QStringList names(const QVariant &stored)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(stored.toString().toUtf8()).array())
        out << v.toObject().value(QStringLiteral("zgyname")).toString();
    return out;
}

} // namespace

// Qt Test runs init() before each test function and before each data row, so every case begins
// with new factories, accounts and tokens. Tests send batches through import(), then read the
// table directly with orders(), so a reply that claims success or refusal is checked against what
// was really stored.
class TstStandinOrderImport : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB;
    Caller admin; // super administrator of A
    Caller merch; // "业务跟单" of A, without the right to add orders
    Caller cutter; // "裁床" of A with the right to add orders

    // Each batch names factory B in belong_id although the callers belong to A. Every test that
    // finds its orders in A therefore also shows that the session decides the factory, not the
    // body. The X-Request-Id header is sent only when an id is given;
    // aRepeatedRequestImportsOnce() relies on it.
    QJsonObject import(const QJsonArray &orders, const Caller &who, const QString &requestId = QString()) const
    {
        auto headers = who.headers();
        if (!requestId.isEmpty())
            headers.insert(QStringLiteral("X-Request-Id"), requestId);
        return f.post(
            kImport, { { QStringLiteral("belong_id"), factoryB }, { QStringLiteral("orders"), orders } }, headers);
    }
    // Reads every order row of a factory, including those flagged deleted. Sorting by rowid puts
    // newly imported orders after the existing ones, which lets a test find them by the count
    // taken before the import.
    QList<QVariantMap> orders(const QString &factory)
    {
        return f.db([&](standin::Db &d) {
            return d.query(QStringLiteral("SELECT * FROM orders WHERE belong_id = ? ORDER BY rowid"), { factory });
        });
    }
    // Puts an earlier order straight into the store, without the endpoint and with a chosen
    // creation time. Give each call its own createdAt: the id is built from it (1000 becomes
    // OLD-1000) and the test picks the order to delete by it. The bcpgy list is the same for all,
    // so logo and cpgf are what tell the lenders apart.
    void addOrder(
        const QString &factory, const QString &classId, const QString &logo, const QJsonArray &cpgf, qint64 createdAt)
    {
        f.db([&](standin::Db &d) {
            return standin::insertOrder(d, factory,
                { { QStringLiteral("id"), QStringLiteral("OLD-%1").arg(createdAt) },
                    { QStringLiteral("style"), QStringLiteral("旧款") }, { QStringLiteral("classid"), classId },
                    { QStringLiteral("logo"), logo },
                    { QStringLiteral("bcpgy"),
                        QJsonArray { proc(QStringLiteral("裁片"), QStringLiteral("分扎登记")) } },
                    { QStringLiteral("cpgf"), cpgf } },
                createdAt);
        });
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person m = f.person(QStringLiteral("13900000002"), QStringLiteral("m-pw"), factoryA);
        f.account(m, factoryA, QStringLiteral("梅"), { QStringLiteral("业务跟单") });
        const Person c = f.person(QStringLiteral("13900000003"), QStringLiteral("c-pw"), factoryA);
        // This account is created directly because it needs allowEditAddOrder set. That flag is
        // what separates the cutter, who may import, from the merch member, who is refused.
        f.db([&](standin::Db &d) {
            standin::NewAccount n;
            n.belongId = factoryA;
            n.openid = c.openid;
            n.name = QStringLiteral("陈裁床");
            n.permissions = QStringList { QStringLiteral("裁床") };
            n.allowEditAddOrder = true;
            return standin::createAccount(d, n);
        });
        // Logging in comes after the accounts exist, since each Caller carries the session that
        // its later requests are judged by.
        admin = Caller::from(f.login(a.phone, a.password));
        merch = Caller::from(f.login(m.phone, m.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        // Stops here if a login failed. Otherwise the tests that expect status 0 could pass merely
        // because there was no session.
        QVERIFY(!admin.token.isEmpty() && !merch.token.isEmpty() && !cutter.token.isEmpty());
    }

    // Imports three rows that differ in what they can borrow: a jacket whose 款式分类 has lenders in
    // A, a skirt whose only lender is in B, and trousers with no 款式分类 at all. The stored rows are
    // then compared field by field.
    void createsOrdersWithBorrowedProcesses()
    {
        // Two orders of 款式分类 C-1 in A (the later one lends), one of C-2
        // in B only, and a deleted later order of C-1 that lends nothing.
        addOrder(factoryA, QStringLiteral("C-1"), QStringLiteral("http://store/old.png"),
            { proc(QStringLiteral("旧车缝"), QStringLiteral("分扎登记")) }, 1000);
        addOrder(factoryA, QStringLiteral("C-1"), QStringLiteral("http://store/a.png"),
            { proc(QStringLiteral("车缝"), QStringLiteral("分扎登记")),
                proc(QStringLiteral("整烫"), QStringLiteral("整单登记")) },
            2000);
        addOrder(factoryB, QStringLiteral("C-2"), QStringLiteral("http://store/b.png"),
            { proc(QStringLiteral("乙厂工序"), QStringLiteral("分扎登记")) }, 3000);
        addOrder(factoryA, QStringLiteral("C-1"), QStringLiteral("http://store/gone.png"),
            { proc(QStringLiteral("已删"), QStringLiteral("分扎登记")) }, 4000);
        // Flagged only after insertion, so the row stays in the table as the newest C-1 order. If
        // deleted orders could lend, the jacket would get gone.png and 已删 instead of the values
        // from the order created at 2000.
        f.db([&](standin::Db &d) {
            return d.exec(QStringLiteral("UPDATE orders SET deleted = 1 WHERE created_at = 4000"));
        });
        // This is 3, because orders() also counts the deleted row. The imported orders are then
        // expected at positions 3, 4 and 5.
        const int before = orders(factoryA).size();

        // The deadline is given with slashes and without leading zeros on purpose: 2024/5/1 must
        // be stored as 2024-05-01, which is checked below.
        QJsonObject foreign
            = row(QStringLiteral("C-1"), QStringLiteral("夹克"), QStringLiteral("120"), QStringLiteral("2024/5/1"));
        // Names in the body are not the caller's: ignored.
        foreign.insert(QStringLiteral("work"), QStringLiteral("冒名"));
        foreign.insert(QStringLiteral("workid"), merch.userId);
        foreign.insert(QStringLiteral("belong_id"), factoryB);
        const QJsonObject reply = import({ foreign, row(QStringLiteral("C-2"), QStringLiteral("裙")),
                                             row(QString(), QStringLiteral("裤"), QString()) },
            cutter);
        QCOMPARE(status(reply), 1);
        QCOMPARE(reply.value(QStringLiteral("data")).toArray().size(), 3);

        const QList<QVariantMap> all = orders(factoryA);
        QCOMPARE(all.size(), before + 3);
        QCOMPARE(orders(factoryB).size(), 1);
        // Indexing from the old count relies on the import writing its rows in the order in which
        // the batch lists them.
        const QVariantMap jacket = all.at(before);
        const QVariantMap skirt = all.at(before + 1);
        const QVariantMap trousers = all.at(before + 2);
        QSet<QString> numbers;
        // Each order number must be ten digits with no leading zero. Collecting them in a set
        // shows they are distinct: a repeated number would leave fewer than 3 entries.
        for (const QVariantMap &o : { jacket, skirt, trousers }) {
            const QString number = o.value(QStringLiteral("id")).toString();
            QVERIFY2(
                QRegularExpression(QStringLiteral("^[1-9][0-9]{9}$")).match(number).hasMatch(), qPrintable(number));
            numbers << number;
            QCOMPARE(o.value(QStringLiteral("work")).toString(), QStringLiteral("陈裁床"));
            QCOMPARE(o.value(QStringLiteral("workid")).toString(), cutter.userId);
        }
        QCOMPARE(numbers.size(), 3);

        QCOMPARE(jacket.value(QStringLiteral("style")).toString(), QStringLiteral("夹克"));
        QCOMPARE(jacket.value(QStringLiteral("num")).toString(), QStringLiteral("120"));
        QCOMPARE(jacket.value(QStringLiteral("deadline")).toString(), QStringLiteral("2024-05-01"));
        // Three C-1 orders compete: old.png at 1000, a.png at 2000 and the deleted gone.png at
        // 4000. Only a.png is both the latest and not deleted.
        QCOMPARE(jacket.value(QStringLiteral("logo")).toString(), QStringLiteral("http://store/a.png"));
        QCOMPARE(names(jacket.value(QStringLiteral("bcpgy"))), QStringList { "裁片" });
        QCOMPARE(names(jacket.value(QStringLiteral("cpgf"))), QStringList({ "车缝", "整烫" }));
        // Processes of bundletype 分扎登记 are counted over both lists: 裁片 from bcpgy and 车缝 from cpgf
        // make 2. 整烫 is 整单登记 and goes into the other count.
        QCOMPARE(jacket.value(QStringLiteral("allzgynum")).toLongLong(), 2); // 裁片, 车缝
        QCOMPARE(jacket.value(QStringLiteral("otherzgynum")).toLongLong(), 2); // 1 + 整烫

        // Another factory's order never lends.
        QVERIFY(names(skirt.value(QStringLiteral("cpgf"))).isEmpty());
        QVERIFY(names(skirt.value(QStringLiteral("bcpgy"))).isEmpty());
        QCOMPARE(skirt.value(QStringLiteral("logo")).toString(), QString());
        QCOMPARE(skirt.value(QStringLiteral("allzgynum")).toLongLong(), 0);
        // The fixed 1 in otherzgynum remains even when nothing was borrowed: 1 + 0 here, against 1
        // + 1 for the jacket.
        QCOMPARE(skirt.value(QStringLiteral("otherzgynum")).toLongLong(), 1);
        // No 款式分类: nothing to take over, even from orders without one.
        QVERIFY(names(trousers.value(QStringLiteral("bcpgy"))).isEmpty());
        // An empty quantity is accepted and stays empty; it is not replaced by a zero.
        QCOMPARE(trousers.value(QStringLiteral("num")).toString(), QString());

        // The orders are in the caller's list with the factory's name.
        const QJsonObject list = f.post(QStringLiteral("/admin/getorderlist"),
            { { QStringLiteral("offset"), 0 }, { QStringLiteral("limit"), 50 } }, cutter.headers());
        // The styles are gathered first because the comparison inside the loop runs only if the
        // jacket is listed. The check after the loop makes sure that it was, without assuming an
        // order of the list.
        QStringList styles;
        for (const QJsonValue &v : list.value(QStringLiteral("data")).toArray()) {
            styles << v.toObject().value(QStringLiteral("style")).toString();
            if (v.toObject().value(QStringLiteral("style")).toString() == QStringLiteral("夹克"))
                QCOMPARE(v.toObject().value(QStringLiteral("belong_name")).toString(), QStringLiteral("甲厂"));
        }
        QVERIFY2(styles.contains(QStringLiteral("夹克")) && styles.contains(QStringLiteral("裤")),
            qPrintable(styles.join(',')));
    }

    // Each data row supplies the middle row of a batch of three. Rows are counted from 1 in the
    // messages, so all of them name 第 2 行.
    void badRowsAreNamedAndNothingIsWritten_data()
    {
        QTest::addColumn<QJsonValue>("second"); // the second row of three
        QTest::addColumn<QString>("message");
        QJsonObject blank = row(QStringLiteral("C"), QStringLiteral("  "));
        // The explicit QJsonValue is needed because Qt Test checks the type of each streamed value
        // against its column.
        QTest::newRow("style of blanks") << QJsonValue(blank) << "第 2 行的款式不能为空";
        QJsonObject noStyle = row(QStringLiteral("C"), QString());
        // Removes the key altogether, so a missing style is tested apart from one that is present
        // but blank.
        noStyle.remove(QStringLiteral("style"));
        QTest::newRow("style missing") << QJsonValue(noStyle) << "第 2 行的款式不能为空";
        // A sign, a fraction, Chinese numerals, ten digits and an exponent: several of these would
        // parse as numbers elsewhere, yet all must be refused as a quantity.
        for (const char *num : { "-5", "100.5", "一百", "1234567890", "1e3" })
            QTest::newRow(num) << QJsonValue(row(QStringLiteral("C"), QStringLiteral("S"), QString::fromUtf8(num)))
                               << "第 2 行的数量必须是数字";
        // 2024-02-30 has the right form but is no real day. The others are a word, a bare number
        // and a date with a time attached, which is refused although its date part is valid.
        for (const char *date : { "2024-02-30", "明天", "45291", "2024-05-01 10:00" })
            QTest::newRow(date) << QJsonValue(
                row(QStringLiteral("C"), QStringLiteral("S"), QString(), QString::fromUtf8(date)))
                                << "第 2 行的货期不是有效日期，请填写如 2024-05-01 的日期";
        // One character over the limit of 500 that the message states.
        QTest::newRow("text too long") << QJsonValue(row(QString(501, QLatin1Char('c')), QStringLiteral("S")))
                                       << "第 2 行的内容太长（每项最多500个字），请删减后重试";
        QJsonObject typed = row(QStringLiteral("C"), QStringLiteral("S"));
        typed.insert(QStringLiteral("customer"), QJsonArray { 1 });
        QTest::newRow("wrong type") << QJsonValue(typed) << "第 2 行的订单数据无效";
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("x")) << "第 2 行的订单数据无效";
    }

    // The first and third rows are valid, so only the middle one can cause the refusal. The
    // unchanged count shows that the first row was not stored before the second was found bad.
    void badRowsAreNamedAndNothingIsWritten()
    {
        QFETCH(QJsonValue, second);
        QFETCH(QString, message);
        const int before = orders(factoryA).size();
        const QJsonObject reply = import(
            { row(QStringLiteral("C"), QStringLiteral("A")), second, row(QStringLiteral("C"), QStringLiteral("B")) },
            admin);
        QCOMPARE(status(reply), 0);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(orders(factoryA).size(), before);
    }

    // Covers refusals that concern the batch or the caller instead of a single row, so these
    // messages carry no row number.
    void refusedWholeBatches()
    {
        const QJsonObject one = row(QStringLiteral("C"), QStringLiteral("A"));
        QJsonArray tooMany;
        // 1001 valid rows, one more than the limit of 1000, so the size is the only reason to
        // refuse.
        for (int i = 0; i < 1001; ++i)
            tooMany.append(one);
        // The requests are sent while this list is being built; the loop below only compares the
        // collected replies. The second case posts directly because import() takes an array and
        // cannot send orders as the text "[]", which is answered like an empty batch.
        const QList<QPair<QJsonObject, QString>> cases {
            { import(QJsonArray(), admin), QStringLiteral("没有订单数据可提交") },
            { f.post(kImport, { { QStringLiteral("orders"), QStringLiteral("[]") } }, admin.headers()),
                QStringLiteral("没有订单数据可提交") },
            { import(tooMany, admin), QStringLiteral("一次最多导入1000条订单，请分批导入") },
            // The rights table refuses a member without "允许编辑新增订单", naming it.
            { import({ one }, merch), QStringLiteral("你没有编辑新增订单的权限，请联系管理员") },
        };
        for (const auto &c : cases) {
            QCOMPARE(status(c.first), 0);
            QCOMPARE(c.first.value(QStringLiteral("message")).toString(), c.second);
        }
        // init() creates no orders, so an empty table after all the cases shows that none of them
        // wrote anything.
        QVERIFY(orders(factoryA).isEmpty());
        // Without a session nothing is created either.
        QCOMPARE(status(f.post(kImport, { { QStringLiteral("orders"), QJsonArray { one } } })), 0);
        QVERIFY(orders(factoryA).isEmpty());
    }

    // Sends the same batch twice under one request id, as a client does when it retries. The
    // second reply must equal the first in full, and the table must hold 2 orders, not 4. Checking
    // that the first succeeded rules out two equal refusals.
    void aRepeatedRequestImportsOnce()
    {
        const QJsonArray batch { row(QStringLiteral("C"), QStringLiteral("A")),
            row(QStringLiteral("C"), QStringLiteral("B")) };
        const QJsonObject first = import(batch, admin, QStringLiteral("req-1"));
        const QJsonObject again = import(batch, admin, QStringLiteral("req-1"));
        QCOMPARE(status(first), 1);
        QCOMPARE(again, first);
        QCOMPARE(orders(factoryA).size(), 2);
    }
};

// The include after this line brings in the moc code, which Q_OBJECT needs here because the class
// is declared in a .cpp file.
TESS_TEST_MAIN(TstStandinOrderImport)
#include "tst_standin_orderimport.moc"
