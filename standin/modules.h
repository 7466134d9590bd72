#pragma once

// The stand-in is put together from modules, one per subsystem of the client:
// each brings its tables (an append-only list of migrations) and its routes.
//
// To add a subsystem: write <name>_routes.cpp with a function returning its
// Module (see auth_routes.cpp), declare it below and list it in modules.cpp.
// Never edit a migration that has shipped; append a new one instead. A step
// that drops an index, trigger or view says IF EXISTS: a file may lack it,
// taken out by hand, and must still move over (what the later steps make,
// and the indexes migrate() makes again, put the service's own back). The
// drops already shipped say it too: it changes nothing a file they ran on
// holds.

#include "router.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace standin {

struct Module
{
    QString name;
    QStringList migrations;
    std::function<void(Router &)> routes;
};

Module coreModule(); // sessions, request replay, facts about the database
Module authModule(); // factories, people, accounts, login routes
Module ordersModule(); // orders, bundles, registrations; order list routes
Module cuttingModule(); // the cutting record of bundles; cutting list and statistics routes
Module homeModule(); // recent orders, order by number, unread count, order update
Module registrationsModule(); // piece-work registrations: list, search and deletion routes
Module printingModule(); // bundles to print and the printed report
Module processesModule(); // an order's whole record and its partial update (processes, order form)
Module orderActionsModule(); // order locks, completion, removal to the bin; the order bin
Module messagesModule(); // each account's notices: list, count, mark read
Module updateModule(); // the public update feed and its installer, from the update folder
Module wagesModule(); // wage totals, settlements, bonuses and deductions
Module progressModule(); // an order's progress by process, by bundle and by colour x size
Module templatesModule(); // process templates of a factory
Module orderSubmitModule(); // order creation, process rename, the style-picture object store
Module settlementsModule(); // a worker's registrations of a period; settlement list, details, cancelling
Module batchZgyModule(); // bundles of an order for batch registration; one batch of registrations
Module staffModule(); // the factory's staff: list, waiting list, one record, changes, removal
Module bonusModule(); // one worker's bonuses and deductions: list with totals, add, remove

// "/miniapps/updateuser" with a staff key (status, permissions, the editor's
// fields) changes a member of the caller's factory (staff_routes.cpp); other
// bodies are the caller's own lists and password (auth_routes.cpp).
bool isStaffUpdate(const QJsonObject &body);
QJsonObject updateStaffMember(Call &call);
Module binsModule(); // recycle bins of bundles, registrations and staff
Module statsModule(); // process statistics of an order and of a worker
Module correctionsModule(); // corrections of registrations: one, several at once; one process's registrations
Module bundleEditModule(); // one bundle: lookup by number, change, removal to the bin
Module staffExtraModule(); // virtual staff; one bonus or deduction for many workers
Module cutZgyModule(); // the cutting work of a bed as one registration; whether an order has one
Module wageListModule(); // the staff with their wages of a day and of a period
Module orderImportModule(); // many orders at once from the order workbook

// Whether the caller may create orders (ordersubmit_routes.cpp).
bool canCreateOrders(Call &call);
Module orderSettleModule(); // the orders of a date range for settlement by order
Module factoryAmountsModule(); // what each factory has on its books, kept within the bound of money.h
Module registrationSearchModule(); // the text index of the factory's registration search

// The folder the update feed is served from (see update_routes.cpp); set
// before the server starts.
void setUpdateFolder(const QString &dir);

// The table and triggers the demo's seed adds to the migrations' schema
// (demo_seed.cpp): its marks of the demo's own rows.
QStringList demoSchema();

// One notice for an account (demo data).
void addMessage(Db &db, const QString &userId, const QString &type, const QString &title, const QString &content,
    qint64 createdAt, bool read);

// One process template of a factory (demo data); returns its id.
QString insertProcessTemplate(Db &db, const QString &belongId, const QString &name, const QJsonArray &processes);
// The key pair the object store checks signatures with (empty: none handed
// over). Safe to set while the server runs.
void setObjectStoreKeys(const QString &keyId, const QString &secret);
QString objectStoreKeyId();
// Without a pair handed over, the database's own pair is used, made at its
// first start; *secretMadeNow then holds the new secret, to be shown once.
bool loadObjectStoreKeys(Db &db, QString *secretMadeNow);

// All modules in the order their migrations run.
QList<Module> allModules();

// A step of migrate() that failed, and SQLite's reason, with no statement:
// "step 2 of its part "core" failed (no such column: user_id)".
class MoveOverError : public DbError
{
public:
    using DbError::DbError;
};

// A file refused for what its schema holds (strangeSchema()): what() names
// each object and its kind, hint() what the file's user may do.
class StrangeSchemaError : public MoveOverError
{
public:
    StrangeSchemaError(const std::string &what, const QString &hint)
        : MoveOverError(what)
        , m_hint(hint)
    {
    }
    const QString &hint() const { return m_hint; }

private:
    QString m_hint;
};

// Applies the migrations not yet applied to this database, all in one
// transaction (Db::moveOver): a failing one leaves the file as it was and
// throws MoveOverError. A file of a newer version (schemaProblem) is refused
// before anything is written, and so is one whose schema the migrations did
// not make (trustOwnSchema, StrangeSchemaError), before anything of it runs.
// In the same transaction every index the migrations end with that the
// file lacks is made again from the migrations' own text; their names go
// to `madeAgain`.
void migrate(Db &db, const QList<Module> &modules, QStringList *madeAgain = nullptr);

// Why a file whose schema holds `strange` (strangeSchema()) is refused:
// "it holds what this service never made (view v, table t with other
// columns than this service's, ...)", at most five named; in *hint what the
// file's user may do (the statements that take out what was added).
QString strangeRefusal(const QStringList &strange, const QList<Module> &modules, QString *hint);

// What the file's schema holds that no step of these modules' migrations
// made: each table, index, view or trigger whose kind, name, table and text
// are those of none of the schemas the migrations make from nothing, step by
// step (worked out once per process in a scratch database in memory), as
// "trigger x". Empty for a file the migrations made, at any of their steps,
// and one of the service's made before some of them. Reads sqlite_schema
// alone: nothing of the file runs. Triggers named in `leftOut` are not
// looked at (the amount check compares its own).
QStringList strangeSchema(Db &db, const QList<Module> &modules, const QStringList &leftOut = {});

// Trusts the file's schema on this connection (Db::trustSchema) once
// strangeSchema() finds nothing in it; else throws StrangeSchemaError naming
// what it found, and the connection trusts nothing. migrate() starts with it.
void trustOwnSchema(Db &db, const QList<Module> &modules);

// What keeps this version from reading the file as it stands, without
// writing: a part of a newer version (always), or when `older` a part not
// yet moved over. Empty when the file is at these modules' steps.
QString schemaProblem(Db &db, const QList<Module> &modules, bool older);

} // namespace standin
