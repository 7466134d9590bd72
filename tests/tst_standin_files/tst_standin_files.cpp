// The stand-in opens only a database of its own: a folder, a text, an empty
// or 1-byte file, another program's SQLite database and a read-only backup
// of its own are refused with a message and left byte for byte and mode for
// mode, with nothing made beside them; `--check` only reads, so a read-only
// copy can be checked, and it makes nothing beside a file; a file of its own
// made before it carried its mark still opens, and one that cannot move over
// is left as it was; one stand-in serves a file at a time, whatever name
// reaches it, and one serves a port, the holder being the process the system
// lists and the lock file its user's alone, listening only once its file is
// checked; what the service never made is named, object by object, and its
// own indexes a file lacks are made again; a refused start makes nothing
// and says what holds the file, left as it was only when it is there, and of
// a file it made and another program took, that it is left to it.

#include "db.h"
#include "modules.h"
#include "server.h"
#include "servinglock.h"
#include "standinfilestestaccess.h"
#include "standinprocess.h"
#include "testenv.h"
#include "usergroups.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <initializer_list>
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

// A user other than the test's: uid and gid, or none (-1) when the test
// cannot start a process as another user (it is not root).
struct User
{
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    bool isSet() const { return uid != uid_t(-1); }
};

User anotherUser()
{
    if (::geteuid() != 0)
        return {};
    const struct passwd *nobody = ::getpwnam("nobody");
    return nobody ? User { nobody->pw_uid, nobody->pw_gid } : User {};
}

// Whether `user` may pass every folder from the root down to `path` (by its
// own, its group's or everyone's search bit); else the first it may not pass
// goes to `closed`.
bool userMayReach(const QString &path, const User &user, QString *closed)
{
    QString at = QFileInfo(path).canonicalFilePath();
    if (at.isEmpty()) {
        *closed = path;
        return false;
    }
    for (;;) {
        struct stat st = {};
        const bool found = ::stat(QFile::encodeName(at).constData(), &st) == 0;
        const mode_t search = st.st_uid == user.uid ? S_IXUSR : st.st_gid == user.gid ? S_IXGRP : S_IXOTH;
        if (!found || !(st.st_mode & search)) {
            *closed = at;
            return false;
        }
        if (at == QLatin1String("/"))
            return true;
        at = QFileInfo(at).path();
    }
}

// A folder of its own under one every user passes (/tmp or /var/tmp), for
// files `user` reaches: the test's own may lie in a folder closed to that
// user (TMPDIR in root's home). Mode 0755, the test's; empty, with the
// reason in `why`, when there is none.
std::unique_ptr<QTemporaryDir> folderFor(const User &user, QString *why)
{
    QString closed;
    for (const QString &base : { QStringLiteral("/tmp"), QStringLiteral("/var/tmp") }) {
        if (!userMayReach(base, user, &closed))
            continue;
        auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_standin_files-XXXXXX"));
        if (folder->isValid() && ::chmod(QFile::encodeName(folder->path()).constData(), 0755) == 0)
            return folder;
        closed = base;
    }
    *why = QStringLiteral("no folder here that user %1 may reach (%2 is closed to it or cannot be written)")
               .arg(user.uid)
               .arg(closed);
    return nullptr;
}

// The next line a process says; empty when it ends first (only a hang ends
// the wait otherwise).
QString lineOf(QProcess &process)
{
    const QDeadlineTimer limit(60000);
    while (!process.canReadLine() && process.state() != QProcess::NotRunning && !limit.hasExpired())
        process.waitForReadyRead(1000);
    return QString::fromUtf8(process.readLine()).trimmed();
}

