#pragma once

// Reads the program's source for the texts it shows in toasts: every
// showToast call and every request's failedToast / timeoutToast. A text is
// followed from the call through string literals, "+", "?:", .arg(), local
// and file constants and the parameters of the enclosing function (to the
// arguments of every call of it in the file). Each .arg() stands at its
// argument's bound: a count (a number's name, a size() or count()) at
// kCount, a text at every text it is followed to. What cannot be followed
// to literals is reported by its term, so a test can say what it is.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ToastSource {

struct Use
{
    QString where; // "folder/file.cpp:123"
    QString expression; // the text argument as written
    QStringList texts; // every text it can be, when all of it was followed
    QStringList unresolved; // the terms that could not be followed to literals
};

// What stands for a count given to .arg(): the widest count expected.
inline const QString kCount = QStringLiteral("88888");

// Every toast text use under root (the folders of the program; tests/,
// standin/, bench/ and build folders left out). known maps a term (a call
// such as "Service::badReplyText()") to the fixed texts it returns.
QList<Use> scan(const QString &root, const QMap<QString, QStringList> &known);

// The same over given files (name, text).
QList<Use> scanSources(const QList<QPair<QString, QString>> &files, const QMap<QString, QStringList> &known);

} // namespace ToastSource
