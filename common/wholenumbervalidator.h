#pragma once

// The validator of every whole-number input (a bundle's pieces, an order's
// quantity, a bundle's batch number): ASCII digits only, from 0 up to `top`.
// QIntValidator also takes a sign and the locale's group separators, so
// "1,000" and "+5" passed it and were read as 0 and 5; here they cannot be
// typed or pasted, and the text always reads back with QString::toLongLong.

#include <QValidator>

class WholeNumberValidator : public QValidator
{
    Q_OBJECT

public:
    explicit WholeNumberValidator(qint64 top, QObject *parent = nullptr);

    qint64 top() const { return m_top; }
    // Empty is Intermediate (the field is being typed); digits up to `top`
    // are Acceptable; anything else is Invalid.
    State validate(QString &input, int &pos) const override;

private:
    qint64 m_top;
    int m_maxDigits;
};
