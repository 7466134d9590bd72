#pragma once

// One order as the service sends it in list and search replies and as the
// order form writes it. Tolerant of the shapes the service may use: numbers
// sent as text, missing keys.

#include "jsonvalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

struct OrderRecord
{
    QString _id; // the order's identifier, sent back by row actions
    QString id; // the order number shown to the user
    QString style;
    QString batch;
    QString customer;
    QString work; // creator's name
    QString time;
    QString content; // size ratio, may span several lines

    qint64 num = 0; // pieces to cut
    qint64 actualnum = 0; // pieces actually cut
    qint64 lastzgynum = 0; // finished pieces
    int progress = 0; // clamped to 0..100

    bool lockorder = false;
    bool lockcutting = false;
    bool lockregister = false;
    bool stopregister = false;

    QJsonArray bcpgy;
    QJsonArray cpgf;
    QJsonArray cpgy;
    QString printstatus;
    QString settlestatus;
    bool settled = false;

    // Keys the order form writes (besides id, style, customer, content, num
    // and the process lists above) and the service keeps.
    QString customerstyle;
    QString desc; // remark, line breaks kept
    QString classid; // style category
    QString deadline; // "yyyy-MM-dd", or "" for none
    QJsonArray ordertabledata; // colour x size quantity table
    QString logo; // picture address, or "" for none
    int allzgynum = 0; // processes registered per bundle ("分扎登记")
    int otherzgynum = 1; // 1 + every other process
    // Create-only keys: the factory and the creator.
    QString belong_name;
    QString belong_id;
    QString workid;
    // Read with the record; nothing here depends on them.
    QString fabricmoney;
    QString accessorymoney;
    QString liningmoney;

    // The object as received, for the row status rules (which read the
    // optional "hasgy"/"hasprice" verdicts and the process lists as variants).
    QVariantMap raw;

    static OrderRecord fromJson(const QJsonObject &obj);
    // The same but for `raw`, left empty: for lists of thousands of rows,
    // which read the row state with orderRowStatusOf instead.
    static OrderRecord fromJsonFields(const QJsonObject &obj);
    QJsonObject toJson() const;

    // The keys the order form writes, with the types the service expects:
    // every value text except the quantity table, the process lists and the
    // two counts. Create and update add their own keys.
    QJsonObject toOrderBody() const;
    // allzgynum and otherzgynum counted from the process lists the way the
    // order form counts them.
    void countProcesses();

    // "订单, 裁床, 登记, 暂停" for the flags that are set, "正常" when none is.
    QString lockText() const;
    bool anyLock() const { return lockorder || lockcutting || lockregister || stopregister; }
};

// A count as shown in a cell: the value's text, "0" when empty.
QString orderCountText(const QJsonValue &value);
