#pragma once

// Money, one rule for the client and the service: this file is built on its
// own (`tess_moneyrule`, Qt Core only) and both the client and the stand-in
// link it. Every amount is shown, stored, compared and added in whole cents
// (qint64); a price, wage, quantity or duration is read in millionths: a
// text exactly as written (at most six decimals, at most 40 characters); a
// JSON number as the decimal it stands for, never through its binary value
// (`jsonText`): its shortest decimal, except that one lying within the
// residue a sender's floating-point sums leave of a millionth (8 units in
// the last place or nine billionths, whichever is more) is that millionth
// (139.92999999999998 is 139.93, 126701.76499999968 is 126701.765); 1.005
// stays 1.005, and 5247.604999560001, a visible part of a millionth away
// from any, keeps every decimal: a field refuses it as it refuses its text,
// and as an amount it is rounded once, straight to the cent (5247.60).
// Below 2^23 (8,388,608) every figure of up to eight decimals keeps them
// (1.23499999 pays 1.23); the bounds are in moneyrule.cpp (kResidueUlps).
// An amount is worked out once, here, in integer arithmetic (128-bit
// products), rounded half up to the cent:
//   piece work   price x pieces
//   hourly work  wage x duration
//   per bed      the stored total
//   salaried     0
// `registrationCents` below is that table: the client's registration amount
// (`computeZgyAmount`, zgyrecord.h) and the service's (standin/money.h, its
// amount triggers) both call it, and every amount a window shows, sums or
// exports goes through it; a sum adds cents.

#include <QJsonValue>
#include <QString>

namespace Money {

// What a figure may hold: from 0 to maxMicros (millionths), at most
// `decimals` decimals.
struct Rule
{
    qint64 maxMicros;
    int decimals;
};
// A price or hourly wage of a process or order, the cutting work's price and
// per-bed total: below ten million, six decimals.
constexpr Rule kPrice { 9999999999999, 6 };
// A value typed in the correction dialogs: 0 to 99999, three decimals.
constexpr Rule kTyped { 99999000000, 3 };
// A bonus or deduction: 0 to 999999, two decimals.
constexpr Rule kBonus { 999999000000, 2 };
// A figure the service holds (older data included): below ten thousand
// million, six decimals.
constexpr Rule kStored { 9999999999999999, 6 };

// One registration's or bonus's amount at most, as the service takes it.
constexpr qint64 kMaxAmountCents = 99999999999999; // 999,999,999,999.99

// Digits with an optional point and decimals ("12", "0.35", ".5"; blanks
// around are ignored; no sign, grouping or exponent; at most 40 characters),
// within the rule, in millionths; -1 for anything else, the empty text
// included.
qint64 micros(const QString &text, Rule rule = kStored);
// A text as above or a JSON number (read as `jsonText` writes it: a number
// with real decimals past the sixth is refused, 5e-07 included); -1 for any
// other JSON value.
qint64 micros(const QJsonValue &value, Rule rule = kStored);

// Why a text (or a JSON value, as micros reads it) is not taken by a rule,
// so that a message names the limit it passes: no figure at all ("12.",
// "abc", "-1"), more decimals than the rule has, more than its largest
// value; the last two may hold together. All false: the rule takes it.
struct Fault
{
    bool notAFigure = false;
    bool tooManyDecimals = false;
    bool tooLarge = false;
};
Fault fault(const QString &text, Rule rule);
Fault fault(const QJsonValue &value, Rule rule);
// The limits a fault passes, in a message's words: "最多6位小数", "最多7位
// 整数" (a rule up to a power of ten), "不超过99999" (any other), both
// joined ("最多7位整数、6位小数"); empty for no figure at all.
QString limitText(const Fault &fault, Rule rule);
// The money text of a JSON value: a text as it stands; a number as the
// decimal it stands for, without an exponent: the shortest decimal that
// reads back as the same number (1.15 is "1.15", not its binary neighbour's
// 17 digits; 1e6 is "1000000"; 1.23499999 and 5e-07 keep their decimals,
// "0.0000005"), or the millionth it lies within floating residue of
// (0.35000000000000003 is "0.35", 1.234999999 "1.235"); a number of 10^13
// or more, or below 0, in a form no figure takes; empty for any other
// value.
QString jsonText(const QJsonValue &value);

// Millionths rounded half up to whole cents (micros >= 0; -1 otherwise).
qint64 centsOfMicros(qint64 micros);
// a x b, both in millionths, to the cent, half up: price x pieces and wage x
// duration. -1 when a term is negative or the amount does not fit.
qint64 productCents(qint64 aMicros, qint64 bMicros);

// How a registration is paid, by its measure's name.
enum class Measure {
    Piece, // "计件方式": price x pieces
    Hourly, // "计时方式": wage x duration
    Salaried, // "月薪人员": 0, the month's pay is not here
    StoredTotal, // "按床收费" (per bed) and any other name: the stored total
};
Measure measureOf(const QString &name);

// A registration's terms as the service stores them: texts, the measure by
// its name.
struct AmountTerms
{
    QString measure;
    QString price;
    QString num;
    QString wage;
    QString duration;
    QString total; // "sumup"
};
// A registration's amount in cents by its measure (above), each term read
// as a stored figure (kStored) and a term that is no number counting 0; -1
// when the amount does not fit in 64 bits.
qint64 registrationCents(const AmountTerms &terms);

// A signed amount as a reply or a cell carries it (a total, a bonus, a
// deduction): a number below 10^15 (the decimal it stands for, as jsonText
// reads it, every decimal of it: 0.43499999999999994 is 0.435 and pays 0.44,
// 1.23499999 pays 1.23) or a money text with an optional leading "-", up to
// fifteen whole digits and six decimals; rounded once, to the cent, half up
// (away from zero). ok is false, and the result 0, for anything else.
qint64 cents(const QJsonValue &value, bool *ok = nullptr);
qint64 cents(const QString &text, bool *ok = nullptr);

// Cents as money text with two decimals ("1234.50", "-2.50"), never an
// exponent.
QString centsText(qint64 cents);
// Cents as a number of yuan, where only a number carries money: a workbook
// cell, a request's or a reply's figure. The nearest double to the cents'
// decimal, which reads back as it (Money::cents) up to fifteen digits;
// never added or multiplied.
double centsNumber(qint64 cents);

} // namespace Money
