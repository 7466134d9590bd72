/*
 * Compares the amounts stored in a database with what the triggers and the money rule would give,
 * and reports each difference as a line of text. amountDisagreements() first checks the triggers
 * against those of a freshly migrated database in memory, then walks registrations, bonuses,
 * settlements and factory figures in turn. Every finding passes through one local function that
 * counts it and hands it on, so the returned number is the number of lines reported. The checks
 * only select, and none of them stops the ones after it.
 */
#include "amountcheck.h"

#include "modules.h"

#include <QHash>

namespace standin {

namespace {

// The triggers that keep amounts: the mend sets two of them aside.
const char *const kAmountTriggers[] = { "registrations_cents_insert", "registrations_cents_update",
    "registrations_amounts_insert", "registrations_amounts_update", "registrations_amounts_delete",
    "bonuses_amounts_insert", "bonuses_amounts_update", "bonuses_amounts_delete" };

// The texts this version gives its triggers: those of a database it makes
// from nothing (the last migration that writes one decides).
QHash<QString, QString> serviceTriggers()
{
    Db fresh;
    // An in-memory database is private to its connection, so running the migrations here touches
    // no file and not the database under check.
    fresh.open(QStringLiteral(":memory:"));
    // All modules are migrated, in full, because a later migration may replace a trigger that an
    // earlier one wrote; only the end state is comparable.
    migrate(fresh, allModules());
    QHash<QString, QString> texts;
    for (const QVariantMap &row :
        fresh.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")))
        texts.insert(row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("sql")).toString());
    return texts;
}

// A stored cents value as the line shows it: a whole number as it is, any
// other with what SQLite holds it as.
QString centsShown(const QVariantMap &row, const QString &key = QStringLiteral("cents"))
{
    // Relies on the query selecting typeof() under the same name with "_type" added, as in "cents"
    // and "cents_type". A new query that uses this function has to supply both columns.
    const QString type = row.value(key + QStringLiteral("_type")).toString();
    const QString value = row.value(key).toString();
    if (type == QLatin1String("integer"))
        return value;
    // Text in the column can be of any length, so only its first 40 characters go into the line:
    // abc is shown as 'abc' (text).
    if (type == QLatin1String("text"))
        return QStringLiteral("'%1' (text)").arg(value.left(40));
    if (type == QLatin1String("null"))
        return QStringLiteral("NULL");
    if (type == QLatin1String("real"))
        return QStringLiteral("%1 (a fraction)").arg(value);
    // Of SQLite's five storage types only blob is left here. Its type is named and its bytes are
    // not printed.
    return QStringLiteral("(%1)").arg(type);
}

} // namespace

// Built from the same array that the check walks, so a caller that skips these names skips exactly
// the ones compared here.
QStringList amountTriggers()
{
    QStringList names;
    for (const char *name : kAmountTriggers)
        names << QLatin1String(name);
    return names;
}

// Runs its checks in a fixed order: triggers, registrations, bonuses, settlements, then the
// factory figures. One row can cause more than one line: a factory figure of 750.5 against rows
// adding to 750 is reported once as a fraction and once as a wrong sum.
qint64 amountDisagreements(Db &db, const std::function<void(const QString &)> &report)
{
    qint64 count = 0;
    // The only place that counts, so a new check must report through it or the result would fall
    // short of the lines. For row findings, report is called while the query is still being
    // walked.
    const auto say = [&](const QString &line) {
        ++count;
        report(line);
    };

    // Fetched once before the loop, since every call builds and migrates a whole database.
    const QHash<QString, QString> service = serviceTriggers();
    for (const char *name : kAmountTriggers) {
        const QString trigger = QLatin1String(name);
        const QVariant text = db.scalar(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), { trigger });
        // An invalid value means that no such trigger exists. Otherwise the texts are compared
        // character by character, so a trigger put back with only its spacing changed is reported
        // too.
        if (!text.isValid())
            say(QStringLiteral("trigger %1 is missing: amounts written from now on would not be kept").arg(trigger));
        else if (text.toString() != service.value(trigger))
            say(QStringLiteral("trigger %1 is not the service's (its text differs): amounts written from now on may "
                               "not be kept")
                    .arg(trigger));
    }

