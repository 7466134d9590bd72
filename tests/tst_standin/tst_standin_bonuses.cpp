// Bonuses and deductions: who may book them, for whom, what is checked,
// that a settled entry stays, and that they move the worker's month total.

#include "fixture.h"
#include "testenv.h"
#include "wagestore.h"

// Books bonuses and deductions through the server and compares the replies with the rows in the
// bonuses table. add() starts from a valid entry and lets a test change single fields, list()
// reads one worker's entries for today, and monthTotal() reads that worker's sum for the same day.
// init() starts a server with two factories for each test and each data row, so counts over the
// whole table are exact. Amounts travel as yuan-like decimals with a type, but are stored as
// signed cents, and several checks convert between the two.
class TstStandinBonuses : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QString factoryA, factoryB, workerA, workerB;
    Caller admin, cutter, other;
    // The entries are dated with this value and the lists are asked for the same day, so what a
    // test books lies within the range it reads.
    const QString today = standin::today().toString("yyyy-MM-dd");

    QJsonObject post(const QString &path, const QJsonObject &body, const Caller &who) const
    {
        return f.post(path, body, who.headers());
    }
    QJsonObject add(const QJsonObject &change, const Caller &who) const
    {
        // A complete, valid entry for workerA. The operator fields name somebody else on purpose,
        // since the server must take the operator from the session.
        QJsonObject body { { "workid", workerA }, { "work", "小周" }, { "type", "bonus" }, { "amount", 50 },
            { "reason", "全勤奖" }, { "date", today + " 00:00" }, { "operatorId", "someone-else" },
            { "operatorName", "别人" } };
        // insert() replaces the value of a key that exists, so { "amount", 7 } turns the default
        // 50 into 7 and leaves the rest valid.
        for (auto it = change.begin(); it != change.end(); ++it)
            body.insert(it.key(), it.value());
        return post(QStringLiteral("/admin/addbonusrecord"), body, who);
    }
    // Start and end are the same day, so the range has to include both ends for an entry of today
    // to appear.
    QJsonObject list(const Caller &who, const QString &worker) const
    {
        return post(QStringLiteral("/admin/getbonuslist"),
            { { "workid", worker }, { "startDate", today }, { "endDate", today }, { "limit", 10000 }, { "offset", 0 } },
            who);
    }
    // Asks as admin and looks for the worker's row in the reply. A worker without a row counts as
    // 0, so a month without entries needs no special case in the tests.
    double monthTotal(const QString &worker) const
    {
        const QJsonObject reply = post(
            QStringLiteral("/admin/getmonthsalarytotal"), { { "startDate", today }, { "endDate", today } }, admin);
        for (const QJsonValue &v : reply.value("data").toArray())
            if (v.toObject().value("_id").toString() == worker)
                return v.toObject().value("totalSumup").toDouble();
        return 0;
    }

