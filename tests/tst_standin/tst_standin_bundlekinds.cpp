// The order figures kept in memory between writes: a reader may use or keep
// them only for the write generation its snapshot shows, and the memory of
// them stays bounded.

#include "bundlekinds.h"
#include "db.h"
#include "testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using standin::BundleKind;
using standin::BundleKinds;
using standin::DbPool;
using standin::KindMemo;
using standin::WriteLock;

namespace {

BundleKinds kindsOf(int count, const QString &colour = QStringLiteral("白"))
{
    BundleKinds kinds;
    for (int i = 0; i < count; ++i)
        kinds.append(BundleKind { colour, QString::number(i), i + 1, i + 1, 10, 1 });
    return kinds;
}

// The process whose record lock on the file a write lock of another process
// would meet, as the system answers that other process (a child of this
// one, whose descriptors leave this process's locks alone); 0 for none, -1
// when it could not be asked. /proc/locks would not do: it is read a page at
// a time, and a line moves past the reader while other processes lock and
// unlock files between two reads.
qint64 recordLockHolder(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    int answer[2];
    if (::pipe(answer) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        qint64 holder = -1;
        const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        if (fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0)
            holder = probe.l_type == F_UNLCK ? 0 : probe.l_pid;
        const bool sent = ::write(answer[1], &holder, sizeof holder) == ssize_t(sizeof holder);
        ::_exit(sent ? 0 : 1);
    }
    ::close(answer[1]);
    qint64 holder = -1;
    ssize_t got = -1;
    if (child > 0) {
        do
            got = ::read(answer[0], &holder, sizeof holder);
        while (got < 0 && errno == EINTR);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }
    ::close(answer[0]);
    return got == ssize_t(sizeof holder) ? holder : -1;
}

} // namespace