    // Every registration against its terms, by the rule the triggers call;
    // a row at a time, in the file's order.
    db.forEach(
        QStringLiteral("SELECT * FROM"
                       " (SELECT r._id, r.zgyname, r.measure, r.price, r.num, r.wage, r.duration, r.sumup, r.cents,"
                       "  typeof(r.cents) AS cents_type, r.deleted, o.id AS orderno, o.style, r.rowid AS seq,"
                       "  COALESCE(registration_cents(r.measure, r.price, r.num, r.wage, r.duration, r.sumup), 0)"
                       "  AS rule"
                       "  FROM registrations r LEFT JOIN orders o ON o._id = r.mainid)"
                       " WHERE cents IS NOT rule ORDER BY seq"),
        {}, [&](const QVariantMap &r) {
            // Reaches this point only if cents and rule differ under IS NOT, which also treats
            // NULL as a value. Terms that give no amount count as 0, so with such terms a stored 0
            // passes while a stored NULL is reported. The left join keeps registrations whose
            // order is not found; their order fields come out empty.
            auto text = [&r](const char *key) { return r.value(QLatin1String(key)).toString(); };
            const QString terms
                = QStringLiteral("%1, price %2, num %3, wage %4, duration %5, sumup %6")
                      .arg(text("measure"), text("price"), text("num"), text("wage"), text("duration"), text("sumup"));
            // The values go in through one arg() call, which replaces all the places at once. A
            // process name that itself contains %1 is therefore printed as it is; chained calls
            // would expand it.
            say(QStringLiteral("registration %1 (order %2 %3, process %4%5; %6): cents %7, its terms give %8")
                    .arg(text("_id"), text("orderno"), text("style"), text("zgyname"),
                        r.value(QStringLiteral("deleted")).toLongLong() != 0 ? QStringLiteral(", in the bin")
                                                                             : QString(),
                        terms, centsShown(r), text("rule")));
        });

    // Bonuses and settlements hold their own cents: no rule to compare them
    // with, but a fraction or a text is no amount at all.
    db.forEach(QStringLiteral("SELECT _id, belong_id, userid, cents, typeof(cents) AS cents_type, deleted FROM bonuses"
                              " WHERE typeof(cents) <> 'integer' ORDER BY rowid"),
        {}, [&](const QVariantMap &b) {
            say(QStringLiteral("bonus %1 (factory %2, worker %3%4): cents %5, no whole number of cents")
                    .arg(b.value(QStringLiteral("_id")).toString(), b.value(QStringLiteral("belong_id")).toString(),
                        b.value(QStringLiteral("userid")).toString(),
                        b.value(QStringLiteral("deleted")).toLongLong() != 0 ? QStringLiteral(", in the bin")
                                                                             : QString(),
                        centsShown(b)));
        });
    // typeof() gives 'null' for a NULL, so an absent amount is caught by this comparison as well,
    // which a plain test on cents would miss.
    db.forEach(QStringLiteral("SELECT _id, belong_id, workid, cents, typeof(cents) AS cents_type FROM settlements"
                              " WHERE typeof(cents) <> 'integer' ORDER BY rowid"),
        {}, [&](const QVariantMap &s) {
            say(QStringLiteral("settlement %1 (factory %2, worker %3): cents %4, no whole number of cents")
                    .arg(s.value(QStringLiteral("_id")).toString(), s.value(QStringLiteral("belong_id")).toString(),
                        s.value(QStringLiteral("workid")).toString(), centsShown(s)));
        });

    // Each factory's figure against its rows (registrations and bonuses,
    // counted as positive), and a figure kept for a factory without rows.
    db.forEach(QStringLiteral("SELECT belong_id, cents, typeof(cents) AS cents_type FROM factory_amounts"
                              " WHERE typeof(cents) <> 'integer' ORDER BY belong_id"),
        {}, [&](const QVariantMap &f) {
            say(QStringLiteral("factory %1: factory_amounts holds %2, no whole number of cents")
                    .arg(f.value(QStringLiteral("belong_id")).toString(), centsShown(f)));
        });
    // The first half sums absolute values: registrations of 500 and -200 and a bonus of 50 need a
    // figure of 750, and a missing figure counts as 0. The second half finds non-zero figures of
    // factories with no rows. A union takes its column names from the first half, so the second
    // must keep the order factory, total, kept figure. ORDER BY 1 sorts the joined result by
    // factory.
    db.forEach(QStringLiteral("SELECT s.belong_id, s.total, COALESCE(a.cents, 0) AS kept FROM"
                              " (SELECT belong_id, SUM(amount) AS total FROM"
                              "  (SELECT belong_id, ABS(cents) AS amount FROM registrations"
                              "   UNION ALL SELECT belong_id, ABS(cents) FROM bonuses)"
                              "  GROUP BY belong_id) s"
                              " LEFT JOIN factory_amounts a ON a.belong_id = s.belong_id"
                              " WHERE s.total IS NOT COALESCE(a.cents, 0)"
                              " UNION ALL"
                              " SELECT belong_id, 0, cents FROM factory_amounts WHERE cents <> 0 AND belong_id NOT IN"
                              " (SELECT belong_id FROM registrations UNION SELECT belong_id FROM bonuses)"
                              " ORDER BY 1"),
        {}, [&](const QVariantMap &f) {
            say(QStringLiteral("factory %1: factory_amounts holds %2 cents, its registrations and bonuses add to %3")
                    .arg(f.value(QStringLiteral("belong_id")).toString(), f.value(QStringLiteral("kept")).toString(),
                        f.value(QStringLiteral("total")).toString()));
        });
    // Zero means that none of the checks above found a difference.
    return count;
}

} // namespace standin
