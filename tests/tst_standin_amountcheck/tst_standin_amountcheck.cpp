// `tessaloom-standin --check` on the demo's file after a hand mend in a plain
// SQLite connection, as standin/NOTES.md tells an operator to make one: the
// amount triggers set aside, a registration's pieces and cents written by
// hand, the triggers put back. A right figure passes; a wrong one, a
// factory figure its rows do not add to, or triggers left out are each
// named, and the check ends with a code of its own.

#include "amountcheck.h"
#include "standinprocess.h"
#include "testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

class TstStandinAmountCheck : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandinProcess> standin;
    QTemporaryDir dir;
    QString registration, factory; // a piece-work registration at 2.5, 20 pieces, and its factory
    int copies = 0;

    // Runs `statements` (each with its values) on the file, in one
    // transaction unless `alone`, in a plain SQLite connection without the
    // service's functions. Returns what failed.
    static QString run(const QString &file, const QList<QPair<QString, QVariantList>> &statements, bool alone = false)
    {
        QString failed;
        const QString name = QStringLiteral("mend-%1").arg(file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            if (!db.open())
                return db.lastError().text();
            if (!alone)
                db.transaction();
            for (const auto &s : statements) {
                QSqlQuery q(db);
                q.prepare(s.first);
                for (const QVariant &v : s.second)
                    q.addBindValue(v);
                if (!q.exec()) {
                    failed = s.first + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
            }
            if (!alone && failed.isEmpty())
                db.commit();
            else if (!alone)
                db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return failed;
    }
    static QStringList values(const QString &file, const QString &sql)
    {
        QStringList out;
        const QString name = QStringLiteral("read-%1").arg(file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next())
                out << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        standin = std::make_unique<StandinProcess>();
        QVERIFY2(standin->isRunning(), qPrintable(standin->errorString()));
        // Served a request: its stop is the clean one a signal asks for.
        QVERIFY(standin->login().ok);
        QCOMPARE(standin->terminate(), 0);
        const QStringList found = values(standin->databasePath(),
            QStringLiteral("SELECT _id || ' ' || belong_id FROM registrations WHERE measure = '计件方式'"
                           " AND price = '2.5' AND num = 20 AND cents = 5000 AND deleted = 0 ORDER BY rowid LIMIT 1"));
        QCOMPARE(found.size(), 1);
        registration = found.first().section(QLatin1Char(' '), 0, 0);
        factory = found.first().section(QLatin1Char(' '), 1, 1);
    }

    void check_data()
    {
        QTest::addColumn<qint64>("cents"); // written for 12 pieces by hand; -1: no mend
        QTest::addColumn<bool>("triggersPutBack");
        QTest::addColumn<qint64>("factoryShift"); // written into factory_amounts by hand
        QTest::addColumn<QStringList>("more"); // more of the mend; %R, %F as below
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // each line said, a pattern; %R the registration, %F its factory
        QTest::newRow("as the service left it") << -1LL << true << 0LL << QStringList() << 0 << QStringList();
        QTest::newRow("mended with the right figure") << 3000LL << true << 0LL << QStringList() << 0 << QStringList();
        QTest::newRow("mended with a wrong figure")
            << 1380LL << true << 0LL << QStringList() << 3
            << QStringList { "^registration %R \\(order .*, process .*; 计件方式, price 2.5, num 12, .*\\): cents 1380,"
                             " its terms give 3000$" };
        QTest::newRow("a factory figure by hand")
            << -1LL << true << 7LL << QStringList() << 3
            << QStringList { "^factory %F: factory_amounts holds (\\d+) cents, its registrations and bonuses add to"
                             " \\d+$" };
        QTest::newRow("triggers left out") << 3000LL << false << 0LL << QStringList() << 3
                                           << QStringList { "^trigger registrations_cents_insert is missing",
                                                  "^trigger registrations_cents_update is missing" };
        // SQLite keeps what an INTEGER column cannot hold as it was written;
        // the factory triggers add a fraction on, a text as nothing.
        const QString bonus = QStringLiteral("INSERT INTO bonuses (_id, belong_id, userid, cents, reason, day,"
                                             " created_at) VALUES ('mended-bonus', '%F', 'w', 500, '全勤', 0, 0)");
        QTest::newRow("a bonus of a fraction of a cent")
            << -1LL << true << 0LL
            << QStringList { bonus, "UPDATE bonuses SET cents = 1234.5 WHERE _id = 'mended-bonus'" } << 3
            << QStringList { "^bonus mended-bonus \\(factory %F, worker w\\): cents 1234.5 \\(a fraction\\), no whole"
                             " number of cents$",
                   "^factory %F: factory_amounts holds \\d+.5 \\(a fraction\\), no whole number of cents$" };
        QTest::newRow("a bonus of a text")
            << -1LL << true << 0LL
            << QStringList { bonus, "UPDATE bonuses SET cents = 'abc' WHERE _id = 'mended-bonus'" } << 3
            << QStringList { "^bonus mended-bonus \\(factory %F, worker w\\): cents 'abc' \\(text\\), no whole number"
                             " of cents$" };
        QTest::newRow("a registration of a text")
            << -1LL << true << 0LL
            << QStringList { "DROP TRIGGER registrations_cents_update",
                   "UPDATE registrations SET cents = '50 元' WHERE _id = '%R'" }
            << 3
            << QStringList { "^trigger registrations_cents_update is missing",
                   "^registration %R \\(.*\\): cents '50 元' \\(text\\), its terms give 5000$" };
        QTest::newRow("a trigger put back that does nothing")
            << -1LL << true << 0LL
            << QStringList { "DROP TRIGGER registrations_cents_update",
                   "CREATE TRIGGER registrations_cents_update AFTER UPDATE OF measure, price, num, wage, duration,"
                   " sumup ON registrations BEGIN SELECT 1; END" }
            << 3 << QStringList { "^trigger registrations_cents_update is not the service's" };
    }
    void check()
    {
        QFETCH(qint64, cents);
        QFETCH(bool, triggersPutBack);
        QFETCH(qint64, factoryShift);
        QFETCH(QStringList, more);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);

        const QString file = dir.filePath(QStringLiteral("copy-%1.sqlite").arg(++copies));
        QCOMPARE(run(standin->databasePath(), { { QStringLiteral("VACUUM INTO ?"), { file } } }, true), QString());
        QList<QPair<QString, QVariantList>> mend;
        if (cents >= 0) {
            const QStringList triggers = values(file,
                QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN"
                               " ('registrations_cents_insert', 'registrations_cents_update')"));
            QCOMPARE(triggers.size(), 2);
            mend << qMakePair(QStringLiteral("DROP TRIGGER registrations_cents_insert"), QVariantList())
                 << qMakePair(QStringLiteral("DROP TRIGGER registrations_cents_update"), QVariantList())
                 << qMakePair(QStringLiteral("UPDATE registrations SET num = 12, cents = ? WHERE _id = ?"),
                        QVariantList { cents, registration });
            if (triggersPutBack) {
                for (const QString &sql : triggers)
                    mend << qMakePair(sql, QVariantList());
            }
        }
        if (factoryShift != 0)
            mend << qMakePair(QStringLiteral("UPDATE factory_amounts SET cents = cents + ? WHERE belong_id = ?"),
                QVariantList { factoryShift, factory });
        for (QString sql : more)
            mend << qMakePair(
                sql.replace(QLatin1String("%R"), registration).replace(QLatin1String("%F"), factory), QVariantList());
        QCOMPARE(run(file, mend), QString());

        QProcess check;
        check.start(QStringLiteral(TESS_STANDIN_BIN), { QStringLiteral("--db"), file, QStringLiteral("--check") });
        // Only a hang ends this wait.
        QVERIFY(check.waitForFinished(120000));
        const QString said = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QVERIFY2(check.exitCode() == exitCode, qPrintable(said));
        // Each disagreement on a line of its own, then the summary.
        QStringList found = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!found.isEmpty() && found.last().startsWith(QLatin1String("tessaloom-standin: ")), qPrintable(said));
        found.removeLast();
        QVERIFY2(found.size() == lines.size(), qPrintable(said));
        for (int i = 0; i < lines.size(); ++i) {
            QString pattern = lines.at(i);
            pattern.replace(QLatin1String("%R"), registration).replace(QLatin1String("%F"), factory);
            QVERIFY2(found.at(i).contains(QRegularExpression(pattern)), qPrintable(said));
        }
    }

    // Each line is handed on as the walk finds it, not after: a file with a
    // million disagreements is never held whole.
    void linesComeAsFound()
    {
        const QString file = dir.filePath(QStringLiteral("copy-%1.sqlite").arg(++copies));
        QCOMPARE(run(standin->databasePath(), { { QStringLiteral("VACUUM INTO ?"), { file } } }, true), QString());
        const QStringList triggers = values(file,
            QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN"
                           " ('registrations_cents_insert', 'registrations_cents_update')"));
        QCOMPARE(triggers.size(), 2);
        QList<QPair<QString, QVariantList>> mend {
            { QStringLiteral("DROP TRIGGER registrations_cents_insert"), {} },
            { QStringLiteral("DROP TRIGGER registrations_cents_update"), {} },
            { QStringLiteral("UPDATE registrations SET cents = cents + 1"), {} },
        };
        for (const QString &sql : triggers)
            mend << qMakePair(sql, QVariantList());
        QCOMPARE(run(file, mend), QString());
        const qint64 mended = values(file, QStringLiteral("SELECT COUNT(*) FROM registrations")).value(0).toLongLong();
        QVERIFY(mended > 100);

        standin::Db db;
        db.open(file, standin::Db::Mode::ReadOnly);
        qint64 lines = 0;
        qint64 readAtFirst = -1;
        const qint64 found = standin::amountDisagreements(db, [&](const QString &) {
            if (lines++ == 0)
                readAtFirst = db.rowsRead();
        });
        QCOMPARE(found, mended);
        QCOMPARE(lines, mended);
        // Every other disagreeing row was read after the first line went out.
        QVERIFY2(db.rowsRead() - readAtFirst >= mended - 1,
            qPrintable(
                QStringLiteral("%1 rows read at the first line, %2 in all").arg(readAtFirst).arg(db.rowsRead())));
    }
};

TESS_TEST_MAIN(TstStandinAmountCheck)
#include "tst_standin_amountcheck.moc"
