// The turn rule the stand-in's workers, reply builders and write lock share:
// who is served next, given what each owner has waiting and running.

#include "testenv.h"

#include "fairqueue.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QtTest>

class TstStandinFairQueue : public QObject
{
    Q_OBJECT

private slots:
    // Steps, one word each: "A" queues work of the verified owner A ("?x":
    // of x, whom nobody verified; "A:1" in the second lane, list pieces),
    // ">" takes the next work ("-" when none may run), "<A" ends the work
    // of A that began first, "=A" ends it and takes the work that runs in
    // its place (as the write lock hands itself over).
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
        QTest::newRow("work nobody verified never takes the reserve") << 3 << 1 << -1 << 0 << "A A > > ?x > B > <A <A >"
                                                                      << "A A - B x";
        QTest::newRow("work nobody verified takes its turn above the reserve")
            << 8 << 2 << -1 << 0 << "A A A ?x > > > >"
            << "A x A A";
        QTest::newRow("one slot, no reserve: a member's flood waits its turn")
            << 1 << 0 << -1 << 0 << "A A A A > B =A =B =A"
            << "A B A A";
        QTest::newRow("one slot: the one handing over goes last") << 1 << 0 << -1 << 0 << "A A B C > =A =B =C =A"
                                                                  << "A B C A -";
        QTest::newRow("one slot: nothing while it runs") << 1 << 0 << -1 << 0 << "A B > >"
                                                         << "A -";
        QTest::newRow("one slot: whoever nobody verified is served in turn")
            << 1 << 0 << -1 << 0 << "A A A > ?x =A =x =A"
            << "A x A A";
        QTest::newRow("replies before list pieces") << 2 << 0 << -1 << 0 << "A:1 B > >"
                                                    << "B A";
        QTest::newRow("list pieces never in every slot") << 5 << 0 << 2 << 0 << "A:1 A:1 A:1 A:1 > > > B > <A >"
                                                         << "A A - B A";
        QTest::newRow("an owner whose work ended is idle again") << 3 << 1 << -1 << 0 << "A A B B > > <A > >"
                                                                 << "A B A -";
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
        QStringList got;
        int waiting = 0;
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String(">")) {
                int item = 0;
                Queue::Turn turn;
                if (!queue.take(&item, &turn, busy)) {
                    got << QStringLiteral("-");
                    continue;
                }
                --waiting;
                const QString owner = QString::fromStdString(turn.owner);
                got << owner;
                running[owner].append(turn);
            } else if (step.startsWith(QLatin1Char('<')) || step.startsWith(QLatin1Char('='))) {
                QVERIFY2(!running.value(step.mid(1)).isEmpty(), qPrintable(step));
                const Queue::Turn ended = running[step.mid(1)].takeFirst();
                if (step.startsWith(QLatin1Char('<'))) {
                    queue.done(ended);
                    continue;
                }
                int item = 0;
                Queue::Turn turn;
                if (!queue.handOver(ended, &item, &turn, busy)) {
                    got << QStringLiteral("-");
                    continue;
                }
                --waiting;
                const QString owner = QString::fromStdString(turn.owner);
                got << owner;
                running[owner].append(turn);
            } else {
                const bool verified = !step.startsWith(QLatin1Char('?'));
                QString owner = verified ? step : step.mid(1);
                const int lane = owner.endsWith(QLatin1String(":1")) ? 1 : 0;
                if (lane == 1)
                    owner.chop(2);
                queue.push(owner.toStdString(), verified, 0, lane);
                ++waiting;
            }
        }
        QCOMPARE(got.join(QLatin1Char(' ')), taken);
        QCOMPARE(queue.waiting(), waiting);
    }
};

TESS_TEST_MAIN(TstStandinFairQueue)
#include "tst_standin_fairqueue.moc"
