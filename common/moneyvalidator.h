#pragma once

// The validator of every money input (a price, a second price, an hourly
// wage, a duration, a per-bed total, a correction's figures, a bonus, the
// process editor's price cells): the field holds what the money rule
// (records/moneyrule.h) reads with the field's own limit and decimals, and
// nothing else, whatever the locale: ASCII digits with at most one point "."
// (".5" is 0.5), no blank, sign, group separator or exponent.
// QDoubleValidator follows the locale: under zh_CN, en_US and C it took
// "1,000.5" as typed and "12,345", which the service refuses once the whole
// form is filled, and under de_DE it refused "1.5".
//
// What a paste or an input method brings is taken as the figure it shows:
// blanks around are dropped; full-width digits, the full-width point "．"
// and the ideographic full stop "。" (what a Chinese input method types for
// the point key) become ASCII; commas (",", "，", "、") that group the whole
// part by thousands are dropped ("1,234.5" is 1234.5). Any other comma
// ("12,5", "1,23") is refused: it is not clear which figure was meant.
// While typing, a text ending in its point ("12.") and a lone point are
// Intermediate; "12." reads as 12. Whatever the field refuses leaves a hint
// beside it (`install`), never nothing.

#include "records/moneyrule.h"

#include <QValidator>

class QLineEdit;

class MoneyValidator : public QValidator
{
    Q_OBJECT

public:
    // A bonus amount may start with "+" ("+5" is 5), as its window says;
    // no other field takes a sign.
    enum class Sign { None, Plus };

    explicit MoneyValidator(Money::Rule rule, QObject *parent = nullptr);
    MoneyValidator(Money::Rule rule, Sign sign, QObject *parent);

    // Puts a validator on the edit and shows a hint under it whenever a key,
    // a paste or an input method's text is refused, saying why.
    static MoneyValidator *install(QLineEdit *edit, Money::Rule rule, Sign sign = Sign::None);

    Money::Rule rule() const { return m_rule; }
    Sign sign() const { return m_sign; }
    // Rewrites the input to the figure's plain form (see above) when it is
    // taken; an Invalid input is left as it was.
    State validate(QString &input, int &pos) const override;
    // Why the last input validate() refused cannot be taken, in the user's
    // words; empty when it was taken. Taking it clears it.
    QString takeRefusal() const;

    // The field's text as the field reads it, in millionths: the forms a
    // paste brings, the sign the field takes and a point it ends in change
    // nothing ("+5", "5." and " ５ " are 5); -1 for a text the field does not
    // take, the empty text and a lone point included.
    qint64 micros(const QString &text) const { return read(text, m_rule, m_sign); }
    static qint64 read(const QString &text, Money::Rule rule, Sign sign = Sign::None);
    // The figure as a field sends it: the text as read() reads it, digits
    // kept as typed ("12." is "12", " １２．５０ " "12.50", "+5" "5"); empty
    // for a text that reads as no figure.
    QString figure(const QString &text) const { return figureText(text, m_rule, m_sign); }
    static QString figureText(const QString &text, Money::Rule rule, Sign sign = Sign::None);

private:
    Money::Rule m_rule;
    Sign m_sign;
    mutable QString m_refusal;
};
