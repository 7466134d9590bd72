#include "modules.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>

namespace standin {

QList<Module> allModules()
{
    return { coreModule(), authModule(), ordersModule(), cuttingModule(), homeModule(), registrationsModule(),
        printingModule(), processesModule(), orderActionsModule(), updateModule(), wagesModule(), messagesModule(),
        progressModule(), templatesModule(), orderSubmitModule(), settlementsModule(), batchZgyModule(), staffModule(),
        bonusModule(), binsModule(), statsModule(), correctionsModule(), bundleEditModule(), staffExtraModule(),
        cutZgyModule(), wageListModule(), orderImportModule(), orderSettleModule(), factoryAmountsModule(),
        registrationSearchModule() };
}

Module coreModule()
{
    Module m;
    m.name = QStringLiteral("core");
    m.migrations = QStringList {
        QStringLiteral("CREATE TABLE sessions ("
                       " token_hash TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL,"
                       " created_at INTEGER NOT NULL,"
                       " expires_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX sessions_user ON sessions(user_id)"),
        QStringLiteral("CREATE TABLE request_replay ("
                       " user_id TEXT NOT NULL,"
                       " path TEXT NOT NULL,"
                       " request_id TEXT NOT NULL,"
                       " reply TEXT NOT NULL,"
                       " created_at INTEGER NOT NULL,"
                       " PRIMARY KEY (user_id, path, request_id))"),
        // Facts about the database itself, such as the day the demo was made.
        QStringLiteral("CREATE TABLE standin_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        // A repeated id with another body is refused, not replayed.
        QStringLiteral("ALTER TABLE request_replay ADD COLUMN body_hash TEXT NOT NULL DEFAULT ''"),
        // Old ids are deleted through this index, never by a scan.
        QStringLiteral("CREATE INDEX request_replay_created ON request_replay(created_at)"),
        QStringLiteral("CREATE INDEX sessions_expiry ON sessions(expires_at)"),
    };
    return m;
}

namespace {

// One object of a schema as sqlite_schema holds it.
QString schemaEntry(const QVariantMap &row)
{
    return row.value(QStringLiteral("type")).toString() + QChar(0x1f) + row.value(QStringLiteral("name")).toString()
        + QChar(0x1f) + row.value(QStringLiteral("tbl_name")).toString() + QChar(0x1f)
        + row.value(QStringLiteral("sql")).toString();
}

const QString kSchemaRows = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema");
const QString kStepsTable = QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                           " module TEXT PRIMARY KEY, applied INTEGER NOT NULL)");

// A table's text cut where ALTER TABLE changes it: what comes before its
// definitions and after them ("CREATE TABLE t (" and ")", or ") WITHOUT
// ROWID"), and each column definition or constraint between, trimmed. ADD
// COLUMN appends one, DROP COLUMN takes one out: a file whose parts moved
// over in another order than a file made from nothing (a column added by
// one part before a column another part's new step adds) holds the same
// pieces in another order. False where the text is not cut so.
bool tablePieces(const QString &sql, QString *shape, QStringList *pieces)
{
    if (!sql.startsWith(QLatin1String("CREATE TABLE ")))
        return false;
    const int open = sql.indexOf(QLatin1Char('('));
    if (open < 0)
        return false;
    int depth = 0;
    QChar quote;
    int from = open + 1;
    for (int i = open + 1; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && depth > 0)
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            *pieces << sql.mid(from, i - from).trimmed();
            from = i + 1;
        } else if (c == QLatin1Char(')')) {
            *pieces << sql.mid(from, i - from).trimmed();
            *shape = sql.left(open + 1) + QChar(0x1f) + sql.mid(i);
            return true;
        }
    }
    return false;
}

// What the migrations make: every object at every step, as sqlite_schema
// holds it, and each table's shapes and pieces (tablePieces).
struct Made
{
    QSet<QString> objects;
    QSet<QString> names; // "kind name" of each object
    QHash<QString, QSet<QString>> shapes;
    QHash<QString, QSet<QString>> pieces;
    // The indexes after the last step, by name: their texts.
    QList<QPair<QString, QString>> indexes;
};

