// The stand-in opens only a database of its own: a folder, a text, an empty
// or 1-byte file, another program's SQLite database and a read-only backup
// of its own are refused with a message and left byte for byte and mode for
// mode, with nothing made beside them; `--check` only reads, so a read-only
// copy can be checked; a file of its own made before it carried its mark
// still opens.

#include "standinprocess.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {

// What is at a path and beside it: its mode, its bytes (a folder: its
// entries) and the names in its folder.
struct Snapshot
{
    mode_t mode = 0;
    QByteArray bytes;
    QStringList beside;
    bool operator==(const Snapshot &o) const { return mode == o.mode && bytes == o.bytes && beside == o.beside; }
};

Snapshot snapshot(const QString &path)
{
    Snapshot s;
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        s.mode = st.st_mode;
    if (QFileInfo(path).isDir()) {
        s.bytes = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join('/').toUtf8();
    } else {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.bytes = f.readAll();
    }
    s.beside = QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return s;
}

QString describe(const Snapshot &s)
{
    return QStringLiteral("mode %1, %2 bytes, beside: %3")
        .arg(s.mode & 07777, 0, 8)
        .arg(s.bytes.size())
        .arg(s.beside.join(QLatin1Char(' ')));
}

// Runs `statements` on a file in a plain SQLite connection; what failed.
QString sql(const QString &file, const QStringList &statements)
{
    QString failed;
    const QString name = QStringLiteral("files-%1").arg(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            return db.lastError().text();
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s)) {
                failed = s + QStringLiteral(": ") + q.lastError().text();
                break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failed;
}

QVariant sqlValue(const QString &file, const QString &statement)
{
    QVariant value;
    const QString name = QStringLiteral("files-read-%1").arg(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(statement) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

struct Run
{
    int exitCode = -1;
    QString said; // stdout and stderr
    bool listened = false;
};

// Runs the stand-in with these options until it exits; one that listens is
// stopped (SIGTERM) and so marked.
Run runStandin(const QStringList &args)
{
    Run run;
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(TESS_STANDIN_BIN), args);
    if (!service.waitForStarted(30000))
        return run;
    QByteArray out;
    // Only a hang ends this wait: the service exits or says it listens.
    const QDeadlineTimer limit(120000);
    while (service.state() != QProcess::NotRunning && !out.contains("listening") && !limit.hasExpired()) {
        service.waitForReadyRead(100);
        out += service.readAll();
    }
    if (service.state() != QProcess::NotRunning) {
        run.listened = out.contains("listening");
        service.terminate();
        service.waitForFinished(60000);
    }
    out += service.readAll();
    run.said = QString::fromUtf8(out);
    run.exitCode = service.exitStatus() == QProcess::NormalExit ? service.exitCode() : -1;
    return run;
}

} // namespace

class TstStandinFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString demo; // a copy of the demo's database, as the service left it
    int made = 0;

    // A copy of the demo's file in a folder of its own.
    QString demoCopy(const QString &name)
    {
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QDir().mkpath(folder);
        const QString file = folder + QLatin1Char('/') + name;
        if (!QFile::copy(demo, file))
            return QString();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        StandinProcess standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        demo = dir.filePath(QStringLiteral("demo.sqlite"));
        QCOMPARE(sql(standin.databasePath(), { QStringLiteral("VACUUM INTO '%1'").arg(demo) }), QString());
    }

    void notItsOwnIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("check"); // asked with --check, not a start
        QTest::addColumn<QString>("said"); // a part of the message
        for (const bool check : { false, true }) {
            const char *how = check ? "checked" : "started";
            QTest::addRow("a folder, %s", how) << "folder" << check << "is a folder";
            QTest::addRow("a text file, %s", how) << "text" << check << "no SQLite database";
            QTest::addRow("a 1-byte file, %s", how) << "one byte" << check << "no SQLite database";
            QTest::addRow("an empty file, %s", how) << "empty" << check << "is an empty file";
            QTest::addRow("another program's SQLite database, %s", how)
                << "other" << check << "without this service's tables";
            QTest::addRow("another program's marked SQLite database, %s", how)
                << "other marked" << check << "another program's SQLite database";
        }
        QTest::addRow("a read-only backup of its own, started") << "read-only" << false << "is read-only";
    }
    void notItsOwnIsLeftAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(bool, check);
        QFETCH(QString, said);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        QString path = folder + QStringLiteral("/standin.sqlite");
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
            QFile keep(path + QStringLiteral("/notes.txt"));
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.write("kept\n");
        } else if (kind == QLatin1String("read-only")) {
            path = demoCopy(QStringLiteral("backup.sqlite"));
            QVERIFY(!path.isEmpty());
        } else if (kind.startsWith(QLatin1String("other"))) {
            QStringList statements { QStringLiteral("CREATE TABLE notes (x TEXT)"),
                QStringLiteral("INSERT INTO notes VALUES ('theirs')") };
            if (kind == QLatin1String("other marked"))
                statements.prepend(QStringLiteral("PRAGMA application_id = 1234"));
            QCOMPARE(sql(path, statements), QString());
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                f.write("订单,数量\nA-1,20\n");
            else if (kind == QLatin1String("one byte"))
                f.write("S");
        }
        // A mode the service would never give its own file.
        QFile::setPermissions(path,
            kind == QLatin1String("read-only")
                ? QFileDevice::ReadOwner
                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        const Snapshot before = snapshot(path);

        QStringList args { QStringLiteral("--db"), path };
        args << (check ? QStringList { QStringLiteral("--check") } : QStringList { QStringLiteral("--port"), "0" });
        const Run run = runStandin(args);
        QVERIFY2(!run.listened, "the service opened a file not its own");
        QVERIFY2(run.exitCode == 1, qPrintable(run.said));
        QVERIFY2(run.said.contains(said) && run.said.contains(QStringLiteral("left as it was")), qPrintable(run.said));
        const Snapshot after = snapshot(path);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // A read-only copy is checked where it lies: read, not written, nothing
    // made beside it; ":memory:" has nothing to check.
    void checkOnlyReads()
    {
        const QString copy = demoCopy(QStringLiteral("copy.sqlite"));
        QVERIFY(!copy.isEmpty());
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const Snapshot before = snapshot(copy);
        const Run run = runStandin({ QStringLiteral("--db"), copy, QStringLiteral("--check") });
        QVERIFY2(run.exitCode == 0 && run.said.contains(QStringLiteral("agree")), qPrintable(run.said));
        const Snapshot after = snapshot(copy);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));

        const Run memory
            = runStandin({ QStringLiteral("--db"), QStringLiteral(":memory:"), QStringLiteral("--check") });
        QVERIFY2(memory.exitCode == 1 && memory.said.contains(QStringLiteral(":memory:")), qPrintable(memory.said));
    }

    // A file of its own made before the mark is known by its tables: it
    // opens, takes the mark and stays its owner's only.
    void ownFileBeforeTheMarkOpens()
    {
        const QString file = demoCopy(QStringLiteral("older.sqlite"));
        QVERIFY(!file.isEmpty());
        QCOMPARE(sql(file, { QStringLiteral("PRAGMA application_id = 0") }), QString());
        QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QCOMPARE(sqlValue(file, QStringLiteral("PRAGMA application_id")).toLongLong(), 0LL);
        const Run run = runStandin({ QStringLiteral("--db"), file, QStringLiteral("--port"), QStringLiteral("0") });
        QVERIFY2(run.listened, qPrintable(run.said));
        QCOMPARE(sqlValue(file, QStringLiteral("PRAGMA application_id")).toLongLong(), 0x54534C4DLL);
        QCOMPARE(snapshot(file).mode & 07777, mode_t(0600));
    }

    // Where nothing is, a start makes the database, its owner's only; a
    // check makes nothing.
    void onlyAStartMakesADatabase()
    {
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/new.sqlite");
        const Run check = runStandin({ QStringLiteral("--db"), file, QStringLiteral("--check") });
        QVERIFY2(check.exitCode == 1, qPrintable(check.said));
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        const Run start = runStandin({ QStringLiteral("--db"), file, QStringLiteral("--port"), QStringLiteral("0") });
        QVERIFY2(start.listened, qPrintable(start.said));
        QCOMPARE(snapshot(file).mode & 07777, mode_t(0600));
        QCOMPARE(sqlValue(file, QStringLiteral("PRAGMA application_id")).toLongLong(), 0x54534C4DLL);
    }
};

TESS_TEST_MAIN(TstStandinFiles)
#include "tst_standin_files.moc"