private slots:
    // The cutter has an account in the same factory but no wage rights, while other has full
    // rights in the wrong factory. Refusals can thus be tried for each reason separately.
    void init()
    {
        QVERIFY(f.start());
        factoryA = f.factory(QStringLiteral("甲厂"));
        factoryB = f.factory(QStringLiteral("乙厂"));
        const Person a = f.person(QStringLiteral("13900000001"), QStringLiteral("a-pw"), factoryA);
        f.account(a, factoryA, QStringLiteral("爱丽丝"));
        const Person c = f.person(QStringLiteral("13900000003"), QStringLiteral("c-pw"), factoryA);
        f.account(c, factoryA, QStringLiteral("陈"), { QStringLiteral("裁床") });
        const Person b = f.person(QStringLiteral("13900000004"), QStringLiteral("b-pw"), factoryB);
        f.account(b, factoryB, QStringLiteral("鲍勃"));
        // The two workers don't log in. Bonuses are booked for the account ids that f.account()
        // returns.
        const Person w = f.person(QStringLiteral("13900000005"), QStringLiteral("w-pw"), factoryA);
        workerA = f.account(w, factoryA, QStringLiteral("小周"), { QStringLiteral("车缝工坊") });
        const Person v = f.person(QStringLiteral("13900000006"), QStringLiteral("v-pw"), factoryB);
        workerB = f.account(v, factoryB, QStringLiteral("小吴"), { QStringLiteral("车缝工坊") });
        admin = Caller::from(f.login(a.phone, a.password));
        cutter = Caller::from(f.login(c.phone, c.password));
        other = Caller::from(f.login(b.phone, b.password));
    }
    void cleanup() { f.server.reset(); }

    void addIsChecked_data()
    {
        // Each row gives a change to the valid body of add(), the caller by name, and whether the
        // entry is to be booked. An empty change leaves the body valid, so in the last two rows
        // the caller is what is wrong.
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("booked");
        QTest::newRow("a bonus") << QJsonObject() << "admin" << true;
        // An amount may come as text as well as a number.
        QTest::newRow("amount as text") << QJsonObject { { "amount", "12.5" } } << "admin" << true;
        QTest::newRow("zero") << QJsonObject { { "amount", 0 } } << "admin" << false;
        // Above zero, but 0.004 times 100 is 0.4, which rounds to 0 cents, so it is refused like a
        // zero.
        QTest::newRow("below a cent") << QJsonObject { { "amount", 0.004 } } << "admin" << false;
        QTest::newRow("negative") << QJsonObject { { "amount", -5 } } << "admin" << false;
        QTest::newRow("too large") << QJsonObject { { "amount", 1e12 } } << "admin" << false;
        QTest::newRow("unknown type") << QJsonObject { { "type", "gift" } } << "admin" << false;
        QTest::newRow("bad date") << QJsonObject { { "date", "tomorrow" } } << "admin" << false;
        QTest::newRow("another factory's worker") << QJsonObject { { "workid", workerB } } << "admin" << false;
        QTest::newRow("without wage rights") << QJsonObject() << "cutter" << false;
        QTest::newRow("from another factory") << QJsonObject() << "other" << false;
    }
    void addIsChecked()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, who);
        QFETCH(bool, booked);
        // init() logs the callers in anew for each row, so the table carries names and the
        // sessions are looked up here.
        const QMap<QString, Caller> callers { { "admin", admin }, { "cutter", cutter }, { "other", other } };
        const QJsonObject reply = add(change, callers.value(who));
        QCOMPARE(status(reply), booked ? 1 : 0);
        // A refusal has to tell the user why, so the message must not be empty.
        if (!booked)
            QVERIFY(!reply.value("message").toString().isEmpty());
        const int rows
            = f.db([&](standin::Db &d) { return d.scalar(QStringLiteral("SELECT COUNT(*) FROM bonuses")).toInt(); });
        // The table starts empty for each row, so an accepted entry makes exactly one row, and a
        // refused one that was written all the same would be noticed.
        QCOMPARE(rows, booked ? 1 : 0);
        if (booked) {
            // The operator is the caller, whatever the body says.
            const QString op = f.db(
                [&](standin::Db &d) { return d.scalar(QStringLiteral("SELECT operator_id FROM bonuses")).toString(); });
            QCOMPARE(op, admin.userId);
        }
    }

    // One bonus or deduction, booked for one worker by the worker's page and
    // by the batch page, and written by the seed's helper: the same checks
    // and the same row.
    void everyWayBooksTheSameRow_data()
    {
        // The rows are about the fields of the entry, since the caller is admin throughout. Every
        // one is sent both as a single booking and as a batch of one.
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("booked");
        QTest::newRow("a bonus") << QJsonObject() << true;
        // The blanks are expected to be trimmed before the reason is stored, and the type turns
        // 20.5 into -2050 cents.
        QTest::newRow("a deduction, blanks around the reason")
            << QJsonObject { { "type", "deduct" }, { "amount", 20.5 }, { "reason", "  迟到扣款 " } } << true;
        // The date must have the form yyyy-MM-dd HH:mm. The three rows below miss it by a
        // one-digit hour, by added seconds and by having no time at all.
        QTest::newRow("a time of day") << QJsonObject { { "date", today + " 17:45" } } << true;
        QTest::newRow("an hour of one digit") << QJsonObject { { "date", today + " 9:05" } } << false;
        QTest::newRow("seconds too") << QJsonObject { { "date", today + " 09:05:00" } } << false;
        QTest::newRow("no time") << QJsonObject { { "date", today } } << false;
        QTest::newRow("unknown type") << QJsonObject { { "type", "gift" } } << false;
    }
    void everyWayBooksTheSameRow()
    {
        QFETCH(QJsonObject, change);
        QFETCH(bool, booked);
        // No worker is named here, because the two endpoints take it differently: workid at the
        // top level for one, a list under employees for the batch.
        QJsonObject body { { "type", "bonus" }, { "amount", 50 }, { "reason", "全勤奖" }, { "date", today + " 00:00" },
            { "operatorId", "someone-else" }, { "operatorName", "别人" } };
        for (auto it = change.begin(); it != change.end(); ++it)
            body.insert(it.key(), it.value());
        QJsonObject one = body;
        one.insert("workid", workerA);
        QJsonObject batch = body;
        batch.insert("employees", QJsonArray { QJsonObject { { "workid", workerA }, { "work", "小周" } } });
        const QJsonObject single = post(QStringLiteral("/admin/addbonusrecord"), one, admin);
        const QJsonObject many = post(QStringLiteral("/admin/addbonusbatch"), batch, admin);
        QCOMPARE(status(single), booked ? 1 : 0);
        QCOMPARE(status(many), booked ? 1 : 0);
        // Both endpoints must refuse with the same words. No row is compared after a refusal, so
        // the test ends here.
        if (!booked) {
            QCOMPARE(many.value("message").toString(), single.value("message").toString());
            return;
        }
        QCOMPARE(many.value("data").toObject().value("successCount").toInt(), 1);
        // Joins the columns into one text so that whole rows can be compared at once. A NULL in
        // any of them would make the whole text NULL, so it would show too. Sorting by rowid gives
        // the order of writing: single, batch, then the seed's entry.
        const QString rowSql = QStringLiteral(
            "SELECT belong_id || '|' || userid || '|' || cents || '|' || reason || '|' || day || '|' || operator_id"
            " || '|' || operator_name || '|' || settled || '|' || settlement_id || '|' || deleted FROM bonuses"
            " ORDER BY rowid");
        const QStringList rows = f.db([&](standin::Db &d) {
            QStringList out;
            for (const QVariantMap &r : d.query(rowSql))
                out << r.first().toString();
            return out;
        });
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1), rows.at(0));
        // The worker of the body, the operator of the session, the moment of
        // the body's date.
        const bool deduct = body.value("type").toString() == QLatin1String("deduct");
        // A deduction is stored as a negative number of cents: 20.5 times 100 is 2050, then -2050.
        // Rounding comes before the sign, and it removes the small error a decimal may carry as a
        // double.
        const qint64 cents = qRound64(body.value("amount").toDouble() * 100) * (deduct ? -1 : 1);
        // The text is read as local time and turned into seconds, so 17:45 keeps its time of day
        // and isn't cut to the start of the day.
        const qint64 day = QDateTime::fromString(body.value("date").toString(), QStringLiteral("yyyy-MM-dd HH:mm"))
                               .toSecsSinceEpoch();
        // The fixed end stands for not settled, no settlement id and not deleted. All six values
        // go into one arg() call, so a percent sign inside a reason wouldn't be taken for a
        // placeholder.
        QCOMPARE(rows.at(0),
            QStringLiteral("%1|%2|%3|%4|%5|%6|爱丽丝|0||0")
                .arg(factoryA, workerA, QString::number(cents), body.value("reason").toString().trimmed(),
                    QString::number(day), admin.userId));
        // The seed's and tests' writer, given the same entry, writes that row.
        standin::BonusEntry entry;
        entry.belongId = factoryA;
        entry.userId = workerA;
        // The entry has no type here: the sign of the cents alone makes it a deduction.
        entry.cents = cents;
        entry.reason = body.value("reason").toString().trimmed();
        entry.daySecs = day;
        entry.operatorId = admin.userId;
        entry.operatorName = QStringLiteral("爱丽丝");
        entry.createdAtSecs = standin::nowSecs();
        f.db([&](standin::Db &d) { return standin::insertBonus(d, entry); });
        // The seed's row was written last, so it has the highest rowid and comes at the end of the
        // query.
        const QString seeded = f.db([&](standin::Db &d) { return d.query(rowSql).last().first().toString(); });
        QCOMPARE(seeded, rows.at(0));
    }

    void listTotalsAndTheMonth()
    {
        QCOMPARE(monthTotal(workerA), 0.0);
        QCOMPARE(status(add({}, admin)), 1);
        QCOMPARE(status(add({ { "type", "deduct" }, { "amount", 20.5 }, { "reason", "迟到扣款" } }, admin)), 1);
        const QJsonObject reply = list(admin, workerA);
        QCOMPARE(status(reply), 1);
        const QJsonArray rows = reply.value("data").toArray();
        QCOMPARE(rows.size(), 2);
        // The entries are reduced to style and income and then sorted, so the test doesn't depend
        // on the order of the list. The income of a deduction is negative here.
        QStringList styles;
        for (const QJsonValue &v : rows)
            styles << v.toObject().value("style").toString() + QString::number(v.toObject().value("income").toDouble());
        styles.sort();
        QCOMPARE(styles, (QStringList { "减项-20.5", "增项50" }));
        const QJsonObject stats = reply.value("stats").toObject();
        QCOMPARE(stats.value("bonusTotal").toDouble(), 50.0);
        // The total of the deductions is positive although the single income is negative. The net
        // amount is therefore 50 - 20.5 = 29.5.
        QCOMPARE(stats.value("deductTotal").toDouble(), 20.5);
        QCOMPARE(stats.value("deductCount").toInt(), 1);
        QCOMPARE(stats.value("netAmount").toDouble(), 29.5);
        // The month total of the worker moves with them.
        QCOMPARE(monthTotal(workerA), 29.5);
        // The administrator of the other factory gets a refusal for this worker, not an empty
        // list.
        QCOMPARE(status(list(other, workerA)), 0);
    }

    void settledEntriesStay()
    {
        QCOMPARE(status(add({}, admin)), 1);
        QCOMPARE(status(add({ { "amount", 7 } }, admin)), 1);
        const QJsonArray rows = list(admin, workerA).value("data").toArray();
        // Which of the two entries comes first doesn't matter. One is marked as settled and the
        // other stays open.
        const QString settled = rows.at(0).toObject().value("_id").toString();
        const QString open = rows.at(1).toObject().value("_id").toString();
        // The flag is set by SQL, so the test needs no settlement of its own.
        f.db([&](standin::Db &d) {
            d.exec(QStringLiteral("UPDATE bonuses SET settled = 1 WHERE _id = ?"), { settled });
            return 0;
        });
        const QJsonObject refused = post(QStringLiteral("/admin/removebonusrecord"), { { "_id", settled } }, admin);
        QCOMPARE(status(refused), 0);
        QCOMPARE(refused.value("message").toString(), QStringLiteral("已结算的记录不能删除"));
        // The foreign administrator tries first, while the entry still exists, so the refusal is
        // about the factory and not about a missing entry.
        QCOMPARE(status(post(QStringLiteral("/admin/removebonusrecord"), { { "_id", open } }, other)), 0);
        QCOMPARE(status(post(QStringLiteral("/admin/removebonusrecord"), { { "_id", open } }, admin)), 1);
        // The settled entry is the one left. Removing the open one a second time is then refused.
        QCOMPARE(list(admin, workerA).value("data").toArray().size(), 1);
        QCOMPARE(status(post(QStringLiteral("/admin/removebonusrecord"), { { "_id", open } }, admin)), 0);
    }
};

TESS_TEST_MAIN(TstStandinBonuses)
#include "tst_standin_bonuses.moc"
