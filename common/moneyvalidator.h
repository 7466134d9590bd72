#pragma once

// The validator of every money input (a price, a second price, an hourly
// wage, a duration, a per-bed total, a correction's figures, a bonus, the
// process editor's price cells): a field takes a text that reads as a figure
// the money rule (records/moneyrule.h) takes with the field's own limit and
// decimals, or one that may still become such a figure while it is typed,
// whatever the locale. A figure is digits with at most one point "." (".5"
// is 0.5): no blank inside, no sign (but the bonus's "+"), no exponent.
// QDoubleValidator follows the locale: under zh_CN, en_US and C it took
// "1,000.5" as typed and "12,345", which the service refuses once the whole
// form is filled, and under de_DE it refused "1.5".
//
// The field keeps its text as the user typed or pasted it; the reading
// (`read`, `figureText`) makes the figure of it, and the validator takes a
// text by that same reading. Blanks around the figure, around the sign and
// before a point it ends in are dropped ("+ 5" is 5, "5 ." is 5); full-width
// digits, the full-width point "．" and the ideographic full stop "。" (what
// a Chinese input method types for the point key) read as ASCII; commas ("，"
// too) that group the whole part by thousands are dropped ("1,234.5" is
// 1234.5). "、" is the list comma, never a group ("3、500" is refused), and
// any other comma ("12,5", "1.234,5") is refused: it is not clear which
// figure was meant.
// The text is never rewritten as it is typed: QLineEdit sets a rewritten
// text anew, which resets the input method (it drops what it has not
// committed yet, such as a point typed right after a full-width digit) and
// the field's undo history.
// While typing, Intermediate: the empty text, a sign alone, a lone point, a
// figure ending in its point ("12.", read as 12) and a thousands group not
// complete yet ("1,", "1,23") that can still complete within the limit.
// Whatever the field refuses leaves a hint beside it (`install`), never
// nothing.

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
    // The length a field takes as typed when the program may widen it to
    // show a longer value whole: a key cut at the field's length names this
    // one. 0 (the default): the field's own length.
    void setTypedLength(int length) { m_typedLength = length; }
    // Takes or refuses the input as read (see above); never changes it.
    State validate(QString &input, int &pos) const override;
    // Why the last input validate() refused cannot be taken, in the user's
    // words; empty when it was taken. Taking it clears it.
    QString takeRefusal() const;

    // The field's text as the field reads it, in millionths: the forms a
    // paste brings, the sign the field takes and a point it ends in change
    // nothing ("+5", "+ 5", "5 ." and " ５ " are 5); -1 for a text that reads
    // as no figure: one the field does not take, the empty text, a lone
    // point and a group not yet complete ("1,2") included.
    qint64 micros(const QString &text) const { return read(text, m_rule, m_sign); }
    static qint64 read(const QString &text, Money::Rule rule, Sign sign = Sign::None);
    // The figure as a field sends it, the one read() reads: ASCII digits,
    // the whole part without leading zeros ("0" before a point: ".5" is
    // "0.5"), the decimals as typed up to the field's own decimals, zeros
    // past them dropped ("1.2340" in a field of three decimals is "1.234",
    // " １２．５０ " "12.50"), no sign, group or trailing point ("+5" and
    // "5 ." are "5", "1,234." "1234"); empty for a text that reads as no
    // figure.
    QString figure(const QString &text) const { return figureText(text, m_rule, m_sign); }
    static QString figureText(const QString &text, Money::Rule rule, Sign sign = Sign::None);

private:
    Money::Rule m_rule;
    Sign m_sign;
    int m_typedLength = 0;
    QString m_shown; // the installed edit's text before the change in hand
    mutable QString m_refusal;
};
