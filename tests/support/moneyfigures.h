#pragma once

// The table of money figures both the client's and the stand-in's tests read
// (tests/data/moneyfigures.tsv): a JSON value as a request or a reply
// carries it, the rule of the field it fills and what it reads as.

#include "records/moneyrule.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

struct MoneyFigure
{
    QString line;     // as written in the table, for the row's name
    QJsonValue value;
    QString ruleName; // "stored", "price", "typed" or "bonus"
    Money::Rule rule;
    qint64 micros;    // -1: refused
};

// Every row of the table; an empty list when it cannot be read or a row is
// not understood (the caller fails on that).
inline QList<MoneyFigure> moneyFigures()
{
    QFile file(QStringLiteral(TESS_TEST_DATA_DIR "/moneyfigures.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<MoneyFigure> rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + parts.value(0).toUtf8() + ']');
        bool ok = false;
        const qint64 micros = parts.value(2).toLongLong(&ok);
        const QString name = parts.value(1);
        const Money::Rule rule = name == QLatin1String("price") ? Money::kPrice
            : name == QLatin1String("typed")                    ? Money::kTyped
            : name == QLatin1String("bonus")                    ? Money::kBonus
                                                                : Money::kStored;
        if (parts.size() != 3 || !ok || doc.array().size() != 1
            || !QStringList { "stored", "price", "typed", "bonus" }.contains(name))
            return {};
        rows.append({ line, doc.array().first(), name, rule, micros });
    }
    return rows;
}
