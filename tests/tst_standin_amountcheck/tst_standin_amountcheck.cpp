// `tessaloom-standin --check` on the demo's file after a hand mend in a plain
// SQLite connection, as standin/NOTES.md tells an operator to make one: the
// amount triggers set aside, a registration's pieces and cents written by
// hand, the triggers put back. A right figure passes; a wrong one, a
// factory figure its rows do not add to, or triggers left out are each
// named, and the check ends with a code of its own.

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
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // each line said, a pattern; %R the registration, %F its factory
        QTest::newRow("as the service left it") << -1LL << true << 0LL << 0 << QStringList();
        QTest::newRow("mended with the right figure") << 3000LL << true << 0LL << 0 << QStringList();
        QTest::newRow("mended with a wrong figure")
            << 1380LL << true << 0LL << 3
            << QStringList { "^registration %R \\(order .*, process .*; 计件方式, price 2.5, num 12, .*\\): cents 1380,"
                             " its terms give 3000$" };
        QTest::newRow("a factory figure by hand")
            << -1LL << true << 7LL << 3
            << QStringList { "^factory %F: factory_amounts holds (\\d+) cents, its registrations and bonuses add to"
                             " \\d+$" };
        QTest::newRow("triggers left out") << 3000LL << false << 0LL << 3
                                           << QStringList { "^trigger registrations_cents_insert is missing",
                                                  "^trigger registrations_cents_update is missing" };
    }
    void check()
    {
        QFETCH(qint64, cents);
        QFETCH(bool, triggersPutBack);
        QFETCH(qint64, factoryShift);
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
};

TESS_TEST_MAIN(TstStandinAmountCheck)
#include "tst_standin_amountcheck.moc"
