#pragma once

// The table of money figures both the client's and the stand-in's tests read
// (tests/data/moneyfigures.tsv): a JSON value as a request or a reply
// carries it, the rule of the field it fills and what it reads as; and
// registrations' terms with the amount they pay.

#include "records/moneyrule.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QTest>

struct MoneyFigure
{
    QString line; // as written in the table, for the row's name
    QJsonValue value;
    QString ruleName; // "stored", "price", "typed" or "bonus"
    Money::Rule rule;
    qint64 micros; // -1: refused
    // What Money::cents reads it as (a signed amount); false: no amount.
    bool hasCents;
    qint64 cents;
};

// A registration's terms and the amount they pay (Money::registrationCents).
struct AmountRow
{
    QString line;
    Money::AmountTerms terms;
    qint64 cents; // -1: does not fit
};

namespace moneyfigures_detail {

inline QStringList tableLines()
{
    QFile file(QStringLiteral(TESS_TEST_DATA_DIR "/moneyfigures.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    return lines;
}

} // namespace moneyfigures_detail

// Every row of the table; an empty list when it cannot be read or a row is
// not understood (the caller fails on that).
inline QList<MoneyFigure> moneyFigures()
{
    QList<MoneyFigure> rows;
    for (const QString &line : moneyfigures_detail::tableLines()) {
        if (line.startsWith(QLatin1String("amount\t")))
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
        bool hasCents = micros >= 0;
        qint64 cents = Money::centsOfMicros(micros);
        bool centsOk = true;
        if (parts.size() == 4) {
            hasCents = parts.at(3) != QLatin1String("-");
            cents = hasCents ? parts.at(3).toLongLong(&centsOk) : 0;
        }
        if ((parts.size() != 3 && parts.size() != 4) || !ok || !centsOk || doc.array().size() != 1
            || !QStringList { "stored", "price", "typed", "bonus" }.contains(name))
            return {};
        rows.append({ line, doc.array().first(), name, rule, micros, hasCents, cents });
    }
    return rows;
}

// The table's amount rows; an empty list when one is not understood.
inline QList<AmountRow> amountRows()
{
    QList<AmountRow> rows;
    for (const QString &line : moneyfigures_detail::tableLines()) {
        if (!line.startsWith(QLatin1String("amount\t")))
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        bool ok = false;
        const qint64 cents = parts.value(7).toLongLong(&ok);
        if (parts.size() != 8 || !ok)
            return {};
        rows.append({ line, { parts.at(1), parts.at(2), parts.at(3), parts.at(4), parts.at(5), parts.at(6) }, cents });
    }
    return rows;
}

// The table's JSON numbers that read as a signed amount (stored rule): the
// figures a reply's totals carry, floating-point residue included, as rows
// of a window test's table ("value", the number sent, and "shown", its
// cents with two decimals).
inline void addReplyFigureRows()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    int rows = 0;
    for (const MoneyFigure &row : moneyFigures()) {
        if (row.value.isDouble() && row.hasCents && row.ruleName == QLatin1String("stored")) {
            QTest::newRow(qPrintable(row.line)) << row.value.toDouble() << Money::centsText(row.cents);
            ++rows;
        }
    }
    if (rows < 10) // the table could not be read: a row that fails
        QTest::newRow("the figure table") << 0.0 << QStringLiteral("unread");
}
