// The turn rule the stand-in's workers, reply builders and write lock share:
// who is served next, given what each owner has waiting and running.

#include "testenv.h"

#include "fairqueue.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QtTest>

#include <deque>
#include <functional>
#include <string>

class TstStandinFairQueue : public QObject
{
    Q_OBJECT

private slots:
    // Steps, one word each: "A" queues work of the owner A ("A:1" in the
    // second lane, list pieces), ">" takes the next work ("-" when none may
    // run; a piece shows as "A:1"), "<A" ends the work of A that began
    // first, "=A" ends it and takes the work that runs in its place (as the
    // write lock hands itself over); "<A/100" and "=A/100" charge it 100
    // (else 1); "+" adds a slot, "~" takes one away; "!A" takes back the
    // work of A queued last (a write leaving the lock's queue).
    void servedNext_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("pieceLimit"); // of the second lane; -1: every slot
        QTest::addColumn<int>("busy"); // slots taken outside the queue
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("taken");

        QTest::newRow("nothing waits") << 2 << 0 << -1 << 0 << ">"
                                       << "-";
        QTest::newRow("one owner alone takes all but the reserve") << 4 << 1 << -1 << 0 << "A A A A A > > > >"
                                                                   << "A A A -";
        QTest::newRow("an owner with nothing running goes before one queued first")
            << 4 << 1 << -1 << 0 << "A A A > B >"
            << "A B";
        QTest::newRow("owners take turns above the reserve") << 8 << 1 << -1 << 0 << "A A A B B B > > > > > >"
                                                             << "A B A B A B";
        QTest::newRow("the reserve waits for an owner with nothing running") << 3 << 1 << -1 << 0 << "A A A > > > B >"
                                                                             << "A A - B";
        QTest::newRow("slots taken outside the queue count") << 4 << 1 << -1 << 2 << "A A > >"
                                                             << "A -";
        // Every caller nobody verified waits as one owner ("#unchecked",
        // or the empty name of public routes).
        QTest::newRow("callers nobody verified take one slot of the reserve") << 4 << 2 << -1 << 0 << "A A > > x x > >"
                                                                              << "A A x -";
        QTest::newRow("callers nobody verified take their turn above the reserve")
            << 8 << 2 << -1 << 0 << "A A A x > > > >"
            << "A x A A";
        QTest::newRow("one slot, no reserve: a member's flood waits its turn")
            << 1 << 0 << -1 << 0 << "A A A A > B =A =B =A"
            << "A B A A";
        QTest::newRow("one slot: the one handing over goes last") << 1 << 0 << -1 << 0 << "A A B C > =A =B =C =A"
                                                                  << "A B C A -";
        QTest::newRow("one slot: nothing while it runs") << 1 << 0 << -1 << 0 << "A B > >"
                                                         << "A -";
        QTest::newRow("one slot: callers nobody verified are served in turn")
            << 1 << 0 << -1 << 0 << "A A A > x =A =x =A"
            << "A x A A";
        // By what the work cost: C's small save arrives while A writes and
        // goes before B's large write that was waiting, the second time too.
        QTest::newRow("one slot: small work goes before large work that waits")
            << 1 << 0 << -1 << 0 << "A A A B B B > =A/100 =B/100 C =A/100 =C/1 C =B/100"
            << "A B A C B C";
        QTest::newRow("an owner that rests keeps what it owes") << 1 << 0 << -1 << 0 << "A > <A/100 A B > <B >"
                                                                << "A B A";
        QTest::newRow("replies before list pieces") << 2 << 0 << -1 << 0 << "A:1 B > >"
                                                    << "B A:1";
        QTest::newRow("an owner's own work in the order it was queued") << 3 << 0 << -1 << 0 << "A:1 A > >"
                                                                        << "A:1 A";
        QTest::newRow("list pieces never in every slot") << 5 << 0 << 2 << 0 << "A:1 A:1 A:1 A:1 > > > B > <A >"
                                                         << "A:1 A:1 - B A:1";
        QTest::newRow("the lane at its limit lets the owner's replies by") << 5 << 0 << 1 << 0 << "A:1 A:1 A > > >"
                                                                           << "A:1 A -";
        QTest::newRow("a slot added takes work at once") << 1 << 0 << -1 << 0 << "A B > > + >"
                                                         << "A - B";
        QTest::newRow("a slot taken away takes no work") << 2 << 0 << -1 << 0 << "A B C > ~ > <A > >"
                                                         << "A - B -";
        QTest::newRow("a slot taken away leaves a lane's lower limit") << 3 << 0 << 1 << 0 << "~ A:1 A:1 B > > >"
                                                                       << "B A:1 -";
        QTest::newRow("an owner whose work ended is idle again") << 3 << 1 << -1 << 0 << "A A B B > > <A > >"
                                                                 << "A B A -";
        QTest::newRow("work taken back is never taken") << 1 << 0 << -1 << 0 << "A B C > !B =A =C"
                                                        << "A C -";
        QTest::newRow("an owner's other work stays in its turn") << 1 << 0 << -1 << 0 << "A B B C > !B =A =B =C"
                                                                 << "A B C -";
    }

    void servedNext()
    {
        QFETCH(int, slotCount);
        QFETCH(int, reserve);
        QFETCH(int, pieceLimit);
        QFETCH(int, busy);
        QFETCH(QString, steps);
        QFETCH(QString, taken);
        using Queue = standin::FairQueue<int>;
        Queue queue(slotCount, reserve, 2);
        if (pieceLimit >= 0)
            queue.setLaneLimit(1, pieceLimit);
        QHash<QString, QList<Queue::Turn>> running;
        int lastItem = 0;
        QHash<QString, QList<int>> queued; // by owner, in the order queued
        QStringList got;
        int waiting = 0;
        auto taken_ = [&](bool took, const Queue::Turn &turn, int item) {
            if (!took) {
                got << QStringLiteral("-");
                return;
            }
            --waiting;
            const QString owner = QString::fromStdString(turn.owner);
            queued[owner].removeOne(item);
            got << (turn.lane == 1 ? owner + QStringLiteral(":1") : owner);
            running[owner].append(turn);
        };
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("+")) {
                queue.addSlot();
            } else if (step == QLatin1String("~")) {
                queue.removeSlot();
            } else if (step == QLatin1String(">")) {
                int item = 0;
                Queue::Turn turn;
                const bool took = queue.take(&item, &turn, busy);
                taken_(took, turn, item);
            } else if (step.startsWith(QLatin1Char('<')) || step.startsWith(QLatin1Char('='))) {
                const QStringList parts = step.mid(1).split(QLatin1Char('/'));
                const QString owner = parts.first();
                const long long cost = parts.size() > 1 ? parts.at(1).toLongLong() : 1;
                QVERIFY2(!running.value(owner).isEmpty(), qPrintable(step));
                const Queue::Turn ended = running[owner].takeFirst();
                if (step.startsWith(QLatin1Char('<'))) {
                    queue.done(ended, cost);
                    continue;
                }
                int item = 0;
                Queue::Turn turn;
                const bool took = queue.handOver(ended, &item, &turn, busy, cost);
                taken_(took, turn, item);
            } else if (step.startsWith(QLatin1Char('!'))) {
                const QString owner = step.mid(1);
                QVERIFY2(!queued.value(owner).isEmpty(), qPrintable(step));
                QVERIFY2(queue.remove(owner.toStdString(), queued[owner].takeLast()), qPrintable(step));
                --waiting;
            } else {
                QString owner = step;
                const int lane = owner.endsWith(QLatin1String(":1")) ? 1 : 0;
                if (lane == 1)
                    owner.chop(2);
                queue.push(owner.toStdString(), ++lastItem, lane);
                queued[owner].append(lastItem);
                ++waiting;
            }
        }
        QCOMPARE(got.join(QLatin1Char(' ')), taken);
        QCOMPARE(queue.waiting(), waiting);
    }

    // One slot handed over as the write lock does: a member's small work
    // queued right after its own large work waits while the other members,
    // each always with work waiting, catch up with what the large work cost,
    // and no longer (one piece each past it at most).
    void smallWorkAfterLargeWaitsItsShare_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("large");
        QTest::addColumn<int>("piece"); // what each of the others' work costs
        QTest::newRow("a save after a large write, two members' small writes beside") << 2 << 1000 << 10;
        QTest::newRow("a save after a large write, three members' small writes beside") << 3 << 1000 << 10;
        QTest::newRow("a save after a large write, three members' large writes beside") << 3 << 1000 << 1000;
        QTest::newRow("a save after a small write, two members' large writes beside") << 2 << 10 << 1000;
    }

    void smallWorkAfterLargeWaitsItsShare()
    {
        QFETCH(int, others);
        QFETCH(int, large);
        QFETCH(int, piece);
        using Queue = standin::FairQueue<int>;
        Queue queue(1, 0);
        auto other = [](int i) { return "other" + std::to_string(i); };
        queue.push("saver", 0);
        for (int i = 0; i < others; ++i) {
            queue.push(other(i), 0);
            queue.push(other(i), 0);
        }
        int item = 0;
        Queue::Turn turn;
        QVERIFY(queue.take(&item, &turn));
        QCOMPARE(QString::fromStdString(turn.owner), QStringLiteral("saver"));
        // The large work ends; its owner's save comes right after.
        Queue::Turn next;
        QVERIFY(queue.handOver(turn, &item, &next, 0, large));
        queue.push("saver", 0);
        long long waited = 0;
        for (int step = 0; step < 10000 && next.owner != "saver"; ++step) {
            waited += piece;
            queue.push(next.owner, 0);
            turn = next;
            QVERIFY(queue.handOver(turn, &item, &next, 0, piece));
        }
        QCOMPARE(QString::fromStdString(next.owner), QStringLiteral("saver"));
        QVERIFY2(waited <= (long long)others * (large + piece),
            qPrintable(QStringLiteral("waited %1 beside %2 members").arg(waited).arg(others)));
    }

    // However many members keep work queued on every slot, a login (the
    // callers nobody verified, one owner) and another member's list piece
    // queued at once are served in the first two slots that free: the login
    // first, the piece next. The slots are the server's workers (64, a
    // quarter kept) and the reply builders of an 8-core machine (9, one
    // kept, pieces on 8 at most).
    void everyOwnerServedWithinTwoSlots_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("pieceLimit");
        QTest::addColumn<int>("members");
        QTest::newRow("workers, 48 members") << 64 << 16 << 64 << 48;
        QTest::newRow("workers, 60 members") << 64 << 16 << 64 << 60;
        QTest::newRow("workers, 100 members") << 64 << 16 << 64 << 100;
        QTest::newRow("builders, 60 members") << 9 << 1 << 8 << 60;
        QTest::newRow("builders, 100 members") << 9 << 1 << 8 << 100;
    }

    void everyOwnerServedWithinTwoSlots()
    {
        QFETCH(int, slotCount);
        QFETCH(int, reserve);
        QFETCH(int, pieceLimit);
        QFETCH(int, members);
        using Queue = standin::FairQueue<int>;
        Queue queue(slotCount, reserve, 2);
        queue.setLaneLimit(1, pieceLimit);
        std::deque<Queue::Turn> running; // in the order they began
        QStringList order; // every take once the login and the piece are queued
        auto fill = [&](bool record) {
            int item = 0;
            Queue::Turn turn;
            while (queue.take(&item, &turn)) {
                running.push_back(turn);
                if (record)
                    order << (turn.owner.empty() ? QStringLiteral("login") : QString::fromStdString(turn.owner))
                            + (turn.lane == 1 ? QStringLiteral(":1") : QString());
            }
        };
        // Members' work costs 100 to 160; each queues two, and another
        // whenever one of its own ends, so every member always waits.
        auto member = [](int i) { return "member" + std::to_string(i); };
        for (int i = 0; i < members; ++i) {
            queue.push(member(i), 0);
            queue.push(member(i), 0);
        }
        fill(false);
        auto endOldest = [&] {
            const Queue::Turn ended = running.front();
            running.pop_front();
            const long long cost = 100 + 10 * (long long)(std::hash<std::string>()(ended.owner) % 7);
            queue.done(ended, cost);
            if (ended.owner.rfind("member", 0) == 0)
                queue.push(ended.owner, 0);
        };
        for (int round = 0; round < 3 * members; ++round) {
            endOldest();
            fill(false);
        }
        QCOMPARE(int(running.size()), std::min(members, slotCount));

        queue.push(std::string(), 0); // a login
        queue.push("reader", 0, 1); // a piece of another member's list
        for (int round = 0;
             round < 1000 && (!order.contains(QStringLiteral("login")) || !order.contains(QStringLiteral("reader:1")));
             ++round) {
            endOldest();
            fill(true);
        }
        auto servedAt = [&order](const QString &work) {
            const int at = order.indexOf(work);
            return at < 0 ? QStringLiteral("not in %1 takes").arg(order.size()) : QStringLiteral("take %1").arg(at + 1);
        };
        QCOMPARE(QStringLiteral("login: %1, piece: %2")
                     .arg(servedAt(QStringLiteral("login")), servedAt(QStringLiteral("reader:1"))),
            QStringLiteral("login: take 1, piece: take 2"));
    }
};

TESS_TEST_MAIN(TstStandinFairQueue)
#include "tst_standin_fairqueue.moc"
