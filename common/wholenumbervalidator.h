#pragma once

// The validator of every whole-number input (a bundle's pieces, an order's
// quantity, a bundle's batch number, a registration's quantity, a number of
// bundles or sets): ASCII digits only, from `bottom` (0 or 1) up to `top`.
// QIntValidator also takes a sign and the locale's group separators, so
// "1,000" and "+5" passed it and were read as 0 and 5; here they cannot be
// typed or pasted, and the text always reads back with QString::toLongLong.
// Digit codes of a fixed length (a phone number, a 10-digit order number)
// are not numbers and keep their own patterns.

#include <QValidator>

class WholeNumberValidator : public QValidator
{
    Q_OBJECT

public:
    explicit WholeNumberValidator(qint64 top, QObject *parent = nullptr);
    // From 1: a leading zero cannot be typed.
    WholeNumberValidator(qint64 bottom, qint64 top, QObject *parent);

    qint64 bottom() const { return m_bottom; }
    qint64 top() const { return m_top; }
    // Empty is Intermediate (the field is being typed); digits from `bottom`
    // up to `top` are Acceptable; anything else is Invalid.
    State validate(QString &input, int &pos) const override;

private:
    qint64 m_bottom;
    qint64 m_top;
    int m_maxDigits;
};
