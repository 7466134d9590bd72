#include "textsearch.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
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

// One character of UTF-8 text at `i`, ASCII letters folded; a byte that
// starts no whole character stands for itself, apart from every character.
uint32_t nextCharacter(const unsigned char *text, int size, int *i)
{
    const unsigned char c = text[*i];
    int length = 0;
    uint32_t code = 0;
    if (c < 0x80) {
        ++*i;
        return uint32_t(folded(char(c)));
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    }
    if (length == 0 || *i + length > size) {
        ++*i;
        return 0x110000u + c;
    }
    for (int k = 1; k < length; ++k) {
        if ((text[*i + k] & 0xC0) != 0x80) {
            ++*i;
            return 0x110000u + c;
        }
        code = (code << 6) | (text[*i + k] & 0x3F);
    }
    *i += length;
    return code;
}

// All the words of a search at once, each to be found in one of a row's
// values, in one read of each value: a word of one letter is looked up by
// each character the value holds, a longer one by each pair of neighbours
// and then compared whole where its first two letters stand. A word is
// looked for until it is found; bytes that start no word's character are
// passed over unread.
struct Words
{
    explicit Words(const unsigned char *text, int size)
    {
        // The words come separated by blanks, which no word holds; a word
        // that folds to one already taken is the same word.
        std::vector<QByteArray> taken;
        for (int i = 0; i < size;) {
            while (i < size && text[i] == ' ')
                ++i;
            const int start = i;
            while (i < size && text[i] != ' ')
                ++i;
            if (i == start)
                break;
            QByteArray word(reinterpret_cast<const char *>(text) + start, i - start);
            for (char &c : word)
                c = folded(c);
            if (std::find(taken.begin(), taken.end(), word) != taken.end())
                continue;
            taken.push_back(word);
            const int index = count++;
            const auto *bytes = reinterpret_cast<const unsigned char *>(word.constData());
            // Either case of an ASCII letter starts it.
            starts[bytes[0]] = true;
            if (bytes[0] >= 'a' && bytes[0] <= 'z')
                starts[bytes[0] - 'a' + 'A'] = true;
            int k = 0;
            const uint32_t first = nextCharacter(bytes, word.size(), &k);
            if (k == word.size()) {
                singles.emplace(first, index);
                continue;
            }
            const uint32_t second = nextCharacter(bytes, word.size(), &k);
            Pair &pair = pairs[(uint64_t(first) << 32) | second];
            if (k == word.size())
                pair.word = index;
            else
                pair.longer.emplace_back(index, word);
        }
        foundAt.assign(size_t(count), 0);
    }

    // Whether every word is in one of the values.
    bool allIn(sqlite3_value **values, int n)
    {
        if (count == 0)
            return true;
        ++row;
        found = 0;
        for (int v = 0; v < n && found < count; ++v) {
            const auto *text = sqlite3_value_text(values[v]);
            const int size = sqlite3_value_bytes(values[v]);
            if (text && size > 0)
                wordsIn(text, size);
        }
        return found == count;
    }

    void wordsIn(const unsigned char *text, int size)
    {
        const unsigned char *const end = text + size;
        for (int i = 0; i < size && found < count;) {
            // Most bytes start no word: passed over in a loop of their own.
            const unsigned char *p = text + i;
            while (p != end && !starts[*p])
                ++p;
            if (p == end)
                break;
            i = int(p - text);
            int next = i;
            const uint32_t c = nextCharacter(text, size, &next);
            if (!singles.empty()) {
                if (const auto it = singles.find(c); it != singles.end())
                    mark(it->second);
            }
            if (!pairs.empty() && next < size) {
                int after = next;
                const uint32_t d = nextCharacter(text, size, &after);
                if (const auto it = pairs.find((uint64_t(c) << 32) | d); it != pairs.end()) {
                    if (it->second.word >= 0)
                        mark(it->second.word);
                    for (const auto &[index, word] : it->second.longer) {
                        if (foundAt[size_t(index)] != row && startsWith(text + i, size - i, word))
                            mark(index);
                    }
                }
            }
            i = next;
        }
    }

    static bool startsWith(const unsigned char *text, int size, const QByteArray &word)
    {
        if (size < word.size())
            return false;
        for (int k = 0; k < word.size(); ++k) {
            if (folded(char(text[k])) != word.at(k))
                return false;
        }
        return true;
    }

    void mark(int index)
    {
        if (foundAt[size_t(index)] != row) {
            foundAt[size_t(index)] = row;
            ++found;
        }
    }

    struct Pair
    {
        int word = -1; // the word of these two letters
        std::vector<std::pair<int, QByteArray>> longer; // words that start with them, folded
    };

    int count = 0;
    bool starts[256] = {};
    std::unordered_map<uint32_t, int> singles;
    std::unordered_map<uint64_t, Pair> pairs;
    // The row a word was last found in: no clearing between rows.
    std::vector<uint64_t> foundAt;
    uint64_t row = 0;
    int found = 0;
};

// has_all_words(words, value, ...): whether each of the blank-separated
// words is in at least one of the values, as has_text finds it.
void hasAllWords(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto *words = static_cast<Words *>(sqlite3_get_auxdata(context, 0));
    bool made = false;
    if (!words) {
        words = new Words(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]));
        made = true;
    }
    sqlite3_result_int(context, words->allIn(argv + 1, argc - 1) ? 1 : 0);
    if (made)
        sqlite3_set_auxdata(context, 0, words, [](void *p) { delete static_cast<Words *>(p); });
}

} // namespace

int registerTextFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int rc = sqlite3_create_function_v2(db, "has_text", 2, flags, nullptr, hasText, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_create_function_v2(db, "has_all_words", -1, flags, nullptr, hasAllWords, nullptr, nullptr, nullptr);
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
