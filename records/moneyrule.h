#pragma once

// Money, one rule for the whole client, the same the service keeps. Every
// amount is shown, compared and added in whole cents (qint64); a price, wage,
// quantity or duration is read in millionths, exactly as written (at most six
// decimals, never through a double; a JSON number as its shortest round-trip
// text). An amount is worked out once, here, in integer arithmetic (128-bit
// products), rounded half up to the cent:
//   piece work   price x pieces
//   hourly work  wage x duration
//   per bed      the stored total
//   salaried     0
// The registration amount (`computeZgyAmount`, zgyrecord.h) and every amount a
// window shows, sums or exports go through it; a sum adds cents.

#include <QJsonValue>
#include <QString>

namespace Money {

// What a figure may hold: from 0 to maxMicros (millionths), at most
// `decimals` decimals. The service's limit for a figure it holds (older data
// included): thirteen digits, six decimals.
struct Rule
{
    qint64 maxMicros;
    int decimals;
};
constexpr Rule kStored { 9999999999999999, 6 };

// One registration's or bonus's amount at most, as the service takes it.
constexpr qint64 kMaxAmountCents = 99999999999999; // 999,999,999,999.99

// Digits with an optional point and decimals ("12", "0.35", ".5"; blanks
// around are ignored; no sign, grouping or exponent), within the rule, in
// millionths; -1 for anything else, the empty text included.
qint64 micros(const QString &text, Rule rule = kStored);
// A text as above or a JSON number (read as its shortest decimal form); -1
// for any other JSON value.
qint64 micros(const QJsonValue &value, Rule rule = kStored);

// Millionths rounded half up to whole cents (micros >= 0; -1 otherwise).
qint64 centsOfMicros(qint64 micros);
// a x b, both in millionths, to the cent, half up: price x pieces and wage x
// duration. -1 when a term is negative or the amount does not fit.
qint64 productCents(qint64 aMicros, qint64 bMicros);

// A signed amount as a reply or a cell carries it (a total, a bonus, a
// deduction): a number (its shortest text, below 10^15) or a money text with
// an optional leading "-", up to fifteen whole digits and six decimals, to
// the cent, half up (away from zero). ok is false, and the result 0, for
// anything else.
qint64 cents(const QJsonValue &value, bool *ok = nullptr);
qint64 cents(const QString &text, bool *ok = nullptr);

// Cents as money text with two decimals ("1234.50", "-2.50"), never an
// exponent.
QString centsText(qint64 cents);
// Cents as the number a workbook cell holds (yuan); used only at that edge.
double centsNumber(qint64 cents);

} // namespace Money
