#pragma once

// The cutting store: the bundles of an order as cut (number, sequence, size,
// colour, lay, quantity, loss, remark, print state, who recorded them and
// when). The rows live in the bundles table the order figures read, so an
// order's cut quantity and print state always follow its bundles.

#include "db.h"

#include <QJsonObject>
#include <QString>

namespace standin {

struct CutBundle
{
    QString cutId; // the cutting (one submission) the bundle came with
    int bundleNo = 0;
    QString sequence;
    QString size;
    QString colour;
    QString batch; // lay (bed) number
    int num = 0;
    double loss = 0;
    QString des;
    bool printed = false;
    QString work; // name of the person who recorded it
    QString workid;
    qint64 createdAtSecs = 0; // 0 = now
};

// Stores one bundle of an order of the factory; returns its _id.
QString insertCutBundle(Db &db, const QString &belongId, const QString &orderId, const CutBundle &b);

// The reply record of one stored bundle row, with the order's style and
// number for labels.
QJsonObject cutBundleRecord(const QVariantMap &row, const QString &style, const QString &orderNo);

struct Call;
// Refuses a caller without the right to change cuttings (`rightsOf`'s
// editCut: super administrator, the cutting room, or an order manager
// allowed to, the first of these roles deciding).
void requireCutRights(Call &call);

// Refuses a bundle number a live bundle of the order other than `id` holds
// (a change of number, a restore from the bin).
void checkBundleNumberFree(Db &db, const QString &belongId, const QString &mainid, qint64 number, const QString &id);

} // namespace standin
