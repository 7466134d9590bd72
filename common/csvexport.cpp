#include "csvexport.h"

#include "messageboxstyle.h"

#include <QSaveFile>
#include <QTableWidget>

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

bool writeTableCsv(QWidget *parent, const QString &path, const QTableWidget *table, int columnCount, bool withRows)
{
    QList<int> columns;
    QStringList header;
    for (int c = 0; c < columnCount; ++c) {
        if (table->isColumnHidden(c))
            continue;
        columns << c;
        const QTableWidgetItem *h = table->horizontalHeaderItem(c);
        header << (h ? h->text() : QString());
    }
    QList<QStringList> rows;
    if (withRows) {
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList fields;
            for (int c : columns) {
                const QTableWidgetItem *item = table->item(r, c);
                QString text = item ? item->text() : QString();
                text.remove(QLatin1Char('\n'));
                text.remove(QLatin1Char('\r'));
                fields << text;
            }
            rows << fields;
        }
    }

    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(csvDocument(header, rows));
        if (file.commit())
            return true;
    }
    MessageBoxStyle::information(parent, QStringLiteral("警告"), QStringLiteral("文件打开失败！"));
    return false;
}
