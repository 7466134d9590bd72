#pragma once

// JSON text written directly, for lists too long to build as QJsonObjects
// first: the very text QJsonDocument's compact form gives of the same
// values. Each function writes the plain, common case itself and hands
// anything unusual to Qt's own writer, so the two never differ.

#include <QString>
#include <QtGlobal>

#include <string>

namespace standin {

// A JSON string of UTF-8 text as SQLite keeps it, as QJsonDocument writes
// QString::fromUtf8 of the same bytes.
void appendJsonString(std::string *out, const char *utf8, int size);
// A JSON string of `text`, as QJsonDocument writes it.
void appendJsonString(std::string *out, const QString &text);
// A JSON number, as QJsonDocument writes a QJsonValue(number).
void appendJsonNumber(std::string *out, double number);
// A whole number's decimal digits, as QString::number gives them.
void appendDecimal(std::string *out, qint64 number);

// A moment's local date and time "yyyy-MM-dd hh:mm:ss", as
// QDateTime::fromSecsSinceEpoch(secs).toString() gives it, kept for the
// next moment asked (a list's rows come in date order, many in the same
// second). The zone is read once when it is made: one per piece of a list.
class LocalDateText
{
public:
    LocalDateText();
    // The text, without quotes.
    const std::string &of(qint64 secs);

private:
    qint64 m_secs;
    std::string m_text;
};

} // namespace standin
