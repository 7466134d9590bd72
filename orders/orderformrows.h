#pragma once

// The order form's process rows as texts, and the processes and order body
// they stand for. No widgets: the form reads its tables into these and the
// tests call them directly.
//
// A row has eleven texts: name, measure, price (the piece price for piece
// rate, the hourly wage for time rate, else "无"), registration mode, limit,
// "autonum", "showallbundle", "hideprice", second price, remark, and the
// per-size price groups as indented JSON text.

#include "records/processentry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace OrderFormRows {

constexpr int columnCount = 11;

// The row a loaded process shows.
QStringList rowOf(const QJsonObject &process);
// The process a row stands for (pay by its measure, groups [] when column 10
// holds no JSON array).
ProcessEntry processOf(const QStringList &row);
// The per-size groups of column 10: [] for text that is no JSON array.
QJsonArray groupsOf(const QString &text);

// The first name met twice, compared trimmed and case-sensitively, walking
// the lists in the order given; empty when every name is unique.
QString firstRepeatedName(const QList<QStringList> &namesPerList);

// The three lists ("bcpgy", "cpgf", "cpgy") as processes, with the counts the
// order keeps: per-bundle processes, and 1 + every other process.
struct ProcessLists
{
    QJsonArray bcpgy;
    QJsonArray cpgf;
    QJsonArray cpgy;
    int allzgynum = 0;
    int otherzgynum = 1;
};
ProcessLists listsOf(const QList<QStringList> &bcpgy, const QList<QStringList> &cpgf, const QList<QStringList> &cpgy);

} // namespace OrderFormRows
