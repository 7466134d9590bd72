#include "modules.h"

#include <QHash>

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

void migrate(Db &db, const QList<Module> &modules)
{
    // A file a newer program has written holds tables, columns and triggers
    // this one does not know (a trigger may call a function it lacks): it
    // is refused before anything is written, never half used.
    QString newer;
    try {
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
    // The file moves over whole or not at all: every part's steps in one
    // transaction, so a step that fails leaves no part moved over (and a
    // file made before the mark unmarked, as it was: Db::moveOver).
    QString step = QStringLiteral("its list of the steps taken cannot be written");
    db.moveOver([&] {
        try {
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                   " module TEXT PRIMARY KEY, applied INTEGER NOT NULL)"));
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