// Every object the migrations of `modules` make, at every step, run one by
// one from nothing as migrate() runs them, and the demo's marks; kept per
// list of migrations.
std::shared_ptr<const Made> madeByMigrations(const QList<Module> &modules)
{
    QCryptographicHash key(QCryptographicHash::Sha256);
    for (const Module &m : modules) {
        key.addData(m.name.toUtf8());
        for (const QString &step : m.migrations) {
            key.addData("\x1e", 1);
            key.addData(step.toUtf8());
        }
        key.addData("\x1d", 1);
    }
    static std::mutex mutex;
    static QHash<QByteArray, std::shared_ptr<const Made>> known;
    std::lock_guard<std::mutex> lock(mutex);
    const QByteArray id = key.result();
    const auto found = known.constFind(id);
    if (found != known.cend())
        return *found;
    auto kept = std::make_shared<Made>();
    Made &made = *kept;
    Db scratch;
    scratch.open(QStringLiteral(":memory:"));
    // What runs here is the migrations' own.
    scratch.trustSchema();
    // The whole schema after each step, as one text (the migrations' texts
    // hold no control characters): a row per object would cost more than
    // the steps themselves. A step that changed no schema is not read.
    qint64 version = -1;
    const auto take = [&] {
        const qint64 now = scratch.scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
        if (now == version)
            return;
        version = now;
        const QString all = scratch
                                .scalar(QStringLiteral("SELECT group_concat(type || char(31) || name || char(31) ||"
                                                       " tbl_name || char(31) || COALESCE(sql, ''), char(30))"
                                                       " FROM sqlite_schema"))
                                .toString();
        for (const QString &entry : all.split(QChar(0x1e), Qt::SkipEmptyParts)) {
            if (made.objects.contains(entry))
                continue;
            made.objects.insert(entry);
            const QStringList fields = entry.split(QChar(0x1f));
            if (fields.size() == 4)
                made.names.insert(fields.at(0) + QLatin1Char(' ') + fields.at(1));
            QString shape;
            QStringList pieces;
            if (fields.size() == 4 && fields.at(0) == QLatin1String("table")
                && tablePieces(fields.at(3), &shape, &pieces)) {
                made.shapes[fields.at(1)].insert(shape);
                for (const QString &piece : qAsConst(pieces))
                    made.pieces[fields.at(1)].insert(piece);
            }
        }
    };
    scratch.exec(kStepsTable);
    take();
    // A step that fails from nothing fails on the file too: migrate() says so.
    try {
        for (const Module &m : modules) {
            for (const QString &step : m.migrations) {
                scratch.exec(step);
                take();
            }
        }
    } catch (const DbError &) {
    }
    for (const QVariantMap &row :
        scratch.query(QStringLiteral("SELECT name, sql FROM sqlite_schema"
                                     " WHERE type = 'index' AND sql IS NOT NULL ORDER BY name")))
        made.indexes << qMakePair(
            row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("sql")).toString());
    // The demo's marks, on the tables they mark (a list of modules without
    // them makes none).
    try {
        for (const QString &step : demoSchema())
            scratch.exec(step);
        take();
    } catch (const DbError &) {
    }
    known.insert(id, kept);
    return kept;
}

// A table of the file the migrations made, in whatever order its parts
// moved over: its shape and every piece are those of a table of its name.
bool madeTable(const Made &made, const QString &name, const QString &sql)
{
    QString shape;
    QStringList pieces;
    if (!tablePieces(sql, &shape, &pieces) || !made.shapes.value(name).contains(shape))
        return false;
    const QSet<QString> known = made.pieces.value(name);
    for (const QString &piece : qAsConst(pieces)) {
        if (!known.contains(piece))
            return false;
    }
    return true;
}

} // namespace

