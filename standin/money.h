#pragma once

// Money, one rule for the whole service. Every amount is stored, compared
// and added in whole cents (qint64); a price, wage or duration is read in
// millionths, exactly as written (at most six decimals), a JSON number as
// the decimal it stands for (moneyText). An amount is worked
// out once, in integer arithmetic (128-bit products, checked against
// overflow), rounded half up to the cent, by the function the client calls
// too (Money::registrationCents: piece, hourly, per bed, salaried).
// A registration's amount lives in `registrations.cents`, kept by triggers
// that call registerMoneyFunctions' "registration_cents" (this same code) on
// every write, so every statement sums integer cents and nothing else ever
// multiplies money; bonuses and settlements keep their `cents` the same way.
// No amount is held in a floating-point number: replies turn cents into a
// JSON number (centsNumber) or a text (centsText) at the edge only.
//
// A request's money, text or JSON number, is read by parseMoney, the one
// parser of money, with the range and number of decimals of the field it
// fills (MoneyRule).
// The rule itself (reading a figure, rounding, products, the money text) is
// the client's and the service's one source, records/moneyrule.h, which the
// stand-in links on its own (`tess_moneyrule`); this header gives it the
// service's names and adds what only the service does.

#include "records/moneyrule.h"

#include <QJsonValue>
#include <QString>

struct sqlite3;

namespace standin {

// One registration's or bonus's amount at most: far above any real pay.
constexpr qint64 kMaxAmountCents = Money::kMaxAmountCents; // 999,999,999,999.99

// What one factory may have on its books at most: the amounts of all its
// registrations (live and in the bin, settled or not) and bonuses, deductions
// counted as positive. Every total a route builds is a sum of some of these,
// so it holds at most fifteen digits, and any number of fifteen digits comes
// back the same through a reply's double (2^53 cents would not: it shows as
// 90071992547409.9). Kept per factory in `factory_amounts` by triggers, which
// refuse a write past it (factoryBoundRefusal).
constexpr qint64 kMaxFactoryCents = 999999999999999; // 9,999,999,999,999.99
// What a write past kMaxFactoryCents is told.
QString factoryBoundRefusal();
// The text the triggers abort with at that bound (the database layer turns it
// into factoryBoundRefusal).
constexpr const char *kFactoryBoundAbort = "factory amounts over the bound";

// What a money field takes: from 0 to maxMicros (millionths), at most
// `decimals` decimals.
using MoneyRule = Money::Rule;

namespace money {
using Money::kBonus;
using Money::kPrice;
using Money::kStored;
using Money::kTyped;
} // namespace money

// The one parser of money text (Money::micros): digits with an optional
// point and decimals ("12", "0.35", ".5"; blanks around are ignored; no
// sign, grouping or exponent; at most 40 characters), within the rule, in
// millionths; -1 for anything else, the empty text included.
qint64 parseMoney(const QString &text, MoneyRule rule);
// A text as above or a JSON number, read as the text moneyText writes for it
// and nothing else (Money::micros, the client's own reading): a number
// within floating residue of a millionth is that millionth
// (0.35000000000000003 is 0.35, 1.234999999 is 1.235); one with real
// decimals past the sixth is refused as its text would be (5e-07,
// 1.23499999), never rounded to the millionth. -1 for any other JSON
// value. Every route reads money through this one.
qint64 parseMoney(const QJsonValue &value, MoneyRule rule);
// What a value parseMoney refuses passes of the rule, for the refusal to
// name ("最多6位小数", "最多7位整数", both); empty when it is no number at
// all (or the rule takes it).
QString moneyLimitPassed(const QJsonValue &value, MoneyRule rule);
// The money text of a request's value (Money::jsonText, the one reading of
// a JSON number the client and the service share): a text as sent; a JSON
// number as the decimal it stands for, without an exponent: the shortest
// decimal that reads back as the same number (1.15 is "1.15", not its
// binary neighbour's 17 digits; 1e6 is "1000000"; 5e-07 is "0.0000005",
// which no field takes), or the millionth it lies within a few units in the
// last place of, the residue of a sender's floating-point arithmetic
// (0.35000000000000003 is "0.35"); a negative number or one of 10^13 or
// more in a form no figure takes; empty for anything else.
QString moneyText(const QJsonValue &value);

// Millionths rounded half up to whole cents (micros >= 0).
qint64 centsOfMicros(qint64 micros);
// price x pieces, to the cent, half up (a route's check before it writes);
// -1 when a term is negative or the amount does not fit.
qint64 pieceCents(qint64 priceMicros, qint64 pieces);
// The amount of a registration from its stored terms: the client's own
// function (Money::registrationCents); a term that is no number counts as 0;
// -1 when the amount does not fit.
qint64 registrationCents(const QString &measure, const QString &price, qint64 num, const QString &wage,
    const QString &duration, const QString &sumup);

// Cents as a money text with two decimals ("1234.50", "-2.50").
QString centsText(qint64 cents);
// Cents as the number a reply carries (yuan).
double centsNumber(qint64 cents);

// Makes "registration_cents(measure, price, num, wage, duration, sumup)"
// (registrationCents; NULL when it does not fit), "money_micros(text)"
// (parseMoney of a stored figure; NULL for no number) and "money_cents(x)"
// (a number or money text to the cent by Money::cents, as an older file's
// floating-point amounts move over; NULL for no figure) known to a connection,
// as innocuous functions: the amount triggers may call them under
// "PRAGMA trusted_schema = OFF". Returns SQLite's result code.
int registerMoneyFunctions(sqlite3 *db);

} // namespace standin
