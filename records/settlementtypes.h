#pragma once

// Settlements as read back from the service: one entry of the paged list and
// the whole content of one settlement. Every field is read with the JSON type
// the service sends and never converted: a missing value or one of another
// type reads as empty text, 0 or an empty list. Prices, quantities and bundle
// numbers of registrations arrive as text and stay text; amounts (JSON
// numbers) are held in whole cents, read by the money rule.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

struct SettlementSummary
{
    QString _id;
    QJsonValue settledAt; // seconds or milliseconds since 1970 (UTC), or a date-time text
    QString work;
    qint64 totalAmount = 0; // cents
    QString desc;

    static SettlementSummary fromJson(const QJsonObject &obj);
};

struct SettlementWorkGroup
{
    QString orderid;
    QString batch;
    QString style;
    QString zgyname;
    QString price;
    qint64 totalNum = 0;
    qint64 totalIncome = 0; // cents

    static SettlementWorkGroup fromJson(const QJsonObject &obj);
};

struct SettledZgyRecord
{
    QString _id;
    QString orderid;
    QString batch;
    QString style;
    QString zgyname;
    QString colour;
    QString size;
    QString bundle;
    QString num;
    QString price;
    qint64 income = 0; // cents
    QString date;

    static SettledZgyRecord fromJson(const QJsonObject &obj);
};

struct SettlementWorker
{
    QString workname;
    qint64 totalNum = 0;
    qint64 totalIncome = 0; // cents
    QList<SettlementWorkGroup> workGroups;
    QList<SettledZgyRecord> records;

    static SettlementWorker fromJson(const QJsonObject &obj);
};

struct SettledOrder
{
    QString id;
    QString batch;
    QString style;
    qint64 actualnum = 0;
    qint64 progress = 0;
    QString work;
    QString time;
    QString desc;

    static SettledOrder fromJson(const QJsonObject &obj);
};

struct SettlementDetails
{
    int status = 0;
    QString message;
    QList<SettlementWorker> worklist;
    QList<SettledOrder> orderIds; // order records, despite the name

    static SettlementDetails fromJson(const QJsonObject &obj);
};

// A details reply the client can read: "worklist" and "orderIds" are lists
// or missing, and not both missing (that is no details reply at all).
bool isReadableSettlementDetails(const QJsonObject &reply);

// Pages of a list of `total` entries, `limit` per page (0 for none).
int settlementPageCount(qint64 total, int limit);