QString strangeRefusal(const QStringList &strange, const QList<Module> &modules, QString *hint)
{
    const std::shared_ptr<const Made> kept = madeByMigrations(modules);
    const int shown = 5;
    QStringList named; // as the refusal names them
    QStringList added; // of a name the migrations never give such an object
    QStringList drops; // what takes out what a user may take out
    QStringList tables; // tables added
    bool ownNames = false; // a table, view or trigger of the service's name, not as it makes it
    bool ownIndex = false;
    for (const QString &what : strange.mid(0, shown)) {
        const QString kind = what.section(QLatin1Char(' '), 0, 0);
        const QString name = what.section(QLatin1Char(' '), 1);
        const bool own = kept->names.contains(what);
        if (!own) {
            named << what;
            added << what;
        } else {
            named << (kind == QLatin1String("table")
                    ? QStringLiteral("%1 with other columns than this service's").arg(what)
                    : QStringLiteral("%1 other than this service's").arg(what));
            ownIndex = ownIndex || kind == QLatin1String("index");
            ownNames = ownNames || kind != QLatin1String("index");
        }
        if (kind == QLatin1String("table")) {
            if (!own)
                tables << name;
        } else if (!own || kind == QLatin1String("index")) {
            drops << QStringLiteral("DROP %1 \"%2\"")
                         .arg(kind.toUpper(), QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        }
    }
    QStringList hints;
    if (!added.isEmpty())
        hints
            << QStringLiteral("Added to the file, not made by this service: %1").arg(added.join(QStringLiteral(", ")));
    QStringList takenOut;
    if (!drops.isEmpty())
        takenOut << QStringLiteral("%1 takes %2 out%3")
                        .arg(drops.join(QStringLiteral("; ")),
                            drops.size() > 1 ? QStringLiteral("them") : QStringLiteral("it"),
                            ownIndex ? QStringLiteral(" (a start makes this service's own indexes again)") : QString());
    if (!tables.isEmpty())
        takenOut
            << QStringLiteral("a table added (%1) goes to a file of its own").arg(tables.join(QStringLiteral(", ")));
    if (!takenOut.isEmpty())
        hints << QStringLiteral("If that was done by hand, %1, and a start then serves the file")
                     .arg(takenOut.join(QStringLiteral(" and ")));
    if (ownNames)
        hints << QStringLiteral("A file whose tables only share their names with this service's is not its database");
    hints << QStringLiteral("Else name a database file of this service, or a path where nothing is yet");
    if (hint)
        *hint = hints.join(QStringLiteral(". "));
    return QStringLiteral("it holds what this service never made (%1%2), and nothing of it was run")
        .arg(named.join(QStringLiteral(", ")),
            strange.size() > shown ? QStringLiteral(" and %1 more").arg(strange.size() - shown) : QString());
}

QStringList strangeSchema(Db &db, const QList<Module> &modules, const QStringList &leftOut)
{
    // SQLite's own tables, as SQLite makes them.
    static const QSet<QString> sqlites = [] {
        const char *const tables[][2] = { { "sqlite_sequence", "(name,seq)" },
            { "sqlite_stat1", "(tbl,idx,stat)" }, { "sqlite_stat4", "(tbl,idx,neq,nlt,ndlt,sample)" } };
        QSet<QString> own;
        for (const auto &table : tables) {
            const QString name = QLatin1String(table[0]);
            own.insert(schemaEntry({ { QStringLiteral("type"), QStringLiteral("table") },
                { QStringLiteral("name"), name }, { QStringLiteral("tbl_name"), name },
                { QStringLiteral("sql"), QStringLiteral("CREATE TABLE ") + name + QLatin1String(table[1]) } }));
        }
        return own;
    }();
    const std::shared_ptr<const Made> kept = madeByMigrations(modules);
    const Made &made = *kept;
    QStringList strange;
    for (const QVariantMap &row : db.query(kSchemaRows)) {
        const QString type = row.value(QStringLiteral("type")).toString();
        const QString name = row.value(QStringLiteral("name")).toString();
        if (type == QLatin1String("trigger") && leftOut.contains(name))
            continue;
        const QString entry = schemaEntry(row);
        if (made.objects.contains(entry) || sqlites.contains(entry))
            continue;
        if (type == QLatin1String("table") && row.value(QStringLiteral("tbl_name")).toString() == name
            && madeTable(made, name, row.value(QStringLiteral("sql")).toString()))
            continue;
        strange << QStringLiteral("%1 %2").arg(type.left(16), name.left(64));
    }
    // What would run first: triggers and views before tables and indexes.
    std::stable_partition(strange.begin(), strange.end(), [](const QString &what) {
        return what.startsWith(QLatin1String("trigger ")) || what.startsWith(QLatin1String("view "));
    });
    return strange;
}

namespace {

// strangeSchema(), a failure to read the schema as a failed move-over.
QStringList strangeOrRefused(Db &db, const QList<Module> &modules)
{
    try {
        return strangeSchema(db, modules);
    } catch (const DbError &e) {
        // Another program's lock is no fault of the file: the start says who holds it.
        if (e.isBusy())
            throw;
        throw MoveOverError(QStringLiteral("its schema cannot be read (%1)")
                                .arg(e.cause().isEmpty() ? QString::fromStdString(e.what()) : e.cause())
                                .toStdString());
    }
}

[[noreturn]] void refuseStrange(const QStringList &strange, const QList<Module> &modules)
{
    QString hint;
    const QString why = strangeRefusal(strange, modules, &hint);
    throw StrangeSchemaError(why.toStdString(), hint);
}

} // namespace

void trustOwnSchema(Db &db, const QList<Module> &modules)
{
    const QStringList strange = strangeOrRefused(db, modules);
    if (!strange.isEmpty())
        refuseStrange(strange, modules);
    db.trustSchema();
}

QString schemaProblem(Db &db, const QList<Module> &modules, bool older)
{
    QHash<QString, int> known;
    for (const Module &m : modules)
        known.insert(m.name, m.migrations.size());
    QHash<QString, int> steps;
    if (!db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'"))
             .isEmpty()) {
        for (const QVariantMap &row :
            db.query(QStringLiteral("SELECT module, applied FROM schema_migrations ORDER BY module"))) {
            const QString name = row.value(QStringLiteral("module")).toString();
            const int applied = row.value(QStringLiteral("applied")).toInt();
            if (!known.contains(name) || applied > known.value(name))
                return QStringLiteral("the database was written by a newer version of the service (its part "
                                      "\"%1\" is at step %2, this version knows %3)")
                    .arg(name.left(64))
                    .arg(applied)
                    .arg(known.value(name));
            steps.insert(name, applied);
        }
    }
    if (older) {
        for (const Module &m : modules) {
            if (steps.value(m.name) < m.migrations.size())
                return QStringLiteral("the database was written by an older version of the service (its part "
                                      "\"%1\" is at step %2 of %3) and has not been moved over yet")
                    .arg(m.name)
                    .arg(steps.value(m.name))
                    .arg(m.migrations.size());
        }
    }
    return QString();
}

void migrate(Db &db, const QList<Module> &modules, QStringList *madeAgain)
{
    // A schema the migrations did not make is neither trusted nor run: its
    // triggers would run at the first write below, as trusted. Its list of
    // steps is read only when it is the table the migrations made.
    const QStringList strange = strangeOrRefused(db, modules);
    // A file a newer program has written holds tables, columns and triggers
    // this one does not know (a trigger may call a function it lacks): it
    // is refused before anything is written, never half used.
    QString newer;
    try {
        if (!strange.contains(QStringLiteral("table schema_migrations")))
            newer = schemaProblem(db, modules, false);
    } catch (const DbError &e) {
        // Another program's lock is no fault of the file: the start says who holds it.
        if (e.isBusy())
            throw;
        throw MoveOverError(QStringLiteral("its list of the steps taken cannot be read (%1)")
                                .arg(e.cause().isEmpty() ? QString::fromStdString(e.what()) : e.cause())
                                .toStdString());
    }
    if (!newer.isEmpty())
        throw DbError(QStringLiteral("%1: start that version, or this one with another --db").arg(newer).toStdString());
    if (!strange.isEmpty())
        refuseStrange(strange, modules);
    db.trustSchema();
    // The file moves over whole or not at all: every part's steps in one
    // transaction, so a step that fails leaves no part moved over (and a
    // file made before the mark unmarked, as it was: Db::moveOver).
    QString step = QStringLiteral("its list of the steps taken cannot be written");
    db.moveOver([&] {
        try {
            db.exec(kStepsTable);
            for (const Module &m : modules) {
                step = QStringLiteral("its list of the steps taken cannot be read");
                const int applied
                    = db.scalar(QStringLiteral("SELECT applied FROM schema_migrations WHERE module = ?"), { m.name })
                          .toInt();
                for (int i = applied; i < m.migrations.size(); ++i) {
                    step = QStringLiteral("step %1 of its part \"%2\" failed").arg(i + 1).arg(m.name);
                    db.exec(m.migrations.at(i));
                }
                step = QStringLiteral("its list of the steps taken cannot be written");
                db.exec(QStringLiteral("INSERT OR REPLACE INTO schema_migrations (module, applied) VALUES (?, ?)"),
                    { m.name, qMax(applied, static_cast<int>(m.migrations.size())) });
            }
            // An index of the service's own that is not there (dropped by
            // hand) is made again from its own text: without it the reads
            // it serves lose their bound. The schema holds nothing else
            // (strangeSchema), so the name is free.
            QSet<QString> there;
            for (const QVariantMap &row :
                db.query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index'")))
                there.insert(row.value(QStringLiteral("name")).toString());
            for (const auto &index : madeByMigrations(modules)->indexes) {
                if (there.contains(index.first))
                    continue;
                step = QStringLiteral("its index %1, which it lacked, cannot be made again").arg(index.first);
                db.exec(index.second);
                if (madeAgain)
                    *madeAgain << index.first;
            }
        } catch (const DbError &e) {
            if (e.isBusy())
                throw;
            // Rolled back: the file is as it was. SQLite's reason is the
            // user's to read, the statement is not.
            throw MoveOverError(QStringLiteral("%1 (%2)")
                                    .arg(step, e.cause().isEmpty() ? QString::fromStdString(e.what()) : e.cause())
                                    .toStdString());
        }
    });
}

} // namespace standin
