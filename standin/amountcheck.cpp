#include "amountcheck.h"

namespace standin {

QStringList amountDisagreements(Db &db)
{
    QStringList lines;

    // The triggers that keep amounts: the mend sets two of them aside.
    const char *const triggers[] = { "registrations_cents_insert", "registrations_cents_update",
        "registrations_amounts_insert", "registrations_amounts_update", "registrations_amounts_delete",
        "bonuses_amounts_insert", "bonuses_amounts_update", "bonuses_amounts_delete" };
    for (const char *name : triggers) {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                  { QLatin1String(name) })
                .toLongLong()
            == 0)
            lines << QStringLiteral("trigger %1 is missing: amounts written from now on would not be kept")
                         .arg(QLatin1String(name));
    }

    // Every registration against its terms, by the rule the triggers call.
    const QList<QVariantMap> registrations = db.query(
        QStringLiteral("SELECT * FROM"
                       " (SELECT r._id, r.zgyname, r.measure, r.price, r.num, r.wage, r.duration, r.sumup, r.cents,"
                       "  r.deleted, o.id AS orderno, o.style, r.rowid AS seq,"
                       "  COALESCE(registration_cents(r.measure, r.price, r.num, r.wage, r.duration, r.sumup), 0)"
                       "  AS rule"
                       "  FROM registrations r LEFT JOIN orders o ON o._id = r.mainid)"
                       " WHERE cents IS NOT rule ORDER BY seq"));
    for (const QVariantMap &r : registrations) {
        auto text = [&r](const char *key) { return r.value(QLatin1String(key)).toString(); };
        const QString terms
            = QStringLiteral("%1, price %2, num %3, wage %4, duration %5, sumup %6")
                  .arg(text("measure"), text("price"), text("num"), text("wage"), text("duration"), text("sumup"));
        lines << QStringLiteral("registration %1 (order %2 %3, process %4%5; %6): cents %7, its terms give %8")
                     .arg(text("_id"), text("orderno"), text("style"), text("zgyname"),
                         r.value(QStringLiteral("deleted")).toLongLong() != 0 ? QStringLiteral(", in the bin")
                                                                              : QString(),
                         terms, text("cents"), text("rule"));
    }

    // Each factory's figure against its rows (registrations and bonuses,
    // counted as positive), and a figure kept for a factory without rows.
    const QList<QVariantMap> factories = db.query(
        QStringLiteral("SELECT s.belong_id, s.total, COALESCE(a.cents, 0) AS kept FROM"
                       " (SELECT belong_id, SUM(amount) AS total FROM"
                       "  (SELECT belong_id, ABS(cents) AS amount FROM registrations"
                       "   UNION ALL SELECT belong_id, ABS(cents) FROM bonuses)"
                       "  GROUP BY belong_id) s"
                       " LEFT JOIN factory_amounts a ON a.belong_id = s.belong_id"
                       " WHERE s.total IS NOT COALESCE(a.cents, 0)"
                       " UNION ALL"
                       " SELECT belong_id, 0, cents FROM factory_amounts WHERE cents <> 0 AND belong_id NOT IN"
                       " (SELECT belong_id FROM registrations UNION SELECT belong_id FROM bonuses)"
                       " ORDER BY 1"));
    for (const QVariantMap &f : factories) {
        lines << QStringLiteral("factory %1: factory_amounts holds %2 cents, its registrations and bonuses add to %3")
                     .arg(f.value(QStringLiteral("belong_id")).toString(), f.value(QStringLiteral("kept")).toString(),
                         f.value(QStringLiteral("total")).toString());
    }
    return lines;
}

} // namespace standin
