#include "textsearch.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace standin {

namespace {

// Pieces of a word the index is asked for: each one a lookup, and a few of
// a long word already leave only the rows that hold them all.
constexpr int kIndexedPieces = 16;
// Shorter values are looked at again: remembering costs more.
constexpr int kRememberedFrom = 64;

char folded(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A word folded as LIKE folds it, with its table of fall-backs.
struct Word
{
    explicit Word(const char *text, int size)
        : bytes(size, Qt::Uninitialized)
        , back(size_t(size), 0)
    {
        for (int i = 0; i < size; ++i)
            bytes[i] = folded(text[i]);
        for (int i = 1, k = 0; i < size; ++i) {
            while (k > 0 && bytes.at(i) != bytes.at(k))
                k = back[size_t(k - 1)];
            if (bytes.at(i) == bytes.at(k))
                ++k;
            back[size_t(i)] = k;
        }
    }

    // Whether the value holds the word: UTF-8 is matched byte for byte, and
    // a byte sequence of a whole character only ever matches that character.
    bool in(const char *text, int size) const
    {
        const int n = bytes.size();
        if (n == 0)
            return true;
        for (int i = 0, k = 0; i < size; ++i) {
            const char c = folded(text[i]);
            while (k > 0 && c != bytes.at(k))
                k = back[size_t(k - 1)];
            if (c == bytes.at(k) && ++k == n)
                return true;
        }
        return false;
    }

    QByteArray bytes;
    std::vector<int> back;
    // The last long value and its answer: rows come in runs of one value
    // (a process's registrations), and comparing costs less than a hash.
    QByteArray last;
    bool lastFound = false;
};

void hasText(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The word is the same for every row of a statement: its table is kept
    // with it while SQLite keeps it.
    auto *word = static_cast<Word *>(sqlite3_get_auxdata(context, 1));
    bool made = false;
    if (!word) {
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        word = new Word(text ? text : "", sqlite3_value_bytes(argv[1]));
        made = true;
    }
    const char *value = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    bool found = false;
    if (!value) {
        found = word->bytes.isEmpty();
    } else if (size < kRememberedFrom) {
        found = word->in(value, size);
    } else if (size == word->last.size() && std::memcmp(value, word->last.constData(), size_t(size)) == 0) {
        found = word->lastFound;
    } else {
        found = word->in(value, size);
        word->last = QByteArray(value, size);
        word->lastFound = found;
    }
    sqlite3_result_int(context, found ? 1 : 0);
    // Last: SQLite may free it at once.
    if (made)
        sqlite3_set_auxdata(context, 1, word, [](void *p) { delete static_cast<Word *>(p); });
}

} // namespace

int registerTextFunctions(sqlite3 *db)
{
    return sqlite3_create_function_v2(db, "has_text", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        hasText, nullptr, nullptr, nullptr);
}

QString trigramQuery(const QString &word)
{
    const QVector<uint> letters = word.toUcs4();
    QStringList pieces;
    QSet<QString> taken;
    for (int i = 0; i + 3 <= letters.size() && pieces.size() < kIndexedPieces; ++i) {
        QString piece = QString::fromUcs4(letters.constData() + i, 3);
        if (taken.contains(piece))
            continue;
        taken.insert(piece);
        piece.replace(QLatin1Char('"'), QLatin1String("\"\""));
        pieces << QLatin1Char('"') + piece + QLatin1Char('"');
    }
    return pieces.join(QStringLiteral(" AND "));
}

} // namespace standin
