#pragma once

// The cutting store: the bundles of an order as cut (number, sequence, size,
// colour, lay, quantity, loss, remark, print state, who recorded them and
// when). The rows live in the bundles table the order figures read, so an
// order's cut quantity and print state always follow its bundles.

#include "db.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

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

// An order's live bundles read in pieces (Call::nextItems of a
// Router::postList route), by number and row along `bundles_order_number`,
// each piece going on after the last one's: `filter` (" AND ..." over the
// bundles as "b", bound by `values`) narrows them. Each record is written
// as its row is read, the text QJsonDocument gives of cutBundleRecord's
// object of the same row.
constexpr qint64 kBundlePiece = 500;
std::function<int(Db &, std::string *)> bundlePieces(const QString &belongId, const QString &mainid,
    const QString &style, const QString &orderNo, const QString &filter = QString(),
    const QVariantList &values = QVariantList());
// The chosen bundles (their rowids, in the order they go) read so, a piece
// of them at a time.
std::function<int(Db &, std::string *)> chosenBundlePieces(
    const QStringList &rows, const QString &style, const QString &orderNo);

struct Call;
// Refuses a caller without the right to change cuttings (`rightsOf`'s
// editCut: super administrator, the cutting room, or an order manager
// allowed to, the first of these roles deciding).
void requireCutRights(Call &call);

// Refuses a bundle number a live bundle of the order other than `id` holds
// (a change of number, a restore from the bin).
void checkBundleNumberFree(Db &db, const QString &belongId, const QString &mainid, qint64 number, const QString &id);

} // namespace standin
