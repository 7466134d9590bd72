#pragma once

// One bundle of a cutting as the client sends it and the service keeps it.
// The bundle dialogs send every value as a JSON string, numbers included;
// the service adds the record id, the date and the printed flag. Reading is
// tolerant: a number sent where text is expected reads as its decimal text,
// a missing key reads empty (0, false).

#include <QJsonObject>
#include <QString>

struct cuttingBundle
{
    QString bundle; // bundle number, digits (a decimal point is accepted)
    QString sequence; // set sequence (套序), "-" when none
    QString size;
    QString colour;
    QString batch; // cutting bed number or batch (床号批次)
    QString num; // pieces in the bundle, as text
    QString mainid; // record id of the order
    QString style; // style of the order
    QString orderid; // order number shown to users
    QString work; // operator's display name
    QString workid; // operator's id

    // Sent by the single add only; returned by the cutting list.
    bool hasLoss = false;
    qint64 loss = 0;
    QString des; // remark

    // Set by the service.
    QString _id;
    QString date;
    bool printed = false;

    // The quantity as an integer: numeric text (or a number) read whole,
    // anything else 0.
    qint64 quantity() const;

    static cuttingBundle fromJson(const QJsonObject &obj);
    // What the client sends: the eleven keys every bundle carries, as
    // strings, then "loss" (a number) and "des" when the bundle has them.
    // The service's own keys are never sent back.
    QJsonObject toJson() const;
};
