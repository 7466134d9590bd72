#include "moneyvalidator.h"

MoneyValidator::MoneyValidator(Money::Rule rule, QObject *parent)
    : MoneyValidator(rule, Sign::None, parent)
{
}

MoneyValidator::MoneyValidator(Money::Rule rule, Sign sign, QObject *parent)
    : QValidator(parent)
    , m_rule(rule)
    , m_sign(sign)
{
}

QValidator::State MoneyValidator::validate(QString &input, int &) const
{
    QStringRef body(&input);
    if (m_sign == Sign::Plus && body.startsWith(QLatin1Char('+')))
        body = body.mid(1);
    if (body.isEmpty() || (body == QLatin1String(".") && m_rule.decimals > 0))
        return Intermediate;
    // The rule ignores blanks around a figure; a field does not take them.
    if (body.at(0).isSpace() || body.at(body.size() - 1).isSpace())
        return Invalid;
    if (Money::micros(body.toString(), m_rule) >= 0)
        return Acceptable;
    // Its point typed, its decimals not yet.
    if (m_rule.decimals > 0 && body.endsWith(QLatin1Char('.')) && !body.chopped(1).contains(QLatin1Char('.'))
        && Money::micros(body.chopped(1).toString(), m_rule) >= 0)
        return Intermediate;
    return Invalid;
}

qint64 MoneyValidator::read(const QString &text, Money::Rule rule, Sign sign)
{
    QString t = text.trimmed();
    if (sign == Sign::Plus && t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    if (t.isEmpty() || t.at(0).isSpace())
        return -1;
    return Money::micros(t, rule);
}
