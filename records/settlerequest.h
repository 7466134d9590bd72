#pragma once

// The one settlement request, POST "/admin/settlerecords", in all its
// variants: which registrations it selects, how its description reads, what
// the user is asked before it is sent and what they read afterwards. Pure:
// windows fill it from what they show and send toJson().

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct SettleRequest
{
    enum class Variant {
        RangeAllWorkers, // monthly wage page, "全部结算"
        RangeChosenWorkers, // monthly wage page, "结算选中"
        RangeOlderPage, // older wage page, the whole period
        RecordsOlderPage, // older wage page, ticked registrations
        RecordsDetails, // a worker's registration details, ticked registrations
        ChosenOrders, // settlement by order
    };

    Variant variant = Variant::RangeAllWorkers;
    QString belongId; // the operator's factory
    QString work; // the operator's name (not the worker's)
    QString workId; // the operator's _id
    QDate startDate;
    QDate endDate;
    // Worker, registration or order ids, by variant. RangeAllWorkers: empty,
    // or the workers shown when the page's search hides some.
    QStringList ids;
    int rowCount = 0; // RangeAllWorkers: the employee rows the page holds
    QString name; // Records*: the employee's name; ChosenOrders: the remark as typed
    // Seconds since the epoch of the service's answer to the query the user is
    // looking at; the service settles nothing entered after it. 0: not known.
    qint64 queryTime = 0;

    static QString path() { return QStringLiteral("/admin/settlerecords"); }

    // Empty when the request may be sent; otherwise the text of the "提示"
    // box that stops it.
    QString emptySelectionText() const;
    QString desc() const;
    // The "确认结算" question.
    QString question() const;
    QJsonObject toJson() const;
};

// The "MM/dd至MM/dd" form of a range.
QString settleRangeDesc(const QDate &start, const QDate &end);
