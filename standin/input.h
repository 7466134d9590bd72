#pragma once

// What a request may carry. Every route reads its values through these
// helpers, which refuse an oversized value with a message the user can act
// on, before any SQL is built: a request is never able to make the service
// build a huge statement, keep a huge list or stall other callers.
//
// A helper refuses by throwing Refusal; the router answers it like any other
// refusal (HTTP 200, status 0) and undoes what the route wrote.

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace standin {

class Refusal : public std::exception
{
public:
    explicit Refusal(QString message)
        : m_message(std::move(message))
    {
    }
    const char *what() const noexcept override { return "refused"; }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

namespace bounds {
// The one table of bounds. A stored field takes at most its bound; whatever
// the service stores can be searched for, listed and named back whole, so a
// search word or a list entry takes the longest value of the field it
// matches, derived here from the fields' bounds, never a number of its own.

// Stored fields.
constexpr int kText = 500; // one text field: a style, a customer, a remark, a member's name
constexpr int kProcessName = kText; // a process name, as an order's process lists take it
constexpr int kId = 64; // an id, a phone number, a password digest
constexpr int kOrderNumber = kId; // an order's number, as the order takes it
constexpr int kBundleText = 100; // a bundle's size, colour, bed and sequence

// Lists a user keeps: preset marks and process names, visible processes,
// favourite orders.
constexpr int kListItems = 500;
constexpr int kListItem = 100; // one entry of a list of short texts: a mark, a right, a size, an order's id
// (an entry of a list of process names takes kProcessName)

// Searches.
// One word of a search, or one search field: the longest value of any
// field a search matches.
constexpr int kSearchTerm = std::max({ kText, kProcessName, kOrderNumber, kBundleText });
constexpr int kDayRange = 21; // "yyyy-MM-dd@yyyy-MM-dd"
// A search of words in all, its words and one blank between each, never a
// number of words: a stored value is searched for whole, however many words
// it holds, with the range of days the order list adds to it.
constexpr int kSearchText = kSearchTerm + 1 + kDayRange;
} // namespace bounds

// The text under key (a number reads as its text), at most maxChars
// characters.
QString boundedText(const QJsonObject &body, const QString &key, int maxChars = bounds::kText);
// An id, phone number or digest under key: at most bounds::kId characters.
QString boundedId(const QJsonObject &body, const QString &key);
// The list of texts under key: an array of texts only, at most maxItems
// entries of at most maxChars characters each.
QStringList boundedTextList(
    const QJsonObject &body, const QString &key, int maxItems = bounds::kListItems, int maxChars = bounds::kListItem);
// Refuses an array of more than maxItems entries (for lists of objects).
void checkListSize(const QJsonArray &array, int maxItems = bounds::kListItems);
// Blank-separated words of a search, each once: at least one, each of at
// most bounds::kSearchTerm characters, at most bounds::kSearchText in all as
// sent (blanks around and between them count as one). A text past the bound
// is refused as soon as it is passed.
QStringList searchTerms(const QString &text);
// No text a request carries may hold a NUL, at any depth of its body, a key
// included: no field stores one (SQLite's LIKE ends a text at its first NUL,
// so one search found such a value and another did not, and the text index
// cannot take one at all), so a search word holding one is refused as well.
// The text of its refusal.
extern const QString kNulRefusal;
// Whether a body, as it was sent (`sent`) and as parsed, holds a NUL in a
// text. A body whose JSON has neither a NUL byte nor "u0000" holds none and
// is not walked.
bool holdsNul(const QByteArray &sent, const QJsonObject &body);
// A lone surrogate ("\ud800" without its pair) is read by Qt's JSON reader
// as that one UTF-16 unit, which a bound column stores as QString::toUtf8
// writes it ("?"), while SQLite's own JSON functions (a batch's rows, a
// list kept as JSON) wrote its three bytes, which are not UTF-8. Every text
// of the body, keys included, is given the stored form as it is parsed, so
// whatever path stores it stores the same. A body whose JSON has no "\ud8"
// to "\udf" escape holds none and is not walked.
void settleLoneSurrogates(const QByteArray &sent, QJsonObject *body);
// A text or number of the client's JSON as text (a number as written, up to
// 17 digits); anything else gives "".
QString jsonText(const QJsonValue &value);

// Refuses a day outside the years a factory's records can belong to
// (2000-2100): a typing slip must not book pay in year 1 or 9999.
void checkBusinessDay(const QDate &day);

} // namespace standin