// A process started as `user` when one is set.
class UserProcess : public QProcess
{
public:
    User user;
    // Files it may write grow no further (a full disk, as far as the
    // process can tell).
    rlim_t fileSizeLimit = RLIM_INFINITY;

protected:
    void setupChildProcess() override
    {
        if (user.isSet() && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(127);
        if (fileSizeLimit != RLIM_INFINITY) {
            // A write past it fails instead of ending the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = { fileSizeLimit, fileSizeLimit };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
    }
};

// A stand-in started with some options (as `user` when set), left running
// until stop().
class Service
{
public:
    explicit Service(const QStringList &args, const User &user = {}, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        m_process.user = user;
        m_process.fileSizeLimit = fileSizeLimit;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(TESS_STANDIN_BIN), args);
    }
    ~Service() { stop(); }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // Waits until it says it listens or has ended (only a hang ends the wait
    // otherwise); whether it listens.
    bool settle()
    {
        if (!m_process.waitForStarted(30000))
            return false;
        const QDeadlineTimer limit(120000);
        while (m_process.state() != QProcess::NotRunning && !m_out.contains("listening") && !limit.hasExpired()) {
            m_process.waitForReadyRead(100);
            m_out += m_process.readAll();
        }
        m_out += m_process.readAll();
        const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("listening on http://127.0.0.1:(\\d+)"))
                                                 .match(QString::fromUtf8(m_out));
        m_port = port.hasMatch() ? port.captured(1).toInt() : -1;
        return m_process.state() != QProcess::NotRunning && m_port > 0;
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString said() const { return QString::fromUtf8(m_out); }

    // Ends it (SIGTERM, or SIGKILL when `crash`) if it runs: what it did.
    Run stop(bool crash = false)
    {
        Run run;
        if (m_process.state() != QProcess::NotRunning) {
            run.listened = m_port > 0;
            if (crash)
                m_process.kill();
            else
                m_process.terminate();
            m_process.waitForFinished(60000);
        }
        m_out += m_process.readAll();
        run.said = said();
        run.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        return run;
    }

private:
    UserProcess m_process;
    QByteArray m_out;
    int m_port = -1;
};

// Runs the stand-in with these options until it exits; one that listens is
// stopped (SIGTERM) and so marked.
Run runStandin(const QStringList &args, const User &user = {})
{
    Service service(args, user);
    service.settle();
    return service.stop();
}

QStringList startArgs(const QString &file)
{
    return { QStringLiteral("--db"), file, QStringLiteral("--port"), QStringLiteral("0") };
}

// The refusal DbPool::open (the start's own check) throws at `path`; empty
// when it opens.
QString refusalOf(const QString &path)
{
    standin::DbPool pool;
    try {
        pool.open(path);
    } catch (const standin::DbError &e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

// A socket on 127.0.0.1:port: whether a connection to it is taken, or
// whether it binds there (with SO_REUSEADDR, as a restart of a server would).
bool onPort(int port, bool connect)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto *at = reinterpret_cast<const sockaddr *>(&address);
    const bool done = connect ? ::connect(sock, at, sizeof address) == 0 : ::bind(sock, at, sizeof address) == 0;
    ::close(sock);
    return done;
}

// A port free just now (the system's choice).
int freePort()
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool found = ::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(sock);
    return found ? ntohs(address.sin_port) : -1;
}

// An access list as the system keeps it (system.posix_acl_access): a
// version, then each entry's tag, permissions and id, little-endian.
enum AclTag : quint16 { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
struct AclEntry
{
    quint16 tag;
    quint16 perm;
    quint32 id = 0xffffffffu;
};
QByteArray aclBytes(std::initializer_list<AclEntry> entries, quint32 version = 2)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(version, bytes.data());
    for (const AclEntry &e : entries) {
        char entry[8];
        qToLittleEndian(e.tag, entry);
        qToLittleEndian(e.perm, entry + 2);
        qToLittleEndian(e.id, entry + 4);
        bytes.append(entry, 8);
    }
    return bytes;
}

// The name the system gives `uid`, else its number (as the stand-in names it).
QString nameOfUser(uid_t uid)
{
    const struct passwd *user = ::getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

// The schema the migrations make from nothing, object by object ("index x"
// and its text), just before step `step` (from 0) of the part `part` and
// after that part's last step.
struct AroundAStep
{
    QMap<QString, QString> before, after;
    QMap<QString, QStringList> columnsBefore, columnsAfter; // by table
};

QMap<QString, QStringList> columnsOf(standin::Db &db)
{
    QMap<QString, QStringList> columns;
    for (const QVariantMap &row : db.query(QStringLiteral(
             "SELECT m.name AS t, p.name AS c FROM sqlite_schema m, pragma_table_info(m.name) p"
             " WHERE m.type = 'table' AND m.sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY m.name, p.cid")))
        columns[row.value(QStringLiteral("t")).toString()] << row.value(QStringLiteral("c")).toString();
    return columns;
}

QMap<QString, QString> objectsOf(standin::Db &db)
{
    QMap<QString, QString> objects;
    for (const QVariantMap &row :
        db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL")))
        objects.insert(row.value(QStringLiteral("type")).toString() + QLatin1Char(' ')
                + row.value(QStringLiteral("name")).toString(),
            row.value(QStringLiteral("sql")).toString());
    return objects;
}

AroundAStep schemaAround(const QString &part, int step)
{
    standin::Db scratch;
    scratch.open(QStringLiteral(":memory:"));
    scratch.trustSchema();
    AroundAStep around;
    for (const standin::Module &m : standin::allModules()) {
        for (int i = 0; i < m.migrations.size(); ++i) {
            if (m.name == part && i == step) {
                around.before = objectsOf(scratch);
                around.columnsBefore = columnsOf(scratch);
            }
            scratch.exec(m.migrations.at(i));
        }
        if (m.name == part) {
            around.after = objectsOf(scratch);
            around.columnsAfter = columnsOf(scratch);
            break;
        }
    }
    return around;
}

// What takes a file the migrations brought to their last step back to just
// before step `step` of the part `part`, as the version before that step
// left it, but without `lacking` ("index x"), taken out by hand: what the
// part's steps since made or changed is taken out, what they took out or
// changed is made as it was, and its list of steps says so. Empty, with the
// reason in *why, where those steps changed a table otherwise than by
// adding columns.
QStringList takenBack(const QString &part, int step, const QString &lacking, QString *why)
{
    const AroundAStep around = schemaAround(part, step);
    if (!around.before.contains(lacking)) {
        *why = QStringLiteral("%1 is not there before step %2 of \"%3\"").arg(lacking).arg(step + 1).arg(part);
        return {};
    }
    const auto kindOf = [](const QString &object) { return object.section(QLatin1Char(' '), 0, 0); };
    const auto nameOf = [](const QString &object) { return object.section(QLatin1Char(' '), 1); };
    QStringList drops;
    QStringList virtualTables;
    QStringList tables;
    QSet<QString> narrowed; // tables the steps only added columns to
    for (const char *kind : { "trigger", "view", "index", "table" }) {
        for (auto it = around.after.cbegin(); it != around.after.cend(); ++it) {
            if (kindOf(it.key()) != QLatin1String(kind) || around.before.value(it.key()) == it.value())
                continue;
            if (around.before.contains(it.key()) && qstrcmp(kind, "table") == 0) {
                const QStringList was = around.columnsBefore.value(nameOf(it.key()));
                const QStringList is = around.columnsAfter.value(nameOf(it.key()));
                if (was.isEmpty() || is.size() <= was.size() || is.mid(0, was.size()) != was) {
                    *why = QStringLiteral("the steps since change %1").arg(it.key());
                    return {};
                }
                // Its indexes and triggers are gone by then.
                for (int c = is.size() - 1; c >= was.size(); --c)
                    virtualTables.prepend(
                        QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(nameOf(it.key()), is.at(c)));
                narrowed.insert(it.key());
                continue;
            }
            const QString drop
                = QStringLiteral("DROP %1 IF EXISTS \"%2\"").arg(QString::fromLatin1(kind).toUpper(), nameOf(it.key()));
            // A text index's own tables go with it, before the others.
            if (it.value().startsWith(QLatin1String("CREATE VIRTUAL TABLE")))
                virtualTables << drop;
            else if (qstrcmp(kind, "table") == 0)
                tables << drop;
            else
                drops << drop;
        }
    }
    drops << virtualTables << tables;
    QStringList makes;
    for (const char *kind : { "table", "index", "trigger", "view" }) {
        for (auto it = around.before.cbegin(); it != around.before.cend(); ++it) {
            if (kindOf(it.key()) == QLatin1String(kind) && it.key() != lacking && !narrowed.contains(it.key())
                && around.after.value(it.key()) != it.value())
                makes << it.value();
        }
    }
    return drops + makes
        + QStringList { QStringLiteral("DROP %1 IF EXISTS \"%2\"").arg(kindOf(lacking).toUpper(), nameOf(lacking)),
              QStringLiteral("UPDATE schema_migrations SET applied = %1 WHERE module = '%2'").arg(step).arg(part) };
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

    // A file of the service's own (its mark, its tables) whose schema also
    // holds a trigger and a view the migrations never made, each using what
    // a schema SQLite does not trust may not (a virtual table), is refused
    // by a check and by a start, and nothing of it runs: the trigger, which
    // a start's first write fires on a trusted schema, leaves no trace.
    void strangeSchemaIsRefusedAndNeverRuns()
    {
        const QString copy = demoCopy(QStringLiteral("strange.sqlite"));
        QVERIFY(!copy.isEmpty());
        QCOMPARE(sql(copy,
                     { QStringLiteral("CREATE TABLE trace (what TEXT)"),
                         QStringLiteral("CREATE VIRTUAL TABLE trace_text USING fts5(what)"),
                         QStringLiteral("CREATE TRIGGER steps_noted AFTER INSERT ON schema_migrations BEGIN"
                                        " INSERT INTO trace VALUES ('trigger');"
                                        " INSERT INTO trace_text VALUES ('trigger'); END"),
                         QStringLiteral("CREATE VIEW trace_view AS SELECT what FROM trace_text") }),
            QString());
        QCOMPARE(sqlValue(copy, QStringLiteral("PRAGMA application_id")).toLongLong(),
            qint64(standin::kApplicationId));
        for (const bool check : { true, false }) {
            const Run run = runStandin(
                check ? QStringList { QStringLiteral("--db"), copy, QStringLiteral("--check") } : startArgs(copy));
            QVERIFY2(!run.listened && run.exitCode == 1, qPrintable(run.said));
            QVERIFY2(run.said.contains(QStringLiteral("it holds what this service never made ("))
                    && run.said.contains(QStringLiteral("trigger steps_noted"))
                    && run.said.contains(QStringLiteral("view trace_view"))
                    && run.said.contains(QStringLiteral("nothing of it was run"))
                    && run.said.contains(QStringLiteral("left as it was")),
                qPrintable(run.said));
            QCOMPARE(sqlValue(copy, QStringLiteral("SELECT COUNT(*) FROM trace")).toLongLong(), qint64(0));
            QCOMPARE(sqlValue(copy, QStringLiteral("SELECT COUNT(*) FROM trace_text")).toLongLong(), qint64(0));
        }
    }

    // An object added to a file of the service's own is refused by a start
    // and by a check, naming it, its kind and that the service did not make
    // it, with what takes it out; an index of the service's name made
    // otherwise is named as not its own. Taken out as said, the file is
    // served (the service's own index made again).
    void addedObjectsAreNamed_data()
    {
        QTest::addColumn<QStringList>("statements"); // what is done to the file by hand
        QTest::addColumn<QString>("named"); // in the refusal's list, as a whole entry
        QTest::addColumn<QString>("takenOut"); // a statement said to take it out, or the words for a table
        QTest::addRow("a view") << QStringList { QStringLiteral("CREATE VIEW order_names AS SELECT _id FROM orders") }
                                << "view order_names"
                                << "DROP VIEW \"order_names\"";
        QTest::addRow("an index") << QStringList { QStringLiteral("CREATE INDEX orders_mine ON orders(_id)") }
                                  << "index orders_mine"
                                  << "DROP INDEX \"orders_mine\"";
        QTest::addRow("a trigger") << QStringList { QStringLiteral(
            "CREATE TRIGGER orders_seen AFTER UPDATE ON orders BEGIN SELECT 1; END") }
                                   << "trigger orders_seen"
                                   << "DROP TRIGGER \"orders_seen\"";
        QTest::addRow("a table") << QStringList { QStringLiteral("CREATE TABLE my_notes (x TEXT)") } << "table my_notes"
                                 << "a table added (my_notes) goes to a file of its own";
        QTest::addRow("an index of the service's name made otherwise")
            << QStringList { QStringLiteral("DROP INDEX orders_list"),
                   QStringLiteral("CREATE INDEX orders_list ON orders(_id)") }
            << "index orders_list other than this service's"
            << "DROP INDEX \"orders_list\"";
    }
    void addedObjectsAreNamed()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, named);
        QFETCH(QString, takenOut);
        const QString file = demoCopy(QStringLiteral("added.sqlite"));
        QVERIFY(!file.isEmpty());
        const QString indexes
            = QStringLiteral("SELECT group_concat(name || ': ' || sql, '; ') FROM"
                             " (SELECT name, sql FROM sqlite_schema WHERE type = 'index' ORDER BY name)");
        const QString own = sqlValue(file, indexes).toString();
        // In its log, as the service keeps its files (a copy's rollback
        // journal is switched as it is opened, before anything is checked).
        QCOMPARE(sql(file, QStringList { QStringLiteral("PRAGMA journal_mode = WAL") } + statements), QString());
        const Snapshot before = snapshot(file);
        for (const bool check : { false, true }) {
            const Run run = runStandin(
                check ? QStringList { QStringLiteral("--db"), file, QStringLiteral("--check") } : startArgs(file));
            QVERIFY2(!run.listened && run.exitCode == 1, qPrintable(run.said));
            QVERIFY2(QRegularExpression(QStringLiteral("it holds what this service never made \\(%1[,)]")
                                            .arg(QRegularExpression::escape(named)))
                         .match(run.said)
                         .hasMatch(),
                qPrintable(run.said));
            for (const QString &part : { QStringLiteral("nothing of it was run; it is left as it was"), takenOut })
                QVERIFY2(run.said.contains(part), qPrintable(run.said));
            if (!named.contains(QStringLiteral("other than")))
                QVERIFY2(
                    run.said.contains(QStringLiteral("Added to the file, not made by this service: %1").arg(named)),
                    qPrintable(run.said));
            QVERIFY2(!run.said.contains(QStringLiteral("only share their names")), qPrintable(run.said));
            const Snapshot after = snapshot(file);
            QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
        }
        if (!takenOut.startsWith(QLatin1String("DROP ")))
            return;
        QCOMPARE(sql(file, { takenOut }), QString());
        const Run served = runStandin(startArgs(file));
        QVERIFY2(served.listened, qPrintable(served.said));
        QCOMPARE(sqlValue(file, indexes).toString(), own);
    }

    // Indexes of the service's own that a file lacks (taken out by hand)
    // are made again by a start, each from the service's own text, and
    // named; the file is then served.
    void ownIndexesTakenOutAreMadeAgain_data()
    {
        QTest::addColumn<bool>("every"); // every index of the service's, or one
        QTest::addRow("every index") << true;
        QTest::addRow("one index") << false;
    }
    void ownIndexesTakenOutAreMadeAgain()
    {
        QFETCH(bool, every);
        const QString file = demoCopy(QStringLiteral("indexes.sqlite"));
        QVERIFY(!file.isEmpty());
        const QString indexes
            = QStringLiteral("SELECT group_concat(name || ': ' || sql, '; ') FROM"
                             " (SELECT name, sql FROM sqlite_schema WHERE type = 'index' ORDER BY name)");
        const QString own = sqlValue(file, indexes).toString();
        // The service's own, as the demo's file holds them.
        QStringList names;
        for (const QString &index : own.split(QStringLiteral("; "))) {
            const QString name = index.section(QStringLiteral(": "), 0, 0);
            if (!name.startsWith(QLatin1String("sqlite_autoindex_")))
                names << name;
        }
        QVERIFY2(names.size() > 20 && names.contains(QStringLiteral("registrations_order_sums")), qPrintable(own));
        if (!every)
            names = QStringList { QStringLiteral("registrations_order_sums") };
        QStringList drops;
        for (const QString &name : qAsConst(names))
            drops << QStringLiteral("DROP INDEX %1").arg(name);
        QCOMPARE(sql(file, drops), QString());
        QVERIFY(sqlValue(file, indexes).toString() != own);

        const Run run = runStandin(startArgs(file));
        QVERIFY2(run.listened, qPrintable(run.said));
        QCOMPARE(sqlValue(file, indexes).toString(), own);
        QVERIFY2(
            run.said.contains(QStringLiteral("%1 lacked this service's %2 ").arg(file, every ? "indexes" : "index")),
            qPrintable(run.said));
        for (const QString &name : qAsConst(names))
            QVERIFY2(QRegularExpression(QStringLiteral("[ ,]%1[,( ]").arg(name)).match(run.said).hasMatch(),
                qPrintable(name + QStringLiteral(": ") + run.said));
        // Made again once: the next start finds them all.
        const Run next = runStandin(startArgs(file));
        QVERIFY2(next.listened && !next.said.contains(QStringLiteral("lacked")), qPrintable(next.said));
    }

    // A file of the version before a step that drops an index or a trigger
    // of the service's own, which it lacks (taken out by hand), moves over
    // and is served: its schema as a file made by this version, every row
    // kept. Every such step of the migrations is a row.
    void olderFileLackingWhatAStepDropsMovesOver_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("step"); // from 0
        QTest::addColumn<QString>("lacking"); // "index x"
        const QRegularExpression drop(QStringLiteral("^DROP (INDEX|TRIGGER|VIEW) (?:IF EXISTS )?\"?(\\w+)\"?$"),
            QRegularExpression::CaseInsensitiveOption);
        for (const standin::Module &m : standin::allModules()) {
            for (int i = 0; i < m.migrations.size(); ++i) {
                const QRegularExpressionMatch found = drop.match(m.migrations.at(i));
                if (!found.hasMatch())
                    continue;
                const QString lacking = found.captured(1).toLower() + QLatin1Char(' ') + found.captured(2);
                QTest::addRow("%s, step %d: %s", qPrintable(m.name), i + 1, qPrintable(lacking))
                    << m.name << i << lacking;
            }
        }
    }
    void olderFileLackingWhatAStepDropsMovesOver()
    {
        QFETCH(QString, part);
        QFETCH(int, step);
        QFETCH(QString, lacking);
        const QString file = demoCopy(QStringLiteral("older.sqlite"));
        QVERIFY(!file.isEmpty());
        // Every object's text but a table's, whose columns are compared by
        // name: a column a step adds to a table goes after those that later
        // parts added to it in a file made before that step.
        const QString schema = QStringLiteral(
            "SELECT group_concat(line, char(10)) FROM"
            " (SELECT type || ' ' || name || ': ' || sql AS line, type AS k, name AS n FROM sqlite_schema"
            "   WHERE sql IS NOT NULL AND (type <> 'table' OR sql LIKE 'CREATE VIRTUAL%')"
            "  UNION ALL SELECT 'column ' || m.name || '.' || p.name || ': ' || p.type || ' ' || p.\"notnull\""
            "   || ' ' || ifnull(p.dflt_value, 'null') || ' ' || p.pk, 'column', m.name || '.' || p.name"
            "   FROM sqlite_schema m, pragma_table_info(m.name) p"
            "   WHERE m.type = 'table' AND m.sql NOT LIKE 'CREATE VIRTUAL%'"
            "  ORDER BY k, n)");
        QString why;
        const QStringList back = takenBack(part, step, lacking, &why);
        QVERIFY2(!back.isEmpty(), qPrintable(why));
        // Tables the steps make again from the others' rows (the sums kept by
        // triggers, which also keep a group whose rows all went).
        QSet<QString> remade;
        for (const QString &statement : back) {
            if (statement.startsWith(QLatin1String("DROP TABLE IF EXISTS ")))
                remade.insert(statement.section(QLatin1Char('"'), 1, 1));
        }
        // The rows of every other table but a text index's own (a rebuilt
        // index keeps its terms in other pieces), and the steps each part is
        // at.
        const QString rows = QStringLiteral(
            "SELECT group_concat(name, ' ') FROM sqlite_schema s"
            " WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND "
            "NOT EXISTS (SELECT 1 FROM sqlite_schema v"
            " WHERE v.type = 'table' AND v.sql LIKE 'CREATE VIRTUAL%' AND s.name LIKE v.name || '\\_%' ESCAPE '\\')");
        const auto rowsOf = [&] {
            QStringList tables = sqlValue(file, rows).toString().split(QLatin1Char(' '));
            tables.sort();
            QStringList counts;
            for (const QString &table : qAsConst(tables)) {
                if (remade.contains(table))
                    continue;
                counts << table + QLatin1Char(' ')
                        + sqlValue(file, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toString();
            }
            return counts.join(QStringLiteral(", ")) + QStringLiteral("; steps: ")
                + sqlValue(file,
                    QStringLiteral("SELECT group_concat(module || ' ' || applied, ', ') FROM"
                                   " (SELECT * FROM schema_migrations ORDER BY module)"))
                      .toString();
        };
        const QString own = sqlValue(file, schema).toString();
        const QString kept = rowsOf();
        for (const char *table : { "orders", "bundles", "registrations" })
            QVERIFY2(
                QRegularExpression(QStringLiteral("(^|, )%1 [1-9]").arg(QLatin1String(table))).match(kept).hasMatch(),
                qPrintable(kept));

        // On the service's own connection: the search's text index is taken
        // out with the tokenizer it was made with.
        QString failed;
        try {
            standin::Db db;
            db.open(file);
            standin::trustOwnSchema(db, standin::allModules());
            for (const QString &statement : back) {
                failed = statement;
                db.exec(statement);
            }
            failed.clear();
        } catch (const standin::DbError &e) {
            failed += QStringLiteral(": ") + QString::fromStdString(e.what());
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString older = sqlValue(file, schema).toString();
        QVERIFY2(!(QLatin1Char('\n') + older).contains(QLatin1Char('\n') + lacking + QStringLiteral(": ")),
            qPrintable(older));
        QVERIFY2(rowsOf() != kept, "the file is not at the older steps");

        const Run run = runStandin(startArgs(file));
        QVERIFY2(run.listened, qPrintable(run.said));
        QCOMPARE(sqlValue(file, schema).toString(), own);
        QCOMPARE(rowsOf(), kept);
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

    // One stand-in serves a file for its whole life: a second start on it
    // is refused at once, names the one serving it and changes nothing; a
    // check still reads it. The hold ends with the process, a crash too.
    void oneStandinServesAFile()
    {
        const QString file = demoCopy(QStringLiteral("served.sqlite"));
        QVERIFY(!file.isEmpty());
        Service first(startArgs(file));
        QVERIFY2(first.settle(), qPrintable(first.said()));
        const Snapshot before = snapshot(file);

        const Run second = runStandin(startArgs(file));
        QVERIFY2(!second.listened && second.exitCode == 1, qPrintable(second.said));
        const QString serving = QStringLiteral("another stand-in serves %1 (http://127.0.0.1:%2, process %3)")
                                    .arg(file)
                                    .arg(first.port())
                                    .arg(first.pid());
        QVERIFY2(second.said.contains(serving), qPrintable(second.said));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));

        const Run check = runStandin({ QStringLiteral("--db"), file, QStringLiteral("--check") });
        QVERIFY2(check.exitCode == 0 && check.said.contains(QStringLiteral("agree")), qPrintable(check.said));

        QVERIFY(first.stop(true).exitCode == -1);
        Service next(startArgs(file));
        QVERIFY2(next.settle(), qPrintable(next.said()));
    }

    // Two starts at once on one file, where nothing is yet or through two
    // names of it: one serves it, the other is told which serves it and
    // where (the holder binds its port before it takes the file).
    void twoStartsAtOnce_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::addRow("one new path") << false;
        QTest::addRow("a file and its hard link") << true;
    }
    void twoStartsAtOnce()
    {
        QFETCH(bool, hardLink);
        QString file;
        QString other;
        if (hardLink) {
            file = demoCopy(QStringLiteral("linked.sqlite"));
            QVERIFY(!file.isEmpty());
            const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
            QVERIFY(QDir().mkpath(folder));
            other = folder + QStringLiteral("/link.sqlite");
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
        } else {
            const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
            QVERIFY(QDir().mkpath(folder));
            file = other = folder + QStringLiteral("/new.sqlite");
        }
        Service one(startArgs(file));
        Service two(startArgs(other));
        const bool oneListens = one.settle();
        const bool twoListens = two.settle();
        QVERIFY2(oneListens != twoListens, qPrintable(one.said() + QLatin1Char('\n') + two.said()));
        Service &served = oneListens ? one : two;
        const QString refusedPath = oneListens ? other : file;
        const Run refused = (oneListens ? two : one).stop();
        QVERIFY2(refused.exitCode == 1
                && refused.said.contains(QStringLiteral("another stand-in serves %1").arg(refusedPath))
                && refused.said.contains(
                    QStringLiteral("(http://127.0.0.1:%1, process %2)").arg(served.port()).arg(served.pid())),
            qPrintable(refused.said));
        QCOMPARE(served.stop().exitCode, 0);
        // Stopped, it leaves its database alone in the folder.
        for (const QString &name : { file, other })
            QCOMPARE(QFileInfo(name).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList { QFileInfo(name).fileName() });
        QCOMPARE(sqlValue(file, QStringLiteral("PRAGMA application_id")).toLongLong(), 0x54534C4DLL);
    }

