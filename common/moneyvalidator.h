#pragma once

// The validator of every money input (a price, a second price, an hourly
// wage, a duration, a per-bed total, a correction's figures, a bonus): the
// field takes what the money rule (records/moneyrule.h) reads with the
// field's own limit and decimals, and nothing else, whatever the locale:
// ASCII digits with at most one point "." (".5" is 0.5), no blank, sign,
// group separator or exponent. QDoubleValidator follows the locale: under
// zh_CN, en_US and C it took "1,000.5" and "12,345", which the service
// refuses once the whole form is filled, and under de_DE it refused "1.5".
// While typing, a text ending in its point ("12.") and a lone point are
// Intermediate; a figure past the limit or with more decimals than the
// field has cannot be typed or pasted.

#include "records/moneyrule.h"

#include <QValidator>

class MoneyValidator : public QValidator
{
    Q_OBJECT

public:
    // A bonus amount may start with "+" ("+5" is 5), as its window says;
    // no other field takes a sign.
    enum class Sign { None, Plus };

    explicit MoneyValidator(Money::Rule rule, QObject *parent = nullptr);
    MoneyValidator(Money::Rule rule, Sign sign, QObject *parent);

    Money::Rule rule() const { return m_rule; }
    Sign sign() const { return m_sign; }
    State validate(QString &input, int &pos) const override;

    // The field's text as the field reads it, in millionths: blanks around,
    // the sign the field takes and a point it ends in change nothing ("+5",
    // "5." and "5" are 5); -1 for a text the field does not take, the empty
    // text included.
    qint64 micros(const QString &text) const { return read(text, m_rule, m_sign); }
    static qint64 read(const QString &text, Money::Rule rule, Sign sign = Sign::None);

private:
    Money::Rule m_rule;
    Sign m_sign;
};
