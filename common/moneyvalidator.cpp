#include "moneyvalidator.h"

#include "messageboxstyle.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVector>

namespace {

// The ASCII of what a Chinese input method or a pasted figure may carry.
QChar plainChar(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 0xFF10 && u <= 0xFF19) // full-width digits
        return QLatin1Char(char('0' + (u - 0xFF10)));
    switch (u) {
    case 0xFF0E: // full-width point
    case 0x3002: // ideographic full stop: the point key in Chinese punctuation
        return QLatin1Char('.');
    case 0xFF0C: // full-width comma
    case 0x3001: // ideographic comma
        return QLatin1Char(',');
    case 0xFF0B:
        return QLatin1Char('+');
    case 0xFF0D:
        return QLatin1Char('-');
    default:
        return c;
    }
}

// The text in the form a field holds: blanks around dropped, full-width
// characters as ASCII, commas dropped where they group the whole part by
// thousands. *pos (when given) follows the characters it stood behind.
QString plainText(const QString &input, bool plus, int *pos = nullptr)
{
    QString text;
    text.reserve(input.size());
    QVector<int> from; // index in input of each kept character
    from.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        text.append(plainChar(input.at(i)));
        from.append(i);
    }
    int begin = 0, end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    text = text.mid(begin, end - begin);
    from = from.mid(begin, end - begin);

    if (text.contains(QLatin1Char(','))) {
        static const QRegularExpression grouped(QStringLiteral("^\\+?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
        if ((plus || !text.startsWith(QLatin1Char('+'))) && grouped.match(text).hasMatch()) {
            for (int i = text.size() - 1; i >= 0; --i) {
                if (text.at(i) == QLatin1Char(',')) {
                    text.remove(i, 1);
                    from.remove(i);
                }
            }
        }
    }
    if (pos) {
        int kept = 0;
        while (kept < from.size() && from.at(kept) < *pos)
            ++kept;
        *pos = kept;
    }
    return text;
}

// What a field with this rule says of a figure it cannot take (body: the
// text in plain form, without the sign the field takes).
QString refusalText(const QString &body, Money::Rule rule, bool plus)
{
    if (body.startsWith(QLatin1Char('-')))
        return QStringLiteral("不能为负数");
    if (body.contains(QLatin1Char(',')))
        return QStringLiteral("逗号只能用来分隔千位（如 1,234.5），小数请用小数点");
    static const QRegularExpression digitsAndPoints(QStringLiteral("^[0-9.]*$"));
    if (!digitsAndPoints.match(body).hasMatch())
        return plus ? QStringLiteral("只能填写数字和小数点，可以+开头") : QStringLiteral("只能填写数字和小数点");
    if (body.count(QLatin1Char('.')) > 1)
        return QStringLiteral("只能有一个小数点");
    const int point = body.indexOf(QLatin1Char('.'));
    QString decimals = point < 0 ? QString() : body.mid(point + 1);
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    if (decimals.size() > rule.decimals)
        return QStringLiteral("最多%1位小数").arg(rule.decimals);
    // Past the limit, said in whole yuan: a limit of the form 9...9.999999
    // as "below 10...0".
    if ((rule.maxMicros + 1) % 1000000 == 0)
        return QStringLiteral("须小于%1").arg((rule.maxMicros + 1) / 1000000);
    return QStringLiteral("不能大于%1").arg(rule.maxMicros / 1000000);
}

} // namespace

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

MoneyValidator *MoneyValidator::install(QLineEdit *edit, Money::Rule rule, Sign sign)
{
    auto *validator = new MoneyValidator(rule, sign, edit);
    edit->setValidator(validator);
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator] {
        // Also said for a text the program set (a value loaded as the
        // service holds it, shown whole): only what the user brought is
        // answered, and that marks the edit modified first.
        if (!edit->isModified())
            return;
        QString text = validator->takeRefusal();
        // Taken by the validator but cut at the field's length.
        if (text.isEmpty() && edit->maxLength() < 32767)
            text = QStringLiteral("最多填写%1个字符").arg(edit->maxLength());
        if (!text.isEmpty())
            showFieldHint(edit, text);
    });
    return validator;
}

QValidator::State MoneyValidator::validate(QString &input, int &pos) const
{
    int plainPos = pos;
    const bool plus = m_sign == Sign::Plus;
    const QString text = plainText(input, plus, &plainPos);
    QStringRef body(&text);
    if (plus && body.startsWith(QLatin1Char('+')))
        body = body.mid(1);

    State state = Invalid;
    if (body.isEmpty() || (body == QLatin1String(".") && m_rule.decimals > 0))
        state = Intermediate;
    else if (Money::micros(body.toString(), m_rule) >= 0)
        state = Acceptable;
    // Its point typed, its decimals not yet.
    else if (m_rule.decimals > 0 && body.endsWith(QLatin1Char('.')) && !body.chopped(1).contains(QLatin1Char('.'))
        && Money::micros(body.chopped(1).toString(), m_rule) >= 0)
        state = Intermediate;

    if (state == Invalid) {
        m_refusal = refusalText(body.toString(), m_rule, plus);
        return Invalid;
    }
    m_refusal.clear();
    input = text;
    pos = plainPos;
    return state;
}

QString MoneyValidator::takeRefusal() const
{
    QString text;
    text.swap(m_refusal);
    return text;
}

namespace {

// The text a figure is read from: the plain form without the sign the field
// takes and without a point it ends in.
QString figureBody(const QString &text, bool plus)
{
    QString t = plainText(text, plus);
    if (plus && t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

} // namespace

qint64 MoneyValidator::read(const QString &text, Money::Rule rule, Sign sign)
{
    const QString t = figureBody(text, sign == Sign::Plus);
    if (t.isEmpty() || t.at(0).isSpace())
        return -1;
    return Money::micros(t, rule);
}

QString MoneyValidator::figureText(const QString &text, Money::Rule rule, Sign sign)
{
    return read(text, rule, sign) >= 0 ? figureBody(text, sign == Sign::Plus) : QString();
}
