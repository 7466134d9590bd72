#pragma once

// How processes from elsewhere (a saved template, the clipboard) join the
// process table of an order: which category they land in, which values are
// filled in, and how each gets a name that is unique within the list it
// joins. Pure functions: no widgets, no network.

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

// State of one merge: names in use (exact texts), the number the next
// generated name takes, and how many names had to take a "%1(%2)" form.
struct MergeNames
{
    QSet<QString> inUse;
    int counter = 1;
    int adjusted = 0;
};

// The category key of a foreign process: "category" when it is a key, else
// the display name in "gyname", "categoryname" or "categoryName" (the first
// that is not empty); "cpgf" when none fits.
QString resolveCategory(const QJsonObject &process);

// The candidate, or "candidate(n)" with the smallest n from 2 that is free;
// the result is taken into the set.
QString makeUniqueName(const QString &candidate, MergeNames &names);

// "生产工序<counter>", counting up.
QString generatedProcessName(MergeNames &names);

// A copy of a template process with the keys it lacks added with their
// defaults; keys present keep their values, even empty ones.
QJsonObject withTemplateDefaults(const QJsonObject &process);

// A pasted process as it joins the process editor: the name from "zgyname"
// or "name" (trimmed; generated when empty) made unique, defaults for empty
// values, and the category resolved in the all-categories view or the
// target key otherwise. Only the process keys and "category" are kept.
QJsonObject normalizeProcess(const QJsonObject &source, MergeNames &names, bool allView, const QString &targetKey);

// A template's processes ready to append: defaults for missing keys, the
// trimmed "zgyname" (generated when empty) made unique. An element that is
// no object counts as an empty one.
QJsonArray uniqueProcessName(const QJsonArray &processes, MergeNames &names);
