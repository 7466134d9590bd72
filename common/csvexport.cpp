#include "csvexport.h"

QString csvField(const QString &text)
{
    QString field = text;
    // A cell starting with one of these is taken as a formula when opened.
    if (!field.isEmpty()) {
        const QChar first = field.at(0);
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
            || first == QLatin1Char('@'))
            field.prepend(QLatin1Char('\''));
    }
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QByteArray csvDocument(const QStringList &header, const QList<QStringList> &rows)
{
    QString text;
    auto appendLine = [&text](const QStringList &fields) {
        QStringList out;
        out.reserve(fields.size());
        for (const QString &f : fields)
            out << csvField(f);
        text += out.join(QLatin1Char(','));
        text += QLatin1String("\r\n");
    };
    appendLine(header);
    for (const QStringList &row : rows)
        appendLine(row);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