    // A file has one lock whatever name reaches it: a start on a hard link
    // of a file another stand-in serves is refused, names that one and
    // changes nothing.
    void aHardLinkIsTheSameFile_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::addRow("in the same folder") << true;
        QTest::addRow("in another folder") << false;
    }
    void aHardLinkIsTheSameFile()
    {
        QFETCH(bool, sameFolder);
        const QString file = demoCopy(QStringLiteral("served.sqlite"));
        QVERIFY(!file.isEmpty());
        QString folder = QFileInfo(file).absolutePath();
        if (!sameFolder) {
            folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
            QVERIFY(QDir().mkpath(folder));
        }
        const QString link = folder + QStringLiteral("/link.sqlite");
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) == 0);
        Service first(startArgs(file));
        QVERIFY2(first.settle(), qPrintable(first.said()));
        const Snapshot before = snapshot(link);

        const Run second = runStandin(startArgs(link));
        QVERIFY2(!second.listened && second.exitCode == 1, qPrintable(second.said));
        const QString serving
            = QStringLiteral("another stand-in serves %1 under another name, %2 (http://127.0.0.1:%3, process %4)")
                  .arg(link, file)
                  .arg(first.port())
                  .arg(first.pid());
        QVERIFY2(second.said.contains(serving) && second.said.contains(QStringLiteral("left as it was")),
            qPrintable(second.said));
        const Snapshot after = snapshot(link);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // One stand-in serves a port: a second start on it is refused at once,
    // whatever its database, names the port and how to choose another, and
    // makes and changes nothing: not the database's folder either, and of a
    // file that is not there it says nothing was made.
    void oneStandinPerPort_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a path where nothing is") << "new";
        QTest::addRow("a path in folders not there") << "new folder";
        QTest::addRow("another file of its own") << "own";
        QTest::addRow("the file the first serves") << "same";
    }
    void oneStandinPerPort()
    {
        QFETCH(QString, kind);
        const QString file = demoCopy(QStringLiteral("first.sqlite"));
        QVERIFY(!file.isEmpty());
        Service first(startArgs(file));
        QVERIFY2(first.settle(), qPrintable(first.said()));
        QString path = file;
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        if (kind == QLatin1String("own")) {
            path = demoCopy(QStringLiteral("second.sqlite"));
            QVERIFY(!path.isEmpty());
        } else if (kind == QLatin1String("new")) {
            QVERIFY(QDir().mkpath(folder));
            path = folder + QStringLiteral("/second.sqlite");
        } else if (kind == QLatin1String("new folder")) {
            path = folder + QStringLiteral("/data/second.sqlite");
        }
        const bool there = QFileInfo::exists(path);
        const Snapshot before = snapshot(path);

        const Run second
            = runStandin({ QStringLiteral("--db"), path, QStringLiteral("--port"), QString::number(first.port()) });
        QVERIFY2(!second.listened && second.exitCode == 1, qPrintable(second.said));
        for (const QString &part : { QStringLiteral("cannot listen on 127.0.0.1:%1: another stand-in or another "
                                                    "program already serves that port")
                                         .arg(first.port()),
                 there ? QStringLiteral("nothing was started and %1 is left as it was").arg(path)
                       : QStringLiteral("nothing was started or made"),
                 QStringLiteral("--port"), QStringLiteral("TESS_STANDIN_PORT") })
            QVERIFY2(second.said.contains(part), qPrintable(second.said));
        if (!there)
            QVERIFY2(!second.said.contains(QStringLiteral("left as it was")), qPrintable(second.said));
        const Snapshot after = snapshot(path);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
        if (kind == QLatin1String("new folder"))
            QVERIFY2(!QFileInfo::exists(folder), "the refused start made the database's folder");
        // The first still serves the port.
        QVERIFY(first.stop().listened);
    }

    // A start checks its file with its port bound and not listening: a
    // connection meanwhile is refused, never taken and then dropped by a
    // start the check refuses, and the port is the start's all the same (a
    // second start on it is refused at once, a server's restart does not
    // bind it). It listens only when asked, once nothing is left to refuse
    // it. The new file's making is a moment of the check the test holds.
    void theCheckComesBeforeListening_data()
    {
        QTest::addColumn<bool>("refused"); // the check refuses the start
        QTest::addRow("a start its check refuses") << true;
        QTest::addRow("a start that goes on") << false;
    }
    void theCheckComesBeforeListening()
    {
        QFETCH(bool, refused);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/standin.sqlite");
        standin::ServerOptions options;
        options.workers = 2;
        int port = -1;
        QStringList meanwhile; // what the port did during the check
        StandinFilesTestAccess::setWhenMade([&](const QString &) {
            if (onPort(port, true))
                meanwhile << QStringLiteral("a connection was taken");
            if (onPort(port, false))
                meanwhile << QStringLiteral("another socket bound the port");
            try {
                standin::StandinServer second(QStringLiteral(":memory:"), options, port);
                meanwhile << QStringLiteral("a second start bound the port");
            } catch (const std::exception &e) {
                if (!QString::fromUtf8(e.what()).contains(QStringLiteral("already serves that port")))
                    meanwhile << QStringLiteral("a second start said: ") + QString::fromUtf8(e.what());
            }
            meanwhile << QStringLiteral("checked");
            if (refused)
                throw standin::DbError("the test refuses this start");
        });
        const auto unhook = qScopeGuard([] { StandinFilesTestAccess::setWhenMade({}); });
        std::unique_ptr<standin::StandinServer> server;
        QString refusal;
        // A port another program takes between its choice and the start is
        // chosen again.
        for (int tries = 0; tries < 20 && meanwhile.isEmpty(); ++tries) {
            port = freePort();
            QVERIFY(port > 0);
            try {
                server = std::make_unique<standin::StandinServer>(file, options, port);
            } catch (const std::exception &e) {
                refusal = QString::fromUtf8(e.what());
            }
        }
        QVERIFY2(meanwhile == QStringList { QStringLiteral("checked") }, qPrintable(meanwhile.join("; ")));
        if (refused) {
            QVERIFY2(!server && refusal.contains(QStringLiteral("the test refuses this start")), qPrintable(refusal));
            QVERIFY(!onPort(port, true));
            QVERIFY2(onPort(port, false), "the refused start kept its port");
            return;
        }
        QVERIFY2(server, qPrintable(refusal));
        QVERIFY2(!onPort(port, true), "a connection was taken before the start listened");
        server->listen();
        QVERIFY(onPort(port, true));
        QVERIFY(!onPort(port, false));
    }

    // A database whose folder (or a folder above it) is a link to nothing is
    // refused naming that link and what it names; nothing is made, not where
    // it names either.
    void folderThatIsALinkToNothing_data()
    {
        QTest::addColumn<QString>("below"); // the database's path below the link
        QTest::addRow("the database's folder") << "standin.sqlite";
        QTest::addRow("a folder above it") << "data/standin.sqlite";
    }
    void folderThatIsALinkToNothing()
    {
        QFETCH(QString, below);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString link = folder + QStringLiteral("/data-link");
        const QString names = folder + QStringLiteral("/gone");
        QVERIFY(::symlink(QFile::encodeName(names).constData(), QFile::encodeName(link).constData()) == 0);
        const Run refused = runStandin(startArgs(link + QLatin1Char('/') + below));
        QVERIFY2(!refused.listened && refused.exitCode == 1, qPrintable(refused.said));
        QVERIFY2(
            refused.said.contains(
                QStringLiteral("its folder %1 is a link to nothing (it names %2); nothing was made").arg(link, names))
                && !refused.said.contains(QStringLiteral("cannot be made")),
            qPrintable(refused.said));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("data-link") });
    }

    // The address file is replaced only when it is one a stand-in of this
    // user's left: a file of the user's that happens to have its name, and
    // another stand-in's live database of that name, are left as they are
    // (nothing is published, and the start says so); one a crashed stand-in
    // left is replaced by this one's.
    void anAddressFileNotItsOwnStays_data()
    {
        QTest::addColumn<QString>("there"); // what is at F.address before the start
        QTest::addColumn<QString>("said"); // a part of what the start says; empty: nothing
        QTest::addRow("the user's own file of that name")
            << "text"
            << "is not an address file this service left (it does not start as this service's address files do)";
        QTest::addRow("another stand-in's live database")
            << "served"
            << "is not an address file this service left (it does not start as this service's address files do)";
        QTest::addRow("another name of a file of the user's")
            << "hard link"
            << "is not an address file this service left (it has another name too (a hard link))";
        QTest::addRow("left by a stand-in that crashed") << "crashed"
                                                         << "";
    }
    void anAddressFileNotItsOwnStays()
    {
        QFETCH(QString, there);
        QFETCH(QString, said);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/orders");
        const QString address = file + QStringLiteral(".address");
        std::unique_ptr<Service> other;
        if (there == QLatin1String("served")) {
            QVERIFY(QFile::copy(demo, address));
            QFile::setPermissions(address, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            other = std::make_unique<Service>(startArgs(address));
            QVERIFY2(other->settle(), qPrintable(other->said()));
        } else if (there == QLatin1String("crashed")) {
            Service crashed(startArgs(file));
            QVERIFY2(crashed.settle(), qPrintable(crashed.said()));
            QCOMPARE(crashed.stop(true).exitCode, -1);
            QVERIFY(QFileInfo::exists(address));
        } else {
            QFile own(there == QLatin1String("text") ? address : folder + QStringLiteral("/customers.txt"));
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write("tessaloom-standin\n客户地址：上海市长宁区\n");
            own.close();
            if (there == QLatin1String("text")) {
                // Not the service's first line.
                QVERIFY(own.open(QIODevice::WriteOnly));
                own.write("客户地址：上海市长宁区\n");
                own.close();
            } else {
                QVERIFY(
                    ::link(QFile::encodeName(own.fileName()).constData(), QFile::encodeName(address).constData()) == 0);
            }
        }
        const Snapshot before = snapshot(address);
        struct stat was = {};
        QVERIFY(::stat(QFile::encodeName(address).constData(), &was) == 0);

        Service start(startArgs(file));
        QVERIFY2(start.settle(), qPrintable(start.said()));
        const Snapshot served = snapshot(address);
        if (said.isEmpty()) {
            QVERIFY2(!start.said().contains(QStringLiteral("is not an address file")), qPrintable(start.said()));
            QVERIFY2(served.bytes.contains("pid " + QByteArray::number(start.pid()) + '\n'), served.bytes);
            return;
        }
        QVERIFY2(start.said().contains(address + QLatin1Char(' ') + said), qPrintable(start.said()));
        QCOMPARE(start.said().count(QStringLiteral("is not an address file")), 1);
        struct stat now = {};
        QVERIFY(::stat(QFile::encodeName(address).constData(), &now) == 0);
        QVERIFY(now.st_ino == was.st_ino && now.st_dev == was.st_dev);
        QVERIFY2(served.bytes == before.bytes && served.mode == before.mode,
            qPrintable(describe(before) + QStringLiteral(" -> ") + describe(served)));
        const Run stopped = start.stop();
        QVERIFY(stopped.listened);
        QVERIFY2(snapshot(address).bytes == before.bytes, "left as it was after the stop too");
        if (other) {
            QVERIFY2(other->stop().listened, "the other stand-in served on");
            QVERIFY(QFileInfo::exists(address));
        }
    }

    // A file at F.lock is taken as the lock file only when it is provably
    // the service's: one a stand-in left (its first line) is taken, written
    // and removed at the stop; an empty file of the user's, or a text, is
    // neither written nor removed, and the start is refused naming it
    // (before, an empty one was written and removed at the stop).
    void aLockFileNotItsOwnStays_data()
    {
        QTest::addColumn<QByteArray>("there"); // what F.lock holds before the start
        QTest::addColumn<QString>("said"); // a part of the refusal; "" served
        QTest::addRow("an empty file of the user's")
            << QByteArray() << "is not a lock file of this service (it is empty, and no start of this service is making it)";
        QTest::addRow("a text of the user's") << QByteArray("客户地址：上海市长宁区\n")
                                              << "is not a lock file of this service;";
        QTest::addRow("left by a stand-in that ended") << QByteArray("tessaloom-standin\nport 8260\npid 999999\n")
                                                       << "";
    }
    void aLockFileNotItsOwnStays()
    {
        QFETCH(QByteArray, there);
        QFETCH(QString, said);
        const QString file = demoCopy(QStringLiteral("orders.sqlite"));
        QVERIFY(!file.isEmpty());
        const QString lock = file + QStringLiteral(".lock");
        {
            QFile own(lock);
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write(there);
        }
        QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0600) == 0);
        struct stat was = {};
        QVERIFY(::stat(QFile::encodeName(lock).constData(), &was) == 0);
        const Snapshot before = snapshot(file);

        const Run run = runStandin(startArgs(file));
        if (said.isEmpty()) {
            QVERIFY2(run.listened && run.exitCode == 0, qPrintable(run.said));
            QVERIFY2(!QFileInfo::exists(lock), "the lock file it took stays after the stop");
            return;
        }
        QVERIFY2(!run.listened && run.exitCode == 1, qPrintable(run.said));
        QVERIFY2(run.said.contains(QStringLiteral("cannot open %1: %2 %3").arg(file, lock, said))
                && run.said.contains(QStringLiteral("both are left as they were")),
            qPrintable(run.said));
        struct stat now = {};
        QVERIFY(::stat(QFile::encodeName(lock).constData(), &now) == 0);
        QVERIFY(now.st_dev == was.st_dev && now.st_ino == was.st_ino && (now.st_mode & 07777) == 0600);
        QFile kept(lock);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), there);
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // A database in a folder other users may write is refused, as a
    // database server refuses such a data folder: there another user could
    // put a link or a file of their own under the names SQLite uses beside
    // the database. In a folder of the user's own, such a name that is not
    // a plain file of the user's of one name is refused, named, and nothing
    // is changed through it.
    void whatLiesBesideIsTheUsers_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("othersFolder"); // the folder belongs to another user
        QTest::addColumn<QString>("beside"); // the name put beside the database ("" none)
        QTest::addColumn<QString>("kind"); // link, others (another user's plain file), second name
        QTest::addColumn<QString>("said"); // %1 the file, %2 its folder, %3 the other user
        QTest::addRow("another user's link -wal, the folder 1777")
            << 01777 << false << "-wal"
            << "others link"
            << "cannot open %1: its folder %2 may be written by other users: every user may write into it (mode 1777), "
               "so";
        QTest::addRow("the folder written by a group holding another user")
            << 0775 << false << ""
            << ""
            << "cannot open %1: its folder %2 may be written by other users: its group may write into it (mode 0775; "
               "the group ";
        QTest::addRow("the folder another user's")
            << 0755 << true << ""
            << ""
            << "cannot open %1: its folder %2 may be written by other users: it belongs to user %3, so";
        QTest::addRow("a link -journal") << 0700 << false << "-journal"
                                         << "link"
                                         << "%1-journal beside it, where SQLite keeps its journal, is a link (to ";
        QTest::addRow("another user's -wal, kept open")
            << 0700 << false << "-wal"
            << "others"
            << "%1-wal beside it, where SQLite keeps its log, belongs to user %3, not a file of this service's";
        QTest::addRow("a -shm of two names") << 0700 << false << "-shm"
                                             << "second name"
                                             << "%1-shm beside it, where SQLite keeps its log's index, has another "
                                                "name too (a hard link)";
    }
    void whatLiesBesideIsTheUsers()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, othersFolder);
        QFETCH(QString, beside);
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const User user = anotherUser();
        if ((othersFolder || kind.startsWith(QLatin1String("others"))) && !user.isSet())
            QSKIP("another user's files need the test to hand files to another user");
        std::unique_ptr<QTemporaryDir> shared;
        QString folder;
        if (user.isSet()) {
            QString why;
            shared = folderFor(user, &why);
            if (!shared)
                QSKIP(qPrintable(why));
            folder = shared->path();
        } else {
            folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
            QVERIFY(QDir().mkpath(folder));
        }
        const QString file = folder + QStringLiteral("/owner.sqlite");
        QVERIFY(QFile::copy(demo, file));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A file of the user's elsewhere, readable by others, that a link names.
        const QString target = dir.filePath(QStringLiteral("case-%1-own.txt").arg(++made));
        {
            QFile own(target);
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write("mine\n");
        }
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        const QByteArray name = QFile::encodeName(file + beside);
        if (kind.endsWith(QLatin1String("link"))) {
            QVERIFY(::symlink(QFile::encodeName(target).constData(), name.constData()) == 0);
            if (kind.startsWith(QLatin1String("others")))
                QVERIFY(::lchown(name.constData(), user.uid, user.gid) == 0);
        } else if (kind == QLatin1String("others")) {
            QFile log(file + beside);
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.close();
            QVERIFY(::chown(name.constData(), user.uid, user.gid) == 0);
            QVERIFY(::chmod(name.constData(), 0666) == 0);
        } else if (kind == QLatin1String("second name")) {
            QVERIFY(::link(QFile::encodeName(target).constData(), name.constData()) == 0);
        }
        // Held open by that user's program, as a log it reads.
        QFile kept(file + beside);
        if (kind == QLatin1String("others"))
            QVERIFY(kept.open(QIODevice::ReadOnly));
        if (othersFolder)
            QVERIFY(::chown(QFile::encodeName(folder).constData(), user.uid, user.gid) == 0);
        // A group of the user's alone may write into it (aGroupOfTheUsersAlone).
        if ((folderMode & S_IWGRP) && !(folderMode & S_IWOTH)) {
            const gid_t shared = UserGroups::shared();
            if (shared == gid_t(-1))
                QSKIP("no group here that holds another user and may be given to a folder");
            QVERIFY(::chown(QFile::encodeName(folder).constData(), uid_t(-1), shared) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const Snapshot before = snapshot(file);
        const Snapshot targetBefore = snapshot(target);

        const Run refused = runStandin(startArgs(file));
        QVERIFY2(!refused.listened && refused.exitCode == 1, qPrintable(refused.said));
        // Placeholders by name: a multi-argument arg() numbers what is there.
        said.replace(QStringLiteral("%1"), file)
            .replace(QStringLiteral("%2"), folder)
            .replace(
                QStringLiteral("%3"), user.isSet() ? QString::fromLocal8Bit(::getpwuid(user.uid)->pw_name) : QString());
        QVERIFY2(refused.said.contains(said), qPrintable(refused.said));
        for (const char *sqlText : { "PRAGMA", "prepare failed", "unable to open" })
            QVERIFY2(!refused.said.contains(QLatin1String(sqlText)), qPrintable(refused.said));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
        const Snapshot targetAfter = snapshot(target);
        QVERIFY2(targetAfter.mode == targetBefore.mode && targetAfter.bytes == targetBefore.bytes,
            qPrintable(describe(targetBefore) + QStringLiteral(" -> ") + describe(targetAfter)));
        QVERIFY(kept.readAll().isEmpty());
    }

    // The path is resolved once and every folder on it checked from the
    // root down; every connection then opens the file that was checked. A
    // link of another user's in a shared folder that leads to the owner's
    // own folder serves the owner's database, and once that user re-points
    // it (ln -s, then mv -T) to a database of theirs, connections opened
    // after still open the owner's: before, they opened that user's file.
    // A link that leads to that user's folder is refused naming the link
    // and its owner; a folder of root's in a folder every user may write
    // into, not sticky, is refused (another user could rename it), while
    // one of the user's in a sticky shared folder serves.
    void thePathServedIsTheOneChecked_data()
    {
        QTest::addColumn<QString>("way"); // how the database is reached
        QTest::addColumn<QString>("said"); // a part of the refusal; "" served. %1 the path, %2 the shared
                                           // folder, %3 the other user
        QTest::addRow("another user's link to the owner's folder, re-pointed later") << "link to own"
                                                                                     << "";
        QTest::addRow("another user's link to that user's folder")
            << "link to theirs"
            << "cannot open %1: its folder %2/theirs (reached through the link %2/shared/data, which belongs to user "
               "%3 and names %2/theirs) may be written by other users: it belongs to user %3, so";
        QTest::addRow("root's folder in a folder every user writes into, not sticky")
            << "open folder"
            << "cannot open %1: the folder %2/open on its way may be changed by other users: every user may write "
               "into it (mode 0777) and it is not sticky, so another user could rename %2/open/kept in it and put a "
               "folder of their own in its place";
        QTest::addRow("the user's folder in a sticky shared folder") << "sticky folder"
                                                                     << "";
    }
    void thePathServedIsTheOneChecked()
    {
        QFETCH(QString, way);
        QFETCH(QString, said);
        const User user = anotherUser();
        if (!user.isSet())
            QSKIP("another user's links and folders need the test to hand files to another user (run as root)");
        QString why;
        const std::unique_ptr<QTemporaryDir> base = folderFor(user, &why);
        if (!base)
            QSKIP(qPrintable(why));
        const QString top = base->path();
        const auto folder = [](const QString &path, mode_t mode, const User &owner) {
            QVERIFY(QDir().mkpath(path));
            if (owner.isSet())
                QVERIFY(::chown(QFile::encodeName(path).constData(), owner.uid, owner.gid) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        };
        const auto database = [this](const QString &path, const User &owner) {
            QVERIFY(QFile::copy(demo, path));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
            if (owner.isSet())
                QVERIFY(::chown(QFile::encodeName(path).constData(), owner.uid, owner.gid) == 0);
        };
        const auto linkOf = [&user](const QString &names, const QString &link) {
            QVERIFY(::symlink(QFile::encodeName(names).constData(), QFile::encodeName(link).constData()) == 0);
            QVERIFY(::lchown(QFile::encodeName(link).constData(), user.uid, user.gid) == 0);
        };
        folder(top + QStringLiteral("/shared"), 01777, {});
        folder(top + QStringLiteral("/own"), 0700, {});
        database(top + QStringLiteral("/own/standin.sqlite"), {});
        folder(top + QStringLiteral("/theirs"), 0700, user);
        database(top + QStringLiteral("/theirs/standin.sqlite"), user);
        QString path;
        if (way == QLatin1String("link to own") || way == QLatin1String("link to theirs")) {
            linkOf(top + (way == QLatin1String("link to own") ? QStringLiteral("/own") : QStringLiteral("/theirs")),
                top + QStringLiteral("/shared/data"));
            path = top + QStringLiteral("/shared/data/standin.sqlite");
        } else if (way == QLatin1String("open folder")) {
            folder(top + QStringLiteral("/open"), 0777, {});
            folder(top + QStringLiteral("/open/kept"), 0755, {});
            path = top + QStringLiteral("/open/kept/standin.sqlite");
            database(path, {});
        } else {
            folder(top + QStringLiteral("/shared/mine"), 0700, {});
            path = top + QStringLiteral("/shared/mine/standin.sqlite");
            database(path, {});
        }
        if (QTest::currentTestFailed())
            return;
        const Snapshot theirs = snapshot(top + QStringLiteral("/theirs/standin.sqlite"));

        standin::DbPool pool;
        QString refused;
        try {
            pool.open(path);
        } catch (const standin::DbError &e) {
            refused = QString::fromStdString(e.what());
        }
        if (!said.isEmpty()) {
            said.replace(QStringLiteral("%1"), path)
                .replace(QStringLiteral("%2"), top)
                .replace(QStringLiteral("%3"), QString::fromLocal8Bit(::getpwuid(user.uid)->pw_name));
            QVERIFY2(refused.contains(said), qPrintable(refused));
            QVERIFY2(refused.contains(QStringLiteral("%1 is left as it was").arg(path)), qPrintable(refused));
            return;
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        if (way == QLatin1String("link to own")) {
            // That user re-points the link to their own folder.
            linkOf(top + QStringLiteral("/theirs"), top + QStringLiteral("/shared/data.new"));
            QVERIFY(::rename(QFile::encodeName(top + QStringLiteral("/shared/data.new")).constData(),
                        QFile::encodeName(top + QStringLiteral("/shared/data")).constData())
                == 0);
        }
        // The first connection and one opened now (the first is leased).
        const QString served = way == QLatin1String("link to own") ? top + QStringLiteral("/own/standin.sqlite") : path;
        struct stat own = {};
        QVERIFY(::stat(QFile::encodeName(served).constData(), &own) == 0);
        {
            standin::DbPool::Lease first = pool.acquire();
            standin::DbPool::Lease second = pool.acquire();
            for (standin::Db *db : { &first.db(), &second.db() }) {
                const QString file
                    = db->scalar(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'")).toString();
                struct stat st = {};
                QVERIFY2(::stat(QFile::encodeName(file).constData(), &st) == 0, qPrintable(file));
                QVERIFY2(st.st_dev == own.st_dev && st.st_ino == own.st_ino, qPrintable(file));
                QVERIFY(db->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")).isValid());
            }
        }
        pool.abandon();
        const Snapshot after = snapshot(top + QStringLiteral("/theirs/standin.sqlite"));
        QVERIFY2(after == theirs, qPrintable(describe(theirs) + QStringLiteral(" -> ") + describe(after)));
    }

    // A folder its group may write into passes when the system reports that
    // group as the user's alone (a umask of 002 with a group per user makes
    // every folder so); anything else about the group is refused, saying
    // what, and so is a folder every user may write into. The system's
    // report is replaced, the check is the start's own.
    void aGroupOfTheUsersAlone_data()
    {
        QTest::addColumn<QString>("group"); // what the system reports of the folder's group
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("said"); // a part of the refusal, "" served; %1 the folder, %2 the user
        QTest::addRow("the user's private group, 0775") << "private" << 0775 << "";
        QTest::addRow("the user's private group listing the user, 2775") << "listing the user" << 02775 << "";
        QTest::addRow("a group listing another user")
            << "listing another" << 0775
            << "its folder %1 may be written by other users: its group may write into it (mode 0775; the group %2 "
               "holds user someone-else too), so";
        QTest::addRow("another user's primary group")
            << "another's primary" << 0775 << "(mode 0775; the group %2 is user ";
        QTest::addRow("a group named otherwise")
            << "named otherwise" << 0775 << "(mode 0775; the group staff is not your own)";
        QTest::addRow("a group the system does not report")
            << "unreported" << 0775 << "(mode 0775; the system reports no such group)";
        QTest::addRow("the user's private group, every user writing")
            << "private" << 0777
            << "its folder %1 may be written by other users: every user may write into it (mode 0777), so";
    }
    void aGroupOfTheUsersAlone()
    {
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, said);
        const QString me = UserGroups::ownName();
        if (me.isEmpty())
            QSKIP("the system gives this user no name");
        standin::GroupReport report;
        report.found = group != QLatin1String("unreported");
        report.name = group == QLatin1String("named otherwise") ? QStringLiteral("staff") : me;
        if (group == QLatin1String("listing the user"))
            report.members = QStringList { me };
        if (group == QLatin1String("listing another"))
            report.members = QStringList { me, QStringLiteral("someone-else") };
        report.primaryOf = { ::geteuid() };
        if (group == QLatin1String("another's primary"))
            report.primaryOf << ::geteuid() + 4242;
        StandinFilesTestAccess::setGroupReports([report](gid_t) { return report; });
        const auto unset = qScopeGuard([] { StandinFilesTestAccess::setGroupReports({}); });
        const QString folder = dir.filePath(QStringLiteral("case-%1/data").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
        const QString file = folder + QStringLiteral("/standin.sqlite");
        QVERIFY(QFile::copy(demo, file));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const QString refused = refusalOf(file);
        said.replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), me);
        if (said.isEmpty())
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        else
            QVERIFY2(refused.contains(said), qPrintable(refused));
    }

    // As the system reports them: a folder of the user's own private group
    // serves (when the user has one), one of a group holding another user
    // is refused.
    void aGroupAsTheSystemReportsIt_data()
    {
        QTest::addColumn<bool>("own"); // the user's own group, else one holding another user
        QTest::addRow("the user's own group") << true;
        QTest::addRow("a group holding another user") << false;
    }
    void aGroupAsTheSystemReportsIt()
    {
        QFETCH(bool, own);
        const gid_t gid = own ? ::getegid() : UserGroups::shared();
        if (own && !UserGroups::isPrivate(gid))
            QSKIP("this user's group is not the user's alone here");
        if (gid == gid_t(-1))
            QSKIP("no group here that holds another user and may be given to a folder");
        const QString folder = dir.filePath(QStringLiteral("case-%1/data").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), uid_t(-1), gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0775) == 0);
        const QString file = folder + QStringLiteral("/standin.sqlite");
        QVERIFY(QFile::copy(demo, file));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const Run run = runStandin(startArgs(file));
        if (own) {
            QVERIFY2(run.listened && run.exitCode == 0, qPrintable(run.said));
        } else {
            QVERIFY2(!run.listened && run.exitCode == 1, qPrintable(run.said));
            QVERIFY2(run.said.contains(QStringLiteral("its folder %1 may be written by other users: its group may "
                                                      "write into it (mode 0775; the group %2")
                                           .arg(folder, QString::fromLocal8Bit(::getgrgid(gid)->gr_name))),
                qPrintable(run.said));
        }
    }

    // Every folder on the way that must change is named in one refusal, with
    // one command for them all, which a shell takes as written (names with
    // a blank and a quote); once it has run, the start serves.
    void everyFolderToChangeInOneRefusal()
    {
        const QString me = UserGroups::ownName();
        if (me.isEmpty())
            QSKIP("the system gives this user no name");
        standin::GroupReport report;
        report.found = true;
        report.name = me;
        report.members = QStringList { QStringLiteral("someone-else") };
        StandinFilesTestAccess::setGroupReports([report](gid_t) { return report; });
        const auto unset = qScopeGuard([] { StandinFilesTestAccess::setGroupReports({}); });
        const QString above = dir.filePath(QStringLiteral("case-%1/with space").arg(++made));
        const QString folder = above + QStringLiteral("/it's");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &f : { above, folder })
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0775) == 0);
        const QString file = folder + QStringLiteral("/standin.sqlite");
        QVERIFY(QFile::copy(demo, file));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const QString refused = refusalOf(file);
        const QString group = QStringLiteral("its group may write into it (mode 0775; the group %1 holds user "
                                             "someone-else too)")
                                  .arg(me);
        QVERIFY2(refused.contains(QStringLiteral("the folder %1 on its way may be changed by other users: %2 and it "
                                                 "is not sticky, so another user could rename %3 in it")
                                      .arg(above, group, folder)),
            qPrintable(refused));
        QVERIFY2(refused.contains(
                     QStringLiteral("; and its folder %1 may be written by other users: %2, so").arg(folder, group)),
            qPrintable(refused));
        const QRegularExpressionMatch command
            = QRegularExpression(QStringLiteral("\\((chmod go-w [^\\n]*)\\)$")).match(refused);
        QVERIFY2(command.hasMatch(), qPrintable(refused));
        QProcess shell;
        shell.start(QStringLiteral("sh"), { QStringLiteral("-c"), command.captured(1) });
        QVERIFY(shell.waitForFinished(30000) && shell.exitCode() == 0);
        const QString now = refusalOf(file);
        QVERIFY2(now.isEmpty(), qPrintable(command.captured(1) + QLatin1Char('\n') + now));
    }

    // An access list's bytes read as the system applies them: each named
    // entry and the group's own under the mask, wherever the mask stands,
    // ids of 32 bits; anything that is no such list is said to be none.
    void accessListWritesFromItsBytes_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("writes"); // "unreadable", else "group" and the named users and groups that write
        const quint32 other = 65534;
        QTest::addRow("a named user who may write")
            << aclBytes({ { kUserObj, 7 }, { kUser, 7, other }, { kGroupObj, 5 }, { kMask, 7 }, { kOther, 0 } })
            << "users 65534";
        QTest::addRow("a named user who may only read and pass")
            << aclBytes({ { kUserObj, 7 }, { kUser, 5, other }, { kGroupObj, 5 }, { kMask, 7 }, { kOther, 0 } }) << "";
        QTest::addRow("a user and the group under a mask without write") << aclBytes(
            { { kUserObj, 7 }, { kUser, 7, other }, { kGroupObj, 7 }, { kGroup, 6, 50 }, { kMask, 5 }, { kOther, 0 } })
                                                                         << "";
        QTest::addRow("the mode's three entries alone")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 7 }, { kOther, 5 } }) << "group";
        QTest::addRow("a named group of an id past 16 bits, write alone")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 5 }, { kGroup, 2, 70000 }, { kMask, 7 }, { kOther, 0 } })
            << "groups 70000";
        QTest::addRow("the group's own entry writes, a named group does not")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 7 }, { kGroup, 5, 50 }, { kMask, 7 }, { kOther, 0 } })
            << "group";
        QTest::addRow("others writing are the mode's, not the list's")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 5 }, { kOther, 7 } }) << "";
        QTest::addRow("another version") << aclBytes({ { kUserObj, 7 }, { kGroupObj, 7 }, { kOther, 5 } }, 1)
                                         << "unreadable";
        QTest::addRow("a torn entry") << aclBytes({ { kUserObj, 7 }, { kGroupObj, 7 }, { kOther, 5 } }).chopped(1)
                                      << "unreadable";
        QTest::addRow("a tag the system never writes")
            << aclBytes({ { kUserObj, 7 }, { 0x40, 7, other }, { kGroupObj, 5 }, { kOther, 0 } }) << "unreadable";
        QTest::addRow("no bytes") << QByteArray() << "unreadable";
    }
    void accessListWritesFromItsBytes()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, writes);
        const standin::AccessListWrites read = standin::accessListWrites(list);
        QStringList got;
        if (!read.readable) {
            got << QStringLiteral("unreadable");
        } else {
            if (read.owningGroup)
                got << QStringLiteral("group");
            QStringList users, groups;
            for (uid_t user : read.users)
                users << QString::number(user);
            for (gid_t group : read.groups)
                groups << QString::number(group);
            if (!users.isEmpty())
                got << QStringLiteral("users ") + users.join(QLatin1Char(' '));
            if (!groups.isEmpty())
                got << QStringLiteral("groups ") + groups.join(QLatin1Char(' '));
        }
        QCOMPARE(got.join(QStringLiteral(", ")), writes);
    }

    // A folder whose access list lets another user write into it is
    // refused, though its mode then shows the list's mask as its group bits
    // with the user's own private group (a 0700 folder after another user
    // is given rwx shows 0770): the refusal names the entry and the setfacl
    // that takes it away, beside the chmod of any folder its mode opens. An
    // entry that cannot write, or only under a mask without write, the
    // user's own and the user's private group's pass, and the folder's own
    // group is judged by its own entry, not by the mask. The list is set on
    // the folder as the system keeps it; the system's report of groups is
    // replaced, the check is the start's own.
    void anAccessListThatLetsOthersWrite_data()
    {
        QTest::addColumn<QByteArray>("list"); // the folder's
        QTest::addColumn<bool>("groupShared"); // the folder's own group holds another user
        QTest::addColumn<QByteArray>("aboveList"); // the folder above it, none when empty
        QTest::addColumn<QString>("said"); // a part of the refusal, "" served; %1 the folder, %2 the user,
                                           // %3 the folder above, %4 user 65534's name
        QTest::addColumn<QString>("command"); // the line that closes them all
        const quint32 other = 65534;
        const quint32 staff = 4243; // reported as a group holding another user
        const quint32 ownGroup = 4244; // reported as the user's private group
        const QByteArray none;
        QTest::addRow("another user may write")
            << aclBytes({ { kUserObj, 7 }, { kUser, 7, other }, { kGroupObj, 0 }, { kMask, 7 }, { kOther, 0 } })
            << false << none
            << "its folder %1 may be written by other users: its access list's entry user:%4 lets that user write "
               "into it, so another user could put a file"
            << "setfacl -x u:%4 %1";
        QTest::addRow("another user may only read and pass")
            << aclBytes({ { kUserObj, 7 }, { kUser, 5, other }, { kGroupObj, 0 }, { kMask, 5 }, { kOther, 0 } })
            << false << none << ""
            << "";
        QTest::addRow("another user's write under a mask without it")
            << aclBytes({ { kUserObj, 7 }, { kUser, 7, other }, { kGroupObj, 0 }, { kMask, 5 }, { kOther, 0 } })
            << false << none << ""
            << "";
        QTest::addRow("the user's own entry") << aclBytes(
            { { kUserObj, 7 }, { kUser, 7, quint32(::geteuid()) }, { kGroupObj, 0 }, { kMask, 7 }, { kOther, 0 } })
                                              << false << none << ""
                                              << "";
        QTest::addRow("a group holding another user may write")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 0 }, { kGroup, 7, staff }, { kMask, 7 }, { kOther, 0 } })
            << false << none
            << "its folder %1 may be written by other users: its access list's entry group:staff lets that group "
               "write into it (the group staff is not your own), so"
            << "setfacl -x g:staff %1";
        QTest::addRow("the user's private group as a named entry")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 0 }, { kGroup, 7, ownGroup }, { kMask, 7 }, { kOther, 0 } })
            << false << none << ""
            << "";
        QTest::addRow("the folder's shared group may only read, the mask writes")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 5 }, { kGroup, 7, ownGroup }, { kMask, 7 }, { kOther, 0 } })
            << true << none << ""
            << "";
        QTest::addRow("the folder's shared group may write by its entry")
            << aclBytes({ { kUserObj, 7 }, { kGroupObj, 7 }, { kGroup, 7, ownGroup }, { kMask, 7 }, { kOther, 0 } })
            << true << none
            << "its folder %1 may be written by other users: its group may write into it (its access list's entry "
               "group::, mode 0770; the group %2 holds user someone-else too), so"
            << "chmod go-w %1";
        QTest::addRow("a user and a group, above as well")
            << aclBytes({ { kUserObj, 7 }, { kUser, 7, other }, { kGroupObj, 7 }, { kGroup, 7, staff }, { kMask, 7 },
                   { kOther, 0 } })
            << true << aclBytes({ { kUserObj, 7 }, { kUser, 7, other }, { kGroupObj, 5 }, { kMask, 7 }, { kOther, 5 } })
            << "the folder %3 on its way may be changed by other users: its access list's entry user:%4 lets that "
               "user write into it and it is not sticky, so another user could rename %1 in it"
            << "chmod go-w %1; setfacl -x u:%4 %3; setfacl -x u:%4,g:staff %1";
    }
    void anAccessListThatLetsOthersWrite()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, groupShared);
        QFETCH(QByteArray, aboveList);
        QFETCH(QString, said);
        QFETCH(QString, command);
        const QString me = UserGroups::ownName();
        if (me.isEmpty())
            QSKIP("the system gives this user no name");
        const gid_t folderGroup = ::getegid();
        StandinFilesTestAccess::setGroupReports([me, groupShared, folderGroup](gid_t gid) {
            standin::GroupReport report;
            report.found = true;
            report.name = gid == 4243 ? QStringLiteral("staff") : me;
            report.primaryOf = { ::geteuid() };
            if (gid == folderGroup && groupShared)
                report.members = QStringList { me, QStringLiteral("someone-else") };
            return report;
        });
        const auto unset = qScopeGuard([] { StandinFilesTestAccess::setGroupReports({}); });
        const QString above = dir.filePath(QStringLiteral("case-%1").arg(++made));
        const QString folder = above + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &f : { above, folder })
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0700) == 0);
        for (const auto &[path, bytes] : { std::pair { folder, list }, std::pair { above, aboveList } }) {
            if (bytes.isEmpty())
                continue;
            if (::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", bytes.constData(),
                    size_t(bytes.size()), 0)
                != 0) {
                if (errno == ENOTSUP || errno == EOPNOTSUPP)
                    QSKIP("the file system here keeps no access lists");
                QFAIL(qPrintable(QStringLiteral("setxattr %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)))));
            }
        }
        const QString file = folder + QStringLiteral("/standin.sqlite");
        QVERIFY(QFile::copy(demo, file));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const QString refused = refusalOf(file);
        const auto filled = [&](QString text) {
            return text.replace(QStringLiteral("%1"), folder)
                .replace(QStringLiteral("%2"), me)
                .replace(QStringLiteral("%3"), above)
                .replace(QStringLiteral("%4"), nameOfUser(65534));
        };
        if (said.isEmpty()) {
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
            return;
        }
        QVERIFY2(refused.contains(filled(said)), qPrintable(refused));
        QVERIFY2(refused.endsWith(QStringLiteral("(%1)").arg(filled(command))), qPrintable(refused));
    }

    // The system lists a lock under the process that took it, and lists
    // none it cannot name here: a lock a child inherited from a holder that
    // has ended is named by that child, and one held from another process
    // namespace is said at once to be held by a process the system does not
    // name, never as one that "keeps changing hands".
    void aHolderTheListDoesNotName_data()
    {
        QTest::addColumn<bool>("otherNamespace"); // the refused start runs in a process namespace of its own
        QTest::addColumn<QString>("said"); // %1 the lock file, %2 the file, %3 the child holding it
        QTest::addRow("a child's, the process that took it ended")
            << false << "the lock file %1 of %2 is held by another program (process %3, ";
        QTest::addRow("a holder in another process namespace")
            << true
            << "the lock file %1 of %2 is held by a process this system does not name (one in another process "
               "namespace";
    }
    void aHolderTheListDoesNotName()
    {
        QFETCH(bool, otherNamespace);
        QFETCH(QString, said);
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (otherNamespace && (::geteuid() != 0 || unshare.isEmpty()))
            QSKIP("a start in a process namespace of its own needs root and unshare");
        const QString file = demoCopy(QStringLiteral("held.sqlite"));
        QVERIFY(!file.isEmpty());
        const QString lock = file + QStringLiteral(".lock");
        {
            QFile made(lock);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0600) == 0);
        QProcess holder;
        qint64 child = 0;
        const auto endHolder = qScopeGuard([&] {
            if (child > 0)
                ::kill(pid_t(child), SIGKILL);
            holder.closeWriteChannel();
            holder.waitForFinished(30000);
        });
        if (otherNamespace) {
            holder.start(
                QStringLiteral(OTHER_PROGRAM_BIN), { QStringLiteral("flock"), lock, QStringLiteral("exclusive") });
            QCOMPARE(lineOf(holder), QStringLiteral("held"));
        } else {
            holder.start(QStringLiteral(OTHER_PROGRAM_BIN), { QStringLiteral("flock-child"), lock });
            const QString answer = lineOf(holder);
            QVERIFY2(answer.startsWith(QLatin1String("held ")), qPrintable(answer));
            child = answer.mid(5).toLongLong();
            QVERIFY(holder.waitForFinished(30000));
            QCOMPARE(holder.exitCode(), 0);
        }
        const Snapshot before = snapshot(file);
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        if (otherNamespace)
            start.start(unshare,
                QStringList { QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                    QStringLiteral(TESS_STANDIN_BIN) }
                    + startArgs(file));
        else
            start.start(QStringLiteral(TESS_STANDIN_BIN), startArgs(file));
        QVERIFY(start.waitForFinished(60000));
        const QString refused = QString::fromUtf8(start.readAll());
        if (otherNamespace && refused.contains(QLatin1String("unshare: ")))
            QSKIP(qPrintable(QStringLiteral("no process namespace here: ") + refused));
        QVERIFY2(start.exitCode() == 1, qPrintable(refused));
        said.replace(QStringLiteral("%1"), lock)
            .replace(QStringLiteral("%2"), file)
            .replace(QStringLiteral("%3"), QString::number(child));
        QVERIFY2(refused.contains(said) && refused.contains(QStringLiteral("it is left as it was"))
                && !refused.contains(QStringLiteral("keeps changing hands")),
            qPrintable(refused));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // A lock file this user cannot open (another user's) names what holds
    // the database and what to do: a running stand-in of that user, or
    // nobody, when removing the lock file lifts the refusal.
    void anotherUsersLockFile_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addRow("left by a stand-in that ended") << false;
        QTest::addRow("held by a running stand-in") << true;
    }
    void anotherUsersLockFile()
    {
        QFETCH(bool, held);
        // Root starts the stand-in as another user; anyone else finds a lock
        // file it may not open in one of its own with no permissions.
        const User user = anotherUser();
        if (held && !user.isSet())
            QSKIP("a stand-in held by another user needs the test to start one as another user");
        // That user reaches the file only through folders it may pass, and
        // the test's own may lie in one closed to it (TMPDIR in root's
        // home): its files go to a folder of their own under one every user
        // passes, handed to that user.
        std::unique_ptr<QTemporaryDir> shared;
        QString folder;
        if (user.isSet()) {
            QString why;
            shared = folderFor(user, &why);
            if (!shared)
                QSKIP(qPrintable(why + QStringLiteral(": a stand-in cannot be started as that user")));
            folder = shared->path();
            // Its own folder, where it may make the database once the lock
            // file is gone; a stand-in serves only in a folder of its own
            // user's (or root's).
            if (!held)
                QVERIFY(::chown(QFile::encodeName(folder).constData(), user.uid, user.gid) == 0);
        } else {
            folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
            QVERIFY(QDir().mkpath(folder));
        }
        const QString file = folder + QStringLiteral("/shared.sqlite");
        const QString lock = file + QStringLiteral(".lock");
        std::unique_ptr<Service> holder;
        if (held) {
            holder = std::make_unique<Service>(startArgs(file));
            QVERIFY2(holder->settle(), qPrintable(holder->said()));
        } else {
            QFile left(lock);
            QVERIFY(left.open(QIODevice::WriteOnly));
            left.write("tessaloom-standin\nport 8260\npid 999999\n");
            left.close();
            QVERIFY(::chmod(QFile::encodeName(lock).constData(), user.isSet() ? 0600 : 0) == 0);
        }
        const Snapshot before = snapshot(file);

        const Run refused = runStandin(startArgs(file), user);
        QVERIFY2(!refused.listened && refused.exitCode == 1, qPrintable(refused.said));
        const QStringList parts = held
            ? QStringList { QStringLiteral("another stand-in of user %1 serves %2 (process %3;")
                                .arg(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name), file)
                                .arg(holder->pid()),
                  QStringLiteral("Use that one, or stop it") }
            : QStringList { QStringLiteral("its lock file %1 is held by nobody").arg(lock),
                  QStringLiteral("remove it and start again") };
        // Left by one that ended, the lock file is there and the database not.
        for (const QString &part : parts)
            QVERIFY2(refused.said.contains(part)
                    && refused.said.contains(
                        held ? QStringLiteral("left as it was") : QStringLiteral("nothing was made")),
                qPrintable(refused.said));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));

        if (!held) {
            // As it says: without the lock file it starts.
            QVERIFY(QFile::remove(lock));
            Service next(startArgs(file), user);
            QVERIFY2(next.settle(), qPrintable(next.said()));
        }
    }

    // A lock file this user may not open still names its holder's address,
    // which the holder publishes beside it for other users (its lock file is
    // its user's alone), but only when what it published names the process
    // the system lists as the holder. The test holds the lock file as a
    // stand-in does (its flock, then its lines); the refused start runs as
    // another user (root) or finds the lock file read-only (anyone else).
    void anotherUsersLockFileNamesItsAddress_data()
    {
        QTest::addColumn<int>("port"); // in the holder's lines; 0: none yet
        QTest::addColumn<bool>("namesHolder"); // the lines name the holder, else process 1
        // %1 the file, %2 the holder, %3 its lock file, %4 its user for another's
        QTest::addColumn<QString>("said");
        QTest::addRow("listening") << 18260 << true
                                   << "another stand-in%4 serves %1 (process %2; http://127.0.0.1:18260; its lock file "
                                      "%3 cannot be opened by this user";
        QTest::addRow("not listening yet")
            << 0 << true
            << "another stand-in%4 serves %1 (process %2; not listening yet; its lock file %3 cannot be opened by "
               "this user";
        QTest::addRow("lines naming another process")
            << 18260 << false << "the lock file %3 of %1 is held by another program (process %2, ";
    }
    void anotherUsersLockFileNamesItsAddress()
    {
        QFETCH(int, port);
        QFETCH(bool, namesHolder);
        QFETCH(QString, said);
        const User user = anotherUser();
        const QString file = demoCopy(QStringLiteral("shared.sqlite"));
        QVERIFY(!file.isEmpty());
        const QString folder = QFileInfo(file).absolutePath();
        if (user.isSet()) {
            // That user passes every folder above the file.
            for (QString up = QFileInfo(folder).absolutePath(); up != QLatin1String("/");
                 up = QFileInfo(up).absolutePath()) {
                struct stat st = {};
                if (up != dir.path()
                    && (::stat(QFile::encodeName(up).constData(), &st) != 0 || !(st.st_mode & S_IXOTH)))
                    QSKIP(qPrintable(QStringLiteral("another user may not pass %1, above the test's files").arg(up)));
            }
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0711) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }
        const QString lock = file + QStringLiteral(".lock");
        const QString address = file + QStringLiteral(".address");
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const auto closeLock = qScopeGuard([&] {
            ::close(fd);
            QFile::remove(lock);
            QFile::remove(address);
        });
        QVERIFY(::flock(fd, LOCK_EX | LOCK_NB) == 0);
        const qint64 pid = QCoreApplication::applicationPid();
        const QByteArray lines = "tessaloom-standin\n"
            + (port > 0 ? "port " + QByteArray::number(port) + '\n' : QByteArray()) + "pid "
            + QByteArray::number(namesHolder ? pid : 1) + '\n';
        QCOMPARE(::write(fd, lines.constData(), size_t(lines.size())), ssize_t(lines.size()));
        QVERIFY(::fchmod(fd, user.isSet() ? 0600 : 0400) == 0);
        QFile published(address);
        QVERIFY(published.open(QIODevice::WriteOnly));
        QCOMPARE(published.write(lines), qint64(lines.size()));
        published.close();
        QVERIFY(::chmod(QFile::encodeName(address).constData(), 0644) == 0);
        const Snapshot before = snapshot(file);

        const Run refused = runStandin(startArgs(file), user);
        QVERIFY2(!refused.listened && refused.exitCode == 1, qPrintable(refused.said));
        const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        said = said.replace(QStringLiteral("%4"), user.isSet() ? QStringLiteral(" of user %1").arg(me) : QString())
                   .arg(file)
                   .arg(pid)
                   .arg(lock);
        QVERIFY2(refused.said.contains(said) && refused.said.contains(QStringLiteral("it is left as it was")),
            qPrintable(refused.said));
        if (!namesHolder)
            QVERIFY2(!refused.said.contains(QStringLiteral("18260"))
                    && !refused.said.contains(QRegularExpression(QStringLiteral("process 1[^0-9]"))),
                qPrintable(refused.said));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // No other user takes part in this user's lock, and a refusal names the
    // process the system lists as the lock's holder, never one a file names.
    // After a stand-in is killed its lock file stays its user's alone:
    // another user's program cannot even open it, and the next start serves;
    // a program of this user's holding it is named, not the stand-in that
    // ended. A lock file of another user's beside the database (put there
    // while the folder was shared, say), naming process 1 and a port, is
    // never taken: its real holder is named.
    void theLockIsItsUsersAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("another user's program, after a crash") << "other user";
        QTest::addRow("a program of this user's, after a crash") << "this user";
        QTest::addRow("another user's lock file") << "planted";
    }
    void theLockIsItsUsersAlone()
    {
        QFETCH(QString, kind);
        const User user = anotherUser();
        std::unique_ptr<QTemporaryDir> shared;
        QString folder;
        if (kind == QLatin1String("this user")) {
            folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
            QVERIFY(QDir().mkpath(folder));
        } else {
            if (!user.isSet())
                QSKIP("another user's program needs the test to start one as another user");
            QString why;
            shared = folderFor(user, &why);
            if (!shared)
                QSKIP(qPrintable(why));
            if (!userMayReach(QStringLiteral(OTHER_PROGRAM_BIN), user, &why))
                QSKIP(qPrintable(
                    QStringLiteral("user %1 may not pass %2, above the test's programs").arg(user.uid).arg(why)));
            folder = shared->path();
        }
        const QString file = folder + QStringLiteral("/shared.sqlite");
        const QString lock = file + QStringLiteral(".lock");
        qint64 ended = 0;
        if (kind == QLatin1String("planted")) {
            for (const QString &name : { lock, file + QStringLiteral(".address") }) {
                QFile planted(name);
                QVERIFY(planted.open(QIODevice::WriteOnly));
                planted.write("tessaloom-standin\nport 8260\npid 1\n");
                planted.close();
                QVERIFY(::chmod(QFile::encodeName(name).constData(), 0644) == 0);
                QVERIFY(::chown(QFile::encodeName(name).constData(), user.uid, user.gid) == 0);
            }
        } else {
            Service killed(startArgs(file));
            QVERIFY2(killed.settle(), qPrintable(killed.said()));
            ended = killed.pid();
            QCOMPARE(killed.stop(true).exitCode, -1);
            QVERIFY(QFileInfo::exists(lock));
        }
        UserProcess other;
        if (kind != QLatin1String("this user"))
            other.user = user;
        other.start(QStringLiteral(OTHER_PROGRAM_BIN),
            { QStringLiteral("flock"), lock,
                kind == QLatin1String("planted") ? QStringLiteral("exclusive") : QStringLiteral("shared") });
        QVERIFY(other.waitForStarted(30000));
        const auto endOther = qScopeGuard([&] {
            other.closeWriteChannel();
            other.waitForFinished(30000);
        });
        const qint64 holder = other.processId();
        const QString answer = lineOf(other);
        if (kind == QLatin1String("other user")) {
            QVERIFY2(answer.startsWith(QLatin1String("error:")), qPrintable(QStringLiteral("that user: ") + answer));
            Service next(startArgs(file));
            QVERIFY2(next.settle(), qPrintable(next.said()));
            return;
        }
        QCOMPARE(answer, QStringLiteral("held"));
        const Snapshot before = snapshot(file);

        const Run refused = runStandin(startArgs(file));
        QVERIFY2(!refused.listened && refused.exitCode == 1, qPrintable(refused.said));
        QStringList parts { QStringLiteral("the lock file %1 of %2 is held by another program (process %3, ")
                                .arg(lock, file)
                                .arg(holder) };
        if (kind == QLatin1String("planted"))
            parts << QStringLiteral(" of user %1), and belongs to user %1").arg(::getpwuid(user.uid)->pw_name)
                  << QStringLiteral("nothing was made");
        else
            parts << QStringLiteral("it is left as it was");
        for (const QString &part : qAsConst(parts))
            QVERIFY2(refused.said.contains(part), qPrintable(refused.said));
        QVERIFY2(!refused.said.contains(QStringLiteral("another stand-in"))
                && !refused.said.contains(QStringLiteral("8260"))
                && !refused.said.contains(QRegularExpression(QStringLiteral("process (1|%1)[^0-9]").arg(ended))),
            qPrintable(refused.said));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // A file another program holds in a write transaction (SQLite's own
    // lock) is refused after a moment's wait, naming that program and what
    // to do, without SQL, and left as it was; once it has ended, a start
    // serves the file.
    void heldInAWriteTransaction_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::addRow("in WAL mode") << true;
        QTest::addRow("with a rollback journal") << false;
    }
    void heldInAWriteTransaction()
    {
        QFETCH(bool, wal);
        const QString file = demoCopy(QStringLiteral("held.sqlite"));
        QVERIFY(!file.isEmpty());
        QCOMPARE(
            sql(file, { wal ? QStringLiteral("PRAGMA journal_mode = WAL") : QStringLiteral("PRAGMA journal_mode") }),
            QString());
        // Taken before the hold: a descriptor of the file closed in this
        // process would drop every lock it holds on it, SQLite's included.
        const Snapshot before = snapshot(file);
        const QString name = QStringLiteral("files-held");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), wal ? QStringLiteral("wal") : QStringLiteral("delete"));
            q.finish();
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));

            const Run refused = runStandin(startArgs(file));
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            db.close();
            QVERIFY2(!refused.listened && refused.exitCode == 1, qPrintable(refused.said));
            QVERIFY2(refused.said.contains(QStringLiteral("another program holds %1 in a write transaction (process %2")
                                               .arg(file)
                                               .arg(QCoreApplication::applicationPid()))
                    && refused.said.contains(QStringLiteral("it is left as it was"))
                    && refused.said.contains(QStringLiteral("End that program's transaction")),
                qPrintable(refused.said));
            for (const char *sqlText : { "BEGIN", "PRAGMA", "step failed", "database is locked" })
                QVERIFY2(!refused.said.contains(QLatin1String(sqlText)), qPrintable(refused.said));
        }
        QSqlDatabase::removeDatabase(name);
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
        // Its transaction ended, the file is served.
        Service next(startArgs(file));
        QVERIFY2(next.settle(), qPrintable(next.said()));
        QVERIFY(next.stop().listened);
    }

    // A start that made the database file and is then refused removes it
    // only while it is its own alone: another program that took the new
    // file between its making and the start's first write (a busy machine
    // delays a start there) keeps it and what it wrote, and the refusal says
    // what was left and who has it; a file nobody else holds or wrote to is
    // removed, and nothing was made.
    void aRefusedStartLeavesWhatAnotherProgramTook_data()
    {
        QTest::addColumn<QStringList>("meanwhile"); // the other program's SQL as the file appears
        QTest::addColumn<bool>("ends"); // the other program ends before the start goes on
        QTest::addColumn<bool>("refused"); // the start is refused there for something else
        QTest::addColumn<QStringList>("after"); // the other program's SQL once the start was refused
        QTest::addColumn<QStringList>("said"); // %1 the file, %2 the other program
        const QStringList write { QStringLiteral("CREATE TABLE theirs (x TEXT)"),
            QStringLiteral("INSERT INTO theirs VALUES ('kept')") };
        const QString open
            = QStringLiteral("%1, which this start made, is left as it is: another program has it open (process %2, ");
        QTest::addRow("in a write transaction")
            << (QStringList { QStringLiteral("BEGIN IMMEDIATE") } + write) << false << false
            << QStringList { QStringLiteral("COMMIT") }
            << QStringList { QStringLiteral("another program holds %1 in a write transaction (process %2, "), open };
        QTest::addRow("reading as the start marks it")
            << QStringList { QStringLiteral("BEGIN"), QStringLiteral("SELECT count(*) FROM sqlite_master") } << false
            << false << (write + QStringList { QStringLiteral("COMMIT") })
            << QStringList { QStringLiteral("another program holds %1 locked (process %2, "), open };
        QTest::addRow("written before the start's first write")
            << write << true << false << QStringList()
            << QStringList { QStringLiteral("another program wrote into %1 as this start made it"),
                   QStringLiteral("%1, which this start made, is left as it is: it has been written to since") };
        QTest::addRow("open, the start refused for something else")
            << QStringList() << false << true << write << QStringList { open };
        QTest::addRow("opened and closed again, the start refused for something else")
            << QStringList { QStringLiteral("SELECT count(*) FROM sqlite_master") } << true << true << QStringList()
            << QStringList { QStringLiteral("%1 cannot be made a database of this service: the test refuses this "
                                            "start; nothing was made") };
    }
    void aRefusedStartLeavesWhatAnotherProgramTook()
    {
        QFETCH(QStringList, meanwhile);
        QFETCH(bool, ends);
        QFETCH(bool, refused);
        QFETCH(QStringList, after);
        QFETCH(QStringList, said);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/new.sqlite");
        QProcess other;
        qint64 otherPid = 0;
        QStringList answers;
        const auto ask = [&](const QString &statement) {
            other.write(statement.toUtf8() + '\n');
            answers << statement + QStringLiteral(": ") + lineOf(other);
        };
        const auto endOther = qScopeGuard([&] {
            other.closeWriteChannel();
            other.waitForFinished(30000);
        });
        StandinFilesTestAccess::setWhenMade([&](const QString &made) {
            other.start(QStringLiteral(OTHER_PROGRAM_BIN), { QStringLiteral("sql"), made });
            otherPid = other.waitForStarted(30000) ? other.processId() : 0;
            answers << QStringLiteral("start: ") + lineOf(other);
            for (const QString &statement : qAsConst(meanwhile))
                ask(statement);
            if (ends) {
                other.closeWriteChannel();
                other.waitForFinished(30000);
            }
            if (refused)
                throw standin::DbError("the test refuses this start");
        });
        const auto unhook = qScopeGuard([] { StandinFilesTestAccess::setWhenMade({}); });
        QString refusal;
        {
            standin::DbPool pool;
            try {
                pool.open(file, 0, [](standin::Db &db) { standin::migrate(db, standin::allModules()); });
            } catch (const standin::DbError &e) {
                refusal = QString::fromUtf8(e.what());
            }
        }
        QVERIFY2(!refusal.isEmpty(), "the start was not refused");
        for (const QString &statement : qAsConst(after))
            ask(statement);
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000) || other.state() == QProcess::NotRunning);
        // What the other program did all went as it would have without the start.
        for (const QString &answer : qAsConst(answers))
            QVERIFY2(answer.endsWith(QLatin1String(": ok")) || answer == QLatin1String("start: open"),
                qPrintable(answers.join(QLatin1Char('\n'))));
        for (const QString &part : qAsConst(said))
            QVERIFY2(refusal.contains(QString(part)
                                          .replace(QStringLiteral("%2"), QString::number(otherPid))
                                          .replace(QStringLiteral("%1"), file)),
                qPrintable(refusal));
        QVERIFY2(!refusal.contains(QStringLiteral("left as it was")), qPrintable(refusal));
        const QStringList there = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (refusal.contains(QStringLiteral("nothing was made"))) {
            QCOMPARE(there, QStringList());
            return;
        }
        // Left to that program: its row in it, nothing of the service's.
        QCOMPARE(there, QStringList { QStringLiteral("new.sqlite") });
        QCOMPARE(sqlValue(file, QStringLiteral("SELECT x FROM theirs")).toString(), QStringLiteral("kept"));
        QCOMPARE(sqlValue(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'schema_migrations'"))
                     .toInt(),
            0);
    }

    // A start refused after its own writes (its disk full) knows them as its
    // own: the file it made goes with what it made beside it, and it says
    // that nothing was made.
    void aStartRefusedAfterItsOwnWrites()
    {
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/full.sqlite");
        // Room for the new file's mark, not for its tables.
        Service start(startArgs(file), {}, 64 * 1024);
        QVERIFY2(!start.settle(), qPrintable(start.said()));
        const Run refused = start.stop();
        QVERIFY2(refused.exitCode == 1
                && refused.said.contains(QStringLiteral("%1 cannot be made a database of this service: ").arg(file))
                && refused.said.contains(QStringLiteral("; nothing was made"))
                && !refused.said.contains(QStringLiteral("written to since")),
            qPrintable(refused.said));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList());
    }

    // What happens to a made file while its removal holds its lease: an
    // open begun then keeps it (the open waits for the lease, which is let
    // go), and so does a second name given to it; nothing else does.
    void theRemovalUnderItsLease_data()
    {
        QTest::addColumn<QString>("meanwhile"); // "open", "link" or "" (nothing)
        QTest::addColumn<QString>("why"); // what removeMadeFile says; empty: removed
        QTest::addRow("nothing") << ""
                                 << "";
        QTest::addRow("another program opening it") << "open"
                                                    << "another program is opening it";
        QTest::addRow("a second name given to it") << "link"
                                                   << "it has another name now (a hard link)";
    }
    void theRemovalUnderItsLease()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, why);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/made.sqlite");
        const QString second = folder + QStringLiteral("/second-name");
        standin::MadeFile made;
        {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            struct stat st = {};
            QVERIFY(::fstat(fd, &st) == 0);
            made.take(st);
            ::close(fd);
        }
        QProcess other;
        const auto endOther = qScopeGuard([&] {
            other.closeWriteChannel();
            other.waitForFinished(30000);
        });
        bool broken = false;
        StandinFilesTestAccess::setUnderLease([&](const QString &name, int leased) {
            if (meanwhile == QLatin1String("link")) {
                QVERIFY(::link(QFile::encodeName(name).constData(), QFile::encodeName(second).constData()) == 0);
            } else if (meanwhile == QLatin1String("open")) {
                other.start(
                    QStringLiteral(OTHER_PROGRAM_BIN), { QStringLiteral("flock"), name, QStringLiteral("shared") });
                QVERIFY(other.waitForStarted(30000));
                // Its open waits on the lease, which the system marks as
                // being broken.
                const QDeadlineTimer limit(30000);
                while (
                    ::fcntl(leased, F_GETLEASE) == F_WRLCK && !limit.hasExpired() && other.state() == QProcess::Running)
                    QThread::msleep(1);
                broken = ::fcntl(leased, F_GETLEASE) != F_WRLCK;
            }
        });
        const auto unhook = qScopeGuard([] { StandinFilesTestAccess::setUnderLease({}); });
        const QString said = standin::removeMadeFile(file, &made);
        QCOMPARE(said, why);
        QCOMPARE(QFileInfo::exists(file), !why.isEmpty());
        if (meanwhile == QLatin1String("open")) {
            QVERIFY(broken);
            // The lease let go, its open went on, on the file still there.
            QCOMPARE(lineOf(other), QStringLiteral("held"));
        }
        if (meanwhile == QLatin1String("link"))
            QVERIFY(QFileInfo::exists(second));
    }

    // On a network file system the flocks are record locks that hold a
    // file only by its path: a start there says so. Told by the file
    // system's type alone, so only the plain network ones.
    void networkFileSystemIsNamed_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("name"); // empty: not a network file system
        QTest::addRow("NFS") << qint64(0x6969) << "NFS";
        QTest::addRow("SMB") << qint64(0x517B) << "SMB";
        QTest::addRow("CIFS") << qint64(0xFF534D42) << "CIFS";
        QTest::addRow("SMB2") << qint64(0xFE534D42) << "SMB2";
        QTest::addRow("9P") << qint64(0x01021997) << "9P";
        QTest::addRow("ext4") << qint64(0xEF53) << "";
        QTest::addRow("tmpfs") << qint64(0x01021994) << "";
        QTest::addRow("btrfs") << qint64(0x9123683E) << "";
        QTest::addRow("FUSE (local or not)") << qint64(0x65735546) << "";
    }
    void networkFileSystemIsNamed()
    {
        QFETCH(qint64, type);
        QFETCH(QString, name);
        const QString file = QStringLiteral("/mnt/share/standin.sqlite");
        const QString note = standin::networkFileSystemNote(file, type);
        if (name.isEmpty()) {
            QCOMPARE(note, QString());
            return;
        }
        for (const QString &part : { QStringLiteral("%1 is on a network file system (%2)").arg(file, name),
                 QStringLiteral("one stand-in per file holds only by its path"), QStringLiteral("a hard link"),
                 QStringLiteral("Keep the database on a local disk") })
            QVERIFY2(note.contains(part), qPrintable(note));
    }

    // A check makes nothing beside the file, a log left without its index
    // included: what it cannot read without making one it refuses.
    void checkMakesNothingBeside_data()
    {
        QTest::addColumn<bool>("writesInLog");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::addRow("an empty log, no index") << false << 0 << "agree";
        QTest::addRow("a log holding writes, no index") << true << 1 << "-wal holds writes not yet in the file";
    }
    void checkMakesNothingBeside()
    {
        QFETCH(bool, writesInLog);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString source = demoCopy(QStringLiteral("live.sqlite"));
        QVERIFY(!source.isEmpty());
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/left.sqlite");
        if (writesInLog) {
            // The file and its log as a process ended mid-way leaves them.
            const QString name = QStringLiteral("files-live");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(source);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
                QVERIFY(q.exec(QStringLiteral("INSERT INTO standin_meta (key, value) VALUES ('mended', 'yes')")));
                QVERIFY(QFile::copy(source, file));
                QVERIFY(QFile::copy(source + QStringLiteral("-wal"), file + QStringLiteral("-wal")));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
        } else {
            QVERIFY(QFile::copy(source, file));
            QFile log(file + QStringLiteral("-wal"));
            QVERIFY(log.open(QIODevice::WriteOnly));
        }
        const Snapshot before = snapshot(file);
        const Run run = runStandin({ QStringLiteral("--db"), file, QStringLiteral("--check") });
        QVERIFY2(run.exitCode == exitCode && run.said.contains(said), qPrintable(run.said));
        const Snapshot after = snapshot(file);
        QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
    }

    // A file holding tables of the service's names that it cannot move over
    // is refused whole: not marked, its mode, its journal and every byte as
    // they were, so the next start or check does not take it for one moved
    // over.
    void failedMoveOverLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("said");
        // The core part's tables at its step `step`.
        const auto ownNames = [](int step) {
            return QStringList { QStringLiteral("CREATE TABLE schema_migrations (module TEXT PRIMARY KEY,"
                                                " applied INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO schema_migrations VALUES ('core', %1)").arg(step),
                QStringLiteral("CREATE TABLE standin_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)") };
        };
        const QStringList otherColumns = ownNames(1)
            + QStringList { QStringLiteral("CREATE TABLE sessions (token TEXT)"),
                  QStringLiteral("CREATE TABLE request_replay (request TEXT)") };
        // Tables the migrations never made: nothing of the file is run.
        const char *const strange = "%1 is not served: it holds what this service never made (table sessions with "
                                    "other columns than this service's, table request_replay with other columns than "
                                    "this service's)";
        QTest::addRow("other columns") << otherColumns << strange;
        QTest::addRow("other columns, in WAL mode")
            << (QStringList { QStringLiteral("PRAGMA journal_mode = WAL") } + otherColumns) << strange;
        // The first part moves over, a later one cannot (its table is there,
        // as that part makes it, and its steps are not).
        QTest::addRow("a later part fails") << (ownNames(4)
            + QStringList { QStringLiteral("CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id TEXT"
                                           " NOT NULL, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL)"),
                QStringLiteral("CREATE TABLE request_replay (user_id TEXT NOT NULL, path TEXT NOT NULL,"
                               " request_id TEXT NOT NULL, reply TEXT NOT NULL, created_at INTEGER NOT NULL)"),
                standin::authModule().migrations.first() })
                                            << "%1 cannot be moved over to this version: step 1 of its part \"auth\" "
                                               "failed (table factories already exists)";
    }
    void failedMoveOverLeavesTheFileAsItWas()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, said);
        const QString folder = dir.filePath(QStringLiteral("case-%1").arg(++made));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/lookalike.sqlite");
        QCOMPARE(sql(file, statements), QString());
        QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const Snapshot before = snapshot(file);
        for (const bool check : { false, true }) {
            const Run run = runStandin(
                check ? QStringList { QStringLiteral("--db"), file, QStringLiteral("--check") } : startArgs(file));
            QVERIFY2(!run.listened && run.exitCode == 1, qPrintable(run.said));
            // What happened in the words of every other refusal, without SQL.
            if (!check)
                QVERIFY2(run.said.contains(QString(said).arg(file))
                        && run.said.contains(QStringLiteral("it is left as it was"))
                        && run.said.contains(QStringLiteral("only share their names with this service's"))
                        && !run.said.contains(QStringLiteral("CREATE")),
                    qPrintable(run.said));
            const Snapshot after = snapshot(file);
            QVERIFY2(after == before, qPrintable(describe(before) + QStringLiteral(" -> ") + describe(after)));
        }
    }
};

TESS_TEST_MAIN(TstStandinFiles)
#include "tst_standin_files.moc"
