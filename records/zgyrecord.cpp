/*
 * Converts a registration between JSON and ZgyRecord and works out what it pays. One table of keys
 * and member pointers drives both directions, while settled and income are handled apart because
 * they are not texts. The amount functions take the raw JSON record, not a ZgyRecord, and leave
 * the arithmetic to Money. zgyAmountCellText sits on top of them and turns the result into the
 * table's cell.
 */
#include "zgyrecord.h"

#include "moneyrule.h"

#include <QtMath>

const QString kMeasureByTime = QStringLiteral("计时方式");
const QString kMeasureByPiece = QStringLiteral("计件方式");
const QString kMeasurePerBed = QStringLiteral("按床收费");
const QString kMeasureMonthly = QStringLiteral("月薪人员");
const QString kWholeCutting = QStringLiteral("全部");

namespace {

// "income" in cents by the money rule; only a JSON number counts.
qint64 incomeOf(const QJsonObject &obj)
{
    const QJsonValue v = obj.value(QLatin1String("income"));
    return v.isDouble() ? Money::cents(v) : 0;
}

// The text keys of a registration, in one place for reading and writing.
struct TextKey
{
    const char *key;
    // A pointer to member, so the same entry serves to fill a record in fromJson and to read one
    // in toJson.
    QString ZgyRecord::*member;
};

// A new text field needs its line here to be read and written; without it fromJson leaves the
// field empty and toJson omits the key.
const TextKey kTextKeys[] = {
    { "_id", &ZgyRecord::_id },
    { "mainid", &ZgyRecord::mainid },
    { "orderid", &ZgyRecord::orderid },
    { "style", &ZgyRecord::style },
    { "batch", &ZgyRecord::batch },
    { "maincutid", &ZgyRecord::maincutid },
    { "bundle", &ZgyRecord::bundle },
    { "size", &ZgyRecord::size },
    { "colour", &ZgyRecord::colour },
    { "zgyname", &ZgyRecord::zgyname },
    { "gyname", &ZgyRecord::gyname },
    { "measure", &ZgyRecord::measure },
    { "bundletype", &ZgyRecord::bundletype },
    { "price", &ZgyRecord::price },
    { "num", &ZgyRecord::num },
    { "loss", &ZgyRecord::loss },
    { "duration", &ZgyRecord::duration },
    { "wage", &ZgyRecord::wage },
    { "sumup", &ZgyRecord::sumup },
    { "work", &ZgyRecord::work },
    { "workid", &ZgyRecord::workid },
    { "date", &ZgyRecord::date },
    { "desc", &ZgyRecord::desc },
    { "status", &ZgyRecord::status },
    { "logo", &ZgyRecord::logo },
    { "pushname", &ZgyRecord::pushname },
    { "pushid", &ZgyRecord::pushid },
    { "oldprice", &ZgyRecord::oldprice },
    { "oldnum", &ZgyRecord::oldnum },
    { "oldwage", &ZgyRecord::oldwage },
    { "oldduration", &ZgyRecord::oldduration },
    { "updatename", &ZgyRecord::updatename },
    { "updatedate", &ZgyRecord::updatedate },
    { "updatereason", &ZgyRecord::updatereason },
};

} // namespace

double zgyNumber(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok && qIsFinite(d) ? d : 0;
}

ZgyRecord ZgyRecord::fromJson(const QJsonObject &obj)
{
    ZgyRecord r;
    for (const TextKey &k : kTextKeys)
        r.*(k.member) = JsonValue::string(obj.value(QLatin1String(k.key)));
    r.settled = JsonValue::flag(obj.value(QLatin1String("settled")));
    r.income = incomeOf(obj);
    return r;
}

QJsonObject ZgyRecord::toJson() const
{
    QJsonObject obj;
    for (const TextKey &k : kTextKeys)
        obj.insert(QLatin1String(k.key), this->*(k.member));
    obj.insert(QStringLiteral("settled"), settled);
    // Goes back to a JSON number, because incomeOf would read a text as 0.
    obj.insert(QStringLiteral("income"), Money::centsNumber(income));
    return obj;
}

// Goes by status alone, while settledText goes by the settled flag; nothing here keeps the two in
// step.
bool ZgyRecord::statusSettled() const
{
    return status == QLatin1String("1") || status == QLatin1String("true") || status == QStringLiteral("已结算");
}

QString ZgyRecord::settledText() const
{
    return settled ? QStringLiteral("已结算") : QStringLiteral("未结算");
}

// Collects the texts and passes them to the other overload, so the rule itself stands in one
// place.
qint64 computeZgyAmount(const QJsonObject &record, ZgyAmountFallback fallback)
{
    auto text = [&record](const char *key) { return JsonValue::string(record.value(QLatin1String(key))); };
    ZgyAmountTexts texts;
    texts.measure = text("measure");
    texts.wage = text("wage");
    texts.duration = text("duration");
    texts.price = text("price");
    texts.num = text("num");
    return computeZgyAmount(record, texts, fallback);
}

namespace {

// The stored total to the cent; -1 when it is no number.
qint64 storedCents(const QJsonObject &record)
{
    return Money::centsOfMicros(Money::micros(JsonValue::string(record.value(QLatin1String("sumup")))));
}

} // namespace

qint64 computeZgyAmount(const QJsonObject &record, const ZgyAmountTexts &texts, ZgyAmountFallback fallback)
{
    // Income is looked at just for measures that pay the stored total; a registration by time or
    // by piece ignores it even when it is there.
    if (fallback == ZgyAmountFallback::IncomeFirst && Money::measureOf(texts.measure) == Money::Measure::StoredTotal) {
        // "income" counts only as a JSON number, and whenever it is not 0,
        // below 0 too: it is a signed amount (Money::cents). One too large
        // for any amount counts as none.
        const QJsonValue value = record.value(QLatin1String("income"));
        bool ok = false;
        const qint64 income = value.isDouble() ? Money::cents(value, &ok) : 0;
        // Tests the number itself and not the cents made from it, so an income too small to make a
        // cent still counts and keeps sumup from being used.
        if (ok && value.toDouble() != 0)
            return income;
    }
    // sumup comes from the record, since ZgyAmountTexts has no field for it.
    const qint64 cents = Money::registrationCents({ texts.measure, texts.price, texts.num, texts.wage, texts.duration,
        JsonValue::string(record.value(QLatin1String("sumup"))) });
    // An amount that does not fit counts 0, as the service's totals count it.
    return qMax<qint64>(0, cents);
}

QString zgyAmountCellText(const QJsonObject &record)
{
    const QString measure = JsonValue::string(record.value(QLatin1String("measure")));
    // A sumup of "abc" has no cents and is shown as "abc"; "12.5" goes on to the amount rule and
    // is shown as 12.50.
    if (Money::measureOf(measure) == Money::Measure::StoredTotal && storedCents(record) < 0)
        return JsonValue::string(record.value(QLatin1String("sumup")));
    return Money::centsText(computeZgyAmount(record, ZgyAmountFallback::StoredTotal));
}
