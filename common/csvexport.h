#pragma once

// CSV files that spreadsheet programs open as they are: UTF-8 with a byte
// order mark, "\r\n" line ends, RFC 4180 quoting, and a leading apostrophe on
// fields that a spreadsheet would otherwise run as a formula.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One field as written: guarded against formulas, then quoted when needed.
QString csvField(const QString &text);
// The whole file: the header line, then one line per row.
QByteArray csvDocument(const QStringList &header, const QList<QStringList> &rows);