class TstStandinBundleKinds : public QObject
{
    Q_OBJECT

private slots:
    // What a reader's snapshot shows, by when a write held the lock.
    void generationOfASnapshot_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("known");
        QTest::newRow("no write") << "none" << true;
        QTest::newRow("a write ended before") << "before" << true;
        QTest::newRow("a write after the snapshot was fixed") << "during" << false;
        QTest::newRow("the lock held throughout") << "held" << false;
        QTest::newRow("the snapshot fixed before") << "fixed" << false;
        QTest::newRow("no transaction") << "autocommit" << false;
    }
    void generationOfASnapshot()
    {
        QFETCH(QString, when);
        QFETCH(bool, known);
        QTemporaryDir dir;
        DbPool pool;
        pool.open(dir.filePath(QStringLiteral("kinds.sqlite")));
        DbPool::Lease reader = pool.acquire();
        reader.db().exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        auto write = [&] {
            DbPool::Lease writer = pool.acquire();
            std::lock_guard<WriteLock> lock(pool.writeLock());
            writer.db().exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        };
        const quint64 start = pool.writeLock().generation();
        if (when == QLatin1String("before"))
            write();
        const quint64 settled = pool.writeLock().generation();
        QCOMPARE(settled == start, when != QLatin1String("before"));

        standin::Db &db = reader.db();
        if (when != QLatin1String("autocommit"))
            db.exec(QStringLiteral("BEGIN"));
        if (when == QLatin1String("fixed"))
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
        if (when == QLatin1String("held"))
            pool.writeLock().lock();
        qint64 seen = -1;
        const quint64 generation = standin::snapshotGeneration(db, [&] {
            seen = db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong();
            if (when == QLatin1String("during"))
                write();
        });
        if (when == QLatin1String("held"))
            pool.writeLock().unlock();
        if (when != QLatin1String("autocommit"))
            db.exec(QStringLiteral("COMMIT"));

        QCOMPARE(seen, when == QLatin1String("before") ? 1 : 0);
        QCOMPARE(generation, known ? settled : 0);
        // Given back, the lock shows a value no lock showed before.
        QVERIFY(pool.writeLock().generation() % 2 == 0);
        if (when == QLatin1String("during") || when == QLatin1String("held"))
            QVERIFY(pool.writeLock().generation() > settled);
    }

    // A connection outside a pool, and two pools: a generation never names
    // the state of another database.
    void generationsNameOneDatabase()
    {
        standin::Db alone;
        alone.open(QStringLiteral(":memory:"));
        alone.exec(QStringLiteral("BEGIN"));
        QCOMPARE(standin::snapshotGeneration(alone, [&] { alone.scalar(QStringLiteral("SELECT 1")); }), quint64(0));
        alone.exec(QStringLiteral("COMMIT"));

        DbPool one, two;
        one.open(QStringLiteral(":memory:"));
        two.open(QStringLiteral(":memory:"));
        QVERIFY(one.writeLock().generation() != two.writeLock().generation());
        {
            std::lock_guard<WriteLock> lock(one.writeLock());
        }
        QVERIFY(one.writeLock().generation() != two.writeLock().generation());
        QVERIFY(DbPool().writeLock().generation() != one.writeLock().generation());
    }

    // A connection the pool adds opens the file through SQLite alone: a
    // descriptor of the file opened and closed beside it would drop the
    // record locks SQLite holds for the connections already open (a
    // connection in WAL mode keeps a shared lock on the file while open).
    void anotherConnectionKeepsTheFirstsLocks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locks.sqlite"));
        DbPool pool;
        pool.open(path);
        DbPool::Lease first = pool.acquire();
        first.db().exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        first.db().scalar(QStringLiteral("SELECT COUNT(*) FROM t"));

        const qint64 self = QCoreApplication::applicationPid();
        QCOMPARE(recordLockHolder(path), self);

        DbPool::Lease second = pool.acquire(); // the first is leased: a new connection
        second.db().scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
        QVERIFY2(recordLockHolder(path) == self, "the pool's new connection dropped the file's record locks");
    }

    void memoKeepsOneGenerationPerOrder()
    {
        KindMemo memo(3, 10);
        BundleKinds found;
        memo.store(QStringLiteral("a"), 4, kindsOf(2));
        QVERIFY(memo.find(QStringLiteral("a"), 4, &found));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(1).size, QStringLiteral("1"));
        QVERIFY(!memo.find(QStringLiteral("a"), 6, &found)); // written since
        QVERIFY(!memo.find(QStringLiteral("a"), 2, &found));
        QVERIFY(!memo.find(QStringLiteral("b"), 4, &found));
        // Newer figures of an order replace the older.
        memo.store(QStringLiteral("a"), 6, kindsOf(3));
        QVERIFY(!memo.find(QStringLiteral("a"), 4, &found));
        QVERIFY(memo.find(QStringLiteral("a"), 6, &found));
        QCOMPARE(found.size(), 3);
        QCOMPARE(memo.kinds(), 3);
        // Read under no settled generation: never kept.
        memo.store(QStringLiteral("b"), 0, kindsOf(1));
        memo.store(QStringLiteral("c"), 7, kindsOf(1));
        QCOMPARE(memo.orders(), 1);
        QVERIFY(!memo.find(QStringLiteral("b"), 0, &found));
        QVERIFY(!memo.find(QStringLiteral("c"), 7, &found));
    }

    // At most so many orders and kinds: the least recently used go first,
    // and an order larger than the whole bound is not kept.
    void memoStaysBounded_data()
    {
        QTest::addColumn<QList<int>>("sizes"); // of orders "0", "1", ... stored in turn
        QTest::addColumn<QString>("kept");
        QTest::newRow("by orders") << QList<int> { 1, 1, 1, 1 } << "1 2 3";
        QTest::newRow("by kinds") << QList<int> { 4, 4, 4 } << "1 2";
        QTest::newRow("the first used again") << QList<int> { 1, 1, -1, 1, 1 } << "0 3 4";
        QTest::newRow("larger than the bound") << QList<int> { 1, 11 } << "0";
    }
    void memoStaysBounded()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QString, kept);
        KindMemo memo(3, 10);
        BundleKinds found;
        for (int i = 0; i < sizes.size(); ++i) {
            if (sizes.at(i) < 0) // uses order "0"
                QVERIFY(memo.find(QStringLiteral("0"), 2, &found));
            else
                memo.store(QString::number(i), 2, kindsOf(sizes.at(i)));
        }
        QStringList left;
        int kinds = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            if (memo.find(QString::number(i), 2, &found)) {
                left << QString::number(i);
                kinds += found.size();
            }
        }
        QCOMPARE(left.join(' '), kept);
        QCOMPARE(memo.orders(), left.size());
        QCOMPARE(memo.kinds(), kinds);
        QVERIFY(memo.kinds() <= 10);
    }
};

TESS_TEST_MAIN(TstStandinBundleKinds)
#include "tst_standin_bundlekinds.moc"
