#pragma once

// The order's process check ("核查工序"): the service's per-process totals
// joined by exact process name with the order's process list, the processes
// registered at more than one price, and the registrations of processes the
// list does not hold.

#include <QColor>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class QDialog;
class QWidget;

struct ProcessCheckRow
{
    QString name;
    QString price;
    qint64 done = 0;
};

struct ProcessCheck
{
    qint64 cut = 0; // "actualnum", the "总裁" of every row
    QVector<ProcessCheckRow> rows; // the order's processes in list order
    QVector<QPair<QString, qint64>> abnormal; // registered, not in the list
    QStringList multiPrice; // once per row whose process has several prices
    bool hasStats = false; // "processStats" not empty
};

ProcessCheck processCheckFromReply(const QJsonObject &reply);

// The "完成" cell's background: green when the cut quantity is reached, red
// past it, none below it or when nothing was cut. Text is white on a colour.
QColor processDoneColour(qint64 done, qint64 cut);

// The dialog "工序统计" for a check with statistics; the caller runs it.
QDialog *createProcessCheckDialog(const ProcessCheck &check, QWidget *parent);
