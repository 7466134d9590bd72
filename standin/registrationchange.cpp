#include "registrationchange.h"

#include "clock.h"
#include "input.h"
#include "money.h"

namespace standin {

RegistrationFigures figuresOf(const QVariantMap &row)
{
    auto text = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
    RegistrationFigures f;
    f.zgyname = text("zgyname");
    f.num = row.value(QStringLiteral("num")).toLongLong();
    f.price = text("price");
    f.duration = text("duration");
    f.wage = text("wage");
    f.sumup = text("sumup");
    f.remark = text("remark");
    return f;
}

void storeRegistrationFigures(Db &db, const QString &belongId, const QVariantMap &row,
    const RegistrationFigures &figures, const QString &who, const QString &reason)
{
    // The amount by the one money rule, the same the table's triggers keep;
    // the stored total says what it pays, to the cent.
    const QString measure = row.value(QStringLiteral("measure")).toString();
    const qint64 cents
        = registrationCents(measure, figures.price, figures.num, figures.wage, figures.duration, figures.sumup);
    if (cents < 0 || cents > kMaxAmountCents)
        throw Refusal(QStringLiteral("登记金额超过上限%1元，请检查单价和数量").arg(centsText(kMaxAmountCents)));
    const QString sumup = measure == QStringLiteral("月薪人员") ? figures.sumup : centsText(cents);
    const QString now = standin::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // "old*" are taken from the row as it stands, before this change: only
    // the first change (no "updatedate" yet) writes them.
    db.exec(QStringLiteral("UPDATE registrations SET"
                           " oldprice = CASE WHEN updatedate = '' THEN price ELSE oldprice END,"
                           " oldnum = CASE WHEN updatedate = '' THEN CAST(num AS TEXT) ELSE oldnum END,"
                           " oldwage = CASE WHEN updatedate = '' THEN wage ELSE oldwage END,"
                           " oldduration = CASE WHEN updatedate = '' THEN duration ELSE oldduration END,"
                           " zgyname = ?, num = ?, price = ?, duration = ?, wage = ?, sumup = ?, remark = ?,"
                           " updatename = ?, updatedate = ?, updatereason = ?"
                           " WHERE _id = ? AND belong_id = ?"),
        { figures.zgyname, figures.num, figures.price, figures.duration, figures.wage, sumup, figures.remark, who, now,
            reason, row.value(QStringLiteral("_id")), belongId });
}

} // namespace standin
