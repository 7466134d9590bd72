#pragma once

// State colours and tooltips of an order row, shared by the order list page
// and the home list. Pure rules: no widgets beyond the cells handed in.

#include "records/jsonvalue.h"

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QTableWidgetItem;

struct OrderRowStatus
{
    bool hasProcesses = false;
    bool pricesComplete = false;
    bool showPriceState = false; // always equal to hasProcesses
    QString printStatus;
    QString settleStatus;
};

struct StatusCellStyle
{
    bool colored = false;
    QColor foreground;
    QColor background;
    QString label;
    QString explanation;

    static StatusCellStyle coloured(
        const QColor &foreground, const QColor &background, const QString &label, const QString &explanation);
    static StatusCellStyle plain(const QString &label, const QString &explanation);
};


QVariantList collectOrderProcesses(const QVariantMap &order);
OrderRowStatus computeOrderRowStatus(const QVariantMap &order);
// The same rules on an order as received; only the keys they read are
// converted, which matters for a list of thousands of rows.
OrderRowStatus orderRowStatusOf(const QJsonObject &order);
bool processHasPrice(const QVariantMap &process);

StatusCellStyle processStateStyle(bool hasProcesses);
StatusCellStyle priceStateStyle(bool pricesComplete);
StatusCellStyle printStateStyle(const QString &printStatus);
StatusCellStyle settleStateStyle(const QString &settleStatus);

void applyStatusCellStyle(QTableWidgetItem *cell, const StatusCellStyle &style);
// Any cell may be null and is then skipped.
void applyOrderRowStatus(QTableWidgetItem *processCell, QTableWidgetItem *printCell, QTableWidgetItem *priceCell,
    QTableWidgetItem *settleCell, const OrderRowStatus &status);

// Background of a progress cell for a ratio; 0.8 and 0.5 belong to the higher band.
QColor progressBandColour(double ratio);
// Both cells must exist and hold their final texts: the tooltips quote them.
void applyProgressColours(
    QTableWidgetItem *finishedCell, QTableWidgetItem *actualCell, int finished, int actual, int needed);
void finishProgressTooltip(QTableWidgetItem *cell, int finished, int actual);
void cutProgressTooltip(QTableWidgetItem *cell, int actual, int needed);

// The lock-state cell of both lists: light red with dark red text when any
// lock is set, light green otherwise.
void applyLockCellStyle(QTableWidgetItem *cell, bool anyLock);
