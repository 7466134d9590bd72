#pragma once

// Finding a word in stored text at a cost that grows with the text, not
// with the text times the word: LIKE '%word%' compares the word again at
// every place of the value, so a long word against a long value of nearly
// the same letters cost seconds a search. "has_text(value, word)" answers
// what LIKE answers for that pattern (ASCII letters in either case, any
// other character as it is) in one pass (Knuth-Morris-Pratt), and answers a
// long value that repeats the one before it without another pass (a process
// name repeats on every registration of it). The text indexes (FTS5
// trigram) narrow the rows first; has_text decides.

#include <QString>

struct sqlite3;

namespace standin {

// Registers "has_text" and "has_all_words" on a connection; an SQLite result
// code. has_all_words(words, value, ...) is 1 where each of the
// blank-separated words is in one of the values as has_text finds it; the
// values are read once whatever the number of words of one or two letters.
int registerTextFunctions(sqlite3 *db);

// The text index's query that every value holding `word` matches (its
// distinct three-letter pieces, all of them, at most a few); empty for a
// word of fewer than three letters, which the index cannot narrow.
QString trigramQuery(const QString &word);

} // namespace standin
