#include "money.h"

#include <QRegularExpression>

#include <limits>

namespace standin {

qint64 microsOf(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d{0,13})(?:\\.(\\d{0,6}))?$"));
    const QRegularExpressionMatch m = plain.match(text.trimmed());
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return -1;
    const qint64 whole = m.captured(1).isEmpty() ? 0 : m.captured(1).toLongLong();
    const QString fraction = m.captured(2).leftJustified(6, QLatin1Char('0'));
    return whole * 1000000 + fraction.toLongLong();
}

qint64 centsOf(const QString &text)
{
    const qint64 micros = microsOf(text);
    return micros < 0 ? -1 : (micros + 5000) / 10000;
}

qint64 pieceCents(const QString &price, qint64 pieces)
{
    const qint64 micros = microsOf(price);
    if (micros < 0 || pieces < 0)
        return -1;
    const __int128 product = static_cast<__int128>(micros) * pieces + 5000;
    if (product / 10000 > std::numeric_limits<qint64>::max())
        return -1;
    return static_cast<qint64>(product / 10000);
}

QString centsText(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const quint64 value = cents < 0 ? quint64(-(cents + 1)) + 1 : quint64(cents);
    return sign + QString::number(value / 100) + QLatin1Char('.')
        + QString::number(value % 100).rightJustified(2, QLatin1Char('0'));
}

} // namespace standin
