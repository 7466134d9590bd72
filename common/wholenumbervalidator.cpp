#include "wholenumbervalidator.h"

WholeNumberValidator::WholeNumberValidator(qint64 top, QObject *parent)
    : WholeNumberValidator(0, top, parent)
{
}

WholeNumberValidator::WholeNumberValidator(qint64 bottom, qint64 top, QObject *parent)
    : QValidator(parent)
    , m_bottom(qBound<qint64>(0, bottom, 1))
    , m_top(qMax<qint64>(0, top))
    , m_maxDigits(QString::number(m_top).size())
{
}

QValidator::State WholeNumberValidator::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Intermediate;
    // Leading zeros count: the text stays no longer than the largest number.
    if (input.size() > m_maxDigits)
        return Invalid;
    for (const QChar c : qAsConst(input)) {
        // Not QChar::isDigit: other scripts' digits would not read back.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Invalid;
    }
    if (m_bottom > 0 && input.at(0) == QLatin1Char('0'))
        return Invalid;
    return input.toLongLong() <= m_top ? Acceptable : Invalid;
}
