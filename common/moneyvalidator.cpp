#include "moneyvalidator.h"

#include "messageboxstyle.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

// The ASCII of what a Chinese input method or a pasted figure may carry.
// "、" stays as it is: it lists, it never groups digits.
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
        return QLatin1Char(',');
    case 0xFF0B:
        return QLatin1Char('+');
    case 0xFF0D:
        return QLatin1Char('-');
    default:
        return c;
    }
}

// What a field with this rule says of a figure it cannot take (body: the
// text in plain form, without the sign the field takes).
QString refusalText(const QString &body, Money::Rule rule, bool plus)
{
    if (body.startsWith(QLatin1Char('-')))
        return QStringLiteral("不能为负数");
    // A letter or a sign is named before a comma beside it.
    static const QRegularExpression digitsPointsCommas(QStringLiteral("^[0-9.,\\x{3001}]*$"));
    if (!digitsPointsCommas.match(body).hasMatch())
        return plus ? QStringLiteral("只能填写数字和小数点，可以+开头") : QStringLiteral("只能填写数字和小数点");
    if (body.contains(QLatin1Char(',')) || body.contains(QChar(0x3001)))
        return QStringLiteral("逗号只能用来分隔千位（如 1,234.5），小数请用小数点");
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

// The figure sent for a plain figure text (digits, at most one point): the
// whole part without leading zeros, decimals past the rule's without their
// trailing zeros.
QString sentForm(const QString &plain, Money::Rule rule)
{
    const int point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    QString decimals = point < 0 ? QString() : plain.mid(point + 1);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (decimals.size() > rule.decimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    return decimals.isEmpty() ? whole : whole + QLatin1Char('.') + decimals;
}

// One reading of a field's text: whether the field takes it, the figure it
// reads and sends, and why it is refused. The validator, read() and
// figureText() all go through it, so what a field takes is what its window
// reads and sends.
struct Reading
{
    QValidator::State state = QValidator::Invalid;
    qint64 micros = -1; // -1: no figure (yet)
    QString figure; // empty: no figure
    QString refusal; // set when Invalid
};

Reading readText(const QString &input, Money::Rule rule, bool plus)
{
    Reading r;
    QString text;
    text.reserve(input.size());
    for (const QChar c : input)
        text.append(plainChar(c));
    text = text.trimmed();
    if (plus && text.startsWith(QLatin1Char('+')))
        text = text.mid(1).trimmed();
    // Its point typed, its decimals not yet: "12." reads as 12.
    bool pointLast = false;
    if (rule.decimals > 0 && text.endsWith(QLatin1Char('.')) && text.count(QLatin1Char('.')) == 1) {
        text.chop(1);
        text = text.trimmed();
        pointLast = true;
    }
    if (text.isEmpty()) { // empty, blanks, a sign or a point alone
        r.state = QValidator::Intermediate;
        return r;
    }
    if (text.contains(QLatin1Char(','))) {
        static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
        static const QRegularExpression growing(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})*,[0-9]{0,2}$"));
        if (grouped.match(text).hasMatch()) {
            text.remove(QLatin1Char(','));
        } else if (!pointLast && growing.match(text).hasMatch()) {
            // A group on its way ("1,", "1,23"): taken while its least
            // completion is within the limit.
            const int last = text.size() - 1 - text.lastIndexOf(QLatin1Char(','));
            const QString least = QString(text).remove(QLatin1Char(',')) + QString(3 - last, QLatin1Char('0'));
            if (Money::micros(least, rule) >= 0) {
                r.state = QValidator::Intermediate;
                return r;
            }
            r.refusal = refusalText(least, rule, plus);
            return r;
        }
    }
    const qint64 micros = Money::micros(text, rule);
    if (micros < 0) {
        r.refusal = refusalText(text, rule, plus);
        return r;
    }
    r.state = pointLast ? QValidator::Intermediate : QValidator::Acceptable;
    r.micros = micros;
    r.figure = sentForm(text, rule);
    return r;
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
    validator->m_shown = edit->text();
    QObject::connect(
        edit, &QLineEdit::textChanged, validator, [validator](const QString &text) { validator->m_shown = text; });
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator] {
        QString text = validator->takeRefusal();
        if (!edit->isModified()) {
            // A text the program set that the validator refuses (a value
            // loaded as the service holds it) is reported as it replaces the
            // shown one: no note. A key or paste the user brings marks the
            // edit modified before it is checked, but one cut whole at the
            // field's length inserts nothing: the edit stays as it was, and
            // a refusal left is of an earlier check (the loaded value's).
            if (edit->text() != validator->m_shown)
                return;
            text.clear();
        }
        // Taken by the validator but cut at the field's length.
        if (text.isEmpty() && edit->maxLength() < 32767)
            text = QStringLiteral("最多填写%1个字符")
                       .arg(validator->m_typedLength > 0 ? validator->m_typedLength : edit->maxLength());
        if (!text.isEmpty())
            showFieldHint(edit, text);
    });
    return validator;
}

QValidator::State MoneyValidator::validate(QString &input, int &) const
{
    const Reading r = readText(input, m_rule, m_sign == Sign::Plus);
    m_refusal = r.refusal;
    return r.state;
}

QString MoneyValidator::takeRefusal() const
{
    QString text;
    text.swap(m_refusal);
    return text;
}

qint64 MoneyValidator::read(const QString &text, Money::Rule rule, Sign sign)
{
    return readText(text, rule, sign == Sign::Plus).micros;
}

QString MoneyValidator::figureText(const QString &text, Money::Rule rule, Sign sign)
{
    return readText(text, rule, sign == Sign::Plus).figure;
}
