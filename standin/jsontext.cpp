#include "jsontext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace standin {

namespace {

// Qt's own text of one value: the array's text without its brackets.
void appendByQt(std::string *out, const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    out->append(text.constData() + 1, size_t(text.size() - 2));
}

char hexDigit(uint v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

// Writes the string when its bytes are well-formed UTF-8 that Qt decodes
// and encodes again unchanged; else writes nothing and answers false. Qt
// drops a leading byte order mark, replaces what is malformed, and
// escapes what it cannot encode; characters beyond the basic plane and
// Unicode's non-characters go to Qt too, rather than following its rules.
bool appendPlain(std::string *out, const unsigned char *p, int size)
{
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return false;
    const size_t start = out->size();
    out->reserve(start + size_t(size) + 2);
    out->push_back('"');
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                out->push_back(char(c));
            } else {
                out->push_back('\\');
                switch (c) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '\b': out->push_back('b'); break;
                case '\f': out->push_back('f'); break;
                case '\n': out->push_back('n'); break;
                case '\r': out->push_back('r'); break;
                case '\t': out->push_back('t'); break;
                default:
                    out->append("u00");
                    out->push_back(hexDigit(c >> 4));
                    out->push_back(hexDigit(c & 0xf));
                    break;
                }
            }
            ++p;
            continue;
        }
        auto follows = [&](int at) { return p + at < end && (p[at] & 0xc0) == 0x80; };
        int length = 0;
        if (c >= 0xc2 && c <= 0xdf && follows(1)) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef && follows(1) && follows(2)) {
            const uint code = (uint(c & 0x0f) << 12) | (uint(p[1] & 0x3f) << 6) | uint(p[2] & 0x3f);
            const bool overlong = code < 0x800;
            const bool surrogate = code >= 0xd800 && code <= 0xdfff;
            const bool nonCharacter = (code >= 0xfdd0 && code <= 0xfdef) || code >= 0xfffe;
            if (!overlong && !surrogate && !nonCharacter)
                length = 3;
        }
        if (length == 0) {
            out->resize(start);
            return false;
        }
        out->append(reinterpret_cast<const char *>(p), size_t(length));
        p += length;
    }
    out->push_back('"');
    return true;
}

} // namespace

void appendJsonString(std::string *out, const char *utf8, int size)
{
    if (!appendPlain(out, reinterpret_cast<const unsigned char *>(utf8), size))
        appendByQt(out, QString::fromUtf8(utf8, size));
}

void appendJsonString(std::string *out, const QString &text)
{
    bool surrogates = false;
    for (const QChar c : text)
        surrogates = surrogates || c.isSurrogate();
    if (!surrogates) {
        const QByteArray utf8 = text.toUtf8();
        if (appendPlain(out, reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size()))
            return;
    }
    appendByQt(out, text);
}

void appendJsonNumber(std::string *out, double number)
{
    // A whole number a double holds exactly is kept as an integer.
    if (number == std::floor(number) && std::fabs(number) < 9007199254740992.0 && !std::signbit(number))
        appendDecimal(out, qint64(number));
    else
        appendByQt(out, QJsonValue(number));
}

void appendDecimal(std::string *out, qint64 number)
{
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    out->append(digits, size_t(n));
}

LocalDateText::LocalDateText()
    : m_secs(std::numeric_limits<qint64>::min())
{
    // As Qt reads the zone before each conversion.
    tzset();
}

const std::string &LocalDateText::of(qint64 secs)
{
    if (secs == m_secs)
        return m_text;
    m_secs = secs;
    // Between 1970 and the end of 2037 Qt asks the C library; before and
    // after, it has rules of its own, which it keeps.
    constexpr qint64 kLastOwnSecond = 2145916799;
    if (secs >= 0 && secs <= kLastOwnSecond) {
        const time_t t = time_t(secs);
        tm local {};
        if (localtime_r(&t, &local) && local.tm_sec < 60) {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            m_text.assign(text, size_t(n));
            return m_text;
        }
    }
    m_text = QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    return m_text;
}

} // namespace standin
