#pragma once

// One record's shape written two ways by one template: as a QJsonObject
// (every reply built by name) and as the very text QJsonDocument's compact
// form gives of that object, written while its row is read where SQLite
// holds it (a list sent in pieces). The template names each field's key
// and column; the two outs below give it the object or the text, and the
// two rows read a column from QVariants or from SQLite alike. Keys are
// written in the order a QJsonObject sorts them, so the template lists
// them in that order.

#include "db.h"
#include "jsontext.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <string>

namespace standin {

// A stored moment as replies show it.
inline QString recordDateText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A record's columns read from QVariants (query() by name, put in position).
struct VariantRow
{
    const QVariantList &f;
    QString text(int column) const { return f[column].toString(); }
    qint64 integer(int column) const { return f[column].toLongLong(); }
    double real(int column) const { return f[column].toDouble(); }
    bool isNull(int column) const { return f[column].isNull(); }
    bool isEmpty(int column) const { return text(column).isEmpty(); }
};

// The same columns read where SQLite holds them (Db::forEachRow): a plain
// integer or text as it is, anything else through the QVariant query()
// would give, so the two read alike.
struct StoredRow
{
    const Db::RowView &row;
    QString text(int column) const { return row.value(column).toString(); }
    qint64 integer(int column) const
    {
        qint64 v = 0;
        return row.integer(column, &v) ? v : row.value(column).toLongLong();
    }
    double real(int column) const { return row.value(column).toDouble(); }
    bool isNull(int column) const { return row.isNull(column); }
    bool isEmpty(int column) const
    {
        const char *utf8 = nullptr;
        int size = 0;
        if (row.text(column, &utf8, &size))
            return size == 0;
        return text(column).isEmpty();
    }
};

// A record as a QJsonObject.
struct ObjectOut
{
    const VariantRow &row;
    QJsonObject object;
    void copy(const char *key, int column) { object.insert(QLatin1String(key), row.text(column)); }
    void text(const char *key, const QString &value) { object.insert(QLatin1String(key), value); }
    // A JSON string written once for many records (TextOut::json); here its value.
    void json(const char *key, const QString &value, const std::string &) { text(key, value); }
    void decimal(const char *key, qint64 value) { text(key, QString::number(value)); }
    void date(const char *key, qint64 secs) { text(key, recordDateText(secs)); }
    void number(const char *key, double value) { object.insert(QLatin1String(key), value); }
    void boolean(const char *key, bool value) { object.insert(QLatin1String(key), value); }
};

// A record as the text QJsonDocument writes of the object above, written
// as it goes: its keys come in the order that text has them. `row` is only
// read by copy(): a record of values alone leaves it out.
struct TextOut
{
    const StoredRow *row;
    std::string *out;
    LocalDateText *dates;
    bool first = true;
    void key(const char *name)
    {
        out->append(first ? "{\"" : ",\"");
        first = false;
        out->append(name);
        out->append("\":");
    }
    void copy(const char *name, int column)
    {
        key(name);
        const char *utf8 = nullptr;
        int size = 0;
        qint64 v = 0;
        if (row->row.text(column, &utf8, &size)) {
            appendJsonString(out, utf8, size);
        } else if (row->row.integer(column, &v)) {
            out->push_back('"');
            appendDecimal(out, v);
            out->push_back('"');
        } else if (row->row.isNull(column)) {
            out->append("\"\"");
        } else {
            appendJsonString(out, row->text(column));
        }
    }
    void text(const char *name, const QString &value)
    {
        key(name);
        appendJsonString(out, value);
    }
    void json(const char *name, const QString &, const std::string &written)
    {
        key(name);
        out->append(written);
    }
    void decimal(const char *name, qint64 value)
    {
        key(name);
        out->push_back('"');
        appendDecimal(out, value);
        out->push_back('"');
    }
    void date(const char *name, qint64 secs)
    {
        key(name);
        out->push_back('"');
        out->append(dates->of(secs));
        out->push_back('"');
    }
    void number(const char *name, double value)
    {
        key(name);
        appendJsonNumber(out, value);
    }
    void boolean(const char *name, bool value)
    {
        key(name);
        out->append(value ? "true" : "false");
    }
    void end() { out->push_back('}'); }
};

} // namespace standin
